/*
 * Holds the global search to the results of applyFilter, the filter the tabs use: the same entries
 * go through both, and each side is written as lines of source, section and names for comparison.
 * Further tests build the index from catalog caches on disk and pass the previous index along from
 * step to step. The last one runs the search in the background through GlobalSearchRunner and
 * counts its answers.
 */
#include "providers/catalogcache.h"
#include "recordtext.h"
#include "sourcetesting.h"
#include "testmain.h"
#include "ui/catalogsearch.h"
#include "ui/globalsearch.h"
#include "ui/globalsearchrunner.h"

#include <QSignalSpy>

namespace {

using RecordText::namesOf;

// Ids follow the position, so the fourth name gets 1003. They start again for each list, so
// entries of different sections share ids and only source and section tell them apart.
QList<MediaItem> entriesNamed(const QStringList& names, MediaType type = MediaType::Live)
{
    QList<MediaItem> items;
    for (qsizetype i = 0; i < names.size(); ++i) {
        MediaItem item;
        item.type = type;
        item.id = QString::number(1000 + i);
        item.name = names[i];
        items.append(item);
    }
    return items;
}

// Names that take every path of the rules: ASCII and not, case folding that changes the length
// in UTF-8 or turns a letter outside ASCII into one inside it, letters beyond the first plane,
// word boundaries, empty names, and neighbours whose ends together would spell a query.
const QStringList channelNames {
    QStringLiteral("BBC One"),
    QStringLiteral("bbc one"),
    QStringLiteral("BBC News HD"),
    QStringLiteral("UK: Sky News"),
    QStringLiteral("SkyNews"),
    QStringLiteral("news_24"),
    QStringLiteral(""),
    QStringLiteral("Canal+ Sport"),
    QStringLiteral("Canal+"),
    QStringLiteral("Ärzte TV"),
    QStringLiteral("ÄRZTE"),
    QStringLiteral("Straße 1"),
    QStringLiteral("Россия 24"),
    QStringLiteral("РОССИЯ"),
    QStringLiteral("\u212A-Channel"), // Kelvin sign, folds to "k"
    QStringLiteral("Mi\u017Fs"), // long s, folds to "s"
    QStringLiteral("ΣΟΦΙΑ ς"),
    QStringLiteral("\U00010400\U00010401 Deseret"),
    QStringLiteral("\U00010428 lower"),
    QStringLiteral("Sports (backup)"),
    QStringLiteral("ab"),
    QStringLiteral("cd"),
};

// The position of a name matters here: "Sky High" stands at index 4 and so gets id 1004.
const QStringList filmNames {
    QStringLiteral("The News Room"),
    QStringLiteral("news"),
    QStringLiteral("Newsreel (1950)"),
    QStringLiteral("Ärztin"),
    QStringLiteral("Sky High"),
};

// Two sources, one with one section and one with two, as the index holds them.
QList<std::pair<GlobalSearchSectionPtr, QList<MediaItem>>> sampleSections()
{
    // The item lists are kept beside the sections so that the expected side can filter the very
    // same entries. The live section repeats six of the channel names, from "BBC News HD" to
    // "Canal+ Sport", so one query can match in two sources and the groups must stay apart.
    const QList<MediaItem> channels = entriesNamed(channelNames);
    const QList<MediaItem> films = entriesNamed(filmNames, MediaType::Movie);
    const QList<MediaItem> live = entriesNamed(QStringList { channelNames.mid(2, 6) });
    return {
        { std::make_shared<const GlobalSearchSection>(QStringLiteral("Playlist"), QStringLiteral("channel"), channels),
            channels },
        { std::make_shared<const GlobalSearchSection>(QStringLiteral("Account"), QStringLiteral("live"), live), live },
        { std::make_shared<const GlobalSearchSection>(QStringLiteral("Account"), QStringLiteral("movie"), films),
            films },
    };
}

// Reads the names through entry(), the same way a caller gets at a result, in the order of the
// rows.
QStringList groupNames(const GlobalSearchGroup& group)
{
    QStringList names;
    for (qsizetype row = 0; row < qsizetype(group.entries.size()); ++row)
        names << group.entry(row).name;
    return names;
}

// Each section's matches as its tab would list them, one line per section with any.
QStringList expectedGroups(
    const QList<std::pair<GlobalSearchSectionPtr, QList<MediaItem>>>& sections, const QString& query)
{
    QStringList lines;
    for (const auto& [section, items] : sections) {
        const QStringList names = namesOf(applyFilter(items, QString(), query));
        if (!names.isEmpty())
            lines << section->sourceName() + QLatin1Char('/') + section->sectionKey() + QLatin1String(": ")
                    + names.join(QLatin1String(" | "));
    }
    return lines;
}

// Must write its lines exactly as expectedGroups does. Unlike there, a group without entries is
// not skipped: it would give a line ending after the colon and fail the comparison.
QStringList foundGroups(const GlobalSearchResults& results)
{
    QStringList lines;
    for (const GlobalSearchGroup& group : results.groups)
        lines << group.section->sourceName() + QLatin1Char('/') + group.section->sectionKey() + QLatin1String(": ")
                + groupNames(group).join(QLatin1String(" | "));
    return lines;
}

// Drops the item lists and keeps the order of the sections, which decides the order of the groups.
GlobalSearchIndex indexOf(const QList<std::pair<GlobalSearchSectionPtr, QList<MediaItem>>>& sections)
{
    QList<GlobalSearchSectionPtr> parts;
    for (const auto& section : sections)
        parts << section.first;
    return GlobalSearchIndex(parts);
}

// Names of a big section, many sharing letters, so that most queries match in every piece.
QList<MediaItem> generatedEntries(int count)
{
    static const QStringList words { "Sky", "News", "Sport", "Ärzte", "Kino", "Россия", "One", "Canal+", "HD" };
    QStringList names;
    // A fixed seed and unsigned arithmetic that wraps around give the same names on each run. The
    // two words come from different bits of the seed: the first step yields 1025555898, whose
    // shifted values both leave 6 when divided by 9, so the first name is "One One 0".
    quint32 seed = 7;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        names << words[(seed >> 8) % words.size()] + QLatin1Char(' ') + words[(seed >> 16) % words.size()]
                + QLatin1Char(' ') + QString::number(i % 97);
    }
    return entriesNamed(names);
}

} // namespace

