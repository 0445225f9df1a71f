#include "ui/mainwindow.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Without mouse movement the overlay and the pointer vanish after this long.
constexpr int fullscreenHideDelayMs = 3000;
constexpr int windowMargin = 6;
constexpr int panelMargin = 4;

void setUniformMargins(QVBoxLayout* layout, int margin)
{
    layout->setContentsMargins(margin, margin, margin, margin);
}

// Adding a widget to a layout makes it a child of the layout's widget; the order of `rows` is
// the order in which they stand.
void moveRows(const QList<QWidget*>& rows, QVBoxLayout* from, QVBoxLayout* to)
{
    for (QWidget* row : rows) {
        from->removeWidget(row);
        to->addWidget(row, 0);
    }
}

} // namespace

void MainWindow::createFullscreenShortcutAndTimer()
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (fullscreenActive)
            toggleFullscreen();
    });

    fullscreenHideTimer = new QTimer(this);
    fullscreenHideTimer->setSingleShot(true);
    fullscreenHideTimer->setInterval(fullscreenHideDelayMs);
    connect(fullscreenHideTimer, &QTimer::timeout, this, &MainWindow::hideFullscreenControls);
}

// libVLC draws into the video widget's own native window: only another native window can stand
// above that surface, so the overlay gets one at once, without making its ancestors native.
void MainWindow::createFullscreenOverlay()
{
    fullscreenOverlay = new QWidget(playerPanel);
    fullscreenOverlay->setAttribute(Qt::WA_DontCreateNativeAncestors);
    fullscreenOverlay->setAttribute(Qt::WA_NativeWindow);
    fullscreenOverlay->winId();
    fullscreenOverlayLayout = new QVBoxLayout(fullscreenOverlay);
    fullscreenOverlayLayout->setContentsMargins(0, 0, 0, 0);
    fullscreenOverlay->hide();
}

void MainWindow::toggleFullscreen()
{
    fullscreenActive = !fullscreenActive;
    fullscreenControlsVisible = false;
    fullscreenHideTimer->stop();
    videoWidget->unsetCursor();

    topBar->setVisible(!fullscreenActive);
    tabWidget->setVisible(!fullscreenActive);
    setUniformMargins(rootLayout, fullscreenActive ? 0 : windowMargin);
    setUniformMargins(playerLayout, fullscreenActive ? 0 : panelMargin);

    const QList<QWidget*> rows { nowPlayingLabel, programmeRow, seekRow, controlsRow };
    if (fullscreenActive) {
        moveRows(rows, playerLayout, fullscreenOverlayLayout);
        // Measured with every row shown, so a live channel's overlay has the same height as a film's.
        const bool seekRowShown = !seekRow->isHidden();
        for (QWidget* row : rows)
            row->show();
        fullscreenOverlayHeight = fullscreenOverlay->sizeHint().height();
        seekRow->setVisible(seekRowShown);
        repositionFullscreenChrome();
    } else {
        fullscreenOverlay->hide();
        moveRows(rows, fullscreenOverlayLayout, playerLayout);
    }

    // The chrome stays hidden on entry until the mouse moves.
    updatePlayerChrome();
    if (fullscreenActive)
        showFullScreen();
    else
        showNormal();
}

void MainWindow::repositionFullscreenChrome()
{
    if (!fullscreenActive)
        return;
    fullscreenOverlay->setGeometry(
        0, playerPanel->height() - fullscreenOverlayHeight, playerPanel->width(), fullscreenOverlayHeight);
}

void MainWindow::showFullscreenControls()
{
    if (!fullscreenActive)
        return;
    if (!fullscreenControlsVisible) {
        fullscreenControlsVisible = true;
        updatePlayerChrome();
    }
    videoWidget->unsetCursor();
    fullscreenHideTimer->start();
}

void MainWindow::hideFullscreenControls()
{
    if (!fullscreenActive)
        return;
    fullscreenControlsVisible = false;
    updatePlayerChrome();
    videoWidget->setCursor(Qt::BlankCursor);
}
