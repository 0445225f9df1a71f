#include "ui/mainwindow.h"

void MainWindow::connectPlayback() {}
void MainWindow::playMediaItem(const MediaItem&) {}
void MainWindow::replayCurrentStream() {}
void MainWindow::cancelLiveReconnect() {}
void MainWindow::stopPlayback() {}
QString MainWindow::currentAccountPassword() const { return QString(); }
void MainWindow::playLiveRow(int, int) {}
void MainWindow::playMovieRow(int, int) {}
void MainWindow::playChannelRow(int, int) {}
void MainWindow::onPlaybackError(const QString&) {}
void MainWindow::onPlaybackInterrupted(const QString&) {}
