#include "benchsupport.h"
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "scalebench.h"
#include "scalefixture.h"
#include "testenv.h"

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
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

// Measures the real window over a catalog of a big provider: choosing a source until its tabs are
// listed (from the loopback network and from the cache), one keystroke of search on every tab, a
// category switch, and the peak memory with the catalog loaded. The times include what the event
// loop has to do before the window answers the next input (layouts, repaints).

namespace {

int filteredEntries(const MainWindowTestAccess& access, Tab tab)
{
    return int(access.filtered(tab).size());
}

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

// Until a grid holds a tile per shown entry and the window is idle.
void settleFilled(const MainWindowTestAccess& access, Tab tab)
{
    awaitGridSettled(access, tab);
    settle();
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
    settleFilled(access, tab);
    for (auto _ : state) {
        search->setText(QString::fromUtf8(before));
        settleFilled(access, tab);
        awaitPosters(*window);
        const auto start = Clock::now();
        search->setText(QString::fromUtf8(after));
        settleFilled(access, tab);
        state.SetIterationTime(secondsBetween(start, Clock::now()));
        if (shownRows(access, tab) != filteredEntries(access, tab))
            return failWith(state, "the tab was not filled");
    }
    awaitPosters(*window);
    state.counters["rows"] = shownRows(access, tab);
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
        settleFilled(access, tab);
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
BENCHMARK_CAPTURE(BM_CategorySwitch, channels, Tab::Channels)->Apply(steps);

int main(int argc, char** argv)
{
    return runScaleBenchmarks(argc, argv);
}
