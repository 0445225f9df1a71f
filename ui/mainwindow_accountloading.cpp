#include "ui/mainwindow.h"
#include "ui/plainmessagebox.h"

#include "core/deliverlater.h"
#include "providers/catalogcache.h"
#include "providers/streviaclient.h"
#include "providers/xtreamclient.h"
#include "sources/sourcemanager.h"
#include "ui/loadprogress.h"

#include <QDateTime>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <memory>

// The window members that one catalog section of an account fills, the cache key it is stored
// under, and its line for a failed load. A nested type, so it may name the window's private members.
struct MainWindow::AccountSection {
    QString key;
    QList<Category> MainWindow::*categories;
    QList<MediaItem> MainWindow::*items;
    QListWidget* MainWindow::*categoryList;
    QLabel* MainWindow::*failureLine;
    QString failureText; // %1: what failed

    static std::array<AccountSection, 3> all()
    {
        return { {
            { QStringLiteral("live"), &MainWindow::liveCategories, &MainWindow::liveItems,
                &MainWindow::liveCategoryList, &MainWindow::liveFailureLine,
                MainWindow::tr("Live channels could not be loaded: %1. Refresh to try again.") },
            { QStringLiteral("movie"), &MainWindow::movieCategories, &MainWindow::movieItems,
                &MainWindow::movieCategoryList, &MainWindow::movieFailureLine,
                MainWindow::tr("Films could not be loaded: %1. Refresh to try again.") },
            { QStringLiteral("series"), &MainWindow::seriesCategories, &MainWindow::seriesItems,
                &MainWindow::seriesCategoryList, &MainWindow::seriesFailureLine,
                MainWindow::tr("Shows could not be loaded: %1. Refresh to try again.") },
        } };
    }
};

// The two answers of one section in one fetch, and its first failure for the tab's line.
struct MainWindow::SectionAnswers {
    QList<Category> categories;
    QList<MediaItem> items;
    QString failure;
    int outstanding = 2;
};

// The six answers of one fetch, kept until the last is in: the cache takes them in one write, so
// that a disk that fills up meanwhile cannot keep one half of a section without the other, and a
// section only when both its answers succeeded.
struct MainWindow::AccountAnswers {
    std::array<SectionAnswers, 3> sections;
    int outstanding = 6;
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

void MainWindow::createXtreamClient()
{
    xtreamClient = new XtreamClient(this);
    connect(xtreamClient, &XtreamClient::transferProgress, this,
        [this](qint64 received, qint64 total) { loadProgress->report(xtreamClient, received, total); });
}

void MainWindow::loadXtreamSource(const SourceConfig& config, bool forceRefresh)
{
    if (xtreamClient == nullptr)
        createXtreamClient();
    xtreamClient->configure(config.url, config.username, config.password, config.userAgent);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!forceRefresh && now - config.lastUpdated < catalogRefreshPeriodSeconds)
        readCachedAccountCatalog(config.name);
    else
        fetchAccountCatalogAnew(config.name);
}

// The cache is read off the GUI thread; a catalog it cannot serve whole is fetched.
void MainWindow::readCachedAccountCatalog(const QString& sourceName)
{
    QStringList keys;
    for (const AccountSection& section : AccountSection::all())
        keys << section.key;
    beginCatalogFetch(1);
    const quint64 load = loadGeneration;
    deliverLater(this,
        QtConcurrent::run(
            catalogCacheQueue, [sourceName, keys] { return CatalogCache::loadSections(sourceName, keys); }),
        [this, sourceName, load](const std::optional<CatalogCache::Stored>& stored) {
            if (load == loadGeneration) {
                if (showCachedAccountCatalog(stored))
                    startGuideForCatalog({}, false);
                else
                    fetchAccountCatalogAnew(sourceName);
            }
            catalogFetchStepDone();
        });
}

void MainWindow::fetchAccountCatalogAnew(const QString& sourceName)
{
    // Stamped and stored before the first request, so a failed fetch also waits a full period.
    activeSource.lastUpdated = QDateTime::currentSecsSinceEpoch();
    sourceManager->saveSource(activeSource);
    beginCatalogFetch(6);
    fetchAccountCatalog(sourceName);
}

