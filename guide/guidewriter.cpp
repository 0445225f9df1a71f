#include "guide/guidewriter.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// How long one transaction may hold the write lock, checked every few rows: long enough that
// commits cost little, short enough that the library's writes from the GUI thread wait briefly.
constexpr qint64 transactionMilliseconds = 20;
constexpr int rowsBetweenClockChecks = 64;

qint64 newGenerationOf(Database& database, const QString& sourceName)
{
    Statement insert(database, "INSERT INTO guide_generations(source) VALUES(?)");
    insert.bind(1, sourceName);
    return insert.run() ? sqlite3_last_insert_rowid(database.handle()) : 0;
}

qint64 currentGeneration(Database& database, const QString& sourceName)
{
    Statement query(database, "SELECT generation FROM guide_sources WHERE source = ?");
    query.bind(1, sourceName);
    return query.next() ? query.integer(0) : 0;
}

bool setCurrentGeneration(Database& database, const QString& sourceName, qint64 generation, qint64 dataEnd)
{
    Statement update(database,
        "INSERT INTO guide_sources(source, generation, data_end) VALUES(?, ?, ?) ON CONFLICT(source) "
        "DO UPDATE SET generation = excluded.generation, data_end = excluded.data_end");
    update.bind(1, sourceName).bind(2, generation).bind(3, dataEnd);
    return update.run();
}

qint64 channelRowOf(Database& database, qint64 generation, const QString& itemId)
{
    Statement query(database, "SELECT id FROM guide_channels WHERE generation = ? AND item_id = ?");
    query.bind(1, generation).bind(2, itemId);
    if (query.next())
        return query.integer(0);
    Statement insert(database, "INSERT INTO guide_channels(generation, item_id) VALUES(?, ?)");
    insert.bind(1, generation).bind(2, itemId);
    return insert.run() ? sqlite3_last_insert_rowid(database.handle()) : 0;
}

} // namespace

GuideWriter::GuideWriter(Database& database, const QString& sourceName, const QStringList& itemIds)
    : database(database)
    , sourceName(sourceName)
    , itemIds(itemIds)
    , channelRows(itemIds.size(), 0)
{
}

GuideWriter::~GuideWriter() = default;

bool GuideWriter::begin()
{
    newGeneration = newGenerationOf(database, sourceName);
    insertProgramme = std::make_unique<Statement>(
        database, "INSERT INTO guide_programmes(channel, start, stop, title, description) VALUES(?, ?, ?, ?, ?)");
    insertChannel
        = std::make_unique<Statement>(database, "INSERT INTO guide_channels(generation, item_id) VALUES(?, ?)");
    return newGeneration != 0 && insertProgramme->isValid() && insertChannel->isValid();
}

bool GuideWriter::add(int channel, qint64 start, qint64 stop, QByteArrayView title, QByteArrayView description)
{
    if (!ensureTransaction())
        return false;
    const qint64 row = channelRow(channel);
    if (row == 0)
        return false;
    insertProgramme->bind(1, row).bind(2, start).bind(3, stop).bindUtf8(4, title).bindUtf8(5, description);
    const bool ok = insertProgramme->run();
    insertProgramme->reset();
    if (!ok)
        return false;
    ++written;
    dataEnd = std::max(dataEnd, stop);
    if (++rowsInTransaction % rowsBetweenClockChecks == 0 && transactionClock.elapsed() >= transactionMilliseconds)
        return commitPending();
    return true;
}

bool GuideWriter::commitPending()
{
    if (!transaction)
        return true;
    const bool ok = transaction->commit();
    transaction.reset();
    return ok;
}

bool GuideWriter::publish()
{
    if (!commitPending())
        return false;
    Transaction switchOver(database);
    return switchOver.isActive() && setCurrentGeneration(database, sourceName, newGeneration, dataEnd)
        && switchOver.commit();
}

bool GuideWriter::ensureTransaction()
{
    if (transaction)
        return true;
    transaction.emplace(database);
    if (!transaction->isActive()) {
        transaction.reset();
        return false;
    }
    transactionClock.start();
    rowsInTransaction = 0;
    return true;
}

qint64 GuideWriter::channelRow(int channel)
{
    if (channelRows[channel] != 0)
        return channelRows[channel];
    insertChannel->bind(1, newGeneration).bind(2, itemIds[channel]);
    const bool ok = insertChannel->run();
    insertChannel->reset();
    if (ok)
        channelRows[channel] = sqlite3_last_insert_rowid(database.handle());
    return channelRows[channel];
}

bool mergeChannelProgrammes(
    Database& database, const QString& sourceName, const QString& itemId, const QList<GuideProgramme>& programmes)
{
    if (programmes.isEmpty())
        return true;
    Transaction transaction(database);
    if (!transaction.isActive())
        return false;
    qint64 generation = currentGeneration(database, sourceName);
    if (generation == 0) {
        generation = newGenerationOf(database, sourceName);
        if (generation == 0 || !setCurrentGeneration(database, sourceName, generation, 0))
            return false;
    }
    const qint64 channel = channelRowOf(database, generation, itemId);
    qint64 from = programmes.first().start;
    qint64 to = programmes.first().stop;
    for (const GuideProgramme& programme : programmes) {
        from = std::min(from, programme.start);
        to = std::max(to, programme.stop);
    }
    Statement remove(database, "DELETE FROM guide_programmes WHERE channel = ? AND start < ? AND stop > ?");
    remove.bind(1, channel).bind(2, to).bind(3, from);
    Statement insert(
        database, "INSERT INTO guide_programmes(channel, start, stop, title, description) VALUES(?, ?, ?, ?, ?)");
    if (channel == 0 || !remove.run())
        return false;
    for (const GuideProgramme& programme : programmes) {
        insert.bind(1, channel).bind(2, programme.start).bind(3, programme.stop);
        insert.bind(4, programme.title).bind(5, programme.description);
        const bool ok = insert.run();
        insert.reset();
        if (!ok)
            return false;
    }
    Statement end(database, "UPDATE guide_sources SET data_end = max(data_end, ?) WHERE source = ?");
    end.bind(1, to).bind(2, sourceName);
    return end.run() && transaction.commit();
}
