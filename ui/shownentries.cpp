/*
 * Reads rows from a shared, unchanging body that holds either positions into a section or records
 * of its own, the other part being empty.
 */
#include "ui/shownentries.h"

ShownEntries::ShownEntries()
    : body(std::make_shared<const Body>())
{
}

ShownEntries::ShownEntries(const QList<MediaItem>& section, std::vector<int> positions)
    : body(std::make_shared<const Body>(Body { section, std::move(positions), {} }))
{
}

ShownEntries::ShownEntries(QList<MediaItem> records)
    : body(std::make_shared<const Body>(Body { {}, {}, std::move(records) }))
{
}

const MediaItem& ShownEntries::at(qsizetype row) const
{
    // Empty records mean that rows go through the positions; `row` must be below size().
    if (body->records.isEmpty())
        return body->section.at(body->positions[std::size_t(row)]);
    return body->records.at(row);
}

QList<MediaItem> ShownEntries::toList() const
{
    // Also covers the empty list, where both parts are empty.
    if (body->positions.empty())
        return body->records;
    QList<MediaItem> list;
    list.reserve(size());
    for (const int position : body->positions)
        list.append(body->section.at(position));
    return list;
}
