/*
 * Drives the real main window through its source dialog to add, edit, rename and delete sources,
 * then compares the selector, the stored sources, the shown channels and the requests that reached
 * loopback servers. A test usually stores its sources, builds the window, registers a handler for
 * the next modal dialog and only then clicks a button, because the handler has to be waiting when
 * the dialog opens. Message boxes that follow from the dialog get their own handler, registered
 * from inside the dialog's handler. Stored sources are read back through a new SourceManager, not
 * taken from the window. One script member is shared by the tests; init() begins it and cleanup()
 * ends it.
 */
#include "keyringtesting.h"
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "recordtext.h"
#include "sourcedialogtesting.h"
#include "sourcetesting.h"
#include "testfiles.h"
#include "testmain.h"
#include "testmedia.h"
#include "xtreamfixture.h"

#include "player/vlcplayer.h"
#include "sources/sourcedialog.h"
#include "sources/sourcemanager.h"
#include "ui/mainwindow.h"

#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;

using ModalTesting::modalWaitMs;
using ModalTesting::onNextModal;
using RecordText::namesOf;
using SourceTesting::playlistSource;
using SourceTesting::storeSources;
using SourceTesting::urlsOf;
using TestFiles::readFile;
using TestFiles::writeFile;

// The one route SubscriptionService registers on its resolver, so a key lookup sent to a different
// path would not get the prepared account.
const QString resolverPath = QStringLiteral("/api/v1/subscription/credentials");

// Copies of what a message box showed, kept by value so that a test can compare them after the box
// has closed. If no box opened, the title stays empty and the title comparison fails.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Notes the next message box and answers it with `answer`.
void answerNextBox(QObject* owner, SeenBox* seen, QMessageBox::StandardButton answer)
{
    // `seen` is captured as a plain pointer, so the caller's SeenBox has to outlive the box.
    onNextModal<QMessageBox>(owner, [seen, answer](QMessageBox* box) {
        *seen = { box->windowTitle(), box->text(), box->standardButtons(), box->standardButton(box->defaultButton()) };
        // QMessageBox::button() returns null for a button the box does not have, so `answer` must
        // be one of the buttons on show.
        box->button(answer)->click();
    });
}

QByteArray playlistWith(const QString& channel, const QString& streamUrl = QString())
{
    const QString url = streamUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:9/") + channel + ".ts" : streamUrl;
    return QString(QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"Group\",") + channel + '\n' + url + '\n').toUtf8();
}

// Serves one playlist per name at "/<name>.m3u", holding the channel named after the source.
struct PlaylistServer {
    LoopbackServer http;

    // Listening starts here because serve() builds its addresses from baseUrl().
    PlaylistServer() { http.listen(); }

    // Registers the route and returns its full address, ready to be a source's url. For "One" the
    // path is "/One.m3u" and the body holds a channel named "One", so the channel on show tells
    // which route was loaded, even after the source was renamed.
    QString serve(const QString& name, const QString& streamUrl = QString())
    {
        const QString path = QLatin1Char('/') + name + QStringLiteral(".m3u");
        LoopbackServer::Response response;
        response.body = playlistWith(name, streamUrl);
        http.route(path, response);
        return http.baseUrl().toString() + path;
    }

    // Rebuilds the same path as serve(). Tests expect 1 after the load at startup and 2 after an
    // edit that reloads.
    int requests(const QString& name) const { return http.requestCount(QLatin1Char('/') + name + ".m3u"); }
};

// An account for the rows that must be refused. It carries a password so that the test can check
// afterwards that the keyring did not take it.
SourceConfig accountAt(const QString& server)
{
    SourceConfig source;
    source.type = SourceType::Xtream;
    source.name = QStringLiteral("Account");
    source.url = server;
    source.username = QStringLiteral("viewer");
    source.password = QStringLiteral("refused-secret");
    return source;
}

// The name is the same for each key, so two of these collide in the store. The address, user name
// and password stay unset, because they come from the resolver's answer.
SourceConfig subscriptionSource(const QString& key)
{
    SourceConfig source;
    source.type = SourceType::Strevia;
    source.name = QStringLiteral("Strevia");
    source.subscriptionKey = key;
    return source;
}

