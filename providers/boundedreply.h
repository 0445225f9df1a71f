#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

class QNetworkReply;

// The limits a request to a server lives under, so that no server can keep one outstanding for
// ever or fill the memory: the headers of its answer must arrive within a deadline of the request,
// a transfer in which nothing arrives for a while is given up, and a body beyond a bound is not
// read on (an announced length beyond it ends the request at once). A reply that crosses a limit
// is aborted, and so finishes with OperationCanceledError; crossedLimit() tells which limit it was.
namespace BoundedReply {

enum class Limit { None, HeaderDeadline, TransferTimeout, Size };

// Bounds a reply that was just sent; `maxBytes` is the largest body it may have.
void attach(QNetworkReply* reply, qint64 maxBytes);

// A body as it arrived, piece by piece. Joining a large one copies all of it, so that is left to
// the thread that reads it next.
using BodyPieces = QList<QByteArray>;

// The whole body; each piece is let go once it is copied. A body of one piece is not copied.
QByteArray joined(BodyPieces pieces);

// Reads the body of a reply attached above a piece at a time while it arrives, so that neither a
// single read at its end nor a buffer that grows by copying holds up the reply's thread; what was
// read counts towards the bound. The function returned gives the body's pieces once the reply has
// finished, and is called once.
std::function<BodyPieces()> collectBody(QNetworkReply* reply);

// How much of the body has arrived so far, whether collectBody() has read it away or not.
qint64 bodyBytesArrived(const QNetworkReply* reply);

// The limit that ended a finished reply, or None when none did.
Limit crossedLimit(const QNetworkReply* reply);

// What the limit that ended a finished reply means, as a sentence without its final stop ("The
// server sent nothing for 30 seconds"); empty when it crossed none. `tooLargeText` words the size
// bound for the kind of answer, with %1 for the bound: "The playlist is larger than %1".
QString crossedLimitText(const QNetworkReply* reply, const QString& tooLargeText);

// The largest answer a catalog request reads (playlists, the account's lists, series information,
// the subscription service): "maxCatalogAnswerMiB" in the program's settings, 512 MiB when that is
// not set to a positive number. Large catalogs are measured in tens of mebibytes; the setting is
// there for the exception.
qint64 catalogAnswerMaxBytes();

// Replaces the two time limits of the replies attached from now on, so tests need not wait for
// the real ones; resetTimeLimitsForTesting() brings those back.
void setTimeLimitsForTesting(std::chrono::milliseconds headerDeadline, std::chrono::milliseconds transferTimeout);
void resetTimeLimitsForTesting();

} // namespace BoundedReply
