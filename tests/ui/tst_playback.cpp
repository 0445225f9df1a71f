/*
 * Plays streams from a loopback server through the real window and libVLC, and checks addresses,
 * labels, reconnects and error dialogs. One window, server and live feed are set up in
 * initTestCase and shared by all tests, so each test selects its source first and cleanup returns
 * the player to idle. Error dialogs block the code that opened them, so a timer calls
 * answerDialogs, which records each dialog in seen and presses the next button named in answers.
 * Tests therefore fill answers before they provoke a failure and read seen afterwards.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "playertesting.h"
#include "stderrcapture.h"
#include "testenv.h"
#include "testmain.h"
#include "testmedia.h"

#include "player/vlcplayer.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

using Tab = MainWindowTestAccess::Tab;

using PlayerTesting::playbackTimeoutMs;
using PlayerTesting::serveStartPlaylist;
using PlayerTesting::showActive;

const QString accountUser = QStringLiteral("viewer");
const QString accountPassword = QStringLiteral("pa55");
const QString liveName = QStringLiteral("Test Live");
const QString liveId = QStringLiteral("7");
const QString filmName = QStringLiteral("Test Film");
// The film "403" plays only for this user agent and referrer.
const QByteArray filmAgent = "FilmAgent/2.0";
// The failure rows send this referrer too, so for film 403 the user agent is the only thing that
// differs from the playing case.
const QByteArray filmReferrer = "http://portal.example/watch";

// Generous: the player notices a dropped live stream only after playing out its buffer.
constexpr int reconnectTimeoutMs = 20000;

// Used both for the routes on the server and for the addresses the tests expect, so the two cannot
// drift apart. The arguments are filled in together, so a percent sign inside one of them is not
// taken for another placeholder.
QString accountPath(const QString& kind, const QString& id, const QString& extension)
{
    return QStringLiteral("/%1/%2/%3/%4.%5").arg(kind, accountUser, accountPassword, id, extension);
}

// Leaves the stream address empty. That suits account entries, whose address is built from the
// source; playlist entries need streamUrl set by the caller.
MediaItem entry(MediaType type, const QString& id, const QString& name)
{
    MediaItem item;
    item.type = type;
    item.id = id;
    item.name = name;
    return item;
}

// The active source as the loaders leave it; an account's streams come from `server`.
SourceConfig sourceOf(SourceType type, const QUrl& server, const QString& liveExtension = QStringLiteral("ts"))
{
    SourceConfig source;
    source.type = type;
    source.name = QStringLiteral("Source %1").arg(int(type));
    source.liveExtension = liveExtension;
    // A playlist source gets neither address nor credentials here, so its entries can play only
    // from their own streamUrl.
    if (isAccountSource(type)) {
        source.url = server.toString();
        source.username = accountUser;
        source.password = accountPassword;
    }
    return source;
}

// What the test saw of one error dialog while it was open.
struct SeenDialog {
    QString title;
    QString text;
    QStringList buttons;
    bool chromeVisible = false;
    bool playbackActive = true;
    // Counts the visible boxes including this one, so 1 means that no other dialog was open.
    int openDialogs = 0;
    // Taken while the dialog is open, so a later higher count shows that the server was asked
    // again.
    int requestsSoFar = 0;
};

// A box counts only while it is visible, so an answered one drops out as soon as it hides, even if
// it has not been deleted yet.
QList<QMessageBox*> visibleMessageBoxes()
{
    QList<QMessageBox*> boxes;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Button texts may carry a mnemonic marker: "&Retry" becomes "Retry", which is how the tests spell
// it. The parameter is a copy because remove changes the string in place.
QString plainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

// State left behind by one test meets the next, since the window is not rebuilt between them. That
// covers the selected source, the player and the scripted live channel, so a test sets those it
// depends on.
class TestPlayback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void streamAddressFollowsEntryAndSource_data();
    void streamAddressFollowsEntryAndSource();
    void stoppingReturnsToIdle();
    void liveChannelReconnectsWithGrowingDelays();
    void startFailureKeepsTheChromeAndOffersRetry();
    void filmStoppingHalfWayEndsInErrorDialog();
    void twoQuickFailuresShowOneDialog();
    void failedStreamSaysWhatItsServerAnswered_data();
    void failedStreamSaysWhatItsServerAnswered();
    void filmForItsUserAgentPlays();

private:
    void answerDialogs();
    void waitForProgress();
    void expectReconnectAttempt(int attempt, int delayMs);

    LoopbackServer server;
    // Built on the server above, and destroyed before it because it is declared later.
    std::unique_ptr<TestMedia::LiveFeed> feed;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    QTimer dialogWatcher;
    // Button texts to press in the next error dialogs, in order. A dialog runs its own event loop
    // inside the code under test, so what the test wants to see of the window while it is open is
    // taken here; each dialog lingers a little so that whatever else arrives meanwhile meets it open.
    QStringList answers;
    int lingerMs = 200;
    QList<SeenDialog> seen;
    // Kept for the whole run, unlike seen. A guarded pointer turns null when its box is deleted,
    // so a later box at the same memory address is not mistaken for one already handled.
    QList<QPointer<QMessageBox>> handled;
    // Counts requests to the account's live address, refused ones included, but not those for the
    // feed it redirects to.
    int liveRequests = 0;
    // Read at each request, so changing it takes effect on the next connection attempt without a
    // new route.
    bool liveFailing = false;
};

void TestPlayback::initTestCase()
{
    // Read once per process: switched on before anything asks.
    qputenv("MIROVO_NET_DEBUG", "1");
    QVERIFY(server.listen());
    feed = std::make_unique<TestMedia::LiveFeed>(server, QStringLiteral("/feed.ts"));
    // The account's live channel answers as the test scripts it, and otherwise hands over to the feed.
    server.route(accountPath(QStringLiteral("live"), liveId, QStringLiteral("ts")), [this](const auto&) {
        ++liveRequests;
        LoopbackServer::Response response;
        if (liveFailing) {
            response.status = 404;
            return response;
        }
        // The redirect keeps two things apart: a test drops a running stream by closing the feed's
        // connections, and decides here whether the next attempt gets through.
        response.status = 302;
        response.redirectTo = feed->url().toEncoded();
        return response;
    });
    TestMedia::serveFile(server, accountPath(QStringLiteral("movie"), QStringLiteral("500"), QStringLiteral("mp4")),
        TestMedia::film(), "video/mp4");
    const qint64 filmBytes = QFile(TestMedia::film()).size();
    // The limit passed is a quarter of the film's size, so 100000 bytes for a film of 400000.
    // Playback can start, but the data ends long before the film does.
    TestMedia::serveTruncatedFile(server,
        accountPath(QStringLiteral("movie"), QStringLiteral("502"), QStringLiteral("mp4")), TestMedia::film(),
        "video/mp4", filmBytes / 4);
    LoopbackServer::Response missing;
    missing.status = 404;
    server.route(accountPath(QStringLiteral("movie"), QStringLiteral("404"), QStringLiteral("mp4")), missing);
    const LoopbackServer::Response filmFile = LoopbackServer::file(TestMedia::film(), "video/mp4");
    server.route(accountPath(QStringLiteral("movie"), QStringLiteral("403"), QStringLiteral("mp4")),
        [filmFile](const LoopbackServer::Request& request) {
            // Both headers have to match. A request with the right referrer and another agent
            // still gets 403.
            if (request.headers.value("user-agent") == filmAgent && request.headers.value("referer") == filmReferrer)
                return filmFile;
            LoopbackServer::Response refused;
            refused.status = 403;
            return refused;
        });
    // Everything else the table below asks for: a film for films and episodes, a live stream otherwise.
    const LoopbackServer::Response film = LoopbackServer::file(TestMedia::film(), "video/mp4");
    const LoopbackServer::Response live = LoopbackServer::file(TestMedia::liveTs(), "video/mp2t");
    // The address table uses id 41, which has no route of its own, so its requests end up here.
    // The live file is also sent for an m3u8 address, which is enough because that test checks
    // only that the request arrives.
    server.setFallback([film, live](const LoopbackServer::Request& request) {
        const QString path = request.url.path();
        return path.startsWith(QLatin1String("/movie/")) || path.startsWith(QLatin1String("/series/")) ? film : live;
    });

    // The start playlist has to be in place before the window is built, since it is the source the
    // window opens with.
    serveStartPlaylist(server, "#EXTM3U\n#EXTINF:-1," + liveName.toUtf8() + "\n" + feed->url().toEncoded() + "\n");

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    // Shortens the waits between reconnects. Expected intervals must be divided by the same
    // divisor, as expectReconnectAttempt does.
    PlayerTesting::shortenReconnectDelays(*window);
    window->resize(1100, 620);
    window->move(80, 40);
    showActive(window.get());

    // A modal dialog runs its own event loop inside the code under test: only a timer reaches it.
    dialogWatcher.setInterval(50);
    connect(&dialogWatcher, &QTimer::timeout, this, &TestPlayback::answerDialogs);
    dialogWatcher.start();
}

void TestPlayback::init()
{
    // Clearing answers matters as much as clearing seen: cleanup leaves a "Close" behind when no
    // dialog was open, and it would otherwise answer the first dialog of this test.
    seen.clear();
    answers.clear();
    lingerMs = 200;
}

void TestPlayback::cleanup()
{
    // Playback stops first so that a reconnect or a new failure does not follow. The "Close" then
    // lets the watcher dismiss a dialog that is still open, while the retry below keeps the event
    // loop running.
    access->stopPlayback();
    answers = QStringList(QStringLiteral("Close"));
    QTRY_VERIFY(visibleMessageBoxes().isEmpty());
}

void TestPlayback::cleanupTestCase()
{
    // The watcher goes through the access object to the window's widgets, so it must be silent
    // before the window is destroyed.
    dialogWatcher.stop();
    window.reset();
}

void TestPlayback::answerDialogs()
{
    const QList<QMessageBox*> boxes = visibleMessageBoxes();
    for (QMessageBox* box : boxes) {
        // With no answer left, a dialog is neither recorded nor pressed. It stays open and is
        // looked at again on the next tick, so it is picked up once a test or cleanup supplies an
        // answer.
        if (handled.contains(box) || answers.isEmpty())
            continue;
        // Marked at once rather than when the button is pressed. With a linger of 200 ms and a
        // tick of 50 ms, the same box is met several more times and would use up the answers meant
        // for later dialogs.
        handled.append(box);
        SeenDialog dialog;
        dialog.title = box->windowTitle();
        dialog.text = box->text();
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* button : buttons)
            dialog.buttons.append(plainText(button->text()));
        // The window's state is read now, while the dialog is open, because the answer may change
        // it.
        dialog.chromeVisible = access->controlsRow()->isVisible();
        dialog.playbackActive = access->playbackActive();
        dialog.requestsSoFar = server.requestCount();
        dialog.openDialogs = int(boxes.size());
        seen.append(dialog);
        const QString answer = answers.takeFirst();
        // The box is the timer's context object, so if it is destroyed during the wait, the
        // callback does not run on a dangling pointer.
        QTimer::singleShot(lingerMs, box, [box, answer] {
            const QList<QAbstractButton*> buttons = box->buttons();
            for (QAbstractButton* button : buttons) {
                if (plainText(button->text()) == answer) {
                    button->click();
                    return;
                }
            }
            // Without a button of that name the dialog is still dismissed, so the code waiting on
            // it can go on and the test fails on its checks instead of hanging.
            box->reject();
        });
    }
}

void TestPlayback::waitForProgress()
{
    // The spy counts only signals sent after this point, so two of them show that the stream is
    // advancing now, not that it did so earlier.
    QSignalSpy progress(access->player(), &VlcPlayer::playbackProgressing);
    QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 2, playbackTimeoutMs);
}

// Checks the pause before an attempt: the counter has gone up, the label names it and the timer is
// still running. The delay is given in unshortened milliseconds. A failed check returns only from
// this helper, so callers have to look at currentTestFailed before going on.
void TestPlayback::expectReconnectAttempt(int attempt, int delayMs)
{
    QTRY_COMPARE_WITH_TIMEOUT(access->reconnectAttempts(), attempt, reconnectTimeoutMs);
    QCOMPARE(access->nowPlayingLabel()->text(),
        QStringLiteral("Reconnecting to %1... (attempt %2)").arg(liveName).arg(attempt));
    QVERIFY(access->reconnectTimer()->isActive());
    QCOMPARE(access->reconnectTimer()->interval(), delayMs / PlayerTesting::reconnectDelayDivisor());
    QVERIFY(access->playbackActive());
    QVERIFY(access->controlsRow()->isVisible());
}

void TestPlayback::streamAddressFollowsEntryAndSource_data()
{
    QTest::addColumn<SourceType>("sourceType");
    QTest::addColumn<QString>("liveExtension");
    QTest::addColumn<MediaType>("type");
    QTest::addColumn<QString>("containerExtension");
    QTest::addColumn<QString>("streamPath");
    QTest::addColumn<QString>("expectedPath"); // empty: nothing may start

    // Stands for a column left blank; as the expected path it means that playback must not start.
    const QString none;
    QTest::newRow("account channel") << SourceType::Xtream << QStringLiteral("ts") << MediaType::Live << none << none
                                     << accountPath(QStringLiteral("live"), QStringLiteral("41"), QStringLiteral("ts"));
    // Without an extension in the source a live channel falls back to m3u8, whereas films and
    // episodes without one fall back to mp4.
    QTest::newRow("account channel without container")
        << SourceType::Xtream << none << MediaType::Live << none << none
        << accountPath(QStringLiteral("live"), QStringLiteral("41"), QStringLiteral("m3u8"));
    QTest::newRow("subscription channel")
        << SourceType::Strevia << QStringLiteral("ts") << MediaType::Live << none << none
        << accountPath(QStringLiteral("live"), QStringLiteral("41"), QStringLiteral("ts"));
    QTest::newRow("film without container")
        << SourceType::Xtream << none << MediaType::Movie << none << none
        << accountPath(QStringLiteral("movie"), QStringLiteral("41"), QStringLiteral("mp4"));
    QTest::newRow("film in its container")
        << SourceType::Xtream << none << MediaType::Movie << QStringLiteral("mkv") << none
        << accountPath(QStringLiteral("movie"), QStringLiteral("41"), QStringLiteral("mkv"));
    QTest::newRow("episode without container")
        << SourceType::Xtream << none << MediaType::Episode << none << none
        << accountPath(QStringLiteral("series"), QStringLiteral("41"), QStringLiteral("mp4"));
    // The account path plays no part here: the entry's own address is used unchanged, and the
    // source's extension has no effect on it.
    QTest::newRow("playlist channel plays its own address")
        << SourceType::M3u << QStringLiteral("ts") << MediaType::Live << none << QStringLiteral("/lists/one.ts")
        << QStringLiteral("/lists/one.ts");
    QTest::newRow("playlist channel without address")
        << SourceType::M3u << QStringLiteral("ts") << MediaType::Live << none << none << none;
    // A show is not playable itself, unlike the episode above, so even a complete account yields
    // no address.
    QTest::newRow("show") << SourceType::Xtream << none << MediaType::Series << none << none << none;
}

void TestPlayback::streamAddressFollowsEntryAndSource()
{
    QFETCH(SourceType, sourceType);
    QFETCH(QString, liveExtension);
    QFETCH(MediaType, type);
    QFETCH(QString, containerExtension);
    QFETCH(QString, streamPath);
    QFETCH(QString, expectedPath);

    access->useSource(sourceOf(sourceType, server.baseUrl(), liveExtension));
    MediaItem item = entry(type, QStringLiteral("41"), QStringLiteral("Entry"));
    item.containerExtension = containerExtension;
    // Left unset for the other rows, so that an address they end up with must have been built from
    // the source.
    if (!streamPath.isEmpty())
        item.streamUrl = server.baseUrl().resolved(QUrl(streamPath)).toString();
    // The counts below must cover only this row, and the server is shared with the rows before it.
    server.clearRequests();
    access->playMediaItem(item);

    if (expectedPath.isEmpty()) {
        QVERIFY(access->currentUrl().isEmpty());
        QVERIFY(!access->playbackActive());
        QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Nothing playing"));
        // An absence can only be checked after some time: a stray request gets 300 ms to arrive
        // before the count is read.
        QTest::qWait(300);
        QCOMPARE(server.requestCount(), 0);
        return;
    }
    QCOMPARE(access->currentUrl(), server.baseUrl().toString() + expectedPath);
    QVERIFY(access->playbackActive());
    QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Playing: Entry"));
    // Address, state and label are set by the time playMediaItem returns, but the request comes
    // later from the engine, so only this check has to wait.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(expectedPath) >= 1, playbackTimeoutMs);
}

void TestPlayback::stoppingReturnsToIdle()
{
    access->useSource(sourceOf(SourceType::M3u, server.baseUrl()));
    MediaItem channel = entry(MediaType::Live, QStringLiteral("1"), liveName);
    channel.streamUrl = feed->url().toString();
    access->play(Tab::Channels, channel);
    // Stopping is tested on a stream that really runs, not on one still connecting.
    waitForProgress();
    QVERIFY(access->controlsRow()->isVisible());

    access->stopPlayback();
    QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Nothing playing"));
    QVERIFY(access->currentUrl().isEmpty());
    QVERIFY(!access->playbackActive());
    QVERIFY(!access->controlsRow()->isVisible());
    QVERIFY(!access->player()->isPlaying());
}

// One real sequence: a drop, two refused attempts, a recovery, and a second drop that starts
// counting afresh and is cancelled by the start of a film. libVLC asks twice for a refused
// address, so the server refuses for as long as the test wants rather than a number of times.
void TestPlayback::liveChannelReconnectsWithGrowingDelays()
{
    // Capturing starts before playback because the line with the first address is checked at the
    // end as well.
    StderrCapture trace;
    access->useSource(sourceOf(SourceType::Xtream, server.baseUrl()));
    liveRequests = 0;
    access->play(Tab::Live, entry(MediaType::Live, liveId, liveName));
    QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Playing: ") + liveName);
    waitForProgress();
    // Switching to a playlist leaves the channel playing, and its replays still mask the password.
    access->useSource(sourceOf(SourceType::M3u, server.baseUrl()));

    // Set before the connections are cut, so the first reconnect already meets the 404.
    liveFailing = true;
    feed->closeOpenConnections();
    // The delay doubles from 1000 to 2000 to 4000. The drop schedules attempt 1, its refusal
    // schedules attempt 2, and the refusal of that schedules attempt 3.
    for (const auto& [attempt, delayMs] : { std::pair(1, 1000), std::pair(2, 2000), std::pair(3, 4000) }) {
        expectReconnectAttempt(attempt, delayMs);
        if (QTest::currentTestFailed())
            return;
    }
    // Attempt 3 is still waiting for its delay at this point, so it is the one that gets through.
    liveFailing = false;

    // The counter returns to 0 once the channel has recovered, which is what lets the next drop
    // start over.
    QTRY_COMPARE_WITH_TIMEOUT(access->reconnectAttempts(), 0, reconnectTimeoutMs);
    QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Playing: ") + liveName);
    QVERIFY(!access->reconnectTimer()->isActive());

    feed->closeOpenConnections();
    // The second drop is attempt 1 with 1000 again, not attempt 4 with a longer delay.
    expectReconnectAttempt(1, 1000);
    if (QTest::currentTestFailed())
        return;
    // Read while a reconnect is pending, so the film has to cancel a timer that is actually
    // running.
    const int requestsBeforeFilm = liveRequests;
    access->useSource(sourceOf(SourceType::Xtream, server.baseUrl()));
    access->play(Tab::Movies, entry(MediaType::Movie, QStringLiteral("500"), filmName));
    QCOMPARE(access->reconnectAttempts(), 0);
    QVERIFY(!access->reconnectTimer()->isActive());
    // Half as long again as the cancelled first delay.
    QTest::qWait(1500 / PlayerTesting::reconnectDelayDivisor());
    // An unchanged count shows that the cancelled reconnect did not go out under the film.
    QCOMPARE(liveRequests, requestsBeforeFilm);
    QVERIFY(seen.isEmpty());

    const QString lines = trace.text();
    // Restored before the checks, so output from here on goes to the real stderr again.
    trace.restore();
    // Attempt 1 follows the cut feed and names the silent stream. Attempts 2 and 3 follow refused
    // connections, so they carry the engine's error instead.
    QVERIFY(
        lines.contains(QStringLiteral("[VLC] live reconnect attempt 1 - The live stream stopped sending data. \n")));
    QVERIFY(lines.contains(
        QStringLiteral("[VLC] live reconnect attempt 2 - libVLC encountered an error while streaming. \n")));
    QVERIFY(lines.contains(
        QStringLiteral("[VLC] live reconnect attempt 3 - libVLC encountered an error while streaming. \n")));
    QVERIFY(!lines.contains(QStringLiteral("attempt 4")));
    // The address is logged with asterisks where the password stands, while the user name and the
    // stream id remain readable.
    QVERIFY(lines.contains(QStringLiteral("[VLC] play -> ") + server.baseUrl().toString()
        + QStringLiteral("/live/%1/***/%2.ts").arg(accountUser, liveId)));
    QVERIFY(!lines.contains(accountPassword));
}

