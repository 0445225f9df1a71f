#include "library/librarymatch.h"

#include <QHash>

namespace {

QHash<QString, qsizetype> indexOf(const QList<LibraryEntry>& stored, QString LibraryEntry::*key)
{
    QHash<QString, qsizetype> index;
    index.reserve(stored.size());
    for (qsizetype i = stored.size() - 1; i >= 0; --i) {
        if (!(stored.at(i).*key).isEmpty())
            index.insert(stored.at(i).*key, i);
    }
    return index;
}

} // namespace

LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const QList<MediaItem>& catalog, bool account)
{
    LibraryMatch match;
    match.rows.fill(-1, stored.size());
    if (stored.isEmpty())
        return match;
    const QHash<QString, qsizetype> byKey = indexOf(stored, &LibraryEntry::key);
    const QHash<QString, qsizetype> bySecondKey = indexOf(stored, &LibraryEntry::altKey);
    QList<bool> bySecond(stored.size(), false);
    // Entries not yet found by their first key; a second-key match may still give way to one.
    qsizetype unmatched = stored.size();
    for (qsizetype row = 0; row < catalog.size() && unmatched > 0; ++row) {
        const MediaItem& item = catalog.at(row);
        if (const auto found = byKey.constFind(primaryKeyOf(item, account)); found != byKey.cend()) {
            qsizetype& matched = match.rows[*found];
            // A match by the first key outranks one by the second.
            if (matched < 0 || bySecond.at(*found)) {
                unmatched -= matched < 0 ? 1 : 0;
                matched = row;
                bySecond[*found] = false;
            }
            continue;
        }
        if (bySecondKey.isEmpty())
            continue;
        if (const auto found = bySecondKey.constFind(secondKeyOf(item, account)); found != bySecondKey.cend()) {
            qsizetype& matched = match.rows[*found];
            if (matched < 0) {
                matched = row;
                bySecond[*found] = true;
            }
        }
    }
    return match;
}
