#include "ui/mainwindow.h"
#include "ui/plainmessagebox.h"

#include "providers/catalogcache.h"
#include "providers/streviaclient.h"
#include "providers/xtreamclient.h"
#include "sources/sourcemanager.h"

#include <QDateTime>

#include <array>
#include <memory>

// The window members that one catalog section of an account fills, the cache key it is stored
// under, and its line for a failed load. A nested type, so it may name the window's private members.
struct MainWindow::AccountSection {
    QString key;
    QList<Category> MainWindow::*categories;
    QList<MediaItem> MainWindow::*items;
    QListWidget* MainWindow::*categoryList;
    void (MainWindow::*refilter)();
    QLabel* MainWindow::*failureLine;
    QString failureText; // %1: what failed

    static std::array<AccountSection, 3> all()
    {
        return { {
            { QStringLiteral("live"), &MainWindow::liveCategories, &MainWindow::liveItems,
                &MainWindow::liveCategoryList, &MainWindow::filterLive, &MainWindow::liveFailureLine,
                MainWindow::tr("Live channels could not be loaded: %1. Refresh to try again.") },
            { QStringLiteral("movie"), &MainWindow::movieCategories, &MainWindow::movieItems,
                &MainWindow::movieCategoryList, &MainWindow::filterMovies, &MainWindow::movieFailureLine,
                MainWindow::tr("Films could not be loaded: %1. Refresh to try again.") },
            { QStringLiteral("series"), &MainWindow::seriesCategories, &MainWindow::seriesItems,
                &MainWindow::seriesCategoryList, &MainWindow::filterSeries, &MainWindow::seriesFailureLine,
                MainWindow::tr("Shows could not be loaded: %1. Refresh to try again.") },
        } };
    }
};

// The two answers of one section in one fetch, kept until both are in: a section is cached in one
// write, so that a disk that fills up in between cannot keep one half without the other, and only
// when both succeeded.
struct MainWindow::SectionAnswers {
    QList<Category> categories;
    QList<MediaItem> items;
    QString failure; // the first one, for the tab's line
    int outstanding = 2;
};

namespace {

SourceConfig withResolvedAccount(SourceConfig config, const StreviaClient::Credentials& credentials)
{
    config.url = credentials.serverUrl;
    config.username = credentials.username;
    config.password = credentials.password;
    if (!credentials.streamType.isEmpty())
        config.liveExtension = credentials.streamType;
    return config;
}

} // namespace

void MainWindow::loadXtreamSource(const SourceConfig& config, bool forceRefresh)
{
    if (xtreamClient == nullptr)
        xtreamClient = new XtreamClient(this);
    xtreamClient->configure(config.url, config.username, config.password, config.userAgent);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!forceRefresh && now - config.lastUpdated < catalogRefreshPeriodSeconds
        && showCachedAccountCatalog(config.name)) {
        startGuideForCatalog({}, false);
        return;
    }

    // Stamped and stored before the first request, so a failed fetch also waits a full period.
    activeSource.lastUpdated = QDateTime::currentSecsSinceEpoch();
    sourceManager->saveSource(activeSource);
    beginCatalogFetch(6);
    fetchAccountCatalog(config.name);
}

// All three sections or none: a catalog with one section missing, or one whose last fetch failed,
// is fetched whole.
bool MainWindow::showCachedAccountCatalog(const QString& sourceName)
{
    const std::array<AccountSection, 3> sections = AccountSection::all();
    const QStringList failed = CatalogCache::failedSections(sourceName);
    std::array<CatalogCache::Section, 3> cached;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (failed.contains(sections[i].key) || !CatalogCache::load(sourceName, sections[i].key, cached[i]))
            return false;
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        showAccountSection(sections[i], cached[i].categories, cached[i].items);
        clearSectionFailure(this->*sections[i].failureLine);
    }
    return true;
}

void MainWindow::showAccountSection(
    const AccountSection& section, const QList<Category>& categories, const QList<MediaItem>& items)
{
    showSectionCategories(section, categories);
    showSectionItems(section, items);
}

void MainWindow::showSectionCategories(const AccountSection& section, const QList<Category>& categories)
{
    this->*section.categories = categories;
    populateCategoryList(this->*section.categoryList, categories);
}

void MainWindow::showSectionItems(const AccountSection& section, const QList<MediaItem>& items)
{
    this->*section.items = items;
    (this->*section.refilter)();
}

