/*
 * Makes sample media by assembling ffmpeg argument lists from small building blocks, and serves it
 * through a LoopbackServer. Each public getter keeps its path in a static, so a file is made on
 * first use and shared by later callers in the process. LiveFeed reads a finished TS file into
 * memory and hands it out in timed pieces; its methods only change the shared State, which the
 * stream callbacks look at each time they run.
 */
#include "testmedia.h"

#include "loopbackserver.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// One folder for the whole process, removed with its content when statics are destroyed at exit.
QString mediaDir()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder for test media");
    return dir.path();
}

void runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList {
            QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error") }
            + arguments);
    // waitForFinished is false both when the program could not be started and when three minutes
    // have passed. Either way the test run ends, so callers can rely on the file being complete.
    if (!ffmpeg.waitForFinished(180000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        qFatal("ffmpeg could not make test media: %s", ffmpeg.readAllStandardError().constData());
}

// ffmpeg takes seconds: 20000 ms becomes "20.000".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// Yields one ffmpeg input, for the film "testsrc2=size=320x240:rate=25:duration=20.000". Inputs
// are numbered in the order these lists are joined.
QStringList testPattern(qint64 durationMs)
{
    return { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
            .arg(TestMedia::videoSize.width())
            .arg(TestMedia::videoSize.height())
            .arg(TestMedia::frameRate)
            .arg(seconds(durationMs)) };
}

QStringList tone(int frequency, qint64 durationMs)
{
    return { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
            .arg(frequency)
            .arg(TestMedia::audioSampleRate)
            .arg(seconds(durationMs)) };
}

// A key frame every second keeps seeks close to where they aim.
QStringList videoCodec()
{
    return { QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"),
        QString::number(TestMedia::frameRate) };
}

// The sine source has a single channel; -ac turns it into audioChannels.
QStringList audioCodec()
{
    return { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
        QStringLiteral("-ac"), QString::number(TestMedia::audioChannels) };
}

// SubRip's hours:minutes:seconds,milliseconds, zero-padded: 61500 gives "00:01:01,500".
QString srtTime(qint64 ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// One cue per second over the whole film.
QString writeSubtitles(const QString& name, const QString& text)
{
    const QString path = mediaDir() + QLatin1Char('/') + name;
    QByteArray srt;
    // A film of 20000 ms gets 20 cues. The last runs from 00:00:19,000 to 00:00:20,000 and ends in
    // the number 20, so a test can tell from the text which second is shown.
    for (qint64 start = 0, cue = 1; start < TestMedia::filmDurationMs; start += 1000, ++cue) {
        srt += QString::number(cue).toUtf8() + "\n" + srtTime(start).toUtf8() + " --> " + srtTime(start + 1000).toUtf8()
            + "\n" + text.toUtf8() + ' ' + QByteArray::number(cue) + "\n\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(srt) != srt.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString makeFilm()
{
    const QString path = mediaDir() + QStringLiteral("/film.mp4");
    const QString cues = writeSubtitles(QStringLiteral("embedded.srt"), QStringLiteral("Embedded subtitle"));
    // Input order fixes the numbers used by -map below: 0 is the picture, 1 the 440 Hz tone, 2 the
    // 660 Hz tone and 3 the cues.
    QStringList arguments = testPattern(TestMedia::filmDurationMs) + tone(440, TestMedia::filmDurationMs)
        + tone(660, TestMedia::filmDurationMs);
    arguments << QStringLiteral("-i") << cues;
    // Without explicit maps ffmpeg would pick just one audio stream, and the second language would
    // be lost.
    arguments << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("1:a")
              << QStringLiteral("-map") << QStringLiteral("2:a") << QStringLiteral("-map") << QStringLiteral("3:s");
    arguments += videoCodec() + audioCodec();
    // The indexes in -metadata:s:a:N count output audio streams in map order, so 0 is the 440 Hz
    // track and 1 the 660 Hz one.
    arguments << QStringLiteral("-c:s") << QStringLiteral("mov_text") << QStringLiteral("-metadata:s:a:0")
              << QStringLiteral("language=eng") << QStringLiteral("-metadata:s:a:1") << QStringLiteral("language=deu")
              << QStringLiteral("-metadata:s:s:0") << QStringLiteral("language=eng") << QStringLiteral("-movflags")
              << QStringLiteral("+faststart") << path;
    runFfmpeg(arguments);
    return path;
}

QString makeLongFilm()
{
    const QString path = mediaDir() + QStringLiteral("/long-film.mp4");
    // One picture and one tone, so ffmpeg's own stream choice is enough and no -map is needed.
    runFfmpeg(testPattern(TestMedia::longFilmDurationMs) + tone(440, TestMedia::longFilmDurationMs) + videoCodec()
        + audioCodec() + QStringList { QStringLiteral("-movflags"), QStringLiteral("+faststart"), path });
    return path;
}

QString makeLiveTs()
{
    const QString path = mediaDir() + QStringLiteral("/live.ts");
    runFfmpeg(testPattern(TestMedia::liveDurationMs) + tone(550, TestMedia::liveDurationMs) + videoCodec()
        + audioCodec() + QStringList { QStringLiteral("-f"), QStringLiteral("mpegts"), path });
    return path;
}

QString makeVideoOnly()
{
    const QString path = mediaDir() + QStringLiteral("/video-only.mp4");
    runFfmpeg(testPattern(TestMedia::videoOnlyDurationMs) + videoCodec()
        + QStringList { QStringLiteral("-an"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), path });
    return path;
}

// A station's sound, as a radio stream sends it: no picture at all.
QString makeAudioOnly()
{
    const QString path = mediaDir() + QStringLiteral("/audio-only.m4a");
    runFfmpeg(tone(440, TestMedia::filmDurationMs) + audioCodec()
        + QStringList { QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"), QStringLiteral("-movflags"),
            QStringLiteral("+faststart"), path });
    return path;
}

// Unlike TestFiles::readFile, a file that cannot be opened ends the test run.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

namespace TestMedia {

QString film()
{
    // Initialised once, even with several threads calling; later calls return the same path
    // without running ffmpeg.
    static const QString path = makeFilm();
    return path;
}

QString longFilm()
{
    static const QString path = makeLongFilm();
    return path;
}

QString liveTs()
{
    static const QString path = makeLiveTs();
    return path;
}

QString videoOnly()
{
    static const QString path = makeVideoOnly();
    return path;
}

QString audioOnly()
{
    static const QString path = makeAudioOnly();
    return path;
}

QString externalSubtitles()
{
    static const QString path = writeSubtitles(QStringLiteral("external.srt"), QStringLiteral("External subtitle"));
    return path;
}

QUrl serveFile(LoopbackServer& server, const QString& path, const QString& filePath, const QByteArray& contentType)
{
    server.route(path, LoopbackServer::file(filePath, contentType));
    return server.baseUrl().resolved(QUrl(path));
}

QUrl serveTruncatedFile(
    LoopbackServer& server, const QString& path, const QString& filePath, const QByteArray& contentType, qint64 bytes)
{
    LoopbackServer::Response response = LoopbackServer::file(filePath, contentType);
    // Cut before the response is registered, so the route is given only the shortened body. A body
    // already shorter than `bytes` stays as it is.
    response.body.truncate(bytes);
    server.route(path, response);
    return server.baseUrl().resolved(QUrl(path));
}

// Owned jointly by the LiveFeed and the callbacks on the server, so a callback that runs after the
// LiveFeed is gone still has valid data.
struct LiveFeed::State {
    QByteArray data;
    double bytesPerMs = 0;
    bool silent = false;
    // Raised to end the connections open at that moment; each remembers the value it started with.
    int closeGeneration = 0;
    int connections = 0;
    qint64 sent = 0;
};

namespace {

// Used both as the stream interval and as the time one write has to cover, so the pace holds only
// while the two agree.
constexpr int feedIntervalMs = 100;
// Sent at once to a new connection, so the player's network cache fills without waiting.
constexpr qint64 burstMs = 2000;
// A little ahead of real time: a feed that lags makes the player rebuffer.
constexpr double paceAhead = 1.25;

// Rounds down to whole TS packets, but never below one: 1000 becomes 940, and 100 becomes 188.
qint64 packetAligned(qint64 bytes)
{
    constexpr qint64 tsPacket = 188;
    return qMax(tsPacket, bytes / tsPacket * tsPacket);
}

} // namespace

LiveFeed::LiveFeed(LoopbackServer& server, const QString& path, const QString& tsFile)
    : state(std::make_shared<State>())
    , routeUrl(server.baseUrl().resolved(QUrl(path)))
{
    state->data = readAll(tsFile);
    // Average rate, assuming the file lasts liveDurationMs; another `tsFile` needs about that
    // length for the pace to be right. A file of 6000000 bytes gives 100 bytes per ms.
    state->bytesPerMs = double(state->data.size()) / double(liveDurationMs);
    // The handler captures this pointer and not `this`, which keeps it independent of the
    // LiveFeed's lifetime.
    const std::shared_ptr<State> shared = state;
    server.route(path, [shared](const LoopbackServer::Request&) {
        ++shared->connections;
        LoopbackServer::Response response;
        response.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "video/mp2t"));
        response.sendContentLength = false;
        response.streamIntervalMs = feedIntervalMs;
        // Made anew for each request, so each connection has its own position and burst. They are
        // held by pointer so that copies of the callback share them.
        auto offset = std::make_shared<qint64>(0);
        auto burstDone = std::make_shared<bool>(false);
        const int generation = shared->closeGeneration;
        response.stream = [shared, offset, burstDone, generation](QTcpSocket* socket) {
            // Tested before `silent`, so that a silenced connection can still be closed. Returning
            // false ends the stream, true keeps it open.
            if (generation != shared->closeGeneration)
                return false;
            if (shared->silent)
                return true;
            // At 100 bytes per ms the first call covers 2000 ms, 200000 bytes aligned to 199844.
            // Later calls cover 125 ms of media every 100 ms, 12500 bytes aligned to 12408.
            const double ms = *burstDone ? feedIntervalMs * paceAhead : double(burstMs);
            *burstDone = true;
            qint64 left = packetAligned(qint64(ms * shared->bytesPerMs));
            while (left > 0) {
                // A write stops at the end of the data and the loop goes on from the start. With
                // 500 bytes left in the file and 940 to send, the chunks are 500 and 440.
                const qint64 chunk = qMin(left, qint64(shared->data.size()) - *offset);
                socket->write(shared->data.constData() + *offset, chunk);
                shared->sent += chunk;
                left -= chunk;
                *offset = (*offset + chunk) % shared->data.size();
            }
            return true;
        };
        return response;
    });
}

QUrl LiveFeed::url() const
{
    return routeUrl;
}

// Takes effect at each connection's next callback. Offsets stay put, so resume() continues where
// the data stopped.
void LiveFeed::goSilent()
{
    state->silent = true;
}

void LiveFeed::resume()
{
    state->silent = false;
}

void LiveFeed::closeOpenConnections()
{
    // Closes nothing itself: older connections see the new number at their next callback and end
    // there.
    ++state->closeGeneration;
}

// A running total of requests to the route; it does not fall when a connection closes.
int LiveFeed::connectionCount() const
{
    return state->connections;
}

// Bytes handed to the sockets over all connections, which may be more than a player has received.
qint64 LiveFeed::bytesSent() const
{
    return state->sent;
}

} // namespace TestMedia
