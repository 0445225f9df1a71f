/*
 * Shows a series' episodes as a tree grouped by season and plays from it. Opening a show takes its
 * list from the cache or else asks the client, and both ways end in fillEpisodeTree, which keeps
 * the list that the tree items point into by position. Starting an episode copies that list into
 * the playing state, so browsing another show does not change what comes next.
 */
#include "ui/mainwindow.h"

#include "providers/catalogcache.h"
#include "providers/xtreamclient.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

constexpr int episodesPage = 2;
constexpr qint64 episodeCacheMaxAgeSeconds = 86400;
constexpr int boldWeight = 700;

QTreeWidgetItem* makeSeasonHeader(QTreeWidget* tree, qint32 season)
{
    auto* header = new QTreeWidgetItem(tree, { MainWindow::tr("Season %1").arg(season) });
    QFont font = header->font(0);
    font.setWeight(QFont::Weight(boldWeight));
    header->setFont(0, font);
    // Enabled but not selectable; a header also carries no UserRole data, which is how
    // playEpisodeTreeItem tells it from an episode.
    header->setFlags(Qt::ItemIsEnabled);
    return header;
}

QString episodeText(const Episode& episode)
{
    // Both values go into one arg() call, so a "%1" inside a title stays as it is. Episode 5 named
    // "Pilot" gives "E05 - Pilot".
    return MainWindow::tr("E%1 - %2")
        .arg(QStringLiteral("%1").arg(episode.episodeNumber, 2, 10, QLatin1Char('0')), episode.title);
}

} // namespace

void MainWindow::showEpisodesInline(const QString& seriesId, const QString& seriesName)
{
    if (xtreamClient == nullptr || isUnavailableEntry(seriesId))
        return;
    // Set before the fetch, since the answer is matched against shownSeriesId.
    shownSeriesName = seriesName;
    shownSeriesId = seriesId;
    shownEpisodes.clear();
    seriesEpisodesLabel->setText(seriesName);
    seriesEpisodeTree->clear();
    seriesStack->setCurrentIndex(episodesPage);

    QList<Episode> cached;
    if (CatalogCache::loadEpisodes(activeSource.name, seriesId, episodeCacheMaxAgeSeconds, cached)) {
        fillEpisodeTree(cached);
        return;
    }
    // Copied because activeSource may have changed by the time the answer comes, and the list must
    // be cached under the source it was asked from.
    const QString sourceName = activeSource.name;
    const auto shown = [this, sourceName, seriesId](const QList<Episode>& episodes, const QString& failure) {
        if (seriesStack->currentIndex() != episodesPage)
            return;
        // A failure is not kept: the show is asked for again when it is next opened.
        if (failure.isEmpty())
            CatalogCache::saveEpisodes(sourceName, seriesId, episodes);
        // A late answer for a show the user has left is kept in the cache but must not replace
        // the tree of the show the page names now.
        if (shownSeriesId == seriesId)
            fillEpisodeTree(episodes);
    };
    xtreamClient->fetchSeriesEpisodes(seriesId, shown);
}

// Seasons in the order they first occur, episodes in list order: the list arrives ordered.
void MainWindow::fillEpisodeTree(const QList<Episode>& episodes)
{
    shownEpisodes = episodes;
    seriesEpisodeTree->clear();
    QHash<qint32, QTreeWidgetItem*> headers;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const Episode& episode = episodes.at(i);
        // A reference into the hash: a season not met yet gets a null slot, and the assignment
        // below fills it for the episodes that follow.
        QTreeWidgetItem*& header = headers[episode.season];
        if (header == nullptr)
            header = makeSeasonHeader(seriesEpisodeTree, episode.season);
        auto* item = new QTreeWidgetItem(header, { episodeText(episode) });
        // The position in shownEpisodes, so the tree and that list must always be replaced
        // together.
        item->setData(0, Qt::UserRole, int(i));
    }
    seriesEpisodeTree->expandAll();
    updateWatchedMarks();
}

void MainWindow::playEpisodeTreeItem(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    const QVariant value = item->data(0, Qt::UserRole);
    if (!value.isValid())
        return;
    bool isIndex = false;
    const int index = value.toInt(&isIndex);
    if (!isIndex || index < 0 || index >= shownEpisodes.size())
        return;
    // From here on playNextEpisode walks this copy, not the shown list.
    currentEpisodes = shownEpisodes;
    currentEpisodeIndex = index;
    currentSeriesName = shownSeriesName;
    playingShowId = shownSeriesId;
    playMediaItem(mediaItemFromEpisode(currentEpisodes.at(index), currentSeriesName));
}

// Follows the list the playing episode came from, whatever show the episodes page shows now.
void MainWindow::playNextEpisode()
{
    // Of three episodes, index 2 is the last: 2 + 1 >= 3 stops here. An index of -1 means no
    // episode list is being followed.
    if (currentEpisodeIndex < 0 || currentEpisodeIndex + 1 >= currentEpisodes.size())
        return;
    ++currentEpisodeIndex;
    playMediaItem(mediaItemFromEpisode(currentEpisodes.at(currentEpisodeIndex), currentSeriesName));
}

void MainWindow::updateNextEpisodeButton()
{
    const bool episodePlays = currentType == MediaType::Episode;
    nextEpisodeButton->setVisible(episodePlays);
    // The same bounds as in playNextEpisode, so the button is enabled only when a next episode
    // exists.
    nextEpisodeButton->setEnabled(
        episodePlays && currentEpisodeIndex >= 0 && currentEpisodeIndex + 1 < currentEpisodes.size());
}

void MainWindow::clearSeriesContext()
{
    currentEpisodes.clear();
    currentEpisodeIndex = -1;
    currentSeriesName.clear();
}

void MainWindow::openSeriesRow(int row, int)
{
    // The row serves directly as a position in seriesFiltered.
    if (row < 0 || row >= seriesFiltered.size())
        return;
    const MediaItem& show = seriesFiltered.at(row);
    showEpisodesInline(show.id, show.name);
}
