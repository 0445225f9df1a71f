#pragma once

#include "ui/catalogsearch.h"
#include "ui/foldednames.h"

#include <QString>

#include <array>
#include <span>
#include <vector>

constexpr int tierCount = RelevanceRater::tierCount;

// Positions of one tier each, in the order they were found.
using TierBuckets = std::array<std::vector<int>, tierCount>;

// Positions by tier, each tier in catalog order; tier t spans [tierStarts[t], tierStarts[t + 1]).
struct TieredPositions {
    std::vector<int> positions;
    std::array<std::size_t, tierCount + 1> tierStarts {};
};

// The buckets of consecutive chunks joined: tier by tier, each tier chunk by chunk.
TieredPositions joinByTier(const std::vector<TierBuckets>& chunks);
// `pieces` end to end.
std::vector<int> joined(const std::vector<const std::vector<int>*>& pieces);

// The entries whose names contain one query.
struct SectionMatches {
    TieredPositions byTier;
    // The same positions, ascending: what a longer query needs to search.
    std::vector<int> ascending;
};

// The positions of `candidates` (ascending) whose names contain the non-empty `query`.
SectionMatches findMatches(const FoldedNames& names, std::span<const int> candidates, const QString& query);

// Whether a search for `query` need only visit the names that are not ASCII.
bool searchesOnlyNonAsciiNames(const FoldedNames& names, const QString& query);
