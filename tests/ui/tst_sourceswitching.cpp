/*
 * Checks which source the window shows at startup and after a switch, when it fetches that source
 * again, and how long the loading cover stays up. Sources and cache are written before the window
 * is built, since startup reads them. Loopback servers count the requests, and gates hold answers
 * back so that several loads overlap in a known order. FirstPaint records the window's state at
 * its first paint event, which shows whether loading began too early.
 */
#include "catalogloadtesting.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include <QDialog>

namespace {

// One arg() call fills both places marked %1, so "News" gives a channel "News" with the address
// ending in /News.ts. The .invalid host is reserved and never resolves.
QByteArray playlistNamed(const QString& channel)
{
    return QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"Group\",%1\nhttp://media.example.invalid/%1.ts\n")
        .arg(channel)
        .toUtf8();
}

// A playlist server with one route per source name; the path is "/<name>.m3u".
struct PlaylistServer {
    LoopbackServer http;

    PlaylistServer() { http.listen(); }

    // With a gate the answer is held until the test opens it, which keeps the load pending;
    // without one the server answers at once.
    QString serve(const QString& name, const ResponseGate* gate = nullptr)
    {
        const QString path = QLatin1Char('/') + name + QStringLiteral(".m3u");
        LoopbackServer::Response response;
        response.body = playlistNamed(name);
        http.route(path, gate != nullptr ? gate->hold(response) : response);
        return http.baseUrl().toString() + path;
    }

    int requests(const QString& name) const { return http.requestCount(QLatin1Char('/') + name + ".m3u"); }
};

// Notes what the window looked like when it was first painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(MainWindow& window)
        : access(window)
    {
        // An event filter sees each event before the window does, so the recorded state is the one
        // from before the first painting.
        window.installEventFilter(this);
    }

    bool painted = false;
    bool coverUp = false;
    QString activeSource;

protected:
    // Only the first paint is recorded, as later ones would overwrite the state with that of a
    // running or finished load. Returning false passes each event on, so the window still paints
    // itself.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            coverUp = access.pendingFetches() > 0 && !access.loadingOverlay()->isHidden();
            activeSource = access.activeSource().name;
        }
        return false;
    }

private:
    // Refers to the watched window, so a FirstPaint is declared after its window and is destroyed
    // before it.
    MainWindowTestAccess access;
};

} // namespace

