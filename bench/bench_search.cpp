/*
 * Times catalog search at two levels: the bare filter and sort functions over a generated list,
 * and a key press in the real window until its entries are painted. The function benchmarks need
 * no window. The key press ones share the single window that main() builds and publishes through
 * benchWindow, so it has to be set and shown before the benchmarks run. For those, the tab is
 * filled and indexed first, and the key event and paint are timed afterwards.
 */
#include "benchsupport.h"
#include "mainwindowtesting.h"
#include "scalebench.h"
#include "testenv.h"

#include "ui/catalogsearch.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void catalogSizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(benchSize(100000, 1000));
    if (!benchSmokeRun())
        bench->Arg(1000000);
}

// The filtered list is created and destroyed inside the loop, so the time includes building,
// sorting and freeing it.
void filterAndSort(benchmark::State& state, const QString& query, const QString& sortKey = QStringLiteral("name"))
{
    const QList<MediaItem>& items = madeOnce<makeProviderCatalog>(state.range(0));
    qsizetype shown = 0;
    for (auto _ : state) {
        QList<MediaItem> filtered = applyFilter(items, QString(), query);
        sortItems(filtered, query, sortKey);
        shown = filtered.size();
        // Without this the compiler could drop work whose result is not otherwise used.
        benchmark::DoNotOptimize(filtered.constData());
    }
    state.counters["shown"] = double(shown);
}

// Runs the same filter as filterAndSort without the sort, so for an equal query and size the
// difference between the two is roughly the cost of sorting.
void filterOnly(benchmark::State& state, const QString& query)
{
    const QList<MediaItem>& items = madeOnce<makeProviderCatalog>(state.range(0));
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<MediaItem> filtered = applyFilter(items, QString(), query);
        shown = filtered.size();
        benchmark::DoNotOptimize(filtered.constData());
    }
    state.counters["shown"] = double(shown);
}

void BM_FilterAndSortByName(benchmark::State& state, const char* query)
{
    filterAndSort(state, QString::fromUtf8(query));
}

void BM_FilterAndSortByKey(benchmark::State& state, const char* query, const char* sortKey)
{
    filterAndSort(state, QString::fromUtf8(query), QString::fromUtf8(sortKey));
}

void BM_ApplyFilter(benchmark::State& state, const char* query)
{
    filterOnly(state, QString::fromUtf8(query));
}

// The window under measurement, made by main() once the application object exists.
MainWindow* benchWindow = nullptr;

// sendEvent delivers synchronously and takes no ownership, so the events can live on the stack and
// the field has handled both when this returns.
void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

using Tab = MainWindowTestAccess::Tab;

// The entries page of `tab` over `items` with no category chosen, once the section's search index
// (built off the GUI thread) is in.
bool showEntries(const MainWindowTestAccess& access, Tab tab, const QList<MediaItem>& items)
{
    access.showTab(tab);
    // Lists that share one buffer are the same catalog, so comparing the pointers avoids refilling
    // the tab for an unchanged size. The old query is cleared before new entries go in.
    if (access.items(tab).constData() != items.constData()) {
        access.widgets(tab).search->clear();
        access.fill(tab, {}, items);
    }
    access.setCategoryFilter(tab, QString());
    access.widgets(tab).stack->setCurrentIndex(1);
    QElapsedTimer waited;
    waited.start();
    // Events are processed while waiting, so results posted to this thread can arrive. After 60
    // seconds the wait ends and the caller gets false.
    while (!access.sectionIndexed(tab) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return access.sectionIndexed(tab);
}

// Notes that the watched widget was painted.
class PaintWatch : public QObject {
public:
    // The watched widget is the parent, but a watch on the stack has to be destroyed before that
    // widget, which would otherwise delete it.
    explicit PaintWatch(QWidget* watched)
        : QObject(watched)
    {
        watched->installEventFilter(this);
    }

    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // False lets the event continue to the widget. The flag is therefore set just before the
        // painting, which has finished by the time processEvents returns to awaitPaint.
        return false;
    }
};

// Runs events until the entries are painted; what the user sees then is the new list.
void awaitPaint(const PaintWatch& watch)
{
    QElapsedTimer waited;
    waited.start();
    while (!watch.painted && waited.elapsed() < 5000)
        QCoreApplication::processEvents();
}

