#include "app/displayplatform.h"

#include <QtGlobal>

namespace DisplayPlatform {

std::optional<QString> choose(const Environment& environment)
{
    if (!environment.qpaPlatform.isEmpty())
        return std::nullopt;
    const bool wayland = !environment.waylandDisplay.isEmpty() || environment.sessionType == QLatin1String("wayland");
    if (!wayland)
        return std::nullopt;
    if (!environment.x11Display.isEmpty())
        return QStringLiteral("xcb");
    // Without XWayland there is no video, but the window still comes up where it can; offscreen
    // keeps Qt from aborting where it cannot (no Wayland plug-in, no compositor).
    return QStringLiteral("wayland;offscreen");
}

void applyToProcess()
{
    const std::optional<QString> platform
        = choose({ qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("WAYLAND_DISPLAY"),
            qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("DISPLAY") });
    if (platform)
        qputenv("QT_QPA_PLATFORM", platform->toUtf8());
}

} // namespace DisplayPlatform
