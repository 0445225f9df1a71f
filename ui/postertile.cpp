#include "ui/postertile.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QTimerEvent>

namespace {

// Tiles added or taken out in one step: about a millisecond, and more than any screen shows.
constexpr int tilesChangedPerStep = 8192;

// Built for the tiles near the view, once per filling and band: only they show posters, and
// comparing each arriving poster's URL with those of a million tiles would cost more than a frame.
const QMultiHash<QString, int>& rowsByUrl(QListWidget* grid, TileFill& fill)
{
    if (!fill.rowsByUrl) {
        QMultiHash<QString, int>& rows = fill.rowsByUrl.emplace();
        const int last = qMin(fill.bandLast, shownTileCount(grid) - 1);
        for (int row = qMax(0, fill.bandFirst); row <= last; ++row)
            rows.insert(grid->item(row)->data(posterUrlRole).toString(), row);
    }
    return *fill.rowsByUrl;
}

TileFill& fillOf(QListWidget* grid)
{
    return static_cast<PosterTile*>(grid->item(0))->sharedFill();
}

TileSlots* existingSlotsOf(const QListWidget* grid)
{
    return grid->findChild<TileSlots*>(QString(), Qt::FindDirectChildrenOnly);
}

TileSlots* slotsOf(QListWidget* grid)
{
    TileSlots* slots = existingSlotsOf(grid);
    return slots != nullptr ? slots : new TileSlots(grid);
}

// The values the last filling gave single tiles (posters, requests) go, so that the tiles show
// the next filling's entries as new ones.
void takeBackValues(QListWidget* grid, const TileFill& fill)
{
    const QSignalBlocker blocker(grid->model());
    for (const int row : fill.rowsWithValues) {
        QListWidgetItem* tile = grid->item(row);
        if (tile == nullptr)
            continue;
        for (const int role : { int(Qt::DisplayRole), int(Qt::DecorationRole), posterUrlRole, posterRequestedRole }) {
            if (tile->QListWidgetItem::data(role).isValid())
                tile->QListWidgetItem::setData(role, QVariant());
        }
    }
}

} // namespace

TileSlots::TileSlots(QListWidget* grid)
    : QObject(grid)
    , grid(grid)
{
}

TileSlots::~TileSlots()
{
    qDeleteAll(spareTiles);
}

void TileSlots::startSettling()
{
    changeTileCount();
    grid->reset();
    if (settled())
        steps.stop();
    else
        steps.start(0, this);
}

bool TileSlots::settled() const
{
    return fill == nullptr || grid->count() == fill->entries.size();
}

void TileSlots::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != steps.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    changeTileCount();
    // Keeps the selection, which a reset would drop.
    grid->doItemsLayout();
    if (settled())
        steps.stop();
}

// Tiles go and come at the end, where the model has nothing to shift, and those taken out wait
// to be put back: neither allocating nor freeing a tile, which for a million tiles would cost
// as much again in the allocator.
void TileSlots::changeTileCount()
{
    const int target = int(fill->entries.size());
    int count = grid->count();
    // The view hears of the new count once, after the step, instead of once per tile.
    const QSignalBlocker blocker(grid->model());
    for (int changed = 0; changed < tilesChangedPerStep && count > target; ++changed)
        spareTiles.push_back(static_cast<PosterTile*>(grid->takeItem(--count)));
    for (int changed = 0; changed < tilesChangedPerStep && count < target; ++changed, ++count) {
        PosterTile* tile = nullptr;
        if (spareTiles.empty()) {
            tile = new PosterTile(this, count);
        } else {
            tile = spareTiles.back();
            spareTiles.pop_back();
            tile->setRow(count);
        }
        grid->addItem(tile);
    }
}

PosterTile::PosterTile(TileSlots* slots, qsizetype row)
    : slots(slots)
    , row(row)
{
}

QVariant PosterTile::data(int role) const
{
    const TileFill* fill = slots->fill.get();
    // A tile beyond the filling's entries waits to be taken out.
    if (row >= fill->entries.size())
        return QVariant();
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
    TileFill& fill = *slots->fill;
    if (role == posterUrlRole)
        fill.rowsByUrl.reset();
    if (value.isValid())
        fill.rowsWithValues.insert(int(row));
    if (role == posterRequestedRole && value.toBool())
        fill.rowsRequested.insert(int(row));
    else if (role == posterRequestedRole)
        fill.rowsRequested.remove(int(row));
    QListWidgetItem::setData(role, value);
}

QListWidgetItem* PosterTile::clone() const
{
    return new PosterTile(*this);
}

void fillPosterGrid(QListWidget* grid, const ShownEntries& entries, const QIcon& placeholder)
{
    TileSlots* const slots = slotsOf(grid);
    if (slots->fill != nullptr)
        takeBackValues(grid, *slots->fill);
    slots->fill = std::make_shared<TileFill>(TileFill { entries, placeholder });
    slots->startSettling();
}

int shownTileCount(QListWidget* grid)
{
    const TileSlots* slots = existingSlotsOf(grid);
    if (slots == nullptr || slots->fill == nullptr)
        return 0;
    return qMin(grid->count(), int(slots->fill->entries.size()));
}

bool posterGridSettled(QListWidget* grid)
{
    const TileSlots* slots = existingSlotsOf(grid);
    return slots == nullptr || slots->settled();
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
    TileFill& fill = fillOf(grid);
    if (fill.bandFirst != first || fill.bandLast != last) {
        fill.bandFirst = first;
        fill.bandLast = last;
        fill.rowsByUrl.reset();
    }
    const auto outside = [first, last](const QSet<int>& rows) {
        QList<int> found;
        for (const int row : rows) {
            if (row < first || row > last)
                found.append(row);
        }
        return found;
    };
    for (const int row : outside(fill.rowsWithPoster)) {
        grid->item(row)->setData(Qt::DecorationRole, QVariant());
        fill.rowsWithPoster.remove(row);
    }
    for (const int row : outside(fill.rowsRequested))
        grid->item(row)->setData(posterRequestedRole, QVariant());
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
