/*
 * Runs the main window against loopback servers and checks how an Xtream account or a Strevia
 * subscription turns into a filled catalog. Each test prepares its servers and stored sources
 * before it builds the window, because loading starts as soon as the event loop runs. A
 * subscription first exchanges its key for an account at a TLS resolver; from there both kinds
 * take the same way, through a fresh cache or six panel requests. The tests follow this by the
 * number of pending fetches, by what the servers were asked, and by what ends up in the tabs, the
 * cache and the stored source.
 */
#include "catalogloadtesting.h"
#include "loopbackserver.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

const QString accountUser = QStringLiteral("viewer");
// The ampersand is deliberate: in a URL query it ends a value unless it is percent-encoded, so a
// carelessly built address would hand the panel only "s3cret".
const QString accountPassword = QStringLiteral("s3cret&pass");
const QString resolverPath = QStringLiteral("/api/v1/subscription/credentials");

// The order matters: sixRequestsFillTheTabsAndTheCache() pairs these keys by index with lists
// gathered as Live, Movies, Series.
QStringList sectionKeys()
{
    return { QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series") };
}

// What the fixture's panel serves, as the window should show it.
void verifyFixtureCatalogShown(const MainWindowTestAccess& access)
{
    // A failing QCOMPARE returns from this helper alone. The calling test is marked as failed but
    // runs on with its next line.
    QCOMPARE(access.categories(Tab::Live).size(), 7);
    QCOMPARE(access.items(Tab::Live).size(), 5);
    QCOMPARE(access.categories(Tab::Movies).size(), 2);
    QCOMPARE(access.items(Tab::Movies).size(), 4);
    QCOMPARE(access.categories(Tab::Series).size(), 2);
    QCOMPARE(access.items(Tab::Series).size(), 3);
    QCOMPARE(access.items(Tab::Live).first().name, QStringLiteral("Evening Jazz & Rain"));
    // Each list has three rows more than the panel has categories: 7 + 3 = 10 for Live, 2 + 3 = 5
    // for the other two.
    QCOMPARE(access.widgets(Tab::Live).categoryList->count(), 10);
    QCOMPARE(access.widgets(Tab::Movies).categoryList->count(), 5);
    QCOMPARE(access.widgets(Tab::Series).categoryList->count(), 5);
    // The cover goes once each section is indexed and shown through its index: filtering a large
    // one whole with the reference functions would hold up the window.
    for (const Tab tab : { Tab::Live, Tab::Movies, Tab::Series }) {
        // With no category or search chosen by the tests, the filtered list has to hold as many
        // entries as the section itself.
        QVERIFY(access.sectionIndexed(tab));
        QCOMPARE(access.filtered(tab).size(), access.items(tab).size());
    }
}

// A subscription as it is stored before its first use: key and name only, with url, username and
// password left empty for the resolver's answer to fill. With lastUpdated at 0 it counts as not
// loaded yet, so a test that wants the cache used must pass a recent time.
SourceConfig subscriptionSource(const QString& name, const QString& key, qint64 lastUpdated = 0)
{
    SourceConfig source;
    source.type = SourceType::Strevia;
    source.name = name;
    source.subscriptionKey = key;
    source.liveExtension = QStringLiteral("ts");
    source.lastUpdated = lastUpdated;
    return source;
}

// Builds the resolver's success answer, which points at the given panel. The stream type has three
// cases: a text is passed on, an empty string is sent as an empty field, and a null string leaves
// the field out.
QByteArray resolvedAnswer(const QUrl& server, const QString& streamType)
{
    QJsonObject data { { QStringLiteral("server_url"), server.toString() }, { QStringLiteral("username"), accountUser },
        { QStringLiteral("password"), accountPassword },
        { QStringLiteral("expires_at"), QStringLiteral("2031-01-01 00:00:00") } };
    // isNull() and not isEmpty(), since the empty string has to reach the client as a field of its
    // own.
    if (!streamType.isNull())
        data.insert(QStringLiteral("stream_type"), streamType);
    return QJsonDocument(
        QJsonObject { { QStringLiteral("status"), QStringLiteral("success") }, { QStringLiteral("data"), data } })
        .toJson(QJsonDocument::Compact);
}

// Makes the window ask this server for subscription keys. The callers have the server listening
// first, so that it has an address to store, and build the window afterwards. The temporary
// QSettings goes at the end of the statement, and its destructor writes the value out.
void useResolver(const LoopbackTlsServer& resolver)
{
    resolver.trustInTest();
    QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
        .setValue(QStringLiteral("streviaBaseUrl"), resolver.baseUrl().toString());
}

// Saves one category and one item for each key, both named after it, as in "Cached live". The
// fixture serves no such names, so a test can tell from the names alone whether a tab was filled
// from the cache or from the panel. Leaving out a key leaves that section uncached.
void cacheSections(const QString& sourceName, const QStringList& keys = sectionKeys())
{
    for (const QString& key : keys) {
        CatalogCache::Section section;
        const QString name = QStringLiteral("Cached ") + key;
        section.categories = { Category { QStringLiteral("c"), name } };
        MediaItem item;
        item.id = QStringLiteral("1");
        item.name = name;
        section.items = { item };
        CatalogCache::save(sourceName, key, section);
    }
}

} // namespace

