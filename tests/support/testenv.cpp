/*
 * Gives the process one temporary root folder and points the XDG variables, HOME and QSettings
 * into it. root() and the folders below it call isolate() on demand, so the first use sets
 * everything up. wipe() empties that storage again, and the fixture functions read from a folder
 * fixed at build time.
 */
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

std::unique_ptr<QTemporaryDir>& rootDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

QString subDir(const QString& name)
{
    const QString path = TestEnv::root() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

} // namespace

namespace TestEnv {

void isolate()
{
    // Also ends the recursion: subDir() calls root(), which calls isolate() again, so the folder
    // must be set before the first subDir() below.
    if (rootDir())
        return;
    rootDir() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/mirovo-test-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", subDir(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", subDir(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", subDir(QStringLiteral("cache")).toUtf8());
    qputenv("HOME", subDir(QStringLiteral("home")).toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, subDir(QStringLiteral("config")));
}

void applyNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Mirovo Player"));
    QCoreApplication::setOrganizationName(QStringLiteral("Mirovo"));
}

QString root()
{
    isolate();
    return rootDir()->path();
}

void wipe()
{
    {
        QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
        settings.clear();
        // Writes the emptied settings out now, so that a later reader of the file finds no old
        // values.
        settings.sync();
        // The copy the program keeps of its last whole settings file, which a start would restore.
        QFile::remove(settings.fileName() + QStringLiteral(".last-good"));
    }
    // This location contains the organization and application names, so applyNames() must have run
    // for it to be the program's folder.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

QString artifactsDir()
{
    const QString path = QStringLiteral(MIROVO_TEST_ARTIFACTS_DIR);
    QDir().mkpath(path);
    return path;
}

QString fixturePath(const QString& relative)
{
    return QStringLiteral(MIROVO_FIXTURES_DIR) + QLatin1Char('/') + relative;
}

QByteArray readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return file.readAll();
}

} // namespace TestEnv
