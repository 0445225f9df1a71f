#include "providers/boundedreply.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>

#include <limits>
#include <memory>
#include <utility>

namespace {

using namespace std::chrono_literals;
using BoundedReply::Limit;

constexpr std::chrono::milliseconds realHeaderDeadline = 30s;
constexpr std::chrono::milliseconds realTransferTimeout = 30s;
constexpr qint64 defaultCatalogAnswerMiB = 512;
constexpr qint64 bytesPerMiB = qint64(1024) * 1024;
constexpr QLatin1StringView catalogAnswerKey("maxCatalogAnswerMiB");
// Where a reply notes its size bound and the limit it was aborted for.
constexpr char maxBytesProperty[] = "mirovoMaxBytes";
constexpr char crossedLimitProperty[] = "mirovoCrossedLimit";
// What collectBody() has read away from the reply.
constexpr char collectedBytesProperty[] = "mirovoCollectedBytes";

// The network thread hands a collected body over in pieces of about this size, instead of all it
// received while the GUI thread was busy elsewhere, in one piece that takes long to copy.
constexpr qint64 collectedPieceBytes = qint64(2) * 1024 * 1024;

std::chrono::milliseconds headerDeadline = realHeaderDeadline;
std::chrono::milliseconds transferTimeout = realTransferTimeout;

void cutOff(QNetworkReply* reply, Limit limit)
{
    if (reply->isFinished())
        return;
    reply->setProperty(crossedLimitProperty, int(limit));
    reply->abort();
}

// What the reply holds counts as well as what arrived: the network stack may have decompressed
// the body to more.
bool beyondBound(const QNetworkReply* reply, qint64 received, qint64 maxBytes)
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    return received > maxBytes || BoundedReply::bodyBytesArrived(reply) > maxBytes
        || (announced.isValid() && announced.toLongLong() > maxBytes);
}

QString secondsText(std::chrono::milliseconds length)
{
    const double seconds = std::chrono::duration<double>(length).count();
    return QString::number(seconds) + (seconds == 1.0 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / bytesPerMiB);
}

} // namespace

namespace BoundedReply {

void attach(QNetworkReply* reply, qint64 maxBytes)
{
    reply->setProperty(maxBytesProperty, maxBytes);
    // The timers are the reply's children: they end with it, and never fire after it finished.
    auto* headers = new QTimer(reply);
    auto* idle = new QTimer(reply);
    for (QTimer* timer : { headers, idle }) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    // Started first, the header deadline wins when both limits are equal and nothing has come:
    // slow headers and silence cannot be told apart before the headers are complete.
    headers->start(headerDeadline);
    idle->start(transferTimeout);
    QObject::connect(headers, &QTimer::timeout, reply, [reply] { cutOff(reply, Limit::HeaderDeadline); });
    QObject::connect(idle, &QTimer::timeout, reply, [reply] { cutOff(reply, Limit::TransferTimeout); });

    const auto arrived = [reply, idle, maxBytes](qint64 received) {
        if (beyondBound(reply, received, maxBytes)) {
            cutOff(reply, Limit::Size);
            return;
        }
        idle->start();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, [headers, arrived] {
        headers->stop();
        arrived(0);
    });
    // Every answer of a redirect chain gets a deadline of its own.
    QObject::connect(reply, &QNetworkReply::redirected, idle, [headers, idle] {
        headers->start();
        idle->start();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, idle, [arrived] { arrived(0); });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, idle, [arrived](qint64 received, qint64) { arrived(received); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, [idle] { idle->start(); });
    QObject::connect(reply, &QNetworkReply::finished, idle, [headers, idle] {
        headers->stop();
        idle->stop();
    });
}

QByteArray joined(BodyPieces pieces)
{
    if (pieces.size() == 1)
        return std::exchange(pieces.first(), QByteArray());
    qsizetype size = 0;
    for (const QByteArray& piece : std::as_const(pieces))
        size += piece.size();
    QByteArray body;
    body.reserve(size);
    for (QByteArray& piece : pieces)
        body.append(std::exchange(piece, QByteArray()));
    return body;
}

std::function<BodyPieces()> collectBody(QNetworkReply* reply)
{
    struct Collected {
        BodyPieces pieces;
        qint64 bytes = 0;
        void take(QNetworkReply* from)
        {
            QByteArray piece = from->readAll();
            bytes += piece.size();
            if (!piece.isEmpty())
                pieces.append(std::move(piece));
            from->setProperty(collectedBytesProperty, bytes);
        }
    };
    auto collected = std::make_shared<Collected>();
    reply->setReadBufferSize(collectedPieceBytes);
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, collected] { collected->take(reply); });
    return [reply, collected] {
        collected->take(reply);
        return std::exchange(collected->pieces, BodyPieces());
    };
}

qint64 bodyBytesArrived(const QNetworkReply* reply)
{
    return reply->bytesAvailable() + reply->property(collectedBytesProperty).toLongLong();
}

Limit crossedLimit(const QNetworkReply* reply)
{
    const QVariant limit = reply->property(crossedLimitProperty);
    return limit.isValid() ? Limit(limit.toInt()) : Limit::None;
}

QString crossedLimitText(const QNetworkReply* reply, const QString& tooLargeText)
{
    switch (crossedLimit(reply)) {
    case Limit::None:
        return QString();
    case Limit::HeaderDeadline:
        return QCoreApplication::translate(
            "BoundedReply", "The server did not send the headers of its answer within %1")
            .arg(secondsText(headerDeadline));
    case Limit::TransferTimeout:
        return QCoreApplication::translate("BoundedReply", "The server sent nothing for %1")
            .arg(secondsText(transferTimeout));
    case Limit::Size:
        return tooLargeText.arg(sizeText(reply->property(maxBytesProperty).toLongLong()));
    }
    return QString();
}

qint64 catalogAnswerMaxBytes()
{
    const QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    bool isNumber = false;
    const qint64 mebibytes = settings.value(catalogAnswerKey).toLongLong(&isNumber);
    // Beyond this the product would not fit in 64 bits; no answer comes near it anyway.
    constexpr qint64 largestMiB = std::numeric_limits<qint64>::max() / bytesPerMiB;
    if (!isNumber || mebibytes <= 0 || mebibytes > largestMiB)
        return defaultCatalogAnswerMiB * bytesPerMiB;
    return mebibytes * bytesPerMiB;
}

void setTimeLimitsForTesting(std::chrono::milliseconds header, std::chrono::milliseconds transfer)
{
    headerDeadline = header;
    transferTimeout = transfer;
}

void resetTimeLimitsForTesting()
{
    setTimeLimitsForTesting(realHeaderDeadline, realTransferTimeout);
}

} // namespace BoundedReply
