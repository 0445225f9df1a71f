#include "app/qmain.h"

#include "theme/theme.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QLoggingCategory>

int qMain(int argc, char** argv)
{
    // Before the application object, so the image plug-ins never get to print these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false\nqt.gui.icc.warning=false"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirovo Player"));
    QApplication::setOrganizationName(QStringLiteral("Mirovo"));
    Theme::apply(app);

    // Declared after the application so it is destroyed first, while the application still exists.
    MainWindow window;
    window.show();
    return QApplication::exec();
}
