/*
 * Builds the player's subtitle and audio menus and the stream info window. Each menu is made anew
 * when its button asks for it, from the tracks the player reports at that moment, with the current
 * one checked. A choice goes straight back to the player, and the menu is gone when the function
 * returns, so no track list is kept between calls.
 */
#include "ui/mainwindow.h"

#include "player/vlcplayer.h"

#include <QActionGroup>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize streamInfoMinimumSize(440, 340);

// The group is exclusive, so checking one action unchecks the others in it.
QAction* addTrackAction(QMenu& menu, QActionGroup* group, const QString& name, bool checked)
{
    QAction* action = menu.addAction(name);
    action->setCheckable(true);
    action->setChecked(checked);
    group->addAction(action);
    return action;
}

// The menu's bottom edge touches the button's top-left corner. The chosen action runs before
// exec returns.
void execAbove(QMenu& menu, const QWidget* button)
{
    // The menu has not been shown yet, so its height comes from the size hint. At a hint of 120,
    // it opens 120 pixels above the button's top edge.
    menu.exec(button->mapToGlobal(QPoint(0, -menu.sizeHint().height())));
}

} // namespace

void MainWindow::showSubtitleMenu()
{
    QMenu menu(this);
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    const int activeId = vlcPlayer->currentSubtitleTrack();

    // A negative id means no subtitle track is active, and -1 is what turns subtitles off.
    QAction* disable = addTrackAction(menu, group, tr("Disable"), activeId < 0);
    connect(disable, &QAction::triggered, this, [this] { vlcPlayer->setSubtitleTrack(-1); });

    const QList<QPair<int, QString>> tracks = vlcPlayer->subtitleTracks();
    if (!tracks.isEmpty())
        menu.addSeparator();
    for (const auto& [id, name] : tracks) {
        QAction* action = addTrackAction(menu, group, name, id == activeId);
        // The init capture copies the id: C++17 does not let a lambda capture a structured binding
        // directly, and the loop's variable is gone by the time the action runs.
        connect(action, &QAction::triggered, this, [this, id = id] { vlcPlayer->setSubtitleTrack(id); });
    }

    menu.addSeparator();
    QAction* loadFile = menu.addAction(tr("Load Subtitle File..."));
    connect(loadFile, &QAction::triggered, this, &MainWindow::loadSubtitleFile);
    execAbove(menu, subtitlesButton);
}

// Audio has no "off" entry: a stream keeps one of its tracks.
void MainWindow::showAudioMenu()
{
    QMenu menu(this);
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    const int activeId = vlcPlayer->currentAudioTrack();
    const QList<QPair<int, QString>> tracks = vlcPlayer->audioTracks();

    for (const auto& [id, name] : tracks) {
        QAction* action = addTrackAction(menu, group, name, id == activeId);
        connect(action, &QAction::triggered, this, [this, id = id] { vlcPlayer->setAudioTrack(id); });
    }
    // A disabled line keeps the menu from opening empty.
    if (tracks.isEmpty())
        menu.addAction(tr("No audio tracks"))->setEnabled(false);
    execAbove(menu, audioButton);
}

void MainWindow::loadSubtitleFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Load Subtitle File"), QString(), tr("Subtitles (*.srt *.ass *.ssa *.sub *.vtt);;All Files (*)"));
    if (!path.isEmpty())
        vlcPlayer->loadSubtitleFile(path);
}

// Each click opens a window of its own; it shows the report of its opening or of its last
// "Refresh" and does not follow the player by itself.
void MainWindow::showStreamInfo()
{
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(tr("Stream Info"));
    dialog->setMinimumSize(streamInfoMinimumSize);
    auto* layout = new QVBoxLayout(dialog);
    auto* report = new QPlainTextEdit(dialog);
    report->setReadOnly(true);
    layout->addWidget(report, 1);
    auto* refresh = new QPushButton(tr("Refresh"), dialog);
    layout->addWidget(refresh, 0);

    report->setPlainText(vlcPlayer->mediaInfoText());
    // With report as the context object, the connection ends when the report is destroyed, so the
    // captured pointer is not used after that.
    connect(
        refresh, &QPushButton::clicked, report, [this, report] { report->setPlainText(vlcPlayer->mediaInfoText()); });
    // The dialog outlives this function, as show returns at once; closing it deletes it with its
    // children. Without this, closed dialogs would pile up until the main window is destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
