#include "benchsupport.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include "ui/catalogsearch.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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

void filterAndSort(benchmark::State& state, const QString& query, const QString& sortKey = QStringLiteral("name"))
{
    const QList<MediaItem>& items = madeOnce<makeProviderCatalog>(state.range(0));
    qsizetype shown = 0;
    for (auto _ : state) {
        QList<MediaItem> filtered = applyFilter(items, QString(), query);
        sortItems(filtered, query, sortKey);
        shown = filtered.size();
        benchmark::DoNotOptimize(filtered.constData());
    }
    state.counters["shown"] = double(shown);
}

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

void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The "Live TV" entries page over `items` with no category chosen; the search fills the table.
void showLiveEntries(const MainWindowTestAccess& access, const QList<MediaItem>& items)
{
    using Tab = MainWindowTestAccess::Tab;
    access.showTab(Tab::Live);
    access.setItems(Tab::Live, items);
    access.setCategoryFilter(Tab::Live, QString());
    access.widgets(Tab::Live).stack->setCurrentIndex(1);
}

// One key press in the "Live TV" search field, from the key event to the filled table; the field
// holds `before` when the key arrives. An empty `typed` presses Backspace.
void BM_LiveKeystroke(benchmark::State& state, const char* before, const char* typed)
{
    const MainWindowTestAccess access(*benchWindow);
    showLiveEntries(access, madeOnce<makeProviderCatalog>(state.range(0)));
    const MainWindowTestAccess::TabWidgets live = access.widgets(MainWindowTestAccess::Tab::Live);
    QLineEdit* search = live.search;
    const QString typedText = QString::fromUtf8(typed);
    const int key = typedText.isEmpty() ? int(Qt::Key_Backspace) : int(typedText.at(0).toUpper().unicode());
    for (auto _ : state) {
        state.PauseTiming();
        search->setText(QString::fromUtf8(before));
        search->end(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        sendKey(search, key, typedText);
    }
    state.counters["rows"] = live.table->rowCount();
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
BENCHMARK_CAPTURE(BM_LiveKeystroke, first_letter, "", "s")->Arg(benchSize(100000, 1000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveKeystroke, third_letter, "sp", "o")
    ->Arg(benchSize(100000, 1000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveKeystroke, to_no_match, "spo", "q")
    ->Arg(benchSize(100000, 1000))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveKeystroke, erase_to_all, "s", "")->Arg(benchSize(100000, 1000))->Unit(benchmark::kMillisecond);

// Settings and data go to a private folder, so a run never sees the user's sources.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateBenchRun(home);
    QApplication app(argc, argv);
    TestEnv::applyNames();
    if (!initBenchmarks(&argc, argv))
        return 1;
    MainWindow window;
    dismissDialogsOf(window);
    window.show();
    QCoreApplication::processEvents();
    benchWindow = &window;
    runBenchmarks();
    return 0;
}
