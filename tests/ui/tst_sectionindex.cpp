/*
 * Checks SectionIndex and SectionSearch against applyFilter and sortItems, whose results count as
 * the right answer. Reference runs those two over the same entries and turns the results into
 * positions, and each test puts one question to both sides and compares the vectors, order
 * included. SectionIndex takes each question on its own, while one SectionSearch is led through a
 * row of queries, so anything it carries from one to the next is tested too. Hand-picked names
 * cover the awkward cases, and SectionMaker builds large random sections from a seed that can be
 * repeated.
 */
#include "catalogentries.h"
#include "testmain.h"
#include "ui/catalogsearch.h"
#include "ui/sectionindex.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Randomised sections take a new seed on every run; MIROVO_TEST_SEED repeats one.
quint32 testSeed()
{
    // Fixed at the first call, so the random sections and the failure messages of one run share
    // the same seed.
    static const quint32 seed = qEnvironmentVariableIsSet("MIROVO_TEST_SEED")
        ? quint32(qEnvironmentVariableIntValue("MIROVO_TEST_SEED"))
        : QRandomGenerator::system()->generate();
    return seed;
}

// What the reference functions show of a section, as positions: each entry's id is its position.
class Reference {
public:
    // An id travels with its entry through filtering and sorting, which lets the position be read
    // back afterwards. For the names b and a, sorting by name gives the ids 1 and 0, and so the
    // positions {1, 0}. The list is taken by value, so the caller's entries keep their own ids.
    explicit Reference(QList<MediaItem> section)
        : items(std::move(section))
    {
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i].id = QString::number(i);
    }

    std::vector<int> filter(const QString& categoryId, const QString& query) const
    {
        return positionsOf(applyFilter(items, categoryId, query));
    }

    std::vector<int> filterSorted(const QString& categoryId, const QString& query, const QString& sortKey) const
    {
        // A copy is sorted, so the section itself keeps the order that its ids stand for. The
        // query goes to the sorting as well, since the order may depend on it and not just on the
        // key.
        QList<MediaItem> shown = applyFilter(items, categoryId, query);
        sortItems(shown, query, sortKey);
        return positionsOf(shown);
    }

    const QList<MediaItem>& section() const { return items; }

private:
    static std::vector<int> positionsOf(const QList<MediaItem>& shown)
    {
        std::vector<int> positions;
        for (const MediaItem& item : shown)
            positions.push_back(item.id.toInt());
        return positions;
    }

    QList<MediaItem> items;
};

QString shownEntry(const QList<MediaItem>& items, const std::vector<int>& positions, std::size_t at)
{
    // The place asked for can lie one past the end, when one list is the beginning of the other.
    if (at >= positions.size())
        return QStringLiteral("(none)");
    const MediaItem& item = items[positions[at]];
    return QStringLiteral("%1 \"%2\" category \"%3\" rating %4 added %5")
        .arg(positions[at])
        .arg(item.name, item.categoryId)
        .arg(item.rating)
        .arg(item.addedAt);
}

// Empty when the lists agree; otherwise where they part, with the seed that made the section.
QString mismatch(const std::vector<int>& actual, const std::vector<int>& expected, const QList<MediaItem>& items,
    const QString& what)
{
    if (actual == expected)
        return QString();
    // Walks to the first difference. For {1, 4} against {1, 4, 6} it stops at 2, where the actual
    // side reads "(none)" and the expected side describes entry 6.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return QStringLiteral("%1 (seed %2): %3 positions, expected %4; at %5: %6, expected %7")
        .arg(what)
        .arg(testSeed())
        .arg(actual.size())
        .arg(expected.size())
        .arg(at)
        .arg(shownEntry(items, actual, at), shownEntry(items, expected, at));
}

QString describeCall(const QString& categoryId, const QString& query, const QString& sortKey = QString())
{
    QString query16;
    for (const QChar c : query)
        query16 += c.unicode() < 0x80 && c.isPrint() ? QString(c)
                                                     : QStringLiteral("\\u") + QString::number(c.unicode(), 16);
    // A null sort key, the default, marks an unsorted call and leaves the last part out.
    return QStringLiteral("category \"%1\" query \"%2\"%3")
        .arg(categoryId, query16, sortKey.isNull() ? QString() : QStringLiteral(" by ") + sortKey);
}

