/*
 * Loads an account from a fixture server on which one of the six catalog requests fails, and
 * checks the tab, the cache and the trace together. The fixture's answers, the earlier cache and
 * the list of sources must be in place before a MainWindow is built, because it starts loading
 * from them. MainWindowTestAccess then reads back what the window shows, and the helpers map an
 * action or a section key to its lists. The first test takes one failing action per row; the
 * second follows one account through failure, restart, recovery and a load from the cache.
 */
#include "catalogloadtesting.h"
#include "loopbackserver.h"
#include "testfiles.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include <QTemporaryDir>

namespace {

using Tab = MainWindowTestAccess::Tab;

using Response = LoopbackServer::Response;

// The ampersand has a meaning of its own in URLs and in HTML, so the masking is tried on a
// password that needs care. One data row repeats the password inside a reason phrase, so the two
// must be changed together.
const QString accountPassword = QStringLiteral("s3cret&pass");

// The cache section an action's answer belongs to.
QString sectionOf(const QString& action)
{
    // The actions are listed in pairs, two per section in the order of keys, so half the index
    // picks the section: 0 and 1 give live, 2 and 3 movie, 4 and 5 series. An action outside the
    // list would give -1 / 2, which is 0, and so live.
    const QStringList keys { QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series") };
    return keys.at(XtreamFixture::catalogActions().indexOf(action) / 2);
}

// A section is loaded by two requests, one for its categories and one for its entries. This tells
// which half fails, and so which half can still arrive.
bool failsCategories(const QString& action)
{
    return action.endsWith(QLatin1String("_categories"));
}

// What an earlier load left in the cache: one category and one entry per section, named after it.
void cachePreviousCatalog(const QString& sourceName)
{
    for (const QString& key : { QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series") }) {
        MediaItem item;
        item.id = QStringLiteral("1");
        // The name carries both the section and the load it came from, so a later comparison with
        // "Earlier live" proves that the cached section was kept.
        item.name = QStringLiteral("Earlier ") + key;
        CatalogCache::save(
            sourceName, key, { { Category { QStringLiteral("c"), QStringLiteral("Earlier ") + key } }, { item } });
    }
}

// A list with just its three fixed rows gives an empty result, which is how the test sees that no
// categories arrived.
QStringList shownCategoryNames(QListWidget* list)
{
    QStringList names;
    // After "All Categories" and the library's two lists.
    for (int row = 3; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// Returns a reference and not a copy, so it must not be used after the window is gone. A key other
// than live and movie gives the shows.
const QList<MediaItem>& shownItems(const MainWindowTestAccess& access, const QString& key)
{
    if (key == QLatin1String("live"))
        return access.items(Tab::Live);
    return key == QLatin1String("movie") ? access.items(Tab::Movies) : access.items(Tab::Series);
}

QListWidget* categoryListOf(const MainWindowTestAccess& access, const QString& key)
{
    if (key == QLatin1String("live"))
        return access.widgets(Tab::Live).categoryList;
    return key == QLatin1String("movie") ? access.widgets(Tab::Movies).categoryList
                                         : access.widgets(Tab::Series).categoryList;
}

// Serves both as the answer to an action and as the answer of /loop itself, which together make a
// chain without an end.
Response redirectTo(const QByteArray& location)
{
    Response response;
    response.status = 302;
    response.redirectTo = location;
    return response;
}

// The response is taken by value, so the caller's own one keeps its reason.
Response withReason(Response response, const QByteArray& reason)
{
    response.reason = reason;
    return response;
}

} // namespace

// An account section that cannot be loaded: the tab keeps what the cache held before, says in one
// quiet line what failed, and the cache keeps the earlier section and sends the next load to the
// network; the line goes with the next good load.
class TestSectionFailures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set before the first test builds a window. Inside a test it could come too late, once an
    // earlier row had used the network.
    void initTestCase()
    {
        // The trace is read once per process, on the first network event.
        qputenv("MIROVO_NET_DEBUG", "1");
    }

    // Runs before each data row as well, so the rows without an earlier cache do not find what
    // another row stored.
    void init() { TestEnv::wipe(); }

    void aFailedSectionLeavesALineInItsTab_data()
    {
        // The action is the one request that gets the response, and the line is the whole text
        // expected in the tab. Each section has two rows, one with an earlier cache and one
        // without.
        QTest::addColumn<QString>("action");
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("cachedBefore");
        QTest::addColumn<QString>("line");

        const Response error = LoopbackServer::html("<h1>error</h1>", 500);
        const QString liveError = QStringLiteral("Live channels could not be loaded: The server answered with status "
                                                 "500 (Internal Server Error). Refresh to try again.");
        QTest::newRow("live streams, HTTP 500") << "get_live_streams" << error << false << liveError;
        QTest::newRow("live streams, HTTP 500, cached before") << "get_live_streams" << error << true << liveError;
        // A page of HTML and a JSON object share this line: what counts is that a list was
        // expected and something else came.
        const QString filmsNotAList
            = QStringLiteral("Films could not be loaded: The server's answer is not a list. Refresh to try again.");
        QTest::newRow("movie categories, a page instead of a list")
            << "get_vod_categories" << LoopbackServer::html("<html><body>Maintenance</body></html>") << false
            << filmsNotAList;
        QTest::newRow("movies, a refused login, cached before")
            << "get_vod_streams" << LoopbackServer::json(R"({"user_info":{"auth":0}})") << true << filmsNotAList;
        QTest::newRow("shows, a redirect loop") << "get_series" << redirectTo("/loop") << false
                                                << "Shows could not be loaded: The server's redirections led to no "
                                                   "answer. Refresh to try again.";
        // The reason phrase is the server's own text: shown as it is, the account password masked.
        QTest::newRow("show categories, markup and the password in the reason, cached before")
            << "get_series_categories" << withReason(LoopbackServer::html("", 503), "<b>Closed</b> for s3cret&pass")
            << true
            << "Shows could not be loaded: The server answered with status 503 (<b>Closed</b> for ***). Refresh to "
               "try again.";
    }

    void aFailedSectionLeavesALineInItsTab()
    {
        QFETCH(QString, action);
        QFETCH(Response, response);
        QFETCH(bool, cachedBefore);
        QFETCH(QString, line);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        // The other five requests keep their usual answers, so the two other sections must load in
        // full.
        xtream.setResponse(action, response);
        xtream.server()->route(QStringLiteral("/loop"), redirectTo("/loop"));
        if (cachedBefore)
            cachePreviousCatalog(QStringLiteral("Panel"));
        writeSources(
            { accountSource(QStringLiteral("Panel"), xtream.baseUrl(), QStringLiteral("viewer"), accountPassword) });

        // The log and the message boxes are watched from before the window exists, so nothing from
        // its first load is missed.
        StderrCapture log;
        MessageBoxCatcher boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Allows 20 seconds instead of the macro's default of 5, which leaves room for the
        // redirect loop to be followed until it is given up.
        QTRY_COMPARE_WITH_TIMEOUT(access.pendingFetches(), 0, 20000);
        QVERIFY(access.loadingOverlay()->isHidden());
        // No pending fetches does not yet mean that the cache is up to date, so it is awaited
        // before it is read back.
        access.awaitCatalogCache();

        const QString failed = sectionOf(action);
        for (const QString& key : { QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series") }) {
            QLabel* shownLine = access.failureLine(key);
            // With get_vod_streams failing, the movie line must be visible and those of live and
            // series hidden.
            QCOMPARE(shownLine->isHidden(), key != failed);
            CatalogCache::Section cached;
            const bool isCached = cachedSection(QStringLiteral("Panel"), key, &cached);
            if (key != failed) {
                QVERIFY(isCached);
                QVERIFY(!cached.items.isEmpty());
                QCOMPARE(namesOf(cached.items), namesOf(shownItems(access, key)));
            }
        }
        QLabel* failureLine = access.failureLine(failed);
        QCOMPARE(failureLine->text(), line);
        // Plain text keeps the tags in a server's reason phrase from being rendered as markup.
        QCOMPARE(failureLine->textFormat(), Qt::PlainText);

        // The earlier section stays, in the tab and in the cache; without one the tab shows the
        // half that did arrive.
        const QList<MediaItem>& items = shownItems(access, failed);
        const QStringList categories = shownCategoryNames(categoryListOf(access, failed));
        CatalogCache::Section cached;
        // Without an earlier load the failed section must stay out of the cache, even though one
        // half of it arrived.
        QCOMPARE(cachedSection(QStringLiteral("Panel"), failed, &cached), cachedBefore);
        if (cachedBefore) {
            const QString earlier = QStringLiteral("Earlier ") + failed;
            QCOMPARE(namesOf(items), QStringList { earlier });
            QCOMPARE(categories, QStringList { earlier });
            QCOMPARE(namesOf(cached.items), QStringList { earlier });
        } else {
            // The halves go opposite ways: when get_vod_categories fails there are entries and no
            // categories, and when get_live_streams fails there are categories and no entries.
            QCOMPARE(items.isEmpty(), !failsCategories(action));
            QCOMPARE(categories.isEmpty(), failsCategories(action));
        }
        QCOMPARE(CatalogCache::failedSections(QStringLiteral("Panel")), QStringList { failed });

        QVERIFY(boxes.seen.isEmpty());
        // The whole log line is compared, down to the space that ends it, and the list has one
        // member, so the failure must be logged exactly once.
        QCOMPARE(log.linesStartingWith(QStringLiteral("[Xtream] section failed:")),
            QStringList { QStringLiteral("[Xtream] section failed: ") + line + QLatin1Char(' ') });
        QVERIFY(!log.text().contains(accountPassword));
    }

    // The running count of catalog requests shows where each load came from: 6 after the first
    // window, 12 after the restart, 18 after the recovery, and still 18 once the catalog is taken
    // from the cache.
    void theNextLoadAsksAgainUntilASectionLoads()
    {
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        xtream.setResponse(QStringLiteral("get_live_streams"), LoopbackServer::html("<h1>error</h1>", 500));
        cachePreviousCatalog(QStringLiteral("Panel"));
        QTemporaryDir dir;
        // The second source is a local file, so switching to it adds nothing to the account's
        // request count.
        const QString playlist = dir.filePath(QStringLiteral("p.m3u"));
        QVERIFY(TestFiles::writeFile(playlist, "#EXTM3U\n#EXTINF:-1,One\nhttp://media.example.invalid/1.ts\n"));
        writeSources({ accountSource(QStringLiteral("Panel"), xtream.baseUrl()),
            playlistSource(QStringLiteral("Playlist"), playlist) });
        {
            // This window lives in a scope of its own, so it is gone before the next one is built.
            // That makes the second window a restart over the same cache and sources.
            MainWindow window;
            MainWindowTestAccess access(window);
            QTRY_COMPARE(access.pendingFetches(), 0);
            QVERIFY(!access.failureLine(QStringLiteral("live"))->isHidden());
        }
        QCOMPARE(xtream.catalogRequestCount(), 6);

        // A restart within the day goes to the network again, and shows the earlier section again.
        MainWindow window;
        MainWindowTestAccess access(window);
        QVERIFY(access.awaitFirstLoad());
        access.awaitCatalogCache();
        // Compared at once, before an answer can lower the number. All six requests are out, not
        // just the two of the section that failed.
        QCOMPARE(access.pendingFetches(), 6);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(xtream.catalogRequestCount(), 12);
        QCOMPARE(namesOf(access.items(Tab::Live)), QStringList { "Earlier live" });
        QVERIFY(!access.failureLine(QStringLiteral("live"))->isHidden());

        // Another source has no line; the account's next load succeeds and takes it away.
        xtream.setAnswer(
            QStringLiteral("get_live_streams"), XtreamFixture::panelAnswer(QStringLiteral("get_live_streams.json")));
        access.choose(QStringLiteral("Playlist"));
        QVERIFY(access.failureLine(QStringLiteral("live"))->isHidden());
        QTRY_COMPARE(access.pendingFetches(), 0);
        // Leaving the account and choosing it again is what starts another load. The failed
        // section is still on record, so six requests go out although the cached sections are
        // recent.
        access.choose(QStringLiteral("Panel"));
        access.awaitCatalogCache();
        QCOMPARE(access.pendingFetches(), 6);
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.awaitCatalogCache();
        // The panel's answer holds five entries and the earlier cache one, so a count of five
        // shows that the new section has replaced the old.
        QCOMPARE(access.items(Tab::Live).size(), 5);
        QVERIFY(access.failureLine(QStringLiteral("live"))->isHidden());
        CatalogCache::Section live;
        QVERIFY(cachedSection(QStringLiteral("Panel"), QStringLiteral("live"), &live));
        QCOMPARE(namesOf(live.items), namesOf(access.items(Tab::Live)));
        QVERIFY(CatalogCache::failedSections(QStringLiteral("Panel")).isEmpty());

        // Whole again, the catalog comes from the cache for the rest of the day.
        access.choose(QStringLiteral("Playlist"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.choose(QStringLiteral("Panel"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.items(Tab::Live).size(), 5);
        QCOMPARE(xtream.catalogRequestCount(), 18);
    }
};

MIROVO_TEST_GUI_MAIN(TestSectionFailures)
#include "tst_sectionfailures.moc"
