#include "ui/mainwindow.h"

#include "core/streamheaders.h"
#include "core/webaddress.h"
#include "library/librarystore.h"
#include "sources/sourcedialog.h"
#include "sources/sourcemanager.h"

#include <QComboBox>
#include <QMessageBox>
#include <QSignalBlocker>

#include <optional>
#include <utility>

namespace {

std::optional<SourceConfig> storedNamed(const SourceManager& store, const QString& name)
{
    const QList<SourceConfig> sources = store.sources();
    for (const SourceConfig& source : sources) {
        if (source.name == name)
            return source;
    }
    return std::nullopt;
}

int entryNamed(const QComboBox* combo, const QString& name)
{
    return combo->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Warns under `title` when the record lacks what its type needs to load anything, or names a user
// agent that no request may carry.
bool acceptable(QWidget* parent, const SourceConfig& record, const QString& title)
{
    if (!isSafeHeaderValue(record.userAgent)) {
        QMessageBox::warning(parent, title,
            MainWindow::tr("The user agent may not contain line breaks or other control characters, and may not be "
                           "longer than %1 characters.")
                .arg(maxHeaderValueLength));
        return false;
    }
    if (record.type == SourceType::Strevia) {
        if (!record.subscriptionKey.isEmpty())
            return true;
        QMessageBox::warning(parent, title, MainWindow::tr("Please provide a valid subscription key."));
        return false;
    }
    if (record.url.isEmpty()) {
        QMessageBox::warning(parent, title, MainWindow::tr("Please provide a valid URL/path."));
        return false;
    }
    // Any text would be stored, and every load of it would fail without a word.
    if (record.type == SourceType::Xtream && !isServerAddress(record.url)) {
        QMessageBox::warning(parent, title,
            MainWindow::tr("Please provide a server URL that starts with http:// or https:// and names a host."));
        return false;
    }
    return true;
}

// Sources are identified by name, so storing under a taken name overwrites that source and its
// secrets; every subscription is named alike, which makes this easy to do by accident.
bool confirmReplacement(QWidget* parent, const QString& title, const QString& name)
{
    const QMessageBox::StandardButton answer = QMessageBox::question(parent, title,
        MainWindow::tr("A source named \"%1\" already exists. Do you want to replace it?").arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

} // namespace

void MainWindow::addSource()
{
    openAddSourceDialog(QString());
}

// Queued so that the dialog opens over the shown window, once the event loop runs. Requests made
// before it opens share the one dialog, which takes the address of the last.
void MainWindow::queueAddSource(const QString& playlistAddress)
{
    const bool alreadyQueued = queuedAddSource.has_value();
    queuedAddSource = playlistAddress;
    if (alreadyQueued)
        return;
    QMetaObject::invokeMethod(
        this, [this] { openAddSourceDialog(*std::exchange(queuedAddSource, std::nullopt)); }, Qt::QueuedConnection);
}

void MainWindow::openAddSourceDialog(const QString& playlistAddress)
{
    const QString title = tr("Add Source");
    SourceDialog dialog(this, nullptr);
    if (!playlistAddress.isEmpty())
        dialog.presetPlaylist(playlistAddress);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Asked before config(), whose playlist copy would overwrite the stored source's copy.
    const SourceConfig entered = dialog.enteredConfig();
    if (!acceptable(this, entered, title))
        return;
    if (storedNamed(*sourceManager, entered.name) && !confirmReplacement(this, title, entered.name))
        return;

    const SourceConfig record = dialog.config();
    sourceManager->saveSource(record);
    const int replaced = entryNamed(sourceCombo, record.name);
    if (replaced < 0) {
        // The very first entry becomes current on insertion, which loads it.
        sourceCombo->addItem(record.name, record.name);
        sourceCombo->setCurrentIndex(sourceCombo->count() - 1);
    } else if (replaced == sourceCombo->currentIndex()) {
        onSourceSelected(replaced);
    } else {
        sourceCombo->setCurrentIndex(replaced);
    }
}

void MainWindow::editSource()
{
    const int entry = sourceCombo->currentIndex();
    if (entry < 0)
        return;
    const QString oldName = sourceCombo->itemData(entry, Qt::UserRole).toString();
    const std::optional<SourceConfig> stored = storedNamed(*sourceManager, oldName);
    if (!stored)
        return;

    SourceDialog dialog(this, &*stored);
    if (dialog.exec() == QDialog::Accepted)
        storeEditedSource(entry, oldName, dialog);
    else if (dialog.deleteRequested())
        deleteSourceEntry(entry, oldName);
}

void MainWindow::storeEditedSource(int entry, const QString& oldName, const SourceDialog& dialog)
{
    const QString title = tr("Edit Source");
    const SourceConfig entered = dialog.enteredConfig();
    if (!acceptable(this, entered, title))
        return;
    const bool renamed = entered.name != oldName;
    const bool replacesAnother = renamed && storedNamed(*sourceManager, entered.name);
    if (replacesAnother && !confirmReplacement(this, title, entered.name))
        return;

    const SourceConfig record = dialog.config();
    if (renamed) {
        sourceManager->removeSource(oldName);
        renameGuideSource(oldName, record.name);
        library->renameSource(oldName, record.name);
    }
    sourceManager->saveSource(record);

    const bool wasCurrent = entry == sourceCombo->currentIndex();
    const int replaced = replacesAnother ? entryNamed(sourceCombo, record.name) : -1;
    if (replaced < 0) {
        sourceCombo->setItemText(entry, record.name);
        sourceCombo->setItemData(entry, record.name, Qt::UserRole);
    } else {
        // The edited source takes over the entry of the one it replaced; the reload below is the
        // only one, so the selector changes silently.
        const QSignalBlocker blocker(sourceCombo);
        sourceCombo->removeItem(entry);
        if (wasCurrent)
            sourceCombo->setCurrentIndex(replaced > entry ? replaced - 1 : replaced);
    }
    // An edited source is always fetched anew, never taken from the cache.
    if (wasCurrent)
        loadSource(record, true);
}

void MainWindow::deleteSourceEntry(int entry, const QString& name)
{
    sourceManager->removeSource(name);
    forgetGuideSource(name);
    if (!keepLibraryOfDeletedSource(name))
        library->removeSource(name);
    // Removing the current entry makes a neighbour current, which loads it through the selector.
    sourceCombo->removeItem(entry);
    if (sourceCombo->count() > 0) {
        onSourceSelected(sourceCombo->currentIndex());
        return;
    }
    activeSource = SourceConfig();
    stopPlayback();
    queueAddSource();
}