const QStringList sortKeys = { QStringLiteral("name"), QStringLiteral("added"), QStringLiteral("rating") };

// Words that trip up shortcuts: letter case in and beyond ASCII, letters that fold into ASCII
// (Kelvin sign, long s), dotted and dotless i, sharp s, final sigma, combining marks, surrogate
// pairs with and without a case partner, lone surrogates, NUL, word and non-word punctuation and
// the expression's metacharacters.
const QStringList& words()
{
    // The composed é and e with a combining accent are different sequences of units that look
    // alike, as do the Kelvin sign and K. That is why some words are written as escapes: retyping
    // them as plain letters would lose the case they stand for.
    static const QStringList all = { "News", "NEWS", "news", "Sport", "SPORTS", "sky", "Sky", "BBC", "bbc", "HD", "FHD",
        "4K", "UK:", "|FR|", "[DE]", "(backup)", "Kids", "a_b", "_", "-", "+", "*", "\\", "?", ".", "1", "24", "007",
        "x", "s", "k", "st", "Stream", QStringLiteral("Télé"), QStringLiteral("TÉLÉ"), QStringLiteral("Ärzte"),
        QStringLiteral("straße"), QStringLiteral("STRASSE"), QStringLiteral("ẞ"), QStringLiteral("Ωmega"),
        QStringLiteral("Σίγμας"), QStringLiteral("σ"), QStringLiteral("Россия"), QStringLiteral("РОССИЯ"),
        QStringLiteral("İstanbul"), QStringLiteral("ıi"), QStringLiteral("ſport"), QStringLiteral("\u212Aids"),
        QStringLiteral("\u212B"), QStringLiteral("e\u0301cole"), QStringLiteral("école"), QStringLiteral("µ"),
        QStringLiteral("ǅ"), QStringLiteral("ﬁ"), QStringLiteral("日本"), QStringLiteral("😀"),
        QStringLiteral("\U00010400"), QStringLiteral("\U00010428"), QString(QChar(0xD800)), QString(QChar(0xDC00)),
        QString(QChar(0)) };
    return all;
}

// Comparing ids by prefix or without regard to case would be noticed here: 1 stands beside 10, and
// a beside A.
const QStringList categoryIds = { QString(), "1", "2", "3", "10", "a", "A", QStringLiteral("Ü") };

// Each random choice comes from the one generator, so the same seed and the same order of calls
// give the same data. Adding, removing or moving a draw changes everything drawn after it.
class SectionMaker {
public:
    explicit SectionMaker(quint32 seed)
        : random(seed)
    {
    }

    QList<MediaItem> section(int count, bool withNaN)
    {
        // Values repeat here and among the dates, so many entries tie and the order among equals
        // is tested as well. The infinities and the negative zero are the edges of a comparison of
        // ratings.
        static const QList<double> ratings = { 0.0, -0.0, 5.5, 7.0, 7.0, 10.0, 2.25, qInf(), -qInf() };
        static const QList<qint64> dates = { 0, 0, 1700000000, 1700000000, -5, std::numeric_limits<qint64>::max() };
        QList<MediaItem> items;
        for (int i = 0; i < count; ++i) {
            // After the first entry, about one name in 20 is an earlier name in other case. The
            // check for an empty list comes first, so pick() is not reached before there is
            // something to pick from.
            const QString name = items.isEmpty() || bounded(20) != 0 ? freshName() : caseVariant(pick(items).name);
            double rating = ratings.at(bounded(ratings.size()));
            if (withNaN && bounded(100) == 0)
                rating = qQNaN();
            // Half the dates come from the table and the rest from a range of 1000 values. In a
            // section of 40,000 that is about 20 entries to each value, so ties are common there
            // too.
            const qint64 added = bounded(2) == 0 ? dates.at(bounded(dates.size())) : 1600000000 + bounded(1000);
            items.append(catalogEntry(name, categoryIds.at(bounded(categoryIds.size())), rating, added));
        }
        return items;
    }

