#include "providers/xtreamjsonreader.h"

#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace XtreamJson {

namespace {

// Far below QJsonDocument's own limit, far above any real answer.
constexpr int maxDepth = 64;
// Number literals up to this length can neither overflow nor underflow a double.
constexpr qsizetype maxNumberLength = 24;

constexpr std::array<bool, 256> plainStringBytes = [] {
    std::array<bool, 256> plain {};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

int hexValue(char c)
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

// Length of the well-formed UTF-8 sequence (two to four bytes) at `s`, or 0.
qsizetype utf8SequenceLength(const char* s, const char* end)
{
    const auto byte = [&](qsizetype i) { return s + i < end ? uchar(s[i]) : uchar(0); };
    const uchar lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return isContinuation(byte(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uchar second = byte(1);
        const bool secondOk = lead == 0xE0 ? (second >= 0xA0 && second <= 0xBF)
            : lead == 0xED                 ? (second >= 0x80 && second <= 0x9F)
                                           : isContinuation(second);
        return secondOk && isContinuation(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uchar second = byte(1);
        const bool secondOk = lead == 0xF0 ? (second >= 0x90 && second <= 0xBF)
            : lead == 0xF4                 ? (second >= 0x80 && second <= 0x8F)
                                           : isContinuation(second);
        return secondOk && isContinuation(byte(2)) && isContinuation(byte(3)) ? 4 : 0;
    }
    return 0;
}

// The text of a string the reader accepted: its bytes are well-formed UTF-8 and its escapes are
// the standard ones. A \u escape becomes that one UTF-16 unit, a lone surrogate included, as in
// QJsonDocument.
QString decodeEscaped(const char* s, qsizetype size)
{
    QString text(size, Qt::Uninitialized); // never more UTF-16 units than bytes
    QChar* out = text.data();
    const char* end = s + size;
    while (s < end) {
        const uchar c = uchar(*s);
        if (c == '\\') {
            const char kind = s[1];
            if (kind == 'u') {
                char16_t unit = 0;
                for (int i = 2; i < 6; ++i)
                    unit = char16_t(unit * 16 + hexValue(s[i]));
                *out++ = QChar(unit);
                s += 6;
                continue;
            }
            switch (kind) {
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
            default:
                *out++ = QChar(char16_t(kind));
                break;
            }
            s += 2;
        } else if (c < 0x80) {
            *out++ = QChar(char16_t(c));
            ++s;
        } else {
            const qsizetype length = utf8SequenceLength(s, end);
            char32_t codePoint = c & (0x7F >> length);
            for (qsizetype i = 1; i < length; ++i)
                codePoint = (codePoint << 6) | (uchar(s[i]) & 0x3F);
            if (codePoint >= 0x10000) {
                *out++ = QChar(QChar::highSurrogate(codePoint));
                *out++ = QChar(QChar::lowSurrogate(codePoint));
            } else {
                *out++ = QChar(char16_t(codePoint));
            }
            s += length;
        }
    }
    text.truncate(out - text.constData());
    return text;
}

QString decodeString(const RawValue& value)
{
    return value.escaped ? decodeEscaped(value.text, value.size) : QString::fromUtf8(value.text, value.size);
}

// How QJsonDocument stores a number: a literal that reads as a 64-bit integer, or a double that
// is whole and within 64 bits, as an integer; every other value as a double.
struct StoredNumber {
    bool isInteger = false;
    qint64 integer = 0;
    double real = 0.0;
};

StoredNumber storedNumber(const RawValue& value)
{
    const char* last = value.text + value.size;
    StoredNumber number;
    if (std::memchr(value.text, '.', size_t(value.size)) == nullptr) {
        const auto parsed = std::from_chars(value.text, last, number.integer);
        if (parsed.ec == std::errc() && parsed.ptr == last) {
            number.isInteger = true;
            return number;
        }
    }
    std::from_chars(value.text, last, number.real);
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (number.real >= -limit && number.real < limit && std::trunc(number.real) == number.real) {
        number.isInteger = true;
        number.integer = qint64(number.real);
    }
    return number;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A string of at most 18 decimal digits with an optional minus: QString::toLongLong's result,
// without building the string.
std::optional<qint64> plainInteger(const RawValue& value)
{
    if (value.escaped)
        return std::nullopt;
    const char* s = value.text;
    const char* last = s + value.size;
    const char* digits = s < last && *s == '-' ? s + 1 : s;
    if (last - digits < 1 || last - digits > 18 || !std::all_of(digits, last, isDigit))
        return std::nullopt;
    qint64 integer = 0;
    std::from_chars(s, last, integer);
    return integer;
}

// A string such as 7.5, -0.25 or 12 (no exponent, no leading zeros): QString::toDouble's result,
// without building the string.
std::optional<double> plainDecimal(const RawValue& value)
{
    if (value.escaped || value.size > 32)
        return std::nullopt;
    const char* s = value.text;
    const char* last = s + value.size;
    const char* q = s < last && *s == '-' ? s + 1 : s;
    const char* intStart = q;
    while (q < last && isDigit(*q))
        ++q;
    const qsizetype intDigits = q - intStart;
    if (intDigits == 0 || (intDigits > 1 && *intStart == '0'))
        return std::nullopt;
    if (q < last && *q == '.') {
        const char* fraction = ++q;
        while (q < last && isDigit(*q))
            ++q;
        if (q == fraction)
            return std::nullopt;
    }
    if (q != last)
        return std::nullopt;
    double real = 0.0;
    std::from_chars(s, last, real);
    return real;
}

} // namespace

bool Reader::readMemberName(RawValue& name)
{
    skipWhitespace();
    // Names are compared as raw bytes, so a name with escapes is left to QJsonDocument.
    return p < end && *p == '"' && readString(name) && !name.escaped && take(':');
}

bool Reader::readValue(RawValue& value, int depth)
{
    skipWhitespace();
    if (p >= end)
        return false;
    switch (*p) {
    case '"':
        return readString(value);
    case '[':
        value.kind = RawValue::Kind::Container;
        return skipArray(depth);
    case '{':
        value.kind = RawValue::Kind::Container;
        return skipObject(depth);
    case 't':
        value.kind = RawValue::Kind::True;
        return readWord("true");
    case 'f':
        value.kind = RawValue::Kind::False;
        return readWord("false");
    case 'n':
        value.kind = RawValue::Kind::Null;
        return readWord("null");
    default:
        return readNumber(value);
    }
}

bool Reader::readWord(const char* word)
{
    const size_t length = std::strlen(word);
    if (size_t(end - p) < length || std::memcmp(p, word, length) != 0)
        return false;
    p += length;
    return true;
}

bool Reader::skipArray(int depth)
{
    ++p; // '['
    if (depth >= maxDepth)
        return false;
    if (take(']'))
        return true;
    do {
        RawValue element;
        if (!readValue(element, depth + 1))
            return false;
    } while (take(','));
    return take(']');
}

bool Reader::skipObject(int depth)
{
    ++p; // '{'
    if (depth >= maxDepth)
        return false;
    if (take('}'))
        return true;
    do {
        skipWhitespace();
        RawValue key;
        RawValue value;
        if (p >= end || *p != '"' || !readString(key) || !take(':') || !readValue(value, depth + 1))
            return false;
    } while (take(','));
    return take('}');
}

// Strict JSON numbers without an exponent.
bool Reader::readNumber(RawValue& value)
{
    const char* start = p;
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0')
        ++p;
    else if (!skipDigits())
        return false;
    if (p < end && *p == '.') {
        ++p;
        if (!skipDigits())
            return false;
    }
    if (p - start > maxNumberLength || (p < end && (*p == 'e' || *p == 'E')))
        return false;
    value.kind = RawValue::Kind::Number;
    value.text = start;
    value.size = p - start;
    return true;
}

bool Reader::skipDigits()
{
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    return p > start;
}

bool Reader::readString(RawValue& value)
{
    ++p; // '"'
    const char* start = p;
    bool escaped = false;
    for (;;) {
        skipPlainStringBytes();
        if (p >= end)
            return false;
        const uchar c = uchar(*p);
        if (c == '"')
            break;
        if (c == '\\') {
            if (!skipEscape())
                return false;
            escaped = true;
        } else {
            const qsizetype length = c < 0x80 ? 0 : utf8SequenceLength(p, end); // 0: control character
            if (length == 0)
                return false;
            p += length;
        }
    }
    value.kind = RawValue::Kind::String;
    value.escaped = escaped;
    value.text = start;
    value.size = p - start;
    ++p; // '"'
    return true;
}

// Eight bytes at a time while none of them is a quote, a backslash, a control character or
// part of a multi-byte sequence; then byte by byte.
void Reader::skipPlainStringBytes()
{
    constexpr quint64 ones = 0x0101010101010101;
    constexpr quint64 highBits = 0x8080808080808080;
    const auto hasZeroByte = [](quint64 word) { return (word - ones) & ~word & highBits; };
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        const quint64 special = (word & highBits) | hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\'))
            | ((word - ones * 0x20) & ~word & highBits);
        if (special != 0)
            break;
        p += 8;
    }
    while (p < end && plainStringBytes[uchar(*p)])
        ++p;
}

bool Reader::skipEscape()
{
    if (end - p < 2)
        return false;
    switch (p[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        p += 2;
        return true;
    case 'u':
        if (end - p < 6)
            return false;
        for (int i = 2; i < 6; ++i) {
            if (hexValue(p[i]) < 0)
                return false;
        }
        p += 6;
        return true;
    default:
        return false;
    }
}

QString text(const RawValue& value)
{
    return value.kind == RawValue::Kind::String ? decodeString(value) : QString();
}

qint64 time(const RawValue& value)
{
    switch (value.kind) {
    case RawValue::Kind::True:
        return 1;
    case RawValue::Kind::Number: {
        const StoredNumber number = storedNumber(value);
        return number.isInteger ? number.integer : QVariant(number.real).toLongLong();
    }
    case RawValue::Kind::String:
        if (const auto integer = plainInteger(value))
            return *integer;
        return QVariant(decodeString(value)).toLongLong();
    default:
        return 0;
    }
}

QString identifier(const RawValue& value)
{
    return QString::number(time(value));
}

double number(const RawValue& value)
{
    switch (value.kind) {
    case RawValue::Kind::True:
        return 1.0;
    case RawValue::Kind::Number: {
        const StoredNumber number = storedNumber(value);
        return number.isInteger ? double(number.integer) : number.real;
    }
    case RawValue::Kind::String:
        if (const auto real = plainDecimal(value))
            return *real;
        return QVariant(decodeString(value)).toDouble();
    default:
        return 0.0;
    }
}

QString SharedTexts::text(const RawValue& value)
{
    if (value.kind != RawValue::Kind::String)
        return QString();
    const QByteArrayView source(value.text, value.size);
    const auto found = texts.constFind(source);
    if (found != texts.constEnd())
        return *found;
    const QString decoded = decodeString(value);
    texts.insert(source, decoded);
    return decoded;
}

} // namespace XtreamJson
