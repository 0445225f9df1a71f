/*
 * Builds one order of a section's positions for each sort key, so that a search can be arranged by
 * walking a ready order instead of sorting its matches. The constructor reads the keys into a
 * temporary SortKeys and makes the orders in parallel; groupByCategory() then splits them by
 * category and has to run before listed() is asked for a single category. arrange() marks the tier
 * of every match in a byte array and walks an order, dropping the unmarked positions. `ratings` is
 * filled only when one of them is NaN, so its being non-empty is also the flag that sends the
 * rating key down the special paths.
 */
#include "ui/sectionorders.h"

#include "ui/entryprefetch.h"
#include "ui/parallelchunks.h"
#include "ui/positionsort.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Marks a position without a match in the byte array of tierOfEach(); it must stay different from
// every tier number, so tiers have to fit below 255.
constexpr quint8 unmatched = 0xff;

std::vector<int> positionsOf(const std::vector<KeyedPosition>& entries)
{
    std::vector<int> positions(entries.size());
    std::transform(
        entries.cbegin(), entries.cend(), positions.begin(), [](const KeyedPosition& e) { return e.position; });
    return positions;
}

// Pairs each key with its position, entered in ascending order, sorts the pairs by the key's word
// and keeps the positions.
template <typename Key> std::vector<int> descendingOrder(const std::vector<Key>& keys)
{
    std::vector<KeyedPosition> entries;
    entries.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // NaN fits nowhere in a total order, so its position is left out and the result can be
        // shorter than `keys`: ratings {7, NaN, 9} give {2, 0}.
        if constexpr (std::is_floating_point_v<Key>) {
            if (std::isnan(keys[i]))
                continue;
        }
        entries.push_back({ descendingWord(keys[i]), int(i) });
    }
    std::vector<KeyedPosition> scratch;
    sortByWord(entries.data(), entries.size(), scratch);
    return positionsOf(entries);
}

// Drops the entries of `positions` (ascending) from `entries` (ascending positions).
void removePositions(std::vector<KeyedPosition>& entries, const std::vector<int>& positions)
{
    // One cursor serves the whole pass, captured by reference so that copies of the predicate
    // share it. It waits at the next position to drop: for {1, 3} it stays on 1 until that entry
    // is met, then moves to 3. A position absent from `entries` would hold it there and keep all
    // later ones from being dropped.
    auto next = positions.cbegin();
    std::erase_if(entries, [&next, &positions](const KeyedPosition& entry) {
        if (next == positions.cend() || *next != entry.position)
            return false;
        ++next;
        return true;
    });
}

} // namespace

// What the orders are made of, read from the entries in one pass on a few threads.
struct SectionOrders::SortKeys {
    // Views into the strings of the items, so the list given to the constructor must outlive this
    // object.
    std::vector<QStringView> names;
    std::vector<KeyedPosition> plainNames;
    std::vector<KeyedPosition> namesWithSurrogates;
    std::vector<qint64> added;
    std::vector<double> ratings;

    // Every entry gets a first word in its place; those of names with surrogates are dropped
    // afterwards.
    explicit SortKeys(const QList<MediaItem>& items)
        : names(std::size_t(items.size()))
        , plainNames(std::size_t(items.size()))
        , added(std::size_t(items.size()))
        , ratings(std::size_t(items.size()))
    {
        const int chunkCount = chunkCountFor(items.size());
        // One list per chunk, because threads appending to a common vector would race; the other
        // vectors are presized and each thread writes only the slots of its range.
        std::vector<std::vector<int>> withSurrogates(static_cast<std::size_t>(chunkCount));
        forEachChunk(chunkCount, [&](int chunk) {
            const ChunkRange range = chunkRange(items.size(), chunkCount, chunk);
            for (qsizetype i = range.first; i < range.last; ++i) {
                prefetchEntryText(items, i, &MediaItem::name);
                const MediaItem& item = items[i];
                names[std::size_t(i)] = item.name;
                added[std::size_t(i)] = item.addedAt;
                ratings[std::size_t(i)] = item.rating;
                plainNames[std::size_t(i)] = { foldedWord(item.name, 0), int(i) };
                if (hasSurrogate(item.name))
                    withSurrogates[std::size_t(chunk)].push_back(int(i));
            }
        });
        // Taking the chunks in order keeps the positions ascending, as removePositions() requires.
        // The word 0 is only a filler here.
        for (const std::vector<int>& chunk : withSurrogates) {
            for (const int position : chunk)
                namesWithSurrogates.push_back({ 0, position });
        }
        if (!namesWithSurrogates.empty())
            removePositions(plainNames, positionsOf(namesWithSurrogates));
    }

