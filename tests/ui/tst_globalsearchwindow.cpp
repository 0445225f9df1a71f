/*
 * Drives a real main window through its global search field and checks the listed rows, the source
 * that becomes active and the stream paths that reach two loopback servers. initTestCase loads a
 * playlist and an account once and keeps one window for the whole run. The tests bring a source to
 * the front with useSource, type a query with search, and then compare rows, tabs and recorded
 * requests; cleanup stops playback and empties the field afterwards. Window, caches and servers
 * are shared, so a changed panel answer also holds for the slots that run later.
 */
#include "catalogloadtesting.h"
#include "playertesting.h"
#include "testmain.h"
#include "testmedia.h"
#include "xtreamfixture.h"

#include "ui/catalogsearch.h"
#include "ui/globalsearchpopup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// The expected group headings spell these names out, as in "Account · Live TV (2)", so a change
// here has to be made in those strings too.
const QString accountName = QStringLiteral("Account");
const QString playlistName = QStringLiteral("Playlist");
// Has to stay above GlobalSearchPopup::rowsPerGroup, or the playlist's group would have no "show
// all" row. The heading "Playlist · Channels (20)" repeats the number.
constexpr int playlistChannels = 20;

// Padded to two digits, so 7 gives "Harbour Channel 07" and sorting by name is the same as sorting
// by number up to 99.
QString channelName(int number)
{
    return QStringLiteral("Harbour Channel %1").arg(number, 2, 10, QLatin1Char('0'));
}

// Channels whose streams come from `server`, numbered from 1.
QByteArray playlistText(const QUrl& server)
{
    QByteArray text = "#EXTM3U\n";
    for (int number = 1; number <= playlistChannels; ++number) {
        text += "#EXTINF:-1 group-title=\"Coast\"," + channelName(number).toUtf8() + "\n";
        // The path carries the same padded number as the name: channel 7 streams from /ch/07.ts,
        // the path its data row expects.
        text += server.toEncoded() + QStringLiteral("/ch/%1.ts\n").arg(number, 2, 10, QLatin1Char('0')).toUtf8();
    }
    return text;
}

// Appends one stream to the panel's stock answer instead of replacing it, so the account keeps its
// other live channels after a refresh.
QByteArray liveStreamsWith(const QString& name, int streamId)
{
    QJsonArray streams
        = QJsonDocument::fromJson(XtreamFixture::panelAnswer(QStringLiteral("get_live_streams.json"))).array();
    streams.append(QJsonObject { { "name", name }, { "stream_id", streamId }, { "category_id", "1" } });
    return QJsonDocument(streams).toJson(QJsonDocument::Compact);
}

// Media for every stream path of both servers: a film for films and episodes, a live stream otherwise.
void serveMedia(LoopbackServer& server)
{
    const LoopbackServer::Response film = LoopbackServer::file(TestMedia::film(), "video/mp4");
    const LoopbackServer::Response live = LoopbackServer::file(TestMedia::liveTs(), "video/mp2t");
    // The lambda holds its own copies of both answers, since it is called long after this function
    // has returned.
    server.setFallback([film, live](const LoopbackServer::Request& request) {
        const QString path = request.url.path();
        if (path.startsWith(QLatin1String("/movie/")) || path.startsWith(QLatin1String("/series/")))
            return film;
        if (path.startsWith(QLatin1String("/live/")) || path.startsWith(QLatin1String("/ch/")))
            return live;
        // Other paths get a 404, so a wrongly built stream address cannot pass as playable media.
        LoopbackServer::Response missing;
        missing.status = 404;
        return missing;
    });
}

// Compares only the start of the path, which lets a caller leave the extension open. A prefix that
// ends in a dot, such as "/live/user/pass/310004.", still pins the whole stream id, because
// 3100041 would not match.
bool requested(const LoopbackServer& server, const QString& pathPrefix)
{
    const QList<LoopbackServer::Request> requests = server.requests();
    return std::any_of(requests.cbegin(), requests.cend(),
        [&](const LoopbackServer::Request& request) { return request.url.path().startsWith(pathPrefix); });
}

} // namespace

