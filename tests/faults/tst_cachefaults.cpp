#include "faulttesting.h"
#include "testmain.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace FaultTesting;

namespace {

const QString sourceName = QStringLiteral("Src");
const QString playlistPath = QStringLiteral("/list.m3u");

// A playlist or an account on loopback whose channels come in versions the test can tell apart:
// version "First" with 3 channels is not version "Second" with 4.
class CatalogServer {
public:
    explicit CatalogServer(const QString& kind)
        : isAccount(kind == QLatin1String("account"))
    {
        http.listen();
        xtream.listen();
    }

    void serve(const QString& version, int channels)
    {
        if (isAccount) {
            xtream.setAnswer(QStringLiteral("get_live_streams"), liveStreamsAnswer(version, channels));
            return;
        }
        LoopbackServer::Response response;
        response.body = playlistText(version, channels);
        http.route(playlistPath, response);
    }

    SourceConfig source() const
    {
        return isAccount ? accountSource(sourceName, xtream.baseUrl())
                         : playlistSource(sourceName, http.baseUrl().toString() + playlistPath);
    }

    XtreamFixture& account() { return xtream; }
    int catalogRequests() const { return isAccount ? xtream.catalogRequestCount() : http.requestCount(playlistPath); }
    int requestsPerLoad() const { return isAccount ? 6 : 1; }
    QStringList sectionKeys() const { return isAccount ? accountSectionKeys() : QStringList { "channel" }; }
    QString channelKey() const { return isAccount ? QStringLiteral("live") : QStringLiteral("channel"); }

private:
    bool isAccount;
    LoopbackServer http;
    XtreamFixture xtream;
};

QStringList channelNames(const QString& version, int channels)
{
    QStringList names;
    for (int i = 0; i < channels; ++i)
        names << version + QLatin1Char(' ') + QString::number(i);
    return names;
}

// Every file in the cache folder is one a complete write produced, and nothing else lies there.
bool cacheFolderIsClean(QString* why)
{
    const QStringList entries = cacheDirEntries();
    for (const QString& entry : entries) {
        if (!entry.endsWith(QLatin1String(".json"))) {
            *why = QStringLiteral("stray file ") + entry;
            return false;
        }
        if (!completeCacheFile(readFile(cacheDir() + QLatin1Char('/') + entry))) {
            *why = QStringLiteral("half-written file %1 of %2 bytes")
                       .arg(entry)
                       .arg(QFileInfo(cacheDir() + QLatin1Char('/') + entry).size());
            return false;
        }
    }
    return true;
}

// The kinds of source whose catalog the cache holds, as CatalogServer takes them.
void addSourceKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("playlist") << "playlist";
    QTest::newRow("account") << "account";
}

} // namespace

