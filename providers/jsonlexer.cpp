/*
 * Reads JSON strings in two steps: scanString finds the closing quote and marks in the span what
 * the bytes hold, and decode turns those raw bytes into UTF-16. decode checks no escape again, so
 * it must only get bytes that scanString has accepted. Both of them and replaceMalformedUtf8
 * measure multi-byte sequences with utf8SequenceLength, so they agree on which bytes are
 * malformed, and they step over such bytes one at a time. No state is kept between calls.
 */
#include "providers/jsonlexer.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JsonLexer {

namespace {

int hexValue(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isContinuation(uchar c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `p` that starts with a byte >= 0x80, or 0: no
// overlong forms, no surrogates, nothing above U+10FFFF.
int utf8SequenceLength(const uchar* p, const uchar* end)
{
    const uchar lead = p[0];
    const qsizetype left = end - p;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF only continue a sequence, so
    // these leads fall through to the last return.
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
            return 0;
        // After 0xE0 a smaller second byte would encode something below U+0800, which two bytes
        // can hold; after 0xED a larger one would give a surrogate.
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        // The same limits for four bytes: nothing below U+10000, nothing above U+10FFFF.
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// Needs a length of 2 to 4 from utf8SequenceLength. Each continuation byte adds six bits: E2 82 AC
// gives 0x2000, 0x80 and 0x2C, together U+20AC.
char32_t decodeUtf8(const uchar* p, int length)
{
    switch (length) {
    case 2:
        return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
        return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
            | (p[3] & 0x3F);
    }
}

// Skips the plain printable ASCII at the start of [p, stop): everything up to a quote, a
// backslash, a control character or a byte of a multi-byte sequence. Strings are most of what
// the readers read, so this loop sets their speed.
const uchar* skipPlainAscii(const uchar* p, const uchar* stop)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // Loads only whole blocks inside the range; the byte loop below takes the last 15 bytes or
    // fewer, or everything without SSE2.
    while (stop - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed comparison: bytes from 0x80 up count as negative, so as below 0x20 too.
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), _mm_cmplt_epi8(bytes, space));
        // One bit per byte, the lowest for the first, so the count of trailing zeros is the
        // offset: a mask of 8 means p + 3.
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0)
            return p + std::countr_zero(unsigned(mask));
        p += 16;
    }
#endif
    while (p < stop && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
        ++p;
    return p;
}

bool isStandardEscape(uchar c)
{
    switch (c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return true;
    default:
        return false;
    }
}

// The position past the escape at `p`, or nullptr.
const uchar* skipEscape(const uchar* p, const uchar* stop, StringRules rules)
{
    if (stop - p < 2)
        return nullptr;
    if (p[1] == 'u') {
        if (stop - p < 6)
            return nullptr;
        for (int i = 2; i < 6; ++i) {
            if (hexValue(p[i]) < 0)
                return nullptr;
        }
        return p + 6;
    }
    // Under Lenient a single byte is skipped, even one that leads a multi-byte sequence; the bytes
    // left of that sequence are then scanned by themselves and marked malformed.
    if (rules == StringRules::Standard && !isStandardEscape(p[1]))
        return nullptr;
    return p + 2;
}

} // namespace

// The flags are only ever switched, not reset, so `span` must be a fresh one; `raw` is set only on
// success.
const char* scanString(const char* p, const char* end, StringRules rules, StringSpan& span)
{
    const auto* s = reinterpret_cast<const uchar*>(p) + 1;
    const auto* stop = reinterpret_cast<const uchar*>(end);
    const uchar* first = s;
    for (;;) {
        s = skipPlainAscii(s, stop);
        if (s >= stop)
            return nullptr;
        const uchar c = *s;
        if (c == '"') {
            span.raw = QByteArrayView(reinterpret_cast<const char*>(first), s - first);
            return reinterpret_cast<const char*>(s + 1);
        }
        if (c == '\\') {
            // The escape is stepped over whole, so an escaped quote does not close the string.
            s = skipEscape(s, stop, rules);
            if (s == nullptr)
                return nullptr;
            span.escaped = true;
        } else if (c < 0x80) {
            if (rules == StringRules::Standard)
                return nullptr;
            span.control = true;
            ++s;
        } else {
            const int length = utf8SequenceLength(s, stop);
            span.malformed = span.malformed || length == 0;
            span.ascii = false;
            // A malformed byte has length 0; the minimum of 1 keeps the loop moving.
            s += qMax(length, 1);
        }
    }
}

