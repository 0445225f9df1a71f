#include "providers/m3utext.h"

#include <QStringDecoder>

namespace M3uText {

namespace {

// Reads each slice on its own: a sequence cut off at its end reads as replacement characters, as
// it does for QString::fromUtf8, and a byte order mark at its start is content.
QStringDecoder sliceDecoder()
{
    return QStringDecoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

// Widens ASCII bytes into `out`; null when a byte is not ASCII, with `out` written in part.
char16_t* widenAscii(char16_t* out, const char* p, const char* const end)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(bytes) != 0)
            return nullptr;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; p != end; ++p, ++out) {
        if (uchar(*p) >= 0x80)
            return nullptr;
        *out = char16_t(*p);
    }
    return out;
}

// Decodes `utf8` into `out`, which has room for one unit per byte, as textOf() decodes it; returns
// the end of the text. ASCII, nearly every slice of a playlist, is widened directly.
char16_t* decodeInto(char16_t* out, QByteArrayView utf8)
{
    if (char16_t* const end = widenAscii(out, utf8.data(), utf8.data() + utf8.size()))
        return end;
    QStringDecoder decoder = sliceDecoder();
    return reinterpret_cast<char16_t*>(decoder.appendToBuffer(reinterpret_cast<QChar*>(out), utf8));
}

} // namespace

QString textWithByteOrderMark(QByteArrayView utf8)
{
    return sliceDecoder().decode(utf8);
}

QString TextArena::text(QByteArrayView utf8)
{
    // 256 KB: large enough that memory is asked for seldom (each time a system call that holds up
    // the other threads), small enough that a text kept after its playlist keeps little else.
    constexpr qsizetype blockUnits = qsizetype(1) << 17;
    constexpr qsizetype longestShared = blockUnits / 16;
    // A slice reads as at most one UTF-16 unit a byte; one more for the terminator.
    const qsizetype units = utf8.size() + 1;
    if (utf8.isEmpty() || units > longestShared)
        return textOf(utf8);
    if (units > room) {
        block = QArrayDataPointer<char16_t>(QTypedArrayData<char16_t>::allocate(blockUnits));
        unused = block.data();
        room = blockUnits;
    }
    char16_t* const start = unused;
    char16_t* const end = decodeInto(start, utf8);
    *end = u'\0';
    unused = end + 1;
    room -= unused - start;
    block.ref();
    return QString(QArrayDataPointer<char16_t>(block.d_ptr(), start, end - start));
}

} // namespace M3uText
