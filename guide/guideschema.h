#pragma once

#include "core/database.h"

#include <QtGlobal>

#include <chrono>

// The guide's tables in the shared database. Programmes belong to a generation: an import writes
// a new one beside the current, makes it current in one small transaction and removes the old
// one afterwards, so that no transaction holds the write lock for long.
bool prepareGuideSchema(Database& database);

// Removes, for about `budget`, rows of generations that are no source's current one (replaced,
// or left by an import that never finished), sparing `spared` (the one being written). True while
// some remain.
bool removeStaleGenerations(Database& database, qint64 spared, std::chrono::milliseconds budget);
