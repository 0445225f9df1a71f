/*
 * Drives the built player as a separate process and judges it from outside, by its windows, exit
 * code and output streams. Each test creates a temporary home and gives the child an environment
 * pointing into it, so one run's settings can't reach the next. Window tests start the program,
 * look for its window or let time pass, then terminate it and wait for its end. Argument tests let
 * it run to its own end and compare the collected result.
 */
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// The id stays the hexadecimal text that xwininfo prints, and the geometry holds the position on
// the root window.
struct WindowInfo {
    QString id;
    QRect geometry;
};

// Finds a top-level window by its exact title through xwininfo, from outside the process.
std::optional<WindowInfo> findWindow(const QString& title)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") });
    // This is also false when xwininfo can't be started. A missing tool therefore looks like a
    // missing window, and a polling caller runs into its timeout.
    if (!xwininfo.waitForFinished(5000))
        return std::nullopt;
    const QString tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
    // e.g.  0x400007 "Mirovo Player": ("mirovo-player" "mirovo-player")  1200x750+0+0  +40+40
    static const QRegularExpression line(
        QStringLiteral(
            "^\\s*(0x[0-9a-f]+) \"([^\"]*)\".*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"),
        QRegularExpression::MultilineOption);
    // Qt also gives its 1x1 client-leader window the title: take the real, largest one.
    std::optional<WindowInfo> found;
    for (auto it = line.globalMatch(tree); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(2) != title)
            continue;
        // Groups 7 and 8 give the absolute position, while the skipped 5 and 6 are relative to the
        // parent window. The sample line above becomes QRect(40, 40, 1200, 750).
        const QRect geometry(
            match.captured(7).toInt(), match.captured(8).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
        // Areas are compared, so 1200x750 = 900000 beats the leader's 1 in whichever order the
        // tree lists them.
        if (!found || geometry.width() * geometry.height() > found->geometry.width() * found->geometry.height())
            found = WindowInfo { match.captured(1), geometry };
    }
    // With only the 1x1 window there, the main window isn't up yet. Reporting nothing keeps the
    // callers polling.
    if (found && found->geometry.width() <= 1)
        return std::nullopt;
    return found;
}

// The user's own folders, all inside `home`, as a fresh account has them.
QProcessEnvironment isolatedEnvironment(const QTemporaryDir& home)
{
    // The rest of the system environment stays, because the child still needs entries such as
    // DISPLAY to open a window.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME" }) {
        const QString path = home.path() + QLatin1Char('/') + QLatin1String(name);
        // Each folder is named after its variable, such as XDG_CONFIG_HOME inside the temporary
        // home, and exists before the program starts.
        QDir().mkpath(path);
        environment.insert(QLatin1String(name), path);
    }
    return environment;
}

