#include "providers/xtreamclient.h"

#include "core/deliverlater.h"
#include "core/netlog.h"
#include "providers/boundedreply.h"
#include "providers/requestheaders.h"
#include "providers/xtreammapping.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

void logRequest(const QUrl& url, const QString& userAgent, const QString& password)
{
    if (netDebugEnabled()) {
        NetLogStream() << "[Xtream] ->" << maskSecret(url.toString(), password)
                       << "user-agent:" << maskSecret(userAgent, password);
    }
}

void logFailure(const QNetworkReply* reply, const QString& failure, const QString& password)
{
    if (netDebugEnabled()) {
        NetLogStream() << "[Xtream] <- error:" << maskSecret(failure, password)
                       << "http status:" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    }
}

// Far more of the body than its preview, so that a secret across the preview's end is still found.
constexpr qsizetype previewSourceBytes = 64 * 1024;

QByteArray bodyStart(const BoundedReply::BodyPieces& pieces)
{
    QByteArray start;
    for (qsizetype i = 0; i < pieces.size() && start.size() < previewSourceBytes; ++i)
        start += pieces[i].left(previewSourceBytes - start.size());
    return start;
}

void logAnswer(const QNetworkReply* reply, const BoundedReply::BodyPieces& body, const QString& password)
{
    if (netDebugEnabled()) {
        NetLogStream() << "[Xtream] <-" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                       << maskedNetLogPreview(bodyStart(body), { password });
    }
}

// Qt 6.4 ends a chain of two or more redirects, and a redirect loop, without an error and with no
// answer of its own (status 100): only a success status is an answer. A URL of another scheme has
// no status at all.
bool hasAnswer(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError)
        return false;
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
}

// Why a finished request has no answer, in words for the user.
QString failureText(const QNetworkReply* reply)
{
    QString limitText
        = BoundedReply::crossedLimitText(reply, XtreamClient::tr("The server's answer is larger than %1"));
    if (!limitText.isEmpty())
        return limitText;
    if (reply->error() == QNetworkReply::NoError)
        return XtreamClient::tr("The server's redirections led to no answer");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.toInt() < 400) // a failure of the connection, whatever the status said
        return reply->errorString();
    return XtreamClient::tr("The server answered with status %1 (%2)")
        .arg(status.toString(), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
}

// The trace keeps the network stack's own text of a network failure, which also names the URL.
QString traceText(const QNetworkReply* reply, const QString& failure)
{
    const bool limited = BoundedReply::crossedLimit(reply) != BoundedReply::Limit::None;
    return limited || reply->error() == QNetworkReply::NoError ? failure : reply->errorString();
}

// The mapping gives no records both for an empty list and for an answer of another shape; only
// then is the body looked at again. Both run on the thread pool, since a large catalog's answer
// takes long enough to map to freeze the window; the callback runs on `context`'s thread, and not
// at all once `context` is gone.
template <typename Record, typename Map>
auto mappedAnswer(QObject* context, XtreamClient::ListCallback<Record> callback, Map map,
    bool (QJsonDocument::*expectedShape)() const, QString misfit)
{
    using Mapped = std::pair<QList<Record>, QString>;
    return [context, callback = std::move(callback), map, expectedShape, misfit](
               BoundedReply::BodyPieces pieces, const QString& failure) {
        if (!failure.isEmpty()) {
            callback({}, failure);
            return;
        }
        auto mapBody = [pieces = std::move(pieces), map, expectedShape, misfit]() mutable {
            const QByteArray body = BoundedReply::joined(std::exchange(pieces, {}));
            QList<Record> records = map(body);
            if (records.isEmpty() && !(QJsonDocument::fromJson(body).*expectedShape)())
                return Mapped({}, misfit);
            return Mapped(std::move(records), QString());
        };
        deliverLater(context, QtConcurrent::run(std::move(mapBody)),
            [callback](const Mapped& mapped) { callback(mapped.first, mapped.second); });
    };
}

QString notAListText()
{
    return XtreamClient::tr("The server's answer is not a list");
}

} // namespace

XtreamClient::XtreamClient(QObject* parent)
    : QObject(parent)
    , networkManager(new QNetworkAccessManager(this))
{
}

