#include "ui/postertile.h"

#include <QListWidget>

namespace {

QString posterUrlOf(const QListWidgetItem* tile)
{
    if (tile->type() == PosterTile::TileType)
        return static_cast<const PosterTile*>(tile)->posterUrl();
    return tile->data(posterUrlRole).toString();
}

// Built once per filling: comparing each arriving poster's URL with those of 100,000 tiles would
// cost tens of milliseconds per poster.
const QMultiHash<QString, int>& rowsByUrl(QListWidget* grid, TileFill& fill)
{
    if (!fill.rowsByUrl) {
        QMultiHash<QString, int>& rows = fill.rowsByUrl.emplace();
        rows.reserve(grid->count());
        for (int row = 0; row < grid->count(); ++row)
            rows.insert(posterUrlOf(grid->item(row)), row);
    }
    return *fill.rowsByUrl;
}

} // namespace

PosterTile::PosterTile(std::shared_ptr<TileFill> fill, qsizetype row)
    : QListWidgetItem(nullptr, TileType)
    , fill(std::move(fill))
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
    if (role == posterUrlRole) {
        urlReplaced = true;
        fill->rowsByUrl.reset();
    }
    QListWidgetItem::setData(role, value);
}

QListWidgetItem* PosterTile::clone() const
{
    return new PosterTile(*this);
}

QString PosterTile::posterUrl() const
{
    return urlReplaced ? QListWidgetItem::data(posterUrlRole).toString() : fill->entries.at(row).iconUrl;
}

void fillPosterGrid(QListWidget* grid, const QList<MediaItem>& entries, const QIcon& placeholder)
{
    grid->clear();
    const auto fill = std::make_shared<TileFill>(TileFill { entries, placeholder, std::nullopt });
    for (qsizetype row = 0; row < entries.size(); ++row)
        grid->addItem(new PosterTile(fill, row));
}

// The grids are filled by fillPosterGrid alone, so one tile tells the filling of all of them; any
// other grid is searched tile by tile.
void showPosterOnTiles(QListWidget* grid, const QString& url, const QIcon& icon)
{
    if (grid->count() == 0)
        return;
    QListWidgetItem* first = grid->item(0);
    if (first->type() != PosterTile::TileType) {
        for (int row = 0; row < grid->count(); ++row) {
            if (posterUrlOf(grid->item(row)) == url)
                grid->item(row)->setIcon(icon);
        }
        return;
    }
    const QMultiHash<QString, int>& rows = rowsByUrl(grid, static_cast<PosterTile*>(first)->sharedFill());
    const auto [begin, end] = rows.equal_range(url);
    for (auto it = begin; it != end; ++it)
        grid->item(it.value())->setIcon(icon);
}