// The player reports such a failure from inside the start: the dialog opens within playMediaItem.
void TestPlayback::startFailureKeepsTheChromeAndOffersRetry()
{
    const QString address = QStringLiteral("not a stream address");
    access->useSource(sourceOf(SourceType::M3u, server.baseUrl()));
    MediaItem channel = entry(MediaType::Live, QStringLiteral("1"), liveName);
    channel.streamUrl = address;
    // Retry fails in the same way at once, so a second dialog opens and needs an answer of its
    // own. Both are over when play returns, which is why the number seen is checked without
    // waiting.
    answers = QStringList { QStringLiteral("Retry"), QStringLiteral("Close") };
    access->play(Tab::Channels, channel);

    QCOMPARE(seen.size(), 2);
    for (const SeenDialog& dialog : std::as_const(seen)) {
        QCOMPARE(dialog.title, QStringLiteral("Playback Error"));
        QCOMPARE(dialog.text, QStringLiteral("Could not create media for URL: ") + address);
        QVERIFY(dialog.buttons.contains(QStringLiteral("Retry")));
        QVERIFY(dialog.chromeVisible);
        // The second dialog opens only after the first has gone, although Retry is what leads to
        // it.
        QCOMPARE(dialog.openDialogs, 1);
    }
    // Closing this dialog leaves the address and the controls in place, unlike the film that
    // breaks off in the next test.
    QVERIFY(access->playbackActive());
    QVERIFY(access->controlsRow()->isVisible());
    QCOMPARE(access->currentUrl(), address);
    QCOMPARE(access->reconnectAttempts(), 0);
}

