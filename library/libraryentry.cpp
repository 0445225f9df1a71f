#include "library/libraryentry.h"

namespace {

QString withoutQuery(const QString& url)
{
    qsizetype end = url.indexOf(QLatin1Char('?'));
    if (end < 0)
        end = url.indexOf(QLatin1Char('#'));
    return end < 0 ? url : url.left(end);
}

} // namespace

QString primaryKeyOf(const MediaItem& item, bool account)
{
    if (account)
        return item.id;
    // The prefixes keep a tvg-id from ever equalling a name and group.
    if (!item.guideId.isEmpty())
        return QStringLiteral("t:") + item.guideId;
    return QStringLiteral("n:") + item.name + QChar(0x1f) + item.categoryId;
}

QString secondKeyOf(const MediaItem& item, bool account)
{
    return account ? QString() : withoutQuery(item.streamUrl);
}

LibraryKey libraryKeyOf(const MediaItem& item, bool account)
{
    return { primaryKeyOf(item, account), secondKeyOf(item, account) };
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

bool isFinishedAt(qint64 positionMs, qint64 durationMs)
{
    return durationMs > 0 && double(positionMs) >= finishedShare * double(durationMs);
}

bool isResumable(const LibraryEntry& entry)
{
    return !entry.finished && entry.positionMs >= resumeFromMs && !isFinishedAt(entry.positionMs, entry.durationMs);
}
