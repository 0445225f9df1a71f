/*
 * Helpers for playback tests: they shorten the player's and the window's waiting times, prepare a
 * start-up source, show the window, build entries to play and judge the picture by its colours.
 * The shortening functions ask realLimits() on each call, so one environment variable switches
 * them together.
 */
#include "playertesting.h"

#include "loopbackserver.h"
#include "sourcetesting.h"

#include "player/vlcplayer.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QColor>
#include <QSignalSpy>
#include <QTest>

namespace PlayerTesting {

namespace {

// Two seconds instead of fifteen.
constexpr int shortLimitTicks = 4;
constexpr int shortReconnectDelayDivisor = 4;

} // namespace

bool realLimits()
{
    // An unset variable or one that is no number reads as 0, so only the value 1 selects the real
    // lengths.
    return qEnvironmentVariableIntValue("MIROVO_TEST_REAL_LIMITS") == 1;
}

void shortenWatchdogLimits(VlcPlayer* player)
{
    if (!realLimits())
        player->setWatchdogLimitsForTesting(shortLimitTicks, shortLimitTicks);
}

void restoreWatchdogLimits(VlcPlayer* player)
{
    // Sets the watchdog's own constants whatever realLimits() says.
    player->setWatchdogLimitsForTesting(StallWatchdog::stallLimitTicks, StallWatchdog::openingLimitTicks);
}

int reconnectDelayDivisor()
{
    return realLimits() ? 1 : shortReconnectDelayDivisor;
}

void shortenReconnectDelays(MainWindow& window)
{
    window.setReconnectDelayDivisorForTesting(reconnectDelayDivisor());
}

void serveStartPlaylist(LoopbackServer& server, const QByteArray& playlist, const QString& userAgent)
{
    const QString path = QStringLiteral("/playlist.m3u");
    LoopbackServer::Response response;
    response.body = playlist;
    server.route(path, response);
    // Resolving the path against the server's base URL gives the stored source the address under
    // which the route above answers.
    SourceConfig source
        = SourceTesting::playlistSource(QStringLiteral("Playlist"), server.baseUrl().resolved(QUrl(path)).toString());
    source.userAgent = userAgent;
    SourceTesting::storeSources({ source }, source.name);
}

void showActive(QWidget* window)
{
    window->show();
    // A failed check returns from this helper only, not from the calling test.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
}

void waitForPositionReports(VlcPlayer* player, int count)
{
    // The spy starts empty, so reports from before the call do not count.
    QSignalSpy positions(player, &VlcPlayer::positionChanged);
    QTRY_VERIFY_WITH_TIMEOUT(positions.count() >= count, playbackTimeoutMs);
}

MediaItem channelEntry(const QUrl& url, const QString& name)
{
    MediaItem item;
    item.type = MediaType::Live;
    // The id is fixed, so entries made here differ only in name and URL.
    item.id = QStringLiteral("1");
    item.name = name;
    item.streamUrl = url.toString();
    return item;
}

MediaItem filmEntry(const QString& id, const QString& name)
{
    MediaItem item;
    item.type = MediaType::Movie;
    item.id = id;
    item.name = name;
    return item;
}

bool isStronglyColoured(QRgb pixel)
{
    const QColor colour(pixel);
    // Both values run from 0 to 255. Pure red has 255 for each and passes, grey fails with
    // saturation 0, and a dark red of (60, 0, 0) fails with value 60.
    return colour.hsvSaturation() > 150 && colour.value() > 80;
}

int countStronglyColoured(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += isStronglyColoured(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

} // namespace PlayerTesting
