#include "ui/catalogsearch.h"

#include "ui/asciitext.h"
#include "ui/positionsort.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

// Every keystroke in a search field runs these over a whole catalog section, so the common case
// (an ASCII query over ASCII names) takes hand-written paths that give exactly the answers of
// QString's case-insensitive operations and of the word-boundary expression; every other name goes
// through QString and QRegularExpression themselves.

namespace {

using enum RelevanceRater::Tier;

constexpr int notContained = RelevanceRater::notContained;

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
    FoldedNameSorter sorter(names);
    std::vector<int> positions;
    positions.reserve(items.size());
    for (int tier = 0; tier < tierCount; ++tier) {
        std::vector<KeyedPosition>& plain = buckets.plain[tier];
        sorter.sort(plain.data(), plain.size(), 0);
        if (buckets.withSurrogates[tier].empty()) {
            appendPositions(positions, plain);
        } else {
            const std::vector<int> merged = sorter.merge(plain, buckets.withSurrogates[tier]);
            positions.insert(positions.end(), merged.cbegin(), merged.cend());
        }
    }
    permute(items, positions);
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
