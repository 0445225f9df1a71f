#include "providers/xtreamclient.h"

#include "core/netlog.h"
#include "providers/xtreammapping.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {

void logRequest(const QUrl& url, const QString& password)
{
    if (netDebugEnabled())
        NetLogStream() << "[Xtream] ->" << maskSecret(url.toString(), password);
}

void logFailure(const QNetworkReply* reply, const QString& password)
{
    if (netDebugEnabled()) {
        NetLogStream() << "[Xtream] <- error:" << maskSecret(reply->errorString(), password)
                       << "http status:" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    }
}

void logAnswer(const QNetworkReply* reply, const QByteArray& body, const QString& password)
{
    if (netDebugEnabled()) {
        NetLogStream() << "[Xtream] <-" << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)
                       << maskedNetLogPreview(body, { password });
    }
}

} // namespace

XtreamClient::XtreamClient(QObject* parent)
    : QObject(parent)
    , networkManager(new QNetworkAccessManager(this))
{
}

void XtreamClient::configure(const QString& server, const QString& user, const QString& secret)
{
    serverUrl = server.endsWith(QLatin1Char('/')) ? server.chopped(1) : server;
    username = user;
    password = secret;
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

QUrl XtreamClient::requestUrl(const QString& action, const QString& extraParam) const
{
    QUrl url(serverUrl + QStringLiteral("/player_api.php"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("username"), literalQueryValue(username));
    query.addQueryItem(QStringLiteral("password"), literalQueryValue(password));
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
    logRequest(request.url(), password);

    QNetworkReply* reply = networkManager->get(request);
    // Every redirect is followed, to other hosts and from HTTPS to HTTP too.
    connect(reply, &QNetworkReply::redirected, reply, &QNetworkReply::redirectAllowed);
    // The client is the context: when it is destroyed first, the handler is dropped with it.
    connect(reply, &QNetworkReply::finished, this, [reply, secret = password, callback = std::move(callback)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            logFailure(reply, secret);
            callback(QByteArray(), false);
            return;
        }
        const QByteArray body = reply->readAll();
        logAnswer(reply, body, secret);
        callback(body, true);
    });
}

void XtreamClient::get(
    const QString& action, const QString& extraParam, std::function<void(QJsonDocument, bool)> callback)
{
    fetchBody(action, extraParam, [callback = std::move(callback)](const QByteArray& body, bool received) {
        if (!received) {
            callback(QJsonDocument(), false);
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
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

void XtreamClient::fetchCategories(const QString& action, std::function<void(QList<Category>)> callback)
{
    fetchBody(action, QString(), [callback = std::move(callback)](const QByteArray& body, bool received) {
        callback(received ? XtreamMapping::categoriesFromJson(body) : QList<Category>());
    });
}

void XtreamClient::fetchEntries(
    const QString& action, const QString& categoryId, MediaType kind, std::function<void(QList<MediaItem>)> callback)
{
    const QString extraParam = categoryId.isEmpty() ? QString() : QString(QStringLiteral("category_id=") + categoryId);
    fetchBody(action, extraParam, [kind, callback = std::move(callback)](const QByteArray& body, bool received) {
        callback(received ? XtreamMapping::entriesFromJson(body, kind) : QList<MediaItem>());
    });
}

void XtreamClient::fetchLiveCategories(std::function<void(QList<Category>)> callback)
{
    fetchCategories(QStringLiteral("get_live_categories"), std::move(callback));
}

void XtreamClient::fetchVodCategories(std::function<void(QList<Category>)> callback)
{
    fetchCategories(QStringLiteral("get_vod_categories"), std::move(callback));
}

void XtreamClient::fetchSeriesCategories(std::function<void(QList<Category>)> callback)
{
    fetchCategories(QStringLiteral("get_series_categories"), std::move(callback));
}

void XtreamClient::fetchLiveStreams(const QString& categoryId, std::function<void(QList<MediaItem>)> callback)
{
    fetchEntries(QStringLiteral("get_live_streams"), categoryId, MediaType::Live, std::move(callback));
}

void XtreamClient::fetchVodStreams(const QString& categoryId, std::function<void(QList<MediaItem>)> callback)
{
    fetchEntries(QStringLiteral("get_vod_streams"), categoryId, MediaType::Movie, std::move(callback));
}

void XtreamClient::fetchSeries(const QString& categoryId, std::function<void(QList<MediaItem>)> callback)
{
    fetchEntries(QStringLiteral("get_series"), categoryId, MediaType::Series, std::move(callback));
}

void XtreamClient::fetchSeriesEpisodes(const QString& seriesId, std::function<void(QList<Episode>)> callback)
{
    fetchBody(QStringLiteral("get_series_info"), QStringLiteral("series_id=") + seriesId,
        [callback = std::move(callback)](const QByteArray& body, bool received) {
            callback(received ? XtreamMapping::episodesFromJson(body) : QList<Episode>());
        });
}
