/*
 * Puts fillings of thousands of entries through the movie grid of a shown main window, and checks
 * both the state while tiles are still being changed and the settled result. One window serves the
 * whole run, and init() empties the grid and lets it settle before each test. fill() returns with
 * work possibly still pending, so checks of the unsettled state must follow it before the event
 * loop runs. fillSettled() and QTRY_VERIFY run that loop until posterGridSettled() holds.
 */
#include "catalogentries.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "testenv.h"
#include "testmain.h"

#include "ui/mainwindow.h"
#include "ui/postertile.h"

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QStackedWidget>
#include <QTest>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;

// More tiles than one step of the grid changes, so that a filling settles between events.
constexpr int largeCount = 30000;

// Ids restart at 0 for each call, so "Old 00003" and "New 00003" share id "3"; the prefix in name
// and URL is what tells two fillings apart.
QList<MediaItem> films(const QString& prefix, int count)
{
    QList<MediaItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The row is padded with zeros to five digits, so row 7 of "New" is named "New 00007".
        MediaItem item = catalogEntry(QStringLiteral("%1 %2").arg(prefix).arg(i, 5, 10, QLatin1Char('0')));
        item.type = MediaType::Movie;
        item.id = QString::number(i);
        item.streamUrl = QStringLiteral("http://127.0.0.1:9/%1-%2.mp4").arg(prefix).arg(i);
        items.append(item);
    }
    return items;
}

// The tiles at the grid's first, middle and last rows show the names of `items`.
bool tilesShow(const QListWidget* grid, const QList<MediaItem>& items)
{
    // Equal counts rule out leftover tiles and keep the item() calls below in range.
    if (grid->count() != items.size())
        return false;
    // Without this, the last row of an empty list would be -1.
    if (items.isEmpty())
        return true;
    // For 30000 entries these are rows 0, 15000 and 29999.
    for (const qsizetype row : { qsizetype(0), items.size() / 2, items.size() - 1 }) {
        if (grid->item(int(row))->text() != items.at(row).name)
            return false;
    }
    return true;
}

} // namespace

class TestPosterSettling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::wipe();
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        ModalTesting::rejectDialogsOf(window.get());
        window->resize(1100, 620);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        access->showTab(Tab::Movies);
        access->widgets(Tab::Movies).stack->setCurrentIndex(1);
        grid = access->widgets(Tab::Movies).grid;
    }

    void cleanupTestCase()
    {
        // The access object was built on a reference to the window, so it goes first.
        access.reset();
        window.reset();
    }

    void init() { fillSettled({}); }

    void aLargeChangeSettlesToOneTilePerEntry_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("from none") << 0 << largeCount;
        QTest::newRow("grows") << 10 << largeCount;
        QTest::newRow("shrinks to a few") << largeCount << 10;
        QTest::newRow("shrinks to none") << largeCount << 0;
        // Leaves 18000 entries, so 12000 tiles have to go.
        QTest::newRow("shrinks by more than a step") << largeCount << largeCount - 12000;
    }

    // The first screen shows the new entries at once; tiles beyond them show nothing and do
    // nothing when clicked until they are gone.
    void aLargeChangeSettlesToOneTilePerEntry()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        fillSettled(films(QStringLiteral("Old"), before));
        const QList<MediaItem> items = films(QStringLiteral("New"), after);
        fill(items);
        QVERIFY(!posterGridSettled(grid));
        // qMin keeps the loop within short fillings: 10 entries give ten checks, none gives no
        // check.
        for (int row = 0; row < qMin(after, 40); ++row)
            QCOMPARE(grid->item(row)->text(), items.at(row).name);
        // While shrinking, row `after` is the first tile without an entry.
        if (grid->count() > after) {
            QListWidgetItem* beyond = grid->item(after);
            QVERIFY(beyond->text().isEmpty());
            QVERIFY(beyond->icon().isNull());
            const QRect rect = grid->visualItemRect(beyond);
            // The click is sent only if the tile is on screen; a row such as 18000 lies far below
            // the viewport.
            if (grid->viewport()->rect().contains(rect.center()))
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
            QVERIFY(access->currentUrl().isEmpty());
        }
        QTRY_VERIFY(posterGridSettled(grid));
        QVERIFY(tilesShow(grid, items));
    }

    // A step between events keeps what the user chose meanwhile.
    void aSelectionMadeWhileSettlingStays()
    {
        fill(films(QStringLiteral("New"), largeCount));
        QVERIFY(!posterGridSettled(grid));
        grid->setCurrentRow(3);
        QTRY_VERIFY(posterGridSettled(grid));
        QCOMPARE(grid->currentRow(), 3);
        QVERIFY(grid->item(3)->isSelected());
    }

    // Tiles taken out keep nothing of the entry they showed when they come back.
    void aTileThatComesBackShowsItsNewEntry()
    {
        fillSettled(films(QStringLiteral("Old"), largeCount));
        QPixmap red(8, 8);
        red.fill(Qt::red);
        // Row 29999 is dropped by the filling of 10 and needed again by the next large one, so a
        // kept poster would show there.
        showPosterOnTile(grid, largeCount - 1, QIcon(red));
        fillSettled(films(QStringLiteral("Few"), 10));
        const QList<MediaItem> items = films(QStringLiteral("New"), largeCount);
        fillSettled(items);
        QListWidgetItem* tile = grid->item(largeCount - 1);
        QCOMPARE(tile->text(), items.last().name);
        QVERIFY(!showsPoster(grid, largeCount - 1));
        const QImage shown = tile->icon().pixmap(QSize(8, 8)).toImage();
        QVERIFY(shown.pixelColor(4, 4) != QColor(Qt::red));
    }

    // A keystroke before the grid settled: it settles to the newest filling.
    void aFillingBeforeSettlingSettlesToTheNewest()
    {
        fillSettled(films(QStringLiteral("Old"), largeCount));
        fill(films(QStringLiteral("Few"), 10));
        // 25000 differs from both earlier counts, so tilesShow() fails if an older filling wins.
        const QList<MediaItem> items = films(QStringLiteral("New"), largeCount - 5000);
        fill(items);
        QTRY_VERIFY(posterGridSettled(grid));
        QVERIFY(tilesShow(grid, items));
    }

private:
    // Through the tab's own filter, as a keystroke fills it.
    void fill(const QList<MediaItem>& items) const
    {
        access->setItems(Tab::Movies, items);
        access->setCategoryFilter(Tab::Movies, QString());
        // Runs last, once the items and the category are set.
        access->filter(Tab::Movies);
    }

    void fillSettled(const QList<MediaItem>& items) const
    {
        fill(items);
        QTRY_VERIFY(posterGridSettled(grid));
    }

    // Declared before `access`, so it is destroyed after it even without cleanupTestCase().
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    // Borrowed from the window's widgets; null until initTestCase() sets it.
    QListWidget* grid = nullptr;
};

MIROVO_TEST_GUI_MAIN(TestPosterSettling)
#include "tst_postersettling.moc"
