#include "ui/mainwindow.h"

#include "sources/sourcemanager.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// `address` is a download address or an absolute file path. Addresses match whatever the case of
// their scheme and host; files match whatever path leads to them.
bool sameAddress(const QString& stored, const QString& address)
{
    if (!QDir::isAbsolutePath(address))
        return QUrl(stored) == QUrl(address);
    const QString storedFile = QFileInfo(stored).canonicalFilePath();
    return !storedFile.isEmpty() && storedFile == QFileInfo(address).canonicalFilePath();
}

} // namespace

void MainWindow::openPlaylistArgument(const QString& address)
{
    const QList<SourceConfig> sources = sourceManager->sources();
    for (const SourceConfig& source : sources) {
        if (isAccountSource(source.type) || !sameAddress(source.url, address))
            continue;
        // Making the entry current loads it, or has the first load take it; the current entry is
        // loaded already.
        sourceCombo->setCurrentIndex(
            sourceCombo->findData(source.name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    }
    queueAddSource(address);
}
