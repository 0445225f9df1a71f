#pragma once

#include "core/records.h"
#include "ui/parallelchunks.h"
#include "ui/sectioncategories.h"
#include "ui/sectionscan.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// Matches by tier and then in the order of a key; and, where the walk went through that order,
// the same matches in the order of the key alone, which a narrower query of the same category
// may walk in place of the whole order.
struct ArrangedMatches {
    std::vector<int> positions;
    std::optional<std::vector<int>> inKeyOrder;
};

// The orders of a poster tab: "added" newest first, "rating" highest first, anything else by name.
enum class SectionSortKey { Name, Added, Rating };
constexpr std::size_t sectionSortKeyCount = 3;
SectionSortKey sectionSortKey(const QString& sortKey);

// Each order of a whole section, made once, as sortItems makes it: by key, equal keys in catalog
// order. That is a total order, so the order of any part of the section is the order of the whole
// with the rest left out: matches are ordered by walking the order of their category on a few
// threads, picking them out by tier. Ratings that are NaN are no part of such an order (`>` orders
// nothing against NaN); matches among which there is one are sorted as sortItems sorts them.
class SectionOrders {
public:
    SectionOrders() = default;
    explicit SectionOrders(const QList<MediaItem>& items);
    // Makes the lists of each category; before any search.
    void groupByCategory(const SectionCategories& categories);

    // The entries of `category` in the order of `key`: what the empty query shows.
    const std::vector<int>& listed(int category, SectionSortKey key) const;
    // `matches`, of `category`, by tier and then in the order of `key`; `walkable`, when given,
    // holds every match in the order of `key`.
    ArrangedMatches arrange(const SectionMatches& matches, int category, SectionSortKey key,
        const std::vector<int>* walkable = nullptr) const;

    // Whether the order of `key` holds every entry, so that arrangeRating() may serve it.
    bool ordersEveryEntry(SectionSortKey key) const { return key != SectionSortKey::Rating || ratings.empty(); }
    // The entries of `category` that `tierOf(position)` puts in a tier, by tier and then in the
    // order of `key`: for a query whose tiers are known ahead, rated while the order is walked.
    // `makeTierOf()` gives each thread a `tierOf` of its own.
    template <typename MakeTierOf>
    ArrangedMatches arrangeRating(int category, SectionSortKey key, const MakeTierOf& makeTierOf) const
    {
        return walkInTiers(listed(category, key), makeTierOf);
    }

private:
    struct KeyOrder {
        // Every position (for ratings: every one whose rating is a number) in order.
        std::vector<int> order;
        // What the empty query shows of each category.
        std::vector<std::vector<int>> byCategory;
        // What the empty query shows of the whole section, where that is not `order`.
        std::vector<int> listedAll;
    };

    struct SortKeys;

    ArrangedMatches arrangeByWalk(const TieredPositions& matches, const std::vector<int>& order) const;

    // The positions of `order` in a tier, by tier, each tier in the order walked.
    template <typename MakeTierOf>
    static ArrangedMatches walkInTiers(const std::vector<int>& order, const MakeTierOf& makeTierOf)
    {
        const int chunkCount = chunkCountFor(qsizetype(order.size()));
        std::vector<TierBuckets> chunks(static_cast<std::size_t>(chunkCount));
        std::vector<std::vector<int>> walked(static_cast<std::size_t>(chunkCount));
        // Each thread fills lists of its own and hands them over at the end: lists side by side
        // in one array would share cache lines between threads.
        forEachChunk(chunkCount, [&](int chunk) {
            auto tierOf = makeTierOf();
            const ChunkRange range = chunkRange(qsizetype(order.size()), chunkCount, chunk);
            TierBuckets buckets;
            std::vector<int> matched;
            for (qsizetype i = range.first; i < range.last; ++i) {
                const int position = order[std::size_t(i)];
                const int tier = tierOf(position);
                if (tier == RelevanceRater::notContained)
                    continue;
                buckets[std::size_t(tier)].push_back(position);
                matched.push_back(position);
            }
            chunks[std::size_t(chunk)] = std::move(buckets);
            walked[std::size_t(chunk)] = std::move(matched);
        });
        std::vector<const std::vector<int>*> pieces;
        for (const std::vector<int>& piece : walked)
            pieces.push_back(&piece);
        return { joinByTier(chunks).positions, joined(pieces) };
    }
    std::vector<int> arrangeComparingRatings(const TieredPositions& matches) const;
    std::vector<quint8> tierOfEach(const TieredPositions& matches) const;
    bool anyRatingIsNaN(const std::vector<int>& positions) const;
    const KeyOrder& of(SectionSortKey key) const { return keys[std::size_t(key)]; }

    qsizetype count = 0;
    std::array<KeyOrder, sectionSortKeyCount> keys;
    // Kept only for a section with a rating that is NaN.
    std::vector<double> ratings;
};
