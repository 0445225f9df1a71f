/*
 * Builds and drives the window's four catalog tabs through one shared path. Each build function
 * describes its section, and buildCatalogTab creates the pages, hands their widgets to the tab and
 * the window, then wires the signals. Choosing a category or typing a search changes the tab's
 * filter state and refilters it, while a click or the Return key on an entry passes its row to the
 * tab's activate function. The signal handlers keep pointers to elements of catalogTabs, so these
 * must stay in place once wired.
 */
#include "ui/mainwindow.h"

#include "library/libraryentry.h"
#include "ui/catalogtabpages.h"
#include "ui/viewchangewatcher.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// Positions in catalogTabs, shared by the build, filter and select functions below, which must
// agree on them.
enum TabSlot : std::size_t { liveSlot, movieSlot, seriesSlot, channelSlot };

void addActivateKeyShortcuts(QWidget* widget, QObject* context, const std::function<void()>& action)
{
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs a
    // shortcut of its own.
    for (const int key : { int(Qt::Key_Return), int(Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(QKeySequence(key), widget);
        // The keys work only while the widget or a child of it has the focus, so the category list
        // and the entries view of one window can each have their own Return action.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, context, action);
    }
}

} // namespace

QWidget* MainWindow::buildLiveTab()
{
    // Leaves out the grid and sort members, which buildCatalogTab takes as a tab with a table
    // instead of posters.
    return buildCatalogTab(catalogTabs[liveSlot],
        { .section = LibrarySection::live,
            .kind = tr("Channel"),
            .categoryFilter = &liveCategoryFilter,
            .items = &liveItems,
            .filtered = &liveFiltered,
            .refilter = &MainWindow::filterLive,
            .activate = &MainWindow::playLiveRow },
        { &liveStack, &liveCategoryList, &liveSearchAllEdit, &liveHeaderLabel, &liveSearchEdit, &liveTable });
}

QWidget* MainWindow::buildMoviesTab()
{
    // The null takes the place of the table member: with a grid given, buildCatalogTab does not
    // write through it.
    return buildCatalogTab(catalogTabs[movieSlot],
        { .section = LibrarySection::movie,
            .kind = tr("Movie"),
            .categoryFilter = &movieCategoryFilter,
            .items = &movieItems,
            .filtered = &movieFiltered,
            .refilter = &MainWindow::filterMovies,
            .activate = &MainWindow::playMovieRow },
        { &movieStack, &movieCategoryList, &movieSearchAllEdit, &movieHeaderLabel, &movieSearchEdit, nullptr,
            &movieGrid, &movieSortCombo });
}

QWidget* MainWindow::buildSeriesTab()
{
    QWidget* page = buildCatalogTab(catalogTabs[seriesSlot],
        { .section = LibrarySection::series,
            .kind = tr("Show"),
            .categoryFilter = &seriesCategoryFilter,
            .items = &seriesItems,
            .filtered = &seriesFiltered,
            .refilter = &MainWindow::filterSeries,
            .activate = &MainWindow::openSeriesRow },
        { &seriesStack, &seriesCategoryList, &seriesSearchAllEdit, &seriesHeaderLabel, &seriesSearchEdit, nullptr,
            &seriesGrid, &seriesSortCombo });

    QPushButton* backToShows = nullptr;
    // Added after the pages already in the stack, so their indexes, entriesPage among them, do not
    // move.
    seriesStack->addWidget(buildEpisodesPage(seriesStack, &backToShows, &seriesEpisodesLabel, &seriesEpisodeTree));
    connect(backToShows, &QPushButton::clicked, this,
        [this] { seriesStack->setCurrentIndex(CatalogTabPages::entriesPage); });
    connect(seriesEpisodeTree, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem* item) { playEpisodeTreeItem(item); });
    // The current item is looked up at the key press, not when the shortcut is made.
    addActivateKeyShortcuts(seriesEpisodeTree, this, [this] { playEpisodeTreeItem(seriesEpisodeTree->currentItem()); });
    return page;
}

QWidget* MainWindow::buildChannelsTab()
{
    return buildCatalogTab(catalogTabs[channelSlot],
        { .section = LibrarySection::channels,
            .kind = tr("Channel"),
            .categoryFilter = &channelCategoryFilter,
            .items = &channelItems,
            .filtered = &channelFiltered,
            .refilter = &MainWindow::filterChannels,
            .activate = &MainWindow::playChannelRow },
        { &channelStack, &channelCategoryList, &channelSearchAllEdit, &channelHeaderLabel, &channelSearchEdit,
            &channelTable });
}

// The tab's widgets go to the table and to the window's members of them.
QWidget* MainWindow::buildCatalogTab(CatalogTab& tab, const CatalogTab& description, const TabMembers& members)
{
    // Overwrites the whole tab, so it has to come before the widget pointers are stored in it.
    tab = description;
    const bool posters = members.grid != nullptr;
    const CatalogTabPages pages = buildCatalogTabPages(this, tab.kind, posters);
    *members.stack = tab.stack = pages.stack;
    *members.categoryList = tab.categoryList = pages.categoryList;
    *members.searchAll = tab.searchAll = pages.searchAll;
    *members.header = tab.header = pages.header;
    *members.search = tab.search = pages.search;
    // wireCatalogTab tells a table tab from a poster tab by whether this pointer is null.
    tab.table = pages.table;
    tab.grid = pages.grid;
    tab.sort = pages.sort;
    if (posters) {
        *members.grid = pages.grid;
        *members.sort = pages.sort;
        tab.view = pages.grid;
    } else {
        *members.table = pages.table;
        tab.view = pages.table;
    }
    // Comes last because the connections take the widgets and the function pointers out of the
    // tab.
    wireCatalogTab(tab);
    return pages.tabPage;
}

