/*
 * Connects the library of favourites, positions and history to the main window. createLibrary
 * opens the store and builds the notice line, the save timer and the controls that depend on them.
 * When a tab shows one of its two library categories, libraryEntries matches the stored entries
 * against the catalog and gives those not found a placeholder item whose id is a mark plus an
 * index into unavailableEntries. libraryEntryFor follows that index back, so a placeholder leads
 * to its stored entry just as a catalog item does. refilterLibraryCategories rebuilds such lists
 * after the library has changed.
 */
#include "ui/mainwindow.h"

#include "core/database.h"
#include "library/librarymatch.h"
#include "library/librarystore.h"
#include "ui/catalogsearch.h"
#include "ui/librarycategories.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using LibraryCategories::favourites;
using LibraryCategories::recentlyWatched;
// No catalog gives an entry an id that starts with a control character.
const QChar unavailableMark(0x01);

constexpr int recentlyWatchedLimit = 50;
// Positions are kept in memory as they come and written this often.
constexpr int librarySaveIntervalMs = 5000;

// None and Other share the general text after the switch. There is no default, so a compiler can
// warn about an enumerator that is added without a text.
QString failureText(DatabaseFailure failure)
{
    switch (failure) {
    case DatabaseFailure::Busy:
        return MainWindow::tr("The library file is locked, perhaps by another Mirovo Player");
    case DatabaseFailure::Full:
        return MainWindow::tr("The disk is full");
    case DatabaseFailure::Corrupt:
        return MainWindow::tr("The library file is damaged");
    case DatabaseFailure::ReadOnly:
        return MainWindow::tr("The library file or its folder cannot be written");
    case DatabaseFailure::None:
    case DatabaseFailure::Other:
        break;
    }
    return MainWindow::tr("The library file cannot be written");
}

} // namespace

// Needs rootLayout, sourceNoticeLabel, topBar, vlcPlayer, the episodes tree and catalogTabs, since
// the three create calls at the end use them.
void MainWindow::createLibrary()
{
    libraryNoticeLabel = new QLabel(this);
    libraryNoticeLabel->setObjectName(QStringLiteral("libraryNotice"));
    libraryNoticeLabel->setWordWrap(true);
    libraryNoticeLabel->setTextFormat(Qt::PlainText);
    libraryNoticeLabel->hide();
    // One past the source notice's index puts the line directly under it: with that notice at
    // index 1, this one goes in at 2.
    rootLayout->insertWidget(rootLayout->indexOf(sourceNoticeLabel) + 1, libraryNoticeLabel);

    library = new LibraryStore(this);
    // Both signals are connected before open, so that one raised while the file is opened still
    // reaches the notice line.
    connect(library, &LibraryStore::savingFailed, this, &MainWindow::showLibraryFailure);
    connect(library, &LibraryStore::damagedFileMovedAside, this, [this](const QString& path) {
        showLibraryNotice(
            tr("The library file was damaged. It was kept as %1, and a new library was begun.").arg(path));
    });
    library->open(Database::defaultPath());
    librarySaveTimer = new QTimer(this);
    librarySaveTimer->setInterval(librarySaveIntervalMs);
    connect(librarySaveTimer, &QTimer::timeout, library, &LibraryStore::flush);
    librarySaveTimer->start();

    createFavouriteControls();
    createResumeControls();
    createLibraryMenu();
}

// Told once a run: playing goes on, and what is done meanwhile is kept in memory and written
// as soon as the file takes it again.
void MainWindow::showLibraryFailure()
{
    // exchange sets the flag and returns its old value, so the first call goes on and later ones
    // stop here.
    if (std::exchange(libraryFailureShown, true))
        return;
    showLibraryNotice(tr("%1: the library cannot be saved. Favourites, positions and history are kept until Mirovo "
                         "Player ends, and saved as soon as the file can be written again.")
                          .arg(failureText(library->lastFailure())));
}

void MainWindow::showLibraryNotice(const QString& line)
{
    const QString shown = libraryNoticeLabel->text();
    // Notices add up, one per line: a save failure after a damaged file leaves both to be read.
    libraryNoticeLabel->setText(shown.isEmpty() ? line : shown + QLatin1Char('\n') + line);
    libraryNoticeLabel->show();
}

