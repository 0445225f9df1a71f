#include "ui/sectioncategories.h"

#include <numeric>

SectionCategories::SectionCategories(const QList<MediaItem>& items)
    : everyPosition(std::size_t(items.size()))
{
    std::iota(everyPosition.begin(), everyPosition.end(), 0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto found = numbers.constFind(items[i].categoryId);
        if (found == numbers.cend()) {
            found = numbers.insert(items[i].categoryId, int(memberLists.size()));
            memberLists.emplace_back();
        }
        memberLists[std::size_t(*found)].push_back(int(i));
    }
}

int SectionCategories::find(const QString& categoryId) const
{
    if (categoryId.isEmpty())
        return all;
    return numbers.value(categoryId, none);
}

const std::vector<int>& SectionCategories::members(int category) const
{
    static const std::vector<int> noMembers;
    if (category == all)
        return everyPosition;
    return category == none ? noMembers : memberLists[std::size_t(category)];
}

std::vector<int> SectionCategories::categoryOfEach() const
{
    std::vector<int> categories(everyPosition.size());
    for (std::size_t category = 0; category < memberLists.size(); ++category) {
        for (const int position : memberLists[category])
            categories[std::size_t(position)] = int(category);
    }
    return categories;
}
