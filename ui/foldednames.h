#pragma once

#include "core/records.h"
#include "ui/bytetiers.h"
#include "ui/catalogsearch.h"
#include "ui/foldedsearch.h"

#include <QList>
#include <QString>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

// The names of a section folded once for the search: one byte per UTF-16 unit, ASCII in lower
// case and every other unit as 0x80, names end to end. For an ASCII query the bytes give
// RelevanceRater's answer for every name made of ASCII and of units that fold to no ASCII
// character; the other names, and every name that is not ASCII when the query is not either, are
// kept as they are and rated by RelevanceRater itself.
class FoldedNames {
public:
    FoldedNames() = default;
    explicit FoldedNames(const QList<MediaItem>& items);

    // The positions of the names that are not ASCII, ascending.
    const std::vector<int>& nonAsciiPositions() const { return otherPositions; }

private:
    friend class NameMatcher;

    std::string_view folded(int position) const
    {
        const qsizetype begin = starts[std::size_t(position)];
        return { bytes.get() + begin, std::size_t(starts[std::size_t(position) + 1] - begin) };
    }

    std::unique_ptr<char[]> bytes;
    // Name i spans [starts[i], starts[i + 1]).
    std::vector<qsizetype> starts { 0 };
    std::vector<FoldedKind> kinds;
    std::vector<int> otherPositions;
    std::vector<QString> otherNames;
    ByteTiers byteTiers;
};

// Rates the names of one FoldedNames against one non-empty query, as RelevanceRater::containedTier
// does. One for each thread: it holds a rater of its own, and looks names up from where the last
// lookup ended, so that positions given in ascending order are found in one pass.
class NameMatcher {
public:
    NameMatcher(const FoldedNames& names, const QString& query);

    // True when no ASCII name contains the query, so that only the others need rating.
    bool skipsAsciiNames() const { return !asciiNamesMayMatch; }

    // For a query of one ASCII byte the tiers are known ahead: tierOf() rates any position, in
    // any order.
    bool ratesAnyOrder() const { return queryIsAscii && foldedQuery.bytes.size() == 1; }
    int tierOf(int position)
    {
        return names.kinds[std::size_t(position)] == FoldedKind::Rated ? ratedTier(position) : byteTier(position);
    }

    // Calls `matched(position, tier)` for each of `positions` (ascending) whose name contains the
    // query, in order. For an ASCII query the bytes answer: one byte from the tiers made ahead,
    // more from a search forward through the buffer, all of it at once where the positions lie
    // close together. The rater answers the rest.
    template <typename Matched> void rateEach(std::span<const int> positions, const Matched& matched)
    {
        if (ratesAnyOrder())
            rateEachBy([this](int position) { return byteTier(position); }, positions, matched);
        else if (queryIsAscii && !positions.empty() && isDense(positions))
            scanTogether(positions, matched);
        else if (queryIsAscii)
            rateEachBy([this](int position) { return scannedTier(position); }, positions, matched);
        else
            rateEachBy([this](int position) { return ratedTier(position); }, positions, matched);
    }

private:
    template <typename TierOf, typename Matched>
    void rateEachBy(const TierOf& tierOf, std::span<const int> positions, const Matched& matched)
    {
        for (const int position : positions) {
            const int tier
                = names.kinds[std::size_t(position)] == FoldedKind::Rated ? ratedTier(position) : tierOf(position);
            if (tier != RelevanceRater::notContained)
                matched(position, tier);
        }
    }

    int byteTier(int position) const
    {
        return names.byteTiers.tier(foldedQuery.bytes[0], position,
            [this](int at) { return names.starts[std::size_t(at) + 1] - names.starts[std::size_t(at)] == 1; });
    }

    int scannedTier(int position)
    {
        const qsizetype begin = names.starts[std::size_t(position)];
        const qsizetype end = names.starts[std::size_t(position) + 1];
        const qsizetype last = end - qsizetype(foldedQuery.bytes.size());
        int tier = RelevanceRater::notContained;
        for (qsizetype at = last >= begin ? scanner.next(begin, last) : -1; at >= 0; at = scanner.next(at + 1, last)) {
            tier = foldedQuery.tierAt(names.bytes.get() + begin, names.bytes.get() + end, names.bytes.get() + at);
            if (tier != RelevanceRater::OtherTier)
                break;
        }
        return tier;
    }

    // Most of the names between the first position and the last are wanted.
    static bool isDense(std::span<const int> positions)
    {
        return std::size_t(positions.back() - positions.front()) < 2 * positions.size();
    }

    // The names from the first position to the last as one text: each occurrence is placed in
    // its name by walking the names as the occurrences move on. A name is done once the walk has
    // passed it, and reported if it is one of `positions`.
    template <typename Matched> void scanTogether(std::span<const int> positions, const Matched& matched)
    {
        const qsizetype* starts = names.starts.data();
        const qsizetype length = qsizetype(foldedQuery.bytes.size());
        std::size_t next = 0;
        int entry = positions.front();
        int tier = RelevanceRater::notContained;
        const auto passEntry = [&] {
            if (positions[next] == entry) {
                ++next;
                if (names.kinds[std::size_t(entry)] == FoldedKind::Rated)
                    tier = ratedTier(entry);
                if (tier != RelevanceRater::notContained)
                    matched(entry, tier);
            }
            tier = RelevanceRater::notContained;
            ++entry;
        };
        scanner.forEach(starts[entry], starts[positions.back() + 1] - length, [&](qsizetype at) {
            while (starts[entry + 1] <= at)
                passEntry();
            if (at + length > starts[entry + 1]
                || (tier != RelevanceRater::notContained && tier != RelevanceRater::OtherTier))
                return;
            tier = foldedQuery.tierAt(
                names.bytes.get() + starts[entry], names.bytes.get() + starts[entry + 1], names.bytes.get() + at);
        });
        while (entry <= positions.back())
            passEntry();
    }

    int ratedTier(int position);
    const QString& otherName(int position);

    const FoldedNames& names;
    const RelevanceRater rater;
    const bool queryIsAscii;
    const bool asciiNamesMayMatch;
    const FoldedQuery foldedQuery;
    FoldedScanner scanner;
    std::size_t otherCursor = 0;
};
