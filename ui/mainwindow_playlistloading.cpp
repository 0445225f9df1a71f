#include "ui/mainwindow.h"
#include "ui/plainmessagebox.h"

#include "core/deliverlater.h"
#include "core/netlog.h"
#include "core/webaddress.h"
#include "core/wholefile.h"
#include "providers/boundedreply.h"
#include "providers/catalogcache.h"
#include "providers/m3uparser.h"
#include "providers/requestheaders.h"
#include "sources/sourcemanager.h"
#include "ui/loadprogress.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

QString channelSectionKey()
{
    return QStringLiteral("channel");
}

// The parse's reference to the bytes goes as soon as it is done: a playlist of many megabytes
// would otherwise stand in memory beside its catalog.
M3uParser::Result parsePlaylist(QByteArray bytes)
{
    M3uParser::Result result = M3uParser::parse(std::exchange(bytes, QByteArray()));
    if (netDebugEnabled()) {
        for (const M3uParser::RejectedHeader& rejected : std::as_const(result.rejectedHeaders))
            NetLogStream() << "[M3U] refused header:" << rejected.header << "of" << rejected.entryName
                           << "(control characters or too long); the entry plays without it";
    }
    return result;
}

// The network stack's text, or what the limit that ended the download means.
QString downloadFailureText(const QNetworkReply* reply)
{
    const QString limitText = BoundedReply::crossedLimitText(reply, MainWindow::tr("The playlist is larger than %1"));
    return limitText.isEmpty() ? reply->errorString() : limitText + QLatin1Char('.');
}

} // namespace

void MainWindow::loadM3uSource(const SourceConfig& config, bool forceRefresh)
{
    playlistGuideUrls.clear();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!forceRefresh && now - config.lastUpdated < catalogRefreshPeriodSeconds)
        readCachedPlaylist(config);
    else
        fetchPlaylist(config);
}

// The cache is read off the GUI thread; a playlist it does not hold is fetched.
void MainWindow::readCachedPlaylist(const SourceConfig& config)
{
    beginCatalogFetch(1);
    const quint64 load = loadGeneration;
    const QString sourceName = config.name;
    deliverLater(this,
        QtConcurrent::run(
            catalogCacheQueue, [sourceName] { return CatalogCache::loadPlaylist(sourceName, channelSectionKey()); }),
        [this, config, load](const std::optional<CatalogCache::Section>& cached) {
            if (load == loadGeneration) {
                if (cached) {
                    showPlaylistCatalog(cached->categories, cached->items);
                    startGuideForCatalog(cached->guideUrls, false);
                } else {
                    fetchPlaylist(config);
                }
            }
            catalogFetchStepDone();
        });
}

// Where the tabs get a playlist, from the cache or fetched.
void MainWindow::showPlaylistCatalog(const QList<Category>& categories, const QList<MediaItem>& items)
{
    populateCategoryList(channelCategoryList, categories);
    showLoadedSection(channelItems, items);
}

// Parsed off the GUI thread, and cached as it came beside the parse, both sharing the one copy of
// the bytes. The cache entry belongs to the source that started the load, not to whatever is
// active when the text arrives; a playlist of a source the user has left is dropped.
void MainWindow::showFetchedPlaylist(const QString& sourceName, QByteArray bytes)
{
    catalogCacheQueue->start(
        [sourceName, bytes] { CatalogCache::savePlaylist(sourceName, channelSectionKey(), bytes); });
    deliverLater(this,
        QtConcurrent::run(QThreadPool::globalInstance(),
            [bytes = std::move(bytes)]() mutable { return parsePlaylist(std::move(bytes)); }),
        [this, sourceName](const M3uParser::Result& parsed) {
            if (sourceName == activeSource.name) {
                showPlaylistCatalog(parsed.categories, parsed.items);
                startGuideForCatalog(parsed.guideUrls, true);
            }
            catalogFetchStepDone();
        });
}

void MainWindow::fetchPlaylist(const SourceConfig& config)
{
    // Stamped before reading, whatever the outcome, so a failing source waits a full period
    // before the next automatic attempt.
    activeSource.lastUpdated = QDateTime::currentSecsSinceEpoch();
    sourceManager->saveSource(activeSource);
    beginCatalogFetch(1);
    if (isWebAddress(config.url))
        downloadPlaylist(config);
    else
        readPlaylistFile(config);
}

// Read off the GUI thread too: a file on a slow or stalled disk must not freeze the window. Only
// a regular file is read, and no more of it than a download may bring.
void MainWindow::readPlaylistFile(const SourceConfig& config)
{
    const QString sourceName = config.name;
    const QString path = config.url;
    deliverLater(this,
        QtConcurrent::run(QThreadPool::globalInstance(),
            [path] { return readFileWhole(path, BoundedReply::catalogAnswerMaxBytes()); }),
        [this, sourceName, path](std::optional<QByteArray> bytes) {
            if (bytes) {
                showFetchedPlaylist(sourceName, std::move(*bytes));
                return;
            }
            catalogFetchStepDone();
            if (sourceName == activeSource.name)
                showPlainWarning(this, tr("Load Playlist"), tr("Failed to open file: %1").arg(path));
        });
}

void MainWindow::downloadPlaylist(const SourceConfig& config)
{
    // A panel's playlist link carries the account password; it never reaches the log or a box.
    const QString sourceName = config.name;
    const QStringList secrets = urlCredentials(config.url);
    const QString userAgent = sourceUserAgent(config.userAgent);
    if (netDebugEnabled()) {
        NetLogStream() << "[M3U] ->" << maskSecrets(config.url, secrets)
                       << "user-agent:" << maskSecrets(userAgent, secrets);
    }
    QNetworkRequest request { QUrl(config.url) };
    setRequestHeaders(request, StreamHeaders { userAgent, QString() });
    QNetworkReply* reply = networkManager->get(request);
    BoundedReply::attach(reply, BoundedReply::catalogAnswerMaxBytes());
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, sourceName](qint64 received, qint64 total) {
        if (sourceName == activeSource.name)
            loadProgress->report(reply, received, total);
    });
    const std::function<BoundedReply::BodyPieces()> takeBody = BoundedReply::collectBody(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, takeBody, sourceName, secrets] {
        reply->deleteLater();
        // A download of a source the user has left is only counted.
        if (sourceName != activeSource.name) {
            catalogFetchStepDone();
            return;
        }
        if (reply->error() == QNetworkReply::NoError) {
            if (netDebugEnabled())
                NetLogStream() << "[M3U] <-" << BoundedReply::bodyBytesArrived(reply) << "bytes";
            // Joined off the GUI thread: the copy of a large playlist would hold up the window.
            deliverLater(this,
                QtConcurrent::run(QThreadPool::globalInstance(),
                    [pieces = takeBody()]() mutable { return BoundedReply::joined(std::exchange(pieces, {})); }),
                [this, sourceName](QByteArray bytes) { showFetchedPlaylist(sourceName, std::move(bytes)); });
            return;
        }
        const QString errorText = maskSecrets(downloadFailureText(reply), secrets);
        if (netDebugEnabled())
            NetLogStream() << "[M3U] <- error:" << errorText;
        catalogFetchStepDone();
        showPlainWarning(this, tr("Load Playlist"), tr("Failed to download playlist: %1").arg(errorText));
    });
}
