#include "ui/catalogsearch.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

// Every keystroke in a search field runs these over a whole catalog section, so the common case
// (an ASCII query over ASCII names) takes hand-written paths that give exactly the answers of
// QString's case-insensitive operations and of the word-boundary expression; every other name goes
// through QString and QRegularExpression themselves.

namespace {

enum Tier : int {
    EqualTier = 0,
    PrefixTier = 1,
    WordStartTier = 2,
    OtherTier = 3,
};

constexpr int notContained = -1;

// Four units at a time: this runs over every name on every keystroke.
bool isAscii(QStringView text)
{
    constexpr quint64 nonAsciiBits = 0xff80ff80ff80ff80u;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 chunk;
        std::memcpy(&chunk, units + i, sizeof chunk);
        if (chunk & nonAsciiBits)
            return false;
    }
    for (; i < size; ++i) {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

// The word characters of a regular expression without Unicode properties.
bool isAsciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// `lowerQuery` is the query in ASCII lower case.
qsizetype asciiIndexOf(QStringView text, QStringView lowerQuery, qsizetype from)
{
    const char16_t first = lowerQuery.front().unicode();
    const qsizetype last = text.size() - lowerQuery.size();
    for (qsizetype pos = from; pos <= last; ++pos) {
        if (asciiLower(text[pos].unicode()) != first)
            continue;
        qsizetype i = 1;
        while (i < lowerQuery.size() && asciiLower(text[pos + i].unicode()) == lowerQuery[i].unicode())
            ++i;
        if (i == lowerQuery.size())
            return pos;
    }
    return -1;
}

// Rates names against one non-empty query: the relevance tier, or whether the name contains the
// query at all.
class QueryRater {
public:
    explicit QueryRater(const QString& query)
        : query(query)
        , lowerQuery(query.toLower())
        , queryIsAscii(isAscii(query))
        , queryStartsWithWordChar(!query.isEmpty() && isAsciiWordChar(query.front().unicode()))
        , wordStart(
              QStringLiteral("\\b") + QRegularExpression::escape(query), QRegularExpression::CaseInsensitiveOption)
    {
    }

    // The tier of a name that contains the query, or notContained.
    int containedTier(const QString& name) const
    {
        if (queryIsAscii && isAscii(name))
            return asciiTier(name);
        if (!name.contains(query, Qt::CaseInsensitive))
            return notContained;
        return generalTier(name);
    }

    int tier(const QString& name) const
    {
        if (queryIsAscii && isAscii(name)) {
            const int tier = asciiTier(name);
            return tier == notContained ? OtherTier : tier;
        }
        return generalTier(name);
    }

private:
    int generalTier(const QString& name) const
    {
        if (name.compare(query, Qt::CaseInsensitive) == 0)
            return EqualTier;
        if (name.startsWith(query, Qt::CaseInsensitive))
            return PrefixTier;
        // An expression that does not compile (text that is not valid UTF-16) matches nothing.
        return wordStart.isValid() && wordStart.match(name).hasMatch() ? WordStartTier : OtherTier;
    }

    // In ASCII, the expression matches where an occurrence of the query begins and the character
    // before it (none at the start) differs from the query's first character in being a word
    // character.
    int asciiTier(QStringView name) const
    {
        qsizetype pos = asciiIndexOf(name, lowerQuery, 0);
        if (pos < 0)
            return notContained;
        if (pos == 0)
            return name.size() == query.size() ? EqualTier : PrefixTier;
        for (; pos >= 0; pos = asciiIndexOf(name, lowerQuery, pos + 1)) {
            if (isAsciiWordChar(name[pos - 1].unicode()) != queryStartsWithWordChar)
                return WordStartTier;
        }
        return OtherTier;
    }

    const QString query;
    const QString lowerQuery;
    const bool queryIsAscii;
    const bool queryStartsWithWordChar;
    const QRegularExpression wordStart;
};

// The names' characters and the records' texts live in heap blocks of their own, so a walk over a
// section waits on memory rather than on the comparisons unless the blocks ahead are fetched early.
constexpr qsizetype prefetchDistance = 16;

// The prefetch helpers are inlined before the optimizer looks at them: on their own they would
// count as functions without effects, and their calls would be dropped.

// The reference count sits in front of the characters; a copy of the text writes it.
[[gnu::always_inline]] inline void prefetchText(const QString& text)
{
    __builtin_prefetch(reinterpret_cast<const char*>(text.constData()) - sizeof(QArrayData));
}

[[gnu::always_inline]] inline void prefetchName(const QList<MediaItem>& items, qsizetype index)
{
    if (index + prefetchDistance < items.size())
        __builtin_prefetch(items[index + prefetchDistance].name.constData());
}

// A record itself: its texts' pointers are needed before its texts can be fetched.
[[gnu::always_inline]] inline void prefetchRecordBody(const MediaItem& item)
{
    const char* bytes = reinterpret_cast<const char*>(&item);
    for (std::size_t offset = 0; offset < sizeof(MediaItem); offset += 64)
        __builtin_prefetch(bytes + offset);
}

[[gnu::always_inline]] inline void prefetchRecordTexts(const MediaItem& item)
{
    for (const QString* text :
        { &item.id, &item.name, &item.categoryId, &item.iconUrl, &item.containerExtension, &item.streamUrl })
        prefetchText(*text);
}

// Puts the records into the order of `positions` (element i becomes the record at positions[i]),
// moving each record once. Read in that order the records are scattered: each is fetched ahead.
void permute(QList<MediaItem>& items, const std::vector<int>& positions)
{
    QList<MediaItem> ordered;
    ordered.reserve(items.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + prefetchDistance < positions.size())
            prefetchRecordBody(std::as_const(items)[positions[i + prefetchDistance]]);
        ordered.append(std::move(items[positions[i]]));
    }
    items = std::move(ordered);
}

QList<int> relevanceTiers(const QList<MediaItem>& items, const QString& query)
{
    QList<int> tiers(items.size(), EqualTier);
    if (query.isEmpty())
        return tiers;
    const QueryRater rater(query);
    for (qsizetype i = 0; i < items.size(); ++i) {
        prefetchName(items, i);
        tiers[i] = rater.tier(items[i].name);
    }
    return tiers;
}

// The positions 0 to count - 1 by tier, then by `tieBreak`; the sort moves integers, not records.
template <typename TieBreak> std::vector<int> sortedPositions(const QList<int>& tiers, const TieBreak& tieBreak)
{
    std::vector<int> positions(tiers.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&tiers, &tieBreak](int a, int b) {
        if (tiers[a] != tiers[b])
            return tiers[a] < tiers[b];
        return tieBreak(a, b, tiers);
    });
    return positions;
}

