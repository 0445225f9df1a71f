#include "player/stallwatchdog.h"

void StallWatchdog::streamStarted()
{
    resetStallTracking();
    openingTicks = 0;
}

void StallWatchdog::streamStopped()
{
    resetStallTracking();
    openingTicks = -1;
}

void StallWatchdog::resetStallTracking()
{
    lastTimeMs = -1;
    stallTicks = 0;
    progressSeen = false;
}

void StallWatchdog::setLimitsForTesting(int stallTicks, int openingTicks)
{
    stallLimit = stallTicks;
    openingLimit = openingTicks;
}

StallWatchdog::Verdict StallWatchdog::tick(Phase phase, qint64 timeMs)
{
    if (phase != Phase::Playing) {
        resetStallTracking();
        return checkOpening(phase);
    }
    openingTicks = -1;
    return checkProgress(timeMs);
}

StallWatchdog::Verdict StallWatchdog::checkOpening(Phase phase)
{
    if (openingTicks < 0)
        return Verdict::Nothing;
    // A pause holds the count: the user chose to wait. An end or an error is reported by the
    // engine itself and must not be reported a second time.
    if (phase == Phase::Finished) {
        openingTicks = -1;
        return Verdict::Nothing;
    }
    if (phase == Phase::Paused)
        return Verdict::Nothing;
    if (++openingTicks < openingLimit)
        return Verdict::Nothing;
    openingTicks = -1;
    return Verdict::NeverStarted;
}

StallWatchdog::Verdict StallWatchdog::checkProgress(qint64 timeMs)
{
    if (timeMs != lastTimeMs) {
        // A time that went backwards (a seek back) restarts the count but is no progress.
        const bool advanced = lastTimeMs >= 0 && timeMs > lastTimeMs;
        lastTimeMs = timeMs;
        stallTicks = 0;
        if (!advanced)
            return Verdict::Nothing;
        progressSeen = true;
        return Verdict::Progressing;
    }
    if (!progressSeen || ++stallTicks < stallLimit)
        return Verdict::Nothing;
    resetStallTracking();
    return Verdict::Stalled;
}
