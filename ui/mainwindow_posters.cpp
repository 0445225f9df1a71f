#include "ui/mainwindow.h"

#include "core/wholefile.h"
#include "ui/postertile.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QIcon>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

#include <utility>

namespace {

constexpr QSize posterSize(140, 210);
const QColor placeholderColour(0x2d, 0x2d, 0x30);
// Posters load this far above and below the visible part of a grid.
constexpr int preloadMargin = 400;
// 120 units per notch make 42 pixels.
constexpr double wheelPixelsPerUnit = 0.35;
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

// The first and the last tile that can meet `band`. Tiles of one size flowing left to right fill
// the grid line by line, so their tops and bottoms never decrease from one tile to the next and
// the tiles that meet the band are one run, found by bisection; any other arrangement is walked
// whole.
std::pair<int, int> tilesNearBand(const QListWidget* grid, const QRect& band)
{
    const int count = grid->count();
    if (grid->flow() != QListView::LeftToRight || !grid->uniformItemSizes())
        return { 0, count - 1 };
    const auto rectOf = [grid](int index) { return grid->visualItemRect(grid->item(index)); };
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (rectOf(middle).bottom() < band.top())
            low = middle + 1;
        else
            high = middle;
    }
    const int first = low;
    high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (rectOf(middle).top() <= band.bottom())
            low = middle + 1;
        else
            high = middle;
    }
    return { first, low - 1 };
}

QListWidget* gridOfViewport(const QObject* watched, QListWidget* movies, QListWidget* shows)
{
    for (QListWidget* grid : { movies, shows }) {
        if (grid != nullptr && watched == grid->viewport())
            return grid;
    }
    return nullptr;
}

} // namespace

void MainWindow::createPosterPlaceholder()
{
    posterPlaceholder = QPixmap(posterSize);
    posterPlaceholder.fill(placeholderColour);
}

// One tile per entry, in list order: a tile's row is its entry's index in the shown list.
void MainWindow::populatePosterGrid(QListWidget* grid, const QList<MediaItem>& items)
{
    fillPosterGrid(grid, items, QIcon(posterPlaceholder));
    QTimer::singleShot(0, grid, [this, grid] { loadVisibleThumbnails(grid); });
}

void MainWindow::loadVisibleThumbnails(QListWidget* grid)
{
    const QWidget* viewport = grid->viewport();
    const QRect band(0, -preloadMargin, viewport->width(), viewport->height() + 2 * preloadMargin);
    const auto [first, last] = tilesNearBand(grid, band);
    for (int row = first; row <= last; ++row) {
        QListWidgetItem* tile = grid->item(row);
        if (tile->data(posterRequestedRole).toBool() || !grid->visualItemRect(tile).intersects(band))
            continue;
        tile->setData(posterRequestedRole, true);
        requestThumbnail(grid, tile, tile->data(posterUrlRole).toString());
    }
}

void MainWindow::requestThumbnail(QListWidget* grid, QListWidgetItem* item, const QString& url)
{
    if (!isWebUrl(url))
        return;
    if (const auto cached = thumbnailCache.constFind(url); cached != thumbnailCache.constEnd()) {
        item->setIcon(QIcon(*cached));
        return;
    }
    const std::optional<QByteArray> storedBytes = readFileWhole(thumbnailCachePath(url), maxPosterFileBytes);
    QPixmap stored;
    if (storedBytes && stored.loadFromData(*storedBytes)) {
        thumbnailCache.insert(url, stored);
        item->setIcon(QIcon(stored));
        return;
    }
    QNetworkReply* reply = networkManager->get(QNetworkRequest(QUrl(url)));
    // The grid may be refilled or gone by the time the poster arrives: tiles are found by URL then.
    const QPointer<QListWidget> target(grid);
    connect(reply, &QNetworkReply::finished, this, [this, reply, target, url] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || !hasImageContentType(reply))
            return;
        const QByteArray body = reply->readAll();
        QPixmap poster;
        if (!poster.loadFromData(body))
            return;
        // Whole or not at all: a half file would later read as a broken poster.
        writeFileWhole(thumbnailCachePath(url), [&body](QIODevice& file) { return file.write(body) == body.size(); });
        thumbnailCache.insert(url, poster);
        if (target.isNull())
            return;
        showPosterOnTiles(target, url, QIcon(poster));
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
