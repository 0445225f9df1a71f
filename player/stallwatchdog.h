#pragma once

#include <QtGlobal>

// The decisions of the player's 500 ms watchdog, kept free of libVLC and timers so that they can
// be fed with readings of the engine. One instance follows one stream at a time.
class StallWatchdog {
public:
    // What the engine reports at a tick, in the terms the watchdog cares about.
    enum class Phase {
        Starting, // handed a stream, not yet playing (opening, buffering)
        Playing,
        Paused,
        Finished, // stopped, ended or failed: nothing more will come from this stream
    };

    enum class Verdict {
        Nothing,
        Progressing, // the time advanced since the previous tick
        Stalled, // playing, but the time stood still for stallLimitTicks after having moved
        NeverStarted, // still not playing openingLimitTicks after the stream was started
    };

    static constexpr int tickIntervalMs = 500;
    // 30 ticks of 500 ms: 15 seconds, for a frozen time and for a stream that never opens.
    static constexpr int stallLimitTicks = 30;
    static constexpr int openingLimitTicks = 30;
    static constexpr int limitSeconds = stallLimitTicks * tickIntervalMs / 1000;

    // A new stream was handed to the engine: forget the old one and wait for this one to play.
    void streamStarted();
    // Playback was stopped on request: nothing is watched until the next stream.
    void streamStopped();
    void resetStallTracking();

    Verdict tick(Phase phase, qint64 timeMs);

    // Lets tests see both reports without sitting out 15 seconds each; the program never calls it.
    void setLimitsForTesting(int stallTicks, int openingTicks);

private:
    Verdict checkOpening(Phase phase);
    Verdict checkProgress(qint64 timeMs);

    int stallLimit = stallLimitTicks;
    int openingLimit = openingLimitTicks;
    qint64 lastTimeMs = -1;
    int stallTicks = 0;
    bool progressSeen = false;
    // Counts ticks from the start of a stream until the engine first plays; -1 when not waiting.
    int openingTicks = -1;
};
