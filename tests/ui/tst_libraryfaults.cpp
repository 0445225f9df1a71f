/*
 * Breaks the library's storage in three ways under a running MainWindow and checks that playback
 * and the favourites on screen carry on. One data-driven test saves a favourite, brings on the
 * fault, adds two more and plays a film, then compares the window's list with what a separate
 * store reads from the file. For the locked and full cases it then lifts the fault and waits for
 * the library's own retry to write the rest. The damaged file has to be in place before the window
 * opens, while the other two faults need a library that is already open.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "playertesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testfiles.h"
#include "testmain.h"
#include "testmedia.h"

#include "core/database.h"
#include "library/librarystore.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QLabel>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;

// Long enough that its row needs pages the file may not grow by.
const QString longName = QString(20000, QLatin1Char('n'));

// Reads through a store of its own, so it returns what has reached the file and not what the
// window holds in memory. Names are cut to eight characters, which turns the 20000 letter name
// into "nnnnnnnn".
QStringList favouritesInFile()
{
    LibraryStore store(nullptr);
    store.open(Database::defaultPath());
    QStringList names;
    for (const LibraryEntry& entry : store.favourites(QStringLiteral("Playlist"), LibrarySection::channels))
        names << entry.name.left(8);
    return names;
}

} // namespace

// The library's file damaged, locked by a second instance, or on a full disk: the player plays
// on, says so once, and loses nothing saved before.
class TestLibraryFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.listen());
        const QUrl film = TestMedia::serveFile(server, QStringLiteral("/film.mp4"), TestMedia::film(), "video/mp4");
        // The order fixes the rows used below: Film is row 0, the long name row 1 and Third row 2.
        // Only Film is played, so the other two need no working address.
        playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"G\",Film\n" + film.toEncoded() + "\n#EXTINF:-1 group-title=\"G\","
            + longName.toUtf8() + "\nhttp://127.0.0.1:9/long.ts\n#EXTINF:-1 group-title=\"G\",Third\n"
            + "http://127.0.0.1:9/third.ts\n";
    }

    void init()
    {
        TestEnv::wipe();
        PlayerTesting::serveStartPlaylist(server, playlist);
    }

    void theLibraryFailsWithoutStoppingThePlayer_data()
    {
        // The notice column holds only the start of the expected text, because the damaged case
        // goes on with a file name.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice");
        QTest::newRow("damaged file") << "damaged"
                                      << "The library file was damaged. It was kept as ";
        QTest::newRow("locked by a second instance")
            << "locked"
            << "The library file is locked, perhaps by another Mirovo Player: the library cannot be saved.";
        // SQLite's page limit stands in for a full disk.
        QTest::newRow("full disk") << "full"
                                   << "The disk is full: the library cannot be saved.";
    }

    void theLibraryFailsWithoutStoppingThePlayer()
    {
        QFETCH(QString, fault);
        QFETCH(QString, notice);
        // A SQLite file starts with a fixed text header, so 8192 equal bytes cannot be taken for a
        // database.
        const QByteArray damaged(8192, '\x33');
        if (fault == "damaged") {
            // The folder has to be made first, since opening a file for writing does not create
            // its parent folders.
            QVERIFY(QDir().mkpath(QFileInfo(Database::defaultPath()).path()));
            QVERIFY(TestFiles::writeFile(Database::defaultPath(), damaged));
        }
        MainWindow window;
        MainWindowTestAccess access(window);
        PlayerTesting::showActive(&window);
        QTRY_COMPARE(access.items(Tab::Channels).size(), 3);
        // A short interval lets the retry after the fault fall well within the time that
        // QTRY_VERIFY waits.
        access.library()->setRetryInterval(std::chrono::milliseconds(20));
        access.openCategory(Tab::Channels, QStringLiteral("All Categories"));
        // Saved before anything goes wrong.
        access.pressToggleFavourite(Tab::Channels, 2);
        QTRY_VERIFY(!access.library()->hasPendingChanges());

        std::unique_ptr<Database> secondInstance;
        if (fault == "locked") {
            secondInstance = std::make_unique<Database>();
            QVERIFY(secondInstance->open(Database::defaultPath()));
            // BEGIN IMMEDIATE takes SQLite's write lock at once and keeps it until COMMIT. Other
            // connections can still read, which favouritesInFile() relies on while the lock is
            // held.
            QVERIFY(secondInstance->execute("BEGIN IMMEDIATE"));
        } else if (fault == "full") {
            // SQLite does not set the limit below the present size, so a value of 1 means that the
            // file cannot grow. The limit belongs to a connection, so it must be set on the
            // library's own.
            QVERIFY(access.library()->connection().execute("PRAGMA max_page_count = 1"));
        }
        // The long name comes first because its row needs new pages. The presses also fix the
        // expected order: Third, the long name, Film.
        access.pressToggleFavourite(Tab::Channels, 1);
        access.pressToggleFavourite(Tab::Channels, 0);
        access.activateRow(Tab::Channels, 0);
        PlayerTesting::waitForPositionReports(access.player(), 3);

        QTRY_VERIFY(access.libraryNotice()->isVisible());
        QVERIFY2(access.libraryNotice()->text().startsWith(notice), qPrintable(access.libraryNotice()->text()));
        // A notice without a line break shows that the repeated failures have not piled up as
        // further messages.
        QCOMPARE(access.libraryNotice()->text().count(QLatin1Char('\n')), 0);
        access.openCategory(Tab::Channels, QStringLiteral("Favourites"));
        QCOMPARE(access.filtered(Tab::Channels).size(), 3);

        if (fault == "damaged") {
            // Takes the file name from between "kept as " and ", and", then checks that the
            // damaged bytes were kept unchanged.
            QFile aside(access.libraryNotice()
                            ->text()
                            .section(QLatin1String("kept as "), 1)
                            .section(QLatin1String(", and"), 0, 0));
            QVERIFY2(aside.open(QIODevice::ReadOnly), qPrintable(aside.fileName()));
            QCOMPARE(aside.readAll(), damaged);
            // Here the library already has a fresh file to write to, so all three favourites get
            // saved without any fault being lifted.
            QTRY_VERIFY(!access.library()->hasPendingChanges());
            QCOMPARE(favouritesInFile(), (QStringList { "Third", "nnnnnnnn", "Film" }));
            return;
        }
        QVERIFY(access.library()->hasPendingChanges());
        QCOMPARE(favouritesInFile(), QStringList { "Third" });
        // Ends the fault and presses nothing more, so the pending changes can only reach the file
        // through the library's retry.
        if (secondInstance)
            secondInstance->execute("COMMIT");
        else
            access.library()->connection().execute("PRAGMA max_page_count = 1000000");
        QTRY_VERIFY(!access.library()->hasPendingChanges());
        QCOMPARE(favouritesInFile(), (QStringList { "Third", "nnnnnnnn", "Film" }));
    }

private:
    LoopbackServer server;
    QByteArray playlist;
};

MIROVO_TEST_GUI_MAIN(TestLibraryFaults)
#include "tst_libraryfaults.moc"