// All three sections or none: a catalog with one section missing, or one whose last fetch failed,
// is fetched whole.
bool MainWindow::showCachedAccountCatalog(const std::optional<CatalogCache::Stored>& stored)
{
    if (!stored)
        return false;
    const std::array<AccountSection, 3> sections = AccountSection::all();
    for (const AccountSection& section : sections) {
        if (stored->failedSections.contains(section.key) || !stored->sections.contains(section.key))
            return false;
    }
    for (const AccountSection& section : sections) {
        const CatalogCache::Section& cached = stored->sections[section.key];
        showAccountSection(section, cached.categories, cached.items);
        clearSectionFailure(this->*section.failureLine);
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
    showLoadedSection(this->*section.items, items);
}

// Answers may arrive in any order and after the user has moved on: each one touches the tabs and
// the cache only while its own source is still the active one. Each half is shown as it arrives
// (a failed one as empty); the cache waits for all six.
void MainWindow::fetchAccountCatalog(const QString& sourceName)
{
    const auto answers = std::make_shared<AccountAnswers>();
    // One half of a section: `half` of the section's answers, shown at once by `show`.
    const auto answerOf = [this, sourceName, answers](size_t index, auto half, auto show) {
        return [=, this](auto records, const QString& failure) {
            if (sourceName != activeSource.name) {
                catalogFetchStepDone();
                return;
            }
            const AccountSection section = AccountSection::all()[index];
            SectionAnswers& sectionAnswers = answers->sections[index];
            sectionAnswers.*half = std::move(records);
            (this->*show)(section, sectionAnswers.*half);
            if (sectionAnswers.failure.isEmpty())
                sectionAnswers.failure = failure;
            if (--sectionAnswers.outstanding == 0)
                finishAccountSection(sourceName, section, sectionAnswers);
            if (--answers->outstanding == 0)
                cacheAccountCatalog(sourceName, *answers);
            catalogFetchStepDone();
        };
    };
    const auto categoriesOf = [&](size_t index) {
        return answerOf(index, &SectionAnswers::categories, &MainWindow::showSectionCategories);
    };
    const auto itemsOf
        = [&](size_t index) { return answerOf(index, &SectionAnswers::items, &MainWindow::showSectionItems); };

    const QString allCategories;
    xtreamClient->fetchLiveCategories(categoriesOf(0));
    xtreamClient->fetchLiveStreams(allCategories, itemsOf(0));
    xtreamClient->fetchVodCategories(categoriesOf(1));
    xtreamClient->fetchVodStreams(allCategories, itemsOf(1));
    xtreamClient->fetchSeriesCategories(categoriesOf(2));
    xtreamClient->fetchSeries(allCategories, itemsOf(2));
}

// A failed section is not cached: its previous contents, if any, are shown again, and the mark
// sends the next load to the network.
void MainWindow::finishAccountSection(
    const QString& sourceName, const AccountSection& section, const SectionAnswers& answers)
{
    QLabel* line = this->*section.failureLine;
    if (answers.failure.isEmpty()) {
        clearSectionFailure(line);
    } else {
        showPreviousAccountSection(sourceName, section);
        showSectionFailure(line, section.failureText.arg(answers.failure));
    }
    if (section.items == &MainWindow::liveItems)
        startGuideForCatalog({}, true);
}

// Read from the cache queue before the fetch's own write, which keeps a failed section as it was;
// the cover stays up until it is shown.
void MainWindow::showPreviousAccountSection(const QString& sourceName, const AccountSection& section)
{
    const QString key = section.key;
    beginCatalogFetch(1);
    deliverLater(this,
        QtConcurrent::run(
            catalogCacheQueue, [sourceName, key] { return CatalogCache::loadSections(sourceName, { key }); }),
        [this, sourceName, section](const std::optional<CatalogCache::Stored>& stored) {
            if (sourceName == activeSource.name && stored && stored->sections.contains(section.key)) {
                const CatalogCache::Section& previous = stored->sections[section.key];
                showAccountSection(section, previous.categories, previous.items);
            }
            catalogFetchStepDone();
        });
}

void MainWindow::cacheAccountCatalog(const QString& sourceName, const AccountAnswers& answers)
{
    const std::array<AccountSection, 3> sections = AccountSection::all();
    QList<std::pair<QString, CatalogCache::Section>> saved;
    QStringList failed;
    for (size_t i = 0; i < sections.size(); ++i) {
        const SectionAnswers& section = answers.sections[i];
        if (section.failure.isEmpty())
            saved.append({ sections[i].key, { section.categories, section.items } });
        else
            failed.append(sections[i].key);
    }
    catalogCacheQueue->start([sourceName, saved, failed] { CatalogCache::saveSections(sourceName, saved, failed); });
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
                  createXtreamClient();
              xtreamClient->configure(resolved.url, resolved.username, resolved.password, resolved.userAgent);
              activeSource = resolved;
              catalogFetchStepDone();
              loadXtreamSource(resolved, forceRefresh);
          };
    streviaClient->resolve(config.subscriptionKey, config.userAgent, onResolved);
}
