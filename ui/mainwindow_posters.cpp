#include "ui/mainwindow.h"

void MainWindow::createPosterPlaceholder() {}
void MainWindow::populatePosterGrid(QListWidget*, const QList<MediaItem>&) {}
void MainWindow::loadVisibleThumbnails(QListWidget*) {}
void MainWindow::requestThumbnail(QListWidget*, QListWidgetItem*, const QString&) {}
bool MainWindow::handlePosterGridEvent(QObject*, QEvent*) { return false; }
