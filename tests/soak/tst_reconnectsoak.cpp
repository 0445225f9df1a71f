#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "sourcetesting.h"
#include "testmain.h"
#include "testmedia.h"

#include "player/vlcplayer.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <memory>

namespace {

const QString channelName = QStringLiteral("Soak Channel");
constexpr int dropIntervalMs = 20000;
// The soak's measured length after the warm-up; MIROVO_SOAK_SECONDS overrides it.
constexpr int defaultSoakSeconds = 180;
// Generous waits, not timings: the player notices a drop only after playing out its buffer.
constexpr int recoveryTimeoutMs = 30000;
// Four watchdog ticks with an advancing time: two seconds of real playback.
constexpr int progressTicksAfterRecovery = 4;

// What may grow between the first and the last measurement, both taken at the same point of a
// cycle. libVLC's video output stack (libglvnd's GLX, Mesa's EGL, libplacebo) keeps about 25 kB
// per reconnection for good, hence a part per drop; a stream's buffers or one decoded picture
// (115 kB at 320x240) left behind at every reconnection exceed it. The fixed part is noise: heap
// in use moves by a few hundred kB within a cycle, and the resident size steps up by about 6 MB
// once, when the allocator gives the threads of the second stream arenas of their own.
constexpr qint64 allowancePerDropKb = 64;
constexpr qint64 heapAllowanceKb = 1024;
constexpr qint64 residentAllowanceKb = 16 * 1024;
// Equal at every measurement: a socket or pipe left open piles up one per drop.
constexpr int fdAllowance = 2;
constexpr int threadAllowance = 2;

int soakSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("MIROVO_SOAK_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : defaultSoakSeconds;
}

struct ProcessUsage {
    qint64 heapKb = 0;
    qint64 rssKb = 0;
    qint64 peakRssKb = 0;
    int fds = 0;
    int threads = 0;
};

qint64 statusField(const QByteArray& status, const QByteArray& name)
{
    const QByteArray key = "\n" + name + ":";
    const qsizetype start = status.indexOf(key);
    if (start < 0)
        return -1;
    const qsizetype valueStart = start + key.size();
    const qsizetype end = status.indexOf('\n', valueStart);
    QByteArray value = status.mid(valueStart, end - valueStart).trimmed();
    if (value.endsWith(" kB"))
        value.chop(3);
    return value.toLongLong();
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in quarantine for a while: hand it back before measuring.
extern "C" void __sanitizer_purge_allocator();
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes handed out by malloc and not yet freed, whatever the allocator holds beyond them.
qint64 heapInUseBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

ProcessUsage currentUsage()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
    QFile file(QStringLiteral("/proc/self/status"));
    ProcessUsage usage;
    if (!file.open(QIODevice::ReadOnly))
        return usage;
    const QByteArray status = QByteArray("\n") + file.readAll();
    usage.heapKb = heapInUseBytes() / 1024;
    usage.rssKb = statusField(status, "VmRSS");
    usage.peakRssKb = statusField(status, "VmHWM");
    usage.threads = int(statusField(status, "Threads"));
    usage.fds = int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    return usage;
}

QString describe(const ProcessUsage& usage)
{
    return QStringLiteral("heap %1 kB, RSS %2 kB, peak %3 kB, %4 file descriptors, %5 threads")
        .arg(usage.heapKb)
        .arg(usage.rssKb)
        .arg(usage.peakRssKb)
        .arg(usage.fds)
        .arg(usage.threads);
}

// The window's label and reconnection counter, as sampled at one moment.
struct ReconnectState {
    QString label;
    int attempts = 0;
    friend bool operator==(const ReconnectState&, const ReconnectState&) = default;
};

char* toString(const ReconnectState& state)
{
    return QTest::toString(QStringLiteral("\"%1\" with counter %2").arg(state.label).arg(state.attempts));
}

ReconnectState reconnectStateOf(const MainWindowTestAccess& access)
{
    return { access.nowPlayingLabel()->text(), access.reconnectAttempts() };
}

} // namespace

// The real window plays a live channel of a stored playlist while its server drops the stream
// every 20 seconds, for minutes on end.
class TestReconnectSoak : public QObject {
    Q_OBJECT

public:
    // The soak outlasts Qt Test's five minutes per test function when it is made longer.
    TestReconnectSoak()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((2 * soakSeconds() + 300) * 1000));
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void liveChannelKeepsReconnectingWithoutGrowing();

private:
    void sampleState();
    void closeDialogs();
    void dropAndRecover(int cycle);
    void waitForProgress(int ticks);
    void waitUntilNextDrop();

    LoopbackServer server;
    std::unique_ptr<TestMedia::LiveFeed> feed;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    QTimer sampler;
    QList<ReconnectState> transitions;
    QStringList dialogTexts;
    QElapsedTimer sinceDrop;
};

void TestReconnectSoak::initTestCase()
{
    QVERIFY(server.listen());
    feed = std::make_unique<TestMedia::LiveFeed>(server, QStringLiteral("/soak.ts"));
    LoopbackServer::Response playlist;
    playlist.body = "#EXTM3U\n#EXTINF:-1," + channelName.toUtf8() + "\n" + feed->url().toEncoded() + "\n";
    server.route(QStringLiteral("/soak.m3u"), playlist);
    SourceTesting::storeStartPlaylist(
        QStringLiteral("Soak"), server.baseUrl().resolved(QUrl(QStringLiteral("/soak.m3u"))).toString());

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    window->resize(1000, 600);
    window->move(60, 40);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Samples the label and the counter often enough to see every step of a reconnection, and
    // answers error dialogs, which would otherwise hold the soak in their own event loop.
    sampler.setInterval(20);
    connect(&sampler, &QTimer::timeout, this, [this] {
        sampleState();
        closeDialogs();
    });
    sampler.start();
}

