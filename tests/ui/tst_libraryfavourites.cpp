/*
 * Follows favourites through playlist refreshes, restarts, a renamed source and a deleted source.
 * The loopback server answers with whatever the answer member holds at that moment, so a test
 * changes the provider's playlist by assigning it and calling refresh(). start() replaces the
 * window while the stored files stay, which stands for a restart of the program. Dialogs are
 * modal, so their handlers are put into the script before the click that opens them, and cleanup()
 * fails a test whose scripted dialog did not appear.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "playertesting.h"
#include "recordtext.h"
#include "sourcedialogtesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testmain.h"

#include "library/librarystore.h"
#include "sources/sourcedialog.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;
using ModalTesting::modalWaitMs;
using RecordText::namesOf;

// The playlist as the provider answers it over time: a refresh reorders it, gives every address
// new tokens, renames a channel that keeps its address and moves one that keeps its tvg-id.
const QByteArray firstAnswer = "#EXTM3U\n"
                               "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"News\",One\n"
                               "http://127.0.0.1:9/live/one.ts?token=first\n"
                               "#EXTINF:-1 group-title=\"News\",Two\n"
                               "http://127.0.0.1:9/live/two.ts?token=first\n"
                               "#EXTINF:-1 group-title=\"Films\",Three\n"
                               "http://127.0.0.1:9/live/three.ts?token=first\n"
                               "#EXTINF:-1 group-title=\"Films\",Four\n"
                               "http://127.0.0.1:9/live/four.ts?token=first\n";
// Three is left out, so a favourite on it has nothing to match. Two keeps its path under a new
// name, and One keeps its tvg-id while its path moves from live to backup.
const QByteArray refreshedAnswer = "#EXTM3U\n"
                                   "#EXTINF:-1 group-title=\"Films\",Four\n"
                                   "http://127.0.0.1:9/live/four.ts?token=second\n"
                                   "#EXTINF:-1 group-title=\"News\",Two HD\n"
                                   "http://127.0.0.1:9/live/two.ts?token=second\n"
                                   "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"News\",One\n"
                                   "http://127.0.0.1:9/backup/one.ts?token=second\n";
// Built from the constant above it, which is already initialised because constants in one source
// file are set up in the order they are written.
const QByteArray restoredAnswer = refreshedAnswer
    + "#EXTINF:-1 group-title=\"Films\",Three\n"
      "http://127.0.0.1:9/live/three.ts?token=third\n";

// Gives the row in the list as it is filtered now, or -1 when the name is not shown. The result
// goes stale once the category, the order or the playlist changes, so callers look it up again for
// each action.
int rowNamed(const MainWindowTestAccess& access, const QString& name)
{
    return int(namesOf(access.filtered(Tab::Channels)).indexOf(name));
}

// Addresses in the order shown, with an empty string for an entry that is unavailable.
QStringList urlsShown(const MainWindowTestAccess& access)
{
    QStringList urls;
    for (const MediaItem& item : access.filtered(Tab::Channels))
        urls << item.streamUrl;
    return urls;
}

} // namespace

// Each test begins with wiped files and firstAnswer as the playlist, and opens its own window by
// calling start().
class TestLibraryFavourites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.listen()); }

    void init()
    {
        TestEnv::wipe();
        script.begin();
        answer = firstAnswer;
        // The handler reads the member on each request instead of holding a copy, so a new value
        // takes effect with the next fetch.
        server.route(QStringLiteral("/list.m3u"), [this](const LoopbackServer::Request&) {
            LoopbackServer::Response response;
            response.body = answer;
            return response;
        });
        SourceTesting::storeStartPlaylist(QStringLiteral("Playlist"), server.baseUrl().toString() + "/list.m3u");
    }

    void cleanup()
    {
        // The window goes before the script is ended, and the access object goes before the window
        // it refers to.
        access.reset();
        window.reset();
        QVERIFY2(script.end(), "an expected dialog never opened");
    }

    void favouritesSurviveRefreshesRestartsAndRenames()
    {
        start();
        QCOMPARE(access->widgets(Tab::Channels).categoryList->item(1)->text(), QStringLiteral("Favourites"));
        QCOMPARE(access->widgets(Tab::Channels).categoryList->item(2)->text(), QStringLiteral("Recently Watched"));
        // Marked through each door: Ctrl+D, which toggles, and the star of the context menu.
        access->pressToggleFavourite(Tab::Channels, rowNamed(*access, "Three"));
        access->pressToggleFavourite(Tab::Channels, rowNamed(*access, "Three"));
        access->pressToggleFavourite(Tab::Channels, rowNamed(*access, "Three"));
        // Given a label, entryMenu() also chooses that entry, which is how One becomes a
        // favourite. The call for Two below gives no label and only reads what the menu offers.
        QCOMPARE(access->entryMenu(Tab::Channels, rowNamed(*access, "One"), "Add to Favourites"),
            QStringList { "Add to Favourites" });
        access->pressToggleFavourite(Tab::Channels, rowNamed(*access, "Two"));
        QCOMPARE(access->entryMenu(Tab::Channels, rowNamed(*access, "Two")), QStringList { "Remove from Favourites" });
        access->openCategory(Tab::Channels, "Favourites");
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), (QStringList { "Three", "One", "Two" }));
        // Moves Two from the last row to the first. This order differs from both playlists, so
        // keeping it later shows that the user's own order was saved.
        access->dragRow(Tab::Channels, 2, 0);
        QTRY_COMPARE(namesOf(access->filtered(Tab::Channels)), (QStringList { "Two", "Three", "One" }));

        answer = refreshedAnswer;
        refresh();
        // Two is matched by its address without the token and takes the new name, One is matched
        // by its tvg-id, and Three keeps its place although nothing in the playlist matches it.
        const QStringList afterRefresh { "Two HD", "Three (unavailable)", "One" };
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), afterRefresh);
        QCOMPARE(urlsShown(*access),
            (QStringList {
                "http://127.0.0.1:9/live/two.ts?token=second", "", "http://127.0.0.1:9/backup/one.ts?token=second" }));

        // A new window over the same files, as the next start of the program.
        start(3);
        // The 3 given to start() counts the channels of the refreshed playlist. The favourites
        // also number three, but one of them is the unavailable entry.
        access->openCategory(Tab::Channels, "Favourites");
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), afterRefresh);

        // Once its address is back, Three loses the suffix, takes the new token and stays in the
        // middle where it was.
        answer = restoredAnswer;
        refresh();
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), (QStringList { "Two HD", "Three", "One" }));
        QCOMPARE(access->filtered(Tab::Channels).at(1).streamUrl,
            QStringLiteral("http://127.0.0.1:9/live/three.ts?token=third"));

        // Has to be set before the button is clicked, because the click does not return until the
        // dialog has closed.
        script.onNext<SourceDialog>([](SourceDialog* dialog) {
            SourceDialogTestAccess(*dialog).rename(QStringLiteral("Renamed"));
            SourceDialogTestAccess(*dialog).accept();
        });
        access->clickButton(QStringLiteral("Edit Source..."));
        QTRY_COMPARE(access->activeSource().name, QStringLiteral("Renamed"));
        QTRY_COMPARE(access->items(Tab::Channels).size(), 4);
        access->openCategory(Tab::Channels, "Favourites");
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), (QStringList { "Two HD", "Three", "One" }));
        // The favourites must have moved to the new name and not been copied, so nothing may
        // remain under the old one.
        QVERIFY(!access->library()->holdsSource(QStringLiteral("Playlist")));
    }

    void unavailableEntriesDoNotPlay()
    {
        start();
        access->pressToggleFavourite(Tab::Channels, rowNamed(*access, "Three"));
        // The channel is marked while it is still in the playlist and becomes unavailable only
        // through this refresh, which also leaves the window on Favourites.
        answer = refreshedAnswer;
        refresh();
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), QStringList { "Three (unavailable)" });
        access->activateRow(Tab::Channels, 0);
        QVERIFY(!access->playbackActive());
        // Still marked, and unmarked from its own row.
        QCOMPARE(
            access->entryMenu(Tab::Channels, 0, "Remove from Favourites"), QStringList { "Remove from Favourites" });
        // Nothing in the playlist stands behind this entry, so removing the mark empties the list.
        QVERIFY(access->filtered(Tab::Channels).isEmpty());
    }

    void deletingASourceAsksWhetherToKeepItsLibrary_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("dropped") << false;
    }

    void deletingASourceAsksWhetherToKeepItsLibrary()
    {
        // The choice is checked twice: in the running library, and in a store opened on the file
        // after the window is gone.
        QFETCH(bool, keep);
        start();
        access->pressToggleFavourite(Tab::Channels, rowNamed(*access, "One"));
        QString asked;
        // Each handler sets up the next one just before the action that opens its dialog: the
        // source dialog, the confirmation of the delete, then the question about the library. They
        // capture local variables by reference, which holds because all of this runs inside
        // clickButton().
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            script.onNext<QMessageBox>([&](QMessageBox* confirm) {
                script.onNext<QMessageBox>([&](QMessageBox* box) {
                    asked = box->text();
                    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
                    box->button(keep ? QMessageBox::Yes : QMessageBox::No)->click();
                });
                confirm->button(QMessageBox::Yes)->click();
            });
            // Returns only after both message boxes are answered, so the handler set below cannot
            // be used up by them and meets the next source dialog.
            SourceDialogTestAccess(*dialog).clickDelete();
            // The empty window asks for a new source once the event loop runs.
            script.onNext<SourceDialog>([](SourceDialog* next) { SourceDialogTestAccess(*next).cancel(); });
        });
        access->clickButton(QStringLiteral("Edit Source..."));
        QCOMPARE(asked,
            QStringLiteral("Keep the favourites, positions and history of \"Playlist\"? They come back when a "
                           "source of that name is added again."));
        QCOMPARE(access->library()->holdsSource(QStringLiteral("Playlist")), keep);
        // The change must be written before the window goes, since the store opened below sees
        // only the file.
        QTRY_VERIFY(!access->library()->hasPendingChanges());
        access.reset();
        window.reset();
        LibraryStore reopened(nullptr);
        reopened.open(Database::defaultPath());
        QCOMPARE(reopened.holdsSource(QStringLiteral("Playlist")), keep);
    }

private:
    // Drops the old window before making the new one, so two windows never share the library file.
    // It returns with all channels listed, no fetch running and "All Categories" open. The default
    // of 4 fits firstAnswer.
    void start(int channels = 4)
    {
        access.reset();
        window.reset();
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        PlayerTesting::showActive(window.get());
        QTRY_COMPARE(access->items(Tab::Channels).size(), channels);
        QTRY_COMPARE(access->pendingFetches(), 0);
        access->openCategory(Tab::Channels, "All Categories");
    }

    void refresh()
    {
        // Counted before the refresh, because pendingFetches() may still be 0 just after the call.
        // Waiting for a new request first makes the second wait mean that the fetch has ended.
        const int before = server.requestCount();
        access->refreshActiveSource();
        QTRY_VERIFY(server.requestCount() > before);
        QTRY_COMPARE(access->pendingFetches(), 0);
        access->openCategory(Tab::Channels, "Favourites");
    }

    LoopbackServer server;
    QByteArray answer;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    ModalTesting::Script script;
};

MIROVO_TEST_GUI_MAIN(TestLibraryFavourites)
#include "tst_libraryfavourites.moc"
