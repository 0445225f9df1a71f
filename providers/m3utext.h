#pragma once

#include <QArrayDataPointer>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The text primitives of the playlist reader, on the UTF-8 bytes as they came. A playlist of a
// million entries passes through them several times, so they avoid Qt's general-purpose calls
// where a cheaper test gives the same answer. Every delimiter the reader looks for is ASCII, and
// no byte of a multi-byte UTF-8 sequence is, so a slice between delimiters decodes to exactly the
// text it stands for in the whole file.
namespace M3uText {

// Position of the first `a` or `b` in [from, end), or `end`. Sixteen bytes a step: the searches
// for line breaks, quotes and separators cover nearly every byte of a playlist.
inline const char* findEither(const char* from, const char* end, char a, char b)
{
    const char* p = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, first), _mm_cmpeq_epi8(chunk, second)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p != a && *p != b)
        ++p;
    return p;
}

inline const char* findChar(const char* from, const char* end, char c)
{
    return findEither(from, end, c, c);
}

// An ASCII name in lower case, with the bits that fold each of its letters: a constant, so that a
// comparison costs one pass over the bytes. No other character folds to an ASCII letter of these
// names, so comparing bytes gives what a case-insensitive comparison of the text gives.
template <size_t N> struct LowerAscii {
    std::array<char, N> lower {};
    std::array<char, N> fold {};

    consteval explicit LowerAscii(const char (&text)[N + 1])
    {
        for (size_t i = 0; i < N; ++i) {
            lower[i] = text[i];
            // Setting bit 5 lowers exactly the upper-case form of a letter; others must match.
            fold[i] = text[i] >= 'a' && text[i] <= 'z' ? 0x20 : 0;
        }
    }
};
template <size_t M> LowerAscii(const char (&)[M]) -> LowerAscii<M - 1>;

template <size_t N> bool startsWithAscii(QByteArrayView text, const LowerAscii<N>& prefix)
{
    if (text.size() < qsizetype(N))
        return false;
    const char* const bytes = text.data();
    bool same = true;
    for (size_t i = 0; i < N; ++i)
        same &= char(bytes[i] | prefix.fold[i]) == prefix.lower[i];
    return same;
}

template <size_t N> bool sameAsciiName(QByteArrayView name, const LowerAscii<N>& lowerName)
{
    return name.size() == qsizetype(N) && startsWithAscii(name, lowerName);
}

// The white space of QChar::isSpace() beyond ASCII, in UTF-8: U+0085 and U+00A0 take two bytes,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000 three.
inline bool isTwoByteSpace(uchar lead, uchar next)
{
    return lead == 0xc2 && (next == 0x85 || next == 0xa0);
}

inline bool isThreeByteSpace(uchar lead, uchar second, uchar third)
{
    if (lead == 0xe2 && second == 0x80)
        return (third >= 0x80 && third <= 0x8a) || third == 0xa8 || third == 0xa9 || third == 0xaf;
    return (lead == 0xe1 && second == 0x9a && third == 0x80) || (lead == 0xe2 && second == 0x81 && third == 0x9f)
        || (lead == 0xe3 && second == 0x80 && third == 0x80);
}

inline bool isAsciiSpace(uchar c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The bytes of the white space character that starts at `p`, or 0.
inline qsizetype spaceAt(const char* p, const char* end)
{
    const uchar c = uchar(p[0]);
    if (c < 0x80)
        return isAsciiSpace(c) ? 1 : 0;
    if (end - p >= 2 && isTwoByteSpace(c, uchar(p[1])))
        return 2;
    return end - p >= 3 && isThreeByteSpace(c, uchar(p[1]), uchar(p[2])) ? 3 : 0;
}

// The bytes of the white space character that ends at `end`, or 0.
inline qsizetype spaceBefore(const char* begin, const char* end)
{
    const uchar c = uchar(end[-1]);
    if (c < 0x80)
        return isAsciiSpace(c) ? 1 : 0;
    if (end - begin >= 2 && isTwoByteSpace(uchar(end[-2]), c))
        return 2;
    return end - begin >= 3 && isThreeByteSpace(uchar(end[-3]), uchar(end[-2]), c) ? 3 : 0;
}

// `view` without its white space at either end. The common case, printable ASCII at both ends,
// costs two comparisons.
inline QByteArrayView trimmedView(QByteArrayView view)
{
    const auto printableAscii = [](char c) { return uchar(c) - 0x21u < 0x7fu - 0x21u; };
    if (view.isEmpty() || (printableAscii(view.front()) && printableAscii(view.back())))
        return view;
    const char* begin = view.data();
    const char* end = begin + view.size();
    for (qsizetype n; begin != end && (n = spaceAt(begin, end)) != 0;)
        begin += n;
    for (qsizetype n; begin != end && (n = spaceBefore(begin, end)) != 0;)
        end -= n;
    return QByteArrayView(begin, end - begin);
}

QString textWithByteOrderMark(QByteArrayView utf8);

// The text of a slice of the playlist, as it reads in the whole file: invalid bytes become
// replacement characters as QString::fromUtf8 makes them. That call drops a byte order mark at the
// start of what it is given, which inside the file is content.
inline QString textOf(QByteArrayView utf8)
{
    if (utf8.size() >= 3 && utf8[0] == '\xef' && utf8[1] == '\xbb' && utf8[2] == '\xbf')
        return textWithByteOrderMark(utf8);
    return QString::fromUtf8(utf8);
}

// The texts of many records, decoded from UTF-8 slices into shared blocks: a playlist's records
// would otherwise cost an allocation each, and the heap of a worker thread a system call for
// nearly every page it grows by. Each text is an ordinary QString that shares its block as copies
// of one string share theirs, so that a change to one detaches it, as any change to a shared
// string does. A block goes with the last text in it.
class TextArena {
public:
    // What textOf() gives; a long text gets an allocation of its own.
    QString text(QByteArrayView utf8);

private:
    // The current block's own reference, dropped when the next one starts: the texts hold theirs.
    QArrayDataPointer<char16_t> block;
    char16_t* unused = nullptr;
    qsizetype room = 0;
};

} // namespace M3uText