template <typename TieBreak>
void orderByTier(QList<MediaItem>& items, const QList<int>& tiers, const TieBreak& tieBreak)
{
    permute(items, sortedPositions(tiers, tieBreak));
}

bool keepsCatalogOrder(int, int, const QList<int>&)
{
    return false;
}

// Compares two names as QString::compare with Qt::CaseInsensitive does (folded unit by unit,
// then the shorter first), given that their units before `from` are equal when folded and that
// the unit before `from` is no high surrogate. ASCII is folded here; from the first other unit
// on QString compares the rest, which gives the same answer since nothing before it is pending.
int compareNamesFrom(QStringView a, QStringView b, qsizetype from)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = from; i < common; ++i) {
        const char16_t unitA = a[i].unicode();
        const char16_t unitB = b[i].unicode();
        if ((unitA | unitB) >= 0x80)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
        const int diff = asciiLower(unitA) - asciiLower(unitB);
        if (diff != 0)
            return diff;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An entry of the "name" order: its tier, its position and its name's first folded units, packed
// so that comparing the words compares the beginnings of the names as QString::compare with
// Qt::CaseInsensitive does. Case folding keeps every unit outside the surrogates within 16 bits;
// a name with a surrogate among them has no key, since a surrogate pair folds as a whole. The sort
// moves these small records, which hold all it needs for most pairs, so the names themselves are
// touched only for long common beginnings.
struct NameSortEntry {
    static constexpr qsizetype keyUnits = 24;

    NameSortEntry(int tier, int position, QStringView name)
        : tier(tier)
        , position(position)
    {
        const qsizetype count = std::min(name.size(), keyUnits);
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t unit = name[i].unicode();
            if (QChar::isSurrogate(unit)) {
                hasKey = false;
                return;
            }
            const char16_t folded = unit < 0x80 ? asciiLower(unit) : char16_t(QChar::toCaseFolded(char32_t(unit)));
            words[i / 4] |= quint64(folded) << (16 * (3 - i % 4));
        }
    }

    int tier;
    int position;
    bool hasKey = true;
    std::array<quint64, keyUnits / 4> words {};
};

