#pragma once

#include "core/records.h"

#include <QImage>
#include <QString>
#include <QUrl>

class LoopbackServer;
class MainWindow;
class QWidget;
class VlcPlayer;

// What the tests of the real window's playback share: catalog entries to play and the waiting for
// libVLC, which plays real media from a loopback server.
namespace PlayerTesting {

// Long enough for libVLC to open a loopback stream on a loaded machine and report a few positions.
constexpr int playbackTimeoutMs = 15000;

// The tests that wait for the player's stall and opening limits or for the reconnection back-off
// shorten them, except in the suite's one run of those tests at the real lengths, which sets
// MIROVO_TEST_REAL_LIMITS=1.
bool realLimits();
// Both limits of `player` at four ticks; nothing with the real limits.
void shortenWatchdogLimits(VlcPlayer* player);
void restoreWatchdogLimits(VlcPlayer* player);
// What the window's reconnection delays are divided by: 1 with the real limits. A quarter keeps
// the first delay (250 ms) long enough for a test that polls every 50 ms to see each attempt.
int reconnectDelayDivisor();
void shortenReconnectDelays(MainWindow& window);

// Serves `playlist` and stores it as the last active source "Playlist", with the user agent of its
// requests, which spares the start-up its "Add Source" dialog.
void serveStartPlaylist(LoopbackServer& server, const QByteArray& playlist, const QString& userAgent = QString());

// Shows the window and makes it the active one, which no window manager does here as a desktop's
// would; fails the test when it does not come up.
void showActive(QWidget* window);

// Returns once the player has reported its position `count` more times, so that the picture
// moves; fails the test when it does not within playbackTimeoutMs.
void waitForPositionReports(VlcPlayer* player, int count);

MediaItem channelEntry(const QUrl& url, const QString& name);
MediaItem filmEntry(const QString& id, const QString& name);

// A pixel of ffmpeg's test pattern, not of the black video area or the grey chrome.
bool isStronglyColoured(QRgb pixel);
int countStronglyColoured(const QImage& image);

} // namespace PlayerTesting