void MainWindow::wireCatalogTab(CatalogTab& tab)
{
    // The handlers copy this pointer and read the tab's fields when they run, not when they are
    // connected.
    CatalogTab* const shown = &tab;
    connect(tab.categoryList, &QListWidget::itemClicked, this,
        [this, shown](QListWidgetItem* item) { selectCategory(*shown, item); });
    // This search leaves the category filter alone, whereas the one below clears it first to look
    // through all categories.
    connect(tab.search, &QLineEdit::textChanged, this, tab.refilter);
    connect(tab.searchAll, &QLineEdit::textChanged, this, [this, shown](const QString& text) {
        shown->categoryFilter->clear();
        shown->header->setText(text.isEmpty() ? tr("All Categories") : tr("Search: \"%1\"").arg(text));
        {
            // The entries page's own search handler must not run: one refilter is enough.
            const QSignalBlocker blocker(shown->search);
            shown->search->setText(text);
        }
        (this->*shown->refilter)();
    });
    addActivateKeyShortcuts(
        tab.categoryList, this, [this, shown] { selectCategory(*shown, shown->categoryList->currentItem()); });
    addActivateKeyShortcuts(tab.view, this, [this, shown] { activateCurrentRow(*shown); });
    if (tab.table != nullptr) {
        connect(tab.table, &QTableWidget::cellClicked, this, tab.activate);
        // Rows get their items only near the visible area, so scrolling must make more;
        // makeVisibleRows skips rows that already have one.
        connect(tab.table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, shown] { makeVisibleRows(shown->table); });
        new ViewChangeWatcher(tab.table->viewport(), [this, shown] { makeVisibleRows(shown->table); });
        return;
    }
    connect(tab.sort, &QComboBox::currentIndexChanged, this, tab.refilter);
    // The grid reports an item, not a cell, so its row is looked up and column 0 fills the second
    // argument that cellClicked gives for tables.
    connect(tab.grid, &QListWidget::itemClicked, this,
        [this, shown](QListWidgetItem* item) { (this->*shown->activate)(shown->grid->row(item), 0); });
    connect(tab.grid->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this, shown] { loadVisibleThumbnails(shown->grid); });
}

MainWindow::CatalogTab& MainWindow::catalogTabOf(const QString& section)
{
    for (CatalogTab& tab : catalogTabs) {
        if (tab.section == section)
            return tab;
    }
    // An unknown section gets the channels tab, so the caller always has a tab to work with.
    return catalogTabs[channelSlot];
}

void MainWindow::activateCurrentRow(const CatalogTab& tab)
{
    // With nothing current the row is -1. The upper check keeps activate from getting a row beyond
    // the filtered list.
    const int row = tab.view->currentIndex().row();
    if (row >= 0 && row < tab.filtered->size())
        (this->*tab.activate)(row, 0);
}

void MainWindow::resetAllTabFilters()
{
    for (CatalogTab& tab : catalogTabs) {
        // Cleared before the search fields, because emptying a field that held text refilters at
        // once and must not use the old category.
        tab.categoryFilter->clear();
        tab.categoryList->clearSelection();
        tab.header->clear();
        tab.searchAll->clear();
        // If searchAll held text, its handler has already emptied this field with signals blocked,
        // so the tab refilters at most once here.
        tab.search->clear();
    }
}

void MainWindow::populateCategoryList(QListWidget* list, const QList<Category>& categories)
{
    list->clear();
    auto* all = new QListWidgetItem(tr("All Categories"), list);
    // selectCategory copies this value into the filter, which leaves it as empty as a cleared one.
    all->setData(Qt::UserRole, QString());
    addLibraryCategories(list);
    for (const Category& category : categories) {
        auto* item = new QListWidgetItem(category.name, list);
        // The filter works by this id and not by the shown name, so categories with equal names
        // stay apart if their ids differ.
        item->setData(Qt::UserRole, category.id);
    }
}

void MainWindow::filterLive()
{
    // The filter functions take no arguments so that one pointer type, CatalogTab::refilter,
    // serves text, sort and direct calls alike.
    refilterTab(catalogTabs[liveSlot]);
}

void MainWindow::filterMovies()
{
    refilterTab(catalogTabs[movieSlot]);
}

void MainWindow::filterSeries()
{
    refilterTab(catalogTabs[seriesSlot]);
}

void MainWindow::filterChannels()
{
    refilterTab(catalogTabs[channelSlot]);
}

// The item is null when Return is pressed in a list with no current row; the tab then stays as it
// is.
void MainWindow::selectCategory(CatalogTab& tab, QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    *tab.categoryFilter = item->data(Qt::UserRole).toString();
    tab.header->setText(item->text());
    // Runs after the filter is set and before the page switch, so the entries page opens on the
    // new category's list.
    refilterTab(tab);
    tab.stack->setCurrentIndex(CatalogTabPages::entriesPage);
}

void MainWindow::selectLiveCategory(QListWidgetItem* item)
{
    selectCategory(catalogTabs[liveSlot], item);
}

void MainWindow::selectMovieCategory(QListWidgetItem* item)
{
    selectCategory(catalogTabs[movieSlot], item);
}

void MainWindow::selectSeriesCategory(QListWidgetItem* item)
{
    selectCategory(catalogTabs[seriesSlot], item);
}

void MainWindow::selectChannelCategory(QListWidgetItem* item)
{
    selectCategory(catalogTabs[channelSlot], item);
}
