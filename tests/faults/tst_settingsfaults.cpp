/*
 * Starts a real main window against a settings file that either cannot be written while it runs or
 * was damaged before the start. Each test sets two readings side by side: what a fresh parse of
 * the file yields, and what the source manager holds in memory. Both are reduced to the same
 * StoredState, so their source lists compare directly. The write fault lasts for one block only,
 * which lets the same window show afterwards that a later write catches up.
 */
#include "faulttesting.h"
#include "stderrcapture.h"
#include "testmain.h"

#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

using namespace FaultTesting;

namespace {

struct StoredState {
    bool wellFormed = false;
    QString lastActive;
    QStringList sources; // "name|url|lastUpdated"
};

// What the settings file on disk holds, read the way the next start reads it. This process's own
// settings objects would answer from their cache of unsaved changes, so a copy of the file under
// a name of its own is read instead.
StoredState storedOnDisk()
{
    static QTemporaryDir copies;
    static int copyCount = 0;
    // Each call needs a new name: QFile::copy refuses to overwrite an existing file, and QSettings
    // shares its cached contents between objects opened on the same path.
    const QString copy = copies.filePath(QStringLiteral("copy-%1.conf").arg(++copyCount));
    StoredState state;
    // A failed copy leaves wellFormed false, so callers see it as a broken file rather than an
    // empty one.
    if (!QFile::copy(settingsPath(), copy))
        return state;
    QSettings settings(copy, QSettings::IniFormat);
    state.lastActive = settings.value(QStringLiteral("lastActiveSource")).toString();
    // beginReadArray gives 0 both for a stored size of 0 and for a missing size. Without this
    // check a file cut before its size line would pass as a whole one without sources.
    const bool sized = settings.contains(QStringLiteral("sources/size"));
    const int count = settings.beginReadArray(QStringLiteral("sources"));
    // One missing key in one entry is enough to turn this false for good; with no entries it stays
    // true.
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        for (const char* key :
            { "type", "name", "url", "username", "password", "liveExtension", "subscriptionKey", "lastUpdated" })
            complete = complete && settings.contains(QLatin1String(key));
        state.sources << QStringList { settings.value(QStringLiteral("name")).toString(),
            settings.value(QStringLiteral("url")).toString(), settings.value(QStringLiteral("lastUpdated")).toString() }
                             .join(QLatin1Char('|'));
    }
    settings.endArray();
    state.wellFormed = settings.status() == QSettings::NoError && sized && complete;
    return state;
}

// Memory needs no parsing, so wellFormed is simply set. The active name is whatever the caller
// passes; callers that compare only sources pass an empty string.
StoredState inMemory(const MainWindowTestAccess& access, const QString& lastActive)
{
    StoredState state;
    state.wellFormed = true;
    state.lastActive = lastActive;
    const QList<SourceConfig> sources = access.sourceManager()->sources();
    for (const SourceConfig& source : sources)
        state.sources << QStringList { source.name, source.url, QString::number(source.lastUpdated) }.join(
            QLatin1Char('|'));
    return state;
}

// Takes the text before the first bar: "A|/lists/a.m3u|0" gives "A". A name that itself contained
// a bar would be cut short.
QStringList namesIn(const StoredState& state)
{
    QStringList names;
    for (const QString& source : state.sources)
        names << source.section(QLatin1Char('|'), 0, 0);
    return names;
}

} // namespace

