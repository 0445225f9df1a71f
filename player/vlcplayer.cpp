#include "player/vlcplayer.h"

#include "core/netlog.h"

#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <vlc/vlc.h>

#include <utility>
#include <vector>

namespace {

// A relative seek never lands closer to the end than this, so the film does not end at once.
constexpr qint64 seekEndMarginMs = 1000;
// An on-demand stream that ends within this distance of its length simply finished.
constexpr qint64 naturalEndMarginMs = 2000;

bool engineDebugEnabled()
{
    return qEnvironmentVariableIsSet("MIROVO_VLC_DEBUG");
}

libvlc_instance_t* createInstance()
{
    std::vector<const char*> arguments {
        "--no-video-title-show",
        engineDebugEnabled() ? "--verbose=2" : "--quiet",
    };
    // Without a window of ours libVLC would pick an output of its own (down to drawing on the
    // terminal), and some of them crash: the sound plays on, the picture is left out.
    if (!VlcPlayer::canEmbedVideo())
        arguments.push_back("--no-video");
    return libvlc_new(int(arguments.size()), arguments.data());
}

// The engine trusts what it is given per media (some of its options write files), so only these
// two ever reach it, and only with values that cannot carry a line or option of their own.
void addRequestHeaders(libvlc_media_t* media, const StreamHeaders& headers)
{
    if (!headers.userAgent.isEmpty() && isSafeHeaderValue(headers.userAgent))
        libvlc_media_add_option(media, (QStringLiteral(":http-user-agent=") + headers.userAgent).toUtf8().constData());
    if (!headers.referrer.isEmpty() && isSafeHeaderValue(headers.referrer))
        libvlc_media_add_option(media, (QStringLiteral(":http-referrer=") + headers.referrer).toUtf8().constData());
}

// libVLC takes any text as a location, but one without a scheme (an empty text, a bare path)
// can leave it opening for ever and crash it when that input is stopped or replaced. A scheme is
// all it needs to pick its access; anything else wrong with the address it reports by itself.
bool isLocation(const QString& url)
{
    return !QUrl(url).scheme().isEmpty();
}

} // namespace

VlcPlayer::VlcPlayer(QWidget* videoWidget, QObject* parent)
    : QObject(parent)
    , videoWidget(videoWidget)
{
    instance = createInstance();
    if (instance != nullptr) {
        engineLog.attach(instance, engineDebugEnabled());
        mediaPlayer = libvlc_media_player_new(instance);
    }
    attachEvents();
    attachToWidget();

    progressTimer = new QTimer(this);
    progressTimer->setInterval(StallWatchdog::tickIntervalMs);
    connect(progressTimer, &QTimer::timeout, this, &VlcPlayer::checkPlaybackProgress);
    progressTimer->start();
}

VlcPlayer::~VlcPlayer()
{
    // No callback may start once teardown begins; calls already queued die with this object.
    detachEvents();
    if (mediaPlayer != nullptr) {
        libvlc_media_player_stop(mediaPlayer);
        libvlc_media_player_release(mediaPlayer);
    }
    engineLog.detach();
    if (instance != nullptr)
        libvlc_release(instance);
}

void VlcPlayer::attachEvents()
{
    if (mediaPlayer == nullptr)
        return;
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(mediaPlayer);
    libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, &VlcPlayer::handleVlcEvent, this);
    libvlc_event_attach(events, libvlc_MediaPlayerEndReached, &VlcPlayer::handleVlcEndReached, this);
}

void VlcPlayer::detachEvents()
{
    if (mediaPlayer == nullptr)
        return;
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(mediaPlayer);
    libvlc_event_detach(events, libvlc_MediaPlayerEncounteredError, &VlcPlayer::handleVlcEvent, this);
    libvlc_event_detach(events, libvlc_MediaPlayerEndReached, &VlcPlayer::handleVlcEndReached, this);
}

// Called once libVLC has stopped the previous input (set_media and stop join its thread), so every
// report of that input that is still queued carries the old number.
void VlcPlayer::replaceStream()
{
    currentStream.fetch_add(1);
}

