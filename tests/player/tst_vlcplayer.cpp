/*
 * Drives a real VlcPlayer with films and live feeds from a loopback server and checks its signals,
 * track lists, texts and drawn picture. initTestCase() builds the server, a visible window and one
 * shared player, and connects the player's signals to lambdas that fill reasons, events and
 * progressCount. init() empties those records and cleanup() stops the player around each test, so
 * a test reads only what its own stream reported. Engine reports arrive through the event loop, so
 * tests wait with the QTRY macros or qWait() before they compare. Tests that need a quiet,
 * untouched or verbose engine create a VlcPlayer of their own.
 */
#include "player/vlcplayer.h"

#include "support/loopbackserver.h"
#include "support/playertesting.h"
#include "support/stderrcapture.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// These texts are compared in full with the reason that playbackInterrupted carries, so rewording
// a message in the player means changing it here too.
const QString errorText = QStringLiteral("libVLC encountered an error while streaming.");
// Expected when a stream opened as live ends, even if it never showed anything: the same web page
// gives this text with isLive true and endOfStreamText with isLive false.
const QString liveEndText = QStringLiteral("The live stream stopped sending data.");
const QString endOfStreamText = QStringLiteral("Reached the end of the stream (this can also happen if a seek landed "
                                               "somewhere the stream couldn't resume from).");
// The stall text belongs to a stream that had already progressed, the next one to a stream whose
// progressCount is still 0.
const QString stallText = QStringLiteral("The stream stopped advancing for 15 seconds.");
const QString neverStartedText = QStringLiteral("The stream did not start playing within 15 seconds.");

// Long enough for libVLC to open a loopback stream on a loaded machine.
constexpr int startTimeoutMs = 15000;
// The 15 s of the watchdog at their real length, plus the time the engine needs to notice and
// the tick to land.
constexpr int watchdogTimeoutMs = 25000;

// Pixels of the test pattern's saturated colours; a black or grey area has none.
int colouredPixels(const QImage& image)
{
    // Only every second pixel in both directions is sampled, so the result is about a quarter of
    // the coloured area: the threshold of 1000 used below stands for roughly 4000 real pixels. A
    // null image has no rows and gives 0.
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor colour = image.pixelColor(x, y);
            // Saturation alone is not enough, because a nearly black pixel can be fully saturated:
            // (20, 0, 0) has saturation 255 but value 20, and the second condition drops it.
            if (colour.hsvSaturation() > 150 && colour.value() > 80)
                ++count;
        }
    }
    return count;
}

// The address of a loopback port nobody listens on any more: the engine's connection is refused.
QString refusedBaseUrl()
{
    // Listening once yields a port that was free, and the address is copied as text before close()
    // gives the port up. Nothing reserves it afterwards, so call this just before the address is
    // needed.
    LoopbackServer refusing;
    // QVERIFY cannot be used here: it returns without a value, and this function returns a string.
    if (!refusing.listen())
        qFatal("no loopback port to refuse");
    const QString base = refusing.baseUrl().toString();
    refusing.close();
    return base;
}

} // namespace

// Qt Test runs the slots in the order of their declaration. A slot ending in _data supplies the
// rows for the slot it is named after, and init() and cleanup() run around each single row.
class TestVlcPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void engineVerbosityFollowsDebugSwitch_data();
    void engineVerbosityFollowsDebugSwitch();
    void traceLineMasksPassword();
    void engineLogMasksPassword();
    void newPlayerHasNothingToReport();

    void playsIntoTheVideoWidget();
    void pauseAndResume();
    void seeks_data();
    void seeks();
    void endOfFilm_data();
    void endOfFilm();
    void liveStreamWhoseServerCloses();
    void streamsThatCannotPlay_data();
    void streamsThatCannotPlay();
    void unparsableUrls_data();
    void unparsableUrls();
    void reportOfAReplacedStreamIsDropped();
    void requestHeadersReachTheServer_data();
    void requestHeadersReachTheServer();

    void audioTracks();
    void subtitleSwitchOffAndRestore();
    void externalSubtitleFile();
    void mediaInformation();
    void videoWithoutAudio();
    void soundWithoutPicture();
    void pictureIsReportedOnceItPlays_data();
    void pictureIsReportedOnceItPlays();

    void liveStreamThatGoesSilent();
    void serverThatNeverAnswers();

private:
    void startFilm();
    void waitForProgress();

    // One server serves the whole run; between tests it only gets clearRequests(), so counts of
    // requests start anew while the object and its address stay.
    LoopbackServer* server = nullptr;
    // A member by value that owns videoWidget through the parent link. It is destroyed before the
    // QObject base deletes its children, which is why cleanupTestCase() must end playback first.
    QWidget window;
    QWidget* videoWidget = nullptr;
    VlcPlayer* player = nullptr;
    QObject* receiver = nullptr;
    QUrl filmUrl;
    // Interruption texts in order of arrival. Tests compare the whole list, so a second report
    // fails them just as a wrong text does.
    QStringList reasons;
    // Several signals share this one list so that their order can be checked too: a play() gives
    // "playing", then "unpaused".
    QStringList events;
    // Number of playbackProgressing signals since init(); 0 means that no stream of this test has
    // advanced yet.
    int progressCount = 0;
};

