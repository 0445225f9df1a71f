/*
 * Exercises Database, Statement and Transaction against real SQLite files. Each test makes its own
 * temporary folder, so no state passes between them and their order does not matter. Together they
 * cover binding and reading values, rollback, schema versions, a file that is no database, and two
 * connections competing for one file.
 */
#include "core/database.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>

class TestDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valuesTravelBoundAndComeBackUnchanged()
    {
        // Declared before the database, so it is destroyed after it and the folder outlives the
        // connection.
        QTemporaryDir folder;
        Database db;
        // The folder "sub" does not exist yet, so open() has to create it.
        QVERIFY(db.open(folder.filePath(QStringLiteral("sub/db.sqlite"))));
        QVERIFY(db.execute("CREATE TABLE t(a TEXT, b INTEGER, c REAL, d BLOB)"));
        // Text that would end or extend a statement built by concatenation.
        const QString hostile = QStringLiteral("x'); DROP TABLE t; -- \u00e9\u4e2d");
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        const QByteArray bytes("\0\1\2", 3);
        Statement insert(db, "INSERT INTO t VALUES(?, ?, ?, ?)");
        // Parameters count from 1, while the columns read below count from 0. 1LL << 40 does not
        // fit in 32 bits, so a narrowed integer would show.
        QVERIFY(insert.bind(1, hostile).bind(2, qint64 { 1LL << 40 }).bind(3, 2.5).bindBlob(4, bytes).run());
        // SQLite refuses new bindings on a statement that has run until it is reset.
        insert.reset();
        QVERIFY(insert.bindNull(1).bind(2, 7).bind(3, 0.0).bindBlob(4, QByteArray()).run());

        // The order puts 1LL << 40 before 7, so the row with the text is read first and the one
        // with the null second.
        Statement select(db, "SELECT a, b, c, d FROM t ORDER BY b DESC");
        QVERIFY(select.next());
        QCOMPARE(select.text(0), hostile);
        QCOMPARE(select.integer(1), qint64 { 1LL << 40 });
        QCOMPARE(select.real(2), 2.5);
        QCOMPARE(select.blob(3), bytes);
        QVERIFY(select.next());
        QVERIFY(select.isNull(0));
        QVERIFY(!select.next());
        QVERIFY(!select.failed());
    }

    void uncommittedTransactionLeavesTheFileAsItWas()
    {
        QTemporaryDir folder;
        Database db;
        QVERIFY(db.open(folder.filePath(QStringLiteral("db.sqlite"))));
        QVERIFY(db.execute("CREATE TABLE t(a INTEGER)"));
        {
            // Leaves the block without commit(), so its destruction must roll the insert back.
            Transaction transaction(db);
            QVERIFY(transaction.isActive());
            QVERIFY(Statement(db, "INSERT INTO t VALUES(1)").run());
        }
        {
            Transaction transaction(db);
            QVERIFY(Statement(db, "INSERT INTO t VALUES(2)").run());
            QVERIFY(transaction.commit());
        }
        // Had the first insert survived, the text would hold both 1 and 2.
        Statement count(db, "SELECT group_concat(a) FROM t");
        QVERIFY(count.next());
        QCOMPARE(count.text(0), QStringLiteral("2"));
    }

    void schemaVersionsArePerComponentAndSurviveReopening()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("db.sqlite"));
        {
            // The block ends this connection, so the versions below are read from the file.
            Database db;
            QVERIFY(db.open(path));
            // A component that was never set counts as version 0.
            QCOMPARE(db.schemaVersion("guide"), 0);
            QVERIFY(db.setSchemaVersion("guide", 3));
            QVERIFY(db.setSchemaVersion("guide", 4));
            QVERIFY(db.setSchemaVersion("library", 1));
        }
        Database db;
        QVERIFY(db.open(path));
        QCOMPARE(db.schemaVersion("guide"), 4);
        QCOMPARE(db.schemaVersion("library"), 1);
        Statement mode(db, "PRAGMA journal_mode");
        QVERIFY(mode.next());
        QCOMPARE(mode.text(0), QStringLiteral("wal"));
    }

    void aFileThatIsNotADatabaseIsRefusedAtOpening()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("db.sqlite"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        // Closing flushes the buffered bytes, so that open() meets the full 8192 of them.
        file.close();
        Database db;
        QVERIFY(!db.open(path));
        QCOMPARE(db.lastFailure(), DatabaseFailure::Corrupt);
        QVERIFY(!db.isOpen());
        // A statement on a database that did not open must report itself invalid.
        QVERIFY(!Statement(db, "SELECT 1").isValid());
    }

    // A second instance holding the write lock must make a writer fail as Busy, not wait forever.
    void aWriterFailsAsBusyWhileAnotherHoldsTheLock()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("db.sqlite"));
        Database first;
        Database second;
        QVERIFY(first.open(path));
        QVERIFY(second.open(path));
        QVERIFY(first.execute("CREATE TABLE t(a INTEGER)"));
        // Nothing is written through this connection, yet the other's insert must fail, so a
        // transaction has to take the write lock as it begins.
        Transaction holding(first);
        QVERIFY(holding.isActive());
        // Keeps the test short: the insert gives up after about 10 ms.
        second.setBusyTimeout(std::chrono::milliseconds(10));
        QVERIFY(!Statement(second, "INSERT INTO t VALUES(1)").run());
        QCOMPARE(second.lastFailure(), DatabaseFailure::Busy);
        // Readers are not held up by a writer in WAL mode.
        Statement read(second, "SELECT count(*) FROM t");
        QVERIFY(read.next());
        QCOMPARE(read.integer(0), 0);
    }
};

MIROVO_TEST_CORE_MAIN(TestDatabase)
#include "tst_database.moc"
