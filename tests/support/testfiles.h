#pragma once

#include <QByteArray>
#include <QString>

// Whole files in one call, for the fixtures tests write and the results they read back.
namespace TestFiles {

// The file's content, or nothing when it cannot be read.
QByteArray readFile(const QString& path);

// Whether the whole content went into the file.
bool writeFile(const QString& path, const QByteArray& content);

} // namespace TestFiles
