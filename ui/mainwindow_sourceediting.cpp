#include "ui/mainwindow.h"

void MainWindow::addSource() {}
void MainWindow::editSource() {}
