#include "ui/sectionorders.h"

#include "ui/parallelchunks.h"
#include "ui/positionsort.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Matches fewer than this fraction of the walked order are sorted by their places instead.
constexpr std::size_t walkPerSortedMatch = 64;
constexpr quint8 unmatched = 0xff;

std::vector<int> positionsOf(const std::vector<KeyedPosition>& entries)
{
    std::vector<int> positions(entries.size());
    std::transform(
        entries.cbegin(), entries.cend(), positions.begin(), [](const KeyedPosition& e) { return e.position; });
    return positions;
}

template <typename KeyOf> std::vector<int> descendingOrder(const QList<MediaItem>& items, const KeyOf& keyOf)
{
    std::vector<KeyedPosition> entries;
    entries.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto key = keyOf(items[i]);
        if constexpr (std::is_floating_point_v<decltype(key)>) {
            if (std::isnan(key))
                continue;
        }
        entries.push_back({ descendingWord(key), int(i) });
    }
    std::vector<KeyedPosition> scratch;
    sortByWord(entries.data(), entries.size(), scratch);
    return positionsOf(entries);
}

// Sorted by first words on one thread, the runs of equal first words are refined on several:
// each run is a piece of work of its own.
std::vector<int> nameOrder(const QList<MediaItem>& items)
{
    std::vector<QStringView> names(std::size_t(items.size()));
    std::vector<KeyedPosition> plain;
    std::vector<KeyedPosition> withSurrogates;
    plain.reserve(names.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QStringView name = items[i].name;
        names[std::size_t(i)] = name;
        if (hasSurrogate(name))
            withSurrogates.push_back({ 0, int(i) });
        else
            plain.push_back({ foldedWord(name, 0), int(i) });
    }
    std::vector<KeyedPosition> scratch;
    sortByWord(plain.data(), plain.size(), scratch);
    const int chunkCount = chunkCountFor(qsizetype(plain.size()));
    std::vector<std::size_t> starts(std::size_t(chunkCount) + 1, plain.size());
    for (int chunk = 1; chunk < chunkCount; ++chunk) {
        std::size_t start = std::max(
            std::size_t(chunkRange(qsizetype(plain.size()), chunkCount, chunk).first), starts[std::size_t(chunk) - 1]);
        while (start > 0 && start < plain.size() && plain[start].word == plain[start - 1].word)
            ++start;
        starts[std::size_t(chunk)] = start;
    }
    starts[0] = 0;
    forEachChunk(chunkCount, [&](int chunk) {
        const std::size_t first = starts[std::size_t(chunk)];
        FoldedNameSorter(names).refineRuns(plain.data() + first, starts[std::size_t(chunk) + 1] - first, 0);
    });
    return FoldedNameSorter(names).merge(plain, withSurrogates);
}

std::vector<int> orderOf(SectionSortKey key, const QList<MediaItem>& items)
{
    switch (key) {
    case SectionSortKey::Added:
        return descendingOrder(items, [](const MediaItem& m) { return m.addedAt; });
    case SectionSortKey::Rating:
        return descendingOrder(items, [](const MediaItem& m) { return m.rating; });
    case SectionSortKey::Name:
        break;
    }
    return nameOrder(items);
}

} // namespace

SectionSortKey sectionSortKey(const QString& sortKey)
{
    if (sortKey == QLatin1String("added"))
        return SectionSortKey::Added;
    if (sortKey == QLatin1String("rating"))
        return SectionSortKey::Rating;
    return SectionSortKey::Name;
}

SectionOrders::SectionOrders(const QList<MediaItem>& items, const SectionCategories& categories)
    : count(items.size())
{
    if (std::any_of(items.cbegin(), items.cend(), [](const MediaItem& m) { return std::isnan(m.rating); })) {
        ratings.resize(std::size_t(items.size()));
        std::transform(items.cbegin(), items.cend(), ratings.begin(), [](const MediaItem& m) { return m.rating; });
    }
    const std::vector<int> categoryOf = categories.categoryOfEach();
    forEachChunk(int(sectionSortKeyCount),
        [&](int key) { buildKey(SectionSortKey(key), items, categoryOf, categories.count()); });
    if (ratings.empty())
        return;
    // With NaN among the ratings, the empty query shows what the comparison sort makes of them.
    KeyOrder& byRating = keys[std::size_t(SectionSortKey::Rating)];
    const auto higher = [this](int a, int b) { return ratings[std::size_t(a)] > ratings[std::size_t(b)]; };
    byRating.listedAll = categories.members(SectionCategories::all);
    std::stable_sort(byRating.listedAll.begin(), byRating.listedAll.end(), higher);
    for (int category = 0; category < categories.count(); ++category) {
        std::vector<int>& listed = byRating.byCategory[std::size_t(category)];
        listed = categories.members(category);
        std::stable_sort(listed.begin(), listed.end(), higher);
    }
}

