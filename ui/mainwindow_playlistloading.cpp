#include "ui/mainwindow.h"
#include "ui/plainmessagebox.h"

#include "core/netlog.h"
#include "core/webaddress.h"
#include "providers/boundedreply.h"
#include "providers/catalogcache.h"
#include "providers/m3uparser.h"
#include "providers/requestheaders.h"
#include "sources/sourcemanager.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace {

QString channelSectionKey()
{
    return QStringLiteral("channel");
}

// The bytes go as soon as they are parsed: a playlist of many megabytes would otherwise stand in
// memory beside its catalog while that is cached.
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
    if (!forceRefresh && now - config.lastUpdated < catalogRefreshPeriodSeconds) {
        CatalogCache::Section cached;
        if (CatalogCache::load(config.name, channelSectionKey(), cached)) {
            channelItems = cached.items;
            populateCategoryList(channelCategoryList, cached.categories);
            filterChannels();
            startGuideForCatalog(cached.guideUrls, false);
            return;
        }
    }

    // Stamped before reading, whatever the outcome, so a failing source waits a full period
    // before the next automatic attempt.
    activeSource.lastUpdated = QDateTime::currentSecsSinceEpoch();
    sourceManager->saveSource(activeSource);
    beginCatalogFetch(1);

    // The cache entry belongs to the source that started the load, not to whatever is active
    // when the text arrives.
    const QString sourceName = config.name;
    const auto showPlaylist = [this, sourceName](const M3uParser::Result& parsed) {
        channelItems = parsed.items;
        populateCategoryList(channelCategoryList, parsed.categories);
        filterChannels();
        CatalogCache::save(sourceName, channelSectionKey(), { parsed.categories, parsed.items, parsed.guideUrls });
        startGuideForCatalog(parsed.guideUrls, true);
        catalogFetchStepDone();
    };

    if (!isWebAddress(config.url)) {
        QFile file(config.url);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            catalogFetchStepDone();
            showPlainWarning(this, tr("Load Playlist"), tr("Failed to open file: %1").arg(config.url));
            return;
        }
        showPlaylist(parsePlaylist(file.readAll()));
        return;
    }

    // A panel's playlist link carries the account password; it never reaches the log or a box.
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
    connect(reply, &QNetworkReply::finished, this, [this, reply, sourceName, showPlaylist, secrets] {
        reply->deleteLater();
        // A download of a source the user has left is only counted.
        if (sourceName != activeSource.name) {
            catalogFetchStepDone();
            return;
        }
        if (reply->error() == QNetworkReply::NoError) {
            QByteArray body = reply->readAll();
            if (netDebugEnabled())
                NetLogStream() << "[M3U] <-" << body.size() << "bytes";
            showPlaylist(parsePlaylist(std::move(body)));
            return;
        }
        const QString errorText = maskSecrets(downloadFailureText(reply), secrets);
        if (netDebugEnabled())
            NetLogStream() << "[M3U] <- error:" << errorText;
        catalogFetchStepDone();
        showPlainWarning(this, tr("Load Playlist"), tr("Failed to download playlist: %1").arg(errorText));
    });
}
