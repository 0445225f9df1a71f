/*
 * Tests the subtitle and audio menus, the loading of a subtitle file and the stream info windows
 * against a film that is really playing. All tests share one loopback server and one window;
 * play() starts a film from the account source, and cleanup() closes info windows and stops
 * playback so that the next test starts afresh. Menus and file dialogs hold up the click that
 * opens them, so timers answer them from inside: openMenu() sets the choice, starts the poll and
 * clicks, and answerMenu() records what it saw, makes the choice and closes the menu.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "playertesting.h"
#include "sourcetesting.h"
#include "testmain.h"
#include "testmedia.h"

#include "player/vlcplayer.h"
#include "ui/mainwindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

using PlayerTesting::playbackTimeoutMs;
using PlayerTesting::serveStartPlaylist;
using PlayerTesting::showActive;
using PlayerTesting::waitForPositionReports;

const QString accountUser = QStringLiteral("viewer");
const QString accountPassword = QStringLiteral("pa55");
const QString filmId = QStringLiteral("501");
const QString videoOnlyId = QStringLiteral("502");

constexpr int pollIntervalMs = 10;
const QString separator = QStringLiteral("---");

// Only the type, id and name are set. The id selects the file, as the server offers one route per
// id.
MediaItem movieEntry(const QString& id)
{
    MediaItem item;
    item.type = MediaType::Movie;
    item.id = id;
    item.name = QStringLiteral("Test Film ") + id;
    return item;
}

// One line per entry: "---" for a separator, "[x] name" / "[ ] name" for a checkable entry,
// "(disabled) " in front of an entry that cannot be chosen.
QStringList describe(const QMenu* menu)
{
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines << separator;
            continue;
        }
        QString line = action->text();
        if (action->isCheckable())
            line.prepend(action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "));
        // This mark is added last and so stands first: a disabled, checked entry reads "(disabled)
        // [x] name".
        if (!action->isEnabled())
            line.prepend(QStringLiteral("(disabled) "));
        lines << line;
    }
    return lines;
}

// The checkable entries exclude each other through one group.
bool checkablesShareOneExclusiveGroup(const QMenu* menu)
{
    const QActionGroup* group = nullptr;
    for (const QAction* action : menu->actions()) {
        if (!action->isCheckable())
            continue;
        if (action->actionGroup() == nullptr || !action->actionGroup()->isExclusive())
            return false;
        if (group != nullptr && action->actionGroup() != group)
            return false;
        group = action->actionGroup();
    }
    return true;
}

// Builds the line describe() should give for a track. Passing -1 as the active id leaves every
// real track unchecked, which is the state while subtitles are off.
QString trackEntry(const QPair<int, QString>& track, int activeId)
{
    return (track.first == activeId ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + track.second;
}

// Searches all levels below the row for an exact match of the text, and gives null when there is
// none.
QPushButton* buttonWithText(const QWidget* row, const QString& text)
{
    const QList<QPushButton*> buttons = row->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A report with "Displayed frames: 42" gives 42. Without such a line the result is -1, which keeps
// a missing statistic apart from a true count of 0.
qint64 displayedFrames(const QString& report)
{
    static const QRegularExpression pattern(QStringLiteral("Displayed frames: (\\d+)"));
    const QRegularExpressionMatch match = pattern.match(report);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

class TestTrackMenus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void subtitleMenuChecksTheActiveTrack();
    void subtitleFileChosenFromTheMenu();
    void audioMenuSwitchesTracks();
    void streamWithoutAudioOrSubtitles();
    void infoOpensOneWindowPerClick();
    void refreshUpdatesTheStatistics();

private:
    // What answerMenu() noted while the menu was open, copied so that the test can look at it
    // after the menu has closed.
    struct MenuSeen {
        QStringList entries;
        bool oneExclusiveGroup = false;
        QPoint position;
        QPoint expectedPosition;
        // The click on the chosen entry closed the menu, as choosing an entry does.
        bool closedByChoice = false;
    };
    struct FileDialogSeen {
        QString title;
        QStringList nameFilters;
    };

    void play(const QString& id);
    // Clicks `button`, answers the menu it opens by clicking the entry `choice` (or closing it
    // when `choice` is empty) and returns what the menu showed.
    MenuSeen openMenu(QPushButton* button, const QString& choice = QString());
    void answerMenu();
    void answerFileDialog();
    QList<QDialog*> streamInfoWindows() const;

    LoopbackServer server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;

    // The timer calls answerMenu() without arguments, so openMenu() leaves the choice and the
    // button here and finds the answer in menuSeen. That stays empty when no menu has come up.
    QTimer menuPoll;
    QString menuChoice;
    QPushButton* menuButton = nullptr;
    std::optional<MenuSeen> menuSeen;

    QTimer fileDialogPoll;
    // The file that answerFileDialog() picks; when empty, it rejects the dialog instead.
    QString fileToChoose;
    std::optional<FileDialogSeen> fileDialogSeen;
};

void TestTrackMenus::initTestCase()
{
    QVERIFY(server.listen());
    // The two films differ only in the last part of the path, the id: 501 has audio and subtitle
    // tracks, 502 has only video.
    const QString moviePath = QStringLiteral("/movie/%1/%2/%3.mp4");
    TestMedia::serveFile(server, moviePath.arg(accountUser, accountPassword, filmId), TestMedia::film(), "video/mp4");
    TestMedia::serveFile(
        server, moviePath.arg(accountUser, accountPassword, videoOnlyId), TestMedia::videoOnly(), "video/mp4");
    // The window starts on a playlist without entries, and play() later switches it to the account
    // source.
    serveStartPlaylist(server, "#EXTM3U\n");

    // The timers are only prepared here. Each is started just before the click whose menu or
    // dialog it has to answer.
    menuPoll.setInterval(pollIntervalMs);
    connect(&menuPoll, &QTimer::timeout, this, &TestTrackMenus::answerMenu);
    fileDialogPoll.setInterval(pollIntervalMs);
    connect(&fileDialogPoll, &QTimer::timeout, this, &TestTrackMenus::answerFileDialog);

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    // Away from the origin, where a stray video window of libVLC's own would appear.
    window->setGeometry(80, 40, 1100, 620);
    showActive(window.get());
}

void TestTrackMenus::cleanup()
{
    // A test that fails early can leave a poll running, and it would then answer a menu or dialog
    // of the next test.
    menuPoll.stop();
    fileDialogPoll.stop();
    for (QDialog* dialog : streamInfoWindows())
        dialog->close();
    // Closed info windows stay in the list until they are destroyed. Waiting for that keeps them
    // out of the next test's count.
    QTRY_VERIFY(streamInfoWindows().isEmpty());
    access->stopPlayback();
}

void TestTrackMenus::cleanupTestCase()
{
    window.reset();
}

// Returns after two position reports, when the film is under way and its tracks can be asked for.
void TestTrackMenus::play(const QString& id)
{
    access->useSource(
        SourceTesting::accountSource(QStringLiteral("Account"), server.baseUrl(), accountUser, accountPassword));
    access->play(MainWindowTestAccess::Tab::Movies, movieEntry(id));
    waitForPositionReports(access->player(), 2);
}

TestTrackMenus::MenuSeen TestTrackMenus::openMenu(QPushButton* button, const QString& choice)
{
    menuSeen.reset();
    menuChoice = choice;
    menuButton = button;
    // The poll has to run before the click, because mouseClick() does not return while the menu's
    // event loop is running. Started afterwards, it would never get to close the menu. Stopping it
    // again below matters when no menu opened, as answerMenu() stops it only after finding one.
    menuPoll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    menuPoll.stop();
    if (!menuSeen)
        qWarning("no menu opened");
    // Without a menu the result is a default MenuSeen, whose empty entry list fails the caller's
    // comparison.
    return menuSeen.value_or(MenuSeen());
}

// Runs inside the menu's own event loop.
void TestTrackMenus::answerMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible())
        return;
    // Stopped first, so that events handled during the clicks below cannot start a second answer.
    menuPoll.stop();
    MenuSeen seen;
    seen.entries = describe(menu);
    seen.oneExclusiveGroup = checkablesShareOneExclusiveGroup(menu);
    seen.position = menu->pos();
    // The menu should open upwards from the button: with a height of 120 its top edge lies 120
    // pixels above the button's top edge, and the left edges line up.
    seen.expectedPosition = menuButton->mapToGlobal(QPoint(0, -menu->sizeHint().height()));

    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        // The comparison uses the plain text of the action, so a choice is given without the "[x]
        // " that describe() adds.
        if (!menuChoice.isEmpty() && action->text() == menuChoice)
            chosen = action;
    }
    if (chosen != nullptr) {
        const QPoint point = menu->actionGeometry(chosen).center();
        // A real press and release, not trigger(), so the menu itself decides what a click does. A
        // click on a disabled entry leaves it open; closedByChoice then stays false and the menu
        // is closed below.
        QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, point);
        seen.closedByChoice = !menu->isVisible();
    }
    menuSeen = seen;
    if (menu->isVisible())
        menu->close();
}

// Called on each tick until a visible file dialog is the active modal widget, then stops its own
// poll and answers just that one dialog.
void TestTrackMenus::answerFileDialog()
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible())
        return;
    fileDialogPoll.stop();
    // Title and filters are copied before the dialog is answered, for the test to compare
    // afterwards.
    fileDialogSeen = FileDialogSeen { dialog->windowTitle(), dialog->nameFilters() };
    if (fileToChoose.isEmpty()) {
        dialog->reject();
        return;
    }
    dialog->selectFile(fileToChoose);
    // QFileDialog keeps its accept() protected; through QDialog it checks the selection as a click would.
    static_cast<QDialog*>(dialog)->accept();
}

QList<QDialog*> TestTrackMenus::streamInfoWindows() const
{
    // The windows are told apart from other dialogs by their title alone. A hidden one still
    // counts, so an empty list means that they are gone and not merely closed.
    QList<QDialog*> windows;
    for (QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->windowTitle() == QStringLiteral("Stream Info"))
            windows << dialog;
    }
    return windows;
}

void TestTrackMenus::subtitleMenuChecksTheActiveTrack()
{
    play(filmId);
    const QList<QPair<int, QString>> tracks = access->player()->subtitleTracks();
    QCOMPARE(tracks.size(), 1);
    const int embedded = tracks[0].first;
    // The film's embedded subtitles are off at the start, so the first menu must show "Disable"
    // checked and the track unchecked.
    QCOMPARE(access->player()->currentSubtitleTrack(), -1);

    MenuSeen seen = openMenu(access->subtitlesButton(), tracks[0].second);
    QCOMPARE(seen.entries,
        QStringList({ QStringLiteral("[x] Disable"), separator, trackEntry(tracks[0], -1), separator,
            QStringLiteral("Load Subtitle File...") }));
    QVERIFY(seen.oneExclusiveGroup);
    QVERIFY(seen.closedByChoice);
    // Its bottom edge on the button's top-left corner.
    QCOMPARE(seen.position, seen.expectedPosition);
    // The player may report the new track some time after the click, hence the retrying
    // comparison.
    QTRY_COMPARE(access->player()->currentSubtitleTrack(), embedded);

    seen = openMenu(access->subtitlesButton(), QStringLiteral("Disable"));
    QCOMPARE(seen.entries,
        QStringList({ QStringLiteral("[ ] Disable"), separator, trackEntry(tracks[0], embedded), separator,
            QStringLiteral("Load Subtitle File...") }));
    QTRY_COMPARE(access->player()->currentSubtitleTrack(), -1);

    // Opened without a choice, only to see that the check mark has moved back. Entry 0 is
    // "Disable", entry 1 the separator, so the track is entry 2.
    seen = openMenu(access->subtitlesButton());
    QCOMPARE(seen.entries.first(), QStringLiteral("[x] Disable"));
    QCOMPARE(seen.entries.at(2), trackEntry(tracks[0], -1));
}

void TestTrackMenus::subtitleFileChosenFromTheMenu()
{
    play(filmId);
    const QList<QPair<int, QString>> before = access->player()->subtitleTracks();
    fileToChoose = TestMedia::externalSubtitles();
    fileDialogSeen.reset();
    // Two polls work together here: one answers the menu inside openMenu(), the other the file
    // dialog that the chosen entry opens. Both must be running before the click, as the dialog has
    // to be over by the time openMenu() returns.
    fileDialogPoll.start();
    openMenu(access->subtitlesButton(), QStringLiteral("Load Subtitle File..."));
    QVERIFY(fileDialogSeen.has_value());
    QCOMPARE(fileDialogSeen->title, QStringLiteral("Load Subtitle File"));
    QCOMPARE(fileDialogSeen->nameFilters,
        QStringList({ QStringLiteral("Subtitles (*.srt *.ass *.ssa *.sub *.vtt)"), QStringLiteral("All Files (*)") }));

    // The engine adds the file's track in its own time, so the list is polled until it has one
    // more entry than before.
    QTRY_COMPARE_WITH_TIMEOUT(access->player()->subtitleTracks().size(), before.size() + 1, playbackTimeoutMs);
    const QList<QPair<int, QString>> after = access->player()->subtitleTracks();
    // The new track is the one that was not listed before. The id -1 stands for "none found" and
    // fails the check below.
    QPair<int, QString> added { -1, QString() };
    for (const auto& track : after) {
        if (!before.contains(track))
            added = track;
    }
    QVERIFY(added.first >= 0);
    QTRY_COMPARE(access->player()->currentSubtitleTrack(), added.first);

    // The next opening lists the file's track, checked.
    const MenuSeen seen = openMenu(access->subtitlesButton());
    QStringList expected { QStringLiteral("[ ] Disable"), separator };
    for (const auto& track : after)
        expected << trackEntry(track, added.first);
    expected << separator << QStringLiteral("Load Subtitle File...");
    QCOMPARE(seen.entries, expected);
}

void TestTrackMenus::audioMenuSwitchesTracks()
{
    play(filmId);
    const QList<QPair<int, QString>> tracks = access->player()->audioTracks();
    QCOMPARE(tracks.size(), 2);
    const int first = access->player()->currentAudioTrack();
    // Playback starts on the first audio track, so choosing the second is a real change.
    QCOMPARE(first, tracks[0].first);

    MenuSeen seen = openMenu(access->audioButton(), tracks[1].second);
    // No "off" entry for audio.
    QCOMPARE(seen.entries, QStringList({ trackEntry(tracks[0], first), trackEntry(tracks[1], first) }));
    QVERIFY(seen.oneExclusiveGroup);
    QVERIFY(seen.closedByChoice);
    QCOMPARE(seen.position, seen.expectedPosition);
    QTRY_COMPARE(access->player()->currentAudioTrack(), tracks[1].first);

    seen = openMenu(access->audioButton());
    QCOMPARE(
        seen.entries, QStringList({ trackEntry(tracks[0], tracks[1].first), trackEntry(tracks[1], tracks[1].first) }));
}

void TestTrackMenus::streamWithoutAudioOrSubtitles()
{
    play(videoOnlyId);
    // The entry asked for is disabled. The click must change nothing and leave the menu open,
    // which is why closedByChoice is expected to be false.
    MenuSeen seen = openMenu(access->audioButton(), QStringLiteral("No audio tracks"));
    QCOMPARE(seen.entries, QStringList { QStringLiteral("(disabled) No audio tracks") });
    QVERIFY(!seen.closedByChoice);
    QCOMPARE(seen.position, seen.expectedPosition);
    QCOMPARE(access->player()->currentAudioTrack(), -1);

    seen = openMenu(access->subtitlesButton());
    // With no tracks to list, one separator remains where a film with subtitles has two.
    QCOMPARE(seen.entries,
        QStringList({ QStringLiteral("[x] Disable"), separator, QStringLiteral("Load Subtitle File...") }));
}

void TestTrackMenus::infoOpensOneWindowPerClick()
{
    play(filmId);
    QPushButton* info = buttonWithText(access->controlsRow(), QStringLiteral("Info"));
    QVERIFY(info != nullptr);
    QTest::mouseClick(info, Qt::LeftButton);
    // The second click comes while the first window is still open. It must reach the button, which
    // a modal first window would prevent, and open another window instead of raising the first.
    QTest::mouseClick(info, Qt::LeftButton);

    const QList<QDialog*> windows = streamInfoWindows();
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows[0] != windows[1]);
    for (QDialog* dialog : windows) {
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->minimumSize(), QSize(440, 340));
        auto* report = dialog->findChild<QPlainTextEdit*>();
        QVERIFY(report != nullptr);
        QVERIFY(report->isReadOnly());
        QVERIFY2(report->toPlainText().startsWith(QStringLiteral("Video codec: h264\nResolution: 320x240\n")),
            qPrintable(report->toPlainText()));
        auto* refresh = dialog->findChild<QPushButton*>();
        QVERIFY(refresh != nullptr);
        QCOMPARE(refresh->text(), QStringLiteral("Refresh"));
    }
    // Both stay usable while the window goes on.
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // Closing one frees it and leaves the other.
    QPointer<QDialog> first = windows[0];
    first->close();
    QTRY_VERIFY(first.isNull());
    QCOMPARE(streamInfoWindows(), QList<QDialog*> { windows[1] });
}

void TestTrackMenus::refreshUpdatesTheStatistics()
{
    play(filmId);
    QPushButton* info = buttonWithText(access->controlsRow(), QStringLiteral("Info"));
    QTest::mouseClick(info, Qt::LeftButton);
    QCOMPARE(streamInfoWindows().size(), 1);
    QDialog* dialog = streamInfoWindows().first();
    auto* report = dialog->findChild<QPlainTextEdit*>();
    const QString opened = report->toPlainText();
    // The count at opening is the baseline. A report without the statistic gives -1 and fails
    // here, before it could make any later count look like progress.
    const qint64 framesAtOpening = displayedFrames(opened);
    QVERIFY2(framesAtOpening >= 0, qPrintable(opened));

    // The window does not follow the player by itself.
    waitForPositionReports(access->player(), 3);
    // Three more position reports show that the film has moved on, while the text must still be
    // exactly the one from the opening.
    QCOMPARE(report->toPlainText(), opened);

    QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
    const QString refreshed = report->toPlainText();
    // The count must be strictly higher: with 40 frames at opening, another 40 after the click
    // would mean that the report was not renewed.
    QVERIFY2(displayedFrames(refreshed) > framesAtOpening, qPrintable(refreshed));
    QVERIFY(refreshed.startsWith(QStringLiteral("Video codec: h264\n")));
}

MIROVO_TEST_GUI_MAIN(TestTrackMenus)
#include "tst_trackmenus.moc"
