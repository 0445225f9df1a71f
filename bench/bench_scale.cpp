#include "benchsupport.h"
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "scalefixture.h"
#include "testenv.h"

#include "ui/catalogsearch.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures the real window over a catalog of a big provider: choosing a source until its tabs are
// listed (from the loopback network and from the cache), one keystroke of search on every tab, a
// category switch, and the peak memory with the catalog loaded. The times include what the event
// loop has to do before the window answers the next input (layouts, repaints).

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

QStringList& boxesSeen()
{
    static QStringList seen;
    return seen;
}

constexpr int loadTimeoutMs = 300000;

bool spinUntil(const std::function<bool()>& done, int timeoutMs = loadTimeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs || !boxesSeen().isEmpty())
            return false;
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
    QCoreApplication::processEvents();
}

// --- The window's state that the measurements start from and wait for --------------------------

using Tab = MainWindowTestAccess::Tab;

int shownRows(const MainWindowTestAccess& access, Tab tab)
{
    const MainWindowTestAccess::TabWidgets widgets = access.widgets(tab);
    return widgets.grid != nullptr ? widgets.grid->count() : widgets.table->rowCount();
}

int filteredEntries(const MainWindowTestAccess& access, Tab tab)
{
    return int(access.filtered(tab).size());
}

// All entries in the tab's list and at least `categories` categories besides "All Categories".
bool tabListed(const MainWindowTestAccess& access, Tab tab, int entries, int categories)
{
    return access.items(tab).size() == entries && shownRows(access, tab) == entries
        && access.widgets(tab).categoryList->count() >= categories + 1;
}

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

using Listed = bool (*)(const MainWindowTestAccess&, const ScaleFixture::Size&);

// Clicks the row `row` (0 is "All Categories", 1 and 2 the library's lists, then the catalog's) of the
// tab's category list.
void clickCategory(const MainWindowTestAccess& access, Tab tab, int row)
{
    const MainWindowTestAccess::TabWidgets widgets = access.widgets(tab);
    access.tabWidget()->setCurrentIndex(widgets.tabIndex);
    Q_EMIT widgets.categoryList->itemClicked(widgets.categoryList->item(row));
}

// Opens the tab on its entries page with "All Categories", as the user does before typing.
void openAllEntries(const MainWindowTestAccess& access, Tab tab)
{
    clickCategory(access, tab, 0);
}

void showCategories(const MainWindowTestAccess& access, Tab tab)
{
    access.widgets(tab).stack->setCurrentIndex(0);
}

// Poster downloads still running; their answers are handled on the GUI thread like input.
int postersOutstanding(const MainWindowTestAccess& access)
{
    int outstanding = 0;
    const QList<QNetworkReply*> replies = access.networkManager()->findChildren<QNetworkReply*>();
    for (const QNetworkReply* reply : replies)
        outstanding += reply->isFinished() ? 0 : 1;
    return outstanding;
}

// One refilter of the tab as its search handler runs it, step by step, with the seconds each
// step took: the previous list released, filter, sort (poster tabs), old rows removed, new
// rows made, and what the event loop did afterwards (layout, painting).
struct Steps {
    double release = 0;
    double filter = 0;
    double sort = 0;
    double clear = 0;
    double fill = 0;
    double idle = 0;

    double total() const { return release + filter + sort + clear + fill + idle; }
};

Steps timedRefilter(const MainWindowTestAccess& access, Tab tab, const QString& text)
{
    const MainWindowTestAccess::TabWidgets widgets = access.widgets(tab);
    {
        const QSignalBlocker blocker(widgets.search);
        widgets.search->setText(text);
    }
    Steps steps;
    auto mark = Clock::now();
    const auto lap = [&mark](double& step) {
        const auto now = Clock::now();
        step = secondsBetween(mark, now);
        mark = now;
    };
    access.setFiltered(tab, {});
    lap(steps.release);
    QList<MediaItem> filtered = applyFilter(access.items(tab), access.categoryFilter(tab), text);
    lap(steps.filter);
    if (widgets.sort != nullptr)
        sortItems(filtered, text, widgets.sort->currentData().toString());
    lap(steps.sort);
    access.setFiltered(tab, std::move(filtered));
    if (widgets.grid != nullptr)
        widgets.grid->clear();
    else
        widgets.table->clearContents();
    lap(steps.clear);
    if (widgets.grid != nullptr)
        access.populatePosterGrid(widgets.grid, access.filtered(tab));
    else
        access.populateTable(widgets.table, access.filtered(tab));
    lap(steps.fill);
    settle();
    lap(steps.idle);
    return steps;
}

const QString accountName = QStringLiteral("Scale account");
const QString playlistName = QStringLiteral("Scale playlist");
const QString startName = QStringLiteral("Start");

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

