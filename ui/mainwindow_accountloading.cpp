#include "ui/mainwindow.h"

void MainWindow::loadXtreamSource(const SourceConfig&, bool) {}

void MainWindow::loadStreviaSource(const SourceConfig&, bool) {}
