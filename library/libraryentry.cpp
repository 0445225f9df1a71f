/*
 * Derives the keys that identify a catalog entry in the library, converts between catalog and
 * library entries, and decides when a position counts as finished or resumable. Keys are built
 * first as views and joined into strings only on demand, so comparing pieces and comparing stored
 * keys follow the same rules.
 */
#include "library/libraryentry.h"

namespace {

// The prefixes keep a tvg-id from ever equalling a name and group.
const QString guidePrefix = QStringLiteral("t:");
const QString namePrefix = QStringLiteral("n:");
// A control character between name and group keeps "News" in "UK" apart from "NewsUK" in no group.
const QString separator = QString(QChar(0x1f));

QStringView withoutQuery(QStringView url)
{
    qsizetype end = url.indexOf(QLatin1Char('?'));
    if (end < 0)
        end = url.indexOf(QLatin1Char('#'));
    return end < 0 ? url : url.left(end);
}

} // namespace

QString KeyPieces::joined() const
{
    QString key;
    for (int i = 0; i < count; ++i)
        key += pieces.at(i);
    return key;
}

// The pieces point into `item`, which must outlive them and stay unchanged meanwhile.
KeyPieces primaryKeyPiecesOf(const MediaItem& item, bool account)
{
    if (account)
        return { { item.id }, 1 };
    if (!item.guideId.isEmpty())
        return { { guidePrefix, item.guideId }, 2 };
    return { { namePrefix, item.name, separator, item.categoryId }, 4 };
}

// An account entry has no second key: count stays 0 and joined() gives an empty string.
KeyPieces secondKeyPiecesOf(const MediaItem& item, bool account)
{
    if (account)
        return {};
    return { { withoutQuery(item.streamUrl) }, 1 };
}

LibraryKey libraryKeyOf(const MediaItem& item, bool account)
{
    return { primaryKeyPiecesOf(item, account).joined(), secondKeyPiecesOf(item, account).joined() };
}

LibraryEntry libraryEntryOf(const MediaItem& item, const QString& source, const QString& section, bool account)
{
    const LibraryKey key = libraryKeyOf(item, account);
    LibraryEntry entry;
    entry.source = source;
    entry.section = section;
    entry.key = key.key;
    entry.altKey = key.altKey;
    entry.name = item.name;
    entry.type = item.type;
    entry.categoryId = item.categoryId;
    entry.iconUrl = item.iconUrl;
    entry.containerExtension = item.containerExtension;
    return entry;
}

// The id, guide id and stream address are not filled in, so a key should be taken from the entry,
// not derived again from this item.
MediaItem mediaItemOf(const LibraryEntry& entry)
{
    MediaItem item;
    item.type = entry.type;
    item.name = entry.name;
    item.categoryId = entry.categoryId;
    item.iconUrl = entry.iconUrl;
    item.containerExtension = entry.containerExtension;
    return item;
}

// An unknown duration (0) never counts as finished. For a film of 6000000 ms the mark is 5700000
// ms.
bool isFinishedAt(qint64 positionMs, qint64 durationMs)
{
    return durationMs > 0 && double(positionMs) >= finishedShare * double(durationMs);
}

bool isResumable(const LibraryEntry& entry)
{
    return !entry.finished && entry.positionMs >= resumeFromMs && !isFinishedAt(entry.positionMs, entry.durationMs);
}
