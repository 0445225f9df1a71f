#include "ui/postertile.h"

#include <QListWidget>

namespace {

// Built once per filling: comparing each arriving poster's URL with those of 100,000 tiles would
// cost tens of milliseconds per poster.
const QMultiHash<QString, int>& rowsByUrl(QListWidget* grid, TileFill& fill)
{
    if (!fill.rowsByUrl) {
        QMultiHash<QString, int>& rows = fill.rowsByUrl.emplace();
        rows.reserve(grid->count());
        for (int row = 0; row < grid->count(); ++row)
            rows.insert(grid->item(row)->data(posterUrlRole).toString(), row);
    }
    return *fill.rowsByUrl;
}

TileFill& fillOf(QListWidget* grid)
{
    return static_cast<PosterTile*>(grid->item(0))->sharedFill();
}

} // namespace

PosterTile::PosterTile(std::shared_ptr<TileFill> fill, qsizetype row)
    : fill(std::move(fill))
    , row(row)
{
}

QVariant PosterTile::data(int role) const
{
    QVariant value = QListWidgetItem::data(role);
    if (value.isValid())
        return value;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return fill->entries.at(row).name;
    case Qt::DecorationRole:
        return fill->placeholder;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignHCenter | Qt::AlignTop);
    case posterUrlRole:
        return fill->entries.at(row).iconUrl;
    default:
        return value;
    }
}

void PosterTile::setData(int role, const QVariant& value)
{
    if (role == posterUrlRole)
        fill->rowsByUrl.reset();
    QListWidgetItem::setData(role, value);
}

QListWidgetItem* PosterTile::clone() const
{
    return new PosterTile(*this);
}

void fillPosterGrid(QListWidget* grid, const QList<MediaItem>& entries, const QIcon& placeholder)
{
    grid->clear();
    const auto fill = std::make_shared<TileFill>(TileFill { entries, placeholder, std::nullopt, {}, {} });
    for (qsizetype row = 0; row < entries.size(); ++row)
        grid->addItem(new PosterTile(fill, row));
}

// All tiles of a grid come from one filling, which keeps the index.
void showPosterOnTiles(QListWidget* grid, const QString& url, const QIcon& icon)
{
    if (grid->count() == 0)
        return;
    TileFill& fill = fillOf(grid);
    const auto [begin, end] = rowsByUrl(grid, fill).equal_range(url);
    for (auto it = begin; it != end; ++it)
        showPosterOnTile(grid, it.value(), icon);
}

void showPosterOnTile(QListWidget* grid, int row, const QIcon& icon)
{
    grid->item(row)->setIcon(icon);
    fillOf(grid).rowsWithPoster.insert(row);
}

void releasePostersOutside(QListWidget* grid, int first, int last)
{
    if (grid->count() == 0)
        return;
    QSet<int>& shown = fillOf(grid).rowsWithPoster;
    for (auto it = shown.begin(); it != shown.end();) {
        const int row = *it;
        if (row >= first && row <= last) {
            ++it;
            continue;
        }
        QListWidgetItem* tile = grid->item(row);
        tile->setData(Qt::DecorationRole, QVariant());
        tile->setData(posterRequestedRole, QVariant());
        it = shown.erase(it);
    }
}

void forgetPosterRequests(QListWidget* grid, const QString& url)
{
    if (grid->count() == 0)
        return;
    TileFill& fill = fillOf(grid);
    const auto [begin, end] = rowsByUrl(grid, fill).equal_range(url);
    for (auto it = begin; it != end; ++it) {
        if (!fill.rowsWithPoster.contains(it.value()))
            grid->item(it.value())->setData(posterRequestedRole, QVariant());
    }
}

bool showsPoster(QListWidget* grid, int row)
{
    return fillOf(grid).rowsWithPoster.contains(row);
}

bool posterFailed(QListWidget* grid, const QString& url)
{
    return fillOf(grid).failedUrls.contains(url);
}

void notePosterFailed(QListWidget* grid, const QString& url)
{
    if (grid->count() > 0)
        fillOf(grid).failedUrls.insert(url);
}

StreamHeaders posterEntryHeaders(QListWidget* grid, const QString& url)
{
    if (grid->count() == 0)
        return {};
    TileFill& fill = fillOf(grid);
    const QMultiHash<QString, int>& rows = rowsByUrl(grid, fill);
    const auto row = rows.constFind(url);
    if (row == rows.cend())
        return {};
    const MediaItem& entry = fill.entries.at(row.value());
    return StreamHeaders { entry.userAgent, entry.referrer };
}
