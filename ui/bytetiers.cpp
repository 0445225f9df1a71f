#include "ui/bytetiers.h"

#include "ui/asciitext.h"
#include "ui/parallelchunks.h"

#include <algorithm>

namespace {

// The code of an occurrence at `at` of the name from `name`: the first, when it is at the start.
int codeAt(const char* name, const char* at)
{
    if (at == name)
        return RelevanceRater::PrefixTier;
    const bool wordChar = isAsciiWordChar(char16_t(uchar(*at)));
    return isAsciiWordChar(char16_t(uchar(at[-1]))) != wordChar ? RelevanceRater::WordStartTier
                                                                : RelevanceRater::OtherTier;
}

} // namespace

// Each chunk covers whole words of codes, so that no two threads write to one word. For each
// name, the best code of each byte it contains is kept while its bytes are read, then written.
ByteTiers::ByteTiers(const char* bytes, const std::vector<qsizetype>& starts, const std::vector<FoldedKind>& kinds,
    const std::bitset<128>& occurring)
{
    const std::size_t count = kinds.size();
    const std::size_t words = (count + namesPerWord - 1) / namesPerWord;
    for (std::size_t byte = 0; byte < occurring.size(); ++byte) {
        if (occurring[byte])
            codesOf[byte].assign(words, 0);
    }
    const int chunkCount = chunkCountFor(qsizetype(count));
    forEachChunk(chunkCount, [&](int chunk) {
        const ChunkRange range = chunkRange(qsizetype(words), chunkCount, chunk);
        std::array<quint8, 128> best {};
        std::array<quint8, 128> seen {};
        const std::size_t last = std::min(count, std::size_t(range.last) * namesPerWord);
        for (std::size_t position = std::size_t(range.first) * namesPerWord; position < last; ++position) {
            if (kinds[position] == FoldedKind::Rated)
                continue;
            const char* name = bytes + starts[position];
            std::size_t seenCount = 0;
            for (const char* at = name; at != bytes + starts[position + 1]; ++at) {
                const uchar byte = uchar(*at);
                if (byte >= 0x80)
                    continue;
                const quint8 code = quint8(codeAt(name, at));
                if (best[byte] == noCode)
                    seen[seenCount++] = byte;
                if (best[byte] == noCode || code < best[byte])
                    best[byte] = code;
            }
            const int shift = 2 * int(position % namesPerWord);
            for (std::size_t i = 0; i < seenCount; ++i) {
                codesOf[seen[i]][position / namesPerWord] |= quint64(best[seen[i]]) << shift;
                best[seen[i]] = noCode;
            }
        }
    });
}
