/*
 * Plays past programmes through a real main window and libVLC, with a loopback server as both the
 * Xtream panel and the playlist's host. One server and one window are built in initTestCase() and
 * shared by the tests; init() and cleanup() reset the source, the recorded requests, the playback
 * and the expected dialogs around each. The programmes lie at fixed distances from a moment taken
 * at start-up, so each is past, running, upcoming or out of the archive as a test needs it. Mostly
 * a test starts or seeks a programme and then checks which address the server was asked for.
 */
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "playertesting.h"
#include "sourcetesting.h"
#include "stderrcapture.h"
#include "testmain.h"
#include "testmedia.h"
#include "xtreamfixture.h"

#include "core/database.h"
#include "guide/guideimporter.h"
#include "player/vlcplayer.h"
#include "ui/guidegrid.h"
#include "ui/guidewindow.h"
#include "ui/mainwindow.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

using PlayerTesting::playbackTimeoutMs;
using PlayerTesting::waitForPositionReports;

const QString panelName = QStringLiteral("Panel");
const QString playlistName = QStringLiteral("Playlist");
// Name and password are also spelled out in expected addresses such as /live/viewer/pa55/7.ts, so
// a change here has to be made there too.
const QString accountUser = QStringLiteral("viewer");
const QString accountPassword = QStringLiteral("pa55");
// South America's Sao Paulo keeps UTC-3 all year, so the panel's clock is known by hand.
const QByteArray panelZone = "America/Sao_Paulo";
// Added to a UTC time to get the panel's clock: -10800 seconds, so 12:00 UTC is 09:00 there.
constexpr qint64 panelOffsetSeconds = -3 * 3600;
// A stream id whose archive the panel answers with an error.
const QString brokenArchiveId = QStringLiteral("9");

// In seconds, the unit of all programme times here; the seek bar counts milliseconds.
constexpr qint64 minute = 60;
constexpr qint64 hour = 3600;
constexpr qint64 day = 86400;

// Whole minutes, so that the panel's addresses (which count minutes) are exact.
const qint64 base = QDateTime::currentSecsSinceEpoch() / minute * minute;

GuideProgramme programme(qint64 start, qint64 stop, const QString& title)
{
    return { start, stop, title, QString() };
}

// Ended four days ago: beyond the three days the channel keeps, but within the six days
// importGuide() asks for, so the guide knows it and the archive does not. These constants are
// initialised from top to bottom, so `base` has to stay above them.
const GuideProgramme oldMatch = programme(base - 4 * day - hour, base - 4 * day, QStringLiteral("Old Match"));
// Longer than the film the panel serves for every archive request, which ends first.
const GuideProgramme shortClip
    = programme(base - 3 * hour, base - 3 * hour + TestMedia::filmDurationMs / 1000 + 10, QStringLiteral("Short Clip"));
// Ends exactly where "Midday Film" begins, which gives the hand-over test a direct successor.
const GuideProgramme morningNews = programme(base - 2 * hour, base - hour, QStringLiteral("Morning News"));
// On air during the whole run, one hour in and one hour to go: archived from its beginning, yet
// still reaching the live edge.
const GuideProgramme middayFilm = programme(base - hour, base + hour, QStringLiteral("Midday Film"));
const GuideProgramme eveningShow = programme(base + hour, base + 2 * hour, QStringLiteral("Evening Show"));

// A channel that is in no catalog, for the cases the panel's single channel does not cover. With
// archiveDays at 0 it has no archive.
MediaItem channel(const QString& id, const QString& name, qint32 archiveDays)
{
    MediaItem item;
    item.type = MediaType::Live;
    item.id = id;
    item.name = name;
    item.catchupDays = archiveDays;
    return item;
}

const QString archivedId = QStringLiteral("7");
// The panel's one live channel, with three days of archive.
const QByteArray liveStreams
    = R"([{"num":1,"name":"News 7","stream_type":"live","stream_id":7,)"
      R"("epg_channel_id":"seven.tv","tv_archive":1,"tv_archive_duration":3,"category_id":"1"}])";

QString utcStamp(qint64 secs, const QString& format)
{
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()).toString(format);
}