void TestPlayback::filmStoppingHalfWayEndsInErrorDialog()
{
    access->useSource(sourceOf(SourceType::Xtream, server.baseUrl()));
    answers = QStringList { QStringLiteral("Retry"), QStringLiteral("Close") };
    // Counting from zero lets requestsSoFar cover this film alone.
    server.clearRequests();
    access->play(Tab::Movies, entry(MediaType::Movie, QStringLiteral("502"), filmName));
    QVERIFY(access->seekRow()->isVisible());

    // Seen once the dialog has been answered: Retry has started the film again by then.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, reconnectTimeoutMs);
    QSignalSpy positions(access->player(), &VlcPlayer::positionChanged);
    const QString stopped = QStringLiteral("Playback stopped: Reached the end of the stream (this can also happen if a "
                                           "seek landed somewhere the stream couldn't resume from).");
    QCOMPARE(seen.at(0).title, QStringLiteral("Playback Error"));
    QCOMPARE(seen.at(0).text, stopped);
    QVERIFY(seen.at(0).buttons.contains(QStringLiteral("Retry")));
    QVERIFY(seen.at(0).buttons.contains(QStringLiteral("Close")));
    // The film had already started, so here the controls are hidden and playback has ended before
    // the user answers, in contrast to a failure at the start.
    QVERIFY(!seen.at(0).chromeVisible);
    QVERIFY(!seen.at(0).playbackActive);

    // Retry starts the film again from its beginning, with the chrome back.
    QVERIFY(access->playbackActive());
    QVERIFY(access->seekRow()->isVisible());
    QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Playing: ") + filmName);
    QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), playbackTimeoutMs);
    // A first position below 3000 shows that Retry went back to the start instead of continuing
    // from where the data ended.
    QVERIFY(positions.first().at(0).toLongLong() < 3000);
    QVERIFY(server.requestCount() > seen.at(0).requestsSoFar);

    // It stops at the same place again; this time the dialog is closed and the film given up.
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, reconnectTimeoutMs);
    QCOMPARE(seen.at(1).text, stopped);
    // A dialog is recorded before its button is pressed, so the window's final state can be
    // checked only once the box has closed.
    QTRY_VERIFY(visibleMessageBoxes().isEmpty());
    QVERIFY(!access->playbackActive());
    QVERIFY(!access->controlsRow()->isVisible());
    QVERIFY(!access->seekRow()->isVisible());
    // Giving up keeps the address, whereas stopPlayback clears it.
    QVERIFY(!access->currentUrl().isEmpty());
}

