#include "ui/catalogsearch.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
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

constexpr int notContained = RelevanceRater::notContained;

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

} // namespace

RelevanceRater::RelevanceRater(const QString& query)
    : query(query)
    , lowerQuery(query.toLower())
    , queryIsAscii(isAscii(query))
    , queryStartsWithWordChar(!query.isEmpty() && isAsciiWordChar(query.front().unicode()))
    , wordStart(QStringLiteral("\\b") + QRegularExpression::escape(query), QRegularExpression::CaseInsensitiveOption)
{
}

int RelevanceRater::containedTier(const QString& name) const
{
    if (queryIsAscii && isAscii(name))
        return asciiTier(name);
    if (!name.contains(query, Qt::CaseInsensitive))
        return notContained;
    return generalTier(name);
}

int RelevanceRater::tier(const QString& name) const
{
    if (queryIsAscii && isAscii(name)) {
        const int tier = asciiTier(name);
        return tier == notContained ? OtherTier : tier;
    }
    return generalTier(name);
}

int RelevanceRater::generalTier(const QString& name) const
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
int RelevanceRater::asciiTier(QStringView name) const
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

namespace {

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

// Puts the records into the order of `positions` (element i becomes the record at positions[i])
// in place, walking each cycle of the permutation and moving each record once: a second list of
// a whole section would cost fresh pages on every keystroke. Read along a cycle the records are
// scattered, so the walk fetches the records a few steps further along the same cycle.
void permute(QList<MediaItem>& items, const std::vector<int>& positions)
{
    MediaItem* records = items.data();
    std::vector<bool> placed(positions.size(), false);
    for (std::size_t start = 0; start < positions.size(); ++start) {
        if (placed[start] || positions[start] == int(start))
            continue;
        std::size_t ahead = start;
        for (qsizetype step = 0; step < prefetchDistance && std::size_t(positions[ahead]) != start; ++step)
            prefetchRecordBody(records[ahead = std::size_t(positions[ahead])]);
        MediaItem first = std::move(records[start]);
        std::size_t at = start;
        for (std::size_t from = std::size_t(positions[at]); from != start; from = std::size_t(positions[at])) {
            if (std::size_t(positions[ahead]) != start)
                prefetchRecordBody(records[ahead = std::size_t(positions[ahead])]);
            records[at] = std::move(records[from]);
            placed[at] = true;
            at = from;
        }
        records[at] = std::move(first);
        placed[at] = true;
    }
}

QList<int> relevanceTiers(const QList<MediaItem>& items, const QString& query)
{
    QList<int> tiers(items.size(), EqualTier);
    if (query.isEmpty())
        return tiers;
    const RelevanceRater rater(query);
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

// Compares two names as QString::compare with Qt::CaseInsensitive does (folded unit by unit,
// then the shorter first). ASCII is folded here; from the first other unit on QString compares
// the rest, which gives the same answer since nothing before it is pending.
int compareNames(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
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

// A stable sort under a strict weak ordering gives the order of (key, position), a total order;
// so every order below is built from positions paired with a part of their key, and any way of
// sorting those pairs gives the same result.
struct KeyedPosition {
    quint64 word;
    int position;
};

bool byWordThenPosition(const KeyedPosition& a, const KeyedPosition& b)
{
    return a.word != b.word ? a.word < b.word : a.position < b.position;
}

// Below this a comparison sort beats the radix passes and their tables.
constexpr std::size_t radixThreshold = 256;

// Stable LSD radix sort by word, skipping the bytes every entry shares (the high bytes of ASCII
// units, for instance). Entries arrive in ascending positions, so stability keeps that order
// among equal words.
void radixSortByWord(KeyedPosition* first, std::size_t count, std::vector<KeyedPosition>& scratch)
{
    constexpr int digits = 8;
    std::array<std::array<std::size_t, 256>, digits> histograms {};
    for (std::size_t i = 0; i < count; ++i) {
        for (int d = 0; d < digits; ++d)
            ++histograms[d][(first[i].word >> (8 * d)) & 0xff];
    }
    scratch.resize(std::max(scratch.size(), count));
    KeyedPosition* from = first;
    KeyedPosition* to = scratch.data();
    for (int d = 0; d < digits; ++d) {
        std::array<std::size_t, 256>& offsets = histograms[d];
        if (offsets[(from[0].word >> (8 * d)) & 0xff] == count)
            continue;
        std::size_t sum = 0;
        for (std::size_t& slot : offsets)
            sum += std::exchange(slot, sum);
        for (std::size_t i = 0; i < count; ++i)
            to[offsets[(from[i].word >> (8 * d)) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + count, first);
}

// Sorts by (word, position), whatever the order of the entries on arrival.
void sortByWord(KeyedPosition* first, std::size_t count, std::vector<KeyedPosition>& scratch)
{
    if (count < radixThreshold)
        std::sort(first, first + count, byWordThenPosition);
    else
        radixSortByWord(first, count, scratch);
}

// Four folded units per word, the first in the high bits, so that comparing words compares
// names as QString::compare with Qt::CaseInsensitive does while neither has ended. Case folding
// keeps every unit outside the surrogates within 16 bits; names with surrogates are ordered
// apart (a surrogate pair folds as a whole).
constexpr qsizetype unitsPerWord = 4;

quint64 foldedWord(QStringView name, qsizetype depth)
{
    quint64 word = 0;
    for (qsizetype i = depth * unitsPerWord; i < (depth + 1) * unitsPerWord; ++i) {
        word <<= 16;
        if (i < name.size()) {
            const char16_t unit = name[i].unicode();
            word |= unit < 0x80 ? asciiLower(unit) : char16_t(QChar::toCaseFolded(char32_t(unit)));
        }
    }
    return word;
}

bool hasSurrogate(QStringView name)
{
    return !isAscii(name) && std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
}

// Sorts entries of names without surrogates by their folded names, then positions. The words
// of `depth` are filled in; each run of equal words is refined by the next four units. A word
// pads an ended name with zeros, as a NUL unit folds: once every name of a run has ended, the
// names are equal up to trailing NULs, and the shorter comes first.
class FoldedNameSorter {
public:
    // Each entry's name, by its position: the refining passes read the names in sorted order,
    // scattered, so they reach the characters directly and fetch them ahead.
    explicit FoldedNameSorter(std::vector<QStringView> names)
        : names(std::move(names))
    {
    }

    void sort(KeyedPosition* first, std::size_t count, qsizetype depth)
    {
        sortByWord(first, count, scratch);
        for (std::size_t begin = 0; begin < count;) {
            std::size_t end = begin + 1;
            while (end < count && first[end].word == first[begin].word)
                ++end;
            if (end - begin > 1)
                refine(first + begin, end - begin, depth + 1);
            begin = end;
        }
    }

private:
    void refine(KeyedPosition* first, std::size_t count, qsizetype depth)
    {
        const qsizetype consumed = depth * unitsPerWord;
        const bool anyLonger = std::any_of(
            first, first + count, [this, consumed](const KeyedPosition& e) { return name(e).size() > consumed; });
        if (!anyLonger) {
            std::stable_sort(first, first + count,
                [this](const KeyedPosition& a, const KeyedPosition& b) { return name(a).size() < name(b).size(); });
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (i + prefetchDistance < count)
                __builtin_prefetch(name(first[i + prefetchDistance]).data() + consumed);
            first[i].word = foldedWord(name(first[i]), depth);
        }
        sort(first, count, depth);
    }

    QStringView name(const KeyedPosition& entry) const { return names[std::size_t(entry.position)]; }

    const std::vector<QStringView> names;
    std::vector<KeyedPosition> scratch;
};

// Names with surrogates are rare: a comparison sort orders them, and a merge places them among
// the others under the same total order.
std::vector<int> mergeByName(
    const QList<MediaItem>& items, const std::vector<KeyedPosition>& plain, std::vector<KeyedPosition>& withSurrogates)
{
    const auto before = [&items](const KeyedPosition& a, const KeyedPosition& b) {
        const int order = compareNames(items[a.position].name, items[b.position].name);
        return order != 0 ? order < 0 : a.position < b.position;
    };
    std::sort(withSurrogates.begin(), withSurrogates.end(), before);
    std::vector<KeyedPosition> merged(plain.size() + withSurrogates.size());
    std::merge(plain.cbegin(), plain.cend(), withSurrogates.cbegin(), withSurrogates.cend(), merged.begin(), before);
    std::vector<int> positions(merged.size());
    std::transform(
        merged.cbegin(), merged.cend(), positions.begin(), [](const KeyedPosition& e) { return e.position; });
    return positions;
}

constexpr int tierCount = RelevanceRater::tierCount;

// Entries of one tier together, in ascending positions.
struct TierBuckets {
    std::array<std::vector<KeyedPosition>, tierCount> plain;
    std::array<std::vector<KeyedPosition>, tierCount> withSurrogates;
};

void appendPositions(std::vector<int>& positions, const std::vector<KeyedPosition>& entries)
{
    for (const KeyedPosition& entry : entries)
        positions.push_back(entry.position);
}

// One pass over the names gives both the tiers and the first words.
void orderByTierAndName(QList<MediaItem>& items, const QString& query)
{
    const RelevanceRater rater(query);
    TierBuckets buckets;
    std::vector<QStringView> names;
    names.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        prefetchName(items, i);
        const QString& name = std::as_const(items)[i].name;
        names.emplace_back(name);
        const int tier = query.isEmpty() ? int(EqualTier) : rater.tier(name);
        if (hasSurrogate(name))
            buckets.withSurrogates[tier].push_back({ 0, int(i) });
        else
            buckets.plain[tier].push_back({ foldedWord(name, 0), int(i) });
    }
    FoldedNameSorter sorter(std::move(names));
    std::vector<int> positions;
    positions.reserve(items.size());
    for (int tier = 0; tier < tierCount; ++tier) {
        std::vector<KeyedPosition>& plain = buckets.plain[tier];
        sorter.sort(plain.data(), plain.size(), 0);
        if (buckets.withSurrogates[tier].empty()) {
            appendPositions(positions, plain);
        } else {
            const std::vector<int> merged = mergeByName(std::as_const(items), plain, buckets.withSurrogates[tier]);
            positions.insert(positions.end(), merged.cbegin(), merged.cend());
        }
    }
    permute(items, positions);
}

// Ascending words give `key` from the greatest down.
quint64 descendingWord(qint64 key)
{
    return ~(quint64(key) ^ (quint64(1) << 63));
}

// Flipping the bits of negatives and the sign of the rest orders doubles as unsigned words;
// -0.0 becomes 0.0 first, since `>` does not tell them apart.
quint64 descendingWord(double key)
{
    const quint64 bits = std::bit_cast<quint64>(key == 0.0 ? 0.0 : key);
    const quint64 ascending = (bits >> 63) != 0 ? ~bits : bits ^ (quint64(1) << 63);
    return ~ascending;
}

template <typename KeyOf> void orderByTierAndKey(QList<MediaItem>& items, const QString& query, const KeyOf& keyOf)
{
    const RelevanceRater rater(query);
    std::array<std::vector<KeyedPosition>, tierCount> buckets;
    for (qsizetype i = 0; i < items.size(); ++i) {
        prefetchName(items, i);
        const MediaItem& item = std::as_const(items)[i];
        const int tier = query.isEmpty() ? int(EqualTier) : rater.tier(item.name);
        buckets[tier].push_back({ descendingWord(keyOf(item)), int(i) });
    }
    std::vector<KeyedPosition> scratch;
    std::vector<int> positions;
    positions.reserve(items.size());
    for (std::vector<KeyedPosition>& bucket : buckets) {
        sortByWord(bucket.data(), bucket.size(), scratch);
        appendPositions(positions, bucket);
    }
    permute(items, positions);
}

// NaN is unordered against every rating, so `>` is no strict weak ordering then and the order
// is whatever the comparison sort makes of it: such lists keep taking that sort.
bool hasNaNRating(const QList<MediaItem>& items)
{
    return std::any_of(items.cbegin(), items.cend(), [](const MediaItem& m) { return std::isnan(m.rating); });
}

void orderByTierAndRatingComparing(QList<MediaItem>& items, const QString& query)
{
    std::vector<double> rating(items.size());
    std::transform(items.cbegin(), items.cend(), rating.begin(), [](const MediaItem& m) { return m.rating; });
    orderByTier(items, relevanceTiers(items, query),
        [&rating](int a, int b, const QList<int>&) { return rating[a] > rating[b]; });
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

// The tiers come with the substring test, in the same pass; a bucket per tier keeps catalog
// order within the tier.
std::vector<int> matchingPositionsByTier(const QList<MediaItem>& items, const QString& categoryId, const QString& query)
{
    const RelevanceRater rater(query);
    std::array<std::vector<int>, tierCount> buckets;
    for (qsizetype i = 0; i < items.size(); ++i) {
        prefetchName(items, i);
        if (!inCategory(items[i], categoryId))
            continue;
        const int tier = rater.containedTier(items[i].name);
        if (tier != notContained)
            buckets[tier].push_back(int(i));
    }
    std::vector<int> positions;
    positions.reserve(buckets[0].size() + buckets[1].size() + buckets[2].size() + buckets[3].size());
    for (const std::vector<int>& bucket : buckets)
        positions.insert(positions.end(), bucket.cbegin(), bucket.cend());
    return positions;
}

bool keepsAllInOrder(const std::vector<int>& positions, qsizetype count)
{
    if (qsizetype(positions.size()) != count)
        return false;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] != int(i))
            return false;
    }
    return true;
}

// Copied in relevance order, the records are scattered: each is fetched well ahead, and its
// texts once it has arrived. When nothing is left out or moved, the list itself is shared instead.
QList<MediaItem> copyRecords(const QList<MediaItem>& items, const std::vector<int>& positions)
{
    if (keepsAllInOrder(positions, items.size()))
        return items;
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
    if (sortKey == QLatin1String("added"))
        orderByTierAndKey(items, query, [](const MediaItem& m) { return m.addedAt; });
    else if (sortKey == QLatin1String("rating") && hasNaNRating(items))
        orderByTierAndRatingComparing(items, query);
    else if (sortKey == QLatin1String("rating"))
        orderByTierAndKey(items, query, [](const MediaItem& m) { return m.rating; });
    else
        orderByTierAndName(items, query);
}
