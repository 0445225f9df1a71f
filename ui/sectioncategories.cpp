/*
 * Gives each distinct category id of a section a number and lists the positions under it. Chunks
 * first number their ids on their own, a single pass merges these into the section's numbers, and
 * a last pass rewrites each position's number and fills the member lists. Lookups go through
 * find(), whose result members() takes.
 */
#include "ui/sectioncategories.h"

#include "ui/entryprefetch.h"
#include "ui/parallelchunks.h"

#include <numeric>

namespace {

// The categories as one chunk of the section met them, numbered in that order.
struct ChunkCategories {
    QHash<QString, int> numbers;
    QList<QString> ids;
};

} // namespace

// Each chunk numbers the categories it meets; the numbers are then made the section's.
SectionCategories::SectionCategories(const QList<MediaItem>& items)
    : categoryOfPosition(std::size_t(items.size()))
    , everyPosition(std::size_t(items.size()))
{
    std::iota(everyPosition.begin(), everyPosition.end(), 0);
    const int chunkCount = chunkCountFor(items.size());
    std::vector<ChunkCategories> chunks(static_cast<std::size_t>(chunkCount));
    // Each call writes only its own element of chunks and the positions of its own range.
    forEachChunk(chunkCount, [&](int chunk) {
        ChunkCategories& met = chunks[std::size_t(chunk)];
        const ChunkRange range = chunkRange(items.size(), chunkCount, chunk);
        for (qsizetype i = range.first; i < range.last; ++i) {
            prefetchEntryText(items, i, &MediaItem::categoryId);
            auto found = met.numbers.constFind(items[i].categoryId);
            if (found == met.numbers.cend()) {
                found = met.numbers.insert(items[i].categoryId, int(met.ids.size()));
                met.ids.append(items[i].categoryId);
            }
            categoryOfPosition[std::size_t(i)] = *found;
        }
    });
    std::vector<std::vector<int>> sectionNumbers(chunks.size());
    for (std::size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        // Ids b, a in chunk 0 and c, a in chunk 1 become b 0, a 1, c 2, so chunk 1's list is 2, 1.
        for (const QString& id : std::as_const(chunks[chunk].ids)) {
            const auto found = numbers.constFind(id);
            sectionNumbers[chunk].push_back(found != numbers.cend() ? *found : int(numbers.size()));
            if (found == numbers.cend())
                numbers.insert(id, int(numbers.size()));
        }
    }
    memberLists.resize(std::size_t(numbers.size()));
    for (int chunk = 0; chunk < chunkCount; ++chunk) {
        const ChunkRange range = chunkRange(items.size(), chunkCount, chunk);
        for (qsizetype i = range.first; i < range.last; ++i) {
            // Still the chunk's own number here: it has to be translated with that chunk's list
            // before it can index memberLists.
            int& category = categoryOfPosition[std::size_t(i)];
            category = sectionNumbers[std::size_t(chunk)][std::size_t(category)];
            memberLists[std::size_t(category)].push_back(int(i));
        }
    }
}

int SectionCategories::find(const QString& categoryId) const
{
    // Entries with an empty id have a number too, yet this never returns it.
    if (categoryId.isEmpty())
        return all;
    return numbers.value(categoryId, none);
}

const std::vector<int>& SectionCategories::members(int category) const
{
    // Static, since a reference to it is returned.
    static const std::vector<int> noMembers;
    if (category == all)
        return everyPosition;
    return category == none ? noMembers : memberLists[std::size_t(category)];
}