void TestVlcPlayer::initTestCase()
{
    // Fixed at the first query, which is the first play.
    qputenv("MIROVO_NET_DEBUG", "1");
    // An inherited value would make the shared player's engine verbose. It has to be removed, not
    // emptied, because an empty value still counts as set.
    qunsetenv("MIROVO_VLC_DEBUG");

    server = new LoopbackServer(this);
    // A failure here makes Qt Test skip all the test functions, so they may rely on the server,
    // window and player being there.
    QVERIFY(server->listen());
    filmUrl = TestMedia::serveFile(*server, QStringLiteral("/film.mp4"), TestMedia::film(), "video/mp4");

    // Away from the origin, where an unembedded video window would appear.
    window.setGeometry(200, 150, 480, 360);
    auto* layout = new QVBoxLayout(&window);
    // Without margins the video widget fills the window's whole area, so grabs of it are not
    // framed by the window's background.
    layout->setContentsMargins(0, 0, 0, 0);
    videoWidget = new QWidget(&window);
    layout->addWidget(videoWidget);
    window.show();
    // The picture test reads pixels from the screen, which only works once the window is really
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    player = new VlcPlayer(videoWidget, this);
    // The window's way of listening: an automatic connection, so the reports of libVLC's thread
    // arrive queued on this thread.
    receiver = new QObject(this);
    // reasons is fed by the shared player alone; a test with its own player needs a QSignalSpy on
    // that one.
    connect(player, &VlcPlayer::playbackInterrupted, receiver, [this](const QString& reason) { reasons << reason; });
    connect(player, &VlcPlayer::playbackError, receiver,
        [this](const QString& message) { events << QStringLiteral("error: ") + message; });
    // Signals emitted on this thread reach the lambdas directly, inside the call that emits them.
    // That is why tests may compare events right after play() or pause() without waiting.
    connect(player, &VlcPlayer::playing, receiver, [this] { events << QStringLiteral("playing"); });
    connect(player, &VlcPlayer::stopped, receiver, [this] { events << QStringLiteral("stopped"); });
    connect(player, &VlcPlayer::finished, receiver, [this] { events << QStringLiteral("finished"); });
    connect(player, &VlcPlayer::pausedChanged, receiver,
        [this](bool paused) { events << (paused ? QStringLiteral("paused") : QStringLiteral("unpaused")); });
    connect(player, &VlcPlayer::playbackProgressing, receiver, [this] { ++progressCount; });
}

// The video output goes before the window it draws into.
void TestVlcPlayer::cleanupTestCase()
{
    player->stop();
}

// Runs before each data row as well. The player, server and window stay as they are; only the
// records start empty.
void TestVlcPlayer::init()
{
    reasons.clear();
    events.clear();
    progressCount = 0;
    server->clearRequests();
}

void TestVlcPlayer::cleanup()
{
    // Qt Test calls this after a failed test too, so a stream left running by an early return does
    // not reach into the next test.
    player->stop();
    // The limits are restored here and not in the tests that shorten them, because a failing check
    // leaves such a test before its last line.
    PlayerTesting::restoreWatchdogLimits(player);
    // Let reports still queued from the stopped stream arrive before the next test clears them.
    QTest::qWait(200);
}

// Returns once the film has advanced, so tracks, times and media information can be queried
// straight after it.
void TestVlcPlayer::startFilm()
{
    player->play(filmUrl.toString(), false);
    waitForProgress();
}

// Relies on the count being 0 from init(), so it suits the first stream of a test that progresses.
// A timeout is recorded as a failure but returns only from this helper, not from the test that
// called it.
void TestVlcPlayer::waitForProgress()
{
    // The macro keeps the event loop running while it polls. Queued engine reports are delivered
    // by that loop, so a blocking sleep in its place would never see the count rise.
    QTRY_VERIFY_WITH_TIMEOUT(progressCount > 0, startTimeoutMs);
}

void TestVlcPlayer::engineVerbosityFollowsDebugSwitch_data()
{
    // The extra column is needed because the value cannot tell the first row from the last: both
    // hold an empty QByteArray, yet one leaves the variable unset and the other sets it to
    // nothing.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("verbose");
    QTest::newRow("unset: quiet") << false << QByteArray() << false;
    QTest::newRow("set to 1") << true << QByteArray("1") << true;
    QTest::newRow("set to 0 counts as set") << true << QByteArray("0") << true;
    QTest::newRow("set empty counts as set") << true << QByteArray() << true;
}

