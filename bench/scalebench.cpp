/*
 * Drives a real MainWindow against a large catalog that a forked child process serves over
 * loopback, and measures time and memory. The main function forks the child, redirects the user's
 * folders, creates the application and runs the benchmarks. A measurement starts from a fresh
 * window over newly written sources, chooses one of them and spins the event loop until the lists
 * hold the expected counts. Function-local statics carry the shared state: the child's pid and
 * URL, the texts of warning boxes, the failure flag and the current window. A noted box ends an
 * unfinished wait early, until failWith clears the list.
 */
#include "scalebench.h"

#include "benchsupport.h"
#include "loopbackserver.h"
#include "testenv.h"

#include "providers/catalogcache.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CatalogServer {
    // Stays -1 until a fork succeeds, which stopCatalogServer takes as nothing to stop.
    pid_t pid = -1;
    QUrl url;
};

CatalogServer& catalogServer()
{
    static CatalogServer server;
    return server;
}

// Runs in the child and never returns. The port goes into the pipe only after the fixture is
// installed, so its arrival also tells the parent that the catalog can be requested.
[[noreturn]] void serveCatalog(int portPipe, const ScaleFixture::Size& size, pid_t benchmarkPid)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the prctl call. If it died earlier,
    // the child already has another parent, which this comparison detects.
    if (getppid() != benchmarkPid)
        _exit(0);
    int argc = 1;
    char name[] = "bench-catalog-server";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    LoopbackServer server;
    if (!server.listen())
        _exit(1);
    const ScaleFixture fixture(size, server.baseUrl());
    fixture.install(server);
    const quint16 port = server.port();
    if (write(portPipe, &port, sizeof port) != sizeof port)
        _exit(1);
    close(portPipe);
    // _exit skips the exit handlers and stdio buffers that the child inherited from the benchmark
    // process.
    _exit(app.exec());
}

// Reads one field of the process status: a line "VmRSS: 20480 kB" gives 20480 / 1024 = 20.
// std::stod skips the blanks and stops before the unit. A field that is not found gives 0.
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    }
    return 0;
}

QStringList& boxesSeen()
{
    static QStringList seen;
    return seen;
}

QString& startPlaylistPath()
{
    static QString path;
    return path;
}

// A one-channel playlist file, so that a new window comes up at once and the sources under
// measurement are chosen the way the user chooses them.
void writeStartPlaylist(const QString& folder)
{
    startPlaylistPath() = folder + QStringLiteral("/start.m3u");
    QFile file(startPlaylistPath());
    if (file.open(QIODevice::WriteOnly))
        file.write("#EXTM3U\n#EXTINF:-1 group-title=\"Start\",Start\nhttp://127.0.0.1:9/start.ts\n");
}

// Must be called between beginWriteArray and endArray. QSettings numbers array entries from one,
// so index 0 ends up under sources/1/.
void writeSource(
    QSettings& settings, int index, SourceType type, const QString& name, const QString& url, qint64 lastUpdated)
{
    const QString secret = type == SourceType::Xtream ? QStringLiteral("scale") : QString();
    settings.setArrayIndex(index);
    settings.setValue(QStringLiteral("type"), int(type));
    settings.setValue(QStringLiteral("name"), name);
    settings.setValue(QStringLiteral("url"), url);
    settings.setValue(QStringLiteral("username"), secret);
    settings.setValue(QStringLiteral("password"), secret);
    settings.setValue(QStringLiteral("liveExtension"), QStringLiteral("ts"));
    settings.setValue(QStringLiteral("subscriptionKey"), QString());
    settings.setValue(QStringLiteral("lastUpdated"), lastUpdated);
}

// A warning box would wait for a user: it is noted and closed, and the measurement fails.
void closeBoxes()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // A box that was closed but not yet deleted is still among the top-level widgets; the
        // visibility check keeps it from being noted twice.
        if (box != nullptr && box->isVisible()) {
            boxesSeen().append(box->windowTitle() + QStringLiteral(": ") + box->text());
            box->done(QMessageBox::Ok);
        }
    }
}

bool& anyFailed()
{
    static bool failed = false;
    return failed;
}

bool startCatalogServer(const ScaleFixture::Size& size)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // Taken before the fork, because the child compares it with its parent's pid.
    const pid_t benchmarkPid = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        serveCatalog(fds[1], size, benchmarkPid);
    }
    // The parent must drop its own write end: otherwise a child that exits without sending a port
    // would leave the read below blocked instead of ending it with zero bytes.
    close(fds[1]);
    quint16 port = 0;
    const bool ready = read(fds[0], &port, sizeof port) == sizeof port;
    close(fds[0]);
    catalogServer().pid = pid;
    catalogServer().url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    return ready;
}

