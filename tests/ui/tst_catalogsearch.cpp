/*
 * Tests how a media list is filtered and sorted by a search text, in two ways: small lists with
 * hand-written results, and generated lists compared with a slow reference order. Names fall into
 * tiers for a query, where 0 is equal, 1 starts with it, 2 has it at a word start and 3 is the
 * rest. Within a tier the chosen key decides, and after that the catalog order. The reference
 * functions sort positions instead of records, so that stability against the original list can be
 * checked. Random tests use fixed seeds, which makes a failing round repeatable.
 */
#include "catalogentries.h"
#include "recordtext.h"
#include "testmain.h"
#include "ui/catalogsearch.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

using RecordText::namesOf;

// The ordering rules spelled out one by one, with QString and QRegularExpression doing every
// comparison: what the fast paths of the real functions must agree with.
int referenceTier(const QString& name, const QString& query)
{
    // An empty query puts all names in tier 0, so the tiers then have no influence on the order.
    if (query.isEmpty() || name.compare(query, Qt::CaseInsensitive) == 0)
        return 0;
    if (name.startsWith(query, Qt::CaseInsensitive))
        return 1;
    // escape() makes the query literal, and \b asks for a change between word and non-word
    // character in front of it. For "news", "BBC-News" has such a change after the hyphen and gets
    // tier 2, while "BBC_News" has none because the underscore counts as a word character, and
    // gets tier 3.
    const QRegularExpression wordStart(
        QStringLiteral("\\b") + QRegularExpression::escape(query), QRegularExpression::CaseInsensitiveOption);
    // Escaping doesn't guarantee a valid pattern: a query holding half a surrogate pair isn't
    // valid UTF-16 and fails to compile. Such a query can't reach tier 2, so the answer is 3.
    return wordStart.isValid() && wordStart.match(name).hasMatch() ? 2 : 3;
}

// Returns all names, including those that don't contain the query; these sit in tier 3. With
// byName false the order within a tier is catalog order, as applyFilter gives it; with byName true
// it is the order of sortItems with the "name" key.
QStringList referenceOrder(const QStringList& names, const QString& query, bool byName)
{
    // Sorting positions leaves names and tiers in their original order, so both can be indexed by
    // the same number throughout the sort.
    std::vector<int> positions(names.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::vector<int> tiers;
    for (const QString& name : names)
        tiers.push_back(referenceTier(name, query));
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        if (tiers[a] != tiers[b])
            return tiers[a] < tiers[b];
        // When this is false in both directions the names tie, and stable_sort keeps them in
        // catalog order. That is the case for "Apple" and "apple", and for all pairs of one tier
        // when byName is false.
        return byName && names[a].compare(names[b], Qt::CaseInsensitive) < 0;
    });
    QStringList ordered;
    for (int position : positions)
        ordered << names[position];
    return ordered;
}

// Names built from letters that trip up shortcuts: case pairs outside ASCII, letters that fold to
// ASCII (Kelvin sign, long s), final sigma, a surrogate pair with a case partner, a lone
// surrogate, a NUL, word and non-word punctuation; long shared beginnings and case variants.
QString randomName(QRandomGenerator& random, const QStringList& alphabet)
{
    // The second and third beginnings differ in case alone, so two names can agree under folding
    // for 30 characters and be decided by what follows.
    static const QStringList beginnings = { QString(), QStringLiteral("UK: Sky Sports Premier League "),
        QStringLiteral("uk: SKY sports premier league "), QStringLiteral("News ") };
    QString name = beginnings.at(random.bounded(qsizetype(beginnings.size())));
    // The upper bound is exclusive, giving 1 to 8 letters. A name is therefore never empty, which
    // the callers need when they pick a position inside it.
    const int length = random.bounded(1, 9);
    for (int i = 0; i < length; ++i)
        name += alphabet.at(random.bounded(qsizetype(alphabet.size())));
    return name;
}

