/*
 * Builds the player panel and links its widgets to the player in both directions. Clicks, keys and
 * slider releases become pause, volume and seek calls, while the player's position and pause
 * reports move the slider and relabel the button. The panel has to be built first, because the
 * player draws into its video widget and the shortcuts hang on the panel. The kind of entry
 * playing and the archive state decide whether a timeline is shown and whether a seek goes to the
 * player or to the archive. A drag flag keeps position reports from pulling the slider out of the
 * user's hand.
 */
#include "ui/mainwindow.h"

#include "player/vlcplayer.h"
#include "ui/playbackpolicy.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int panelMargin = 4;
constexpr QSize videoMinimumSize(480, 270);
// The captions of the jump buttons and their "10s" are written out separately, so a new value here
// needs new captions too.
constexpr int seekJumpMs = 10000;
constexpr int volumeStep = 5;
// Also the starting volume and the first value toggleMute comes back to.
constexpr int maxVolume = 100;
constexpr int volumeSliderWidth = 80;

// A click anywhere on the groove jumps there instead of stepping by a page; the seek itself
// still happens on release, through sliderReleased.
class ClickToSeekSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // Marking the slider as down emits sliderPressed, so onSeekSliderPressed has stopped the
    // position updates before the value jumps to the pointer.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            QSlider::mousePressEvent(event);
            return;
        }
        setSliderDown(true);
        setValue(valueFromPos(event->position().toPoint()));
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!isSliderDown()) {
            QSlider::mouseMoveEvent(event);
            return;
        }
        setValue(valueFromPos(event->position().toPoint()));
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing another button during a left-button drag goes to the base class and leaves the
        // drag running.
        if (event->button() != Qt::LeftButton || !isSliderDown()) {
            QSlider::mouseReleaseEvent(event);
            return;
        }
        // The value must be set before the slider is let go: setSliderDown(false) emits
        // sliderReleased, and onSeekSliderReleased reads the value at once. The other way round it
        // would seek to the last move's position.
        setValue(valueFromPos(event->position().toPoint()));
        setSliderDown(false);
        event->accept();
    }

private:
    // The handle's leading edge lands under the pointer, not its centre.
    int valueFromPos(const QPoint& pos) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const bool horizontal = orientation() == Qt::Horizontal;
        const int handleLength = horizontal ? handle.width() : handle.height();
        const int low = horizontal ? groove.left() : groove.top();
        // QRect's right and bottom lie one pixel inside the edge, hence the + 1. A groove from 0
        // to 199 with a handle of 10 gives high = 190, so a click at 95 on a two-hour film
        // (7,200,000 ms) yields 3,600,000. Positions beyond either end give the minimum or the
        // maximum.
        const int high = (horizontal ? groove.right() : groove.bottom()) - handleLength + 1;
        const int offset = (horizontal ? pos.x() : pos.y()) - low;
        return QStyle::sliderValueFromPosition(minimum(), maximum(), offset, high - low, option.upsideDown);
    }
};

// Judges the type alone; a live channel's archived programme also has a timeline, which
// showsTimeline adds.
bool hasTimeline(MediaType type)
{
    return type == MediaType::Movie || type == MediaType::Episode;
}

