#pragma once

#include <QStringView>

#include <cstring>

// The ASCII side of the search: what QString's case-insensitive operations and the word-boundary
// expression (no Unicode properties) do with units below 0x80.

// Four units at a time: this runs over every name on every keystroke.
inline bool isAscii(QStringView text)
{
    constexpr quint64 nonAsciiBits = 0xff80ff80ff80ff80u;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 chunk;
        std::memcpy(&chunk, units + i, sizeof chunk);
        if (chunk & nonAsciiBits)
            return false;
    }
    for (; i < size; ++i) {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

// The word characters of a regular expression without Unicode properties.
constexpr bool isAsciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

constexpr char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}
