/*
 * Appends JSON tokens to the end of a byte array that the caller owns and keeps extending. Strings
 * take the main path: appendString() makes room for the worst case, lets the small helpers write
 * through a bare pointer that each returns advanced, and then cuts the array to the length used.
 * Numbers are formatted in a stack buffer first. Apart from appendTextMember(), nothing here
 * writes separators, so callers place commas and braces themselves.
 */
#include "providers/catalogcachejson.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

char* writeEscapedUnit(char* out, char16_t unit)
{
    static const char hex[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    *out++ = hex[(unit >> 12) & 0xF];
    *out++ = hex[(unit >> 8) & 0xF];
    *out++ = hex[(unit >> 4) & 0xF];
    *out++ = hex[unit & 0xF];
    return out;
}

// Meant for the quote, the backslash and control characters; a unit without a short form here gets
// the six-byte one.
char* writeAsciiEscaped(char* out, char16_t unit)
{
    switch (unit) {
    case '"':
        *out++ = '\\';
        *out++ = '"';
        return out;
    case '\\':
        *out++ = '\\';
        *out++ = '\\';
        return out;
    case '\n':
        *out++ = '\\';
        *out++ = 'n';
        return out;
    case '\r':
        *out++ = '\\';
        *out++ = 'r';
        return out;
    case '\t':
        *out++ = '\\';
        *out++ = 't';
        return out;
    default:
        return writeEscapedUnit(out, unit);
    }
}

// Expects a code of 0x80 or more, as ASCII is handled by the caller. U+20AC gives the three bytes
// E2 82 AC; the last continuation byte is common to all lengths and written after the branches.
char* writeUtf8(char* out, char32_t code)
{
    if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
    }
    *out++ = char(0x80 | (code & 0x3F));
    return out;
}

} // namespace

namespace JsonText {

void appendString(QByteArray& out, QStringView text)
{
    // Worst case: six bytes per UTF-16 unit ("\uXXXX"), plus the quotes.
    const qsizetype start = out.size();
    const qsizetype needed = start + text.size() * 6 + 2;
    // At least doubling the capacity keeps many small appends from moving the whole buffer each
    // time.
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() * 2));
    out.resize(needed);
    // Taken only after resize(), which may move the bytes.
    char* w = out.data() + start;
    *w++ = '"';
    const char16_t* p = text.utf16();
    const char16_t* stop = p + text.size();
    // Escaped, a leading byte order mark survives QJsonDocument's reading; raw, it would be
    // dropped from a value and kept in a member name, depending on how the name is used.
    if (p < stop && *p == 0xFEFF)
        w = writeEscapedUnit(w, *p++);
    while (p < stop) {
        const char16_t unit = *p++;
        if (unit < 0x80) {
            if (unit < 0x20 || unit == '"' || unit == '\\')
                w = writeAsciiEscaped(w, unit);
            else
                *w++ = char(unit);
        } else if (QChar::isHighSurrogate(unit) && p < stop && QChar::isLowSurrogate(*p)) {
            // The pair takes four bytes for two units, well within the twelve reserved for them.
            w = writeUtf8(w, QChar::surrogateToUcs4(unit, *p++));
        } else if (QChar::isSurrogate(unit)) {
            w = writeEscapedUnit(w, unit); // a lone surrogate has no UTF-8 form
        } else {
            w = writeUtf8(w, unit);
        }
    }
    *w++ = '"';
    // Only the size shrinks to what was written; the spare room serves the next append.
    out.resize(w - out.constData());
}

void appendKey(QByteArray& out, QStringView name)
{
    appendString(out, name);
    out.append(':');
}

// The name is copied without escaping, so it must be plain ASCII free of quotes, backslashes and
// control characters.
void appendKey(QByteArray& out, QLatin1StringView name)
{
    out.append('"').append(name.data(), name.size()).append("\":");
}

void appendInteger(QByteArray& out, qint64 value)
{
    // The longest qint64 has 20 characters with its sign, and to_chars() writes no terminator.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendReal(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out.append("null"); // JSON has no form for these; Qt writes the same
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value); // shortest round trip
    out.append(buffer, result.ptr - buffer);
}

void appendTextMember(QByteArray& out, QLatin1StringView key, QStringView value)
{
    out.append(',');
    appendKey(out, key);
    appendString(out, value);
}

} // namespace JsonText
