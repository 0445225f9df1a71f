#include "ui/mainwindow.h"

#include "core/database.h"
#include "core/netlog.h"
#include "core/streamheaders.h"
#include "core/webaddress.h"
#include "guide/guideimporter.h"
#include "guide/guidestore.h"
#include "providers/xtreamclient.h"
#include "ui/guidewindow.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QTimer>

namespace {

// The archive reaches a week back at most.
constexpr qint64 archiveSeconds = 7 * 86400;
// A guide that ends sooner than this is fetched again, with or without a new catalog.
constexpr qint64 guideRunsOutSeconds = 12 * 3600;
// ... but not more often than this, since some providers never give more.
constexpr qint64 guideRecheckSeconds = 3 * 3600;
constexpr qint64 bytesPerMegabyte = 1000 * 1000;

// The addresses the user typed, separated by commas: web addresses as they are, anything else
// as a local file.
QList<QUrl> typedGuideUrls(const QString& field)
{
    QList<QUrl> urls;
    const QStringList parts = field.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString address = part.trimmed();
        if (address.isEmpty())
            continue;
        urls << (isWebAddress(address) ? QUrl(address, QUrl::StrictMode)
                                       : QUrl::fromLocalFile(QDir::cleanPath(address)));
    }
    return urls;
}

void appendNew(QList<QUrl>& urls, const QUrl& url)
{
    if (url.isValid() && !urls.contains(url))
        urls << url;
}

} // namespace

void MainWindow::createGuideImport()
{
    const QString databasePath = Database::defaultPath();
    guideStore = std::make_unique<GuideStore>(databasePath);
    guideImporter = new GuideImporter(databasePath, this);
    connect(guideImporter, &GuideImporter::progress, this, &MainWindow::onGuideProgress);
    connect(guideImporter, &GuideImporter::finished, this, &MainWindow::onGuideFinished);
    connect(guideImporter, &GuideImporter::shortGuideStored, this, [this](const QString& sourceName) {
        if (sourceName == activeSource.name)
            refreshGuideViews();
    });
}

// After the active source's catalog is shown. A catalog fetched anew brings a new guide; one from
// the cache only when the stored guide is about to run out.
void MainWindow::startGuideForCatalog(const QStringList& playlistGuides, bool catalogFetched)
{
    playlistGuideUrls = playlistGuides;
    shortGuideRequests.clear();
    if (!runningGuideImports.contains(activeSource.name))
        showGuideStatus(QString());
    if (guideWindow != nullptr && guideWindow->isVisible())
        guideWindow->showChannels(activeSource.name, currentCategoryChannels());
    refreshGuideViews();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!catalogFetched && guideStore->dataEnd(activeSource.name) >= now + guideRunsOutSeconds)
        return;
    startGuideImport();
}

void MainWindow::checkGuideRunsOut()
{
    if (activeSource.name.isEmpty() || runningGuideImports.contains(activeSource.name))
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now - guideAttempts.value(activeSource.name) < guideRecheckSeconds)
        return;
    if (guideStore->dataEnd(activeSource.name) >= now + guideRunsOutSeconds)
        return;
    startGuideImport();
}

bool MainWindow::startGuideImport()
{
    const QList<MediaItem>& channels = guideChannelItems();
    GuideImporter::Request request;
    request.sourceName = activeSource.name;
    request.urls = activeGuideUrls();
    if (request.urls.isEmpty() || channels.isEmpty())
        return false;
    request.userAgent = sourceUserAgent(activeSource.userAgent);
    request.channels.reserve(channels.size());
    for (const MediaItem& item : channels)
        request.channels << guideChannelOf(item);
    request.secrets = activeGuideSecrets();
    request.archiveStartUtc = QDateTime::currentSecsSinceEpoch() - archiveSeconds;
    guideAttempts.insert(activeSource.name, QDateTime::currentSecsSinceEpoch());
    runningGuideImports.insert(activeSource.name);
    showGuideStatus(tr("Guide: loading..."));
    guideImporter->start(request);
    return true;
}

// The user's own addresses first, then those of the playlist or the account.
QList<QUrl> MainWindow::activeGuideUrls() const
{
    QList<QUrl> urls;
    for (const QUrl& url : typedGuideUrls(activeSource.guideUrl))
        appendNew(urls, url);
    if (isAccountSource(activeSource.type)) {
        if (xtreamClient != nullptr)
            appendNew(urls, xtreamClient->guideUrl());
        return urls;
    }
    for (const QString& address : playlistGuideUrls)
        appendNew(urls, QUrl(address, QUrl::StrictMode));
    return urls;
}

QStringList MainWindow::activeGuideSecrets() const
{
    QStringList secrets = urlCredentials(activeSource.url) + urlCredentials(activeSource.guideUrl);
    for (const QString& address : playlistGuideUrls)
        secrets << urlCredentials(address);
    if (isAccountSource(activeSource.type))
        secrets << activeSource.password << activeSource.subscriptionKey;
    secrets.removeAll(QString());
    return secrets;
}

const QList<MediaItem>& MainWindow::guideChannelItems() const
{
    return isAccountSource(activeSource.type) ? liveItems : channelItems;
}

GuideChannel MainWindow::guideChannelOf(const MediaItem& item) const
{
    return { item.id, item.guideId, item.guideName, item.name, item.guideShiftHours + activeSource.guideShiftHours };
}

// An account's channel that its panel's whole guide lacks: asked for once per catalog, and only
// when no whole guide is on its way.
void MainWindow::requestShortGuide(const MediaItem& channel)
{
    if (!isAccountSource(activeSource.type) || xtreamClient == nullptr
        || runningGuideImports.contains(activeSource.name))
        return;
    if (shortGuideRequests.contains(channel.id) || guideStore->hasChannel(activeSource.name, channel.id))
        return;
    shortGuideRequests.insert(channel.id);
    guideImporter->fetchShortGuide(activeSource.name, xtreamClient->shortGuideUrl(channel.id),
        sourceUserAgent(activeSource.userAgent), guideChannelOf(channel), activeGuideSecrets());
}

void MainWindow::onGuideProgress(const QString& sourceName, qint64 bytesDone, qint64 bytesTotal)
{
    if (sourceName != activeSource.name)
        return;
    if (bytesTotal > 0)
        showGuideStatus(tr("Guide: %1%").arg(bytesDone * 100 / bytesTotal));
    else
        showGuideStatus(tr("Guide: %1 MB").arg(bytesDone / bytesPerMegabyte));
}

// A failure is told once, in the status line, and stays there until the next import of the source.
void MainWindow::onGuideFinished(const QString& sourceName, bool succeeded, const QString& message)
{
    runningGuideImports.remove(sourceName);
    if (sourceName != activeSource.name)
        return;
    showGuideStatus(succeeded ? QString() : tr("Guide could not be loaded: %1").arg(message));
    refreshGuideViews();
}

// The line takes the room the top bar has left, so a long failure cannot widen the window past the
// screen (and repaint all of it); the whole text stays in its tooltip.
void MainWindow::showGuideStatus(const QString& text)
{
    guideStatusLabel->setText(text);
    guideStatusLabel->setToolTip(text);
}

void MainWindow::renameGuideSource(const QString& oldName, const QString& newName)
{
    guideImporter->cancel(oldName);
    runningGuideImports.remove(oldName);
    guideStore->removeSource(newName);
    guideStore->renameSource(oldName, newName);
}

void MainWindow::forgetGuideSource(const QString& name)
{
    guideImporter->cancel(name);
    runningGuideImports.remove(name);
    guideStore->removeSource(name);
}
