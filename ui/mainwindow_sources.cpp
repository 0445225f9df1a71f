#include "ui/mainwindow.h"

#include "sources/sourcemanager.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace {

// How often an open window looks for a stale catalog.
constexpr int autoRefreshCheckMs = 1800000;

QString unsavedSecretNotice(const SourceManager::UnsavedSecret& secret)
{
    if (secret.field == QLatin1String("subscriptionKey"))
        return MainWindow::tr("The subscription key of %1 is not saved yet: the keyring is not available. If Mirovo "
                              "Player ends before it is saved, it must be typed again.")
            .arg(secret.sourceName);
    return MainWindow::tr("The password of %1 is not saved yet: the keyring is not available. If Mirovo Player ends "
                          "before it is saved, it must be typed again.")
        .arg(secret.sourceName);
}

} // namespace

void MainWindow::createSourceStore()
{
    sourceManager = new SourceManager(this);
}

void MainWindow::showSourceNotices()
{
    QStringList secretLines;
    const QList<SourceManager::UnsavedSecret> unsaved = sourceManager->unsavedSecrets();
    for (const SourceManager::UnsavedSecret& secret : unsaved)
        secretLines << unsavedSecretNotice(secret);
    // One line per source and secret, whatever number of attempts failed.
    secretLines.sort();
    secretLines.removeDuplicates();
    QStringList lines;
    if (sourceManager->settingsRestored())
        lines << tr("The saved settings were cut or unreadable: the last good copy of them was restored.");
    lines << secretLines;
    sourceNoticeLabel->setText(lines.join(QLatin1Char('\n')));
    sourceNoticeLabel->setVisible(!lines.isEmpty());
}

void MainWindow::createAutoRefreshTimer()
{
    autoRefreshTimer = new QTimer(this);
    autoRefreshTimer->setInterval(autoRefreshCheckMs);
    connect(autoRefreshTimer, &QTimer::timeout, this, &MainWindow::checkAutoRefresh);
    autoRefreshTimer->start();
}

void MainWindow::selectFirstSource()
{
    const QString lastActive = sourceManager->lastActiveSourceName();

    // Filling the selector must not load anything: the one load below is the only one.
    sourceCombo->blockSignals(true);
    const QList<SourceConfig> sources = sourceManager->sources();
    for (const SourceConfig& source : sources)
        sourceCombo->addItem(source.name, source.name);
    sourceCombo->blockSignals(false);

    if (sourceCombo->count() == 0) {
        queueAddSource();
        return;
    }

    const int found = sourceCombo->findData(lastActive, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int index = found < 0 ? 0 : found;
    if (index == sourceCombo->currentIndex())
        onSourceSelected(index);
    else
        sourceCombo->setCurrentIndex(index);
}

void MainWindow::loadSource(const SourceConfig& config, bool forceRefresh)
{
    // The lines of failed sections speak of the source they failed for.
    if (config.name != activeSource.name)
        clearSectionFailures();
    activeSource = config;
    sourceManager->setLastActiveSourceName(activeSource.name);

    const bool account = isAccountSource(config.type);
    tabWidget->setTabVisible(liveTabIndex, account);
    tabWidget->setTabVisible(movieTabIndex, account);
    tabWidget->setTabVisible(seriesTabIndex, account);
    tabWidget->setTabVisible(channelTabIndex, !account);

    liveStack->setCurrentIndex(0);
    movieStack->setCurrentIndex(0);
    seriesStack->setCurrentIndex(0);
    channelStack->setCurrentIndex(0);

    liveItems.clear();
    movieItems.clear();
    seriesItems.clear();
    channelItems.clear();

    resetAllTabFilters();

    if (account) {
        tabWidget->setCurrentIndex(liveTabIndex);
        if (config.type == SourceType::Strevia)
            loadStreviaSource(config, forceRefresh);
        else
            loadXtreamSource(config, forceRefresh);
    } else {
        tabWidget->setCurrentIndex(channelTabIndex);
        loadM3uSource(config, forceRefresh);
    }
}

void MainWindow::onSourceSelected(int index)
{
    if (index < 0)
        return;
    const QString name = sourceCombo->itemData(index, Qt::UserRole).toString();
    const QList<SourceConfig> sources = sourceManager->sources();
    for (const SourceConfig& source : sources) {
        if (source.name == name) {
            loadSource(source, false);
            return;
        }
    }
}

void MainWindow::refreshActiveSource()
{
    if (activeSource.name.isEmpty())
        return;
    loadSource(activeSource, true);
}

void MainWindow::checkAutoRefresh()
{
    if (activeSource.name.isEmpty())
        return;
    if (QDateTime::currentSecsSinceEpoch() - activeSource.lastUpdated < catalogRefreshPeriodSeconds)
        return;
    loadSource(activeSource, true);
}

void MainWindow::beginCatalogFetch(int count)
{
    pendingFetches += count;
    if (pendingFetches > 0) {
        loadingOverlay->setGeometry(QRect(QPoint(0, 0), tabWidget->size()));
        loadingOverlay->raise();
        loadingOverlay->show();
    }
}

void MainWindow::catalogFetchStepDone()
{
    if (pendingFetches - 1 > 0) {
        --pendingFetches;
        return;
    }
    pendingFetches = 0;
    loadingOverlay->hide();
    globalSearchCatalogSettled();
}
