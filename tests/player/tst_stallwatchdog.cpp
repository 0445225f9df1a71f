/*
 * Runs scripts of ticks against StallWatchdog and checks the verdict of each single tick. The
 * small functions at the top build the steps, addDecisionRows() joins them into scripts written in
 * terms of the two limits, and decisions() plays one script on a fresh watchdog. The order of the
 * steps matters, since a verdict depends on the ticks before it. No real time passes: a script
 * hands in the playing time itself.
 */
#include "player/stallwatchdog.h"

#include "support/testmain.h"

#include <QList>
#include <QTest>

namespace {

using Phase = StallWatchdog::Phase;
using Verdict = StallWatchdog::Verdict;

// One line of a script: `count` ticks that must all give `expected`, the time moving by `stepMs`
// from one to the next; or one of the two calls that begin and end a stream.
struct Step {
    enum class Kind { Ticks, StreamStarted, StreamStopped };
    Kind kind = Kind::Ticks;
    int count = 1;
    Phase phase = Phase::Playing;
    qint64 timeMs = 0;
    Verdict expected = Verdict::Nothing;
    qint64 stepMs = 0;
};
using Script = QList<Step>;

// The step is 0, so the time stands still for all `count` ticks, which is how a script writes a
// frozen stream.
Step ticks(int count, Phase phase, qint64 timeMs = 0, Verdict expected = Verdict::Nothing)
{
    return { Step::Kind::Ticks, count, phase, timeMs, expected, 0 };
}

Step tick(Phase phase, qint64 timeMs, Verdict expected = Verdict::Nothing)
{
    return ticks(1, phase, timeMs, expected);
}

// Only the kind counts here; decisions() goes on to the next step before it looks at the other
// fields.
Step started()
{
    return { Step::Kind::StreamStarted, 0, Phase::Starting, 0, Verdict::Nothing, 0 };
}

Step stopped()
{
    return { Step::Kind::StreamStopped, 0, Phase::Starting, 0, Verdict::Nothing, 0 };
}

// Playing at normal speed from `fromMs` on for `count` ticks: every tick is progress.
Step advancing(int count, qint64 fromMs)
{
    // The scripts rely on an interval of 500 ms: advancing(3, 500) gives 500, 1000, 1500, and the
    // still ticks after it are written with 1500.
    return { Step::Kind::Ticks, count, Phase::Playing, fromMs, Verdict::Progressing, StallWatchdog::tickIntervalMs };
}

const char* verdictName(Verdict verdict)
{
    // Without a default case the compiler can warn when a new verdict has no name here.
    switch (verdict) {
    case Verdict::Nothing:
        return "Nothing";
    case Verdict::Progressing:
        return "Progressing";
    case Verdict::Stalled:
        return "Stalled";
    case Verdict::NeverStarted:
        return "NeverStarted";
    }
    return "?";
}

} // namespace

// Lets a whole script be one column of the test data.
Q_DECLARE_METATYPE(Script)

class TestStallWatchdog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decisions_data();
    void decisions();

private:
    static void addDecisionRows(const char* limits, int limit, int opening);
};

// Every script runs with the real limits and with short ones, such as the player's tests set.
void TestStallWatchdog::decisions_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("opening");
    QTest::addColumn<Script>("script");
    addDecisionRows("real limits", StallWatchdog::stallLimitTicks, StallWatchdog::openingLimitTicks);
    // With 4 and 3, terms such as limit - 2 and opening / 2 still come to at least 1, so no step
    // of a script vanishes. Smaller limits could empty some.
    addDecisionRows("short limits", 4, 3);
}

