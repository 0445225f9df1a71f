#pragma once

#include "core/records.h"
#include "ui/catalogsearch.h"

#include <QList>
#include <QString>

#include <string>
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

    qsizetype size() const { return qsizetype(kinds.size()); }
    // The positions of the names that are not ASCII, ascending.
    const std::vector<int>& nonAsciiPositions() const { return otherPositions; }

private:
    friend class NameMatcher;
    enum Kind : quint8 {
        AsciiName,
        // Not ASCII, but the bytes answer ASCII queries.
        MappedName,
        // Left to RelevanceRater for every query.
        RatedName,
    };

    std::string_view folded(int position) const;

    std::string bytes;
    std::vector<qsizetype> starts { 0 };
    std::vector<Kind> kinds;
    std::vector<int> otherPositions;
    std::vector<QString> otherNames;
};

// Rates the names of one FoldedNames against one non-empty query, as RelevanceRater::containedTier
// does. One for each thread: it holds a rater of its own, and looks names up from where the last
// lookup ended, so that positions given in ascending order are found in one pass.
class NameMatcher {
public:
    NameMatcher(const FoldedNames& names, const QString& query);

    // True when no ASCII name contains the query, so that only the others need rating.
    bool skipsAsciiNames() const { return !asciiNamesMayMatch; }
    int containedTier(int position);

private:
    const QString& otherName(int position);

    const FoldedNames& names;
    const RelevanceRater rater;
    const bool queryIsAscii;
    const bool asciiNamesMayMatch;
    const bool queryStartsWithWordChar;
    const std::string foldedQuery;
    std::size_t otherCursor = 0;
};
