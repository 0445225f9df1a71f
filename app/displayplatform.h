#pragma once

#include <QString>

#include <optional>

// Which of Qt's window systems the program runs on. libVLC 3 draws video only into X11 windows,
// so in a Wayland session the program goes through XWayland whenever there is an X display.
namespace DisplayPlatform {

// The variables the choice depends on, empty when unset.
struct Environment {
    QString qpaPlatform; // QT_QPA_PLATFORM
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType; // XDG_SESSION_TYPE
    QString x11Display; // DISPLAY
};

// The QT_QPA_PLATFORM to run with, or nothing to leave Qt its own choice. A platform the user
// set is never overridden.
std::optional<QString> choose(const Environment& environment);

// Applies the choice for this process's environment. Call before the application object exists.
void applyToProcess();

} // namespace DisplayPlatform
