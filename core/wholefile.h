#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes a file whole or not at all: the contents go to a temporary file that replaces the old
// one only when every byte is on disk, so an interrupted or failed write leaves the previous file
// as it was. `writeContents` reports whether all its writes succeeded. The file's folder is made
// first if missing.
bool writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& writeContents);
