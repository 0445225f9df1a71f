#pragma once

#include <QStringView>
#include <QtGlobal>

#include <cstddef>
#include <vector>

// Orders of a section's positions by a key: words sorted by radix passes, names by their folded
// units four at a time. A stable sort under a strict weak ordering gives the order of (key,
// position), a total order; so every order here is built from positions paired with a part of
// their key, and any way of sorting those pairs gives the same result.

struct KeyedPosition {
    quint64 word;
    int position;
};

// Sorts by (word, position), whatever the order of the entries on arrival.
void sortByWord(KeyedPosition* first, std::size_t count, std::vector<KeyedPosition>& scratch);

// Ascending words give `key` from the greatest down; -0.0 and 0.0 give the same word, since `>`
// does not tell them apart. NaN has no place in such an order.
quint64 descendingWord(qint64 key);
quint64 descendingWord(double key);

// Four folded units per word, the first in the high bits, so that comparing words compares names
// as QString::compare with Qt::CaseInsensitive does while neither has ended. Case folding keeps
// every unit outside the surrogates within 16 bits; names with surrogates are ordered apart (a
// surrogate pair folds as a whole).
quint64 foldedWord(QStringView name, qsizetype depth);
bool hasSurrogate(QStringView name);

// Sorts entries by their names as QString::compare with Qt::CaseInsensitive does, then by
// position. Entries of names without surrogates go through sort() with the words of depth 0
// filled in; merge() then places the entries of names with surrogates among them.
class FoldedNameSorter {
public:
    // Each entry's name, by its position; kept by reference. The refining passes read the names
    // in sorted order, scattered, so they reach the characters directly and fetch them ahead.
    // `onThreads` shares long passes and the refining of many runs among a few threads.
    explicit FoldedNameSorter(const std::vector<QStringView>& names, bool onThreads = false);

    // Sorts by the words of `depth`, then refines each run of equal words by the next four units.
    void sort(KeyedPosition* first, std::size_t count, qsizetype depth);
    // Refines each run of equal words of entries already sorted by the words of `depth`.
    void refineRuns(KeyedPosition* first, std::size_t count, qsizetype depth);

    // The positions of `plain` (sorted) and of `withSurrogates` together, in one order.
    std::vector<int> merge(const std::vector<KeyedPosition>& plain, std::vector<KeyedPosition>& withSurrogates) const;

private:
    void refineEachRun(KeyedPosition* first, std::size_t count, qsizetype depth);
    void refine(KeyedPosition* first, std::size_t count, qsizetype depth);
    QStringView name(const KeyedPosition& entry) const { return names[std::size_t(entry.position)]; }

    const std::vector<QStringView>& names;
    const bool onThreads;
    std::vector<KeyedPosition> scratch;
};
