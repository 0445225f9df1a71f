#include "ui/mainwindow.h"

#include <QListWidget>

void MainWindow::createPosterPlaceholder() {}

// One tile per entry, in list order: a tile's row is its entry's index in the shown list.
void MainWindow::populatePosterGrid(QListWidget* grid, const QList<MediaItem>& items)
{
    grid->clear();
    for (const MediaItem& item : items)
        grid->addItem(item.name);
}

void MainWindow::loadVisibleThumbnails(QListWidget*) {}
void MainWindow::requestThumbnail(QListWidget*, QListWidgetItem*, const QString&) {}
bool MainWindow::handlePosterGridEvent(QObject*, QEvent*) { return false; }
