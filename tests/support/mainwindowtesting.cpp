/*
 * Lets tests read, fill and drive the main window through its private members. stateOf() maps a
 * tab to the widgets, lists and member functions behind it, and the accessors for items, filters
 * and categories go through that mapping, while a few methods index the window's catalogTabs by
 * the tab's number instead. The mapping is built anew on each call, but its pointers lead into the
 * window, so a write through them changes the window itself. Clicks, keys and drags are sent as
 * QTest events, so they take the path of real input.
 */
#include "mainwindowtesting.h"

#include "widgettesting.h"

#include "providers/xtreamclient.h"
#include "ui/globalsearchpopup.h"
#include "ui/nowtitledelegate.h"
#include "ui/postertile.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>

#include <utility>

// What a tab holds beside its widgets, and the window's operations on it.
struct MainWindowTestAccess::TabState {
    TabWidgets widgets;
    // Null for the channels, whose categories live in their list alone.
    QList<Category>* categories = nullptr;
    QList<MediaItem>* items = nullptr;
    // Points at the window's own member, like the other pointers here, so it stays usable after
    // this temporary struct is gone.
    ShownEntries* filtered = nullptr;
    QString* categoryFilter = nullptr;
    // Pointers to member functions, called on the window as `(window.*state.filter)()`.
    void (MainWindow::*filter)() = nullptr;
    void (MainWindow::*activateRow)(int row, int column) = nullptr;
};

QAbstractItemView* MainWindowTestAccess::TabWidgets::entries() const
{
    // A tab has either a grid or a table, and the other pointer is null.
    if (grid != nullptr)
        return grid;
    return table;
}

MainWindowTestAccess::MainWindowTestAccess(MainWindow& window)
    : window(window)
{
}

bool MainWindowTestAccess::coverShown() const
{
    return WidgetTesting::coversWhole(window.loadingOverlay, window.tabWidget);
}

QStringList MainWindowTestAccess::visibleTabs() const
{
    QStringList titles;
    for (int i = 0; i < window.tabWidget->count(); ++i) {
        if (window.tabWidget->isTabVisible(i))
            titles << window.tabWidget->tabText(i);
    }
    return titles;
}