// The panel's archive path of `minutes` from `startUtc`, the start written in the panel's zone.
QString timeshiftPath(qint64 minutes, qint64 startUtc, const QString& streamId = archivedId)
{
    // An hour starting at 12:00 UTC becomes /timeshift/viewer/pa55/60/<date>:09-00/7.ts; a start
    // at 01:00 UTC falls on 22-00 of the day before. All five values go into one arg() call, so a
    // percent sign inside a value is not taken for a placeholder.
    return QStringLiteral("/timeshift/%1/%2/%3/%4/%5.ts")
        .arg(accountUser, accountPassword, QString::number(minutes),
            utcStamp(startUtc + panelOffsetSeconds, QStringLiteral("yyyy-MM-dd:HH-mm")), streamId);
}

QByteArray xmltvTime(qint64 secs)
{
    // The offset is written out, so the importer has no local time zone to assume.
    return utcStamp(secs, QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
}

// Writes a guide with one channel and the given programmes. The titles go in unescaped, so they
// must not contain & or <.
QByteArray xmltvOf(const QList<GuideProgramme>& programmes)
{
    QByteArray xml
        = "<?xml version=\"1.0\"?>\n<tv>\n<channel id=\"seven.tv\"><display-name>News 7</display-name></channel>\n";
    for (const GuideProgramme& entry : programmes) {
        xml += "<programme start=\"" + xmltvTime(entry.start) + "\" stop=\"" + xmltvTime(entry.stop)
            + "\" channel=\"seven.tv\"><title>" + entry.title.toUtf8() + "</title></programme>\n";
    }
    return xml + "</tv>\n";
}

SourceConfig panelSource(const QUrl& server)
{
    SourceConfig source = SourceTesting::accountSource(panelName, server, accountUser, accountPassword);
    // Gives the live addresses their .ts ending, which the tests expect in /live/viewer/pa55/7.ts.
    source.liveExtension = QStringLiteral("ts");
    return source;
}

} // namespace

// Lets both types serve as columns in the data tables. The macro has to stand outside any
// namespace, hence below the anonymous one.
Q_DECLARE_METATYPE(GuideProgramme)
Q_DECLARE_METATYPE(MediaItem)

class TestArchivePlayback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before everything else, and init() and cleanup() around each test
    // function and each data row.
    void initTestCase();
    void init();
    void cleanup();

    void pastProgrammePlaysFromThePanelsArchive();
    void seekingAsksTheArchiveFromTheNewPoint();
    void endOfProgrammeHandsOver_data();
    void endOfProgrammeHandsOver();
    void endOfTheArchivedStreamHandsOver();
    void startOverPlaysTheCurrentProgrammeFromItsBeginning();
    void playlistShiftChannelAsksWithUtcAndLutc();
    void programmesOutsideTheArchiveAreRefused_data();
    void programmesOutsideTheArchiveAreRefused();
    void failingArchiveShowsThePlaybackErrorWithTheProgramme();
    void guideMarksWhatTheArchiveHoldsAndPlaysIt();

private:
    void importGuide(const QString& sourceName);
    QStringList requestsUnder(const QString& prefix) const;
    // Like any helper using the QTRY macros, it returns to its caller on failure, which then runs
    // on although the test has failed.
    void waitForRequest(const QString& target) const;
    void dragSeekBarTo(int ms) const;

    // Members are destroyed from last to first: `access` goes before the window it refers to, and
    // the window before the server it talks to.
    XtreamFixture panel;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    ModalTesting::Script script;
    // Both channels are filled in by initTestCase() from loaded catalogs, so the tests use archive
    // settings that went through the real parsers.
    MediaItem newsSeven;
    MediaItem shiftedChannel;
};

