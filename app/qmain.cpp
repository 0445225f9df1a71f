#include "app/qmain.h"

#include "app/commandline.h"
#include "app/displayplatform.h"
#include "theme/theme.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <optional>

namespace {

// The exit status when the arguments end the program before any window.
std::optional<int> exitWithoutWindow(const CommandLine::Decision& decision)
{
    switch (decision.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Refuse:
        std::fputs(decision.message.toLocal8Bit().constData(), stderr);
        return CommandLine::usageErrorExitCode;
    default:
        std::fputs(decision.message.toLocal8Bit().constData(), stdout);
        return 0;
    }
}

} // namespace

int qMain(int argc, char** argv)
{
    // Before the application object, so the image plug-ins never get to print these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false\nqt.gui.icc.warning=false"));
    DisplayPlatform::applyToProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirovo Player"));
    QApplication::setOrganizationName(QStringLiteral("Mirovo"));
    QApplication::setApplicationVersion(QStringLiteral(MIROVO_VERSION));
    // Decided before the window exists, so that refused arguments leave no settings behind.
    const CommandLine::Decision decision = CommandLine::decide(QApplication::arguments());
    if (const std::optional<int> status = exitWithoutWindow(decision))
        return *status;
    Theme::apply(app);

    // Declared after the application so it is destroyed first, while the application still exists.
    MainWindow window;
    if (!decision.playlist.isEmpty())
        window.openPlaylistArgument(decision.playlist);
    window.show();
    return QApplication::exec();
}