QString decode(QByteArrayView raw)
{
    QString text(raw.size(), Qt::Uninitialized); // never more UTF-16 units than bytes
    QChar* out = text.data();
    const auto* s = reinterpret_cast<const uchar*>(raw.data());
    const auto* stop = s + raw.size();
    while (s < stop) {
        const uchar c = *s;
        if (c == '\\') {
            // Reading past the backslash needs no bounds check, as skipEscape refused escapes that
            // were cut short.
            const uchar escape = s[1];
            s += 2;
            switch (escape) {
            case 'b':
                *out++ = QChar(u'\b');
                break;
            case 'f':
                *out++ = QChar(u'\f');
                break;
            case 'n':
                *out++ = QChar(u'\n');
                break;
            case 'r':
                *out++ = QChar(u'\r');
                break;
            case 't':
                *out++ = QChar(u'\t');
                break;
            case 'u': {
                // Digits enter from the right: 20AC grows as 0x2, 0x20, 0x20A, 0x20AC. A surrogate
                // pair written as two escapes comes out whole, since its units are stored in
                // order.
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i)
                    unit = char16_t((unit << 4) | hexValue(s[i]));
                s += 4;
                *out++ = QChar(unit);
                break;
            }
            // The quote, the backslash and the slash come here too and stand for themselves.
            default:
                *out++ = QChar(char16_t(escape));
                break;
            }
        } else if (c < 0x80) {
            *out++ = QChar(char16_t(c));
            ++s;
        } else {
            const int length = utf8SequenceLength(s, stop);
            const char32_t code = length == 0 ? char32_t(QChar::ReplacementCharacter) : decodeUtf8(s, length);
            s += qMax(length, 1);
            // Two units for four bytes, so the buffer still suffices.
            if (QChar::requiresSurrogates(code)) {
                *out++ = QChar(QChar::highSurrogate(code));
                *out++ = QChar(QChar::lowSurrogate(code));
            } else {
                *out++ = QChar(char16_t(code));
            }
        }
    }
    // Escapes and multi-byte sequences leave the end of the buffer unwritten: the four bytes a\nb
    // make three units.
    text.truncate(out - text.constData());
    return text;
}

// Copies nothing until the first malformed byte. `copied` then moves past it, so `copied` still at
// `begin` means that none was found.
QByteArray replaceMalformedUtf8(const QByteArray& text)
{
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    const auto* begin = reinterpret_cast<const uchar*>(text.constData());
    const auto* stop = begin + text.size();
    QByteArray repaired;
    const uchar* copied = begin; // everything before it is in `repaired`
    for (const uchar* s = begin; s < stop;) {
        if (*s < 0x80) {
            // A backslash that ends the text counts as one byte, so that `s` does not pass `stop`.
            s += *s == '\\' && stop - s > 1 ? 2 : 1;
            continue;
        }
        const int length = utf8SequenceLength(s, stop);
        if (length > 0) {
            s += length;
            continue;
        }
        // Room for one replacement, which puts three bytes in place of one; further ones let the
        // array grow.
        if (copied == begin)
            repaired.reserve(text.size() + 2);
        // Takes over the good bytes since the last replacement along with the new one; the run
        // after the last malformed byte is added at the end.
        repaired.append(reinterpret_cast<const char*>(copied), s - copied).append(replacement, 3);
        copied = ++s;
    }
    if (copied == begin)
        return text;
    return repaired.append(reinterpret_cast<const char*>(copied), stop - copied);
}

std::optional<qint64> shortInteger(QByteArrayView text)
{
    const bool negative = !text.isEmpty() && text.front() == '-';
    const QByteArrayView digits = negative ? text.sliced(1) : text;
    // Eighteen nines stay below the qint64 limit of about 9.22e18, so neither the sum nor the
    // negation overflows. Leading zeros count towards the eighteen and are accepted: 007 gives 7.
    // A lone minus gives nothing.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qint64 result = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        result = result * 10 + (c - '0');
    }
    return negative ? -result : result;
}

} // namespace JsonLexer
