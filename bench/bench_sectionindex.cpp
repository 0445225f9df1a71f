#include "benchsupport.h"

#include "ui/sectionindex.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <map>
#include <memory>

namespace {

void sectionSizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(benchSize(200000, 1000));
    if (!benchSmokeRun())
        bench->Arg(1000000);
}

// A keystroke's setup (the search it follows) takes longer than the keystroke itself, which for
// erasing takes microseconds: a fixed number of runs keeps the setups from dominating the run.
void keystrokeRuns(benchmark::internal::Benchmark* bench)
{
    sectionSizes(bench);
    bench->Iterations(benchSmokeRun() ? 1 : 60);
}

// Bytes the heap hands out, whichever thread asked for them.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::shared_ptr<const SectionIndex> indexOf(long count)
{
    static std::map<long, std::shared_ptr<const SectionIndex>> indexes;
    std::shared_ptr<const SectionIndex>& index = indexes[count];
    if (!index)
        index = std::make_shared<const SectionIndex>(madeOnce<makeProviderCatalog>(count));
    return index;
}

// A load's whole build, from the entries to a searchable index; "MB" is what the index holds.
void BM_BuildIndex(benchmark::State& state)
{
    const QList<MediaItem>& items = madeOnce<makeProviderCatalog>(state.range(0));
    double heldBytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        const SectionIndex index(items);
        heldBytes = double(heapInUse() - before);
        benchmark::DoNotOptimize(index.size());
    }
    state.counters["MB"] = heldBytes / 1e6;
}

// What a tab asks of its search for the query in a search field: the filtered positions, or
// those sorted by a key.
const std::vector<int>& shown(SectionSearch& search, const QString& query, const char* sortKey)
{
    if (sortKey == nullptr)
        return search.filter(QString(), query);
    return search.filterSorted(QString(), query, QString::fromLatin1(sortKey));
}

// One keystroke of a tab's search: the field held `before` (a search of its own, already served)
// and now holds `after`.
void BM_Keystroke(benchmark::State& state, const char* before, const char* after, const char* sortKey)
{
    const std::shared_ptr<const SectionIndex> index = indexOf(state.range(0));
    const QString typedBefore = QString::fromUtf8(before);
    const QString typedAfter = QString::fromUtf8(after);
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto search = std::make_unique<SectionSearch>(index);
        shown(*search, QString(), sortKey);
        if (!typedBefore.isEmpty())
            shown(*search, typedBefore, sortKey);
        state.ResumeTiming();
        rows = shown(*search, typedAfter, sortKey).size();
        state.PauseTiming();
        search.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

// The same query asked of the index with nothing remembered, as a tab's first search after a
// load.
void BM_IndexFilter(benchmark::State& state, const char* query, const char* sortKey)
{
    const std::shared_ptr<const SectionIndex> index = indexOf(state.range(0));
    const QString text = QString::fromUtf8(query);
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::vector<int> positions = sortKey == nullptr
            ? index->filter(QString(), text)
            : index->filterSorted(QString(), text, QString::fromLatin1(sortKey));
        rows = positions.size();
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_BuildIndex)->Apply(sectionSizes)->Unit(benchmark::kMillisecond);

#define KEYSTROKES(sortName, sortKey)                                                                                  \
    BENCHMARK_CAPTURE(BM_Keystroke, first_letter_##sortName, "", "s", sortKey)                                         \
        ->Apply(keystrokeRuns)                                                                                         \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(BM_Keystroke, second_letter_##sortName, "s", "sp", sortKey)                                      \
        ->Apply(keystrokeRuns)                                                                                         \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(BM_Keystroke, third_letter_##sortName, "sp", "spo", sortKey)                                     \
        ->Apply(keystrokeRuns)                                                                                         \
        ->Unit(benchmark::kMillisecond);                                                                               \
    BENCHMARK_CAPTURE(BM_Keystroke, erase_to_all_##sortName, "s", "", sortKey)                                         \
        ->Apply(keystrokeRuns)                                                                                         \
        ->Unit(benchmark::kMillisecond)

KEYSTROKES(unsorted, nullptr);
KEYSTROKES(by_name, "name");
KEYSTROKES(by_added, "added");
KEYSTROKES(by_rating, "rating");

BENCHMARK_CAPTURE(BM_IndexFilter, one_letter, "s", nullptr)->Apply(sectionSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IndexFilter, one_letter_by_name, "s", "name")->Apply(sectionSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IndexFilter, no_match, "qxz", nullptr)->Apply(sectionSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IndexFilter, beyond_ascii, "\xd1\x80\xd0\xbe\xd1\x81", nullptr) // "рос"
    ->Apply(sectionSizes)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!initBenchmarks(&argc, argv))
        return 1;
    runBenchmarks();
    return 0;
}
