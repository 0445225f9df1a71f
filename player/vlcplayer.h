#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "core/streamheaders.h"
#include "player/stallwatchdog.h"
#include "player/vlclog.h"

#include <atomic>
#include <optional>

class QTimer;
class QWidget;
struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_event_t;

// The one wrapper of libVLC: one instance, one media player drawing into the native window of
// `videoWidget`. Lives on the GUI thread, and so do all its signals: libVLC's event thread only
// queues a call here, stamped with the stream it was about, and reports of a stream that has since
// been replaced or stopped are dropped.
class VlcPlayer : public QObject {
    Q_OBJECT

public:
    VlcPlayer(QWidget* videoWidget, QObject* parent);
    ~VlcPlayer() override;

    // `maskedSecret` is the account password the stream URL may carry; it never reaches the trace.
    // `headers` are what the stream's server wants to be asked with.
    void play(const QString& url, bool isLive, const QString& maskedSecret = QString(),
        const StreamHeaders& headers = StreamHeaders());
    // The next play() of an on-demand stream starts this far in (the engine seeks there, which a
    // media server sees as a range request); that play() uses it up.
    void startNextAt(qint64 ms);
    void stop();
    void pause();
    void togglePause();
    bool isPlaying() const;
    void setVolume(int volume);
    int volume() const;
    qint64 lengthMs() const;
    qint64 timeMs() const;
    void seek(qint64 ms);
    void seekRelative(qint64 deltaMs);
    void attachToWidget();
    void reattach();
    // Whether libVLC can draw into a widget on the window system the program runs on.
    static bool canEmbedVideo();

    QList<QPair<int, QString>> subtitleTracks() const;
    QList<QPair<int, QString>> audioTracks() const;
    int currentSubtitleTrack() const;
    void setSubtitleTrack(int id);
    int currentAudioTrack() const;
    void setAudioTrack(int id);
    bool hasSubtitles() const;
    bool subtitlesEnabled() const;
    void setSubtitlesEnabled(bool enabled);
    void loadSubtitleFile(const QString& path);
    QString mediaInfoText() const;
    // Whether the stream has a picture to show; known once it plays.
    bool hasVideoTrack() const;

    // Shortens the watchdog's stall and opening limits, counted in ticks of 500 ms; tests only.
    void setWatchdogLimitsForTesting(int stallTicks, int openingTicks);

Q_SIGNALS:
    void playbackError(const QString& message);
    void playbackInterrupted(const QString& reason);
    void playbackProgressing();
    void playing();
    void stopped();
    // A stream that is not live played to its end.
    void finished();
    void pausedChanged(bool paused);
    void positionChanged(qint64 currentMs, qint64 totalMs);
    // Once the stream plays: whether it has a picture; again whenever that changes.
    void videoPresenceChanged(bool hasVideo);

private:
    void checkPlaybackProgress();
    void reportVideoPresence();
    StallWatchdog::Phase currentPhase() const;
    void attachEvents();
    void detachEvents();
    void replaceStream();
    void onEngineError(quint64 stream);
    void onEngineEndReached(quint64 stream);
    static void handleVlcEvent(const libvlc_event_t* event, void* userData);
    static void handleVlcEndReached(const libvlc_event_t* event, void* userData);

    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* mediaPlayer = nullptr;
    QWidget* videoWidget = nullptr;
    QTimer* progressTimer = nullptr;
    int savedSubtitleTrack = -1;
    // What videoPresenceChanged said last about the current stream; nothing yet before it plays.
    std::optional<bool> reportedVideoPresence;
    bool currentIsLive = false;
    qint64 nextStartMs = 0;
    // Counts the streams started and stopped; written on the GUI thread only after libVLC let go
    // of the previous input, read by the engine's callbacks.
    std::atomic<quint64> currentStream { 0 };
    StallWatchdog watchdog;
    VlcLog engineLog;
};
