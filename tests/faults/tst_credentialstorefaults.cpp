#include "faulttesting.h"
#include "testmain.h"

#include <qt6keychain/keychain.h>

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace FaultTesting;

namespace {

// Set for the child process that runs the window in a D-Bus session of its own.
const char* const childModeVariable = "MIROVO_TEST_FAULTS_CHILD";
const char* const outageVariable = "MIROVO_TEST_KEYRING_OUTAGE";
const char* const sessionDirVariable = "MIROVO_TEST_SESSION_DIR";
const char* const displayVariable = "MIROVO_TEST_DISPLAY";
const QByteArray keyringPassword = "mirovo-faults";

bool inChildMode()
{
    return qEnvironmentVariableIsSet(childModeVariable);
}

// Jobs are kept until they have finished: the backend still refers to a running job. Jobs of one
// process run one after the other, so each of these also waits for every job started before it.
template <typename Job> bool runJob(Job& job)
{
    job.setAutoDelete(false);
    QSignalSpy finished(&job, &QKeychain::Job::finished);
    job.start();
    return finished.wait(30000);
}

bool storeSecret(const QString& key, const QString& value)
{
    QKeychain::WritePasswordJob job(QStringLiteral("Mirovo Player"));
    job.setKey(key);
    job.setTextData(value);
    return runJob(job) && job.error() == QKeychain::NoError;
}

QString storedSecret(const QString& key)
{
    QKeychain::ReadPasswordJob job(QStringLiteral("Mirovo Player"));
    job.setKey(key);
    return runJob(job) && job.error() == QKeychain::NoError ? job.textData() : QStringLiteral("<no entry>");
}

// Files the parent and its children share: the session's folder outlives each child.
QString sessionFile(const QString& name)
{
    return qEnvironmentVariable(sessionDirVariable) + QLatin1Char('/') + name;
}

// The process that serves the Secret Service on this session's bus, as the bus knows it.
qint64 secretServicePid()
{
    QProcess query;
    query.start(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
            QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
            QStringLiteral("string:org.freedesktop.secrets") });
    if (!query.waitForFinished(10000) || query.exitCode() != 0)
        return -1;
    static const QRegularExpression pid(QStringLiteral("uint32 (\\d+)"));
    const QRegularExpressionMatch match = pid.match(QString::fromLatin1(query.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Takes this session's Secret Service away while the program runs. Killed: the daemon is gone;
// the bus starts a fresh one, which finds the keyring locked and, without a display of its own,
// cannot ask for the password, so every call fails. Stopped: the daemon takes calls and answers
// none of them until it goes on. A stopped daemon is always let go on again.
class KeyringOutage {
public:
    explicit KeyringOutage(const QString& kind)
        : killed(kind == QLatin1String("killed"))
    {
    }
    ~KeyringOutage()
    {
        if (!killed && pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    }
    KeyringOutage(const KeyringOutage&) = delete;
    KeyringOutage& operator=(const KeyringOutage&) = delete;

    bool begin()
    {
        pid = secretServicePid();
        if (pid <= 0)
            return false;
        // The session's script lets a stopped daemon go on also when this process dies early.
        writeFile(sessionFile(QStringLiteral("daemon.pid")), QByteArray::number(pid));
        return ::kill(pid_t(pid), killed ? SIGKILL : SIGSTOP) == 0;
    }

    bool daemonStopped() const
    {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.mid(stat.lastIndexOf(')') + 2, 1) == "T";
    }

    // The store comes back: the stopped daemon goes on, or a new one replaces the locked one and
    // unlocks the keyring with its password, as the user's login does.
    bool end()
    {
        if (!killed)
            return ::kill(pid_t(pid), SIGCONT) == 0;
        QProcess daemon;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), sessionFile(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sessionFile(QStringLiteral("runtime")));
        environment.remove(QStringLiteral("DISPLAY"));
        daemon.setProcessEnvironment(environment);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--replace"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
        daemon.write(keyringPassword + '\n');
        daemon.closeWriteChannel();
        return daemon.waitForFinished(20000) && daemon.exitCode() == 0;
    }

private:
    bool killed;
    qint64 pid = -1;
};

// Runs one test function of this executable in a child process inside `dbus-run-session`, and
// reports its output on failure.
bool runChild(const QString& script, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that a hung child takes its bus and keyring daemons along when killed.
    child.setChildProcessModifier([] { ::setsid(); });
    child.start(QStringLiteral("dbus-run-session"),
        { QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
            QCoreApplication::applicationFilePath() });
    const bool finished = child.waitForFinished(240000);
    if (!finished)
        ::kill(-pid_t(child.processId()), SIGKILL);
    const QByteArray output = child.readAll();
    if (finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return true;
    qWarning("child failed:\n%s", output.constData());
    return false;
}

// A folder for one child's session: its data (settings, keyrings) and its runtime folder.
std::unique_ptr<QTemporaryDir> makeSessionDir()
{
    auto session = std::make_unique<QTemporaryDir>(QDir(TestEnv::root()).filePath(QStringLiteral("session-XXXXXX")));
    QDir(session->path()).mkpath(QStringLiteral("data"));
    QDir(session->path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(session->filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return session;
}

QProcessEnvironment childEnvironment(const QString& outage, const QTemporaryDir& session)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childModeVariable), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(outageVariable), outage);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), session.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.filePath(QStringLiteral("runtime")));
    environment.insert(QString::fromLatin1(sessionDirVariable), session.path());
    // The bus and the daemons it starts get no display, so a locked keyring cannot prompt;
    // only the window gets one.
    environment.insert(QString::fromLatin1(displayVariable), qEnvironmentVariable("DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

} // namespace

// The credential store goes away while the program runs, and later comes back. Sources are added
// and renamed meanwhile: the program goes on with the secrets it holds, never writes one in the
// clear, never waits for the store, and loses none of them.
class TestCredentialStoreFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::wipe();
        script.begin();
    }

    void cleanup() { QVERIFY2(script.end(), "an expected dialog never opened"); }

    void theStoreGoesAwayAndComesBack_data()
    {
        QTest::addColumn<QString>("outage");
        QTest::newRow("daemon killed") << "killed";
        QTest::newRow("daemon stopped") << "stopped";
    }

    void theStoreGoesAwayAndComesBack()
    {
        if (inChildMode())
            QSKIP("runs in the parent process");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("the window needs a display (run under scripts/testsession.sh)");
        QFETCH(QString, outage);
        // The next start is a process of its own: this one's library state would not tell what a
        // restart reads.
        const QString script
            = QStringLiteral("echo %1 | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1\n"
                             "status=0\n"
                             "DISPLAY=\"$%2\" \"$0\" childStoreGoesAwayAndComesBack || status=$?\n"
                             "[ -f \"$%3/daemon.pid\" ] && kill -CONT \"$(cat \"$%3/daemon.pid\")\" 2>/dev/null\n"
                             "[ $status = 0 ] && { DISPLAY=\"$%2\" \"$0\" childNextStart || status=$?; }\n"
                             "exit $status\n")
                  .arg(QString::fromLatin1(keyringPassword), QString::fromLatin1(displayVariable),
                      QString::fromLatin1(sessionDirVariable));
        const std::unique_ptr<QTemporaryDir> session = makeSessionDir();
        QVERIFY(session->isValid());
        QVERIFY(runChild(script, childEnvironment(outage, *session)));

        const QStringList nextStart = QString::fromUtf8(readFile(session->filePath(QStringLiteral("next-start.txt"))))
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(nextStart, (QStringList { "B=pw-b", "A2=pw-a" }));
    }

    void childStoreGoesAwayAndComesBack()
    {
        if (!inChildMode())
            QSKIP("runs in a child process with a D-Bus session and a keyring of its own");
        // Real attempts against the real store, only closer together than the program's own.
        SourceManager::setSecretRetryInterval(std::chrono::milliseconds(1000));
        XtreamFixture panelA;
        XtreamFixture panelB;
        QVERIFY(panelA.listen());
        QVERIFY(panelB.listen());
        panelA.requireCredentials(QStringLiteral("viewer-a"), QStringLiteral("pw-a"));
        panelB.requireCredentials(QStringLiteral("viewer-b"), QStringLiteral("pw-b"));
        storeSources({ accountSource(
                         QStringLiteral("A"), panelA.baseUrl(), QStringLiteral("viewer-a"), QStringLiteral("pw-a")) },
            QStringLiteral("A"));
        QCOMPARE(storedSecret(QStringLiteral("A/password")), QStringLiteral("pw-a"));

        auto window = std::make_unique<MainWindow>();
        MainWindowTestAccess access(*window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(!shownSection(access, QStringLiteral("live")).items.isEmpty());

        const bool killed = qEnvironmentVariable(outageVariable) == QLatin1String("killed");
        KeyringOutage outage(qEnvironmentVariable(outageVariable));
        QVERIFY(outage.begin());
        if (killed)
            QVERIFY(!storeSecret(QStringLiteral("probe/password"), QStringLiteral("probe")));
        else
            QTRY_VERIFY(outage.daemonStopped());

        // Added and renamed while the store is away: the window goes on with what it holds.
        const SourceConfig added
            = accountSource(QStringLiteral("B"), panelB.baseUrl(), QStringLiteral("viewer-b"), QStringLiteral("pw-b"));
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            SourceDialogTestAccess(*dialog).enter(added);
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(QStringLiteral("Add Source..."));
        QCOMPARE(access.activeSource().name, QStringLiteral("B"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(!shownSection(access, QStringLiteral("live")).items.isEmpty());

        access.choose(QStringLiteral("A"));
        script.onNext<SourceDialog>([](SourceDialog* dialog) {
            SourceDialogTestAccess(*dialog).rename(QStringLiteral("A2"));
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(QStringLiteral("Edit Source..."));
        QCOMPARE(access.activeSource().name, QStringLiteral("A2"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(!shownSection(access, QStringLiteral("live")).items.isEmpty());

        const QList<SourceConfig> held = access.sourceManager()->sources();
        QCOMPARE(held.size(), 2);
        QCOMPARE(held.at(0).name, QStringLiteral("B"));
        QCOMPARE(held.at(0).password, QStringLiteral("pw-b"));
        QCOMPARE(held.at(1).name, QStringLiteral("A2"));
        QCOMPARE(held.at(1).password, QStringLiteral("pw-a"));
        QVERIFY(!settingsText().contains("pw-"));
        const QLabel* notice = window->findChild<QLabel*>(QStringLiteral("sourceNotice"));
        QVERIFY(notice);
        if (killed) {
            // Said once per secret, not lost in silence.
            const QString tail = QStringLiteral(" is not saved yet: the keyring is not available. If Mirovo Player "
                                                "ends before it is saved, it must be typed again.");
            QTRY_COMPARE(notice->text().split(QLatin1Char('\n')),
                (QStringList { "The password of A2" + tail, "The password of B" + tail }));
            QVERIFY(notice->isVisible());
        } else {
            // Calls that are not answered yet have not failed.
            QVERIFY(notice->isHidden());
        }

        // The store comes back while the program runs, and the program goes on storing. A job
        // of this process runs only after those the window started, so a read waits for them.
        // All of it happened while the store was away: a stopped daemon answered nothing yet.
        QVERIFY(killed || outage.daemonStopped());
        QVERIFY(outage.end());
        storedSecret(QStringLiteral("A/password"));
        access.clickButton(QStringLiteral("Refresh Playlist"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 30000);
        storedSecret(QStringLiteral("A/password"));
        window.reset();
        QVERIFY(!settingsText().contains("pw-"));
        QVERIFY(QFile::copy(settingsPath(), sessionFile(QStringLiteral("settings.conf"))));
    }

    // The program started again once the store is back: it notes what it reads for the parent.
    void childNextStart()
    {
        if (!inChildMode())
            QSKIP("runs in a child process with a D-Bus session and a keyring of its own");
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
        QFile::remove(settingsPath());
        QVERIFY(QFile::copy(sessionFile(QStringLiteral("settings.conf")), settingsPath()));
        QByteArray read;
        const QList<SourceConfig> sources = SourceManager(nullptr).sources();
        for (const SourceConfig& source : sources)
            read += (source.name + QLatin1Char('=') + source.password + QLatin1Char('\n')).toUtf8();
        QVERIFY(writeFile(sessionFile(QStringLiteral("next-start.txt")), read));
    }

private:
    ModalTesting::Script script;
};

MIROVO_TEST_GUI_MAIN(TestCredentialStoreFaults)
#include "tst_credentialstorefaults.moc"
