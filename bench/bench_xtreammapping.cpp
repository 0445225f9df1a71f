// Mapping of a get_vod_streams answer to records, JSON parsing included, in the shape that Xtream
// Codes panels send (XUI.one adds "title", "year" and "category_ids"): numeric ids, string category
// ids and times, ratings as numbers or strings, PHP-escaped slashes and non-ASCII names in some
// entries. 100,000 entries make about 26 MB.
#include "benchsupport.h"

#include "providers/xtreammapping.h"

#include <QByteArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray movieEntry(qint64 i)
{
    static const char* const titles[] = { "The Long Night", "Amélie", "Zoë \\u0026 Friends", "Días de Fútbol",
        "東京物語", "Kiss Kiss \\\"Bang\\\" Bang", "Le Mépris", "Run" };
    const QByteArray title = titles[i % 8];
    const QByteArray year = number(1960 + i % 66);
    const QByteArray icon
        = i % 5 == 0 ? "https:\\/\\/img.example.invalid\\/w400\\/" : "https://img.example.invalid/w400/";
    const QByteArray category = number(i % 1000);
    const QByteArray rating
        = i % 3 == 0 ? QByteArray(number(i % 10) + ".0") : QByteArray('"' + number(i % 10) + '.' + number(i % 7) + '"');
    return "{\"num\":" + number(i + 1) + ",\"name\":\"" + title + " (" + year
        + ")\",\"stream_type\":\"movie\",\"stream_id\":" + number(84210002 + i * 7) + ",\"stream_icon\":\"" + icon
        + QByteArray::number(i * 2654435761u % 4294967291u, 36) + ".jpg\",\"rating\":" + rating + ",\"rating_5based\":"
        + number(i % 5) + ".5,\"added\":\"" + number(1745265498 + i * 13) + "\",\"custom_sid\":\"\",\"category_id\":\""
        + category + "\",\"container_extension\":\"" + (i % 4 == 0 ? "mkv" : "mp4") + "\"}";
}

QByteArray vodStreamsAnswer(qint64 entries)
{
    QByteArray answer;
    answer.reserve(entries * 270);
    answer.append('[');
    for (qint64 i = 0; i < entries; ++i) {
        if (i > 0)
            answer.append(',');
        answer.append(movieEntry(i));
    }
    answer.append(']');
    return answer;
}

const QByteArray& answer()
{
    static const QByteArray body = vodStreamsAnswer(benchSize(100000, 1000));
    return body;
}

// Freeing the records is not part of mapping them.
void releaseUntimed(benchmark::State& state, QList<MediaItem>& items)
{
    benchmark::DoNotOptimize(items.constData());
    state.PauseTiming();
    items = QList<MediaItem>();
    state.ResumeTiming();
}

void finish(benchmark::State& state, qsizetype entries)
{
    state.SetBytesProcessed(qint64(state.iterations()) * answer().size());
    state.SetItemsProcessed(qint64(state.iterations()) * entries);
    state.counters["MB"] = double(answer().size()) / 1e6;
}

void BM_VodStreamsFromJson(benchmark::State& state)
{
    qsizetype entries = 0;
    for (auto _ : state) {
        QList<MediaItem> items = XtreamMapping::entriesFromJson(answer(), MediaType::Movie);
        entries = items.size();
        releaseUntimed(state, items);
    }
    finish(state, entries);
}
BENCHMARK(BM_VodStreamsFromJson)->Unit(benchmark::kMillisecond);

// The same answer through QJsonDocument, for comparison.
void BM_VodStreamsThroughDocument(benchmark::State& state)
{
    qsizetype entries = 0;
    for (auto _ : state) {
        QList<MediaItem> items
            = XtreamMapping::entriesFromDocument(QJsonDocument::fromJson(answer()), MediaType::Movie);
        entries = items.size();
        releaseUntimed(state, items);
    }
    finish(state, entries);
}
BENCHMARK(BM_VodStreamsThroughDocument)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