// Interruptions come from libVLC's own thread, queued to the window.
void TestPlayback::twoQuickFailuresShowOneDialog()
{
    access->useSource(sourceOf(SourceType::Xtream, server.baseUrl()));
    access->play(Tab::Movies, entry(MediaType::Movie, QStringLiteral("500"), filmName));
    waitForProgress();
    // Two answers although one dialog is expected: with only one, a second dialog would go
    // unrecorded and the count below could not reveal it.
    answers = QStringList { QStringLiteral("Close"), QStringLiteral("Close") };
    // Keeps the first dialog open long enough for the second failure to arrive behind it.
    lingerMs = 500;
    VlcPlayer* player = access->player();
    std::thread engineThread([player] {
        Q_EMIT player->playbackInterrupted(QStringLiteral("first failure"));
        Q_EMIT player->playbackInterrupted(QStringLiteral("second failure"));
    });
    // Joined before the event loop runs again, so both signals are already queued when the window
    // handles the first.
    engineThread.join();

    QTRY_COMPARE(seen.size(), 1);
    QTRY_VERIFY(visibleMessageBoxes().isEmpty());
    // Gives a late second dialog about ten watcher ticks in which to be seen.
    QTest::qWait(500);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).text, QStringLiteral("Playback stopped: first failure"));
    QCOMPARE(seen.at(0).openDialogs, 1);
    QVERIFY(!access->controlsRow()->isVisible());
}

