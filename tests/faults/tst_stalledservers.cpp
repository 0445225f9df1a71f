#include "faulttesting.h"
#include "testmain.h"

#include "providers/boundedreply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace FaultTesting;
using namespace std::chrono_literals;
using Response = LoopbackServer::Response;

namespace {

const QString resolverPath = QStringLiteral("/api/v1/subscription/credentials");

// Both limits shortened alike, as the real ones are alike, for every test but the one of the real
// length.
constexpr std::chrono::milliseconds shortLimit = 500ms;
const QString noHeadersReason = QStringLiteral("The server did not send the headers of its answer within 0.5 seconds");
const QString silenceReason = QStringLiteral("The server sent nothing for 0.5 seconds");

// A server's ways of keeping a request outstanding for ever, each with the reason the window
// gives when the limits end it. Before the headers are complete, silence and slow headers look
// alike, and the header deadline speaks for both.
void addStalls(const QByteArray& body)
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("reason");
    Response silent;
    silent.stall = true;
    QTest::newRow("silent") << silent << noHeadersReason;
    Response stopped;
    stopped.body = body;
    stopped.stallAfterBytes = body.size() / 2;
    QTest::newRow("stops in mid-body") << stopped << silenceReason;
    Response dripped;
    dripped.body = body;
    dripped.headerByteIntervalMs = 100;
    QTest::newRow("drips its headers") << dripped << noHeadersReason;
}

QByteArray resolvedAnswer(const QUrl& server)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("status"), QStringLiteral("success") },
                             { QStringLiteral("data"),
                                 QJsonObject { { QStringLiteral("server_url"), server.toString() },
                                     { QStringLiteral("username"), QStringLiteral("viewer") },
                                     { QStringLiteral("password"), QStringLiteral("pw") } } } })
        .toJson(QJsonDocument::Compact);
}

SourceConfig subscriptionSource(const QString& name)
{
    SourceConfig source;
    source.type = SourceType::Strevia;
    source.name = name;
    source.subscriptionKey = QStringLiteral("KEY-1");
    return source;
}

// A playlist on disk, whose load never waits for anything.
class LocalPlaylist {
public:
    LocalPlaylist() { writeFile(path(), playlistText(QStringLiteral("Local"), 2)); }
    QString path() const { return dir.filePath(QStringLiteral("local.m3u")); }
    SourceConfig source() const { return playlistSource(QStringLiteral("Local"), path()); }

private:
    QTemporaryDir dir;
};

// The window of a test, shown, with `stalled` as the active source beside the local playlist, and
// warning boxes watched from before it exists.
struct ShownWindow {
    explicit ShownWindow(const SourceConfig& stalled)
    {
        storeSources({ stalled, local.source() }, stalled.name);
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get()) && access->awaitFirstLoad();
    }

    bool coverShownAtFirst() const { return exposed && access->coverShown(); }

    LocalPlaylist local;
    MessageBoxWatch boxes;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    bool exposed = false;
};

// After the limits ended the stalled request: no cover, and the next source loads without one.
void verifyTheCoverIsGoneForGood(const MainWindowTestAccess& access)
{
    QVERIFY(!access.coverShown());
    access.choose(QStringLiteral("Local"));
    QTRY_COMPARE(access.pendingFetches(), 0);
    QVERIFY(!access.coverShown());
    QCOMPARE(channelNames(access), (QStringList { "Local 0", "Local 1" }));
}

} // namespace

