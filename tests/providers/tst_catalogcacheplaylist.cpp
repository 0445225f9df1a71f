/*
 * Checks that a playlist saved to the on-disk catalog cache comes back equal to a fresh parse of
 * the same bytes. One test saves a playlist and reads it through three loaders, comparing each
 * result with the parser's. Another writes raw files in place of a save, to pin down which headers
 * the playlist loader refuses. The last two cover a save over the other cache form and over
 * something that is no regular file. The tests use one source name, and so one cache path, which
 * is why state is wiped between them.
 */
#include "providers/catalogcache.h"
#include "providers/m3uparser.h"

#include "support/m3uplaylistmaker.h"
#include "support/recordtext.h"
#include "support/testenv.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTest>

using RecordText::describe;

namespace {

const QString source = QStringLiteral("Home");
const QString channelKey = QStringLiteral("channel");

// Has a guide address, two groups and two entries, so items, categories and guide addresses can
// each show a difference.
const QByteArray twoChannels = "#EXTM3U url-tvg=\"http://media.example.invalid/guide.xml\"\n"
                               "#EXTINF:-1 group-title=\"News\",One\nhttp://media.example.invalid/1.ts\n"
                               "#EXTINF:-1 group-title=\"Sport\",Two\nhttp://media.example.invalid/2.ts\n";

// Bypasses the cache's own save functions, so a test can store headers they would not write. A
// failed check here returns only from this helper: the calling test is marked failed but runs on.
void writeCacheFile(const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(CatalogCache::directory()));
    QFile file(CatalogCache::filePath(source));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What a load from the network shows of `playlist`, field by field.
void compareWithParse(const CatalogCache::Section& cached, const QByteArray& playlist)
{
    // The expected value is parsed on the spot, so a change in the parser moves both sides
    // together and these tests need no new expectations.
    const M3uParser::Result parsed = M3uParser::parse(playlist);
    QCOMPARE(describe(cached.items), describe(parsed.items));
    QCOMPARE(describe(cached.categories), describe(parsed.categories));
    QCOMPARE(cached.guideUrls, parsed.guideUrls);
}

} // namespace

