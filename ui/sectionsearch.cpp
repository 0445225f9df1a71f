/*
 * Answers the searches of a section and keeps recent results, so that typing on can narrow an
 * earlier result instead of scanning again. An empty query is served straight from the index;
 * others get a Result through resultFor(), whose matches and sorted lists are made when first
 * needed. `recent` runs from least to most recently used, and keepWithin() drops from its front.
 * The returned references point into the index or into a kept Result, so a later search may end
 * their validity.
 */
#include "ui/sectionindex.h"

#include <algorithm>
#include <optional>

namespace {

// How many results a search keeps, and how many positions they may hold together beyond a few
// lists of the whole section.
constexpr std::size_t keptResults = 8;
constexpr std::size_t keptWholeSections = 6;
// For a section of 1,000,000 entries the budget is 6 * 1,000,000 + 65,536 = 6,065,536 positions.
constexpr std::size_t keptBeyondSections = 65536;

// Case-insensitive containment is inherited by the shorter query as long as no surrogate takes
// part: only surrogate pairs fold depending on their neighbours.
bool narrows(const QString& query, const QString& earlier)
{
    // This comparison is case-sensitive: "STAR W" does not count as narrowing "star", which costs
    // a wider scan but no matches. Checking `query` for surrogates covers `earlier` too, as it is
    // contained in it.
    return !earlier.isEmpty() && query.contains(earlier)
        && std::none_of(query.cbegin(), query.cend(), [](QChar c) { return c.isSurrogate(); });
}

} // namespace

struct SectionSearch::Result {
    QString categoryId;
    QString query;
    int category;
    // Not searched yet while a sorted list has been enough.
    std::optional<SectionMatches> matches;
    // Indexed by SectionSortKey; a list stays empty until its key is asked for.
    std::array<std::optional<ArrangedMatches>, sectionSortKeyCount> arranged;

    // Counts every stored copy of a position: 100 matches with one sorted list that also has its
    // key order count as 400.
    std::size_t heldPositions() const
    {
        std::size_t held = matches ? matches->byTier.positions.size() + matches->ascending.size() : 0;
        for (const std::optional<ArrangedMatches>& list : arranged) {
            if (list)
                held += list->positions.size() + (list->inKeyOrder ? list->inKeyOrder->size() : 0);
        }
        return held;
    }
};

SectionSearch::SectionSearch(std::shared_ptr<const SectionIndex> index)
    : index(std::move(index))
{
}

SectionSearch::~SectionSearch() = default;

const std::vector<int>& SectionSearch::filter(const QString& categoryId, const QString& query)
{
    if (query.isEmpty())
        return index->categories.members(index->categories.find(categoryId));
    return matchesOf(resultFor(categoryId, query)).byTier.positions;
}

const std::vector<int>& SectionSearch::filterSorted(
    const QString& categoryId, const QString& query, const QString& sortKey)
{
    const SectionSortKey key = sectionSortKey(sortKey);
    if (query.isEmpty())
        return index->orders.listed(index->categories.find(categoryId), key);
    Result& result = resultFor(categoryId, query);
    std::optional<ArrangedMatches>& arranged = result.arranged[std::size_t(key)];
    if (!arranged) {
        // When the index can give the sorted list directly, `matches` stays unset and is searched
        // only if something needs it later.
        arranged = index->arrangedAtOnce(result.category, query, key);
        if (!arranged) {
            const SectionMatches& matches = matchesOf(result);
            // The list for this key is still empty in `result` itself, so the lookup can only find
            // another result.
            arranged = index->orders.arrange(matches, result.category, key, narrowestInKeyOrder(result, key));
        }
        keepWithin(keptWholeSections * std::size_t(index->size()) + keptBeyondSections);
    }
    return arranged->positions;
}

SectionSearch::Result& SectionSearch::resultFor(const QString& categoryId, const QString& query)
{
    const auto same = std::find_if(recent.begin(), recent.end(), [&](const std::unique_ptr<Result>& result) {
        return result->categoryId == categoryId && result->query == query;
    });
    if (same != recent.end()) {
        // Moves the hit to the back as the latest: a hit on A turns {A, B, C} into {B, C, A}. The
        // results are held by pointer, so references to them survive this and the erasing of
        // others.
        std::rotate(same, same + 1, recent.end());
        return *recent.back();
    }
    const int category = index->categories.find(categoryId);
    recent.push_back(std::make_unique<Result>(Result { categoryId, query, category, {}, {} }));
    return *recent.back();
}

const SectionMatches& SectionSearch::matchesOf(Result& result)
{
    if (!result.matches) {
        // `result` has no matches yet, so it cannot be its own base. The base is read before
        // keepWithin() runs, which may drop it.
        const Result* base = narrowest(result.categoryId, result.query);
        result.matches = findMatches(index->names,
            base != nullptr ? base->matches->ascending : index->candidates(result.category, result.query),
            result.query);
        keepWithin(keptWholeSections * std::size_t(index->size()) + keptBeyondSections);
    }
    return *result.matches;
}

// Of the earlier results whose matches hold every match of `query`, the smallest.
const SectionSearch::Result* SectionSearch::narrowest(const QString& categoryId, const QString& query) const
{
    const Result* narrowest = nullptr;
    for (const std::unique_ptr<Result>& result : recent) {
        // Results without matches are skipped first, which lets the callers dereference `matches`
        // unchecked.
        if (!result->matches || result->categoryId != categoryId || !narrows(query, result->query))
            continue;
        if (narrowest == nullptr || result->matches->ascending.size() < narrowest->matches->ascending.size())
            narrowest = result.get();
    }
    return narrowest;
}

// Unlike narrowest(), this needs no `matches`, so a result sorted directly by the index can serve
// too. The pointer leads into a kept result and holds only until that one is dropped.
const std::vector<int>* SectionSearch::narrowestInKeyOrder(const Result& result, SectionSortKey key) const
{
    const std::vector<int>* narrowest = nullptr;
    for (const std::unique_ptr<Result>& earlier : recent) {
        const std::optional<ArrangedMatches>& arranged = earlier->arranged[std::size_t(key)];
        if (!arranged || !arranged->inKeyOrder || earlier->categoryId != result.categoryId
            || !narrows(result.query, earlier->query))
            continue;
        if (narrowest == nullptr || arranged->inKeyOrder->size() < narrowest->size())
            narrowest = &*arranged->inKeyOrder;
    }
    return narrowest;
}

// Drops the oldest results, never the latest, until the rest fit.
void SectionSearch::keepWithin(std::size_t budget)
{
    const auto heldByAll = [this] {
        std::size_t held = 0;
        for (const std::unique_ptr<Result>& result : recent)
            held += result->heldPositions();
        return held;
    };
    // The last result stays even when it alone exceeds the budget, because the callers still hold
    // a reference to it.
    while (recent.size() > 1 && (recent.size() > keptResults || heldByAll() > budget))
        recent.erase(recent.begin());
}
