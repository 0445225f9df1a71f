/*
 * Drives the main window into and out of fullscreen while a stream from a loopback server plays,
 * or with nothing playing, and compares the widgets with two checklists, one per mode. One window,
 * server and live feed serve the whole run, so cleanup has to bring back windowed mode, the timer
 * interval and the geometry. After entering, the order matters: verifyFullscreen expects a still
 * mouse and a hidden overlay, so it comes before any pointer motion. Tests that depend on real
 * sizes call actAsWindowManager before they look at the overlay.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "playertesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testmain.h"
#include "testmedia.h"

#include "player/vlcplayer.h"
#include "theme/theme.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;

using PlayerTesting::channelEntry;
using PlayerTesting::countStronglyColoured;
using PlayerTesting::filmEntry;
using PlayerTesting::playbackTimeoutMs;
using PlayerTesting::serveStartPlaylist;
using PlayerTesting::showActive;
using PlayerTesting::waitForPositionReports;

// The served film path and the account source are both built from these three values. Changing one
// side alone would send the film request to a path nobody serves.
const QString accountUser = QStringLiteral("viewer");
const QString accountPassword = QStringLiteral("pa55");
const QString filmId = QStringLiteral("501");

// The interval overlayFollowsTheMouse expects on the hide timer, and the value put back after a
// run with the short one.
constexpr int hideDelayMs = 3000;
// Stands in for the 3 s of stillness, so the tests need not sit them out.
constexpr int shortHideDelayMs = 20;
// Layout margins of windowed mode, the same on four sides. In fullscreen both layouts must have
// zero margins instead.
constexpr int windowMargin = 6;
constexpr int panelMargin = 4;

// The same value can enter or leave, depending on the mode the window is in. Escape is used for
// leaving only.
enum class Trigger { Button, KeyF, DoubleClick, Escape };

// None matters because the overlay must stay hidden then. Film differs from Channel in showing the
// seek row.
enum class Stream { None, Channel, Film };

// A fraction of the pixels, so pictures of different sizes compare: 200 coloured pixels in 100 x
// 20 give 0.1. The product is taken in 64 bits, and an empty image divides by 1 instead of 0.
double colouredShare(const QImage& image)
{
    return double(countStronglyColoured(image)) / qMax<qint64>(1, qint64(image.width()) * image.height());
}

// Qt sets this attribute in setCursor and clears it in unsetCursor. The cursor's shape alone could
// not tell a cursor set on the widget from one inherited from its parent.
bool hasOwnCursor(const QWidget* widget)
{
    return widget->testAttribute(Qt::WA_SetCursor);
}

} // namespace

// Lets the enums travel through the test tables as QVariant values. The macro must stand outside
// any namespace, hence its place here.
Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Stream)

class TestFullscreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first and last of these run once for the whole class, while cleanup runs after each test
    // function and each data row, also after a failed one.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void escapeInWindowedModeDoesNothing();
    void enterAndLeave_data();
    void enterAndLeave();
    void keyFOutsideThePanelIsTyped();
    void overlayFollowsTheMouse_data();
    void overlayFollowsTheMouse();
    void overlayStaysAtTheBottomAfterAResize();
    void overlayStandsAboveTheVideo();

private:
    // A failed check inside one of these helpers returns from the helper only. The calling test
    // carries on, already marked as failed.
    void play(Stream stream);
    void pull(Trigger trigger);
    void moveMouseOverVideo();
    void verifyWindowed();
    void verifyFullscreen();
    QPushButton* fullscreenButton() const;
    QRect expectedOverlayGeometry() const;
    void actAsWindowManager();

    // Declared before the feed, which is built on it, so that it is destroyed after the feed.
    LoopbackServer server;
    std::unique_ptr<TestMedia::LiveFeed> feed;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
    // Set once in initTestCase. Cleanup returns the window to it, so a test may resize freely.
    QRect normalGeometry;
    // Carried over from test to test. Which side comes next is unimportant, only that it differs
    // from the last one.
    bool pointerOnLeft = false;
};

// The order is fixed by what each step uses: the feed needs the server, the playlist text contains
// the feed's URL, and the window comes last, when its streams are already served.
void TestFullscreen::initTestCase()
{
    Theme::apply(*qApp);
    QVERIFY(server.listen());
    feed = std::make_unique<TestMedia::LiveFeed>(server, QStringLiteral("/channel.ts"));
    TestMedia::serveFile(server, QStringLiteral("/movie/%1/%2/%3.mp4").arg(accountUser, accountPassword, filmId),
        TestMedia::film(), "video/mp4");
    serveStartPlaylist(server, "#EXTM3U\n#EXTINF:-1,Test Channel\n" + feed->url().toEncoded() + "\n");

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    // Away from the origin, where a stray video window of libVLC's own would appear.
    normalGeometry = QRect(80, 40, 1100, 620);
    window->setGeometry(normalGeometry);
    showActive(window.get());
}

// Has to cope with a test that stopped halfway. The toggle is guarded, since without the check it
// would enter fullscreen from windowed mode.
void TestFullscreen::cleanup()
{
    access->fullscreenHideTimer()->setInterval(hideDelayMs);
    if (access->fullscreenActive())
        access->toggleFullscreen();
    access->stopPlayback();
    // The geometry is set only once the window has given up its fullscreen state.
    QTRY_VERIFY(!window->isFullScreen());
    window->setGeometry(normalGeometry);
}

// Destroys the window while the server and the feed it plays from still exist.
void TestFullscreen::cleanupTestCase()
{
    window.reset();
}

// No window manager runs in the test session: the window asks for fullscreen, and the test does
// what a desktop's manager would do with that request.
void TestFullscreen::actAsWindowManager()
{
    QTRY_VERIFY(window->isFullScreen());
    window->setGeometry(window->screen()->geometry());
    // The panel can only reach the full screen size if the top bar and tabs are hidden and the
    // margins are zero, so this checks the layout as well.
    QTRY_COMPARE(access->playerPanel()->size(), window->screen()->size());
}

// The source is chosen before playing, because the tab played from must belong to it: channels for
// the playlist, movies for the account.
void TestFullscreen::play(Stream stream)
{
    if (stream == Stream::None)
        return;
    if (stream == Stream::Channel) {
        access->useSource(SourceTesting::playlistSource(QStringLiteral("Playlist"), QString()));
        access->play(Tab::Channels, channelEntry(feed->url(), QStringLiteral("Test Channel")));
    } else {
        access->useSource(
            SourceTesting::accountSource(QStringLiteral("Account"), server.baseUrl(), accountUser, accountPassword));
        access->play(Tab::Movies, filmEntry(filmId, QStringLiteral("Test Film")));
    }
    // Position reports arrive only from running playback, so callers can rely on an active stream
    // when this returns.
    waitForPositionReports(access->player(), 2);
}

// Found by its visible text, so a new label must be changed here too. The search starts at the
// controls row, which takes its buttons along when it moves into the overlay, so it works in both
// modes. Returns null if no text matches.
QPushButton* TestFullscreen::fullscreenButton() const
{
    for (QPushButton* button : access->controlsRow()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Fullscreen"))
            return button;
    }
    return nullptr;
}

// A real pointer motion through the X server, alternating between two points so every call moves.
void TestFullscreen::moveMouseOverVideo()
{
    // With a video 1200 wide and 600 high the points are (300, 200) and (900, 200). Both lie in
    // the upper part, away from the overlay at the bottom.
    QWidget* video = access->videoWidget();
    pointerOnLeft = !pointerOnLeft;
    const QPoint point(video->width() * (pointerOnLeft ? 1 : 3) / 4, video->height() / 3);
    QTest::mouseMove(video, point);
}

// Performs the gesture only and checks no outcome. The caller decides which mode must follow.
void TestFullscreen::pull(Trigger trigger)
{
    switch (trigger) {
    case Trigger::Button: {
        QPushButton* button = fullscreenButton();
        QVERIFY(button != nullptr);
        // In fullscreen the button sits in the overlay, which is hidden until the mouse moves.
        // Without this motion there would be nothing visible to click.
        if (access->fullscreenActive()) {
            moveMouseOverVideo();
            QTRY_VERIFY(access->fullscreenOverlay()->isVisible());
        }
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    // F counts only while the panel has the focus; in a text field it is typed as a letter. The
    // key then goes to the widget that really holds the focus.
    case Trigger::KeyF:
        access->playerPanel()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
        break;
    case Trigger::DoubleClick:
        QTest::mouseDClick(access->videoWidget(), Qt::LeftButton);
        break;
    // The focus is left alone on purpose: Escape has to work from wherever entering fullscreen
    // left it.
    case Trigger::Escape:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    }
}

// Full width at the panel's bottom edge, in the panel's coordinates. It is worked out from the
// current size on each call, so it stays valid after a resize. A panel of 1024 x 600 with an
// overlay 100 high gives top 500.
QRect TestFullscreen::expectedOverlayGeometry() const
{
    const QWidget* panel = access->playerPanel();
    return QRect(
        0, panel->height() - access->fullscreenOverlayHeight(), panel->width(), access->fullscreenOverlayHeight());
}

// The window's own flag must have changed at once, while the state reported by the window system
// may lag and is waited for.
void TestFullscreen::verifyWindowed()
{
    QVERIFY(!access->fullscreenActive());
    QTRY_VERIFY(!window->isFullScreen());
    QVERIFY(access->topBar()->isVisible());
    QVERIFY(access->tabWidget()->isVisible());
    QVERIFY(access->fullscreenOverlay()->isHidden());
    QCOMPARE(access->rootLayout()->contentsMargins(), QMargins(windowMargin, windowMargin, windowMargin, windowMargin));
    QCOMPARE(access->playerLayout()->contentsMargins(), QMargins(panelMargin, panelMargin, panelMargin, panelMargin));
    // Back under the video, in their order.
    const QList<QWidget*> order { access->videoWidget(), access->nowPlayingLabel(), access->programmeRow(),
        access->seekRow(), access->controlsRow() };
    // The count is compared first, so a leftover or doubled item fails before the order is
    // checked. Layout position and parent are both tested, since a widget must move back in both
    // respects.
    QCOMPARE(access->playerLayout()->count(), order.size());
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(access->playerLayout()->itemAt(i)->widget(), order[i]);
        QCOMPARE(order[i]->parentWidget(), access->playerPanel());
    }
    QCOMPARE(access->fullscreenOverlayLayout()->count(), 0);
    QVERIFY(!hasOwnCursor(access->videoWidget()));
}

// Call it right after entering, before any mouse motion, as it ends by requiring a hidden overlay
// and a stopped timer.
void TestFullscreen::verifyFullscreen()
{
    QVERIFY(access->fullscreenActive());
    QTRY_VERIFY(window->isFullScreen());
    QVERIFY(access->topBar()->isHidden());
    QVERIFY(access->tabWidget()->isHidden());
    QCOMPARE(access->rootLayout()->contentsMargins(), QMargins());
    QCOMPARE(access->playerLayout()->contentsMargins(), QMargins());
    // The video is not in this list: only the rows around it move into the overlay.
    const QList<QWidget*> order { access->nowPlayingLabel(), access->programmeRow(), access->seekRow(),
        access->controlsRow() };
    QCOMPARE(access->fullscreenOverlayLayout()->count(), order.size());
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(access->fullscreenOverlayLayout()->itemAt(i)->widget(), order[i]);
        QCOMPARE(order[i]->parentWidget(), access->fullscreenOverlay());
    }
    // Only the video until the mouse moves.
    QVERIFY(access->fullscreenOverlay()->isHidden());
    QVERIFY(!access->fullscreenHideTimer()->isActive());
}

// Escape is sent to the focused widget and then to the window itself, so a handler at either place
// that toggled blindly would be noticed.
void TestFullscreen::escapeInWindowedModeDoesNothing()
{
    play(Stream::Channel);
    access->playerPanel()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    verifyWindowed();
    QVERIFY(access->controlsRow()->isVisible());
}

void TestFullscreen::enterAndLeave_data()
{
    QTest::addColumn<Trigger>("enter");
    QTest::addColumn<Trigger>("leave");
    QTest::newRow("button, button") << Trigger::Button << Trigger::Button;
    QTest::newRow("F, F") << Trigger::KeyF << Trigger::KeyF;
    QTest::newRow("double click, double click") << Trigger::DoubleClick << Trigger::DoubleClick;
    QTest::newRow("button, Escape") << Trigger::Button << Trigger::Escape;
    QTest::newRow("double click, Escape") << Trigger::DoubleClick << Trigger::Escape;
}

// The stream is a live channel, so after leaving, title and controls must show again while the
// seek row stays hidden.
void TestFullscreen::enterAndLeave()
{
    QFETCH(Trigger, enter);
    QFETCH(Trigger, leave);
    play(Stream::Channel);

    pull(enter);
    verifyFullscreen();
    actAsWindowManager();

    pull(leave);
    verifyWindowed();
    QVERIFY(access->nowPlayingLabel()->isVisible());
    QVERIFY(access->controlsRow()->isVisible());
    QVERIFY(access->seekRow()->isHidden());
}

// The channels tab must be current, because a line edit on a hidden page cannot take the focus.
// The field is emptied first so the text is exactly one letter, and afterwards so no filter
// remains for later tests.
void TestFullscreen::keyFOutsideThePanelIsTyped()
{
    play(Stream::Channel);
    QLineEdit* search = access->widgets(Tab::Channels).search;
    access->tabWidget()->setCurrentIndex(access->widgets(Tab::Channels).tabIndex);
    search->clear();
    search->setFocus(Qt::MouseFocusReason);
    QVERIFY(search->hasFocus());
    QTest::keyClick(search, Qt::Key_F);
    QCOMPARE(search->text(), QStringLiteral("f"));
    verifyWindowed();
    search->clear();
}

void TestFullscreen::overlayFollowsTheMouse_data()
{
    QTest::addColumn<Stream>("stream");
    QTest::newRow("nothing plays") << Stream::None;
    QTest::newRow("live channel") << Stream::Channel;
    QTest::newRow("film") << Stream::Film;
}

// Goes through one cycle: move, stillness, move, leave. The pointer hides and returns with or
// without a stream, but the overlay appears only when something plays.
void TestFullscreen::overlayFollowsTheMouse()
{
    QFETCH(Stream, stream);
    const bool active = stream != Stream::None;
    play(stream);
    access->toggleFullscreen();
    verifyFullscreen();
    QWidget* video = access->videoWidget();
    QWidget* overlay = access->fullscreenOverlay();
    QTimer* timer = access->fullscreenHideTimer();
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), hideDelayMs);

    moveMouseOverVideo();
    // Waiting for the timer shows that the motion has arrived. The checks that follow can then be
    // made at once, even for the case where no overlay may appear.
    QTRY_VERIFY(timer->isActive());
    QCOMPARE(overlay->isVisible(), active);
    QVERIFY(!hasOwnCursor(video));
    if (active) {
        QCOMPARE(overlay->geometry(), expectedOverlayGeometry());
        QVERIFY(access->nowPlayingLabel()->isVisible());
        QVERIFY(access->controlsRow()->isVisible());
        QCOMPARE(access->seekRow()->isVisible(), stream == Stream::Film);
        // Measured with all three rows, also for a channel whose seek row stays hidden.
        const int rows = access->nowPlayingLabel()->sizeHint().height() + access->seekRow()->sizeHint().height()
            + access->controlsRow()->sizeHint().height();
        QVERIFY2(access->fullscreenOverlayHeight() >= rows,
            qPrintable(QStringLiteral("%1 < %2").arg(access->fullscreenOverlayHeight()).arg(rows)));
    }

    // Stillness: the timer runs out.
    timer->setInterval(shortHideDelayMs);
    // Started afresh so the full short delay counts from here.
    timer->start();
    QTRY_COMPARE(video->cursor().shape(), Qt::BlankCursor);
    QVERIFY(hasOwnCursor(video));
    QVERIFY(overlay->isHidden());
    QVERIFY(access->controlsRow()->isHidden());
    QVERIFY(access->fullscreenActive());
    // Put back before the next motion, or the chrome would vanish again after 20 ms, in the middle
    // of the checks.
    timer->setInterval(hideDelayMs);

    // Moving again brings pointer and chrome back.
    moveMouseOverVideo();
    QTRY_VERIFY(!hasOwnCursor(video));
    QVERIFY(timer->isActive());
    QCOMPARE(overlay->isVisible(), active);

    // Leaving while the chrome shows gives the pointer back and stops the timer.
    access->toggleFullscreen();
    verifyWindowed();
    QVERIFY(!timer->isActive());
    QCOMPARE(access->controlsRow()->isVisible(), active);
}

// As when the screen's resolution changes under a fullscreen window.
void TestFullscreen::overlayStaysAtTheBottomAfterAResize()
{
    play(Stream::Channel);
    access->toggleFullscreen();
    actAsWindowManager();
    moveMouseOverVideo();
    QTRY_VERIFY(access->fullscreenOverlay()->isVisible());
    QTRY_COMPARE(access->fullscreenOverlay()->geometry(), expectedOverlayGeometry());
    const QSize before = access->playerPanel()->size();

    // A size other than the screen's, confirmed below, so that the panel really changes.
    window->setGeometry(QRect(0, 0, 1024, 600));
    QTRY_COMPARE(access->playerPanel()->size(), QSize(1024, 600));
    QVERIFY(access->playerPanel()->size() != before);
    QCOMPARE(access->fullscreenOverlay()->geometry(), expectedOverlayGeometry());
    // QRect::bottom is the last row inside: 0 + 600 - 1 = 599.
    QCOMPARE(access->fullscreenOverlay()->geometry().bottom(), 599);
}

// The overlay is a native window of its own: the engine's picture stays beneath it. The
// screenshot is kept for a look by eye.
void TestFullscreen::overlayStandsAboveTheVideo()
{
    // internalWinId reports an existing native window without creating one, as winId would. It is
    // asked before fullscreen, so the window must already exist by then.
    QVERIFY(access->fullscreenOverlay()->internalWinId() != 0);
    play(Stream::Film);
    access->toggleFullscreen();
    actAsWindowManager();
    moveMouseOverVideo();
    QTRY_VERIFY(access->fullscreenOverlay()->isVisible());
    QTRY_COMPARE(access->fullscreenOverlay()->geometry(), expectedOverlayGeometry());
    waitForPositionReports(access->player(), 3);
    // A move just before the grab, so the chrome is certainly still shown.
    moveMouseOverVideo();
    QTRY_VERIFY(access->fullscreenHideTimer()->isActive());
    // Gives the drawing time to reach the screen, well within the 3000 ms before the chrome hides.
    QTest::qWait(200);

    // Grabbed from the screen because the video is drawn in a native window, which rendering the
    // widgets would miss.
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    shot.save(QDir(TestEnv::artifactsDir()).filePath(QStringLiteral("fullscreen-overlay.png")));
    const QRect overlayArea(
        access->fullscreenOverlay()->mapTo(window.get(), QPoint(0, 0)), access->fullscreenOverlay()->size());
    // Everything above the overlay: with its top at 500, rows 0 to 499.
    const QRect pictureArea(0, 0, shot.width(), overlayArea.top());
    const double pictureShare = colouredShare(shot.copy(pictureArea));
    // The middle of the overlay holds the title and the seek slider, where the picture would show.
    const QRect overlayMiddle(
        overlayArea.left() + overlayArea.width() / 3, overlayArea.top(), overlayArea.width() / 3, overlayArea.height());
    const double overlayShare = colouredShare(shot.copy(overlayMiddle));
    // The wide gap between the two limits leaves room for frames that differ, while a picture
    // showing through the overlay would exceed the lower one.
    QVERIFY2(pictureShare > 0.2, qPrintable(QString::number(pictureShare)));
    QVERIFY2(overlayShare < 0.02, qPrintable(QString::number(overlayShare)));
}

// The moc file is included below because the class with Q_OBJECT is declared in this source file.
MIROVO_TEST_GUI_MAIN(TestFullscreen)
#include "tst_fullscreen.moc"
