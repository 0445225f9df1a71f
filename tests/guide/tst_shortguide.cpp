/*
 * Checks the parsing of a short guide, a JSON answer with a few listings for one channel.
 * decodeShortGuideText() handles the base64 of the text fields, and parseShortGuide() turns the
 * whole answer into programmes that are shifted, sorted and free of overlaps. It returns no value
 * when the JSON does not have the expected shape.
 */
#include "guide/shortguide.h"
#include "guidetesting.h"
#include "testmain.h"

using GuideTesting::utc;

class TestShortGuide : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both base64 alphabets have to work, with and without padding. A text that is not base64
    // comes back unchanged: "Plain title!" contains a space and an exclamation mark, which neither
    // alphabet has.
    void base64Texts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // "Nachrichten über Ätna?>" has bytes that differ between the two alphabets.
        const QByteArray text = QStringLiteral("Nachrichten über Ätna?>").toUtf8();
        QTest::newRow("standard, padded") << QString::fromLatin1(text.toBase64()) << QString::fromUtf8(text);
        QTest::newRow("URL-safe, unpadded")
            << QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            << QString::fromUtf8(text);
        QTest::newRow("standard, unpadded") << QStringLiteral("TmV3cw") << QStringLiteral("News");
        QTest::newRow("not base64 stays") << QStringLiteral("Plain title!") << QStringLiteral("Plain title!");
        QTest::newRow("empty") << QString() << QString();
    }

    void base64Texts()
    {
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QCOMPARE(decodeShortGuideText(field), expected);
    }

    // The listings come unsorted and with mixed fields. One has its epoch times once as a string
    // and once as a number, and its description uses the URL-safe alphabet.
    void listings()
    {
        const QByteArray answer = R"({"epg_listings":[
            {"id":"2","epg_id":"7","title":"TGF0ZQ==","lang":"en","start":"2026-12-18 19:00:00",
             "end":"2026-12-18 20:00:00","description":"","channel_id":"x"},
            {"id":"1","epg_id":"7","title":"TmV3cw","lang":"en","start":"2026-12-18 10:00:00",
             "end":"2026-12-18 10:30:00","description":"VG9kYXk_","channel_id":"x",
             "start_timestamp":"1766080800","stop_timestamp":1766084400},
            {"id":"3","title":"T3ZlcmxhcA","start":"2026-12-18 19:30:00","end":"2026-12-18 20:30:00"},
            {"id":"4","title":"QmFja3dhcmRz","start":"2026-12-18 22:00:00","end":"2026-12-18 21:00:00"}
        ]})";
        const std::optional<QList<GuideProgramme>> parsed = parseShortGuide(answer, 1.0);
        QVERIFY(parsed);
        // Four listings give three programmes: the last one ends at 21:00, before its start at
        // 22:00, and is dropped.
        QCOMPARE(parsed->size(), 3);
        // The epoch fields win over the text times; the shift applies to both.
        QCOMPARE(parsed->at(0).title, QStringLiteral("News"));
        QCOMPARE(parsed->at(0).description, QStringLiteral("Today?"));
        QCOMPARE(parsed->at(0).start, qint64 { 1766080800 + 3600 });
        QCOMPARE(parsed->at(0).stop, qint64 { 1766084400 + 3600 });
        QCOMPARE(parsed->at(1).title, QStringLiteral("Late"));
        QCOMPARE(parsed->at(1).start, utc(2026, 12, 18, 20));
        // The overlapping one starts where the earlier ends.
        QCOMPARE(parsed->at(2).title, QStringLiteral("Overlap"));
        // Before the shift this one runs from 19:30 to 20:30 and "Late" ends at 20:00. Trimming
        // gives 20:00 to 20:30, and the shift of one hour makes it 21:00 to 21:30.
        QCOMPARE(parsed->at(2).start, utc(2026, 12, 18, 21));
        QCOMPARE(parsed->at(2).stop, utc(2026, 12, 18, 21, 30));
    }

    // Three ways to miss the shape: no JSON at all, JSON whose top level is not an object, and an
    // object without epg_listings.
    void notAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("html") << QByteArray("<html>error</html>");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no listings") << QByteArray(R"({"user_info":{}})");
    }

    void notAnAnswer()
    {
        QFETCH(QByteArray, answer);
        QVERIFY(!parseShortGuide(answer, 0));
    }
};

MIROVO_TEST_CORE_MAIN(TestShortGuide)
#include "tst_shortguide.moc"
