/*
 * Tests how library entries are keyed, matched with a catalog, stored in SQLite and merged. Tests
 * of saving work on a file in a temporary folder and mostly reopen it with a second store, so that
 * they see what reached the disk and not what the first store holds in memory. For a locked or
 * full database, a second connection or a page limit makes the write fail, and the store's own
 * retry has to finish the job once the obstacle is gone. Those retries need a running event loop,
 * which the QTRY macros and qWait provide.
 */
#include "testmain.h"

#include "core/database.h"
#include "library/librarymatch.h"
#include "library/librarystore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString source = QStringLiteral("Provider");

// All channels share the group "News", so those without a guide id differ in their keys by name
// alone.
MediaItem channel(const QString& name, const QString& url, const QString& guideId = QString())
{
    MediaItem item;
    item.name = name;
    item.categoryId = QStringLiteral("News");
    item.streamUrl = url;
    item.guideId = guideId;
    return item;
}

// The last argument is true for all sections but channels. Films are therefore keyed by their id,
// which is why the tests can look them up with find(..., "8").
LibraryEntry entryOf(const MediaItem& item, const QString& section = LibrarySection::channels)
{
    return libraryEntryOf(item, source, section, section != LibrarySection::channels);
}

MediaItem film(const QString& id)
{
    MediaItem item;
    item.type = MediaType::Movie;
    item.id = id;
    item.name = QStringLiteral("Film ") + id;
    return item;
}

// Keeps the order of the entries, so a comparison of names checks the sorting too.
QStringList namesOf(const QList<LibraryEntry>& entries)
{
    QStringList names;
    for (const LibraryEntry& entry : entries)
        names << entry.name;
    return names;
}

// A store over `path` that retries at once, as tests cannot wait seconds for it.
std::unique_ptr<LibraryStore> openStore(const QString& path)
{
    auto store = std::make_unique<LibraryStore>(nullptr);
    // Set before open(), since opening can already fail on a locked file and begin the retries.
    store->setRetryInterval(std::chrono::milliseconds(20));
    store->open(path);
    return store;
}

// Another connection's write transaction, as a second instance or the guide's importer holds it.
struct WriteLock {
    Database other;
    explicit WriteLock(const QString& path)
    {
        other.open(path);
        // IMMEDIATE takes the write lock here and not at the first write. A plain BEGIN would lock
        // nothing yet, and the store could still save.
        held = other.execute("BEGIN IMMEDIATE");
    }
    void release() { other.execute("COMMIT"); }
    bool held = false;
};

} // namespace

// Lets a MediaItem be a column of test data, which Qt Test passes around by meta type.
Q_DECLARE_METATYPE(MediaItem)

class TestLibraryStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysFollowTheEntryKind_data()
    {
        QTest::addColumn<MediaItem>("item");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("altKey");
        MediaItem xtream = film(QStringLiteral("501"));
        // The film has an address, yet its second key is expected to be empty: the provider's id
        // is enough.
        xtream.streamUrl = QStringLiteral("http://h/movie/u/p/501.mp4");
        QTest::newRow("account: the provider's id") << xtream << true << "501"
                                                    << "";
        // The query goes from the address, as a token may change with each refresh: one.ts?token=a
        // becomes one.ts.
        QTest::newRow("playlist: tvg-id") << channel("One", "http://h/one.ts?token=a", "one.uk") << false << "t:one.uk"
                                          << "http://h/one.ts";
        // Without a guide id the key joins name and group with the character 1f. The escape ends
        // before the N because that is no hex digit; a group that begins with A to F would be read
        // as part of it.
        QTest::newRow("playlist: name and group")
            << channel("One", "http://h/one.ts#x") << false << QStringLiteral("n:One\x1fNews") << "http://h/one.ts";
    }

    void keysFollowTheEntryKind()
    {
        QFETCH(MediaItem, item);
        QFETCH(bool, account);
        const LibraryKey key = libraryKeyOf(item, account);
        QTEST(key.key, "key");
        QTEST(key.altKey, "altKey");
    }

    // A refresh reorders, renames and changes tokens: the first key wins over the second, and an
    // entry the catalog lacks is found nowhere.
    void entriesAreFoundAfterARefresh()
    {
        // What each should find: "Guide" row 2 by its guide id, though name and address changed;
        // "Named" row 3 by name and group; "Moved" row 0 by its address without the token; "Gone"
        // nothing.
        const QList<LibraryEntry> stored { entryOf(channel("Guide", "http://h/g.ts?t=1", "g.uk")),
            entryOf(channel("Named", "http://h/n.ts?t=1")), entryOf(channel("Moved", "http://h/m.ts?t=1")),
            entryOf(channel("Gone", "http://h/x.ts?t=1")) };
        const QList<MediaItem> catalog { channel("Renamed", "http://h/m.ts?t=2"), channel("Other", "http://h/o.ts"),
            channel("Guide HD", "http://h/g2.ts?t=2", "g.uk"), channel("Named", "http://h/n2.ts?t=2"),
            // The same address as "Named" had, under another name: "Named" itself is found above.
            channel("Copy", "http://h/n.ts?t=3") };
        const LibraryMatch match = matchLibraryEntries(stored, catalog, false);
        // One number per stored entry, in the stored order: the row in the catalog, or -1.
        QCOMPARE(match.rows, (QList<qsizetype> { 2, 3, 0, -1 }));
    }

    void changesSurviveReopening()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("library.sqlite"));
        {
            const auto store = openStore(path);
            for (const char* id : { "1", "2", "3" })
                store->setFavourite(entryOf(film(QString::fromLatin1(id)), LibrarySection::movie), true);
            // Moves the third favourite to the front: 1, 2, 3 becomes 3, 1, 2. Taking out 2 in the
            // next line leaves 3, 1.
            store->moveFavourite(source, LibrarySection::movie, 2, 0);
            store->setFavourite(entryOf(film(QStringLiteral("2")), LibrarySection::movie), false);
            store->notePlayed(entryOf(film(QStringLiteral("7")), LibrarySection::movie), 100);
            store->notePlayed(entryOf(film(QStringLiteral("8")), LibrarySection::movie), 300);
            // 90 % through and past the first minute, so it stays resumable. Film 9 below gets to
            // 96 % and counts as finished.
            store->notePosition(entryOf(film(QStringLiteral("8")), LibrarySection::movie), 90000, 100000);
            store->notePlayed(entryOf(film(QStringLiteral("9")), LibrarySection::movie), 200);
            store->notePosition(entryOf(film(QStringLiteral("9")), LibrarySection::movie), 96000, 100000);
            // The end of this block closes the store, so the one opened next has nothing but the
            // file to read from.
            QVERIFY(store->flush());
        }
        const auto store = openStore(path);
        QCOMPARE(namesOf(store->favourites(source, LibrarySection::movie)), (QStringList { "Film 3", "Film 1" }));
        // Latest play first: 300, then 200. The limit of 2 cuts off Film 7, played at 100.
        QCOMPARE(namesOf(store->history(source, LibrarySection::movie, 2)), (QStringList { "Film 8", "Film 9" }));
        const LibraryEntry* left = store->find(source, LibrarySection::movie, QStringLiteral("8"));
        // find() gives null for an entry it does not have, so this has to come before the pointer
        // is used.
        QVERIFY(left != nullptr);
        QCOMPARE(left->positionMs, 90000);
        QVERIFY(isResumable(*left));
        QVERIFY(store->find(source, LibrarySection::movie, QStringLiteral("9"))->finished);
        // Unmarked and never played, nothing of it is left.
        QVERIFY(store->find(source, LibrarySection::movie, QStringLiteral("2")) == nullptr);
    }

    void resumeIsOfferedOnlyBetweenAMinuteAndTheEnd_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("resumable");
        QTest::newRow("two seconds in") << qint64(2000) << qint64(600000) << false;
        QTest::newRow("a minute in") << qint64(60000) << qint64(600000) << true;
        // 95 % of 600000 is 570000. One millisecond less still resumes, while the limit itself
        // does not.
        QTest::newRow("just before 95 %") << qint64(569999) << qint64(600000) << true;
        QTest::newRow("95 % through") << qint64(570000) << qint64(600000) << false;
        // With a length of 0 there is no end to measure against, so the first minute alone
        // decides.
        QTest::newRow("unknown length") << qint64(120000) << qint64(0) << true;
    }

    void resumeIsOfferedOnlyBetweenAMinuteAndTheEnd()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        // Never opened: the store works in memory without a file, which is all this rule needs.
        LibraryStore store(nullptr);
        // Noting a position is enough to create the entry, even though it was neither marked nor
        // played. The lookup below relies on that, as it uses the pointer unchecked.
        store.notePosition(entryOf(film(QStringLiteral("1")), LibrarySection::movie), position, duration);
        QTEST(isResumable(*store.find(source, LibrarySection::movie, QStringLiteral("1"))), "resumable");
    }

    void renamedAndRemovedSourcesTakeTheirRowsAlong()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("library.sqlite"));
        {
            const auto store = openStore(path);
            store->setFavourite(entryOf(film(QStringLiteral("1")), LibrarySection::movie), true);
            LibraryEntry other = entryOf(film(QStringLiteral("2")), LibrarySection::movie);
            // entryOf() fills in the shared source, so the second one is set by hand.
            other.source = QStringLiteral("Other");
            store->setFavourite(other, true);
            // No flush() follows: the changes have to be in the file by the time the store goes
            // out of scope.
            store->renameSource(source, QStringLiteral("Renamed"));
            store->removeSource(QStringLiteral("Other"));
        }
        const auto store = openStore(path);
        QVERIFY(!store->holdsSource(source));
        QVERIFY(!store->holdsSource(QStringLiteral("Other")));
        QCOMPARE(
            namesOf(store->favourites(QStringLiteral("Renamed"), LibrarySection::movie)), QStringList { "Film 1" });
    }

    // The lock of a second instance: the change waits in memory, the failure is reported once,
    // and the write goes through when the lock goes.
    void aLockedFileKeepsChangesUntilItIsFree()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("library.sqlite"));
        const auto store = openStore(path);
        store->setFavourite(entryOf(film(QStringLiteral("1")), LibrarySection::movie), true);
        // Gets the first film into the file before the lock is taken, and before the spies exist,
        // so that they count what happens under the lock and after it.
        QVERIFY(store->flush());
        QSignalSpy failed(store.get(), &LibraryStore::savingFailed);
        QSignalSpy saved(store.get(), &LibraryStore::saved);
        WriteLock lock(path);
        QVERIFY(lock.held);

        store->setFavourite(entryOf(film(QStringLiteral("2")), LibrarySection::movie), true);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).value<DatabaseFailure>(), DatabaseFailure::Busy);
        // Time for several retries at 20 ms each. They fail too, but must not report the same
        // failure again.
        QTest::qWait(100);
        QCOMPARE(failed.size(), 1);
        QVERIFY(store->hasPendingChanges());

        lock.release();
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(!store->hasPendingChanges());
        // A new store reads the file itself. The temporary lives until the end of the statement,
        // long enough for the list to be taken from it.
        QCOMPARE(
            namesOf(openStore(path)->favourites(source, LibrarySection::movie)), (QStringList { "Film 1", "Film 2" }));
    }

    // Locked from before the start: what the user does meanwhile joins what the file holds.
    void aFileLockedAtTheStartIsReadWhenFree()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("library.sqlite"));
        // The temporary store is gone after this line, so its connection does not stand in the way
        // of the exclusive lock.
        openStore(path)->setFavourite(entryOf(film(QStringLiteral("1")), LibrarySection::movie), true);
        Database other;
        QVERIFY(other.open(path));
        // Needed besides BEGIN EXCLUSIVE, which in SQLite's WAL mode still lets others read. It
        // has to be set before the transaction begins.
        QVERIFY(other.execute("PRAGMA locking_mode=EXCLUSIVE"));
        QVERIFY(other.execute("BEGIN EXCLUSIVE"));

        const auto store = openStore(path);
        // The first attempt is made within open(), so the failure is known without waiting.
        QCOMPARE(store->lastFailure(), DatabaseFailure::Busy);
        store->setFavourite(entryOf(film(QStringLiteral("2")), LibrarySection::movie), true);
        QVERIFY(store->hasPendingChanges());
        QVERIFY(other.execute("COMMIT"));
        // In exclusive locking mode SQLite keeps its locks after a COMMIT; closing the connection
        // lets them go.
        other.close();

        QTRY_VERIFY(!store->hasPendingChanges());
        // Film 1 comes from the file and stands before Film 2, which was marked while the file
        // could not be read.
        QCOMPARE(namesOf(store->favourites(source, LibrarySection::movie)), (QStringList { "Film 1", "Film 2" }));
        QCOMPARE(
            namesOf(openStore(path)->favourites(source, LibrarySection::movie)), (QStringList { "Film 1", "Film 2" }));
    }

    // A full disk, with SQLite's page limit standing in for one: what was saved before stays.
    void aFullDiskLosesNothingSavedBefore()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("library.sqlite"));
        const auto store = openStore(path);
        store->setFavourite(entryOf(film(QStringLiteral("1")), LibrarySection::movie), true);
        QVERIFY(store->flush());
        // SQLite does not go below the present size, so a limit of 1 means that the file cannot
        // grow. The limit belongs to the connection, not to the file, so it has to be set on the
        // store's own.
        QVERIFY(store->connection().execute("PRAGMA max_page_count = 1"));
        QSignalSpy failed(store.get(), &LibraryStore::savingFailed);

        MediaItem large = film(QStringLiteral("2"));
        // 64 KB cannot fit into the space left in the existing pages; a short name might, and the
        // write would then succeed.
        large.name = QString(64 * 1024, QLatin1Char('x'));
        store->setFavourite(entryOf(large, LibrarySection::movie), true);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(store->lastFailure(), DatabaseFailure::Full);
        // The second film is still waiting in the first store, while the file has what was saved
        // before.
        QCOMPARE(namesOf(openStore(path)->favourites(source, LibrarySection::movie)), QStringList { "Film 1" });

        // Room again: the next retry writes the waiting change without another call from here.
        QVERIFY(store->connection().execute("PRAGMA max_page_count = 1000000"));
        QTRY_VERIFY(!store->hasPendingChanges());
        QCOMPARE(openStore(path)->favourites(source, LibrarySection::movie).size(), 2);
    }

    void aDamagedFileIsMovedAsideAndANewOneBegun()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("library.sqlite"));
        // A full 4096 bytes without the header of an SQLite file, so it cannot be taken for an
        // empty database.
        const QByteArray damaged(4096, '\x5a');
        {
            // The block closes the file, so that the bytes are on the disk before the store opens
            // it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        LibraryStore store(nullptr);
        // Connected before open(), because the signal comes during that call. Its argument is the
        // path the old file was moved to.
        QSignalSpy moved(&store, &LibraryStore::damagedFileMovedAside);
        store.open(path);
        QCOMPARE(moved.size(), 1);
        QFile aside(moved.at(0).at(0).toString());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);

        store.setFavourite(entryOf(film(QStringLiteral("1")), LibrarySection::movie), true);
        QVERIFY(store.flush());
        QCOMPARE(openStore(path)->favourites(source, LibrarySection::movie).size(), 1);
    }

    // Imported favourites join after the ones kept; the later play of an entry wins.
    void mergingKeepsTheOrderAndTheLaterPlay()
    {
        LibraryStore store(nullptr);
        store.setFavourite(entryOf(film(QStringLiteral("1")), LibrarySection::movie), true);
        store.notePlayed(entryOf(film(QStringLiteral("1")), LibrarySection::movie), 500);
        store.notePosition(entryOf(film(QStringLiteral("1")), LibrarySection::movie), 70000, 100000);

        // The same film with an earlier play, 100 against 500, so its position of 10000 must not
        // replace 70000. Its rank of 1 must not move the favourite either.
        LibraryEntry older = entryOf(film(QStringLiteral("1")), LibrarySection::movie);
        older.favouriteRank = 1;
        older.lastPlayedMs = 100;
        older.positionMs = 10000;
        LibraryEntry second = entryOf(film(QStringLiteral("2")), LibrarySection::movie);
        second.favouriteRank = 2;
        LibraryEntry first = entryOf(film(QStringLiteral("3")), LibrarySection::movie);
        first.favouriteRank = 1;
        // Passed in the wrong order on purpose: rank 1 (Film 3) must come before rank 2 (Film 2),
        // and both after Film 1, which was there already.
        store.merge({ older, second, first });

        QCOMPARE(
            namesOf(store.favourites(source, LibrarySection::movie)), (QStringList { "Film 1", "Film 3", "Film 2" }));
        QCOMPARE(store.find(source, LibrarySection::movie, QStringLiteral("1"))->positionMs, 70000);
    }
};

MIROVO_TEST_CORE_MAIN(TestLibraryStore)
#include "tst_librarystore.moc"
