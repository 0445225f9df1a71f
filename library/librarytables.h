#pragma once

#include "library/libraryentry.h"

#include <QList>

class Database;

// The library's own tables in the shared database file, behind prepared statements.
namespace LibraryTables {

// Creates or upgrades the tables (component "library" of the schema versions).
bool prepare(Database& database);
bool load(Database& database, QList<LibraryEntry>& entries);

// What a change does to the tables; applied in order, inside one transaction of the caller.
struct Change {
    enum class Kind { Store, Remove, RenameSource, RemoveSource };
    Kind kind = Kind::Store;
    LibraryEntry entry; // Store: the whole row; Remove: its source, section and key
    QString oldSource; // RenameSource
    QString newSource; // RenameSource; RemoveSource: the source
};

bool apply(Database& database, const QList<Change>& changes);

} // namespace LibraryTables
