/*
 * Checks which Qt platform DisplayPlatform::choose returns for combinations of four environment
 * values. The values are handed over in an Environment built by session(), not set in the process.
 * An empty expectation means that no choice is made and Qt decides.
 */
#include "testmain.h"

#include "app/displayplatform.h"

using DisplayPlatform::Environment;

Q_DECLARE_METATYPE(DisplayPlatform::Environment)

namespace {

// Fills the Environment by position, so the parameters must keep the order of its members.
Environment session(
    const char* qpaPlatform, const char* waylandDisplay, const char* sessionType, const char* x11Display)
{
    return { QString::fromLatin1(qpaPlatform), QString::fromLatin1(waylandDisplay), QString::fromLatin1(sessionType),
        QString::fromLatin1(x11Display) };
}

} // namespace

// The window system the program asks Qt for, from the session's environment.
class TestDisplayPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chooses_data()
    {
        QTest::addColumn<Environment>("environment");
        // Empty: Qt's own choice.
        QTest::addColumn<QString>("chosen");

        // Qt tries the names in such a list from left to right, so offscreen is used only if
        // wayland cannot start.
        const QString fallback = QStringLiteral("wayland;offscreen");
        // QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE, DISPLAY
        QTest::newRow("nothing") << session("", "", "", "") << QString();
        QTest::newRow("X11 session") << session("", "", "x11", ":0") << QString();
        QTest::newRow("console") << session("", "", "tty", "") << QString();
        // Either sign of Wayland, the display or the session type, is enough for xcb as long as
        // DISPLAY is set too.
        QTest::newRow("Wayland display and XWayland") << session("", "wayland-0", "", ":0") << "xcb";
        QTest::newRow("Wayland session and XWayland") << session("", "", "wayland", ":1") << "xcb";
        QTest::newRow("both and XWayland") << session("", "wayland-0", "wayland", ":0") << "xcb";
        QTest::newRow("Wayland display alone") << session("", "wayland-0", "", "") << fallback;
        QTest::newRow("Wayland session alone") << session("", "", "wayland", "") << fallback;
        // A platform set by the user is left alone, even xcb without an X display in the next row.
        QTest::newRow("user's Wayland") << session("wayland", "wayland-0", "wayland", ":0") << QString();
        QTest::newRow("user's xcb without X display") << session("xcb", "wayland-0", "", "") << QString();
        QTest::newRow("user's list") << session("wayland;xcb", "wayland-0", "wayland", ":0") << QString();
    }

    void chooses()
    {
        QFETCH(Environment, environment);
        QFETCH(QString, chosen);

        const std::optional<QString> platform = DisplayPlatform::choose(environment);
        QCOMPARE(platform.value_or(QString()), chosen);
        // Tells no value from an empty one, which value_or above would make look the same.
        QCOMPARE(platform.has_value(), !chosen.isEmpty());
    }
};

MIROVO_TEST_CORE_MAIN(TestDisplayPlatform)
#include "tst_displayplatform.moc"
