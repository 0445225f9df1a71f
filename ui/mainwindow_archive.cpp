/*
 * Plays programmes from a channel's archive and keeps the slider and clock on the programme's own
 * time. playArchivedProgramme() checks the request, may wait for the panel's time zone, then fills
 * archivePlayback; playArchiveFrom() turns that state into an address and startArchiveStream()
 * hands it to the player. A seek goes back through playArchiveFrom() with a new offset, and
 * reaching the end leads to playFollowingProgramme(). The functions that dereference
 * archivePlayback need it set beforehand; notePlayedEntry() clears it.
 */
#include "ui/mainwindow.h"
#include "ui/plainmessagebox.h"

#include "guide/guidestore.h"
#include "player/vlcplayer.h"
#include "providers/catchupaddress.h"
#include "providers/xtreamclient.h"
#include "ui/playbackpolicy.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {

constexpr qint64 secondsPerDay = 86400;
constexpr qint64 msPerSecond = 1000;
// How far past a programme's end the guide is searched for the one that follows.
constexpr qint64 followingSearchSeconds = secondsPerDay;

qint64 nowUtc()
{
    return QDateTime::currentSecsSinceEpoch();
}

qint64 durationSeconds(const GuideProgramme& programme)
{
    // The result can be zero or negative if the guide's times are inconsistent, so a programme is
    // tested for a positive duration before it is played.
    return programme.stop - programme.start;
}

// An account's channels are addressed as the panel's own, whatever mode the catalog gave them.
MediaItem archiveChannelOf(const MediaItem& channel, SourceType sourceType)
{
    // The mode is changed on a copy: archivePlayback keeps the channel as the catalog gave it, and
    // that is what playMediaItem() gets when playback returns to the live stream.
    MediaItem archived = channel;
    if (isAccountSource(sourceType))
        archived.catchupMode = QStringLiteral("xc");
    return archived;
}

bool hasArchive(const MediaItem& channel, SourceType sourceType)
{
    return channel.type == MediaType::Live && channel.catchupDays > 0
        && (isAccountSource(sourceType) || !channel.catchupMode.isEmpty());
}

} // namespace

QPushButton* MainWindow::buildStartOverButton(QWidget* row)
{
    startOverButton = new QPushButton(tr("Start Over"), row);
    startOverButton->hide();
    connect(startOverButton, &QPushButton::clicked, this, &MainWindow::startOver);
    return startOverButton;
}

// An archived programme is a stream that ends: its end hands over to the next programme.
void MainWindow::connectArchivePlayback()
{
    connect(vlcPlayer, &VlcPlayer::finished, this, [this] {
        // Without this test, the end of a stream that is not from the archive would dereference an
        // empty archivePlayback.
        if (archivePlayback)
            playFollowingProgramme();
    });
}

void MainWindow::notePlayedEntry(const MediaItem& channel)
{
    archivePlayback.reset();
    // A start still waiting for the time zone compares its number with this counter, so raising it
    // keeps that start from replacing the entry played now.
    ++archiveRequests;
    playedEntry = channel;
    updateStartOverButton();
}

void MainWindow::playArchivedProgramme(const MediaItem& channel, const GuideProgramme& programme)
{
    if (refuseArchivedProgramme(channel, programme, nowUtc()))
        return;
    const quint64 request = ++archiveRequests;
    const QString sourceName = activeSource.name;
    // Captured by value, because it may run after this function has returned. It does nothing if a
    // newer request was made or another source became active in the meantime.
    const auto play = [this, request, sourceName, channel, programme] {
        if (request != archiveRequests || sourceName != activeSource.name)
            return;
        archivePlayback = ArchivePlayback { channel, programme, 0 };
        playArchiveFrom(0);
    };
    // The panel writes archive starts in its own time zone, which only its login answer names.
    if (isAccountSource(activeSource.type) && xtreamClient != nullptr && !xtreamClient->serverTimeZoneKnown()) {
        // The answer's argument is ignored because playArchiveFrom() asks the client for the zone
        // itself.
        xtreamClient->fetchServerTimeZone([play](const QString&) { play(); });
        return;
    }
    play();
}

// Says in a box why `programme` cannot come from the archive, if it cannot.
bool MainWindow::refuseArchivedProgramme(const MediaItem& channel, const GuideProgramme& programme, qint64 now)
{
    // Stays empty if the programme can be played. With 3 archive days, a start exactly 3 * 86400
    // seconds ago is still accepted and one a second older is refused. A programme still on air
    // passes, which startOver() relies on.
    QString reason;
    if (!hasArchive(channel, activeSource.type))
        reason = tr("%1 keeps no archive.").arg(channel.name);
    else if (programme.start >= now || durationSeconds(programme) <= 0)
        reason = tr("\"%1\" has not started yet.").arg(programme.title);
    else if (programme.start < now - channel.catchupDays * secondsPerDay)
        reason = tr("\"%1\" is no longer in the archive of %2.").arg(programme.title, channel.name);
    if (reason.isEmpty())
        return false;
    showPlainWarning(this, tr("Archive"), reason);
    return true;
}

