#include "providers/catalogcachejson.h"

#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// QJsonDocument's nesting limit: deeper documents are rejected as a whole.
constexpr int kMaxDepth = 1024;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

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

// Length of the well-formed UTF-8 sequence at `p` that starts with a byte >= 0x80, or 0: no
// overlong forms, no surrogates, nothing above U+10FFFF.
int utf8SequenceLength(const uchar* p, const uchar* end)
{
    const uchar lead = p[0];
    const qsizetype left = end - p;
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
            return 0;
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// Skips the plain printable ASCII at the start of [p, stop): everything up to a quote, a
// backslash, a control character or a byte of a multi-byte sequence. Strings are most of a
// cache file, so this loop sets the reading speed.
const uchar* skipPlainAscii(const uchar* p, const uchar* stop)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (stop - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed comparison: bytes from 0x80 up count as negative, so as below 0x20 too.
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), _mm_cmplt_epi8(bytes, space));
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

// The conversion QJsonValue applies: only values that are integral and inside T's range.
template <typename T> bool exactIntegral(double value, T& result)
{
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
    if (!(value >= lowest && value < -lowest))
        return false;
    result = static_cast<T>(value);
    return static_cast<double>(result) == value;
}

// Whether Qt's conversion of the number text of this form cannot fail: without an exponent and
// with a few hundred digits at most, neither overflow nor underflow is possible.
bool surelyConvertible(QByteArrayView text)
{
    constexpr qsizetype kSafeLength = 300;
    if (text.size() > kSafeLength)
        return false;
    bool digit = false;
    for (const char c : text) {
        if (c == 'e' || c == 'E')
            return false;
        digit = digit || isDigit(c);
    }
    return digit;
}

// Digits-only integers of up to 18 digits cannot overflow; anything else goes through Qt's own
// conversions, the ones QJsonDocument uses, so both readers agree to the last bit.
bool fastInteger(QByteArrayView text, qint64& value)
{
    const bool negative = !text.isEmpty() && text.front() == '-';
    const QByteArrayView digits = negative ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 18)
        return false;
    qint64 result = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return false;
        result = result * 10 + (c - '0');
    }
    value = negative ? -result : result;
    return true;
}

enum class StringForm { Key, Value };

QString decodeString(QByteArrayView raw, bool escaped, bool ascii, StringForm form)
{
    if (!escaped && ascii)
        return QString::fromLatin1(raw);
    // QJsonDocument drops a leading byte order mark from a value without escapes (as
    // QString::fromUtf8 does) but matches member names with it.
    if (!escaped && (form == StringForm::Value || !raw.startsWith("\xEF\xBB\xBF")))
        return QString::fromUtf8(raw);
    QString text;
    text.reserve(raw.size());
    const auto* p = reinterpret_cast<const uchar*>(raw.data());
    const auto* stop = p + raw.size();
    while (p < stop) {
        const uchar c = *p;
        if (c == '\\') {
            const uchar escape = p[1];
            p += 2;
            switch (escape) {
            case 'b':
                text.append(QChar(0x08));
                break;
            case 'f':
                text.append(QChar(0x0C));
                break;
            case 'n':
                text.append(QChar(0x0A));
                break;
            case 'r':
                text.append(QChar(0x0D));
                break;
            case 't':
                text.append(QChar(0x09));
                break;
            case 'u': {
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i)
                    unit = char16_t((unit << 4) | hexValue(char(p[i])));
                p += 4;
                text.append(QChar(unit));
                break;
            }
            default:
                text.append(QChar(escape)); // the escaped byte itself, as Latin-1
                break;
            }
        } else if (c < 0x80) {
            text.append(QChar(c));
            ++p;
        } else {
            const int length = utf8SequenceLength(p, stop);
            const char32_t code = decodeUtf8(p, length);
            p += length;
            if (QChar::requiresSurrogates(code)) {
                text.append(QChar(QChar::highSurrogate(code)));
                text.append(QChar(QChar::lowSurrogate(code)));
            } else {
                text.append(QChar(char16_t(code)));
            }
        }
    }
    return text;
}

} // namespace

