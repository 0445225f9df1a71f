/*
 * Shows what the guide knows in three places: the titles beside channels in the tables, the row
 * under the player and the separate guide window. Changes to a table's view go through a timer to
 * fillNowColumn(), while a clock refreshes all three places every minute. noteCurrentChannel()
 * sets the channel that showCurrentProgramme() looks up, and that in turn sets programmeKnown,
 * which decides whether the row may be seen. Where the store has no programme, a short guide is
 * requested for the channel.
 */
#include "ui/mainwindow.h"

#include "guide/guidestore.h"
#include "ui/guidewindow.h"
#include "ui/nowtitledelegate.h"
#include "ui/programmetext.h"
#include "ui/viewchangewatcher.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int clockTickMs = 60000;
constexpr int progressBarHeight = 4;

QLabel* makeProgrammeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Titles come from the guide's provider.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("mutedLabel"));
    return label;
}

} // namespace

void MainWindow::createGuideViews()
{
    // The tables are watched before the fill timer exists, which is why scheduleNowColumnFill()
    // tests it for null.
    for (QTableWidget* table : { liveTable, channelTable })
        watchNowColumn(table);
    nowColumnFillTimer = new QTimer(this);
    nowColumnFillTimer->setSingleShot(true);
    // With an interval of 0 the timer fires once the event loop has handled what is waiting.
    // Starting it again before that only restarts it, so ten scroll steps in a row lead to one
    // fill.
    nowColumnFillTimer->setInterval(0);
    connect(nowColumnFillTimer, &QTimer::timeout, this, &MainWindow::fillVisibleNowColumns);

    guideClockTimer = new QTimer(this);
    guideClockTimer->setInterval(clockTickMs);
    // Programmes begin and end without any event in the program, so the views are brought up to
    // date by the clock.
    connect(guideClockTimer, &QTimer::timeout, this, [this] {
        refreshGuideViews();
        checkGuideRunsOut();
    });
    guideClockTimer->start();

    connect(guideButton, &QPushButton::clicked, this, &MainWindow::openGuideWindow);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_G), this);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::openGuideWindow);
}

// Under the player: the programme on now with its progress, and the one after it.
QWidget* MainWindow::buildProgrammeRow()
{
    programmeRow = new QWidget(playerPanel);
    auto* layout = new QVBoxLayout(programmeRow);
    layout->setContentsMargins(0, 0, 0, 0);
    nowProgrammeLabel = makeProgrammeLabel(programmeRow);
    programmeProgress = new QProgressBar(programmeRow);
    programmeProgress->setTextVisible(false);
    programmeProgress->setFixedHeight(progressBarHeight);
    nextProgrammeLabel = makeProgrammeLabel(programmeRow);
    layout->addWidget(nowProgrammeLabel);
    layout->addWidget(programmeProgress);
    layout->addWidget(nextProgrammeLabel);
    // Hidden until updateProgrammeRowVisibility() finds both playback and a known programme.
    programmeRow->hide();
    return programmeRow;
}

void MainWindow::watchNowColumn(QTableWidget* table)
{
    table->setItemDelegateForColumn(0, new NowTitleDelegate(table));
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::scheduleNowColumnFill);
    new ViewChangeWatcher(table->viewport(), [this] { scheduleNowColumnFill(); });
}

// Deferred to the event loop: a keystroke's refill is never held up by the guide, and the fills
// of one burst of changes run once.
void MainWindow::scheduleNowColumnFill()
{
    if (nowColumnFillTimer != nullptr)
        nowColumnFillTimer->start();
}

void MainWindow::fillVisibleNowColumns()
{
    fillNowColumn(liveTable, liveFiltered);
    fillNowColumn(channelTable, channelFiltered);
}

// The rows on screen only, whatever the size of the list.
void MainWindow::fillNowColumn(QTableWidget* table, const ShownEntries& shown)
{
    // A table on a tab out of view is skipped, which saves reading the store and requesting guides
    // for rows nobody sees.
    if (!table->isVisible() || table->rowCount() == 0)
        return;
    // rowAt() gives -1 where there is no row, and that is raised to 0 here.
    const int first = qMax(0, table->rowAt(0));
    const int below = table->rowAt(table->viewport()->height() - 1);
    // If the rows end above the bottom of the view, below is -1 and the last row is used: 10 rows
    // in a tall view give 9. The list's size is a second limit, so that shown.at() stays in range
    // even if the table has more rows than the list.
    const int last = qMin(below < 0 ? table->rowCount() - 1 : below, int(shown.size()) - 1);
    if (last < first)
        return;
    // One read of the store for the whole screen: a read of its own per row costs most of a row.
    QStringList itemIds;
    itemIds.reserve(last - first + 1);
    for (int row = first; row <= last; ++row)
        itemIds.append(shown.at(row).id);
    // The answers are read by position, one for each id in the order asked: with first at 20, row
    // 23 takes entry 3.
    const QList<NowNext> onScreen = guideStore->nowNext(activeSource.name, itemIds, QDateTime::currentSecsSinceEpoch());
    for (int row = first; row <= last; ++row) {
        QTableWidgetItem* item = table->item(row, 0);
        if (item == nullptr)
            continue;
        const NowNext& programmes = onScreen.at(row - first);
        // Empty if nothing is on now, which also clears the title of a programme that has ended.
        const QString title = programmes.now ? programmes.now->title : QString();
        // Written only when it differs, because setData() reports a change to the view and causes
        // a repaint even if the title stays the same.
        if (item->data(NowTitleDelegate::titleRole).toString() != title)
            item->setData(NowTitleDelegate::titleRole, title);
        // Rows that still have no current programme at the next fill are requested again.
        if (!programmes.now)
            requestShortGuide(shown.at(row));
    }
}

