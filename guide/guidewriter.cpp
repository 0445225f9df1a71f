/*
 * Writes programmes as a new generation and makes it the source's current one, or merges a short
 * list into the current generation. begin() has to succeed before add(); add() collects rows that
 * go out in batches, inside transactions opened on demand and committed once they have lasted long
 * enough. publish() commits the rest and switches the source over; until then, reads that go
 * through guide_sources still find the previous generation. mergeChannelProgrammes() needs no
 * GuideWriter and does its work in one transaction.
 */
#include "guide/guidewriter.h"

#include "guide/guideschema.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// How long one transaction may hold the write lock, checked every few rows: long enough that
// commits cost little, short enough that the library's writes from the GUI thread wait briefly.
constexpr qint64 transactionMilliseconds = 20;
// Equal to two full batches, so the clock is not read for every row.
constexpr int rowsBetweenClockChecks = 64;
constexpr int rowsPerInsert = 32;

// "INSERT ... VALUES(?, ?, ?, ?), ..." for `rows` programmes.
QByteArray insertSql(int rows)
{
    // A plain INSERT: a slot that exists already fails the whole statement, so a channel must not
    // bring the same start twice within a generation.
    QByteArray sql = "INSERT INTO guide_programmes(slot, stop, title, description) VALUES(?, ?, ?, ?)";
    for (int row = 1; row < rows; ++row)
        sql += ", (?, ?, ?, ?)";
    return sql;
}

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
    // Generation and data end change together in one row. The generation replaced is then no
    // source's current one, which makes it stale for removeStaleGenerations().
    Statement update(database,
        "INSERT INTO guide_sources(source, generation, data_end) VALUES(?, ?, ?) ON CONFLICT(source) "
        "DO UPDATE SET generation = excluded.generation, data_end = excluded.data_end");
    update.bind(1, sourceName).bind(2, generation).bind(3, dataEnd);
    return update.run();
}

qint64 channelRowOf(Database& database, qint64 generation, const QString& itemId)
{
    // Looked up first, since UNIQUE(generation, item_id) forbids a second row for the channel.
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
    // Recorded outside the batched transactions, so that the cleanup can find the generation even
    // if the import never ends.
    newGeneration = newGenerationOf(database, sourceName);
    insertProgramme = std::make_unique<Statement>(database, insertSql(1).constData());
    insertProgrammes = std::make_unique<Statement>(database, insertSql(rowsPerInsert).constData());
    insertChannel
        = std::make_unique<Statement>(database, "INSERT INTO guide_channels(generation, item_id) VALUES(?, ?)");
    pending.reserve(rowsPerInsert);
    return newGeneration != 0 && insertProgramme->isValid() && insertProgrammes->isValid() && insertChannel->isValid();
}

bool GuideWriter::add(int channel, qint64 start, qint64 stop, const QByteArray& title, const QByteArray& description)
{
    // A start that fits no slot is skipped and counts as success, so that one odd programme does
    // not stop the import.
    if (!fitsProgrammeSlot(start))
        return true;
    if (!ensureTransaction())
        return false;
    // The channel's row is made with its first programme. A channel without programmes gets none,
    // which lets GuideStore::hasChannel() judge by the row alone.
    const qint64 row = channelRow(channel);
    if (row == 0)
        return false;
    pending.append(Row { programmeSlot(row, start), stop, title, description });
    dataEnd = std::max(dataEnd, stop);
    if (pending.size() == rowsPerInsert && !flush())
        return false;
    // Looked at only on rows 64, 128 and so on, so a transaction can outlast the limit by the rows
    // in between.
    if (++rowsInTransaction % rowsBetweenClockChecks == 0 && transactionClock.elapsed() >= transactionMilliseconds)
        return commitPending();
    return true;
}

bool GuideWriter::commitPending()
{
    // Rows are appended only under an open transaction, so without one nothing is pending.
    if (!transaction)
        return true;
    // The pending rows have to go in before the commit; if they fail, the commit is skipped. The
    // transaction is let go either way, and the next add() opens another.
    const bool ok = flush() && transaction->commit();
    transaction.reset();
    return ok;
}

