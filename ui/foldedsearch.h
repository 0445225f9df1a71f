#pragma once

#include "ui/asciitext.h"
#include "ui/catalogsearch.h"

#include <QtGlobal>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The search within folded names (one byte per UTF-16 unit: ASCII in lower case, every other
// unit as `foldedOtherUnit`, names end to end in one buffer): RelevanceRater's ASCII rule on the
// bytes, where the units that are not ASCII are characters of no word and match no query
// character.
constexpr char foldedOtherUnit = char(0x80);
// The buffer holds this many bytes past its last name for the last reads.
constexpr std::size_t foldedScanPadding = 16;

// How a name's bytes serve the search.
enum class FoldedKind : quint8 {
    Ascii,
    // Not ASCII, but the bytes answer ASCII queries.
    Mapped,
    // Left to RelevanceRater for every query.
    Rated,
};

// An ASCII query, folded.
struct FoldedQuery {
    std::string bytes;
    bool startsWithWordChar = false;

    // The tier of an occurrence at `at` in the name [name, end): the first one, when it is at the
    // start.
    int tierAt(const char* name, const char* end, const char* at) const
    {
        using enum RelevanceRater::Tier;
        if (at == name)
            return end - name == qsizetype(bytes.size()) ? EqualTier : PrefixTier;
        return isAsciiWordChar(char16_t(uchar(at[-1]))) != startsWithWordChar ? WordStartTier : OtherTier;
    }
};

// Finds the occurrences of one query in a buffer of folded names, moving forward through it. With
// SSE2 sixteen places are tested at once against the query's first two bytes, and the places
// left over from one call serve the next; otherwise each call searches its stretch.
class FoldedScanner {
public:
    FoldedScanner(const char* bytes, const FoldedQuery& query)
        : bytes(bytes)
        , query(query.bytes)
    {
    }

    // The first place in [from, last] where the query begins, or -1.
    qsizetype next(qsizetype from, qsizetype last)
    {
        for (qsizetype at = candidate(from, last); at >= 0; at = candidate(at + 1, last)) {
            if (beginsAt(at))
                return at;
        }
        return -1;
    }

    // Calls `found(at)` for each place in [from, last] where the query begins, in order.
    template <typename Found> void forEach(qsizetype from, qsizetype last, const Found& found)
    {
#if defined(__SSE2__)
        // The places a batch at a time, from a loop that calls nothing, so that it runs in
        // registers; then they are compared in full and handed over.
        std::array<qsizetype, 64> batch;
        for (qsizetype block = from; block <= last;) {
            std::size_t count = 0;
            for (; block <= last && count + 16 <= batch.size(); block += 16) {
                unsigned places = placesIn(block);
                if (last - block < 15)
                    places &= (2u << (last - block)) - 1;
                for (; places != 0; places &= places - 1)
                    batch[count++] = block + std::countr_zero(places);
            }
            for (std::size_t i = 0; i < count; ++i) {
                if (beginsAt(batch[i]))
                    found(batch[i]);
            }
        }
#else
        for (qsizetype at = next(from, last); at >= 0; at = next(at + 1, last))
            found(at);
#endif
    }

private:
    // Whether the query begins at a place where its first two bytes stand.
    bool beginsAt(qsizetype at) const
    {
        return query.size() <= 2 || std::memcmp(bytes + at + 2, query.data() + 2, query.size() - 2) == 0;
    }

#if defined(__SSE2__)
    // The first place in [from, last] where the query's first two bytes stand.
    qsizetype candidate(qsizetype from, qsizetype last)
    {
        if (from < block || from >= block + 16) {
            block = from;
            places = placesIn(block);
        } else {
            places &= ~0u << (from - block);
        }
        while (places == 0) {
            if (block + 16 > last)
                return -1;
            block += 16;
            places = placesIn(block);
        }
        const qsizetype at = block + std::countr_zero(places);
        return at <= last ? at : -1;
    }

    unsigned placesIn(qsizetype at) const
    {
        unsigned found = placesOf(at, query[0]);
        if (query.size() > 1)
            found &= placesOf(at + 1, query[1]);
        return found;
    }

    unsigned placesOf(qsizetype at, char byte) const
    {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(byte))));
    }

    qsizetype block = -16;
    unsigned places = 0;
#else
    qsizetype candidate(qsizetype from, qsizetype last)
    {
        if (from > last)
            return -1;
        const std::string_view firstBytes = query.substr(0, 2);
        const std::string_view stretch(bytes + from, std::size_t(last - from) + firstBytes.size());
        const std::size_t at = stretch.find(firstBytes);
        return at == std::string_view::npos ? -1 : from + qsizetype(at);
    }
#endif

    const char* bytes;
    const std::string_view query;
};
