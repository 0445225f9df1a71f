#include "ui/mainwindow.h"

#include "sources/sourcemanager.h"

#include <QComboBox>
#include <QTimer>

void MainWindow::createSourceStore()
{
    sourceManager = new SourceManager(this);
}

void MainWindow::createAutoRefreshTimer() {}

void MainWindow::selectFirstSource() {}

void MainWindow::loadSource(const SourceConfig&, bool) {}

void MainWindow::onSourceSelected(int) {}

void MainWindow::refreshActiveSource() {}

void MainWindow::checkAutoRefresh() {}

void MainWindow::beginCatalogFetch(int) {}

void MainWindow::catalogFetchStepDone() {}
