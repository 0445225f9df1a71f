/*
 * Reads JSON text in one forward pass over a cursor, handing each value to the caller as it is
 * reached. peek() classifies the next value by its first byte, and the read, skip and copy methods
 * then consume that one value, calling each other for nested containers. Byte-level scanning is
 * left to JsonLexer; the code here decides what is accepted and how it converts. A failure sets
 * one flag that stays set and makes peek() report End, so nested callbacks unwind by themselves.
 * Values read before a failure have already been handed out, so callers need finishedCleanly()
 * before they keep them.
 */
#include "providers/catalogcachejson.h"

#include <optional>

namespace {

// QJsonDocument's nesting limit: deeper documents are rejected as a whole.
constexpr int kMaxDepth = 1024;

// Whether Qt's conversion of the number text of this form cannot fail: without an exponent and
// with a few hundred digits at most, neither overflow nor underflow is possible.
bool surelyConvertible(QByteArrayView text)
{
    // With at most 300 characters and no exponent a value stays below 1e300, under the double
    // limit of about 1.8e308, and a nonzero fraction is no smaller than about 1e-299, well above
    // where doubles underflow.
    constexpr qsizetype kSafeLength = 300;
    if (text.size() > kSafeLength)
        return false;
    bool digit = false;
    for (const char c : text) {
        if (c == 'e' || c == 'E')
            return false;
        digit = digit || JsonLexer::isDigit(c);
    }
    // Text without a digit, such as a lone minus sign, is left to the real conversion to judge.
    return digit;
}

enum class StringForm { Key, Value };

QString decodeString(QByteArrayView raw, bool escaped, bool ascii, StringForm form)
{
    // Plain ASCII is the same in Latin-1 and UTF-8, so the cheaper widening gives the same text.
    if (!escaped && ascii)
        return QString::fromLatin1(raw);
    // QJsonDocument drops a leading byte order mark from a value without escapes (as
    // QString::fromUtf8 does) but matches member names with it.
    if (!escaped && (form == StringForm::Value || !raw.startsWith("\xEF\xBB\xBF")))
        return QString::fromUtf8(raw);
    // What is left here is text with escapes, and a key with a leading byte order mark that
    // fromUtf8() would drop.
    return JsonLexer::decode(raw);
}

} // namespace

qint32 JsonScanner::Number::toInt() const
{
    qint32 result = 0;
    // Narrowing and widening again shows whether the value fits: 4294967297 narrows to 1, which
    // differs, so the result is 0 and not a wrapped number.
    if (kind == Kind::Integer)
        return qint64(qint32(integer)) == integer ? qint32(integer) : 0;
    if (kind == Kind::Real && JsonLexer::exactIntegral(real, result))
        return result;
    return 0;
}

qint64 JsonScanner::Number::toInteger() const
{
    qint64 result = 0;
    if (kind == Kind::Integer)
        return integer;
    if (kind == Kind::Real && JsonLexer::exactIntegral(real, result))
        return result;
    return 0;
}

double JsonScanner::Number::toDouble() const
{
    switch (kind) {
    case Kind::Integer:
        return double(integer);
    case Kind::Real:
        return real;
    case Kind::None:
        break;
    }
    return 0.0;
}

bool JsonScanner::Key::escapedIs(QLatin1StringView name) const
{
    return text() == name;
}

// The ASCII flag is worked out again here because readKey() does not keep the one from the scan.
QString JsonScanner::Key::text() const
{
    bool ascii = true;
    for (const char c : raw)
        ascii = ascii && uchar(c) < 0x80;
    return decodeString(raw, escaped, ascii, StringForm::Key);
}

// Only pointers into the text are kept, and a Key's raw bytes point there too, so the text must
// outlive the scanner and its keys.
JsonScanner::JsonScanner(QByteArrayView text)
    : pos(text.data())
    , end(text.data() + text.size())
{
}

// Returns false so that callers can fail and return in one statement. Nothing clears the flag
// again.
bool JsonScanner::fail()
{
    broken = true;
    return false;
}

