#include "core/records.h"

#include <QCoreApplication>

MediaItem mediaItemFromEpisode(const Episode& episode, const QString& seriesName)
{
    const auto twoDigits = [](qint32 number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); };
    MediaItem item;
    item.type = MediaType::Episode;
    item.id = episode.id;
    item.containerExtension = episode.containerExtension;
    // One multi-argument arg() call: a "%2" inside the show's name must stay literal.
    //: Show, season, episode number and episode title of the episode playing.
    item.name = QCoreApplication::translate("Episode", "%1 - S%2E%3 - %4")
                    .arg(seriesName, twoDigits(episode.season), twoDigits(episode.episodeNumber), episode.title);
    return item;
}
