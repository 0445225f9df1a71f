#include "ui/mainwindow.h"

void MainWindow::createFullscreenShortcutAndTimer() {}
void MainWindow::createFullscreenOverlay() {}
void MainWindow::toggleFullscreen() {}
void MainWindow::repositionFullscreenChrome() {}
void MainWindow::showFullscreenControls() {}
void MainWindow::hideFullscreenControls() {}