void VlcPlayer::play(const QString& url, bool isLive, const QString& maskedSecret, const StreamHeaders& headers)
{
    if (mediaPlayer == nullptr)
        return;
    const QStringList secrets = urlCredentials(url) << maskedSecret;
    engineLog.addSecrets(secrets);
    // The address as the trace and the error messages show it: an account's links carry its password.
    const QString shownUrl = maskSecrets(url, secrets);
    if (netDebugEnabled()) {
        NetLogStream line;
        line << QStringLiteral("[VLC] play ->") << shownUrl;
        if (!headers.userAgent.isEmpty())
            line << QStringLiteral("user-agent:") << headers.userAgent;
    }
    currentIsLive = isLive;
    reportedVideoPresence.reset();
    watchdog.streamStopped();

    libvlc_media_t* media = isLocation(url) ? libvlc_media_new_location(instance, url.toUtf8().constData()) : nullptr;
    if (media == nullptr) {
        Q_EMIT playbackError(tr("Could not create media for URL: %1").arg(shownUrl));
        return;
    }
    addRequestHeaders(media, headers);
    if (const qint64 startMs = std::exchange(nextStartMs, 0); startMs > 0 && !isLive)
        libvlc_media_add_option(
            media, QStringLiteral(":start-time=%1").arg(double(startMs) / 1000.0).toUtf8().constData());
    libvlc_media_player_set_media(mediaPlayer, media);
    libvlc_media_release(media);
    replaceStream();
    attachToWidget();

    if (libvlc_media_player_play(mediaPlayer) != 0) {
        Q_EMIT playbackError(tr("Playback failed to start for: %1").arg(shownUrl));
        return;
    }
    watchdog.streamStarted();
    Q_EMIT playing();
    Q_EMIT pausedChanged(false);
}

void VlcPlayer::startNextAt(qint64 ms)
{
    nextStartMs = ms;
}

void VlcPlayer::stop()
{
    if (mediaPlayer == nullptr)
        return;
    watchdog.streamStopped();
    reportedVideoPresence.reset();
    libvlc_media_player_stop(mediaPlayer);
    replaceStream();
    Q_EMIT stopped();
}

void VlcPlayer::pause()
{
    if (mediaPlayer == nullptr)
        return;
    libvlc_media_player_set_pause(mediaPlayer, 1);
    Q_EMIT pausedChanged(true);
}

void VlcPlayer::togglePause()
{
    if (mediaPlayer == nullptr)
        return;
    // The engine resumes asynchronously, so its state right after the request may still say
    // paused; what the request does is decided by the state before it.
    const bool pausing = isPlaying();
    libvlc_media_player_pause(mediaPlayer);
    Q_EMIT pausedChanged(pausing);
}

bool VlcPlayer::isPlaying() const
{
    return mediaPlayer != nullptr && libvlc_media_player_is_playing(mediaPlayer) != 0;
}

void VlcPlayer::setVolume(int volume)
{
    if (mediaPlayer != nullptr)
        libvlc_audio_set_volume(mediaPlayer, volume);
}

int VlcPlayer::volume() const
{
    return mediaPlayer != nullptr ? libvlc_audio_get_volume(mediaPlayer) : 0;
}

qint64 VlcPlayer::lengthMs() const
{
    return mediaPlayer != nullptr ? libvlc_media_player_get_length(mediaPlayer) : 0;
}

qint64 VlcPlayer::timeMs() const
{
    return mediaPlayer != nullptr ? libvlc_media_player_get_time(mediaPlayer) : 0;
}

void VlcPlayer::seek(qint64 ms)
{
    if (mediaPlayer != nullptr)
        libvlc_media_player_set_time(mediaPlayer, ms);
}

void VlcPlayer::seekRelative(qint64 deltaMs)
{
    if (mediaPlayer == nullptr)
        return;
    qint64 target = qMax<qint64>(0, timeMs() + deltaMs);
    const qint64 length = lengthMs();
    if (length > 0)
        target = qMax<qint64>(0, qMin(target, length - seekEndMarginMs));
    libvlc_media_player_set_time(mediaPlayer, target);
}

void VlcPlayer::attachToWidget()
{
    if (mediaPlayer == nullptr || videoWidget == nullptr)
        return;
    videoWidget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    videoWidget->setAttribute(Qt::WA_NativeWindow);
    const WId window = videoWidget->winId();
#if defined(Q_OS_WIN)
    libvlc_media_player_set_hwnd(mediaPlayer, reinterpret_cast<void*>(window));
#elif defined(Q_OS_MACOS)
    libvlc_media_player_set_nsobject(mediaPlayer, reinterpret_cast<void*>(window));
#else
    if (canEmbedVideo())
        libvlc_media_player_set_xwindow(mediaPlayer, static_cast<uint32_t>(window));
#endif
}

