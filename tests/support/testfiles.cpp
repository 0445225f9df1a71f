/*
 * Reads and writes whole files, and sets up paths that hold something other than a regular file.
 * placeNonFile and holdsNonFile branch on the same kind names, one creating the object and the
 * other checking that it survived; addNonFileRows feeds those names to data-driven tests.
 */
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace TestFiles {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing alone truncates, so older content is replaced.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

namespace {

const QString endlessDevice = QStringLiteral("/dev/zero");

// Where a link of `path` points, beside it.
QString linkTarget(const QString& path)
{
    return path + QStringLiteral(".target");
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool isFifo(const QString& path)
{
    // lstat does not follow links, so a link to a fifo is not taken for the fifo itself.
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

} // namespace

bool placeNonFile(const QString& path, const QString& kind)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    if (kind == QLatin1String("fifo"))
        return makeFifo(path);
    // For "/tmp/a" the fifo becomes "/tmp/a.target" and "/tmp/a" links to it.
    if (kind == QLatin1String("link to a fifo"))
        return makeFifo(linkTarget(path)) && QFile::link(linkTarget(path), path);
    if (kind == QLatin1String("link to /dev/zero"))
        return QFile::link(endlessDevice, path);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    // The target is never created, which leaves the link dangling.
    if (kind == QLatin1String("link to nothing"))
        return QFile::link(linkTarget(path), path);
    return false;
}

bool holdsNonFile(const QString& path, const QString& kind)
{
    const QFileInfo info(path);
    if (kind == QLatin1String("fifo"))
        return isFifo(path);
    if (kind == QLatin1String("link to a fifo"))
        return info.isSymLink() && isFifo(linkTarget(path));
    // The device is checked too: code that wrote through the link by replacing its target would
    // have left a regular file there.
    if (kind == QLatin1String("link to /dev/zero"))
        return info.isSymLink() && info.symLinkTarget() == endlessDevice && !QFileInfo(endlessDevice).isFile();
    // isDir() follows links, so a link to a folder has to be ruled out separately.
    if (kind == QLatin1String("folder"))
        return info.isDir() && !info.isSymLink();
    // exists() looks at the target, hence false for a dangling link.
    if (kind == QLatin1String("link to nothing"))
        return info.isSymLink() && !info.exists();
    return false;
}

void addNonFileRows(const QStringList& kinds)
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("writable");
    for (const QString& kind : kinds)
        QTest::newRow(qPrintable(kind)) << kind << (kind != QLatin1String("link to /dev/zero"));
}

} // namespace TestFiles
