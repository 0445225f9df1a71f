#include "testmain.h"

#include "ui/posterqueue.h"

#include <QTest>

namespace {

// Stand for the two grids: only their addresses matter.
const char gridA = 'a';
const char gridB = 'b';

QStringList urls(const QString& prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

// Takes every download a free slot allows, in order.
QStringList startAll(PosterQueue& queue)
{
    QStringList started;
    while (const std::optional<PosterQueue::Download> next = queue.takeNext())
        started << next->url;
    return started;
}

} // namespace

class TestPosterQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAFewAtATimeInTheOrderWanted();
    void aNewViewDropsWhatTheOldOneStillWaitedFor();
    void inFlightPostersAreNotAskedForTwice();
    void gridsWaitSideBySide();
};

void TestPosterQueue::startsAFewAtATimeInTheOrderWanted()
{
    PosterQueue queue(3);
    QCOMPARE(queue.want(&gridA, urls(QStringLiteral("a"), 5)), QStringList());
    QCOMPARE(startAll(queue), urls(QStringLiteral("a"), 3));
    QCOMPARE(queue.waiting(), 2);
    queue.finished(QStringLiteral("a1"));
    QCOMPARE(startAll(queue), QStringList { QStringLiteral("a3") });
    QVERIFY(queue.isInFlight(QStringLiteral("a0")));
    QVERIFY(!queue.isInFlight(QStringLiteral("a1")));
}

// Scrolled on, the grid wants other tiles: those it asked for before and no longer needs never
// start, and the ones it still needs keep waiting, behind the new ones on screen.
void TestPosterQueue::aNewViewDropsWhatTheOldOneStillWaitedFor()
{
    PosterQueue queue(2);
    queue.want(&gridA, urls(QStringLiteral("top"), 6));
    QCOMPARE(startAll(queue), (QStringList { QStringLiteral("top0"), QStringLiteral("top1") }));
    const QStringList dropped
        = queue.want(&gridA, { QStringLiteral("middle0"), QStringLiteral("top5"), QStringLiteral("middle1") });
    QCOMPARE(dropped, (QStringList { QStringLiteral("top2"), QStringLiteral("top3"), QStringLiteral("top4") }));
    queue.finished(QStringLiteral("top0"));
    queue.finished(QStringLiteral("top1"));
    QCOMPARE(startAll(queue), (QStringList { QStringLiteral("middle0"), QStringLiteral("top5") }));
    QCOMPARE(queue.waiting(), 1);
}

void TestPosterQueue::inFlightPostersAreNotAskedForTwice()
{
    PosterQueue queue(4);
    queue.want(&gridA, { QStringLiteral("shared"), QStringLiteral("own") });
    QCOMPARE(startAll(queue), (QStringList { QStringLiteral("shared"), QStringLiteral("own") }));
    QCOMPARE(queue.want(&gridA, { QStringLiteral("shared"), QStringLiteral("shared"), QStringLiteral("next") }),
        QStringList());
    QCOMPARE(startAll(queue), QStringList { QStringLiteral("next") });
}

// Each grid says what it wants; one grid's view never drops what the other waits for.
void TestPosterQueue::gridsWaitSideBySide()
{
    PosterQueue queue(1);
    queue.want(&gridA, { QStringLiteral("a0"), QStringLiteral("a1") });
    queue.want(&gridB, { QStringLiteral("b0"), QStringLiteral("a1") });
    QCOMPARE(
        queue.want(&gridB, { QStringLiteral("b1") }), (QStringList { QStringLiteral("b0"), QStringLiteral("a1") }));
    QStringList started;
    while (std::optional<PosterQueue::Download> next = queue.takeNext()) {
        started << next->url;
        queue.finished(next->url);
    }
    QCOMPARE(started, (QStringList { QStringLiteral("b1"), QStringLiteral("a0"), QStringLiteral("a1") }));
}

MIROVO_TEST_CORE_MAIN(TestPosterQueue)
#include "tst_posterqueue.moc"