bool VlcPlayer::canEmbedVideo()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    // Only a real X window can take the video: other platforms' handles (offscreen's is a mere
    // counter) send libVLC to fallback outputs that open windows of their own or crash.
    return QGuiApplication::platformName() == QLatin1String("xcb");
#endif
}

void VlcPlayer::reattach()
{
    attachToWidget();
}

void VlcPlayer::setWatchdogLimitsForTesting(int stallTicks, int openingTicks)
{
    watchdog.setLimitsForTesting(stallTicks, openingTicks);
}

StallWatchdog::Phase VlcPlayer::currentPhase() const
{
    switch (libvlc_media_player_get_state(mediaPlayer)) {
    case libvlc_NothingSpecial:
    case libvlc_Opening:
    case libvlc_Buffering:
        return StallWatchdog::Phase::Starting;
    case libvlc_Playing:
        return StallWatchdog::Phase::Playing;
    case libvlc_Paused:
        return StallWatchdog::Phase::Paused;
    case libvlc_Stopped:
    case libvlc_Ended:
    case libvlc_Error:
        break;
    }
    return StallWatchdog::Phase::Finished;
}

void VlcPlayer::checkPlaybackProgress()
{
    if (mediaPlayer == nullptr)
        return;
    const StallWatchdog::Phase phase = currentPhase();
    qint64 time = 0;
    if (phase == StallWatchdog::Phase::Playing) {
        time = timeMs();
        Q_EMIT positionChanged(time, lengthMs());
        // Once the time moves the engine has seen the stream's tracks.
        if (time > 0)
            reportVideoPresence();
    }
    switch (watchdog.tick(phase, time)) {
    case StallWatchdog::Verdict::Nothing:
        break;
    case StallWatchdog::Verdict::Progressing:
        Q_EMIT playbackProgressing();
        break;
    case StallWatchdog::Verdict::Stalled:
        Q_EMIT playbackInterrupted(tr("The stream stopped advancing for %1 seconds.").arg(StallWatchdog::limitSeconds));
        break;
    case StallWatchdog::Verdict::NeverStarted:
        Q_EMIT playbackInterrupted(
            tr("The stream did not start playing within %1 seconds.").arg(StallWatchdog::limitSeconds));
        break;
    }
}

void VlcPlayer::reportVideoPresence()
{
    const bool hasVideo = hasVideoTrack();
    if (reportedVideoPresence == hasVideo)
        return;
    reportedVideoPresence = hasVideo;
    Q_EMIT videoPresenceChanged(hasVideo);
}

// Both callbacks run on libVLC's event thread: they only queue a call to the GUI thread, with the
// number of the stream they report on, and never touch the engine or a widget themselves.
void VlcPlayer::handleVlcEvent(const libvlc_event_t*, void* userData)
{
    auto* self = static_cast<VlcPlayer*>(userData);
    const quint64 stream = self->currentStream.load();
    QMetaObject::invokeMethod(
        self, [self, stream] { self->onEngineError(stream); }, Qt::QueuedConnection);
}

void VlcPlayer::handleVlcEndReached(const libvlc_event_t*, void* userData)
{
    auto* self = static_cast<VlcPlayer*>(userData);
    const quint64 stream = self->currentStream.load();
    QMetaObject::invokeMethod(
        self, [self, stream] { self->onEngineEndReached(stream); }, Qt::QueuedConnection);
}

void VlcPlayer::onEngineError(quint64 stream)
{
    if (stream != currentStream.load())
        return;
    Q_EMIT playbackInterrupted(tr("libVLC encountered an error while streaming."));
}

void VlcPlayer::onEngineEndReached(quint64 stream)
{
    if (stream != currentStream.load())
        return;
    if (currentIsLive) {
        Q_EMIT playbackInterrupted(tr("The live stream stopped sending data."));
        return;
    }
    const qint64 length = lengthMs();
    const qint64 time = timeMs();
    const bool endedEarly = length >= 1 && length - naturalEndMarginMs > time;
    // Without a length and without any time the stream ended before it played at all, as when
    // the server sends a web page instead of the film.
    const bool neverPlayed = length < 1 && time <= 0;
    if (endedEarly || neverPlayed) {
        Q_EMIT playbackInterrupted(
            tr("Reached the end of the stream (this can also happen if a seek landed somewhere the stream couldn't "
               "resume from)."));
        return;
    }
    Q_EMIT finished();
}
