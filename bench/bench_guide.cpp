// The guide: import of a generated XMLTV guide (plain and gzip) into the store on the importer's
// thread, while the GUI thread runs a 1 ms timer, and the window's reads: now/next for one
// screen of rows and one page of the guide grid. The full size is 5,000 channels x 14 days
// (about 1.5 million programmes, about 1 GB of XML); MIROVO_BENCH_GUIDE_CHANNELS and
// MIROVO_BENCH_GUIDE_DAYS choose another.
#include "benchsupport.h"
#include "guidetesting.h"
#include "testenv.h"

#include "guide/guideimporter.h"
#include "guide/guidestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>

namespace {

const QString source = QStringLiteral("Bench TV");
constexpr qint64 guideStart = 1797033600; // 2026-12-11 00:00 UTC

int sizeFromEnvironment(const char* name, long full, long smoke)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : static_cast<int>(benchSize(full, smoke));
}

int channelCount()
{
    return sizeFromEnvironment("MIROVO_BENCH_GUIDE_CHANNELS", 5000, 20);
}

int dayCount()
{
    return sizeFromEnvironment("MIROVO_BENCH_GUIDE_DAYS", 14, 1);
}

QTemporaryDir& workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The generated guide, written once per run.
const QString& plainGuide()
{
    static const QString path = [] {
        const QString file = workFolder().filePath(QStringLiteral("guide.xml"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        GuideTesting::writeGeneratedGuide(out, channelCount(), dayCount(), guideStart);
        return file;
    }();
    return path;
}

const QString& gzipGuide()
{
    static const QString path = [] {
        const QString file = workFolder().filePath(QStringLiteral("guide.xml.gz"));
        QFile in(plainGuide());
        in.open(QIODevice::ReadOnly);
        gzFile out = gzopen(file.toLocal8Bit().constData(), "wb6");
        while (!in.atEnd()) {
            const QByteArray piece = in.read(1 << 20);
            gzwrite(out, piece.constData(), static_cast<unsigned>(piece.size()));
        }
        gzclose(out);
        return file;
    }();
    return path;
}

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
qint64 statusKilobytes(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key + ':')))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Makes VmHWM start again from the current resident size.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

GuideImporter::Request requestFor(const QString& file)
{
    GuideImporter::Request request;
    request.sourceName = source;
    request.urls = { QUrl::fromLocalFile(file) };
    request.channels = GuideTesting::generatedCatalog(channelCount());
    request.archiveStartUtc = guideStart;
    return request;
}

struct ImportFigures {
    bool succeeded = false;
    qint64 peakGrowthKb = 0;
    qint64 longestGapMs = 0;
    double seconds = 0; // from the start to the signal of its end
};

// One import into a fresh database, with the GUI thread's timer running beside it.
ImportFigures importOnce(const QString& databasePath, const QString& file)
{
    QFile::remove(databasePath);
    QFile::remove(databasePath + QStringLiteral("-wal"));
    ImportFigures figures;
    QObject context;
    GuideImporter importer(databasePath, &context);
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer sinceTick;
    QObject::connect(&tick, &QTimer::timeout, &context,
        [&] { figures.longestGapMs = std::max(figures.longestGapMs, sinceTick.restart()); });
    QElapsedTimer clock;
    QObject::connect(&importer, &GuideImporter::finished, &context, [&](const QString&, bool succeeded) {
        figures.seconds = double(clock.nsecsElapsed()) / 1e9;
        figures.succeeded = succeeded;
        loop.quit();
    });
    resetPeakMemory();
    const qint64 before = statusKilobytes("VmRSS");
    sinceTick.start();
    tick.start();
    clock.start();
    importer.start(requestFor(file));
    loop.exec();
    tick.stop();
    figures.peakGrowthKb = statusKilobytes("VmHWM") - before;
    return figures;
}

