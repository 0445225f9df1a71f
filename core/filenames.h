#pragma once

#include <QString>

// The stem of the file that stands for `name` (a source's cache file, its playlist copy): ASCII
// letters, digits, '_' and '-' as they are, every other character as one '_'. When that changed
// the name, a '.' and the first 8 hex digits of the SHA-256 of its UTF-8 follow, so that names
// which clean alike ("Кино", "Дети") keep files of their own. A cleaned name holds no '.', so it
// never meets such a stem, and names that were clean already keep the files they always had.
QString fileStemFor(const QString& name);
