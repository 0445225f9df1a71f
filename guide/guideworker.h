#pragma once

#include "core/database.h"
#include "guide/guideimporter.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

class GuideImportJob;
class QNetworkAccessManager;

// The importer's side on its worker thread: one import at a time, the others queued by source,
// short guides between them, and the removal of replaced generations while nothing else runs.
class GuideWorker : public QObject {
    Q_OBJECT
public:
    struct ShortGuideRequest {
        QString sourceName;
        QUrl apiUrl;
        QString userAgent;
        GuideChannel channel;
        QStringList secrets;
    };

    explicit GuideWorker(const QString& databasePath);
    ~GuideWorker() override;

    void start(const GuideImporter::Request& request);
    void cancel(const QString& sourceName);
    void fetchShortGuide(const ShortGuideRequest& request);

Q_SIGNALS:
    void progress(const QString& sourceName, qint64 bytesDone, qint64 bytesTotal);
    void finished(const QString& sourceName, bool succeeded, const QString& message);
    void shortGuideStored(const QString& sourceName, const QString& itemId);

private:
    bool ensureReady();
    void runNext();
    void jobFinished(bool succeeded, const QString& message);
    void storeShortGuide(const ShortGuideRequest& request, const QByteArray& body);
    void removeStale();

    QString databasePath;
    Database database;
    bool opened = false;
    QNetworkAccessManager* network = nullptr;
    std::deque<GuideImporter::Request> queue;
    QPointer<GuideImportJob> job;
    QTimer cleanupTimer;
};
