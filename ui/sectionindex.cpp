#include "ui/sectionindex.h"

#include "ui/parallelchunks.h"

SectionIndex::SectionIndex() = default;

// The names, the categories and the sort orders are made side by side, each on a few threads:
// the passes over the entries wait on memory more than on the threads.
SectionIndex::SectionIndex(const QList<MediaItem>& items)
    : count(items.size())
{
    forEachChunk(3, [this, &items](int part) {
        if (part == 0)
            names = FoldedNames(items);
        else if (part == 1)
            categories = SectionCategories(items);
        else
            orders = SectionOrders(items);
    });
    orders.groupByCategory(categories);
}

std::vector<int> SectionIndex::filter(const QString& categoryId, const QString& query) const
{
    const int category = categories.find(categoryId);
    if (query.isEmpty())
        return categories.members(category);
    return match(category, query).byTier.positions;
}

std::vector<int> SectionIndex::filterSorted(
    const QString& categoryId, const QString& query, const QString& sortKey) const
{
    const int category = categories.find(categoryId);
    const SectionSortKey key = sectionSortKey(sortKey);
    if (query.isEmpty())
        return orders.listed(category, key);
    if (std::optional<ArrangedMatches> arranged = arrangedAtOnce(category, query, key))
        return std::move(arranged->positions);
    return orders.arrange(match(category, query), category, key).positions;
}

std::optional<ArrangedMatches> SectionIndex::arrangedAtOnce(
    int category, const QString& query, SectionSortKey key) const
{
    if (!orders.ordersEveryEntry(key) || !NameMatcher(names, query).ratesAnyOrder())
        return std::nullopt;
    return orders.arrangeRating(category, key, [this, &query] {
        return [matcher = NameMatcher(names, query)](int position) mutable { return matcher.tierOf(position); };
    });
}

// A query that no ASCII name can contain visits only the others; within one category those are
// told apart as they come.
const std::vector<int>& SectionIndex::candidates(int category, const QString& query) const
{
    if (category == SectionCategories::all && searchesOnlyNonAsciiNames(names, query))
        return names.nonAsciiPositions();
    return categories.members(category);
}

SectionMatches SectionIndex::match(int category, const QString& query) const
{
    return findMatches(names, candidates(category, query), query);
}
