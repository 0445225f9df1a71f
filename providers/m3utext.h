#pragma once

#include <QChar>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The text primitives of the playlist reader. A playlist of a million entries passes through them
// several times, so they avoid Qt's general-purpose calls where a cheaper test gives the same
// answer.
namespace M3uText {

#if defined(__SSE2__)
// The lanes of the eight characters at `p` that hold `a` or `b`, all bits set.
inline __m128i matchingLanes(const QChar* p, __m128i a, __m128i b)
{
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_or_si128(_mm_cmpeq_epi16(chunk, a), _mm_cmpeq_epi16(chunk, b));
}
#endif

// Position of the first `a` or `b` in [from, end), or `end`. Sixteen characters a step: the
// searches for line breaks, quotes and separators cover nearly every character of a playlist.
inline const QChar* findEither(const QChar* from, const QChar* end, char16_t a, char16_t b)
{
    const QChar* p = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(a));
    const __m128i second = _mm_set1_epi16(static_cast<short>(b));
    for (; end - p >= 16; p += 16) {
        // Packing turns each matching lane into one set byte, so the mask counts in characters.
        const __m128i lanes = _mm_packs_epi16(matchingLanes(p, first, second), matchingLanes(p + 8, first, second));
        if (const int mask = _mm_movemask_epi8(lanes); mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
    if (end - p >= 8) {
        if (const int mask = _mm_movemask_epi8(matchingLanes(p, first, second)); mask != 0)
            return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
        p += 8;
    }
#endif
    while (p < end && p->unicode() != a && p->unicode() != b)
        ++p;
    return p;
}

// Position of the first `c` in [from, end), or `end`. Qt's own search costs a call per quote,
// which dominates on attribute-rich lines.
inline const QChar* findChar(const QChar* from, const QChar* end, char16_t c)
{
    const QChar* p = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    for (; end - p >= 8; p += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted));
        if (mask != 0)
            return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    while (p < end && p->unicode() != c)
        ++p;
    return p;
}

// An ASCII name in lower case, with the bits that fold each of its letters: a constant, so that a
// comparison costs no more than one pass over the characters.
template <size_t N> struct LowerAscii {
    std::array<char16_t, N> lower {};
    std::array<char16_t, N> fold {};

    consteval explicit LowerAscii(const char (&text)[N + 1])
    {
        for (size_t i = 0; i < N; ++i) {
            lower[i] = char16_t(text[i]);
            // Setting bit 5 lowers exactly the upper-case form of a letter; others must match.
            fold[i] = text[i] >= 'a' && text[i] <= 'z' ? 0x20 : 0;
        }
    }
};
template <size_t M> LowerAscii(const char (&)[M]) -> LowerAscii<M - 1>;

// Whether `text` starts with `prefix` in any case, four characters at a time; the last four
// overlap the word before when the length is no multiple of four. Qt's case-insensitive
// comparison folds full Unicode, which costs more than the rest of a line's parsing.
template <size_t N> bool startsWithAscii(QStringView text, const LowerAscii<N>& prefix)
{
    static_assert(N >= 4);
    if (text.size() < qsizetype(N))
        return false;
    const char16_t* const units = text.utf16();
    const auto differenceAt = [&](size_t i) {
        quint64 chunk = 0;
        quint64 lower = 0;
        quint64 fold = 0;
        std::memcpy(&chunk, units + i, sizeof chunk);
        std::memcpy(&lower, prefix.lower.data() + i, sizeof lower);
        std::memcpy(&fold, prefix.fold.data() + i, sizeof fold);
        return (chunk | fold) ^ lower;
    };
    quint64 differences = differenceAt(N - 4);
    for (size_t i = 0; i + 4 < N; i += 4)
        differences |= differenceAt(i);
    return differences == 0;
}

// `view` without its white space at either end. The common case, printable ASCII at both ends,
// costs two comparisons.
inline QStringView trimmedView(QStringView view)
{
    const auto printableAscii = [](QChar c) { return c.unicode() - 0x21u < 0x7fu - 0x21u; };
    if (view.isEmpty() || (printableAscii(view.front()) && printableAscii(view.back())))
        return view;
    if (!view.front().isSpace() && !view.back().isSpace())
        return view;
    return view.trimmed();
}

template <size_t N> bool sameAsciiName(QStringView name, const LowerAscii<N>& lowerName)
{
    return name.size() == qsizetype(N) && startsWithAscii(name, lowerName);
}

inline bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(QChar)) == 0;
}

} // namespace M3uText
