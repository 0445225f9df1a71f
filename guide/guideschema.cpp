/*
 * Creates the guide's tables and deletes the generations that no source points at. A stored layout
 * of another version is dropped and rebuilt in one transaction. Cleanup takes the lowest stale
 * generation, deletes its programmes in chunks, and removes its channel rows last, because the
 * programmes are found only through them.
 */
#include "guide/guideschema.h"

#include <QElapsedTimer>

#include <sqlite3.h>

namespace {

constexpr int schemaVersion = 2;

bool createTables(Database& database)
{
    // AUTOINCREMENT never hands out an id twice and starts at 1, so 0 is free to mean "no
    // generation".
    return database.execute("CREATE TABLE IF NOT EXISTS guide_generations("
                            "id INTEGER PRIMARY KEY AUTOINCREMENT, source TEXT NOT NULL)")
        && database.execute("CREATE TABLE IF NOT EXISTS guide_sources("
                            "source TEXT PRIMARY KEY, generation INTEGER NOT NULL, data_end INTEGER NOT NULL)")
        && database.execute("CREATE TABLE IF NOT EXISTS guide_channels("
                            "id INTEGER PRIMARY KEY, generation INTEGER NOT NULL, item_id TEXT NOT NULL,"
                            " UNIQUE(generation, item_id))")
        && database.execute("CREATE TABLE IF NOT EXISTS guide_programmes("
                            "slot INTEGER PRIMARY KEY, stop INTEGER NOT NULL, title TEXT NOT NULL,"
                            " description TEXT NOT NULL)");
}

bool dropTables(Database& database)
{
    return database.execute("DROP TABLE IF EXISTS guide_programmes")
        && database.execute("DROP TABLE IF EXISTS guide_channels")
        && database.execute("DROP TABLE IF EXISTS guide_sources")
        && database.execute("DROP TABLE IF EXISTS guide_generations");
}

qint64 staleGeneration(Database& database, qint64 spared)
{
    Statement query(database,
        "SELECT id FROM guide_generations WHERE id <> ? AND id NOT IN (SELECT generation FROM guide_sources) "
        "ORDER BY id LIMIT 1");
    query.bind(1, spared);
    return query.next() ? query.integer(0) : 0;
}

// Deletes up to `rows` programmes of the generation; the number deleted, -1 on failure.
int deleteProgrammes(Database& database, qint64 generation, int rows)
{
    // Channel row 3 owns the slots 12884901888 to 17179869183. The parentheses matter: in SQLite +
    // binds tighter than <<. The limit sits in the subquery because a plain SQLite build has no
    // DELETE ... LIMIT.
    Statement remove(database,
        "DELETE FROM guide_programmes WHERE slot IN (SELECT p.slot FROM guide_channels c "
        "JOIN guide_programmes p ON p.slot BETWEEN c.id << 32 AND (c.id << 32) + 4294967295 "
        "WHERE c.generation = ? LIMIT ?)");
    remove.bind(1, generation).bind(2, rows);
    return remove.run() ? sqlite3_changes(database.handle()) : -1;
}

bool deleteGeneration(Database& database, qint64 generation)
{
    Transaction transaction(database);
    Statement channels(database, "DELETE FROM guide_channels WHERE generation = ?");
    Statement generations(database, "DELETE FROM guide_generations WHERE id = ?");
    channels.bind(1, generation);
    generations.bind(1, generation);
    return transaction.isActive() && channels.run() && generations.run() && transaction.commit();
}

} // namespace

bool prepareGuideSchema(Database& database)
{
    // With the version unchanged this still fills in a missing table; IF NOT EXISTS leaves the
    // others alone.
    const int version = database.schemaVersion("guide");
    if (version == schemaVersion)
        return createTables(database);
    // The guide can always be fetched again: another layout is replaced rather than converted.
    Transaction transaction(database);
    // The version is set in the same transaction as the new tables, so it cannot describe a layout
    // that was not completed.
    return transaction.isActive() && dropTables(database) && createTables(database)
        && database.setSchemaVersion("guide", schemaVersion) && transaction.commit();
}

bool removeStaleGenerations(Database& database, qint64 spared, std::chrono::milliseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    // Chunks sized so that each delete holds the write lock for a few milliseconds.
    int chunk = 1000;
    while (clock.elapsed() < budget.count()) {
        const qint64 generation = staleGeneration(database, spared);
        if (generation == 0)
            return false;
        QElapsedTimer step;
        step.start();
        const int deleted = deleteProgrammes(database, generation, chunk);
        // A failure ends this call but reports rows remaining, so that the caller tries again
        // later.
        if (deleted < 0)
            return true;
        // Nothing left to delete: the generation's own rows go, and the next round picks another
        // one.
        if (deleted == 0 && !deleteGeneration(database, generation))
            return true;
        // From 1000 rows, a step under 3 ms leads to 2000, a slower one to 500, never below 100.
        chunk = step.elapsed() < 3 ? chunk * 2 : std::max(100, chunk / 2);
    }
    return staleGeneration(database, spared) != 0;
}
