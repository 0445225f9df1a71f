#pragma once

#include <QByteArray>
#include <QtGlobal>

// Hostile playlists made from a seed: odd quoting and letter case, entries without their URL or
// their #EXTINF line, header options in every form, line ends of every kind, bytes that are no
// UTF-8, NUL bytes, byte order marks and, now and then, one huge entry. The generator is the
// file's own, so that a seed gives the same bytes on every platform and Qt version.
namespace M3uPlaylistMaker {

QByteArray hostilePlaylist(quint64 seed);

} // namespace M3uPlaylistMaker
