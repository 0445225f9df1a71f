#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

class LoopbackServer;

// Real media, made with ffmpeg the first time a test asks for it, in a temporary folder of the
// test process. The picture is ffmpeg's strongly coloured, moving test pattern.
namespace TestMedia {

constexpr qint64 filmDurationMs = 20000;
constexpr qint64 liveDurationMs = 60000;
constexpr qint64 videoOnlyDurationMs = 10000;
// Long enough to be left between a minute in and near its end.
constexpr qint64 longFilmDurationMs = 150000;
constexpr QSize videoSize(320, 240);
constexpr int frameRate = 25;
constexpr int audioSampleRate = 48000;
constexpr int audioChannels = 2;

// H.264/AAC MP4 (index at the front) with two audio tracks (English 440 Hz, German 660 Hz) and
// one mov_text subtitle track whose cues read "Embedded subtitle".
QString film();
// H.264/AAC MPEG-TS for live streaming.
QString liveTs();
// H.264/AAC MP4 of longFilmDurationMs, index at the front, one audio track.
QString longFilm();
// H.264 MP4 without any audio track.
QString videoOnly();
// AAC in MP4 (English, as long as the film), without any picture, as a radio station sends.
QString audioOnly();
// A SubRip file whose cues read "External subtitle", covering the film.
QString externalSubtitles();

// Serves `filePath` at `path` with Range/206 support, as a media server does; returns its URL.
QUrl serveFile(LoopbackServer& server, const QString& path, const QString& filePath, const QByteArray& contentType);
// Serves only the first `bytes` bytes of `filePath`, consistently (length and ranges agree), as a
// file whose download was cut short: a player runs out of data there.
QUrl serveTruncatedFile(
    LoopbackServer& server, const QString& path, const QString& filePath, const QByteArray& contentType, qint64 bytes);

// A live MPEG-TS feed on a LoopbackServer route: every connection gets the TS file from its start,
// a short burst and then at a little above real-time pace, looping at the end, until the test
// silences or closes it.
class LiveFeed {
public:
    LiveFeed(LoopbackServer& server, const QString& path, const QString& tsFile = liveTs());

    QUrl url() const;
    // Open and new connections stay open but get no more bytes, until resume().
    void goSilent();
    void resume();
    // The server closes every connection open now; later connections stream normally.
    void closeOpenConnections();
    int connectionCount() const;
    qint64 bytesSent() const;

private:
    struct State;
    std::shared_ptr<State> state;
    QUrl routeUrl;
};

} // namespace TestMedia