const QStringList& trickyAlphabet()
{
    // Each entry is appended as a whole, so the two U+104xx letters go in as complete surrogate
    // pairs, while 0xD800 goes in as an unpaired half.
    static const QStringList alphabet = { "a", "A", "b", "B", "k", "K", "s", "S", "n", "e", "w", "1", "_", "-", " ",
        "+", "(", ")", QStringLiteral("é"), QStringLiteral("É"), QStringLiteral("ß"), QStringLiteral("ſ"),
        QString(QChar(0x212A)), QStringLiteral("Σ"), QStringLiteral("σ"), QStringLiteral("ς"),
        QStringLiteral("\U00010400"), QStringLiteral("\U00010428"), QString(QChar(0xD800)), QString(QChar(0)) };
    return alphabet;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with the suffix _data adds,
// and QFETCH reads that row's columns by name. A column's name and type must therefore agree in
// both slots.
class TestCatalogSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filterOrdersByRelevance_data()
    {
        QTest::addColumn<QStringList>("catalog");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        // One name for each tier, listed in the wrong order: "NEWS" is 0, "News 24" is 1, "BBC
        // News" is 2 and "Worldnews" is 3.
        QTest::newRow("equal, prefix, word start, inside") << QStringList { "Worldnews", "BBC News", "News 24",
            "NEWS" } << "news" << QStringList { "NEWS", "News 24", "BBC News", "Worldnews" };
        QTest::newRow("hyphen is a boundary, underscore is not")
            << QStringList { "BBC_News", "BBC-News" } << "news" << QStringList { "BBC-News", "BBC_News" };
        // All three names are tier 2, so an alphabetical tie-break would show up here by moving
        // "Alpha News" to the front.
        QTest::newRow("equal tiers keep catalog order") << QStringList { "Zulu News", "Alpha News",
            "Mike News" } << "news" << QStringList { "Zulu News", "Alpha News", "Mike News" };
        QTest::newRow("names without the query are dropped")
            << QStringList { "Sport 1", "Cinema", "Eurosport" } << "sport" << QStringList { "Sport 1", "Eurosport" };
        // Read as a regular expression, a+b would match "ab" and miss "xa+b". Taken literally it
        // drops "ab" and "a b", and the rest get tiers 1, 2 and 3.
        QTest::newRow("plus is literal") << QStringList { "xa+b", "ab", "a b", "x a+b", "A+B Channel" } << "a+b"
                                         << QStringList { "A+B Channel", "x a+b", "xa+b" };
        // A query that starts with a non-word character needs a word character before it.
        QTest::newRow("parentheses are literal") << QStringList { "Movie (HD)", "Movie HD", "Movie(HD)", "(HD) Sport",
            "(hd)" } << "(hd)" << QStringList { "(hd)", "(HD) Sport", "Movie(HD)", "Movie (HD)" };
        // Case folding works for É, which gives "ÉCLAIR" tier 0 and "Éclair du soir" tier 1. The
        // boundary test counts just ASCII letters, digits and underscore as word characters, so it
        // sees no change between the space and É, and "Le Éclair" is tier 3.
        QTest::newRow("accented initial is no word start")
            << QStringList { QStringLiteral("Le Éclair"), QStringLiteral("Éclair du soir"), QStringLiteral("ÉCLAIR") }
            << QStringLiteral("éclair")
            << QStringList { QStringLiteral("ÉCLAIR"), QStringLiteral("Éclair du soir"), QStringLiteral("Le Éclair") };
        QTest::newRow("non-Latin initial is no word start")
            << QStringList { QStringLiteral("Телеканал Россия"), QStringLiteral("Россия 1") }
            << QStringLiteral("россия")
            << QStringList { QStringLiteral("Россия 1"), QStringLiteral("Телеканал Россия") };
        QTest::newRow("ASCII query over accented names")
            << QStringList { QStringLiteral("Télé News"), QStringLiteral("Ärztenews"), QStringLiteral("News Ü") }
            << "news"
            << QStringList { QStringLiteral("News Ü"), QStringLiteral("Télé News"), QStringLiteral("Ärztenews") };
        // U+212A folds to a plain k, so the second name equals "kids" and gets tier 0, although
        // the two differ in their first code unit.
        QTest::newRow("Kelvin sign folds to k")
            << QStringList { QStringLiteral("Sky \u212Aids"), QStringLiteral("\u212Aids") } << "kids"
            << QStringList { QStringLiteral("\u212Aids"), QStringLiteral("Sky \u212Aids") };
        // The query isn't trimmed: "BBC" and "bbc" lack the space and are dropped.
        QTest::newRow("trailing space is part of the query")
            << QStringList { "BBC", "BBC News", "bbc" } << "bbc " << QStringList { "BBC News" };
        QTest::newRow("empty query keeps catalog order")
            << QStringList { "b", "A", "c" } << QString() << QStringList { "b", "A", "c" };
        QTest::newRow("nothing matches") << QStringList { "BBC", "CNN" } << "zz" << QStringList {};
    }

    void filterOrdersByRelevance()
    {
        QFETCH(QStringList, catalog);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<MediaItem> items = catalogEntries(catalog);
        QCOMPARE(namesOf(applyFilter(items, QString(), query)), expected);
        // Filtering returns a new list; the source list must still hold all names in catalog
        // order.
        QCOMPARE(namesOf(items), catalog);
    }

    void filterKeepsOnlyTheCategory_data()
    {
        QTest::addColumn<QString>("categoryId");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("category, catalog order") << "2" << QString() << QStringList { "Beta", "Delta News" };
        QTest::newRow("category and query") << "2"
                                            << "news" << QStringList { "Delta News" };
        QTest::newRow("all categories") << QString() << "news" << QStringList { "News A", "Delta News" };
        // The list has an entry in category "A". Unlike names, category ids are compared with
        // case, so "a" finds nothing.
        QTest::newRow("ids compare exactly") << "a" << QString() << QStringList {};
        QTest::newRow("unknown category") << "99" << QString() << QStringList {};
    }

    void filterKeepsOnlyTheCategory()
    {
        QFETCH(QString, categoryId);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<MediaItem> items = { catalogEntry("News A", "1"), catalogEntry("Beta", "2"),
            catalogEntry("Gamma", "A"), catalogEntry("Delta News", "2") };
        QCOMPARE(namesOf(applyFilter(items, categoryId, query)), expected);
    }

    void filterCopiesWholeRecords()
    {
        // Each field compared below gets a value of its own here, so that a field left out of the
        // copy shows up as a difference. "CNN" comes first in the source list and is dropped,
        // which means the copy is also taken from a position other than its own.
        MediaItem item = catalogEntry("BBC News", "7", 8.5, 1700000000);
        item.id = "42";
        item.iconUrl = "http://logos.test/bbc.png";
        item.streamUrl = "http://streams.test/42.ts";
        item.containerExtension = "ts";
        item.type = MediaType::Movie;
        const QList<MediaItem> shown = applyFilter({ catalogEntry("CNN"), item }, QString(), "news");
        // A failed QCOMPARE returns from the slot, so first() isn't reached with an empty list.
        QCOMPARE(shown.size(), 1);
        const MediaItem& copy = shown.first();
        QCOMPARE(copy.id, item.id);
        QCOMPARE(copy.categoryId, item.categoryId);
        QCOMPARE(copy.iconUrl, item.iconUrl);
        QCOMPARE(copy.streamUrl, item.streamUrl);
        QCOMPARE(copy.containerExtension, item.containerExtension);
        QCOMPARE(copy.type, item.type);
        QCOMPARE(copy.rating, item.rating);
        QCOMPARE(copy.addedAt, item.addedAt);
    }

    void sortItemsByKey_data()
    {
        QTest::addColumn<QList<MediaItem>>("items");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("name ignores case") << QList<MediaItem> { catalogEntry("Banana"), catalogEntry("apple") }
                                           << QString() << "name" << QStringList { "apple", "Banana" };
        QTest::newRow("name ties keep catalog order") << QList<MediaItem> {
            catalogEntry("cherry"), catalogEntry("Apple"), catalogEntry("apple"), catalogEntry("APPLE")
        } << QString() << "name" << QStringList { "Apple", "apple", "APPLE", "cherry" };
        // The order follows code unit values after folding: é is U+00E9 and comes after z, U+007A.
        // A locale-aware comparison would put "éclair" beside "Eclair".
        QTest::newRow("name compares folded code units, no collation") << QList<MediaItem> {
            catalogEntry(QStringLiteral("éclair")), catalogEntry("Zebra"), catalogEntry("Eclair")
        } << QString() << "name" << QStringList { "Eclair", "Zebra", QStringLiteral("éclair") };
        // The names are equal under folding up to "extr". The one that ends there is a prefix of
        // the others and comes first; then "a" goes before "B" because case is ignored.
        QTest::newRow("name beyond a long common beginning")
            << QList<MediaItem> { catalogEntry("UK: Sky Sports Premier League Extra B"),
                   catalogEntry("uk: sky sports premier league extra a"),
                   catalogEntry("UK: Sky Sports Premier League Extr") }
            << QString() << "name"
            << QStringList { "UK: Sky Sports Premier League Extr", "uk: sky sports premier league extra a",
                   "UK: Sky Sports Premier League Extra B" };
        QTest::newRow("shorter name first") << QList<MediaItem> { catalogEntry("Sky Sports"), catalogEntry("Sky") }
                                            << QString() << "name" << QStringList { "Sky", "Sky Sports" };
        // By name alone "Alpha News" would lead. The tiers 0, 1, 2 and 3 override that.
        QTest::newRow("tier before name") << QList<MediaItem> { catalogEntry("Alpha News"), catalogEntry("news"),
            catalogEntry("Newsroom"), catalogEntry("Xnews") }
                                          << "news"
                                          << "name" << QStringList { "news", "Newsroom", "Alpha News", "Xnews" };
        // A date of 0 stands for unknown and sorts last simply as the smallest value here. "b" and
        // "d" share 500 and keep their catalog order, as do "a" and "e" with 0.
        QTest::newRow("added: newest first, unknown dates last, ties in catalog order")
            << QList<MediaItem> { catalogEntry("a", {}, 0, 0), catalogEntry("b", {}, 0, 500),
                   catalogEntry("c", {}, 0, 900), catalogEntry("d", {}, 0, 500), catalogEntry("e", {}, 0, 0) }
            << QString() << "added" << QStringList { "c", "b", "d", "a", "e" };
        // "Sportsday" starts with the query and beats "Euro Sport", a tier 2 name, despite a
        // rating of 1.0 against 9.0.
        QTest::newRow("rating: tier first")
            << QList<MediaItem> { catalogEntry("Euro Sport", {}, 9.0), catalogEntry("Sportsday", {}, 1.0) } << "sport"
            << "rating" << QStringList { "Sportsday", "Euro Sport" };
        QTest::newRow("rating: highest first, ties in catalog order") << QList<MediaItem> { catalogEntry("a", {}, 5.5),
            catalogEntry("b", {}, 7.0), catalogEntry("c", {}, 5.5),
            catalogEntry("d", {}, 0.0) } << QString() << "rating" << QStringList { "b", "a", "c", "d" };
        // Keys are matched with case, so "Added" isn't "added". Sorting by date or by rating would
        // put "b" first; the expected order shows the fallback to names.
        QTest::newRow("unknown key sorts by name")
            << QList<MediaItem> { catalogEntry("b", {}, 9.0, 9), catalogEntry("a", {}, 1.0, 1) } << QString() << "Added"
            << QStringList { "a", "b" };
        QTest::newRow("empty key sorts by name") << QList<MediaItem> { catalogEntry("b"), catalogEntry("a") }
                                                 << QString() << QString() << QStringList { "a", "b" };
    }

    void sortItemsByKey()
    {
        QFETCH(QList<MediaItem>, items);
        QFETCH(QString, query);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        sortItems(items, query, key);
        QCOMPARE(namesOf(items), expected);
    }

    // The callback gets two positions in the unsorted list and the tiers indexed by those
    // positions. "News 1" at 1 and "News 2" at 3 are both tier 1, and a > b puts position 3 first.
    // Reversing positions without tiers would place "BBC News", at 2, between them.
    void tieBreakSeesPositionsAndTiersOfTheListBeforeSorting()
    {
        QList<MediaItem> items = catalogEntries({ "Xnews", "News 1", "BBC News", "News 2", "news" });
        QList<int> seenTiers;
        // Reverse catalog order within a tier.
        sortByRelevance(items, "news", [&seenTiers](int a, int b, const QList<int>& tiers) {
            seenTiers = tiers;
            return a > b;
        });
        QCOMPARE(namesOf(items), (QStringList { "news", "News 2", "News 1", "BBC News", "Xnews" }));
        QCOMPARE(seenTiers, (QList<int> { 3, 1, 2, 1, 0 }));
    }

    void emptyQueryLeavesOrderToTheTieBreak()
    {
        QList<MediaItem> items = catalogEntries({ "c", "a", "b" });
        sortByRelevance(items, QString(), [&items](int a, int b, const QList<int>& tiers) {
            // The callback reads items while they are being sorted, so the records must stay in
            // place until all comparisons are done. If a tier weren't 0, this would return false
            // for its pairs and the list wouldn't come out as a, b, c.
            return tiers[a] == 0 && tiers[b] == 0 && items[a].name < items[b].name;
        });
        QCOMPARE(namesOf(items), (QStringList { "a", "b", "c" }));
    }

    // Many generated names and queries against the rules applied literally; catches any shortcut
    // that drifts from QString's case folding or from the word-boundary expression.
    void agreesWithTheLiteralRules()
    {
        QRandomGenerator random(20240611);
        const QStringList& alphabet = trickyAlphabet();
        for (int round = 0; round < 300; ++round) {
            QStringList names;
            for (int i = 0; i < 40; ++i)
                names << randomName(random, alphabet);
            QString query = randomName(random, alphabet);
            // Takes 1 to 3 code units out of a generated name, fewer at its end. The cut goes by
            // code units, so it can split a surrogate pair and leave a query with half of it.
            query = query.mid(random.bounded(qsizetype(query.size())), random.bounded(1, 4));

            // The reference order keeps names without the query, while applyFilter drops them.
            // Removing them afterwards doesn't disturb the order of the others.
            QStringList expectedFilter;
            for (const QString& name : referenceOrder(names, query, false)) {
                if (name.contains(query, Qt::CaseInsensitive))
                    expectedFilter << name;
            }
            QCOMPARE(namesOf(applyFilter(catalogEntries(names), QString(), query)), expectedFilter);

            QList<MediaItem> sorted = catalogEntries(names);
            sortItems(sorted, query, "name");
            QCOMPARE(namesOf(sorted), referenceOrder(names, query, true));
        }
    }

    // Sections large enough for the radix passes, with long shared beginnings and names that end
    // in NULs, against the rules applied literally.
    void largeSectionsAgreeWithTheLiteralRules()
    {
        QRandomGenerator random(20240612);
        const QStringList& alphabet = trickyAlphabet();
        for (int round = 0; round < 4; ++round) {
            QStringList names;
            for (int i = 0; i < 3000; ++i) {
                QString name = randomName(random, alphabet);
                // About one name in eight gets one or two NULs at its end. Two names may then
                // differ in nothing but the number of NULs, and the shorter must come first, so a
                // missing code unit can't be treated as equal to NUL.
                if (random.bounded(8) == 0)
                    name += QString(random.bounded(1, 3), QChar(0));
                names << name;
            }
            // Round 0 has no query, which leaves all 3000 names in a single tier. The later rounds
            // take one code unit from a name, or nothing if the name has one unit and the start is
            // 1.
            const QString query = round == 0 ? QString() : names.at(round * 17).mid(random.bounded(2), 1);
            QList<MediaItem> sorted = catalogEntries(names);
            sortItems(sorted, query, "name");
            QCOMPARE(namesOf(sorted), referenceOrder(names, query, true));
        }
    }

    // "added" and "rating" against a stable comparison sort of `>`, over negative and extreme
    // values, both zeros of a double, infinities and, in the last column, NaN.
    void keyOrdersAgreeWithComparisonSort_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withNaN");
        QTest::newRow("added") << "added" << false;
        QTest::newRow("rating") << "rating" << false;
        QTest::newRow("rating with NaN") << "rating" << true;
    }

    void keyOrdersAgreeWithComparisonSort()
    {
        QFETCH(QString, key);
        QFETCH(bool, withNaN);
        // -0.0 and 0.0 are equal under `>`, so they must tie and stay in catalog order, although
        // their bit patterns differ. The values of size 1e-300 lie next to zero but mustn't tie
        // with it.
        const QList<double> ratings = { -0.0, 0.0, 7.5, -3.25, 10.0, qInf(), -qInf(), 1e-300, -1e-300, 7.5 };
        // The smallest qint64 has no positive counterpart, so a newest-first order can't be had by
        // negating the dates.
        const QList<qint64> dates = { 0, -1, 1, 1700000000, -1700000000, std::numeric_limits<qint64>::min(),
            std::numeric_limits<qint64>::max(), 1700000000 };
        QRandomGenerator random(20240613);
        QList<MediaItem> items;
        for (int i = 0; i < 2000; ++i) {
            double rating = ratings.at(random.bounded(qsizetype(ratings.size())));
            if (withNaN && random.bounded(50) == 0)
                rating = qQNaN();
            items.append(catalogEntry(
                QStringLiteral("n%1").arg(i), QString(), rating, dates.at(random.bounded(qsizetype(dates.size())))));
        }
        // The names are "n0" to "n1999". No "1" in them stands at the start or after a non-word
        // character, so all get tier 3, and the order rests on the key and on catalog order.
        const QString query = QStringLiteral("1");
        std::vector<int> positions(items.size());
        std::iota(positions.begin(), positions.end(), 0);
        std::vector<int> tiers;
        for (const MediaItem& item : items)
            tiers.push_back(referenceTier(item.name, query));
        std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
            if (tiers[a] != tiers[b])
                return tiers[a] < tiers[b];
            return key == "added" ? items[a].addedAt > items[b].addedAt : items[a].rating > items[b].rating;
        });
        // The expected names must be collected before sortItems() runs: positions refer to the
        // unsorted list, and sortItems() reorders items in place.
        QStringList expected;
        for (int position : positions)
            expected << items[position].name;
        sortItems(items, query, key);
        QCOMPARE(namesOf(items), expected);
    }

    void metacharacterQueriesNeverFail_data()
    {
        QTest::addColumn<QString>("query");
        // The query also serves as the row's name, so a failure report shows which one it was.
        for (const char* query : { "\\", "[", "(", "*", "?", "^", "$", ".", "|", "{2}", "\\b" })
            QTest::newRow(query) << QString::fromLatin1(query);
    }

    void metacharacterQueriesNeverFail()
    {
        QFETCH(QString, query);
        // The query after a space is tier 3, the query alone is tier 0, so the result reverses
        // their catalog order. Used as patterns, "." or "^" would also let "plain name" through,
        // and "[" or "(" wouldn't compile.
        const QString literal = QStringLiteral("x ") + query + QStringLiteral(" y");
        const QList<MediaItem> items = catalogEntries({ "plain name", literal, query });
        QCOMPARE(namesOf(applyFilter(items, QString(), query)), (QStringList { query, literal }));
    }
};

// The .moc file is included at the end because the Q_OBJECT class is defined in this source file
// instead of a header, and the generated code needs its full definition.
MIROVO_TEST_CORE_MAIN(TestCatalogSearch)
#include "tst_catalogsearch.moc"