// Sets up the server, the guide and the window, in that order: the sources need the server's
// address, and the window should find sources and guide already stored.
void TestArchivePlayback::initTestCase()
{
    // Read once per process: switched on before anything asks.
    qputenv("MIROVO_NET_DEBUG", "1");
    QVERIFY(panel.listen());
    // The answer to a request without an action, which carries the account and the panel's time
    // zone. The tests count these requests as requestCount(QString()).
    panel.setAnswer(
        QString(), R"({"user_info":{"auth":1,"status":"Active"},"server_info":{"timezone":")" + panelZone + R"("}})");
    const LoopbackServer::Response archive = LoopbackServer::file(TestMedia::film(), "video/mp4");
    const LoopbackServer::Response live = LoopbackServer::file(TestMedia::liveTs(), "video/mp2t");
    LoopbackServer::Response missing;
    missing.status = 404;
    // Answers everything that has no route or answer of its own. The broken id is tested first
    // because its address begins with /timeshift/ as well. The three responses are captured by
    // value, since the locals are gone when the tests run.
    panel.server()->setFallback([archive, live, missing](const LoopbackServer::Request& request) {
        const QString path = request.url.path();
        if (path.endsWith(u'/' + brokenArchiveId + QStringLiteral(".ts")))
            return missing;
        return path.startsWith(QLatin1String("/timeshift/")) ? archive : live;
    });
    panel.setAnswer(QStringLiteral("get_live_streams"), liveStreams);
    // The playlist's one channel has the same guide id as the panel's, but another kind of
    // archive, two days instead of three, and its own user agent. Its stream address ends in
    // /hls/news.ts, which the fallback serves as live stream.
    LoopbackServer::Response playlist;
    playlist.body = "#EXTM3U\n#EXTINF:-1 tvg-id=\"seven.tv\" catchup=\"shift\" catchup-days=\"2\" "
                    "user-agent=\"ArchiveViewer/1.0\",News 7\n"
        + panel.baseUrl().toEncoded() + "/hls/news.ts\n";
    panel.server()->route(QStringLiteral("/playlist.m3u"), playlist);
    // The playlist is the active source at first, so its channel can be read from the Channels tab
    // before the panel is chosen.
    SourceTesting::storeSources(
        { SourceTesting::playlistSource(playlistName, panel.baseUrl().toString() + u"/playlist.m3u"),
            panelSource(panel.baseUrl()) },
        playlistName);
    // A failed check inside importGuide() only leaves that function, so the result has to be asked
    // for here before a window is built on a missing guide.
    importGuide(panelName);
    if (QTest::currentTestFailed())
        return;

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    window->resize(1100, 620);
    PlayerTesting::showActive(window.get());
    // Both channels as their sources' catalogs give them.
    QTRY_COMPARE(access->items(MainWindowTestAccess::Tab::Channels).size(), 1);
    shiftedChannel = access->items(MainWindowTestAccess::Tab::Channels).first();
    access->choose(panelName);
    QTRY_COMPARE(access->items(MainWindowTestAccess::Tab::Live).size(), 1);
    newsSeven = access->items(MainWindowTestAccess::Tab::Live).first();
    // The panel's tv_archive_duration has come through as the number of days.
    QCOMPARE(newsSeven.catchupDays, 3);
}

// Goes back to the panel, since one test switches to the playlist. The requests are cleared last,
// so that anything asked for until then is not counted in the test.
void TestArchivePlayback::init()
{
    script.begin();
    access->useSource(panelSource(panel.baseUrl()));
    panel.server()->clearRequests();
}

void TestArchivePlayback::cleanup()
{
    // Stopped before the next test begins, as a stream still playing could go on asking the server
    // and blur that test's requests.
    access->stopPlayback();
    QVERIFY2(script.end(), "an expected dialog did not open");
}

