#include "benchsupport.h"
#include "scalebench.h"

#include "providers/catalogcache.h"
#include "ui/globalsearchrunner.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

// Catalog loads as the user lives them: how long the GUI thread could not answer while an account
// of 170,000 entries came from the network or from the cache (the longest wait of a 1 ms timer),
// how long each tab's fill took of that, the time from the program's start to its window's first
// paint with a large catalog in its cache (the program run as a process of its own), and a
// playlist of a million entries from the cache to a window that answers, with its peak memory.

namespace {

// The longest wait of a 1 ms timer on the GUI thread while the meter lives: the longest time the
// window could not have answered an input.
class GapMeter {
public:
    GapMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { note(); });
        last = Clock::now();
        timer.start();
    }

    double longestMs() const { return longest * 1000.0; }
    int stallsOver50Ms() const { return stalls; }

private:
    void note()
    {
        const auto now = Clock::now();
        const double gap = secondsBetween(last, now);
        longest = std::max(longest, gap);
        stalls += gap > 0.050 ? 1 : 0;
        last = now;
    }

    QTimer timer;
    Clock::time_point last;
    double longest = 0;
    int stalls = 0;
};

// Every iteration chooses the account in a new window, the meter running from the choice until
// the catalog is listed and the window idle.
void BM_AccountLoadStall(benchmark::State& state, bool fromCache)
{
    if (fromCache && !cacheHolds(accountName)) {
        double ignored = 0;
        if (!timeChoice(freshWindow(0), accountName, accountListed, ignored))
            return failWith(state, "the catalog did not load:");
    }
    for (auto _ : state) {
        if (!fromCache)
            QDir(catalogCacheFolder()).removeRecursively();
        MainWindow& window = freshWindow(fromCache ? QDateTime::currentSecsSinceEpoch() : 0);
        double seconds = 0;
        const GapMeter meter;
        if (!timeChoice(window, accountName, accountListed, seconds))
            return failWith(state, "the catalog was not listed:");
        state.SetIterationTime(seconds);
        state.counters["longest_gap_ms"] = meter.longestMs();
        state.counters["stalls_over_50ms"] = meter.stallsOver50Ms();
    }
}

void BM_AccountStallFromNetwork(benchmark::State& state)
{
    BM_AccountLoadStall(state, false);
}

void BM_AccountStallFromCache(benchmark::State& state)
{
    BM_AccountLoadStall(state, true);
}

// One refilter of a tab over the whole loaded section, as a loader's hand-over runs it: the part
// of the longest gap above that the tabs' fill takes.
void BM_SectionFill(benchmark::State& state, Tab tab)
{
    MainWindow* window = currentWindow().get();
    if (window == nullptr || !accountListed(MainWindowTestAccess(*window), catalogSize())) {
        double ignored = 0;
        window = &freshWindow(QDateTime::currentSecsSinceEpoch());
        if (!timeChoice(*window, accountName, accountListed, ignored))
            return failWith(state, "the catalog did not load:");
    }
    const MainWindowTestAccess access(*window);
    for (auto _ : state) {
        awaitPosters(*window);
        const auto start = Clock::now();
        access.filter(tab);
        state.SetIterationTime(secondsBetween(start, Clock::now()));
        settle();
    }
    awaitPosters(*window);
    state.counters["rows"] = shownRows(access, tab);
}

// --- A playlist of a million entries -------------------------------------------------------------

ScaleFixture::Size millionSize()
{
    ScaleFixture::Size size = ScaleFixture::Size::million();
    if (benchSmokeRun())
        size = catalogSize();
    // Only the playlist is parsed here; the account's answers would only cost time.
    size.liveChannels = size.films = size.shows = 0;
    return size;
}

// Cached the way a load from the network caches it, in this process before anything is measured.
bool cacheMillionPlaylist()
{
    static bool cached = false;
    if (cached && cacheHolds(playlistName))
        return true;
    {
        const ScaleFixture fixture(millionSize(), catalogServerUrl());
        CatalogCache::savePlaylist(playlistName, QStringLiteral("channel"), fixture.playlist());
    }
    cached = cacheHolds(playlistName);
    return cached;
}

bool millionListed(const MainWindowTestAccess& access, const ScaleFixture::Size&)
{
    return playlistListed(access, millionSize());
}