void TestStallWatchdog::addDecisionRows(const char* limits, int limit, int opening)
{
    // Fills the first two columns and returns the row, so that each call below just adds its
    // script.
    const auto row = [limits, limit, opening](const char* name) -> QTestData& {
        return QTest::addRow("%s: %s", limits, name) << limit << opening;
    };
    // The first tick has no earlier time to compare with, so it gives Nothing.
    row("steady playback: progress from the second tick on")
        << Script { started(), tick(Phase::Playing, 0), advancing(50, 500) };
    // After the pause come `limit` ticks at 2000 in all, and none reports: the first one is a new
    // reading and not a still tick.
    row("paused for ever never stalls") << Script { started(), tick(Phase::Playing, 0), advancing(4, 500),
        ticks(500, Phase::Paused, 2000), tick(Phase::Playing, 2000), ticks(limit - 1, Phase::Playing, 2000) };
    row("opens but never advances: no progress seen, nothing counted")
        << Script { started(), ticks(500, Phase::Playing, 0) };
    // With a limit of 4, three still ticks pass in silence and the fourth reports.
    row("freezes after moving: one report on the last still tick of the limit, then silence")
        << Script { started(), tick(Phase::Playing, 0), advancing(3, 500), ticks(limit - 1, Phase::Playing, 1500),
               tick(Phase::Playing, 1500, Verdict::Stalled), ticks(500, Phase::Playing, 1500) };
    // The move from 500 to 1000 gives Nothing, as the report dropped the old reading. From 1000 to
    // 1500 is progress again.
    row("after a report it needs a new reading and an advance to count again")
        << Script { started(), tick(Phase::Playing, 0), advancing(1, 500), ticks(limit - 1, Phase::Playing, 500),
               tick(Phase::Playing, 500, Verdict::Stalled), tick(Phase::Playing, 1000),
               tick(Phase::Playing, 1500, Verdict::Progressing), ticks(limit - 1, Phase::Playing, 1500),
               tick(Phase::Playing, 1500, Verdict::Stalled) };
    // With a limit of 4: two still ticks, an advance, then four more until the report. A count
    // that went on would report after two.
    row("a change of the time restarts the count") << Script { started(), tick(Phase::Playing, 0), advancing(1, 500),
        ticks(limit - 2, Phase::Playing, 500), tick(Phase::Playing, 1000, Verdict::Progressing),
        ticks(limit - 1, Phase::Playing, 1000), tick(Phase::Playing, 1000, Verdict::Stalled) };
    // The jump from 2000 to 300 is itself not counted as still; the full limit runs from there.
    row("a seek back is no progress but keeps counting stalls")
        << Script { started(), tick(Phase::Playing, 0), advancing(4, 500), tick(Phase::Playing, 300),
               ticks(limit - 1, Phase::Playing, 300), tick(Phase::Playing, 300, Verdict::Stalled) };
    // One tick short of a report, a single Starting tick clears everything. The time does not move
    // afterwards, so no count begins.
    row("a tick without playing forgets the progress")
        << Script { started(), tick(Phase::Playing, 0), advancing(2, 500), ticks(limit - 1, Phase::Playing, 1000),
               tick(Phase::Starting, 0), ticks(500, Phase::Playing, 1000) };

    row("never reaches playing: one report at the end of the opening limit")
        << Script { started(), ticks(opening - 1, Phase::Starting), tick(Phase::Starting, 0, Verdict::NeverStarted),
               ticks(500, Phase::Starting) };
    row("plays just in time: no opening report") << Script { started(), ticks(opening - 1, Phase::Starting),
        tick(Phase::Playing, 0), ticks(500, Phase::Starting) };
    // With an opening limit of 3: one tick, the pause, one more tick, and the third reports. The
    // 500 paused ticks add nothing.
    row("a pause while opening holds the count")
        << Script { started(), ticks(opening / 2, Phase::Starting), ticks(500, Phase::Paused),
               ticks(opening - opening / 2 - 1, Phase::Starting), tick(Phase::Starting, 0, Verdict::NeverStarted) };
    row("an engine error ends the wait: it is reported by the engine") << Script { started(),
        ticks(opening - 1, Phase::Starting), tick(Phase::Finished, 0), ticks(500, Phase::Starting) };
    // Playing ticks are silent here too, because the time stands still and no progress was seen.
    row("a stop ends the wait") << Script { started(), ticks(opening - 1, Phase::Starting), stopped(),
        ticks(500, Phase::Starting), ticks(500, Phase::Playing) };
    // With 3: two ticks, a new start, then again two in silence and the third reports.
    row("a new stream starts a new wait") << Script { started(), ticks(opening - 1, Phase::Starting), started(),
        ticks(opening - 1, Phase::Starting), tick(Phase::Starting, 0, Verdict::NeverStarted) };
    row("nothing handed to the engine: nothing to wait for") << Script { ticks(500, Phase::Starting) };
}

void TestStallWatchdog::decisions()
{
    QFETCH(int, limit);
    QFETCH(int, opening);
    QFETCH(Script, script);
    StallWatchdog watchdog;
    // Rows with the real limits leave the watchdog as it was built, so they test its defaults and
    // not values set here.
    if (limit != StallWatchdog::stallLimitTicks || opening != StallWatchdog::openingLimitTicks)
        watchdog.setLimitsForTesting(limit, opening);
    // Counts through the whole script and not per step, so a failure tells how far the script got.
    int tickNumber = 0;
    for (const Step& step : script) {
        if (step.kind == Step::Kind::StreamStarted) {
            watchdog.streamStarted();
            continue;
        }
        if (step.kind == Step::Kind::StreamStopped) {
            watchdog.streamStopped();
            continue;
        }
        for (int i = 0; i < step.count; ++i) {
            ++tickNumber;
            const qint64 time = step.timeMs + i * step.stepMs;
            const Verdict verdict = watchdog.tick(step.phase, time);
            if (verdict != step.expected) {
                // QFAIL leaves the function, so the row ends at the first wrong verdict; later
                // ones would follow from a state that is already off.
                QFAIL(qPrintable(
                    QStringLiteral("tick %1 (time %2): got %3, expected %4")
                        .arg(tickNumber)
                        .arg(time)
                        .arg(QLatin1String(verdictName(verdict)), QLatin1String(verdictName(step.expected)))));
            }
        }
    }
}

MIROVO_TEST_CORE_MAIN(TestStallWatchdog)

#include "tst_stallwatchdog.moc"
