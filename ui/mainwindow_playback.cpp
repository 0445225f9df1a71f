#include "ui/mainwindow.h"

#include "core/netlog.h"
#include "player/vlcplayer.h"
#include "providers/xtreamclient.h"
#include "ui/playbackpolicy.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

const QString defaultLiveExtension = QStringLiteral("m3u8");
const QString defaultContainerExtension = QStringLiteral("mp4");

QString orDefault(const QString& extension, const QString& fallback)
{
    return extension.isEmpty() ? fallback : extension;
}

// The stream URL of an entry; empty when it has none (a show, or an account entry before the
// account client exists).
QString streamUrlFor(const MediaItem& item, const SourceConfig& source, const XtreamClient* client)
{
    if (item.type == MediaType::Live && !isAccountSource(source.type))
        return item.streamUrl;
    if (client == nullptr)
        return QString();
    switch (item.type) {
    case MediaType::Live:
        return client->liveStreamUrl(item.id, orDefault(source.liveExtension, defaultLiveExtension));
    case MediaType::Movie:
        return client->movieStreamUrl(item.id, orDefault(item.containerExtension, defaultContainerExtension));
    case MediaType::Episode:
        return client->episodeStreamUrl(item.id, orDefault(item.containerExtension, defaultContainerExtension));
    case MediaType::Series:
        break;
    }
    return QString();
}

} // namespace

// Interruptions may be raised on libVLC's thread: the automatic connections queue them to the
// GUI thread, where they are judged against whatever plays by then.
void MainWindow::connectPlayback()
{
    reconnectTimer = new QTimer(this);
    reconnectTimer->setSingleShot(true);
    connect(reconnectTimer, &QTimer::timeout, this, &MainWindow::replayCurrentStream);
    connect(vlcPlayer, &VlcPlayer::playbackError, this, &MainWindow::onPlaybackError);
    connect(vlcPlayer, &VlcPlayer::playbackInterrupted, this, &MainWindow::onPlaybackInterrupted);
    connect(vlcPlayer, &VlcPlayer::playbackProgressing, this, [this] {
        if (reconnectAttempts > 0)
            cancelLiveReconnect();
    });
    connectArchivePlayback();
}

void MainWindow::playMediaItem(const MediaItem& item)
{
    const QString url = streamUrlFor(item, activeSource, xtreamClient);
    if (url.isEmpty() || !startLibraryPlayback(item))
        return;
    cancelLiveReconnect();
    notePlayedEntry(item);
    currentType = item.type;
    currentUrl = url;
    currentName = item.name;
    currentStreamSecret = currentAccountPassword();
    currentStreamHeaders = entryRequestHeaders(StreamHeaders { item.userAgent, item.referrer }, activeSource.userAgent);
    playbackActive = true;
    seekSlider->setRange(0, 0);
    timeLabel->setText(QStringLiteral("00:00 / 00:00"));
    updatePlayerChrome();
    updateNextEpisodeButton();
    nowPlayingLabel->setText(tr("Playing: %1").arg(item.name));
    prepareRadioCard(item);
    noteCurrentChannel(item);
    vlcPlayer->play(url, playsLive(), currentStreamSecret, currentStreamHeaders);
    vlcPlayer->setVolume(volumeSlider->value());
    // The player shortcuts work at once, without a click into the panel.
    playerPanel->setFocus(Qt::OtherFocusReason);
}

// The attempt counter is left alone: it keeps counting until the stream advances again. The
// stream keeps the secret of its own account, whichever source is active by now.
void MainWindow::replayCurrentStream()
{
    if (currentUrl.isEmpty())
        return;
    reconnectTimer->stop();
    playbackActive = true;
    updatePlayerChrome();
    nowPlayingLabel->setText(tr("Playing: %1").arg(currentName));
    vlcPlayer->play(currentUrl, playsLive(), currentStreamSecret, currentStreamHeaders);
    vlcPlayer->setVolume(volumeSlider->value());
}

void MainWindow::cancelLiveReconnect()
{
    reconnectTimer->stop();
    reconnectAttempts = 0;
}

void MainWindow::stopPlayback()
{
    finishLibraryPlayback();
    cancelLiveReconnect();
    currentUrl.clear();
    archivePlayback.reset();
    vlcPlayer->stop();
    hideRadioCard();
    playbackActive = false;
    nowPlayingLabel->setText(tr("Nothing playing"));
    updatePlayerChrome();
}

QString MainWindow::currentAccountPassword() const
{
    return isAccountSource(activeSource.type) ? activeSource.password : QString();
}

// A live channel's programme played from the archive is a stream with an end, not a live one.
bool MainWindow::playsLive() const
{
    return currentType == MediaType::Live && !archivePlayback;
}

// The entry is copied: a nested event loop (the error dialog) may refill the lists meanwhile.
void MainWindow::playShownEntry(const ShownEntries& shown, int row)
{
    if (row < 0 || row >= shown.size())
        return;
    const MediaItem item = shown.at(row);
    clearSeriesContext();
    playMediaItem(item);
}

void MainWindow::playLiveRow(int row, int)
{
    playShownEntry(liveFiltered, row);
}

void MainWindow::playMovieRow(int row, int)
{
    playShownEntry(movieFiltered, row);
}

void MainWindow::playChannelRow(int row, int)
{
    playShownEntry(channelFiltered, row);
}

// One dialog at a time: it runs a nested event loop in which timers and player signals go on,
// and every further error meanwhile is dropped.
void MainWindow::onPlaybackError(const QString& message)
{
    if (errorDialogOpen)
        return;
    errorDialogOpen = true;
    QMessageBox box(QMessageBox::Warning, tr("Playback Error"), message, QMessageBox::Close, this);
    // The message repeats the engine's and the entry's own words.
    box.setTextFormat(Qt::PlainText);
    QPushButton* retryButton = nullptr;
    if (!currentUrl.isEmpty())
        retryButton = box.addButton(tr("Retry"), QMessageBox::ActionRole);
    box.exec();
    errorDialogOpen = false;
    if (retryButton != nullptr && box.clickedButton() == retryButton)
        replayCurrentStream();
}

void MainWindow::setReconnectDelayDivisorForTesting(int divisor)
{
    reconnectDelayDivisor = divisor;
}

// Live channels are reconnected without limit; anything else is given up and reported.
void MainWindow::onPlaybackInterrupted(const QString& reason)
{
    if (playsLive() && !currentUrl.isEmpty()) {
        ++reconnectAttempts;
        if (netDebugEnabled())
            NetLogStream() << "[VLC] live reconnect attempt" << reconnectAttempts << "-" << reason;
        reconnectTimer->start(reconnectDelayMs(reconnectAttempts) / reconnectDelayDivisor);
        nowPlayingLabel->setText(
            tr("Reconnecting to %1... (attempt %2)").arg(currentName, QString::number(reconnectAttempts)));
        return;
    }
    reconnectAttempts = 0;
    playbackActive = false;
    updatePlayerChrome();
    reportStreamFailure(archivePlayback ? archiveStoppedText(reason) : tr("Playback stopped: %1").arg(reason));
}
