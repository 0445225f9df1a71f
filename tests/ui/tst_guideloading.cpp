/*
 * Runs main windows against a loopback server that hands out a catalog and a programme guide, then
 * checks the row texts, the labels under the player, the status line and the number of guide
 * requests. The tests route the answers, store a source, open a window and wait, mostly through
 * idleGuide, until the import has ended. Guide times are counted in half hours from two hours
 * back, so programme 4 is the one running now. Storage is wiped before each test, and windows are
 * local to it, so nothing carries over between tests.
 */
#include "guideviewtesting.h"
#include "loopbackserver.h"
#include "testfiles.h"
#include "testmain.h"
#include "testmedia.h"
#include "xtreamfixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace GuideViews;

// Lets a Response travel through QVariant, which addColumn and QFETCH rely on. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(LoopbackServer::Response)

namespace {

const QString home = QStringLiteral("Home");

// Alpha is known to the guide by its tvg-id, Beta by its name, Gamma not at all. Each plays from
// "/<name>.ts", its address and so its id.
QByteArray playlistWithGuide(const QUrl& server, const QString& guidePath)
{
    // The paths added to this base bring their own leading slash.
    const QByteArray base = server.toString().toUtf8();
    return "#EXTM3U url-tvg=\"" + base + guidePath.toUtf8() + "\"\n"
        + "#EXTINF:-1 tvg-id=\"alpha.tv\" group-title=\"News\",Alpha\n" + base + "/alpha.ts\n"
        + "#EXTINF:-1 group-title=\"News\",Beta\n" + base + "/beta.ts\n" + "#EXTINF:-1 group-title=\"Sport\",Gamma\n"
        + base + "/gamma.ts\n";
}

// The guide calls Alpha "Alpha One", so only its id "alpha.tv" can match the playlist. Beta's id
// "beta.id" is nowhere in the playlist, so only the name can match. Changing either would stop the
// tests from telling the two ways of matching apart.
QByteArray alphaAndBetaGuide(int programmes)
{
    return GuideTesting::xmltv(channelGuide("alpha.tv", "Alpha One", "Alpha", programmes)
        + channelGuide("beta.id", "Beta", "Beta", programmes));
}

// Builds a get_short_epg answer with titles and descriptions in Base64. A count of zero gives an
// empty but valid list.
QByteArray shortGuideAnswer(const QString& title, int count)
{
    QByteArray listings;
    for (int n = 0; n < count; ++n) {
        const qint64 start = startOf(n);
        // The written times are in UTC, while the tests run in another time zone; the timestamps
        // next to them name the same moments in seconds.
        const auto text = [](qint64 utc) {
            return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        };
        // The comma goes before each listing but the first, which keeps the array valid JSON.
        if (n > 0)
            listings += ',';
        listings += "{\"id\":" + QByteArray::number(n) + ",\"title\":\"" + titleOf(title, n).toUtf8().toBase64()
            + "\",\"description\":\"" + QByteArray("A short one").toBase64() + "\",\"start\":\"" + text(start)
            + "\",\"end\":\"" + text(start + halfHour) + "\",\"start_timestamp\":" + QByteArray::number(start)
            + ",\"stop_timestamp\":" + QByteArray::number(start + halfHour) + "}";
    }
    return "{\"epg_listings\":[" + listings + "]}";
}

// Both halves are needed: that no import is running is also true before one has begun, and a
// channel may be known while the rest is still being read.
bool idleGuide(const MainWindowTestAccess& access, const QString& itemId)
{
    return access.guideStore()->hasChannel(access.activeSource().name, itemId) && !access.guideImportRunning();
}

} // namespace

