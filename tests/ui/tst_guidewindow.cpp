/*
 * Runs a real MainWindow against a loopback HTTP server and checks the guide window by clicking,
 * typing and reading pixels. For each test, init() serves a playlist and a gzipped guide, stores
 * the playlist as the source, opens the window and returns only when the guide import has
 * finished, so the tests can use the grid at once. They address programmes by number, with number
 * 4 as the one running now, and reach the guide through the MainWindowTestAccess object.
 */
#include "guideviewtesting.h"
#include "loopbackserver.h"
#include "testmain.h"
#include "testmedia.h"

#include "ui/guidegrid.h"
#include "ui/guidewindow.h"

#include <QListWidget>
#include <QPushButton>

#include <memory>

using namespace GuideViews;

namespace {

// Names the stored source and is also the key under which the guide store is asked for its
// channels.
const QString home = QStringLiteral("Home");
// Programmes last half an hour and number 4 runs now. The day test needs number 52, the same hour
// tomorrow, so this count has to stay above 52.
constexpr int programmes = 60; // two hours back, more than a day ahead

} // namespace

// The "Guide" window over a playlist whose News holds Alpha and Beta (both in the guide) and
// whose Sport holds Gamma (not in it).
class TestGuideWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first init(), so guide times and expected clock texts share one zone.
    // Kathmandu keeps no daylight saving time, so 48 half hours on is the same clock time on the
    // next day.
    void initTestCase() { useKathmanduTime(); }

    void init()
    {
        TestEnv::wipe();
        // Has to come before the guide is built: if a half hour ended during a test, number 5
        // would be running instead of number 4 and the expected titles would no longer fit.
        waitClearOfHalfHourChange();
        server = std::make_unique<LoopbackServer>();
        QVERIFY(server->listen());
        // Beta is the channel the test plays, so its address is the one given a live stream. Alpha
        // is only described.
        feed = std::make_unique<TestMedia::LiveFeed>(*server, QStringLiteral("/beta.ts"));
        const QByteArray base = server->baseUrl().toString().toUtf8();
        server->route(QStringLiteral("/list.m3u"),
            LoopbackServer::html("#EXTM3U x-tvg-url=\"" + base + "/guide.xml.gz\"\n"
                + "#EXTINF:-1 tvg-id=\"a\" group-title=\"News\",Alpha\n" + base + "/alpha.ts\n"
                + "#EXTINF:-1 tvg-id=\"b\" group-title=\"News\",Beta\n" + base + "/beta.ts\n"
                + "#EXTINF:-1 group-title=\"Sport\",Gamma\n" + base + "/gamma.ts\n"));
        // Descriptions come from the provider and are shown as written, markup included.
        QByteArray guide = channelGuide("a", "A", "Alpha", programmes) + channelGuide("b", "B", "Beta", programmes);
        // The markup is escaped so that the XML parser hands it on as the text "<b>bold</b>".
        // Unescaped, it would be a nested element instead of part of the description.
        guide.replace("About Alpha 5", "About Alpha 5 &lt;b&gt;bold&lt;/b&gt;");
        server->route(
            QStringLiteral("/guide.xml.gz"), LoopbackServer::html(GuideTesting::gzipped(GuideTesting::xmltv(guide))));
        // The source is stored before the window is made, because the window loads its channels
        // from it without further prompting.
        writeSources({ playlistSource(home, server->baseUrl().toString() + "/list.m3u") });

        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The three entries must be there before at(1) is read below. That entry is Beta, the
        // later of the two channels in the guide data.
        QTRY_COMPARE(access->items(Tab::Channels).size(), 3);
        QTRY_VERIFY(access->guideStore()->hasChannel(home, access->items(Tab::Channels).at(1).id));
        QTRY_VERIFY(!access->guideImportRunning());
    }

    void cleanup()
    {
        // The access object refers to the window and the feed refers to the server, so each goes
        // before what it uses. The window also goes before the server it plays and fetches from.
        access.reset();
        window.reset();
        feed.reset();
        server.reset();
    }

    // G from anywhere but a text field, and the top bar's button.
    void gAndTheButtonOpenTheGuide()
    {
        // Keys reach shortcuts only in the active window.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        showAllEntries(*access, Tab::Channels);
        QLineEdit* search = access->widgets(Tab::Channels).search;
        // With the text field focused, G has to end up as a typed letter and must not open the
        // guide. The guide window may not exist yet, so a null pointer counts as closed.
        search->setFocus();
        QTest::keyClick(search, Qt::Key_G);
        QCOMPARE(search->text(), QStringLiteral("g"));
        QVERIFY(access->guideWindow() == nullptr || access->guideWindow()->isHidden());

        QTableWidget* table = access->widgets(Tab::Channels).table;
        // Moving the focus off the text field is what lets the same key act as the shortcut.
        table->setFocus();
        QTest::keyClick(table, Qt::Key_G);
        QVERIFY(access->guideWindow() != nullptr);
        QTRY_VERIFY(access->guideWindow()->isVisible());
        QCOMPARE(access->guideWindow()->windowTitle(), QStringLiteral("Guide"));

        // Closed first, so that the visible window checked below can only come from the button.
        access->guideWindow()->close();
        QTest::mouseClick(access->guideButton(), Qt::LeftButton);
        QTRY_VERIFY(access->guideWindow()->isVisible());
    }

    void theGridShowsTheCategoryAndPlaysWhatRunsNow()
    {
        QListWidget* categories = access->widgets(Tab::Channels).categoryList;
        const QList<QListWidgetItem*> news = categories->findItems(QStringLiteral("News"), Qt::MatchExactly);
        QCOMPARE(news.size(), 1);
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list widget itself.
        QTest::mouseClick(
            categories->viewport(), Qt::LeftButton, {}, categories->visualItemRect(news.first()).center());
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), (QStringList { "Alpha", "Beta" }));
        QTest::mouseClick(access->guideButton(), Qt::LeftButton);
        GuideWindow* guide = access->guideWindow();
        QVERIFY(QTest::qWaitForWindowExposed(guide));
        GuideGrid* grid = guide->grid();
        QCOMPARE(namesOf(grid->channels()), (QStringList { "Alpha", "Beta" }));

        // Painted: the line at the current time, and the programme that runs now beside it.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // One reading of the clock serves both for finding the point and for the later click. The
        // red line is looked up where pointAt() puts that time in row 0.
        const QImage painted = grid->viewport()->grab().toImage();
        const QPoint nowOfAlpha = grid->pointAt(0, now);
        QCOMPARE(painted.pixelColor(nowOfAlpha), QColor(Qt::red));
        // The bottom right corner lies below the two channel rows and serves as the background
        // colour. Six pixels right of the red line the colour must differ from it, which shows
        // that a programme is painted there.
        const QColor empty = painted.pixelColor(painted.width() - 2, painted.height() - 2);
        QVERIFY(painted.pixelColor(nowOfAlpha + QPoint(6, 0)) != empty);

        // A later programme is only described, as plain text.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->pointAt(0, startOf(5) + 60));
        QVERIFY(guide->description().startsWith(titleOf(QStringLiteral("Alpha"), 5) + QLatin1Char('\n')));
        QVERIFY(guide->description().endsWith(QStringLiteral("About Alpha 5 <b>bold</b>")));
        QVERIFY(access->currentUrl().isEmpty());

        // Row 1 is Beta. A click on the programme running now both describes it and starts its
        // channel, unlike the click on programme 5 above.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->pointAt(1, now));
        QTRY_COMPARE(access->currentName(), QStringLiteral("Beta"));
        QVERIFY(access->playbackActive());
        QVERIFY(guide->description().startsWith(titleOf(QStringLiteral("Beta"), 4) + QLatin1Char('\n')));
        QTRY_COMPARE(access->nowProgrammeLabel()->text(),
            QStringLiteral("Now: Beta 4 (%1\u2013%2)").arg(localClock(startOf(4)), localClock(startOf(5))));
    }

    void daysAreBrowsedAWeekBackAndBackToNow()
    {
        showAllEntries(*access, Tab::Channels);
        QTest::mouseClick(access->guideButton(), Qt::LeftButton);
        GuideWindow* guide = access->guideWindow();
        QVERIFY(QTest::qWaitForWindowExposed(guide));
        GuideGrid* grid = guide->grid();
        // Looks the button up by its text on each call and returns it, or null when no button has
        // that text, so callers can check that the click took place.
        const auto click = [guide](const QString& text) {
            const QList<QPushButton*> buttons = guide->findChildren<QPushButton*>();
            for (QPushButton* button : buttons) {
                if (button->text() == text) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return button;
                }
            }
            return static_cast<QPushButton*>(nullptr);
        };

        QVERIFY(click(QStringLiteral("Next Day >")) != nullptr);
        QCOMPARE(guide->shownDay(), 1);
        // The same hour tomorrow is 48 half hours on.
        const qint64 tomorrow = startOf(4 + 48) + 60;
        // Scrolls to ten minutes before the wanted time so that the point is in view, clear of the
        // left edge. pointAt() is called after this because the place of a time on the viewport
        // depends on the scrolling.
        grid->scrollToTime(tomorrow - 600);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->pointAt(0, tomorrow));
        QVERIFY(guide->description().startsWith(titleOf(QStringLiteral("Alpha"), 52) + QLatin1Char('\n')));
        QVERIFY(access->currentUrl().isEmpty());

        QVERIFY(click(QStringLiteral("Now")) != nullptr);
        QCOMPARE(guide->shownDay(), 0);
        QPushButton* previous = nullptr;
        // Seven clicks lead from day 0 to day -7. The eighth falls on a button that is disabled by
        // then and must change nothing.
        for (int i = 0; i < 8; ++i)
            previous = click(QStringLiteral("< Previous Day"));
        QCOMPARE(guide->shownDay(), -7);
        QVERIFY(!previous->isEnabled());
    }

private:
    // Members are destroyed in reverse order, which is the same order that cleanup() uses.
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<TestMedia::LiveFeed> feed;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

MIROVO_TEST_GUI_MAIN(TestGuideWindow)
#include "tst_guidewindow.moc"