// Answers may arrive in any order and after the user has moved on: each one touches the tabs and
// the cache only while its own source is still the active one. Each half is shown as it arrives
// (a failed one as empty); the cache waits for both.
void MainWindow::fetchAccountCatalog(const QString& sourceName)
{
    // One half of a section: `half` of the section's answers, shown at once by `show`.
    const auto answerOf = [this, sourceName](const AccountSection& section,
                              const std::shared_ptr<SectionAnswers>& answers, auto half, auto show) {
        return [=, this](auto records, const QString& failure) {
            if (sourceName != activeSource.name) {
                catalogFetchStepDone();
                return;
            }
            (*answers).*half = std::move(records);
            (this->*show)(section, (*answers).*half);
            if (answers->failure.isEmpty())
                answers->failure = failure;
            if (--answers->outstanding == 0)
                finishAccountSection(sourceName, section, *answers);
            catalogFetchStepDone();
        };
    };
    const auto categoriesOf = [&](const AccountSection& section, const std::shared_ptr<SectionAnswers>& answers) {
        return answerOf(section, answers, &SectionAnswers::categories, &MainWindow::showSectionCategories);
    };
    const auto itemsOf = [&](const AccountSection& section, const std::shared_ptr<SectionAnswers>& answers) {
        return answerOf(section, answers, &SectionAnswers::items, &MainWindow::showSectionItems);
    };

    const std::array<AccountSection, 3> sections = AccountSection::all();
    std::array<std::shared_ptr<SectionAnswers>, 3> answers;
    for (auto& section : answers)
        section = std::make_shared<SectionAnswers>();
    const QString allCategories;
    xtreamClient->fetchLiveCategories(categoriesOf(sections[0], answers[0]));
    xtreamClient->fetchLiveStreams(allCategories, itemsOf(sections[0], answers[0]));
    xtreamClient->fetchVodCategories(categoriesOf(sections[1], answers[1]));
    xtreamClient->fetchVodStreams(allCategories, itemsOf(sections[1], answers[1]));
    xtreamClient->fetchSeriesCategories(categoriesOf(sections[2], answers[2]));
    xtreamClient->fetchSeries(allCategories, itemsOf(sections[2], answers[2]));
}

// A failed section is not cached: its previous contents, if any, are shown again, and the mark
// sends the next load to the network.
void MainWindow::finishAccountSection(
    const QString& sourceName, const AccountSection& section, const SectionAnswers& answers)
{
    QLabel* line = this->*section.failureLine;
    if (answers.failure.isEmpty()) {
        CatalogCache::save(sourceName, section.key, { answers.categories, answers.items, {} });
        clearSectionFailure(line);
    } else {
        CatalogCache::markFailed(sourceName, section.key);
        CatalogCache::Section previous;
        if (CatalogCache::load(sourceName, section.key, previous))
            showAccountSection(section, previous.categories, previous.items);
        showSectionFailure(line, section.failureText.arg(answers.failure));
    }
    if (section.items == &MainWindow::liveItems)
        startGuideForCatalog({}, true);
}

void MainWindow::loadStreviaSource(const SourceConfig& config, bool forceRefresh)
{
    if (streviaClient == nullptr)
        streviaClient = new StreviaClient(this);
    beginCatalogFetch(1);

    // The key is resolved on every load; whether the cache may serve the catalog is decided
    // afterwards, by the account loader.
    const SourceConfig kept = config;
    const auto onResolved
        = [this, kept, forceRefresh](bool ok, const StreviaClient::Credentials& credentials, const QString& error) {
              if (kept.name != activeSource.name || activeSource.type != SourceType::Strevia) {
                  catalogFetchStepDone();
                  return;
              }
              if (!ok) {
                  // Counted first, so the cover is gone while the box is open.
                  catalogFetchStepDone();
                  showPlainWarning(this, tr("Strevia"), tr("Failed to load subscription: %1").arg(error));
                  return;
              }
              const SourceConfig resolved = withResolvedAccount(kept, credentials);
              if (xtreamClient == nullptr)
                  xtreamClient = new XtreamClient(this);
              xtreamClient->configure(resolved.url, resolved.username, resolved.password, resolved.userAgent);
              activeSource = resolved;
              catalogFetchStepDone();
              loadXtreamSource(resolved, forceRefresh);
          };
    streviaClient->resolve(config.subscriptionKey, config.userAgent, onResolved);
}
