/*
 * Walks a JSON body with a cursor that moves forward, and converts the raw values it passes on
 * demand. The reading methods check the grammar, move the cursor past what they accept and record
 * where a string or number lies; after a false result the cursor may rest anywhere, so the whole
 * read has to be abandoned. The conversions try a cheap path over the raw bytes first and
 * otherwise go through QVariant. SharedTexts keys the readings it has made by those same bytes, so
 * the body has to outlive both the raw values and the tables.
 */
#include "providers/xtreamjsonreader.h"

#include <QVariant>

#include <charconv>
#include <cstring>
#include <optional>

namespace XtreamJson {

namespace {

// Far below QJsonDocument's own limit, far above any real answer.
constexpr int maxDepth = 64;
// Number literals up to this length can neither overflow nor underflow a double.
constexpr qsizetype maxNumberLength = 24;

QString decodeString(const RawValue& value)
{
    const QByteArrayView raw(value.text, value.size);
    return value.escaped ? JsonLexer::decode(raw) : QString::fromUtf8(raw);
}

// How QJsonDocument stores a number: a literal that reads as a 64-bit integer, or a double that
// is whole and within 64 bits, as an integer; every other value as a double.
struct StoredNumber {
    bool isInteger = false;
    qint64 integer = 0;
    double real = 0.0;
};

// A literal with a point skips the integer parse: 5.0 is read as a double and then becomes the
// integer 5, while 7.5 stays a double. 9223372036854775808 is one past the 64-bit range, so the
// integer parse refuses it and it stays a double too.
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
    number.isInteger = JsonLexer::exactIntegral(number.real, number.integer);
    return number;
}

// A string of at most 18 decimal digits with an optional minus: QString::toLongLong's result,
// without building the string.
std::optional<qint64> plainInteger(const RawValue& value)
{
    // The bytes of an escaped string are not yet its characters, so they cannot be parsed before
    // decoding.
    if (value.escaped)
        return std::nullopt;
    return JsonLexer::shortInteger(QByteArrayView(value.text, value.size));
}

// A string such as 7.5, -0.25 or 12 (no exponent, no leading zeros): QString::toDouble's result,
// without building the string.
std::optional<double> plainDecimal(const RawValue& value)
{
    if (value.escaped || value.size > 32)
        return std::nullopt;
    const char* last = value.text + value.size;
    const JsonLexer::NumberSpan span = JsonLexer::scanNumber(value.text, last);
    // The whole string has to be the number: with a blank after 7.5 the span ends early, and the
    // caller converts through QVariant instead.
    if (span.end != last || !span.standardMantissa() || span.exponent)
        return std::nullopt;
    double real = 0.0;
    std::from_chars(value.text, last, real);
    return real;
}

} // namespace

bool Reader::readMemberName(RawValue& name)
{
    skipWhitespace();
    // Names are compared as raw bytes, so a name with escapes is left to QJsonDocument.
    return p < end && *p == '"' && readString(name) && !name.escaped && take(':');
}

// depth counts the containers around the value: 1 for an element of the top array, 2 for a member
// of such an element. A container is checked and skipped to its end, but its text and size stay
// unset.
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
    // Nested containers recurse through readValue, so this bounds the stack: a container at depth
    // 63 is still entered, one at 64 ends the read.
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
    const JsonLexer::NumberSpan span = JsonLexer::scanNumber(p, end);
    // The span ends where the number does, not at a separator: 12x yields 12 here, and the caller
    // then gives up because neither a comma nor a closing bracket follows.
    if (!span.standardMantissa() || span.exponent || span.end - p > maxNumberLength)
        return false;
    value.kind = RawValue::Kind::Number;
    value.text = p;
    value.size = span.end - p;
    p = span.end;
    return true;
}

bool Reader::readString(RawValue& value)
{
    JsonLexer::StringSpan span;
    const char* next = JsonLexer::scanString(p, end, JsonLexer::StringRules::Standard, span);
    if (next == nullptr)
        return false;
    value.kind = RawValue::Kind::String;
    value.escaped = span.escaped;
    value.text = span.raw.data();
    value.size = span.raw.size();
    p = next;
    return true;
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

// Goes through a 64-bit integer, so the string "007" reads as 7, and a missing or null value as 0.
QString identifier(const RawValue& value)
{
    return QString::number(time(value));
}

// A string keeps its spelling, so "007" stays "007". The number 5.0 reads as 5, while 7.5 gives an
// empty string.
QString identifierText(const RawValue& value)
{
    if (value.kind != RawValue::Kind::Number)
        return text(value);
    const StoredNumber number = storedNumber(value);
    return number.isInteger ? QString::number(number.integer) : QString();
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

namespace {

template <typename Read> QString shared(QHash<QByteArrayView, QString>& readings, const RawValue& value, Read read)
{
    // The key is a view into the body, so a lookup copies nothing. Equal bytes always give the
    // same reading within one table, because each table is filled through a single conversion.
    const QByteArrayView source(value.text, value.size);
    const auto found = readings.constFind(source);
    if (found != readings.constEnd())
        return *found;
    QString reading = read(value);
    readings.insert(source, reading);
    return reading;
}

} // namespace

QString SharedTexts::text(const RawValue& value)
{
    if (value.kind != RawValue::Kind::String)
        return QString();
    return shared(texts, value, decodeString);
}

QString SharedTexts::identifierText(const RawValue& value)
{
    if (value.kind != RawValue::Kind::Number)
        return text(value);
    return shared(numbers, value, XtreamJson::identifierText);
}

} // namespace XtreamJson
