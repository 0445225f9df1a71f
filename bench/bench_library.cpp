#include "benchsupport.h"
#include "mainwindowtesting.h"
#include "testenv.h"

#include "library/librarymatch.h"
#include "library/librarystore.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using Tab = MainWindowTestAccess::Tab;

constexpr int marked = 50;

// The window under measurement, made by main() once the application object exists.
MainWindow* benchWindow = nullptr;

// A section as a playlist or an account gives it: names in a few hundred groups, addresses with
// tokens, tvg-ids on every third entry.
QList<MediaItem> makeSection(long count)
{
    QList<MediaItem> items;
    items.reserve(count);
    for (long i = 0; i < count; ++i) {
        MediaItem item;
        item.id = QString::number(100000 + i);
        item.name = QStringLiteral("Channel %1 HD").arg(i);
        item.categoryId = QStringLiteral("Group %1").arg(i % 300);
        item.streamUrl = QStringLiteral("http://stream.example/live/%1.ts?token=abcdef%2").arg(i).arg(i * 7);
        if (i % 3 == 0)
            item.guideId = QStringLiteral("channel%1.example").arg(i);
        items.append(item);
    }
    return items;
}

// Favourites and plays spread over the whole section, the last near its end, and one entry the
// section no longer has: the match reads every entry.
void markSpreadEntries(LibraryStore& library, const QList<MediaItem>& items, const SourceConfig& source, Tab tab)
{
    const bool account = isAccountSource(source.type);
    const QString section = tab == Tab::Live ? LibrarySection::live : LibrarySection::channels;
    const qsizetype step = items.size() / marked;
    for (qsizetype i = 0; i < marked; ++i) {
        const LibraryEntry entry = libraryEntryOf(items.at(i * step + step - 1), source.name, section, account);
        library.setFavourite(entry, true);
        library.notePlayed(entry, 1000 + i);
    }
    MediaItem gone = items.first();
    gone.id = QStringLiteral("gone");
    gone.name = QStringLiteral("Gone");
    gone.streamUrl = QStringLiteral("http://stream.example/gone.ts");
    library.setFavourite(libraryEntryOf(gone, source.name, section, account), true);
}

// From the click on the category to the filled entries page.
void openLibraryList(benchmark::State& state, SourceType type, const QString& category)
{
    const MainWindowTestAccess access(*benchWindow);
    const Tab tab = type == SourceType::M3u ? Tab::Channels : Tab::Live;
    SourceConfig source;
    source.type = type;
    source.name = QStringLiteral("Bench %1").arg(int(type));
    source.url = QStringLiteral("http://127.0.0.1:9");
    access.useSource(source);
    const QList<MediaItem>& items = madeOnce<makeSection>(state.range(0));
    access.library()->removeSource(source.name);
    markSpreadEntries(*access.library(), items, source, tab);
    access.fill(tab, {}, items);
    // The section's keys are indexed as it loads, off the GUI thread; a user opens a list later.
    QElapsedTimer waited;
    waited.start();
    while (!access.sectionIndexed(tab) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto _ : state) {
        access.openCategory(tab, category);
        state.PauseTiming();
        access.widgets(tab).stack->setCurrentIndex(0);
        state.ResumeTiming();
    }
    state.counters["shown"] = double(access.filtered(tab).size());
}

void sectionSizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(benchSize(100000, 1000))->Unit(benchmark::kMillisecond);
}

void favouritesOfAnAccount(benchmark::State& state)
{
    openLibraryList(state, SourceType::Xtream, QStringLiteral("Favourites"));
}

void recentlyWatchedOfAnAccount(benchmark::State& state)
{
    openLibraryList(state, SourceType::Xtream, QStringLiteral("Recently Watched"));
}

void favouritesOfAPlaylist(benchmark::State& state)
{
    openLibraryList(state, SourceType::M3u, QStringLiteral("Favourites"));
}

void recentlyWatchedOfAPlaylist(benchmark::State& state)
{
    openLibraryList(state, SourceType::M3u, QStringLiteral("Recently Watched"));
}

// Indexing a section's keys, once per load and off the GUI thread, beside its search index.
void indexingASection(benchmark::State& state, bool account)
{
    const QList<MediaItem>& items = madeOnce<makeSection>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(CatalogKeyIndex(items, account));
}

void indexingAnAccountSection(benchmark::State& state)
{
    indexingASection(state, true);
}

void indexingAPlaylist(benchmark::State& state)
{
    indexingASection(state, false);
}

BENCHMARK(favouritesOfAnAccount)->Apply(sectionSizes);
BENCHMARK(recentlyWatchedOfAnAccount)->Apply(sectionSizes);
BENCHMARK(favouritesOfAPlaylist)->Apply(sectionSizes);
BENCHMARK(recentlyWatchedOfAPlaylist)->Apply(sectionSizes);
BENCHMARK(indexingAnAccountSection)->Apply(sectionSizes);
BENCHMARK(indexingAPlaylist)->Apply(sectionSizes);

} // namespace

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
