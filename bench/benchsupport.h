#pragma once

#include "core/records.h"

#include <QList>

#include <map>

class QTemporaryDir;
class QWidget;

// The suite runs every benchmark once at a small size so that it cannot rot; the full sizes are
// for runs by hand.
bool benchSmokeRun();
long benchSize(long full, long smoke);

// Settings, data and cache of this run go to `home`, so that a run never sees the user's sources;
// without a display the window is drawn offscreen. Call before the application object exists.
void isolateBenchRun(const QTemporaryDir& home);

// Rejects every modal dialog the window opens on its own (without a source it asks for one), so
// that nothing waits for a user.
void dismissDialogsOf(QWidget& window);

// A catalog shaped like the live sections of real providers: country prefixes, brand names,
// quality suffixes, a few names in other scripts, a few hundred categories. The same count gives
// the same entries.
QList<MediaItem> makeProviderCatalog(long count);

// The list `Make(count)` gives, made once per count and kept for the whole run, so that no
// measurement pays for making it.
template <QList<MediaItem> (*Make)(long)> const QList<MediaItem>& madeOnce(long count)
{
    static std::map<long, QList<MediaItem>> lists;
    auto found = lists.find(count);
    if (found == lists.end())
        found = lists.emplace(count, Make(count)).first;
    return found->second;
}

// Takes Google Benchmark's flags from the command line; false when it holds one it does not know.
bool initBenchmarks(int* argc, char** argv);

// Runs the benchmarks the flags chose.
void runBenchmarks();