// The guide of "News 7" as a download stores it, for one source.
void TestArchivePlayback::importGuide(const QString& sourceName)
{
    // The folder is deleted when the function returns, so the import has to be finished by then;
    // the wait below sees to that.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("guide.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xmltvOf({ oldMatch, shortClip, morningNews, middayFilm, eveningShow }));
    // Closing writes out what is still buffered, before the importer opens the file by its name.
    file.close();
    GuideImporter importer(Database::defaultPath(), nullptr);
    // Listening before start(), so that no signal can be missed.
    QSignalSpy finished(&importer, &GuideImporter::finished);
    GuideImporter::Request request;
    request.sourceName = sourceName;
    request.urls = { QUrl::fromLocalFile(file.fileName()) };
    // Joins the panel's stream id 7 to the guide's channel "seven.tv".
    request.channels
        = { GuideChannel { archivedId, QStringLiteral("seven.tv"), QString(), QStringLiteral("News 7"), 0.0 } };
    // Six days back takes in "Old Match" of four days ago. With a later start it would be missing
    // from the guide, and there would be nothing to click and refuse.
    request.archiveStartUtc = base - 6 * day;
    importer.start(request);
    QVERIFY(finished.wait(playbackTimeoutMs));
    // The signal's second argument tells whether the import worked, the third carries the message
    // shown if it did not.
    QVERIFY2(finished.first().at(1).toBool(), qPrintable(finished.first().at(2).toString()));
}

// Filters by path but returns the whole targets, query included, in the order in which the
// requests came in.
QStringList TestArchivePlayback::requestsUnder(const QString& prefix) const
{
    QStringList targets;
    const QList<LoopbackServer::Request> requests = panel.server()->requests();
    for (const LoopbackServer::Request& request : requests) {
        if (request.url.path().startsWith(prefix))
            targets.append(QString::fromUtf8(request.target));
    }
    return targets;
}

void TestArchivePlayback::waitForRequest(const QString& target) const
{
    // The target must match in full, but may stand anywhere among the requests, as others may come
    // before or after it. On failure the message lists what was asked for instead.
    QTRY_VERIFY2_WITH_TIMEOUT(requestsUnder(QStringLiteral("/")).contains(target),
        qPrintable(target + QStringLiteral(" not among ") + requestsUnder(QStringLiteral("/")).join(u' ')),
        playbackTimeoutMs);
}

// As the user drags the handle: pressed, moved, released.
void TestArchivePlayback::dragSeekBarTo(int ms) const
{
    QSlider* slider = access->seekSlider();
    // QSlider emits sliderPressed here and sliderReleased when set back to false, so the window
    // sees a complete drag without the test having to hit the handle.
    slider->setSliderDown(true);
    slider->setValue(ms);
    slider->setSliderDown(false);
}

// The panel is asked for its zone first; the stream's password stays out of the trace.
void TestArchivePlayback::pastProgrammePlaysFromThePanelsArchive()
{
    StderrCapture capture;
    window->playArchivedProgramme(newsSeven, morningNews);
    waitForRequest(timeshiftPath(60, morningNews.start));
    // One request for the account data, which is where the panel's zone comes from; without it the
    // start in the address could not be written in the panel's time.
    QCOMPARE(panel.requestCount(QString()), 1);
    waitForPositionReports(access->player(), 3);

    QVERIFY(access->playsArchive());
    QVERIFY(access->seekRow()->isVisible());
    // The bar spans the programme's hour, not the much shorter film that the server sends.
    QCOMPARE(access->seekSlider()->maximum(), 3600 * 1000);
    // Only "00:0" is fixed, which leaves the position free within the first ten seconds.
    QVERIFY2(access->timeLabel()->text().startsWith(QLatin1String("00:0")), qPrintable(access->timeLabel()->text()));
    QVERIFY2(
        access->timeLabel()->text().endsWith(QLatin1String(" / 1:00:00")), qPrintable(access->timeLabel()->text()));
    QVERIFY(access->nowPlayingLabel()->text().contains(morningNews.title));
    // Starting over is offered for live playback, not for something that already comes from the
    // archive.
    QVERIFY(access->startOverButton()->isHidden());

    const QStringList plays = capture.linesStartingWith(QStringLiteral("[VLC] play ->"));
    QCOMPARE(plays.size(), 1);
    QVERIFY2(plays.first().contains(QLatin1String("/timeshift/viewer/")), qPrintable(plays.first()));
    // Searched for with its slashes, as the path segment it forms in the address. The check above
    // makes sure that the address was traced at all.
    QVERIFY2(!capture.text().contains(u'/' + accountPassword + u'/'), "the password reached the trace");
}

