/*
 * Checks two plain functions from playbackpolicy.h against tables: formatMs, which turns
 * milliseconds into clock text, and reconnectDelayMs, which gives the wait before a numbered
 * reconnect attempt. Neither test needs a window or a player.
 */
#include "testmain.h"
#include "ui/playbackpolicy.h"

#include <QTest>

#include <climits>
#include <limits>

class TestPlaybackPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatsPlayerTimes_data();
    void formatsPlayerTimes();
    void reconnectDelayGrowsToItsCap_data();
    void reconnectDelayGrowsToItsCap();
};

void TestPlaybackPolicy::formatsPlayerTimes_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
    // Part seconds are cut off, not rounded: 59999 ms is 59.999 s and stays "00:59".
    QTest::newRow("just under a minute") << qint64(59999) << QStringLiteral("00:59");
    QTest::newRow("five minutes nine") << qint64(309000) << QStringLiteral("05:09");
    QTest::newRow("just under an hour") << qint64(3599999) << QStringLiteral("59:59");
    // From one hour on, an hours field without a leading zero appears: 3909000 ms is 3909 s, so 1
    // h, 5 min and 9 s.
    QTest::newRow("one hour") << qint64(3600000) << QStringLiteral("1:00:00");
    QTest::newRow("hour, minutes, seconds") << qint64(3909000) << QStringLiteral("1:05:09");
    QTest::newRow("twelve hours") << qint64(43200000) << QStringLiteral("12:00:00");
    QTest::newRow("hundred hours") << qint64(360000000) << QStringLiteral("100:00:00");
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("00:00");
    // This value has no positive counterpart in qint64, so negating it would overflow.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << QStringLiteral("00:00");
}

void TestPlaybackPolicy::formatsPlayerTimes()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(formatMs(ms), text);
}

void TestPlaybackPolicy::reconnectDelayGrowsToItsCap_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("1") << 1 << 1000;
    QTest::newRow("2") << 2 << 2000;
    QTest::newRow("3") << 3 << 4000;
    QTest::newRow("4") << 4 << 8000;
    // The delay doubles from 1000 ms: attempt 4 gives 1000 * 8 = 8000, attempt 5 would give 16000
    // and is held at 15000.
    QTest::newRow("5 would be 16 s") << 5 << 15000;
    QTest::newRow("6") << 6 << 15000;
    QTest::newRow("20") << 20 << 15000;
    QTest::newRow("21") << 21 << 15000;
    QTest::newRow("33 would overflow a shift") << 33 << 15000;
    QTest::newRow("largest") << INT_MAX << 15000;
}

void TestPlaybackPolicy::reconnectDelayGrowsToItsCap()
{
    QFETCH(int, attempt);
    QFETCH(int, delayMs);
    QCOMPARE(reconnectDelayMs(attempt), delayMs);
}

MIROVO_TEST_CORE_MAIN(TestPlaybackPolicy)
#include "tst_playbackpolicy.moc"