// The field in the top bar that searches every stored source, against a playlist and an account
// that have both been loaded once, so that both are in the catalog caches.
class TestGlobalSearchWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both servers listen before their base addresses are read, because those addresses are
    // written into the playlist text and the stored sources.
    void initTestCase()
    {
        TestEnv::wipe();
        QVERIFY(xtream.listen());
        QVERIFY(playlists.listen());
        serveMedia(*xtream.server());
        serveMedia(playlists);
        LoopbackServer::Response list;
        list.body = playlistText(playlists.baseUrl());
        playlists.route(QStringLiteral("/list.m3u"), list);
        writeSources({ playlistSource(playlistName, playlists.baseUrl().toString() + QStringLiteral("/list.m3u")),
                         accountSource(accountName, xtream.baseUrl(), QStringLiteral("user"), QStringLiteral("pass")) },
            accountName);
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        window->resize(1100, 650);
        PlayerTesting::showActive(window.get());
        // The first source has to finish loading before the switch, or its catalog might not reach
        // the cache that the tests search.
        QTRY_COMPARE(access->pendingFetches(), 0);
        access->choose(playlistName);
        QTRY_COMPARE(access->pendingFetches(), 0);
        // The checks below read the stored sections, so the cache has to be settled first and not
        // just the network fetches.
        access->awaitCatalogCache();
        QVERIFY(cachedSection(accountName, QStringLiteral("live")));
        QVERIFY(cachedSection(playlistName, QStringLiteral("channel")));
    }

    // Runs after each test and data row, failed ones included. Without the stop, playback from an
    // earlier row would break the later checks that nothing is playing.
    void cleanup()
    {
        access->stopPlayback();
        closeSearch();
    }

    void cleanupTestCase()
    {
        // The access object was built on a reference to the window, so it goes first.
        access.reset();
        window.reset();
    }

    // In each row the active source is the one that does not own the entry, so playing it needs a
    // switch. fromAccount tells which server the stream request must reach.
    void anEntryOfAnotherSourcePlaysFromTheSearch_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("fromAccount");
        QTest::addColumn<QString>("streamPath");
        QTest::newRow("the account's live channel")
            << playlistName << "kestrel"
            << "Account · Live TV (2)"
            << "Kestrel Plus ᵁᴴᴰ" << int(Tab::Live) << true << "/live/user/pass/310004.";
        // The query is in capitals while the film is "Northern Static (2025)", which shows that
        // case does not matter.
        QTest::newRow("the account's film")
            << playlistName << "NORTHERN"
            << "Account · Movies (1)"
            << "Northern Static (2025)" << int(Tab::Movies) << true << "/movie/user/pass/5100401.mp4";
        QTest::newRow("the playlist's channel")
            << accountName << "channel 07"
            << "Playlist · Channels (1)" << channelName(7) << int(Tab::Channels) << false << "/ch/07.ts";
    }

    // Ctrl+F, the query, Down to the entry and Enter, as the user does: the source switches the
    // way the selector switches it, and the entry's stream is asked for.
    void anEntryOfAnotherSourcePlaysFromTheSearch()
    {
        QFETCH(QString, active);
        QFETCH(QString, query);
        QFETCH(QString, heading);
        QFETCH(QString, entry);
        QFETCH(int, tab);
        QFETCH(bool, fromAccount);
        QFETCH(QString, streamPath);
        useSource(active);
        LoopbackServer& server = fromAccount ? *xtream.server() : playlists;
        // Cleared after the source is in place, so that a request left from an earlier row cannot
        // satisfy the final check.
        server.clearRequests();

        search(query);
        QTRY_VERIFY(access->globalSearchRows().contains(entry));
        QCOMPARE(access->globalSearchRows().first(), heading);
        QTest::keyClick(access->globalSearchField(), Qt::Key_Down);
        QVERIFY(access->globalSearchPopup()->resultList()->hasFocus());
        // The entry need not be the first in its group: "kestrel" finds two live channels. Down is
        // pressed until the entry is current, and if a press no longer moves the selection the
        // test fails instead of looping forever.
        while (access->currentGlobalSearchRow() != entry) {
            const QString before = access->currentGlobalSearchRow();
            QTest::keyClick(access->globalSearchPopup()->resultList(), Qt::Key_Down);
            QVERIFY2(access->currentGlobalSearchRow() != before, qPrintable(entry));
        }
        QTest::keyClick(access->globalSearchPopup()->resultList(), Qt::Key_Return);

        QVERIFY(access->globalSearchPopup()->isHidden());
        // Switching sources takes time, so this is retried; the selector's text is then compared
        // at once, as it has to change together with the source.
        QTRY_COMPARE(access->activeSource().name, fromAccount ? accountName : playlistName);
        QCOMPARE(access->sourceCombo()->currentText(), access->activeSource().name);
        QTRY_COMPARE(access->currentName(), entry);
        QCOMPARE(access->tabWidget()->currentIndex(), access->widgets(Tab(tab)).tabIndex);
        QTRY_VERIFY2(requested(server, streamPath), qPrintable(streamPath));
    }

    void aShowOpensItsSeriesPage()
    {
        useSource(playlistName);
        search(QStringLiteral("harbour lights"));
        QTRY_COMPARE(access->globalSearchRows(), (QStringList { "Account · TV Shows (1)", "Harbour Lights" }));
        // Enter in the field takes the first entry.
        QTest::keyClick(access->globalSearchField(), Qt::Key_Enter);
        QTRY_COMPARE(access->activeSource().name, accountName);
        // The show is opened once the account's catalog is read from the cache.
        QTRY_COMPARE(access->tabWidget()->currentIndex(), access->widgets(Tab::Series).tabIndex);
        // The episode tree lies inside the page that the stack shows, so this proves that the
        // series page is open and not the list of shows.
        QVERIFY(access->widgets(Tab::Series).stack->currentWidget()->isAncestorOf(access->seriesEpisodeTree()));
        QCOMPARE(access->seriesEpisodesLabel()->text(), QStringLiteral("Harbour Lights"));
        // The title is there at once, but the episodes may arrive later and are waited for.
        QTRY_VERIFY(access->seriesEpisodeTree()->topLevelItemCount() > 0);
        QVERIFY(!access->playbackActive());
    }

    // A group shows its first rows and "show all", which lists the whole group in the tab's
    // order; the first row leads back.
    void showAllListsTheWholeGroup()
    {
        useSource(accountName);
        search(QStringLiteral("harbour"));
        QStringList firstRows;
        for (int number = 1; number <= GlobalSearchPopup::rowsPerGroup; ++number)
            firstRows << channelName(number);
        // The playlist's group comes first even though the account is active. The account's groups
        // have one entry each, fewer than the row limit, and so no "show all".
        const QStringList grouped = QStringList { "Playlist · Channels (20)" } + firstRows
            + QStringList { "show all", "Account · Live TV (1)", "Harbourside TV", "Account · TV Shows (1)",
                  "Harbour Lights" };
        QTRY_COMPARE(access->globalSearchRows(), grouped);

        QListView* list = access->globalSearchPopup()->resultList();
        const QModelIndex showAll = list->model()->index(grouped.indexOf(QStringLiteral("show all")), 0);
        // The click goes to the viewport because visualRect gives coordinates relative to it, not
        // to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(showAll).center());
        CatalogCache::Section cached;
        QVERIFY(cachedSection(playlistName, QStringLiteral("channel"), &cached));
        // The expected order is worked out from the cached section with the filter the tabs use.
        // The size check that follows keeps an empty cache from making the comparison meaningless.
        const QStringList whole = namesOf(applyFilter(cached.items, QString(), QStringLiteral("harbour")));
        QCOMPARE(whole.size(), playlistChannels);
        QCOMPARE(access->globalSearchRows(), QStringList({ "< All results", "Playlist · Channels (20)" }) + whole);
        QCOMPARE(access->currentGlobalSearchRow(), QStringLiteral("< All results"));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(access->globalSearchRows(), grouped);
    }

    // The field leaves the tabs alone, and the tabs' own searches filter as they did.
    void theTabSearchesStayAsTheyWere()
    {
        useSource(playlistName);
        const QList<MediaItem> channels = access->items(Tab::Channels);
        // Taken before the search. No playlist channel matches "kestrel", so the list would change
        // if the query leaked into the tab's filter.
        const QList<MediaItem> shown = access->filtered(Tab::Channels).toList();
        search(QStringLiteral("kestrel"));
        QTRY_VERIFY(access->globalSearchPopup()->isVisible());
        QCOMPARE(namesOf(access->filtered(Tab::Channels)), namesOf(shown));
        QTest::keyClick(access->globalSearchField(), Qt::Key_Escape);
        QVERIFY(access->globalSearchPopup()->isHidden());
        QVERIFY(access->globalSearchField()->hasFocus());
        // Escape again is the window's own once the list is closed; Down opens the list anew.
        QTest::keyClick(access->globalSearchField(), Qt::Key_Down);
        QVERIFY(access->globalSearchPopup()->isVisible());

        const auto widgets = access->widgets(Tab::Channels);
        // Moving the focus to the tab's own search closes the popup but leaves the global query in
        // its field, as the last check confirms.
        widgets.searchAll->setFocus();
        QTest::keyClicks(widgets.searchAll, QStringLiteral("channel 1"));
        QVERIFY(access->globalSearchPopup()->isHidden());
        QCOMPARE(namesOf(access->filtered(Tab::Channels)),
            namesOf(applyFilter(channels, QString(), QStringLiteral("channel 1"))));
        QCOMPARE(access->globalSearchField()->text(), QStringLiteral("kestrel"));
    }

    // A source whose catalog is a day old is fetched anew when switched to: the entry plays once
    // the fetch is in.
    void anEntryWaitsForItsSourceToLoad()
    {
        useSource(playlistName);
        SourceConfig account = storedSource(accountName);
        // Zero is the epoch, so the stored catalog counts as out of date, while its cached entries
        // can still be searched.
        account.lastUpdated = 0;
        access->sourceManager()->saveSource(account);
        // Holds the catalog answers back until releaseAll, which keeps the window in the state
        // between switching and loaded.
        xtream.holdCatalog();
        xtream.server()->clearRequests();
        search(QStringLiteral("scrum"));
        QTRY_COMPARE(access->globalSearchRows(), (QStringList { "Account · Live TV (1)", "Scrum Live" }));
        QTest::keyClick(access->globalSearchField(), Qt::Key_Return);

        QTRY_COMPARE(access->activeSource().name, accountName);
        QVERIFY(access->pendingFetches() > 0);
        // That nothing happens cannot be polled for, so a playback started too early gets 200 ms
        // to show itself.
        QTest::qWait(200);
        QVERIFY(!access->playbackActive());
        xtream.releaseAll();
        QTRY_COMPARE(access->currentName(), QStringLiteral("Scrum Live"));
        QTRY_VERIFY(requested(*xtream.server(), QStringLiteral("/live/user/pass/220004.")));
    }

    // A refresh writes the cache anew: the search finds what it brought.
    void aRefreshedCacheIsSearched()
    {
        useSource(accountName);
        xtream.setAnswer(
            QStringLiteral("get_live_streams"), liveStreamsWith(QStringLiteral("Zebra Coast Live"), 990001));
        access->refreshActiveSource();
        QTRY_COMPARE(access->pendingFetches(), 0);
        search(QStringLiteral("zebra"));
        // Retried, since the popup may fill a moment after the keys are typed.
        QTRY_COMPARE(access->globalSearchRows(), (QStringList { "Account · Live TV (1)", "Zebra Coast Live" }));
    }

private:
    // Skips the choice when the source is already active, but waits for fetches in both cases, as
    // an earlier test may have left some running.
    void useSource(const QString& name)
    {
        if (access->activeSource().name != name)
            access->choose(name);
        QTRY_COMPARE(access->pendingFetches(), 0);
    }

    // Uses the shortcut instead of setting the focus, so Ctrl+F is tested along the way. The keys
    // add to the field's text, which cleanup has emptied.
    void search(const QString& query)
    {
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(access->globalSearchField()->hasFocus());
        QTest::keyClicks(access->globalSearchField(), query);
    }

    void closeSearch()
    {
        // Hidden after the clearing, so the popup ends closed whatever it does when the text
        // changes.
        access->globalSearchField()->clear();
        access->globalSearchPopup()->hide();
    }

    // Members are destroyed in reverse order, so the servers outlive the window that talks to
    // them.
    XtreamFixture xtream;
    LoopbackServer playlists;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

// The moc include below is needed because the Q_OBJECT class is defined in a source file and not
// in a header.
MIROVO_TEST_GUI_MAIN(TestGlobalSearchWindow)
#include "tst_globalsearchwindow.moc"