bool GuideWriter::publish()
{
    // Every row is committed before the switch, so the source never points at a generation still
    // being filled.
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
        // Emptied again, so that the next call does not take the inactive transaction for an open
        // one.
        transaction.reset();
        return false;
    }
    transactionClock.start();
    rowsInTransaction = 0;
    return true;
}

bool GuideWriter::flush()
{
    // 32 pending rows go out as one insert; 20 make `whole` 0 and go out singly.
    const qsizetype whole = pending.size() / rowsPerInsert * rowsPerInsert;
    bool ok = true;
    for (qsizetype from = 0; ok && from < whole; from += rowsPerInsert)
        ok = insertRows(*insertProgrammes, from, rowsPerInsert);
    for (qsizetype from = whole; ok && from < pending.size(); ++from)
        ok = insertRows(*insertProgramme, from, 1);
    if (ok)
        written += pending.size();
    // Cleared after a failure too: the rows are not tried again.
    pending.clear();
    return ok;
}

bool GuideWriter::insertRows(Statement& insert, qsizetype from, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const Row& row = pending[from + i];
        // SQLite counts parameters from 1, four to a row: the third row (i = 2) starts at 9.
        const int first = static_cast<int>(i) * 4 + 1;
        insert.bind(first, row.slot).bind(first + 1, row.stop);
        insert.bindUtf8(first + 2, row.title).bindUtf8(first + 3, row.description);
    }
    const bool ok = insert.run();
    // A prepared statement has to be reset before it can be bound again.
    insert.reset();
    return ok;
}

qint64 GuideWriter::channelRow(int channel)
{
    // 0 marks a channel not inserted yet. It also stays 0 when the insert fails, which add()
    // reports as failure.
    if (channelRows[channel] != 0)
        return channelRows[channel];
    insertChannel->bind(1, newGeneration).bind(2, itemIds[channel]);
    const bool ok = insertChannel->run();
    insertChannel->reset();
    if (ok)
        channelRows[channel] = sqlite3_last_insert_rowid(database.handle());
    return channelRows[channel];
}

// Replaces what the current generation holds for the channel in the time the list covers. A later
// import switches to its own generation and leaves these rows behind.
bool mergeChannelProgrammes(
    Database& database, const QString& sourceName, const QString& itemId, const QList<GuideProgramme>& programmes)
{
    if (programmes.isEmpty())
        return true;
    Transaction transaction(database);
    if (!transaction.isActive())
        return false;
    qint64 generation = currentGeneration(database, sourceName);
    // A source without a guide gets a generation here; its data end of 0 is raised by the update
    // at the end.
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
    // The channel's programmes that start before `to` and end after `from`.
    Statement remove(database, "DELETE FROM guide_programmes WHERE slot BETWEEN ? AND ? AND stop > ?");
    // For a list from 1000 to 4600, a stored programme that stops at 1000 or starts at 4600 stays,
    // while one from 900 to 1100 goes. The clamp keeps the upper bound within this channel's
    // slots, short of the next channel's.
    remove.bind(1, programmeSlot(channel, 0))
        .bind(2, programmeSlot(channel, std::clamp<qint64>(to - 1, 0, programmeStartLimit)))
        .bind(3, from);
    // REPLACE lets the later of two programmes with the same start win instead of failing the
    // merge.
    Statement insert(
        database, "INSERT OR REPLACE INTO guide_programmes(slot, stop, title, description) VALUES(?, ?, ?, ?)");
    if (channel == 0 || !remove.run())
        return false;
    for (const GuideProgramme& programme : programmes) {
        if (!fitsProgrammeSlot(programme.start))
            continue;
        insert.bind(1, programmeSlot(channel, programme.start)).bind(2, programme.stop);
        insert.bind(3, programme.title).bind(4, programme.description);
        const bool ok = insert.run();
        insert.reset();
        if (!ok)
            return false;
    }
    // A short guide can only extend the data end: with 9000 stored and `to` at 7200, it stays
    // 9000.
    Statement end(database, "UPDATE guide_sources SET data_end = max(data_end, ?) WHERE source = ?");
    end.bind(1, to).bind(2, sourceName);
    return end.run() && transaction.commit();
}