// Dragging and the 10-second keys both ask anew, up to the programme's end; the clock follows.
void TestArchivePlayback::seekingAsksTheArchiveFromTheNewPoint()
{
    window->playArchivedProgramme(newsSeven, morningNews);
    waitForRequest(timeshiftPath(60, morningNews.start));
    waitForPositionReports(access->player(), 2);

    dragSeekBarTo(30 * 60 * 1000);
    // Half an hour in, 60 - 30 = 30 minutes are left to ask for, from the new start.
    waitForRequest(timeshiftPath(30, morningNews.start + 30 * minute));
    waitForPositionReports(access->player(), 2);
    QVERIFY2(access->timeLabel()->text().startsWith(QLatin1String("30:0")), qPrintable(access->timeLabel()->text()));

    // 10 s back from 30:0x lands in minute 29, with 30:5x left of the programme.
    QTest::keyClick(access->playerPanel(), Qt::Key_Left);
    // The address knows whole minutes only: the start goes down to minute 29, which leaves 60 - 29
    // = 31 minutes.
    waitForRequest(timeshiftPath(31, morningNews.start + 29 * minute));
    // libVLC may ask for parts of one address more than once; three addresses were asked.
    QStringList addresses = requestsUnder(QStringLiteral("/timeshift/"));
    addresses.removeDuplicates();
    QCOMPARE(addresses.size(), 3);
}

// Two ways to run into the end of a programme. After "Morning News" the film follows from the
// archive, asked for with its full 120 minutes although half of them are still to come. The film
// itself reaches past the present, so dragging to its end leads to the live stream.
void TestArchivePlayback::endOfProgrammeHandsOver_data()
{
    QTest::addColumn<GuideProgramme>("ending");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("fromArchive");
    QTest::newRow("to the next programme in the archive")
        << morningNews << timeshiftPath(120, middayFilm.start) << true;
    QTest::newRow("to the live stream at the live edge")
        << middayFilm << QStringLiteral("/live/viewer/pa55/7.ts") << false;
}

void TestArchivePlayback::endOfProgrammeHandsOver()
{
    QFETCH(GuideProgramme, ending);
    QFETCH(QString, next);
    QFETCH(bool, fromArchive);
    window->playArchivedProgramme(newsSeven, ending);
    // Seconds divided by 60: 60 minutes for the news, 120 for the film.
    waitForRequest(timeshiftPath((ending.stop - ending.start) / minute, ending.start));
    waitForPositionReports(access->player(), 2);

    dragSeekBarTo(access->seekSlider()->maximum());
    waitForRequest(next);
    QCOMPARE(access->playsArchive(), fromArchive);
    // The start-over button is the opposite of archive playback: hidden after the first row,
    // offered again once the second has gone live.
    QCOMPARE(access->startOverButton()->isHidden(), fromArchive);
}

// The stream of an archived programme that ends by itself is followed by the next programme.
void TestArchivePlayback::endOfTheArchivedStreamHandsOver()
{
    window->playArchivedProgramme(newsSeven, shortClip);
    // The clip lasts the film's length plus ten seconds and is asked for as one minute. It ends
    // long before "Morning News" begins, and that gap is skipped.
    waitForRequest(timeshiftPath(1, shortClip.start));
    // The film has to play to its end before the next request can come, so its length is added to
    // the usual limit.
    QTRY_VERIFY_WITH_TIMEOUT(
        requestsUnder(QStringLiteral("/timeshift/")).contains(timeshiftPath(60, morningNews.start)),
        TestMedia::filmDurationMs + playbackTimeoutMs);
    QVERIFY(access->playsArchive());
}

// Only a channel with an archive offers it, and only while it plays live.
void TestArchivePlayback::startOverPlaysTheCurrentProgrammeFromItsBeginning()
{
    access->playMediaItem(channel(QStringLiteral("8"), QStringLiteral("Plain 8"), 0));
    QVERIFY(access->startOverButton()->isHidden());

    access->playMediaItem(newsSeven);
    waitForRequest(QStringLiteral("/live/viewer/pa55/7.ts"));
    // Polled, as the button may appear only some time after the stream was asked for.
    QTRY_VERIFY(access->startOverButton()->isVisible());
    QTest::mouseClick(access->startOverButton(), Qt::LeftButton);
    // The running film began an hour before `base` and ends an hour after it, so the whole 120
    // minutes are asked for and the label shows 2:00:00 as the length.
    waitForRequest(timeshiftPath(120, middayFilm.start));
    QVERIFY(access->playsArchive());
    QVERIFY(access->startOverButton()->isHidden());
    waitForPositionReports(access->player(), 2);
    QVERIFY2(
        access->timeLabel()->text().endsWith(QLatin1String(" / 2:00:00")), qPrintable(access->timeLabel()->text()));
}

