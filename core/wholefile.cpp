#include "core/wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool writeFileWhole(const QString& path, const std::function<bool(QIODevice&)>& writeContents)
{
    QDir().mkpath(QFileInfo(path).path());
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
