#pragma once

#include "mainwindowtesting.h"
#include "scalefixture.h"

#include "ui/mainwindow.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace benchmark {
class State;
namespace internal {
class Benchmark;
}
} // namespace benchmark

// What the benchmarks of the real window over the scale catalog share: the catalog's server, the
// sources that point at it, the window they load into and the states they wait for.

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to);

// --- The catalog server: a process of its own ----------------------------------------------------

// The scale catalog on a loopback server in a child process, so that its copies of the catalog
// count neither towards the benchmark's memory nor against the window's time on the GUI thread,
// as with a real panel. It ends with the benchmark, also when that one dies first.
QUrl catalogServerUrl();

// The catalog the server holds: the full size, or a small one for the suite's smoke run.
ScaleFixture::Size catalogSize();

// --- Memory --------------------------------------------------------------------------------------

// Gives freed heap back to the system and restarts the high-water mark from the current size, so
// that the next figure is that of what happens after this call.
void restartPeakMemory();
// The peak and the present resident size of this process, as counters in MB.
void reportMemory(benchmark::State& state);
// The high-water mark since the last restart, in MB.
double peakMegabytes();

// --- Waiting for the window ----------------------------------------------------------------------

constexpr int loadTimeoutMs = 300000;

// Runs the event loop until `done`; false after the time out or when a warning box opened.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = loadTimeoutMs);

// Runs what the last step left queued behind it (delayed layouts, zero timers, repaints): the
// window answers the next input only after that.
void settle();

// Runs events until the tab's grid holds a tile per shown entry, which a large change of its count
// reaches a step at a time after the first paint; the milliseconds that took.
double awaitGridSettled(const MainWindowTestAccess& access, MainWindowTestAccess::Tab tab);

using Tab = MainWindowTestAccess::Tab;

int shownRows(const MainWindowTestAccess& access, Tab tab);
// All entries in the tab's list and at least `categories` categories besides "All Categories".
bool tabListed(const MainWindowTestAccess& access, Tab tab, int entries, int categories);
bool accountListed(const MainWindowTestAccess& access, const ScaleFixture::Size& size);
// The parser makes a category of every group it meets, so only some of them are known here.
bool playlistListed(const MainWindowTestAccess& access, const ScaleFixture::Size& size);
using Listed = bool (*)(const MainWindowTestAccess&, const ScaleFixture::Size&);

// Poster downloads still running; their answers are handled on the GUI thread like input.
int postersOutstanding(const MainWindowTestAccess& access);

// --- The sources and the window ------------------------------------------------------------------

inline const QString accountName = QStringLiteral("Scale account");
inline const QString playlistName = QStringLiteral("Scale playlist");
inline const QString startName = QStringLiteral("Start");

// The three sources as an earlier run left them (secrets in plain form, which the store takes
// over), with `active` the last one shown; `lastUpdated` decides between the cache and the network.
void writeSources(qint64 lastUpdated, const QString& active = startName);

QString catalogCacheFolder();
bool cacheHolds(const QString& source);

// The suite runs the benchmarks in their smoke size: a measurement that could not be made fails
// the run, with the texts of the warning boxes that opened meanwhile.
void failWith(benchmark::State& state, const char* what);

std::unique_ptr<MainWindow>& currentWindow();

// Posters arrive after a grid is filled; their handling must not fall into the next measurement.
void awaitPosters(MainWindow& window);

// A new window over the start playlist, shown and idle.
MainWindow& freshWindow(qint64 lastUpdated);

// From the choice in the selector to the catalog listed and the window idle again.
bool timeChoice(MainWindow& window, const QString& source, Listed listed, double& seconds);

// A load timed by hand a few times over (once in the suite's smoke run), in milliseconds.
void loads(benchmark::internal::Benchmark* bench);

// The main function of such a benchmark: the catalog server is forked first, before this process
// has threads; then settings, data and cache go to a private folder, so a run never sees the
// user's sources.
int runScaleBenchmarks(int argc, char** argv);
