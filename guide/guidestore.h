#pragma once

#include "core/database.h"
#include "guide/guidetypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The read side of the guide, for the GUI thread: a connection of its own with a short busy
// timeout, so that it never waits for the importer, and statements prepared once.
class GuideStore {
public:
    explicit GuideStore(const QString& databasePath);
    ~GuideStore();
    GuideStore(const GuideStore&) = delete;
    GuideStore& operator=(const GuideStore&) = delete;

    bool isOpen() const;
    NowNext nowNext(const QString& sourceName, const QString& itemId, qint64 nowUtc);
    // The same for several channels of the source (the rows on screen), in one read transaction,
    // which is most of the cost of one channel's.
    QList<NowNext> nowNext(const QString& sourceName, const QStringList& itemIds, qint64 nowUtc);
    // Programmes overlapping [fromUtc, toUtc), by start.
    QList<GuideProgramme> programmes(const QString& sourceName, const QString& itemId, qint64 fromUtc, qint64 toUtc);
    // The end of the source's data (the latest stop), 0 when it has none.
    qint64 dataEnd(const QString& sourceName);
    // Whether the channel has any programme stored.
    bool hasChannel(const QString& sourceName, const QString& itemId);
    // The rows go with the next import, which removes what no source points at any more.
    void renameSource(const QString& oldName, const QString& newName);
    void removeSource(const QString& sourceName);

private:
    struct Queries;
    qint64 channelRow(const QString& sourceName, const QString& itemId);
    NowNext nowNextOfSlot(qint64 channelSlot, qint64 nowUtc);

    Database database;
    std::unique_ptr<Queries> queries;
};
