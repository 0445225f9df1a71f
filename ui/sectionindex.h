#pragma once

#include "core/records.h"
#include "ui/foldednames.h"
#include "ui/sectioncategories.h"
#include "ui/sectionorders.h"
#include "ui/sectionscan.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What a catalog tab shows of one section, as positions into the entries it was built from:
// exactly what applyFilter and sortItems give, without copying records. Built once for each load
// of a section, on any thread (names folded once, category members and every sort order made
// ahead); immutable afterwards, so that any thread may search it. Searches run on a few threads.
class SectionIndex {
public:
    SectionIndex();
    explicit SectionIndex(const QList<MediaItem>& items);

    qsizetype size() const { return count; }

    // The positions of what applyFilter(items, categoryId, query) returns, in its order.
    std::vector<int> filter(const QString& categoryId, const QString& query) const;
    // The positions of what sortItems(applyFilter(items, categoryId, query), query, sortKey) gives.
    std::vector<int> filterSorted(const QString& categoryId, const QString& query, const QString& sortKey) const;

private:
    friend class SectionSearch;

    // The names a search for `query` in `category` has to look at, ascending.
    const std::vector<int>& candidates(int category, const QString& query) const;
    SectionMatches match(int category, const QString& query) const;
    // The sorted matches of a query whose tiers are known ahead, rated while the order is
    // walked, without a search first; empty where that cannot be done.
    std::optional<ArrangedMatches> arrangedAtOnce(int category, const QString& query, SectionSortKey key) const;

    qsizetype count = 0;
    FoldedNames names;
    SectionCategories categories;
    SectionOrders orders;
};

// One tab's run of searches over one index, with the same results as the index's own. A query
// that contains an earlier one of the same category searches only that one's matches; the results
// of the queries typed on the way stay at hand, so that erasing back serves them without a scan,
// and the empty query is always served from the index. A returned list stays valid until the next
// call.
class SectionSearch {
public:
    explicit SectionSearch(std::shared_ptr<const SectionIndex> index);
    ~SectionSearch();

    const std::vector<int>& filter(const QString& categoryId, const QString& query);
    const std::vector<int>& filterSorted(const QString& categoryId, const QString& query, const QString& sortKey);

private:
    struct Result;

    // The result kept for the query, the latest now; a new one is not searched yet.
    Result& resultFor(const QString& categoryId, const QString& query);
    const SectionMatches& matchesOf(Result& result);
    const Result* narrowest(const QString& categoryId, const QString& query) const;
    // Of the earlier results sorted by `key` that hold every match of `result`, the matches of
    // the smallest in the order of `key`.
    const std::vector<int>* narrowestInKeyOrder(const Result& result, SectionSortKey key) const;
    void keepWithin(std::size_t budget);

    std::shared_ptr<const SectionIndex> index;
    // The most recent last.
    std::vector<std::unique_ptr<Result>> recent;
};
