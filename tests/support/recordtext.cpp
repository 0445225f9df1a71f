/*
 * Joins the fields of a record with '|' and writes numbers as decimal text, so that two records
 * can be compared as strings.
 */
#include "recordtext.h"

namespace RecordText {

QString describe(const MediaItem& item)
{
    // Seventeen significant digits keep any two different doubles apart in the text.
    return QStringList { QString::number(int(item.type)), item.id, item.name, item.categoryId, item.iconUrl,
        item.containerExtension, item.streamUrl, QString::number(item.rating, 'g', 17), QString::number(item.addedAt) }
        .join(QLatin1Char('|'));
}

QString describe(const Category& category)
{
    return category.id + QLatin1Char('|') + category.name;
}

QString describe(const Episode& episode)
{
    return QStringList { episode.id, episode.seriesName, QString::number(episode.season),
        QString::number(episode.episodeNumber), episode.title, episode.containerExtension }
        .join(QLatin1Char('|'));
}

} // namespace RecordText