// Servers that accept a catalog request and then keep it outstanding: silent from the start,
// silent in mid-body, or sending their headers a byte at a time. The limits end every such
// request like a network failure, with a reason of its own, and the "Loading..." cover goes.
class TestStalledServers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::wipe();
        BoundedReply::setTimeLimitsForTesting(shortLimit, shortLimit);
    }

    void cleanup() { BoundedReply::resetTimeLimitsForTesting(); }

    void playlistDownload_data() { addStalls(playlistText(QStringLiteral("Stalled"), 50)); }

    void playlistDownload()
    {
        QFETCH(Response, response);
        QFETCH(QString, reason);
        LoopbackServer http;
        QVERIFY(http.listen());
        http.route(QStringLiteral("/list.m3u"), response);
        const ShownWindow shown(playlistSource(QStringLiteral("Stalled"), http.baseUrl().toString() + "/list.m3u"));
        QVERIFY(shown.coverShownAtFirst());
        const MainWindowTestAccess& access = *shown.access;

        QTRY_COMPARE(shown.boxes.seen, QStringList { "Load Playlist: Failed to download playlist: " + reason + "." });
        QCOMPARE(access.pendingFetches(), 0);
        QVERIFY(access.networkManager()->findChildren<QNetworkReply*>().isEmpty());
        QVERIFY(channelNames(access).isEmpty());
        QVERIFY(!QFile::exists(cacheFile(QStringLiteral("Stalled"))));
        verifyTheCoverIsGoneForGood(access);
    }

    void accountSection_data() { addStalls(XtreamFixture::panelAnswer(QStringLiteral("get_vod_streams.json"))); }

    void accountSection()
    {
        QFETCH(Response, response);
        QFETCH(QString, reason);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        xtream.setResponse(QStringLiteral("get_vod_streams"), response);
        const ShownWindow shown(accountSource(QStringLiteral("Panel"), xtream.baseUrl()));
        QVERIFY(shown.coverShownAtFirst());
        const MainWindowTestAccess& access = *shown.access;

        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.failureLine(QStringLiteral("movie"))->text(),
            "Films could not be loaded: " + reason + ". Refresh to try again.");
        QVERIFY(shownSection(access, QStringLiteral("movie")).items.isEmpty());
        QVERIFY(!shownSection(access, QStringLiteral("live")).items.isEmpty());
        QVERIFY(shown.boxes.seen.isEmpty());
        verifyTheCoverIsGoneForGood(access);
    }

    void subscriptionResolver_data() { addStalls(resolvedAnswer(QUrl(QStringLiteral("http://127.0.0.1:9")))); }

    void subscriptionResolver()
    {
        QFETCH(Response, response);
        QFETCH(QString, reason);
        LoopbackTlsServer resolver;
        QVERIFY(resolver.listen());
        resolver.trustInTest();
        resolver.route(resolverPath, response);
        QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
            .setValue(QStringLiteral("streviaBaseUrl"), resolver.baseUrl().toString());
        const ShownWindow shown(subscriptionSource(QStringLiteral("Subscription")));
        QVERIFY(shown.coverShownAtFirst());
        const MainWindowTestAccess& access = *shown.access;

        QTRY_COMPARE(shown.boxes.seen,
            QStringList { "Strevia: Failed to load subscription: Could not reach server: " + reason });
        QCOMPARE(access.pendingFetches(), 0);
        verifyTheCoverIsGoneForGood(access);
    }

    // The header deadline at its real length, against headers that would take minutes.
    void headersDrippedPastTheRealDeadline()
    {
        BoundedReply::resetTimeLimitsForTesting();
        LoopbackServer http;
        QVERIFY(http.listen());
        Response dripped;
        dripped.body = playlistText(QStringLiteral("Dripped"), 3);
        dripped.headerByteIntervalMs = 1000;
        http.route(QStringLiteral("/list.m3u"), dripped);
        const ShownWindow shown(playlistSource(QStringLiteral("Dripped"), http.baseUrl().toString() + "/list.m3u"));
        QVERIFY(shown.coverShownAtFirst());
        const MainWindowTestAccess& access = *shown.access;

        QTRY_VERIFY_WITH_TIMEOUT(!shown.boxes.seen.isEmpty(), 60000);
        QCOMPARE(shown.boxes.seen,
            QStringList { "Load Playlist: Failed to download playlist: The server did not send the headers of its "
                          "answer within 30 seconds." });
        QCOMPARE(access.pendingFetches(), 0);
        verifyTheCoverIsGoneForGood(access);
    }
};

MIROVO_TEST_GUI_MAIN(TestStalledServers)
#include "tst_stalledservers.moc"
