#include "sources/settingsfile.h"

#include "core/wholefile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <optional>

namespace {

QString lastGoodPath(const QString& path)
{
    return path + QStringLiteral(".last-good");
}

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    return writeFileWhole(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

// What a file's bytes hold, read from a copy under a name of its own: a settings object of the file
// itself would answer from Qt's cache of what it believes it wrote.
class SettingsCopy {
public:
    explicit SettingsCopy(const QByteArray& bytes)
    {
        if (file.open() && file.write(bytes) == bytes.size() && file.flush())
            settings.emplace(file.fileName(), QSettings::IniFormat);
    }

    QSettings* get() { return settings ? &*settings : nullptr; }

private:
    QTemporaryFile file;
    std::optional<QSettings> settings;
};

bool holdsAllOf(QSettings& meant, const QByteArray& bytes)
{
    SettingsCopy copy(bytes);
    QSettings* onDisk = copy.get();
    if (onDisk == nullptr || onDisk->status() != QSettings::NoError)
        return false;
    const QStringList keys = meant.allKeys();
    if (onDisk->allKeys().size() != keys.size())
        return false;
    // The file holds text; what was written may be a number.
    for (const QString& key : keys) {
        if (!onDisk->contains(key) || onDisk->value(key).toString() != meant.value(key).toString())
            return false;
    }
    return true;
}

// Every line of the file ends with a line break, and the array's size is the last key of its
// section: a file cut anywhere lacks one or the other.
bool looksCut(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !bytes.endsWith('\n'))
        return true;
    SettingsCopy copy(bytes);
    QSettings* settings = copy.get();
    if (settings == nullptr || settings->status() != QSettings::NoError)
        return true;
    settings->beginGroup(QStringLiteral("sources"));
    const bool entriesWithoutSize = !settings->childGroups().isEmpty() && !settings->contains(QStringLiteral("size"));
    settings->endGroup();
    return entriesWithoutSize;
}

} // namespace

namespace SettingsFile {

bool commit(QSettings& settings)
{
    settings.sync();
    const QString path = settings.fileName();
    const std::optional<QByteArray> bytes = readWhole(path);
    if (bytes && holdsAllOf(settings, *bytes)) {
        writeBytes(lastGoodPath(path), *bytes);
        return true;
    }
    if (const std::optional<QByteArray> good = readWhole(lastGoodPath(path)))
        writeBytes(path, *good);
    return false;
}

bool restoreIfDamaged(const QString& path)
{
    const std::optional<QByteArray> good = readWhole(lastGoodPath(path));
    // A file that is gone was removed on purpose; one that another program wrote whole is kept.
    if (!good || !QFile::exists(path))
        return false;
    const std::optional<QByteArray> bytes = readWhole(path);
    if (bytes && (*bytes == *good || !looksCut(*bytes)))
        return false;
    return writeBytes(path, *good);
}

} // namespace SettingsFile