    // Sorted by first words on one thread, the runs of equal words are refined on several.
    std::vector<int> nameOrder()
    {
        FoldedNameSorter sorter(names, true);
        sorter.sort(plainNames.data(), plainNames.size(), 0);
        return sorter.merge(plainNames, namesWithSurrogates);
    }

    // Runs for several keys at the same time: Added and Rating only read their vectors, and Name
    // alone sorts the name entries in place.
    std::vector<int> orderOf(SectionSortKey key)
    {
        switch (key) {
        case SectionSortKey::Added:
            return descendingOrder(added);
        case SectionSortKey::Rating:
            return descendingOrder(ratings);
        case SectionSortKey::Name:
            break;
        }
        return nameOrder();
    }
};

SectionSortKey sectionSortKey(const QString& sortKey)
{
    if (sortKey == QLatin1String("added"))
        return SectionSortKey::Added;
    if (sortKey == QLatin1String("rating"))
        return SectionSortKey::Rating;
    return SectionSortKey::Name;
}

SectionOrders::SectionOrders(const QList<MediaItem>& items)
    : count(items.size())
{
    SortKeys sortKeys(items);
    // Each key is a chunk of its own and writes only its own KeyOrder. The cast from index to key
    // needs the enumerators to run from 0 to sectionSortKeyCount - 1.
    forEachChunk(int(sectionSortKeyCount),
        [&](int key) { keys[std::size_t(key)].order = sortKeys.orderOf(SectionSortKey(key)); });
    // Moved out only now, after the loop above has finished reading the ratings.
    if (std::any_of(sortKeys.ratings.cbegin(), sortKeys.ratings.cend(), [](double r) { return std::isnan(r); }))
        ratings = std::move(sortKeys.ratings);
}

// Deals each order out to the categories in one pass, so every category list inherits the order of
// its key. With order {4, 0, 2} and position 2 alone in category 1, the lists become {4, 0} and
// {2}. The lists are appended to and not cleared first, so this is to be called once per object.
void SectionOrders::groupByCategory(const SectionCategories& categories)
{
    const std::vector<int>& categoryOf = categories.categoryOfEach();
    forEachChunk(int(sectionSortKeyCount), [&](int key) {
        KeyOrder& keyOrder = keys[std::size_t(key)];
        keyOrder.byCategory.resize(std::size_t(categories.count()));
        for (const int position : keyOrder.order)
            keyOrder.byCategory[std::size_t(categoryOf[std::size_t(position)])].push_back(position);
    });
    if (ratings.empty())
        return;
    // With NaN among the ratings, the empty query shows what the comparison sort makes of them.
    KeyOrder& byRating = keys[std::size_t(SectionSortKey::Rating)];
    const auto higher = [this](int a, int b) { return ratings[std::size_t(a)] > ratings[std::size_t(b)]; };
    byRating.listedAll = categories.members(SectionCategories::all);
    std::stable_sort(byRating.listedAll.begin(), byRating.listedAll.end(), higher);
    for (int category = 0; category < categories.count(); ++category) {
        std::vector<int>& listed = byRating.byCategory[std::size_t(category)];
        // Replaces the list dealt out above, which lacks the entries whose rating is NaN.
        listed = categories.members(category);
        std::stable_sort(listed.begin(), listed.end(), higher);
    }
}