// What the next start of the program reads.
QList<SourceConfig> storedSources()
{
    // A new manager is built on each call, so a change that exists only in the window's own list
    // does not show up here.
    return SourceManager(nullptr).sources();
}

QStringList channelNames(const MainWindowTestAccess& access)
{
    return namesOf(access.items(Tab::Channels));
}

// `fileName` has to be the complete name in the managed folder. The folder is not created here; a
// test that puts a file there itself calls mkpath() first.
QString managedCopy(const QString& fileName)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/playlists/") + fileName;
}

// The account in this answer points at the fixture's address, so a window that resolves a key goes
// on to load its catalog from that fixture.
QByteArray resolvedAnswer(const QUrl& server)
{
    const QJsonObject data { { QStringLiteral("server_url"), server.toString() },
        { QStringLiteral("username"), QStringLiteral("viewer") }, { QStringLiteral("password"), QStringLiteral("pw") },
        { QStringLiteral("expires_at"), QStringLiteral("2031-01-01 00:00:00") } };
    return QJsonDocument(
        QJsonObject { { QStringLiteral("status"), QStringLiteral("success") }, { QStringLiteral("data"), data } })
        .toJson(QJsonDocument::Compact);
}

// A subscription service on loopback that hands out the account of `xtream` for every key.
struct SubscriptionService {
    LoopbackTlsServer resolver;

    // `xtream` must already be listening, since its address is written into the answer here. Tests
    // call this before they build the window and check the result, because false means that
    // neither the route nor the setting was put in place.
    bool start(const XtreamFixture& xtream)
    {
        if (!resolver.listen())
            return false;
        resolver.route(resolverPath, LoopbackServer::json(resolvedAnswer(xtream.baseUrl())));
        resolver.trustInTest();
        // Sends the program's key lookups to the loopback resolver instead of its usual service
        // address.
        QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
            .setValue(QStringLiteral("streviaBaseUrl"), resolver.baseUrl().toString());
        return true;
    }
};

} // namespace

// Lets SourceConfig be a column type for addColumn() and QFETCH in unusableFieldsAreRefused(). The
// macro has to stand at global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(SourceConfig)

