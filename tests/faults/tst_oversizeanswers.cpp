/*
 * Runs the real main window against loopback servers whose answers exceed the limit on catalog
 * downloads, then checks what the window shows. Each test prepares its server and stores a source
 * pointing to it before it builds the window, which starts loading without further input. The
 * limit and the subscription service's address reach the program through QSettings, so they are
 * written before the window as well. Tests then wait for a recorded message box or for the count
 * of pending fetches to reach zero, and compare exact texts.
 */
#include "faulttesting.h"
#include "testmain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

using namespace FaultTesting;
using Response = LoopbackServer::Response;

namespace {

// The 64-bit type matters: 2048 * mebibyte is 2147483648, one more than a 32-bit int can hold.
constexpr qint64 mebibyte = 1024 * 1024;

void setCatalogBound(int mebibytes)
{
    QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
        .setValue(QStringLiteral("maxCatalogAnswerMiB"), mebibytes);
}

// A playlist of at least `bytes` bytes.
QByteArray playlistOfAtLeast(qint64 bytes)
{
    const QByteArray entry = "#EXTINF:-1 group-title=\"Big\",Big channel\nhttp://127.0.0.1:9/big.ts\n";
    // The division rounds down, so one more entry makes up the rest. For 2 MiB + 1, 2097153 / 67
    // gives 31300, so 31301 entries and the 8-byte header make 2097175 bytes: just over 2 MiB and
    // well within 3 MiB.
    return "#EXTM3U\n" + entry.repeated(int(bytes / entry.size() + 1));
}

Response unannounced(Response response)
{
    // Without a Content-Length the client cannot refuse the answer by its headers; it has to count
    // the bytes as they arrive.
    response.sendContentLength = false;
    return response;
}

Response bodyOf(const QByteArray& body)
{
    Response response;
    response.body = body;
    return response;
}

} // namespace

// Catalog answers larger than anything a catalog needs, up to a playlist without an end: the
// download stops at the bound (512 MiB, or what the settings say), the usual error path says so,
// and nothing of the answer is shown or cached.
class TestOversizeAnswers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too, so a test stores its bound and sources only
    // after the wipe.
    void init() { TestEnv::wipe(); }

    // The real bound against 2 GiB sent without a length.
    void aPlaylistWithoutAnEnd()
    {
        LoopbackServer http;
        QVERIFY(http.listen());
        http.route(QStringLiteral("/endless.m3u"),
            LoopbackServer::unendingBody(
                "#EXTINF:-1 group-title=\"Endless\",Endless\nhttp://127.0.0.1:9/endless.ts\n", 2048 * mebibyte));
        storeSources({ playlistSource(QStringLiteral("Endless"), http.baseUrl().toString() + "/endless.m3u") },
            QStringLiteral("Endless"));
        // Created before the window, so that a box opened early in the load is recorded too.
        MessageBoxWatch boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // More than 512 MiB has to arrive before the bound is reached, hence a wait far beyond the
        // default five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 120000);
        QCOMPARE(boxes.seen,
            QStringList { "Load Playlist: Failed to download playlist: The playlist is larger than 512 MiB." });
        QCOMPARE(access.pendingFetches(), 0);
        QVERIFY(!access.coverShown());
        // Replies are children of their manager, so an empty list means the stopped download's
        // reply has been deleted too.
        QVERIFY(access.networkManager()->findChildren<QNetworkReply*>().isEmpty());
        QVERIFY(channelNames(access).isEmpty());
        QVERIFY(!QFile::exists(cacheFile(QStringLiteral("Endless"))));
    }

    void thePlaylistBoundFollowsTheSettings_data()
    {
        QTest::addColumn<int>("boundMiB");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("box");
        const QByteArray overTwo = playlistOfAtLeast(2 * mebibyte + 1);
        QTest::newRow("beyond 2 MiB, announced") << 2 << bodyOf(overTwo) << "The playlist is larger than 2 MiB.";
        QTest::newRow("beyond 2 MiB, not announced")
            << 2 << unannounced(bodyOf(overTwo)) << "The playlist is larger than 2 MiB.";
        // The same body passes under a higher bound, so its size alone made the other rows fail.
        // An empty box text means the list must load.
        QTest::newRow("the same within 3 MiB") << 3 << unannounced(bodyOf(overTwo)) << QString();
    }

    void thePlaylistBoundFollowsTheSettings()
    {
        QFETCH(int, boundMiB);
        QFETCH(Response, response);
        QFETCH(QString, box);
        setCatalogBound(boundMiB);
        LoopbackServer http;
        QVERIFY(http.listen());
        http.route(QStringLiteral("/list.m3u"), response);
        storeSources(
            { playlistSource(QStringLiteral("Big"), http.baseUrl().toString() + "/list.m3u") }, QStringLiteral("Big"));
        MessageBoxWatch boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(access.pendingFetches(), 0);
        if (box.isEmpty()) {
            QVERIFY(!channelNames(access).isEmpty());
            QVERIFY(boxes.seen.isEmpty());
            return;
        }
        QTRY_COMPARE(boxes.seen, QStringList { "Load Playlist: Failed to download playlist: " + box });
        QVERIFY(channelNames(access).isEmpty());
    }

    // An account's answer beyond the bound leaves its section's line; the other sections load.
    void anAccountAnswerBeyondTheBound()
    {
        setCatalogBound(1);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        const QByteArray answer = liveStreamsAnswer(QStringLiteral("Big"), 20000);
        // Checks the test's own data: an answer within the bound would prove nothing.
        QVERIFY(answer.size() > mebibyte);
        xtream.setAnswer(QStringLiteral("get_live_streams"), answer);
        storeSources({ accountSource(QStringLiteral("Panel"), xtream.baseUrl()) }, QStringLiteral("Panel"));
        MessageBoxWatch boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.failureLine(QStringLiteral("live"))->text(),
            QStringLiteral("Live channels could not be loaded: The server's answer is larger than 1 MiB. Refresh to "
                           "try again."));
        QVERIFY(shownSection(access, QStringLiteral("live")).items.isEmpty());
        QVERIFY(!shownSection(access, QStringLiteral("movie")).items.isEmpty());
        QVERIFY(access.failureLine(QStringLiteral("movie"))->isHidden());
        // For an account the failure is told in the section's line only, without a box.
        QVERIFY(boxes.seen.isEmpty());
    }

    void aSubscriptionAnswerBeyondTheBound()
    {
        setCatalogBound(1);
        LoopbackTlsServer resolver;
        QVERIFY(resolver.listen());
        resolver.trustInTest();
        // One byte over the bound, and only spaces: with no JSON value to read, a parse error
        // would give another text than the one compared below.
        resolver.route(
            QStringLiteral("/api/v1/subscription/credentials"), LoopbackServer::json(QByteArray(mebibyte + 1, ' ')));
        QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
            .setValue(QStringLiteral("streviaBaseUrl"), resolver.baseUrl().toString());
        SourceConfig subscription;
        subscription.type = SourceType::Strevia;
        subscription.name = QStringLiteral("Subscription");
        subscription.subscriptionKey = QStringLiteral("KEY-1");
        storeSources({ subscription }, subscription.name);
        MessageBoxWatch boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(boxes.seen,
            QStringList {
                "Strevia: Failed to load subscription: The subscription service's answer is larger than 1 MiB" });
        QCOMPARE(access.pendingFetches(), 0);
    }
};

MIROVO_TEST_GUI_MAIN(TestOversizeAnswers)
#include "tst_oversizeanswers.moc"
