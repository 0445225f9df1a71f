#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The bytes of one guide address as they arrive, never the whole body at once: an http(s)
// download or a regular local file, read piece by piece between the worker's other events. A
// download that sends nothing for the stall limit fails, as does a redirect to another scheme.
class GuideDownload : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<bool(QByteArrayView)> data; // false ends the download as failed, without a message
        std::function<void(qint64 done, qint64 total)> progress; // total -1 when unknown
        std::function<void(bool succeeded, const QString& message)> ended;
    };

    GuideDownload(QNetworkAccessManager& network, const QUrl& url, const QString& userAgent, const QStringList& secrets,
        Handlers handlers, QObject* parent);
    ~GuideDownload() override;

    static std::chrono::milliseconds stallLimit();
    static void setStallLimitForTesting(std::chrono::milliseconds limit);

    void start();
    // Stops without calling `ended`.
    void abort();

private:
    void startWeb();
    void startFile();
    void readFilePiece();
    void readReply();
    void replyFinished();
    static QString redirectFailureText();
    void fail(const QString& message);
    void end(bool succeeded, const QString& message);
    void trace(const QString& line) const;

    QNetworkAccessManager& network;
    QUrl url;
    QString userAgent;
    QStringList secrets;
    Handlers handlers;
    QPointer<QNetworkReply> reply;
    QFile file;
    QTimer stallTimer;
    qint64 received = 0;
    bool done = false;
};
