/*
 * Checks that the library remembers how far films and episodes were watched, and that the window
 * offers to go on from there. Some tests write earlier viewing straight into the library file
 * before start() opens the window, while another plays, seeks, stops and restarts. An Xtream
 * fixture provides the account and the media files, and its recorded requests show whether the
 * player really began part way into the film. The resume question is modal, so its handler is set
 * before the film is activated.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "playertesting.h"
#include "recordtext.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testmain.h"
#include "testmedia.h"
#include "xtreamfixture.h"

#include "core/database.h"
#include "library/librarystore.h"
#include "player/vlcplayer.h"
#include "ui/mainwindow.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;
using RecordText::namesOf;

const QString accountName = QStringLiteral("Account");
// The same number ends filmPath and is the key for looking the film up in the library, so the two
// must change together.
const QString filmId = QStringLiteral("5100401");
const QString filmName = QStringLiteral("Northern Static (2025)");
const QString filmPath = QStringLiteral("/movie/viewer/pw/5100401.mp4");
const QString showName = QStringLiteral("Harbour Lights");

// Builds the entry with libraryEntryOf(), so a position stored under it is found again when the
// window plays the same film of this account.
LibraryEntry filmEntry()
{
    MediaItem film;
    film.type = MediaType::Movie;
    film.id = filmId;
    film.name = filmName;
    return libraryEntryOf(film, accountName, LibrarySection::movie, true);
}

// Only the type and the id are set. The account, the section and the id are what identify an
// entry, so the missing name does not matter here.
LibraryEntry episodeEntry(const QString& id)
{
    MediaItem episode;
    episode.type = MediaType::Episode;
    episode.id = id;
    return libraryEntryOf(episode, accountName, LibrarySection::episode, true);
}

// What an earlier run of the program left in the library.
void storeEarlierViewing(const LibraryEntry& entry, qint64 positionMs, qint64 durationMs)
{
    // Must run before the window opens, because it works on the file through a store of its own.
    // flush() puts the changes into the file before that store goes out of scope.
    LibraryStore store(nullptr);
    store.open(Database::defaultPath());
    store.notePlayed(entry, 1000);
    store.notePosition(entry, positionMs, durationMs);
    QVERIFY(store.flush());
}

// The start of the byte range of each request for `path`; 0 for one without a range.
QList<qint64> rangeStarts(const LoopbackServer& server, const QString& path)
{
    QList<qint64> starts;
    const QList<LoopbackServer::Request> requests = server.requests();
    for (const LoopbackServer::Request& request : requests) {
        if (request.url.path() != path)
            continue;
        const QByteArray range = request.headers.value("range");
        // For "bytes=1234-" the dash is at index 10, so four characters from index 6 are read,
        // giving 1234. A range counted from the end, such as "bytes=-500", leaves nothing to read
        // and gives 0.
        starts << (range.startsWith("bytes=") ? range.mid(6, range.indexOf('-') - 6).toLongLong() : 0);
    }
    return starts;
}

// Holds copies of what the message box showed, since the checks run after the box has closed.
struct SeenBox {
    QString text;
    QStringList buttons;
    QString defaultButton;
};

} // namespace

class TestLibraryResume : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The fixture is shared by all tests, so it listens and gets its media files once. Of the
        // episodes only 880103 needs a file, as it is the one that gets played.
        QVERIFY(xtream.listen());
        TestMedia::serveFile(*xtream.server(), filmPath, TestMedia::longFilm(), "video/mp4");
        TestMedia::serveFile(
            *xtream.server(), QStringLiteral("/series/viewer/pw/880103.mp4"), TestMedia::film(), "video/mp4");
    }

    void init()
    {
        TestEnv::wipe();
        script.begin();
        // Requests recorded for an earlier test would otherwise be counted by rangeStarts().
        xtream.clearRequests();
        xtream.server()->clearRequests();
        SourceTesting::storeSources({ SourceTesting::accountSource(accountName, xtream.baseUrl()) }, accountName);
    }

    void cleanup()
    {
        access.reset();
        window.reset();
        QVERIFY2(script.end(), "an expected dialog never opened");
    }

    void resumeIsAskedOnlyForAFilmLeftPartWay_data()
    {
        // An empty answer means that no question may appear. 74000 ms is 74 seconds, shown as
        // 01:14, and playback may begin up to one second before it. Half a minute in, or 96
        // percent through, the film starts from the front unasked.
        QTest::addColumn<qint64>("leftAtMs");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<qint64>("startsFromMs");
        constexpr qint64 length = TestMedia::longFilmDurationMs;
        QTest::newRow("resumed") << qint64(74000) << "Resume"
                                 << "Resume from 01:14?" << qint64(73000);
        QTest::newRow("started over") << qint64(74000) << "Start Over"
                                      << "Resume from 01:14?" << qint64(0);
        QTest::newRow("seconds in") << qint64(30000) << ""
                                    << "" << qint64(0);
        QTest::newRow("finished") << qint64(length * 96 / 100) << ""
                                  << "" << qint64(0);
    }

    void resumeIsAskedOnlyForAFilmLeftPartWay()
    {
        QFETCH(qint64, leftAtMs);
        QFETCH(QString, answer);
        QFETCH(qint64, startsFromMs);
        storeEarlierViewing(filmEntry(), leftAtMs, TestMedia::longFilmDurationMs);
        start();
        SeenBox seen;
        // In two of the four rows no box opens. The text seen then stays empty, which is what the
        // question column holds for them.
        ModalTesting::onNextModal<QMessageBox>(script.owner(), [&](QMessageBox* box) {
            seen.text = box->text();
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            const QList<QAbstractButton*> buttons = box->buttons();
            for (QAbstractButton* button : buttons) {
                // Labels are collected around the click, so the list is complete whichever button
                // is pressed.
                seen.buttons << button->text();
                if (button->text() == answer)
                    button->click();
            }
        });
        playFilm();

        QTEST(seen.text, "question");
        if (!answer.isEmpty()) {
            QCOMPARE(seen.buttons, (QStringList { "Resume", "Start Over" }));
            QCOMPARE(seen.defaultButton, QStringLiteral("Resume"));
        }
        PlayerTesting::waitForPositionReports(access->player(), 3);
        // The engine may report a time of 0 while it still seeks to the start it was given.
        QTRY_VERIFY_WITH_TIMEOUT(access->player()->timeMs() > 0, PlayerTesting::playbackTimeoutMs);
        const qint64 time = access->player()->timeMs();
        // The 15 seconds allow for what plays while the test waits. A resumed film must be between
        // 73000 and 87999 ms, one started over below 15000 ms.
        QVERIFY2(time >= startsFromMs && time < startsFromMs + 15000, qPrintable(QString::number(time)));
        // Resuming lets the engine ask the media server for the part from there on, about half way
        // into the file; any start asks from the front, and for a look at the last bytes.
        const qint64 size = QFileInfo(TestMedia::longFilm()).size();
        const QList<qint64> starts = rangeStarts(*xtream.server(), filmPath);
        // With a file of 1000 bytes, starts from 400 to 899 count. The lower bound leaves out
        // requests from the front and the upper one the look at the last bytes, so only a resumed
        // film may have such a request.
        const bool askedFromWithin = std::any_of(
            starts.cbegin(), starts.cend(), [size](qint64 at) { return at >= size * 2 / 5 && at < size * 9 / 10; });
        QVERIFY2(askedFromWithin == (startsFromMs > 0), qPrintable(QString::number(starts.size())));
    }

    // Saved as it plays and when it stops; listed as watched, and offered again after a restart.
    void aFilmKeepsItsPositionAndJoinsRecentlyWatched()
    {
        start();
        playFilm();
        PlayerTesting::waitForPositionReports(access->player(), 4);
        access->player()->seek(80000);
        // Waits until playback has moved a second past the target, so the saved position comes
        // from playing on and not from the seek alone.
        QTRY_VERIFY_WITH_TIMEOUT(access->player()->timeMs() > 81000, PlayerTesting::playbackTimeoutMs);
        access->stopPlayback();
        // The entry belongs to the library of this window, so it is read before start() replaces
        // the window below.
        const LibraryEntry* kept = access->library()->find(accountName, LibrarySection::movie, filmId);
        QVERIFY(kept != nullptr);
        QVERIFY2(kept->positionMs > 80000, qPrintable(QString::number(kept->positionMs)));
        // Checked without waiting: stopping must have written the position by the time
        // stopPlayback() returns.
        QVERIFY(!access->library()->hasPendingChanges());

        start();
        access->openCategory(Tab::Movies, QStringLiteral("Recently Watched"));
        QCOMPARE(namesOf(access->filtered(Tab::Movies)), QStringList { filmName });
        QString question;
        ModalTesting::onNextModal<QMessageBox>(script.owner(), [&](QMessageBox* box) {
            question = box->text();
            box->defaultButton()->click();
        });
        access->activateRow(Tab::Movies, 0);
        // 80 seconds is 01:20. The exact second at which playback stopped varies, so the last
        // digit is left open and 01:20 to 01:29 are accepted.
        QVERIFY2(question.startsWith(QLatin1String("Resume from 01:2")), qPrintable(question));
    }

    void episodesShowWhatWasWatchedAndContinueFromThere()
    {
        // Ten seconds short of a 3000 second episode still has to count as watched, just like one
        // played to the very end. Episode 880103 lies between the two and gets no entry.
        storeEarlierViewing(episodeEntry(QStringLiteral("880101")), 2990000, 3000000);
        storeEarlierViewing(episodeEntry(QStringLiteral("880410")), 3000000, 3000000);
        start();
        access->openCategory(Tab::Series, QStringLiteral("All Categories"));
        const int row = int(namesOf(access->filtered(Tab::Series)).indexOf(showName));
        access->activateRow(Tab::Series, row);
        // The episodes must have arrived before the tree is read, since child() returns null for a
        // row that does not exist.
        QTRY_COMPARE(access->shownEpisodes().size(), 3);
        QTreeWidget* tree = access->seriesEpisodeTree();
        const QStringList marks { tree->topLevelItem(0)->child(0)->toolTip(0),
            tree->topLevelItem(0)->child(1)->toolTip(0), tree->topLevelItem(1)->child(0)->toolTip(0) };
        QCOMPARE(marks, (QStringList { "Watched", "", "Watched" }));
        QVERIFY(access->continueButton()->isVisible());

        // Continuing must lead to 880103, the unwatched episode, although a later one has already
        // been seen.
        QTest::mouseClick(access->continueButton(), Qt::LeftButton);
        QVERIFY(access->currentUrl().endsWith(QLatin1String("/880103.mp4")));
        // The show is what its tab lists as played.
        access->openCategory(Tab::Series, QStringLiteral("Recently Watched"));
        QCOMPARE(namesOf(access->filtered(Tab::Series)), QStringList { showName });
    }

private:
    // The old window is destroyed first, so its library is closed before the new one opens the
    // same file. It returns once films are listed and no fetch is running.
    void start()
    {
        access.reset();
        window.reset();
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        PlayerTesting::showActive(window.get());
        QTRY_VERIFY_WITH_TIMEOUT(!access->items(Tab::Movies).isEmpty(), 10000);
        QTRY_COMPARE(access->pendingFetches(), 0);
    }

    void playFilm()
    {
        access->openCategory(Tab::Movies, QStringLiteral("All Categories"));
        const int row = int(namesOf(access->filtered(Tab::Movies)).indexOf(filmName));
        QVERIFY(row >= 0);
        // When the film has a saved position, this call returns only after the resume question is
        // answered, so a handler must be waiting by then. The name can be compared straight
        // afterwards.
        access->activateRow(Tab::Movies, row);
        QCOMPARE(access->currentName(), filmName);
    }

    // Declared before the window, so the account server outlives it if a test ends early.
    XtreamFixture xtream;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    ModalTesting::Script script;
};

MIROVO_TEST_GUI_MAIN(TestLibraryResume)
#include "tst_libraryresume.moc"