void runImport(benchmark::State& state, const QString& file)
{
    const QString databasePath = workFolder().filePath(QStringLiteral("import.sqlite"));
    const qint64 xmlBytes = QFile(plainGuide()).size();
    ImportFigures worst;
    for (auto _ : state) {
        const ImportFigures figures = importOnce(databasePath, file);
        if (!figures.succeeded)
            state.SkipWithError("the import failed");
        state.SetIterationTime(figures.seconds);
        worst.peakGrowthKb = std::max(worst.peakGrowthKb, figures.peakGrowthKb);
        worst.longestGapMs = std::max(worst.longestGapMs, figures.longestGapMs);
    }
    state.SetBytesProcessed(state.iterations() * xmlBytes);
    state.counters["xml_MB"] = double(xmlBytes) / 1e6;
    state.counters["peak_growth_MB"] = double(worst.peakGrowthKb) / 1024.0;
    state.counters["gui_gap_ms"] = double(worst.longestGapMs);
}

void BM_ImportPlain(benchmark::State& state)
{
    runImport(state, plainGuide());
}

void BM_ImportGzip(benchmark::State& state)
{
    runImport(state, gzipGuide());
}

// A store with the whole generated guide, imported once for the reading benchmarks.
GuideStore& filledStore()
{
    static std::unique_ptr<GuideStore> store = [] {
        const QString databasePath = workFolder().filePath(QStringLiteral("read.sqlite"));
        importOnce(databasePath, plainGuide());
        return std::make_unique<GuideStore>(databasePath);
    }();
    return *store;
}

// Reads now/next of one screen of rows the way `read` does (given the store, the rows' items and
// the time; the number of rows with a programme now) in every iteration.
template <typename Read> void runNowNextOfOneScreen(benchmark::State& state, Read read)
{
    GuideStore& store = filledStore();
    const int rows = std::min(50, channelCount());
    const qint64 now = guideStart + 86400 / 2;
    int found = 0;
    for (auto _ : state) {
        QStringList itemIds;
        itemIds.reserve(rows);
        for (int row = 0; row < rows; ++row)
            itemIds.append(QStringLiteral("item%1").arg(row * 97 % channelCount()));
        found += read(store, itemIds, now);
    }
    if (found == 0)
        state.SkipWithError("nothing found");
    state.counters["rows"] = rows;
}

void BM_NowNextOfOneScreen(benchmark::State& state)
{
    runNowNextOfOneScreen(state, [](GuideStore& store, const QStringList& itemIds, qint64 now) {
        int found = 0;
        for (const QString& itemId : itemIds)
            found += store.nowNext(source, itemId, now).now.has_value();
        return found;
    });
}

// The same rows read together, as the tables read the rows on screen.
void BM_NowNextOfOneScreenAtOnce(benchmark::State& state)
{
    runNowNextOfOneScreen(state, [](GuideStore& store, const QStringList& itemIds, qint64 now) {
        int found = 0;
        for (const NowNext& programmes : store.nowNext(source, itemIds, now))
            found += programmes.now.has_value();
        return found;
    });
}

void BM_GuideGridPage(benchmark::State& state)
{
    GuideStore& store = filledStore();
    const int rows = std::min(20, channelCount());
    const qint64 from = guideStart + 86400 / 2;
    qsizetype programmes = 0;
    for (auto _ : state) {
        programmes = 0;
        for (int row = 0; row < rows; ++row)
            programmes += store
                              .programmes(source, QStringLiteral("item%1").arg(row * 89 % channelCount()), from,
                                  from + 6 * 3600)
                              .size();
    }
    if (programmes == 0)
        state.SkipWithError("nothing found");
    state.counters["programmes"] = double(programmes);
}

BENCHMARK(BM_ImportPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ImportGzip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_NowNextOfOneScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NowNextOfOneScreenAtOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuideGridPage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    QCoreApplication app(argc, argv);
    TestEnv::applyNames();
    if (!initBenchmarks(&argc, argv))
        return 1;
    runBenchmarks();
    return 0;
}
