#include "ui/mainwindow.h"

#include <QListWidget>
#include <QTableWidget>
#include <QWidget>

QWidget* MainWindow::buildLiveTab() { return new QWidget(this); }
QWidget* MainWindow::buildMoviesTab() { return new QWidget(this); }
QWidget* MainWindow::buildSeriesTab() { return new QWidget(this); }
QWidget* MainWindow::buildChannelsTab() { return new QWidget(this); }
void MainWindow::populateCategoryList(QListWidget*, const QList<Category>&) {}
void MainWindow::populateTable(QTableWidget*, const QList<MediaItem>&) {}
void MainWindow::filterLive() {}
void MainWindow::filterMovies() {}
void MainWindow::filterSeries() {}
void MainWindow::filterChannels() {}
void MainWindow::selectLiveCategory(QListWidgetItem*) {}
void MainWindow::selectMovieCategory(QListWidgetItem*) {}
void MainWindow::selectSeriesCategory(QListWidgetItem*) {}
void MainWindow::selectChannelCategory(QListWidgetItem*) {}
