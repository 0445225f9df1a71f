/*
 * Runs guide imports one after another over one database connection and one network manager, both
 * set up at first need. start() and cancel() edit the queue and drop a running job of the same
 * source; runNext() takes the front request, and jobFinished() reports the outcome and schedules
 * the next. Short guides bypass the queue: their answer is collected in memory and merged once the
 * download ends. A timer removes stale generations in slices between these.
 */
#include "guide/guideworker.h"

#include "guide/guidedownload.h"
#include "guide/guideimportjob.h"
#include "guide/guideschema.h"
#include "guide/guidewriter.h"
#include "guide/shortguide.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// An Xtream short guide is a few dozen programmes; anything far larger is no such answer.
constexpr qsizetype shortGuideLimit = 4 * 1024 * 1024;
// The importer's writes wait this long for the library's, which are short.
constexpr auto busyTimeout = 10s;

} // namespace

GuideWorker::GuideWorker(const QString& databasePath)
    : databasePath(databasePath)
    , cleanupTimer(this)
{
    cleanupTimer.setSingleShot(true);
    connect(&cleanupTimer, &QTimer::timeout, this, &GuideWorker::removeStale);
}

GuideWorker::~GuideWorker()
{
    if (job)
        job->abort();
}

void GuideWorker::start(const GuideImporter::Request& request)
{
    // A source is queued once at most: the newer request replaces the waiting one and goes to the
    // back.
    std::erase_if(queue, [&](const GuideImporter::Request& queued) { return queued.sourceName == request.sourceName; });
    if (job && job->sourceName() == request.sourceName) {
        // An aborted job emits no `finished`, so jobFinished() will not run for it and the pointer
        // has to be cleared here.
        job->abort();
        job->deleteLater();
        job = nullptr;
    }
    queue.push_back(request);
    // With a job still running, jobFinished() starts the queue instead. Several pending calls do
    // no harm, as runNext() returns when a job exists.
    if (!job)
        QTimer::singleShot(0, this, &GuideWorker::runNext);
}

void GuideWorker::cancel(const QString& sourceName)
{
    std::erase_if(queue, [&](const GuideImporter::Request& queued) { return queued.sourceName == sourceName; });
    if (job && job->sourceName() == sourceName) {
        job->abort();
        job->deleteLater();
        job = nullptr;
        QTimer::singleShot(0, this, &GuideWorker::runNext);
    }
}

void GuideWorker::fetchShortGuide(const ShortGuideRequest& request)
{
    if (!ensureReady())
        return;
    auto body = std::make_shared<QByteArray>();
    // The handlers are built before the download exists, so they share a pointer that is filled in
    // afterwards.
    auto download = std::make_shared<QPointer<GuideDownload>>();
    GuideDownload::Handlers handlers {
        [body](QByteArrayView bytes) {
            body->append(bytes);
            return body->size() <= shortGuideLimit;
        },
        [](qint64, qint64) {},
        [this, request, body, download](bool succeeded, const QString&) {
            if (*download)
                (*download)->deleteLater();
            if (succeeded)
                storeShortGuide(request, *body);
        },
    };
    *download
        = new GuideDownload(*network, request.apiUrl, request.userAgent, request.secrets, std::move(handlers), this);
    (*download)->start();
}

bool GuideWorker::ensureReady()
{
    if (opened)
        return true;
    // `opened` stays false on failure, so the next request tries again.
    if (!database.open(databasePath) || !prepareGuideSchema(database))
        return false;
    database.setBusyTimeout(busyTimeout);
    network = new QNetworkAccessManager(this);
    opened = true;
    return true;
}

void GuideWorker::runNext()
{
    if (job || queue.empty())
        return;
    GuideImporter::Request request = std::move(queue.front());
    queue.pop_front();
    // The request is given up with a `finished` of its own, and the queue moves on.
    if (!ensureReady()) {
        Q_EMIT finished(request.sourceName, false,
            QCoreApplication::translate("GuideWorker", "The guide could not be stored: %1").arg(database.lastError()));
        QTimer::singleShot(0, this, &GuideWorker::runNext);
        return;
    }
    job = new GuideImportJob(database, *network, request, this);
    const QString sourceName = request.sourceName;
    connect(job, &GuideImportJob::progress, this,
        [this, sourceName](qint64 done, qint64 total) { Q_EMIT progress(sourceName, done, total); });
    connect(job, &GuideImportJob::finished, this, &GuideWorker::jobFinished);
    job->start();
    cleanupTimer.start(0);
}

void GuideWorker::jobFinished(bool succeeded, const QString& message)
{
    // The name is read before the job is let go, and the job is cleared before the signal, so that
    // a slot calling start() or cancel() does not meet the ended job.
    const QString sourceName = job->sourceName();
    job->deleteLater();
    job = nullptr;
    Q_EMIT finished(sourceName, succeeded, message);
    cleanupTimer.start(0);
    QTimer::singleShot(0, this, &GuideWorker::runNext);
}

void GuideWorker::storeShortGuide(const ShortGuideRequest& request, const QByteArray& body)
{
    const std::optional<QList<GuideProgramme>> programmes = parseShortGuide(body, request.channel.shiftHours);
    // An empty list merges as a success, so the signal follows then too.
    if (!programmes || !mergeChannelProgrammes(database, request.sourceName, request.channel.itemId, *programmes))
        return;
    Q_EMIT shortGuideStored(request.sourceName, request.channel.itemId);
}

void GuideWorker::removeStale()
{
    // A slice at a time, so that downloads and cancellations are served in between.
    const bool more = removeStaleGenerations(database, job ? job->generation() : 0, 20ms);
    // During an import the pause of 50 ms leaves the write lock to it; otherwise the slices follow
    // each other through the event loop. The timer rests once nothing remains.
    if (more)
        cleanupTimer.start(job ? 50 : 0);
}
