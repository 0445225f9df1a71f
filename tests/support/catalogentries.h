#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>

// Catalog entries with just what the search and the sort orders look at.
inline MediaItem catalogEntry(
    const QString& name, const QString& categoryId = QString(), double rating = 0.0, qint64 addedAt = 0)
{
    MediaItem item;
    item.name = name;
    item.categoryId = categoryId;
    item.rating = rating;
    item.addedAt = addedAt;
    return item;
}

inline QList<MediaItem> catalogEntries(const QStringList& names)
{
    QList<MediaItem> items;
    for (const QString& name : names)
        items.append(catalogEntry(name));
    return items;
}