// A Wayland session whose compositor the program cannot reach, with or without XWayland's display.
QProcessEnvironment waylandSession(const QTemporaryDir& home, bool withX11Display)
{
    QProcessEnvironment environment = isolatedEnvironment(home);
    // A platform forced by the test run's own environment would override the choice these sessions
    // are meant to exercise.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("mirovo-test-no-compositor"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    if (!withX11Display)
        environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

// Starts the program as a desktop does, with no arguments.
bool startPlayer(QProcess& player, const QProcessEnvironment& environment)
{
    player.setProcessEnvironment(environment);
    // The child's error output goes straight into the test log, where it helps to explain a window
    // that never appears.
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(QStringLiteral(MIROVO_PLAYER_EXECUTABLE), QStringList());
    return player.waitForStarted(10000);
}

// The defaults stand for a run that didn't end normally: -1 matches neither of the expected codes
// 0 and 2.
struct Finished {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the program to its end, which it reaches by itself when its arguments give it no window.
Finished runToEnd(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess player;
    player.setProcessEnvironment(environment);
    player.start(QStringLiteral(MIROVO_PLAYER_EXECUTABLE), arguments);
    // Covers a failed start, a timeout and a crash alike. A child still running is killed when the
    // QProcess goes out of scope.
    if (!player.waitForFinished(20000) || player.exitStatus() != QProcess::NormalExit)
        return {};
    return { player.exitCode(), QString::fromLocal8Bit(player.readAllStandardOutput()),
        QString::fromLocal8Bit(player.readAllStandardError()) };
}

} // namespace

// Starts the real program as a user would, with nothing configured yet.
class TestSmoke : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsShowsTheMainWindowAndStaysUp()
    {
        QTemporaryDir home;
        QProcess player;
        QVERIFY2(startPlayer(player, isolatedEnvironment(home)), qPrintable(player.errorString()));

        std::optional<WindowInfo> window;
        // The assignment is repeated at each poll, so window holds the result that ended the wait.
        QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(QStringLiteral("Mirovo Player"))).has_value(), 20000);
        QCOMPARE(window->geometry.size(), QSize(1200, 750));

        // Catches a program that shows its window and dies shortly afterwards.
        QTest::qWait(2000);
        QCOMPARE(player.state(), QProcess::Running);
        QVERIFY(findWindow(QStringLiteral("Mirovo Player")).has_value());

        // The id is parsed in base 16, which accepts the 0x prefix: 0x400007 becomes 4194311. The
        // window belongs to another process, so it is grabbed by its native id.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window->id.toULongLong(nullptr, 16));
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(TestEnv::artifactsDir() + QStringLiteral("/smoke-main-window.png")));

        player.terminate();
        QVERIFY(player.waitForFinished(10000));
    }

    // libVLC draws only into X windows: the window goes to XWayland's display.
    void opensOnTheX11DisplayOfAWaylandSession()
    {
        QTemporaryDir home;
        QProcess player;
        QVERIFY2(startPlayer(player, waylandSession(home, true)), qPrintable(player.errorString()));

        QTRY_VERIFY_WITH_TIMEOUT(findWindow(QStringLiteral("Mirovo Player")).has_value(), 20000);
        player.terminate();
        QVERIFY(player.waitForFinished(10000));
    }

    void staysUpInAWaylandSessionWithoutX11Display()
    {
        QTemporaryDir home;
        QProcess player;
        QVERIFY2(startPlayer(player, waylandSession(home, false)), qPrintable(player.errorString()));

        // There is no X11 display to search for a window, so still running after three seconds is
        // the whole check.
        QTest::qWait(3000);
        QCOMPARE(player.state(), QProcess::Running);
        player.terminate();
        QVERIFY(player.waitForFinished(10000));
    }

    void refusesBadArgumentsWithoutStoringAnything_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown option") << QStringList { "--bogus" } << "Unknown option 'bogus'.";
        QTest::newRow("two playlists") << QStringList { "http://example.com/a.m3u", "http://example.com/b.m3u" }
                                       << "Give one playlist at most, not 2.";
        QTest::newRow("missing file") << QStringList { "/nonexistent/tv.m3u" }
                                      << "'/nonexistent/tv.m3u' is not an existing playlist file.";
        QTest::newRow("other scheme") << QStringList { "ftp://example.com/tv.m3u" }
                                      << "The address 'ftp://example.com/tv.m3u' is neither http:// nor https://.";
    }

    void refusesBadArgumentsWithoutStoringAnything()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        QTemporaryDir home;
        const QProcessEnvironment environment = isolatedEnvironment(home);

        const Finished run = runToEnd(arguments, environment);
        QCOMPARE(run.exitCode, 2);
        // Other lines may surround the message, but prefix, text and line end must match exactly.
        QVERIFY2(run.errors.contains("mirovo-player: " + problem + '\n'), qPrintable(run.errors));
        QCOMPARE(run.output, QString());
        // The path comes from the child's own environment. A file there would mean settings were
        // written despite the refusal.
        const QString settings = environment.value(QStringLiteral("XDG_CONFIG_HOME")) + "/Mirovo/Player.conf";
        QVERIFY2(!QFileInfo::exists(settings), qPrintable(settings));
    }

    void tellsItsVersion()
    {
        QTemporaryDir home;
        const Finished run = runToEnd({ QStringLiteral("--version") }, isolatedEnvironment(home));
        QCOMPARE(run.exitCode, 0);
        // The exact comparison allows nothing else on standard output.
        QCOMPARE(run.output, QStringLiteral("Mirovo Player " MIROVO_VERSION "\n"));
    }
};

MIROVO_TEST_GUI_MAIN(TestSmoke)
#include "tst_smoke.moc"
