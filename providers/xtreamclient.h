#pragma once

#include "core/records.h"
#include "core/streamheaders.h"
#include "core/transferprogress.h"
#include "providers/boundedreply.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// Client of an Xtream Codes player API ("/player_api.php"). Every callback runs exactly once, later,
// on the GUI thread, and never after the client is gone: its manager, and with it every reply still
// running, ends with the client.
class XtreamClient : public QObject {
    Q_OBJECT

public:
    explicit XtreamClient(QObject* parent = nullptr);

    // An empty user agent stands for the program's default.
    void configure(const QString& serverUrl, const QString& username, const QString& password,
        const QString& userAgent = QString());

    QString liveStreamUrl(const QString& streamId, const QString& extension) const;
    QString movieStreamUrl(const QString& streamId, const QString& extension) const;
    QString episodeStreamUrl(const QString& episodeId, const QString& extension) const;
    // The account's whole guide (XMLTV) and the short guide of one live stream.
    QUrl guideUrl() const;
    QUrl shortGuideUrl(const QString& streamId) const;

    void get(const QString& action, const QString& extraParam, std::function<void(QJsonDocument, bool)> callback);
    void testLogin(std::function<void(bool, const QString&)> callback);
    // The panel's time zone (the login answer's server_info.timezone), asked once per configured
    // account; the callback gets it, empty when the panel names none or could not be asked.
    void fetchServerTimeZone(std::function<void(const QString&)> callback);
    bool serverTimeZoneKnown() const { return timeZoneKnown; }
    QString serverTimeZone() const { return timeZone; }

    // The catalog operations call back with the records and an empty text, or with no records and
    // what went wrong, in words for the user: a network failure, a limit of BoundedReply, an error
    // status, or an answer that is not what the action gives.
    template <typename Record> using ListCallback = std::function<void(QList<Record>, const QString& failure)>;
    void fetchLiveCategories(ListCallback<Category> callback);
    void fetchVodCategories(ListCallback<Category> callback);
    void fetchSeriesCategories(ListCallback<Category> callback);
    void fetchLiveStreams(const QString& categoryId, ListCallback<MediaItem> callback);
    void fetchVodStreams(const QString& categoryId, ListCallback<MediaItem> callback);
    void fetchSeries(const QString& categoryId, ListCallback<MediaItem> callback);
    void fetchSeriesEpisodes(const QString& seriesId, ListCallback<Episode> callback);

Q_SIGNALS:
    // What the requests sent since the last configure() have received, summed, and of how much;
    // the total is negative while one of them has not announced its length.
    void transferProgress(qint64 received, qint64 total);

private:
    // The raw answer body as it arrived and an empty text, or (empty, what went wrong). The catalog
    // operations join and map bodies off the GUI thread, without building a QJsonDocument.
    using BodyCallback = std::function<void(BoundedReply::BodyPieces, const QString& failure)>;
    void fetchBody(const QString& action, const QString& extraParam, BodyCallback callback);
    QUrl accountUrl(const QString& script) const;
    QUrl requestUrl(const QString& action, const QString& extraParam) const;
    void fetchCategories(const QString& action, ListCallback<Category> callback);
    void fetchEntries(
        const QString& action, const QString& categoryId, MediaType kind, ListCallback<MediaItem> callback);
    void noteTransfer(quint64 request, qint64 received, qint64 total);

    QNetworkAccessManager* networkManager = nullptr;
    QString serverUrl;
    QString username;
    QString password;
    QString userAgent = defaultUserAgent();
    QString timeZone;
    bool timeZoneKnown = false;
    // The requests of the account configured last, by the number each was sent under.
    QHash<quint64, TransferProgress> transfers;
    quint64 requestsSent = 0;
};
