#pragma once

#include "library/libraryentry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The library as a JSON file the user moves to another machine.
namespace LibraryJson {

// The largest file an import reads.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

QByteArray write(const QList<LibraryEntry>& entries);

struct Reading {
    QList<LibraryEntry> entries;
    // Empty when the whole file was understood; otherwise why it was refused, for the user.
    QString refusal;
};

// Reads the whole file or nothing: one unknown key or wrong value refuses all of it.
Reading read(const QByteArray& json);

} // namespace LibraryJson
