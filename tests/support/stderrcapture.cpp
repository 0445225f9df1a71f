/*
 * Points the standard error descriptor at a temporary file and keeps a duplicate of the real one
 * in `saved`. text() reads the file by name, and restore() switches back and replays it.
 */
#include "stderrcapture.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    if (!file.open())
        qFatal("no temporary file for the standard error stream");
    // Text buffered earlier must reach the real stream before the switch.
    std::fflush(stderr);
    saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    restore();
}

QString StderrCapture::text()
{
    std::fflush(stderr);
    QFile reader(file.fileName());
    return reader.open(QIODevice::ReadOnly) ? QString::fromUtf8(reader.readAll()) : QString();
}

QStringList StderrCapture::linesStartingWith(const QString& tag)
{
    QStringList matching;
    const QStringList all = text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : all) {
        if (line.startsWith(tag))
            matching << line;
    }
    return matching;
}

void StderrCapture::restore()
{
    // Makes the destructor harmless after an early restore().
    if (saved < 0)
        return;
    // Read before switching back, because text() flushes what still belongs in the file.
    const QByteArray captured = text().toUtf8();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    saved = -1;
    std::fwrite(captured.constData(), 1, size_t(captured.size()), stderr);
    std::fflush(stderr);
}