void XtreamClient::configure(const QString& server, const QString& user, const QString& secret, const QString& agent)
{
    serverUrl = server.endsWith(QLatin1Char('/')) ? server.chopped(1) : server;
    username = user;
    password = secret;
    userAgent = sourceUserAgent(agent);
    timeZone.clear();
    timeZoneKnown = false;
    transfers.clear();
}

// One multi-argument arg() substitutes all five values in one pass, so a "%" inside a value stays
// as it is.
QString XtreamClient::liveStreamUrl(const QString& streamId, const QString& extension) const
{
    return QStringLiteral("%1/live/%2/%3/%4.%5").arg(serverUrl, username, password, streamId, extension);
}

QString XtreamClient::movieStreamUrl(const QString& streamId, const QString& extension) const
{
    return QStringLiteral("%1/movie/%2/%3/%4.%5").arg(serverUrl, username, password, streamId, extension);
}

QString XtreamClient::episodeStreamUrl(const QString& episodeId, const QString& extension) const
{
    return QStringLiteral("%1/series/%2/%3/%4.%5").arg(serverUrl, username, password, episodeId, extension);
}

QUrl XtreamClient::guideUrl() const
{
    return accountUrl(QStringLiteral("/xmltv.php"));
}

QUrl XtreamClient::shortGuideUrl(const QString& streamId) const
{
    return requestUrl(QStringLiteral("get_short_epg"), QStringLiteral("stream_id=") + streamId);
}

QUrl XtreamClient::accountUrl(const QString& script) const
{
    QUrl url(serverUrl + script, QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("username"), literalQueryValue(username));
    query.addQueryItem(QStringLiteral("password"), literalQueryValue(password));
    url.setQuery(query);
    return url;
}

QUrl XtreamClient::requestUrl(const QString& action, const QString& extraParam) const
{
    QUrl url = accountUrl(QStringLiteral("/player_api.php"));
    QUrlQuery query(url);
    if (!action.isEmpty())
        query.addQueryItem(QStringLiteral("action"), action);
    const qsizetype equals = extraParam.indexOf(QLatin1Char('='));
    if (equals > 0)
        query.addQueryItem(extraParam.left(equals), extraParam.mid(equals + 1));
    url.setQuery(query);
    return url;
}

void XtreamClient::fetchBody(const QString& action, const QString& extraParam, BodyCallback callback)
{
    QNetworkRequest request(requestUrl(action, extraParam));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    setRequestHeaders(request, StreamHeaders { userAgent, QString() });
    logRequest(request.url(), userAgent, password);

    QNetworkReply* reply = networkManager->get(request);
    BoundedReply::attach(reply, BoundedReply::catalogAnswerMaxBytes());
    // Every redirect is followed, to other hosts and from HTTPS to HTTP too.
    connect(reply, &QNetworkReply::redirected, reply, &QNetworkReply::redirectAllowed);
    const quint64 number = ++requestsSent;
    transfers.insert(number, TransferProgress());
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this, number](qint64 received, qint64 total) { noteTransfer(number, received, total); });
    const std::function<BoundedReply::BodyPieces()> takeBody = BoundedReply::collectBody(reply);
    // The client is the context: when it is destroyed first, the handler is dropped with it.
    connect(
        reply, &QNetworkReply::finished, this, [reply, takeBody, secret = password, callback = std::move(callback)] {
            reply->deleteLater();
            if (!hasAnswer(reply)) {
                const QString failure = maskSecret(failureText(reply), secret);
                logFailure(reply, traceText(reply, failure), secret);
                callback({}, failure);
                return;
            }
            BoundedReply::BodyPieces body = takeBody();
            logAnswer(reply, body, secret);
            callback(std::move(body), QString());
        });
}

// A request of an account configured away meanwhile no longer counts.
void XtreamClient::noteTransfer(quint64 request, qint64 received, qint64 total)
{
    const auto found = transfers.find(request);
    if (found == transfers.end())
        return;
    *found = { received, total };
    const TransferProgress sum = summed(std::as_const(transfers));
    Q_EMIT transferProgress(sum.received, sum.total);
}