// --- The catalog server: a process of its own ----------------------------------------------------

// The server runs in a child process, so that its copies of the catalog count neither towards
// this process's memory nor against the window's time on the GUI thread, as with a real panel.
struct CatalogServer {
    pid_t pid = -1;
    QUrl url;
};

CatalogServer& catalogServer()
{
    static CatalogServer server;
    return server;
}

// Ends with the benchmark, also when that one dies before it could stop the server.
[[noreturn]] void serveCatalog(int portPipe, const ScaleFixture::Size& size, pid_t benchmarkPid)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != benchmarkPid)
        _exit(0);
    int argc = 1;
    char name[] = "bench_scale-server";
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
    _exit(app.exec());
}

// Called before any thread or application object exists, so the child may run Qt of its own.
bool startCatalogServer(const ScaleFixture::Size& size)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t benchmarkPid = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        serveCatalog(fds[1], size, benchmarkPid);
    }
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
    waitpid(pid, nullptr, 0);
}

// --- Memory --------------------------------------------------------------------------------------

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

// Gives freed heap back to the system and restarts the high-water mark from the current size, so
// that the next figure is that of what happens after this call.
void restartPeakMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void reportMemory(benchmark::State& state)
{
    state.counters["peak_MB"] = statusMegabytes("VmHWM");
    state.counters["rss_MB"] = statusMegabytes("VmRSS");
}

// --- The window ----------------------------------------------------------------------------------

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

// The three sources as an earlier run left them (secrets in plain form, which the store takes
// over); `lastUpdated` decides between the cache and the network.
void writeSources(qint64 lastUpdated)
{
    const QString server = catalogServer().url.toString();
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    settings.clear();
    settings.setValue(QStringLiteral("lastActiveSource"), startName);
    settings.beginWriteArray(QStringLiteral("sources"), 3);
    writeSource(settings, 0, SourceType::M3u, startName, startPlaylistPath(), 0);
    writeSource(settings, 1, SourceType::Xtream, accountName, server, lastUpdated);
    writeSource(settings, 2, SourceType::M3u, playlistName, server + ScaleFixture::playlistPath(), lastUpdated);
    settings.endArray();
    settings.sync();
}

QString catalogCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/catalog_cache");
}

bool cacheHolds(const QString& source)
{
    const QString fileName = QString(source).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".json");
    return QFile::exists(catalogCacheFolder() + QLatin1Char('/') + fileName);
}

// A warning box would wait for a user: it is noted and closed, and the measurement fails.
void closeBoxes()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        auto* box = qobject_cast<QMessageBox*>(widget);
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

// The suite runs this in its smoke size: a measurement that could not be made fails the run.
void failWith(benchmark::State& state, const char* what)
{
    anyFailed() = true;
    const QString boxes = boxesSeen().join(QStringLiteral("; "));
    boxesSeen().clear();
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
    currentWindow().reset();
    writeSources(lastUpdated);
    currentWindow() = std::make_unique<MainWindow>();
    MainWindow& window = *currentWindow();
    window.show();
    const MainWindowTestAccess access(window);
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
    seconds = secondsBetween(start, Clock::now());
    return ok;
}

// --- Loads ---------------------------------------------------------------------------------------

// Every iteration chooses the source in a new window. The peak memory counts from the moment the
// previous window is gone, so it is the peak of this load alone.
void BM_ChooseSource(benchmark::State& state, const QString& source, Listed listed, bool fromCache)
{
    if (fromCache && !cacheHolds(source)) {
        double ignored = 0;
        if (!timeChoice(freshWindow(0), source, listed, ignored))
            return failWith(state, "the catalog did not load:");
    }
    for (auto _ : state) {
        if (!fromCache)
            QDir(catalogCacheFolder()).removeRecursively();
        currentWindow().reset();
        restartPeakMemory();
        MainWindow& window = freshWindow(fromCache ? QDateTime::currentSecsSinceEpoch() : 0);
        double seconds = 0;
        if (!timeChoice(window, source, listed, seconds))
            return failWith(state, "the catalog was not listed:");
        state.SetIterationTime(seconds);
        reportMemory(state);
    }
}

void BM_AccountFromNetwork(benchmark::State& state)
{
    BM_ChooseSource(state, accountName, accountListed, false);
}

void BM_AccountFromCache(benchmark::State& state)
{
    BM_ChooseSource(state, accountName, accountListed, true);
}

void BM_PlaylistFromNetwork(benchmark::State& state)
{
    BM_ChooseSource(state, playlistName, playlistListed, false);
}

void BM_PlaylistFromCache(benchmark::State& state)
{
    BM_ChooseSource(state, playlistName, playlistListed, true);
}

