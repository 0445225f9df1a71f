#include "ui/positionsort.h"

#include "ui/asciitext.h"
#include "ui/parallelchunks.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace {

// Compares two names as QString::compare with Qt::CaseInsensitive does (folded unit by unit,
// then the shorter first). ASCII is folded here; from the first other unit on QString compares
// the rest, which gives the same answer since nothing before it is pending.
int compareNames(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t unitA = a[i].unicode();
        const char16_t unitB = b[i].unicode();
        if ((unitA | unitB) >= 0x80)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
        const int diff = asciiLower(unitA) - asciiLower(unitB);
        if (diff != 0)
            return diff;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool byWordThenPosition(const KeyedPosition& a, const KeyedPosition& b)
{
    return a.word != b.word ? a.word < b.word : a.position < b.position;
}

// Below this a comparison sort beats the radix passes and their tables.
constexpr std::size_t radixThreshold = 256;

// Stable LSD radix sort by word, skipping the bytes every entry shares (the high bytes of ASCII
// units, for instance). Entries arrive in ascending positions, so stability keeps that order
// among equal words.
void radixSortByWord(KeyedPosition* first, std::size_t count, std::vector<KeyedPosition>& scratch)
{
    constexpr int digits = 8;
    std::array<std::array<std::size_t, 256>, digits> histograms {};
    for (std::size_t i = 0; i < count; ++i) {
        for (int d = 0; d < digits; ++d)
            ++histograms[d][(first[i].word >> (8 * d)) & 0xff];
    }
    scratch.resize(std::max(scratch.size(), count));
    KeyedPosition* from = first;
    KeyedPosition* to = scratch.data();
    for (int d = 0; d < digits; ++d) {
        std::array<std::size_t, 256>& offsets = histograms[d];
        if (offsets[(from[0].word >> (8 * d)) & 0xff] == count)
            continue;
        std::size_t sum = 0;
        for (std::size_t& slot : offsets)
            sum += std::exchange(slot, sum);
        for (std::size_t i = 0; i < count; ++i)
            to[offsets[(from[i].word >> (8 * d)) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + count, first);
}

constexpr qsizetype unitsPerWord = 4;

// The names' characters live in heap blocks of their own, read here in sorted order: the views
// are fetched twice as far ahead as the characters they point at.
constexpr std::size_t prefetchDistance = 16;

// Runs and passes at least this long are shared among threads, where the sorter may use them.
constexpr std::size_t sharedWorkSize = 32768;

// The starts of about `pieceCount` pieces of [0, count), each moved forward to the start of a
// run of equal words, ascending and without repeats; `count` ends the list.
std::vector<std::size_t> runAlignedStarts(const KeyedPosition* first, std::size_t count, int pieceCount)
{
    std::vector<std::size_t> starts { 0 };
    for (int piece = 1; piece < pieceCount; ++piece) {
        std::size_t start = std::max(std::size_t(chunkRange(qsizetype(count), pieceCount, piece).first), starts.back());
        while (start < count && first[start].word == first[start - 1].word)
            ++start;
        if (start > starts.back() && start < count)
            starts.push_back(start);
    }
    starts.push_back(count);
    return starts;
}

} // namespace

void sortByWord(KeyedPosition* first, std::size_t count, std::vector<KeyedPosition>& scratch)
{
    if (count < radixThreshold)
        std::sort(first, first + count, byWordThenPosition);
    else
        radixSortByWord(first, count, scratch);
}

quint64 descendingWord(qint64 key)
{
    return ~(quint64(key) ^ (quint64(1) << 63));
}

// Flipping the bits of negatives and the sign of the rest orders doubles as unsigned words.
quint64 descendingWord(double key)
{
    const quint64 bits = std::bit_cast<quint64>(key == 0.0 ? 0.0 : key);
    const quint64 ascending = (bits >> 63) != 0 ? ~bits : bits ^ (quint64(1) << 63);
    return ~ascending;
}

quint64 foldedWord(QStringView name, qsizetype depth)
{
    quint64 word = 0;
    for (qsizetype i = depth * unitsPerWord; i < (depth + 1) * unitsPerWord; ++i) {
        word <<= 16;
        if (i < name.size()) {
            const char16_t unit = name[i].unicode();
            word |= unit < 0x80 ? asciiLower(unit) : char16_t(QChar::toCaseFolded(char32_t(unit)));
        }
    }
    return word;
}

bool hasSurrogate(QStringView name)
{
    return !isAscii(name) && std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
}

FoldedNameSorter::FoldedNameSorter(const std::vector<QStringView>& names, bool onThreads)
    : names(names)
    , onThreads(onThreads)
{
}

void FoldedNameSorter::sort(KeyedPosition* first, std::size_t count, qsizetype depth)
{
    sortByWord(first, count, scratch);
    refineRuns(first, count, depth);
}

void FoldedNameSorter::refineRuns(KeyedPosition* first, std::size_t count, qsizetype depth)
{
    if (onThreads && count >= sharedWorkSize) {
        const std::vector<std::size_t> starts = runAlignedStarts(first, count, chunkCountFor(qsizetype(count)));
        if (starts.size() > 2) {
            forEachChunk(int(starts.size()) - 1, [this, first, depth, &starts](int piece) {
                const std::size_t begin = starts[std::size_t(piece)];
                FoldedNameSorter(names, true)
                    .refineEachRun(first + begin, starts[std::size_t(piece) + 1] - begin, depth);
            });
            return;
        }
    }
    refineEachRun(first, count, depth);
}

void FoldedNameSorter::refineEachRun(KeyedPosition* first, std::size_t count, qsizetype depth)
{
    for (std::size_t begin = 0; begin < count;) {
        std::size_t end = begin + 1;
        while (end < count && first[end].word == first[begin].word)
            ++end;
        if (end - begin > 1)
            refine(first + begin, end - begin, depth + 1);
        begin = end;
    }
}

// A word pads an ended name with zeros, as a NUL unit folds: once every name of a run has ended,
// the names are equal up to trailing NULs, and the shorter comes first.
void FoldedNameSorter::refine(KeyedPosition* first, std::size_t count, qsizetype depth)
{
    const qsizetype consumed = depth * unitsPerWord;
    const bool anyLonger = std::any_of(
        first, first + count, [this, consumed](const KeyedPosition& e) { return name(e).size() > consumed; });
    if (!anyLonger) {
        std::stable_sort(first, first + count,
            [this](const KeyedPosition& a, const KeyedPosition& b) { return name(a).size() < name(b).size(); });
        return;
    }
    const auto fillWords = [this, first, depth, consumed](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i + 2 * prefetchDistance < end)
                __builtin_prefetch(&names[std::size_t(first[i + 2 * prefetchDistance].position)]);
            if (i + prefetchDistance < end)
                __builtin_prefetch(name(first[i + prefetchDistance]).data() + consumed);
            first[i].word = foldedWord(name(first[i]), depth);
        }
    };
    if (onThreads && count >= sharedWorkSize) {
        const int chunkCount = chunkCountFor(qsizetype(count));
        forEachChunk(chunkCount, [&fillWords, count, chunkCount](int chunk) {
            const ChunkRange range = chunkRange(qsizetype(count), chunkCount, chunk);
            fillWords(std::size_t(range.first), std::size_t(range.last));
        });
    } else {
        fillWords(0, count);
    }
    sort(first, count, depth);
}

// Names with surrogates are rare: a comparison sort orders them, and a merge places them among
// the others under the same total order.
std::vector<int> FoldedNameSorter::merge(
    const std::vector<KeyedPosition>& plain, std::vector<KeyedPosition>& withSurrogates) const
{
    const auto before = [this](const KeyedPosition& a, const KeyedPosition& b) {
        const int order = compareNames(name(a), name(b));
        return order != 0 ? order < 0 : a.position < b.position;
    };
    std::sort(withSurrogates.begin(), withSurrogates.end(), before);
    std::vector<int> positions;
    positions.reserve(plain.size() + withSurrogates.size());
    auto next = withSurrogates.cbegin();
    for (const KeyedPosition& entry : plain) {
        for (; next != withSurrogates.cend() && before(*next, entry); ++next)
            positions.push_back(next->position);
        positions.push_back(entry.position);
    }
    for (; next != withSurrogates.cend(); ++next)
        positions.push_back(next->position);
    return positions;
}
