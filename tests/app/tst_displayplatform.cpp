#include "testmain.h"

#include "app/displayplatform.h"

// The window system the program asks Qt for, from the session's environment.
class TestDisplayPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chooses_data()
    {
        QTest::addColumn<QString>("qpaPlatform");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("x11Display");
        // Empty: Qt's own choice.
        QTest::addColumn<QString>("chosen");

        const QString fallback = QStringLiteral("wayland;offscreen");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("X11 session") << ""
                                     << ""
                                     << "x11"
                                     << ":0"
                                     << "";
        QTest::newRow("console") << ""
                                 << ""
                                 << "tty"
                                 << ""
                                 << "";
        QTest::newRow("Wayland display and XWayland") << ""
                                                      << "wayland-0"
                                                      << ""
                                                      << ":0"
                                                      << "xcb";
        QTest::newRow("Wayland session and XWayland") << ""
                                                      << ""
                                                      << "wayland"
                                                      << ":1"
                                                      << "xcb";
        QTest::newRow("both and XWayland") << ""
                                           << "wayland-0"
                                           << "wayland"
                                           << ":0"
                                           << "xcb";
        QTest::newRow("Wayland display alone") << ""
                                               << "wayland-0"
                                               << ""
                                               << "" << fallback;
        QTest::newRow("Wayland session alone") << ""
                                               << ""
                                               << "wayland"
                                               << "" << fallback;
        QTest::newRow("user's Wayland") << "wayland"
                                        << "wayland-0"
                                        << "wayland"
                                        << ":0"
                                        << "";
        QTest::newRow("user's xcb without X display") << "xcb"
                                                      << "wayland-0"
                                                      << ""
                                                      << ""
                                                      << "";
        QTest::newRow("user's list") << "wayland;xcb"
                                     << "wayland-0"
                                     << "wayland"
                                     << ":0"
                                     << "";
    }

    void chooses()
    {
        QFETCH(QString, qpaPlatform);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, sessionType);
        QFETCH(QString, x11Display);
        QFETCH(QString, chosen);

        const std::optional<QString> platform
            = DisplayPlatform::choose({ qpaPlatform, waylandDisplay, sessionType, x11Display });
        QCOMPARE(platform.value_or(QString()), chosen);
        QCOMPARE(platform.has_value(), !chosen.isEmpty());
    }
};

MIROVO_TEST_CORE_MAIN(TestDisplayPlatform)
#include "tst_displayplatform.moc"