const std::vector<int>& SectionOrders::listed(int category, SectionSortKey key) const
{
    // Static, so that the reference returned for an unknown category stays valid.
    static const std::vector<int> nothing;
    const KeyOrder& keyOrder = of(key);
    // `all` and `none` are no indexes into byCategory and have to be handled before it is used.
    // listedAll is filled only for ratings with NaN; otherwise the plain order serves.
    if (category == SectionCategories::all)
        return keyOrder.listedAll.empty() ? keyOrder.order : keyOrder.listedAll;
    return category == SectionCategories::none ? nothing : keyOrder.byCategory[std::size_t(category)];
}

ArrangedMatches SectionOrders::arrange(
    const SectionMatches& matches, int category, SectionSortKey key, const std::vector<int>* walkable) const
{
    const bool ratingsHaveNaN = key == SectionSortKey::Rating && !ratings.empty();
    // Tested before `walkable`, since a walk through an order without the NaN entries would lose
    // matches. Without a list in key order, narrowerqueries cannot reuse this result for walking.
    if (ratingsHaveNaN && anyRatingIsNaN(matches.ascending))
        return { arrangeComparingRatings(matches.byTier), std::nullopt };
    if (walkable != nullptr)
        return arrangeByWalk(matches.byTier, *walkable);
    const KeyOrder& keyOrder = of(key);
    // With NaN in the section but not among the matches, the category's rating list comes from the
    // comparison sort, so the whole `order` is walked instead; positions outside the category are
    // unmarked and drop out.
    return arrangeByWalk(
        matches.byTier, category == SectionCategories::all || ratingsHaveNaN ? keyOrder.order : listed(category, key));
}

ArrangedMatches SectionOrders::arrangeByWalk(const TieredPositions& matches, const std::vector<int>& order) const
{
    const std::vector<quint8> tiers = tierOfEach(matches);
    // The outer lambda is called once per chunk and the inner one once per position; all threads
    // share `tiers`, which is only read during the walk.
    return walkInTiers(order, [&tiers] {
        return [&tiers](int position) {
            const quint8 tier = tiers[std::size_t(position)];
            return tier == unmatched ? RelevanceRater::notContained : int(tier);
        };
    });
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

// Each chunk of the matches marks its own positions.
std::vector<quint8> SectionOrders::tierOfEach(const TieredPositions& matches) const
{
    // Sized for the whole section rather than the matches, so that the walk finds a tier by
    // indexing with the position.
    std::vector<quint8> tiers(std::size_t(count), unmatched);
    const std::size_t matchCount = matches.positions.size();
    const int chunkCount = chunkCountFor(qsizetype(matchCount));
    forEachChunk(chunkCount, [&](int chunk) {
        const ChunkRange range = chunkRange(qsizetype(matchCount), chunkCount, chunk);
        for (int tier = 0; tier < tierCount; ++tier) {
            // Cuts the chunk's range down to the part inside this tier. If tier 0 spans [0, 3) and
            // tier 1 [3, 10), the chunk [2, 6) marks index 2 as tier 0 and 3 to 5 as tier 1; a
            // tier outside the chunk gives first >= last and no steps.
            const std::size_t first = std::max(std::size_t(range.first), matches.tierStarts[std::size_t(tier)]);
            const std::size_t last = std::min(std::size_t(range.last), matches.tierStarts[std::size_t(tier) + 1]);
            for (std::size_t i = first; i < last; ++i)
                tiers[std::size_t(matches.positions[i])] = quint8(tier);
        }
    });
    return tiers;
}

// Needs `ratings` to be filled, which arrange() checks first. No positions give false.
bool SectionOrders::anyRatingIsNaN(const std::vector<int>& positions) const
{
    return std::any_of(positions.cbegin(), positions.cend(),
        [this](int position) { return std::isnan(ratings[std::size_t(position)]); });
}
