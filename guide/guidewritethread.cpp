#include "guide/guidewritethread.h"

#include "core/database.h"
#include "guide/guidewriter.h"

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A batch is a few milliseconds of writing; the queue holds a few of them (a few megabytes).
constexpr std::size_t batchRows = 2048;
constexpr std::size_t queuedBatches = 4;
// The user's library writes are short; the importer may wait for them.
constexpr auto busyTimeout = 10s;
constexpr auto checkpointInterval = 20ms;
// The log restarts from its beginning only when a checkpoint has caught up as a write begins, which
// passive ones running beside the writer seldom do: past this size (in 4 KiB pages) and close
// behind, one checkpoint waits for the writer's transaction to end and restarts the log. What the
// log still grew to is cut back once the writer is done.
constexpr qint64 restartFrames = 16384;
constexpr qint64 restartLag = 4096;

// Runs a checkpoint of the given mode ("PRAGMA wal_checkpoint(...)"); the pages in the log and how
// many of them are in the database file.
std::pair<qint64, qint64> runCheckpoint(Database& database, const char* sql)
{
    Statement checkpoint(database, sql);
    if (!checkpoint.next())
        return { 0, 0 };
    return { checkpoint.integer(1), checkpoint.integer(2) };
}

} // namespace

GuideWriteThread::GuideWriteThread(const QString& databasePath, const QString& sourceName, const QStringList& itemIds)
    : databasePath(databasePath)
    , sourceName(sourceName)
    , itemIds(itemIds)
{
}

GuideWriteThread::~GuideWriteThread()
{
    stop();
}

bool GuideWriteThread::begin()
{
    thread = std::thread(&GuideWriteThread::run, this);
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return phase != Phase::Starting; });
    if (failed)
        return false;
    checkpointer = std::thread(&GuideWriteThread::checkpoint, this);
    return true;
}

bool GuideWriteThread::add(
    int channel, qint64 start, qint64 stop, const QByteArray& title, const QByteArray& description)
{
    if (filling.empty())
        filling.reserve(batchRows);
    filling.push_back(Row { channel, start, stop, title, description });
    if (filling.size() < batchRows)
        return true;
    return push(std::exchange(filling, {}));
}

bool GuideWriteThread::publish()
{
    if (!filling.empty() && !push(std::exchange(filling, {})))
        return false;
    std::unique_lock lock(mutex);
    if (phase != Phase::Writing)
        return false;
    publishWanted = true;
    changed.notify_all();
    changed.wait(lock, [this] { return phase == Phase::Done; });
    return published;
}

void GuideWriteThread::stop()
{
    {
        std::lock_guard lock(mutex);
        stopWanted = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
    if (checkpointer.joinable())
        checkpointer.join();
}

qint64 GuideWriteThread::programmeCount() const
{
    std::lock_guard lock(mutex);
    return written;
}

QString GuideWriteThread::errorText() const
{
    std::lock_guard lock(mutex);
    return error;
}

bool GuideWriteThread::push(Batch batch)
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return queue.size() < queuedBatches || phase != Phase::Writing; });
    if (phase != Phase::Writing)
        return false;
    queue.push_back(std::move(batch));
    changed.notify_all();
    return true;
}

void GuideWriteThread::run()
{
    Database database;
    const bool opened = database.open(databasePath);
    if (opened) {
        database.setBusyTimeout(busyTimeout);
        // A larger page cache keeps the tree's upper pages while a large guide is written.
        database.execute("PRAGMA cache_size=-16384");
        // The checkpointer's thread does them.
        database.execute("PRAGMA wal_autocheckpoint=0");
    }
    GuideWriter writer(database, sourceName, itemIds);
    const bool begun = opened && writer.begin();
    {
        std::lock_guard lock(mutex);
        newGeneration = writer.generation();
    }
    settle(begun ? Phase::Writing : Phase::Done, begun, database.lastError());
    if (!begun)
        return;
    const bool ok = writeBatches(writer);
    if (!ok) {
        settle(Phase::Done, false, writer.errorText());
        return;
    }
    std::unique_lock lock(mutex);
    if (stopWanted) {
        lock.unlock();
        writer.commitPending();
        settle(Phase::Done, false, {});
        return;
    }
    lock.unlock();
    const bool done = writer.publish();
    lock.lock();
    published = done;
    lock.unlock();
    settle(Phase::Done, done, writer.errorText());
}

// Passive checkpoints never wait for the writer nor hold it up; the log restarts from its beginning
// whenever one has caught up.
void GuideWriteThread::checkpoint()
{
    Database database;
    if (!database.open(databasePath))
        return;
    database.setBusyTimeout(1s);
    std::unique_lock lock(mutex);
    while (phase == Phase::Writing && !stopWanted) {
        lock.unlock();
        const auto [logged, copied] = runCheckpoint(database, "PRAGMA wal_checkpoint(PASSIVE)");
        if (logged >= restartFrames && logged - copied <= restartLag)
            runCheckpoint(database, "PRAGMA wal_checkpoint(RESTART)");
        lock.lock();
        changed.wait_for(lock, checkpointInterval, [this] { return phase != Phase::Writing || stopWanted; });
    }
    lock.unlock();
    runCheckpoint(database, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Writes until the queue is empty and publishing or stopping is wanted; false when a write failed.
bool GuideWriteThread::writeBatches(GuideWriter& writer)
{
    for (;;) {
        std::unique_lock lock(mutex);
        if (queue.empty()) {
            // Nothing stays locked while the reader prepares the next batch.
            lock.unlock();
            if (!writer.commitPending())
                return false;
            lock.lock();
            changed.wait(lock, [this] { return !queue.empty() || publishWanted || stopWanted; });
        }
        if (stopWanted || queue.empty())
            return true;
        const Batch batch = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        changed.notify_all();
        for (const Row& row : batch) {
            if (!writer.add(row.channel, row.start, row.stop, row.title, row.description))
                return false;
        }
        lock.lock();
        written = writer.programmeCount();
    }
}

void GuideWriteThread::settle(Phase next, bool ok, const QString& text)
{
    {
        std::lock_guard lock(mutex);
        phase = next;
        failed = failed || !ok;
        if (!ok && error.isEmpty())
            error = text;
    }
    changed.notify_all();
}