qint32 JsonScanner::Number::toInt() const
{
    qint32 result = 0;
    if (kind == Kind::Integer)
        return qint64(qint32(integer)) == integer ? qint32(integer) : 0;
    if (kind == Kind::Real && exactIntegral(real, result))
        return result;
    return 0;
}

qint64 JsonScanner::Number::toInteger() const
{
    qint64 result = 0;
    if (kind == Kind::Integer)
        return integer;
    if (kind == Kind::Real && exactIntegral(real, result))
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

QString JsonScanner::Key::text() const
{
    bool ascii = true;
    for (const char c : raw)
        ascii = ascii && uchar(c) < 0x80;
    return decodeString(raw, escaped, ascii, StringForm::Key);
}

JsonScanner::JsonScanner(QByteArrayView text)
    : pos(text.data())
    , end(text.data() + text.size())
{
}

bool JsonScanner::fail()
{
    broken = true;
    return false;
}

void JsonScanner::skipSpace()
{
    while (pos < end && (*pos == ' ' || *pos == '\n' || *pos == '\r' || *pos == '\t'))
        ++pos;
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
    skipSpace();
    return pos == end;
}

JsonScanner::Kind JsonScanner::peek()
{
    skipSpace();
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
    return ++depth <= kMaxDepth || fail();
}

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

bool JsonScanner::scanString(StringSpan& span)
{
    const auto* p = reinterpret_cast<const uchar*>(pos) + 1;
    const auto* stop = reinterpret_cast<const uchar*>(end);
    const uchar* first = p;
    while (p < stop) {
        p = skipPlainAscii(p, stop);
        if (p >= stop)
            break;
        const uchar c = *p;
        if (c == '"') {
            span.raw = QByteArrayView(reinterpret_cast<const char*>(first), p - first);
            pos = reinterpret_cast<const char*>(p + 1);
            return true;
        }
        if (c == '\\') {
            span.escaped = true;
            if (stop - p < 2)
                break;
            const uchar escaped = p[1];
            p += 2;
            if (escaped == 'u') {
                if (stop - p < 4)
                    return fail();
                for (int i = 0; i < 4; ++i) {
                    if (hexValue(char(p[i])) < 0)
                        return fail();
                }
                p += 4;
            }
            continue;
        }
        if (c < 0x80) {
            span.control = span.control || c < 0x20;
            ++p;
            continue;
        }
        const int length = utf8SequenceLength(p, stop);
        if (length == 0)
            return fail();
        span.ascii = false;
        p += length;
    }
    return fail();
}

JsonScanner::Number JsonScanner::scanNumber(bool* standardForm, bool convert)
{
    const char* start = pos;
    if (pos < end && *pos == '-')
        ++pos;
    const char* integerPart = pos;
    if (pos < end && *pos == '0') {
        ++pos;
    } else {
        while (pos < end && isDigit(*pos))
            ++pos;
    }
    bool standard = pos > integerPart;
    bool integral = true;
    if (pos < end && *pos == '.') {
        const char* fraction = ++pos;
        while (pos < end && isDigit(*pos)) {
            integral = integral && *pos == '0';
            ++pos;
        }
        standard = standard && pos > fraction;
    }
    if (pos < end && (*pos == 'e' || *pos == 'E')) {
        integral = false;
        ++pos;
        if (pos < end && (*pos == '-' || *pos == '+'))
            ++pos;
        while (pos < end && isDigit(*pos))
            ++pos;
    }
    if (pos >= end) {
        fail();
        return {};
    }
    if (standardForm)
        *standardForm = standard;
    const QByteArrayView text(start, pos);
    if (!convert && surelyConvertible(text))
        return {};
    Number number;
    if (integral) {
        bool ok = fastInteger(text, number.integer);
        if (!ok)
            number.integer = QByteArray::fromRawData(text.data(), text.size()).toLongLong(&ok);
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
        fail();
        break;
    }
}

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
    const Number number = scanNumber(&standard, true);
    if (broken)
        return;
    if (standard)
        out.append(start, pos - start);
    else if (number.kind == Number::Kind::Integer)
        JsonText::appendInteger(out, number.integer);
    else
        JsonText::appendReal(out, number.real);
}
