/*
 * Answers lookups from a hash in memory and carries changes to the database through an ordered
 * queue. A user action edits `byKey`, queues a change through store() or addStructuralChange()
 * and, except for playing positions, starts a zero-delay timer that calls flush(). That loads the
 * file first if no load has succeeded yet, then applies the whole queue in one transaction and
 * empties it only after the commit. After a failure the queue stays as it is for the next attempt.
 * Actions taken before the file was read use the same hash and queue, and adoptLoaded() later
 * combines them with the stored rows.
 */
#include "library/librarystore.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace {

using Change = LibraryTables::Change;

// The guide's importer writes to the same file in short transactions: the GUI thread gives up at
// once and tries again later rather than wait for it.
constexpr std::chrono::milliseconds busyTimeout(5);
constexpr std::chrono::milliseconds defaultRetryInterval(5000);
// A lock held this many attempts in a row is another instance, not the importer.
constexpr int busyAttemptsBeforeReport = 3;

bool rankBefore(const LibraryEntry& a, const LibraryEntry& b)
{
    return a.favouriteRank < b.favouriteRank;
}

bool playedBefore(const LibraryEntry& a, const LibraryEntry& b)
{
    return a.lastPlayedMs > b.lastPlayedMs;
}

// Takes what `other` knows of the entry's viewing when it was played later.
void takeLaterViewing(LibraryEntry& entry, const LibraryEntry& other)
{
    // At equal times the entry keeps its own viewing. One with no position and not finished takes
    // the other's even if that is older: played at 2000 without a position, it takes position
    // 90000 from a play at 1000 and keeps 2000 as its time.
    if (other.lastPlayedMs <= entry.lastPlayedMs && (entry.positionMs > 0 || entry.finished))
        return;
    entry.lastPlayedMs = qMax(entry.lastPlayedMs, other.lastPlayedMs);
    entry.positionMs = other.positionMs;
    entry.durationMs = other.durationMs;
    entry.finished = other.finished;
}

// Whether a stored row outlives a change of the structure made before it was read.
bool survives(LibraryEntry& row, const Change& change)
{
    switch (change.kind) {
    case Change::Kind::Store:
        return true;
    case Change::Kind::Remove:
        return row.source != change.entry.source || row.section != change.entry.section || row.key != change.entry.key;
    case Change::Kind::RenameSource:
        // The row itself takes the new name, because changes queued after the rename use it. With
        // A renamed to B and then an entry of B removed, a row still stored under A is recognised
        // by that removal.
        if (row.source == change.oldSource)
            row.source = change.newSource;
        return true;
    case Change::Kind::RemoveSource:
        return row.source != change.newSource;
    }
    return true;
}

} // namespace

LibraryStore::LibraryStore(QObject* parent)
    : QObject(parent)
{
    soonTimer = new QTimer(this);
    soonTimer->setSingleShot(true);
    connect(soonTimer, &QTimer::timeout, this, &LibraryStore::flush);
    retryTimer = new QTimer(this);
    retryTimer->setSingleShot(true);
    retryTimer->setInterval(defaultRetryInterval);
    connect(retryTimer, &QTimer::timeout, this, &LibraryStore::flush);
}

// The window that listens is being torn down by now: the last write happens without a word.
LibraryStore::~LibraryStore()
{
    blockSignals(true);
    // Positions start no timer of their own, so this may be the first write of the last ones
    // noted.
    flush();
}

void LibraryStore::open(const QString& filePath)
{
    path = filePath;
    if (!ensureLoaded())
        noteFailure();
}

void LibraryStore::setRetryInterval(std::chrono::milliseconds interval)
{
    retryTimer->setInterval(interval);
}

QString LibraryStore::keyOf(const QString& source, const QString& section, const QString& key)
{
    // The separator keeps the parts apart: without it "ab" with "c" and "a" with "bc" would give
    // the same key.
    return source + QChar(0x1f) + section + QChar(0x1f) + key;
}

const LibraryEntry* LibraryStore::find(const QString& source, const QString& section, const QString& key) const
{
    const auto found = byKey.constFind(keyOf(source, section, key));
    // The pointer leads into the hash, so it must not be kept across a call that adds or removes
    // entries.
    return found == byKey.cend() ? nullptr : &*found;
}

