#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QIODevice;

// The cache file of a playlist source: one line naming the form, its version, the section and the
// playlist's length, then the playlist's bytes as they came. The parser reads them again faster
// than any other form of the catalog could be read, and it gives the records a load from the
// network gives.
namespace CatalogCachePlaylist {

struct Contents {
    QString section;
    QByteArrayView playlist; // within the file's text
};

// The longest first line read; any other file reads as no playlist.
constexpr qsizetype maxHeaderBytes = 1024;

bool write(QIODevice& out, const QString& section, QByteArrayView playlist);
// Nothing for a file of another form or version, or one whose length is not the stated one.
std::optional<Contents> read(QByteArrayView file);

} // namespace CatalogCachePlaylist
