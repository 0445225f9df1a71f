/*
 * Checks what happens when a main window is handed a playlist address or path at its start. A
 * loopback server and a temporary folder hold the same three one-channel playlists, each channel
 * named like its playlist, so the channel on screen tells which playlist was loaded. Each data row
 * writes the stored sources, passes the argument to the window before showing it, and then
 * compares the dialog, the active source and the sources read back from storage. Dialogs are
 * answered by callbacks registered beforehand through a script that init() begins and cleanup()
 * ends.
 */
#include "catalogloadtesting.h"
#include "loopbackserver.h"
#include "modaltesting.h"
#include "sourcedialogtesting.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using ModalTesting::modalWaitMs;

// Both %1 places take the channel name, so "Given" yields an entry called Given with a stream
// address ending in /Given.ts.
QByteArray playlistWith(const QString& channel)
{
    return QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"Group\",%1\nhttp://media.example.invalid/%1.ts\n")
        .arg(channel)
        .toUtf8();
}

// What the start-up's "Add Source" dialog showed.
struct ShownDialog {
    int count = 0;
    QString title;
    QString type;
    bool playlistPage = false;
    QString name;
    QString address;
};

// Long enough for a dialog queued at start-up to open.
constexpr int queuedDialogWaitMs = 300;

// Notes the title of any dialog that opens from now on, and closes it.
void catchUnexpectedDialog(QObject* owner, QString* title)
{
    // The lambda keeps the bare title pointer, so the caller's string has to outlive the wait for
    // a dialog. Rejecting ends the dialog's modal loop, without which the test would hang behind
    // it.
    ModalTesting::onNextModal<QDialog>(owner, [title](QDialog* dialog) {
        *title = dialog->windowTitle();
        dialog->reject();
    });
}

} // namespace

