#include "guide/guidestore.h"

#include "guide/guideschema.h"

#include <algorithm>

using namespace std::chrono_literals;

// The channel's row in the source's current generation, bound as ?1 (source) and ?2 (item). Every
// read is one statement, so one read transaction: their locking is most of a short read's cost.
#define GUIDE_CHANNEL_ROW                                                                                              \
    "(SELECT c.id FROM guide_sources s JOIN guide_channels c ON c.generation = s.generation AND c.item_id = ?2 "       \
    "WHERE s.source = ?1)"
// The slot of the channel's programmes at time 0 (see programmeSlot()).
#define GUIDE_CHANNEL_SLOT "(" GUIDE_CHANNEL_ROW " << 32)"
#define GUIDE_PROGRAMME_COLUMNS "slot & 4294967295, stop, title, description"

struct GuideStore::Queries {
    explicit Queries(Database& database)
        : channel(database, "SELECT " GUIDE_CHANNEL_ROW)
        // The programme running at now (?3, or the first after it) and the one after it. The channel
        // is looked up once: its unique rows lead, so the programmes come in key order unsorted.
        , nowNext(database,
              "SELECT p.slot & 4294967295, p.stop, p.title, p.description FROM guide_sources s "
              "JOIN guide_channels c ON c.generation = s.generation AND c.item_id = ?2 "
              "JOIN guide_programmes p ON p.slot >= coalesce((SELECT max(slot) FROM guide_programmes "
              "WHERE slot BETWEEN c.id << 32 AND (c.id << 32) + ?3), (c.id << 32) + ?3) "
              "AND p.slot <= (c.id << 32) + 4294967295 WHERE s.source = ?1 ORDER BY p.slot LIMIT 2")
        // From the programme running at `from` (?3; programmes of a channel do not overlap) to `to` (?4).
        , span(database,
              "SELECT " GUIDE_PROGRAMME_COLUMNS " FROM guide_programmes WHERE slot >= coalesce((SELECT max(slot) "
              "FROM guide_programmes WHERE slot BETWEEN " GUIDE_CHANNEL_SLOT " AND " GUIDE_CHANNEL_SLOT " + ?3), "
              "" GUIDE_CHANNEL_SLOT " + ?3) AND slot < " GUIDE_CHANNEL_SLOT " + ?4 ORDER BY slot")
        // The programme running at ?2 (or the first after it) and the one after it, of the channel
        // whose programmes start at slot ?1.
        , nowNextOfSlot(database,
              "SELECT " GUIDE_PROGRAMME_COLUMNS " FROM guide_programmes WHERE slot >= coalesce((SELECT max(slot) "
              "FROM guide_programmes WHERE slot BETWEEN ?1 AND ?1 + ?2), ?1 + ?2) AND slot <= ?1 + 4294967295 "
              "ORDER BY slot LIMIT 2")
        , dataEnd(database, "SELECT data_end FROM guide_sources WHERE source = ?")
        , begin(database, "BEGIN")
        , commit(database, "COMMIT")
    {
    }

    bool valid() const
    {
        return channel.isValid() && nowNext.isValid() && span.isValid() && nowNextOfSlot.isValid() && dataEnd.isValid()
            && begin.isValid() && commit.isValid();
    }

    Statement channel;
    Statement nowNext;
    Statement span;
    Statement nowNextOfSlot;
    Statement dataEnd;
    Statement begin;
    Statement commit;
};

#undef GUIDE_PROGRAMME_COLUMNS
#undef GUIDE_CHANNEL_SLOT
#undef GUIDE_CHANNEL_ROW

namespace {

// A time as the lower half of a slot.
qint64 slotTime(qint64 utc)
{
    return std::clamp<qint64>(utc, 0, programmeStartLimit);
}

GuideProgramme programmeAt(const Statement& row)
{
    return GuideProgramme { row.integer(0), row.integer(1), row.text(2), row.text(3) };
}

// Takes a programme read for now/next: the one running at `nowUtc`, or the first after it.
void takeNowNext(NowNext& result, GuideProgramme programme, qint64 nowUtc)
{
    if (programme.start > nowUtc) {
        if (!result.next)
            result.next = std::move(programme);
    } else if (programme.stop > nowUtc) {
        result.now = std::move(programme);
    }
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
    if (!queries)
        return {};
    NowNext result;
    Statement& query = queries->nowNext;
    query.bind(1, sourceName).bind(2, itemId).bind(3, slotTime(nowUtc));
    while (query.next())
        takeNowNext(result, programmeAt(query), nowUtc);
    query.reset();
    return result;
}

QList<NowNext> GuideStore::nowNext(const QString& sourceName, const QStringList& itemIds, qint64 nowUtc)
{
    QList<NowNext> found(itemIds.size());
    if (!queries || !queries->begin.run())
        return found;
    queries->begin.reset();
    for (qsizetype i = 0; i < itemIds.size(); ++i) {
        const qint64 row = channelRow(sourceName, itemIds[i]);
        if (row != 0)
            found[i] = nowNextOfSlot(programmeSlot(row, 0), nowUtc);
    }
    queries->commit.run();
    queries->commit.reset();
    return found;
}

QList<GuideProgramme> GuideStore::programmes(
    const QString& sourceName, const QString& itemId, qint64 fromUtc, qint64 toUtc)
{
    if (!queries)
        return {};
    QList<GuideProgramme> found;
    Statement& span = queries->span;
    span.bind(1, sourceName).bind(2, itemId).bind(3, slotTime(fromUtc)).bind(4, slotTime(toUtc));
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

NowNext GuideStore::nowNextOfSlot(qint64 channelSlot, qint64 nowUtc)
{
    NowNext result;
    Statement& query = queries->nowNextOfSlot;
    query.bind(1, channelSlot).bind(2, slotTime(nowUtc));
    while (query.next())
        takeNowNext(result, programmeAt(query), nowUtc);
    query.reset();
    return result;
}

qint64 GuideStore::channelRow(const QString& sourceName, const QString& itemId)
{
    if (!queries)
        return 0;
    Statement& query = queries->channel;
    query.bind(1, sourceName).bind(2, itemId);
    const qint64 row = query.next() ? query.integer(0) : 0;
    query.reset();
    return row;
}