void TestVlcPlayer::engineVerbosityFollowsDebugSwitch()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(bool, verbose);
    // The variable must be in place before the player is constructed, as no stream is played here
    // and construction alone has to produce the engine's banner.
    if (set)
        qputenv("MIROVO_VLC_DEBUG", value);
    StderrCapture capture;
    {
        // The owner deletes the player at the end of this scope, so the text read afterwards
        // covers the engine's whole life.
        QObject owner;
        new VlcPlayer(nullptr, &owner);
    }
    const QString written = capture.text();
    // Unset before the comparison: a failing QCOMPARE returns at once and would leave the switch
    // on for the tests that follow.
    qunsetenv("MIROVO_VLC_DEBUG");
    QCOMPARE(written.contains(QLatin1String("libvlc debug: VLC media player")), verbose);
}

void TestVlcPlayer::traceLineMasksPassword()
{
    // The slash and the space make the two forms differ: the address carries "s3cr%2Fet%20pw"
    // while play() receives the plain password, so masking has to find the encoded form.
    const QString password = QStringLiteral("s3cr/et pw");
    const QString url = server->baseUrl().toString() + QStringLiteral("/live/user/")
        + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QStringLiteral("/7.ts");
    QString written;
    {
        StderrCapture capture;
        player->play(url, true, password);
        // The text is read without running the event loop, so the trace line has to be written
        // within play() itself.
        written = capture.text();
    }
    const QString expected
        = QStringLiteral("[VLC] play -> ") + server->baseUrl().toString() + QStringLiteral("/live/user/***/7.ts \n");
    // The expected text includes the space and line break after "7.ts", so an address that went on
    // past that point would not match.
    QVERIFY2(written.contains(expected), qPrintable(written));
    // This beginning is the same in the plain and the encoded password, so a leak of either form
    // is caught.
    QVERIFY(!written.contains(QLatin1String("s3cr")));
}

// The engine prints stream addresses whole in its own lines; they pass the same masking.
void TestVlcPlayer::engineLogMasksPassword()
{
    // Contains nothing that needs percent-encoding, so one text serves for the address, the
    // password argument and the final check.
    const QString password = QStringLiteral("eng1ne-s3cret");
    const QString url = refusedBaseUrl() + QStringLiteral("/live/user/") + password + QStringLiteral("/7.ts");
    qputenv("MIROVO_VLC_DEBUG", "1");
    QString written;
    {
        StderrCapture capture;
        QObject owner;
        // The shared player was built with the switch unset, so a second one is created now that
        // it is set.
        auto* verbose = new VlcPlayer(nullptr, &owner);
        QSignalSpy interruptions(verbose, &VlcPlayer::playbackInterrupted);
        verbose->play(url, true, password);
        // The refused connection ends in an interruption. Waiting for it makes sure the engine has
        // really tried the address and had the chance to print it.
        QVERIFY(interruptions.wait(startTimeoutMs));
        verbose->stop();
        written = capture.text();
    }
    qunsetenv("MIROVO_VLC_DEBUG");
    // Finding the masked form matters as much as missing the password: without it, an engine that
    // printed no address at all would pass.
    QVERIFY2(written.contains(QLatin1String("/live/user/***/7.ts")), qPrintable(written));
    QVERIFY(!written.contains(password));
}

void TestVlcPlayer::newPlayerHasNothingToReport()
{
    // The shared player may have played streams before, so the initial state can only be seen on a
    // new one.
    QObject owner;
    auto* fresh = new VlcPlayer(nullptr, &owner);
    QSignalSpy positions(fresh, &VlcPlayer::positionChanged);
    QSignalSpy interruptions(fresh, &VlcPlayer::playbackInterrupted);
    QCOMPARE(fresh->mediaInfoText(), QStringLiteral("No media loaded."));
    QVERIFY(fresh->audioTracks().isEmpty());
    QVERIFY(fresh->subtitleTracks().isEmpty());
    // -1 stands for no subtitle track, the same value that is reported after subtitles are
    // switched off.
    QCOMPARE(fresh->currentSubtitleTrack(), -1);
    QVERIFY(!fresh->hasSubtitles());
    QVERIFY(!fresh->subtitlesEnabled());
    QVERIFY(!fresh->isPlaying());
    // The event loop runs for 1.2 s so that a periodic report has time to show up although no
    // media is loaded.
    QTest::qWait(1200);
    QCOMPARE(positions.count(), 0);
    QCOMPARE(interruptions.count(), 0);
}

