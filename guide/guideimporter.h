#pragma once

#include "guide/guidetypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

class GuideWorker;
class QThread;

// Imports guides on a worker thread of its own: downloads, decompression, reading and writing all
// happen there. One import at a time, the others wait; a new start for the same source cancels the
// running one (a cancelled import reports nothing). Signals arrive on the thread that made the
// importer. One importer per database: it removes the rows no source points at any more.
class GuideImporter : public QObject {
    Q_OBJECT
public:
    explicit GuideImporter(const QString& databasePath, QObject* parent);
    ~GuideImporter() override; // stops the worker, waits for it
    struct Request {
        QString sourceName;
        QList<QUrl> urls; // http(s) or file:// addresses of XMLTV (plain, gzip or xz)
        QString userAgent; // sent with every request (already resolved by the caller)
        QList<GuideChannel> channels;
        QStringList secrets; // masked in every trace line ("[Guide] ...")
        qint64 archiveStartUtc = 0; // programmes ending before it are not kept
    };
    void start(const Request& request);
    void cancel(const QString& sourceName);
    // Xtream's short guide of one channel (player_api.php?...&action=get_short_epg&stream_id=N):
    // fetched, parsed and merged into the store for that channel only.
    void fetchShortGuide(const QString& sourceName, const QUrl& apiUrl, const QString& userAgent,
        const GuideChannel& channel, const QStringList& secrets);

Q_SIGNALS:
    void progress(const QString& sourceName, qint64 bytesDone, qint64 bytesTotal); // total -1 when unknown
    void finished(const QString& sourceName, bool succeeded, const QString& message);
    void shortGuideStored(const QString& sourceName, const QString& itemId);

public:
    // The limit on uncompressed bytes (2 GiB) and the stall limit of downloads (30 s), shortened
    // by tests; they hold for the whole process.
    static void setSizeLimitForTesting(qint64 bytes);
    static void setStallLimitForTesting(std::chrono::milliseconds limit);

private:
    QThread* thread = nullptr;
    GuideWorker* worker = nullptr;
};
