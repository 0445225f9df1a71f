#include "guide/guidestore.h"

#include "guide/guideschema.h"

using namespace std::chrono_literals;

struct GuideStore::Queries {
    explicit Queries(Database& database)
        : channel(database,
            "SELECT c.id FROM guide_sources s JOIN guide_channels c ON c.generation = s.generation "
            "AND c.item_id = ? WHERE s.source = ?")
        , current(database,
              "SELECT start, stop, title, description FROM guide_programmes WHERE channel = ? AND start <= ? "
              "ORDER BY start DESC LIMIT 1")
        , following(database,
              "SELECT start, stop, title, description FROM guide_programmes WHERE channel = ? AND start > ? "
              "ORDER BY start LIMIT 1")
        , span(database,
              "SELECT start, stop, title, description FROM guide_programmes WHERE channel = ?1 "
              "AND start >= coalesce((SELECT max(start) FROM guide_programmes WHERE channel = ?1 AND start <= ?2), ?2) "
              "AND start < ?3 ORDER BY start")
        , dataEnd(database, "SELECT data_end FROM guide_sources WHERE source = ?")
    {
    }

    bool valid() const
    {
        return channel.isValid() && current.isValid() && following.isValid() && span.isValid() && dataEnd.isValid();
    }

    Statement channel;
    Statement current;
    Statement following;
    Statement span;
    Statement dataEnd;
};

namespace {

GuideProgramme programmeAt(const Statement& row)
{
    return GuideProgramme { row.integer(0), row.integer(1), row.text(2), row.text(3) };
}

// Runs a query of one programme row and makes it ready for the next use.
std::optional<GuideProgramme> oneProgramme(Statement& query, qint64 channel, qint64 time)
{
    query.bind(1, channel).bind(2, time);
    std::optional<GuideProgramme> found;
    if (query.next())
        found = programmeAt(query);
    query.reset();
    return found;
}

} // namespace

GuideStore::GuideStore(const QString& databasePath)
{
    if (!database.open(databasePath) || !prepareGuideSchema(database))
        return;
    database.setBusyTimeout(50ms);
    queries = std::make_unique<Queries>(database);
    if (!queries->valid())
        queries.reset();
}

GuideStore::~GuideStore() = default;

bool GuideStore::isOpen() const
{
    return queries != nullptr;
}

NowNext GuideStore::nowNext(const QString& sourceName, const QString& itemId, qint64 nowUtc)
{
    const qint64 channel = channelRow(sourceName, itemId);
    if (channel == 0)
        return {};
    NowNext result;
    result.now = oneProgramme(queries->current, channel, nowUtc);
    if (result.now && result.now->stop <= nowUtc)
        result.now.reset();
    result.next = oneProgramme(queries->following, channel, nowUtc);
    return result;
}

QList<GuideProgramme> GuideStore::programmes(
    const QString& sourceName, const QString& itemId, qint64 fromUtc, qint64 toUtc)
{
    const qint64 channel = channelRow(sourceName, itemId);
    if (channel == 0)
        return {};
    QList<GuideProgramme> found;
    Statement& span = queries->span;
    span.bind(1, channel).bind(2, fromUtc).bind(3, toUtc);
    while (span.next()) {
        if (span.integer(1) > fromUtc)
            found.append(programmeAt(span));
    }
    span.reset();
    return found;
}

qint64 GuideStore::dataEnd(const QString& sourceName)
{
    if (!queries)
        return 0;
    Statement& query = queries->dataEnd;
    query.bind(1, sourceName);
    const qint64 end = query.next() ? query.integer(0) : 0;
    query.reset();
    return end;
}

bool GuideStore::hasChannel(const QString& sourceName, const QString& itemId)
{
    return channelRow(sourceName, itemId) != 0;
}

void GuideStore::renameSource(const QString& oldName, const QString& newName)
{
    if (!queries)
        return;
    Transaction transaction(database);
    Statement drop(database, "DELETE FROM guide_sources WHERE source = ?");
    Statement rename(database, "UPDATE guide_sources SET source = ? WHERE source = ?");
    drop.bind(1, newName);
    rename.bind(1, newName).bind(2, oldName);
    if (transaction.isActive() && drop.run() && rename.run())
        transaction.commit();
}

void GuideStore::removeSource(const QString& sourceName)
{
    if (!queries)
        return;
    Statement drop(database, "DELETE FROM guide_sources WHERE source = ?");
    drop.bind(1, sourceName);
    drop.run();
}

qint64 GuideStore::channelRow(const QString& sourceName, const QString& itemId)
{
    if (!queries)
        return 0;
    Statement& query = queries->channel;
    query.bind(1, itemId).bind(2, sourceName);
    const qint64 row = query.next() ? query.integer(0) : 0;
    query.reset();
    return row;
}
