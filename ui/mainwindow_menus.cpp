#include "ui/mainwindow.h"

void MainWindow::showSubtitleMenu() {}
void MainWindow::showAudioMenu() {}
void MainWindow::loadSubtitleFile() {}
void MainWindow::showStreamInfo() {}