// The settings file cannot be written while the program runs: the program goes on with what it
// holds in memory, and the file keeps a state that was whole, the old one or a new one.
class TestSettingsFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::wipe();
        script.begin();
    }

    void cleanup() { QVERIFY2(script.end(), "an expected dialog never opened"); }

    // A full disk, which stops root too (chmod would not): nothing at all can be written, or the
    // disk fills up in the middle of the file.
    void theProgramGoesOnWhenTheSettingsCannotBeWritten_data()
    {
        QTest::addColumn<bool>("nothingFits");
        QTest::newRow("nothing can be written") << true;
        QTest::newRow("the disk fills up during the write") << false;
    }

    void theProgramGoesOnWhenTheSettingsCannotBeWritten()
    {
        QFETCH(bool, nothingFits);
        LoopbackServer http;
        QVERIFY(http.listen());
        for (const QString& name : { QStringLiteral("A"), QStringLiteral("B") }) {
            LoopbackServer::Response response;
            response.body = playlistText(name, 2);
            http.route(QLatin1Char('/') + name + QStringLiteral(".m3u"), response);
        }
        const SourceConfig first = playlistSource(QStringLiteral("A"), http.baseUrl().toString() + "/A.m3u");
        const SourceConfig added = playlistSource(QStringLiteral("B"), http.baseUrl().toString() + "/B.m3u");
        storeSources({ first }, first.name);

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first load has to be over before the baseline is read, so that the size and state
        // taken below belong to a settled window.
        QTRY_COMPARE(access.pendingFetches(), 0);
        const QByteArray before = readFile(settingsPath());
        const StoredState old = storedOnDisk();
        QVERIFY(old.wellFormed);
        QCOMPARE(namesIn(old), QStringList { "A" });

        {
            // A file with A and B is longer than the present one with A alone, so a limit of the
            // present size lets the write begin and stops it before its end, while 0 stops the
            // first byte. The limit ends with this block, which the last part of the test depends
            // on.
            FileSizeLimit fullDisk(nothingFits ? 0 : rlim_t(before.size()));
            QVERIFY(fullDisk.isActive());
            // Registered before the click, since that click opens the dialog it has to fill in.
            script.onNext<SourceDialog>([&](SourceDialog* dialog) {
                SourceDialogTestAccess(*dialog).enter(added);
                SourceDialogTestAccess(*dialog).accept();
            });
            access.clickButton(QStringLiteral("Add Source..."));
            QTRY_COMPARE(access.pendingFetches(), 0);
            QCOMPARE(channelNames(access), (QStringList { "B 0", "B 1" }));
            access.choose(QStringLiteral("A"));
            access.clickButton(QStringLiteral("Refresh Playlist"));
            QTRY_COMPARE(access.pendingFetches(), 0);
            QCOMPARE(channelNames(access), (QStringList { "A 0", "A 1" }));
        }
        QCOMPARE(namesIn(inMemory(access, QString())), (QStringList { "A", "B" }));

        const StoredState afterFault = storedOnDisk();
        // Only {A} or {A, B} counts as whole. An empty list or any other mixture fails, and the
        // message then prints the raw file.
        const bool oldOrNew = namesIn(afterFault) == namesIn(old) || namesIn(afterFault) == (QStringList { "A", "B" });
        QVERIFY2(afterFault.wellFormed && oldOrNew, readFile(settingsPath()).constData());
        // No temporary file stays behind; the last good copy is kept beside the file.
        const QString fileName = QFileInfo(settingsPath()).fileName();
        // Hidden files are listed too, so a leftover whose name starts with a dot would also break
        // the exact match.
        QCOMPARE(QDir(QFileInfo(settingsPath()).path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList { fileName, fileName + ".last-good" }));

        // The next write that fits stores the whole state the program holds.
        access.clickButton(QStringLiteral("Refresh Playlist"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        const StoredState afterwards = storedOnDisk();
        QVERIFY(afterwards.wellFormed);
        // The compared strings include url and lastUpdated, so a stale timestamp on disk fails
        // here even when the names agree.
        QCOMPARE(afterwards.sources, inMemory(access, QString()).sources);
        QCOMPARE(afterwards.lastActive, QStringLiteral("A"));
    }

    void aCutFileIsRestoredAtTheNextStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("restored");
        QTest::newRow("cut in the middle of a line") << "middle" << true;
        QTest::newRow("cut after a line") << "line" << true;
        QTest::newRow("emptied") << "empty" << true;
        QTest::newRow("whole, written by another program") << "other" << false;
    }

    void aCutFileIsRestoredAtTheNextStart()
    {
        QFETCH(QString, damage);
        QFETCH(bool, restored);
        const QList<SourceConfig> sources { playlistSource(QStringLiteral("A"), QStringLiteral("/lists/a.m3u")),
            playlistSource(QStringLiteral("B"), QStringLiteral("/lists/b.m3u")),
            playlistSource(QStringLiteral("C"), QStringLiteral("/lists/c.m3u")) };
        // B is active and not first in the list, so a restored choice can be told from a fallback
        // to the first source.
        storeSources(sources, QStringLiteral("B"));
        const QByteArray whole = readFile(settingsPath());
        const QByteArray half = whole.left(whole.size() / 2 + 3);
        QByteArray damaged;
        // For "line" the half is cut back to just after its last newline: "ab\ncd" becomes "ab\n".
        // Every remaining line is then intact and only the missing ones betray the cut. "empty"
        // matches no branch and leaves the array empty.
        if (damage == QLatin1String("middle"))
            damaged = half;
        else if (damage == QLatin1String("line"))
            damaged = half.left(half.lastIndexOf('\n') + 1);
        else if (damage == QLatin1String("other"))
            damaged = "[General]\nlastActiveSource=Z\n\n[sources]\n1\\name=Z\nsize=1\n";
        QVERIFY(writeFile(settingsPath(), damaged));

        // The capture starts before the window is built, because the note about the settings file
        // is expected during its start.
        StderrCapture log;
        MessageBoxWatch boxes;
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(access.awaitFirstLoad());
        const QLabel* notice = window.findChild<QLabel*>(QStringLiteral("sourceNotice"));
        QVERIFY(notice);
        const QStringList notes = log.linesStartingWith(QStringLiteral("Mirovo Player: the settings file"));
        if (restored) {
            QCOMPARE(namesIn(inMemory(access, QString())), (QStringList { "A", "B", "C" }));
            QCOMPARE(access.activeSource().name, QStringLiteral("B"));
            QCOMPARE(notice->text(),
                QStringLiteral("The saved settings were cut or unreadable: the last good copy of them was restored."));
            QVERIFY(notice->isVisible());
            QCOMPARE(notes.size(), 1);
            // The restored state must be back in the file as well, not only in memory.
            QVERIFY(storedOnDisk().wellFormed);
        } else {
            // Z has a name but none of the other keys storedOnDisk asks for, so wellFormed is not
            // checked here. The program is expected to take such a file as it stands, without
            // notice or log line.
            QCOMPARE(namesIn(inMemory(access, QString())), QStringList { "Z" });
            QVERIFY(notice->isHidden());
            QVERIFY(notes.isEmpty());
        }
    }

private:
    ModalTesting::Script script;
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
MIROVO_TEST_GUI_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
