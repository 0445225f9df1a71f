#include "ui/mainwindow.h"

#include "library/librarystore.h"
#include "player/vlcplayer.h"
#include "ui/playbackpolicy.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool keepsPosition(MediaType type)
{
    return type == MediaType::Movie || type == MediaType::Episode;
}

// What the library holds of the episode a row of the episodes tree shows.
const LibraryEntry* storedEpisode(
    const LibraryStore& library, const QString& source, const QList<Episode>& episodes, const QTreeWidgetItem* item)
{
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= episodes.size())
        return nullptr;
    return library.find(source, LibrarySection::episode, episodes.at(index).id);
}

} // namespace

void MainWindow::createResumeControls()
{
    connect(vlcPlayer, &VlcPlayer::positionChanged, this, &MainWindow::noteLibraryPosition);
    QWidget* episodesPage = seriesEpisodeTree->parentWidget();
    continueButton = new QPushButton(tr("Continue"), episodesPage);
    continueButton->setToolTip(tr("Plays the first episode not yet watched to the end"));
    auto* layout = qobject_cast<QVBoxLayout*>(episodesPage->layout());
    layout->insertWidget(layout->indexOf(seriesEpisodeTree), continueButton, 0, Qt::AlignLeft);
    connect(continueButton, &QPushButton::clicked, this, &MainWindow::continueShow);
}

// Notes the start in the history and asks where a film or episode left unfinished starts; false
// for an entry that only stands for one the catalog no longer has.
bool MainWindow::startLibraryPlayback(const MediaItem& item)
{
    if (isUnavailableEntry(item.id))
        return false;
    finishLibraryPlayback();
    LibraryEntry entry = libraryEntryFor(item, librarySectionOf(item));
    qint64 startMs = 0;
    if (keepsPosition(item.type)) {
        if (item.type == MediaType::Episode)
            entry.seriesKey = playingShowId;
        if (const LibraryEntry* stored = library->find(entry.source, entry.section, entry.key);
            stored != nullptr && isResumable(*stored))
            startMs = askResumePosition(*stored);
        playingLibraryEntry = entry;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (item.type != MediaType::Episode) {
        library->notePlayed(entry, now);
    } else {
        // A show is watched through its episodes: the show is what its tab lists as played.
        const auto show = std::find_if(seriesItems.cbegin(), seriesItems.cend(),
            [this](const MediaItem& candidate) { return candidate.id == playingShowId; });
        if (show != seriesItems.cend())
            library->notePlayed(libraryEntryFor(*show, LibrarySection::series), now);
        library->notePlayed(entry, now);
    }
    vlcPlayer->startNextAt(startMs);
    refilterLibraryCategories();
    return true;
}

qint64 MainWindow::askResumePosition(const LibraryEntry& entry)
{
    QMessageBox box(QMessageBox::Question, tr("Resume"), tr("Resume from %1?").arg(formatMs(entry.positionMs)),
        QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton* resume = box.addButton(tr("Resume"), QMessageBox::AcceptRole);
    QPushButton* startOver = box.addButton(tr("Start Over"), QMessageBox::RejectRole);
    box.setDefaultButton(resume);
    box.setEscapeButton(startOver);
    box.exec();
    return box.clickedButton() == resume ? entry.positionMs : 0;
}

// The position of what played is written now, whatever comes next.
void MainWindow::finishLibraryPlayback()
{
    if (!playingLibraryEntry)
        return;
    playingLibraryEntry.reset();
    library->flush();
    updateWatchedMarks();
}

void MainWindow::noteLibraryPosition(qint64 currentMs, qint64 totalMs)
{
    // A stream reports nothing but zero before it starts, and a seek may report it once more.
    if (playingLibraryEntry && currentMs > 0 && totalMs > 0)
        library->notePosition(*playingLibraryEntry, currentMs, totalMs);
}

void MainWindow::updateWatchedMarks()
{
    bool unfinished = false;
    const QIcon watched = style()->standardIcon(QStyle::SP_DialogApplyButton);
    for (int season = 0; season < seriesEpisodeTree->topLevelItemCount(); ++season) {
        QTreeWidgetItem* header = seriesEpisodeTree->topLevelItem(season);
        for (int child = 0; child < header->childCount(); ++child) {
            QTreeWidgetItem* item = header->child(child);
            const LibraryEntry* stored = storedEpisode(*library, activeSource.name, shownEpisodes, item);
            const bool seen = stored != nullptr && stored->finished;
            unfinished = unfinished || !seen;
            item->setIcon(0, seen ? watched : QIcon());
            item->setToolTip(0,
                seen                                              ? tr("Watched")
                    : stored != nullptr && stored->positionMs > 0 ? tr("Left at %1").arg(formatMs(stored->positionMs))
                                                                  : QString());
        }
    }
    continueButton->setEnabled(unfinished);
}

// The first episode in the show's order that was not watched to its end.
void MainWindow::continueShow()
{
    for (int season = 0; season < seriesEpisodeTree->topLevelItemCount(); ++season) {
        QTreeWidgetItem* header = seriesEpisodeTree->topLevelItem(season);
        for (int child = 0; child < header->childCount(); ++child) {
            const LibraryEntry* stored
                = storedEpisode(*library, activeSource.name, shownEpisodes, header->child(child));
            if (stored == nullptr || !stored->finished) {
                playEpisodeTreeItem(header->child(child));
                return;
            }
        }
    }
}
