/*
 * Stores a playlist behind a one-line text header and checks that header when reading it back. The
 * header has four fields separated by single spaces, the last being the playlist's byte count, and
 * the playlist follows the line break untouched. read() copies only the header and returns a view
 * of the rest, so the file's bytes must outlive the result.
 */
#include "providers/catalogcacheplaylist.h"

#include <QIODevice>
#include <QList>

#include <algorithm>
#include <charconv>

namespace {

// Raised whenever the form changes: a file of another version is no cache at all.
constexpr QByteArrayView formName("MIROVO-PLAYLIST-CACHE");
constexpr QByteArrayView formVersion("1");

std::optional<qsizetype> lengthOf(QByteArrayView digits)
{
    // Digits alone: from_chars would also take a sign.
    if (digits.isEmpty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    qsizetype length = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, length);
    // The whole field must be used up: "12x" stops early and is refused, as is a number too large
    // for the type.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return length;
}

} // namespace

namespace CatalogCachePlaylist {

bool write(QIODevice& out, const QString& section, QByteArrayView playlist)
{
    // Percent-encoding turns spaces and line breaks in the section into %20 and %0A, so it can
    // neither add a field nor end the line.
    const QByteArray header = formName.toByteArray() + ' ' + formVersion.toByteArray() + ' '
        + section.toUtf8().toPercentEncoding() + ' ' + QByteArray::number(playlist.size()) + '\n';
    return out.write(header) == header.size() && out.write(playlist.data(), playlist.size()) == playlist.size();
}

std::optional<Contents> read(QByteArrayView file)
{
    // The bounded search keeps a large file without an early line break from being scanned
    // through.
    const qsizetype lineEnd = file.first(std::min(file.size(), maxHeaderBytes)).indexOf('\n');
    if (lineEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = file.first(lineEnd).toByteArray().split(' ');
    if (fields.size() != 4 || fields[0] != formName || fields[1] != formVersion)
        return std::nullopt;
    const QByteArrayView playlist = file.sliced(lineEnd + 1);
    // An unreadable length also compares unequal, so a bad field and a truncated playlist both end
    // here.
    if (lengthOf(fields[3]) != playlist.size())
        return std::nullopt;
    return Contents { QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2])), playlist };
}

} // namespace CatalogCachePlaylist
