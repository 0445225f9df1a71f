#include "ui/parallelchunks.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr qsizetype entriesPerChunk = 4096;
// More chunks than threads, so that a thread slowed by a neighbour leaves its share to others.
constexpr int chunksPerThread = 4;
// Beyond this the passes wait on memory, not on the threads.
constexpr int maxThreads = 8;

int threadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, maxThreads);
}

// The helpers: private, so that a pass never waits behind other work of the program.
struct HelperPool : QThreadPool {
    HelperPool() { setMaxThreadCount(std::max(1, threadCount() - 1)); }
};
Q_GLOBAL_STATIC(HelperPool, helpers)

// Shared with the helpers, which may start after the pass is over: those find no chunk left and
// never touch the work.
struct Pass {
    const std::function<void(int)>* work;
    int chunkCount;
    std::atomic<int> next { 0 };
    std::atomic<int> done { 0 };
};

void takeChunks(Pass& pass)
{
    for (int chunk = pass.next++; chunk < pass.chunkCount; chunk = pass.next++) {
        (*pass.work)(chunk);
        if (++pass.done == pass.chunkCount)
            pass.done.notify_all();
    }
}

} // namespace

int chunkCountFor(qsizetype count)
{
    if (threadCount() == 1)
        return 1;
    const qsizetype wanted = count / entriesPerChunk;
    return int(std::clamp<qsizetype>(wanted, 1, qsizetype(threadCount()) * chunksPerThread));
}

ChunkRange chunkRange(qsizetype count, int chunkCount, int chunk)
{
    return { count * chunk / chunkCount, count * (chunk + 1) / chunkCount };
}

void forEachChunk(int chunkCount, const std::function<void(int)>& work)
{
    if (chunkCount <= 1) {
        if (chunkCount == 1)
            work(0);
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->work = &work;
    pass->chunkCount = chunkCount;
    const int helperCount = std::min(chunkCount - 1, threadCount() - 1);
    for (int i = 0; i < helperCount; ++i)
        helpers->start([pass] { takeChunks(*pass); });
    takeChunks(*pass);
    for (int done = pass->done.load(); done < chunkCount; done = pass->done.load())
        pass->done.wait(done);
}