void TestVlcPlayer::playsIntoTheVideoWidget()
{
    QSignalSpy positions(player, &VlcPlayer::positionChanged);
    player->play(filmUrl.toString(), false);
    // Compared before the event loop has run: both signals come from within play() and say that
    // playback was requested, not that a picture has arrived.
    QCOMPARE(events, QStringList({ QStringLiteral("playing"), QStringLiteral("unpaused") }));
    // Three reports show that playback keeps advancing, and leave the position spy with entries to
    // read.
    QTRY_VERIFY_WITH_TIMEOUT(progressCount >= 3, startTimeoutMs);
    QVERIFY(player->isPlaying());
    QVERIFY(player->timeMs() > 0);

    // The signal carries the time first and the length second. The last entry is used because the
    // length may not be known in the earliest ones.
    const QList<QVariant> last = positions.constLast();
    QVERIFY(last.at(0).toLongLong() > 0);
    QCOMPARE(last.at(1).toLongLong(), TestMedia::filmDurationMs);
    QCOMPARE(player->lengthMs(), TestMedia::filmDurationMs);

    // The picture is drawn into the widget's own window, and changes as the film runs.
    QScreen* screen = videoWidget->screen();
    QImage first;
    // The assignment inside the condition keeps the most recent grab, so first holds a picture
    // that met the threshold when the wait ends.
    QTRY_VERIFY_WITH_TIMEOUT(
        colouredPixels(first = screen->grabWindow(videoWidget->winId()).toImage()) > 1000, startTimeoutMs);
    // At the film's 25 frames per second about 25 frames pass in this time, enough for the two
    // grabs to differ.
    QTest::qWait(1000);
    const QImage second = screen->grabWindow(videoWidget->winId()).toImage();
    QVERIFY(colouredPixels(second) > 1000);
    QVERIFY(first != second);
    second.save(TestEnv::artifactsDir() + QStringLiteral("/vlcplayer-video-widget.png"));
    // No window of libVLC's own at the origin.
    QCOMPARE(colouredPixels(screen->grabWindow(0, 0, 0, 150, 120).toImage()), 0);
    QVERIFY(reasons.isEmpty());
}

void TestVlcPlayer::pauseAndResume()
{
    startFilm();
    // Drops the "playing" and "unpaused" of the start, so the list after pause() can be compared
    // whole.
    events.clear();
    player->pause();
    QCOMPARE(events, QStringList { QStringLiteral("paused") });
    // The signal came within pause(), but the engine's own state follows later and has to be
    // waited for.
    QTRY_VERIFY(!player->isPlaying());
    // Gives progress reports already under way time to arrive before the paused time and count are
    // taken as the reference.
    QTest::qWait(600);
    const qint64 pausedAt = player->timeMs();
    const int progressWhenPaused = progressCount;
    QTest::qWait(1500);
    // Exact equality over 1.5 s: even one late step of the clock would fail here.
    QCOMPARE(player->timeMs(), pausedAt);
    QCOMPARE(progressCount, progressWhenPaused);

    player->togglePause();
    QCOMPARE(events.constLast(), QStringLiteral("unpaused"));
    QTRY_VERIFY(player->isPlaying());
    // The count was not reset, so new progress is measured against its value during the pause and
    // not against 0.
    QTRY_VERIFY_WITH_TIMEOUT(progressCount > progressWhenPaused, startTimeoutMs);
    QVERIFY(player->timeMs() > pausedAt);

    player->togglePause();
    QCOMPARE(events.constLast(), QStringLiteral("paused"));
    QTRY_VERIFY(!player->isPlaying());
    QVERIFY(reasons.isEmpty());
}

void TestVlcPlayer::seeks_data()
{
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<qint64>("deltaMs");
    QTest::addColumn<qint64>("expectedMs");
    // The target is the sum of both values, 5000 + 3000 = 8000; the last two rows leave the
    // allowed range. 3000 - 10000 = -7000 becomes 0.
    QTest::newRow("forward") << qint64(5000) << qint64(3000) << qint64(8000);
    QTest::newRow("back") << qint64(8000) << qint64(-5000) << qint64(3000);
    QTest::newRow("back past the start lands at 0") << qint64(3000) << qint64(-10000) << qint64(0);
    // 15000 + 10000 = 25000 is brought back to one second before the end. The row needs a film
    // shorter than 26 s, or 25000 would be an ordinary target.
    QTest::newRow("forward past the end stops a second before it")
        << qint64(15000) << qint64(10000) << TestMedia::filmDurationMs - 1000;
}

void TestVlcPlayer::seeks()
{
    QFETCH(qint64, fromMs);
    QFETCH(qint64, deltaMs);
    QFETCH(qint64, expectedMs);
    startFilm();
    // Paused, the time stays where a seek put it.
    player->pause();
    QTRY_VERIFY(!player->isPlaying());
    player->seek(fromMs);
    // The first seek must have arrived before the relative one is asked for, since that one counts
    // from the current time.
    QTRY_COMPARE(player->timeMs(), fromMs);
    player->seekRelative(deltaMs);
    QTRY_COMPARE(player->timeMs(), expectedMs);
}

void TestVlcPlayer::endOfFilm_data()
{
    QTest::addColumn<qint64>("servedBytesPercent");
    QTest::addColumn<qint64>("seekToMs");
    QTest::addColumn<QStringList>("expectedReasons");
    QTest::addColumn<bool>("finishes");
    // Seeking close to the end spares the test from playing the whole film, while the end itself
    // is still reached by playing.
    QTest::newRow("whole film, played out from its last 1.5 s: finished")
        << qint64(100) << TestMedia::filmDurationMs - 1500 << QStringList() << true;
    // A seek position of -1 means that no seek is made: the stream runs from its start until the
    // data gives out.
    QTest::newRow("file cut at a quarter: ends early")
        << qint64(25) << qint64(-1) << QStringList { endOfStreamText } << false;
}

