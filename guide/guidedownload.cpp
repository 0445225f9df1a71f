/*
 * Fetches one address, from the web or from a local file, and passes its bytes to the handlers in
 * pieces of at most 1 MiB. start() picks the path by scheme; both paths add to received, call data
 * and then progress. Success and failure meet in end(), which stops everything through abort() and
 * then calls ended. The done flag makes that happen at most once and turns late events into
 * no-ops. The stall timer guards only the web path.
 */
#include "guide/guidedownload.h"

#include "core/netlog.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <atomic>

using namespace std::chrono_literals;

namespace {

// Atomic because tests set it from outside the worker thread. A running timer keeps its interval;
// the new value counts from the next start of the timer.
std::atomic<qint64> stallMilliseconds { 30000 };

constexpr qint64 pieceSize = 1024 * 1024;
// What Qt may buffer ahead of the reader when the store is slower than the network.
constexpr qint64 replyBufferSize = 4 * 1024 * 1024;
constexpr int redirectLimit = 10;

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace

// The member secrets also takes what urlCredentials() finds in the address, since start() traces
// the whole URL.
GuideDownload::GuideDownload(QNetworkAccessManager& network, const QUrl& url, const QString& userAgent,
    const QStringList& secrets, Handlers handlers, QObject* parent)
    : QObject(parent)
    , network(network)
    , url(url)
    , userAgent(userAgent)
    , secrets(secrets + urlCredentials(url.toString()))
    , handlers(std::move(handlers))
    , stallTimer(this)
{
    stallTimer.setSingleShot(true);
    connect(&stallTimer, &QTimer::timeout, this, [this] {
        // The cast drops fractions: 30000 ms reads as 30 seconds, 500 ms as 0.
        fail(tr("The guide download stalled: nothing arrived for %1 seconds.")
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(stallLimit()).count()));
    });
}

GuideDownload::~GuideDownload()
{
    abort();
}

std::chrono::milliseconds GuideDownload::stallLimit()
{
    return std::chrono::milliseconds(stallMilliseconds.load());
}

void GuideDownload::setStallLimitForTesting(std::chrono::milliseconds limit)
{
    stallMilliseconds.store(limit.count());
}

void GuideDownload::start()
{
    trace(QStringLiteral("-> ") + url.toString());
    if (url.isLocalFile())
        startFile();
    else if (isWebScheme(url))
        startWeb();
    else
        QTimer::singleShot(0, this, [this] { fail(tr("The guide address is neither http, https nor a file.")); });
}

void GuideDownload::abort()
{
    // The reply is disconnected before it is aborted, because QNetworkReply::abort() emits
    // finished() and would lead back into replyFinished(). It is deleted later, since this may run
    // inside one of its own signals. A second call, as from the destructor after end(), does no
    // harm.
    done = true;
    stallTimer.stop();
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    file.close();
}

void GuideDownload::startWeb()
{
    QNetworkRequest request(url);
    // With this policy Qt holds each redirect until redirectAllowed() is emitted, which gives the
    // handler below the chance to check the scheme first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(redirectLimit);
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    reply = network.get(request);
    reply->setReadBufferSize(replyBufferSize);
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (!isWebScheme(target)) {
            fail(redirectFailureText());
            return;
        }
        trace(QStringLiteral("redirected to ") + target.toString());
        Q_EMIT reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::readyRead, this, &GuideDownload::readReply);
    connect(reply, &QNetworkReply::finished, this, &GuideDownload::replyFinished);
    // Started before anything has arrived, so connecting and waiting for the first byte count
    // towards the limit too.
    stallTimer.start(stallLimit());
}

void GuideDownload::startFile()
{
    const QFileInfo info(url.toLocalFile());
    file.setFileName(info.filePath());
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        QTimer::singleShot(0, this, [this] { fail(tr("The guide file cannot be read or is not a regular file.")); });
        return;
    }
    QTimer::singleShot(0, this, &GuideDownload::readFilePiece);
}

void GuideDownload::readFilePiece()
{
    // The previous piece posted this call, and abort() may have run in between.
    if (done)
        return;
    const QByteArray piece = file.read(pieceSize);
    // An empty read means either the end of the file or an error; only file.error() tells them
    // apart.
    if (piece.isEmpty()) {
        if (file.error() != QFileDevice::NoError)
            fail(tr("The guide file cannot be read or is not a regular file."));
        else
            end(true, {});
        return;
    }
    received += piece.size();
    if (!handlers.data(piece)) {
        end(false, {});
        return;
    }
    handlers.progress(received, file.size());
    QTimer::singleShot(0, this, &GuideDownload::readFilePiece);
}

void GuideDownload::readReply()
{
    // Each arrival restarts the full interval, so the limit is on silence and not on the length of
    // the download.
    stallTimer.start(stallLimit());
    // An error page is no guide; the failure is reported when the reply ends.
    if (reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) {
        // The body is thrown away rather than left unread, as a full read buffer would hold up the
        // transfer and delay finished().
        reply->skip(reply->bytesAvailable());
        return;
    }
    // done and reply are tested before every piece because the data handler may have stopped the
    // download.
    while (!done && reply && reply->bytesAvailable() > 0) {
        const QByteArray piece = reply->read(pieceSize);
        received += piece.size();
        if (!handlers.data(piece)) {
            end(false, {});
            return;
        }
    }
    if (done || !reply)
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    handlers.progress(received, length.isValid() ? length.toLongLong() : -1);
}

void GuideDownload::replyFinished()
{
    if (done || !reply)
        return;
    // Bytes may still be buffered when the reply finishes. Handing them over can itself end the
    // download, hence the second look at done.
    readReply();
    if (done)
        return;
    // Qt refuses a redirect to another scheme itself, before asking.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A relative Location such as "/b.xml" takes over the scheme of the address. With no Location
    // the target is the address itself, so the failure gets the general message below.
    const QUrl target = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    if (reply->error() != QNetworkReply::NoError && status >= 300 && status < 400 && !isWebScheme(target)) {
        fail(redirectFailureText());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Qt's error text can quote the address, so it is masked before it reaches the user.
        fail(tr("The guide could not be downloaded: %1").arg(maskSecrets(reply->errorString(), secrets)));
        return;
    }
    end(true, {});
}

QString GuideDownload::redirectFailureText()
{
    return tr("The guide address redirects to an address that is neither http nor https.");
}

void GuideDownload::fail(const QString& message)
{
    if (done)
        return;
    trace(QStringLiteral("error: ") + message);
    end(false, message);
}

void GuideDownload::end(bool succeeded, const QString& message)
{
    if (done)
        return;
    // abort() sets done before the handler runs, so nothing the handler calls can report a second
    // ending. The handler comes last because it may dispose of this object.
    abort();
    if (succeeded)
        trace(QStringLiteral("<- %1 bytes").arg(received));
    handlers.ended(succeeded, message);
}

void GuideDownload::trace(const QString& line) const
{
    if (netDebugEnabled())
        NetLogStream() << "[Guide]" << maskSecrets(line, secrets);
}