    // Letters alone, in and beyond ASCII, pieces of names (they may begin or end with spaces and
    // punctuation, or split a surrogate pair), whole names, names in other case, and queries found
    // nowhere or longer than every name.
    QStringList queries(const QList<MediaItem>& items, int count)
    {
        // These 26 come first and are returned even for a smaller count. A count of 45 therefore
        // adds 19 queries drawn from the section's names.
        QStringList queries = { "s", "S", "k", "n", "1", "_", " ", "-", QStringLiteral("é"), QStringLiteral("ß"),
            QStringLiteral("σ"), QStringLiteral("р"), QStringLiteral("ı"), QStringLiteral("İ"), QStringLiteral("ſ"),
            QStringLiteral("\u212A"), QStringLiteral("😀"), QStringLiteral("\U00010428"), "news", "sky ", " sport",
            "(backup", "k)", "uk:", "zzqxj", QString(600, QLatin1Char('x')) };
        while (queries.size() < count) {
            const QString name = pick(items).name;
            // An empty name has no place to cut a piece from, so another entry is drawn.
            if (name.isEmpty())
                continue;
            switch (bounded(4)) {
            case 0:
                queries << name;
                break;
            case 1:
                queries << caseVariant(name);
                break;
            default:
                // Cases 2 and 3 both land here, so half the draws are pieces of names. mid() stops
                // at the end of the name: from a name of 5 units, a piece of 6 starting at 3 has 2
                // units.
                queries << name.mid(bounded(name.size()), 1 + bounded(8));
            }
        }
        return queries;
    }

    QString freshName()
    {
        if (bounded(20) == 0)
            return QString();
        // The empty separator joins two words, so a query can lie inside a longer word and not
        // just at its start.
        static const QStringList separators = { " ", " ", "", ": ", "-", "_", "|" };
        QString name;
        // About one name in 500 gets 140 words instead of 1 to 5, so a large section holds a few
        // dozen very long names.
        const int wordCount = bounded(500) == 0 ? 140 : 1 + bounded(5);
        for (int i = 0; i < wordCount; ++i) {
            if (i > 0)
                name += separators.at(bounded(separators.size()));
            name += words().at(bounded(words().size()));
        }
        return name;
    }

    // Upper case can change more than the case: ß becomes SS, so a variant does not have to match
    // the name it was made from.
    QString caseVariant(const QString& name) { return bounded(2) == 0 ? name.toUpper() : name.toLower(); }

    // Gives 0 to bound - 1, so the bound must be at least 1 for the result to be a valid index.
    int bounded(qsizetype bound) { return int(random.bounded(quint32(bound))); }

    // The reference points into the list, so it must be used before the list grows. The list must
    // not be empty.
    template <typename List> const typename List::value_type& pick(const List& list)
    {
        return list.at(bounded(list.size()));
    }

private:
    QRandomGenerator random;
};

QString seedText()
{
    return QStringLiteral("seed %1").arg(testSeed());
}

} // namespace

class TestSectionIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Printed before the first test, so the seed is in the output even when a later test crashes.
    void initTestCase() { qInfo("%s; MIROVO_TEST_SEED=%u repeats this run", qPrintable(seedText()), testSeed()); }

    // The premise that lets names beyond ASCII be searched as bytes: the word-boundary expression
    // takes no unit beyond ASCII for a word character, and matches such a unit to an ASCII
    // character only where case folding makes it that character (those names go to the rater).
    void expressionSeesUnitsBeyondAsciiAsFoldingDoes()
    {
        QString text;
        for (char32_t unit = 0x80; unit < 0x10000; ++unit) {
            // Surrogates are left out because a lone one makes the subject invalid UTF-16. The
            // expression would then match nothing at all, and the \w check below would pass
            // without having tested anything.
            if (!QChar::isSurrogate(unit))
                text += QLatin1Char(' ') + QChar(char16_t(unit));
        }
        QVERIFY(!QRegularExpression(QStringLiteral("\\w")).match(text).hasMatch());
        // Covers printable ASCII, from the space to the tilde. escape() makes characters such as *
        // and ( stand for themselves.
        for (char16_t c = 0x20; c < 0x7f; ++c) {
            const QRegularExpression literal(
                QRegularExpression::escape(QString(QChar(c))), QRegularExpression::CaseInsensitiveOption);
            for (QRegularExpressionMatchIterator it = literal.globalMatch(text); it.hasNext();) {
                const QChar unit = text.at(it.next().capturedStart());
                // The spaces between the units are the only ASCII in the text, and this skips
                // them. For k the match to be checked is the Kelvin sign, U+212A, which folds to
                // the same unit as k.
                if (unit.unicode() >= 0x80)
                    QCOMPARE(QChar::toCaseFolded(unit.unicode()), QChar(c).toCaseFolded().unicode());
            }
        }
    }

    void trickyNamesAgreeWithTheReference_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("query");

        QTest::newRow("Kelvin sign folds to k but is no word character") << QStringList {
            QStringLiteral("Sky \u212Aids"), QStringLiteral("\u212Aids"), QStringLiteral("x\u212Aids"), "Kids", "xkids"
        } << "kids";
        QTest::newRow("long s folds to s")
            << QStringList { QStringLiteral("ſport 1"), "Eurosport", QStringLiteral("euro ſport"), "SPORT" } << "sport";
        QTest::newRow("invalid text is matched nowhere by the expression")
            << QStringList { "News " + QString(QChar(0xD800)), QString(QChar(0xDC00)) + " News", "BBC News" } << "news";
        QTest::newRow("dotted and dotless i are no i") << QStringList { QStringLiteral("İstanbul"), "Istanbul",
            QStringLiteral("ıstanbul"), QStringLiteral("Kİ"), "my istanbul" }
                                                       << "istanbul";
        // The long names put the match at their very end. The first has 607 units; in the last, ä
        // and the emoji take 3 units together, which makes 900 before the space. The short third
        // name is there for comparison.
        QTest::newRow("names past five hundred units, searched another way by QString") << QStringList {
            QString(600, QLatin1Char('a')) + " sports", QStringLiteral("ä") + QString(600, 'a') + " Sports",
            QStringLiteral("ä sports"), QStringLiteral("ä😀").repeated(300) + QStringLiteral(" xsportS")
        } << "sports";
        QTest::newRow("a query beyond ASCII that folds into ASCII finds ASCII names") << QStringList { "Kids TV",
            "kids", "Sky Kids", QStringLiteral("\u212Aids") } << QStringLiteral("\u212Aids");
        QTest::newRow("a query beyond ASCII passes ASCII names by")
            << QStringList { "Strasse", QStringLiteral("straße"), QStringLiteral("STRAẞE") } << QStringLiteral("ß");
        QTest::newRow("combining marks") << QStringList { QStringLiteral("e\u0301cole"), QStringLiteral("école"),
            QStringLiteral("Le e\u0301") }
                                         << QStringLiteral("e\u0301");
        QTest::newRow("supplementary letters with a case partner") << QStringList { QStringLiteral("😀 News"),
            QStringLiteral("\U00010400\U00010428"), QStringLiteral("x \U00010400") }
                                                                   << QStringLiteral("\U00010428");
        QTest::newRow("accented neighbour is no word character")
            << QStringList { QStringLiteral("éNews"), QStringLiteral("é News"), QStringLiteral("News") } << "news";
        QTest::newRow("query equal to a name, duplicates in other case")
            << QStringList { "bbc one", "BBC One", "BBC One HD", "bbc" } << "BBC ONE";
    }

    void trickyNamesAgreeWithTheReference()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, query);
        const QList<MediaItem> items = catalogEntries(names);
        const Reference reference(items);
        // Built from the list without the position ids, so the index has to count the positions by
        // itself.
        const SectionIndex index(items);
        QCOMPARE(index.filter(QString(), query), reference.filter(QString(), query));
        for (const QString& key : sortKeys)
            QCOMPARE(index.filterSorted(QString(), query, key), reference.filterSorted(QString(), query, key));
    }

    // NaN is unordered against every rating: where one is among what is shown, the order is the
    // comparison sort's; elsewhere in the section it changes nothing.
    void ratingsAgreeWithTheReference_data()
    {
        QTest::addColumn<QList<double>>("ratings");
        QTest::addColumn<QString>("query");
        const double nan = qQNaN();
        QTest::newRow("NaN among the matches") << QList<double> { nan, 5, 7, nan, 1, 7, nan, 3, 9, 2, 7, nan } << "a";
        QTest::newRow("NaN only beside the matches") << QList<double> { 5, nan, 7, nan, 1, 7, 3, nan, 9 } << "a1";
        QTest::newRow("NaN and the empty query") << QList<double> { 5, nan, 7, nan, 1, 7, 3, nan, 9 } << QString();
        QTest::newRow("both zeros are equal") << QList<double> { 0.0, -0.0, 0.0, -0.0, 1, -1 } << "a";
    }

    void ratingsAgreeWithTheReference()
    {
        QFETCH(QList<double>, ratings);
        QFETCH(QString, query);
        QList<MediaItem> items;
        // The names run a0, b1, a2, b3 and so on, so the query "a" keeps the even positions. In
        // the first row these are 0, 2, 4, 6, 8 and 10, with the ratings NaN, 7, 1, NaN, 9 and 7.
        for (qsizetype i = 0; i < ratings.size(); ++i)
            items.append(
                catalogEntry(QStringLiteral("%1%2").arg(i % 2 == 0 ? "a" : "b").arg(i), QString(), ratings[i]));
        const Reference reference(items);
        const SectionIndex index(items);
        QCOMPARE(index.filterSorted(QString(), query, "rating"), reference.filterSorted(QString(), query, "rating"));
    }

    void emptySection()
    {
        // A default index and one built from an empty list must both answer without failing, with
        // and without a category or a query.
        const SectionIndex index;
        QCOMPARE(index.size(), 0);
        QVERIFY(index.filter(QString(), QString()).empty());
        QVERIFY(index.filterSorted("1", "a", "name").empty());
        // The search shares ownership of its index, so the index needs no name of its own here to
        // stay alive.
        SectionSearch search(std::make_shared<const SectionIndex>(QList<MediaItem>()));
        QVERIFY(search.filter(QString(), "a").empty());
        QVERIFY(search.filterSorted(QString(), QString(), "rating").empty());
    }

    void largeSectionsAgreeWithTheReference_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withNaN");
        QTest::newRow("40,000 entries") << 40000 << false;
        QTest::newRow("25,000 entries, some ratings NaN") << 25000 << true;
    }

    void largeSectionsAgreeWithTheReference()
    {
        QFETCH(int, size);
        QFETCH(bool, withNaN);
        // Adding the size gives the two rows different seeds, so the smaller section is not just
        // the beginning of the larger one.
        SectionMaker maker(testSeed() + quint32(size));
        const Reference reference(maker.section(size, withNaN));
        const SectionIndex index(reference.section());
        QCOMPARE(index.size(), qsizetype(size));
        for (const QString& query : maker.queries(reference.section(), 45)) {
            const QString categoryId = maker.pick(categoryIds);
            for (const QString& category : { QString(), categoryId }) {
                // The comparison yields a text instead of a plain yes or no, so a failure names
                // the query, the first entry that differs and the seed.
                const QString failure = mismatch(index.filter(category, query), reference.filter(category, query),
                    reference.section(), describeCall(category, query));
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
            }
            // Each query is sorted by one random key and with one category. The loop at the end
            // then takes all three keys with the empty query, where the whole section may have to
            // be ordered.
            const QString& key = maker.pick(sortKeys);
            const QString category = maker.bounded(2) == 0 ? QString() : categoryId;
            const QString failure = mismatch(index.filterSorted(category, query, key),
                reference.filterSorted(category, query, key), reference.section(), describeCall(category, query, key));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        for (const QString& key : sortKeys) {
            // The last category is one that no entry has.
            for (const QString& category : { QString(), QStringLiteral("2"), QStringLiteral("nowhere") }) {
                const QString failure = mismatch(index.filterSorted(category, QString(), key),
                    reference.filterSorted(category, QString(), key), reference.section(),
                    describeCall(category, QString(), key));
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
            }
        }
    }

    void searchStepsAgreeWithTheReference_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("queries");
        // U+10400 is stored as the units D801 DC00, so the lone DC00 is its second half. It is
        // asked before and after the whole pair, and what was found for the one must not decide
        // the other.
        QTest::newRow("a surrogate pair folds as a whole, a lone half of it narrows nothing")
            << QStringList { QStringLiteral("\U00010400"), QStringLiteral("\U00010428"), "x" }
            << QStringList { QString(QChar(0xDC00)), QStringLiteral("\U00010400"), QString(QChar(0xDC00)) };
        // "n" is in all four names and "new" in three, CNN being the one left out. A search that
        // held on to the narrowed set would miss CNN when the query goes back to "n" or on to
        // "nn".
        QTest::newRow("widening after narrowing") << QStringList { "BBC News", "News 24", "Sky Sports News",
            "CNN" } << QStringList { "n", "ne", "new", "news", "new", "n", "nn", "n", QString(), "news" };
        QTest::newRow("a query beyond ASCII after an ASCII one") << QStringList {
            "Kids", QStringLiteral("\u212Aids"), "Sky Kids", QStringLiteral("ſky")
        } << QStringList { "k", QStringLiteral("\u212A"), QStringLiteral("\u212Ai"), "s", QStringLiteral("ſ"), "sky" };
    }

    void searchStepsAgreeWithTheReference()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, queries);
        const QList<MediaItem> items = catalogEntries(names);
        const Reference reference(items);
        // One search serves the whole row, so the order of the queries is part of the test.
        SectionSearch search(std::make_shared<const SectionIndex>(items));
        for (const QString& query : queries) {
            QCOMPARE(search.filter(QString(), query), reference.filter(QString(), query));
            // Asked straight after the unsorted list for the same query, so an answer built on the
            // one just given is checked too.
            QCOMPARE(search.filterSorted(QString(), query, "name"), reference.filterSorted(QString(), query, "name"));
        }
    }

    // Runs of typing, narrowing, widening, erasing and switching category over one search, each
    // step against the reference.
    void searchRunsAgreeWithTheReference()
    {
        // Another way of deriving the seed than in the large sections, so that these runs work on
        // other data.
        SectionMaker maker(testSeed() ^ 0x5eed);
        const Reference reference(maker.section(20000, true));
        SectionSearch search(std::make_shared<const SectionIndex>(reference.section()));
        for (int run = 0; run < 6; ++run) {
            const QString key = maker.pick(sortKeys);
            // The first run types a Cyrillic word whatever the seed. The others take up to 12
            // units of a random name, which may be empty or end in the middle of a surrogate pair.
            const QString target = run == 0 ? QStringLiteral("Россия") : maker.freshName().left(12);
            for (const auto& [categoryId, query] : typingSteps(maker, target)) {
                const QString call = QStringLiteral("run %1, %2").arg(run).arg(describeCall(categoryId, query, key));
                // Both checks are lambdas because each call puts a question to the shared search,
                // so when they run and in what order is itself part of the test.
                const auto sortedFailure = [&] {
                    return mismatch(search.filterSorted(categoryId, query, key),
                        reference.filterSorted(categoryId, query, key), reference.section(), call);
                };
                const auto filteredFailure = [&] {
                    return mismatch(search.filter(categoryId, query), reference.filter(categoryId, query),
                        reference.section(), call);
                };
                // A tab may ask for the sorted list alone, the unsorted one alone, or both, in
                // either order.
                const int asks = maker.bounded(4);
                QString failure = asks != 1 ? sortedFailure() : QString();
                if (failure.isEmpty() && asks != 0)
                    failure = filteredFailure();
                if (failure.isEmpty() && asks == 3)
                    failure = sortedFailure();
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
            }
        }
    }