void TestVlcPlayer::endOfFilm()
{
    QFETCH(qint64, servedBytesPercent);
    QFETCH(qint64, seekToMs);
    QFETCH(QStringList, expectedReasons);
    QFETCH(bool, finishes);
    const qint64 size = QFileInfo(TestMedia::film()).size();
    // Multiplying before dividing keeps the percentage from being rounded to 0: a quarter of 1001
    // bytes is 1001 * 25 / 100 = 250.
    const QUrl url = TestMedia::serveTruncatedFile(
        *server, QStringLiteral("/cut.mp4"), TestMedia::film(), "video/mp4", size * servedBytesPercent / 100);
    player->play(url.toString(), false);
    waitForProgress();
    if (seekToMs >= 0)
        player->seek(seekToMs);
    // The length of the film is time enough for both rows, as one plays its last 1.5 s and the
    // other only the part that was served.
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), TestMedia::filmDurationMs);
    // isPlaying() also turns false on a pause, so this makes sure the end is not announced as one.
    QVERIFY(!events.contains(QStringLiteral("paused")));
    // Leaves time for a late or second report; only after that do the exact comparisons mean
    // anything.
    QTest::qWait(500);
    // The outcomes exclude each other: a row expects either an interruption or a single
    // "finished", never both.
    QCOMPARE(reasons, expectedReasons);
    QCOMPARE(events.count(QStringLiteral("finished")), finishes ? 1 : 0);
}

void TestVlcPlayer::liveStreamWhoseServerCloses()
{
    TestMedia::LiveFeed feed(*server, QStringLiteral("/live/closing.ts"));
    player->play(feed.url().toString(), true);
    waitForProgress();
    // Nothing was reported while the feed was running, so the text that follows is the result of
    // closing the connections.
    QVERIFY(reasons.isEmpty());
    feed.closeOpenConnections();
    QTRY_VERIFY_WITH_TIMEOUT(!reasons.isEmpty(), startTimeoutMs);
    QTest::qWait(500);
    QCOMPARE(reasons, QStringList { liveEndText });
    // A live stream has no proper end, so losing its server must not count as having watched it
    // through.
    QVERIFY(!events.contains(QStringLiteral("finished")));
}

void TestVlcPlayer::streamsThatCannotPlay_data()
{
    // The addresses are known only at run time, so the rows hold the placeholders {server} and
    // {refused}, which the test fills in.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isLive");
    QTest::addColumn<QString>("expectedReason");
    QTest::newRow("connection refused") << QStringLiteral("{refused}/film.mp4") << false << errorText;
    QTest::newRow("not found") << QStringLiteral("{server}/missing.ts") << true << errorText;
    QTest::newRow("malformed host") << QStringLiteral("http://[::1/live.ts") << true << errorText;
    // The page is delivered without an error but holds nothing to play, so it is reported as an
    // end and not as errorText.
    QTest::newRow("web page instead of a film") << QStringLiteral("{server}/page.html") << false << endOfStreamText;
    QTest::newRow("web page instead of a channel") << QStringLiteral("{server}/page.html") << true << liveEndText;
}

void TestVlcPlayer::streamsThatCannotPlay()
{
    QFETCH(QString, url);
    QFETCH(bool, isLive);
    QFETCH(QString, expectedReason);
    server->route(QStringLiteral("/page.html"),
        LoopbackServer::html("<!DOCTYPE html><html><body><h1>Welcome</h1><p>Log in first.</p></body></html>"));
    url.replace(QLatin1String("{server}"), server->baseUrl().toString());
    // A fresh refused port is taken for each row; where the placeholder is absent, replace()
    // changes nothing.
    url.replace(QLatin1String("{refused}"), refusedBaseUrl());

    player->play(url, isLive);
    // Even a malformed host gets these two signals, because play() emits them before the engine
    // has judged the address.
    QCOMPARE(events, QStringList({ QStringLiteral("playing"), QStringLiteral("unpaused") }));
    QTRY_VERIFY_WITH_TIMEOUT(!reasons.isEmpty(), startTimeoutMs);
    // One failure must give one report, so a repeat gets half a second to appear before the lists
    // are compared.
    QTest::qWait(500);
    QCOMPARE(reasons, QStringList { expectedReason });
}

void TestVlcPlayer::unparsableUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("shown");
    // The columns are the text given to play(), the password given with it, and the text the error
    // message may show.
    QTest::newRow("empty") << QString() << QString() << QString();
    const QString words = QStringLiteral("not a stream address");
    QTest::newRow("words") << words << QString() << words;
    // That the file exists does not help: a plain path without a scheme is turned down like any
    // other words.
    QTest::newRow("path of a real file") << TestMedia::film() << QString() << TestMedia::film();
    QTest::newRow("the account's password") << QStringLiteral("live alice hunter2 7.ts") << QStringLiteral("hunter2")
                                            << QStringLiteral("live alice *** 7.ts");
    // No password is passed along here, so both places must be recognised from the address itself:
    // the part after the user name and the value of the password parameter.
    QTest::newRow("password in the address") << QStringLiteral("//alice:hunter2@host/7.ts?password=s3cret") << QString()
                                             << QStringLiteral("//alice:***@host/7.ts?password=***");
}