// The playlist the program is started with: a stored playlist source of its address is shown,
// any other address opens the "Add Source" dialog with it filled in, instead of a first start's.
class TestPlaylistArgument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(http.listen());
        QVERIFY(folder.isValid());
        // The folder has to exist for the path sub/../Stored.m3u, used by one row below, to
        // resolve on disk.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        for (const QString& name : { QStringLiteral("Active"), QStringLiteral("Given"), QStringLiteral("Stored") }) {
            LoopbackServer::Response response;
            response.body = playlistWith(name);
            http.route(QLatin1Char('/') + name + QStringLiteral(".m3u"), response);
            QVERIFY(TestFiles::writeFile(localPlaylist(name), playlistWith(name)));
        }
    }

    void init()
    {
        // Wiping comes first so that no source or setting of the row before reaches the next
        // window; the script then starts afresh.
        TestEnv::wipe();
        script.begin();
    }

    void cleanup() { QVERIFY2(script.end(), "an expected dialog never opened"); }

    void anUnknownPlaylistOpensTheFilledDialog_data()
    {
        QTest::addColumn<QList<SourceConfig>>("stored");
        QTest::addColumn<QString>("argument");
        // Where the added source reads its playlist from.
        QTest::addColumn<QString>("storedUrl");

        const QString address = served(QStringLiteral("Given"));
        const QList<SourceConfig> none;
        const QList<SourceConfig> one { playlistSource(QStringLiteral("Active"), served(QStringLiteral("Active"))) };
        // A file given as argument is copied: the stored address is expected under the name the
        // dialog was given, Added, not under the file's own, Given.
        const QString managedCopy = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/playlists/Added.m3u");
        QTest::newRow("first start, address") << none << address << address;
        QTest::newRow("first start, file") << none << localPlaylist(QStringLiteral("Given")) << managedCopy;
        QTest::newRow("other sources") << one << address << address;
        // An account at that address is no playlist of it.
        QTest::newRow("account at the address")
            << (one + QList<SourceConfig> { accountSource(QStringLiteral("Account"), QUrl(address)) }) << address
            << address;
    }

    void anUnknownPlaylistOpensTheFilledDialog()
    {
        QFETCH(QList<SourceConfig>, stored);
        QFETCH(QString, argument);
        QFETCH(QString, storedUrl);
        writeSources(stored, stored.isEmpty() ? QString() : stored.first().name);

        MainWindow window;
        MainWindowTestAccess access(window);
        ShownDialog shown;
        QString unexpected;
        // The dialog is answered from inside its own modal loop, so this has to be registered
        // before the window can open it.
        script.onNext<SourceDialog>([&](SourceDialog* dialog) {
            const SourceDialogTestAccess driver(*dialog);
            shown = { shown.count + 1, dialog->windowTitle(), driver.shownType(), driver.showsPlaylistPage(),
                driver.playlistName(), driver.playlistAddress() };
            driver.rename(QStringLiteral("Added"));
            driver.accept();
            // Watches for a second dialog only from here on, as the expected one is done with by
            // now.
            catchUnexpectedDialog(script.owner(), &unexpected);
        });
        window.openPlaylistArgument(argument);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(shown.count, 1, modalWaitMs);

        QCOMPARE(shown.title, QStringLiteral("Add Source"));
        QCOMPARE(shown.type, QStringLiteral("M3U Playlist"));
        QVERIFY(shown.playlistPage);
        QCOMPARE(shown.name, QString());
        QCOMPARE(shown.address, argument);
        QTRY_COMPARE(access.activeSource().name, QStringLiteral("Added"));
        QTRY_COMPARE(namesOf(access.items(MainWindowTestAccess::Tab::Channels)), QStringList { "Given" });
        QCOMPARE(storedSource(QStringLiteral("Added")).url, storedUrl);
        // A fresh manager reads the sources from storage, which shows that the new one was written
        // and appended after the existing ones.
        QCOMPARE(namesOf(SourceManager(nullptr).sources()), namesOf(stored) << "Added");

        QTest::qWait(queuedDialogWaitMs);
        QCOMPARE(unexpected, QString());
    }

    void aStoredPlaylistIsShownWithoutDialog_data()
    {
        QTest::addColumn<QString>("lastActive");
        QTest::addColumn<QString>("storedUrl");
        QTest::addColumn<QString>("argument");

        const QString address = served(QStringLiteral("Stored"));
        const QString file = localPlaylist(QStringLiteral("Stored"));
        QTest::newRow("address, other source active") << "Active" << address << address;
        QTest::newRow("address, already active") << "Stored" << address << address;
        // Names the same file by a detour, so a plain comparison of the two strings would not find
        // the stored source.
        QTest::newRow("file by another path")
            << "Active" << file << folder.filePath(QStringLiteral("sub/../Stored.m3u"));
    }

    void aStoredPlaylistIsShownWithoutDialog()
    {
        QFETCH(QString, lastActive);
        QFETCH(QString, storedUrl);
        QFETCH(QString, argument);
        const QList<SourceConfig> stored { playlistSource(QStringLiteral("Active"), served(QStringLiteral("Active"))),
            playlistSource(QStringLiteral("Stored"), storedUrl) };
        writeSources(stored, lastActive);
        // The server lives through all rows and its count goes on, so the test compares with the
        // count before the window started.
        const int storedRequests = http.requestCount(QStringLiteral("/Stored.m3u"));

        MainWindow window;
        MainWindowTestAccess access(window);
        QString unexpected;
        catchUnexpectedDialog(script.owner(), &unexpected);
        window.openPlaylistArgument(argument);
        window.show();

        QTRY_COMPARE(namesOf(access.items(MainWindowTestAccess::Tab::Channels)), QStringList { "Stored" });
        QCOMPARE(access.activeSource().name, QStringLiteral("Stored"));
        QCOMPARE(access.sourceCombo()->currentText(), QStringLiteral("Stored"));
        QCOMPARE(readSetting(QStringLiteral("lastActiveSource")), QStringLiteral("Stored"));
        QTest::qWait(queuedDialogWaitMs);
        QCOMPARE(unexpected, QString());
        QCOMPARE(namesOf(SourceManager(nullptr).sources()), namesOf(stored));
        // A source read from disk never reaches the server; for the others exactly one download is
        // expected, even when the source was active already and the argument names it again.
        if (!storedUrl.startsWith(QLatin1String("http")))
            return;
        QCOMPARE(http.requestCount(QStringLiteral("/Stored.m3u")), storedRequests + 1);
    }

private:
    QString served(const QString& name) const
    {
        return http.baseUrl().toString() + QLatin1Char('/') + name + QStringLiteral(".m3u");
    }
    QString localPlaylist(const QString& name) const { return folder.filePath(name + QStringLiteral(".m3u")); }

    LoopbackServer http;
    QTemporaryDir folder;
    ModalTesting::Script script;
};

MIROVO_TEST_GUI_MAIN(TestPlaylistArgument)
#include "tst_playlistargument.moc"
