#include "library/librarymatch.h"

#include <QMultiHash>

namespace {

// FNV-1a over the UTF-16 units of the pieces in turn: a key and the pieces it is joined from hash
// alike, so a section's entries are looked up without joining anything.
size_t hashOf(const KeyPieces& key)
{
    quint64 hash = 14695981039346656037ULL;
    for (int i = 0; i < key.count; ++i) {
        for (const QChar unit : key.pieces.at(i)) {
            hash ^= unit.unicode();
            hash *= 1099511628211ULL;
        }
    }
    return size_t(hash);
}

size_t hashOf(const QString& key)
{
    return hashOf(KeyPieces { { key }, 1 });
}

bool equals(const QString& key, const KeyPieces& pieces)
{
    QStringView rest(key);
    for (int i = 0; i < pieces.count; ++i) {
        const QStringView piece = pieces.pieces.at(i);
        if (!rest.startsWith(piece))
            return false;
        rest = rest.sliced(piece.size());
    }
    return rest.isEmpty();
}

// Stored entries by the hash of one of their keys.
class KeyIndex {
public:
    KeyIndex(const QList<LibraryEntry>& stored, QString LibraryEntry::*key)
        : stored(stored)
        , key(key)
    {
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (!(stored.at(i).*key).isEmpty())
                byHash.insert(hashOf(stored.at(i).*key), i);
        }
    }

    bool isEmpty() const { return byHash.isEmpty(); }

    // The first stored entry with that key; -1 for none.
    qsizetype find(const KeyPieces& pieces) const
    {
        const size_t hash = hashOf(pieces);
        qsizetype found = -1;
        for (auto it = byHash.constFind(hash); it != byHash.cend() && it.key() == hash; ++it) {
            if (equals(stored.at(*it).*key, pieces) && (found < 0 || *it < found))
                found = *it;
        }
        return found;
    }

private:
    const QList<LibraryEntry>& stored;
    QString LibraryEntry::*key;
    QMultiHash<size_t, qsizetype> byHash;
};

} // namespace

LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const QList<MediaItem>& catalog, bool account)
{
    LibraryMatch match;
    match.rows.fill(-1, stored.size());
    if (stored.isEmpty())
        return match;
    const KeyIndex byKey(stored, &LibraryEntry::key);
    const KeyIndex bySecondKey(stored, &LibraryEntry::altKey);
    QList<bool> bySecond(stored.size(), false);
    // Entries not yet found by their first key; a second-key match may still give way to one.
    qsizetype unmatched = stored.size();
    for (qsizetype row = 0; row < catalog.size() && unmatched > 0; ++row) {
        const MediaItem& item = catalog.at(row);
        if (const qsizetype found = byKey.find(primaryKeyPiecesOf(item, account)); found >= 0) {
            qsizetype& matched = match.rows[found];
            // A match by the first key outranks one by the second.
            if (matched < 0 || bySecond.at(found)) {
                unmatched -= matched < 0 ? 1 : 0;
                matched = row;
                bySecond[found] = false;
            }
            continue;
        }
        if (bySecondKey.isEmpty())
            continue;
        if (const qsizetype found = bySecondKey.find(secondKeyPiecesOf(item, account)); found >= 0) {
            qsizetype& matched = match.rows[found];
            if (matched < 0) {
                matched = row;
                bySecond[found] = true;
            }
        }
    }
    return match;
}