void stopCatalogServer()
{
    const pid_t pid = catalogServer().pid;
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Waiting collects the child's exit status, so no zombie process remains.
    waitpid(pid, nullptr, 0);
}

} // namespace

QUrl catalogServerUrl()
{
    return catalogServer().url;
}

void restartPeakMemory()
{
    // Trimming comes first, since the new mark starts at the resident size of that moment and
    // would include freed pages the heap still holds.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMegabytes()
{
    return statusMegabytes("VmHWM");
}

void reportMemory(benchmark::State& state)
{
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["rss_MB"] = statusMegabytes("VmRSS");
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        // The condition is tested before this line, so a state already reached counts as success
        // even with a box noted. The time is checked only between batches of events, so one long
        // handler can overrun it.
        if (waited.elapsed() > timeoutMs || !boxesSeen().isEmpty())
            return false;
        // Does not sleep when the queue is empty, so no waiting interval is added to the measured
        // times.
        QCoreApplication::processEvents();
    }
    return true;
}

// Runs what the last step left queued behind it (delayed layouts, zero timers, repaints): the
// window answers the next input only after that.
void settle()
{
    bool reached = false;
    QTimer::singleShot(0, qApp, [&reached] { reached = true; });
    spinUntil([&reached] { return reached; });
    // One more pass for events that the handlers just run have posted in turn.
    QCoreApplication::processEvents();
}

double awaitGridSettled(const MainWindowTestAccess& access, Tab tab)
{
    const auto start = Clock::now();
    spinUntil([&] { return access.gridSettled(tab); });
    return secondsBetween(start, Clock::now()) * 1000.0;
}

int shownRows(const MainWindowTestAccess& access, Tab tab)
{
    const MainWindowTestAccess::TabWidgets widgets = access.widgets(tab);
    return widgets.grid != nullptr ? widgets.grid->count() : widgets.table->rowCount();
}

// All entries in the tab's list and at least `categories` categories besides "All Categories".
bool tabListed(const MainWindowTestAccess& access, Tab tab, int entries, int categories)
{
    return access.items(tab).size() == entries && shownRows(access, tab) == entries
        && access.widgets(tab).categoryList->count() >= categories + 1;
}

// All three sections must be complete with no fetch pending, so a load that has filled Live but
// not Series still counts as running.
bool accountListed(const MainWindowTestAccess& access, const ScaleFixture::Size& size)
{
    return access.pendingFetches() == 0 && tabListed(access, Tab::Live, size.liveChannels, size.categoriesPerSection)
        && tabListed(access, Tab::Movies, size.films, size.categoriesPerSection)
        && tabListed(access, Tab::Series, size.shows, size.categoriesPerSection);
}

// The parser makes a category of every group it meets, so only some of them are known here.
bool playlistListed(const MainWindowTestAccess& access, const ScaleFixture::Size& size)
{
    return access.pendingFetches() == 0 && tabListed(access, Tab::Channels, size.playlistChannels, 1);
}

// Poster downloads still running; their answers are handled on the GUI thread like input.
int postersOutstanding(const MainWindowTestAccess& access)
{
    int outstanding = 0;
    const QList<QNetworkReply*> replies = access.networkManager()->findChildren<QNetworkReply*>();
    // Finished replies stay children of the manager until they are deleted, so they have to be
    // left out of the count.
    for (const QNetworkReply* reply : replies)
        outstanding += reply->isFinished() ? 0 : 1;
    return outstanding;
}

// The child builds its fixture from these figures and the waits compare the window with them, so
// both sides must get the same answer: the smoke variable may not change during a run.
ScaleFixture::Size catalogSize()
{
    if (!benchSmokeRun())
        return ScaleFixture::Size();
    ScaleFixture::Size small;
    small.liveChannels = 500;
    small.films = 1000;
    small.shows = 200;
    small.categoriesPerSection = 50;
    small.playlistChannels = 2000;
    return small;
}