void JsonScanner::skipSpace()
{
    pos = JsonLexer::skipWhitespace(pos, end);
}

bool JsonScanner::atDocumentObject()
{
    if (end - pos >= 3 && QByteArrayView(pos, 3) == "\xEF\xBB\xBF")
        pos += 3;
    return peek() == Kind::Object;
}

bool JsonScanner::finishedCleanly()
{
    if (broken)
        return false;
    // Anything after the top-level value counts against the text: with "{} x" the cursor stops at
    // the x and the result is false.
    skipSpace();
    return pos == end;
}

JsonScanner::Kind JsonScanner::peek()
{
    skipSpace();
    // Reporting End after a failure keeps the readers from consuming more text, wherever in the
    // nesting they are.
    if (broken || pos >= end)
        return Kind::End;
    switch (*pos) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
    case 'f':
    case 'n':
        return Kind::Literal;
    default:
        return Kind::Number; // QJsonDocument hands everything else to its number reader too
    }
}

bool JsonScanner::enter(char open)
{
    if (pos >= end || *pos != open)
        return fail();
    ++pos;
    // Level 1024 is still entered and level 1025 fails. This also bounds the recursion of
    // skipValue() and copyValue(), so it protects the call stack.
    return ++depth <= kMaxDepth || fail();
}

// Runs again after each comma, so a trailing one as in {"a":1,} fails here: the closing brace is
// not a quote.
bool JsonScanner::readKey(Key& key)
{
    skipSpace();
    StringSpan span;
    if (pos >= end || *pos != '"' || !scanString(span))
        return fail();
    skipSpace();
    if (pos >= end || *pos != ':')
        return fail();
    ++pos;
    key.raw = span.raw;
    key.escaped = span.escaped;
    key.control = span.control;
    return true;
}

// False means either that the container closed or that the text is malformed. The callers tell the
// two apart by the broken flag and lower the depth only after a proper close.
bool JsonScanner::continues(char close)
{
    skipSpace();
    if (pos < end && *pos == ',') {
        ++pos;
        return true;
    }
    if (pos < end && *pos == close) {
        ++pos;
        return false;
    }
    return fail();
}

// Inline: it runs once per string, and a call more per string shows in the reading speed.
inline bool JsonScanner::scanString(StringSpan& span)
{
    const char* next = JsonLexer::scanString(pos, end, JsonLexer::StringRules::Lenient, span);
    // QJsonDocument refuses a file with malformed UTF-8 anywhere, and so does the cache.
    if (next == nullptr || span.malformed)
        return fail();
    pos = next;
    return true;
}

JsonScanner::Number JsonScanner::scanNumber(bool* standardForm, bool convert)
{
    const char* start = pos;
    const JsonLexer::NumberSpan span = JsonLexer::scanNumber(pos, end);
    pos = span.end;
    // A number that touches the end of the text is an error: the top level is expected to be an
    // object, so at least a closing brace must still follow.
    if (pos >= end) {
        fail();
        return {};
    }
    if (standardForm)
        *standardForm = span.standardMantissa();
    const QByteArrayView text(start, pos);
    // When the value is only skipped, the costly conversion is saved. The result then has
    // Kind::None although the number was accepted, which is why copyNumber() and readNumber() ask
    // for conversion.
    if (!convert && surelyConvertible(text))
        return {};
    Number number;
    // Whole numbers are tried as qint64 first, since a double holds integers exactly only up to
    // 2^53. One that toLongLong() refuses, such as 9223372036854775808, falls through and is read
    // as a double.
    if (span.zeroFraction && !span.exponent) {
        const std::optional<qint64> shortInteger = JsonLexer::shortInteger(text);
        bool ok = shortInteger.has_value();
        number.integer = ok ? *shortInteger : QByteArray::fromRawData(text.data(), text.size()).toLongLong(&ok);
        if (ok) {
            number.kind = Number::Kind::Integer;
            return number;
        }
    }
    bool ok = false;
    number.real = QByteArray::fromRawData(text.data(), text.size()).toDouble(&ok);
    if (!ok) {
        fail();
        return {};
    }
    number.kind = Number::Kind::Real;
    return number;
}

