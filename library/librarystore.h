#pragma once

#include "core/database.h"
#include "library/libraryentry.h"
#include "library/librarytables.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

// The user's favourites, positions and history, held in memory and kept in the library's tables
// of the shared database file. Lives on the GUI thread: its connection waits only a few
// milliseconds for a lock, and a change that cannot be written (the file busy, full, read-only)
// stays in memory and is tried again by a timer, so nothing the user did is dropped while the
// program runs. A file that is not a database is moved aside, never deleted, and a new one begun.
class LibraryStore : public QObject {
    Q_OBJECT

public:
    explicit LibraryStore(QObject* parent);
    ~LibraryStore() override;

    // Opens the file and reads the library; when that fails, the library starts empty and the
    // file is tried again with every retry.
    void open(const QString& path);
    void setRetryInterval(std::chrono::milliseconds interval);

    const LibraryEntry* find(const QString& source, const QString& section, const QString& key) const;
    // A section's favourites in the user's order, and the entries last played, newest first.
    QList<LibraryEntry> favourites(const QString& source, const QString& section) const;
    QList<LibraryEntry> history(const QString& source, const QString& section, int limit) const;
    QList<LibraryEntry> entries() const;
    bool holdsSource(const QString& source) const;

    // `entry` names the entry and brings what the catalog says of it now.
    void setFavourite(const LibraryEntry& entry, bool favourite);
    // Moves the favourite at place `from` of the section's order to place `to`.
    void moveFavourite(const QString& source, const QString& section, int from, int to);
    void notePlayed(const LibraryEntry& entry, qint64 whenMs);
    // Kept in memory until the next flush: positions change every half second.
    void notePosition(const LibraryEntry& entry, qint64 positionMs, qint64 durationMs);
    // The catalog knows a stored entry by other keys now (found by its second key, or by its
    // first with another second one).
    void rekey(const LibraryEntry& stored, const LibraryKey& current);
    void renameSource(const QString& oldName, const QString& newName);
    void removeSource(const QString& name);
    // Imported entries join the library: favourites are kept or appended, the later play wins.
    void merge(const QList<LibraryEntry>& imported);

    // Writes what is pending now; true when nothing is left to write.
    bool flush();
    bool hasPendingChanges() const { return !pending.isEmpty(); }
    DatabaseFailure lastFailure() const { return failure; }
    // The connection, for tests that put a file system's limits on it.
    Database& connection() { return database; }

Q_SIGNALS:
    // The library cannot be saved for now; repeated after each later success.
    void savingFailed(DatabaseFailure reason);
    void saved();
    // A damaged file was renamed to `path` and a new one started.
    void damagedFileMovedAside(const QString& path);

private:
    static QString keyOf(const QString& source, const QString& section, const QString& key);
    bool ensureLoaded();
    bool openFile();
    bool moveDamagedFileAside();
    void adoptLoaded(QList<LibraryEntry> loaded);
    LibraryEntry& entryFor(const LibraryEntry& entry);
    void store(const LibraryEntry& entry);
    void remove(const LibraryEntry& entry);
    void addStructuralChange(const LibraryTables::Change& change);
    void changed();
    void noteFailure();
    qint64 nextFavouriteRank(const QString& source, const QString& section) const;

    Database database;
    QString path;
    bool loaded = false;
    QHash<QString, LibraryEntry> byKey;
    QList<LibraryTables::Change> pending;
    // Where the pending row of a key is, since the last change that was not a row's.
    QHash<QString, qsizetype> pendingRow;
    QTimer* soonTimer = nullptr;
    QTimer* retryTimer = nullptr;
    DatabaseFailure failure = DatabaseFailure::None;
    int busyAttempts = 0;
    bool failureReported = false;
};
