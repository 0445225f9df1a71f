/*
 * Drives the series pages of a real main window with simulated mouse clicks, against a loopback
 * server that plays the part of an Xtream panel. The window is built once and shared by the tests,
 * so init() and cleanup() put the cache file, the request log, the gates and the settings back
 * between them. A test first sets up how the panel will reply or what the cache holds, then opens
 * a show through openShow(), and then compares the tree, the cache, the request count and the
 * address being played. Replies arrive through the event loop, which is why results from the
 * network are awaited with QTRY macros while results from the cache are compared at once.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "testenv.h"
#include "testmain.h"
#include "testmedia.h"
#include "xtreamfixture.h"

#include "providers/boundedreply.h"
#include "providers/catalogcache.h"
#include "sources/sourcemanager.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrlQuery>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;

const QString sourceName = QStringLiteral("Account");
const QString accountUser = QStringLiteral("viewer");
const QString accountPassword = QStringLiteral("pa55");

// Page indexes of the series tab's stacked widget. The page helpers compare against them, so they
// have to follow the order of the pages in that stack.
constexpr int showsPage = 1;
constexpr int episodesPage = 2;
// In seconds, the unit of the stored savedAt times and of the age limit given to
// CatalogCache::loadEpisodes().
constexpr qint64 day = 86400;

struct EpisodeRow {
    int season = 0;
    int number = 0;
    QString id;
    QString title;
};

// One table feeds both the panel's reply (seriesInfoAnswer) and the expected list (episodesOf), so
// the two cannot drift apart.
struct Show {
    QString id;
    QString name;
    QList<EpisodeRow> episodes;
};

// "Show A" and "Show B" share nothing but their shape, so an answer shown under the wrong name is
// visible in the tree. "Harbour Lights" is the panel answer of the fixtures.
const Show showA { QStringLiteral("11"), QStringLiteral("Show A"),
    { { 1, 1, QStringLiteral("1101"), QStringLiteral("Pilot") },
        { 1, 2, QStringLiteral("1102"), QStringLiteral("Second") },
        { 2, 1, QStringLiteral("1201"), QStringLiteral("Return") } } };
const Show showB { QStringLiteral("12"), QStringLiteral("Show B"),
    { { 1, 1, QStringLiteral("2101"), QStringLiteral("Other Pilot") },
        { 1, 2, QStringLiteral("2102"), QStringLiteral("Other Second") } } };
// Edge cases of numbering: a season 0, a number of three digits, and two episodes that share
// season and number and differ only in id and title.
const Show showNumbers { QStringLiteral("14"), QStringLiteral("Numbers"),
    { { 0, 1, QStringLiteral("4001"), QStringLiteral("Special") },
        { 3, 123, QStringLiteral("4123"), QStringLiteral("Long Run") },
        { 3, 123, QStringLiteral("4124"), QStringLiteral("Long Run Again") } } };
const QString fixtureShowId = QStringLiteral("13");
const QString fixtureShowName = QStringLiteral("Harbour Lights");

// Builds the get_series_info body, with episodes grouped under their season number as a string
// key. Show A gives "1" with two episodes and "2" with one.
QByteArray seriesInfoAnswer(const Show& show)
{
    QJsonObject seasons;
    for (const EpisodeRow& row : show.episodes) {
        const QString key = QString::number(row.season);
        // A season met for the first time has no value yet, and toArray() then yields an empty
        // array to start from.
        QJsonArray list = seasons.value(key).toArray();
        list.append(QJsonObject { { QStringLiteral("id"), row.id }, { QStringLiteral("episode_num"), row.number },
            { QStringLiteral("title"), row.title }, { QStringLiteral("container_extension"), QStringLiteral("mp4") },
            { QStringLiteral("season"), row.season } });
        // The array taken out above is a copy, so it has to be put back after each append or the
        // episode would be lost.
        seasons.insert(key, list);
    }
    const QJsonObject answer { { QStringLiteral("info"), QJsonObject { { QStringLiteral("name"), show.name } } },
        { QStringLiteral("episodes"), seasons } };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The id goes out as a JSON number here, whereas the later get_series_info request carries it as
// query text. An id that is not a number would become 0.
QJsonObject showEntry(const QString& id, const QString& name)
{
    return { { QStringLiteral("series_id"), id.toInt() }, { QStringLiteral("name"), name },
        { QStringLiteral("cover"), QString() }, { QStringLiteral("category_id"), QStringLiteral("1") } };
}

// The episodes as the window should hold them after parsing the panel's reply, in table order.
// Tests also store this list in the cache directly.
QList<Episode> episodesOf(const Show& show)
{
    QList<Episode> episodes;
    for (const EpisodeRow& row : show.episodes) {
        Episode episode;
        episode.id = row.id;
        episode.seriesName = show.name;
        episode.season = row.season;
        episode.episodeNumber = row.number;
        episode.title = row.title;
        episode.containerExtension = QStringLiteral("mp4");
        episodes.append(episode);
    }
    return episodes;
}

// Reduces a list to its ids, which differ between the shows, so one comparison covers content,
// order and length.
QStringList idsOf(const QList<Episode>& episodes)
{
    QStringList ids;
    for (const Episode& episode : episodes)
        ids << episode.id;
    return ids;
}

// Has to name the same file that CatalogCache writes for this source. With another path,
// ageCachedEpisodes() would fail to open it and init() would leave old entries in place.
QString catalogCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/catalog_cache/")
        + sourceName + QStringLiteral(".json");
}

// Moves the stored time of a show's cached episodes back, as if they had been fetched that long ago.
void ageCachedEpisodes(const QString& seriesId, qint64 ageSeconds)
{
    QFile file(catalogCacheFile());
    // The file must already exist, so saveEpisodes() comes first. A failed check returns from this
    // helper only; the calling test runs on, though it is marked as failed.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject episodes = root.value(QStringLiteral("episodes")).toObject();
    QJsonObject entry = episodes.value(seriesId).toObject();
    // Without this check a missing show would silently gain an entry made of nothing but a time.
    QVERIFY(entry.contains(QStringLiteral("savedAt")));
    entry.insert(QStringLiteral("savedAt"), QDateTime::currentSecsSinceEpoch() - ageSeconds);
    // The nested objects are copies, so the change is written back from the inside out: entry into
    // episodes, then episodes into root.
    episodes.insert(seriesId, entry);
    root.insert(QStringLiteral("episodes"), episodes);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// The tree as text: a header line per season, its episodes indented below it.
QStringList treeLines(QTreeWidget* tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* header = tree->topLevelItem(i);
        lines << header->text(0);
        for (int j = 0; j < header->childCount(); ++j)
            lines << QStringLiteral("  ") + header->child(j)->text(0);
    }
    return lines;
}

} // namespace

// The fixture holds one window and one server for the whole run. Tests steer the panel through the
// three hashes below, which answer() reads at the moment a request comes in, so an entry must be
// set before the show is opened.
class TestSeriesBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void treeGroupsEpisodesBySeason_data();
    void treeGroupsEpisodesBySeason();
    void seasonHeaderIsNotPlayable();
    void cacheServesEpisodesForADay_data();
    void cacheServesEpisodesForADay();
    void cachedListKeepsItsOrder();
    void openSeriesRowOpensTheShownShow();
    void lateAnswerOfAnotherShowIsCachedButNotShown();
    void answerAfterLeavingThePageIsDropped();
    void aFailedShowIsAskedForAgain_data();
    void aFailedShowIsAskedForAgain();
    void nextEpisodeCrossesSeasons();
    void nextEpisodeFollowsThePlayingShow();
    void movieClickHidesNextEpisode();

private:
    LoopbackServer::Response answer(const LoopbackServer::Request& request);
    int seriesInfoRequests(const QString& seriesId) const;
    void showSeriesTab();
    void openShow(const QString& name);
    void clickEpisode(const QString& text);
    QUrl episodeUrl(const QString& episodeId) const;
    void closeMessageBoxes();

    LoopbackServer server;
    // Bodies of get_series_info by series id, filled once in initTestCase() and left unchanged by
    // the tests.
    QHash<QString, QByteArray> seriesAnswers;
    // Shows whose reply is held back until the test opens the gate. cleanup() opens what is left
    // before init() clears the hash.
    QHash<QString, ResponseGate> heldShows;
    // Replies that replace the normal one for a show. They take precedence over a gate for the
    // same id.
    QHash<QString, LoopbackServer::Response> failingShows;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    QTimer boxWatcher;
    // Title and text of the message boxes closed during the current test. cleanup() expects it to
    // be empty.
    QStringList boxesSeen;
};

// Plays the panel's API, choosing the reply by the "action" query item.
LoopbackServer::Response TestSeriesBrowser::answer(const LoopbackServer::Request& request)
{
    const QUrlQuery query(request.url);
    const QString action = query.queryItemValue(QStringLiteral("action"));
    if (action == QLatin1String("get_series_info")) {
        const QString id = query.queryItemValue(QStringLiteral("series_id"));
        if (failingShows.contains(id))
            return failingShows.value(id);
        // A show without a stored body gets an empty object, which is valid JSON but names no
        // episodes.
        const LoopbackServer::Response response = LoopbackServer::json(seriesAnswers.value(id, "{}"));
        // value() hands out a copy of the gate, while the test later opens the one kept in the
        // hash, so this depends on copies of a gate sharing their state.
        return heldShows.contains(id) ? heldShows.value(id).hold(response) : response;
    }
    if (action == QLatin1String("get_series_categories") || action == QLatin1String("get_vod_categories"))
        return LoopbackServer::json(R"([{"category_id":"1","category_name":"Drama","parent_id":0}])");
    if (action == QLatin1String("get_series")) {
        const QJsonArray shows { showEntry(showA.id, showA.name), showEntry(showB.id, showB.name),
            showEntry(fixtureShowId, fixtureShowName), showEntry(showNumbers.id, showNumbers.name) };
        return LoopbackServer::json(QJsonDocument(shows).toJson(QJsonDocument::Compact));
    }
    if (action == QLatin1String("get_vod_streams"))
        return LoopbackServer::json(
            R"([{"stream_id":500,"name":"Test Film","category_id":"1","container_extension":"mp4","stream_icon":""}])");
    // Other actions, and a request without an action, get an empty list.
    return LoopbackServer::json("[]");
}

// Counts what really reached the server, which tells a cache hit (0) from a fetch (1) and a
// repeated fetch (2). init() clears the log, so the count covers the current test.
int TestSeriesBrowser::seriesInfoRequests(const QString& seriesId) const
{
    int count = 0;
    const QList<LoopbackServer::Request> requests = server.requests();
    for (const LoopbackServer::Request& request : requests) {
        const QUrlQuery query(request.url);
        if (query.queryItemValue(QStringLiteral("action")) == QLatin1String("get_series_info")
            && query.queryItemValue(QStringLiteral("series_id")) == seriesId)
            ++count;
    }
    return count;
}

// The order matters: the server must listen before its address goes into the account, and the
// account must be saved as the last active source before the window is built, since nothing here
// selects a source afterwards.
void TestSeriesBrowser::initTestCase()
{
    QVERIFY(server.listen());
    seriesAnswers.insert(showA.id, seriesInfoAnswer(showA));
    seriesAnswers.insert(showB.id, seriesInfoAnswer(showB));
    seriesAnswers.insert(showNumbers.id, seriesInfoAnswer(showNumbers));
    seriesAnswers.insert(fixtureShowId, TestEnv::readFixture(QStringLiteral("xtream/get_series_info.json")));
    server.route(
        QStringLiteral("/player_api.php"), [this](const LoopbackServer::Request& request) { return answer(request); });
    const LoopbackServer::Response film = LoopbackServer::file(TestMedia::film(), "video/mp4");
    // Paths without a route of their own, among them the episode and film addresses, are served a
    // real video file, so a click starts playback of something playable.
    server.setFallback([film](const LoopbackServer::Request&) { return film; });

    {
        // The owner lives only in this block and takes the source manager with it, so this
        // instance is gone before the window is created.
        QObject owner;
        auto* sources = new SourceManager(&owner);
        SourceConfig account;
        account.type = SourceType::Xtream;
        account.name = sourceName;
        account.url = server.baseUrl().toString();
        account.username = accountUser;
        account.password = accountPassword;
        sources->saveSource(account);
        sources->setLastActiveSourceName(account.name);
    }

    // An error dialog would run its own event loop inside the code under test: only a timer reaches it.
    boxWatcher.setInterval(50);
    connect(&boxWatcher, &QTimer::timeout, this, &TestSeriesBrowser::closeMessageBoxes);
    boxWatcher.start();

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    window->resize(1100, 620);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The catalogue has to be loaded before the first test runs, because the helpers click on
    // entries that come from it.
    QTRY_COMPARE(access->pendingFetches(), 0);
    // "All Categories", the library's two lists and the one category.
    QTRY_COMPARE(access->widgets(Tab::Series).categoryList->count(), 4);
}

void TestSeriesBrowser::init()
{
    // Episodes cached by an earlier test would be served without a request and upset the request
    // counts.
    QFile::remove(catalogCacheFile());
    server.clearRequests();
    heldShows.clear();
    failingShows.clear();
    boxesSeen.clear();
}

void TestSeriesBrowser::cleanup()
{
    // A reply still held when a test ends, perhaps because a check failed halfway, is released
    // here instead of hanging on into the next test.
    for (ResponseGate& gate : heldShows)
        gate.open();
    access->stopPlayback();
    // Undoes the limits and the setting changed by aFailedShowIsAskedForAgain(). Doing it here
    // restores them even when that test stops early.
    BoundedReply::resetTimeLimitsForTesting();
    QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).remove(QStringLiteral("maxCatalogAnswerMiB"));
    // An unexpected message box fails the test that raised it. The check stands last because a
    // failed comparison returns at once and would skip the restoring steps above.
    QCOMPARE(boxesSeen, QStringList());
}

void TestSeriesBrowser::cleanupTestCase()
{
    boxWatcher.stop();
    window.reset();
}

void TestSeriesBrowser::closeMessageBoxes()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // A closed box can remain among the top-level widgets for a while; the visibility test
        // keeps it from being recorded twice.
        if (box == nullptr || !box->isVisible())
            continue;
        boxesSeen << box->windowTitle() + QStringLiteral(": ") + box->text();
        // Ends the box's own event loop, so the code that opened it can continue.
        box->done(QMessageBox::Close);
    }
}

// The shows page of "TV Shows" with all categories, as the user reaches it.
void TestSeriesBrowser::showSeriesTab()
{
    // Works from whichever page an earlier test left open. From the episodes page it goes back
    // first; if that does not lead to the shows, it picks the first category. The comparison at
    // the end confirms the arrival.
    access->tabWidget()->setCurrentIndex(access->widgets(Tab::Series).tabIndex);
    QStackedWidget* stack = access->widgets(Tab::Series).stack;
    if (stack->currentIndex() == episodesPage) {
        // Relies on the first button found on the episodes page being the one that leads back.
        // Another button placed ahead of it would break this step.
        const QList<QPushButton*> buttons = stack->widget(episodesPage)->findChildren<QPushButton*>();
        QVERIFY(!buttons.isEmpty());
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    }
    if (stack->currentIndex() != showsPage) {
        QListWidget* categories = access->widgets(Tab::Series).categoryList;
        QTRY_VERIFY(categories->isVisible());
        QListWidgetItem* all = categories->item(0);
        // Item views take mouse events on their viewport, and visualItemRect() is given in
        // viewport coordinates, so the click has to be sent there.
        QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, categories->visualItemRect(all).center());
    }
    QCOMPARE(stack->currentIndex(), showsPage);
    QTRY_VERIFY(access->widgets(Tab::Series).grid->isVisible());
}

// Returns as soon as the page and its label have changed, which happens within the click. The
// episodes may still be on their way, so callers wait for them unless they come from the cache.
void TestSeriesBrowser::openShow(const QString& name)
{
    showSeriesTab();
    QListWidget* grid = access->widgets(Tab::Series).grid;
    const QList<QListWidgetItem*> found = grid->findItems(name, Qt::MatchExactly);
    // Besides catching a duplicate name, this returns before first() is called on an empty list.
    QCOMPARE(found.size(), 1);
    // An item scrolled out of view has its rectangle outside the viewport, and the click would
    // miss it.
    grid->scrollToItem(found.first());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(found.first()).center());
    QCOMPARE(access->widgets(Tab::Series).stack->currentIndex(), episodesPage);
    QCOMPARE(access->seriesEpisodesLabel()->text(), name);
}

// Takes the text as it stands in the tree, without the two spaces that treeLines() adds. The
// search is recursive because episodes are children of the season headers, and the text must match
// exactly one item.
void TestSeriesBrowser::clickEpisode(const QString& text)
{
    QTreeWidget* tree = access->seriesEpisodeTree();
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    tree->scrollToItem(found.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
}

// The address the player should be given: id 1102 ends in "/1102.mp4" below the user and password.
// The leading slash makes resolved() replace the whole path of the base address.
QUrl TestSeriesBrowser::episodeUrl(const QString& episodeId) const
{
    return server.baseUrl().resolved(
        QUrl(QStringLiteral("/series/%1/%2/%3.mp4").arg(accountUser, accountPassword, episodeId)));
}

// Numbers are padded to two digits and not cut: 1 becomes "E01", 123 stays "E123". The panel's
// titles already contain the show's name and code, which the tree keeps as they are.
void TestSeriesBrowser::treeGroupsEpisodesBySeason_data()
{
    QTest::addColumn<QString>("show");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("panel answer") << fixtureShowName
                                  << QStringList { QStringLiteral("Season 1"),
                                         QStringLiteral("  E01 - Harbour Lights - S01E01 - Low Tide"),
                                         QStringLiteral("  E03 - Harbour Lights - S01E03 - The Lamp Room"),
                                         QStringLiteral("Season 4"),
                                         QStringLiteral("  E10 - Harbour Lights - S04E10 - Last Crossing") };
    QTest::newRow("season 0, three digits, a repeated number")
        << showNumbers.name
        << QStringList { QStringLiteral("Season 0"), QStringLiteral("  E01 - Special"), QStringLiteral("Season 3"),
               QStringLiteral("  E123 - Long Run"), QStringLiteral("  E123 - Long Run Again") };
}

void TestSeriesBrowser::treeGroupsEpisodesBySeason()
{
    QFETCH(QString, show);
    QFETCH(QStringList, lines);
    openShow(show);
    QTreeWidget* tree = access->seriesEpisodeTree();
    QTRY_COMPARE(treeLines(tree), lines);

    // An episode item carries its position in the flat episode list, counted across seasons. For
    // "Numbers", Special is 0 and the two items of season 3 are 1 and 2.
    int index = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* header = tree->topLevelItem(i);
        QVERIFY(header->isExpanded());
        QCOMPARE(header->font(0).weight(), QFont::Bold);
        // Enabled and nothing more: a header cannot be selected, and without an index in its data
        // it refers to no episode.
        QCOMPARE(header->flags(), Qt::ItemIsEnabled);
        QVERIFY(!header->data(0, Qt::UserRole).isValid());
        for (int j = 0; j < header->childCount(); ++j)
            QCOMPARE(header->child(j)->data(0, Qt::UserRole), QVariant(index++));
    }
    // The items counted in the tree match the flat list in number, so no episode was left out.
    QCOMPARE(idsOf(access->shownEpisodes()).size(), index);
}

void TestSeriesBrowser::seasonHeaderIsNotPlayable()
{
    openShow(showA.name);
    QTreeWidget* tree = access->seriesEpisodeTree();
    QTRY_COMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* header = tree->topLevelItem(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(header).center());
    QVERIFY(!header->isSelected());
    QVERIFY(tree->selectedItems().isEmpty());
    QCOMPARE(access->currentUrl(), QString());
    QVERIFY(access->nextEpisodeButton()->isHidden());
}

// The limit is exclusive: an entry of 86340 seconds is still served, one of exactly 86400 is
// fetched anew. The 60 seconds of margin keep the run time of the test from pushing the fresh case
// over the limit.
void TestSeriesBrowser::cacheServesEpisodesForADay_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("just saved") << qint64(0) << false;
    QTest::newRow("a minute short of a day") << day - 60 << false;
    QTest::newRow("a day") << day << true;
    QTest::newRow("a week") << 7 * day << true;
}

// The cache holds B's episodes under A's id, so the tree tells where it was filled from.
void TestSeriesBrowser::cacheServesEpisodesForADay()
{
    QFETCH(qint64, age);
    QFETCH(bool, fetched);
    CatalogCache::saveEpisodes(sourceName, showA.id, episodesOf(showB));
    ageCachedEpisodes(showA.id, age);

    openShow(showA.name);
    QTreeWidget* tree = access->seriesEpisodeTree();
    if (!fetched) {
        // Filled at once, from the cache.
        QCOMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showB)));
        // Leaves time for a request in the background to show up, so that the count of 0 below
        // means something.
        QTest::qWait(200);
        QCOMPARE(seriesInfoRequests(showA.id), 0);
        QCOMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showB)));
        return;
    }
    // An expired entry is not shown in the meantime; the tree stays empty until the reply is in.
    QCOMPARE(tree->topLevelItemCount(), 0);
    QTRY_COMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showA)));
    QCOMPARE(seriesInfoRequests(showA.id), 1);
    QList<Episode> renewed;
    // An age limit of 60 seconds accepts only an entry saved just now, so the aged one, a day or a
    // week old, cannot satisfy it.
    QVERIFY(CatalogCache::loadEpisodes(sourceName, showA.id, 60, renewed));
    QCOMPARE(idsOf(renewed), idsOf(episodesOf(showA)));
}

// Seasons appear in the order they first occur; nothing is sorted on the way from the cache.
void TestSeriesBrowser::cachedListKeepsItsOrder()
{
    QList<Episode> episodes = episodesOf(showA);
    // The ids start as 1101, 1102, 1201. The move gives 1201, 1101, 1102, and the swap then gives
    // 1201, 1102, 1101, an order that sorting by season or number would undo.
    episodes.move(2, 0); // season 2 first, then season 1
    episodes.swapItemsAt(1, 2); // and E02 before E01
    CatalogCache::saveEpisodes(sourceName, showA.id, episodes);
    openShow(showA.name);
    QCOMPARE(treeLines(access->seriesEpisodeTree()),
        QStringList({ QStringLiteral("Season 2"), QStringLiteral("  E01 - Return"), QStringLiteral("Season 1"),
            QStringLiteral("  E02 - Second"), QStringLiteral("  E01 - Pilot") }));
    QCOMPARE(idsOf(access->shownEpisodes()), idsOf(episodes));
}

void TestSeriesBrowser::openSeriesRowOpensTheShownShow()
{
    showSeriesTab();
    QListWidget* grid = access->widgets(Tab::Series).grid;
    // If the show is not found, value(0) gives a null item and row() returns -1, which the next
    // check catches.
    const int row = grid->row(grid->findItems(showB.name, Qt::MatchExactly).value(0));
    QVERIFY(row >= 0);
    // The count is one past the last row, so this request has to be ignored and the shows page
    // must stay.
    access->activateRow(Tab::Series, grid->count());
    QCOMPARE(access->widgets(Tab::Series).stack->currentIndex(), showsPage);
    access->activateRow(Tab::Series, row);
    QCOMPARE(access->widgets(Tab::Series).stack->currentIndex(), episodesPage);
    QCOMPARE(access->seriesEpisodesLabel()->text(), showB.name);
    QTRY_COMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showB)));
}

void TestSeriesBrowser::lateAnswerOfAnotherShowIsCachedButNotShown()
{
    heldShows.insert(showA.id, ResponseGate());
    openShow(showA.name);
    // Show A's request must be under way before B is opened, otherwise there would be no late
    // reply to test.
    QTRY_COMPARE(seriesInfoRequests(showA.id), 1);
    openShow(showB.name);
    QTRY_COMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showB)));

    heldShows[showA.id].open();
    QList<Episode> cachedA;
    // The reply for A leaves no mark on the page, so its arrival is seen through the cache. Only
    // after that do the checks on B's label and tree prove anything.
    QTRY_VERIFY(CatalogCache::loadEpisodes(sourceName, showA.id, day, cachedA));
    QCOMPARE(idsOf(cachedA), idsOf(episodesOf(showA)));
    QCOMPARE(access->seriesEpisodesLabel()->text(), showB.name);
    QCOMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showB)));
    QCOMPARE(treeLines(access->seriesEpisodeTree()),
        QStringList({ QStringLiteral("Season 1"), QStringLiteral("  E01 - Other Pilot"),
            QStringLiteral("  E02 - Other Second") }));

    // The tree's indexes still mean B's episodes.
    clickEpisode(QStringLiteral("E02 - Other Second"));
    // Index 1 is 2102 in B's list and 1102 in A's, so the address shows which list the click was
    // looked up in.
    QCOMPARE(access->currentUrl(), episodeUrl(QStringLiteral("2102")).toString());
}

// Counterpart of the test above: there another show's episodes were open and the late reply was
// still cached, here the user is back on the shows page and it is discarded.
void TestSeriesBrowser::answerAfterLeavingThePageIsDropped()
{
    heldShows.insert(showA.id, ResponseGate());
    openShow(showA.name);
    QTRY_COMPARE(seriesInfoRequests(showA.id), 1);
    showSeriesTab();
    heldShows[showA.id].open();
    // Nothing to wait for but the answer itself: it must leave no trace.
    QTest::qWait(500);
    QList<Episode> cached;
    QVERIFY(!CatalogCache::loadEpisodes(sourceName, showA.id, day, cached));
    QCOMPARE(access->widgets(Tab::Series).stack->currentIndex(), showsPage);

    // Without its gate the second request is answered straight away. The count of 2 confirms that
    // the first reply was not kept.
    heldShows.remove(showA.id);
    openShow(showA.name);
    QTRY_COMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showA)));
    QCOMPARE(seriesInfoRequests(showA.id), 2);
}

// Each row fails for one reason only. The HTTP 500 carries a valid body, so the status alone must
// reject it, and the oversized reply is valid JSON followed by 1 MiB of spaces, so only its length
// is wrong.
void TestSeriesBrowser::aFailedShowIsAskedForAgain_data()
{
    QTest::addColumn<LoopbackServer::Response>("response");
    LoopbackServer::Response silent;
    silent.stall = true;
    QTest::newRow("silent server") << silent;
    QTest::newRow("HTTP 500") << LoopbackServer::json(seriesInfoAnswer(showA), 500);
    QTest::newRow("not a show") << LoopbackServer::html("<html><body>Maintenance</body></html>");
    // The bound is lowered to 1 MiB in the settings.
    QTest::newRow("beyond the bound") << LoopbackServer::json(seriesInfoAnswer(showA) + QByteArray(1024 * 1024, ' '));
}

// Nothing of a failed answer is cached: the show lists no episodes until it is opened again, and
// then it is asked for again.
void TestSeriesBrowser::aFailedShowIsAskedForAgain()
{
    QFETCH(LoopbackServer::Response, response);
    using namespace std::chrono_literals;
    failingShows.insert(showA.id, response);
    // Short limits let the silent server fail within the time QTRY waits. Like the size setting
    // below, they are set before the show is opened, so that its request runs under them.
    BoundedReply::setTimeLimitsForTesting(500ms, 300ms);
    QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).setValue(QStringLiteral("maxCatalogAnswerMiB"), 1);

    openShow(showA.name);
    QTRY_COMPARE(seriesInfoRequests(showA.id), 1);
    // Waits until no network reply is left below the window, a sign of completion that serves the
    // four kinds of failure alike.
    QTRY_VERIFY(window->findChildren<QNetworkReply*>().isEmpty());
    QCOMPARE(access->seriesEpisodeTree()->topLevelItemCount(), 0);
    QList<Episode> cached;
    QVERIFY(!CatalogCache::loadEpisodes(sourceName, showA.id, day, cached));

    failingShows.clear();
    openShow(showA.name);
    QTRY_COMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showA)));
    QCOMPARE(seriesInfoRequests(showA.id), 2);
}

// Goes from index 1 (season 1, episode 3) to index 2 (season 4, episode 10): "next" follows the
// flat list, across gaps in episode and season numbers.
void TestSeriesBrowser::nextEpisodeCrossesSeasons()
{
    openShow(fixtureShowName);
    QTRY_COMPARE(idsOf(access->shownEpisodes()).size(), 3);
    QPushButton* next = access->nextEpisodeButton();
    clickEpisode(QStringLiteral("E03 - Harbour Lights - S01E03 - The Lamp Room"));
    QCOMPARE(access->currentUrl(), episodeUrl(QStringLiteral("880103")).toString());
    // The player's name is made of show, code and title. The panel's title repeats the first two,
    // hence the doubled text.
    QCOMPARE(
        access->currentName(), QStringLiteral("Harbour Lights - S01E03 - Harbour Lights - S01E03 - The Lamp Room"));
    QVERIFY(!next->isHidden());
    QVERIFY(next->isEnabled());

    // isHidden() reflects only the button's own state, while isVisible() also needs its parents to
    // be shown, and the click requires the latter.
    QTRY_VERIFY(next->isVisible());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(access->currentUrl(), episodeUrl(QStringLiteral("880410")).toString());
    QCOMPARE(
        access->currentName(), QStringLiteral("Harbour Lights - S04E10 - Harbour Lights - S04E10 - Last Crossing"));
    QCOMPARE(access->currentEpisodeIndex(), 2);
    QVERIFY(!next->isHidden());
    QVERIFY(!next->isEnabled());

    // On the last episode the operation itself does nothing either.
    access->playNextEpisode();
    QCOMPARE(access->currentEpisodeIndex(), 2);
    QCOMPARE(access->currentUrl(), episodeUrl(QStringLiteral("880410")).toString());
}

// The list being played is separate from the list on display: with B's episodes open, the button
// goes on through A, from 1101 to 1102 to 1201, and is disabled at A's end.
void TestSeriesBrowser::nextEpisodeFollowsThePlayingShow()
{
    openShow(showA.name);
    QTRY_COMPARE(idsOf(access->shownEpisodes()).size(), 3);
    clickEpisode(QStringLiteral("E01 - Pilot"));
    QCOMPARE(access->currentName(), QStringLiteral("Show A - S01E01 - Pilot"));

    openShow(showB.name);
    QTRY_COMPARE(idsOf(access->shownEpisodes()), idsOf(episodesOf(showB)));
    QPushButton* next = access->nextEpisodeButton();
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(access->currentName(), QStringLiteral("Show A - S01E02 - Second"));
    QCOMPARE(access->currentUrl(), episodeUrl(QStringLiteral("1102")).toString());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(access->currentName(), QStringLiteral("Show A - S02E01 - Return"));
    QVERIFY(!next->isEnabled());
}

// Starting a film must drop the episode context: the button disappears and the index returns to
// -1, so nothing of the former show can be continued.
void TestSeriesBrowser::movieClickHidesNextEpisode()
{
    openShow(showA.name);
    QTRY_COMPARE(idsOf(access->shownEpisodes()).size(), 3);
    clickEpisode(QStringLiteral("E01 - Pilot"));
    QVERIFY(!access->nextEpisodeButton()->isHidden());

    access->tabWidget()->setCurrentIndex(access->widgets(Tab::Movies).tabIndex);
    QListWidget* categories = access->widgets(Tab::Movies).categoryList;
    QTRY_VERIFY(categories->isVisible());
    QTest::mouseClick(
        categories->viewport(), Qt::LeftButton, {}, categories->visualItemRect(categories->item(0)).center());
    QListWidget* grid = access->widgets(Tab::Movies).grid;
    QTRY_VERIFY(grid->isVisible());
    // The panel lists a single film, so item 0 below is certain to be "Test Film".
    QCOMPARE(grid->count(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0)).center());
    QCOMPARE(access->currentName(), QStringLiteral("Test Film"));
    QVERIFY(access->nextEpisodeButton()->isHidden());
    QCOMPARE(access->currentEpisodeIndex(), -1);
}

// Supplies main() for this test class. The include after it is needed because a class with
// Q_OBJECT is defined in a .cpp file, and its generated code must be compiled where the class is
// visible.
MIROVO_TEST_GUI_MAIN(TestSeriesBrowser)
#include "tst_seriesbrowser.moc"
