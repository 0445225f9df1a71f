#include "ui/foldednames.h"

#include "ui/asciitext.h"
#include "ui/parallelchunks.h"

#include <QChar>

#include <algorithm>
#include <bitset>

namespace {

using enum RelevanceRater::Tier;

constexpr int notContained = RelevanceRater::notContained;
constexpr char otherUnit = char(0x80);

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

void appendFolded(std::string& bytes, QStringView name)
{
    for (const QChar c : name)
        bytes.push_back(c.unicode() < 0x80 ? char(asciiLower(c.unicode())) : otherUnit);
}

std::string foldedAscii(QStringView query)
{
    std::string bytes;
    if (isAscii(query))
        appendFolded(bytes, query);
    return bytes;
}

// RelevanceRater's ASCII rule on the bytes, where the units that are not ASCII are characters of
// no word and match no query character.
int foldedTier(std::string_view name, std::string_view query, bool queryStartsWithWordChar)
{
    std::size_t at = name.find(query);
    if (at == std::string_view::npos)
        return notContained;
    if (at == 0)
        return name.size() == query.size() ? EqualTier : PrefixTier;
    for (; at != std::string_view::npos; at = name.find(query, at + 1)) {
        if (isAsciiWordChar(char16_t(uchar(name[at - 1]))) != queryStartsWithWordChar)
            return WordStartTier;
    }
    return OtherTier;
}

} // namespace

// Each chunk of the section is folded on its own and the pieces are joined in order.
struct FoldedNamesPiece {
    std::string bytes;
    std::vector<qsizetype> ends;
    std::vector<quint8> kinds;
    std::vector<int> otherPositions;
    std::vector<QString> otherNames;
};

FoldedNames::FoldedNames(const QList<MediaItem>& items)
{
    const int chunkCount = chunkCountFor(items.size());
    std::vector<FoldedNamesPiece> pieces(static_cast<std::size_t>(chunkCount));
    forEachChunk(chunkCount, [&items, &pieces, chunkCount](int chunk) {
        FoldedNamesPiece& piece = pieces[std::size_t(chunk)];
        const ChunkRange range = chunkRange(items.size(), chunkCount, chunk);
        piece.ends.reserve(std::size_t(range.last - range.first));
        piece.kinds.reserve(std::size_t(range.last - range.first));
        for (qsizetype i = range.first; i < range.last; ++i) {
            const QString& name = items[i].name;
            appendFolded(piece.bytes, name);
            piece.ends.push_back(qsizetype(piece.bytes.size()));
            Kind kind = AsciiName;
            if (!isAscii(name)) {
                kind = isMappable(name) ? MappedName : RatedName;
                piece.otherPositions.push_back(int(i));
                piece.otherNames.push_back(name);
            }
            piece.kinds.push_back(kind);
        }
    });
    kinds.reserve(std::size_t(items.size()));
    starts.reserve(std::size_t(items.size()) + 1);
    for (FoldedNamesPiece& piece : pieces) {
        const qsizetype offset = qsizetype(bytes.size());
        bytes += piece.bytes;
        for (const qsizetype end : piece.ends)
            starts.push_back(offset + end);
        for (const quint8 kind : piece.kinds)
            kinds.push_back(Kind(kind));
        otherPositions.insert(otherPositions.end(), piece.otherPositions.cbegin(), piece.otherPositions.cend());
        std::move(piece.otherNames.begin(), piece.otherNames.end(), std::back_inserter(otherNames));
    }
}

std::string_view FoldedNames::folded(int position) const
{
    const qsizetype begin = starts[std::size_t(position)];
    return std::string_view(bytes).substr(std::size_t(begin), std::size_t(starts[std::size_t(position) + 1] - begin));
}

NameMatcher::NameMatcher(const FoldedNames& names, const QString& query)
    : names(names)
    , rater(query)
    , queryIsAscii(isAscii(query))
    , asciiNamesMayMatch(foldsWhollyIntoAscii(query))
    , queryStartsWithWordChar(isAsciiWordChar(query.front().unicode()))
    , foldedQuery(foldedAscii(query))
{
}

int NameMatcher::containedTier(int position)
{
    switch (names.kinds[std::size_t(position)]) {
    case FoldedNames::AsciiName: {
        if (queryIsAscii)
            return foldedTier(names.folded(position), foldedQuery, queryStartsWithWordChar);
        if (!asciiNamesMayMatch)
            return notContained;
        // Letter case changes no answer of the rater, so the folded bytes stand for the name.
        const std::string_view folded = names.folded(position);
        return rater.containedTier(QString::fromLatin1(folded.data(), qsizetype(folded.size())));
    }
    case FoldedNames::MappedName:
        if (queryIsAscii)
            return foldedTier(names.folded(position), foldedQuery, queryStartsWithWordChar);
        break;
    case FoldedNames::RatedName:
        break;
    }
    return rater.containedTier(otherName(position));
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
