#include "benchsupport.h"
#include "providers/m3uparser.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Heap accounting for the peak-memory figures: this executable's malloc family forwards to glibc
// and, while a measurement runs, tracks the bytes in use and their high-water mark. Qt's strings
// and lists and operator new all end up here. Blocks from the aligned allocators are not tracked.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> heapCounting { false };
std::atomic<long long> heapInUse { 0 };
std::atomic<long long> heapPeak { 0 };

void heapChanged(long long delta)
{
    const long long now = heapInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) { }
}

long long blockSize(void* block)
{
    return block ? static_cast<long long>(malloc_usable_size(block)) : 0;
}

} // namespace

extern "C" void* malloc(size_t size) noexcept
{
    void* block = __libc_malloc(size);
    if (heapCounting.load(std::memory_order_relaxed))
        heapChanged(blockSize(block));
    return block;
}

extern "C" void* calloc(size_t count, size_t size) noexcept
{
    void* block = __libc_calloc(count, size);
    if (heapCounting.load(std::memory_order_relaxed))
        heapChanged(blockSize(block));
    return block;
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
    if (!heapCounting.load(std::memory_order_relaxed))
        return __libc_realloc(block, size);
    const long long before = blockSize(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc keeps the old block; realloc to 0 may free it and return null.
    const long long after = moved ? blockSize(moved) : (size == 0 ? 0 : before);
    heapChanged(after - before);
    return moved;
}

extern "C" void free(void* block) noexcept
{
    if (block && heapCounting.load(std::memory_order_relaxed))
        heapChanged(-blockSize(block));
    __libc_free(block);
}

namespace {

constexpr int groupCount = 1000;

// A playlist as IPTV providers serve it: a header, then one #EXTINF line with the usual
// attributes and one stream URL per channel, channels listed group by group, a few titles with
// accented letters. About 220 bytes per entry. With `options`, every entry also asks for request
// headers, with an #EXTVLCOPT line and a pipe suffix after its URL.
QByteArray generatePlaylist(long entries, bool options)
{
    static const char* const countries[] = { "DE", "FR", "UK", "IT", "ES", "TR", "PL", "NL" };
    static const char* const genres[] = { "News", "Sports", "Movies", "Kids", "Music", "Documentary" };
    QByteArray text;
    text.reserve(entries * 230 + 100);
    text += "#EXTM3U url-tvg=\"http://epg.example.invalid/guide.xml.gz\"\n";
    for (long i = 0; i < entries; ++i) {
        const long group = i * groupCount / entries;
        const char* const country = countries[group % 8];
        const QByteArray number = QByteArray::number(static_cast<qlonglong>(i));
        const QByteArray name = (i % 20 == 0 ? QByteArray("T\xc3\xa9l\xc3\xa9 ") : QByteArray("Channel ")) + number
            + (i % 3 == 0 ? " HD" : " FHD");
        text += "#EXTINF:-1 tvg-id=\"channel" + number + '.' + country + "\" tvg-name=\"" + name
            + "\" tvg-logo=\"https://logo.example.invalid/" + country + "/channel-" + number + ".png\" group-title=\""
            + country + " | " + genres[group % 6] + ' ' + QByteArray::number(static_cast<qlonglong>(group)) + "\","
            + name + '\n';
        if (options)
            text += "#EXTVLCOPT:http-user-agent=Mozilla/5.0\n";
        text += "http://iptv.example.invalid:8080/live/user4711/Xk9pQ2mL/" + number + ".ts";
        if (options)
            text += "|Referer=http://site.example.invalid/";
        text += '\n';
    }
    return text;
}

// Generated once per size; the bytes are what the loader hands to the parser.
const QByteArray& playlist(long entries, bool options = false)
{
    static std::map<std::pair<long, bool>, QByteArray> cache;
    auto it = cache.find({ entries, options });
    if (it == cache.end())
        it = cache.emplace(std::pair { entries, options }, generatePlaylist(entries, options)).first;
    return it->second;
}

// Throughput is counted in bytes of the UTF-8 file, the size a user sees.
void setThroughput(benchmark::State& state, qint64 utf8Size, long entries)
{
    state.SetBytesProcessed(state.iterations() * utf8Size);
    state.SetItemsProcessed(state.iterations() * entries);
    // bytes_per_second counts in units of 1024 x 1024; this one in millions of bytes.
    state.counters["MB_per_s"]
        = benchmark::Counter(static_cast<double>(utf8Size) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = static_cast<double>(utf8Size) / 1e6;
}

// Freeing the result is not part of parsing. With `coldHeap` the freed memory goes back to the
// kernel, so that every parse writes into fresh pages, as the first parse of a process does.
void releaseResult(benchmark::State& state, M3uParser::Result& result, bool coldHeap)
{
    state.PauseTiming();
    result = M3uParser::Result();
    if (coldHeap)
        malloc_trim(0);
    state.ResumeTiming();
}

void parseBenchmark(benchmark::State& state, bool coldHeap, bool options = false)
{
    const long entries = benchSize(state.range(0), state.range(0) / 100);
    const QByteArray& input = playlist(entries, options);
    for (auto _ : state) {
        M3uParser::Result result = M3uParser::parse(input);
        benchmark::DoNotOptimize(result);
        releaseResult(state, result, coldHeap);
    }
    setThroughput(state, input.size(), entries);
}

// Steady state: the heap reuses the memory of the previous parse.
void BM_ParseM3u(benchmark::State& state)
{
    parseBenchmark(state, false);
}

// Every entry with request headers in two forms; compare with BM_ParseM3u of the same size.
void BM_ParseM3uWithOptions(benchmark::State& state)
{
    parseBenchmark(state, false, true);
}

void BM_ParseM3uColdHeap(benchmark::State& state)
{
    parseBenchmark(state, true);
}

// A caller that holds text: decode the bytes, then parse the text.
void BM_DecodeAndParseM3u(benchmark::State& state)
{
    const long entries = benchSize(state.range(0), state.range(0) / 100);
    const QByteArray bytes = generatePlaylist(entries, false);
    for (auto _ : state) {
        M3uParser::Result result = M3uParser::parse(QString::fromUtf8(bytes));
        benchmark::DoNotOptimize(result);
        releaseResult(state, result, false);
    }
    setThroughput(state, bytes.size(), entries);
}

// Peak heap growth while parsing, relative to the playlist's size in UTF-8. The input exists
// before the call and is not part of the growth; the second ratio adds it.
void BM_ParseM3uPeakMemory(benchmark::State& state)
{
    const long entries = benchSize(state.range(0), state.range(0) / 100);
    const QByteArray& input = playlist(entries);
    long long peak = 0;
    long long kept = 0;
    for (auto _ : state) {
        heapInUse = 0;
        heapPeak = 0;
        heapCounting = true;
        {
            const M3uParser::Result result = M3uParser::parse(input);
            benchmark::DoNotOptimize(result);
            kept = heapInUse;
        }
        heapCounting = false;
        peak = heapPeak;
    }
    const double utf8 = static_cast<double>(input.size());
    state.counters["file_MB"] = utf8 / 1e6;
    state.counters["peak_growth_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["result_MB"] = static_cast<double>(kept) / 1e6;
    state.counters["peak_per_file"] = static_cast<double>(peak) / utf8;
    state.counters["peak_with_input_per_file"] = (static_cast<double>(peak) + utf8) / utf8;
}

// --- The first parse of a process ---------------------------------------------------------------

// A parse repeated in one process reuses the pages of the one before; the first parse after a
// download pays for every page its result touches. So each run is a new process: this
// executable again, with this flag, makes the playlist, times one parse of its bytes as the
// loader hands them over, prints the seconds and ends.
constexpr char firstParseFlag[] = "--first-parse=";

M3uParser::Result parseAsLoaderDoes(const QByteArray& bytes)
{
    return M3uParser::parse(bytes);
}

int timeFirstParse(long entries)
{
    const QByteArray bytes = generatePlaylist(entries, false);
    const auto start = std::chrono::steady_clock::now();
    const M3uParser::Result result = parseAsLoaderDoes(bytes);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(result);
    std::printf("%.9f\n", elapsed.count());
    return 0;
}

// The seconds a new process took for its first parse; negative when it could not be run.
double firstParseInNewProcess(long entries)
{
    int output[2];
    if (pipe(output) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    std::string self = "/proc/self/exe";
    std::string flag = firstParseFlag + std::to_string(entries);
    char* argv[] = { self.data(), flag.data(), nullptr };
    pid_t child = -1;
    const bool started = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string printed;
    char buffer[64];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<size_t>(n));
    close(output[0]);
    int status = 0;
    if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::strtod(printed.c_str(), nullptr);
}

// The median of several new processes, since one process's page faults vary with the machine's
// load; the iteration time is that median.
void BM_FirstParseInFreshProcess(benchmark::State& state)
{
    const long entries = benchSize(state.range(0), state.range(0) / 100);
    const int runs = static_cast<int>(benchSize(15, 3));
    for (auto _ : state) {
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run)
            seconds.push_back(firstParseInNewProcess(entries));
        std::sort(seconds.begin(), seconds.end());
        if (seconds.front() < 0) {
            state.SkipWithError("the parsing process failed");
            break;
        }
        state.SetIterationTime(seconds[seconds.size() / 2]);
        state.counters["min_ms"] = seconds.front() * 1e3;
        state.counters["max_ms"] = seconds.back() * 1e3;
    }
    state.counters["file_MB"] = static_cast<double>(generatePlaylist(entries, false).size()) / 1e6;
}

} // namespace

BENCHMARK(BM_ParseM3u)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseM3uWithOptions)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseM3uColdHeap)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndParseM3u)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseM3uPeakMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FirstParseInFreshProcess)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    // The timed process keeps the allocator's defaults, as the program does.
    if (argc == 2 && std::strncmp(argv[1], firstParseFlag, std::strlen(firstParseFlag)) == 0)
        return timeFirstParse(std::atol(argv[1] + std::strlen(firstParseFlag)));
    // Keep every block in the main heap and never give memory back by itself: without this, glibc
    // maps large lists separately and unmaps them on free, so that a 1,000,000-entry parse would
    // pay for fresh pages on every run while a 100,000-entry one reuses its memory.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    if (!initBenchmarks(&argc, argv))
        return 1;
    runBenchmarks();
    return 0;
}
