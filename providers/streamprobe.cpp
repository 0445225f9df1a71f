/*
 * Asks a stream's server for one byte with a GET and turns the outcome into a StreamProbeAnswer,
 * which can then be worded for the user. probeStream starts the request and ties three events to
 * it: new metadata, the end of the reply and a deadline. Each builds an answer and passes it to
 * answerOnce, which traces the first one, ends the transfer and queues the caller's callback. The
 * events share one ProbeState, kept alive by the reply's connections. streamProbeSentence works on
 * a finished answer alone and needs no network.
 */
#include "providers/streamprobe.h"

#include "core/netlog.h"
#include "providers/requestheaders.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

constexpr int firstErrorStatus = 400;
constexpr int forbiddenStatus = 403;
// A reason phrase is a few words; anything longer is cut, whatever the server meant by it.
constexpr qsizetype maxReasonPhraseLength = 80;

// HTTP/2 answers carry no reason phrase, and some servers send none either.
QString standardReasonPhrase(int status)
{
    // Built once, on the first call. 403 needs no entry: streamProbeSentence returns its own
    // sentence for it before statusText is called.
    static const QHash<int, QString> phrases {
        { 400, QStringLiteral("Bad Request") },
        { 401, QStringLiteral("Unauthorized") },
        { 402, QStringLiteral("Payment Required") },
        { 404, QStringLiteral("Not Found") },
        { 405, QStringLiteral("Method Not Allowed") },
        { 407, QStringLiteral("Proxy Authentication Required") },
        { 408, QStringLiteral("Request Timeout") },
        { 410, QStringLiteral("Gone") },
        { 416, QStringLiteral("Range Not Satisfiable") },
        { 429, QStringLiteral("Too Many Requests") },
        { 451, QStringLiteral("Unavailable For Legal Reasons") },
        { 500, QStringLiteral("Internal Server Error") },
        { 502, QStringLiteral("Bad Gateway") },
        { 503, QStringLiteral("Service Unavailable") },
        { 504, QStringLiteral("Gateway Timeout") },
    };
    // A status that is not listed gives an empty string, which statusText takes as "no phrase".
    return phrases.value(status);
}

// The server's words, as one short line of printable characters.
QString cleanReasonPhrase(const QString& phrase)
{
    QString clean;
    // Unprintable characters become spaces instead of vanishing, so that the words around them
    // stay apart: "Not", a line break and "Found" end as "Not Found".
    for (const QChar character : phrase)
        clean += character.isPrint() ? character : QLatin1Char(' ');
    // Runs of spaces collapse before the cut, so padding uses up none of the allowed length; the
    // last trim drops a space the cut may leave at the end.
    return clean.simplified().left(maxReasonPhraseLength).trimmed();
}

QString statusText(const StreamProbeAnswer& answer)
{
    QString phrase = cleanReasonPhrase(answer.reasonPhrase);
    if (phrase.isEmpty())
        phrase = standardReasonPhrase(answer.status);
    // Without a phrase from either source the number stands alone: a wordless 404 gives "404 Not
    // Found", a wordless 599 just "599".
    return phrase.isEmpty() ? QString::number(answer.status) : QString::number(answer.status) + u' ' + phrase;
}

QNetworkRequest requestFor(const StreamProbeRequest& probe)
{
    QNetworkRequest request { QUrl(probe.url) };
    // Both ends of the range count, so 0-0 is one byte. A server that ignores the header answers
    // 200 and starts on the whole body, which the abort in answerOnce cuts short.
    request.setRawHeader(QByteArrayLiteral("Range"), QByteArrayLiteral("bytes=0-0"));
    setRequestHeaders(request, probe.headers);
    return request;
}

// Redirects are followed by the network layer; their own answers are no verdict yet.
bool hasFinalStatus(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 302 keeps the probe waiting for the redirect's target, while a 206 or a 404 settles it at
    // once. If the reply ends on a 3xx after all, the finished handler reports that status.
    return status.isValid() && (status.toInt() < 300 || status.toInt() >= 400);
}

StreamProbeAnswer statusAnswer(const QNetworkReply* reply)
{
    return StreamProbeAnswer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), QString() };
}

StreamProbeAnswer finishedAnswer(const QNetworkReply* reply, const QStringList& secrets)
{
    // Qt reports a 404 as a reply error too, so the status is looked at first; the error text
    // serves only when no HTTP answer came, as with a refused connection.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return statusAnswer(reply);
    return StreamProbeAnswer { 0, QString(), maskSecrets(reply->errorString(), secrets) };
}