void MainWindow::noteCurrentChannel(const MediaItem& item)
{
    // Anything but a live channel leaves the id empty, and showCurrentProgramme() then hides the
    // programme row.
    currentItemId = item.type == MediaType::Live ? item.id : QString();
    // Remembered separately, so the playing channel is still looked up under its own source after
    // the user switches to another.
    currentGuideSource = activeSource.name;
    // Must run before the test below, since it sets programmeKnown for the new channel.
    showCurrentProgramme();
    if (!currentItemId.isEmpty() && !programmeKnown)
        requestShortGuide(item);
}

void MainWindow::showCurrentProgramme()
{
    // Left empty if no live channel is playing, so the code below hides every part without a case
    // of its own.
    NowNext programmes;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!currentItemId.isEmpty() && currentType == MediaType::Live)
        programmes = guideStore->nowNext(currentGuideSource, currentItemId, now);
    // The next programme alone is enough to show the row, for instance in a gap between two
    // programmes.
    programmeKnown = programmes.now || programmes.next;
    nowProgrammeLabel->setVisible(programmes.now.has_value());
    programmeProgress->setVisible(programmes.now.has_value());
    if (programmes.now) {
        const GuideProgramme& on = *programmes.now;
        nowProgrammeLabel->setText(ProgrammeText::nowLine(on));
        // The maximum is at least 1, because a progress bar with a range of 0 to 0 shows a busy
        // animation instead of a position.
        programmeProgress->setRange(0, int(qMax<qint64>(1, on.stop - on.start)));
        // For a programme from 1000 to 4600, a time of 1900 gives 900 out of 3600, a quarter of
        // the bar. The bounds keep a time outside the programme at one of the ends.
        programmeProgress->setValue(int(qBound<qint64>(0, now - on.start, on.stop - on.start)));
    }
    nextProgrammeLabel->setVisible(programmes.next.has_value());
    if (programmes.next)
        nextProgrammeLabel->setText(ProgrammeText::nextLine(*programmes.next));
    updateProgrammeRowVisibility();
}

// With the player's other rows, in fullscreen too.
void MainWindow::updateProgrammeRowVisibility()
{
    // In a normal window playback alone is enough; in fullscreen the controls must be showing as
    // well.
    const bool chromeShown = playbackActive && (!fullscreenActive || fullscreenControlsVisible);
    if (programmeRow != nullptr)
        programmeRow->setVisible(chromeShown && programmeKnown);
}

void MainWindow::openGuideWindow()
{
    // The window is created on first use and then kept, so its signals are connected once and one
    // click cannot start playback twice.
    if (guideWindow == nullptr) {
        guideWindow = new GuideWindow(guideStore.get(), this);
        connect(guideWindow, &GuideWindow::playRequested, this, [this](const MediaItem& channel) {
            clearSeriesContext();
            playMediaItem(channel);
        });
        connect(guideWindow, &GuideWindow::archiveRequested, this,
            [this](const MediaItem& channel, const GuideProgramme& programme) {
                clearSeriesContext();
                playArchivedProgramme(channel, programme);
            });
    }
    // Passed at every opening, since the source, category or search may have changed since the
    // last one.
    guideWindow->showChannels(activeSource.name, currentCategoryChannels());
    guideWindow->showNow();
    guideWindow->show();
    guideWindow->raise();
    guideWindow->activateWindow();
}

// The entries the catalog shows now: the category and search of the live tab in view.
QList<MediaItem> MainWindow::currentCategoryChannels() const
{
    // A playlist source uses the channel list whichever tab is in front; an account uses it only
    // while the channel tab is in front, and its live list otherwise.
    if (tabWidget->currentIndex() == channelTabIndex || !isAccountSource(activeSource.type))
        return channelFiltered.toList();
    return liveFiltered.toList();
}

void MainWindow::refreshGuideViews()
{
    scheduleNowColumnFill();
    showCurrentProgramme();
    // A closed guide window is left alone, as openGuideWindow() gives it its channels again when
    // it is next opened.
    if (guideWindow != nullptr && guideWindow->isVisible())
        guideWindow->refresh();
}