void SectionOrders::buildKey(
    SectionSortKey key, const QList<MediaItem>& items, const std::vector<int>& categoryOf, int categoryCount)
{
    KeyOrder& keyOrder = keys[std::size_t(key)];
    keyOrder.order = orderOf(key, items);
    keyOrder.rank.assign(std::size_t(items.size()), -1);
    for (std::size_t i = 0; i < keyOrder.order.size(); ++i)
        keyOrder.rank[std::size_t(keyOrder.order[i])] = int(i);
    keyOrder.byCategory.resize(std::size_t(categoryCount));
    for (const int position : keyOrder.order)
        keyOrder.byCategory[std::size_t(categoryOf[std::size_t(position)])].push_back(position);
}

const std::vector<int>& SectionOrders::listed(int category, SectionSortKey key) const
{
    static const std::vector<int> nothing;
    const KeyOrder& keyOrder = of(key);
    if (category == SectionCategories::all)
        return keyOrder.listedAll.empty() ? keyOrder.order : keyOrder.listedAll;
    return category == SectionCategories::none ? nothing : keyOrder.byCategory[std::size_t(category)];
}

std::vector<int> SectionOrders::arrange(const SectionMatches& matches, int category, SectionSortKey key) const
{
    const bool ratingsHaveNaN = key == SectionSortKey::Rating && !ratings.empty();
    if (ratingsHaveNaN && anyRatingIsNaN(matches.ascending))
        return arrangeComparingRatings(matches.byTier);
    const KeyOrder& keyOrder = of(key);
    const std::vector<int>& walked
        = category == SectionCategories::all || ratingsHaveNaN ? keyOrder.order : listed(category, key);
    if (matches.ascending.size() * walkPerSortedMatch < walked.size())
        return arrangeByRank(matches.byTier, keyOrder);
    return arrangeByWalk(matches.byTier, walked);
}

std::vector<int> SectionOrders::arrangeByRank(const TieredPositions& matches, const KeyOrder& keyOrder) const
{
    std::vector<int> arranged(matches.positions.size());
    std::transform(matches.positions.cbegin(), matches.positions.cend(), arranged.begin(),
        [&keyOrder](int position) { return keyOrder.rank[std::size_t(position)]; });
    for (int tier = 0; tier < tierCount; ++tier) {
        std::sort(arranged.begin() + qsizetype(matches.tierStarts[std::size_t(tier)]),
            arranged.begin() + qsizetype(matches.tierStarts[std::size_t(tier) + 1]));
    }
    std::transform(arranged.cbegin(), arranged.cend(), arranged.begin(),
        [&keyOrder](int rank) { return keyOrder.order[std::size_t(rank)]; });
    return arranged;
}

std::vector<int> SectionOrders::arrangeByWalk(const TieredPositions& matches, const std::vector<int>& order) const
{
    const std::vector<quint8> tiers = tierOfEach(matches);
    const int chunkCount = chunkCountFor(qsizetype(order.size()));
    std::vector<TierBuckets> chunks(static_cast<std::size_t>(chunkCount));
    forEachChunk(chunkCount, [&](int chunk) {
        const ChunkRange range = chunkRange(qsizetype(order.size()), chunkCount, chunk);
        TierBuckets& buckets = chunks[std::size_t(chunk)];
        for (qsizetype i = range.first; i < range.last; ++i) {
            const int position = order[std::size_t(i)];
            const quint8 tier = tiers[std::size_t(position)];
            if (tier != unmatched)
                buckets[tier].push_back(position);
        }
    });
    return joinByTier(chunks).positions;
}

// As sortItems sorts: a stable comparison sort of the matches in the order they were found.
std::vector<int> SectionOrders::arrangeComparingRatings(const TieredPositions& matches) const
{
    const std::vector<quint8> tiers = tierOfEach(matches);
    std::vector<int> arranged = matches.positions;
    std::stable_sort(arranged.begin(), arranged.end(), [this, &tiers](int a, int b) {
        const quint8 tierA = tiers[std::size_t(a)];
        const quint8 tierB = tiers[std::size_t(b)];
        if (tierA != tierB)
            return tierA < tierB;
        return ratings[std::size_t(a)] > ratings[std::size_t(b)];
    });
    return arranged;
}

std::vector<quint8> SectionOrders::tierOfEach(const TieredPositions& matches) const
{
    std::vector<quint8> tiers(std::size_t(count), unmatched);
    for (int tier = 0; tier < tierCount; ++tier) {
        for (std::size_t i = matches.tierStarts[std::size_t(tier)]; i < matches.tierStarts[std::size_t(tier) + 1]; ++i)
            tiers[std::size_t(matches.positions[i])] = quint8(tier);
    }
    return tiers;
}

bool SectionOrders::anyRatingIsNaN(const std::vector<int>& positions) const
{
    return std::any_of(positions.cbegin(), positions.cend(),
        [this](int position) { return std::isnan(ratings[std::size_t(position)]); });
}
