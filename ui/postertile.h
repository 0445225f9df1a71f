#pragma once

#include "core/records.h"
#include "core/streamheaders.h"
#include "ui/shownentries.h"

#include <QBasicTimer>
#include <QHash>
#include <QIcon>
#include <QListWidgetItem>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class PosterTile;
class QListWidget;

inline constexpr int posterUrlRole = Qt::UserRole + 1;
inline constexpr int posterRequestedRole = Qt::UserRole + 2;

// What the tiles of one filling of a grid share: the shown list they were built from, the
// placeholder, the rows near the view (those that show posters) and of them the rows of every
// poster URL, the rows whose tile shows its poster now, and the posters that failed (tried again
// after a refill).
struct TileFill {
    ShownEntries entries;
    QIcon placeholder;
    int bandFirst = 0;
    int bandLast = -1;
    std::optional<QMultiHash<QString, int>> rowsByUrl {};
    QSet<int> rowsWithPoster {};
    QSet<int> rowsRequested {};
    QSet<QString> failedUrls {};
    // Rows whose tile was given a value of its own, taken back at the next filling.
    QSet<int> rowsWithValues {};
};

// What the tiles of one grid share across its fillings: the filling shown now, and the tiles taken
// out of the grid, to be put back before any new one is made. A child of the grid, so that a tile
// needs only a plain pointer to it.
//
// Adding or taking out a tile costs about a tenth of a microsecond whatever is done, which for the
// hundreds of thousands a keystroke may change is several frames: the tile count moves towards the
// filling's a bounded step at a time, the first step at once and the others between events. Until
// it arrives, tiles beyond the filling's entries answer nothing and show as empty space.
class TileSlots : public QObject {
    Q_OBJECT

public:
    explicit TileSlots(QListWidget* grid);
    ~TileSlots() override;

    std::shared_ptr<TileFill> fill;

    // One step nearer to a tile per entry of the filling, the rest later; the view hears of it.
    void startSettling();
    bool settled() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void changeTileCount();

    QListWidget* grid;
    std::vector<PosterTile*> spareTiles;
    QBasicTimer steps;
};

// A tile answers its name, placeholder, alignment and poster URL from the grid's filling until
// something is set in their place. A grid of a million tiles is refilled on every keystroke of its
// search: this way the tiles stay where they are, a filling touches none of their entries' strings,
// and only the tiles it adds or removes cost anything.
class PosterTile : public QListWidgetItem {
public:
    PosterTile(TileSlots* slots, qsizetype row);

    QVariant data(int role) const override;
    void setData(int role, const QVariant& value) override;
    QListWidgetItem* clone() const override;

    TileFill& sharedFill() const { return *slots->fill; }
    void setRow(qsizetype shownRow) { row = shownRow; }

private:
    TileSlots* slots;
    qsizetype row;
};

// Fills `grid` with one tile per entry, in list order, keeping the tiles it has. A large change of
// the tile count completes between events (see TileSlots).
void fillPosterGrid(QListWidget* grid, const ShownEntries& entries, const QIcon& placeholder);

// The tiles that show an entry of the filling: the first ones of the grid, all once it is settled.
int shownTileCount(QListWidget* grid);
bool posterGridSettled(QListWidget* grid);

// Gives every tile of `grid` whose poster URL is `url` the icon; `grid` is filled by fillPosterGrid.
void showPosterOnTiles(QListWidget* grid, const QString& url, const QIcon& icon);
void showPosterOnTile(QListWidget* grid, int row, const QIcon& icon);

// Tiles outside rows [first, last] give their posters back and show the placeholder again, to ask
// for their poster anew when they come back: only the tiles near the view hold posters, and only
// their requests are kept.
void releasePostersOutside(QListWidget* grid, int first, int last);

// Tiles whose poster is `url` and not shown may ask for it again.
void forgetPosterRequests(QListWidget* grid, const QString& url);

bool showsPoster(QListWidget* grid, int row);
bool posterFailed(QListWidget* grid, const QString& url);
void notePosterFailed(QListWidget* grid, const QString& url);

// The headers that an entry whose tile shows `url` asks its requests to carry; none when no tile
// of `grid` shows it.
StreamHeaders posterEntryHeaders(QListWidget* grid, const QString& url);
