/*
 * Works out reconnect delays by a capped shift and player times by integer division, keeping no
 * state between calls.
 */
#include "ui/playbackpolicy.h"

namespace {

constexpr int firstReconnectDelayMs = 1000;
constexpr int maxReconnectDelayMs = 15000;
// From this attempt on the doubling is past the cap anyway; stopping here keeps the shift small.
constexpr int firstCappedAttempt = 21;

constexpr qint64 msPerSecond = 1000;
constexpr qint64 msPerMinute = 60 * msPerSecond;
constexpr qint64 msPerHour = 60 * msPerMinute;

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

int reconnectDelayMs(int attempt)
{
    // The largest shift left below is 19, and 1000 << 19 still fits an int.
    if (attempt >= firstCappedAttempt)
        return maxReconnectDelayMs;
    // Attempt 3 doubles twice to 4000 ms; attempt 5 would give 16000 and is cut to 15000. Attempts
    // below 1 count as the first.
    const int doublings = qMax(attempt, 1) - 1;
    return qMin(firstReconnectDelayMs << doublings, maxReconnectDelayMs);
}

QString formatMs(qint64 ms)
{
    ms = qMax<qint64>(ms, 0);
    const qint64 hours = ms / msPerHour;
    const qint64 minutes = (ms / msPerMinute) % 60;
    const qint64 seconds = (ms / msPerSecond) % 60;
    // 3725000 ms splits into 1, 2 and 5 and reads 1:02:05; parts of a second are dropped.
    if (ms < msPerHour)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    return QString::number(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}
