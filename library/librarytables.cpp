/*
 * Keeps library entries in one table, a row per source, section and key, and replays queued
 * changes on it. prepare() must have succeeded before load() or apply(), as both need the table.
 * apply() opens no transaction itself: the caller wraps it in one, so that a list of changes is
 * written whole or not at all.
 */
#include "library/librarytables.h"

#include "core/database.h"

namespace {

constexpr const char* component = "library";
// Recorded in the database under the component's name; prepare() does its work only when the
// recorded number differs.
constexpr int schemaVersion = 1;

bool store(Statement& upsert, const LibraryEntry& entry)
{
    // One prepared statement serves all stores of a batch, so it is reset before new values are
    // bound. Parameters count from 1 and the columns read in rowOf() from 0: the name is bound as
    // 5 and read as 4.
    upsert.reset();
    upsert.bind(1, entry.source)
        .bind(2, entry.section)
        .bind(3, entry.key)
        .bind(4, entry.altKey)
        .bind(5, entry.name)
        .bind(6, int(entry.type))
        .bind(7, entry.categoryId)
        .bind(8, entry.iconUrl)
        .bind(9, entry.containerExtension)
        .bind(10, entry.seriesKey)
        .bind(11, entry.favouriteRank)
        .bind(12, entry.lastPlayedMs)
        .bind(13, entry.positionMs)
        .bind(14, entry.durationMs)
        .bind(15, entry.finished ? 1 : 0);
    return upsert.run();
}

LibraryEntry rowOf(const Statement& select)
{
    LibraryEntry entry;
    entry.source = select.text(0);
    entry.section = select.text(1);
    entry.key = select.text(2);
    entry.altKey = select.text(3);
    entry.name = select.text(4);
    // The type is kept as its enum number, so renumbering MediaType would change the meaning of
    // rows already stored.
    entry.type = MediaType(select.integer(5));
    entry.categoryId = select.text(6);
    entry.iconUrl = select.text(7);
    entry.containerExtension = select.text(8);
    entry.seriesKey = select.text(9);
    entry.favouriteRank = select.integer(10);
    entry.lastPlayedMs = select.integer(11);
    entry.positionMs = select.integer(12);
    entry.durationMs = select.integer(13);
    entry.finished = select.integer(14) != 0;
    return entry;
}

} // namespace

namespace LibraryTables {

bool prepare(Database& database)
{
    if (database.schemaVersion(component) == schemaVersion)
        return true;
    // Table and version number are committed together, so a version is not recorded without its
    // table. The chain stops at the first step that fails and then does not reach the commit.
    Transaction transaction(database);
    return transaction.isActive()
        && database.execute("CREATE TABLE IF NOT EXISTS library_entries("
                            "source TEXT NOT NULL, section TEXT NOT NULL, entry_key TEXT NOT NULL, "
                            "alt_key TEXT NOT NULL, name TEXT NOT NULL, media_type INTEGER NOT NULL, "
                            "category_id TEXT NOT NULL, icon_url TEXT NOT NULL, container TEXT NOT NULL, "
                            "series_key TEXT NOT NULL, favourite_rank INTEGER NOT NULL, "
                            "last_played INTEGER NOT NULL, position_ms INTEGER NOT NULL, "
                            "duration_ms INTEGER NOT NULL, finished INTEGER NOT NULL, "
                            "PRIMARY KEY(source, section, entry_key))")
        && database.setSchemaVersion(component, schemaVersion) && transaction.commit();
}

bool load(Database& database, QList<LibraryEntry>& entries)
{
    Statement select(database,
        "SELECT source, section, entry_key, alt_key, name, media_type, category_id, icon_url, container, "
        "series_key, favourite_rank, last_played, position_ms, duration_ms, finished FROM library_entries");
    while (select.next())
        entries.append(rowOf(select));
    // The loop ends after the last row and also on an error, and only this check tells them apart.
    // On false, `entries` may hold part of the rows.
    return select.isValid() && !select.failed();
}

bool apply(Database& database, const QList<Change>& changes)
{
    // Replaces the whole row when the key exists, so a change must carry the complete entry and
    // not just the fields that differ.
    Statement upsert(database,
        "INSERT OR REPLACE INTO library_entries(source, section, entry_key, alt_key, name, media_type, "
        "category_id, icon_url, container, series_key, favourite_rank, last_played, position_ms, duration_ms, "
        "finished) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement remove(database, "DELETE FROM library_entries WHERE source = ? AND section = ? AND entry_key = ?");
    // A rename onto a name that already has entries keeps the moved ones.
    Statement rename(database, "UPDATE OR REPLACE library_entries SET source = ? WHERE source = ?");
    Statement removeSource(database, "DELETE FROM library_entries WHERE source = ?");
    if (!upsert.isValid() || !remove.isValid() || !rename.isValid() || !removeSource.isValid())
        return false;
    // The order matters: a store queued after a rename uses the new name, and a removal followed
    // by a store of the same key must leave the row in place.
    for (const Change& change : changes) {
        bool done = false;
        switch (change.kind) {
        case Change::Kind::Store:
            done = store(upsert, change.entry);
            break;
        case Change::Kind::Remove:
            remove.reset();
            done = remove.bind(1, change.entry.source).bind(2, change.entry.section).bind(3, change.entry.key).run();
            break;
        case Change::Kind::RenameSource:
            rename.reset();
            // The new name is bound first because SET stands before WHERE in the statement.
            done = rename.bind(1, change.newSource).bind(2, change.oldSource).run();
            break;
        case Change::Kind::RemoveSource:
            removeSource.reset();
            done = removeSource.bind(1, change.newSource).run();
            break;
        }
        // Changes before the failed one have already run; the caller must leave its transaction
        // uncommitted and keep the list for another try.
        if (!done)
            return false;
    }
    return true;
}

} // namespace LibraryTables
