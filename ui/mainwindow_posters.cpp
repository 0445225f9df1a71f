#include "ui/mainwindow.h"

#include "core/wholefile.h"
#include "providers/boundedreply.h"
#include "providers/requestheaders.h"
#include "ui/postertile.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QIcon>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

#include <array>
#include <optional>
#include <utility>

namespace {

constexpr QSize posterSize(140, 210);
// Posters kept in memory, by the bytes of their pixels; about 2,000 tiles' worth.
constexpr qsizetype posterMemoryBytes = qsizetype(64) * 1024 * 1024;
const QColor placeholderColour(0x2d, 0x2d, 0x30);
// Posters load this far above and below the visible part of a grid.
constexpr int preloadMargin = 400;
// 120 units per notch make 42 pixels.
constexpr double wheelPixelsPerUnit = 0.35;
// Far beyond any poster; a larger answer is no poster and is not read on.
constexpr qint64 posterMaxBytes = qint64(8) * 1024 * 1024;
// Far above any poster; a larger file in the poster cache is not read.
constexpr qint64 maxPosterFileBytes = qint64(32) * 1024 * 1024;

QString thumbnailCachePath(const QString& url)
{
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/thumb_cache/")
        + QString::fromLatin1(digest) + QStringLiteral(".img");
}

// Poster URLs come from the server: anything but the web schemes (a "file:" URL above all) would
// make the window read what the server points it at.
bool isWebUrl(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool hasImageContentType(const QNetworkReply* reply)
{
    static const QByteArray contentType = QByteArrayLiteral("Content-Type");
    if (!reply->hasRawHeader(contentType))
        return true;
    return reply->rawHeader(contentType).trimmed().toLower().startsWith("image/");
}

// The part of a grid whose tiles show posters: what is on screen and a margin above and below.
QRect bandOf(const QListWidget* grid)
{
    const QWidget* viewport = grid->viewport();
    return QRect(0, -preloadMargin, viewport->width(), viewport->height() + 2 * preloadMargin);
}

// The first and the last tile showing an entry that can meet `band`. Tiles of one size flowing left to right fill
// the grid line by line, so their tops and bottoms never decrease from one tile to the next and
// the tiles that meet the band are one run, found by bisection; any other arrangement is walked
// whole. Tiles not laid out yet (a big grid is laid out in batches) come after all others.
std::pair<int, int> tilesNearBand(QListWidget* grid, const QRect& band)
{
    const int count = shownTileCount(grid);
    if (grid->flow() != QListView::LeftToRight || !grid->uniformItemSizes())
        return { 0, count - 1 };
    const auto rectOf = [grid](int index) { return grid->visualItemRect(grid->item(index)); };
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QRect rect = rectOf(middle);
        if (rect.isValid() && rect.bottom() < band.top())
            low = middle + 1;
        else
            high = middle;
    }
    const int first = low;
    high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QRect rect = rectOf(middle);
        if (rect.isValid() && rect.top() <= band.bottom())
            low = middle + 1;
        else
            high = middle;
    }
    return { first, low - 1 };
}

