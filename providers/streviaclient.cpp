/*
 * Posts a subscription key to the service and hands the account data, or a message for the user,
 * to a callback. resolve checks the address, builds the request and starts it; when the reply
 * finishes, finishReply reads it through readStreviaAnswer and calls back. The log functions write
 * only while network tracing is on, and mask the key and the returned password.
 */
#include "providers/streviaclient.h"

#include "core/netlog.h"
#include "providers/boundedreply.h"
#include "providers/requestheaders.h"
#include "providers/streviaanswer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

// The subscription service, unless the user's settings name another one under kBaseUrlKey.
constexpr QLatin1StringView kDefaultStreviaBaseUrl("https://api.strevia.app");
constexpr QLatin1StringView kBaseUrlKey("streviaBaseUrl");
constexpr QLatin1StringView kCredentialsPath("/api/v1/subscription/credentials");

using Callback = std::function<void(bool, const StreviaClient::Credentials&, const QString&)>;

QString configuredBaseUrl()
{
    // Read anew for each resolve, so a changed setting applies to the next request. The default
    // stands in only for an absent key: a stored empty text stays empty, and resolve then refuses
    // it for lack of a scheme.
    const QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    return settings.value(kBaseUrlKey, QString(kDefaultStreviaBaseUrl)).toString();
}

void logRequest(const QUrl& url, const QByteArray& body, const QString& subscriptionKey)
{
    if (!netDebugEnabled())
        return;
    NetLogStream() << "[Strevia] ->" << url.toString()
                   << maskSecrets(QString::fromUtf8(body), streviaSecretForms(subscriptionKey));
}

void logError(QNetworkReply* reply, const QString& reason, const QString& subscriptionKey)
{
    if (!netDebugEnabled())
        return;
    NetLogStream() << "[Strevia] <- error:" << maskSecrets(reason, streviaSecretForms(subscriptionKey))
                   << "http status:" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
}

// What ended a reply without an answer: the network stack's own text, or the limit it crossed.
QString failureReason(const QNetworkReply* reply)
{
    // Empty when no limit was crossed, in which case the network stack's own text is used.
    const QString limitText = BoundedReply::crossedLimitText(
        reply, StreviaClient::tr("The subscription service's answer is larger than %1"));
    return limitText.isEmpty() ? reply->errorString() : limitText;
}

void logAnswer(
    QNetworkReply* reply, const QByteArray& body, const QString& subscriptionKey, const QString& dataPassword)
{
    if (!netDebugEnabled())
        return;
    // The answer may repeat the key and may hold the account's password, so the forms of both are
    // masked.
    const QStringList secrets = streviaSecretForms(subscriptionKey) + streviaSecretForms(dataPassword);
    NetLogStream() << "[Strevia] <-" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                   << maskedNetLogPreview(body, secrets);
}

void finishReply(QNetworkReply* reply, const QString& subscriptionKey, const Callback& callback)
{
    // Placed ahead of the early return so that both paths free the reply. The deletion waits for
    // the event loop, so the reply can still be read below.
    reply->deleteLater();
    // Qt counts an HTTP status such as 401 as an error too, so the body of such an answer is not
    // read and the user gets the network stack's text.
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = failureReason(reply);
        logError(reply, reason, subscriptionKey);
        // A time limit is a failure to reach the service like any other; an answer too large is not.
        const bool tooLarge = BoundedReply::crossedLimit(reply) == BoundedReply::Limit::Size;
        callback(false, {}, tooLarge ? reason : StreviaClient::tr("Could not reach server: %1").arg(reason));
        return;
    }
    const QByteArray body = reply->readAll();
    // Parsed before it is logged, because the password that logAnswer must mask is known only from
    // the parsed answer.
    const StreviaAnswer answer = readStreviaAnswer(body);
    logAnswer(reply, body, subscriptionKey, answer.dataPassword);
    callback(answer.ok, answer.credentials, answer.error);
}

} // namespace

StreviaClient::StreviaClient(QObject* parent)
    : QObject(parent)
    , networkManager(new QNetworkAccessManager(this))
{
}

void StreviaClient::resolve(const QString& subscriptionKey, const QString& userAgent, Callback callback)
{
    const QString base = configuredBaseUrl();
    // QUrl lowers the case of the scheme, so a base written with "HTTPS" passes the check below.
    const QUrl url(base + kCredentialsPath);
    // The key is a credential: it never leaves the machine unencrypted.
    if (url.scheme() != QLatin1StringView("https")) {
        const QString message = tr("Refusing to send the subscription key over an insecure connection: %1").arg(base);
        // Deferred to the event loop so that the callback never runs inside resolve, just as with
        // a real reply. With the client as context, the call is dropped if the client is destroyed
        // first.
        QTimer::singleShot(0, this, [callback = std::move(callback), message] { callback(false, {}, message); });
        return;
    }

    const QByteArray body = streviaRequestBody(subscriptionKey);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The empty referrer means that no Referer header is sent.
    setRequestHeaders(request, StreamHeaders { userAgent, QString() });
    logRequest(url, body, subscriptionKey);
    QNetworkReply* reply = networkManager->post(request, body);
    // Attached before control returns to the event loop, so the limits hold from the first byte;
    // finishReply later asks BoundedReply which one was crossed.
    BoundedReply::attach(reply, BoundedReply::catalogAnswerMaxBytes());
    // The client as context: once it is gone, so is its manager with the reply, and the handler
    // never runs.
    connect(reply, &QNetworkReply::finished, this,
        [reply, subscriptionKey, callback = std::move(callback)] { finishReply(reply, subscriptionKey, callback); });
}