void TestVlcPlayer::unparsableUrls()
{
    QFETCH(QString, url);
    QFETCH(QString, secret);
    QFETCH(QString, shown);
    player->play(url, true, secret);
    // The whole list is this one error, so play() must not have emitted "playing" first. It is
    // compared at once because the refusal comes from within the call.
    QCOMPARE(events, QStringList { QStringLiteral("error: Could not create media for URL: ") + shown });
    // libVLC would sit opening such a location for ever and crash when it is stopped.
    player->stop();
    QTest::qWait(300);
    QVERIFY(reasons.isEmpty());
}

// The engine reports the refused stream while this thread is busy; by the time the report is
// delivered, the film has replaced that stream and must not hear of it.
void TestVlcPlayer::reportOfAReplacedStreamIsDropped()
{
    player->play(refusedBaseUrl() + QStringLiteral("/live.ts"), true);
    // A blocking sleep on purpose: qWait() would run the event loop and deliver the refusal while
    // its stream was still the current one.
    QThread::msleep(1000);
    // Called without stop() in between, so play() itself has to part the new stream from the
    // reports of the old one.
    player->play(filmUrl.toString(), false);
    waitForProgress();
    // The film is already advancing; the extra time lets a stale report turn up if it was not
    // dropped.
    QTest::qWait(500);
    QCOMPARE(reasons, QStringList());
}

void TestVlcPlayer::requestHeadersReachTheServer_data()
{
    QTest::addColumn<QString>("userAgent");
    QTest::addColumn<QString>("referrer");
    QTest::addColumn<bool>("plays");
    const QString agent = QStringLiteral("Guarded/1.0 (X11)");
    const QString referrer = QStringLiteral("http://site.example.invalid/page");
    // Only this row gives the server both values it asks for; each of the others has one of them
    // missing or refused.
    QTest::newRow("both") << agent << referrer << true;
    QTest::newRow("no referrer") << agent << QString() << false;
    QTest::newRow("engine's own agent") << QString() << referrer << false;
    // The player refuses the value itself, whoever handed it over.
    QTest::newRow("line break in the agent") << agent + QStringLiteral("\r\nX-Other: 1") << referrer << false;
}

// A server that answers 403 unless it is asked with its user agent and referrer.
void TestVlcPlayer::requestHeadersReachTheServer()
{
    QFETCH(QString, userAgent);
    QFETCH(QString, referrer);
    QFETCH(bool, plays);
    QFile file(TestMedia::film());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray film = file.readAll();
    // The bytes are captured by value because the handler is called after this statement, from the
    // event loop, and the server that keeps it outlives this function.
    server->route(QStringLiteral("/guarded.mp4"), [film](const LoopbackServer::Request& request) {
        LoopbackServer::Response response;
        // The request's header names are looked up in lower case, and the referrer goes by HTTP's
        // own spelling, "referer".
        if (request.headers.value("user-agent") != "Guarded/1.0 (X11)"
            || request.headers.value("referer") != "http://site.example.invalid/page") {
            response.status = 403;
            return response;
        }
        response.headers = { { "Content-Type", "video/mp4" } };
        response.body = film;
        return response;
    });
    // The empty third argument is the password, which this address does not have.
    player->play(server->baseUrl().toString() + QStringLiteral("/guarded.mp4"), false, QString(),
        StreamHeaders { userAgent, referrer });
    if (plays) {
        waitForProgress();
        QVERIFY(reasons.isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!reasons.isEmpty(), startTimeoutMs);
        QCOMPARE(progressCount, 0);
    }
    // Checked for the refused rows too: they have to fail on the server's 403, not because no
    // request was ever made.
    QVERIFY(server->requestCount(QStringLiteral("/guarded.mp4")) > 0);
}

void TestVlcPlayer::audioTracks()
{
    startFilm();
    const QList<QPair<int, QString>> tracks = player->audioTracks();
    QCOMPARE(tracks.size(), 2);
    // The ids are the engine's own: distinct and not negative, but not assumed to be consecutive.
    // A negative one would clash with -1, which switches audio off.
    QVERIFY(tracks[0].first >= 0 && tracks[1].first >= 0 && tracks[0].first != tracks[1].first);
    QVERIFY2(tracks[0].second.contains(QLatin1String("English")), qPrintable(tracks[0].second));
    QVERIFY2(tracks[1].second.contains(QLatin1String("German")), qPrintable(tracks[1].second));
    // Without any choice made, the first track is the one that plays.
    QCOMPARE(player->currentAudioTrack(), tracks[0].first);

    player->setAudioTrack(tracks[1].first);
    // The change takes effect a little after the call, so the new track is polled for and not read
    // once.
    QTRY_COMPARE(player->currentAudioTrack(), tracks[1].first);
    player->setAudioTrack(-1);
    QTRY_COMPARE(player->currentAudioTrack(), -1);
}

