#pragma once

#include "core/records.h"

#include <QByteArray>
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

    void configure(const QString& serverUrl, const QString& username, const QString& password);

    QString liveStreamUrl(const QString& streamId, const QString& extension) const;
    QString movieStreamUrl(const QString& streamId, const QString& extension) const;
    QString episodeStreamUrl(const QString& episodeId, const QString& extension) const;

    void get(const QString& action, const QString& extraParam, std::function<void(QJsonDocument, bool)> callback);
    void testLogin(std::function<void(bool, const QString&)> callback);

    void fetchLiveCategories(std::function<void(QList<Category>)> callback);
    void fetchVodCategories(std::function<void(QList<Category>)> callback);
    void fetchSeriesCategories(std::function<void(QList<Category>)> callback);
    void fetchLiveStreams(const QString& categoryId, std::function<void(QList<MediaItem>)> callback);
    void fetchVodStreams(const QString& categoryId, std::function<void(QList<MediaItem>)> callback);
    void fetchSeries(const QString& categoryId, std::function<void(QList<MediaItem>)> callback);
    void fetchSeriesEpisodes(const QString& seriesId, std::function<void(QList<Episode>)> callback);

private:
    // The raw answer body, or (empty, false) on a network or HTTP error. The catalog operations map
    // bodies without building a QJsonDocument.
    using BodyCallback = std::function<void(const QByteArray&, bool)>;
    void fetchBody(const QString& action, const QString& extraParam, BodyCallback callback);
    QUrl requestUrl(const QString& action, const QString& extraParam) const;
    void fetchCategories(const QString& action, std::function<void(QList<Category>)> callback);
    void fetchEntries(const QString& action, const QString& categoryId, MediaType kind,
        std::function<void(QList<MediaItem>)> callback);

    QNetworkAccessManager* networkManager = nullptr;
    QString serverUrl;
    QString username;
    QString password;
};