// The three account tabs of Xtream accounts and Strevia subscriptions: six requests answered in
// any order, the cache for a day, and the subscription key resolved first.
class TestAccountLoading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. Several tests store a
    // source named "Panel", so a cache or a load time left behind by one would change how the next
    // one loads.
    void init() { TestEnv::wipe(); }

    // Loads an account that has no cache yet, then compares three things with each other: the
    // tabs, the cached sections, and the load time in the stored source, in the window and at the
    // moment of the first request.
    void sixRequestsFillTheTabsAndTheCache()
    {
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        xtream.requireCredentials(accountUser, accountPassword);
        // -1 stands for "no request seen yet". Once the first request has put in a reading of 0 or
        // more, later ones leave it alone.
        qint64 stampedAtFirstRequest = -1;
        connect(xtream.server(), &LoopbackServer::requestReceived, this, [&] {
            if (stampedAtFirstRequest < 0)
                stampedAtFirstRequest = storedLastUpdated(QStringLiteral("Panel"));
        });
        writeSources({ accountSource(QStringLiteral("Panel"), xtream.baseUrl(), accountUser, accountPassword) });

        // Taken before the window exists, so it is a lower bound for the load time; both count
        // whole seconds, hence >= further down.
        const qint64 before = nowSeconds();
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Polled, because loading begins only once the event loop runs. The cover is checked while
        // all six are still open.
        QTRY_COMPARE(access.pendingFetches(), 6);
        QVERIFY(access.coverShown());
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());
        // Filled tabs do not mean that the sections are saved already, so the cache is awaited
        // before it is read back.
        access.awaitCatalogCache();

        for (const QString& action : XtreamFixture::catalogActions())
            QCOMPARE(xtream.requestCount(action), 1);
        // With each catalog action asked once, a total of six leaves no room for a login or a
        // repeated request.
        QCOMPARE(xtream.requestCount(), 6);
        verifyFixtureCatalogShown(access);

        const QList<QList<Category>> categories { access.categories(Tab::Live), access.categories(Tab::Movies),
            access.categories(Tab::Series) };
        const QList<QList<MediaItem>> items { access.items(Tab::Live), access.items(Tab::Movies),
            access.items(Tab::Series) };
        for (int i = 0; i < 3; ++i) {
            CatalogCache::Section cached;
            QVERIFY(cachedSection(QStringLiteral("Panel"), sectionKeys()[i], &cached));
            QCOMPARE(namesOf(cached.categories), namesOf(categories[i]));
            QCOMPARE(namesOf(cached.items), namesOf(items[i]));
        }

        // The load time is already stored when the first request arrives, and the two lines below
        // show that the finished load does not move it.
        QVERIFY(stampedAtFirstRequest >= before);
        QCOMPARE(storedLastUpdated(QStringLiteral("Panel")), stampedAtFirstRequest);
        QCOMPARE(access.activeSource().lastUpdated, stampedAtFirstRequest);
    }

    // Walks one account through three loads: from the panel (6 requests), from the cache after a
    // detour to another source (still 6), and by an explicit refresh (12).
    void aFreshCatalogComesFromTheCacheUntilRefreshed()
    {
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        QTemporaryDir dir;
        const QString playlist = dir.filePath(QStringLiteral("p.m3u"));
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One entry is enough, as the playlist only gives the window somewhere else to go. Names
        // under .invalid are reserved and never resolve, and the entry is not played.
        file.write("#EXTM3U\n#EXTINF:-1,One\nhttp://media.example.invalid/1.ts\n");
        file.close();
        writeSources({ accountSource(QStringLiteral("Panel"), xtream.baseUrl(), accountUser, accountPassword),
            playlistSource(QStringLiteral("Playlist"), playlist) });
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(access.pendingFetches(), 0);

        access.choose(QStringLiteral("Playlist"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.choose(QStringLiteral("Panel"));
        // The cache is read behind the cover.
        QCOMPARE(access.pendingFetches(), 1);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());
        verifyFixtureCatalogShown(access);
        // No pending fetch does not rule out one that is about to start. The short wait lets a
        // late request arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(xtream.requestCount(), 6);

        // A refresh passes over the cache although the catalog is only moments old: all six
        // fetches are pending at once, with no cache read before them.
        access.refreshActiveSource();
        QCOMPARE(access.pendingFetches(), 6);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(xtream.requestCount(), 12);
        verifyFixtureCatalogShown(access);
    }

    // The cache counts only if it is younger than a day and holds all three sections. The second
    // row sits on the limit: at 86400 s, which is 24 * 3600, the catalog is already too old. The
    // last two rows drop the last and the first section, so that a check of just one end would be
    // noticed.
    void theCacheServesOnlyAWholeFreshCatalog_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QStringList>("cachedSections");
        QTest::addColumn<bool>("fetched");
        // Qt Test insists that a value has exactly the type of its column, hence qint64(60) where
        // a plain 60 would be an int.
        QTest::newRow("all three, fresh") << qint64(60) << sectionKeys() << false;
        QTest::newRow("all three, a day old") << qint64(86400) << sectionKeys() << true;
        QTest::newRow("series missing") << qint64(60) << QStringList { "live", "movie" } << true;
        QTest::newRow("live missing") << qint64(60) << QStringList { "movie", "series" } << true;
    }

    void theCacheServesOnlyAWholeFreshCatalog()
    {
        QFETCH(qint64, age);
        QFETCH(QStringList, cachedSections);
        QFETCH(bool, fetched);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        cacheSections(QStringLiteral("Panel"), cachedSections);
        // The load time is set back by the row's age, so the test does not have to wait for the
        // cache to grow old.
        writeSources({ accountSource(
            QStringLiteral("Panel"), xtream.baseUrl(), accountUser, accountPassword, nowSeconds() - age) });
        MainWindow window;
        MainWindowTestAccess access(window);
        // Nothing is read or fetched before the event loop runs; the cover is up meanwhile.
        QCOMPARE(access.pendingFetches(), 1);
        QTRY_COMPARE(access.pendingFetches(), 0);
        // All or nothing: one missing section leads to six requests, not to the two of that
        // section.
        QCOMPARE(xtream.requestCount(), fetched ? 6 : 0);
        if (fetched) {
            verifyFixtureCatalogShown(access);
        } else {
            QCOMPARE(namesOf(access.items(Tab::Live)), QStringList { "Cached live" });
            QCOMPARE(namesOf(access.items(Tab::Movies)), QStringList { "Cached movie" });
            QCOMPARE(namesOf(access.items(Tab::Series)), QStringList { "Cached series" });
            QCOMPARE(namesOf(access.categories(Tab::Series)), QStringList { "Cached series" });
            // The one cached category and the three further rows of the list.
            QCOMPARE(access.widgets(Tab::Series).categoryList->count(), 4);
        }
    }

    // Leaves an account while its six answers are held back, lets the next account load, and only
    // then releases them. The late answers may lower the pending count, but must not reach the
    // tabs or the cache.
    void answersOfALeftAccountChangeNothing()
    {
        XtreamFixture left;
        XtreamFixture chosen;
        QVERIFY(left.listen());
        QVERIFY(chosen.listen());
        left.holdCatalog();
        // Only the live streams differ from the fixture's catalog, so the name "Chosen" marks this
        // account while the other sections keep their usual sizes, checked below as 7 categories
        // and 4 movies.
        chosen.setAnswer(QStringLiteral("get_live_streams"), R"([{"name":"Chosen","stream_id":5,"category_id":"1"}])");
        writeSources({ accountSource(QStringLiteral("Left"), left.baseUrl(), accountUser, accountPassword),
                         accountSource(QStringLiteral("Chosen"), chosen.baseUrl(), accountUser, accountPassword) },
            QStringLiteral("Left"));
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits until the requests have reached the server. Otherwise the switch could come before
        // there is anything to hold back.
        QTRY_COMPARE(left.catalogRequestCount(), 6);

        access.choose(QStringLiteral("Chosen"));
        // The six held fetches of "Left" still count beside the six new ones. When the new ones
        // are done, 6 remain, and the cover stays up for them although the chosen catalog is
        // already in place behind it.
        QCOMPARE(access.pendingFetches(), 12);
        QTRY_COMPARE(access.pendingFetches(), 6);
        QVERIFY(access.coverShown());
        QCOMPARE(namesOf(access.items(Tab::Live)), QStringList { "Chosen" });

        left.releaseAll();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());
        QCOMPARE(namesOf(access.items(Tab::Live)), QStringList { "Chosen" });
        QCOMPARE(access.categories(Tab::Live).size(), 7);
        QCOMPARE(access.items(Tab::Movies).size(), 4);
        access.awaitCatalogCache();
        // What came in for the left account is dropped, not saved under its name.
        for (const QString& key : sectionKeys())
            QVERIFY(!cachedSection(QStringLiteral("Left"), key));
        CatalogCache::Section live;
        QVERIFY(cachedSection(QStringLiteral("Chosen"), QStringLiteral("live"), &live));
        QCOMPARE(namesOf(live.items), QStringList { "Chosen" });
    }

    // The source starts out with "ts". A container named in the answer replaces it, while an empty
    // or missing one has to leave "ts" in place.
    void aSubscriptionLoadsAsItsResolvedAccount_data()
    {
        QTest::addColumn<QString>("streamType");
        QTest::addColumn<QString>("liveExtension");
        QTest::newRow("container given") << "m3u8"
                                         << "m3u8";
        // A QString made from "" is empty but not null, so this row sends the field; the QString()
        // of the next row is null and leaves it out.
        QTest::newRow("container empty") << ""
                                         << "ts";
        QTest::newRow("container missing") << QString() << "ts";
    }

    void aSubscriptionLoadsAsItsResolvedAccount()
    {
        QFETCH(QString, streamType);
        QFETCH(QString, liveExtension);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        // Ties the catalog to the resolved account: the stored subscription has no name or
        // password of its own to send.
        xtream.requireCredentials(accountUser, accountPassword);
        LoopbackTlsServer resolver;
        QVERIFY(resolver.listen());
        resolver.route(resolverPath, LoopbackServer::json(resolvedAnswer(xtream.baseUrl(), streamType)));
        useResolver(resolver);
        const QString name = QStringLiteral("Subscription ") + QTest::currentDataTag();
        writeSources({ subscriptionSource(name, QStringLiteral("KEY-1234")) });

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Resolving the key counts as one fetch, which keeps the cover up before any catalog
        // request exists. The tabs are there from the start too.
        QCOMPARE(access.pendingFetches(), 1);
        QVERIFY(access.coverShown());
        // The extra parentheses keep the preprocessor from taking the commas inside the braces for
        // further macro arguments.
        QCOMPARE(access.visibleTabs(), (QStringList { "Live TV", "Movies", "TV Shows" }));
        // Awaited before the pending count, so that the zero below belongs to the catalog and not
        // to some moment around the resolved key.
        QTRY_COMPARE(xtream.requestCount(), 6);
        QTRY_COMPARE(access.pendingFetches(), 0);

        QCOMPARE(resolver.requestCount(resolverPath), 1);
        QCOMPARE(resolver.requests().first().body, QByteArray(R"({"subscription_key":"KEY-1234"})"));
        verifyFixtureCatalogShown(access);

        // The resolved account fills url, username, password and container, while type, name and
        // key stay. Were the type to change to Xtream, the source would no longer be a
        // subscription.
        const SourceConfig& active = access.activeSource();
        QCOMPARE(active.type, SourceType::Strevia);
        QCOMPARE(active.name, name);
        QCOMPARE(active.subscriptionKey, QStringLiteral("KEY-1234"));
        QCOMPARE(active.url, xtream.baseUrl().toString());
        QCOMPARE(active.username, accountUser);
        QCOMPARE(active.password, accountPassword);
        QCOMPARE(active.liveExtension, liveExtension);

        // The same account must be in the settings as well, now with a load time in place of the 0
        // it was written with.
        const SourceConfig stored = storedSource(name);
        QCOMPARE(stored.type, SourceType::Strevia);
        QCOMPARE(stored.subscriptionKey, QStringLiteral("KEY-1234"));
        QCOMPARE(stored.url, xtream.baseUrl().toString());
        QCOMPARE(stored.username, accountUser);
        QCOMPARE(stored.password, accountPassword);
        QCOMPARE(stored.liveExtension, liveExtension);
        QVERIFY(stored.lastUpdated > 0);
    }

    // A fresh cache saves the six catalog requests but not the question to the resolver, since the
    // account itself is not part of the cached sections.
    void aSubscriptionIsResolvedAgainEvenWithAFreshCache()
    {
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        LoopbackTlsServer resolver;
        QVERIFY(resolver.listen());
        resolver.route(resolverPath, LoopbackServer::json(resolvedAnswer(xtream.baseUrl(), QStringLiteral("ts"))));
        useResolver(resolver);
        cacheSections(QStringLiteral("Fresh subscription"));
        writeSources({ subscriptionSource(
            QStringLiteral("Fresh subscription"), QStringLiteral("KEY-FRESH"), nowSeconds() - 60) });

        MainWindow window;
        MainWindowTestAccess access(window);
        QCOMPARE(access.pendingFetches(), 1);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(resolver.requestCount(resolverPath), 1);
        QCOMPARE(namesOf(access.items(Tab::Live)), QStringList { "Cached live" });
        // The window works with the resolved account in memory even though the catalog came from
        // the cache.
        QCOMPARE(access.activeSource().username, accountUser);
        QTest::qWait(50);
        QCOMPARE(xtream.requestCount(), 0);
        // Served from the cache: the resolved account is not stored.
        QVERIFY(storedSource(QStringLiteral("Fresh subscription")).url.isEmpty());
    }

    // An error answer and an unreachable server take different ways to the same dialog. The third
    // row adds a cache that would be good enough for an account, but is not shown when the key
    // cannot be resolved.
    void aFailedResolutionIsReportedAfterTheCoverIsGone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("freshCache");
        QTest::newRow("key refused") << "refused" << false;
        QTest::newRow("service unreachable") << "unreachable" << false;
        QTest::newRow("unreachable with a fresh cache") << "unreachable" << true;
    }

    void aFailedResolutionIsReportedAfterTheCoverIsGone()
    {
        QFETCH(QString, kind);
        QFETCH(bool, freshCache);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        LoopbackTlsServer resolver;
        QVERIFY(resolver.listen());
        resolver.route(
            resolverPath, LoopbackServer::json(R"({"status":"error","message":"This subscription has expired"})"));
        useResolver(resolver);
        // Closed only after useResolver() has stored the address, so the window asks at a port
        // where nobody listens any more.
        if (kind == QLatin1String("unreachable"))
            resolver.close();
        const QString name = QStringLiteral("Failing ") + QTest::currentDataTag();
        if (freshCache)
            cacheSections(name);
        const qint64 lastUpdated = freshCache ? nowSeconds() - 60 : 0;
        writeSources({ subscriptionSource(name, QStringLiteral("KEY-OLD"), lastUpdated) });

        // Set up before the window, so that it is in place when the dialog opens. It also notes
        // the pending count and the cover at that moment, which could not be told apart
        // afterwards.
        MessageBoxCatcher boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(boxes.seen.size(), 1);
        const MessageBoxCatcher::Seen box = boxes.seen.first();
        QCOMPARE(box.title, QStringLiteral("Strevia"));
        // The refusal is compared whole, as its ending is the resolver's own message. For the
        // unreachable server only the beginning is fixed, because the rest describes the network
        // error.
        if (kind == QLatin1String("refused"))
            QCOMPARE(box.text, QStringLiteral("Failed to load subscription: This subscription has expired"));
        else
            QVERIFY2(box.text.startsWith(QLatin1String("Failed to load subscription: Could not reach server: ")),
                qPrintable(box.text));
        QCOMPARE(box.pendingFetches, 0);
        QVERIFY(box.coverHidden);

        QVERIFY(access.items(Tab::Live).isEmpty());
        QVERIFY(access.items(Tab::Movies).isEmpty());
        QVERIFY(access.items(Tab::Series).isEmpty());
        QCOMPARE(xtream.requestCount(), 0);
        const SourceConfig stored = storedSource(name);
        QVERIFY(stored.url.isEmpty());
        // A failed attempt must not count as a load: the time stays at 0, or at the 60 seconds ago
        // of the cached row.
        QCOMPARE(stored.lastUpdated, lastUpdated);
    }

    // Switches to an account while the resolver's answer is held back. When the answer comes, it
    // lowers the pending count and does nothing else.
    void aResolutionForALeftSubscriptionIsOnlyCounted()
    {
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        LoopbackTlsServer resolver;
        QVERIFY(resolver.listen());
        ResponseGate gate;
        resolver.route(
            resolverPath, gate.hold(LoopbackServer::json(resolvedAnswer(xtream.baseUrl(), QStringLiteral("ts")))));
        useResolver(resolver);
        writeSources({ subscriptionSource(QStringLiteral("Slow subscription"), QStringLiteral("KEY-SLOW")),
            accountSource(QStringLiteral("Panel"), xtream.baseUrl(), accountUser, accountPassword) });

        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(resolver.requestCount(resolverPath), 1);
        access.choose(QStringLiteral("Panel"));
        // One held key plus six catalog fetches. After the catalog is in, the key alone remains.
        QCOMPARE(access.pendingFetches(), 7);
        QTRY_COMPARE(access.pendingFetches(), 1);

        gate.open();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QTest::qWait(50);
        // The late answer names this same panel, so loading it by mistake would bring the count to
        // 12. The wait above gives such requests time to arrive.
        QCOMPARE(xtream.requestCount(), 6);
        QCOMPARE(access.activeSource().name, QStringLiteral("Panel"));
        QCOMPARE(access.activeSource().type, SourceType::Xtream);
        QVERIFY(storedSource(QStringLiteral("Slow subscription")).url.isEmpty());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, in
// this same file.
MIROVO_TEST_GUI_MAIN(TestAccountLoading)
#include "tst_accountloading.moc"
