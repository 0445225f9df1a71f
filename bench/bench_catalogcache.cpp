// Saving and loading one catalog section of Xtream-like movie entries, the size of a large panel.
#include "benchsupport.h"
#include "testenv.h"

#include "providers/catalogcache.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kSource = QStringLiteral("Bench Panel");

// Builds every field from the index, so each run gets the same data. Entry i goes to category i %
// 1000 + 1: 100,000 entries put 100 into each category.
CatalogCache::Section makeSection(long entries)
{
    CatalogCache::Section section;
    for (int c = 0; c < 1000; ++c)
        section.categories.append({ QString::number(c + 1), QStringLiteral("VOD | Category %1").arg(c + 1) });
    section.items.reserve(entries);
    for (long i = 0; i < entries; ++i) {
        MediaItem item;
        item.type = MediaType::Movie;
        item.id = QString::number(100000 + i);
        // The dash and the accents keep the titles from being plain ASCII. The year cycles from
        // 2000 to 2024; i = 27 gives 2002.
        item.name = QStringLiteral("Film title number %1 (20%2) [4K] – Café édition")
                        .arg(i)
                        .arg(i % 25, 2, 10, QLatin1Char('0'));
        item.categoryId = QString::number(i % 1000 + 1);
        item.iconUrl
            = QStringLiteral("https://image.tmdb.example.org/t/p/w600_and_h900_bestv2/%1aBcDeFgHiJkL.jpg").arg(i);
        item.containerExtension = QStringLiteral("mkv");
        item.streamUrl = QString();
        // Runs from 0.05 to 9.95 and repeats after 100 entries.
        item.rating = (i % 100) / 10.0 + 0.05;
        item.addedAt = 1600000000LL + i * 37;
        section.items.append(item);
    }
    return section;
}

// Rebuilds the cache file's path from the source name: Bench Panel becomes
// catalog_cache/Bench_Panel.json. This must match the naming CatalogCache uses, since a file that
// does not exist has size 0 and would make the reported throughput 0.
qint64 cacheFileSize(const QString& sourceName)
{
    QString name = sourceName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/catalog_cache/") + name + QStringLiteral(".json"))
        .size();
}

long entryCount()
{
    return benchSize(100000, 1000);
}

void BM_SaveSection(benchmark::State& state)
{
    // Built outside the loop so that only save() is timed.
    const CatalogCache::Section section = makeSection(entryCount());
    for (auto _ : state)
        CatalogCache::save(kSource, QStringLiteral("movie"), section);
    state.SetBytesProcessed(state.iterations() * cacheFileSize(kSource));
    state.counters["entries"] = double(section.items.size());
}

void BM_LoadSection(benchmark::State& state)
{
    // Written here, so the benchmark also works when a filter leaves BM_SaveSection out.
    CatalogCache::save(kSource, QStringLiteral("movie"), makeSection(entryCount()));
    for (auto _ : state) {
        // A fresh section each time, so no load reuses the memory of the one before. Its
        // destruction falls into the measured time.
        CatalogCache::Section loaded;
        const bool found = CatalogCache::load(kSource, QStringLiteral("movie"), loaded);
        // Keeps the compiler from dropping results that nothing reads.
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(loaded.items.data());
    }
    state.SetBytesProcessed(state.iterations() * cacheFileSize(kSource));
}

// The account loader's case: one of three large sections, the other two read past and kept.
void BM_SaveBesideTwoSections(benchmark::State& state)
{
    const QString source = QStringLiteral("Bench Three");
    const CatalogCache::Section section = makeSection(entryCount());
    CatalogCache::save(source, QStringLiteral("live"), section);
    CatalogCache::save(source, QStringLiteral("series"), section);
    // The first pass adds the movie section, the later ones replace it.
    for (auto _ : state)
        CatalogCache::save(source, QStringLiteral("movie"), section);
    // Counts the whole file with its three sections, though each pass hands over only one.
    state.SetBytesProcessed(state.iterations() * cacheFileSize(source));
}

// Saves all three sections itself, so it does not depend on the benchmark above, which uses the
// same source name.
void BM_LoadBesideTwoSections(benchmark::State& state)
{
    const QString source = QStringLiteral("Bench Three");
    const CatalogCache::Section section = makeSection(entryCount());
    for (const char* name : { "live", "movie", "series" })
        CatalogCache::save(source, QString::fromLatin1(name), section);
    for (auto _ : state) {
        CatalogCache::Section loaded;
        benchmark::DoNotOptimize(CatalogCache::load(source, QStringLiteral("series"), loaded));
    }
    state.SetBytesProcessed(state.iterations() * cacheFileSize(source));
}

// These lines register the functions before main() has set up the data folder, so nothing that
// touches the cache may run at this point.
BENCHMARK(BM_SaveSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBesideTwoSections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBesideTwoSections)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A private data folder, so the user's own cache is never touched.
    QTemporaryDir root;
    // Has to come before the first QStandardPaths lookup, because on Linux the data location is
    // derived from this variable.
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    QCoreApplication app(argc, argv);
    TestEnv::applyNames();
    // Takes the library's own flags, such as --benchmark_filter, out of argc and argv.
    benchmark::Initialize(&argc, argv);
    runBenchmarks();
    return 0;
}
