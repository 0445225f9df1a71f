#pragma once

#include "guide/guidedecoder.h"
#include "guide/guideimporter.h"
#include "guide/guidematcher.h"
#include "guide/guidewritethread.h"
#include "guide/programmesequencer.h"
#include "guide/xmltvreader.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class Database;
class GuideDownload;
class QNetworkAccessManager;

// One import of a source: its addresses one after another, each downloaded, unpacked and read as
// it arrives, the programmes of matched channels written as a new generation that replaces the
// source's guide once every address is through. An address that fails leaves the others' data;
// when none delivered, the previous guide stays.
class GuideImportJob : public QObject, private XmltvReader::Handler {
    Q_OBJECT
public:
    GuideImportJob(
        Database& database, QNetworkAccessManager& network, const GuideImporter::Request& request, QObject* parent);
    ~GuideImportJob() override;

    const QString& sourceName() const { return request.sourceName; }
    qint64 generation() const { return writer.generation(); }

    void start();
    // Stops without publishing and without `finished`.
    void abort();

Q_SIGNALS:
    void progress(qint64 bytesDone, qint64 bytesTotal);
    void finished(bool succeeded, const QString& message);

private:
    void channel(const XmltvChannel& channel) override;
    void programme(const XmltvProgramme& programme) override;

    void startAddress();
    bool take(QByteArrayView bytes);
    void addressEnded(bool succeeded, const QString& message);
    void complete();
    void fail(const QString& message);
    void reportProgress(qint64 done, qint64 total);
    QString storeFailureText() const;

    QNetworkAccessManager& network;
    GuideImporter::Request request;
    QList<qint64> shiftSeconds;
    GuideMatcher matcher;
    GuideWriteThread writer;
    ProgrammeSequencer sequencer;
    std::unique_ptr<XmltvReader> reader;
    std::unique_ptr<GuideDecoder> decoder;
    GuideDownload* download = nullptr;
    qsizetype nextAddress = 0;
    int deliveredAddresses = 0;
    QString lastFailure;
    bool storeFailed = false;
    bool stopped = false;
    QElapsedTimer progressClock;
};
