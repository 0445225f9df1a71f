/*
 * Feeds date texts to parseXmltvTime and compares what comes back with a count of seconds in UTC.
 * Qt Test calls times() once for each row that times_data() adds, so a new case needs a row and no
 * new code. The rows before "odd digit count" must parse, and those from there on must be refused.
 */
#include "guide/xmltvtime.h"
#include "guidetesting.h"
#include "testmain.h"

using GuideTesting::utc;

class TestXmltvTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void times_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("expected"); // -1: not a time

        QTest::newRow("full, no offset is UTC") << QByteArray("20261218180000") << utc(2026, 12, 18, 18);
        QTest::newRow("offset east") << QByteArray("20261218180000 +0100") << utc(2026, 12, 18, 17);
        // The offset is taken off to reach UTC: 18:00 at -0530 is 18:00 + 5:30 = 23:30.
        QTest::newRow("offset west, no space") << QByteArray("20261218180000-0530") << utc(2026, 12, 18, 23, 30);
        // 00:30 less two hours falls on the day before, so day, month and year all change.
        QTest::newRow("offset crosses the year") << QByteArray("20270101003000 +0200") << utc(2026, 12, 31, 22, 30);
        QTest::newRow("minutes") << QByteArray("202612181815") << utc(2026, 12, 18, 18, 15);
        QTest::newRow("hours with offset") << QByteArray("2026121818 +0000") << utc(2026, 12, 18, 18);
        // Parts left out count as zero, here midnight.
        QTest::newRow("date only") << QByteArray("20261218") << utc(2026, 12, 18, 0);
        QTest::newRow("leap day") << QByteArray("20280229120000") << utc(2028, 2, 29, 12);
        QTest::newRow("seconds count") << QByteArray("20261218180059") << utc(2026, 12, 18, 18) + 59;
        QTest::newRow("Z") << QByteArray("20261218180000Z") << utc(2026, 12, 18, 18);
        QTest::newRow("surrounding spaces") << QByteArray("  20261218180000 +0000 ") << utc(2026, 12, 18, 18);

        // 13 digits: the seconds have one digit, which fits none of the shorter forms accepted
        // above.
        QTest::newRow("odd digit count") << QByteArray("2026121818000") << qint64 { -1 };
        QTest::newRow("no leap day") << QByteArray("20270229120000") << qint64 { -1 };
        QTest::newRow("month 13") << QByteArray("20261318180000") << qint64 { -1 };
        QTest::newRow("hour 24") << QByteArray("20261218240000") << qint64 { -1 };
        QTest::newRow("bad offset") << QByteArray("20261218180000 +01") << qint64 { -1 };
        QTest::newRow("trailing words") << QByteArray("20261218180000 CET") << qint64 { -1 };
        QTest::newRow("empty") << QByteArray() << qint64 { -1 };
    }

    void times()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, expected);
        const std::optional<qint64> parsed = parseXmltvTime(text);
        // Tested apart, as value_or(-1) below would let a parsed -1 pass for a refusal.
        if (expected < 0)
            QVERIFY2(!parsed, "taken as a time");
        else
            QCOMPARE(parsed.value_or(-1), expected);
    }
};

MIROVO_TEST_CORE_MAIN(TestXmltvTime)
#include "tst_xmltvtime.moc"
