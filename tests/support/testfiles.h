#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole files in one call, for the fixtures tests write and the results they read back.
namespace TestFiles {

// The file's content, or nothing when it cannot be read.
QByteArray readFile(const QString& path);

// Whether the whole content went into the file.
bool writeFile(const QString& path, const QByteArray& content);

// What can stand where a file is expected, by kind: "fifo", "link to a fifo", "link to /dev/zero"
// (which never ends), "folder" and "link to nothing". Puts one at `path`, its folder made first,
// and what a link points to beside it; whether that worked. Never let code that may write follow
// the link to /dev/zero: as root, a writer that replaces its target would replace the device.
bool placeNonFile(const QString& path, const QString& kind);

// Whether `path` still holds what placeNonFile put there.
bool holdsNonFile(const QString& path, const QString& kind);

// The columns "kind" and "writable" of a data table, and one row per kind. "writable" is false
// only for the link to /dev/zero, which no test may write through.
void addNonFileRows(const QStringList& kinds);

} // namespace TestFiles
