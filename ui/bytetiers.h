#pragma once

#include "ui/catalogsearch.h"
#include "ui/foldedsearch.h"

#include <QtGlobal>

#include <array>
#include <bitset>
#include <vector>

// The tier of every name for each query of one ASCII byte, made once, so that the first letter
// typed needs no search: two bits a name for each byte that occurs in the section. The names are
// folded bytes end to end; those the bytes do not answer are marked and get no tier here.
class ByteTiers {
public:
    ByteTiers() = default;
    // Name i spans [starts[i], starts[i + 1]) of `bytes`; `occurring` holds every byte value the
    // names the bytes answer contain.
    ByteTiers(const char* bytes, const std::vector<qsizetype>& starts, const std::vector<FoldedKind>& kinds,
        const std::bitset<128>& occurring);

    // The tier of the name at `position`, answered by the bytes, for the query `byte` (ASCII);
    // `isOneUnit(position)` tells an equal name from one that only begins with the byte.
    template <typename IsOneUnit> int tier(char byte, int position, const IsOneUnit& isOneUnit) const
    {
        const std::vector<quint64>& codes = codesOf[std::size_t(uchar(byte))];
        if (codes.empty())
            return RelevanceRater::notContained;
        const int code = int(codes[std::size_t(position) / namesPerWord] >> (2 * (position % namesPerWord))) & 3;
        if (code == prefixCode && isOneUnit(position))
            return RelevanceRater::EqualTier;
        return code == noCode ? RelevanceRater::notContained : code;
    }

private:
    // The codes are the tiers, with the equal tier folded into the prefix tier: a name of one unit
    // tells them apart.
    static constexpr int noCode = 0;
    static constexpr int prefixCode = RelevanceRater::PrefixTier;
    static constexpr int namesPerWord = 32;

    std::array<std::vector<quint64>, 128> codesOf;
};