// Adding, editing, renaming and deleting sources from the top bar, in the real window.
class TestSourceEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row, not just once per test function, so the rows do not
    // build on each other's sources and settings.
    void init()
    {
        TestEnv::wipe();
        script.begin();
    }

    // Also runs once per data row. Without this check, a test whose dialog stayed away could still
    // pass when its other checks happen to hold for an unchanged window.
    void cleanup() { QVERIFY2(script.end(), "an expected dialog never opened"); }

    void aNewUserAddsEachKindOfSource_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("playlist URL") << "url";
        QTest::newRow("local playlist") << "file";
        QTest::newRow("Xtream account") << "xtream";
        QTest::newRow("subscription") << "subscription";
    }

    // Nothing is stored, so the window opens the "Add Source" dialog by itself and no button is
    // clicked. The row decides what is typed in and which stored url is expected.
    void aNewUserAddsEachKindOfSource()
    {
        QFETCH(QString, kind);
        PlaylistServer playlists;
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        SubscriptionService service;
        // Started for every kind, though only the subscription row looks up a key. It comes after
        // xtream.listen() because it needs the fixture's address.
        QVERIFY(service.start(xtream));
        QTemporaryDir userFolder;

        SourceConfig entered;
        QString storedUrl;
        if (kind == "url") {
            entered = playlistSource(QStringLiteral("Web"), playlists.serve(QStringLiteral("Web")));
            storedUrl = entered.url;
        } else if (kind == "file") {
            entered = playlistSource(QStringLiteral("My List"), userFolder.filePath(QStringLiteral("list.m3u8")));
            QVERIFY(writeFile(entered.url, playlistWith(QStringLiteral("Local"))));
            // A local playlist is copied into the managed folder and the source stores the copy's
            // path, not the path the user picked. "My List" becomes "My_List" in the file name,
            // and the ending .m3u8 is that of the picked file.
            storedUrl = managedCopy(QStringLiteral("My_List.e957f423.m3u8"));
        } else if (kind == "xtream") {
            entered.type = SourceType::Xtream;
            entered.name = QStringLiteral("Account");
            entered.url = xtream.baseUrl().toString();
            entered.username = QStringLiteral("viewer");
            entered.password = QStringLiteral("pw");
            storedUrl = entered.url;
        } else {
            // `storedUrl` stays empty here, since the url is not compared for a subscription.
            entered = subscriptionSource(QStringLiteral("KEY-1"));
        }

        MainWindow window;
        MainWindowTestAccess access(window);
        QString title;
        // The handler is registered before show() because the dialog opens without a click. It
        // captures locals by reference, which works because the wait below keeps this function
        // running until the handler has set `title`.
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            title = dialog->windowTitle();
            SourceDialogTestAccess(*dialog).enter(entered);
            SourceDialogTestAccess(*dialog).accept();
        });
        window.show();
        // The dialog opens from the event loop that this wait runs, so the selector can be
        // compared directly afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("Add Source"), modalWaitMs);

        QCOMPARE(access.sourceEntries(), QStringList { entered.name });
        QCOMPARE(access.sourceCombo()->currentIndex(), 0);
        // Account sources fill the Live tab, playlists fill Channels; waiting on the wrong tab
        // would run into the timeout.
        const bool account = isAccountSource(entered.type);
        QTRY_VERIFY_WITH_TIMEOUT(!access.items(account ? Tab::Live : Tab::Channels).isEmpty(), 10000);
        // Waits for the load to end, so that the request count below is final and not a value read
        // halfway.
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(access.activeSource().name, entered.name);
        if (kind == "file")
            QCOMPARE(channelNames(access), QStringList { "Local" });
        // Exactly one request: adding a source must not load it twice.
        if (kind == "url")
            QCOMPARE(playlists.requests(QStringLiteral("Web")), 1);

        const QList<SourceConfig> stored = storedSources();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].type, entered.type);
        QCOMPARE(stored[0].name, entered.name);
        // A subscription's account data comes from its key, and the loader keeps what it resolved.
        if (kind != "subscription") {
            QCOMPARE(stored[0].url, storedUrl);
            QCOMPARE(stored[0].password, entered.password);
        }
        QCOMPARE(stored[0].subscriptionKey, entered.subscriptionKey);
        // The added source is also stored as the last active one, which the next start uses to
        // pick what it shows.
        QCOMPARE(QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).value("lastActiveSource").toString(),
            entered.name);
    }

    void cancellingChangesNothing_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("add") << false;
        QTest::newRow("edit") << true;
    }

    // Both rows type a new name and then cancel. In the edit row a leaked change would rename
    // "One"; in the add row it would create a second entry.
    void cancellingChangesNothing()
    {
        QFETCH(bool, editing);
        PlaylistServer playlists;
        storeSources({ playlistSource(QStringLiteral("One"), playlists.serve(QStringLiteral("One"))) }, QString());
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(access.items(Tab::Channels).size(), 1);

        script.onNext<SourceDialog>([](SourceDialog* dialog) {
            SourceDialogTestAccess(*dialog).rename(QStringLiteral("Changed"));
            SourceDialogTestAccess(*dialog).cancel();
        });
        access.clickButton(editing ? QStringLiteral("Edit Source...") : QStringLiteral("Add Source..."));

        QCOMPARE(access.sourceEntries(), QStringList { "One" });
        QCOMPARE(namesOf(storedSources()), QStringList { "One" });
        // Gives an unwanted reload time to reach the server. Without the pause, the count below
        // could still read 1 while a second request was on its way.
        QTest::qWait(100);
        QCOMPARE(playlists.requests(QStringLiteral("One")), 1);
    }

    void unusableFieldsAreRefused_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<SourceConfig>("entered");
        QTest::addColumn<QString>("text");
        // Blanks instead of an empty string, so the check has to ignore surrounding space: a plain
        // test for emptiness would accept this path. The key below follows the same idea.
        const SourceConfig noPath = playlistSource(QStringLiteral("One"), QStringLiteral("   "));
        const SourceConfig noKey = subscriptionSource(QStringLiteral("  "));
        const QString pathText = QStringLiteral("Please provide a valid URL/path.");
        const QString keyText = QStringLiteral("Please provide a valid subscription key.");
        const QString serverText
            = QStringLiteral("Please provide a server URL that starts with http:// or https:// and names a host.");
        QTest::newRow("add, no path") << false << noPath << pathText;
        QTest::newRow("add, no key") << false << noKey << keyText;
        QTest::newRow("edit, no path") << true << noPath << pathText;
        QTest::newRow("edit, no key") << true << noKey << keyText;
        QTest::newRow("add, server not a url") << false << accountAt(QStringLiteral("not a url")) << serverText;
        // The scheme is right and only the host is absent, while the ftp row below names a host
        // and has the wrong scheme. Between them they cover both halves of the message.
        QTest::newRow("add, server without host") << false << accountAt(QStringLiteral("http://")) << serverText;
        QTest::newRow("edit, server of another scheme")
            << true << accountAt(QStringLiteral("ftp://127.0.0.1/")) << serverText;

        const QString agentText = QStringLiteral("The user agent may not contain line breaks or other control "
                                                 "characters, and may not be longer than 4096 characters.");
        // The address is well formed here and in `longAgent`, so the user agent is the only thing
        // left to refuse.
        SourceConfig tabbedAgent = playlistSource(QStringLiteral("One"), QStringLiteral("http://127.0.0.1:9/a.m3u"));
        tabbedAgent.userAgent = QStringLiteral("Guarded\t2.0");
        SourceConfig longAgent = accountAt(QStringLiteral("http://127.0.0.1:9"));
        // One character over the limit of 4096 that the message names.
        longAgent.userAgent = QString(4097, QLatin1Char('a'));
        QTest::newRow("add, user agent with a tab") << false << tabbedAgent << agentText;
        QTest::newRow("edit, user agent too long") << true << longAgent << agentText;
    }

    // A refusal has to leave everything as it was: the selector, the stored name and url, the
    // keyring and the number of requests. The same entries go through both the add and the edit
    // button, and the box title shows which of the two reported the problem.
    void unusableFieldsAreRefused()
    {
        QFETCH(bool, editing);
        QFETCH(SourceConfig, entered);
        QFETCH(QString, text);
        PlaylistServer playlists;
        const QString url = playlists.serve(QStringLiteral("One"));
        storeSources({ playlistSource(QStringLiteral("One"), url) }, QString());
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(access.items(Tab::Channels).size(), 1);

        SeenBox seen;
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            // Registered before accept(), because accepting the dialog is what brings up the
            // message box.
            answerNextBox(script.owner(), &seen, QMessageBox::Ok);
            SourceDialogTestAccess(*dialog).enter(entered);
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(editing ? QStringLiteral("Edit Source...") : QStringLiteral("Add Source..."));

        QCOMPARE(seen.title, editing ? QStringLiteral("Edit Source") : QStringLiteral("Add Source"));
        QCOMPARE(seen.text, text);
        QCOMPARE(access.sourceEntries(), QStringList { "One" });
        // The url is compared as well as the name. In the rows that enter the name "One" again, a
        // wrongly saved edit would show only in the url.
        QCOMPARE(urlsOf(storedSources()), QStringList { url });
        QCOMPARE(namesOf(storedSources()), QStringList { "One" });
        // Only the account rows carry a password. It would be stored under the source's name, here
        // "Account/password", so a value found there equal to the entered one means that the
        // refused source was partly saved.
        if (!entered.password.isEmpty())
            QVERIFY(KeyringTesting::storedValue(entered.name + QStringLiteral("/password")) != entered.password);
        QTest::qWait(100);
        QCOMPARE(playlists.requests(QStringLiteral("One")), 1);
    }

    // Every subscription is named "Strevia": a second key must not silently wipe the first.
    void addingUnderATakenNameAsksFirst_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // The store starts with "Strevia" and "Other". Adding a second subscription has to ask first:
    // Yes swaps the key in place, No keeps the first key and the active source.
    void addingUnderATakenNameAsksFirst()
    {
        QFETCH(bool, replace);
        PlaylistServer playlists;
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        SubscriptionService service;
        QVERIFY(service.start(xtream));
        // "Other" is the last active source, so startup does not resolve the first key. That makes
        // a request at the resolver a sure sign that the new subscription was loaded.
        storeSources({ subscriptionSource(QStringLiteral("FIRST-KEY")),
                         playlistSource(QStringLiteral("Other"), playlists.serve(QStringLiteral("Other"))) },
            QStringLiteral("Other"));
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(access.items(Tab::Channels).size(), 1);

        SeenBox seen;
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            answerNextBox(script.owner(), &seen, replace ? QMessageBox::Yes : QMessageBox::No);
            SourceDialogTestAccess(*dialog).enter(subscriptionSource(QStringLiteral("SECOND-KEY")));
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(QStringLiteral("Add Source..."));

        QCOMPARE(seen.title, QStringLiteral("Add Source"));
        QVERIFY2(seen.text.contains(QLatin1String("\"Strevia\"")), qPrintable(seen.text));
        QVERIFY2(seen.text.contains(QLatin1String("replace")), qPrintable(seen.text));
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        // With No as the default, pressing Enter keeps the stored source.
        QCOMPARE(seen.defaultButton, QMessageBox::No);

        // The same list is expected for both answers: a replacement takes over the old entry's
        // place instead of being appended after "Other".
        QCOMPARE(access.sourceEntries(), (QStringList { "Strevia", "Other" }));
        const QList<SourceConfig> stored = storedSources();
        QCOMPARE(namesOf(stored), (QStringList { "Strevia", "Other" }));
        QCOMPARE(stored[0].subscriptionKey, replace ? QStringLiteral("SECOND-KEY") : QStringLiteral("FIRST-KEY"));
        if (replace) {
            // The replacement also becomes the active source, so the selector moves from index 1
            // to index 0.
            QCOMPARE(access.sourceCombo()->currentIndex(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!access.items(Tab::Live).isEmpty(), 10000);
            QCOMPARE(access.activeSource().subscriptionKey, QStringLiteral("SECOND-KEY"));
            // The body of the last lookup proves that the new key was sent, which the stored value
            // alone would not show.
            QCOMPARE(service.resolver.requests().last().body, QByteArray(R"({"subscription_key":"SECOND-KEY"})"));
        } else {
            QCOMPARE(access.sourceCombo()->currentIndex(), 1);
            QCOMPARE(access.activeSource().name, QStringLiteral("Other"));
            QTest::qWait(100);
            // After No the subscription was never active, so neither key may have been looked up.
            QCOMPARE(service.resolver.requestCount(), 0);
        }
    }

    // Two local playlists added without a name are both "M3U Playlist", with one managed copy
    // between them: declining must leave the stored source's copy alone.
    void decliningKeepsTheStoredPlaylistCopy_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void decliningKeepsTheStoredPlaylistCopy()
    {
        QFETCH(bool, replace);
        QTemporaryDir userFolder;
        const QString first = userFolder.filePath(QStringLiteral("first.m3u"));
        const QString second = userFolder.filePath(QStringLiteral("second.m3u"));
        QVERIFY(writeFile(first, playlistWith(QStringLiteral("First"))));
        QVERIFY(writeFile(second, playlistWith(QStringLiteral("Second"))));
        // The readable part of the file name comes from the source name "M3U Playlist", not from
        // first.m3u or second.m3u. That is how two different files end up sharing one copy.
        const QString copy = managedCopy(QStringLiteral("M3U_Playlist.8a1570cb.m3u"));
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        // Sets the scene of an earlier add: the stored source points at the managed copy, not at
        // the user's own file.
        QVERIFY(QFile::copy(first, copy));
        storeSources({ playlistSource(QStringLiteral("M3U Playlist"), copy) }, QString());
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(channelNames(access), QStringList { "First" });

        SeenBox seen;
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            answerNextBox(script.owner(), &seen, replace ? QMessageBox::Yes : QMessageBox::No);
            // The empty name makes the dialog's entry fall back to "M3U Playlist", which collides
            // with the stored source.
            SourceDialogTestAccess(*dialog).enter(playlistSource(QString(), second));
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(QStringLiteral("Add Source..."));

        QCOMPARE(seen.title, QStringLiteral("Add Source"));
        QCOMPARE(access.sourceEntries(), QStringList { "M3U Playlist" });
        // The path is the same after Yes and after No, so only the file's content below can tell
        // the two outcomes apart.
        QCOMPARE(urlsOf(storedSources()), QStringList { copy });
        // After No the copy must still hold "First". This fails if the new file is copied over it
        // before the question is answered.
        QCOMPARE(readFile(copy), playlistWith(replace ? QStringLiteral("Second") : QStringLiteral("First")));
        QTRY_COMPARE(channelNames(access), QStringList { replace ? "Second" : "First" });
    }

    void editingReloadsFromTheNetworkInPlace_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("storedOrder");
        // A renamed source moves to the end of the store, giving A, C, Bee, while the selector
        // keeps it in the middle as A, Bee, C. An edit that keeps the name leaves both orders
        // alone.
        QTest::newRow("renamed") << "Bee" << QStringList { "A", "C", "Bee" };
        QTest::newRow("unchanged") << "B" << QStringList { "A", "B", "C" };
    }

    // Edits the middle one of three sources. Even when nothing was changed, accepting the dialog
    // fetches the playlist again, and only that playlist.
    void editingReloadsFromTheNetworkInPlace()
    {
        QFETCH(QString, newName);
        QFETCH(QStringList, storedOrder);
        PlaylistServer playlists;
        QList<SourceConfig> sources;
        for (const QString& name : { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") })
            sources << playlistSource(name, playlists.serve(name));
        storeSources(sources, QStringLiteral("B"));
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(channelNames(access), QStringList { "B" });
        // The first load must be over before the edit, so that the second request counted below
        // can only come from the edit.
        QTRY_COMPARE(access.pendingFetches(), 0);

        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            SourceDialogTestAccess(*dialog).rename(newName);
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(QStringLiteral("Edit Source..."));

        QCOMPARE(access.sourceEntries(), (QStringList { "A", newName, "C" }));
        QCOMPARE(access.sourceCombo()->currentIndex(), 1);
        QCOMPARE(namesOf(storedSources()), storedOrder);
        QCOMPARE(access.activeSource().name, newName);
        QTRY_COMPARE(playlists.requests(QStringLiteral("B")), 2);
        QTRY_COMPARE(access.pendingFetches(), 0);
        // The channel is still "B" after the rename to "Bee", because its name comes from the
        // served playlist and not from the source.
        QCOMPARE(channelNames(access), QStringList { "B" });
        QCOMPARE(playlists.requests(QStringLiteral("A")) + playlists.requests(QStringLiteral("C")), 0);
        // The setting has to follow the rename; a name that is no longer stored would make the
        // next start fall back to the first source.
        QCOMPARE(QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player")).value("lastActiveSource").toString(),
            newName);
    }

    void renamingOntoAnotherSourceAsksFirst_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // C is active and gets renamed to A, a name already in use. Yes removes the old A and puts C
    // in its place; No leaves all three sources untouched.
    void renamingOntoAnotherSourceAsksFirst()
    {
        QFETCH(bool, replace);
        PlaylistServer playlists;
        QList<SourceConfig> sources;
        for (const QString& name : { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") })
            sources << playlistSource(name, playlists.serve(name));
        storeSources(sources, QStringLiteral("C"));
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(channelNames(access), QStringList { "C" });
        QTRY_COMPARE(access.pendingFetches(), 0);

        SeenBox seen;
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            answerNextBox(script.owner(), &seen, replace ? QMessageBox::Yes : QMessageBox::No);
            SourceDialogTestAccess(*dialog).rename(QStringLiteral("A"));
            SourceDialogTestAccess(*dialog).accept();
        });
        access.clickButton(QStringLiteral("Edit Source..."));

        QCOMPARE(seen.title, QStringLiteral("Edit Source"));
        QVERIFY2(seen.text.contains(QLatin1String("\"A\"")), qPrintable(seen.text));
        QCOMPARE(seen.defaultButton, QMessageBox::No);
        const QList<SourceConfig> stored = storedSources();
        if (replace) {
            // C now lives under the name A, in A's place, in the store and in the selector.
            QCOMPARE(namesOf(stored), (QStringList { "A", "B" }));
            // The entry named A now has C's address, so it was C that survived and not the old A.
            // Unlike a plain rename, which moves the source to the end of the store, this one
            // takes the first place.
            QCOMPARE(stored[0].url, sources[2].url);
            QCOMPARE(access.sourceEntries(), (QStringList { "A", "B" }));
            QCOMPARE(access.sourceCombo()->currentIndex(), 0);
            QCOMPARE(access.activeSource().name, QStringLiteral("A"));
            // The reload still goes to "/C.m3u", as only the name changed: one request from
            // startup and one from the edit.
            QTRY_COMPARE(playlists.requests(QStringLiteral("C")), 2);
            QTRY_COMPARE(access.pendingFetches(), 0);
            QCOMPARE(channelNames(access), QStringList { "C" });
        } else {
            QCOMPARE(namesOf(stored), (QStringList { "A", "B", "C" }));
            QCOMPARE(urlsOf(stored), (QStringList { sources[0].url, sources[1].url, sources[2].url }));
            QCOMPARE(access.sourceEntries(), (QStringList { "A", "B", "C" }));
            QCOMPARE(access.sourceCombo()->currentIndex(), 2);
            QTest::qWait(100);
            QCOMPARE(playlists.requests(QStringLiteral("C")), 1);
        }
        // Holds for both answers: the old A is neither loaded before it is replaced nor are the
        // neighbours fetched.
        QCOMPARE(playlists.requests(QStringLiteral("A")) + playlists.requests(QStringLiteral("B")), 0);
    }

    void deletingASourceAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // Deletes the active source B from within its edit dialog. Yes closes the dialog and moves on
    // to A; No returns to the open dialog with nothing changed.
    void deletingASourceAsksFirst()
    {
        QFETCH(bool, confirm);
        PlaylistServer playlists;
        storeSources({ playlistSource(QStringLiteral("A"), playlists.serve(QStringLiteral("A"))),
                         playlistSource(QStringLiteral("B"), playlists.serve(QStringLiteral("B"))) },
            QStringLiteral("B"));
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(channelNames(access), QStringList { "B" });

        SeenBox seen;
        bool stillOpen = false;
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            answerNextBox(script.owner(), &seen, confirm ? QMessageBox::Yes : QMessageBox::No);
            SourceDialogTestAccess(*dialog).clickDelete();
            // The question is answered while clickDelete() runs, so the dialog's state can be read
            // right after it. After No the dialog is still open and has to be cancelled, or its
            // event loop would keep running.
            stillOpen = dialog->isVisible();
            if (stillOpen)
                SourceDialogTestAccess(*dialog).cancel();
        });
        access.clickButton(QStringLiteral("Edit Source..."));

        QCOMPARE(seen.title, QStringLiteral("Delete Source"));
        QCOMPARE(seen.text, QStringLiteral("Delete source \"B\"? This cannot be undone."));
        QCOMPARE(stillOpen, !confirm);
        const QStringList left = confirm ? QStringList { "A" } : QStringList { "A", "B" };
        QCOMPARE(access.sourceEntries(), left);
        QCOMPARE(namesOf(storedSources()), left);
        if (confirm) {
            // With B gone the remaining source becomes active and is loaded without a further
            // click.
            QCOMPARE(access.activeSource().name, QStringLiteral("A"));
            QTRY_COMPARE(channelNames(access), QStringList { "A" });
            QTRY_COMPARE(access.pendingFetches(), 0);
        } else {
            QCOMPARE(access.activeSource().name, QStringLiteral("B"));
            QTest::qWait(100);
            QCOMPARE(playlists.requests(QStringLiteral("A")), 0);
        }
    }

    // Plays a channel of the only source and then deletes that source. Playback has to stop, the
    // active source has to go back to its default values, and the window has to offer the "Add
    // Source" dialog again.
    void deletingTheOnlySourceStopsPlaybackAndAsksForANewOne()
    {
        LoopbackServer media;
        QVERIFY(media.listen());
        TestMedia::LiveFeed feed(media, QStringLiteral("/live.ts"));
        PlaylistServer playlists;
        // The playlist entry points at the live feed, so clicking the row starts real playback.
        storeSources(
            { playlistSource(QStringLiteral("Only"), playlists.serve(QStringLiteral("Only"), feed.url().toString())) },
            QString());
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(access.widgets(Tab::Channels).table->rowCount(), 1);
        // A table receives its mouse events on the viewport, and visualRect() gives viewport
        // coordinates, so both the target and the position refer to the viewport.
        QTest::mouseClick(access.widgets(Tab::Channels).table->viewport(), Qt::LeftButton, {},
            access.widgets(Tab::Channels)
                .table->visualRect(access.widgets(Tab::Channels).table->model()->index(0, 0))
                .center());
        QTRY_VERIFY_WITH_TIMEOUT(access.player()->isPlaying(), 15000);
        QVERIFY(access.playbackActive());

        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            // Three modals open one on top of the other: the dialog, the delete question and the
            // question about the library. Each handler registers the next one before it clicks,
            // because the click is what opens it.
            script.onNext<QMessageBox>([&](QMessageBox* box) {
                // What was played is in the source's library, which the window asks about next.
                script.onNext<QMessageBox>([](QMessageBox* keep) { keep->button(QMessageBox::Yes)->click(); });
                box->button(QMessageBox::Yes)->click();
            });
            SourceDialogTestAccess(*dialog).clickDelete();
        });
        access.clickButton(QStringLiteral("Edit Source..."));

        QVERIFY(!access.playbackActive());
        QVERIFY(access.currentUrl().isEmpty());
        QCOMPARE(access.nowPlayingLabel()->text(), QStringLiteral("Nothing playing"));
        // The window's own state is cleared by the time the click returns, but the player may need
        // a moment to stop, hence a wait only here.
        QTRY_VERIFY(!access.player()->isPlaying());
        QCOMPARE(access.sourceCombo()->count(), 0);
        QVERIFY(storedSources().isEmpty());
        // From here on the active source is compared field by field with an empty one, so that
        // nothing of the deleted source, such as its address or time of last update, carries over.
        QVERIFY(access.activeSource().name.isEmpty());
        QCOMPARE(access.activeSource().type, SourceType::M3u);
        QVERIFY(access.activeSource().url.isEmpty());
        QCOMPARE(access.activeSource().liveExtension, QStringLiteral("m3u8"));
        QCOMPARE(access.activeSource().lastUpdated, qint64(0));

        // The "Add Source" dialog comes back once the event loop runs; cancelling it leaves the
        // old catalog on show.
        QString title;
        // Registering the handler this late works because the dialog is queued and cannot open
        // before the wait below runs the event loop.
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            title = dialog->windowTitle();
            SourceDialogTestAccess(*dialog).cancel();
        });
        QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("Add Source"), modalWaitMs);
        QCOMPARE(access.sourceCombo()->count(), 0);
        QCOMPARE(access.widgets(Tab::Channels).table->rowCount(), 1);
        QCOMPARE(channelNames(access), QStringList { "Only" });
    }

private:
    // Holds the handlers for expected dialogs. It outlives the single tests, which is why begin()
    // and end() mark the bounds of each one.
    ModalTesting::Script script;
};

MIROVO_TEST_GUI_MAIN(TestSourceEditing)
#include "tst_sourceediting.moc"
