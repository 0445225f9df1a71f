#pragma once

#include <cstdlib>

// The suite runs every benchmark once at a small size so that it cannot rot; the full sizes are
// for runs by hand.
inline bool benchSmokeRun()
{
    return std::getenv("MIROVO_BENCH_SMOKE") != nullptr;
}

inline long benchSize(long full, long smoke)
{
    return benchSmokeRun() ? smoke : full;
}