QHBoxLayout* makeRowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// The rows start hidden and appear when updatePlayerChrome finds playback active.
QWidget* MainWindow::buildPlayerPanel()
{
    playerPanel = new QWidget(this);
    playerPanel->setMouseTracking(true);
    playerLayout = new QVBoxLayout(playerPanel);
    playerLayout->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);

    videoWidget = new QWidget(playerPanel);
    videoWidget->setMinimumSize(videoMinimumSize);
    videoWidget->setStyleSheet(QStringLiteral("background-color: black;"));
    videoWidget->setMouseTracking(true);
    playerLayout->addWidget(videoWidget, 1);
    if (!VlcPlayer::canEmbedVideo()) {
        auto* notice = new QLabel(
            tr("Video needs XWayland. Without an X11 display the player cannot show video here."), videoWidget);
        notice->setObjectName(QStringLiteral("mutedLabel"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        (new QVBoxLayout(videoWidget))->addWidget(notice);
    }

    nowPlayingLabel = new QLabel(tr("Nothing playing"), playerPanel);
    nowPlayingLabel->setObjectName(QStringLiteral("mutedLabel"));
    // Entry names come from the catalog: never rich text, which could load local files.
    nowPlayingLabel->setTextFormat(Qt::PlainText);
    playerLayout->addWidget(nowPlayingLabel, 0);
    nowPlayingLabel->hide();
    playerLayout->addWidget(buildProgrammeRow(), 0);

    seekRow = new QWidget(playerPanel);
    QHBoxLayout* seekLayout = makeRowLayout(seekRow);
    auto* backButton = new QPushButton(tr("<< 10s"), seekRow);
    seekSlider = new ClickToSeekSlider(Qt::Horizontal, seekRow);
    // An empty range holds the slider at 0 until onPositionChanged learns the duration.
    seekSlider->setRange(0, 0);
    auto* forwardButton = new QPushButton(tr("10s >>"), seekRow);
    timeLabel = new QLabel(QStringLiteral("00:00 / 00:00"), seekRow);
    seekLayout->addWidget(backButton);
    seekLayout->addWidget(seekSlider, 1);
    seekLayout->addWidget(forwardButton);
    seekLayout->addWidget(timeLabel);
    playerLayout->addWidget(seekRow, 0);
    seekRow->hide();

    controlsRow = new QWidget(playerPanel);
    QHBoxLayout* controlsLayout = makeRowLayout(controlsRow);
    playPauseButton = new QPushButton(tr("Pause"), controlsRow);
    playPauseButton->setObjectName(QStringLiteral("accentButton"));
    nextEpisodeButton = new QPushButton(tr("Next Episode"), controlsRow);
    nextEpisodeButton->hide();
    auto* fullscreenButton = new QPushButton(tr("Fullscreen"), controlsRow);
    auto* infoButton = new QPushButton(tr("Info"), controlsRow);
    subtitlesButton = new QPushButton(tr("Subtitles"), controlsRow);
    audioButton = new QPushButton(tr("Audio"), controlsRow);
    auto* volumeCaption = new QLabel(tr("Vol:"), controlsRow);
    volumeSlider = new QSlider(Qt::Horizontal, controlsRow);
    volumeSlider->setRange(0, maxVolume);
    // Set before valueChanged is connected below: onVolumeChanged uses the player, which does not
    // exist yet. playMediaItem hands the slider's value to the player when something starts.
    volumeSlider->setValue(maxVolume);
    volumeSlider->setMaximumWidth(volumeSliderWidth);
    // The audio button stands before the subtitles button, although it is created second.
    controlsLayout->addWidget(playPauseButton);
    controlsLayout->addWidget(nextEpisodeButton);
    controlsLayout->addWidget(buildStartOverButton(controlsRow));
    controlsLayout->addWidget(fullscreenButton);
    controlsLayout->addWidget(infoButton);
    controlsLayout->addWidget(audioButton);
    controlsLayout->addWidget(subtitlesButton);
    controlsLayout->addWidget(volumeCaption);
    controlsLayout->addWidget(volumeSlider);
    playerLayout->addWidget(controlsRow, 0);
    controlsRow->hide();

    // The player is created after the panel, so the jumps look it up when clicked.
    connect(backButton, &QPushButton::clicked, this, [this] { jumpBy(-seekJumpMs); });
    connect(forwardButton, &QPushButton::clicked, this, [this] { jumpBy(seekJumpMs); });
    connect(playPauseButton, &QPushButton::clicked, this, &MainWindow::togglePlayPause);
    connect(nextEpisodeButton, &QPushButton::clicked, this, &MainWindow::playNextEpisode);
    connect(fullscreenButton, &QPushButton::clicked, this, &MainWindow::toggleFullscreen);
    connect(infoButton, &QPushButton::clicked, this, &MainWindow::showStreamInfo);
    connect(subtitlesButton, &QPushButton::clicked, this, &MainWindow::showSubtitleMenu);
    connect(audioButton, &QPushButton::clicked, this, &MainWindow::showAudioMenu);
    connect(volumeSlider, &QSlider::valueChanged, this, &MainWindow::onVolumeChanged);
    // Only press and release are connected, so moving the slider from code does not seek.
    connect(seekSlider, &QSlider::sliderPressed, this, &MainWindow::onSeekSliderPressed);
    connect(seekSlider, &QSlider::sliderReleased, this, &MainWindow::onSeekSliderReleased);
    return playerPanel;
}

// Needs videoWidget from buildPlayerPanel, and must run before connectPlayback, which connects to
// the player's signals. The button's caption follows the player's own report, so it stays right
// whether the pause came from the button or the space key.
void MainWindow::createPlayer()
{
    vlcPlayer = new VlcPlayer(videoWidget, this);
    connect(vlcPlayer, &VlcPlayer::positionChanged, this, &MainWindow::onPositionChanged);
    connect(vlcPlayer, &VlcPlayer::pausedChanged, this,
        [this](bool paused) { playPauseButton->setText(paused ? tr("Play") : tr("Pause")); });
}

// The shortcuts live on the panel and fire only while it or a child has the focus, so keys typed
// into the catalog's search fields are never taken.
void MainWindow::createPlayerShortcuts()
{
    playerPanel->setFocusPolicy(Qt::StrongFocus);
    const auto addShortcut = [this](Qt::Key key, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(key), playerPanel);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    addShortcut(Qt::Key_Space, [this] { togglePlayPause(); });
    addShortcut(Qt::Key_F, [this] { toggleFullscreen(); });
    // Volume keys move the slider rather than the player, so the display and the sound change
    // together through onVolumeChanged. From 98 the step stops at 100.
    addShortcut(Qt::Key_Up, [this] { volumeSlider->setValue(qMin(volumeSlider->value() + volumeStep, maxVolume)); });
    addShortcut(Qt::Key_Down, [this] { volumeSlider->setValue(qMax(volumeSlider->value() - volumeStep, 0)); });
    addShortcut(Qt::Key_M, [this] { toggleMute(); });
    // The buttons vanish with the seek row, but the keys still work then, so they check for a
    // timeline themselves. In fullscreen they jump even while the controls are hidden.
    addShortcut(Qt::Key_Left, [this] {
        if (showsTimeline())
            jumpBy(-seekJumpMs);
    });
    addShortcut(Qt::Key_Right, [this] {
        if (showsTimeline())
            jumpBy(seekJumpMs);
    });
}

// The one place that shows or hides the panel's rows; in fullscreen the same rows sit in the
// overlay, which follows them.
void MainWindow::updatePlayerChrome()
{
    // Outside fullscreen, active playback is enough; in fullscreen the controls must also be
    // called up. Callers change the state first and then call this, as nothing here watches it.
    const bool visible = playbackActive && (!fullscreenActive || fullscreenControlsVisible);
    const bool seekVisible = visible && showsTimeline();
    seekRow->setVisible(seekVisible);
    nowPlayingLabel->setVisible(visible);
    controlsRow->setVisible(visible);
    updateProgrammeRowVisibility();
    if (!fullscreenActive || fullscreenOverlay == nullptr)
        return;
    if (!visible) {
        fullscreenOverlay->hide();
        return;
    }
    // Placed anew along the panel's bottom edge on each call, since the panel's size may have
    // changed, then raised above its siblings.
    fullscreenOverlay->setGeometry(
        0, playerPanel->height() - fullscreenOverlayHeight, playerPanel->width(), fullscreenOverlayHeight);
    fullscreenOverlay->show();
    fullscreenOverlay->raise();
}

// The volume to come back to is shared by the whole process, so a first unmute of a slider
// dragged to 0 gives full volume.
void MainWindow::toggleMute()
{
    // Muting at 60 stores 60 and sets the slider to 0; the next call restores 60.
    static int savedVolume = maxVolume;
    if (volumeSlider->value() > 0) {
        savedVolume = volumeSlider->value();
        volumeSlider->setValue(0);
    } else {
        volumeSlider->setValue(savedVolume);
    }
}

void MainWindow::togglePlayPause()
{
    vlcPlayer->togglePause();
}

void MainWindow::onVolumeChanged(int value)
{
    vlcPlayer->setVolume(value);
}

// An archived programme keeps the type Live, so the type alone would deny it a timeline.
bool MainWindow::showsTimeline() const
{
    return hasTimeline(currentType) || archivePlayback;
}

// An archived programme moves by new requests to its archive, not inside the stream.
void MainWindow::jumpBy(qint64 deltaMs)
{
    // The archive target counts from the position the slider shows: 95,000 ms and a forward jump
    // give 105,000.
    if (archivePlayback)
        seekArchiveTo(seekSlider->value() + deltaMs);
    else
        vlcPlayer->seekRelative(deltaMs);
}

void MainWindow::onPositionChanged(qint64 currentMs, qint64 totalMs)
{
    // Must come before the type check, which would drop the report of an archived programme
    // because its type is Live.
    if (archivePlayback) {
        showArchivePosition(currentMs);
        return;
    }
    // With no known duration the slider and the time label stay as they are.
    if (!hasTimeline(currentType) || totalMs < 1)
        return;
    if (!seekDragging) {
        const QSignalBlocker blocker(seekSlider);
        // The range goes first, because setValue clamps to it: against the initial 0 to 0 the
        // position would become 0. An int holds about 24 days of milliseconds.
        seekSlider->setRange(0, static_cast<int>(totalMs));
        seekSlider->setValue(static_cast<int>(currentMs));
    }
    // Updated during a drag as well, so the label shows the playing position and not the one under
    // the pointer.
    timeLabel->setText(formatMs(currentMs) + QStringLiteral(" / ") + formatMs(totalMs));
}

void MainWindow::onSeekSliderPressed()
{
    seekDragging = true;
}

// Clearing the flag lets position reports move the slider again.
void MainWindow::onSeekSliderReleased()
{
    seekDragging = false;
    if (archivePlayback)
        seekArchiveTo(seekSlider->value());
    else
        vlcPlayer->seek(seekSlider->value());
}