// The channel as the playlist announces it: catchup="shift" with two days, and a user agent of its own.
void TestArchivePlayback::playlistShiftChannelAsksWithUtcAndLutc()
{
    // No playlist address is needed, because the channel was already read from the playlist in
    // initTestCase().
    access->useSource(SourceTesting::playlistSource(playlistName, QString()));
    const MediaItem& shifted = shiftedChannel;
    // Checks the newest request: `utc` is the wanted start and `lutc` the time of asking. The
    // latter cannot be known to the second, so it must lie between a moment taken before the call
    // and now.
    const auto expectQuery = [this](qint64 utc, qint64 askedFrom) {
        QTRY_VERIFY_WITH_TIMEOUT(!requestsUnder(QStringLiteral("/hls/")).isEmpty(), playbackTimeoutMs);
        const QList<LoopbackServer::Request> requests = panel.server()->requests();
        const QUrlQuery query(requests.last().url);
        QCOMPARE(requests.last().url.path(), QStringLiteral("/hls/news.ts"));
        QCOMPARE(requests.last().headers.value("user-agent"), QByteArray("ArchiveViewer/1.0"));
        QCOMPARE(query.queryItemValue(QStringLiteral("utc")), QString::number(utc));
        const qint64 lutc = query.queryItemValue(QStringLiteral("lutc")).toLongLong();
        QVERIFY(lutc >= askedFrom && lutc <= QDateTime::currentSecsSinceEpoch());
    };

    qint64 askedFrom = QDateTime::currentSecsSinceEpoch();
    window->playArchivedProgramme(shifted, morningNews);
    expectQuery(morningNews.start, askedFrom);
    // `utc` counts seconds since the epoch, so no panel has to be asked for its time zone.
    QCOMPARE(panel.requestCount(QString()), 0);

    waitForPositionReports(access->player(), 2);
    // Without clearing, the requests of the first playback would satisfy the wait in expectQuery()
    // before the seek has asked for anything.
    panel.server()->clearRequests();
    askedFrom = QDateTime::currentSecsSinceEpoch();
    dragSeekBarTo(20 * 60 * 1000);
    // Twenty minutes into the programme move `utc` forward by 1200 seconds.
    expectQuery(morningNews.start + 20 * minute, askedFrom);
}

// One row for each ground of refusal. The table can use newsSeven, because Qt Test calls the data
// functions after initTestCase(). The last row takes "Morning News", which is within reach on News
// 7, so that only the channel can be the reason.
void TestArchivePlayback::programmesOutsideTheArchiveAreRefused_data()
{
    QTest::addColumn<MediaItem>("entry");
    QTest::addColumn<GuideProgramme>("chosen");
    QTest::addColumn<QString>("text");
    QTest::newRow("older than the archive keeps")
        << newsSeven << oldMatch << QStringLiteral("\"Old Match\" is no longer in the archive of News 7.");
    QTest::newRow("not started yet") << newsSeven << eveningShow
                                     << QStringLiteral("\"Evening Show\" has not started yet.");
    QTest::newRow("a channel without an archive") << channel(QStringLiteral("8"), QStringLiteral("Plain 8"), 0)
                                                  << morningNews << QStringLiteral("Plain 8 keeps no archive.");
}