StreamProbeAnswer timedOutAnswer()
{
    return StreamProbeAnswer { 0, QString(), QCoreApplication::translate("StreamProbe", "it did not answer in time") };
}

void traceAnswer(const QString& url, const StreamProbeAnswer& answer, const QStringList& secrets)
{
    if (!netDebugEnabled())
        return;
    if (answer.status != 0)
        NetLogStream() << "[Probe]" << maskSecrets(url, secrets) << "<-" << answer.status;
    else
        NetLogStream() << "[Probe]" << maskSecrets(url, secrets) << "<- error:" << answer.failure;
}

// Shared by the reply's three ways to end: the first one answers, the others find it done.
struct ProbeState {
    // Turns null when the context is destroyed, which tells answerOnce that nobody waits for the
    // answer any more.
    QPointer<QObject> context;
    std::function<void(const StreamProbeAnswer&)> done;
    QString url;
    QStringList secrets;
    bool answered = false;
};

void answerOnce(const std::shared_ptr<ProbeState>& state, QNetworkReply* reply, const StreamProbeAnswer& answer)
{
    // Sets the flag and tests its former value in one step. The flag must be set before the abort
    // below runs, because that abort makes an unfinished reply emit finished, which leads back
    // here.
    if (std::exchange(state->answered, true))
        return;
    traceAnswer(state->url, answer, state->secrets);
    // Nothing of the body is wanted; a live stream would send it for ever. Queued: the network
    // layer is still inside its own report of the status, which an abort there would disturb.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    // Checked only after the abort is queued: the transfer has to end even when the caller is
    // gone. If the context dies later, Qt drops the call queued to it.
    if (state->context == nullptr)
        return;
    // Queued, so that whatever `done` does (a modal dialog, say) runs outside the reply's signals.
    QMetaObject::invokeMethod(
        state->context, [done = state->done, answer] { done(answer); }, Qt::QueuedConnection);
}

} // namespace

QString streamProbeSentence(const StreamProbeAnswer& answer)
{
    // Has to precede the general error test, which would catch 403 as well.
    if (answer.status == forbiddenStatus)
        return QCoreApplication::translate(
            "StreamProbe", "The server refused access (403): it may want another user agent.");
    if (answer.status >= firstErrorStatus)
        return QCoreApplication::translate("StreamProbe", "The server answered %1.").arg(statusText(answer));
    if (answer.status == 0 && !answer.failure.isEmpty()) {
        QString reason = answer.failure.trimmed();
        // The sentence brings its own full stop, so "Connection refused." loses its last character
        // here and does not end in two.
        if (reason.endsWith(u'.'))
            reason.chop(1);
        return QCoreApplication::translate("StreamProbe", "The server could not be reached: %1.").arg(reason);
    }
    // Reached by a 206, for example, and also by a 3xx or by a status of 0 without a failure text.
    return QString();
}

bool isProbeableStream(const QString& url)
{
    // An address without a scheme yields an empty string here and is turned down.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void probeStream(QNetworkAccessManager* manager, const StreamProbeRequest& request, QObject* context,
    std::function<void(const StreamProbeAnswer&)> done, std::chrono::milliseconds timeLimit)
{
    auto state = std::make_shared<ProbeState>();
    state->context = context;
    state->done = std::move(done);
    state->url = request.url;
    // The list is completed before the first trace line, since that line, traceAnswer and
    // finishedAnswer all mask with it.
    state->secrets = request.secrets + urlCredentials(request.url);
    if (netDebugEnabled()) {
        NetLogStream line;
        line << "[Probe] ->" << maskSecrets(request.url, state->secrets);
        if (!request.headers.userAgent.isEmpty())
            line << "user-agent:" << request.headers.userAgent;
    }

    QNetworkReply* reply = manager->get(requestFor(request));
    // Keeps the reply from buffering more than one byte of the body until the abort takes effect.
    // A size of 0 would mean no limit.
    reply->setReadBufferSize(1);
    // The reply owns the timer, so it cannot fire once the reply is deleted.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [state, reply] { answerOnce(state, reply, timedOutAnswer()); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state, reply] {
        if (hasFinalStatus(reply))
            answerOnce(state, reply, statusAnswer(reply));
    });
    // Also runs after the abort that follows an early answer or a timeout. answerOnce then returns
    // at once, and deleteLater here frees the reply, whichever event came first.
    QObject::connect(reply, &QNetworkReply::finished, reply, [state, reply] {
        answerOnce(state, reply, finishedAnswer(reply, state->secrets));
        reply->deleteLater();
    });
    deadline->start(timeLimit);
}
