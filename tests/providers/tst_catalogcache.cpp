/*
 * Checks how catalogs are kept on disk: a JSON file per source, with a member for each section,
 * the episode lists by series, and the names of sections whose fetch failed. The tests work from
 * both ends: they save through CatalogCache and inspect the raw file, or write raw bytes and see
 * what a load makes of them. Both sides meet in the folder cacheDir() names. Saves rewrite a file
 * that already holds other data, so many tests check what must survive beside the part written. A
 * load that misses must leave its output argument alone, which prefilled values make visible.
 */
#include "providers/catalogcache.h"

#include "support/testenv.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// JSON written with single quotes, for legibility.
QByteArray json(const char* text)
{
    // Turns every apostrophe into a quote, so the text cannot contain one as data. Rows that need
    // a real apostrophe pass their bytes directly.
    return QByteArray(text).replace('\'', '"');
}

QString cacheDir()
{
    // Must name the folder the cache itself uses; otherwise the raw files would never be found by
    // a load and the misses would prove nothing.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/catalog_cache");
}

QString cacheFile(const QString& fileName)
{
    return cacheDir() + QLatin1Char('/') + fileName;
}

// A failed check in here returns from this helper only. The test is recorded as failed, but the
// calling function runs on.
void writeRaw(const QString& fileName, const QByteArray& bytes)
{
    // Tests may write a file before any save has created the folder. mkpath() also succeeds where
    // it exists already.
    QDir().mkpath(cacheDir());
    QFile file(cacheFile(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readRaw(const QString& fileName)
{
    return TestFiles::readFile(cacheFile(fileName));
}

// Parses with Qt and not with the cache, so the form of a file is judged independently. A file
// that does not parse gives an empty object, and the checks on its keys fail.
QJsonObject readDocument(const QString& fileName)
{
    return QJsonDocument::fromJson(readRaw(fileName)).object();
}

// Values that are hard to carry through JSON: quotes, a backslash, a line break, a character
// outside the 16-bit range and a line separator, then numbers at awkward places. Many tests
// compare against a fresh call, so the result must be the same each time.
CatalogCache::Section sampleSection()
{
    MediaItem movie;
    movie.type = MediaType::Movie;
    movie.id = QStringLiteral("4711");
    movie.name = QStringLiteral("Amélie \"Le fabuleux\" \\ destin\n😀 \u2028");
    movie.categoryId = QStringLiteral("12");
    movie.iconUrl = QStringLiteral("http://img.example/p/4711.jpg?x=1&y=2");
    movie.containerExtension = QStringLiteral("mkv");
    movie.streamUrl = QStringLiteral("http://line.example:8080/movie/u/p/4711.mkv");
    movie.rating = 7.25;
    // This is 2^53 + 1. Passed through a double it would come back as 9007199254740992.
    movie.addedAt = 9007199254740993LL; // beyond 32 bits, and beyond a double's exact integers

    MediaItem odd;
    odd.type = MediaType::Episode;
    // Decoders tend to drop this character at the start of a text; inside a JSON string it is data
    // and must stay.
    odd.name = QString(QChar(0xFEFF)) + QStringLiteral("starts with a byte order mark");
    // UTF-8 has no valid form for half a pair, so it can come back only if the file holds it as an
    // escape.
    odd.id = QString(QChar(0xD800)); // a lone surrogate
    // Has no exact binary form, so the digits written must be enough to give the same value again.
    odd.rating = 0.1;
    odd.addedAt = -1;

    // The second category has an empty id and the last item is all defaults: neither may be taken
    // for missing and dropped.
    return { { { QStringLiteral("12"), QStringLiteral("Drama") }, { QString(), QStringLiteral("Ünïcode ✓") } },
        { movie, odd, MediaItem() } };
}

// Compares member by member. A member added to MediaItem needs a line here, or its loss in the
// cache goes unnoticed in all round trips.
void compareItems(const QList<MediaItem>& actual, const QList<MediaItem>& expected)
{
    // Returns on a difference, which keeps the loop from indexing past the end of the shorter
    // list.
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].type, expected[i].type);
        QCOMPARE(actual[i].id, expected[i].id);
        QCOMPARE(actual[i].name, expected[i].name);
        QCOMPARE(actual[i].categoryId, expected[i].categoryId);
        QCOMPARE(actual[i].iconUrl, expected[i].iconUrl);
        QCOMPARE(actual[i].containerExtension, expected[i].containerExtension);
        QCOMPARE(actual[i].streamUrl, expected[i].streamUrl);
        // QCOMPARE grants floating-point values a small relative difference. The exact digits are
        // checked in the raw text by sectionRoundTripsExactly().
        QCOMPARE(actual[i].rating, expected[i].rating);
        QCOMPARE(actual[i].addedAt, expected[i].addedAt);
        QCOMPARE(actual[i].userAgent, expected[i].userAgent);
        QCOMPARE(actual[i].referrer, expected[i].referrer);
        QCOMPARE(actual[i].radio, expected[i].radio);
        QCOMPARE(actual[i].guideId, expected[i].guideId);
        QCOMPARE(actual[i].guideName, expected[i].guideName);
        QCOMPARE(actual[i].guideShiftHours, expected[i].guideShiftHours);
        QCOMPARE(actual[i].catchupMode, expected[i].catchupMode);
        QCOMPARE(actual[i].catchupDays, expected[i].catchupDays);
        QCOMPARE(actual[i].catchupSource, expected[i].catchupSource);
        QCOMPARE(actual[i].catchupCorrectionHours, expected[i].catchupCorrectionHours);
    }
}

// Order counts: categories, items and guide addresses are compared position by position, so a
// cache that sorted them would fail.
void compareSections(const CatalogCache::Section& actual, const CatalogCache::Section& expected)
{
    QCOMPARE(actual.categories.size(), expected.categories.size());
    for (qsizetype i = 0; i < actual.categories.size(); ++i) {
        QCOMPARE(actual.categories[i].id, expected.categories[i].id);
        QCOMPARE(actual.categories[i].name, expected.categories[i].name);
    }
    compareItems(actual.items, expected.items);
    QCOMPARE(actual.guideUrls, expected.guideUrls);
}