// A new window whose last source is the playlist, until its million channels are listed and the
// window is idle. The peak memory counts from the moment the previous window is gone.
void BM_MillionPlaylistFromCache(benchmark::State& state)
{
    currentWindow().reset();
    if (!cacheMillionPlaylist())
        return failWith(state, "the playlist could not be cached");
    for (auto _ : state) {
        currentWindow().reset();
        writeSources(QDateTime::currentSecsSinceEpoch(), playlistName);
        restartPeakMemory();
        const auto start = Clock::now();
        currentWindow() = std::make_unique<MainWindow>();
        const MainWindowTestAccess access(*currentWindow());
        QSignalSpy searchIndexed(access.globalSearchRunner(), &GlobalSearchRunner::indexRebuilt);
        currentWindow()->show();
        const GapMeter meter;
        if (!spinUntil([&] { return millionListed(access, millionSize()); }))
            return failWith(state, "the playlist was not listed:");
        settle();
        state.SetIterationTime(secondsBetween(start, Clock::now()));
        reportMemory(state);
        state.counters["longest_gap_ms"] = meter.longestMs();
        // What follows the load in the background: the tab's index and the search over all sources.
        if (!spinUntil([&] { return access.sectionIndexed(Tab::Channels) && !searchIndexed.isEmpty(); }))
            return failWith(state, "the indexes were not built:");
        state.counters["peak_with_indexes_MB"] = peakMegabytes();
    }
    currentWindow().reset();
}

// --- The program's start -------------------------------------------------------------------------

double childPeakMegabytes(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

bool catalogCached(const QString& source)
{
    if (source == playlistName)
        return cacheMillionPlaylist();
    if (cacheHolds(source))
        return true;
    double ignored = 0;
    const bool loaded = timeChoice(freshWindow(0), source, accountListed, ignored);
    currentWindow().reset();
    return loaded;
}

// The program itself, started over the prepared settings (and cache) with its load trace on, from
// the moment it is started until it says its window was painted first and until its catalog is
// shown. The window's first paint must not wait for the catalog, wherever it comes from.
void BM_StartToFirstPaint(benchmark::State& state, const QString& source, bool fromCache)
{
    currentWindow().reset();
    if (fromCache && !catalogCached(source))
        return failWith(state, "the catalog could not be cached:");
    double catalogSeconds = 0;
    double peak = 0;
    for (auto _ : state) {
        writeSources(fromCache ? QDateTime::currentSecsSinceEpoch() : 0, source);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MIROVO_LOAD_DEBUG"), QStringLiteral("1"));
        program.setProcessEnvironment(environment);
        QByteArray trace;
        const auto start = Clock::now();
        program.start(QStringLiteral(MIROVO_PLAYER_PATH), {});
        Clock::time_point painted {};
        Clock::time_point settled {};
        const bool ok = spinUntil([&] {
            trace += program.readAllStandardError();
            if (painted == Clock::time_point {} && trace.contains("[Load] window painted"))
                painted = Clock::now();
            if (settled == Clock::time_point {} && trace.contains("[Load] catalog settled")) {
                settled = Clock::now();
                peak = std::max(peak, childPeakMegabytes(program.processId()));
            }
            return (painted != Clock::time_point {} && settled != Clock::time_point {})
                || program.state() == QProcess::NotRunning;
        });
        program.terminate();
        program.waitForFinished(10000);
        if (!ok || painted == Clock::time_point {} || settled == Clock::time_point {})
            return failWith(state, "the program did not report its first paint and catalog");
        state.SetIterationTime(secondsBetween(start, painted));
        catalogSeconds += secondsBetween(start, settled);
    }
    state.counters["catalog_shown_ms"] = 1000.0 * catalogSeconds / double(state.iterations());
    state.counters["peak_MB"] = peak;
}

} // namespace

BENCHMARK(BM_AccountStallFromNetwork)->Apply(loads);
BENCHMARK(BM_AccountStallFromCache)->Apply(loads);
BENCHMARK_CAPTURE(BM_SectionFill, live, Tab::Live)->Apply(loads);
BENCHMARK_CAPTURE(BM_SectionFill, movies, Tab::Movies)->Apply(loads);
BENCHMARK_CAPTURE(BM_SectionFill, shows, Tab::Series)->Apply(loads);
BENCHMARK_CAPTURE(BM_StartToFirstPaint, account_from_network, accountName, false)->Apply(loads);
BENCHMARK_CAPTURE(BM_StartToFirstPaint, account_cached, accountName, true)->Apply(loads);
BENCHMARK_CAPTURE(BM_StartToFirstPaint, million_playlist_cached, playlistName, true)->Apply(loads);
BENCHMARK(BM_MillionPlaylistFromCache)->Apply(loads);

int main(int argc, char** argv)
{
    return runScaleBenchmarks(argc, argv);
}
