#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <limits>
#include <optional>

// The lexical pieces the single-pass JSON readers share: white space, strings and numbers. Each
// reader decides on top of them what it accepts and how it converts what they find.
namespace JsonLexer {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline const char* skipWhitespace(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    return p;
}

// Standard: only JSON's own escapes and no raw control characters. Lenient: what QJsonDocument
// takes as well, a backslash before any byte and raw control characters.
enum class StringRules { Standard, Lenient };

struct StringSpan {
    QByteArrayView raw; // between the quotes, escapes unresolved
    bool escaped = false;
    bool ascii = true;
    bool control = false; // holds a raw control character
    bool malformed = false; // holds a byte that belongs to no well-formed UTF-8 sequence
};

// Scans the string whose opening quote is at `p`: the position just past its closing quote, or
// nullptr when it is not closed or holds a malformed \u escape or what `rules` exclude. Malformed
// UTF-8 is only marked in the span: whether it spoils the string is the reader's to decide.
const char* scanString(const char* p, const char* end, StringRules rules, StringSpan& span);

// The text of a scanned string's raw bytes, a leading byte order mark kept. As in QJsonDocument,
// a \u escape becomes that one UTF-16 unit, a lone surrogate included, and an escape other than
// \b \f \n \r \t the escaped byte itself as Latin-1. As in QString::fromUtf8, every byte of
// malformed UTF-8 becomes one U+FFFD.
QString decode(QByteArrayView raw);

// `text` with every byte of malformed UTF-8 replaced by the encoding of U+FFFD, so that
// QJsonDocument, which refuses such text whole, reads those bytes as QString::fromUtf8 does. The
// byte after a backslash stays: QJsonDocument takes any byte there as escaped. `text` itself when
// nothing is malformed.
QByteArray replaceMalformedUtf8(const QByteArray& text);

// The parts of a number in QJsonDocument's loose grammar: a minus, a single 0 or any digits, a
// point and digits, an exponent with a sign and digits, each of them optional. Which parts must be
// there is the caller's to check.
struct NumberSpan {
    const char* end = nullptr;
    bool integerDigits = false;
    bool point = false;
    bool fractionDigits = false;
    bool zeroFraction = true; // no fraction digit but 0
    bool exponent = false;

    // Digits before the point, and after it if there is one.
    bool standardMantissa() const { return integerDigits && (!point || fractionDigits); }
};

inline const char* skipDigits(const char* p, const char* end)
{
    while (p < end && isDigit(*p))
        ++p;
    return p;
}

// Inline: a call more per number shows in the reading speed of a cache file.
inline NumberSpan scanNumber(const char* p, const char* end)
{
    NumberSpan number;
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0') {
        ++p;
        number.integerDigits = true;
    } else {
        const char* digits = p;
        p = skipDigits(p, end);
        number.integerDigits = p > digits;
    }
    if (p < end && *p == '.') {
        number.point = true;
        const char* digits = ++p;
        while (p < end && isDigit(*p)) {
            number.zeroFraction = number.zeroFraction && *p == '0';
            ++p;
        }
        number.fractionDigits = p > digits;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        number.exponent = true;
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        p = skipDigits(p, end);
    }
    number.end = p;
    return number;
}

// An optional minus and one to eighteen digits, too few to overflow; nothing for any other text.
std::optional<qint64> shortInteger(QByteArrayView text);

// QJsonValue's conversion of a double: only values that are integral and inside T's range.
template <typename T> bool exactIntegral(double value, T& result)
{
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
    if (!(value >= lowest && value < -lowest))
        return false;
    const T integral = static_cast<T>(value);
    if (static_cast<double>(integral) != value)
        return false;
    result = integral;
    return true;
}

} // namespace JsonLexer