// One pass over the names gives both the tiers and the keys.
void orderByTierAndName(QList<MediaItem>& items, const QString& query)
{
    const QueryRater rater(query);
    std::vector<NameSortEntry> entries;
    entries.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        prefetchName(items, i);
        const QString& name = items[i].name;
        entries.emplace_back(query.isEmpty() ? int(EqualTier) : rater.tier(name), int(i), name);
    }
    const auto nameOf
        = [&items](const NameSortEntry& entry) -> const QString& { return std::as_const(items)[entry.position].name; };
    std::stable_sort(entries.begin(), entries.end(), [&nameOf](const NameSortEntry& a, const NameSortEntry& b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (!a.hasKey || !b.hasKey)
            return compareNamesFrom(nameOf(a), nameOf(b), 0) < 0;
        for (std::size_t w = 0; w < a.words.size(); ++w) {
            if (a.words[w] != b.words[w])
                return a.words[w] < b.words[w];
        }
        return compareNamesFrom(nameOf(a), nameOf(b), NameSortEntry::keyUnits) < 0;
    });
    std::vector<int> positions(entries.size());
    std::transform(
        entries.cbegin(), entries.cend(), positions.begin(), [](const NameSortEntry& e) { return e.position; });
    permute(items, positions);
}

bool inCategory(const MediaItem& item, const QString& categoryId)
{
    return categoryId.isEmpty() || item.categoryId == categoryId;
}

std::vector<int> positionsInCategory(const QList<MediaItem>& items, const QString& categoryId)
{
    std::vector<int> positions;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (inCategory(items[i], categoryId))
            positions.push_back(int(i));
    }
    return positions;
}

// The tiers come with the substring test, in the same pass.
std::vector<int> matchingPositionsByTier(const QList<MediaItem>& items, const QString& categoryId, const QString& query)
{
    const QueryRater rater(query);
    std::vector<int> matching;
    QList<int> tiers;
    for (qsizetype i = 0; i < items.size(); ++i) {
        prefetchName(items, i);
        if (!inCategory(items[i], categoryId))
            continue;
        const int tier = rater.containedTier(items[i].name);
        if (tier == notContained)
            continue;
        matching.push_back(int(i));
        tiers.append(tier);
    }
    std::vector<int> order = sortedPositions(tiers, keepsCatalogOrder);
    std::transform(order.cbegin(), order.cend(), order.begin(), [&matching](int p) { return matching[p]; });
    return order;
}

// Copied in relevance order, the records are scattered: each is fetched well ahead, and its
// texts once it has arrived.
QList<MediaItem> copyRecords(const QList<MediaItem>& items, const std::vector<int>& positions)
{
    QList<MediaItem> copies;
    copies.reserve(qsizetype(positions.size()));
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + 2 * prefetchDistance < positions.size())
            prefetchRecordBody(items[positions[i + 2 * prefetchDistance]]);
        if (i + prefetchDistance < positions.size())
            prefetchRecordTexts(items[positions[i + prefetchDistance]]);
        copies.append(items[positions[i]]);
    }
    return copies;
}

} // namespace

// The positions of the kept entries come first, so the result is allocated once and every
// record is copied once, straight into its final order.
QList<MediaItem> applyFilter(const QList<MediaItem>& items, const QString& categoryId, const QString& query)
{
    if (query.isEmpty())
        return copyRecords(items, positionsInCategory(items, categoryId));
    return copyRecords(items, matchingPositionsByTier(items, categoryId, query));
}

void sortByRelevance(
    QList<MediaItem>& items, const QString& query, const std::function<bool(int, int, const QList<int>&)>& tieBreak)
{
    orderByTier(items, relevanceTiers(items, query), tieBreak);
}

void sortItems(QList<MediaItem>& items, const QString& query, const QString& sortKey)
{
    if (sortKey == QLatin1String("added")) {
        std::vector<qint64> addedAt(items.size());
        std::transform(items.cbegin(), items.cend(), addedAt.begin(), [](const MediaItem& m) { return m.addedAt; });
        orderByTier(items, relevanceTiers(items, query),
            [&addedAt](int a, int b, const QList<int>&) { return addedAt[a] > addedAt[b]; });
    } else if (sortKey == QLatin1String("rating")) {
        std::vector<double> rating(items.size());
        std::transform(items.cbegin(), items.cend(), rating.begin(), [](const MediaItem& m) { return m.rating; });
        orderByTier(items, relevanceTiers(items, query),
            [&rating](int a, int b, const QList<int>&) { return rating[a] > rating[b]; });
    } else {
        orderByTierAndName(items, query);
    }
}
