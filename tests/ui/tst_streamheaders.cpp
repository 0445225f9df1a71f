/*
 * Plays playlist entries whose stream the loopback server hands out only to requests with the
 * right user agent and referrer, once for each way of naming them, and then checks that engine
 * options in a playlist leave no files behind. One server with its guarded route lasts for the
 * whole run. Each test passes a playlist to startWith(), which serves it and opens a window, and
 * then starts the only channel with playOnlyChannel(). The route counts its refusals in a member
 * that init() sets back to zero, so the count belongs to the running test alone.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "playertesting.h"
#include "testenv.h"
#include "testmain.h"
#include "testmedia.h"

#include "player/vlcplayer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;

const QByteArray wantedAgent = "Guarded/2.0 (X11; Linux)";
const QByteArray wantedReferrer = "http://portal.example.invalid/watch";

} // namespace

// A playlist's entries tell the player how to ask for their streams, and the real window asks so:
// a server that refuses other requests plays. The engine options a playlist may also name never
// reach the engine.
class TestStreamHeaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void guardedStreamPlays_data();
    void guardedStreamPlays();
    void engineOptionsOfAPlaylistWriteNothing();

private:
    void startWith(const QByteArray& playlist, const QString& sourceAgent = QString());
    void playOnlyChannel();

    LoopbackServer* server = nullptr;
    std::unique_ptr<MainWindow> window;
    QByteArray film;
    QString guardedUrl;
    // Requests for the guarded stream answered with 403 since the last init().
    int refused = 0;
};

void TestStreamHeaders::initTestCase()
{
    QFile file(TestMedia::film());
    QVERIFY(file.open(QIODevice::ReadOnly));
    film = file.readAll();
    server = new LoopbackServer(this);
    QVERIFY(server->listen());
    guardedUrl = server->baseUrl().toString() + QStringLiteral("/guarded.mp4");
    // Both headers must match byte for byte, and one wrong value is enough for a refusal. HTTP
    // spells the header "referer", while the playlist options say "referrer".
    server->route(QStringLiteral("/guarded.mp4"), [this](const LoopbackServer::Request& request) {
        LoopbackServer::Response response;
        if (request.headers.value("user-agent") != wantedAgent || request.headers.value("referer") != wantedReferrer) {
            ++refused;
            response.status = 403;
            return response;
        }
        response.headers = { { "Content-Type", "video/mp4" } };
        response.body = film;
        return response;
    });
}

void TestStreamHeaders::init()
{
    TestEnv::wipe();
    refused = 0;
}

void TestStreamHeaders::cleanup()
{
    // There is no window when a test fails before startWith() has built one.
    if (window != nullptr)
        MainWindowTestAccess(*window).stopPlayback();
    window.reset();
}

// The playlist must hold exactly one entry, as the wait at the end is for a channel count of 1. It
// is served before the window is built, because the window loads it on starting.
void TestStreamHeaders::startWith(const QByteArray& playlist, const QString& sourceAgent)
{
    PlayerTesting::serveStartPlaylist(*server, playlist, sourceAgent);
    window = std::make_unique<MainWindow>();
    window->move(200, 150);
    PlayerTesting::showActive(window.get());
    QTRY_COMPARE(MainWindowTestAccess(*window).items(Tab::Channels).size(), 1);
}

void TestStreamHeaders::playOnlyChannel()
{
    MainWindowTestAccess access(*window);
    access.filter(Tab::Channels);
    access.activateRow(Tab::Channels, 0);
}

void TestStreamHeaders::guardedStreamPlays_data()
{
    QTest::addColumn<QByteArray>("playlist");
    QTest::addColumn<QString>("sourceAgent");
    // Qt Test runs data functions after initTestCase(), so the server's address is already known
    // here.
    const QByteArray url = guardedUrl.toUtf8();
    const QByteArray entry = "#EXTINF:-1 group-title=\"Guarded\",Guarded\n";
    // The suffix is percent-encoded: "Guarded/2.0%20(X11;%20Linux)" has to reach the server as
    // "Guarded/2.0 (X11; Linux)".
    QTest::newRow("pipe suffix") << "#EXTM3U\n" + entry + url
            + "|User-Agent=Guarded/2.0%20(X11;%20Linux)&Referer=" + wantedReferrer
            + '\n' << QString();
    // This row ends its lines with CRLF. A carriage return left on a value would make the header
    // differ from the wanted one and bring a refusal.
    QTest::newRow("#EXTVLCOPT lines") << "#EXTM3U\r\n" + entry + "#EXTVLCOPT:http-user-agent=" + wantedAgent
            + "\r\n#EXTVLCOPT:http-referrer=" + wantedReferrer + "\r\n" + url
            + "\r\n" << QString();
    QTest::newRow("#EXTINF attributes") << "#EXTM3U\n#EXTINF:-1 http-user-agent=\"" + wantedAgent
            + "\" http-referrer=\"" + wantedReferrer + "\",Guarded\n" + url
            + '\n' << QString();
    QTest::newRow("playlist defaults") << "#EXTM3U user-agent=\"" + wantedAgent + "\" referrer=\"" + wantedReferrer
            + "\"\n" + entry + url
            + '\n' << QString();
    // Only the source's setting names the user agent; the entry still gives its referrer.
    QTest::newRow("source setting") << "#EXTM3U\n" + entry + "#EXTVLCOPT:http-referrer=" + wantedReferrer + '\n' + url
            + '\n' << QString::fromUtf8(wantedAgent);
}

void TestStreamHeaders::guardedStreamPlays()
{
    QFETCH(QByteArray, playlist);
    QFETCH(QString, sourceAgent);
    startWith(playlist, sourceAgent);
    MainWindowTestAccess access(*window);
    // The address must come out bare; in the "pipe suffix" row, everything from the "|" on has to
    // be gone.
    QCOMPARE(access.items(Tab::Channels).first().streamUrl, guardedUrl);
    playOnlyChannel();
    PlayerTesting::waitForPositionReports(access.player(), 3);
    // Playing is not enough: a first request without the headers, refused and then repeated
    // correctly, would still fail here. The request count below shows that the stream did come
    // from the guarded route.
    QCOMPARE(refused, 0);
    QVERIFY(server->requestCount(QStringLiteral("/guarded.mp4")) > 0);
}

// The engine trusts the options it is given per stream, and some of these write where they say.
void TestStreamHeaders::engineOptionsOfAPlaylistWriteNothing()
{
    const QString folder = TestEnv::root() + QStringLiteral("/written");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray target = folder.toUtf8();
    // The entry also names the right user agent and referrer, so the stream really plays. If it
    // were refused, the empty folder would prove nothing about the options.
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1,Writer\n#EXTVLCOPT:sout=#std{access=file,mux=ts,dst=" + target
        + "/sout.ts}\n#EXTVLCOPT:sout-keep\n#EXTVLCOPT:input-record-path=" + target
        + "\n#EXTVLCOPT:record-file=" + target + "/record.ts\n#EXTVLCOPT:demux-dump-file=" + target
        + "/dump.bin\n#EXTVLCOPT:demux=dump\n#EXTVLCOPT:http-user-agent=" + wantedAgent
        + "\n#EXTVLCOPT:http-referrer=" + wantedReferrer + '\n' + guardedUrl.toUtf8() + '\n';
    startWith(playlist);
    MainWindowTestAccess access(*window);
    playOnlyChannel();
    PlayerTesting::waitForPositionReports(access.player(), 3);
    // Playback ends before the folder is read, so that a file written only on stopping would be
    // found too.
    access.stopPlayback();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

MIROVO_TEST_GUI_MAIN(TestStreamHeaders)
#include "tst_streamheaders.moc"