void XtreamClient::get(
    const QString& action, const QString& extraParam, std::function<void(QJsonDocument, bool)> callback)
{
    // The account's own short answers, read where they arrive.
    fetchBody(
        action, extraParam, [callback = std::move(callback)](BoundedReply::BodyPieces body, const QString& failure) {
            if (!failure.isEmpty()) {
                callback(QJsonDocument(), false);
                return;
            }
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(BoundedReply::joined(std::move(body)), &error);
            callback(document, error.error == QJsonParseError::NoError);
        });
}

void XtreamClient::testLogin(std::function<void(bool, const QString&)> callback)
{
    get(QString(), QString(), [callback = std::move(callback)](const QJsonDocument& document, bool parsed) {
        if (!parsed) {
            callback(false, tr("Could not reach server or invalid response"));
            return;
        }
        const QJsonObject userInfo = document.object().value(QLatin1String("user_info")).toObject();
        if (XtreamMapping::readStrictInteger(userInfo.value(QLatin1String("auth"))) == 1)
            callback(true, QString());
        else
            callback(false, tr("Authentication failed - check server URL, username, and password"));
    });
}

// A failed request leaves the zone unknown, so the next archive request asks again; the answer of
// an account configured away meanwhile is passed on but not kept.
void XtreamClient::fetchServerTimeZone(std::function<void(const QString&)> callback)
{
    const QString account = serverUrl + u'\n' + username;
    get(QString(), QString(),
        [this, account, callback = std::move(callback)](const QJsonDocument& document, bool parsed) {
            const QJsonObject serverInfo = document.object().value(QLatin1String("server_info")).toObject();
            const QString zone = serverInfo.value(QLatin1String("timezone")).toString();
            if (account == serverUrl + u'\n' + username) {
                timeZone = zone;
                timeZoneKnown = parsed;
            }
            callback(zone);
        });
}

void XtreamClient::fetchCategories(const QString& action, ListCallback<Category> callback)
{
    fetchBody(action, QString(),
        mappedAnswer(
            this, std::move(callback), XtreamMapping::categoriesFromJson, &QJsonDocument::isArray, notAListText()));
}

void XtreamClient::fetchEntries(
    const QString& action, const QString& categoryId, MediaType kind, ListCallback<MediaItem> callback)
{
    const QString extraParam = categoryId.isEmpty() ? QString() : QString(QStringLiteral("category_id=") + categoryId);
    const auto map = [kind](const QByteArray& body) { return XtreamMapping::entriesFromJson(body, kind); };
    fetchBody(
        action, extraParam, mappedAnswer(this, std::move(callback), map, &QJsonDocument::isArray, notAListText()));
}

void XtreamClient::fetchLiveCategories(ListCallback<Category> callback)
{
    fetchCategories(QStringLiteral("get_live_categories"), std::move(callback));
}

void XtreamClient::fetchVodCategories(ListCallback<Category> callback)
{
    fetchCategories(QStringLiteral("get_vod_categories"), std::move(callback));
}

void XtreamClient::fetchSeriesCategories(ListCallback<Category> callback)
{
    fetchCategories(QStringLiteral("get_series_categories"), std::move(callback));
}

void XtreamClient::fetchLiveStreams(const QString& categoryId, ListCallback<MediaItem> callback)
{
    fetchEntries(QStringLiteral("get_live_streams"), categoryId, MediaType::Live, std::move(callback));
}

void XtreamClient::fetchVodStreams(const QString& categoryId, ListCallback<MediaItem> callback)
{
    fetchEntries(QStringLiteral("get_vod_streams"), categoryId, MediaType::Movie, std::move(callback));
}

void XtreamClient::fetchSeries(const QString& categoryId, ListCallback<MediaItem> callback)
{
    fetchEntries(QStringLiteral("get_series"), categoryId, MediaType::Series, std::move(callback));
}

// A show without episodes is an object too; only an answer of another shape is a failure.
void XtreamClient::fetchSeriesEpisodes(const QString& seriesId, ListCallback<Episode> callback)
{
    fetchBody(QStringLiteral("get_series_info"), QStringLiteral("series_id=") + seriesId,
        mappedAnswer(this, std::move(callback), XtreamMapping::episodesFromJson, &QJsonDocument::isObject,
            XtreamClient::tr("The server's answer does not describe a show")));
}
