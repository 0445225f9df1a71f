/*
 * Adds the top bar's library menu and moves the library to and from a JSON file. The menu's slots
 * only ask for a path; exportLibraryTo and importLibraryFrom do the work, warn on failure and
 * return whether it succeeded. An import passes reading, parsing and merging in that order, and a
 * failure in the first two returns before the library is touched.
 */
#include "ui/mainwindow.h"

#include "core/wholefile.h"
#include "library/libraryjson.h"
#include "library/librarystore.h"
#include "ui/plainmessagebox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QIODevice>
#include <QMenu>
#include <QPushButton>

namespace {

QString fileFilter()
{
    return MainWindow::tr("Library files (*.json);;All Files (*)");
}

// Before the stretch that ends the top bar's buttons.
int endOfButtons(const QHBoxLayout* layout)
{
    // The first spacer item marks the stretch; without one, the button goes to the end.
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i)->spacerItem() != nullptr)
            return i;
    }
    return layout->count();
}

} // namespace

void MainWindow::createLibraryMenu()
{
    auto* button = new QPushButton(tr("Library"), topBar);
    auto* menu = new QMenu(button);
    connect(menu->addAction(tr("Export Library...")), &QAction::triggered, this, &MainWindow::exportLibrary);
    connect(menu->addAction(tr("Import Library...")), &QAction::triggered, this, &MainWindow::importLibrary);
    button->setMenu(menu);
    auto* layout = qobject_cast<QHBoxLayout*>(topBar->layout());
    layout->insertWidget(endOfButtons(layout), button);
}

void MainWindow::exportLibrary()
{
    const QString path
        = QFileDialog::getSaveFileName(this, tr("Export Library"), QStringLiteral("mirovo-library.json"), fileFilter());
    // The path is empty when the dialog was cancelled.
    if (!path.isEmpty())
        exportLibraryTo(path);
}

void MainWindow::importLibrary()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import Library"), QString(), fileFilter());
    if (!path.isEmpty())
        importLibraryFrom(path);
}

bool MainWindow::exportLibraryTo(const QString& path)
{
    const QByteArray json = LibraryJson::write(library->entries());
    // The callback reports a short write as a failure, not only an error.
    const bool written = writeFileWhole(path, [&json](QIODevice& file) { return file.write(json) == json.size(); });
    if (!written)
        showPlainWarning(this, tr("Export Library"), tr("The library could not be written to %1.").arg(path));
    return written;
}

// All or nothing: a file that is refused leaves the library as it was.
bool MainWindow::importLibraryFrom(const QString& path)
{
    const std::optional<QByteArray> contents = readFileWhole(path, LibraryJson::maxFileBytes);
    if (!contents) {
        // Both texts go into one arg call, so a "%2" within the path is not taken for the place of
        // the size.
        showPlainWarning(this, tr("Import Library"),
            tr("%1 cannot be read: it is not a readable file, or it is larger than %2 MiB.")
                .arg(path, QString::number(LibraryJson::maxFileBytes / (1024 * 1024))));
        return false;
    }
    const LibraryJson::Reading reading = LibraryJson::read(*contents);
    // This return has to stay ahead of the merge, which is the first step that changes the
    // library.
    if (!reading.refusal.isEmpty()) {
        showPlainWarning(this, tr("Import Library"), reading.refusal);
        return false;
    }
    library->merge(reading.entries);
    // Open library categories are rebuilt to show the merged entries at once.
    refilterLibraryCategories();
    return true;
}
