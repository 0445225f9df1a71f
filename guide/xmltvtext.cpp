/*
 * Turns raw XMLTV bytes in one of four encodings into bounded UTF-8. Markup text is split at each
 * '&': the runs between are transcoded and known references replaced, while CDATA goes straight to
 * transcoding. The limit counts the whole output array, not the piece being added, so repeated
 * calls on one array share a single budget. Those calls may leave a split character or invalid
 * bytes behind, which is why finishedText() belongs after the last of them.
 */
#include "guide/xmltvtext.h"

#include <QString>

#include <cstring>

namespace {

// Zero, surrogates and values past U+10FFFF become U+FFFD, so a numeric reference such as #xD800
// cannot put invalid UTF-8 into the output. Otherwise the lead byte tells the length and each
// further byte carries six bits: U+20AC becomes e2 82 ac.
void appendUtf8(QByteArray& out, char32_t code)
{
    if (code == 0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        code = 0xfffd;
    if (code < 0x80) {
        out.append(static_cast<char>(code));
    } else if (code < 0x800) {
        out.append(static_cast<char>(0xc0 | (code >> 6)));
        out.append(static_cast<char>(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        out.append(static_cast<char>(0xe0 | (code >> 12)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        out.append(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
        out.append(static_cast<char>(0xf0 | (code >> 18)));
        out.append(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        out.append(static_cast<char>(0x80 | (code & 0x3f)));
    }
}

// Windows-1252's letters in 0x80..0x9f, where ISO-8859-1 has control codes (0 = undefined).
constexpr char16_t windows1252High[32] = { 0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030,
    0x0160, 0x2039, 0x0152, 0, 0x017d, 0, 0, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122,
    0x0161, 0x203a, 0x0153, 0, 0x017e, 0x0178 };

char32_t latin9(unsigned char byte)
{
    switch (byte) {
    case 0xa4:
        return 0x20ac;
    case 0xa6:
        return 0x0160;
    case 0xa8:
        return 0x0161;
    case 0xb4:
        return 0x017d;
    case 0xb8:
        return 0x017e;
    case 0xbc:
        return 0x0152;
    case 0xbd:
        return 0x0153;
    case 0xbe:
        return 0x0178;
    default:
        return byte;
    }
}

char32_t singleByteCharacter(unsigned char byte, TextEncoding encoding)
{
    if (encoding == TextEncoding::Latin9)
        return latin9(byte);
    // The table covers these 32 bytes alone: 0x80 reads slot 0, U+20AC, and an undefined slot such
    // as that of 0x81 gives U+FFFD. Every other byte is its own code point, as in ISO-8859-1.
    if (encoding == TextEncoding::Windows1252 && byte >= 0x80 && byte < 0xa0)
        return windows1252High[byte - 0x80] ? windows1252High[byte - 0x80] : 0xfffd;
    return byte;
}

void appendTranscoded(QByteArray& out, QByteArrayView raw, TextEncoding encoding, qsizetype limit)
{
    const qsizetype room = limit - out.size();
    if (room <= 0)
        return;
    // UTF-8 is copied unchecked and cut at the byte, perhaps inside a character; finishedText()
    // repairs both.
    if (encoding == TextEncoding::Utf8) {
        out.append(raw.first(std::min(room, raw.size())));
        return;
    }
    for (const char c : raw) {
        // Tested before each character, which is then written whole, so a three-byte one begun
        // just below the limit ends up to two bytes past it.
        if (out.size() >= limit)
            return;
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out.append(c);
        else
            appendUtf8(out, singleByteCharacter(byte, encoding));
    }
}

// The character of an entity's name (between '&' and ';'), or 0 when it is none this reader
// expands: no DTD is read, so named entities beyond the predefined five stay as text.
char32_t entityCharacter(QByteArrayView name)
{
    if (name == "lt")
        return '<';
    if (name == "gt")
        return '>';
    if (name == "amp")
        return '&';
    if (name == "quot")
        return '"';
    if (name == "apos")
        return '\'';
    if (name.size() < 2 || name[0] != '#')
        return 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    bool ok = false;
    const uint value = QByteArray::fromRawData(digits.data(), digits.size()).toUInt(&ok, hex ? 16 : 10);
    // 0 means "not a reference" to the caller, so a genuine #0 has to come back as U+FFFD. A
    // number too large for 32 bits, like #5000000000, clears ok and stays as text.
    return ok && !digits.isEmpty() ? (value ? char32_t { value } : 0xfffd) : 0;
}

// An entity's name is short; a '&' without ';' soon after it is taken as text.
constexpr qsizetype longestEntity = 12;

} // namespace

// Names match without regard to case. US-ASCII can share Latin1 because the two agree on all bytes
// below 0x80.
TextEncoding textEncodingNamed(QByteArrayView name)
{
    const QByteArray lower = name.toByteArray().toLower();
    if (lower == "iso-8859-1" || lower == "latin1" || lower == "latin-1" || lower == "iso8859-1" || lower == "us-ascii")
        return TextEncoding::Latin1;
    if (lower == "iso-8859-15" || lower == "latin9" || lower == "iso8859-15")
        return TextEncoding::Latin9;
    if (lower == "windows-1252" || lower == "cp1252")
        return TextEncoding::Windows1252;
    return TextEncoding::Utf8;
}

// Each round handles one '&' and the run before it. A reference must lie whole within `raw`: split
// between two calls, both halves would be kept as text. Replaced characters are not scanned again,
// so an escaped ampersand followed by "lt;" stays those four characters and does not turn into
// '<'.
void appendXmlText(QByteArray& out, QByteArrayView raw, TextEncoding encoding, qsizetype limit)
{
    while (!raw.isEmpty() && out.size() < limit) {
        const auto* amp = static_cast<const char*>(std::memchr(raw.data(), '&', static_cast<size_t>(raw.size())));
        if (!amp) {
            appendTranscoded(out, raw, encoding, limit);
            return;
        }
        const qsizetype at = amp - raw.data();
        appendTranscoded(out, raw.first(at), encoding, limit);
        const QByteArrayView rest = raw.sliced(at + 1);
        // The name can be 11 bytes at most, as the semicolon must be among the first 12. An index
        // of 0 (nothing between '&' and ';') counts as no reference, like -1.
        const qsizetype semicolon = rest.first(std::min(rest.size(), longestEntity)).indexOf(';');
        const char32_t character = semicolon > 0 ? entityCharacter(rest.first(semicolon)) : 0;
        if (character == 0) {
            appendTranscoded(out, "&", encoding, limit);
            // Only the '&' itself is consumed, so a real reference right behind a stray one is
            // still found in the next round.
            raw = rest;
            continue;
        }
        if (out.size() < limit)
            appendUtf8(out, character);
        raw = rest.sliced(semicolon + 1);
    }
}

void appendRawText(QByteArray& out, QByteArrayView raw, TextEncoding encoding, qsizetype limit)
{
    appendTranscoded(out, raw, encoding, limit);
}

QByteArray finishedText(QByteArray text)
{
    // Drop a lead byte and its continuation bytes that the limit cut short.
    qsizetype end = text.size();
    qsizetype back = end;
    // Steps back over trailing continuation bytes to the byte that should lead them. For e2 82, a
    // three-byte character cut after two, back stops at 1, the lead asks for 3 bytes, 2 are there,
    // and both go.
    while (back > 0 && end - back < 4 && (static_cast<unsigned char>(text[back - 1]) & 0xc0) == 0x80)
        --back;
    if (back > 0) {
        const auto lead = static_cast<unsigned char>(text[back - 1]);
        const qsizetype length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        if (length > 1 && end - (back - 1) < length)
            text.truncate(back - 1);
    }
    // Comes after the cut, or the partial character would turn into U+FFFD instead of vanishing.
    if (!QUtf8StringView(text).isValidUtf8())
        text = QString::fromUtf8(text).toUtf8();
    return text.trimmed();
}
