#include "library/librarymatch.h"

#include <QMultiHash>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

constexpr quint64 multiplier = 0x9e3779b97f4a7c15ULL;

// Reads a key four UTF-16 units at a time whatever pieces it comes in: a key and the pieces it is
// joined from hash alike, so catalog entries are hashed without joining anything.
class KeyHasher {
public:
    void add(QStringView piece)
    {
        const char16_t* unit = piece.utf16();
        qsizetype left = piece.size();
        length += quint64(left);
        for (; filled > 0 && left > 0; --left)
            take(*unit++);
        for (; left >= 4; left -= 4, unit += 4)
            mix(qFromLittleEndian<quint64>(unit));
        for (; left > 0; --left)
            take(*unit++);
    }

    quint64 finish()
    {
        mix(pending);
        mix(length);
        hash ^= hash >> 32;
        hash *= multiplier;
        return hash ^ (hash >> 29);
    }

private:
    void take(char16_t unit)
    {
        pending |= quint64(unit) << (16 * filled);
        if (++filled < 4)
            return;
        mix(pending);
        pending = 0;
        filled = 0;
    }

    void mix(quint64 word)
    {
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 29;
    }

    quint64 hash = 0;
    quint64 pending = 0;
    quint64 length = 0;
    int filled = 0;
};

quint64 hashOf(const KeyPieces& key)
{
    KeyHasher hasher;
    for (int i = 0; i < key.count; ++i)
        hasher.add(key.pieces.at(i));
    return hasher.finish();
}

KeyPieces piecesOf(const QString& key)
{
    return { { key }, 1 };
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

bool isEmpty(const KeyPieces& key)
{
    for (int i = 0; i < key.count; ++i) {
        if (!key.pieces.at(i).isEmpty())
            return false;
    }
    return true;
}

// Stored entries by the hash of one of their keys.
class StoredKeys {
public:
    StoredKeys(const QList<LibraryEntry>& stored, QString LibraryEntry::*key)
        : stored(stored)
        , key(key)
    {
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (!(stored.at(i).*key).isEmpty())
                byHash.insert(hashOf(piecesOf(stored.at(i).*key)), i);
        }
    }

    // The first stored entry with that key; -1 for none.
    qsizetype find(const KeyPieces& pieces) const
    {
        const quint64 hash = hashOf(pieces);
        qsizetype found = -1;
        for (auto it = byHash.constFind(hash); it != byHash.cend() && it.key() == hash; ++it) {
            if (equals(stored.at(*it).*key, pieces) && (found < 0 || *it < found))
                found = *it;
        }
        return found;
    }

    // Whether entry `index` is the first stored one with its key: only that one is looked for.
    bool leads(qsizetype index) const
    {
        const QString& own = stored.at(index).*key;
        return !own.isEmpty() && find(piecesOf(own)) == index;
    }

private:
    const QList<LibraryEntry>& stored;
    QString LibraryEntry::*key;
    QMultiHash<quint64, qsizetype> byHash;
};

} // namespace

namespace {

// Sorts by the upper halves, a byte at a time from the lowest: linear, reading memory in order,
// and stable, so rows stay in catalog order.
void sortByUpperHalf(std::vector<quint64>& values)
{
    std::vector<quint64> buffer(values.size());
    for (int shift = 32; shift < 64; shift += 8) {
        std::array<size_t, 257> starts {};
        for (const quint64 value : values)
            ++starts[((value >> shift) & 0xff) + 1];
        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        for (const quint64 value : values)
            buffer[starts[(value >> shift) & 0xff]++] = value;
        values.swap(buffer);
    }
}

} // namespace

template <typename HashOfRow> CatalogKeyIndex::Hashes CatalogKeyIndex::hashesOf(qsizetype rows, HashOfRow hashOfRow)
{
    Hashes hashes;
    hashes.reserve(size_t(rows));
    for (qsizetype row = 0; row < rows; ++row) {
        if (const std::optional<quint64> hash = hashOfRow(row))
            hashes.push_back((*hash & 0xffffffff00000000ULL) | quint64(row));
    }
    sortByUpperHalf(hashes);
    return hashes;
}

template <typename Accept> qsizetype CatalogKeyIndex::firstRow(const Hashes& hashes, quint64 hash, Accept accept)
{
    const quint64 upper = hash >> 32;
    for (auto it = std::lower_bound(hashes.cbegin(), hashes.cend(), upper << 32);
         it != hashes.cend() && (*it >> 32) == upper; ++it) {
        if (const auto row = qint32(quint32(*it)); accept(row))
            return row;
    }
    return -1;
}

CatalogKeyIndex::CatalogKeyIndex(const QList<MediaItem>& catalog, bool account)
    : catalog(catalog)
    , account(account)
{
    byKey = hashesOf(catalog.size(), [&](qsizetype row) -> std::optional<quint64> {
        const KeyPieces key = primaryKeyPiecesOf(catalog.at(row), account);
        return isEmpty(key) ? std::nullopt : std::optional(hashOf(key));
    });
    // Account entries have no second key.
    if (account)
        return;
    bySecondKey = hashesOf(catalog.size(), [&](qsizetype row) -> std::optional<quint64> {
        const KeyPieces key = secondKeyPiecesOf(catalog.at(row), account);
        return isEmpty(key) ? std::nullopt : std::optional(hashOf(key));
    });
}

bool CatalogKeyIndex::isOf(const QList<MediaItem>& other, bool otherAccount) const
{
    return account == otherAccount && catalog.size() == other.size() && catalog.constData() == other.constData();
}

// A stored entry is found by its first key in the first catalog entry that has it; failing that,
// by its second in the first catalog entry that has it and that no stored entry knows by its
// first key.
LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const CatalogKeyIndex& catalog)
{
    LibraryMatch match;
    match.rows.fill(-1, stored.size());
    if (stored.isEmpty())
        return match;
    const QList<MediaItem>& items = catalog.catalog;
    const bool account = catalog.account;
    const StoredKeys byKey(stored, &LibraryEntry::key);
    const StoredKeys bySecondKey(stored, &LibraryEntry::altKey);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QString& key = stored.at(i).key;
        if (!byKey.leads(i))
            continue;
        match.rows[i] = CatalogKeyIndex::firstRow(catalog.byKey, hashOf(piecesOf(key)),
            [&](qint32 row) { return equals(key, primaryKeyPiecesOf(items.at(row), account)); });
    }
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QString& key = stored.at(i).altKey;
        if (match.rows.at(i) >= 0 || !bySecondKey.leads(i))
            continue;
        match.rows[i] = CatalogKeyIndex::firstRow(catalog.bySecondKey, hashOf(piecesOf(key)), [&](qint32 row) {
            const MediaItem& item = items.at(row);
            return equals(key, secondKeyPiecesOf(item, account)) && byKey.find(primaryKeyPiecesOf(item, account)) < 0;
        });
    }
    return match;
}

LibraryMatch matchLibraryEntries(const QList<LibraryEntry>& stored, const QList<MediaItem>& catalog, bool account)
{
    return matchLibraryEntries(stored, CatalogKeyIndex(catalog, account));
}