void TestPlayback::failedStreamSaysWhatItsServerAnswered_data()
{
    QTest::addColumn<QString>("filmId");
    QTest::addColumn<QByteArray>("userAgent");
    QTest::addColumn<bool>("serverClosed");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("missing film") << QStringLiteral("404") << QByteArray() << false
                                  << QStringLiteral("The server answered 404 Not Found.");
    QTest::newRow("film for another user agent")
        << QStringLiteral("403") << QByteArray("OtherAgent/1.0") << false
        << QStringLiteral("The server refused access (403): it may want another user agent.");
    // Film 500 exists on the regular server, but this row points the source at a closed port, so
    // the failure comes from the connection and not from the film.
    QTest::newRow("server gone") << QStringLiteral("500") << QByteArray() << true
                                 << QStringLiteral("The server could not be reached: Connection refused.");
}

// The engine's own words come first, the server's after them; the probe asks as the player did.
void TestPlayback::failedStreamSaysWhatItsServerAnswered()
{
    QFETCH(QString, filmId);
    QFETCH(QByteArray, userAgent);
    QFETCH(bool, serverClosed);
    QFETCH(QString, sentence);

    // Listening and closing again yields a local port where nothing answers, so connections are
    // refused. The address is read before closing, while the port is known.
    LoopbackServer closed;
    QVERIFY(closed.listen());
    const QUrl closedUrl = closed.baseUrl();
    closed.close();
    access->useSource(sourceOf(SourceType::Xtream, serverClosed ? closedUrl : server.baseUrl()));
    MediaItem film = entry(MediaType::Movie, filmId, filmName);
    film.userAgent = QString::fromLatin1(userAgent);
    film.referrer = QString::fromLatin1(filmReferrer);
    // A single "Close" ends the matter; Retry would only repeat the same failure.
    answers = QStringList { QStringLiteral("Close") };
    server.clearRequests();
    access->play(Tab::Movies, film);

    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, reconnectTimeoutMs);
    QCOMPARE(seen.at(0).title, QStringLiteral("Playback Error"));
    // Compared as a whole, so the order of the two parts and the space between them count too.
    QCOMPARE(
        seen.at(0).text, QStringLiteral("Playback stopped: libVLC encountered an error while streaming. ") + sentence);
    QVERIFY(seen.at(0).buttons.contains(QStringLiteral("Retry")));
    // Nothing was recorded for the closed server, so there is no request to examine.
    if (serverClosed)
        return;
    const QList<LoopbackServer::Request> requests = server.requests();
    // The range bytes=0-0 asks for the first byte only, which tells the probe apart from the
    // player's own requests for the same film.
    const auto probe = std::find_if(requests.cbegin(), requests.cend(),
        [](const LoopbackServer::Request& request) { return request.headers.value("range") == "bytes=0-0"; });
    QVERIFY(probe != requests.cend());
    QCOMPARE(probe->url.path(), accountPath(QStringLiteral("movie"), filmId, QStringLiteral("mp4")));
    QCOMPARE(probe->headers.value("referer"), filmReferrer);
    // The row for the missing film sets no agent, so it has no value to compare with.
    if (!userAgent.isEmpty())
        QCOMPARE(probe->headers.value("user-agent"), userAgent);
}

// The same film with the user agent it wants plays, which says the refusal above was the agent's.
void TestPlayback::filmForItsUserAgentPlays()
{
    access->useSource(sourceOf(SourceType::Xtream, server.baseUrl()));
    MediaItem film = entry(MediaType::Movie, QStringLiteral("403"), filmName);
    film.userAgent = QString::fromLatin1(filmAgent);
    film.referrer = QString::fromLatin1(filmReferrer);
    access->play(Tab::Movies, film);
    // The route answers with the film only when both headers match, so progress shows that agent
    // and referrer reached the server.
    waitForProgress();
    QVERIFY(seen.isEmpty());
}

MIROVO_TEST_GUI_MAIN(TestPlayback)
#include "tst_playback.moc"