// --- Within a loaded catalog ---------------------------------------------------------------------

// The window of the last load when it shows `source`, or a new one that loads it.
MainWindow* windowShowing(const QString& source, Listed listed)
{
    static QString shown;
    MainWindow* window = currentWindow().get();
    if (window != nullptr && shown == source && listed(MainWindowTestAccess(*window), catalogSize()))
        return window;
    shown.clear();
    double ignored = 0;
    const qint64 lastUpdated = cacheHolds(source) ? QDateTime::currentSecsSinceEpoch() : 0;
    if (!timeChoice(freshWindow(lastUpdated), source, listed, ignored))
        return nullptr;
    shown = source;
    return currentWindow().get();
}

MainWindow* windowForTab(Tab tab)
{
    if (tab == Tab::Channels)
        return windowShowing(playlistName, playlistListed);
    return windowShowing(accountName, accountListed);
}

// One keystroke: the field holds `before`, the user types the next character (or erases the
// last one when `after` is shorter); timed until the tab is filtered, filled and idle.
void BM_Keystroke(benchmark::State& state, Tab tab, const char* before, const char* after)
{
    MainWindow* window = windowForTab(tab);
    if (window == nullptr)
        return failWith(state, "the catalog did not load:");
    const MainWindowTestAccess access(*window);
    openAllEntries(access, tab);
    QLineEdit* search = access.widgets(tab).search;
    settle();
    for (auto _ : state) {
        search->setText(QString::fromUtf8(before));
        awaitPosters(*window);
        const auto start = Clock::now();
        search->setText(QString::fromUtf8(after));
        settle();
        state.SetIterationTime(secondsBetween(start, Clock::now()));
        if (shownRows(access, tab) != filteredEntries(access, tab))
            return failWith(state, "the tab was not filled");
    }
    awaitPosters(*window);
    state.counters["rows"] = shownRows(access, tab);
    search->clear();
    settle();
}

// The same keystroke taken apart: the mean time of each step, as counters in milliseconds.
void BM_KeystrokeSteps(benchmark::State& state, Tab tab, const char* before, const char* after)
{
    MainWindow* window = windowForTab(tab);
    if (window == nullptr)
        return failWith(state, "the catalog did not load:");
    const MainWindowTestAccess access(*window);
    openAllEntries(access, tab);
    QLineEdit* search = access.widgets(tab).search;
    settle();
    Steps sum;
    for (auto _ : state) {
        search->setText(QString::fromUtf8(before));
        awaitPosters(*window);
        const Steps steps = timedRefilter(access, tab, QString::fromUtf8(after));
        state.SetIterationTime(steps.total());
        sum.release += steps.release;
        sum.filter += steps.filter;
        sum.sort += steps.sort;
        sum.clear += steps.clear;
        sum.fill += steps.fill;
        sum.idle += steps.idle;
    }
    awaitPosters(*window);
    const double msPerIteration = 1000.0 / double(state.iterations());
    state.counters["release_ms"] = sum.release * msPerIteration;
    state.counters["filter_ms"] = sum.filter * msPerIteration;
    state.counters["sort_ms"] = sum.sort * msPerIteration;
    state.counters["clear_ms"] = sum.clear * msPerIteration;
    state.counters["fill_ms"] = sum.fill * msPerIteration;
    state.counters["idle_ms"] = sum.idle * msPerIteration;
    search->clear();
    settle();
}

// From the categories page, a click on the biggest category (the first after "All Categories").
void BM_CategorySwitch(benchmark::State& state, Tab tab)
{
    MainWindow* window = windowForTab(tab);
    if (window == nullptr)
        return failWith(state, "the catalog did not load:");
    const MainWindowTestAccess access(*window);
    for (auto _ : state) {
        showCategories(access, tab);
        awaitPosters(*window);
        const auto start = Clock::now();
        clickCategory(access, tab, 3);
        settle();
        state.SetIterationTime(secondsBetween(start, Clock::now()));
    }
    awaitPosters(*window);
    state.counters["rows"] = shownRows(access, tab);
    showCategories(access, tab);
    settle();
}

