#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "player/stallwatchdog.h"

#include <atomic>

class QTimer;
class QWidget;
struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_event_t;

// The one wrapper of libVLC: one instance, one media player drawing into the native window of
// `videoWidget`. Lives on the GUI thread; libVLC's event thread only ever emits
// playbackInterrupted, which receivers must take through queued (automatic) connections.
class VlcPlayer : public QObject {
    Q_OBJECT

public:
    VlcPlayer(QWidget* videoWidget, QObject* parent);
    ~VlcPlayer() override;

    // `maskedSecret` is the account password the stream URL may carry; it never reaches the trace.
    void play(const QString& url, bool isLive, const QString& maskedSecret = QString());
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

    // Shortens the watchdog's stall and opening limits, counted in ticks of 500 ms; tests only.
    void setWatchdogLimitsForTesting(int stallTicks, int openingTicks);

Q_SIGNALS:
    void playbackError(const QString& message);
    void playbackInterrupted(const QString& reason);
    void playbackProgressing();
    void playing();
    void stopped();
    void pausedChanged(bool paused);
    void positionChanged(qint64 currentMs, qint64 totalMs);

private:
    void checkPlaybackProgress();
    StallWatchdog::Phase currentPhase() const;
    static void handleVlcEvent(const libvlc_event_t* event, void* userData);
    static void handleVlcEndReached(const libvlc_event_t* event, void* userData);

    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* mediaPlayer = nullptr;
    QWidget* videoWidget = nullptr;
    QTimer* progressTimer = nullptr;
    int savedSubtitleTrack = -1;
    std::atomic<bool> currentIsLive { false };
    StallWatchdog watchdog;
};
