#pragma once

#include <QString>

class QSettings;

// The settings file written so that a failed write cannot cost the next start its sources. Qt 6.4
// reports a write as done when the disk filled up in the middle of it, and leaves the cut file in
// place; so every write is read back, and the last file that held what was meant is kept beside
// it under the name "<file>.last-good".
namespace SettingsFile {

// Writes the pending changes of `settings` and tells whether the file now holds them all. When it
// does not, the last good copy is put back in its place.
bool commit(QSettings& settings);

// For the start, before the file is read: a file that cannot be read or was cut is replaced by the
// last good copy. Tells whether that happened.
bool restoreIfDamaged(const QString& path);

} // namespace SettingsFile