void TestVlcPlayer::subtitleSwitchOffAndRestore()
{
    startFilm();
    QVERIFY(player->hasSubtitles());
    const QList<QPair<int, QString>> tracks = player->subtitleTracks();
    // The list holds real tracks only; switching off is no entry of it, although mediaInfoText()
    // prints a "Disable" line.
    QCOMPARE(tracks.size(), 1);
    const int embedded = tracks[0].first;
    QVERIFY(embedded >= 0);

    // The film starts with subtitles off, so a track has to be chosen first; it is the one that
    // switching off and on must bring back.
    player->setSubtitleTrack(embedded);
    QTRY_COMPARE(player->currentSubtitleTrack(), embedded);
    QVERIFY(player->subtitlesEnabled());
    player->setSubtitlesEnabled(false);
    QTRY_COMPARE(player->currentSubtitleTrack(), -1);
    QVERIFY(!player->subtitlesEnabled());
    player->setSubtitlesEnabled(true);
    QTRY_COMPARE(player->currentSubtitleTrack(), embedded);
}

void TestVlcPlayer::externalSubtitleFile()
{
    startFilm();
    // Taken before loading, so the new track can be told apart without knowing its id or name in
    // advance.
    const QList<QPair<int, QString>> before = player->subtitleTracks();
    player->loadSubtitleFile(TestMedia::externalSubtitles());
    // The file is opened while playback goes on, so the longer list appears only some time after
    // the call.
    QTRY_COMPARE_WITH_TIMEOUT(player->subtitleTracks().size(), before.size() + 1, startTimeoutMs);
    int added = -1;
    for (const auto& track : player->subtitleTracks()) {
        // Entries are compared as pairs of id and name, and the one that was not there before is
        // the loaded file's.
        if (!before.contains(track))
            added = track.first;
    }
    QVERIFY(added >= 0);
    // No setSubtitleTrack() is called: loading a file also selects its track.
    QTRY_COMPARE(player->currentSubtitleTrack(), added);

    // The file's track is the one to restore after switching subtitles off and on.
    player->setSubtitlesEnabled(false);
    QTRY_COMPARE(player->currentSubtitleTrack(), -1);
    player->setSubtitlesEnabled(true);
    QTRY_COMPARE(player->currentSubtitleTrack(), added);
}

void TestVlcPlayer::mediaInformation()
{
    startFilm();
    const QString text = player->mediaInfoText();
    // Each block ends with an empty line, and checking from the start of the text also fixes that
    // the video block comes first.
    QVERIFY2(text.startsWith(QStringLiteral("Video codec: h264\nResolution: 320x240\nFrame rate: 25.00 fps\n\n")),
        qPrintable(text));
    const QString audio = QStringLiteral("Audio codec: mp4a\nSample rate: 48000 Hz\nChannels: 2\nLanguage: %1\n\n");
    // Counting instead of searching makes sure each language has exactly one block.
    QCOMPARE(text.count(audio.arg(QLatin1String("eng"))), 1);
    QCOMPARE(text.count(audio.arg(QLatin1String("deu"))), 1);

    const QList<QPair<int, QString>> tracks = player->audioTracks();
    QCOMPARE(tracks.size(), 2);
    // The two-argument arg() fills both places in one pass, so a percent sign in a track name is
    // not taken for a placeholder.
    QVERIFY(text.contains(QStringLiteral("Audio tracks:\n  [ ] Disable\n  [*] %1\n  [ ] %2\n\n")
                              .arg(tracks[0].second, tracks[1].second)));
    QVERIFY(text.contains(QStringLiteral("Subtitle tracks:\n  [*] Disable\n  [ ] ")));
    // The figures differ from run to run, so only the labels and the unit between them are
    // checked.
    QVERIFY(text.contains(QLatin1String("Input bitrate: ")));
    QVERIFY(text.contains(QLatin1String(" kbps\nDemux bitrate: ")));
    QVERIFY(text.contains(QLatin1String("\nDisplayed frames: ")));
    QVERIFY(text.endsWith(QLatin1Char('\n')));

    // With audio switched off, the disable entry is the marked one.
    player->setAudioTrack(-1);
    // The heading is part of the searched text because the subtitle list marks its own "Disable"
    // line at this time. The text is fetched anew on each try, until the switch has taken effect.
    QTRY_VERIFY(player->mediaInfoText().contains(
        QStringLiteral("Audio tracks:\n  [*] Disable\n  [ ] %1\n").arg(tracks[0].second)));
}

