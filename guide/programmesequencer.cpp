/*
 * Turns the programmes of many channels, arriving in any order, into spans that do not overlap
 * within a channel. Each lane holds back one programme until the next shows where it ends. add()
 * cuts the newcomer against what the lane has already written and compares it with the held one:
 * the earlier goes through write() to the output, the later is cut again and held. finish() has to
 * come last, since it releases what the lanes still hold.
 */
#include "guide/programmesequencer.h"

ProgrammeSequencer::ProgrammeSequencer(qsizetype channelCount, qint64 keepFrom, Output output)
    : lanes(channelCount)
    , keepFrom(keepFrom)
    , output(std::move(output))
{
}

bool ProgrammeSequencer::add(
    int channel, qint64 start, std::optional<qint64> stop, const QByteArray& title, const QByteArray& description)
{
    Lane& lane = lanes[channel];
    Programme next { start, stop && *stop > start ? stop : std::nullopt, title, description };
    if (!clip(next, lane.writtenEnd))
        return true;
    if (!lane.pending) {
        lane.pending = std::move(next);
        return true;
    }
    Programme& pending = *lane.pending;
    if (next.start == pending.start)
        return true; // the same slot twice: the first stays
    if (next.start > pending.start) {
        // Held from 100 without a stop, with a next start of 160, it is written as 100 to 160.
        if (!pending.stop)
            pending.stop = next.start;
        const Programme done = std::exchange(*lane.pending, std::move(next));
        if (!write(channel, lane, done))
            return false;
        if (!clip(*lane.pending, lane.writtenEnd))
            lane.pending.reset();
        return true;
    }
    // Listed out of order: the new one starts first, so it stays whole.
    if (!next.stop)
        next.stop = pending.start;
    if (!write(channel, lane, next))
        return false;
    // With 100 to 200 held and 50 to 120 arriving late, the new one is written whole and the held
    // one becomes 120 to 200.
    if (!clip(pending, lane.writtenEnd))
        lane.pending.reset();
    return true;
}

bool ProgrammeSequencer::finish()
{
    for (int channel = 0; channel < lanes.size(); ++channel) {
        Lane& lane = lanes[channel];
        if (lane.pending && lane.pending->stop && !write(channel, lane, *lane.pending))
            return false;
        lane.pending.reset();
    }
    return true;
}

bool ProgrammeSequencer::write(int channel, Lane& lane, const Programme& programme)
{
    // Moves on even for a programme too old to be output, so that later ones are still cut against
    // it.
    lane.writtenEnd = *programme.stop;
    if (*programme.stop <= keepFrom)
        return true;
    return output(channel, programme.start, *programme.stop, programme.title, programme.description);
}

bool ProgrammeSequencer::clip(Programme& programme, qint64 writtenEnd)
{
    if (programme.start >= writtenEnd)
        return true;
    if (programme.stop && *programme.stop <= writtenEnd)
        return false;
    programme.start = writtenEnd;
    return true;
}