private:
    // Typing `target` letter by letter, erasing two letters and typing two others, switching
    // category, erasing back to nothing and typing again.
    static QList<std::pair<QString, QString>> typingSteps(SectionMaker& maker, const QString& target)
    {
        // For the target "news" and the drawn word "Sky" the queries run n, ne, new, news, ne,
        // neSk, neSk in the new category, neS, ne, n, nothing, and n again.
        QList<std::pair<QString, QString>> steps;
        QString categoryId = maker.bounded(3) == 0 ? maker.pick(categoryIds) : QString();
        for (qsizetype typed = 1; typed <= target.size(); ++typed)
            steps.append({ categoryId, target.left(typed) });
        // chopped() must not be asked for more than the text holds, so a target of one letter
        // loses just that letter and an empty one nothing.
        QString query = target.chopped(std::min<qsizetype>(2, target.size()));
        steps.append({ categoryId, query });
        query += maker.pick(words()).left(2);
        steps.append({ categoryId, query });
        // The draw can give the same category again or the empty one, so this step may also repeat
        // the last question unchanged.
        categoryId = maker.pick(categoryIds);
        steps.append({ categoryId, query });
        while (!query.isEmpty()) {
            // Removes one unit at a time, so a query may end in half a surrogate pair for a step.
            // The step is added after the cut, which makes the last one the empty query.
            query.chop(1);
            steps.append({ categoryId, query });
        }
        steps.append({ categoryId, target.left(1) });
        return steps;
    }
};

MIROVO_TEST_CORE_MAIN(TestSectionIndex)
#include "tst_sectionindex.moc"