// One page down a grid of all entries, until the posters of the tiles that came into view have
// arrived and are shown: downloads from the loopback server and their handling.
void BM_PosterPage(benchmark::State& state, Tab tab)
{
    MainWindow* window = windowForTab(tab);
    if (window == nullptr)
        return failWith(state, "the catalog did not load:");
    const MainWindowTestAccess access(*window);
    openAllEntries(access, tab);
    QScrollBar* scrollBar = access.widgets(tab).grid->verticalScrollBar();
    awaitPosters(*window);
    int downloads = 0;
    const QMetaObject::Connection counting = QObject::connect(
        access.networkManager(), &QNetworkAccessManager::finished, qApp, [&downloads] { ++downloads; });
    for (auto _ : state) {
        const auto start = Clock::now();
        scrollBar->setValue(scrollBar->value() + access.widgets(tab).grid->viewport()->height());
        awaitPosters(*window);
        state.SetIterationTime(secondsBetween(start, Clock::now()));
    }
    QObject::disconnect(counting);
    state.counters["tiles"] = shownRows(access, tab);
    state.counters["posters_per_page"] = double(downloads) / double(state.iterations());
    scrollBar->setValue(0);
    awaitPosters(*window);
}

void loads(benchmark::internal::Benchmark* bench)
{
    bench->UseManualTime()->Iterations(benchSize(3, 1))->Unit(benchmark::kMillisecond);
}

void steps(benchmark::internal::Benchmark* bench)
{
    bench->UseManualTime()->Iterations(benchSize(10, 2))->Unit(benchmark::kMillisecond);
}

} // namespace

// In this order, every group reuses the window the one before it loaded.
BENCHMARK(BM_AccountFromNetwork)->Apply(loads);
BENCHMARK(BM_AccountFromCache)->Apply(loads);
BENCHMARK_CAPTURE(BM_Keystroke, live_first_letter, Tab::Live, "", "s")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, live_second_letter, Tab::Live, "s", "sp")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, live_erase_to_all, Tab::Live, "s", "")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, movies_first_letter, Tab::Movies, "", "s")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, movies_second_letter, Tab::Movies, "s", "st")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, movies_erase_to_all, Tab::Movies, "s", "")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, shows_first_letter, Tab::Series, "", "s")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, shows_second_letter, Tab::Series, "s", "st")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, shows_erase_to_all, Tab::Series, "s", "")->Apply(steps);
BENCHMARK_CAPTURE(BM_KeystrokeSteps, live_first_letter, Tab::Live, "", "s")->Apply(steps);
BENCHMARK_CAPTURE(BM_KeystrokeSteps, movies_first_letter, Tab::Movies, "", "s")->Apply(steps);
BENCHMARK_CAPTURE(BM_KeystrokeSteps, movies_erase_to_all, Tab::Movies, "s", "")->Apply(steps);
BENCHMARK_CAPTURE(BM_PosterPage, movies, Tab::Movies)->Apply(steps);
BENCHMARK_CAPTURE(BM_PosterPage, shows, Tab::Series)->Apply(steps);
BENCHMARK_CAPTURE(BM_CategorySwitch, live, Tab::Live)->Apply(steps);
BENCHMARK_CAPTURE(BM_CategorySwitch, movies, Tab::Movies)->Apply(steps);
BENCHMARK_CAPTURE(BM_CategorySwitch, shows, Tab::Series)->Apply(steps);
BENCHMARK(BM_PlaylistFromNetwork)->Apply(loads);
BENCHMARK(BM_PlaylistFromCache)->Apply(loads);
BENCHMARK_CAPTURE(BM_Keystroke, channels_first_letter, Tab::Channels, "", "s")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, channels_second_letter, Tab::Channels, "s", "sp")->Apply(steps);
BENCHMARK_CAPTURE(BM_Keystroke, channels_erase_to_all, Tab::Channels, "s", "")->Apply(steps);
BENCHMARK_CAPTURE(BM_KeystrokeSteps, channels_first_letter, Tab::Channels, "", "s")->Apply(steps);
BENCHMARK_CAPTURE(BM_KeystrokeSteps, channels_erase_to_all, Tab::Channels, "s", "")->Apply(steps);
BENCHMARK_CAPTURE(BM_CategorySwitch, channels, Tab::Channels)->Apply(steps);

// The catalog server is forked first, before this process has threads; then settings, data and
// cache go to a private folder, so a run never sees the user's sources.
int main(int argc, char** argv)
{
    if (!startCatalogServer(catalogSize())) {
        std::fprintf(stderr, "bench_scale: the catalog server did not start\n");
        return 1;
    }
    QTemporaryDir home;
    isolateBenchRun(home);
    int status = 0;
    {
        QApplication app(argc, argv);
        TestEnv::applyNames();
        writeStartPlaylist(home.path());
        QTimer boxCloser;
        QObject::connect(&boxCloser, &QTimer::timeout, &boxCloser, closeBoxes);
        boxCloser.start(50);
        if (!initBenchmarks(&argc, argv)) {
            status = 1;
        } else {
            runBenchmarks();
            status = anyFailed() ? 1 : 0;
        }
        currentWindow().reset();
    }
    stopCatalogServer();
    return status;
}