// A playlist source's cache holds the playlist as it came, and gives back what parsing it gives,
// to the window and to every other reader of the cache.
class TestCatalogCachePlaylist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every data row as well as every test, so no row finds the file an
    // earlier one left.
    void init() { TestEnv::wipe(); }

    void readsAsTheParserReadsThePlaylist_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::newRow("two channels and a guide") << twoChannels;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" + twoChannels);
        for (const char* fixture : { "guide-archive.m3u", "pipe-options.m3u", "unspaced-attributes.m3u" })
            QTest::newRow(fixture) << TestEnv::readFixture(QStringLiteral("m3u/") + QLatin1String(fixture));
        // The seed is part of the row name, so a failing row tells which playlist to build again.
        for (const quint64 seed : { 3, 17, 29 })
            QTest::addRow("hostile %llu", seed) << M3uPlaylistMaker::hostilePlaylist(seed);
    }

    void readsAsTheParserReadsThePlaylist()
    {
        QFETCH(QByteArray, playlist);
        CatalogCache::savePlaylist(source, channelKey, playlist);

        const std::optional<CatalogCache::Section> loaded = CatalogCache::loadPlaylist(source, channelKey);
        // Must come before the dereference below: on a miss the optional is empty.
        QVERIFY(loaded);
        compareWithParse(*loaded, playlist);

        CatalogCache::Section section;
        QVERIFY(CatalogCache::load(source, channelKey, section));
        compareWithParse(section, playlist);

        const std::optional<CatalogCache::Stored> stored = CatalogCache::loadSections(source, { channelKey });
        QVERIFY(stored);
        // Exactly the section asked for comes back, with no extra keys.
        QCOMPARE(stored->sections.keys(), QStringList { channelKey });
        QVERIFY(stored->failedSections.isEmpty());
        compareWithParse(stored->sections.value(channelKey), playlist);
    }

    // The window takes nothing but this form's own version for its playlist; the other readers
    // still read a section written as records.
    void otherFilesAreNoCachedPlaylist_data()
    {
        const QByteArray header = "MIROVO-PLAYLIST-CACHE 1 channel ";
        // The header ends with the playlist's byte count and a line break; the playlist follows
        // directly. Rows built on this differ from a valid file only in the body.
        const QByteArray stated = header + QByteArray::number(twoChannels.size()) + '\n';
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readAsRecords");
        QTest::newRow("another version") << QByteArray(
            "MIROVO-PLAYLIST-CACHE 2 channel " + QByteArray::number(twoChannels.size()) + '\n' + twoChannels)
                                         << false;
        // One byte fewer than the header states; the next row has one byte more. The length must
        // match exactly, not merely be reached.
        QTest::newRow("cut short") << stated + twoChannels.chopped(1) << false;
        QTest::newRow("longer than stated") << stated + twoChannels + '\n' << false;
        QTest::newRow("length not a number") << header + "12x\n" + twoChannels << false;
        // Read as a number, -0 is 0 and would fit the empty body, so the sign alone has to cause
        // the refusal. Likewise, the three rows after this state 0 with nothing following, leaving
        // one defect each.
        QTest::newRow("negative length") << header + "-0\n" << false;
        QTest::newRow("no line break") << header + "0" << false;
        QTest::newRow("a field more") << QByteArray("MIROVO-PLAYLIST-CACHE 1 channel 0 0\n") << false;
        QTest::newRow("another section") << QByteArray("MIROVO-PLAYLIST-CACHE 1 live 0\n") << false;
        QTest::newRow("the playlist alone") << twoChannels << false;
        QTest::newRow("records of an earlier version")
            << QByteArray(R"({"channel":{"categories":[],"items":[{"name":"One"}]}})") << true;
    }

    void otherFilesAreNoCachedPlaylist()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readAsRecords);
        writeCacheFile(file);
        QVERIFY(!CatalogCache::loadPlaylist(source, channelKey));
        CatalogCache::Section section;
        // Only the row holding JSON records may load here; for the others a miss must also leave
        // the section without items, as the next check shows.
        QCOMPARE(CatalogCache::load(source, channelKey, section), readAsRecords);
        QCOMPARE(RecordText::namesOf(section.items), readAsRecords ? QStringList { "One" } : QStringList());
    }

    // Either form replaces the other whole: no section, mark or episode of one stays in the other.
    void formsReplaceEachOther()
    {
        // Fills the records form with all that could survive: a section holding one item, a failed
        // mark and, below, an episode list.
        CatalogCache::saveSections(
            source, { { QStringLiteral("live"), { {}, { MediaItem() } } } }, { QStringLiteral("movie") });
        CatalogCache::saveEpisodes(source, QStringLiteral("7"), { Episode() });
        CatalogCache::savePlaylist(source, channelKey, twoChannels);
        CatalogCache::Section section;
        QVERIFY(!CatalogCache::load(source, QStringLiteral("live"), section));
        QVERIFY(CatalogCache::failedSections(source).isEmpty());
        QList<Episode> episodes;
        QVERIFY(!CatalogCache::loadEpisodes(source, QStringLiteral("7"), 3600, episodes));
        QVERIFY(CatalogCache::loadPlaylist(source, channelKey));

        // Now the other direction: marking a section as failed writes the records form, so the
        // playlist is gone for both loaders and the mark is all that remains.
        CatalogCache::markFailed(source, QStringLiteral("movie"));
        QVERIFY(!CatalogCache::loadPlaylist(source, channelKey));
        QVERIFY(!CatalogCache::load(source, channelKey, section));
        QCOMPARE(CatalogCache::failedSections(source), QStringList { "movie" });
    }

    void aNonFileIsAMissAndStays()
    {
        QVERIFY(QDir().mkpath(CatalogCache::directory()));
        // Opening a fifo normally blocks until the other end is opened, so a load or save that
        // simply opened the path could hang here.
        QVERIFY(TestFiles::placeNonFile(CatalogCache::filePath(source), QStringLiteral("fifo")));
        QVERIFY(!CatalogCache::loadPlaylist(source, channelKey));
        CatalogCache::savePlaylist(source, channelKey, twoChannels);
        QVERIFY(TestFiles::holdsNonFile(CatalogCache::filePath(source), QStringLiteral("fifo")));
    }
};

MIROVO_TEST_CORE_MAIN(TestCatalogCachePlaylist)
#include "tst_catalogcacheplaylist.moc"
