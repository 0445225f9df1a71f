#include "ui/foldednames.h"

#include "ui/asciitext.h"
#include "ui/entryprefetch.h"
#include "ui/parallelchunks.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <bitset>
#include <numeric>

namespace {

constexpr int notContained = RelevanceRater::notContained;

// The units from 0x80 up that fold into ASCII (the Kelvin sign, the long s): the word-boundary
// expression matches some of them, as characters of no word, where the bytes would say 'k' or
// 's'.
const std::bitset<0x10000>& foldsIntoAscii()
{
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> units;
        for (char32_t unit = 0x80; unit < 0x10000; ++unit)
            units[unit] = !QChar::isSurrogate(unit) && QChar::toCaseFolded(unit) < 0x80;
        return units;
    }();
    return table;
}

// Whether the bytes give the answers for a name that is not ASCII. A lone surrogate makes the
// text invalid UTF-16, which the expression matches nowhere.
bool isMappable(QStringView name)
{
    const std::bitset<0x10000>& intoAscii = foldsIntoAscii();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (unit < 0x80)
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(unit) || intoAscii[unit])
            return false;
    }
    return true;
}

// An ASCII name can contain only a query whose every unit folds into ASCII.
bool foldsWhollyIntoAscii(QStringView query)
{
    const std::bitset<0x10000>& intoAscii = foldsIntoAscii();
    return std::all_of(query.begin(), query.end(),
        [&intoAscii](QChar c) { return c.unicode() < 0x80 || (!c.isSurrogate() && intoAscii[c.unicode()]); });
}

// Writes one byte for each unit of `text`, marking the ASCII bytes in `occurring`; returns how
// many.
qsizetype fold(QStringView text, char* out, std::array<bool, 128>& occurring)
{
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool ascii = units[i] < 0x80;
        out[i] = ascii ? char(asciiLower(units[i])) : foldedOtherUnit;
        occurring[uchar(out[i]) & 0x7f] |= ascii;
    }
    return text.size();
}

std::string foldedAscii(QStringView query)
{
    if (!isAscii(query))
        return {};
    std::string bytes(std::size_t(query.size()), '\0');
    std::array<bool, 128> occurring {};
    fold(query, bytes.data(), occurring);
    return bytes;
}

} // namespace

// The names that are not ASCII, and the ASCII bytes, as one chunk of the section found them.
struct FoldedChunk {
    std::vector<int> otherPositions;
    std::vector<QString> otherNames;
    std::array<bool, 128> occurring {};
};

// The sizes first, so that each chunk of the section folds its names straight into their place.
FoldedNames::FoldedNames(const QList<MediaItem>& items)
    : starts(std::size_t(items.size()) + 1)
    , kinds(std::size_t(items.size()))
{
    const int chunkCount = chunkCountFor(items.size());
    std::vector<qsizetype> chunkStarts(std::size_t(chunkCount) + 1, 0);
    forEachChunk(chunkCount, [&](int chunk) {
        const ChunkRange range = chunkRange(items.size(), chunkCount, chunk);
        qsizetype units = 0;
        for (qsizetype i = range.first; i < range.last; ++i)
            units += items[i].name.size();
        chunkStarts[std::size_t(chunk) + 1] = units;
    });
    std::partial_sum(chunkStarts.cbegin(), chunkStarts.cend(), chunkStarts.begin());
    bytes = std::make_unique_for_overwrite<char[]>(std::size_t(chunkStarts.back()) + foldedScanPadding);
    std::fill_n(bytes.get() + chunkStarts.back(), foldedScanPadding, '\0');
    std::vector<FoldedChunk> chunks(static_cast<std::size_t>(chunkCount));
    forEachChunk(chunkCount, [&](int chunk) {
        const ChunkRange range = chunkRange(items.size(), chunkCount, chunk);
        FoldedChunk& found = chunks[std::size_t(chunk)];
        qsizetype at = chunkStarts[std::size_t(chunk)];
        for (qsizetype i = range.first; i < range.last; ++i) {
            prefetchEntryText(items, i, &MediaItem::name);
            const QString& name = items[i].name;
            starts[std::size_t(i)] = at;
            at += fold(name, bytes.get() + at, found.occurring);
            if (isAscii(name))
                continue;
            kinds[std::size_t(i)] = isMappable(name) ? FoldedKind::Mapped : FoldedKind::Rated;
            found.otherPositions.push_back(int(i));
            found.otherNames.push_back(name);
        }
    });
    starts.back() = chunkStarts.back();
    std::bitset<128> occurring;
    for (FoldedChunk& chunk : chunks) {
        otherPositions.insert(otherPositions.end(), chunk.otherPositions.cbegin(), chunk.otherPositions.cend());
        std::move(chunk.otherNames.begin(), chunk.otherNames.end(), std::back_inserter(otherNames));
        for (std::size_t byte = 0; byte < occurring.size(); ++byte)
            occurring[byte] = occurring[byte] || chunk.occurring[byte];
    }
    byteTiers = ByteTiers(bytes.get(), starts, kinds, occurring);
}

NameMatcher::NameMatcher(const FoldedNames& names, const QString& query)
    : names(names)
    , rater(query)
    , queryIsAscii(isAscii(query))
    , asciiNamesMayMatch(foldsWhollyIntoAscii(query))
    , foldedQuery { foldedAscii(query), isAsciiWordChar(query.front().unicode()) }
    , scanner(names.bytes.get(), foldedQuery)
{
}

int NameMatcher::ratedTier(int position)
{
    if (names.kinds[std::size_t(position)] != FoldedKind::Ascii)
        return rater.containedTier(otherName(position));
    if (!asciiNamesMayMatch)
        return notContained;
    // Letter case changes no answer of the rater, so the folded bytes stand for the name.
    const std::string_view folded = names.folded(position);
    return rater.containedTier(QString::fromLatin1(folded.data(), qsizetype(folded.size())));
}

const QString& NameMatcher::otherName(int position)
{
    const std::vector<int>& positions = names.otherPositions;
    auto found = std::lower_bound(positions.cbegin() + qsizetype(otherCursor), positions.cend(), position);
    if (found == positions.cend() || *found != position)
        found = std::lower_bound(positions.cbegin(), positions.cend(), position);
    otherCursor = std::size_t(found - positions.cbegin());
    return names.otherNames[otherCursor];
}