// Live channels of an account and of a playlist go to different sections, so the type of the
// active source decides along with the item's own. The last return serves a value outside the
// enumeration.
QString MainWindow::librarySectionOf(const MediaItem& item) const
{
    switch (item.type) {
    case MediaType::Live:
        return isAccountSource(activeSource.type) ? LibrarySection::live : LibrarySection::channels;
    case MediaType::Movie:
        return LibrarySection::movie;
    case MediaType::Series:
        return LibrarySection::series;
    case MediaType::Episode:
        return LibrarySection::episode;
    }
    return LibrarySection::channels;
}

// A placeholder's id is the mark followed by a number: the mark and "2" give index 2, the third
// entry in the section's unavailable list. An index outside that list falls through to the
// ordinary conversion.
LibraryEntry MainWindow::libraryEntryFor(const MediaItem& item, const QString& section) const
{
    if (isUnavailableEntry(item.id)) {
        const QList<LibraryEntry> shown = unavailableEntries.value(section);
        const qsizetype index = item.id.mid(1).toLongLong();
        if (index >= 0 && index < shown.size())
            return shown.at(index);
    }
    return libraryEntryOf(item, activeSource.name, section, isAccountSource(activeSource.type));
}

void MainWindow::addLibraryCategories(QListWidget* list)
{
    auto* marked = new QListWidgetItem(tr("Favourites"), list);
    marked->setData(Qt::UserRole, favourites);
    auto* recent = new QListWidgetItem(tr("Recently Watched"), list);
    recent->setData(Qt::UserRole, recentlyWatched);
}

bool MainWindow::isLibraryCategory(const QString& categoryId)
{
    return categoryId == favourites || categoryId == recentlyWatched;
}

bool MainWindow::isUnavailableEntry(const QString& id)
{
    return id.startsWith(unavailableMark);
}

// The stored entries in their order, each as the catalog has it now, or as it was when stored
// and marked unavailable. Entries the catalog knows by other keys now are stored under those.
QList<MediaItem> MainWindow::libraryEntries(const CatalogTab& tab, const QString& categoryId)
{
    const QString& section = tab.section;
    const QList<MediaItem>& items = *tab.items;
    // Favourites come whole, in the user's order; the history stops at recentlyWatchedLimit
    // entries.
    const QList<LibraryEntry> stored = categoryId == favourites
        ? library->favourites(activeSource.name, section)
        : library->history(activeSource.name, section, recentlyWatchedLimit);
    const bool account = isAccountSource(activeSource.type);
    // The section's keys are indexed with its search; until then the section is read whole.
    const LibraryMatch match
        = tab.keys != nullptr ? matchLibraryEntries(stored, *tab.keys) : matchLibraryEntries(stored, items, account);
    // The list is rebuilt on each call, and both library categories of a section share it. A
    // placeholder id therefore holds only until the section's next call.
    QList<LibraryEntry>& unavailable = unavailableEntries[section];
    unavailable.clear();
    QList<MediaItem> shown;
    shown.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const qsizetype row = match.rows.at(i);
        // A negative row means the catalog has no match. With rows 4, -1, -1, the result is
        // catalog item 4 followed by placeholders numbered 0 and 1.
        if (row >= 0) {
            shown.append(items.at(row));
            library->rekey(stored.at(i), libraryKeyOf(items.at(row), account));
            continue;
        }
        MediaItem placeholder = mediaItemOf(stored.at(i));
        // The number is the list's size before the append below, which makes it the index this
        // entry is about to get. Swapping the two steps would make each id point one too far.
        placeholder.id = unavailableMark + QString::number(unavailable.size());
        placeholder.name = tr("%1 (unavailable)").arg(stored.at(i).name);
        unavailable.append(stored.at(i));
        shown.append(placeholder);
    }
    return shown;
}

void MainWindow::refilterLibraryCategories()
{
    // Tabs showing an ordinary category are left alone, as their rows do not come from the
    // library.
    for (const CatalogTab& tab : catalogTabs) {
        if (isLibraryCategory(*tab.categoryFilter))
            (this->*tab.refilter)();
    }
}

// Only asks and returns the answer; nothing is removed here. A source without stored entries gives
// true without a question.
bool MainWindow::keepLibraryOfDeletedSource(const QString& name)
{
    if (!library->holdsSource(name))
        return true;
    QMessageBox box(QMessageBox::Question, tr("Delete Source"),
        tr("Keep the favourites, positions and history of \"%1\"? They come back when a source of that name is "
           "added again.")
            .arg(name),
        QMessageBox::Yes | QMessageBox::No, this);
    // The name is the user's own text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}
