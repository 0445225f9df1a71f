#pragma once

#include "core/database.h"

#include <QtGlobal>

#include <chrono>

// The guide's tables in the shared database. Programmes belong to a generation: an import writes
// a new one beside the current, makes it current in one small transaction and removes the old
// one afterwards, so that no transaction holds the write lock for long.
bool prepareGuideSchema(Database& database);

// A programme's key: its channel's row in the upper half, its start in the lower, so that one
// tree holds the programmes in channel and time order (and no index is kept beside it). Starts
// outside the range (before 1970, after 2105) are no television guide's.
constexpr qint64 programmeStartLimit = 0xffffffff;
constexpr bool fitsProgrammeSlot(qint64 start)
{
    return start >= 0 && start <= programmeStartLimit;
}
constexpr qint64 programmeSlot(qint64 channelRow, qint64 start)
{
    return (channelRow << 32) | start;
}

// Removes, for about `budget`, rows of generations that are no source's current one (replaced,
// or left by an import that never finished), sparing `spared` (the one being written). True while
// some remain.
bool removeStaleGenerations(Database& database, qint64 spared, std::chrono::milliseconds budget);