// Where the window's guide comes from and when: a playlist's url-tvg, an account's xmltv.php and
// short guides, the refresh rules, and what the user sees while it loads or when it fails.
class TestGuideLoading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Kathmandu is 5 hours 45 minutes ahead of UTC, so 12:00 UTC shows as 17:45. A clock text that
    // skips the conversion, or rounds the offset to whole or half hours, would not match.
    void initTestCase() { useKathmanduTime(); }

    void init()
    {
        TestEnv::wipe();
        // If the half hour changed during a test, "Alpha 5" would be running where "Alpha 4" is
        // expected.
        waitClearOfHalfHourChange();
    }

    void aPlaylistsGuideShowsBesideTheChannelsAndUnderThePlayer()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        // Alpha and Gamma are the channels this test plays, so Beta needs no feed.
        TestMedia::LiveFeed alphaFeed(server, QStringLiteral("/alpha.ts"));
        TestMedia::LiveFeed gammaFeed(server, QStringLiteral("/gamma.ts"));
        server.route(QStringLiteral("/list.m3u"),
            LoopbackServer::html(playlistWithGuide(server.baseUrl(), QStringLiteral("/guide.xml.gz"))));
        // Served compressed, so this also covers unpacking. Twelve programmes make six hours, from
        // two hours back to four hours ahead.
        server.route(
            QStringLiteral("/guide.xml.gz"), LoopbackServer::html(GuideTesting::gzipped(alphaAndBetaGuide(12))));
        writeSources({ playlistSource(home, server.baseUrl().toString() + "/list.m3u") });

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(access.items(Tab::Channels).size(), 3);
        showAllEntries(access, Tab::Channels);
        QTRY_VERIFY(idleGuide(access, access.items(Tab::Channels).first().id));
        // Alpha's row is retried until the guide reaches the table; the other rows are then
        // compared at once. Gamma is unknown to the guide and keeps its bare name.
        QTRY_COMPARE(access.shownRowText(Tab::Channels, 0), QStringLiteral("Alpha \u2014 Alpha 4"));
        QCOMPARE(access.shownRowText(Tab::Channels, 1), QStringLiteral("Beta \u2014 Beta 4"));
        QCOMPARE(access.shownRowText(Tab::Channels, 2), QStringLiteral("Gamma"));
        // The name alone is the row's text: search and order stay as they were.
        QCOMPARE(access.widgets(Tab::Channels).table->item(0, 0)->text(), QStringLiteral("Alpha"));
        QVERIFY(access.guideStatusLabel()->text().isEmpty());

        access.activateRow(Tab::Channels, 0);
        QTRY_VERIFY(access.programmeRow()->isVisible());
        QCOMPARE(access.nowProgrammeLabel()->text(),
            QStringLiteral("Now: Alpha 4 (%1\u2013%2)").arg(localClock(startOf(4)), localClock(startOf(5))));
        QCOMPARE(access.nextProgrammeLabel()->text(), QStringLiteral("Next: Alpha 5 (%1)").arg(localClock(startOf(5))));
        // The bar counts in seconds: ten minutes into a programme it stands at 600 of 1800.
        QCOMPARE(access.programmeProgress()->maximum(), int(halfHour));
        const qint64 elapsed = QDateTime::currentSecsSinceEpoch() - startOf(4);
        // The bar was set a little before the clock is read here, so a few seconds' difference is
        // allowed.
        QVERIFY(qAbs(access.programmeProgress()->value() - elapsed) <= 5);

        // The row was visible for Alpha, so finding it hidden now shows that a channel without a
        // guide clears what the previous one left.
        access.activateRow(Tab::Channels, 2);
        QTRY_COMPARE(access.currentName(), QStringLiteral("Gamma"));
        QVERIFY(access.programmeRow()->isHidden());
    }

    void anAccountsGuideAndShortGuidesFillTheLiveChannels()
    {
        XtreamFixture panel;
        QVERIFY(panel.listen());
        // accountSource gets no user or password below, so its defaults have to be this same pair.
        panel.requireCredentials(QStringLiteral("viewer"), QStringLiteral("pw"));
        // Harbourside is in the whole guide; the others are asked for one by one.
        panel.server()->route(QStringLiteral("/xmltv.php"),
            LoopbackServer::html(GuideTesting::xmltv(channelGuide("harbourside.uk", "Harbourside", "Harbour", 12))));
        // The same answer goes out whatever the stream id, so the recorded requests are what tells
        // which channels were asked for.
        panel.setAnswer(QStringLiteral("get_short_epg"), shortGuideAnswer(QStringLiteral("Short"), 8));
        writeSources({ accountSource(home, panel.baseUrl()) });

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(access.pendingFetches(), 0);
        showAllEntries(access, Tab::Live);
        const QList<MediaItem> channels = access.filtered(Tab::Live).toList();
        // The distance from the start is the row number. If the channel is missing it equals the
        // list's size, which the check below catches before at() is called with it.
        const qsizetype harbour = std::find_if(channels.cbegin(), channels.cend(), [](const MediaItem& item) {
            return item.name == "Harbourside TV";
        }) - channels.cbegin();
        QVERIFY(harbour < channels.size());
        QTRY_VERIFY(idleGuide(access, channels.at(harbour).id));
        QTRY_COMPARE(access.shownRowText(Tab::Live, int(harbour)), QStringLiteral("Harbourside TV \u2014 Harbour 4"));
        // Picks a row that is not Harbourside: row 1 if Harbourside is first, otherwise row 0.
        const int other = harbour == 0 ? 1 : 0;
        QTRY_COMPARE(
            access.shownRowText(Tab::Live, other), channels.at(other).name + QStringLiteral(" \u2014 Short 4"));

        const QList<LoopbackServer::Request> requests = panel.server()->requests();
        QStringList shortGuideIds;
        for (const LoopbackServer::Request& request : requests) {
            const QUrlQuery query(request.url);
            if (request.url.path() == QLatin1String("/xmltv.php")) {
                QCOMPARE(query.queryItemValue(QStringLiteral("username")), QStringLiteral("viewer"));
                QCOMPARE(query.queryItemValue(QStringLiteral("password")), QStringLiteral("pw"));
            }
            // Ids are collected with their repeats, which the duplicate check further down depends
            // on.
            if (XtreamFixture::actionOf(request) == QLatin1String("get_short_epg"))
                shortGuideIds << query.queryItemValue(QStringLiteral("stream_id"));
        }
        QCOMPARE(panel.server()->requestCount(QStringLiteral("/xmltv.php")), 1);
        // Once per channel, and never for one the whole guide has.
        QVERIFY(shortGuideIds.contains(channels.at(other).id));
        QVERIFY(!shortGuideIds.contains(channels.at(harbour).id));
        // removeDuplicates returns how many entries it dropped, so zero means that no channel was
        // asked for twice.
        QCOMPARE(shortGuideIds.removeDuplicates(), 0);

        access.activateRow(Tab::Live, other);
        QTRY_COMPARE(access.nowProgrammeLabel()->text(),
            QStringLiteral("Now: Short 4 (%1\u2013%2)").arg(localClock(startOf(4)), localClock(startOf(5))));
        QVERIFY(access.programmeRow()->isVisible());
    }

    // A catalog from the cache brings no new guide while the stored one lasts another 12 hours.
    void theGuideIsFetchedWithTheCatalogOrWhenItRunsOut_data()
    {
        QTest::addColumn<int>("programmes"); // half hours of guide from two hours back
        QTest::addColumn<bool>("refresh");
        // Counts the guide requests of both windows together, so 1 means that the second window
        // fetched nothing.
        QTest::addColumn<int>("expectedRequests");
        // 56 half hours are 28 hours. Two of them have passed, which leaves 26, well over the
        // 12-hour limit.
        QTest::newRow("cached catalog, a day of guide") << 56 << false << 1;
        // 8 half hours are 4 hours, of which 2 are left, so the guide is fetched again although
        // the catalog comes from the cache.
        QTest::newRow("cached catalog, guide ending in two hours") << 8 << false << 2;
        // As much guide is left as in the first row, so the second request comes from the refresh
        // alone.
        QTest::newRow("refreshed catalog, a day of guide") << 56 << true << 2;
    }

    void theGuideIsFetchedWithTheCatalogOrWhenItRunsOut()
    {
        QFETCH(int, programmes);
        QFETCH(bool, refresh);
        QFETCH(int, expectedRequests);
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"),
            LoopbackServer::html(playlistWithGuide(server.baseUrl(), QStringLiteral("/guide.xml"))));
        server.route(QStringLiteral("/guide.xml"), LoopbackServer::html(alphaAndBetaGuide(programmes)));
        writeSources({ playlistSource(home, server.baseUrl().toString() + "/list.m3u") });
        {
            // The block destroys the first window before the second opens, so the second one
            // starts from what was stored.
            MainWindow first;
            MainWindowTestAccess access(first);
            QTRY_COMPARE(access.items(Tab::Channels).size(), 3);
            QTRY_VERIFY(idleGuide(access, access.items(Tab::Channels).first().id));
        }
        QCOMPARE(server.requestCount(QStringLiteral("/guide.xml")), 1);

        MainWindow second;
        MainWindowTestAccess access(second);
        QTRY_COMPARE(access.items(Tab::Channels).size(), 3);
        // Still one playlist request: the second window took its catalog from the cache, which the
        // cases depend on.
        QCOMPARE(server.requestCount(QStringLiteral("/list.m3u")), 1);
        if (refresh)
            access.refreshActiveSource();
        QTRY_COMPARE(server.requestCount(QStringLiteral("/guide.xml")), expectedRequests);
        QTRY_VERIFY(!access.guideImportRunning());
        // Compared again after the import has ended. With one expected request the retry above
        // passes at once and would miss one that comes later.
        QCOMPARE(server.requestCount(QStringLiteral("/guide.xml")), expectedRequests);
    }

    // In an open window the guide is looked at with the clock; one that runs out is fetched again,
    // but not at every look, since some providers never give more.
    void aGuideThatRunsOutIsFetchedAgainInAnOpenWindow()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"),
            LoopbackServer::html(playlistWithGuide(server.baseUrl(), QStringLiteral("/guide.xml"))));
        // Two hours of guide are left, so it counts as running out from the start.
        server.route(QStringLiteral("/guide.xml"), LoopbackServer::html(alphaAndBetaGuide(8)));
        writeSources({ playlistSource(home, server.baseUrl().toString() + "/list.m3u") });
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(access.items(Tab::Channels).size(), 3);
        QTRY_VERIFY(idleGuide(access, access.items(Tab::Channels).first().id));

        // Nothing starts here, because the window has only just tried this guide. Once that
        // attempt is forgotten, the same check starts an import.
        access.checkGuideRunsOut();
        QVERIFY(!access.guideImportRunning());
        access.forgetGuideAttempts();
        access.checkGuideRunsOut();
        // Not retried: the import has to be running as soon as the check returns.
        QVERIFY(access.guideImportRunning());
        // One request from loading the playlist and one from the second check.
        QTRY_COMPARE(server.requestCount(QStringLiteral("/guide.xml")), 2);
    }

    void theSourcesGuideAddressAddsToThePlaylistsAndShiftsItsTimes()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"),
            LoopbackServer::html(playlistWithGuide(server.baseUrl(), QStringLiteral("/alpha.xml"))));
        server.route(QStringLiteral("/alpha.xml"),
            LoopbackServer::html(GuideTesting::xmltv(channelGuide("alpha.tv", "Alpha", "Alpha", 12))));
        // Declared before the window, so the directory and the guide file in it are removed only
        // after the window is gone.
        QTemporaryDir dir;
        const QString betaFile = dir.filePath(QStringLiteral("beta.xml"));
        QVERIFY(TestFiles::writeFile(betaFile, GuideTesting::xmltv(channelGuide("b", "Beta", "Beta", 12))));
        SourceConfig source = playlistSource(home, server.baseUrl().toString() + "/list.m3u");
        // The blanks and the trailing comma are deliberate: the address has to be trimmed, and the
        // empty entry after the comma must do no harm.
        source.guideUrl = QStringLiteral(" %1 , ").arg(betaFile);
        source.guideShiftHours = 1.0;
        writeSources({ source });

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(access.items(Tab::Channels).size(), 3);
        showAllEntries(access, Tab::Channels);
        // Waits for Beta, which only the source's own guide file knows; Alpha comes from the
        // playlist's guide and is retried below.
        QTRY_VERIFY(idleGuide(access, access.items(Tab::Channels).at(1).id));
        // An hour later than written: the programme two half hours before runs now.
        QTRY_COMPARE(access.shownRowText(Tab::Channels, 0), QStringLiteral("Alpha \u2014 Alpha 2"));
        QCOMPARE(access.shownRowText(Tab::Channels, 1), QStringLiteral("Beta \u2014 Beta 2"));
    }

    void aFailedGuideIsToldInTheStatusLineAlone_data()
    {
        QTest::addColumn<LoopbackServer::Response>("answer");
        // One answer fails as a request, the other arrives normally but holds no guide. Both have
        // to end in the same kind of message.
        QTest::newRow("not found") << LoopbackServer::html("gone", 404);
        QTest::newRow("not a guide") << LoopbackServer::html("<html><body>Welcome</body></html>");
    }

    void aFailedGuideIsToldInTheStatusLineAlone()
    {
        QFETCH(LoopbackServer::Response, answer);
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"),
            LoopbackServer::html(playlistWithGuide(server.baseUrl(), QStringLiteral("/guide.xml"))));
        server.route(QStringLiteral("/guide.xml"), answer);
        writeSources({ playlistSource(home, server.baseUrl().toString() + "/list.m3u") });
        // Created before the window, so that a box shown during start-up would be caught as well.
        MessageBoxCatcher boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        // Only the start is compared, since the reason after it differs between the rows.
        QTRY_VERIFY(access.guideStatusLabel()->text().startsWith(QStringLiteral("Guide could not be loaded: ")));
        // With plain text, markup that ends up in the reason is shown as it is and not rendered.
        QCOMPARE(access.guideStatusLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!access.guideImportRunning());
        QCOMPARE(access.items(Tab::Channels).size(), 3);
        // Gives a late message box 100 ms to appear before their number is checked.
        QTest::qWait(100);
        QCOMPARE(boxes.seen.size(), 0);
    }

    // A download that has stopped half-way: its share or its size so far, and the catalog in use.
    void progressShowsWhileTheCatalogStaysUsable_data()
    {
        QTest::addColumn<bool>("lengthKnown");
        QTest::addColumn<QString>("pattern");
        // The pattern takes 1 to 99, so neither an untouched 0% nor a finished 100% passes.
        QTest::newRow("length known") << true << "^Guide: [1-9][0-9]?%$";
        QTest::newRow("length unknown") << false << "^Guide: [0-9]+ MB$";
    }

    void progressShowsWhileTheCatalogStaysUsable()
    {
        QFETCH(bool, lengthKnown);
        QFETCH(QString, pattern);
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"),
            LoopbackServer::html(playlistWithGuide(server.baseUrl(), QStringLiteral("/guide.xml"))));
        // Half of the guide, a piece at a time, then nothing more.
        const QByteArray body = alphaAndBetaGuide(2000);
        LoopbackServer::Response stalled;
        // The announced length is that of the whole body although about half is sent. Without the
        // header there is no total to take a share of, so the size is shown.
        if (lengthKnown)
            stalled.headers = { { "Content-Length", QByteArray::number(body.size()) } };
        stalled.streamIntervalMs = 20;
        // Shared, because the stream function may be copied and its copies have to advance the
        // same offset.
        auto sent = std::make_shared<qint64>(0);
        stalled.stream = [body, sent](QTcpSocket* socket) {
            constexpr qint64 piece = 8192;
            // The offset is tested before a piece is written, so the last piece may pass the
            // middle by less than 8192 bytes. For a body of 1,000,000 bytes, 62 pieces or 507,904
            // bytes go out, about 51%.
            if (*sent < body.size() / 2) {
                socket->write(body.mid(*sent, piece));
                *sent += piece;
            }
            // Also true after the last piece, so the answer stays open and the import keeps
            // waiting for more.
            return true;
        };
        server.route(QStringLiteral("/guide.xml"), stalled);
        writeSources({ playlistSource(home, server.baseUrl().toString() + "/list.m3u") });

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY2(QRegularExpression(pattern).match(access.guideStatusLabel()->text()).hasMatch(),
            qPrintable(access.guideStatusLabel()->text()));
        // The import is still running while no fetch is pending, so a guide download does not
        // count as a pending fetch.
        QVERIFY(access.guideImportRunning());
        QCOMPARE(access.pendingFetches(), 0);
        showAllEntries(access, Tab::Channels);
        // Typing in the tab's search has to filter at once, even with the guide stuck half-way.
        QTest::keyClicks(access.widgets(Tab::Channels).search, QStringLiteral("gam"));
        QCOMPARE(namesOf(access.filtered(Tab::Channels)), QStringList { "Gamma" });
    }
};

MIROVO_TEST_GUI_MAIN(TestGuideLoading)
#include "tst_guideloading.moc"
