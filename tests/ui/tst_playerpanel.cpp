/*
 * Drives one real main window against a loopback server and checks the player panel: which rows
 * show, what the keys do, how the seek row follows playback and where the picture lands. The
 * server, the media and the window are set up once and shared by the tests, with playback stopped
 * after each one. Some tests write the panel's state directly through the access object; others
 * start a channel or film and wait for the player's position reports before they look at the
 * widgets.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "playertesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testmain.h"
#include "testmedia.h"

#include "player/vlcplayer.h"
#include "ui/mainwindow.h"
#include "ui/playbackpolicy.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>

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

// The user, password and film id are used twice: in the path the server answers and in the account
// and film entry the window plays. Both sides must keep using these constants, or the film request
// finds nothing.
const QString accountUser = QStringLiteral("viewer");
const QString accountPassword = QStringLiteral("pa55");
const QString channelName = QStringLiteral("Test Channel");
const QString filmName = QStringLiteral("Test Film");
const QString filmId = QStringLiteral("501");

// Waits long enough for libVLC to open a loopback stream and report a few positions.

} // namespace

class TestPlayerPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // Qt Test runs these slots in the order of declaration, and the window is shared, so the check
    // of a fresh start has to stay first, before anything has played.
    void freshStartShowsOnlyTheVideoArea();
    void visibilityRule_data();
    void visibilityRule();
    void volumeKeys_data();
    void volumeKeys();
    void liveChannelShowsControlsButNoSeekRow();
    void filmSeekRowSpansItsLength();
    void pressOnTheGrooveJumpsThereAndSeeksOnRelease();
    void rightClickOnTheGrooveLeavesThePosition();
    void searchFieldKeepsTheKeysTypedIntoIt();
    void videoIsDrawnInsideTheVideoArea();

private:
    void playChannel();
    void useAccount();
    void playFilm();
    QWidget* fullscreenOverlay(int height);
    void setChromeState(bool playbackActive, MediaType type, bool fullscreenActive, bool fullscreenControlsVisible);
    QPoint groovePoint(double fraction) const;

    // Members are destroyed in reverse order, so the feed goes before the server it was built on.
    LoopbackServer server;
    std::unique_ptr<TestMedia::LiveFeed> feed;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

void TestPlayerPanel::initTestCase()
{
    // Listening comes first because the feed is built on this server and its URL goes into the
    // playlist below.
    QVERIFY(server.listen());
    feed = std::make_unique<TestMedia::LiveFeed>(server, QStringLiteral("/channel.ts"));
    TestMedia::serveFile(server, QStringLiteral("/movie/%1/%2/%3.mp4").arg(accountUser, accountPassword, filmId),
        TestMedia::film(), "video/mp4");
    serveStartPlaylist(server, "#EXTM3U\n#EXTINF:-1," + channelName.toUtf8() + "\n" + feed->url().toEncoded() + "\n");

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    // Away from the origin, where a stray video window of libVLC's own would appear.
    window->resize(1100, 620);
    window->move(80, 40);
    showActive(window.get());
}

void TestPlayerPanel::cleanup()
{
    // Qt Test calls this after each test and after each data row, also when a check has failed, so
    // no stream runs on into the next one.
    access->stopPlayback();
}

void TestPlayerPanel::cleanupTestCase()
{
    // Destroys the window while the server and the feed still exist.
    window.reset();
}

void TestPlayerPanel::playChannel()
{
    access->useSource(SourceTesting::playlistSource(QStringLiteral("Playlist"), QString()));
    access->play(Tab::Channels, channelEntry(feed->url(), channelName));
    // Returns only after two position reports, so callers start with a stream that is really
    // running, not one that is still opening.
    waitForPositionReports(access->player(), 2);
}

void TestPlayerPanel::useAccount()
{
    access->useSource(
        SourceTesting::accountSource(QStringLiteral("Account"), server.baseUrl(), accountUser, accountPassword));
}

void TestPlayerPanel::playFilm()
{
    useAccount();
    access->play(Tab::Movies, filmEntry(filmId, filmName));
    waitForPositionReports(access->player(), 2);
}

// Gives the panel an overlay without entering fullscreen mode. The accessor returns a reference to
// the pointer, so the assignment stores the new widget in the window itself; later data rows find
// it there and reuse it. The panel is its parent and deletes it.
QWidget* TestPlayerPanel::fullscreenOverlay(int height)
{
    QWidget*& overlay = access->fullscreenOverlay();
    if (overlay == nullptr)
        overlay = new QWidget(access->playerPanel());
    access->fullscreenOverlayHeight() = height;
    return overlay;
}

// The state the visibility rule reads, as playback and fullscreen mode leave it.
void TestPlayerPanel::setChromeState(
    bool playbackActive, MediaType type, bool fullscreenActive, bool fullscreenControlsVisible)
{
    // These accessors return references, so the four values are written straight into the window
    // with no playback behind them. The update has to come last, as it is what applies them to the
    // widgets.
    access->playbackActive() = playbackActive;
    access->currentType() = type;
    access->fullscreenActive() = fullscreenActive;
    access->fullscreenControlsVisible() = fullscreenControlsVisible;
    access->updatePlayerChrome();
}

// Turns a fraction of the groove's width into a point to click. The style is asked for the groove
// because its place within the slider differs between styles. With a groove starting at x = 5 and
// 200 wide, 0.8 gives 5 + 160 = 165. Keep the fraction below 1, which would land one pixel past
// the groove.
QPoint TestPlayerPanel::groovePoint(double fraction) const
{
    QSlider* slider = access->seekSlider();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    return QPoint(groove.left() + qRound(fraction * groove.width()), groove.center().y());
}

void TestPlayerPanel::freshStartShowsOnlyTheVideoArea()
{
    QVERIFY(access->videoWidget()->isVisible());
    // On X11 the video area is left to the video alone.
    QVERIFY(access->videoWidget()->findChildren<QLabel*>().isEmpty());
    QVERIFY(!access->nowPlayingLabel()->isVisible());
    QVERIFY(!access->seekRow()->isVisible());
    QVERIFY(!access->controlsRow()->isVisible());
    QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Nothing playing"));
}

// The rows spell out one rule: label and controls show when something is active and, in
// fullscreen, only while its controls are shown. The seek row needs the same and a type other than
// Live.
void TestPlayerPanel::visibilityRule_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<MediaType>("type");
    QTest::addColumn<bool>("fullscreen");
    QTest::addColumn<bool>("fullscreenControls");
    QTest::addColumn<bool>("chrome"); // label and controls row
    QTest::addColumn<bool>("seek");

    QTest::newRow("nothing plays") << false << MediaType::Live << false << false << false << false;
    QTest::newRow("live channel") << true << MediaType::Live << false << false << true << false;
    QTest::newRow("film") << true << MediaType::Movie << false << false << true << true;
    QTest::newRow("episode") << true << MediaType::Episode << false << false << true << true;
    QTest::newRow("film given up") << false << MediaType::Movie << false << false << false << false;
    QTest::newRow("fullscreen, controls hidden") << true << MediaType::Movie << true << false << false << false;
    QTest::newRow("fullscreen film, controls shown") << true << MediaType::Movie << true << true << true << true;
    QTest::newRow("fullscreen channel, controls shown") << true << MediaType::Live << true << true << true << false;
    QTest::newRow("fullscreen, nothing plays") << false << MediaType::Movie << true << true << false << false;
}

void TestPlayerPanel::visibilityRule()
{
    QFETCH(bool, active);
    QFETCH(MediaType, type);
    QFETCH(bool, fullscreen);
    QFETCH(bool, fullscreenControls);
    QFETCH(bool, chrome);
    QFETCH(bool, seek);

    constexpr int overlayHeight = 90;
    QWidget* overlay = fullscreenOverlay(overlayHeight);
    // An unlikely geometry that serves as a marker: outside fullscreen the update must leave the
    // overlay exactly so.
    const QRect untouched(1, 2, 3, 4);
    overlay->setGeometry(untouched);
    overlay->show();
    setChromeState(active, type, fullscreen, fullscreenControls);

    // isHidden() reads the widget's own flag, while isVisible() would also depend on its parents
    // being shown.
    QCOMPARE(!access->nowPlayingLabel()->isHidden(), chrome);
    QCOMPARE(!access->controlsRow()->isHidden(), chrome);
    QCOMPARE(!access->seekRow()->isHidden(), seek);
    if (!fullscreen) {
        QCOMPARE(overlay->geometry(), untouched);
        QVERIFY(!overlay->isHidden());
    } else if (chrome) {
        const QWidget* panel = access->playerPanel();
        // The overlay lies along the bottom edge at full width: in a panel 400 high it starts at y
        // = 310.
        QCOMPARE(overlay->geometry(), QRect(0, panel->height() - overlayHeight, panel->width(), overlayHeight));
        QVERIFY(!overlay->isHidden());
    } else {
        QVERIFY(overlay->isHidden());
    }

    // Puts back the idle state, since the next row and the next test use the same window.
    overlay->hide();
    setChromeState(false, MediaType::Live, false, false);
}

void TestPlayerPanel::volumeKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("volume");
    // The remembered volume is the process's: this row must come before any other use of M.
    QTest::newRow("M at 0 restores full volume the first time") << 0 << QList<int> { Qt::Key_M } << 100;
    // One key press moves the volume by 5 and the result is held within 0 to 100: 98 + 5 stops at
    // 100, and 3 - 5 stops at 0.
    QTest::newRow("Up at 98 stops at 100") << 98 << QList<int> { Qt::Key_Up } << 100;
    QTest::newRow("Up at 50") << 50 << QList<int> { Qt::Key_Up } << 55;
    QTest::newRow("Down at 3 stops at 0") << 3 << QList<int> { Qt::Key_Down } << 0;
    QTest::newRow("Down at 50") << 50 << QList<int> { Qt::Key_Down } << 45;
    QTest::newRow("M at 40 mutes") << 40 << QList<int> { Qt::Key_M } << 0;
    QTest::newRow("M twice at 40 restores 40") << 40 << QList<int> { Qt::Key_M, Qt::Key_M } << 40;
    // 70 goes down to 65, the first M mutes and remembers 65, and the second brings 65 back, not
    // 70.
    QTest::newRow("Down then M, M restores the lowered volume")
        << 70 << QList<int> { Qt::Key_Down, Qt::Key_M, Qt::Key_M } << 65;
}

void TestPlayerPanel::volumeKeys()
{
    QFETCH(int, start);
    QFETCH(QList<int>, keys);
    QFETCH(int, volume);
    access->volumeSlider()->setValue(start);
    // The keys are sent to whichever widget has the focus, so the panel must have it before the
    // first one.
    access->playerPanel()->setFocus(Qt::OtherFocusReason);
    for (int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(access->volumeSlider()->value(), volume);
}

void TestPlayerPanel::liveChannelShowsControlsButNoSeekRow()
{
    playChannel();
    QVERIFY(access->nowPlayingLabel()->isVisible());
    QCOMPARE(access->nowPlayingLabel()->text(), QStringLiteral("Playing: ") + channelName);
    QVERIFY(access->controlsRow()->isVisible());
    QVERIFY(!access->seekRow()->isVisible());

    // The jumps are for films only: a live channel goes on from where it is.
    const qint64 before = access->player()->timeMs();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    waitForPositionReports(access->player(), 2);
    const qint64 afterRight = access->player()->timeMs();
    // The stream plays on while the two reports come in, so some advance is right; the check
    // allows less than 5000 ms of it and no step back.
    QVERIFY2(afterRight >= before && afterRight < before + 5000,
        qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(afterRight)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    waitForPositionReports(access->player(), 2);
    QVERIFY(access->player()->timeMs() >= afterRight);
    // The label stays at zero for a channel even though the player's own time advances.
    QCOMPARE(access->timeLabel()->text(), QStringLiteral("00:00 / 00:00"));
}

void TestPlayerPanel::filmSeekRowSpansItsLength()
{
    useAccount();
    access->setFiltered(Tab::Movies, { filmEntry(filmId, filmName) });
    // The spy is attached before playback starts, so it cannot miss the first report.
    QSignalSpy positions(access->player(), &VlcPlayer::positionChanged);
    access->activateRow(Tab::Movies, 0);
    QVERIFY(access->seekRow()->isVisible());
    // The length is unknown until the player reports it, so the row is already visible but its
    // range is still empty.
    QCOMPARE(access->seekSlider()->maximum(), 0);
    QCOMPARE(access->timeLabel()->text(), QStringLiteral("00:00 / 00:00"));

    // A report carries the position and then the length. Reports may come before the length is
    // known, so this waits for one with a length above 0.
    QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.last().at(1).toLongLong() > 0, playbackTimeoutMs);
    const qint64 current = positions.last().at(0).toLongLong();
    const qint64 total = positions.last().at(1).toLongLong();
    QVERIFY(qAbs(total - TestMedia::filmDurationMs) < 1000);
    // The slider works in milliseconds, so its maximum and value equal the reported numbers
    // without scaling.
    QCOMPARE(access->seekSlider()->maximum(), int(total));
    QCOMPARE(access->seekSlider()->value(), int(current));
    QCOMPARE(access->timeLabel()->text(), formatMs(current) + QStringLiteral(" / 00:20"));
    QVERIFY(access->controlsRow()->isVisible());
}

void TestPlayerPanel::pressOnTheGrooveJumpsThereAndSeeksOnRelease()
{
    playFilm();
    QSlider* slider = access->seekSlider();
    QVERIFY(slider->maximum() > 0);
    // Playback must still be in the first quarter, so that a handle at 0.8 can only come from the
    // press.
    QVERIFY(slider->value() < slider->maximum() / 4);

    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, groovePoint(0.8));
    const int pressed = slider->value();
    // With a maximum of 20000 the target is 16000, and the handle may miss it by less than 1600,
    // which leaves room for the style's handle width and rounding.
    QVERIFY2(qAbs(pressed - 0.8 * slider->maximum()) < 0.08 * slider->maximum(), qPrintable(QString::number(pressed)));

    // While held, the position reports move the time but not the handle.
    const QString heldTime = access->timeLabel()->text();
    waitForPositionReports(access->player(), 3);
    QCOMPARE(slider->value(), pressed);
    QVERIFY(access->timeLabel()->text() != heldTime);
    // The player is still well behind the handle, so the press alone has not made it seek.
    QVERIFY(access->player()->timeMs() < pressed - 5000);

    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, groovePoint(0.8));
    const int released = slider->value();
    QVERIFY(qAbs(released - pressed) < 0.02 * slider->maximum());
    // The seek takes effect some time after the release and may land a little early, hence the
    // polling and the 1500 ms of slack.
    QTRY_VERIFY_WITH_TIMEOUT(access->player()->timeMs() >= released - 1500, playbackTimeoutMs);
    waitForPositionReports(access->player(), 2);
    // Once released, the handle follows the reports again and must not fall back to where playback
    // was before the seek.
    QVERIFY(slider->value() >= released - 1500);
}

void TestPlayerPanel::rightClickOnTheGrooveLeavesThePosition()
{
    playFilm();
    QSlider* slider = access->seekSlider();
    QSignalSpy pressed(slider, &QSlider::sliderPressed);
    const int before = slider->value();
    QTest::mouseClick(slider, Qt::RightButton, Qt::NoModifier, groovePoint(0.8));
    QCOMPARE(pressed.count(), 0);
    // Playback may carry the handle on a little, so up to 2000 ms is allowed; a jump to 0.8 would
    // be far more.
    QVERIFY(slider->value() < before + 2000);
    waitForPositionReports(access->player(), 2);
    // Waiting for two reports gives a wrongly started seek time to show; it would put the player
    // beyond the middle.
    QVERIFY(access->player()->timeMs() < slider->maximum() / 2);
}

void TestPlayerPanel::searchFieldKeepsTheKeysTypedIntoIt()
{
    QLineEdit* search = access->widgets(Tab::Channels).search;
    QVERIFY2(search != nullptr, "the channel tab has no search field");
    playChannel();

    // Right after the start the keys reach the player without a click into the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(access->playPauseButton()->text(), QStringLiteral("Play"));
    // The button text is checked at once, but the player changes state later, so that is polled.
    QTRY_VERIFY(!access->player()->isPlaying());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(access->playPauseButton()->text(), QStringLiteral("Pause"));
    QTRY_VERIFY(access->player()->isPlaying());

    // A widget on a hidden tab cannot take the focus, so the field's tab has to be current first.
    access->tabWidget()->setCurrentIndex(access->widgets(Tab::Channels).tabIndex);
    search->clear();
    search->setFocus(Qt::MouseFocusReason);
    QVERIFY(search->hasFocus());
    QTest::keyClick(search, Qt::Key_Space);
    QCOMPARE(search->text(), QStringLiteral(" "));
    // The space went into the text, so it must not have paused the channel as it did above.
    QCOMPARE(access->playPauseButton()->text(), QStringLiteral("Pause"));
    // A field lets shortcuts have keys it does not type itself: those must stay with it too.
    const int volume = access->volumeSlider()->value();
    QTest::keyClick(search, Qt::Key_Down);
    QCOMPARE(access->volumeSlider()->value(), volume);
    // One more report shows that the stream still runs after both keys.
    waitForPositionReports(access->player(), 1);
    QVERIFY(access->player()->isPlaying());
    search->clear();
}

// The picture must land in the window's own video area, and move.
void TestPlayerPanel::videoIsDrawnInsideTheVideoArea()
{
    playFilm();
    waitForPositionReports(access->player(), 2);
    QWidget* video = access->videoWidget();
    QScreen* screen = window->screen();
    // The grab covers the whole window, so the video area is mapped to window coordinates before
    // it is cut out.
    const QRect videoArea(video->mapTo(window.get(), QPoint(0, 0)), video->size());

    // The screen is grabbed because libVLC draws into the native window itself; rendering the
    // widget through Qt would not contain the picture.
    const QImage first = screen->grabWindow(window->winId()).toImage();
    const QImage firstVideo = first.copy(videoArea);
    const int coloured = countStronglyColoured(firstVideo);
    // More than one pixel in twenty must be strongly coloured: for an area of 800 by 400 that is
    // over 16000 of 320000. A blank or black area fails here.
    QVERIFY2(coloured > firstVideo.width() * firstVideo.height() / 20, qPrintable(QString::number(coloured)));
    first.save(QDir(TestEnv::artifactsDir()).filePath(QStringLiteral("player-panel-playing.png")));

    // Three reports pass between the two grabs, so a running film has time to show a different
    // frame.
    waitForPositionReports(access->player(), 3);
    const QImage secondVideo = screen->grabWindow(window->winId()).toImage().copy(videoArea);
    int changed = 0;
    // Both images were cut with the same rectangle and have the same size, so one pair of indexes
    // fits both.
    for (int y = 0; y < firstVideo.height(); ++y) {
        for (int x = 0; x < firstVideo.width(); ++x)
            changed += firstVideo.pixel(x, y) != secondVideo.pixel(x, y) ? 1 : 0;
    }
    QVERIFY2(changed > 1000, qPrintable(QString::number(changed)));
}

MIROVO_TEST_GUI_MAIN(TestPlayerPanel)
#include "tst_playerpanel.moc"
