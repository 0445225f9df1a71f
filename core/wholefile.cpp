#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// QFileInfo follows links: a link to a regular file is one, a link to nothing is not.
bool holdsOtherThanAFile(const QFileInfo& info)
{
    return (info.exists() || info.isSymLink()) && !info.isFile();
}

} // namespace

bool writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& writeContents)
{
    const QFileInfo target(path);
    if (holdsOtherThanAFile(target))
        return false;
    QDir().mkpath(target.path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A write smaller than the file's buffer only fails at the flush, and commit() in Qt 6.4 would
    // still put the cut file in place: flush first, and keep the old file when that fails.
    if (!writeContents(file) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QByteArray> readFileWhole(const QString& path, qint64 maxBytes)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > maxBytes)
        return std::nullopt;
    QByteArray contents = file.read(size);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return contents;
}
