#include "ui/mainwindow.h"

void MainWindow::showEpisodesInline(const QString&, const QString&) {}
void MainWindow::fillEpisodeTree(const QList<Episode>&) {}
void MainWindow::playEpisodeTreeItem(QTreeWidgetItem*) {}
void MainWindow::playNextEpisode() {}
void MainWindow::updateNextEpisodeButton() {}
void MainWindow::clearSeriesContext() {}
void MainWindow::openSeriesRow(int, int) {}
