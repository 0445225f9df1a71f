/*
 * Finds the names that contain a query by scanning the candidates in chunks on several threads,
 * then joins what the chunks found. Each chunk collects its matches twice, by tier and in scan
 * order; joinByTier() and joined() put the pieces together in chunk order, so ascending candidates
 * give ascending results however the threads finish.
 */
#include "ui/sectionscan.h"

#include "ui/parallelchunks.h"

#include <algorithm>
#include <numeric>

namespace {

// Below this many positions a join copies on one thread.
constexpr std::size_t parallelJoinSize = 65536;

struct ChunkMatches {
    TierBuckets byTier;
    std::vector<int> ascending;
};

} // namespace

std::vector<int> joined(const std::vector<const std::vector<int>*>& pieces)
{
    // Running sums of the piece sizes: sizes 2, 0, 3 give offsets 0, 2, 2, 5, where the last is
    // the total. Each piece thus has a range of its own and can be copied without locking.
    std::vector<std::size_t> offsets(pieces.size() + 1, 0);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        offsets[i + 1] = offsets[i] + pieces[i]->size();
    std::vector<int> positions(offsets.back());
    const auto copyPiece = [&](int piece) {
        const std::vector<int>& from = *pieces[std::size_t(piece)];
        std::copy(from.cbegin(), from.cend(), positions.begin() + qsizetype(offsets[std::size_t(piece)]));
    };
    if (positions.size() < parallelJoinSize) {
        for (int piece = 0; piece < int(pieces.size()); ++piece)
            copyPiece(piece);
    } else {
        forEachChunk(int(pieces.size()), copyPiece);
    }
    return positions;
}

TieredPositions joinByTier(const std::vector<TierBuckets>& chunks)
{
    TieredPositions tiered;
    std::vector<const std::vector<int>*> pieces;
    // Tiers form the outer loop, so that all chunks' pieces of tier 0 come before those of tier 1.
    // tierStarts[0] keeps its initial 0, and an empty tier gets equal start and end.
    for (int tier = 0; tier < tierCount; ++tier) {
        std::size_t size = 0;
        for (const TierBuckets& chunk : chunks) {
            pieces.push_back(&chunk[std::size_t(tier)]);
            size += chunk[std::size_t(tier)].size();
        }
        tiered.tierStarts[std::size_t(tier) + 1] = tiered.tierStarts[std::size_t(tier)] + size;
    }
    tiered.positions = joined(pieces);
    return tiered;
}

SectionMatches findMatches(const FoldedNames& names, std::span<const int> candidates, const QString& query)
{
    const int chunkCount = chunkCountFor(qsizetype(candidates.size()));
    std::vector<ChunkMatches> chunks(static_cast<std::size_t>(chunkCount));
    // Filled by each thread on its own and handed over at the end (see walkInTiers).
    forEachChunk(chunkCount, [&](int chunk) {
        NameMatcher matcher(names, query);
        ChunkMatches found;
        const ChunkRange range = chunkRange(qsizetype(candidates.size()), chunkCount, chunk);
        matcher.rateEach(candidates.subspan(std::size_t(range.first), std::size_t(range.last - range.first)),
            [&found](int position, int tier) {
                found.byTier[std::size_t(tier)].push_back(position);
                found.ascending.push_back(position);
            });
        chunks[std::size_t(chunk)] = std::move(found);
    });
    std::vector<TierBuckets> buckets;
    std::vector<const std::vector<int>*> ascendingPieces;
    buckets.reserve(chunks.size());
    for (ChunkMatches& chunk : chunks) {
        // Only the buckets are moved out; `chunks` must live until the return, as ascendingPieces
        // points into it.
        buckets.push_back(std::move(chunk.byTier));
        ascendingPieces.push_back(&chunk.ascending);
    }
    return { joinByTier(buckets), joined(ascendingPieces) };
}

bool searchesOnlyNonAsciiNames(const FoldedNames& names, const QString& query)
{
    return NameMatcher(names, query).skipsAsciiNames();
}
