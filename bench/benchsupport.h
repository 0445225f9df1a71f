#pragma once

class QTemporaryDir;

// The suite runs every benchmark once at a small size so that it cannot rot; the full sizes are
// for runs by hand.
bool benchSmokeRun();
long benchSize(long full, long smoke);

// Settings, data and cache of this run go to `home`, so that a run never sees the user's sources;
// without a display the window is drawn offscreen. Call before the application object exists.
void isolateBenchRun(const QTemporaryDir& home);

// Takes Google Benchmark's flags from the command line; false when it holds one it does not know.
bool initBenchmarks(int* argc, char** argv);

// Runs the benchmarks the flags chose.
void runBenchmarks();
