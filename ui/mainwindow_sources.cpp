#include "ui/mainwindow.h"

#include "sources/sourcemanager.h"
#include "ui/loadprogress.h"
#include "ui/loadtrace.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <utility>

namespace {

// How often an open window looks for a stale catalog.
constexpr int autoRefreshCheckMs = 1800000;
// A window that is shown but not painted (started minimised, say) loads after this all the same.
constexpr int firstPaintWaitMs = 1000;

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

    // Filling the selector must not load anything: the first load, once the window is painted, is
    // the only one.
    sourceCombo->blockSignals(true);
    const QList<SourceConfig> sources = sourceManager->sources();
    for (const SourceConfig& source : sources)
        sourceCombo->addItem(source.name, source.name);
    sourceCombo->blockSignals(false);

    if (sourceCombo->count() == 0) {
        queueAddSource();
        return;
    }

    // The first load takes the entry current when it starts; until then the cover is up.
    const int found = sourceCombo->findData(lastActive, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    firstLoadWaiting = true;
    const int index = found < 0 ? 0 : found;
    sourceCombo->setCurrentIndex(index);
    showTabsOf(sources[index].type);
    beginCatalogFetch(1);
    QMetaObject::invokeMethod(this, &MainWindow::awaitFirstPaint, Qt::QueuedConnection);
}

// Nothing is loaded before the window is on the screen: reading a large catalog and filling the
// tabs with it would otherwise hold back its first paint. A window that is not shown has nothing
// to wait for.
void MainWindow::awaitFirstPaint()
{
    if (isVisible())
        QTimer::singleShot(firstPaintWaitMs, this, &MainWindow::startFirstLoad);
    else
        startFirstLoad();
}

void MainWindow::afterFirstPaint()
{
    traceLoad("window painted");
    startFirstLoad();
}

void MainWindow::startFirstLoad()
{
    if (!firstLoadWaiting)
        return;
    firstLoadWaiting = false;
    onSourceSelected(sourceCombo->currentIndex());
    catalogFetchStepDone();
}

void MainWindow::createCatalogLoaders()
{
    catalogCacheQueue = new QThreadPool(this);
    catalogCacheQueue->setMaxThreadCount(1);
}

void MainWindow::loadSource(const SourceConfig& config, bool forceRefresh)
{
    // The lines of failed sections speak of the source they failed for.
    if (config.name != activeSource.name)
        clearSectionFailures();
    activeSource = config;
    sourceManager->setLastActiveSourceName(activeSource.name);
    ++loadGeneration;
    loadProgress->restart();

    showTabsOf(config.type);

    liveStack->setCurrentIndex(0);
    movieStack->setCurrentIndex(0);
    seriesStack->setCurrentIndex(0);
    channelStack->setCurrentIndex(0);

    // Let go on the thread pool: freeing a large catalog would hold the window up.
    std::array previous { std::exchange(liveItems, {}), std::exchange(movieItems, {}), std::exchange(seriesItems, {}),
        std::exchange(channelItems, {}) };
    QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable { previous = {}; });

    resetAllTabFilters();

    if (isAccountSource(config.type)) {
        if (config.type == SourceType::Strevia)
            loadStreviaSource(config, forceRefresh);
        else
            loadXtreamSource(config, forceRefresh);
    } else {
        loadM3uSource(config, forceRefresh);
    }
}

void MainWindow::showTabsOf(SourceType type)
{
    const bool account = isAccountSource(type);
    tabWidget->setTabVisible(liveTabIndex, account);
    tabWidget->setTabVisible(movieTabIndex, account);
    tabWidget->setTabVisible(seriesTabIndex, account);
    tabWidget->setTabVisible(channelTabIndex, !account);
    tabWidget->setCurrentIndex(account ? liveTabIndex : channelTabIndex);
}

void MainWindow::onSourceSelected(int index)
{
    if (index < 0 || firstLoadWaiting)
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
    if (pendingFetches == 0)
        loadProgress->restart();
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
    loadProgress->stop();
    traceLoad("catalog settled");
    globalSearchCatalogSettled();
}
