#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// Writes a file whole or not at all: the contents go to a temporary file that replaces the old
// one only when every byte is on disk, so an interrupted or failed write leaves the previous file
// as it was. `writeContents` reports whether all its writes succeeded. The file's folder is made
// first if missing. Only a regular file is replaced: anything else at `path` (a FIFO, a device, a
// folder, a link to one of them or to nothing) is kept, and the write fails.
bool writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& writeContents);

// The contents of the regular file at `path`, or nothing for anything else: a FIFO, whose opening
// would wait for a writer, a device such as /dev/zero, which never ends, a folder, a missing or
// unreadable file, or a file above `maxBytes`. A link to a regular file counts as one. No more is
// read than the file held when it was opened.
std::optional<QByteArray> readFileWhole(const QString& path, qint64 maxBytes);
