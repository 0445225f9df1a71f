/*
 * Exports favourites from one library, imports them into another, and checks that unsuitable files
 * are turned away without touching what is there. Before each test, init wipes the stored state,
 * serves a three-channel playlist and calls start, which builds a fresh window with its access
 * object and waits for the channels. The tests then work through that access object, while the
 * export file sits in a temporary folder that outlives the wipe between the two libraries.
 * Expected message boxes are answered by a script that cleanup closes.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "playertesting.h"
#include "recordtext.h"
#include "testenv.h"
#include "testfiles.h"
#include "testmain.h"

#include "library/librarystore.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;
using RecordText::namesOf;

// The tests address channels by their position here: row 0 is One, row 1 is Two and row 2 is
// Three.
const QByteArray playlist = "#EXTM3U\n"
                            "#EXTINF:-1 group-title=\"G\",One\nhttp://127.0.0.1:9/one.ts?t=1\n"
                            "#EXTINF:-1 group-title=\"G\",Two\nhttp://127.0.0.1:9/two.ts?t=1\n"
                            "#EXTINF:-1 group-title=\"G\",Three\nhttp://127.0.0.1:9/three.ts?t=1\n";

// Leaves the Favourites category open as a side effect, so later row numbers would refer to that
// list. Names come back in list order, which lets callers compare rank as well as membership.
QStringList favourites(MainWindowTestAccess& access)
{
    access.openCategory(Tab::Channels, QStringLiteral("Favourites"));
    return namesOf(access.filtered(Tab::Channels));
}

} // namespace

// The library moved to another machine as a JSON file: merged on import, refused whole when it is
// not what an export writes.
class TestLibraryTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.listen()); }

    void init()
    {
        TestEnv::wipe();
        script.begin();
        PlayerTesting::serveStartPlaylist(server, playlist);
        start();
    }

    void cleanup()
    {
        // The access object was built on a reference to the window, so it has to go first.
        access.reset();
        window.reset();
        QVERIFY2(script.end(), "an expected dialog never opened");
    }

    void anExportImportsIntoAnotherLibrary()
    {
        // Three is marked before One, against playlist order, so the exported order can only come
        // from the ranking. Merged behind the local Two, it gives Two, Three, One.
        access->pressToggleFavourite(Tab::Channels, 2);
        access->pressToggleFavourite(Tab::Channels, 0);
        QVERIFY(access->exportLibraryTo(folder.filePath(QStringLiteral("library.json"))));

        // Another machine, whose library already holds a favourite of its own.
        access.reset();
        window.reset();
        TestEnv::wipe();
        PlayerTesting::serveStartPlaylist(server, playlist);
        start();
        access->pressToggleFavourite(Tab::Channels, 1);
        QVERIFY(access->importLibraryFrom(folder.filePath(QStringLiteral("library.json"))));
        QCOMPARE(favourites(*access), (QStringList { "Two", "Three", "One" }));
        // Importing again changes nothing.
        QVERIFY(access->importLibraryFrom(folder.filePath(QStringLiteral("library.json"))));
        QCOMPARE(favourites(*access), (QStringList { "Two", "Three", "One" }));
        // The next start destroys this window and reads the library anew, so the changes must be
        // stored by then.
        QTRY_VERIFY(!access->library()->hasPendingChanges());
        start();
        QCOMPARE(favourites(*access), (QStringList { "Two", "Three", "One" }));
    }

    void whatIsNotAnExportIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << "text"
                                  << "is not JSON";
        QTest::newRow("unknown key") << "unknown"
                                     << "The file holds the unknown key \"<b>rating</b>\".";
        QTest::newRow("too large") << "large"
                                   << "larger than 16 MiB";
        QTest::newRow("a folder") << "folder"
                                  << "is not a readable file";
    }

    void whatIsNotAnExportIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        access->pressToggleFavourite(Tab::Channels, 1);
        const QString path = folder.filePath(file);
        if (file == "text") {
            QVERIFY(TestFiles::writeFile(path, "favourites = One, Two"));
        } else if (file == "unknown") {
            // The first entry is well formed and only the second carries the unknown key. One must
            // still be missing from the favourites at the end, which shows that nothing is merged
            // before the whole file is accepted.
            QVERIFY(TestFiles::writeFile(path,
                R"({"format":"Mirovo Player library","version":1,"entries":[)"
                R"({"source":"Playlist","section":"channels","key":"n:One\u001fG","favouriteRank":1},)"
                R"({"source":"Playlist","section":"channels","key":"x","<b>rating</b>":5}]})"));
        } else if (file == "large") {
            QFile large(path);
            QVERIFY(large.open(QIODevice::WriteOnly));
            // One byte over the limit: 16777217 where 16777216 is 16 MiB. Resizing gives the file
            // its length without building that much content.
            QVERIFY(large.resize(16 * 1024 * 1024 + 1));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        // Queued before the import because the box opens inside that call. The three locals it
        // fills are read only after the call has returned.
        script.onNext<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            box->accept();
        });
        QVERIFY(!access->importLibraryFrom(path));
        QCOMPARE(title, QStringLiteral("Import Library"));
        QVERIFY2(text.contains(message), qPrintable(text));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(favourites(*access), QStringList { "Two" });
    }

private:
    void start()
    {
        access.reset();
        window.reset();
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        PlayerTesting::showActive(window.get());
        // The playlist arrives through the event loop, so the rows are not there when the
        // constructor returns.
        QTRY_COMPARE(access->items(Tab::Channels).size(), 3);
        access->openCategory(Tab::Channels, QStringLiteral("All Categories"));
    }

    LoopbackServer server;
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    // Declared after the window, so it is also destroyed before it.
    std::unique_ptr<MainWindowTestAccess> access;
    ModalTesting::Script script;
};

MIROVO_TEST_GUI_MAIN(TestLibraryTransfer)
#include "tst_librarytransfer.moc"
