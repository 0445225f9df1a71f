/*
 * Runs one import over all addresses of a source, one after the other. Downloaded bytes go through
 * take() into the decoder, its XML into the reader, and the reader calls back channel() and
 * programme() here; the matcher finds the catalog channels, and the sequencer passes programmes on
 * to the writer. Each address gets a fresh decoder and reader, while matcher, sequencer and writer
 * serve the whole import. A failed address is only noted, but a failed store ends everything.
 */
#include "guide/guideimportjob.h"

#include "core/database.h"
#include "core/netlog.h"
#include "guide/guidedownload.h"

#include <QCoreApplication>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>

namespace {

QStringList itemIdsOf(const QList<GuideChannel>& channels)
{
    QStringList ids;
    ids.reserve(channels.size());
    for (const GuideChannel& channel : channels)
        ids.append(channel.itemId);
    return ids;
}

QList<qint64> shiftSecondsOf(const QList<GuideChannel>& channels)
{
    QList<qint64> shifts;
    shifts.reserve(channels.size());
    // Shifts may be fractions of an hour: 1.5 becomes 5400 seconds, -0.5 becomes -1800. Position i
    // belongs to channel i of the request, the same numbering the sequencer and the writer get.
    for (const GuideChannel& channel : channels)
        shifts.append(std::llround(channel.shiftHours * 3600.0));
    return shifts;
}

constexpr qint64 progressIntervalMs = 100;

QString pathOf(Database& database)
{
    return QString::fromUtf8(sqlite3_db_filename(database.handle(), "main"));
}

} // namespace

GuideImportJob::GuideImportJob(
    Database& database, QNetworkAccessManager& network, const GuideImporter::Request& request, QObject* parent)
    : QObject(parent)
    , network(network)
    , request(request)
    , shiftSeconds(shiftSecondsOf(request.channels))
    , matcher(request.channels)
    , writer(pathOf(database), request.sourceName, itemIdsOf(request.channels))
    , sequencer(request.channels.size(), request.archiveStartUtc,
          [this](int channel, qint64 start, qint64 stop, const QByteArray& title, const QByteArray& description) {
              return writer.add(channel, start, stop, title, description);
          })
{
}

GuideImportJob::~GuideImportJob() = default;

void GuideImportJob::start()
{
    progressClock.start();
    if (!writer.begin()) {
        QTimer::singleShot(0, this, [this] { fail(storeFailureText()); });
        return;
    }
    startAddress();
}

void GuideImportJob::abort()
{
    // Set first, so that a late addressEnded() or fail() returns without reporting anything.
    stopped = true;
    if (download)
        download->abort();
    writer.stop();
}

void GuideImportJob::channel(const XmltvChannel& channel)
{
    matcher.addGuideChannel(channel.id, channel.displayNames);
}

void GuideImportJob::programme(const XmltvProgramme& programme)
{
    // The reader may still hand on programmes from the current piece after a failed write; they
    // are dropped until the decoder's sink returns false.
    if (storeFailed)
        return;
    // One guide channel can serve several catalog channels, each with its own shift: a start of
    // 1000 becomes 4600 for a shift of one hour. A missing stop time stays missing.
    for (const int channel : matcher.catalogChannelsOf(programme.channel)) {
        const qint64 shift = shiftSeconds[channel];
        const std::optional<qint64> stop = programme.stop ? std::optional(*programme.stop + shift) : std::nullopt;
        if (!sequencer.add(channel, programme.start + shift, stop, programme.title, programme.description)) {
            storeFailed = true;
            return;
        }
    }
}

void GuideImportJob::startAddress()
{
    if (nextAddress >= request.urls.size()) {
        complete();
        return;
    }
    const QUrl url = request.urls[nextAddress++];
    reader = std::make_unique<XmltvReader>(static_cast<XmltvReader::Handler&>(*this));
    // The sink also refuses after a failed write, which stops the download instead of fetching the
    // rest for nothing.
    decoder = std::make_unique<GuideDecoder>(
        GuideDecoder::defaultSizeLimit(), [this](QByteArrayView xml) { return reader->feed(xml) && !storeFailed; });
    GuideDownload::Handlers handlers {
        [this](QByteArrayView bytes) { return take(bytes); },
        [this](qint64 done, qint64 total) { reportProgress(done, total); },
        [this](bool succeeded, const QString& message) { addressEnded(succeeded, message); },
    };
    download = new GuideDownload(network, url, request.userAgent, request.secrets, std::move(handlers), this);
    download->start();
}

bool GuideImportJob::take(QByteArrayView bytes)
{
    return decoder->feed(bytes);
}

void GuideImportJob::addressEnded(bool succeeded, const QString& message)
{
    if (stopped)
        return;
    if (succeeded) {
        // The decoder goes first, because its finish() can still push bytes into the reader.
        succeeded = decoder->finish() && reader->finish();
    }
    // Checked after the finishing calls, as they too can lead to writes.
    if (storeFailed) {
        fail(storeFailureText());
        return;
    }
    if (succeeded) {
        ++deliveredAddresses;
    } else {
        // The download's own message wins. It is empty when take() refused the bytes; the decoder
        // then knows the reason, unless it was the reader that stopped it.
        lastFailure = !message.isEmpty()      ? message
            : !decoder->errorText().isEmpty() ? decoder->errorText()
                                              : reader->errorText();
    }
    // This runs inside the download's own callback, so the object must outlive the call, and the
    // next address starts from the event loop.
    download->deleteLater();
    download = nullptr;
    QTimer::singleShot(0, this, &GuideImportJob::startAddress);
}

void GuideImportJob::complete()
{
    // One delivered address is enough: with two of three failed, the guide is still published.
    if (deliveredAddresses == 0) {
        fail(lastFailure);
        return;
    }
    // The sequencer finishes before publish() because its output goes into the writer.
    if (!sequencer.finish() || !writer.publish()) {
        fail(storeFailureText());
        return;
    }
    if (netDebugEnabled())
        NetLogStream() << "[Guide]" << maskSecrets(request.sourceName, request.secrets) << "stored"
                       << writer.programmeCount() << "programmes";
    stopped = true;
    Q_EMIT finished(true, {});
}

void GuideImportJob::fail(const QString& message)
{
    if (stopped)
        return;
    // The message was built before this call, so it holds the writer's error as it was before
    // stop(). abort() also sets stopped, which keeps finished from being emitted twice.
    abort();
    Q_EMIT finished(false, message);
}

void GuideImportJob::reportProgress(qint64 done, qint64 total)
{
    // Reports less than 100 ms after the previous one are dropped, not delayed, so the last one
    // sent may fall short of the total.
    if (progressClock.elapsed() < progressIntervalMs)
        return;
    progressClock.restart();
    Q_EMIT progress(done, total);
}

QString GuideImportJob::storeFailureText() const
{
    return QCoreApplication::translate("GuideImportJob", "The guide could not be stored: %1").arg(writer.errorText());
}