QList<LibraryEntry> LibraryStore::favourites(const QString& source, const QString& section) const
{
    QList<LibraryEntry> found;
    for (const LibraryEntry& entry : byKey) {
        if (entry.favouriteRank > 0 && entry.source == source && entry.section == section)
            found.append(entry);
    }
    std::sort(found.begin(), found.end(), rankBefore);
    return found;
}

QList<LibraryEntry> LibraryStore::history(const QString& source, const QString& section, int limit) const
{
    QList<LibraryEntry> found;
    for (const LibraryEntry& entry : byKey) {
        if (entry.lastPlayedMs > 0 && entry.source == source && entry.section == section)
            found.append(entry);
    }
    std::sort(found.begin(), found.end(), playedBefore);
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

QList<LibraryEntry> LibraryStore::entries() const
{
    return byKey.values();
}

bool LibraryStore::holdsSource(const QString& source) const
{
    return std::any_of(byKey.cbegin(), byKey.cend(), [&](const LibraryEntry& entry) { return entry.source == source; });
}

LibraryEntry& LibraryStore::entryFor(const LibraryEntry& entry)
{
    LibraryEntry& stored = byKey[keyOf(entry.source, entry.section, entry.key)];
    // operator[] has just made an empty entry if the key was unknown, and an empty key tells that
    // case. The returned reference is valid only until the hash next gains or loses an entry.
    if (stored.key.isEmpty()) {
        stored = entry;
        return stored;
    }
    // What the catalog says of the entry now replaces what it said before.
    stored.altKey = entry.altKey;
    stored.name = entry.name;
    stored.type = entry.type;
    stored.categoryId = entry.categoryId;
    stored.iconUrl = entry.iconUrl;
    stored.containerExtension = entry.containerExtension;
    // An entry that comes without a series key does not wipe one already known. Rank, play time
    // and position are left alone too, as they belong to the user and not to the catalog.
    if (!entry.seriesKey.isEmpty())
        stored.seriesKey = entry.seriesKey;
    return stored;
}

qint64 LibraryStore::nextFavouriteRank(const QString& source, const QString& section) const
{
    // Rank 0 means no favourite, so the first favourite of a section gets 1. Gaps left by removed
    // ones are not filled: after 1, 2 and 5 comes 6.
    qint64 highest = 0;
    for (const LibraryEntry& entry : byKey) {
        if (entry.source == source && entry.section == section)
            highest = qMax(highest, entry.favouriteRank);
    }
    return highest + 1;
}

void LibraryStore::setFavourite(const LibraryEntry& entry, bool favourite)
{
    const qint64 rank = favourite ? nextFavouriteRank(entry.source, entry.section) : 0;
    LibraryEntry& stored = entryFor(entry);
    // Setting a favourite again keeps its place in the order instead of moving it to the end.
    if ((stored.favouriteRank > 0) == favourite)
        return;
    stored.favouriteRank = rank;
    // remove() takes the entry out of the hash, so `stored` must not be used after it.
    if (stored.holdsAnything())
        store(stored);
    else
        remove(stored);
    changed();
}

void LibraryStore::moveFavourite(const QString& source, const QString& section, int from, int to)
{
    QList<LibraryEntry> order = favourites(source, section);
    if (from < 0 || to < 0 || from >= order.size() || to >= order.size() || from == to)
        return;
    // Ranks are then dealt anew as 1, 2, 3 and so on, which also closes gaps, and only entries
    // whose rank differs are queued. Swapping the last two of five with ranks 1 to 5 writes two
    // rows.
    order.move(from, to);
    for (qsizetype i = 0; i < order.size(); ++i) {
        LibraryEntry& stored = byKey[keyOf(source, section, order.at(i).key)];
        if (stored.favouriteRank == i + 1)
            continue;
        stored.favouriteRank = i + 1;
        store(stored);
    }
    changed();
}

void LibraryStore::notePlayed(const LibraryEntry& entry, qint64 whenMs)
{
    LibraryEntry& stored = entryFor(entry);
    stored.lastPlayedMs = whenMs;
    store(stored);
    changed();
}

void LibraryStore::notePosition(const LibraryEntry& entry, qint64 positionMs, qint64 durationMs)
{
    LibraryEntry& stored = entryFor(entry);
    stored.positionMs = positionMs;
    stored.durationMs = durationMs;
    stored.finished = isFinishedAt(positionMs, durationMs);
    store(stored);
}

void LibraryStore::rekey(const LibraryEntry& stored, const LibraryKey& current)
{
    const auto found = byKey.constFind(keyOf(stored.source, stored.section, stored.key));
    if (found == byKey.cend() || (stored.key == current.key && stored.altKey == current.altKey))
        return;
    LibraryEntry moved = *found;
    if (moved.key != current.key) {
        // The key is part of the row's primary key, so storing under the new one would leave the
        // old row in the file. The removal is queued first, the store after it.
        remove(moved);
        byKey.remove(keyOf(moved.source, moved.section, moved.key));
        // Another stored entry already has the new key: it is kept, and this one goes.
        if (byKey.contains(keyOf(moved.source, moved.section, current.key))) {
            changed();
            return;
        }
    }
    moved.key = current.key;
    moved.altKey = current.altKey;
    byKey.insert(keyOf(moved.source, moved.section, moved.key), moved);
    store(moved);
    changed();
}

void LibraryStore::renameSource(const QString& oldName, const QString& newName)
{
    if (oldName == newName || !holdsSource(oldName))
        return;
    QList<LibraryEntry> moved;
    for (auto it = byKey.begin(); it != byKey.end();) {
        if (it->source == oldName) {
            // Collected first and inserted after the loop: inserting while iterating could rehash
            // the table under the iterator. As in the database, a moved entry replaces one that
            // already has its key under the new name.
            moved.append(*it);
            it = byKey.erase(it);
        } else {
            ++it;
        }
    }
    for (LibraryEntry& entry : moved) {
        entry.source = newName;
        byKey.insert(keyOf(entry.source, entry.section, entry.key), entry);
    }
    Change change;
    change.kind = Change::Kind::RenameSource;
    change.oldSource = oldName;
    change.newSource = newName;
    addStructuralChange(change);
    changed();
}

void LibraryStore::removeSource(const QString& name)
{
    byKey.removeIf([&](const QHash<QString, LibraryEntry>::iterator it) { return it->source == name; });
    Change change;
    change.kind = Change::Kind::RemoveSource;
    // A removal carries its name in `newSource`, where survives() and LibraryTables::apply() look
    // for it. It is queued even if memory holds no such entry, so it also reaches rows of a file
    // not read yet.
    change.newSource = name;
    addStructuralChange(change);
    changed();
}

void LibraryStore::merge(const QList<LibraryEntry>& imported)
{
    QList<LibraryEntry> ordered = imported;
    // Favourites first, in their own order, so that they are appended in it.
    std::stable_sort(ordered.begin(), ordered.end(), [](const LibraryEntry& a, const LibraryEntry& b) {
        return a.favouriteRank > 0 && (b.favouriteRank == 0 || a.favouriteRank < b.favouriteRank);
    });
    for (const LibraryEntry& entry : std::as_const(ordered)) {
        const bool known = find(entry.source, entry.section, entry.key) != nullptr;
        // Imported ranks give only the order. With ranks 1 and 2 taken, imported favourites of the
        // same section ranked 3 and 7 become 3 and 4; an entry that is a favourite here already
        // keeps its rank.
        const qint64 rank = nextFavouriteRank(entry.source, entry.section);
        LibraryEntry& stored = byKey[keyOf(entry.source, entry.section, entry.key)];
        if (!known) {
            stored = entry;
            stored.favouriteRank = 0;
        }
        if (stored.favouriteRank == 0 && entry.favouriteRank > 0)
            stored.favouriteRank = rank;
        if (known)
            takeLaterViewing(stored, entry);
        store(stored);
    }
    changed();
}

void LibraryStore::store(const LibraryEntry& entry)
{
    const QString key = keyOf(entry.source, entry.section, entry.key);
    const auto row = pendingRow.constFind(key);
    // A later state of the same entry overwrites the queued one, so a position noted again and
    // again stays one row in the queue.
    if (row != pendingRow.cend()) {
        pending[*row].entry = entry;
        return;
    }
    Change change;
    change.entry = entry;
    pendingRow.insert(key, pending.size());
    pending.append(change);
}

void LibraryStore::remove(const LibraryEntry& entry)
{
    Change change;
    change.kind = Change::Kind::Remove;
    change.entry = entry;
    addStructuralChange(change);
    // Done last, because `entry` may be the very element of the hash that goes; the queue has its
    // copy by now.
    byKey.remove(keyOf(entry.source, entry.section, entry.key));
}

void LibraryStore::addStructuralChange(const Change& change)
{
    pending.append(change);
    // Later stores must land behind this change. If a store after a removal were folded into one
    // queued before it, the removal would delete the row again.
    pendingRow.clear();
}

// What the user did is written soon, in one transaction, rather than one by one.
void LibraryStore::changed()
{
    // Starting a running timer restarts it, so several changes made before control returns to the
    // event loop share one flush.
    soonTimer->start(0);
}

bool LibraryStore::flush()
{
    // Comes before the check for an empty queue, so that a retry reads the file even when there is
    // nothing to write.
    if (!ensureLoaded()) {
        noteFailure();
        return false;
    }
    if (pending.isEmpty())
        return true;
    {
        Transaction transaction(database);
        if (!transaction.isActive() || !LibraryTables::apply(database, pending) || !transaction.commit()) {
            failure = database.lastFailure();
            noteFailure();
            return false;
        }
    }
    pending.clear();
    pendingRow.clear();
    retryTimer->stop();
    busyAttempts = 0;
    failure = DatabaseFailure::None;
    // Announced only after a failure that was reported, and the flag is cleared so that the next
    // failure is reported again.
    if (std::exchange(failureReported, false))
        Q_EMIT saved();
    return true;
}

void LibraryStore::noteFailure()
{
    if (failure == DatabaseFailure::Busy)
        ++busyAttempts;
    // Other failures are reported at once, a busy file only at the third attempt. Until a flush
    // succeeds, `failureReported` keeps retries from repeating the signal.
    const bool report = failure != DatabaseFailure::Busy || busyAttempts >= busyAttemptsBeforeReport;
    if (report && !failureReported) {
        failureReported = true;
        Q_EMIT savingFailed(failure);
    }
    if (!path.isEmpty())
        retryTimer->start();
}

bool LibraryStore::ensureLoaded()
{
    if (loaded)
        return true;
    if (path.isEmpty())
        return false;
    QList<LibraryEntry> rows;
    bool ready = openFile() && LibraryTables::prepare(database) && LibraryTables::load(database, rows);
    if (!ready && database.lastFailure() == DatabaseFailure::Corrupt && moveDamagedFileAside()) {
        // A load that broke off may have appended some rows before it failed.
        rows.clear();
        ready = openFile() && LibraryTables::prepare(database) && LibraryTables::load(database, rows);
    }
    failure = database.lastFailure();
    if (!ready) {
        // The next attempt then opens the file afresh instead of reusing this connection.
        database.close();
        return false;
    }
    loaded = true;
    adoptLoaded(std::move(rows));
    return true;
}

bool LibraryStore::openFile()
{
    if (!database.isOpen() && !database.open(path))
        return false;
    database.setBusyTimeout(busyTimeout);
    return true;
}

// Renamed with the time, so that a second damaged file does not replace the first; the journal
// files belong to it and go with it.
bool LibraryStore::moveDamagedFileAside()
{
    // The connection must let go of the file before it is renamed; openFile() then opens the old
    // path anew.
    database.close();
    const QString aside
        = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside))
        return false;
    for (const QString& suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        QFile::rename(path + suffix, aside + suffix);
    Q_EMIT damagedFileMovedAside(aside);
    return true;
}

// What was done before the file could be read is laid over what it holds.
void LibraryStore::adoptLoaded(QList<LibraryEntry> rows)
{
    // The hash is emptied so that the stored rows go in first and merge() can treat the session's
    // entries like imported ones.
    const QList<LibraryEntry> session = std::exchange(byKey, {}).values();
    for (LibraryEntry& row : rows) {
        // Changes are tried in the order they were made, since a rename alters the row that the
        // following ones are compared with.
        const bool kept = std::all_of(
            pending.cbegin(), pending.cend(), [&row](const Change& change) { return survives(row, change); });
        if (kept)
            byKey.insert(keyOf(row.source, row.section, row.key), row);
    }
    if (!session.isEmpty())
        merge(session);
}
