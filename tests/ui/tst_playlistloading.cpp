/*
 * Follows a playlist source from the stored settings to the "Channels" tab and the catalog cache,
 * for downloads and for local files. The tests write their sources, build a main window and let
 * the event loop run, mostly until the count of pending fetches is back at 0 and the loading
 * overlay is gone. What was fetched is judged from the loopback server's request count, from the
 * number or names of the entries shown, and from the "[M3U]" lines caught on standard error. The
 * variable that switches this trace on is set before any window exists.
 */
#include "catalogloadtesting.h"
#include "loopbackserver.h"
#include "providers/m3uparser.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include <QTemporaryDir>

namespace {

// Entries are numbered from 0 and alternate between two groups, News for even numbers and Sport
// for odd ones. So playlistOf(3) yields Channel 0 and Channel 2 in News and Channel 1 in Sport,
// while a single entry leaves only News. The prefix tells the entries of two playlists apart.
QByteArray playlistOf(int channels, const QString& prefix = QStringLiteral("Channel"))
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < channels; ++i) {
        const QString group = i % 2 == 0 ? QStringLiteral("News") : QStringLiteral("Sport");
        text += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://media.example.invalid/%1.png\" group-title=\"%2\",%3 %1\n"
                               "http://media.example.invalid/live/%1.ts\n")
                    .arg(i)
                    .arg(group, prefix)
                    .toUtf8();
    }
    return text;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