void TestVlcPlayer::videoWithoutAudio()
{
    const QUrl url
        = TestMedia::serveFile(*server, QStringLiteral("/video-only.mp4"), TestMedia::videoOnly(), "video/mp4");
    player->play(url.toString(), false);
    waitForProgress();
    QVERIFY(player->audioTracks().isEmpty());
    QVERIFY(!player->hasSubtitles());
    const QString text = player->mediaInfoText();
    QVERIFY2(text.startsWith(QLatin1String("Video codec: h264\n")), qPrintable(text));
    // A kind of track that the file lacks is left out entirely, without an empty block or a
    // placeholder.
    QVERIFY(!text.contains(QLatin1String("Audio codec")));
}

void TestVlcPlayer::soundWithoutPicture()
{
    const QUrl url
        = TestMedia::serveFile(*server, QStringLiteral("/audio-only.m4a"), TestMedia::audioOnly(), "audio/mp4");
    player->play(url.toString(), false);
    waitForProgress();
    QCOMPARE(player->audioTracks().size(), 1);
    const QString text = player->mediaInfoText();
    // Without video the text begins directly with the audio block, not with an empty line.
    QVERIFY2(text.startsWith(QLatin1String("Audio codec: mp4a\nSample rate: 48000 Hz\nChannels: 2\nLanguage: eng\n\n")),
        qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("Video codec")));
}

void TestVlcPlayer::pictureIsReportedOnceItPlays_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("hasVideo");
    QTest::newRow("film") << TestMedia::film() << QByteArray("video/mp4") << true;
    QTest::newRow("picture without sound") << TestMedia::videoOnly() << QByteArray("video/mp4") << true;
    // Expects a report as well, with the value false: a listener is told that no picture will come
    // and need not infer it from silence.
    QTest::newRow("sound without picture") << TestMedia::audioOnly() << QByteArray("audio/mp4") << false;
}

// Reported when the stream plays, not before, and not again while nothing changes.
void TestVlcPlayer::pictureIsReportedOnceItPlays()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, hasVideo);
    const QUrl url = TestMedia::serveFile(*server, QStringLiteral("/presence"), file, contentType);
    QSignalSpy presence(player, &VlcPlayer::videoPresenceChanged);
    player->play(url.toString(), false);
    // Directly after play() the tracks are not known yet, so a report at this point could only be
    // a guess.
    QVERIFY(presence.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(presence.size(), 1, startTimeoutMs);
    QCOMPARE(presence.at(0).at(0).toBool(), hasVideo);
    QCOMPARE(player->hasVideoTrack(), hasVideo);
    QSignalSpy positions(player, &VlcPlayer::positionChanged);
    // Three more position reports prove that playback went on, so the unchanged count below covers
    // a stream that is really running.
    QTRY_VERIFY_WITH_TIMEOUT(positions.size() >= 3, startTimeoutMs);
    QCOMPARE(presence.size(), 1);
}

void TestVlcPlayer::liveStreamThatGoesSilent()
{
    TestMedia::LiveFeed feed(*server, QStringLiteral("/live/silent.ts"));
    player->play(feed.url().toString(), true);
    // The limits are shortened only once the stream is well under way; done earlier, a slow start
    // could already trip them.
    QTRY_VERIFY_WITH_TIMEOUT(progressCount >= 4, startTimeoutMs);
    PlayerTesting::shortenWatchdogLimits(player);
    feed.goSilent();
    QTRY_VERIFY_WITH_TIMEOUT(!reasons.isEmpty(), watchdogTimeoutMs);
    // The text names the real limit also when a test has shortened it.
    QCOMPARE(reasons, QStringList { stallText });
    // The engine still says it plays; the report is not repeated while the time stands still,
    // for longer than the shortened limit.
    QVERIFY(player->isPlaying());
    QTest::qWait(3000);
    QCOMPARE(reasons, QStringList { stallText });
    // A single connection shows that the player reported the stall without reconnecting on its
    // own.
    QCOMPARE(feed.connectionCount(), 1);
}

void TestVlcPlayer::serverThatNeverAnswers()
{
    LoopbackServer::Response silence;
    silence.stall = true;
    server->route(QStringLiteral("/live/never.ts"), silence);
    // Here the limits are shortened before play(), because the start itself is what has to time
    // out.
    PlayerTesting::shortenWatchdogLimits(player);
    player->play(server->baseUrl().toString() + QStringLiteral("/live/never.ts"), true);
    // The request must have arrived first, so that the timeout is due to the missing answer and
    // not to a failed connection.
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(QStringLiteral("/live/never.ts")), 1, startTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!reasons.isEmpty(), watchdogTimeoutMs);
    QCOMPARE(reasons, QStringList { neverStartedText });
    QVERIFY(!player->isPlaying());
    QCOMPARE(progressCount, 0);
    // The list still holds only what play() emitted: giving up on the start adds no "stopped",
    // "finished" or error event.
    QCOMPARE(events, QStringList({ QStringLiteral("playing"), QStringLiteral("unpaused") }));
}

// The test class is declared in this source file, so the code moc generates for it is included
// below instead of being built from a header.
MIROVO_TEST_GUI_MAIN(TestVlcPlayer)

#include "tst_vlcplayer.moc"
