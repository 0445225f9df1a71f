#pragma once

#include <QString>
#include <QTemporaryDir>

// Isolation of a test from the user's own settings and data: QStandardPaths test mode plus a
// private settings folder and application data location for this process. Call first in
// initTestCase() (or use MIROVO_TEST_MAIN, which does it before the application object exists).
namespace TestEnv {

// Points settings, data and cache of this process at a fresh temporary folder (XDG variables and
// QSettings' user path). Call before the application object exists. Idempotent.
void isolate();

// Sets the application name "Mirovo Player" and organization "Mirovo", as the program does.
void applyNames();

// Folder that holds this process's isolated settings and data.
QString root();

// Removes every stored setting and file of the program (for a clean start inside one test).
void wipe();

// Directory where tests keep artifacts (screenshots): build/test-artifacts.
QString artifactsDir();

// Fixture files kept in tests/fixtures (playlists, player-API answers); a missing one ends the test.
QString fixturePath(const QString& relative);
QByteArray readFixture(const QString& relative);

} // namespace TestEnv