// What a tile shows: the poster fitted to the tile's size, keeping its shape. A thumbnail smaller
// than the tile would otherwise sit at its own size in the corner.
QPixmap tilePoster(const QPixmap& poster)
{
    if (poster.isNull() || poster.size() == poster.size().scaled(posterSize, Qt::KeepAspectRatio))
        return poster;
    return poster.scaled(posterSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

qsizetype pixelBytes(const QPixmap& pixmap)
{
    return qsizetype(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
}

// The rows of [first, last] whose tiles are on screen, then the others: the visible first.
QList<int> rowsByVisibility(const QListWidget* grid, int first, int last)
{
    const QRect visible = grid->viewport()->rect();
    QList<int> onScreen;
    QList<int> nearby;
    for (int row = first; row <= last; ++row)
        (grid->visualItemRect(grid->item(row)).intersects(visible) ? onScreen : nearby).append(row);
    return onScreen + nearby;
}

QListWidget* gridOf(const void* owner, QListWidget* movies, QListWidget* shows)
{
    for (QListWidget* grid : { movies, shows }) {
        if (grid != nullptr && owner == grid)
            return grid;
    }
    return nullptr;
}

QListWidget* gridOfViewport(const QObject* watched, QListWidget* movies, QListWidget* shows)
{
    for (QListWidget* grid : { movies, shows }) {
        if (grid != nullptr && watched == grid->viewport())
            return grid;
    }
    return nullptr;
}

// Tiles of the URL that scrolled away meanwhile ask again, from memory, when they come back.
void showPosterInBand(QListWidget* grid, const QString& url, const QIcon& icon)
{
    const auto [first, last] = tilesNearBand(grid, bandOf(grid));
    releasePostersOutside(grid, first, last);
    showPosterOnTiles(grid, url, icon);
}

} // namespace

void MainWindow::createPosterStore()
{
    posterPlaceholder = QPixmap(posterSize);
    posterPlaceholder.fill(placeholderColour);
    thumbnailCache.setMaxCost(posterMemoryBytes);
}

// One tile per entry, in list order: a tile's row is its entry's index in the shown list.
void MainWindow::populatePosterGrid(QListWidget* grid, const ShownEntries& entries)
{
    fillPosterGrid(grid, entries, QIcon(posterPlaceholder));
    QTimer::singleShot(0, grid, [this, grid] { loadVisibleThumbnails(grid); });
}

// Tiles near the view show their posters, from memory or disk at once, from the network in the
// order of what is on screen; tiles that left the band give theirs back.
void MainWindow::loadVisibleThumbnails(QListWidget* grid)
{
    const QRect band = bandOf(grid);
    const auto [first, last] = tilesNearBand(grid, band);
    releasePostersOutside(grid, first, last);
    // Everything in the band still without its poster, so that what waits from an earlier pass
    // keeps its place and the rest is dropped.
    QStringList wanted;
    for (const int row : rowsByVisibility(grid, first, last)) {
        QListWidgetItem* tile = grid->item(row);
        if (showsPoster(grid, row) || !grid->visualItemRect(tile).intersects(band))
            continue;
        const QString url = tile->data(posterUrlRole).toString();
        const bool asked = tile->data(posterRequestedRole).toBool();
        tile->setData(posterRequestedRole, true);
        // Poster URLs come from the server: a "file:" URL above all is never read.
        if (!isWebUrl(url) || posterFailed(grid, url) || (!asked && showStoredPoster(grid, row, url)))
            continue;
        if (!wanted.contains(url))
            wanted.append(url);
    }
    for (const QString& dropped : posterDownloads.want(grid, wanted))
        forgetPosterRequests(grid, dropped);
    startPosterDownloads();
}

bool MainWindow::showStoredPoster(QListWidget* grid, int row, const QString& url)
{
    const QPixmap* stored = storedPoster(url);
    if (stored != nullptr)
        showPosterOnTile(grid, row, QIcon(*stored));
    return stored != nullptr;
}

// From memory, or else from the disk cache into memory; null when neither has it.
const QPixmap* MainWindow::storedPoster(const QString& url)
{
    if (const QPixmap* cached = thumbnailCache.object(url))
        return cached;
    const std::optional<QByteArray> storedBytes = readFileWhole(thumbnailCachePath(url), maxPosterFileBytes);
    QPixmap stored;
    if (!storedBytes || !stored.loadFromData(*storedBytes))
        return nullptr;
    keepPoster(url, stored);
    return thumbnailCache.object(url);
}

// For a poster outside the grids: it queues with theirs, and an empty URL drops what `owner` waited for.
void MainWindow::requestPoster(const void* owner, const QString& url)
{
    posterDownloads.want(owner, isWebUrl(url) ? QStringList { url } : QStringList());
    startPosterDownloads();
}

void MainWindow::keepPoster(const QString& url, const QPixmap& poster)
{
    auto* shown = new QPixmap(tilePoster(poster));
    thumbnailCache.insert(url, shown, pixelBytes(*shown));
}

void MainWindow::startPosterDownloads()
{
    while (const std::optional<PosterQueue::Download> next = posterDownloads.takeNext())
        downloadPoster(*next);
}

// A grid's poster goes with the headers of its entry, the station's logo with those of the station.
StreamHeaders MainWindow::posterRequestHeaders(const PosterQueue::Download& download) const
{
    if (download.owner == radioCard)
        return currentStreamHeaders;
    QListWidget* asker = gridOf(download.owner, movieGrid, seriesGrid);
    const StreamHeaders entryHeaders = asker != nullptr ? posterEntryHeaders(asker, download.url) : StreamHeaders();
    return entryRequestHeaders(entryHeaders, activeSource.userAgent);
}

void MainWindow::downloadPoster(const PosterQueue::Download& download)
{
    const QString url = download.url;
    QNetworkRequest request { QUrl(url) };
    setRequestHeaders(request, posterRequestHeaders(download));
    QNetworkReply* reply = networkManager->get(request);
    BoundedReply::attach(reply, posterMaxBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        posterDownloads.finished(url);
        QPixmap poster;
        const QByteArray body
            = reply->error() == QNetworkReply::NoError && hasImageContentType(reply) ? reply->readAll() : QByteArray();
        // Either grid may have refilled meanwhile: tiles are found by URL in whatever they hold.
        const std::array grids { movieGrid, seriesGrid };
        if (body.isEmpty() || !poster.loadFromData(body)) {
            for (QListWidget* grid : grids)
                notePosterFailed(grid, url);
        } else {
            // Whole or not at all: a half file would later read as a broken poster.
            writeFileWhole(
                thumbnailCachePath(url), [&body](QIODevice& file) { return file.write(body) == body.size(); });
            keepPoster(url, poster);
            const QIcon icon(*thumbnailCache.object(url));
            for (QListWidget* grid : grids)
                showPosterInBand(grid, url, icon);
            showStationLogo(url);
        }
        startPosterDownloads();
    });
}

// Sees every event of the application: only the two grids' viewports are of interest, and the
// grids do not exist yet while the window is being built.
bool MainWindow::handlePosterGridEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Resize)
        return false;
    QListWidget* grid = gridOfViewport(watched, movieGrid, seriesGrid);
    if (grid == nullptr)
        return false;
    if (type == QEvent::Resize) {
        loadVisibleThumbnails(grid);
        return false;
    }
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    QScrollBar* scrollBar = grid->verticalScrollBar();
    scrollBar->setValue(scrollBar->value() - int(wheel->angleDelta().y() * wheelPixelsPerUnit));
    return true;
}