void TestArchivePlayback::programmesOutsideTheArchiveAreRefused()
{
    QFETCH(MediaItem, entry);
    QFETCH(GuideProgramme, chosen);
    QFETCH(QString, text);
    QString seen;
    Qt::TextFormat format = Qt::AutoText;
    // Registered before the call, and the text is compared right after it without waiting: the
    // dialog has to open and close within playArchivedProgramme().
    script.onNext<QMessageBox>([&](QMessageBox* box) {
        seen = box->text();
        format = box->textFormat();
        box->accept();
    });
    window->playArchivedProgramme(entry, chosen);
    QCOMPARE(seen, text);
    // Titles come from a guide, so the dialog must show them as they are and not read markup in
    // them. The variable starts as AutoText, which makes a forgotten setting show up here.
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!access->playsArchive());
    // Refused before anything is sent, even the question for the panel's zone.
    QCOMPARE(panel.server()->requestCount(), 0);
}

// No reconnection: the archive's error goes straight to the dialog, which names the programme.
void TestArchivePlayback::failingArchiveShowsThePlaybackErrorWithTheProgramme()
{
    StderrCapture capture;
    QString title;
    QString text;
    script.onNext<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->reject();
    });
    // Three days of archive and a programme two hours old pass every check made beforehand, so the
    // error can only come from the server's 404.
    window->playArchivedProgramme(channel(brokenArchiveId, QStringLiteral("News 9"), 3), morningNews);
    // The failure is reported by the player some time after the call, unlike a refusal, so the
    // dialog is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty(), playbackTimeoutMs);
    QCOMPARE(title, QStringLiteral("Playback Error"));
    QVERIFY2(text.contains(QLatin1String("\"Morning News\"")), qPrintable(text));
    QCOMPARE(access->reconnectAttempts(), 0);
    QVERIFY(!access->reconnectTimer()->isActive());
    // A single play line in the trace: the address was not tried a second time.
    QCOMPARE(capture.linesStartingWith(QStringLiteral("[VLC] play ->")).size(), 1);
}

// In the guide, a programme the archive holds carries a mark and plays from the archive; one it no
// longer holds looks plain and says so.
void TestArchivePlayback::guideMarksWhatTheArchiveHoldsAndPlaysIt()
{
    access->showTab(MainWindowTestAccess::Tab::Live);
    QTest::mouseClick(access->guideButton(), Qt::LeftButton);
    GuideWindow* guide = access->guideWindow();
    QVERIFY(QTest::qWaitForWindowExposed(guide));
    GuideGrid* grid = guide->grid();
    // The panel's only channel, which is therefore row 0 in every pointAt() below.
    QCOMPARE(grid->channels().size(), 1);
    // Whatever the local day, both programmes within reach.
    grid->setRange(oldMatch.start - hour, base + 2 * hour);
    const QColor mark = grid->palette().color(QPalette::Link);
    // Scrolls to ten minutes before the programme, so that its left edge is in view, then reads
    // one pixel of the painted grid just inside that edge. The point is asked for after scrolling,
    // because it depends on the scroll position.
    const auto markedAt = [grid](const GuideProgramme& programme) {
        grid->scrollToTime(programme.start - 600);
        const QPoint cellStart = grid->pointAt(0, programme.start);
        const QImage painted = grid->viewport()->grab().toImage();
        return painted.pixelColor(cellStart.x() + 3, grid->pointAt(0, programme.start).y() - 12);
    };
    QCOMPARE(markedAt(morningNews), mark);
    QVERIFY(markedAt(oldMatch) != mark);

    QString refusal;
    script.onNext<QMessageBox>([&](QMessageBox* box) {
        refusal = box->text();
        box->accept();
    });
    grid->scrollToTime(oldMatch.start - 600);
    // One minute into the programme, so that the click lands inside its cell and not on the border
    // to the one before.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->pointAt(0, oldMatch.start + 60));
    QTRY_COMPARE(refusal, QStringLiteral("\"Old Match\" is no longer in the archive of News 7."));
    QVERIFY(!access->playsArchive());

    grid->scrollToTime(morningNews.start - 600);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->pointAt(0, morningNews.start + 60));
    // The same address as when the window is asked directly, so the guide hands over both the
    // right channel and the right programme.
    waitForRequest(timeshiftPath(60, morningNews.start));
    QVERIFY(access->playsArchive());
    guide->close();
}

MIROVO_TEST_GUI_MAIN(TestArchivePlayback)
#include "tst_archiveplayback.moc"
