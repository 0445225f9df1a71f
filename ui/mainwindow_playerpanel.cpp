#include "ui/mainwindow.h"

#include <QWidget>

QWidget* MainWindow::buildPlayerPanel()
{
    playerPanel = new QWidget(this);
    return playerPanel;
}
void MainWindow::createPlayer() {}
void MainWindow::createPlayerShortcuts() {}
void MainWindow::updatePlayerChrome() {}
void MainWindow::toggleMute() {}
void MainWindow::togglePlayPause() {}
void MainWindow::onVolumeChanged(int) {}
void MainWindow::onPositionChanged(qint64, qint64) {}
void MainWindow::onSeekSliderPressed() {}
void MainWindow::onSeekSliderReleased() {}