// The expected names are mostly computed with applyFilter rather than written out, so a change to
// the filter's rules has to reach the index as well.
class TestGlobalSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so that caches saved by one test do not
    // turn up in the next.
    void init() { TestEnv::wipe(); }

    // Each row is a query aimed at certain of the sample names. What it should find is not stated
    // here but comes from applyFilter.
    void findsWhatTheTabsFindInTheirOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("word start against prefix and inside") << "news";
        QTest::newRow("letter case of the query") << "NEWS";
        QTest::newRow("equal names before prefixes") << "bbc one";
        QTest::newRow("a query starting with punctuation") << "+";
        // Read as a regular expression, the brackets would form a group and vanish from the match.
        QTest::newRow("brackets taken literally") << "(backup)";
        QTest::newRow("umlaut in either case") << "ärzte";
        QTest::newRow("sharp s") << "straße";
        QTest::newRow("Cyrillic in upper case") << "россия";
        // The name starts with the Kelvin sign, which folds to a plain k. A search that compared
        // bytes without folding would miss it.
        QTest::newRow("letter outside ASCII folding into it") << "k-ch";
        QTest::newRow("long s") << "mis";
        QTest::newRow("final sigma") << "σ";
        // This letter's small form is U+10428, which starts another of the names, so the query
        // concerns both.
        QTest::newRow("beyond the first plane") << QString::fromUcs4(U"\U00010400");
        // "ab" and "cd" stand next to each other, and "bc" appears only where they meet. Neither
        // may be found, while the BBC names really contain it.
        QTest::newRow("across two neighbouring names") << "bc";
        // Both sides must give an empty list, not groups without entries.
        QTest::newRow("found nowhere") << "zzz";
        QTest::newRow("one letter") << "s";
    }

    // Checks the names, their order within a group and the order of the groups in a single
    // comparison.
    void findsWhatTheTabsFindInTheirOrder()
    {
        QFETCH(QString, query);
        const auto sections = sampleSections();
        QCOMPARE(foundGroups(indexOf(sections).search(query)), expectedGroups(sections, query));
    }

    // Sections larger than one piece of work are searched in pieces side by side.
    void aBigSectionKeepsItsOrderAcrossPieces_data()
    {
        QTest::addColumn<QString>("query");
        // The generated names are two words and a number separated by spaces, so a blank occurs in
        // each of them and the whole section has to come back.
        QTest::newRow("every name") << " ";
        QTest::newRow("many, all tiers") << "sky";
        QTest::newRow("outside ASCII") << "ÄRZTE k";
        // The number runs from 0 to 96, so this fits "Canal+ One" followed by 9 or by 90 to 96.
        QTest::newRow("a rare one") << "canal+ one 9";
    }

    // Matches from different pieces must end up in one group, sorted as if the section had been
    // searched in one go.
    void aBigSectionKeepsItsOrderAcrossPieces()
    {
        QFETCH(QString, query);
        const QList<MediaItem> items = generatedEntries(70000);
        const QList<std::pair<GlobalSearchSectionPtr, QList<MediaItem>>> sections {
            { std::make_shared<const GlobalSearchSection>(QStringLiteral("Big"), QStringLiteral("channel"), items),
                items }
        };
        const GlobalSearchResults results = indexOf(sections).search(query);
        QCOMPARE(results.groups.size(), 1);
        QCOMPARE(groupNames(results.groups.first()), namesOf(applyFilter(items, QString(), query)));
    }

    // The query fits only the film section, so exactly one group is expected. The size is checked
    // before first() is called, because a failed comparison ends the test there.
    void anEntryIsFoundAgainByIdNameAndPosition()
    {
        const auto sections = sampleSections();
        const GlobalSearchResults results = indexOf(sections).search(QStringLiteral("sky high"));
        QCOMPARE(results.groups.size(), 1);
        const GlobalSearchEntry entry = results.groups.first().entry(0);
        QCOMPARE(entry.sourceName, QStringLiteral("Account"));
        QCOMPARE(entry.sectionKey, QStringLiteral("movie"));
        QCOMPARE(entry.name, QStringLiteral("Sky High"));
        // Position is the index in the section's full list, 4 here, not the row among the matches,
        // which is 0. The id then follows as 1004.
        QCOMPARE(entry.position, filmNames.indexOf(QStringLiteral("Sky High")));
        QCOMPARE(entry.id, QString::number(1000 + entry.position));
        // An empty query finds nothing at all, rather than every entry.
        QVERIFY(indexOf(sections).search(QString()).groups.isEmpty());
    }

    // The index is read from the catalog caches of the stored sources, in their order, and
    // follows a changed or vanished cache and a source that is no longer stored.
    void theIndexFollowsTheCaches()
    {
        const SourceConfig playlist = SourceTesting::playlistSource(QStringLiteral("Lists"), QStringLiteral("x.m3u"));
        const SourceConfig account
            = SourceTesting::accountSource(QStringLiteral("Panel"), QUrl(QStringLiteral("http://127.0.0.1:1")));
        // "Arte" does not contain the query, so its absence below shows that the names are
        // filtered and not just listed.
        CatalogCache::save(playlist.name, QStringLiteral("channel"), { {}, entriesNamed({ "Sky One", "Arte" }) });
        CatalogCache::save(account.name, QStringLiteral("live"), { {}, entriesNamed({ "Sky Two" }) });
        CatalogCache::save(account.name, QStringLiteral("series"), { {}, entriesNamed({ "Skyfall" }) });
        // A section the source's kind does not have is not searched.
        CatalogCache::save(playlist.name, QStringLiteral("movie"), { {}, entriesNamed({ "Sky Film" }) });

        const QString sky = QStringLiteral("sky");
        // The account is passed first, so its sections lead although the playlist was saved before
        // it. The second argument is the previous index, empty on this first build.
        GlobalSearchIndex index = GlobalSearchIndex::fromCaches({ account, playlist }, GlobalSearchIndex());
        QCOMPARE(foundGroups(index.search(sky)),
            (QStringList { "Panel/live: Sky Two", "Panel/series: Skyfall", "Lists/channel: Sky One" }));

        // Only the live section is rewritten. The new name has to appear while the series section
        // of the same source stays.
        CatalogCache::save(account.name, QStringLiteral("live"), { {}, entriesNamed({ "Sky Three", "Sky Two" }) });
        index = GlobalSearchIndex::fromCaches({ account, playlist }, index);
        QCOMPARE(foundGroups(index.search(sky)),
            (QStringList { "Panel/live: Sky Three | Sky Two", "Panel/series: Skyfall", "Lists/channel: Sky One" }));

        // The playlist is still in the list of sources below, so the missing file alone must make
        // its section go.
        QVERIFY(QFile::remove(CatalogCache::filePath(playlist.name)));
        index = GlobalSearchIndex::fromCaches({ account, playlist }, index);
        QCOMPARE(foundGroups(index.search(sky)),
            (QStringList { "Panel/live: Sky Three | Sky Two", "Panel/series: Skyfall" }));

        // The account's cache still exists, but the account is no longer passed, so its entries
        // must go. The playlist has no cache left, which leaves nothing to find.
        index = GlobalSearchIndex::fromCaches({ playlist }, index);
        QVERIFY(index.search(sky).groups.isEmpty());
    }

    // The source whose sections the window holds is taken from memory while its cache exists;
    // the others are read as before.
    void aSourceHeldInMemoryIsNotReadAgain()
    {
        // Cache and memory hold different names for the same section, "Sky Cached" and "Sky
        // Shown", so the result tells which of them was used.
        const SourceConfig held = SourceTesting::playlistSource(QStringLiteral("Held"), QStringLiteral("h.m3u"));
        const SourceConfig other = SourceTesting::playlistSource(QStringLiteral("Other"), QStringLiteral("o.m3u"));
        CatalogCache::save(held.name, QStringLiteral("channel"), { {}, entriesNamed({ "Sky Cached" }) });
        CatalogCache::save(other.name, QStringLiteral("channel"), { {}, entriesNamed({ "Sky Other" }) });
        const GlobalSearchIndex::HeldSections inMemory { held.name,
            { { QStringLiteral("channel"), entriesNamed({ "Sky Shown", "Arte" }) } } };

        const QString sky = QStringLiteral("sky");
        GlobalSearchIndex index = GlobalSearchIndex::fromCaches({ held, other }, GlobalSearchIndex(), inMemory);
        QCOMPARE(
            foundGroups(index.search(sky)), (QStringList { "Held/channel: Sky Shown", "Other/channel: Sky Other" }));

        // The entries in memory are passed again, yet without a cache file they must not be
        // searched.
        QVERIFY(QFile::remove(CatalogCache::filePath(held.name)));
        index = GlobalSearchIndex::fromCaches({ held, other }, index, inMemory);
        QCOMPARE(foundGroups(index.search(sky)), (QStringList { "Other/channel: Sky Other" }));
    }

    // Queries asked for while one runs: only the newest is answered, and once.
    void theNewestQueryWins()
    {
        // A large section keeps the first query busy while the others are asked for.
        CatalogCache::save(QStringLiteral("Big"), QStringLiteral("channel"), { {}, generatedEntries(50000) });
        QObject owner;
        auto* runner = new GlobalSearchRunner(&owner);
        // Both spies are connected before the rebuild starts, so no early signal is lost.
        QSignalSpy rebuilt(runner, &GlobalSearchRunner::indexRebuilt);
        QSignalSpy answered(runner, &GlobalSearchRunner::resultsReady);
        runner->rebuild({ SourceTesting::playlistSource(QStringLiteral("Big"), QStringLiteral("big.m3u")) });
        QVERIFY(rebuilt.wait(20000));
        // Building the index must not give an answer by itself.
        QCOMPARE(answered.count(), 0);

        // Asked for in one go, without returning to the event loop in between, so the later
        // queries arrive before any answer could be handled here.
        for (const QString& query : { QStringLiteral("s"), QStringLiteral("sk"), QStringLiteral("sky") })
            runner->search(query);
        QVERIFY(answered.wait(20000));
        // Leaves time for a late answer to "s" or "sk", which would raise the count above 1.
        QTest::qWait(200);
        QCOMPARE(answered.count(), 1);
        const auto results = answered.first().first().value<GlobalSearchResults>();
        QCOMPARE(results.query, QStringLiteral("sky"));
        QCOMPARE(results.groups.size(), 1);

        // An empty field answers at once, and a query still running is never shown after it.
        runner->search(QStringLiteral("one"));
        // The count is read without running the event loop first, so the signal for an empty query
        // has to be sent from within the call: one answer from before plus this one makes 2.
        runner->search(QString());
        QCOMPARE(answered.count(), 2);
        // Time for the search for "one" to finish. If its answer were still passed on, the count
        // would be 3 and old results would replace the emptied list.
        QTest::qWait(300);
        QCOMPARE(answered.count(), 2);
        QVERIFY(answered.last().first().value<GlobalSearchResults>().groups.isEmpty());
    }
};

MIROVO_TEST_CORE_MAIN(TestGlobalSearch)
#include "tst_globalsearch.moc"
