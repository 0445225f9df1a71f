// The search over every stored source: three sources of 170,000 entries each in the catalog
// caches (an account's live channels, films and shows, and two playlists), the index built from
// them, and one keystroke to the answer's arrival on the GUI thread.
#include "benchsupport.h"
#include "scalefixture.h"
#include "testenv.h"

#include "providers/catalogcache.h"
#include "providers/m3uparser.h"
#include "providers/xtreammapping.h"
#include "ui/globalsearch.h"
#include "ui/globalsearchrunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Stream and art addresses only; nothing listens there.
const QUrl unusedServer(QStringLiteral("http://127.0.0.1:9"));

SourceConfig storedSource(SourceType type, const QString& name)
{
    SourceConfig source;
    source.type = type;
    source.name = name;
    return source;
}

void cacheAccount(const QString& name, long entries)
{
    ScaleFixture::Size size;
    size.liveChannels = int(entries * 5 / 17);
    size.films = int(entries * 10 / 17);
    size.shows = int(entries - size.liveChannels - size.films);
    size.playlistChannels = 0;
    const ScaleFixture fixture(size, unusedServer);
    const std::pair<const char*, const char*> sections[]
        = { { "live", "get_live_streams" }, { "movie", "get_vod_streams" }, { "series", "get_series" } };
    const MediaType kinds[] = { MediaType::Live, MediaType::Movie, MediaType::Series };
    for (int i = 0; i < 3; ++i) {
        CatalogCache::save(name, QString::fromLatin1(sections[i].first),
            { {}, XtreamMapping::entriesFromJson(fixture.answer(QString::fromLatin1(sections[i].second)), kinds[i]) });
    }
}

void cachePlaylist(const QString& name, long entries, quint32 seed)
{
    ScaleFixture::Size size;
    size.liveChannels = 0;
    size.films = 0;
    size.shows = 0;
    size.playlistChannels = int(entries);
    const ScaleFixture fixture(size, unusedServer, seed);
    const M3uParser::Result parsed = M3uParser::parse(QString::fromUtf8(fixture.playlist()));
    CatalogCache::save(name, QStringLiteral("channel"), { parsed.categories, parsed.items });
}

// The three sources, cached once for the whole run.
const QList<SourceConfig>& cachedSources()
{
    static const QList<SourceConfig> sources = [] {
        const long entries = benchSize(170000, 2000);
        cacheAccount(QStringLiteral("Panel"), entries);
        cachePlaylist(QStringLiteral("List A"), entries, 11);
        cachePlaylist(QStringLiteral("List B"), entries, 12);
        return QList<SourceConfig> { storedSource(SourceType::Xtream, QStringLiteral("Panel")),
            storedSource(SourceType::M3u, QStringLiteral("List A")),
            storedSource(SourceType::M3u, QStringLiteral("List B")) };
    }();
    return sources;
}

qsizetype entryCount(const GlobalSearchIndex& index)
{
    qsizetype count = 0;
    for (const GlobalSearchSectionPtr& section : index.sections())
        count += section->size();
    return count;
}

// Every cache read and folded, as at start-up.
void BM_BuildIndex(benchmark::State& state)
{
    const QList<SourceConfig>& sources = cachedSources();
    qsizetype entries = 0;
    for (auto _ : state) {
        const GlobalSearchIndex index = GlobalSearchIndex::fromCaches(sources, GlobalSearchIndex());
        entries = entryCount(index);
    }
    state.counters["entries"] = double(entries);
}

// A rebuild after a cache of another kind of data changed: only the files are looked at.
void BM_RebuildUnchanged(benchmark::State& state)
{
    const QList<SourceConfig>& sources = cachedSources();
    const GlobalSearchIndex built = GlobalSearchIndex::fromCaches(sources, GlobalSearchIndex());
    for (auto _ : state)
        benchmark::DoNotOptimize(GlobalSearchIndex::fromCaches(sources, built).sections().size());
}

// The query alone, on the calling thread and the pool.
void BM_Query(benchmark::State& state, const char* query)
{
    static const GlobalSearchIndex index = GlobalSearchIndex::fromCaches(cachedSources(), GlobalSearchIndex());
    const QString text = QString::fromUtf8(query);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.search(text).groups.size());
}

// From the keystroke's query to its answer in the GUI thread's event loop, through the runner
// and the thread pool, as the field sees it.
void BM_Keystroke(benchmark::State& state, const char* query)
{
    QObject owner;
    auto* runner = new GlobalSearchRunner(&owner);
    QEventLoop loop;
    QObject::connect(runner, &GlobalSearchRunner::indexRebuilt, &loop, &QEventLoop::quit);
    runner->rebuild(cachedSources());
    loop.exec();

    GlobalSearchResults answer;
    QObject::connect(runner, &GlobalSearchRunner::resultsReady, &loop, [&](const GlobalSearchResults& results) {
        if (results.query.isEmpty())
            return;
        answer = results;
        loop.quit();
    });
    const QString text = QString::fromUtf8(query);
    for (auto _ : state) {
        runner->search(text);
        loop.exec();
        // The next keystroke starts from an empty field, as a new search does.
        state.PauseTiming();
        runner->search(QString());
        state.ResumeTiming();
    }
    std::size_t matches = 0;
    for (const GlobalSearchGroup& group : std::as_const(answer.groups))
        matches += group.entries.size();
    state.counters["matches"] = double(matches);
    state.counters["groups"] = double(answer.groups.size());
}

BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, first_letter, "s")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Query, word, "news")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Query, rare, "sport 24 hd")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, first_letter, "s")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, word, "news")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, rare, "sport 24 hd")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, cyrillic, "россия")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateBenchRun(home);
    QCoreApplication app(argc, argv);
    TestEnv::applyNames();
    if (!initBenchmarks(&argc, argv))
        return 1;
    runBenchmarks();
    return 0;
}