// The catalog cache under faults of the disk: a folder that cannot be made, a disk that fills up
// during a write, a file cut short. The catalog is shown all the same, nothing half-written stays
// behind, and the next good write puts everything right.
class TestCacheFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::wipe(); }

    // What stops root too: a file where the folder belongs (chmod would not).
    void aFileInPlaceOfTheCacheFolder_data() { addSourceKinds(); }

    void aFileInPlaceOfTheCacheFolder()
    {
        QFETCH(QString, kind);
        CatalogServer server(kind);
        server.serve(QStringLiteral("First"), 3);
        storeSources({ server.source() }, sourceName);
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        QVERIFY(writeFile(cacheDir(), "not a folder"));

        {
            MainWindow window;
            MainWindowTestAccess access(window);
            window.show();
            QTRY_COMPARE(access.pendingFetches(), 0);
            access.awaitCatalogCache();
            QCOMPARE(
                namesOf(shownSection(access, server.channelKey()).items), channelNames(QStringLiteral("First"), 3));
            QCOMPARE(readFile(cacheDir()), QByteArray("not a folder"));
            // Nothing took the cache's place; the embedded database (the guide's) is no cache.
            QStringList entries = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            entries.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("mirovo.sqlite")); });
            QCOMPARE(entries, QStringList { "catalog_cache" });

            QVERIFY(QFile::remove(cacheDir()));
            server.serve(QStringLiteral("Second"), 4);
            access.clickButton(QStringLiteral("Refresh Playlist"));
            QTRY_COMPARE(access.pendingFetches(), 0);
            access.awaitCatalogCache();
            QCOMPARE(
                namesOf(shownSection(access, server.channelKey()).items), channelNames(QStringLiteral("Second"), 4));
            for (const QString& key : server.sectionKeys()) {
                CatalogCache::Section cached;
                QVERIFY2(CatalogCache::load(sourceName, key, cached), qPrintable(key));
                QCOMPARE(described(cached.items), described(shownSection(access, key).items));
            }
        }

        const int requests = server.catalogRequests();
        MainWindow again;
        MainWindowTestAccess access(again);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(namesOf(shownSection(access, server.channelKey()).items), channelNames(QStringLiteral("Second"), 4));
        QCOMPARE(server.catalogRequests(), requests);
    }

    // The disk fills up (a file size limit of 4 KB) while the refreshed catalog is cached. Writes
    // below 16 KB go through the file's buffer and fail only when it is flushed, larger ones fail
    // at once: both kinds of failure must leave the earlier file as it was, and the earlier
    // channels with their categories.
    void aFullDiskLeavesNoHalfWrittenFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("channels");
        QTest::newRow("playlist, large write") << "playlist" << 2000;
        QTest::newRow("playlist, small write") << "playlist" << 100;
        QTest::newRow("account, large write") << "account" << 2000;
        QTest::newRow("account, small write") << "account" << 40;
    }

    void aFullDiskLeavesNoHalfWrittenFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, channels);
        CatalogServer server(kind);
        server.serve(QStringLiteral("First"), 3);
        storeSources({ server.source() }, sourceName);

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.awaitCatalogCache();
        const QByteArray before = readFile(cacheFile(sourceName));
        QVERIFY(completeCacheFile(before));
        QVERIFY(before.size() < 4096);
        const CatalogCache::Section firstChannels = shownSection(access, server.channelKey());

        server.serve(QStringLiteral("Second"), channels);
        if (kind == QLatin1String("account"))
            server.account().holdCatalog();
        QString why;
        {
            FileSizeLimit fullDisk(4096);
            QVERIFY(fullDisk.isActive());
            access.clickButton(QStringLiteral("Refresh Playlist"));
            // One answer after the other, so that the folder is looked at after every write.
            const QStringList actions
                = kind == QLatin1String("account") ? XtreamFixture::catalogActions() : QStringList();
            for (const QString& action : actions) {
                const int pending = access.pendingFetches();
                QTRY_COMPARE(server.account().requestCount(action), 2);
                server.account().release(action);
                QTRY_COMPARE(access.pendingFetches(), pending - 1);
                access.awaitCatalogCache();
                QVERIFY2(cacheFolderIsClean(&why), qPrintable(action + QStringLiteral(": ") + why));
            }
            QTRY_COMPARE(access.pendingFetches(), 0);
            access.awaitCatalogCache();
        }
        QCOMPARE(
            namesOf(shownSection(access, server.channelKey()).items), channelNames(QStringLiteral("Second"), channels));
        QVERIFY2(cacheFolderIsClean(&why), qPrintable(why));
        if (kind == QLatin1String("playlist"))
            QCOMPARE(readFile(cacheFile(sourceName)), before);
        // A section's two halves are written together: its categories, which alone would fit,
        // never stand in the cache without their entries.
        CatalogCache::Section cachedChannels;
        QVERIFY(CatalogCache::load(sourceName, server.channelKey(), cachedChannels));
        QCOMPARE(described(cachedChannels.categories), described(firstChannels.categories));
        QCOMPARE(described(cachedChannels.items), described(firstChannels.items));

        access.clickButton(QStringLiteral("Refresh Playlist"));
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.awaitCatalogCache();
        for (const QString& key : server.sectionKeys()) {
            CatalogCache::Section cached;
            QVERIFY2(CatalogCache::load(sourceName, key, cached), qPrintable(key));
            QCOMPARE(described(cached.items), described(shownSection(access, key).items));
            QCOMPARE(described(cached.categories), described(shownSection(access, key).categories));
        }
    }

    // A start that opened the FIFO would wait for a writer for ever, and no window would appear.
    void aFifoInPlaceOfTheCacheFileIsAMissAndStays_data() { addSourceKinds(); }

    void aFifoInPlaceOfTheCacheFileIsAMissAndStays()
    {
        QFETCH(QString, kind);
        CatalogServer server(kind);
        server.serve(QStringLiteral("First"), 3);
        storeSources({ server.source() }, sourceName);
        QVERIFY(TestFiles::placeNonFile(cacheFile(sourceName), QStringLiteral("fifo")));

        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();
        QTRY_COMPARE(access.pendingFetches(), 0);
        access.awaitCatalogCache();
        QCOMPARE(namesOf(shownSection(access, server.channelKey()).items), channelNames(QStringLiteral("First"), 3));
        QCOMPARE(server.catalogRequests(), server.requestsPerLoad());
        QVERIFY(TestFiles::holdsNonFile(cacheFile(sourceName), QStringLiteral("fifo")));
        QCOMPARE(cacheDirEntries(), QStringList { sourceName + QStringLiteral(".json") });
    }

    void aTruncatedCacheFileIsAMissAndIsReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inTheMiddle");
        QTest::newRow("playlist, cut in the middle") << "playlist" << true;
        QTest::newRow("playlist, last byte missing") << "playlist" << false;
        QTest::newRow("account, cut in the middle") << "account" << true;
        QTest::newRow("account, last byte missing") << "account" << false;
    }

    void aTruncatedCacheFileIsAMissAndIsReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(bool, inTheMiddle);
        CatalogServer server(kind);
        server.serve(QStringLiteral("First"), 3);
        storeSources({ server.source() }, sourceName);
        {
            MainWindow window;
            MainWindowTestAccess access(window);
            QTRY_COMPARE(access.pendingFetches(), 0);
            access.awaitCatalogCache();
        }
        const QByteArray whole = readFile(cacheFile(sourceName));
        QVERIFY(completeCacheFile(whole));
        QVERIFY(writeFile(cacheFile(sourceName), whole.left(inTheMiddle ? whole.size() / 2 : whole.size() - 1)));

        // The catalog is fresh, so only the damaged file can send the window to the network.
        server.serve(QStringLiteral("Second"), 4);
        const int requests = server.catalogRequests();
        {
            MainWindow window;
            MainWindowTestAccess access(window);
            window.show();
            // Once the damaged file is read, the load goes to the network, with nothing shown.
            QVERIFY(access.awaitFirstLoad());
            access.awaitCatalogCache();
            QCOMPARE(access.pendingFetches(), server.requestsPerLoad());
            QVERIFY(shownSection(access, server.channelKey()).items.isEmpty());
            QTRY_COMPARE(access.pendingFetches(), 0);
            access.awaitCatalogCache();
            QCOMPARE(server.catalogRequests(), requests + server.requestsPerLoad());
            QCOMPARE(
                namesOf(shownSection(access, server.channelKey()).items), channelNames(QStringLiteral("Second"), 4));
            QVERIFY(completeCacheFile(readFile(cacheFile(sourceName))));
            for (const QString& key : server.sectionKeys()) {
                CatalogCache::Section cached;
                QVERIFY2(CatalogCache::load(sourceName, key, cached), qPrintable(key));
                QCOMPARE(described(cached.items), described(shownSection(access, key).items));
                QCOMPARE(described(cached.categories), described(shownSection(access, key).categories));
            }
        }

        MainWindow again;
        MainWindowTestAccess access(again);
        QTRY_COMPARE(access.pendingFetches(), 0);
        QCOMPARE(namesOf(shownSection(access, server.channelKey()).items), channelNames(QStringLiteral("Second"), 4));
        QCOMPARE(server.catalogRequests(), requests + server.requestsPerLoad());
    }
};

MIROVO_TEST_GUI_MAIN(TestCacheFaults)
#include "tst_cachefaults.moc"