// One key press in the tab's search field, from the key event until its entries are painted; the
// field holds `before` when the key arrives, its grid settled. An empty `typed` presses Backspace.
// "settled_ms" is how long the grid took after the paint to hold a tile per entry.
void BM_Keystroke(benchmark::State& state, Tab tab, const char* before, const char* typed)
{
    const MainWindowTestAccess access(*benchWindow);
    if (!showEntries(access, tab, madeOnce<makeProviderCatalog>(state.range(0)))) {
        state.SkipWithError("the section was not indexed");
        return;
    }
    const MainWindowTestAccess::TabWidgets widgets = access.widgets(tab);
    QLineEdit* search = widgets.search;
    const QString typedText = QString::fromUtf8(typed);
    // Qt's codes for Latin letter keys equal the uppercase character: "s" becomes 'S', 0x53, which
    // is Qt::Key_S. The inserted character comes from the event's text, so it stays lowercase.
    const int key = typedText.isEmpty() ? int(Qt::Key_Backspace) : int(typedText.at(0).toUpper().unicode());
    double settledMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search->setText(QString::fromUtf8(before));
        // The cursor has to be at the end with nothing selected, so that "p" turns "s" into "sp"
        // and Backspace removes the last character.
        search->end(false);
        QCoreApplication::processEvents();
        awaitGridSettled(access, tab);
        // Made only after the grid has settled, and anew for each iteration, so paints caused by
        // the setup cannot end the timed wait early.
        const PaintWatch watch(widgets.entries()->viewport());
        state.ResumeTiming();
        sendKey(search, key, typedText);
        awaitPaint(watch);
        state.PauseTiming();
        settledMs += awaitGridSettled(access, tab);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(access.filtered(tab).size());
    // The sum is divided by the iterations: waits of 40, 50 and 60 ms are reported as 50.
    state.counters["settled_ms"] = benchmark::Counter(settledMs, benchmark::Counter::kAvgIterations);
}

void keystrokeSizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(benchSize(200000, 1000));
    if (!benchSmokeRun())
        bench->Arg(1000000);
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(BM_ApplyFilter, one_letter, "s")->Apply(catalogSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ApplyFilter, three_letters, "spo")->Apply(catalogSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ApplyFilter, no_match, "qxz")->Apply(catalogSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterAndSortByName, one_letter, "s")->Apply(catalogSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterAndSortByName, three_letters, "spo")->Apply(catalogSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterAndSortByName, no_match, "qxz")->Apply(catalogSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterAndSortByKey, one_letter_added, "s", "added")
    ->Apply(catalogSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterAndSortByKey, one_letter_rating, "s", "rating")
    ->Apply(catalogSizes)
    ->Unit(benchmark::kMillisecond);
// The second string is the key typed, not the resulting text: "s" with "p" searches for "sp", and
// "s" with "" goes back to the full list.
BENCHMARK_CAPTURE(BM_Keystroke, table_first_letter, Tab::Live, "", "s")->Apply(keystrokeSizes);
BENCHMARK_CAPTURE(BM_Keystroke, table_second_letter, Tab::Live, "s", "p")->Apply(keystrokeSizes);
BENCHMARK_CAPTURE(BM_Keystroke, table_erase_to_all, Tab::Live, "s", "")->Apply(keystrokeSizes);
BENCHMARK_CAPTURE(BM_Keystroke, grid_first_letter, Tab::Movies, "", "s")->Apply(keystrokeSizes);
BENCHMARK_CAPTURE(BM_Keystroke, grid_second_letter, Tab::Movies, "s", "p")->Apply(keystrokeSizes);
BENCHMARK_CAPTURE(BM_Keystroke, grid_erase_to_all, Tab::Movies, "s", "")->Apply(keystrokeSizes);

// Settings and data go to a private folder, so a run never sees the user's sources.
int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the window and the application that may
    // still use the folder.
    QTemporaryDir home;
    isolateBenchRun(home);
    QApplication app(argc, argv);
    TestEnv::applyNames();
    // QApplication has already removed the arguments it recognizes from argc and argv, so only the
    // rest reach the benchmark options.
    if (!initBenchmarks(&argc, argv))
        return 1;
    MainWindow window;
    dismissDialogsOf(window);
    // A hidden window gets no paint events, and the key press benchmarks wait for one.
    window.show();
    QCoreApplication::processEvents();
    benchWindow = &window;
    runBenchmarks();
    return 0;
}