// The three sources as an earlier run left them (secrets in plain form, which the store takes
// over); `lastUpdated` decides between the cache and the network.
void writeSources(qint64 lastUpdated, const QString& active)
{
    const QString server = catalogServerUrl().toString();
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    // Erases everything stored under these names, so isolateBenchRun must have redirected the
    // settings before.
    settings.clear();
    settings.setValue(QStringLiteral("lastActiveSource"), active);
    settings.beginWriteArray(QStringLiteral("sources"), 3);
    writeSource(settings, 0, SourceType::M3u, startName, startPlaylistPath(), 0);
    writeSource(settings, 1, SourceType::Xtream, accountName, server, lastUpdated);
    writeSource(settings, 2, SourceType::M3u, playlistName, server + ScaleFixture::playlistPath(), lastUpdated);
    settings.endArray();
    settings.sync();
}

QString catalogCacheFolder()
{
    // The location depends on XDG_DATA_HOME and on the application's names at the time of the
    // call, so both must be set first.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/catalog_cache");
}

bool cacheHolds(const QString& source)
{
    return QFile::exists(CatalogCache::filePath(source));
}

void failWith(benchmark::State& state, const char* what)
{
    // Remembered for the exit status, which runScaleBenchmarks derives from this flag.
    anyFailed() = true;
    const QString boxes = boxesSeen().join(QStringLiteral("; "));
    // Without this, the waits of the next benchmark would give up because of a box from this one.
    boxesSeen().clear();
    // This only marks the run as failed; the calling benchmark still has to leave its loop itself.
    state.SkipWithError((QString::fromUtf8(what) + QLatin1Char(' ') + boxes).toUtf8().constData());
}

std::unique_ptr<MainWindow>& currentWindow()
{
    static std::unique_ptr<MainWindow> window;
    return window;
}

// Posters arrive after a grid is filled; their handling must not fall into the next measurement.
void awaitPosters(MainWindow& window)
{
    const MainWindowTestAccess access(window);
    spinUntil([&access] { return postersOutstanding(access) == 0; });
    settle();
}

// A new window over the start playlist, shown and idle.
MainWindow& freshWindow(qint64 lastUpdated)
{
    // The old window goes first, so nothing it stores while closing can overwrite the new sources,
    // and two windows never add up in the memory figures.
    currentWindow().reset();
    writeSources(lastUpdated);
    currentWindow() = std::make_unique<MainWindow>();
    MainWindow& window = *currentWindow();
    window.show();
    const MainWindowTestAccess access(window);
    // The native handle is null until the window has been created, hence the check before asking
    // whether it is exposed.
    spinUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); });
    spinUntil([&] { return access.pendingFetches() == 0; });
    awaitPosters(window);
    return window;
}

// From the choice in the selector to the catalog listed and the window idle again.
bool timeChoice(MainWindow& window, const QString& source, Listed listed, double& seconds)
{
    const MainWindowTestAccess access(window);
    const ScaleFixture::Size size = catalogSize();
    const auto start = Clock::now();
    access.choose(source);
    const bool ok = spinUntil([&] { return listed(access, size); });
    settle();
    // Set on failure too, so the value is a load time only when the function returns true.
    seconds = secondsBetween(start, Clock::now());
    return ok;
}

void loads(benchmark::internal::Benchmark* bench)
{
    // A fixed count keeps the library from repeating a long load until its minimum time is
    // reached. With manual time, the benchmark has to report the seconds itself.
    bench->UseManualTime()->Iterations(benchSize(3, 1))->Unit(benchmark::kMillisecond);
}

int runScaleBenchmarks(int argc, char** argv)
{
    if (!startCatalogServer(catalogSize())) {
        std::fprintf(stderr, "%s: the catalog server did not start\n", argv[0]);
        return 1;
    }
    // Declared outside the block below, so the folder outlives the application and the window that
    // use it.
    QTemporaryDir home;
    isolateBenchRun(home);
    int status = 0;
    {
        QApplication app(argc, argv);
        TestEnv::applyNames();
        writeStartPlaylist(home.path());
        QTimer boxCloser;
        // The timer also fires in the nested event loop of a modal box, so a box is closed while
        // the code that opened it is still waiting.
        QObject::connect(&boxCloser, &QTimer::timeout, &boxCloser, closeBoxes);
        boxCloser.start(50);
        if (!initBenchmarks(&argc, argv)) {
            status = 1;
        } else {
            runBenchmarks();
            status = anyFailed() ? 1 : 0;
        }
        // The window is held by a static and would otherwise be destroyed at program exit, after
        // the QApplication it needs.
        currentWindow().reset();
    }
    stopCatalogServer();
    return status;
}
