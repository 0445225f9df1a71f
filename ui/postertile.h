#pragma once

#include "core/records.h"
#include "core/streamheaders.h"

#include <QHash>
#include <QIcon>
#include <QListWidgetItem>
#include <QSet>

#include <memory>
#include <optional>

class QListWidget;

inline constexpr int posterUrlRole = Qt::UserRole + 1;
inline constexpr int posterRequestedRole = Qt::UserRole + 2;

// What the tiles of one filling of a grid share: the shown list they were built from, the
// placeholder, from the first poster that arrives for them on, the rows of every poster URL, the
// rows whose tile shows its poster now, and the posters that failed (tried again after a refill).
struct TileFill {
    QList<MediaItem> entries;
    QIcon placeholder;
    std::optional<QMultiHash<QString, int>> rowsByUrl;
    QSet<int> rowsWithPoster;
    QSet<QString> failedUrls;
};

// A tile answers its name, placeholder, alignment and poster URL from its filling until something
// is set in their place. A grid of 100,000 tiles is refilled on every keystroke of its search:
// this way a new tile touches none of its entry's strings and carries no list of values of its own.
class PosterTile : public QListWidgetItem {
public:
    PosterTile(std::shared_ptr<TileFill> fill, qsizetype row);

    QVariant data(int role) const override;
    void setData(int role, const QVariant& value) override;
    QListWidgetItem* clone() const override;

    TileFill& sharedFill() const { return *fill; }

private:
    std::shared_ptr<TileFill> fill;
    qsizetype row;
};

// Fills `grid` with one tile per entry, in list order.
void fillPosterGrid(QListWidget* grid, const QList<MediaItem>& entries, const QIcon& placeholder);

// Gives every tile of `grid` whose poster URL is `url` the icon; `grid` is filled by fillPosterGrid.
void showPosterOnTiles(QListWidget* grid, const QString& url, const QIcon& icon);
void showPosterOnTile(QListWidget* grid, int row, const QIcon& icon);

// Tiles outside rows [first, last] give their posters back and show the placeholder again, to ask
// for their poster anew when they come back: only the tiles near the view hold posters.
void releasePostersOutside(QListWidget* grid, int first, int last);

// Tiles whose poster is `url` and not shown may ask for it again.
void forgetPosterRequests(QListWidget* grid, const QString& url);

bool showsPoster(QListWidget* grid, int row);
bool posterFailed(QListWidget* grid, const QString& url);
void notePosterFailed(QListWidget* grid, const QString& url);

// The headers that an entry whose tile shows `url` asks its requests to carry; none when no tile
// of `grid` shows it.
StreamHeaders posterEntryHeaders(QListWidget* grid, const QString& url);
