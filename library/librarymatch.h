#pragma once

#include "library/libraryentry.h"

#include <QList>

#include <vector>

// Where stored entries are in a section's catalog now: by their first key, or else by their
// second, which gives way to catalog entries any stored entry knows by its first key.
struct LibraryMatch {
    // The catalog row of each stored entry, in their order; -1 for one the catalog lacks.
    QList<qsizetype> rows;
};

// A section's catalog keys by their hashes, made once when the catalog loads: finding the stored
// entries then reads only the few catalog entries whose hashes they share.
class CatalogKeyIndex {
public:
    CatalogKeyIndex() = default;
    CatalogKeyIndex(const QList<MediaItem>& catalog, bool account);

    // Whether it was made from this very list. It shares the list's entries, so a list that
    // changes since, even in place, has entries of its own and is not this one.
    bool isOf(const QList<MediaItem>& other, bool otherAccount) const;

private:
    friend LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const CatalogKeyIndex& catalog);

    // Each entry the upper half of a key's hash above its row, sorted: rows of equal hashes in
    // catalog order.
    using Hashes = std::vector<quint64>;
    template <typename HashOfRow> static Hashes hashesOf(qsizetype rows, HashOfRow hashOfRow);
    template <typename Accept> static qsizetype firstRow(const Hashes& hashes, quint64 hash, Accept accept);

    QList<MediaItem> catalog;
    bool account = false;
    Hashes byKey;
    Hashes bySecondKey;
};

LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const CatalogKeyIndex& catalog);
LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const QList<MediaItem>& catalog, bool account);
