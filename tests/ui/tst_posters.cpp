/*
 * Checks how the "Movies" grid loads its posters: which tiles ask for one, where it comes from
 * (memory, disk cache or network) and which answers are accepted. One window and one server serve
 * most of the run; a test fills the grid, as a rule through showMovies(), which waits for the
 * first loading pass, and then compares the marks and icon colours of the tiles with the requests
 * counted. Between tests init() empties the disk cache and the request record, but posters in the
 * window's memory stay, so tests use addresses of their own. cleanup() waits until no download is
 * left running.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testfiles.h"
#include "testmain.h"

#include "providers/boundedreply.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;

// The data roles under which the window keeps a tile's poster address and the mark that a pass has
// dealt with the tile. They repeat the window's own numbers, so a change there has to be made here
// too.
constexpr int posterUrlRole = Qt::UserRole + 1;
constexpr int requestedRole = Qt::UserRole + 2;
// Pixels above and below the viewport that still count as near; the band computed from it has to
// match the window's own, as tests compare the two sets of rows exactly.
constexpr int margin = 400;
const QColor placeholderColour(0x2d, 0x2d, 0x30);
const QColor posterColour(200, 40, 40);

QByteArray pngBytes(const QColor& colour, QSize size = QSize(40, 60))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LoopbackServer::Response imageResponse(const QByteArray& body, const QByteArray& contentType = "image/png")
{
    LoopbackServer::Response response;
    if (!contentType.isEmpty())
        response.headers.append({ "Content-Type", contentType });
    response.body = body;
    return response;
}

// Computed here independently of the window: lower-case hexadecimal SHA-256 of the UTF-8 bytes.
QString diskCachePath(const QString& url)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/thumb_cache/")
        + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex())
        + QStringLiteral(".img");
}

// Creates the parent folders first: the thumb_cache folder is usually gone, since init() removes
// it before each test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Samples the middle of the pixmap that the icon gives for the tile's size, which tells the
// placeholder, the usual poster and the late one apart. A poster of another shape comes back
// smaller than 140 by 210, so the middle is taken from its real size. Without a pixmap the result
// is an invalid colour, which equals none of them.
QColor iconColour(const QListWidgetItem* tile)
{
    const QPixmap pixmap = tile->icon().pixmap(QSize(140, 210));
    if (pixmap.isNull())
        return QColor();
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

// The number is padded to five digits, so entry 7 is "Movie 00007" and order by name equals order
// by number. Every name contains "movie" in some case, which later serves as a search that keeps
// all entries.
QList<MediaItem> movies(int count, const std::function<QString(int)>& urlOf)
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i) {
        MediaItem item;
        item.type = MediaType::Movie;
        item.id = QString::number(i);
        item.name = QStringLiteral("Movie %1").arg(i, 5, 10, QLatin1Char('0'));
        item.iconUrl = urlOf(i);
        items.append(item);
    }
    return items;
}

// In viewport coordinates: with a viewport 500 pixels high the band starts at -400 and is 500 + 2
// * 400 = 1300 high, so it ends 400 below the lower edge.
QRect bandOf(const QListWidget* grid)
{
    return QRect(0, -margin, grid->viewport()->width(), grid->viewport()->height() + 2 * margin);
}

// The rows of the tiles that lie within the band right now.
QSet<int> rowsInBand(const QListWidget* grid)
{
    // Item rectangles are relative to the viewport, so the result depends on the scroll position
    // at the time of the call and has to be taken anew after scrolling or resizing.
    QSet<int> rows;
    const QRect band = bandOf(grid);
    for (int row = 0; row < grid->count(); ++row) {
        if (grid->visualItemRect(grid->item(row)).intersects(band))
            rows.insert(row);
    }
    return rows;
}

QSet<int> requestedRows(const QListWidget* grid)
{
    QSet<int> rows;
    for (int row = 0; row < grid->count(); ++row) {
        if (grid->item(row)->data(requestedRole).toBool())
            rows.insert(row);
    }
    return rows;
}

// The "Movies" grid on screen, filled through the tab's own filter operation.
QListWidget* fillMovieGrid(const MainWindowTestAccess& access, const QList<MediaItem>& items)
{
    const MainWindowTestAccess::TabWidgets moviesTab = access.widgets(Tab::Movies);
    access.showTab(Tab::Movies);
    // The grid is on screen before it is filled, as for a refill after a search.
    moviesTab.stack->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Every test starts at the top of its grid, whatever the one before left.
    moviesTab.grid->clear();
    moviesTab.grid->verticalScrollBar()->setValue(0);
    access.setItems(Tab::Movies, items);
    access.setCategoryFilter(Tab::Movies, QString());
    // Clearing a field that is already empty signals no change, so the filter is run explicitly on
    // the next line.
    moviesTab.search->clear();
    access.filter(Tab::Movies);
    return moviesTab.grid;
}

} // namespace

class TestPosters : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fillMakesOneTilePerEntry();
    void onlyTilesNearTheViewAreRequested();
    void resizeRequestsNewlyUncoveredTiles();
    void refillWithTheSameEntriesRequestsNothing();
    void sharedPosterIsFetchedOnceForAllTiles();
    void posterArrivingAfterARefillReachesTheNewTiles();
    void contentTypeDecidesAcceptance_data();
    void contentTypeDecidesAcceptance();
    void failedPosterIsRetriedOnlyAfterARefill();
    void postersFitTheTile_data();
    void postersFitTheTile();
    void posterRequestsAreBounded_data();
    void posterRequestsAreBounded();
    void corruptDiskCacheFileIsReplaced();
    void unwritableDiskCacheStillShowsThePoster();
    void nonFileInTheDiskCacheIsPassedOver_data();
    void nonFileInTheDiskCacheIsPassedOver();
    void nonWebUrlIsNeverRead_data();
    void nonWebUrlIsNeverRead();
    void wheelScrollsByAFixedStep_data();
    void wheelScrollsByAFixedStep();
    void secondWindowShowsPostersFromDisk();
    void posterRequestCarriesTheHeaders_data();
    void posterRequestCarriesTheHeaders();

private:
    QString posterUrl(const QString& path) const { return server.baseUrl().toString() + path; }
    QSet<QString> requestedPaths() const;
    QListWidget* showMovies(const QList<MediaItem>& items);

    LoopbackServer server;
    QByteArray poster;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

void TestPosters::initTestCase()
{
    poster = pngBytes(posterColour);
    QVERIFY(server.listen());
    const QByteArray body = poster;
    // Answers for any address below /posters/ without a route of its own; the lambda holds its own
    // copy of the bytes. Everything else gets a 404 unless a test registers a route for it.
    server.setFallback([body](const LoopbackServer::Request& request) {
        if (request.url.path().startsWith(QLatin1String("/posters/")))
            return imageResponse(body);
        LoopbackServer::Response missing;
        missing.status = 404;
        return missing;
    });

    // A local playlist spares the start-up its "Add Source" dialog and needs no server.
    const QString playlist = TestEnv::root() + QStringLiteral("/channels.m3u");
    writeFile(playlist, "#EXTM3U\n#EXTINF:-1,Channel\nhttp://127.0.0.1:9/channel.ts\n");
    SourceTesting::storeStartPlaylist(QStringLiteral("Local"), playlist);

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    // A fixed size fixes how many rows lie near the view; the second window of a later test takes
    // the same size to get the same rows.
    window->resize(1100, 620);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Without this a poster stored by an earlier test or row could be shown from disk, and the counts
// of requests would not start at 0.
void TestPosters::init()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/thumb_cache"))
        .removeRecursively();
    server.clearRequests();
}

// Downloads a test started finish within it, so none reaches the next one.
void TestPosters::cleanup()
{
    // Replies are children of their network manager, so none left among them means that every
    // download has been finished and disposed of.
    QTRY_VERIFY(access->networkManager()->findChildren<QNetworkReply*>().isEmpty());
}

void TestPosters::cleanupTestCase()
{
    window.reset();
}

QSet<QString> TestPosters::requestedPaths() const
{
    QSet<QString> paths;
    const QList<LoopbackServer::Request> requests = server.requests();
    for (const LoopbackServer::Request& request : requests)
        paths.insert(request.url.path());
    return paths;
}

// Returns null when no tile was marked in time, so the result is to be checked before use. An
// empty grid passes at once, as it has no tile to mark. The grid is the same widget on every call;
// a pointer from an earlier filling therefore stays valid and shows the new tiles.
QListWidget* TestPosters::showMovies(const QList<MediaItem>& items)
{
    QListWidget* grid = fillMovieGrid(*access, items);
    // The first pass runs from the event loop, once the grid is laid out.
    const bool passed = QTest::qWaitFor([grid] { return grid->count() == 0 || !requestedRows(grid).isEmpty(); });
    return passed ? grid : nullptr;
}

void TestPosters::fillMakesOneTilePerEntry()
{
    QList<MediaItem> items
        = movies(3, [this](int i) { return posterUrl(QStringLiteral("/posters/fill-%1.png").arg(i)); });
    // The middle entry has no poster: its tile keeps the placeholder, is marked as dealt with like
    // the others, and causes no request.
    items[1].iconUrl.clear();
    QListWidget* grid = fillMovieGrid(*access, items);
    QCOMPARE(grid->count(), 3);
    // No event has been processed since the filling, so the tiles are still unmarked and show the
    // placeholder.
    for (int row = 0; row < 3; ++row) {
        QListWidgetItem* tile = grid->item(row);
        QCOMPARE(tile->text(), items[row].name);
        QCOMPARE(tile->data(posterUrlRole).toString(), items[row].iconUrl);
        QCOMPARE(tile->data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignTop));
        QVERIFY(!tile->data(requestedRole).toBool());
        QCOMPARE(iconColour(tile), placeholderColour);
    }
    QCOMPARE(access->posterPlaceholder().size(), QSize(140, 210));

    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    QTRY_COMPARE(iconColour(grid->item(2)), posterColour);
    QCOMPARE(iconColour(grid->item(1)), placeholderColour);
    QVERIFY(grid->item(1)->data(requestedRole).toBool());
    QCOMPARE(requestedPaths(),
        QSet<QString>({ QStringLiteral("/posters/fill-0.png"), QStringLiteral("/posters/fill-2.png") }));
}

// A few thousand tiles, of which only those within the margin of the view ever load. Scrolled
// through in one go, the grid drops what earlier positions still waited for, serves the tiles in
// view, and only they hold their posters.
void TestPosters::onlyTilesNearTheViewAreRequested()
{
    const QList<MediaItem> items
        = movies(3000, [this](int i) { return posterUrl(QStringLiteral("/posters/many-%1.png").arg(i)); });
    QListWidget* grid = showMovies(items);
    QVERIFY(grid != nullptr);
    const QSet<int> first = rowsInBand(grid);
    QVERIFY(first.size() > 2);
    QVERIFY(first.size() < 100);
    // The margin counts: the band reaches tiles that are not on screen.
    QVERIFY(!grid->visualItemRect(grid->item(*std::max_element(first.begin(), first.end())))
                 .intersects(grid->viewport()->rect()));
    QCOMPARE(requestedRows(grid), first);
    // Every entry has its own address, so marked rows and requests can be compared one to one.
    QTRY_COMPARE(server.requestCount(), first.size());

    QSet<int> passed = first;
    QScrollBar* scrollBar = grid->verticalScrollBar();
    // The three jumps follow each other without a return to the event loop, so no download
    // finishes in between. Each position replaces what the one before still waited for, and the
    // set collects the rows that were near the view at any of them.
    for (const int value : { scrollBar->maximum() / 2, scrollBar->maximum() / 2 + 300, scrollBar->maximum() }) {
        scrollBar->setValue(value);
        passed.unite(rowsInBand(grid));
    }
    const QSet<int> last = rowsInBand(grid);
    for (const int row : last)
        QTRY_COMPARE(iconColour(grid->item(row)), posterColour);
    // Leaves time for stray downloads of earlier positions to arrive, which must not mark or fill
    // a tile out of view.
    QTest::qWait(200);
    QCOMPARE(requestedRows(grid), last);

    QSet<QString> passedPaths;
    for (const int row : std::as_const(passed))
        passedPaths.insert(QStringLiteral("/posters/many-%1.png").arg(row));
    const QSet<QString> requested = requestedPaths();
    QVERIFY(requested.size() < passedPaths.size());
    QVERIFY(passedPaths.contains(requested));
    // Tiles that left the band lose their poster and mark again, although the poster itself stays
    // in memory.
    for (const int row : first)
        QCOMPARE(iconColour(grid->item(row)), placeholderColour);

    // Back at the top, the first posters come from memory.
    const int requests = server.requestCount();
    // Compared without waiting: the pass runs within setValue(), and a poster in memory is set at
    // once.
    scrollBar->setValue(0);
    for (const int row : first)
        QCOMPARE(iconColour(grid->item(row)), posterColour);
    QCOMPARE(server.requestCount(), requests);
}

void TestPosters::resizeRequestsNewlyUncoveredTiles()
{
    const QList<MediaItem> items
        = movies(400, [this](int i) { return posterUrl(QStringLiteral("/posters/resize-%1.png").arg(i)); });
    // Starts lower than the usual 620, so that growing to 900 brings rows near the view that were
    // not there before.
    window->resize(1100, 500);
    QListWidget* grid = showMovies(items);
    QVERIFY(grid != nullptr);
    const QSet<int> before = requestedRows(grid);
    QCOMPARE(before, rowsInBand(grid));

    window->resize(1100, 900);
    // The band has to have grown first; until the new layout is in place the comparison after it
    // would hold for the old rows already.
    QTRY_VERIFY(rowsInBand(grid).size() > before.size());
    QTRY_COMPARE(requestedRows(grid), rowsInBand(grid));
    window->resize(1100, 620);
}

void TestPosters::refillWithTheSameEntriesRequestsNothing()
{
    const QList<MediaItem> items
        = movies(40, [this](int i) { return posterUrl(QStringLiteral("/posters/refill-%1.png").arg(i)); });
    QListWidget* grid = showMovies(items);
    QVERIFY(grid != nullptr);
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    const QSet<int> shown = requestedRows(grid);
    QTRY_COMPARE(server.requestCount(), shown.size());
    // The server has answered when it counts a request, the window may not have the answer yet.
    for (const int row : shown)
        QTRY_COMPARE(iconColour(grid->item(row)), posterColour);

    // A search that keeps every entry rebuilds the grid.
    access->widgets(Tab::Movies).search->setText(QStringLiteral("movie"));
    // The rebuild happens within setText(), so the new tiles are there at once but show the
    // placeholder until the next pass from the event loop.
    QCOMPARE(grid->count(), items.size());
    QCOMPARE(iconColour(grid->item(0)), placeholderColour);
    QTRY_COMPARE(requestedRows(grid), shown);
    for (const int row : shown)
        QCOMPARE(iconColour(grid->item(row)), posterColour);
    QTest::qWait(100);
    QCOMPARE(server.requestCount(), shown.size());
}

void TestPosters::sharedPosterIsFetchedOnceForAllTiles()
{
    const QString shared = posterUrl(QStringLiteral("/posters/shared.png"));
    // Ten tiles share one address: row 0 at the top and rows 291 to 299 at the end, far outside
    // the first band.
    QList<int> sharing { 0 };
    for (int row = 291; row < 300; ++row)
        sharing << row;
    const QList<MediaItem> items = movies(300,
        [&](int i) { return sharing.contains(i) ? shared : posterUrl(QStringLiteral("/posters/own-%1.png").arg(i)); });
    QListWidget* grid = showMovies(items);
    QVERIFY(grid != nullptr);
    for (int i = 1; i < sharing.size(); ++i)
        QVERIFY(!rowsInBand(grid).contains(sharing[i]));

    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    // Tiles far from the view hold no poster; they take it from memory once they come near.
    QVERIFY(!grid->item(299)->data(requestedRole).toBool());
    QCOMPARE(iconColour(grid->item(299)), placeholderColour);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    const QSet<int> near = rowsInBand(grid);
    QVERIFY(near.contains(299));
    // How many of the last rows lie near the view at the bottom depends on the layout, so each
    // tile is judged by whether its row is in the band. Only row 299 has to be.
    for (int i = 1; i < sharing.size(); ++i)
        QCOMPARE(iconColour(grid->item(sharing[i])), near.contains(sharing[i]) ? posterColour : placeholderColour);
    QCOMPARE(server.requestCount(QStringLiteral("/posters/shared.png")), 1);
}

// A poster asked for by one filling reaches the tiles of the filling that replaced it, found by
// URL: the refill below puts it on two tiles far below the view, which take it from memory when
// they come near, and gives row 0 another one.
void TestPosters::posterArrivingAfterARefillReachesTheNewTiles()
{
    const QColor lateColour(40, 190, 70);
    LoopbackServer::Response late = imageResponse(pngBytes(lateColour));
    // The delay lets the refill below happen while this poster is still under way.
    late.delayMs = 400;
    server.route(QStringLiteral("/posters/late.png"), late);
    const QString lateUrl = posterUrl(QStringLiteral("/posters/late.png"));
    QListWidget* grid = showMovies(movies(
        80, [&](int i) { return i == 0 ? lateUrl : posterUrl(QStringLiteral("/posters/before-%1.png").arg(i)); }));
    QVERIFY(grid != nullptr);
    QTRY_COMPARE(server.requestCount(QStringLiteral("/posters/late.png")), 1);

    const QList<int> lateRows { 78, 79 };
    showMovies(movies(80, [&](int i) {
        return lateRows.contains(i) ? lateUrl : posterUrl(QStringLiteral("/posters/after-%1.png").arg(i));
    }));
    for (const int row : lateRows)
        QVERIFY(!rowsInBand(grid).contains(row));
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    // Scrolling down earlier could find nothing in memory, and the comparisons after it do not
    // wait.
    QTRY_VERIFY(access->thumbnailCache().contains(lateUrl));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCOMPARE(iconColour(grid->item(79)), lateColour);
    QCOMPARE(iconColour(grid->item(78)), lateColour);
    QCOMPARE(server.requestCount(QStringLiteral("/posters/late.png")), 1);
}

// An image type is accepted in any case and even if it names another format, and so is a missing
// type. A body that cannot be decoded is refused despite the right type, and a decodable one is
// refused if the type says it is no image.
void TestPosters::contentTypeDecidesAcceptance_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("imageBody");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("image/png") << QByteArray("image/png") << true << true;
    QTest::newRow("IMAGE/PNG") << QByteArray("IMAGE/PNG") << true << true;
    QTest::newRow("image/jpeg on a PNG body") << QByteArray("image/jpeg") << true << true;
    QTest::newRow("none") << QByteArray() << true << true;
    QTest::newRow("text/html on an image body") << QByteArray("text/html; charset=utf-8") << true << false;
    QTest::newRow("application/octet-stream") << QByteArray("application/octet-stream") << true << false;
    QTest::newRow("image/png on an undecodable body") << QByteArray("image/png") << false << false;
}

void TestPosters::contentTypeDecidesAcceptance()
{
    QFETCH(QByteArray, contentType);
    QFETCH(bool, imageBody);
    QFETCH(bool, accepted);
    // Counts on across the rows, giving each its own path; a path used twice could be answered
    // from memory.
    static int served = 0;
    const QString path = QStringLiteral("/typed/%1.png").arg(++served);
    const QByteArray body = imageBody ? poster : QByteArray("<html><body>not found</body></html>");
    server.route(path, imageResponse(body, contentType));
    const QString url = posterUrl(path);

    QSignalSpy finished(access->networkManager(), &QNetworkAccessManager::finished);
    QListWidget* grid = showMovies(movies(1, [&](int) { return url; }));
    QVERIFY(grid != nullptr);
    QVERIFY(finished.wait(10000));
    QCOMPARE(iconColour(grid->item(0)), accepted ? posterColour : placeholderColour);
    // Only an accepted poster reaches the disk, and it is stored byte for byte as received, not
    // encoded anew.
    QCOMPARE(QFile::exists(diskCachePath(url)), accepted);
    if (accepted)
        QCOMPARE(TestFiles::readFile(diskCachePath(url)), body);
    QCOMPARE(server.requestCount(path), 1);
}

// The path lies outside /posters/, so the route alone decides: first a 500, later the poster. The
// mark set by the first pass keeps further passes from asking again; a refill makes new tiles
// without marks, which brings the second and successful request.
void TestPosters::failedPosterIsRetriedOnlyAfterARefill()
{
    const QString path = QStringLiteral("/flaky.png");
    server.route(path, [](const LoopbackServer::Request&) {
        LoopbackServer::Response failure;
        failure.status = 500;
        return failure;
    });
    const QList<MediaItem> items = movies(1, [&](int) { return posterUrl(path); });
    QSignalSpy finished(access->networkManager(), &QNetworkAccessManager::finished);
    QListWidget* grid = showMovies(items);
    QVERIFY(grid != nullptr);
    QVERIFY(finished.wait(10000));
    QCOMPARE(iconColour(grid->item(0)), placeholderColour);
    QVERIFY(!QFile::exists(diskCachePath(posterUrl(path))));

    // Another pass over the same tiles does not try again.
    access->loadVisibleThumbnails(access->widgets(Tab::Movies).grid);
    QTest::qWait(100);
    QCOMPARE(server.requestCount(path), 1);

    server.route(path, imageResponse(poster));
    access->widgets(Tab::Movies).search->setText(QStringLiteral("movie"));
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    QCOMPARE(server.requestCount(path), 2);
}

// The scale is the smaller of 140 / width and 210 / height. For 40 by 80 these are 3.5 and 2.625,
// giving 105 by 210; for 100 by 50 they are 1.4 and 4.2, giving 140 by 70.
void TestPosters::postersFitTheTile_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("thumbnail of a panel") << QSize(60, 90) << QSize(140, 210);
    QTest::newRow("narrow thumbnail") << QSize(40, 80) << QSize(105, 210);
    QTest::newRow("wide thumbnail") << QSize(100, 50) << QSize(140, 70);
    QTest::newRow("large poster") << QSize(600, 900) << QSize(140, 210);
    QTest::newRow("exact size") << QSize(140, 210) << QSize(140, 210);
}

// A poster smaller than the tile is drawn at the tile's size, keeping its shape, and a larger one
// scaled down, instead of sitting at its own size in the tile's corner.
void TestPosters::postersFitTheTile()
{
    QFETCH(QSize, size);
    QFETCH(QSize, shown);
    const QString path = QStringLiteral("/posters/fit-%1x%2.png").arg(size.width()).arg(size.height());
    server.route(path, imageResponse(pngBytes(posterColour, size)));
    QListWidget* grid = showMovies(movies(1, [&](int) { return posterUrl(path); }));
    QVERIFY(grid != nullptr);
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    QCOMPARE(grid->item(0)->icon().pixmap(QSize(140, 210)).size(), shown);
}

void TestPosters::posterRequestsAreBounded_data()
{
    QTest::addColumn<LoopbackServer::Response>("response");
    QTest::addColumn<bool>("accepted");
    constexpr qsizetype bound = 8 * 1024 * 1024;
    LoopbackServer::Response silent;
    silent.stall = true;
    QTest::newRow("silent") << silent << false;
    // At one header byte per 100 ms the text "Content-Type: image/png" alone takes more than two
    // seconds, far beyond the shortened limits of 500 and 300 ms, although something keeps
    // arriving.
    LoopbackServer::Response dripped = imageResponse(poster);
    dripped.headerByteIntervalMs = 100;
    QTest::newRow("headers dripped") << dripped << false;
    // Trailing bytes do not keep a PNG from decoding: only the size can refuse these.
    const QByteArray padded = poster + QByteArray(bound - poster.size(), '\0');
    // Filled up with zero bytes to exactly 8388608 bytes, the largest size still accepted; the
    // next two rows add one byte more.
    QTest::newRow("8 MiB") << imageResponse(padded) << true;
    QTest::newRow("a byte beyond 8 MiB, announced") << imageResponse(padded + '\0') << false;
    LoopbackServer::Response unannounced = imageResponse(padded + '\0');
    // Without the length announced, the excess shows only while the body is being read.
    unannounced.sendContentLength = false;
    QTest::newRow("a byte beyond 8 MiB, not announced") << unannounced << false;
}

// Shortened time limits; the size bound is the real one.
void TestPosters::posterRequestsAreBounded()
{
    QFETCH(LoopbackServer::Response, response);
    QFETCH(bool, accepted);
    using namespace std::chrono_literals;
    static int served = 0;
    const QString path = QStringLiteral("/bounded/%1.png").arg(++served);
    server.route(path, response);
    const QString url = posterUrl(path);
    // Must be set before the filling, whose first pass starts the request. They are reset right
    // after it and ahead of the checks, as a failing check leaves the function and would keep the
    // short limits for later tests.
    BoundedReply::setTimeLimitsForTesting(500ms, 300ms);

    QSignalSpy finished(access->networkManager(), &QNetworkAccessManager::finished);
    QListWidget* grid = showMovies(movies(1, [&](int) { return url; }));
    BoundedReply::resetTimeLimitsForTesting();
    QVERIFY(grid != nullptr);
    QVERIFY(finished.wait(10000));
    QCOMPARE(iconColour(grid->item(0)), accepted ? posterColour : placeholderColour);
    QCOMPARE(QFile::exists(diskCachePath(url)), accepted);
}

void TestPosters::corruptDiskCacheFileIsReplaced()
{
    const QString url = posterUrl(QStringLiteral("/posters/corrupt.png"));
    // Begins like a PNG but cannot be decoded. The window has to fetch the poster once instead and
    // put the good bytes in the file's place.
    writeFile(diskCachePath(url), "\x89PNG\r\n\x1a\n truncated");
    QListWidget* grid = showMovies(movies(1, [&](int) { return url; }));
    QVERIFY(grid != nullptr);
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    QCOMPARE(server.requestCount(QStringLiteral("/posters/corrupt.png")), 1);
    QCOMPARE(TestFiles::readFile(diskCachePath(url)), poster);
}

void TestPosters::unwritableDiskCacheStillShowsThePoster()
{
    // A plain file where the cache folder belongs: nothing can be written below it.
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/thumb_cache");
    writeFile(folder, "in the way");
    const QString url = posterUrl(QStringLiteral("/posters/unwritable.png"));
    QListWidget* grid = showMovies(movies(1, [&](int) { return url; }));
    QVERIFY(grid != nullptr);
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    QVERIFY(QFileInfo(folder).isFile());

    // Kept in memory: a refill needs neither the disk nor the network.
    const int requests = server.requestCount();
    access->widgets(Tab::Movies).search->setText(QStringLiteral("movie"));
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    QCOMPARE(server.requestCount(), requests);
    // Makes room again for the folder that later tests need.
    QFile::remove(folder);
}

void TestPosters::nonFileInTheDiskCacheIsPassedOver_data()
{
    // The window writes what it downloads: no link to a device here.
    TestFiles::addNonFileRows({ QStringLiteral("fifo"), QStringLiteral("link to a fifo") });
}

// Opening the FIFO would stall the window for good: the poster comes from the network instead,
// and what stands in the cache is not replaced.
void TestPosters::nonFileInTheDiskCacheIsPassedOver()
{
    QFETCH(QString, kind);
    // One poster per row: a poster once shown is kept in memory.
    const QString path = QStringLiteral("/posters/") + QString(kind).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString url = posterUrl(path);
    QVERIFY(TestFiles::placeNonFile(diskCachePath(url), kind));
    QListWidget* grid = showMovies(movies(1, [&](int) { return url; }));
    QVERIFY(grid != nullptr);
    QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
    QCOMPARE(server.requestCount(path), 1);
    QVERIFY(TestFiles::holdsNonFile(diskCachePath(url), kind));
}

void TestPosters::nonWebUrlIsNeverRead_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loaded");
    const QString local = TestEnv::root() + QStringLiteral("/local-poster.png");
    QTest::newRow("file URL") << QStringLiteral("file://") + local << false;
    QTest::newRow("FILE URL") << QStringLiteral("FILE://") + local << false;
    QTest::newRow("plain path") << local << false;
    QTest::newRow("ftp URL") << QStringLiteral("ftp://127.0.0.1/poster.png") << false;
    QTest::newRow("qrc URL") << QStringLiteral("qrc:/poster.png") << false;
    // Only the first four letters are replaced, so the address still leads to this server; the
    // scheme counts regardless of case.
    QTest::newRow("HTTP in capitals")
        << posterUrl(QStringLiteral("/posters/capital.png")).replace(0, 4, QStringLiteral("HTTP")) << true;
}

// A poster lies ready both at the local path and in the disk cache under the URL's name: a tile
// that shows it has read one of them.
void TestPosters::nonWebUrlIsNeverRead()
{
    QFETCH(QString, url);
    QFETCH(bool, loaded);
    writeFile(TestEnv::root() + QStringLiteral("/local-poster.png"), poster);
    // The row that may load gets no copy in the disk cache, so its poster has to come over the
    // network, which the request count confirms.
    if (!loaded)
        writeFile(diskCachePath(url), poster);
    QSignalSpy finished(access->networkManager(), &QNetworkAccessManager::finished);
    QListWidget* grid = showMovies(movies(1, [&](int) { return url; }));
    QVERIFY(grid != nullptr);
    // The pass marks the tile even when it refuses the address; showMovies() would otherwise run
    // into its time-out.
    QVERIFY(grid->item(0)->data(requestedRole).toBool());
    if (loaded) {
        QTRY_COMPARE(iconColour(grid->item(0)), posterColour);
        QCOMPARE(server.requestCount(QStringLiteral("/posters/capital.png")), 1);
        return;
    }
    QTest::qWait(100);
    QCOMPARE(iconColour(grid->item(0)), placeholderColour);
    // The manager is watched besides the server, since a request for an ftp address would never
    // reach the latter.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(server.requestCount(), 0);
}

// One notch is a delta of 120 and moves the bar by 42 the other way. Fractions are cut towards
// zero: 50 * 42 / 120 = 17.5 gives 17, and -17.5 gives -17.
void TestPosters::wheelScrollsByAFixedStep_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("moved");
    QTest::newRow("one notch back") << -120 << 42;
    QTest::newRow("one notch forward") << 120 << -42;
    QTest::newRow("two notches back") << -240 << 84;
    QTest::newRow("part of a notch, truncated") << -50 << 17;
    QTest::newRow("part of a notch forward, truncated") << 50 << -17;
}

void TestPosters::wheelScrollsByAFixedStep()
{
    QFETCH(int, delta);
    QFETCH(int, moved);
    // No poster addresses are needed; tiles without one are marked all the same, so showMovies()
    // still returns the grid.
    QListWidget* grid = showMovies(movies(200, [](int) { return QString(); }));
    QVERIFY(grid != nullptr);
    QScrollBar* scrollBar = grid->verticalScrollBar();
    scrollBar->setValue(1000);
    QWidget* viewport = grid->viewport();
    const QPointF position = viewport->rect().center();
    QWheelEvent wheel(position, viewport->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QVERIFY(QApplication::sendEvent(viewport, &wheel));
    QCOMPARE(scrollBar->value(), 1000 + moved);
}

// Run last: it stops its server for good.
void TestPosters::secondWindowShowsPostersFromDisk()
{
    LoopbackServer posters;
    QVERIFY(posters.listen());
    const QByteArray body = poster;
    posters.setFallback([body](const LoopbackServer::Request&) { return imageResponse(body); });
    const QList<MediaItem> items = movies(
        30, [&](int i) -> QString { return posters.baseUrl().toString() + QStringLiteral("/disk-%1.png").arg(i); });
    QListWidget* grid = showMovies(items);
    QVERIFY(grid != nullptr);
    const QSet<int> shown = requestedRows(grid);
    QTRY_COMPARE(posters.requestCount(), shown.size());
    // All posters have to be in before the server closes, or some would be missing from the disk.
    for (const int row : shown)
        QTRY_COMPARE(iconColour(grid->item(row)), posterColour);
    posters.close();

    // The second window has its own memory and network manager. With the server closed and an
    // equal size, it has the same rows near the view and can fill them from disk alone.
    MainWindow second;
    MainWindowTestAccess secondAccess(second);
    second.resize(1100, 620);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QSignalSpy finished(secondAccess.networkManager(), &QNetworkAccessManager::finished);
    QListWidget* secondGrid = fillMovieGrid(secondAccess, items);
    QTRY_COMPARE(requestedRows(secondGrid), shown);
    for (const int row : shown)
        QCOMPARE(iconColour(secondGrid->item(row)), posterColour);
    QCOMPARE(finished.count(), 0);
}

// For the agent the entry's value goes before the source's, and that before the program's default.
// The referrer is taken from the entry; when it has none, the value the server sees is empty.
void TestPosters::posterRequestCarriesTheHeaders_data()
{
    QTest::addColumn<QString>("sourceAgent");
    QTest::addColumn<QString>("entryAgent");
    QTest::addColumn<QString>("entryReferrer");
    QTest::addColumn<QByteArray>("sentAgent");
    QTest::addColumn<QByteArray>("sentReferrer");
    const QString guarded = QStringLiteral("Guarded/2.0 (X11; Linux)");
    const QString referrer = QStringLiteral("http://portal.example.invalid/watch");
    QTest::newRow("the source's") << guarded << QString() << QString() << guarded.toUtf8() << QByteArray();
    QTest::newRow("none: the default") << QString() << QString() << QString()
                                       << QByteArray("Mirovo Player/" MIROVO_VERSION) << QByteArray();
    QTest::newRow("the entry's own win") << guarded << QStringLiteral("Entry/1.0") << referrer
                                         << QByteArray("Entry/1.0") << referrer.toUtf8();
    QTest::newRow("the entry's referrer, the source's agent")
        << guarded << QString() << referrer << guarded.toUtf8() << referrer.toUtf8();
}

void TestPosters::posterRequestCarriesTheHeaders()
{
    QFETCH(QString, sourceAgent);
    QFETCH(QString, entryAgent);
    QFETCH(QString, entryReferrer);
    QFETCH(QByteArray, sentAgent);
    QFETCH(QByteArray, sentReferrer);
    access->activeSource().userAgent = sourceAgent;
    // A path of its own per row: the posters of earlier rows stay in memory.
    const QString path = QStringLiteral("/posters/headers-%1.png").arg(QString::number(qHash(QTest::currentDataTag())));
    QList<MediaItem> items = movies(1, [this, &path](int) { return posterUrl(path); });
    items[0].userAgent = entryAgent;
    items[0].referrer = entryReferrer;
    QVERIFY(showMovies(items) != nullptr);
    QTRY_COMPARE(server.requestCount(path), 1);
    const LoopbackServer::Request request = server.requests().first();
    QCOMPARE(request.headers.value("user-agent"), sentAgent);
    QCOMPARE(request.headers.value("referer"), sentReferrer);
    // The window is shared, so the agent set here must not reach later rows or tests.
    access->activeSource().userAgent.clear();
}

MIROVO_TEST_GUI_MAIN(TestPosters)
#include "tst_posters.moc"
