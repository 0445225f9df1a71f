#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The store's side of an import on a thread of its own, so that reading the guide and writing it
// run side by side. Rows travel in batches through a short queue: when the writer falls behind,
// add() waits, so memory stays bounded whatever the size of the guide. The thread has its own
// connection and writes through a GuideWriter; another one copies the written pages from the
// log into the database file meanwhile, which would otherwise hold up the writes every few
// megabytes.
class GuideWriteThread {
public:
    GuideWriteThread(const QString& databasePath, const QString& sourceName, const QStringList& itemIds);
    // Stops the thread; what was not published stays unpublished.
    ~GuideWriteThread();
    GuideWriteThread(const GuideWriteThread&) = delete;
    GuideWriteThread& operator=(const GuideWriteThread&) = delete;

    // Starts the thread and waits until it has made the new generation.
    bool begin();
    qint64 generation() const { return newGeneration; }

    // False once the writer has failed.
    bool add(int channel, qint64 start, qint64 stop, const QByteArray& title, const QByteArray& description);
    // Waits for every row to be written, then makes the generation the source's current one.
    bool publish();
    // Stops without publishing; written rows are committed (and removed later as unpublished).
    void stop();

    qint64 programmeCount() const;
    QString errorText() const;

private:
    struct Row {
        int channel;
        qint64 start;
        qint64 stop;
        QByteArray title;
        QByteArray description;
    };
    using Batch = std::vector<Row>;
    enum class Phase { Starting, Writing, Publishing, Done };

    void run();
    void checkpoint();
    bool writeBatches(class GuideWriter& writer);
    bool push(Batch batch);
    void settle(Phase phase, bool ok, const QString& error);

    QString databasePath;
    QString sourceName;
    QStringList itemIds;
    qint64 newGeneration = 0;
    Batch filling;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> queue;
    Phase phase = Phase::Starting;
    bool publishWanted = false;
    bool stopWanted = false;
    bool failed = false;
    bool published = false;
    qint64 written = 0;
    QString error;
    std::thread thread;
    std::thread checkpointer;
};