void MainWindowTestAccess::clickButton(const QString& text) const
{
    // The search is recursive and compares the full button text, including an `&` that marks a
    // mnemonic. The first match gets the click.
    const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // QFAIL records the failure and returns from this helper only, so the calling test runs on
    // unless it checks for itself.
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

QStringList MainWindowTestAccess::sourceEntries() const
{
    QStringList names;
    for (int i = 0; i < window.sourceCombo->count(); ++i) {
        // The note takes the place of the whole list, so a comparison with the expected names
        // fails and shows the position, such as "text and data differ at 2".
        if (window.sourceCombo->itemData(i).toString() != window.sourceCombo->itemText(i))
            return { QStringLiteral("text and data differ at %1").arg(i) };
        names << window.sourceCombo->itemText(i);
    }
    return names;
}

void MainWindowTestAccess::choose(const QString& name) const
{
    // A name that is not in the selector gives -1, which leaves the combo box without a current
    // entry.
    window.sourceCombo->setCurrentIndex(window.sourceCombo->findData(name));
}

void MainWindowTestAccess::useSource(const SourceConfig& source) const
{
    window.activeSource = source;
    if (!isAccountSource(source.type))
        return;
    // The client is made once, owned by the window, and configured again by each later call for an
    // account source.
    if (window.xtreamClient == nullptr)
        window.xtreamClient = new XtreamClient(&window);
    window.xtreamClient->configure(source.url, source.username, source.password);
}

bool MainWindowTestAccess::awaitFirstLoad() const
{
    // Runs the event loop while it waits and returns false when QTest's default time limit passes
    // first.
    return QTest::qWaitFor([this] { return !window.firstLoadWaiting; });
}

void MainWindowTestAccess::awaitCatalogCache() const
{
    // The order matters: the tasks must finish before the posted events are delivered, or results
    // posted during the wait would still be undelivered on return.
    window.catalogCacheQueue->waitForDone();
    QCoreApplication::sendPostedEvents();
}

// The initialisers are positional, so they must follow the field order of TabWidgets and then of
// TabState. Two pointers of the same type in swapped places would compile and silently address the
// wrong widget or list.
MainWindowTestAccess::TabState MainWindowTestAccess::stateOf(Tab tab) const
{
    MainWindow& w = window;
    switch (tab) {
    case Tab::Live:
        return { { w.liveTabIndex, w.liveStack, w.liveCategoryList, w.liveSearchAllEdit, w.liveHeaderLabel,
                     w.liveSearchEdit, w.liveTable, nullptr, nullptr },
            &w.liveCategories, &w.liveItems, &w.liveFiltered, &w.liveCategoryFilter, &MainWindow::filterLive,
            &MainWindow::playLiveRow };
    case Tab::Movies:
        return { { w.movieTabIndex, w.movieStack, w.movieCategoryList, w.movieSearchAllEdit, w.movieHeaderLabel,
                     w.movieSearchEdit, nullptr, w.movieGrid, w.movieSortCombo },
            &w.movieCategories, &w.movieItems, &w.movieFiltered, &w.movieCategoryFilter, &MainWindow::filterMovies,
            &MainWindow::playMovieRow };
    case Tab::Series:
        return { { w.seriesTabIndex, w.seriesStack, w.seriesCategoryList, w.seriesSearchAllEdit, w.seriesHeaderLabel,
                     w.seriesSearchEdit, nullptr, w.seriesGrid, w.seriesSortCombo },
            &w.seriesCategories, &w.seriesItems, &w.seriesFiltered, &w.seriesCategoryFilter, &MainWindow::filterSeries,
            &MainWindow::openSeriesRow };
    case Tab::Channels:
        break;
    }
    return { { w.channelTabIndex, w.channelStack, w.channelCategoryList, w.channelSearchAllEdit, w.channelHeaderLabel,
                 w.channelSearchEdit, w.channelTable, nullptr, nullptr },
        nullptr, &w.channelItems, &w.channelFiltered, &w.channelCategoryFilter, &MainWindow::filterChannels,
        &MainWindow::playChannelRow };
}

MainWindowTestAccess::TabWidgets MainWindowTestAccess::widgets(Tab tab) const
{
    return stateOf(tab).widgets;
}

const QList<Category>& MainWindowTestAccess::categories(Tab tab) const
{
    const QList<Category>* categories = stateOf(tab).categories;
    // Stops the test program here rather than dereferencing the null pointer that stateOf() gives
    // for the channels.
    if (categories == nullptr)
        qFatal("the channels keep no categories besides their list");
    return *categories;
}

const QList<MediaItem>& MainWindowTestAccess::items(Tab tab) const
{
    return *stateOf(tab).items;
}

const ShownEntries& MainWindowTestAccess::filtered(Tab tab) const
{
    return *stateOf(tab).filtered;
}

const QString& MainWindowTestAccess::categoryFilter(Tab tab) const
{
    return *stateOf(tab).categoryFilter;
}

// Replaces the list alone; the shown entries stay as they were until filter() runs.
void MainWindowTestAccess::setItems(Tab tab, QList<MediaItem> items) const
{
    *stateOf(tab).items = std::move(items);
}

// Sets the shown entries directly, without running the tab's filter or redrawing its table or
// grid.
void MainWindowTestAccess::setFiltered(Tab tab, QList<MediaItem> filtered) const
{
    *stateOf(tab).filtered = ShownEntries(std::move(filtered));
}

void MainWindowTestAccess::setCategoryFilter(Tab tab, const QString& categoryId) const
{
    *stateOf(tab).categoryFilter = categoryId;
}

void MainWindowTestAccess::fill(Tab tab, const QList<Category>& categories, const QList<MediaItem>& items) const
{
    const TabState state = stateOf(tab);
    if (state.categories != nullptr)
        *state.categories = categories;
    *state.items = items;
    // Uses the argument, not the stored categories, so the channels get their list filled too.
    window.populateCategoryList(state.widgets.categoryList, categories);
    (window.*state.filter)();
}

bool MainWindowTestAccess::sectionIndexed(Tab tab) const
{
    // The enumerator's number is the position in catalogTabs, so both must keep the same order:
    // Tab::Series reads entry 2.
    const MainWindow::CatalogTab& shown = window.catalogTabs.at(std::size_t(tab));
    // Equal data pointers mean that the indexed list and the present one still share their
    // storage. An equal but separately stored list does not count as indexed.
    return shown.index != nullptr && shown.indexedSection.constData() == shown.items->constData();
}

bool MainWindowTestAccess::gridSettled(Tab tab) const
{
    QListWidget* grid = window.catalogTabs.at(std::size_t(tab)).grid;
    return grid == nullptr || posterGridSettled(grid);
}

void MainWindowTestAccess::filter(Tab tab) const
{
    (window.*stateOf(tab).filter)();
}

void MainWindowTestAccess::activateRow(Tab tab, int row) const
{
    (window.*stateOf(tab).activateRow)(row, 0);
}

void MainWindowTestAccess::play(Tab tab, const MediaItem& entry) const
{
    // The single entry becomes row 0, which the next call activates. It remains the tab's shown
    // entry afterwards.
    setFiltered(tab, { entry });
    activateRow(tab, 0);
}

void MainWindowTestAccess::showTab(Tab tab) const
{
    const int index = widgets(tab).tabIndex;
    // The tab may be hidden, so it is made visible before it becomes the current one.
    window.tabWidget->setTabVisible(index, true);
    window.tabWidget->setCurrentIndex(index);
}

void MainWindowTestAccess::populateCategoryList(QListWidget* list, const QList<Category>& categories) const
{
    window.populateCategoryList(list, categories);
}

void MainWindowTestAccess::populateTable(QTableWidget* table, const ShownEntries& entries) const
{
    window.populateTable(table, entries);
}

void MainWindowTestAccess::populatePosterGrid(QListWidget* grid, const ShownEntries& entries) const
{
    window.populatePosterGrid(grid, entries);
}

QLabel* MainWindowTestAccess::failureLine(const QString& key) const
{
    if (key == QLatin1String("live"))
        return window.liveFailureLine;
    if (key == QLatin1String("movie"))
        return window.movieFailureLine;
    // Any key other than "live" and "movie" ends here, a misspelt one included.
    return window.seriesFailureLine;
}

QStringList MainWindowTestAccess::globalSearchRows() const
{
    const QAbstractItemModel* model = window.globalSearchPopup->resultList()->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

QString MainWindowTestAccess::currentGlobalSearchRow() const
{
    // Without a current row the index is invalid and the text comes out empty.
    return window.globalSearchPopup->resultList()->currentIndex().data().toString();
}

QString MainWindowTestAccess::shownRowText(Tab tab, int row) const
{
    // Only Live and Channels have a table; the pointer is null for the poster tabs, which must not
    // be passed here.
    const QTableWidget* table = widgets(tab).table;
    return NowTitleDelegate::shownText(table->model()->index(row, 0));
}

void MainWindowTestAccess::openCategory(Tab tab, const QString& text) const
{
    // The tab comes first, because the click below needs a category list that is on screen.
    showTab(tab);
    QListWidget* list = widgets(tab).categoryList;
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(QStringLiteral("no single category ") + text));
    // Brings the row into the viewport, since the rectangle of a row scrolled out of view lies
    // outside the area that can be clicked.
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

QStringList MainWindowTestAccess::entryMenu(Tab tab, int row, const QString& trigger) const
{
    QMenu menu;
    // The menu is filled but never opened, so no popup blocks the test.
    window.fillEntryMenu(menu, window.catalogTabs.at(std::size_t(tab)), row);
    QStringList texts;
    QAction* chosen = nullptr;
    const QList<QAction*> actions = menu.actions();
    for (QAction* action : actions) {
        texts << action->text();
        if (action->text() == trigger)
            chosen = action;
    }
    // Triggered only after all texts are collected, so the returned list shows the menu as it was
    // before the action took effect. If several entries share the text, the last one is triggered.
    if (chosen != nullptr)
        chosen->trigger();
    return texts;
}

void MainWindowTestAccess::pressToggleFavourite(Tab tab, int row) const
{
    QAbstractItemView* view = widgets(tab).entries();
    // The key press carries no row, so the row has to be current and the view focused before it is
    // sent.
    view->setCurrentIndex(view->model()->index(row, 0));
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
}

void MainWindowTestAccess::dragRow(Tab tab, int from, int to) const
{
    QAbstractItemView* view = widgets(tab).entries();
    // Both points are in viewport coordinates and taken before the press, so both rows should be
    // in view.
    const QPoint start = view->visualRect(view->model()->index(from, 0)).center();
    const QPoint end = view->visualRect(view->model()->index(to, 0)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    // Moving in two steps gives the view a drag under way before the pointer reaches the target:
    // with row centres at y 15 and 75, the moves go to 45 and then 75.
    QTest::mouseMove(view->viewport(), (start + end) / 2);
    QTest::mouseMove(view->viewport(), end);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
}
