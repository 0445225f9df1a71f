#pragma once

#include "core/records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// The categories of a section by number, each with the positions of its entries, ascending.
class SectionCategories {
public:
    // Every entry, for the empty category id; and no entry, for an id no entry has.
    static constexpr int all = -1;
    static constexpr int none = -2;

    SectionCategories() = default;
    explicit SectionCategories(const QList<MediaItem>& items);

    int count() const { return int(memberLists.size()); }
    int find(const QString& categoryId) const;
    const std::vector<int>& members(int category) const;
    // The category of each position.
    const std::vector<int>& categoryOfEach() const { return categoryOfPosition; }

private:
    QHash<QString, int> numbers;
    std::vector<std::vector<int>> memberLists;
    std::vector<int> categoryOfPosition;
    std::vector<int> everyPosition;
};
