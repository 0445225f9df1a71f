#include "ui/mainwindow.h"

void MainWindow::loadM3uSource(const SourceConfig&, bool) {}