// Which source the window shows, when it reloads it, and the cover over the tabs while it does.
class TestSourceSwitching : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::wipe(); }

    void startupLoadsTheLastActiveSourceOnce_data()
    {
        QTest::addColumn<QString>("lastActive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored as last active") << "Second"
                                               << "Second";
        // Stored names are matched exactly: "second" does not find "Second" and startup falls back
        // to the first source, as it does for a name that is gone.
        QTest::newRow("other letter case") << "second"
                                           << "First";
        QTest::newRow("no longer stored") << "Gone"
                                          << "First";
        QTest::newRow("none stored") << ""
                                     << "First";
    }

    void startupLoadsTheLastActiveSourceOnce()
    {
        QFETCH(QString, lastActive);
        QFETCH(QString, expected);
        PlaylistServer server;
        const QStringList names { "First", "Second", "Third" };
        QList<SourceConfig> sources;
        for (const QString& name : names)
            sources << playlistSource(name, server.serve(name));
        writeSources(sources, lastActive);

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(access.awaitFirstLoad());

        QStringList listed;
        for (int i = 0; i < access.sourceCombo()->count(); ++i) {
            // Each entry carries the source name as its data too, and the two must agree.
            QCOMPARE(access.sourceCombo()->itemData(i).toString(), access.sourceCombo()->itemText(i));
            listed << access.sourceCombo()->itemText(i);
        }
        QCOMPARE(listed, names);
        QCOMPARE(access.sourceCombo()->currentText(), expected);
        QCOMPARE(access.activeSource().name, expected);
        QTRY_COMPARE(access.items(Tab::Channels).size(), 1);
        QCOMPARE(access.items(Tab::Channels).first().name, expected);
        // The fallback is written back: after a start with "Gone", the setting reads "First".
        QCOMPARE(readSetting(QStringLiteral("lastActiveSource")), expected);
        QTest::qWait(100);
        // Counts the requests for all three playlists together, so it catches both a second load
        // of the shown source and a load of one that is not shown.
        QCOMPARE(server.http.requestCount(), 1);
        QCOMPARE(server.requests(expected), 1);
    }

    // The window comes up at once, under its cover: nothing is read or fetched before its first
    // paint, whatever the cache holds.
    void theFirstLoadWaitsForTheFirstPaint_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("from the network") << false;
        QTest::newRow("from the cache") << true;
    }

    void theFirstLoadWaitsForTheFirstPaint()
    {
        QFETCH(bool, cached);
        PlaylistServer server;
        bool paintedAtRequest = false;
        FirstPaint* watch = nullptr;
        // Connected before the window exists, so a request made during construction is noticed
        // too. `watch` is still null then, and the request counts as one before the first paint.
        connect(&server.http, &LoopbackServer::requestReceived, this,
            [&] { paintedAtRequest = watch != nullptr && watch->painted; });
        if (cached)
            CatalogCache::savePlaylist(QStringLiteral("Home"), QStringLiteral("channel"), "#EXTINF:-1,A\nhttp://a/\n");
        // A time of now makes the cached playlist fresh enough to be used, while 0 leads to a
        // fetch from the network.
        writeSources({ playlistSource(
            QStringLiteral("Home"), server.serve(QStringLiteral("Home")), cached ? nowSeconds() : 0) });

        MainWindow window;
        MainWindowTestAccess access(window);
        FirstPaint firstPaint(window);
        watch = &firstPaint;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(firstPaint.painted);
        QVERIFY(firstPaint.coverUp);
        // At the first paint the cover is already up but no source has been made active yet, so
        // the load itself has not begun.
        QVERIFY(firstPaint.activeSource.isEmpty());
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.items(Tab::Channels).size(), 1);
        QCOMPARE(server.requests(QStringLiteral("Home")), cached ? 0 : 1);
        // The cached row makes no request, so the flag keeps its initial false; in the network row
        // the request must come after the paint.
        QCOMPARE(paintedAtRequest, !cached);
    }

    void withoutSourcesTheAddDialogOpensOverTheShownWindow()
    {
        // Queued, not opened inside the constructor.
        MainWindow window;
        MainWindowTestAccess access(window);
        QCOMPARE(access.sourceCombo()->count(), 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(access.activeSource().name.isEmpty());

        // Nothing to refresh yet.
        access.refreshActiveSource();
        // With no source, neither a manual nor an automatic refresh may start a fetch or open a
        // load that never ends.
        access.checkAutoRefresh();
        QCOMPARE(access.pendingFetches(), 0);
        QVERIFY(readSetting(QStringLiteral("lastActiveSource")).isEmpty());

        // The dialog runs its own event loop: close it from a timer inside that loop.
        QString dialogTitle;
        bool windowShownUnderDialog = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, &closer, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The timer keeps firing every 20 ms, and ticks before the dialog is visible do
            // nothing. The title and the window's visibility are read before reject(), which ends
            // the dialog.
            if (dialog == nullptr || !dialog->isVisible())
                return;
            dialogTitle = dialog->windowTitle();
            windowShownUnderDialog = window.isVisible();
            dialog->reject();
        });
        closer.start(20);

        window.show();
        QTRY_COMPARE(dialogTitle, QStringLiteral("Add Source"));
        QVERIFY(windowShownUnderDialog);
        QCOMPARE(access.sourceCombo()->count(), 0);
    }

    // Switches from a playlist to an account and back. Each switch has to show the tabs of the new
    // type, go back to the first page, clear the searches and drop the items of the other type.
    void eachTypeShowsItsOwnTabsAfterAReset()
    {
        PlaylistServer playlists;
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        writeSources({ playlistSource(QStringLiteral("Playlist"), playlists.serve(QStringLiteral("Playlist"))),
            accountSource(
                QStringLiteral("Account"), xtream.baseUrl(), QStringLiteral("user"), QStringLiteral("pass")) });
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(access.visibleTabs(), QStringList { "Channels" });
        QCOMPARE(access.tabWidget()->currentIndex(), access.widgets(Tab::Channels).tabIndex);
        QTRY_COMPARE(access.pendingFetches(), 0);

        // Leave every tab on its entries page with a search typed, as a user might.
        for (Tab tab : MainWindowTestAccess::allTabs)
            access.widgets(tab).stack->setCurrentIndex(1);
        // Hidden tabs get a search text too, so the reset is checked for tabs the user could not
        // see before the switch.
        for (Tab tab : MainWindowTestAccess::allTabs)
            access.widgets(tab).search->setText(QStringLiteral("zzz"));

        access.choose(QStringLiteral("Account"));
        QCOMPARE(access.visibleTabs(), (QStringList { "Live TV", "Movies", "TV Shows" }));
        QCOMPARE(access.tabWidget()->currentIndex(), access.widgets(Tab::Live).tabIndex);
        for (Tab tab : MainWindowTestAccess::allTabs)
            QCOMPARE(access.widgets(tab).stack->currentIndex(), 0);
        for (Tab tab : MainWindowTestAccess::allTabs)
            QVERIFY(access.widgets(tab).search->text().isEmpty());
        // Compared without waiting: the old channels must be gone as soon as the source changes,
        // not when the new catalog arrives.
        QVERIFY(access.items(Tab::Channels).isEmpty());
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(!access.items(Tab::Live).isEmpty());

        access.choose(QStringLiteral("Playlist"));
        QCOMPARE(access.visibleTabs(), QStringList { "Channels" });
        QCOMPARE(access.tabWidget()->currentIndex(), access.widgets(Tab::Channels).tabIndex);
        QVERIFY(access.items(Tab::Live).isEmpty());
        QVERIFY(access.items(Tab::Movies).isEmpty());
        QVERIFY(access.items(Tab::Series).isEmpty());
    }

    void automaticRefreshAfterTwentyFourHours_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("refreshed");
        // The limit itself counts as due: 86340 seconds is too young, 86400 is refreshed.
        QTest::newRow("a minute short of a day") << qint64(86400 - 60) << false;
        QTest::newRow("exactly a day") << qint64(86400) << true;
        QTest::newRow("a week") << qint64(7 * 86400) << true;
    }

    void automaticRefreshAfterTwentyFourHours()
    {
        QFETCH(qint64, age);
        QFETCH(bool, refreshed);
        PlaylistServer server;
        writeSources({ playlistSource(QStringLiteral("News"), server.serve(QStringLiteral("News"))) });
        MainWindow window;
        MainWindowTestAccess access(window);
        // 1800000 ms is half an hour, so a source that has reached the limit is noticed at most
        // about that much later.
        QCOMPARE(access.autoRefreshTimer()->interval(), 1800000);
        QVERIFY(access.autoRefreshTimer()->isActive());
        QVERIFY(!access.autoRefreshTimer()->isSingleShot());
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(server.requests(QStringLiteral("News")), 1);

        // Sets the age on the active source directly and calls the check by hand, so the test
        // waits neither for a day nor for the timer.
        access.activeSource().lastUpdated = nowSeconds() - age;
        access.checkAutoRefresh();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(server.requests(QStringLiteral("News")), refreshed ? 2 : 1);
    }

    // Starts three loads without letting one finish. Requests of a source that was left still
    // count as pending, so the cover may only go when the last of them has reported.
    void coverStaysUntilEveryRequestOfEveryLoadHasReported()
    {
        PlaylistServer playlists;
        ResponseGate playlistGate;
        XtreamFixture first;
        XtreamFixture second;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        first.holdCatalog();
        second.holdCatalog();
        // A channel that only the second account has, so the Live tab shows whose answer it holds.
        second.setAnswer(
            QStringLiteral("get_live_streams"), R"([{"name":"Only Second","stream_id":7,"category_id":"1"}])");
        writeSources(
            { playlistSource(QStringLiteral("Playlist"), playlists.serve(QStringLiteral("Playlist"), &playlistGate)),
                accountSource(QStringLiteral("First"), first.baseUrl(), QStringLiteral("u"), QStringLiteral("p")),
                accountSource(QStringLiteral("Second"), second.baseUrl(), QStringLiteral("u"), QStringLiteral("p")) });
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(access.awaitFirstLoad());
        QCOMPARE(access.pendingFetches(), 1);
        QVERIFY(access.coverShown());

        access.choose(QStringLiteral("First"));
        // An account load makes six requests: 1 for the playlist plus 6 gives 7, and the second
        // account brings it to 13.
        QCOMPARE(access.pendingFetches(), 7);
        access.choose(QStringLiteral("Second"));
        QCOMPARE(access.pendingFetches(), 13);
        // All twelve catalog requests have reached the servers and are held there, so the order of
        // the answers is now up to the test.
        QTRY_COMPARE(first.catalogRequestCount() + second.catalogRequestCount(), 12);

        second.releaseAll();
        QTRY_COMPARE(access.pendingFetches(), 7);
        QVERIFY(access.coverShown());
        // The chosen account's items appear although seven older requests are still open.
        QCOMPARE(namesOf(access.items(Tab::Live)), QStringList { "Only Second" });

        first.releaseAll();
        QTRY_COMPARE(access.pendingFetches(), 1);
        QVERIFY(access.coverShown());
        // The late answers of "First" bring the count from 7 to 1, but they neither replace the
        // items on show nor enter the cache.
        QCOMPARE(namesOf(access.items(Tab::Live)), QStringList { "Only Second" });
        QVERIFY(!cachedSection(QStringLiteral("First"), QStringLiteral("live")));

        playlistGate.open();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());
        // The playlist was left while its answer was held, so its channel must not turn up under
        // the account now shown.
        QVERIFY(access.items(Tab::Channels).isEmpty());
        QVERIFY(!cachedSection(QStringLiteral("Playlist"), QStringLiteral("channel")));
        QCOMPARE(access.activeSource().name, QStringLiteral("Second"));
    }
};

MIROVO_TEST_GUI_MAIN(TestSourceSwitching)
#include "tst_sourceswitching.moc"
