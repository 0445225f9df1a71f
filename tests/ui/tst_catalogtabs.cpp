/*
 * Drives the four catalog tabs of a real main window with simulated clicks and keys, and checks
 * what they list, show in the header and start playing. Each tab is a stack with the categories on
 * page 0 and the entries on page 1; the TV shows tab adds an episodes page. A test usually shows a
 * tab, fills it with categories and entries, and then acts on its widgets through the access
 * object. Live TV and Channels list entries in a table in catalog order, Movies and TV Shows in a
 * sortable poster grid. Window, access object and loopback server are built anew for each test
 * run.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "recordtext.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testmain.h"
#include "testmedia.h"

#include "ui/mainwindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;
using RecordText::namesOf;

MediaItem entry(const QString& name, const QString& categoryId, double rating = 0.0, qint64 addedAt = 0)
{
    MediaItem item;
    // The id is derived from the name, "BBC Two" becoming "bbc-two". It also names the served file
    // in the playback tests, so entries of one list need different names.
    item.id = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    item.name = name;
    item.categoryId = categoryId;
    item.rating = rating;
    item.addedAt = addedAt;
    return item;
}

// Three fixed rows precede these in the category list, which puts News at row 3 and Sport at row
// 4; the tests click by those numbers. "BBC Two" below belongs to category "3", which isn't listed
// here, so it shows up just under "All Categories" and in searches across all of them.
const QList<Category> categories
    = { { QStringLiteral("1"), QStringLiteral("News") }, { QStringLiteral("2"), QStringLiteral("Sport") } };

// Catalog order differs from name order, so the poster tabs' sorting shows.
const QList<MediaItem> catalog
    = { entry("Sky News", "1", 6.0), entry("BBC Sport", "2", 8.0), entry("BBC News", "1", 7.0),
          entry("Eurosport", "2", 9.0), entry("Al Jazeera", "1", 5.0), entry("BBC Two", "3", 4.0) };

// Reads the entries as displayed, whichever of the two widget kinds the tab uses. A table is read
// from column 0, and any other kind of view gives an empty list.
QStringList entryTexts(QAbstractItemView* view)
{
    QStringList texts;
    if (auto* table = qobject_cast<QTableWidget*>(view)) {
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, 0)->text();
    } else if (auto* grid = qobject_cast<QListWidget*>(view)) {
        for (int row = 0; row < grid->count(); ++row)
            texts << grid->item(row)->text();
    }
    return texts;
}

bool isPosterTab(Tab tab)
{
    return tab == Tab::Movies || tab == Tab::Series;
}

// Poster tabs list by name, table tabs in catalog order.
QStringList shownOrder(Tab tab, QStringList catalogOrder)
{
    // Valid for entries that share a relevance tier, such as an unsearched list or names that all
    // start with the query, because just the name is compared. std::sort isn't stable, which
    // doesn't matter while no two names are equal under case folding.
    if (isPosterTab(tab))
        std::sort(catalogOrder.begin(), catalogOrder.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return catalogOrder;
}

// Searches all descendants of the page and needs the whole text to match. Null means that no such
// label exists.
QLabel* labelWithText(QWidget* page, const QString& text)
{
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// The arrow is part of the text to pass, as in "< Back to Shows". Searching one page at a time
// keeps apart buttons of the same text on other pages and tabs.
QPushButton* buttonWithText(QWidget* page, const QString& text)
{
    const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The click goes to the viewport because visualItemRect() is given in its coordinates. An item
// scrolled out of view has a rectangle outside the viewport, hence the scrolling first.
void clickItem(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Doesn't scroll, so the row must already be in view.
void clickRow(QTableWidget* table, int row)
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
}

// Columns and rows go into the data table of the test being prepared, so a _data slot can leave
// its whole work to this function.
void addTabRows()
{
    QTest::addColumn<Tab>("tab");
    QTest::newRow("Live TV") << Tab::Live;
    QTest::newRow("Movies") << Tab::Movies;
    QTest::newRow("TV Shows") << Tab::Series;
    QTest::newRow("Channels") << Tab::Channels;
}

} // namespace

// init() and cleanup() run around each data row, not just each slot, so typed text, the chosen
// category or a playing entry can't carry over to the next row.
class TestCatalogTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::wipe();
        // Outlives the window: a player may still be reading from it until the window is gone.
        server = std::make_unique<LoopbackServer>();
        QVERIFY(server->listen());
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        // Set up before show(), so that it is in place when the window comes up.
        ModalTesting::rejectDialogsOf(window.get());
        window->move(40, 40);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // An active modal dialog blocks input to the window behind it, and simulated clicks would
        // have no effect.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void cleanup()
    {
        // The access object was made from the window and goes first; the server goes last.
        access.reset();
        window.reset();
        server.reset();
    }

    void tabsShowTheirTexts_data()
    {
        QTest::addColumn<Tab>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("searchAllPlaceholder");
        QTest::newRow("Live TV") << Tab::Live << "Live TV"
                                 << "Search all channels...";
        QTest::newRow("Movies") << Tab::Movies << "Movies"
                                << "Search all movies...";
        QTest::newRow("TV Shows") << Tab::Series << "TV Shows"
                                  << "Search all shows...";
        QTest::newRow("Channels") << Tab::Channels << "Channels"
                                  << "Search all channels...";
    }

    void tabsShowTheirTexts()
    {
        QFETCH(Tab, tab);
        QFETCH(QString, title);
        QFETCH(QString, searchAllPlaceholder);
        const MainWindowTestAccess::TabWidgets w = access->widgets(tab);
        QCOMPARE(access->tabWidget()->tabText(w.tabIndex), title);
        QCOMPARE(w.stack->currentIndex(), 0);
        QCOMPARE(w.searchAll->placeholderText(), searchAllPlaceholder);
        QCOMPARE(w.search->placeholderText(), QStringLiteral("Search..."));
        QVERIFY(labelWithText(w.stack->widget(0), QStringLiteral("Select a category:")) != nullptr);
        QVERIFY(buttonWithText(w.stack->widget(1), QStringLiteral("< Back to Categories")) != nullptr);
        QCOMPARE(w.header->font().weight(), QFont::Weight(700));
        // The widget kind decides which properties apply: the table tabs have a single "Channel"
        // column, the poster tabs an icon grid and a sort box.
        if (auto* table = qobject_cast<QTableWidget*>(w.entries())) {
            QCOMPARE(table->columnCount(), 1);
            QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Channel"));
            QVERIFY(table->horizontalHeader()->stretchLastSection());
            QVERIFY(table->verticalHeader()->isHidden());
            QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        } else {
            auto* grid = qobject_cast<QListWidget*>(w.entries());
            QVERIFY(grid != nullptr);
            QCOMPARE(grid->viewMode(), QListView::IconMode);
            QCOMPARE(grid->iconSize(), QSize(140, 210));
            QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
            QStringList sortTexts;
            QStringList sortKeys;
            for (int i = 0; i < w.sort->count(); ++i) {
                sortTexts << w.sort->itemText(i);
                sortKeys << w.sort->itemData(i).toString();
            }
            QCOMPARE(sortTexts, (QStringList { "Name (A-Z)", "Recently Added", "Rating" }));
            // The item data holds the keys that sortItems() takes. Their positions matter to the
            // sorting test, which selects 1 for "added" and 2 for "rating".
            QCOMPARE(sortKeys, (QStringList { "name", "added", "rating" }));
            QCOMPARE(w.sort->currentIndex(), 0);
        }
    }

    void categoryListStartsWithAllCategories()
    {
        access->fill(Tab::Live, categories, catalog);
        QListWidget* list = access->widgets(Tab::Live).categoryList;
        QStringList texts;
        QStringList ids;
        for (int row = 0; row < list->count(); ++row) {
            texts << list->item(row)->text();
            ids << list->item(row)->data(Qt::UserRole).toString();
        }
        QCOMPARE(texts, (QStringList { "All Categories", "Favourites", "Recently Watched", "News", "Sport" }));
        // The first three rows are fixed entries, so the ids of the given categories start at row
        // 3.
        QCOMPARE(ids.mid(3), (QStringList { "1", "2" }));
        QCOMPARE(ids.first(), QString());
        // toString() gives an empty string for missing data as well. Checking isValid() proves
        // that the first row carries an id that is set and empty, the value that means no category
        // filter.
        QVERIFY(list->item(0)->data(Qt::UserRole).isValid());
    }

    void categoryClickListsItsEntries_data() { addTabRows(); }

    void categoryClickListsItsEntries()
    {
        QFETCH(Tab, tab);
        showTab(tab);
        access->fill(tab, categories, catalog);
        const MainWindowTestAccess::TabWidgets w = access->widgets(tab);

        // Row 4 is Sport with the id "2", which must then appear as the tab's filter.
        clickItem(w.categoryList, 4);
        QCOMPARE(w.stack->currentIndex(), 1);
        QCOMPARE(w.header->text(), QStringLiteral("Sport"));
        QCOMPARE(access->categoryFilter(tab), QStringLiteral("2"));
        const QStringList sport = shownOrder(tab, { "BBC Sport", "Eurosport" });
        QCOMPARE(entryTexts(w.entries()), sport);
        // The displayed rows and the list kept behind them must have the same order, as a row
        // number is used to find the entry to play.
        QCOMPARE(namesOf(access->filtered(tab)), sport);

        QTest::mouseClick(buttonWithText(w.stack->widget(1), QStringLiteral("< Back to Categories")), Qt::LeftButton);
        QCOMPARE(w.stack->currentIndex(), 0);

        clickItem(w.categoryList, 0);
        QCOMPARE(w.stack->currentIndex(), 1);
        QCOMPARE(w.header->text(), QStringLiteral("All Categories"));
        // Row 0 lifts the filter set by the earlier click, and "BBC Two" appears although its
        // category isn't listed.
        QCOMPARE(entryTexts(w.entries()), shownOrder(tab, namesOf(catalog)));
    }

    void searchTextFiltersTheNextCategoryToo()
    {
        showTab(Tab::Live);
        access->fill(Tab::Live, categories, catalog);
        const MainWindowTestAccess::TabWidgets w = access->widgets(Tab::Live);
        clickItem(w.categoryList, 3);
        // In News the text leaves "BBC News". It stays in the box on the way back, so Sport then
        // shows "BBC Sport" and leaves out "Eurosport".
        QTest::keyClicks(w.search, QStringLiteral("bbc"));
        QCOMPARE(entryTexts(w.entries()), (QStringList { "BBC News" }));

        QTest::mouseClick(buttonWithText(w.stack->widget(1), QStringLiteral("< Back to Categories")), Qt::LeftButton);
        clickItem(w.categoryList, 4);
        QCOMPARE(w.search->text(), QStringLiteral("bbc"));
        QCOMPARE(w.header->text(), QStringLiteral("Sport"));
        QCOMPARE(entryTexts(w.entries()), (QStringList { "BBC Sport" }));
    }

    void searchAllShowsResultsOnTheCategoriesPage_data() { addTabRows(); }

    void searchAllShowsResultsOnTheCategoriesPage()
    {
        QFETCH(Tab, tab);
        showTab(tab);
        access->fill(tab, categories, catalog);
        const MainWindowTestAccess::TabWidgets w = access->widgets(tab);
        QWidget* categoriesPage = w.stack->widget(0);
        QWidget* entriesPage = w.stack->widget(1);
        QLabel* selectLabel = labelWithText(categoriesPage, QStringLiteral("Select a category:"));
        // Opening News first leaves the filter "1" behind, so the empty filter checked below shows
        // that a search across all categories clears it.
        clickItem(w.categoryList, 3);
        QTest::mouseClick(buttonWithText(entriesPage, QStringLiteral("< Back to Categories")), Qt::LeftButton);
        QSignalSpy searchEdits(w.search, &QLineEdit::textChanged);

        QTest::keyClicks(w.searchAll, QStringLiteral("bbc"));
        QCOMPARE(w.stack->currentIndex(), 0);
        QVERIFY(selectLabel->isHidden());
        QVERIFY(w.categoryList->isHidden());
        // The tab has a single entries view, which moves between the two pages. While a search
        // across all categories runs, it takes the place of the category list on page 0.
        QCOMPARE(w.entries()->parentWidget(), categoriesPage);
        // Giving a widget a new parent through setParent() hides it, so being on the right page
        // doesn't yet mean being shown.
        QVERIFY(w.entries()->isVisible());
        QCOMPARE(w.header->text(), QStringLiteral("Search: \"bbc\""));
        QCOMPARE(w.search->text(), QStringLiteral("bbc"));
        // The text is copied into the other search box without a textChanged signal, so slots
        // connected to that signal aren't run by the copy.
        QCOMPARE(searchEdits.count(), 0);
        QCOMPARE(access->categoryFilter(tab), QString());
        // All three are prefix matches: table tabs keep catalog order, poster tabs go by name.
        QCOMPARE(entryTexts(w.entries()), shownOrder(tab, { "BBC Sport", "BBC News", "BBC Two" }));

        // Emptying the box brings back the category list and hides the entries view, which is
        // nevertheless filled with the whole catalog again.
        w.searchAll->clear();
        QVERIFY(!selectLabel->isHidden());
        QVERIFY(!w.categoryList->isHidden());
        QVERIFY(w.entries()->isHidden());
        QCOMPARE(w.header->text(), QStringLiteral("All Categories"));
        QCOMPARE(entryTexts(w.entries()), shownOrder(tab, namesOf(catalog)));

        clickItem(w.categoryList, 4);
        QCOMPARE(w.stack->currentIndex(), 1);
        // Choosing a category must move the view back to page 1, or that page would open without
        // its entries.
        QCOMPARE(w.entries()->parentWidget(), entriesPage);
        QVERIFY(w.entries()->isVisible());
        QCOMPARE(entryTexts(w.entries()), shownOrder(tab, { "BBC Sport", "Eurosport" }));
    }

    void searchAllRanksAcrossCategories()
    {
        showTab(Tab::Channels);
        // The four names have the tiers 3, 2, 1 and 0 for "news" and come from three categories.
        // The expected order is the exact reverse, so neither catalog order nor grouping by
        // category could pass.
        access->fill(Tab::Channels, categories,
            { entry("Worldnews", "1"), entry("BBC News", "2"), entry("News 24", "3"), entry("NEWS", "1") });
        const MainWindowTestAccess::TabWidgets w = access->widgets(Tab::Channels);
        QTest::keyClicks(w.searchAll, QStringLiteral("news"));
        QCOMPARE(entryTexts(w.entries()), (QStringList { "NEWS", "News 24", "BBC News", "Worldnews" }));
    }

    void activateKeysOpenTheCurrentCategory_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        // The Enter key of the number pad arrives with KeypadModifier set, which a shortcut for
        // plain Enter doesn't match by itself. Hence the modifier is part of the test data.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }

    void activateKeysOpenTheCurrentCategory()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        showTab(Tab::Live);
        access->fill(Tab::Live, categories, catalog);
        const MainWindowTestAccess::TabWidgets w = access->widgets(Tab::Live);
        focus(w.categoryList);
        // Makes Sport the current row without a click, so that the key press has to open the page.
        w.categoryList->setCurrentRow(4);
        QTest::keyClick(w.categoryList, Qt::Key(key), modifiers);
        QCOMPARE(w.stack->currentIndex(), 1);
        QCOMPARE(w.header->text(), QStringLiteral("Sport"));
    }

    void activateKeyWithoutCurrentCategoryDoesNothing()
    {
        showTab(Tab::Live);
        const MainWindowTestAccess::TabWidgets w = access->widgets(Tab::Live);
        // Clearing the list leaves no current item for the key to act on. The tab was never filled
        // and no category chosen, so the header is still empty afterwards.
        w.categoryList->clear();
        focus(w.categoryList);
        QTest::keyClick(w.categoryList, Qt::Key_Return);
        QCOMPARE(w.stack->currentIndex(), 0);
        QCOMPARE(w.header->text(), QString());
    }

    void clickOrActivateKeyPlaysTheRow_data()
    {
        QTest::addColumn<Tab>("tab");
        QTest::addColumn<int>("key");
        // A key of 0 stands for a mouse click in this table.
        QTest::newRow("Live TV, click") << Tab::Live << 0;
        QTest::newRow("Live TV, Return") << Tab::Live << int(Qt::Key_Return);
        QTest::newRow("Channels, click") << Tab::Channels << 0;
        QTest::newRow("Channels, Enter") << Tab::Channels << int(Qt::Key_Enter);
    }

    // The rows map through the shown list: the search puts "BBC News" first.
    void clickOrActivateKeyPlaysTheRow()
    {
        QFETCH(Tab, tab);
        QFETCH(int, key);
        // Works on a copy, as the shared catalog is constant and its entries have no stream
        // address. Each copy gets an address on the loopback server, so that there is something to
        // play.
        QList<MediaItem> items = catalog;
        for (MediaItem& item : items)
            item.streamUrl = TestMedia::serveFile(
                *server, QStringLiteral("/%1.mp4").arg(item.id), TestMedia::videoOnly(), "video/mp4")
                                 .toString();
        showTab(tab);
        access->fill(tab, categories, items);
        const MainWindowTestAccess::TabWidgets w = access->widgets(tab);
        clickItem(w.categoryList, 0);
        QTest::keyClicks(w.search, QStringLiteral("news"));
        auto* table = qobject_cast<QTableWidget*>(w.entries());
        // Both names are tier 2 and keep catalog order, which puts "BBC News" at row 1. Row 1 of
        // the unfiltered catalog is "BBC Sport", so looking the row up in the wrong list would
        // play another entry.
        QCOMPARE(entryTexts(table), (QStringList { "Sky News", "BBC News" }));

        if (key == 0) {
            clickRow(table, 1);
        } else {
            focus(table);
            table->setCurrentCell(1, 0);
            QTest::keyClick(table, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        // Compared without waiting: the name must be set by the time the click or key press has
        // been handled.
        QCOMPARE(access->currentName(), QStringLiteral("BBC News"));
    }

    void activateKeyOnAnEmptyTableDoesNothing()
    {
        showTab(Tab::Live);
        access->fill(Tab::Live, categories, catalog);
        const MainWindowTestAccess::TabWidgets w = access->widgets(Tab::Live);
        clickItem(w.categoryList, 0);
        // No name contains this text, so the focused table has no row that Return could play.
        QTest::keyClicks(w.search, QStringLiteral("nothing like it"));
        QCOMPARE(entryTexts(w.entries()), QStringList());
        focus(w.entries());
        QTest::keyClick(w.entries(), Qt::Key_Return);
        QCOMPARE(access->currentName(), QString());
    }

    void posterClickOrReturnPlaysTheMovie_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("Return") << true;
    }

    void posterClickOrReturnPlaysTheMovie()
    {
        QFETCH(bool, byKey);
        // These entries get no stream address of their own. The files are served under a path made
        // of the account's user name, password and the entry's id, where a player using the
        // account below can find them.
        for (const MediaItem& item : catalog)
            TestMedia::serveFile(
                *server, QStringLiteral("/movie/viewer/pa55/%1.mp4").arg(item.id), TestMedia::videoOnly(), "video/mp4");
        access->useSource(SourceTesting::accountSource(
            QStringLiteral("Account"), server->baseUrl(), QStringLiteral("viewer"), QStringLiteral("pa55")));
        QList<MediaItem> movies = catalog;
        for (MediaItem& movie : movies)
            movie.type = MediaType::Movie;
        showTab(Tab::Movies);
        access->fill(Tab::Movies, categories, movies);
        const MainWindowTestAccess::TabWidgets w = access->widgets(Tab::Movies);
        clickItem(w.categoryList, 4);
        auto* grid = qobject_cast<QListWidget*>(w.entries());
        // The grid sorts by name, which leaves "Eurosport" at row 1 of Sport. In the whole catalog
        // it is at row 3, so the row has to be looked up in the filtered list.
        QCOMPARE(entryTexts(grid), (QStringList { "BBC Sport", "Eurosport" }));

        if (byKey) {
            focus(grid);
            grid->setCurrentRow(1);
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            clickItem(grid, 1);
        }
        QCOMPARE(access->currentName(), QStringLiteral("Eurosport"));
    }

    void sortChoiceResortsAtOnceKeepingCategoryAndSearch()
    {
        showTab(Tab::Movies);
        // The orders by name, rating and date all differ within News. "BBC Sport" has the newest
        // date, 999, and would lead the list by date if re-sorting lost the category.
        access->fill(Tab::Movies, categories,
            { entry("Sky News", "1", 6.0, 300), entry("ABC News", "1", 1.0, 500), entry("BBC News", "1", 7.0, 100),
                entry("Al Jazeera", "1", 9.0, 400), entry("BBC Sport", "2", 8.0, 999) });
        const MainWindowTestAccess::TabWidgets w = access->widgets(Tab::Movies);
        clickItem(w.categoryList, 3);
        QTest::keyClicks(w.search, QStringLiteral("news"));
        QCOMPARE(entryTexts(w.entries()), (QStringList { "ABC News", "BBC News", "Sky News" }));

        w.sort->setCurrentIndex(2);
        // Index 2 sorts by rating: 7.0, 6.0, 1.0. All three names are tier 2 for "news", so
        // relevance doesn't interfere.
        QCOMPARE(entryTexts(w.entries()), (QStringList { "BBC News", "Sky News", "ABC News" }));
        w.sort->setCurrentIndex(1);
        // Index 1 sorts by date, newest first: 500, 300, 100.
        QCOMPARE(entryTexts(w.entries()), (QStringList { "ABC News", "Sky News", "BBC News" }));
        QCOMPARE(w.search->text(), QStringLiteral("news"));
        QCOMPARE(w.header->text(), QStringLiteral("News"));
        QCOMPARE(access->categoryFilter(Tab::Movies), QStringLiteral("1"));

        w.search->clear();
        // Clearing the search brings "Al Jazeera" back at its date of 400, between 500 and 300. By
        // rating its 9.0 would put it first, so the chosen sort order has survived.
        QCOMPARE(entryTexts(w.entries()), (QStringList { "ABC News", "Al Jazeera", "Sky News", "BBC News" }));
    }

    void backToShowsReturnsToTheShowGrid()
    {
        showTab(Tab::Series);
        QStackedWidget* stack = access->widgets(Tab::Series).stack;
        QCOMPARE(stack->count(), 3);
        QWidget* episodesPage = stack->widget(2);
        QVERIFY(episodesPage->isAncestorOf(access->seriesEpisodesLabel()));
        QVERIFY(episodesPage->isAncestorOf(access->seriesEpisodeTree()));
        QCOMPARE(access->seriesEpisodesLabel()->font().weight(), QFont::Weight(700));
        QVERIFY(access->seriesEpisodeTree()->isHeaderHidden());

        // Goes to the episodes page directly, without opening a show, since the test is about the
        // way back: it must lead to the show grid on page 1 and not to the categories on page 0.
        stack->setCurrentIndex(2);
        QTest::mouseClick(buttonWithText(episodesPage, QStringLiteral("< Back to Shows")), Qt::LeftButton);
        QCOMPARE(stack->currentIndex(), 1);
    }

    void resetClearsTheFilterState_data()
    {
        QTest::addColumn<bool>("searchedAll");
        QTest::addColumn<QString>("header");
        // The two cases end with different headers: blank after a chosen category, but "All
        // Categories" after a search across all of them, the same text that emptying that search
        // box by hand leaves.
        QTest::newRow("after a category and a search") << false << QString();
        QTest::newRow("after a search across all categories") << true << QStringLiteral("All Categories");
    }

    void resetClearsTheFilterState()
    {
        QFETCH(bool, searchedAll);
        QFETCH(QString, header);
        // All tabs are given a filter before the single reset, so that a tab the reset skips is
        // found by the checks afterwards.
        for (Tab tab : MainWindowTestAccess::allTabs) {
            showTab(tab);
            access->fill(tab, categories, catalog);
            const MainWindowTestAccess::TabWidgets w = access->widgets(tab);
            if (searchedAll) {
                QTest::keyClicks(w.searchAll, QStringLiteral("sport"));
            } else {
                clickItem(w.categoryList, 3);
                QTest::keyClicks(w.search, QStringLiteral("sky"));
            }
        }
        access->resetAllTabFilters();
        for (Tab tab : MainWindowTestAccess::allTabs) {
            const MainWindowTestAccess::TabWidgets w = access->widgets(tab);
            QCOMPARE(access->categoryFilter(tab), QString());
            // The highlighted row is separate from the stored filter. If it stayed, the list would
            // mark News while showing everything.
            QVERIFY(w.categoryList->selectedItems().isEmpty());
            QCOMPARE(w.header->text(), header);
            QCOMPARE(w.searchAll->text(), QString());
            QCOMPARE(w.search->text(), QString());
            // Clearing the filter fields isn't enough: the entries view has to be filled again
            // with the whole catalog in the tab's own order.
            QCOMPARE(entryTexts(w.entries()), shownOrder(tab, namesOf(catalog)));
        }
    }

private:
    void showTab(Tab tab)
    {
        access->showTab(tab);
        // Lay the page out before a test clicks into it.
        QCoreApplication::processEvents();
    }

    // The activation keys are shortcuts of the focused widget's window.
    void focus(QWidget* widget)
    {
        // A widget has focus only while its window is the active one, and activation is up to the
        // window system. So the window is activated and waited for before the focus is set.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }

    // Members are destroyed in reverse order of declaration, so this order releases them just as
    // cleanup() does: access object, window, server.
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

// As the class with Q_OBJECT is defined in this source file, its generated moc code has to be
// included after it.
MIROVO_TEST_GUI_MAIN(TestCatalogTabs)
#include "tst_catalogtabs.moc"
