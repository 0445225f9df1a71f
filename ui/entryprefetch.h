#pragma once

#include "core/records.h"

#include <QList>
#include <QString>

// The passes that build a section's index read a text of every entry, and each text lives in a
// heap block of its own: fetched some entries ahead, it has arrived when the pass gets there.
// Inlined, so that the optimizer sees the fetch in the loop and keeps it.
[[gnu::always_inline]] inline void prefetchEntryText(
    const QList<MediaItem>& items, qsizetype index, QString MediaItem::*text)
{
    constexpr qsizetype distance = 16;
    if (index + distance < items.size())
        __builtin_prefetch((items[index + distance].*text).constData());
}