// Every position in the programme is a request of its own, from there to the programme's end.
void MainWindow::playArchiveFrom(qint64 offsetSeconds)
{
    ArchivePlayback& archive = *archivePlayback;
    archive.offsetSeconds = offsetSeconds;
    // For a programme of 3600 seconds and an offset of 600, the span begins 600 seconds after the
    // start and covers the remaining 3000.
    const ArchiveSpan span { archive.programme.start + offsetSeconds, archive.programme.stop, nowUtc() };
    // Stays empty for a playlist source, and catchupAddress() then gets a null pointer. It is
    // declared out here so that the pointer is still valid during that call.
    std::optional<XtreamArchiveAccount> account;
    if (isAccountSource(activeSource.type) && xtreamClient != nullptr) {
        const QString extension
            = activeSource.liveExtension.isEmpty() ? QStringLiteral("m3u8") : activeSource.liveExtension;
        account = XtreamArchiveAccount { activeSource.url, activeSource.username, activeSource.password,
            xtreamClient->serverTimeZone(), extension };
    }
    const QString url
        = catchupAddress(archiveChannelOf(archive.channel, activeSource.type), span, account ? &*account : nullptr);
    if (url.isEmpty()) {
        archivePlayback.reset();
        showPlainWarning(this, tr("Archive"), tr("The archive of %1 has no address.").arg(archive.channel.name));
        return;
    }
    startArchiveStream(url);
}

void MainWindow::startArchiveStream(const QString& url)
{
    const ArchivePlayback& archive = *archivePlayback;
    cancelLiveReconnect();
    currentType = archive.channel.type;
    currentUrl = url;
    currentName = archive.programme.title;
    currentStreamSecret = currentAccountPassword();
    currentStreamHeaders = entryRequestHeaders(
        StreamHeaders { archive.channel.userAgent, archive.channel.referrer }, activeSource.userAgent);
    playbackActive = true;
    // The range is set before the position, since a slider clamps its value to the range it has: a
    // start at 1800000 ms would be cut short by the range of a shorter programme.
    seekSlider->setRange(0, static_cast<int>(durationSeconds(archive.programme) * msPerSecond));
    showArchivePosition(0);
    updatePlayerChrome();
    updateStartOverButton();
    nowPlayingLabel->setText(
        tr("Playing from the archive: %1 - %2").arg(archive.channel.name, archive.programme.title));
    prepareRadioCard(archive.channel);
    vlcPlayer->play(url, false, currentStreamSecret, currentStreamHeaders);
    vlcPlayer->setVolume(volumeSlider->value());
    playerPanel->setFocus(Qt::OtherFocusReason);
}

// Positions past the programme's end belong to the next one; those before it start it over.
void MainWindow::seekArchiveTo(qint64 offsetMs)
{
    const qint64 durationMs = durationSeconds(archivePlayback->programme) * msPerSecond;
    if (offsetMs >= durationMs) {
        playFollowingProgramme();
        return;
    }
    // Rounded down to whole seconds, the unit of an archive request: 1800500 ms becomes an offset
    // of 1800. A negative position becomes 0.
    playArchiveFrom(std::max<qint64>(offsetMs, 0) / msPerSecond);
}

// The programme's own clock: the stream's time counts from where its request began.
void MainWindow::showArchivePosition(qint64 streamMs)
{
    const qint64 durationMs = durationSeconds(archivePlayback->programme) * msPerSecond;
    // After a seek to 1800 seconds, a stream time of 5000 ms is position 1805000 ms.
    const qint64 positionMs = archivePlayback->offsetSeconds * msPerSecond + streamMs;
    if (positionMs >= durationMs) {
        playFollowingProgramme();
        return;
    }
    if (!seekDragging) {
        // Moving the slider along with playback emits no valueChanged, so it cannot be mistaken
        // for a move by the user.
        const QSignalBlocker blocker(seekSlider);
        seekSlider->setValue(static_cast<int>(positionMs));
    }
    timeLabel->setText(formatMs(positionMs) + QStringLiteral(" / ") + formatMs(durationMs));
}

// The programme that starts where this one ends, from the archive; once that lies at the live
// edge, the live stream.
void MainWindow::playFollowingProgramme()
{
    // A copy, because archivePlayback is overwritten below while the ended programme's channel is
    // still needed.
    const ArchivePlayback ended = *archivePlayback;
    const QList<GuideProgramme> following = guideStore->programmes(
        activeSource.name, ended.channel.id, ended.programme.stop, ended.programme.stop + followingSearchSeconds);
    // Takes the first entry in the list that starts at or after the end, so one that overlaps the
    // ended programme is skipped and a gap in the guide is bridged: after an end at 18:00, a start
    // at 18:05 is accepted.
    const auto next = std::find_if(following.cbegin(), following.cend(), [&ended](const GuideProgramme& programme) {
        return programme.start >= ended.programme.stop && durationSeconds(programme) > 0;
    });
    // If the next programme starts at 20:00, it comes from the archive when it is 20:10 now; at
    // 20:00 or earlier, or with no next programme within a day, the live stream takes over.
    if (next == following.cend() || next->start >= nowUtc()) {
        playMediaItem(ended.channel);
        return;
    }
    archivePlayback = ArchivePlayback { ended.channel, *next, 0 };
    playArchiveFrom(0);
}

void MainWindow::startOver()
{
    const NowNext onAir = guideStore->nowNext(activeSource.name, playedEntry.id, nowUtc());
    if (!onAir.now) {
        showPlainWarning(this, tr("Start Over"), tr("The guide knows no programme on %1 now.").arg(playedEntry.name));
        return;
    }
    playArchivedProgramme(playedEntry, *onAir.now);
}

void MainWindow::updateStartOverButton()
{
    // Hidden during archive playback, where the slider already leads back to the start.
    startOverButton->setVisible(!archivePlayback && hasArchive(playedEntry, activeSource.type));
}

QString MainWindow::archiveStoppedText(const QString& reason) const
{
    return tr("\"%1\" could not be played from the archive: %2").arg(archivePlayback->programme.title, reason);
}