// The "Channels" tab of a playlist source: downloaded or read from disk, shown, cached, and taken
// from the cache for a day.
class TestPlaylistLoading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The trace is read once per process, on the first network event.
        qputenv("MIROVO_NET_DEBUG", "1");
    }

    // Each row starts without stored sources or cache, so a test finds only what it stored itself.
    void init() { TestEnv::wipe(); }

    // The scheme is compared ignoring case, as the source dialog compares it.
    void downloadFillsTheTabAndTheCache_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http") << "http://";
        QTest::newRow("scheme in capitals") << "HTTP://";
    }

    void downloadFillsTheTabAndTheCache()
    {
        QFETCH(QString, scheme);
        LoopbackServer server;
        QVERIFY(server.listen());
        const QByteArray body = playlistOf(5);
        // Starts at -1, which the comparisons below do not accept, so a handler that never ran
        // cannot pass for a stamp.
        qint64 stampedAtRequest = -1;
        // A handler rather than a fixed response, because the stored time has to be read at the
        // very moment the request comes in.
        server.route(QStringLiteral("/list.m3u"), [&](const LoopbackServer::Request&) {
            stampedAtRequest = storedLastUpdated(QStringLiteral("Home"));
            LoopbackServer::Response response;
            response.body = body;
            return response;
        });
        // Only the scheme changes its case; the trace line expected below contains the address
        // just as it was written here.
        const QString url
            = server.baseUrl().toString().replace(QStringLiteral("http://"), scheme) + QStringLiteral("/list.m3u");
        writeSources({ playlistSource(QStringLiteral("Home"), url) });

        StderrCapture log;
        const qint64 before = nowSeconds();
        MainWindow window;
        MainWindowTestAccess access(window);
        QCOMPARE(access.pendingFetches(), 1);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());

        const M3uParser::Result expected = M3uParser::parse(QString::fromUtf8(body));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(namesOf(access.items(Tab::Channels)), namesOf(expected.items));
        QCOMPARE(
            access.items(Tab::Channels).last().streamUrl, QStringLiteral("http://media.example.invalid/live/4.ts"));
        // Three rows stand in the list besides the playlist's own categories: with News and Sport
        // that makes five.
        QCOMPARE(access.widgets(Tab::Channels).categoryList->count(), expected.categories.size() + 3);

        // The cache is read back only after this wait; without it the section might not be written
        // yet.
        access.awaitCatalogCache();
        CatalogCache::Section cached;
        QVERIFY(cachedSection(QStringLiteral("Home"), QStringLiteral("channel"), &cached));
        QCOMPARE(namesOf(cached.items), namesOf(expected.items));
        QCOMPARE(namesOf(cached.categories), (QStringList { "News", "Sport" }));

        // Stamped and stored before the request went out.
        QVERIFY(stampedAtRequest >= before);
        QVERIFY(stampedAtRequest <= nowSeconds());
        QCOMPARE(access.activeSource().lastUpdated, stampedAtRequest);

        QCOMPARE(log.linesStartingWith(QStringLiteral("[M3U] ->")),
            QStringList { QString("[M3U] -> " + url + " user-agent: Mirovo Player/" MIROVO_VERSION " ") });
        QCOMPARE(log.linesStartingWith(QStringLiteral("[M3U] <-")),
            QStringList { QStringLiteral("[M3U] <- %1 bytes ").arg(body.size()) });
    }

    void aFreshCatalogComesFromTheCacheUntilRefreshed()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"), LoopbackServer::json(playlistOf(3)));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("other.m3u")), playlistOf(1, QStringLiteral("Other")));
        writeSources({ playlistSource(QStringLiteral("Home"), server.baseUrl().toString() + "/list.m3u"),
            playlistSource(QStringLiteral("Other"), dir.filePath(QStringLiteral("other.m3u"))) });
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.items(Tab::Channels).size(), 3);

        // Capturing starts after the first download, so the check for request lines covers just
        // the change of source and back.
        StderrCapture log;
        access.choose(QStringLiteral("Other"));
        QTRY_COMPARE(namesOf(access.items(Tab::Channels)), QStringList { "Other 0" });
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.choose(QStringLiteral("Home"));
        // The cache is read behind the cover.
        QCOMPARE(access.pendingFetches(), 1);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());
        QCOMPARE(access.items(Tab::Channels).size(), 3);
        QCOMPARE(access.widgets(Tab::Channels).categoryList->count(), 5);
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(log.linesStartingWith(QStringLiteral("[M3U] ->")).isEmpty());

        // Asking for a refresh passes over the cache although it is fresh, which raises the count
        // from 1 to 2.
        access.refreshActiveSource();
        QCOMPARE(access.pendingFetches(), 1);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(access.items(Tab::Channels).size(), 3);
    }

    // A cache in the form of an earlier version counts as none.
    void theAgeOfTheCatalogDecides_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("cache");
        QTest::addColumn<bool>("downloaded");
        // The minute leaves room for the time the test itself takes: an age of 86340 seconds may
        // grow by almost 60 before the row would tip over into a download.
        QTest::newRow("a minute short of a day") << qint64(86400 - 60) << "playlist" << false;
        // The boundary belongs to the stale side, and time passing during the test can only make
        // the catalog older.
        QTest::newRow("exactly a day") << qint64(86400) << "playlist" << true;
        // The test takes the age from the current time, so an age equal to now leaves a stamp of
        // 0, or slightly more if a second has passed since this table was built.
        QTest::newRow("never fetched") << nowSeconds() << "playlist" << true;
        QTest::newRow("fresh but nothing cached") << qint64(60) << "none" << true;
        QTest::newRow("fresh but cached as records") << qint64(60) << "records" << true;
    }

    void theAgeOfTheCatalogDecides()
    {
        QFETCH(qint64, age);
        QFETCH(QString, cache);
        QFETCH(bool, downloaded);
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"), LoopbackServer::json(playlistOf(4)));
        // Two old entries in the cache against four on the server: the number shown tells which of
        // them filled the tab.
        const QByteArray old = playlistOf(2, QStringLiteral("Old"));
        if (cache == QLatin1String("playlist")) {
            CatalogCache::savePlaylist(QStringLiteral("Home"), QStringLiteral("channel"), old);
        } else if (cache == QLatin1String("records")) {
            const M3uParser::Result parsed = M3uParser::parse(old);
            CatalogCache::save(QStringLiteral("Home"), QStringLiteral("channel"), { parsed.categories, parsed.items });
        }
        writeSources(
            { playlistSource(QStringLiteral("Home"), server.baseUrl().toString() + "/list.m3u", nowSeconds() - age) });
        MainWindow window;
        MainWindowTestAccess access(window);
        // Nothing is read or fetched before the event loop runs; the cover is up meanwhile.
        QCOMPARE(access.pendingFetches(), 1);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(server.requestCount(), downloaded ? 1 : 0);
        QCOMPARE(access.items(Tab::Channels).size(), downloaded ? 4 : 2);
    }

    void aLocalFileIsReadOnceADayOrOnRefresh()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("options.m3u"));
        const QByteArray original = TestEnv::readFixture(QStringLiteral("m3u/crlf-player-options.m3u"));
        QVERIFY(original.contains("\r\n"));
        writeFile(path, original);
        writeFile(dir.filePath(QStringLiteral("other.m3u")), playlistOf(1));
        writeSources({ playlistSource(QStringLiteral("Local"), path),
            playlistSource(QStringLiteral("Other"), dir.filePath(QStringLiteral("other.m3u"))) });
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());

        // The expected number comes from parsing the same fixture, and must not be 0 or the loop
        // below would check nothing.
        const qsizetype count = M3uParser::parse(QString::fromUtf8(original)).items.size();
        QVERIFY(count > 0);
        QCOMPARE(access.items(Tab::Channels).size(), count);
        for (const MediaItem& item : access.items(Tab::Channels)) {
            QVERIFY(!item.name.contains(QLatin1Char('\r')));
            QVERIFY(!item.streamUrl.contains(QLatin1Char('\r')));
        }
        QVERIFY(storedLastUpdated(QStringLiteral("Local")) > 0);

        // The file grows by one entry on disk, then the source is left and chosen again. Its day
        // is not over, so the old count must still be shown: the change goes unnoticed until the
        // refresh further down reads the file again.
        writeFile(path, original + "#EXTINF:-1,Added Later\r\nhttp://media.example.invalid/later.m3u8\r\n");
        access.choose(QStringLiteral("Other"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.choose(QStringLiteral("Local"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.items(Tab::Channels).size(), count);

        access.refreshActiveSource();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.items(Tab::Channels).size(), count + 1);
        QCOMPARE(access.items(Tab::Channels).last().name, QStringLiteral("Added Later"));
        QCOMPARE(access.pendingFetches(), 0);
    }

    void failuresAreReportedAfterTheCoverIsGone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("not found") << "404";
        QTest::newRow("connection refused") << "refused";
    }

    void failuresAreReportedAfterTheCoverIsGone()
    {
        QFETCH(QString, kind);
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/list.m3u"), LoopbackServer::json(playlistOf(2)));
        QTemporaryDir dir;
        QString url;
        QString expectedText;
        if (kind == QLatin1String("missing")) {
            url = dir.filePath(QStringLiteral("missing.m3u"));
            expectedText = "Failed to open file: " + url;
        } else if (kind == QLatin1String("404")) {
            url = server.baseUrl().toString() + "/missing.m3u";
            expectedText = "Failed to download playlist: " + networkErrorText(QUrl(url));
        } else {
            // Listening first yields an address with a real port; closing the server then leaves
            // nothing to accept a connection there.
            LoopbackServer closed;
            QVERIFY(closed.listen());
            url = closed.baseUrl().toString() + "/list.m3u";
            closed.close();
            expectedText = "Failed to download playlist: " + networkErrorText(QUrl(url));
        }
        // The expected texts were gathered above while the server was already running, so its
        // record is emptied before the window gets to work.
        server.clearRequests();
        // Stands for an earlier day's catalog. The failure must neither show it in the tab nor
        // overwrite it: it is read back below with the same two entries.
        CatalogCache::Section previous;
        previous.items = M3uParser::parse(QString::fromUtf8(playlistOf(2, QStringLiteral("Previous")))).items;
        CatalogCache::save(QStringLiteral("Broken"), QStringLiteral("channel"), previous);
        writeSources({ playlistSource(QStringLiteral("Broken"), url) });

        StderrCapture log;
        MessageBoxCatcher boxes;
        const qint64 before = nowSeconds();
        MainWindow window;
        MainWindowTestAccess access(window);
        QTRY_COMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Load Playlist"));
        QCOMPARE(boxes.seen.first().text, expectedText);
        // These two values were recorded together with the box, so they tell the state while it
        // was up and not the one after it was closed.
        QCOMPARE(boxes.seen.first().pendingFetches, 0);
        QVERIFY(boxes.seen.first().coverHidden);

        QVERIFY(access.items(Tab::Channels).isEmpty());
        CatalogCache::Section cached;
        QVERIFY(cachedSection(QStringLiteral("Broken"), QStringLiteral("channel"), &cached));
        QCOMPARE(namesOf(cached.items), namesOf(previous.items));
        QVERIFY(storedLastUpdated(QStringLiteral("Broken")) >= before);
        QCOMPARE(server.requestCount(QStringLiteral("/list.m3u")), 0);
        if (expectedText.startsWith(QLatin1String("Failed to download"))) {
            const QString errorText = expectedText.mid(QStringLiteral("Failed to download playlist: ").size());
            QCOMPARE(log.linesStartingWith(QStringLiteral("[M3U] <- error:")),
                QStringList { QString("[M3U] <- error: " + errorText + ' ') });
        } else {
            // A missing file fails before any network request, hence without a trace line.
            QVERIFY(log.linesStartingWith(QStringLiteral("[M3U]")).isEmpty());
        }

        // The failed attempt counts as this day's fetch.
        access.checkAutoRefresh();
        // The pause gives a wrongly started second fetch the time to show up as another box or as
        // a pending count.
        QTest::qWait(50);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(access.pendingFetches(), 0);
    }

    // The server has no route for this path, so the download fails, and the message box and the
    // trace lines all have an address they could repeat. The password is checked to be missing
    // from each of them, while the server still has to receive it unmasked in the query.
    void aPanelLinkNeverShowsItsPassword()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        const QString url = server.baseUrl().toString() + "/get.php?username=viewer&password=Pa55word&type=m3u_plus";
        writeSources({ playlistSource(QStringLiteral("Panel Link"), url) });

        StderrCapture log;
        MessageBoxCatcher boxes;
        MainWindow window;
        QTRY_COMPARE(boxes.seen.size(), 1);
        QVERIFY2(!boxes.seen.first().text.contains(QLatin1String("Pa55word")), qPrintable(boxes.seen.first().text));
        const QStringList lines = log.linesStartingWith(QStringLiteral("[M3U]"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(),
            QString("[M3U] -> " + QString(url).replace(QLatin1String("Pa55word"), QLatin1String("***"))
                + " user-agent: Mirovo Player/" MIROVO_VERSION " "));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String("Pa55word")), qPrintable(line));
        QCOMPARE(
            server.requests().first().url.query(), QStringLiteral("username=viewer&password=Pa55word&type=m3u_plus"));
    }

    // The source is left while the gate still holds its response. The late answer may only lower
    // the pending count from 1 to 0: it must not replace the two entries of Quick, fill the cache
    // for Slow, write a result line or open a message box.
    void aDownloadOfALeftSourceIsOnlyCounted()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        ResponseGate gate;
        LoopbackServer::Response slow;
        slow.body = playlistOf(6, QStringLiteral("Slow"));
        server.route(QStringLiteral("/slow.m3u"), gate.hold(slow));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("quick.m3u")), playlistOf(2, QStringLiteral("Quick")));
        writeSources({ playlistSource(QStringLiteral("Slow"), server.baseUrl().toString() + "/slow.m3u"),
            playlistSource(QStringLiteral("Quick"), dir.filePath(QStringLiteral("quick.m3u"))) });

        StderrCapture log;
        MessageBoxCatcher boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        QCOMPARE(access.pendingFetches(), 1);
        // Waiting for the request makes sure that the download is under way; otherwise the test
        // could leave the source before anything was sent.
        QTRY_COMPARE(server.requestCount(), 1);

        access.choose(QStringLiteral("Quick"));
        QTRY_COMPARE(namesOf(access.items(Tab::Channels)), (QStringList { "Quick 0", "Quick 1" }));
        // Once the quick one is indexed and shown, the left download alone holds the cover.
        QTRY_COMPARE(access.pendingFetches(), 1);

        gate.open();
        QTRY_COMPARE(access.pendingFetches(), 0);
        QVERIFY(access.loadingOverlay()->isHidden());
        QCOMPARE(namesOf(access.items(Tab::Channels)), (QStringList { "Quick 0", "Quick 1" }));
        QVERIFY(!cachedSection(QStringLiteral("Slow"), QStringLiteral("channel")));
        QVERIFY(log.linesStartingWith(QStringLiteral("[M3U] <-")).isEmpty());
        QTest::qWait(50);
        QVERIFY(boxes.seen.isEmpty());
    }
};

MIROVO_TEST_GUI_MAIN(TestPlaylistLoading)
#include "tst_playlistloading.moc"
