#include "ui/mainwindow.h"
#include "ui/plainmessagebox.h"

#include "providers/catalogcache.h"
#include "providers/streviaclient.h"
#include "providers/xtreamclient.h"
#include "sources/sourcemanager.h"

#include <QDateTime>

#include <array>

// The window members that one catalog section of an account fills, and the cache key it is
// stored under. A nested type, so it may name the window's private members.
struct MainWindow::AccountSection {
    QString key;
    QList<Category> MainWindow::*categories;
    QList<MediaItem> MainWindow::*items;
    QListWidget* MainWindow::*categoryList;
    void (MainWindow::*refilter)();

    static std::array<AccountSection, 3> all()
    {
        return { {
            { QStringLiteral("live"), &MainWindow::liveCategories, &MainWindow::liveItems,
                &MainWindow::liveCategoryList, &MainWindow::filterLive },
            { QStringLiteral("movie"), &MainWindow::movieCategories, &MainWindow::movieItems,
                &MainWindow::movieCategoryList, &MainWindow::filterMovies },
            { QStringLiteral("series"), &MainWindow::seriesCategories, &MainWindow::seriesItems,
                &MainWindow::seriesCategoryList, &MainWindow::filterSeries },
        } };
    }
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
    xtreamClient->configure(config.url, config.username, config.password);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!forceRefresh && now - config.lastUpdated < catalogRefreshPeriodSeconds
        && showCachedAccountCatalog(config.name))
        return;

    // Stamped and stored before the first request, so a failed fetch also waits a full period.
    activeSource.lastUpdated = QDateTime::currentSecsSinceEpoch();
    sourceManager->saveSource(activeSource);
    beginCatalogFetch(6);
    fetchAccountCatalog(config.name);
}

// All three sections or none: a catalog with one section missing is fetched whole.
bool MainWindow::showCachedAccountCatalog(const QString& sourceName)
{
    const std::array<AccountSection, 3> sections = AccountSection::all();
    std::array<CatalogCache::Section, 3> cached;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!CatalogCache::load(sourceName, sections[i].key, cached[i]))
            return false;
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        const AccountSection& section = sections[i];
        this->*section.categories = cached[i].categories;
        this->*section.items = cached[i].items;
        populateCategoryList(this->*section.categoryList, this->*section.categories);
        (this->*section.refilter)();
    }
    return true;
}

// Answers may arrive in any order and after the user has moved on: each one touches the tabs and
// the cache only while its own source is still the active one. A section is saved from the
// window's members, so its cache entry holds both halves once both have arrived.
void MainWindow::fetchAccountCatalog(const QString& sourceName)
{
    const auto saveSection = [this, sourceName](const AccountSection& section) {
        CatalogCache::save(sourceName, section.key, { this->*section.categories, this->*section.items });
    };
    const auto categoriesDone = [this, sourceName, saveSection](const AccountSection& section) {
        return [this, sourceName, saveSection, section](QList<Category> categories) {
            if (sourceName != activeSource.name) {
                catalogFetchStepDone();
                return;
            }
            this->*section.categories = std::move(categories);
            populateCategoryList(this->*section.categoryList, this->*section.categories);
            saveSection(section);
            catalogFetchStepDone();
        };
    };
    const auto itemsDone = [this, sourceName, saveSection](const AccountSection& section) {
        return [this, sourceName, saveSection, section](QList<MediaItem> items) {
            if (sourceName != activeSource.name) {
                catalogFetchStepDone();
                return;
            }
            this->*section.items = std::move(items);
            (this->*section.refilter)();
            saveSection(section);
            catalogFetchStepDone();
        };
    };

    const std::array<AccountSection, 3> sections = AccountSection::all();
    const QString allCategories;
    xtreamClient->fetchLiveCategories(categoriesDone(sections[0]));
    xtreamClient->fetchLiveStreams(allCategories, itemsDone(sections[0]));
    xtreamClient->fetchVodCategories(categoriesDone(sections[1]));
    xtreamClient->fetchVodStreams(allCategories, itemsDone(sections[1]));
    xtreamClient->fetchSeriesCategories(categoriesDone(sections[2]));
    xtreamClient->fetchSeries(allCategories, itemsDone(sections[2]));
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
              xtreamClient->configure(resolved.url, resolved.username, resolved.password);
              activeSource = resolved;
              catalogFetchStepDone();
              loadXtreamSource(resolved, forceRefresh);
          };
    streviaClient->resolve(config.subscriptionKey, onResolved);
}
