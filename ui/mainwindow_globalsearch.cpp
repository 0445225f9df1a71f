#include "ui/mainwindow.h"

#include "providers/catalogcache.h"
#include "sources/sourcemanager.h"
#include "ui/globalsearchpopup.h"
#include "ui/globalsearchrunner.h"
#include "ui/plainmessagebox.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// A cache is written in several steps (an account's three sections, a temporary file renamed):
// the index is rebuilt once they are over.
constexpr int rebuildDelayMs = 300;
constexpr int fieldWidth = 260;

bool isEntry(const MediaItem& item, const GlobalSearchEntry& entry)
{
    return item.id == entry.id && item.name == entry.name;
}

// The section may have been fetched anew since it was cached: the position is tried first.
std::optional<MediaItem> findEntry(const QList<MediaItem>& items, const GlobalSearchEntry& entry)
{
    if (entry.position >= 0 && entry.position < items.size() && isEntry(items[entry.position], entry))
        return items[entry.position];
    const auto found
        = std::find_if(items.cbegin(), items.cend(), [&entry](const MediaItem& item) { return isEntry(item, entry); });
    if (found == items.cend())
        return std::nullopt;
    return *found;
}

} // namespace

void MainWindow::buildGlobalSearch(QBoxLayout* topBarLayout)
{
    globalSearchField = new QLineEdit(topBar);
    globalSearchField->setObjectName(QStringLiteral("globalSearch"));
    globalSearchField->setPlaceholderText(tr("Search all sources (Ctrl+F)"));
    globalSearchField->setClearButtonEnabled(true);
    globalSearchField->setFixedWidth(fieldWidth);
    topBarLayout->addWidget(globalSearchField);

    globalSearchPopup = new GlobalSearchPopup(
        globalSearchField, [this](const QString& key) { return globalSearchSectionTitle(key); }, this);
    globalSearchRunner = new GlobalSearchRunner(this);
    connect(globalSearchField, &QLineEdit::textChanged, globalSearchRunner, &GlobalSearchRunner::search);
    connect(globalSearchRunner, &GlobalSearchRunner::resultsReady, globalSearchPopup, &GlobalSearchPopup::showResults);
    connect(globalSearchPopup, &GlobalSearchPopup::entryActivated, this, &MainWindow::activateGlobalSearchEntry);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (!globalSearchField->isVisible())
            return;
        globalSearchField->setFocus(Qt::ShortcutFocusReason);
        globalSearchField->selectAll();
        globalSearchRunner->search(globalSearchField->text());
    });
    connectGlobalSearchRebuilds();
}

// The index follows the caches: a change of their folder, of the stored sources, or the end of a
// load (which writes them) rebuilds it, a moment later.
void MainWindow::connectGlobalSearchRebuilds()
{
    globalSearchRebuildTimer = new QTimer(this);
    globalSearchRebuildTimer->setSingleShot(true);
    globalSearchRebuildTimer->setInterval(rebuildDelayMs);
    connect(globalSearchRebuildTimer, &QTimer::timeout, this, &MainWindow::rebuildGlobalSearchIndex);
    const auto schedule = [this] { globalSearchRebuildTimer->start(); };
    catalogCacheWatcher = new QFileSystemWatcher(this);
    connect(catalogCacheWatcher, &QFileSystemWatcher::directoryChanged, this, schedule);
    const QAbstractItemModel* sources = sourceCombo->model();
    connect(sources, &QAbstractItemModel::rowsInserted, this, schedule);
    connect(sources, &QAbstractItemModel::rowsRemoved, this, schedule);
    connect(sources, &QAbstractItemModel::dataChanged, this, schedule);
    schedule();
}

void MainWindow::rebuildGlobalSearchIndex()
{
    // Not while a catalog loads: the index would read the same large cache beside the loader, at
    // twice the memory; the end of the load schedules it again.
    if (pendingFetches > 0)
        return;
    // The folder may have been deleted, or made only now by the first load.
    const QString folder = CatalogCache::directory();
    if (QFileInfo(folder).isDir() && !catalogCacheWatcher->directories().contains(folder))
        catalogCacheWatcher->addPath(folder);
    globalSearchRunner->rebuild(sourceManager->sources(), heldGlobalSearchSections());
}

// A playlist's shown channels are the parse of the bytes its cache keeps: they are shared with the
// index instead of being read and parsed again. An account's cache may keep sections that its
// last load failed to fetch, so it is read.
GlobalSearchIndex::HeldSections MainWindow::heldGlobalSearchSections() const
{
    if (activeSource.name.isEmpty() || isAccountSource(activeSource.type) || channelItems.isEmpty())
        return {};
    return { activeSource.name, { { QStringLiteral("channel"), channelItems } } };
}

QString MainWindow::globalSearchSectionTitle(const QString& sectionKey) const
{
    const int tab = globalSearchTarget(sectionKey).second;
    return tab >= 0 ? tabWidget->tabText(tab) : sectionKey;
}

std::pair<const QList<MediaItem>*, int> MainWindow::globalSearchTarget(const QString& sectionKey) const
{
    if (sectionKey == QLatin1String("live"))
        return { &liveItems, liveTabIndex };
    if (sectionKey == QLatin1String("movie"))
        return { &movieItems, movieTabIndex };
    if (sectionKey == QLatin1String("series"))
        return { &seriesItems, seriesTabIndex };
    if (sectionKey == QLatin1String("channel"))
        return { &channelItems, channelTabIndex };
    return { nullptr, -1 };
}

// Through the source selector, as the user switches; the entry is taken from the tab once the
// source's catalog is shown.
void MainWindow::activateGlobalSearchEntry(const GlobalSearchEntry& entry)
{
    pendingGlobalSearchEntry = entry;
    if (entry.sourceName != activeSource.name) {
        const int index
            = sourceCombo->findData(entry.sourceName, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            pendingGlobalSearchEntry.reset();
            return;
        }
        sourceCombo->setCurrentIndex(index);
    }
    finishGlobalSearchActivation();
}

// Queued: a subscription's loader goes on to the account's catalog right after reporting.
void MainWindow::globalSearchCatalogSettled()
{
    globalSearchRebuildTimer->start();
    if (pendingGlobalSearchEntry)
        QTimer::singleShot(0, this, &MainWindow::finishGlobalSearchActivation);
}

void MainWindow::finishGlobalSearchActivation()
{
    if (!pendingGlobalSearchEntry || pendingFetches > 0)
        return;
    const GlobalSearchEntry entry = *std::exchange(pendingGlobalSearchEntry, std::nullopt);
    const auto [items, tab] = globalSearchTarget(entry.sectionKey);
    // The user chose another source meanwhile, or the section did not load (its loader said so).
    if (entry.sourceName != activeSource.name || items == nullptr || items->isEmpty())
        return;
    const std::optional<MediaItem> found = findEntry(*items, entry);
    if (!found) {
        showPlainWarning(
            this, tr("Search"), tr("%1 is no longer in the catalog of %2.").arg(entry.name, entry.sourceName));
        return;
    }
    tabWidget->setCurrentIndex(tab);
    if (found->type == MediaType::Series) {
        showEpisodesInline(found->id, found->name);
        return;
    }
    clearSeriesContext();
    playMediaItem(*found);
}