bool JsonScanner::scanLiteral()
{
    // The byte after the word is not looked at here. For "truex" the word is consumed and the x
    // then fails in continues() or finishedCleanly().
    for (const QByteArrayView word : { QByteArrayView("true"), QByteArrayView("false"), QByteArrayView("null") }) {
        if (end - pos >= word.size() && QByteArrayView(pos, word.size()) == word) {
            pos += word.size();
            return true;
        }
    }
    return fail();
}

QString JsonScanner::readString()
{
    // peek() also moves past white space, so scanString() starts right on the quote.
    if (peek() != Kind::String) {
        skipValue();
        return QString();
    }
    StringSpan span;
    if (!scanString(span))
        return QString();
    return decodeString(span.raw, span.escaped, span.ascii, StringForm::Value);
}

JsonScanner::Number JsonScanner::readNumber()
{
    if (peek() != Kind::Number) {
        skipValue();
        return {};
    }
    return scanNumber(nullptr, true);
}

// Skipped values are still checked in full, nested ones included, so a damaged member fails the
// text even when nobody reads it.
void JsonScanner::skipValue()
{
    StringSpan span;
    switch (peek()) {
    case Kind::Object:
        readObject([this](const Key&) { skipValue(); });
        break;
    case Kind::Array:
        readArray([this] { skipValue(); });
        break;
    case Kind::String:
        scanString(span);
        break;
    case Kind::Number:
        scanNumber(nullptr, false);
        break;
    case Kind::Literal:
        scanLiteral();
        break;
    case Kind::End:
        // A value was required but none is there, as at the end of {"a": with nothing behind it.
        fail();
        break;
    }
}

// Output is appended while reading, so after a failure `out` may end in a partial value and has to
// be thrown away.
void JsonScanner::copyValue(QByteArray& out)
{
    switch (peek()) {
    case Kind::Object:
        copyObject(out);
        break;
    case Kind::Array:
        copyArray(out);
        break;
    case Kind::String:
        copyString(out);
        break;
    case Kind::Number:
        copyNumber(out);
        break;
    case Kind::Literal: {
        const char* start = pos;
        if (scanLiteral())
            out.append(start, pos - start);
        break;
    }
    case Kind::End:
        fail();
        break;
    }
}

void JsonScanner::copyObject(QByteArray& out)
{
    out.append('{');
    bool first = true;
    readObject([&](const Key& key) {
        if (!first)
            out.append(',');
        first = false;
        // Names without escapes and control characters are valid JSON as they stand, so their
        // bytes are copied without decoding.
        if (key.escaped || key.control)
            JsonText::appendKey(out, key.text());
        else
            out.append('"').append(key.raw).append("\":");
        copyValue(out);
    });
    out.append('}');
}

void JsonScanner::copyArray(QByteArray& out)
{
    out.append('[');
    bool first = true;
    readArray([&] {
        if (!first)
            out.append(',');
        first = false;
        copyValue(out);
    });
    out.append(']');
}

void JsonScanner::copyString(QByteArray& out)
{
    StringSpan span;
    if (!scanString(span))
        return;
    // Escapes that only Qt understands and raw control characters are written anew.
    if (span.escaped || span.control)
        JsonText::appendString(out, decodeString(span.raw, span.escaped, span.ascii, StringForm::Value));
    else
        out.append('"').append(span.raw).append('"');
}

void JsonScanner::copyNumber(QByteArray& out)
{
    const char* start = pos;
    bool standard = false;
    // Conversion is requested even for text that is copied as it is, so an overflowing number is
    // refused here as in readNumber().
    const Number number = scanNumber(&standard, true);
    if (broken)
        return;
    // 1.50 keeps its text, while the lenient .5 is converted and written as 0.5, which other JSON
    // readers accept too.
    if (standard)
        out.append(start, pos - start);
    else if (number.kind == Number::Kind::Integer)
        JsonText::appendInteger(out, number.integer);
    else
        JsonText::appendReal(out, number.real);
}