// The title is derived from the id, "e3" giving "Title e3", so an episode that got mixed up with
// another shows in its title as well.
Episode episode(const QString& id, qint32 season, qint32 number)
{
    return { id, QStringLiteral("Show"), season, number, QStringLiteral("Title ") + id, QStringLiteral("mp4") };
}

// A section the loads must leave alone when they miss.
CatalogCache::Section sentinel()
{
    return { { { QStringLiteral("sentinel"), QStringLiteral("sentinel") } }, {} };
}

} // namespace

class TestCatalogCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each data row too. Rows reuse file names such as D.json, and
    // fileNames() expects the folder to hold a single file.
    void init() { TestEnv::wipe(); }

    void sectionRoundTripsExactly()
    {
        const CatalogCache::Section saved = sampleSection();
        CatalogCache::save(QStringLiteral("Round"), QStringLiteral("movie"), saved);
        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(QStringLiteral("Round"), QStringLiteral("movie"), loaded));
        compareSections(loaded, saved);

        // Compact, integers as JSON integers, the rating with its fraction.
        const QByteArray raw = readRaw(QStringLiteral("Round.json"));
        // The sample name contains a line break, but JSON writes it as an escape. A raw one could
        // only come from indented output.
        QVERIFY(!raw.contains('\n'));
        QVERIFY(!raw.contains(": "));
        QVERIFY(raw.contains("\"addedAt\":9007199254740993"));
        QVERIFY(raw.contains("\"rating\":7.25"));
        // The type is stored as its number, so renumbering the enumerators would change the
        // meaning of files already written.
        QVERIFY(raw.contains("\"type\":1"));
        const QJsonObject item = QJsonValue(readDocument(QStringLiteral("Round.json")))["movie"]["items"][0].toObject();
        // The nine members each item has: type, id, name, categoryId, iconUrl, containerExtension,
        // streamUrl, rating and addedAt. The optional ones are absent, not written empty.
        QCOMPARE(item.size(), 9);
        QCOMPARE(item["addedAt"].toInteger(), 9007199254740993LL);
    }

    // The headers an entry asks for are members of their own, written only where there are any, so
    // that files of entries without them keep their form.
    void requestHeadersAreKeptWhereStated()
    {
        MediaItem asking;
        asking.id = QStringLiteral("http://tv.example.invalid/1.m3u8");
        asking.userAgent = QStringLiteral("Mozilla/5.0 \"quoted\"");
        asking.referrer = QStringLiteral("http://site.example.invalid/");
        MediaItem plain;
        plain.id = QStringLiteral("http://tv.example.invalid/2.m3u8");
        const CatalogCache::Section saved { { { QStringLiteral("G"), QStringLiteral("G") } }, { asking, plain } };
        CatalogCache::save(QStringLiteral("Headers"), QStringLiteral("channel"), saved);

        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(QStringLiteral("Headers"), QStringLiteral("channel"), loaded));
        compareSections(loaded, saved);
        const QJsonArray items = QJsonValue(readDocument(QStringLiteral("Headers.json")))["channel"]["items"].toArray();
        // The nine basic members plus userAgent and referrer.
        QCOMPARE(items[0].toObject().size(), 11);
        QCOMPARE(items[0]["userAgent"].toString(), asking.userAgent);
        QCOMPARE(items[1].toObject().size(), 9);
        QVERIFY(!items[1].toObject().contains(QStringLiteral("userAgent")));
    }

    // Like the headers: the guide and archive fields and a section's guide addresses are written
    // only where they differ from the defaults.
    void guideAndArchiveAreKeptWhereStated()
    {
        MediaItem archived;
        archived.id = QStringLiteral("http://tv.example.invalid/1.m3u8");
        archived.radio = true;
        archived.guideId = QStringLiteral("one.uk");
        archived.guideName = QStringLiteral("One \"HD\"");
        archived.guideShiftHours = -1.5;
        archived.catchupMode = QStringLiteral("shift");
        archived.catchupDays = 7;
        archived.catchupSource = QStringLiteral("?utc={utc}&lutc={lutc}");
        archived.catchupCorrectionHours = 0.5;
        MediaItem plain;
        plain.id = QStringLiteral("http://tv.example.invalid/2.m3u8");
        CatalogCache::Section saved { { { QStringLiteral("G"), QStringLiteral("G") } }, { archived, plain },
            { QStringLiteral("http://epg.example.invalid/a.xml"),
                QStringLiteral("https://epg.example.invalid/b.gz") } };
        CatalogCache::save(QStringLiteral("Guide"), QStringLiteral("live"), saved);

        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(QStringLiteral("Guide"), QStringLiteral("live"), loaded));
        compareSections(loaded, saved);
        const QJsonObject section = QJsonValue(readDocument(QStringLiteral("Guide.json")))["live"].toObject();
        // The nine basic members plus radio, three for the guide and four for catchup.
        QCOMPARE(section["items"][0].toObject().size(), 17);
        QCOMPARE(section["items"][0]["radio"], QJsonValue(true));
        QCOMPARE(section["items"][0]["catchupDays"], QJsonValue(7));
        QCOMPARE(section["items"][1].toObject().size(), 9);
        QCOMPARE(section["guideUrls"].toArray().size(), 2);

        // Saving without addresses must remove the member the first save wrote, not merge with it.
        // The load that follows reuses a section still holding the two addresses, so it must clear
        // them as well.
        saved.guideUrls.clear();
        CatalogCache::save(QStringLiteral("Guide"), QStringLiteral("live"), saved);
        QVERIFY(!QJsonValue(readDocument(QStringLiteral("Guide.json")))["live"].toObject().contains(
            QStringLiteral("guideUrls")));
        QVERIFY(CatalogCache::load(QStringLiteral("Guide"), QStringLiteral("live"), loaded));
        compareSections(loaded, saved);
    }

    // A file written before the guide and archive fields existed reads as it did, with every new
    // field at its default, and a save keeps what it held beside the section.
    void readsAFileOfAnOlderVersion()
    {
        writeRaw(
            QStringLiteral("Older.json"), TestEnv::readFixture(QStringLiteral("catalog_cache/older-version.json")));
        // Sets only what the file states. The members left alone are the ones that must come out
        // at their defaults.
        MediaItem one;
        one.id = QStringLiteral("http://tv.example.invalid/1.ts");
        one.name = QStringLiteral("One");
        one.categoryId = QStringLiteral("1");
        one.streamUrl = one.id;
        one.userAgent = QStringLiteral("Player/1");
        MediaItem two;
        two.id = QStringLiteral("2");
        two.name = QStringLiteral("Two");
        two.categoryId = QStringLiteral("1");
        two.iconUrl = QStringLiteral("http://media.example.invalid/2.png");
        two.streamUrl = QStringLiteral("http://media.example.invalid/live/u/p/2.ts");
        two.addedAt = 1702339200;
        const CatalogCache::Section expected { { { QStringLiteral("1"), QStringLiteral("News") } }, { one, two }, {} };

        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(QStringLiteral("Older"), QStringLiteral("live"), loaded));
        compareSections(loaded, expected);
        // The mark comes from the file itself: a load of another section does not touch it.
        QCOMPARE(CatalogCache::failedSections(QStringLiteral("Older")), QStringList { QStringLiteral("movie") });

        // Written back unchanged, the section is the bytes an older version wrote.
        CatalogCache::save(QStringLiteral("Older"), QStringLiteral("live"), loaded);
        const QByteArray rewritten = readRaw(QStringLiteral("Older.json"));
        const QByteArray original = TestEnv::readFixture(QStringLiteral("catalog_cache/older-version.json"));
        // Finds the end of the first section and keeps its closing brace but not the comma. With
        // the match at index 100, sectionEnd is 102 and mid(1, 101) takes bytes 1 to 101, leaving
        // out the opening brace of the file. The comparison is on bytes, so order of members and
        // number format count too.
        const qsizetype sectionEnd = original.indexOf("]},") + 2;
        QVERIFY(rewritten.contains(original.mid(1, sectionEnd - 1)));
    }

    // Alternates saves of sections and episodes on one file. Each of them has to read what is
    // there and carry it over, or a later save would wipe an earlier one.
    void sectionsAndEpisodesAreKeptSideBySide()
    {
        const QString source = QStringLiteral("Account");
        const CatalogCache::Section live { { { QStringLiteral("1"), QStringLiteral("News") } }, { MediaItem() } };
        const CatalogCache::Section movies = sampleSection();
        CatalogCache::save(source, QStringLiteral("live"), live);
        CatalogCache::saveEpisodes(source, QStringLiteral("s1"), { episode(QStringLiteral("e1"), 1, 1) });
        CatalogCache::save(source, QStringLiteral("movie"), movies);
        CatalogCache::saveEpisodes(
            source, QStringLiteral("s2"), { episode(QStringLiteral("e2"), 2, 5), episode(QStringLiteral("e3"), 2, 6) });

        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(source, QStringLiteral("live"), loaded));
        compareSections(loaded, live);
        QVERIFY(CatalogCache::load(source, QStringLiteral("movie"), loaded));
        compareSections(loaded, movies);
        // The variable still holds the movies. A fresh marker is needed to tell "left alone" from
        // "loaded by mistake".
        loaded = sentinel();
        QVERIFY(!CatalogCache::load(source, QStringLiteral("series"), loaded));
        QCOMPARE(loaded.categories.first().id, QStringLiteral("sentinel"));

        QList<Episode> episodes;
        // The third argument is the maximum age in seconds, here a day, so entries saved a moment
        // ago are fresh.
        QVERIFY(CatalogCache::loadEpisodes(source, QStringLiteral("s1"), 86400, episodes));
        QCOMPARE(episodes.size(), 1);
        QVERIFY(CatalogCache::loadEpisodes(source, QStringLiteral("s2"), 86400, episodes));
        QCOMPARE(episodes.size(), 2);
        QCOMPARE(episodes[1].id, QStringLiteral("e3"));
        QCOMPARE(episodes[1].season, 2);
        QCOMPARE(episodes[1].episodeNumber, 6);
        QCOMPARE(episodes[1].seriesName, QStringLiteral("Show"));
        QCOMPARE(episodes[1].title, QStringLiteral("Title e3"));
        QCOMPARE(episodes[1].containerExtension, QStringLiteral("mp4"));
        QVERIFY(!CatalogCache::loadEpisodes(source, QStringLiteral("s3"), 86400, episodes));

        // Saving a series again replaces its entry and nothing else.
        CatalogCache::saveEpisodes(source, QStringLiteral("s1"), {});
        // An empty list is an answer and not a miss: the load succeeds and replaces the two
        // episodes left in the variable.
        QVERIFY(CatalogCache::loadEpisodes(source, QStringLiteral("s1"), 86400, episodes));
        QVERIFY(episodes.isEmpty());
        // QJsonObject gives its keys sorted, so the order of the saves does not matter. No
        // failedSections member may appear where nothing was marked.
        QCOMPARE(readDocument(QStringLiteral("Account.json")).keys(),
            (QStringList { QStringLiteral("episodes"), QStringLiteral("live"), QStringLiteral("movie") }));
        QCOMPARE(readDocument(QStringLiteral("Account.json"))["episodes"].toObject().size(), 2);
    }

    // A failure mark leaves what the section held before in place, and the section's next save takes
    // it back; the marks of other sections and everything else are kept through both.
    void failureMarks()
    {
        const QString source = QStringLiteral("Marked");
        const CatalogCache::Section live { { { QStringLiteral("1"), QStringLiteral("News") } }, { MediaItem() } };
        const CatalogCache::Section movies = sampleSection();
        // No file exists yet, which reads as "no marks" and not as an error.
        QVERIFY(CatalogCache::failedSections(source).isEmpty());
        CatalogCache::save(source, QStringLiteral("live"), live);
        CatalogCache::saveEpisodes(source, QStringLiteral("s1"), { episode(QStringLiteral("e1"), 1, 1) });

        CatalogCache::markFailed(source, QStringLiteral("live"));
        CatalogCache::markFailed(source, QStringLiteral("series"));
        // Marked a second time on purpose: the list below must still name the section once.
        CatalogCache::markFailed(source, QStringLiteral("live"));
        QCOMPARE(CatalogCache::failedSections(source), (QStringList { "live", "series" }));
        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(source, QStringLiteral("live"), loaded));
        compareSections(loaded, live);
        // A mark alone does not create a section, so loading one that was never saved still
        // misses.
        QVERIFY(!CatalogCache::load(source, QStringLiteral("series"), loaded));

        CatalogCache::save(source, QStringLiteral("movie"), movies);
        // Saving the movies succeeded, but that says nothing about the other two sections, whose
        // marks must stay.
        QCOMPARE(CatalogCache::failedSections(source), (QStringList { "live", "series" }));
        CatalogCache::save(source, QStringLiteral("live"), live);
        QCOMPARE(CatalogCache::failedSections(source), QStringList { "series" });
        CatalogCache::save(source, QStringLiteral("series"), live);
        QVERIFY(CatalogCache::failedSections(source).isEmpty());

        QVERIFY(CatalogCache::load(source, QStringLiteral("movie"), loaded));
        compareSections(loaded, movies);
        QList<Episode> episodes;
        QVERIFY(CatalogCache::loadEpisodes(source, QStringLiteral("s1"), 86400, episodes));
        QCOMPARE(episodes.size(), 1);
    }

    // The outcome of a whole fetch in one write: saved sections replace theirs and lose their marks,
    // failed ones are marked and keep what they held, and everything else stays; one read gives
    // back the sections asked for with every mark.
    void wholeFetchInOneWriteAndOneRead()
    {
        // Sets up one section for each outcome: live is replaced, movie fails and keeps its old
        // content, series has a mark that its save must take back.
        const QString source = QStringLiteral("Fetched");
        const CatalogCache::Section oldLive { { { QStringLiteral("1"), QStringLiteral("Old") } }, { MediaItem() } };
        const CatalogCache::Section newLive { { { QStringLiteral("2"), QStringLiteral("New") } }, {} };
        CatalogCache::save(source, QStringLiteral("live"), oldLive);
        CatalogCache::save(source, QStringLiteral("movie"), oldLive);
        CatalogCache::markFailed(source, QStringLiteral("series"));
        CatalogCache::saveEpisodes(source, QStringLiteral("s1"), { episode(QStringLiteral("e1"), 1, 1) });

        CatalogCache::saveSections(source,
            { { QStringLiteral("series"), sampleSection() }, { QStringLiteral("live"), newLive } },
            { QStringLiteral("movie") });
        const std::optional<CatalogCache::Stored> stored = CatalogCache::loadSections(source,
            { QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"), QStringLiteral("vod") });
        QVERIFY(stored);
        QCOMPARE(stored->failedSections, QStringList { "movie" });
        // Four sections were asked for and three exist. The one never stored is left out of the
        // map, not returned empty.
        QCOMPARE(stored->sections.size(), 3);
        compareSections(stored->sections.value(QStringLiteral("live")), newLive);
        compareSections(stored->sections.value(QStringLiteral("movie")), oldLive);
        compareSections(stored->sections.value(QStringLiteral("series")), sampleSection());
        QList<Episode> episodes;
        QVERIFY(CatalogCache::loadEpisodes(source, QStringLiteral("s1"), 86400, episodes));

        const std::optional<CatalogCache::Stored> some = CatalogCache::loadSections(source, { QStringLiteral("live") });
        QVERIFY(some);
        QCOMPARE(some->sections.keys(), QStringList { "live" });
        // The marks do not depend on the sections asked for: only live was requested, yet the mark
        // of movie is reported.
        QCOMPARE(some->failedSections, QStringList { "movie" });
    }

    void oneReadMissesOnAMissingOrDamagedFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Empty bytes tell the test to write no file at all; an existing file of length zero is
        // covered by damagedFilesMissAndAreReplacedWhole().
        QTest::newRow("missing") << QByteArray();
        // The live section is complete before the cut. It must miss all the same, since a damaged
        // file counts as a whole.
        QTest::newRow("truncated") << json("{'live':{'items':[{}]},'failedSections':['movie'");
        QTest::newRow("array at the top") << json("[{'live':{}}]");
    }

    void oneReadMissesOnAMissingOrDamagedFile()
    {
        QFETCH(QByteArray, file);
        if (!file.isEmpty())
            writeRaw(QStringLiteral("D.json"), file);
        QVERIFY(!CatalogCache::loadSections(QStringLiteral("D"), { QStringLiteral("live") }));
    }

    // Neither the section nor the mark readable before the cut is rescued. Marking starts a new
    // file that holds the new mark and nothing else.
    void failureMarkOnADamagedFile()
    {
        writeRaw(QStringLiteral("Damaged.json"), json("{'live':{'items':[{}]},'failedSections':['movie'"));
        QVERIFY(CatalogCache::failedSections(QStringLiteral("Damaged")).isEmpty());
        CatalogCache::markFailed(QStringLiteral("Damaged"), QStringLiteral("series"));
        QCOMPARE(CatalogCache::failedSections(QStringLiteral("Damaged")), QStringList { "series" });
        QCOMPARE(readDocument(QStringLiteral("Damaged.json")).keys(), QStringList { "failedSections" });
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("fileName");
        // A name that had to be cleaned carries the start of its SHA-256 (from sha256sum).
        QTest::newRow("spaces and brackets")
            << QStringLiteral("My TV (HD)") << QStringLiteral("My_TV__HD_.cfa5cc64.json");
        // Each dot, slash and backslash becomes an underscore, so "../a/b\c" starts with three of
        // them and the name cannot lead out of the cache folder.
        QTest::newRow("slashes") << QStringLiteral("../a/b\\c") << QStringLiteral("___a_b_c.f3969344.json");
        QTest::newRow("non-ASCII letters") << QStringLiteral("Ünïcode") << QStringLiteral("_n_code.00b24be8.json");
        // The emoji takes two QChars but counts as one character. Replacing QChar by QChar would
        // give two underscores.
        QTest::newRow("one underscore per character") << QStringLiteral("😀x") << QStringLiteral("_x.10f5e9cd.json");
        // Letters, digits, underscore and hyphen need no cleaning, and a name made of them alone
        // gets no hash.
        QTest::newRow("kept as is") << QStringLiteral("Az09_-") << QStringLiteral("Az09_-.json");
        // The result starts with a dot and is therefore a hidden file, which is why the listing in
        // the test asks for hidden files.
        QTest::newRow("empty") << QString() << QStringLiteral(".json");
    }

    void fileNames()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, fileName);
        CatalogCache::save(sourceName, QStringLiteral("channel"), sampleSection());
        QCOMPARE(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden), QStringList { fileName });
    }

    void namesThatCleanAlikeKeepFilesOfTheirOwn_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Both names have four letters and clean to four underscores, so only the hash keeps the
        // files apart.
        QTest::newRow("Cyrillic names") << QStringLiteral("Кино") << QStringLiteral("Дети");
        // The first cleans to the second, which is kept as is. The hash on the cleaned name alone
        // prevents the clash.
        QTest::newRow("a space and an underscore") << QStringLiteral("My TV") << QStringLiteral("My_TV");
    }

    void namesThatCleanAlikeKeepFilesOfTheirOwn()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const CatalogCache::Section firstSection { { { QStringLiteral("1"), first } }, {} };
        const CatalogCache::Section secondSection { { { QStringLiteral("1"), second } }, {} };
        CatalogCache::save(first, QStringLiteral("live"), firstSection);
        CatalogCache::save(second, QStringLiteral("live"), secondSection);

        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(first, QStringLiteral("live"), loaded));
        compareSections(loaded, firstSection);
        QVERIFY(CatalogCache::load(second, QStringLiteral("live"), loaded));
        compareSections(loaded, secondSection);
        // Both loads could also succeed from one shared file holding either name in turn, so the
        // number of files is checked as well.
        QCOMPARE(QDir(cacheDir()).entryList(QDir::Files).size(), 2);
    }

    // Asks for both kinds of load before anything is saved. The save that follows must create the
    // folder by itself, even for an empty list.
    void readingNeverCreatesTheFolder()
    {
        CatalogCache::Section section;
        QList<Episode> episodes;
        QVERIFY(!CatalogCache::load(QStringLiteral("x"), QStringLiteral("live"), section));
        QVERIFY(!CatalogCache::loadEpisodes(QStringLiteral("x"), QStringLiteral("1"), 86400, episodes));
        QVERIFY(!QDir(cacheDir()).exists());
        CatalogCache::saveEpisodes(QStringLiteral("x"), QStringLiteral("1"), {});
        QVERIFY(QFile::exists(cacheFile(QStringLiteral("x.json"))));
    }

    void episodeAge_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<qint64>("maxAge");
        QTest::addColumn<bool>("fresh");
        // An entry is fresh while its age is strictly below the maximum: 86400 < 86400 is false,
        // 86399 < 86400 is true.
        QTest::newRow("exactly the maximum age") << qint64(86400) << qint64(86400) << false;
        QTest::newRow("one second younger") << qint64(86399) << qint64(86400) << true;
        QTest::newRow("just saved") << qint64(0) << qint64(86400) << true;
        // The age comes out as -100, as after a clock set back, and still counts as below the
        // maximum.
        QTest::newRow("saved in the future") << qint64(-100) << qint64(86400) << true;
        // With a maximum of 0 an entry saved this very second is stale, since 0 < 0 is false.
        QTest::newRow("maximum age zero") << qint64(0) << qint64(0) << false;
    }

    void episodeAge()
    {
        QFETCH(qint64, age);
        QFETCH(qint64, maxAge);
        QFETCH(bool, fresh);
        // Retried when the clock moves to the next second between writing and reading.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            // savedAt is derived from the current time: for an age of 86399 it is that many
            // seconds before now. The text becomes a QString because arg() fills in the %1.
            writeRaw(QStringLiteral("Aged.json"),
                QString::fromLatin1(json("{'episodes':{'7':{'savedAt':%1,'list':[{'id':'e'}]}}}"))
                    .arg(now - age)
                    .toUtf8());
            QList<Episode> episodes { episode(QStringLiteral("untouched"), 0, 0) };
            const bool found
                = CatalogCache::loadEpisodes(QStringLiteral("Aged"), QStringLiteral("7"), maxAge, episodes);
            // Checked before any comparison: one second more would turn the age of 86399 into
            // 86400 and the expected hit into a miss.
            if (QDateTime::currentSecsSinceEpoch() != now)
                continue;
            QCOMPARE(found, fresh);
            QCOMPARE(episodes.size(), 1);
            // On a miss the list must still hold the episode it was given, not be cleared.
            QCOMPARE(episodes.first().id, fresh ? QStringLiteral("e") : QStringLiteral("untouched"));
            return;
        }
        QFAIL("the clock kept moving");
    }

    void episodeEntryReadings_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("episodes");
        // Read as 0, the entry is as old as the epoch itself, far beyond the one day allowed.
        QTest::newRow("no savedAt counts as saved at 0") << json("{'list':[{}]}") << false << 0;
        // 4102444800 is the start of the year 2100, so these entries stay fresh without looking at
        // the clock. The string form is converted like a number.
        QTest::newRow("savedAt as a string of digits") << json("{'savedAt':'4102444800','list':[{}]}") << true << 1;
        QTest::newRow("savedAt not convertible") << json("{'savedAt':'soon','list':[{}]}") << false << 0;
        // The smallest 64-bit value. Subtracting it from the present exceeds 64 bits, and a
        // wrapped result would be negative and pass for fresh.
        QTest::newRow("savedAt far before the epoch") << json("{'savedAt':-9223372036854775808}") << false << 0;
        // An entry with a valid time but no list is a hit with no episodes.
        QTest::newRow("no list") << json("{'savedAt':4102444800}") << true << 0;
        // Elements that are not objects become default episodes instead of being skipped, so four
        // elements give four episodes.
        QTest::newRow("wrong element types") << json("{'savedAt':4102444800,'list':[1,'x',null,{}]}") << true << 4;
    }

    void episodeEntryReadings()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, found);
        QFETCH(int, episodes);
        writeRaw(QStringLiteral("E.json"), "{\"episodes\":{\"9\":" + entry + "}}");
        QList<Episode> loaded;
        QCOMPARE(CatalogCache::loadEpisodes(QStringLiteral("E"), QStringLiteral("9"), 86400, loaded), found);
        QCOMPARE(loaded.size(), episodes);
    }

    // A value of the wrong type costs only its own member: the rest of the episode is still read.
    // The string '2' is not converted for season, while 4.0 counts as the integer 4.
    void episodeFieldsOfWrongTypes()
    {
        writeRaw(QStringLiteral("E.json"),
            json("{'episodes':{'9':{'savedAt':4102444800,'list':["
                 "{'id':3,'season':'2','episodeNumber':4.0,'title':'T','seriesName':null},"
                 "{'season':2.5,'episodeNumber':4294967296,'containerExtension':'mkv'}]}}}"));
        QList<Episode> loaded;
        QVERIFY(CatalogCache::loadEpisodes(QStringLiteral("E"), QStringLiteral("9"), 86400, loaded));
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[0].id, QString());
        QCOMPARE(loaded[0].season, 0);
        QCOMPARE(loaded[0].episodeNumber, 4);
        QCOMPARE(loaded[0].title, QStringLiteral("T"));
        QCOMPARE(loaded[0].seriesName, QString());
        // 2.5 is not rounded and 4294967296, which is 2^32, does not fit into an int. Both give 0.
        QCOMPARE(loaded[1].season, 0);
        QCOMPARE(loaded[1].episodeNumber, 0);
        QCOMPARE(loaded[1].containerExtension, QStringLiteral("mkv"));
    }

    // One item for each kind of wrong value. The list keeps its length, with null read as a
    // default item, so positions in the file and in the result agree.
    void itemFieldsOfWrongTypes()
    {
        writeRaw(QStringLiteral("W.json"),
            json("{'live':{'categories':[1,'x',{'id':5,'name':'N'}],'items':[null,"
                 "{'type':'1','id':7,'name':['x'],'rating':'5','addedAt':'1700000000123'},"
                 "{'type':1.5,'rating':3,'addedAt':2.5,'iconUrl':'i'},"
                 "{'type':2.0,'addedAt':1e3,'streamUrl':'s'},"
                 "{'type':4294967297,'addedAt':'12x','categoryId':'c'},"
                 "{'type':-1,'addedAt':18446744073709551616,'containerExtension':'ts'}]}}"));
        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(QStringLiteral("W"), QStringLiteral("live"), loaded));
        // The number and the string in the list also count, as categories with empty members.
        QCOMPARE(loaded.categories.size(), 3);
        QCOMPARE(loaded.categories[0].name, QString());
        QCOMPARE(loaded.categories[2].id, QString());
        QCOMPARE(loaded.categories[2].name, QStringLiteral("N"));

        // Starts from six default items and sets only what survives reading; whatever is not set
        // below must have been rejected.
        QList<MediaItem> expected(6);
        // A string of digits is accepted for addedAt, as for savedAt of episodes, but not for type
        // or rating in the same item.
        expected[1].addedAt = 1700000000123;
        expected[2].rating = 3;
        expected[2].iconUrl = QStringLiteral("i");
        expected[3].type = MediaType::Series;
        // 1e3 is written with an exponent but has a whole value, so it is accepted. The 2.5 of the
        // item before is not.
        expected[3].addedAt = 1000;
        expected[3].streamUrl = QStringLiteral("s");
        // The type of this item, 4294967297, is 2^32 + 1. Cut down to 32 bits it would become 1
        // and the item a movie; it must be the default instead.
        expected[4].categoryId = QStringLiteral("c");
        // A type that fits an int is taken over even if no enumerator has that value. The addedAt
        // beside it is 2^64, too large for 64 bits, and falls back to the default.
        expected[5].type = static_cast<MediaType>(-1);
        expected[5].containerExtension = QStringLiteral("ts");
        compareItems(loaded.items, expected);
    }

    void sectionShapes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("categories");
        QTest::addColumn<int>("items");
        QTest::newRow("no categories") << json("{'live':{'items':[{}]}}") << 0 << 1;
        QTest::newRow("no items") << json("{'live':{'categories':[{}]}}") << 1 << 0;
        QTest::newRow("lists of the wrong type") << json("{'live':{'categories':{},'items':'x'}}") << 0 << 0;
        // The key exists, so the load is a hit with empty lists, not a miss.
        QTest::newRow("section not an object") << json("{'live':[1,2]}") << 0 << 0;
        // The second section replaces the first as a whole. Had they been merged, the item of the
        // first would be counted too.
        QTest::newRow("repeated key: the last counts")
            << json("{'live':{'items':[{}]},'live':{'categories':[{},{}]}}") << 2 << 0;
    }

    void sectionShapes()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, categories);
        QFETCH(int, items);
        writeRaw(QStringLiteral("S.json"), file);
        // Starts from a section that is not empty, so the rows expecting no categories also show
        // that a hit replaces what was there.
        CatalogCache::Section loaded = sentinel();
        QVERIFY(CatalogCache::load(QStringLiteral("S"), QStringLiteral("live"), loaded));
        QCOMPARE(loaded.categories.size(), categories);
        QCOMPARE(loaded.items.size(), items);
    }

    // The cache reads its files exactly as Qt's own JSON parser would, leniencies included.
    void readsLikeQJsonDocument_data()
    {
        // The rows name no expected result. The test takes it from QJsonDocument at run time, so
        // it follows the Qt it is run with.
        QTest::addColumn<QByteArray>("file");
        // %1 stands where a row puts its raw bytes. They go in after the quotes are converted, so
        // they may contain apostrophes.
        const QByteArray item = json("{'live':{'items':[{'name':'%1'}]}}");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" + item).replace("%1", "x");
        QTest::newRow("white space around") << QByteArray(" \t\r\n" + item + "\n ").replace("%1", "x");
        QTest::newRow("unknown escape") << QByteArray(item).replace("%1", "\\q\\'\\/");
        QTest::newRow("escaped non-ASCII byte") << QByteArray(item).replace("%1", "\\\xFF");
        // A valid pair followed by a second low half that has no partner.
        QTest::newRow("surrogate escapes") << QByteArray(item).replace("%1", "\\ud83d\\ude00\\udc00");
        QTest::newRow("raw control character") << QByteArray(item).replace("%1", "a\x01\tb");
        // The escapes spell "live" and "name", so member names have to be compared after
        // unescaping, not as raw bytes.
        QTest::newRow("escaped member name") << json("{'l\\u0069ve':{'items':[{'n\\u0061me':'x'}]}}");
        QTest::newRow("raw mark opening a name") << QByteArray("{\"\xEF\xBB\xBFlive\":{}}");
        QTest::newRow("raw mark opening a value") << QByteArray(item).replace("%1", "\xEF\xBB\xBFx");
        // An overlong two-byte form of NUL, which valid UTF-8 does not allow.
        QTest::newRow("invalid UTF-8") << QByteArray(item).replace("%1", "\xC0\x80");
        QTest::newRow("encoded surrogate") << QByteArray(item).replace("%1", "\xED\xA0\x80");
        QTest::newRow("short unicode escape") << QByteArray(item).replace("%1", "\\u12");
        QTest::newRow("numbers .5 and 1.") << json("{'live':{'items':[{'rating':.5,'addedAt':1.}]}}");
        QTest::newRow("number out of range") << json("{'x':1e400,'live':{}}");
        QTest::newRow("number underflowing") << json("{'x':1e-400,'live':{}}");
        QTest::newRow("leading zero") << json("{'x':01,'live':{}}");
        QTest::newRow("trailing comma") << json("{'live':{},}");
        QTest::newRow("garbage after the end") << json("{'live':{}} x");
        // The length is given because the constructor would otherwise stop at the NUL: 11
        // characters of JSON and the NUL make 12.
        QTest::newRow("NUL after the end") << QByteArray("{\"live\":{}}\0", 12);
        QTest::newRow("vertical tab as space") << QByteArray("{\"live\":\v{}}");
        // The outer object and the section are two of the levels, so depth 1024 takes 1022
        // brackets. The two rows below lie on either side of the nesting limit of Qt's parser.
        const auto nested = [](int depth) -> QByteArray {
            return "{\"live\":{\"x\":" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}}";
        };
        QTest::newRow("nested 1024 deep") << nested(1024);
        QTest::newRow("nested 1025 deep") << nested(1025);
    }

    void readsLikeQJsonDocument()
    {
        QFETCH(QByteArray, file);
        writeRaw(QStringLiteral("Q.json"), file);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file, &error);
        // A hit requires both that Qt parses the whole file without an error and that the top
        // object has the section. Damage behind the section therefore makes it a miss as well.
        const bool expected
            = error.error == QJsonParseError::NoError && document.object().contains(QStringLiteral("live"));
        CatalogCache::Section loaded;
        QCOMPARE(CatalogCache::load(QStringLiteral("Q"), QStringLiteral("live"), loaded), expected);
        // Where both sides reject the file there is no content left to compare.
        if (!expected)
            return;
        const QJsonArray items = document["live"]["items"].toArray();
        QCOMPARE(loaded.items.size(), items.size());
        // Members absent from an item read as an empty string or 0 on Qt's side, so the comparison
        // covers defaults too.
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(loaded.items[i].name, items[i]["name"].toString());
            QCOMPARE(loaded.items[i].rating, items[i]["rating"].toDouble());
            QCOMPARE(loaded.items[i].addedAt, items[i]["addedAt"].toInteger());
        }
    }

    void damagedFilesMissAndAreReplacedWhole_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>cache</html>");
        QTest::newRow("array at the top") << json("[{'live':{}}]");
        QTest::newRow("string at the top") << json("'live'");
        QByteArray truncated
            = json("{'movie':{'categories':[{'id':'1','name':'A'}]},'live':{'categories':[{'id':'1','na");
        // The movie section ends before the cut, and the test asks for it too: it must miss
        // together with the broken one.
        QTest::newRow("truncated") << truncated;
        // The live section is closed and only the last brace of the file is missing, the smallest
        // cut there can be.
        QTest::newRow("truncated after the last brace") << json("{'movie':{},'live':{'items':[]}");
    }

    void damagedFilesMissAndAreReplacedWhole()
    {
        QFETCH(QByteArray, file);
        writeRaw(QStringLiteral("D.json"), file);
        CatalogCache::Section loaded = sentinel();
        QList<Episode> episodes { episode(QStringLiteral("untouched"), 0, 0) };
        for (const QString& section : { QStringLiteral("live"), QStringLiteral("movie") })
            QVERIFY(!CatalogCache::load(QStringLiteral("D"), section, loaded));
        QVERIFY(!CatalogCache::loadEpisodes(QStringLiteral("D"), QStringLiteral("1"), 86400, episodes));
        QCOMPARE(loaded.categories.first().id, QStringLiteral("sentinel"));
        QCOMPARE(episodes.first().id, QStringLiteral("untouched"));

        CatalogCache::save(QStringLiteral("D"), QStringLiteral("series"), sampleSection());
        // Only the section just saved remains. Nothing from the damaged file is carried over, not
        // even the parts that were complete.
        QCOMPARE(readDocument(QStringLiteral("D.json")).keys(), QStringList { QStringLiteral("series") });
        QVERIFY(CatalogCache::load(QStringLiteral("D"), QStringLiteral("series"), loaded));
        compareSections(loaded, sampleSection());
    }

    // A cache that opened a FIFO or read a link to /dev/zero to its end would never return, and
    // the window would never appear.
    void nonFilesAreMissesAndStayAsTheyAre_data()
    {
        TestFiles::addNonFileRows(
            { QStringLiteral("fifo"), QStringLiteral("link to a fifo"), QStringLiteral("link to /dev/zero") });
    }

    void nonFilesAreMissesAndStayAsTheyAre()
    {
        QFETCH(QString, kind);
        QFETCH(bool, writable);
        const QString path = cacheFile(QStringLiteral("N.json"));
        QVERIFY(TestFiles::placeNonFile(path, kind));
        // QDir::System is needed for a FIFO to be listed at all.
        const QStringList entries = QDir(cacheDir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        CatalogCache::Section loaded = sentinel();
        QList<Episode> episodes { episode(QStringLiteral("untouched"), 0, 0) };

        QVERIFY(!CatalogCache::load(QStringLiteral("N"), QStringLiteral("live"), loaded));
        QVERIFY(!CatalogCache::loadEpisodes(QStringLiteral("N"), QStringLiteral("1"), 86400, episodes));
        // Saves are tried only on the rows marked writable. They must not put a regular file in
        // place of what is there, so the load afterwards still misses.
        if (writable) {
            CatalogCache::save(QStringLiteral("N"), QStringLiteral("live"), sampleSection());
            CatalogCache::saveEpisodes(QStringLiteral("N"), QStringLiteral("1"), {});
            QVERIFY(!CatalogCache::load(QStringLiteral("N"), QStringLiteral("live"), loaded));
        }

        QCOMPARE(loaded.categories.first().id, QStringLiteral("sentinel"));
        QCOMPARE(episodes.first().id, QStringLiteral("untouched"));
        QVERIFY(TestFiles::holdsNonFile(path, kind));
        // The same listing as before also shows that no temporary file was left behind by the
        // saves.
        QCOMPARE(QDir(cacheDir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), entries);
    }

    void foreignFormattingIsWrittenBackCompact()
    {
        // Valid only by the leniencies of Qt's parser: an unknown escape, numbers without digits
        // on one side of the point, and a raw control character. The save of another section has
        // to carry all of it over.
        writeRaw(QStringLiteral("F.json"),
            "{\n  \"live\" : {\"items\" : [ {\"name\" : \"a\\qb\", \"rating\" : .5} ]},\n"
            "  \"x\" : [1., \"\\u0041\", true, null, {\"\\n\" : \"\x01\"}]\n}\n");
        CatalogCache::save(QStringLiteral("F"), QStringLiteral("movie"), sampleSection());
        const QByteArray raw = readRaw(QStringLiteral("F.json"));
        QVERIFY(!raw.contains('\n'));
        QVERIFY(!raw.contains(": "));
        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(QStringLiteral("F"), QStringLiteral("live"), loaded));
        // For an unknown escape the backslash is dropped and the character kept.
        QCOMPARE(loaded.items.first().name, QStringLiteral("aqb"));
        QCOMPARE(loaded.items.first().rating, 0.5);
        // Compared as parsed values, since the spelling may change: 1. may become 1 and the
        // escaped letter a plain A. Members the cache does not know must survive with their
        // content.
        QCOMPARE(QJsonDocument::fromJson(raw)["x"].toArray(),
            QJsonDocument::fromJson(json("[1, 'A', true, null, {'\\n': '\\u0001'}]")).array());
    }

    // A write that cannot complete (here: the file size limit of the process) leaves the file
    // that was there whole.
    void interruptedWriteKeepsThePreviousFile()
    {
        const QString source = QStringLiteral("Big");
        CatalogCache::save(source, QStringLiteral("live"), sampleSection());
        const QByteArray before = readRaw(QStringLiteral("Big.json"));

        CatalogCache::Section big;
        // At nine members an item, 20000 of them come to megabytes, far over the limit of 64 KiB
        // set below.
        big.items = QList<MediaItem>(20000, sampleSection().items.first());
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error the cache can handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // limit again afterwards.
        limited.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        CatalogCache::save(source, QStringLiteral("movie"), big);
        // Put back before the files are checked: a failed check returns from the test, and the low
        // limit would then hold for all that follows in the process.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(readRaw(QStringLiteral("Big.json")), before);
        // Hidden files are included, so a partly written temporary file would be noticed under a
        // dotted name too.
        QCOMPARE(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Big.json") });
        // The same save goes through once the limit is gone, so it was the limit and not the data
        // that stopped it.
        CatalogCache::save(source, QStringLiteral("movie"), big);
        CatalogCache::Section loaded;
        QVERIFY(CatalogCache::load(source, QStringLiteral("live"), loaded));
        QVERIFY(CatalogCache::load(source, QStringLiteral("movie"), loaded));
        QCOMPARE(loaded.items.size(), 20000);
    }
};

// As the test class is defined in a .cpp, the moc output is included after it.
MIROVO_TEST_CORE_MAIN(TestCatalogCache)
#include "tst_catalogcache.moc"
