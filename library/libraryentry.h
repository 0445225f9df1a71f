#pragma once

#include "core/records.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>

// Sections of a source as the library names them: an account's three, a playlist's channels, and
// the episodes of an account's shows.
namespace LibrarySection {
inline const QString live = QStringLiteral("live");
inline const QString movie = QStringLiteral("movie");
inline const QString series = QStringLiteral("series");
inline const QString channels = QStringLiteral("channels");
inline const QString episode = QStringLiteral("episode");
} // namespace LibrarySection

// How the library knows an entry across refreshes. A provider's id for account entries; for
// playlist entries the tvg-id when there is one, otherwise the name and group, with the address
// without its query (where the tokens live) as a second key.
struct LibraryKey {
    QString key;
    QString altKey;
};

LibraryKey libraryKeyOf(const MediaItem& item, bool account);

// A key as the pieces it is joined from, views into the entry: what a pass over a whole section
// compares without making a string per entry.
struct KeyPieces {
    std::array<QStringView, 4> pieces;
    int count = 0;
    QString joined() const;
};
KeyPieces primaryKeyPiecesOf(const MediaItem& item, bool account);
KeyPieces secondKeyPiecesOf(const MediaItem& item, bool account);

// One remembered entry of one source's section, with enough of the entry to show it while a
// refresh no longer finds it.
struct LibraryEntry {
    QString source;
    QString section;
    QString key;
    QString altKey;
    QString name;
    MediaType type = MediaType::Live;
    QString categoryId;
    QString iconUrl;
    QString containerExtension;
    // Episodes: the key of their show.
    QString seriesKey;
    // 0: not a favourite; otherwise the place among the section's favourites, lower first.
    qint64 favouriteRank = 0;
    // Milliseconds since the epoch of the last start; 0: never played.
    qint64 lastPlayedMs = 0;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool finished = false;

    // Whether anything is left worth keeping.
    bool holdsAnything() const { return favouriteRank > 0 || lastPlayedMs > 0 || positionMs > 0 || finished; }
};

// An entry of `section` of `source` made from a catalog entry, remembering nothing yet.
LibraryEntry libraryEntryOf(const MediaItem& item, const QString& source, const QString& section, bool account);

// The catalog entry an unavailable library entry stands for (without a stream address).
MediaItem mediaItemOf(const LibraryEntry& entry);

// Positions between these bounds are offered to resume; past the end share a film counts as seen.
constexpr qint64 resumeFromMs = 60000;
constexpr double finishedShare = 0.95;

bool isFinishedAt(qint64 positionMs, qint64 durationMs);
bool isResumable(const LibraryEntry& entry);
