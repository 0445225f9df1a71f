#include "benchsupport.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include "ui/mainwindow.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using Tab = MainWindowTestAccess::Tab;

constexpr int requestedRole = Qt::UserRole + 2;

QList<MediaItem> makeMovies(long count)
{
    QList<MediaItem> items;
    items.reserve(count);
    for (long i = 0; i < count; ++i) {
        MediaItem item;
        item.type = MediaType::Movie;
        item.id = QString::number(200000 + i);
        item.name = QStringLiteral("Movie %1 (%2)").arg(i).arg(1950 + i % 75);
        item.iconUrl = QStringLiteral("http://posters.example/w400/") + item.id + QStringLiteral(".jpg");
        items.append(item);
    }
    return items;
}

// The window under measurement; modal dialogs it opens on its own (no source configured) are
// dismissed so that nothing waits for a user.
MainWindow& benchWindow()
{
    static MainWindow* window = [] {
        auto* w = new MainWindow;
        dismissDialogsOf(*w);
        w->resize(1200, 750);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }();
    return *window;
}

// The "Movies" grid on screen, as a category click leaves it.
QListWidget* showMovieGrid(const MainWindowTestAccess& access)
{
    access.showTab(Tab::Movies);
    const MainWindowTestAccess::TabWidgets moviesTab = access.widgets(Tab::Movies);
    moviesTab.stack->setCurrentIndex(1);
    return moviesTab.grid;
}

// Every poster is already in memory, so a pass sets icons and starts no download.
void rememberPosters(const MainWindowTestAccess& access, const QList<MediaItem>& items)
{
    QPixmap poster(access.posterPlaceholder().size());
    poster.fill(Qt::darkCyan);
    for (const MediaItem& item : items)
        access.thumbnailCache().insert(item.iconUrl, new QPixmap(poster), 1);
}

// A grid of that many posters, laid out, scrolled to its middle, all of them in memory.
QListWidget* preparedGrid(const MainWindowTestAccess& access, long count)
{
    QListWidget* grid = showMovieGrid(access);
    rememberPosters(access, madeOnce<makeMovies>(count));
    access.populatePosterGrid(grid, ShownEntries(madeOnce<makeMovies>(count)));
    QCoreApplication::processEvents();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    return grid;
}

// The refill after a change of category, search or sort order, replacing a grid of the same size.
void BM_PopulatePosterGrid(benchmark::State& state)
{
    const MainWindowTestAccess access(benchWindow());
    QListWidget* grid = showMovieGrid(access);
    const QList<MediaItem>& items = madeOnce<makeMovies>(state.range(0));
    access.populatePosterGrid(grid, ShownEntries(items));
    for (auto _ : state)
        access.populatePosterGrid(grid, ShownEntries(items));
    QCoreApplication::processEvents();
}

// A refill to a sixth of the entries and back, as a letter typed and erased: the tiles in between
// are removed and made again.
void BM_RefillToFewerAndBack(benchmark::State& state)
{
    const MainWindowTestAccess access(benchWindow());
    QListWidget* grid = showMovieGrid(access);
    const QList<MediaItem>& items = madeOnce<makeMovies>(state.range(0));
    std::vector<int> sixth;
    for (int i = 0; i < items.size(); i += 6)
        sixth.push_back(i);
    const ShownEntries all(items);
    const ShownEntries fewer(items, sixth);
    access.populatePosterGrid(grid, all);
    for (auto _ : state) {
        access.populatePosterGrid(grid, fewer);
        access.populatePosterGrid(grid, all);
    }
    QCoreApplication::processEvents();
}

// The layout Qt makes of a freshly filled grid, before its first visibility pass.
void BM_FirstLayoutAfterFill(benchmark::State& state)
{
    const MainWindowTestAccess access(benchWindow());
    QListWidget* grid = showMovieGrid(access);
    const QList<MediaItem>& items = madeOnce<makeMovies>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        access.populatePosterGrid(grid, ShownEntries(items));
        state.ResumeTiming();
        grid->doItemsLayout();
    }
    QCoreApplication::processEvents();
}

// A scroll step over tiles that have all been requested already.
void BM_LoadVisibleThumbnailsSteadyPass(benchmark::State& state)
{
    const MainWindowTestAccess access(benchWindow());
    QListWidget* grid = preparedGrid(access, state.range(0));
    access.loadVisibleThumbnails(grid);
    for (auto _ : state)
        access.loadVisibleThumbnails(grid);
}

// A pass that finds every tile near the view new and gives each its poster from memory.
void BM_LoadVisibleThumbnailsFreshPass(benchmark::State& state)
{
    const MainWindowTestAccess access(benchWindow());
    QListWidget* grid = preparedGrid(access, state.range(0));
    int requested = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int row = 0; row < grid->count(); ++row)
            grid->item(row)->setData(requestedRole, QVariant());
        state.ResumeTiming();
        access.loadVisibleThumbnails(grid);
        state.PauseTiming();
        requested = 0;
        for (int row = 0; row < grid->count(); ++row)
            requested += grid->item(row)->data(requestedRole).toBool() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["requested"] = requested;
}

} // namespace

BENCHMARK(BM_PopulatePosterGrid)->Arg(benchSize(50000, 500))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefillToFewerAndBack)->Arg(benchSize(200000, 500))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLayoutAfterFill)->Arg(benchSize(50000, 500))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVisibleThumbnailsSteadyPass)->Arg(benchSize(50000, 500))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadVisibleThumbnailsFreshPass)->Arg(benchSize(50000, 500))->Unit(benchmark::kMicrosecond);

// Settings and data go to a private folder, so a run never sees the user's sources.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateBenchRun(home);
    QApplication app(argc, argv);
    TestEnv::applyNames();
    if (!initBenchmarks(&argc, argv))
        return 1;
    runBenchmarks();
    return 0;
}
