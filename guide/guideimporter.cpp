/*
 * Stands between the caller's thread and a GuideWorker on a thread of its own. Requests are queued
 * to the worker as calls, and its signals come back as signals of this object. No state is shared
 * beyond the process-wide test limits, so nothing here needs a lock.
 */
#include "guide/guideimporter.h"

#include "guide/guidedecoder.h"
#include "guide/guidedownload.h"
#include "guide/guideworker.h"

#include <QThread>

GuideImporter::GuideImporter(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , thread(new QThread(this))
    , worker(new GuideWorker(databasePath))
{
    thread->setObjectName(QStringLiteral("guide importer"));
    worker->moveToThread(thread);
    // The worker lives on its thread and has no parent there; it goes when the thread ends.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &GuideWorker::progress, this, &GuideImporter::progress);
    connect(worker, &GuideWorker::finished, this, &GuideImporter::finished);
    connect(worker, &GuideWorker::shortGuideStored, this, &GuideImporter::shortGuideStored);
    thread->start();
}

GuideImporter::~GuideImporter()
{
    // quit() lets the event in progress finish, and wait() blocks until the thread has ended; a
    // QThread must not be destroyed while it runs.
    thread->quit();
    thread->wait();
}

void GuideImporter::start(const Request& request)
{
    // With the worker as context the call is queued to its thread. The request is captured by
    // value, as the caller's may be gone by then.
    QMetaObject::invokeMethod(worker, [worker = worker, request] { worker->start(request); });
}

void GuideImporter::cancel(const QString& sourceName)
{
    QMetaObject::invokeMethod(worker, [worker = worker, sourceName] { worker->cancel(sourceName); });
}

void GuideImporter::fetchShortGuide(const QString& sourceName, const QUrl& apiUrl, const QString& userAgent,
    const GuideChannel& channel, const QStringList& secrets)
{
    const GuideWorker::ShortGuideRequest request { sourceName, apiUrl, userAgent, channel, secrets };
    QMetaObject::invokeMethod(worker, [worker = worker, request] { worker->fetchShortGuide(request); });
}

void GuideImporter::setSizeLimitForTesting(qint64 bytes)
{
    GuideDecoder::setDefaultSizeLimitForTesting(bytes);
}

void GuideImporter::setStallLimitForTesting(std::chrono::milliseconds limit)
{
    GuideDownload::setStallLimitForTesting(limit);
}
