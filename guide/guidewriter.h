#pragma once

#include "core/database.h"
#include "guide/guidetypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Writes one import of a source as a new generation, in transactions of at most some 20 ms each
// (the user's library writes to the same file from the GUI thread), and makes it the source's
// current one at the end in one small transaction. Until then readers see the previous guide.
class GuideWriter {
public:
    GuideWriter(Database& database, const QString& sourceName, const QStringList& itemIds);
    ~GuideWriter();
    GuideWriter(const GuideWriter&) = delete;
    GuideWriter& operator=(const GuideWriter&) = delete;

    bool begin();
    qint64 generation() const { return newGeneration; }

    bool add(int channel, qint64 start, qint64 stop, const QByteArray& title, const QByteArray& description);
    // Ends the open transaction, so that nothing is held between two pieces of the download.
    bool commitPending();
    // Makes the written generation the source's current one.
    bool publish();

    qint64 programmeCount() const { return written; }
    QString errorText() const { return database.lastError(); }

private:
    struct Row {
        qint64 slot;
        qint64 stop;
        QByteArray title;
        QByteArray description;
    };

    bool ensureTransaction();
    bool flush();
    bool insertRows(Statement& insert, qsizetype from, qsizetype count);
    qint64 channelRow(int channel);

    Database& database;
    QString sourceName;
    QStringList itemIds;
    QList<qint64> channelRows;
    qint64 newGeneration = 0;
    qint64 written = 0;
    qint64 dataEnd = 0;
    // Rows go in several to a statement: most of a row's cost is the statement's own.
    QList<Row> pending;
    std::unique_ptr<Statement> insertProgramme;
    std::unique_ptr<Statement> insertProgrammes;
    std::unique_ptr<Statement> insertChannel;
    std::optional<Transaction> transaction;
    QElapsedTimer transactionClock;
    int rowsInTransaction = 0;
};

// Replaces one channel's programmes in the span the new ones cover, in the source's current
// generation (made when the source has none): Xtream's short guide of a channel.
bool mergeChannelProgrammes(
    Database& database, const QString& sourceName, const QString& itemId, const QList<GuideProgramme>& programmes);