void TestReconnectSoak::cleanupTestCase()
{
    sampler.stop();
    window.reset();
}

void TestReconnectSoak::sampleState()
{
    const ReconnectState state = reconnectStateOf(*access);
    if (transitions.isEmpty() || transitions.last() != state)
        transitions.append(state);
}

void TestReconnectSoak::closeDialogs()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            dialogTexts.append(box->text());
            box->reject();
        }
    }
}

void TestReconnectSoak::waitForProgress(int ticks)
{
    QSignalSpy progress(access->player(), &VlcPlayer::playbackProgressing);
    QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= ticks, recoveryTimeoutMs);
}

// Each drop must show the reconnection in the label with the counter's number, and end with the
// channel playing again, the counter back at zero and the picture's time advancing.
void TestReconnectSoak::dropAndRecover(int cycle)
{
    const QString playing = QStringLiteral("Playing: ") + channelName;
    const int connectionsBefore = feed->connectionCount();
    transitions = { reconnectStateOf(*access) };
    QCOMPARE(transitions.first(), (ReconnectState { playing, 0 }));

    QElapsedTimer recovery;
    recovery.start();
    feed->closeOpenConnections();
    sinceDrop.start();
    QTRY_VERIFY_WITH_TIMEOUT(reconnectStateOf(*access).attempts >= 1, recoveryTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(reconnectStateOf(*access), (ReconnectState { playing, 0 }), recoveryTimeoutMs);
    const qint64 recoveredAfterMs = recovery.elapsed();
    waitForProgress(progressTicksAfterRecovery);

    int highestAttempt = 0;
    for (const ReconnectState& state : std::as_const(transitions)) {
        highestAttempt = qMax(highestAttempt, state.attempts);
        if (state.label == playing)
            continue;
        QCOMPARE(state.label,
            QStringLiteral("Reconnecting to %1... (attempt %2)").arg(channelName, QString::number(state.attempts)));
    }
    QVERIFY(std::any_of(transitions.cbegin(), transitions.cend(), [](const ReconnectState& state) {
        return state.label.startsWith(QLatin1String("Reconnecting to ")) && state.attempts == 1;
    }));
    // The stream comes back at the first attempt: the server takes every new connection.
    QCOMPARE(highestAttempt, 1);
    QCOMPARE(feed->connectionCount(), connectionsBefore + 1);
    QVERIFY(access->playbackActive());
    QVERIFY2(dialogTexts.isEmpty(), qPrintable(dialogTexts.join(QLatin1Char('\n'))));
    qInfo("drop %d: playing again after %lld ms; %s", cycle, recoveredAfterMs, qPrintable(describe(currentUsage())));
}

void TestReconnectSoak::waitUntilNextDrop()
{
    const qint64 left = dropIntervalMs - sinceDrop.elapsed();
    if (left > 0)
        QTest::qWait(int(left));
}

void TestReconnectSoak::liveChannelKeepsReconnectingWithoutGrowing()
{
    const int drops = qMax(1, soakSeconds() * 1000 / dropIntervalMs);
    QTRY_COMPARE_WITH_TIMEOUT(int(access->filtered(MainWindowTestAccess::Tab::Channels).size()), 1, recoveryTimeoutMs);
    access->activateRow(MainWindowTestAccess::Tab::Channels, 0);
    waitForProgress(progressTicksAfterRecovery);
    sinceDrop.start();

    // A first cycle warms up everything that is created once: decoders, outputs, caches, threads.
    waitUntilNextDrop();
    dropAndRecover(0);
    if (QTest::currentTestFailed())
        return;
    waitUntilNextDrop();

    // Both measurements are taken at the same point of a cycle, right before a drop.
    const ProcessUsage start = currentUsage();
    qInfo("start: %s", qPrintable(describe(start)));
    for (int cycle = 1; cycle <= drops; ++cycle) {
        dropAndRecover(cycle);
        if (QTest::currentTestFailed())
            return;
        waitUntilNextDrop();
    }
    const ProcessUsage end = currentUsage();
    qInfo("end after %d drops: %s", drops, qPrintable(describe(end)));

    const QByteArray figures = (describe(start) + QStringLiteral(" -> ") + describe(end)).toUtf8();
    QVERIFY2(end.heapKb - start.heapKb <= heapAllowanceKb + drops * allowancePerDropKb, figures.constData());
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and bookkeeping grow with every thread libVLC starts (about
    // 1 MB per reconnection): there the heap in use and the leak check at exit stand in for these.
    QVERIFY2(end.rssKb - start.rssKb <= residentAllowanceKb + drops * allowancePerDropKb, figures.constData());
    QVERIFY2(end.peakRssKb - start.peakRssKb <= residentAllowanceKb + drops * allowancePerDropKb, figures.constData());
#endif
    QVERIFY2(end.fds - start.fds <= fdAllowance, figures.constData());
    QVERIFY2(end.threads - start.threads <= threadAllowance, figures.constData());
}

MIROVO_TEST_GUI_MAIN(TestReconnectSoak)
#include "tst_reconnectsoak.moc"
