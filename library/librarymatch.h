#pragma once

#include "library/libraryentry.h"

#include <QList>

// Where stored entries are in a section's catalog now: by their first key, or else by their
// second. One pass over the catalog, which stops once every entry is found by its first key.
struct LibraryMatch {
    // The catalog row of each stored entry, in their order; -1 for one the catalog lacks.
    QList<qsizetype> rows;
};

LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const QList<MediaItem>& catalog, bool account);
