/*
 * Checks catchupAddress, which turns a channel, the start and end of a recording and the current
 * time into the address of the archived stream. Two table-driven tests share fixed instants, so
 * each expected address can be written out in full. The first passes no account and covers the
 * modes a channel can carry. The second passes an account, whose address, credentials, time zone
 * and extension then shape the result. Qt Test fills a _data table first, then runs the slot of
 * the same name once per row.
 */
#include "providers/catchupaddress.h"
#include "testmain.h"

namespace {

// 2026-12-18 18:00 to 18:30 UTC, asked for at 20:00 UTC.
constexpr qint64 start = 1797616800;
constexpr qint64 end = 1797618600;
// Two hours, or 7200 seconds, after start, which gives the offsets 7200 and 120 expected below.
// The time is passed in rather than read from the clock, so results don't depend on the day of the
// run.
constexpr qint64 now = 1797624000;

MediaItem channelWith(const QString& mode, const QString& streamUrl, const QString& source = {})
{
    MediaItem channel;
    channel.id = QStringLiteral("1234");
    channel.catchupMode = mode;
    channel.streamUrl = streamUrl;
    channel.catchupSource = source;
    return channel;
}

} // namespace

class TestCatchupAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playlistModes_data()
    {
        // QFETCH looks a column up by name and needs the same type, so a column renamed or retyped
        // here must change in playlistModes too. Corrections are written 0.0 because a plain 0
        // would be an int.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("streamUrl");
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("correction");
        QTest::addColumn<QString>("expected");

        QTest::newRow("shift") << "shift"
                               << "http://h/live/ch1.m3u8"
                               << "" << 0.0 << "http://h/live/ch1.m3u8?utc=1797616800&lutc=1797624000";
        QTest::newRow("shift after a query")
            << "shift"
            << "http://h/ch1.m3u8?token=abc"
            << "" << 0.0 << "http://h/ch1.m3u8?token=abc&utc=1797616800&lutc=1797624000";
        // The correction moves only the start: 1797616800 + 3600 = 1797620400, while lutc stays at
        // the uncorrected current time.
        QTest::newRow("shift, corrected by an hour") << "shift"
                                                     << "http://h/ch1.m3u8"
                                                     << "" << 1.0 << "http://h/ch1.m3u8?utc=1797620400&lutc=1797624000";
        QTest::newRow("append") << "append"
                                << "http://h/ch1.m3u8"
                                << "?start={utc}&end={utcend}" << 0.0
                                << "http://h/ch1.m3u8?start=1797616800&end=1797618600";
        // The address already has a query, so the source's leading question mark becomes an
        // ampersand. The same start of a source is kept unchanged in the row above.
        QTest::newRow("append after a query")
            << "append"
            << "http://h/ch1.m3u8?t=1"
            << "?start=${start}&d=${duration}" << 0.0 << "http://h/ch1.m3u8?t=1&start=1797616800&d=1800";
        QTest::newRow("default, parts and divisions")
            << "default"
            << "http://h/ch1.ts"
            << "http://arch/{Y}/{m}/{d}/{H}-{M}-{S}.ts?dur={duration:60}&now=${now}&ts=${timestamp}&l={lutc}&e=${end}"
            << 0.0
            << "http://arch/2026/12/18/18-00-00.ts?dur=30&now=1797624000&ts=1797624000&l=1797624000&e=1797618600";
        // Only the first colon splits the name from its format, since the format H:M has one of
        // its own. A numeric part divides instead: 7200 / 60 = 120.
        QTest::newRow("default, formats")
            << "default"
            << "http://h/ch1.ts"
            << "http://arch/{utc:Y-m-d_H:M}/{utcend:YmdHMS}.m3u8?o={offset:60}&r={offset:1}" << 0.0
            << "http://arch/2026-12-18_18:00/20261218183000.m3u8?o=120&r=7200";
        QTest::newRow("default, corrected back half an hour")
            << "default"
            << "http://h/ch1.ts"
            << "http://arch/{utc}-{H}{M}" << -0.5 << "http://arch/1797615000-1730";
        QTest::newRow("default without a source appends the shift")
            << "default"
            << "http://h/ch1.ts"
            << "" << 0.0 << "http://h/ch1.ts?utc=1797616800&lutc=1797624000";
        // Text that can't be filled in is copied through unchanged, and the known {utc} between
        // two unknown ones is still replaced.
        QTest::newRow("unknown specifiers and a lone brace stay")
            << "default"
            << "http://h/ch1.ts"
            << "http://a/{foo}/{utc}/${bar:2}/{utc" << 0.0 << "http://a/{foo}/1797616800/${bar:2}/{utc";
        // The last path segment is replaced by one holding the distance back from now, 1797624000
        // - 1797616800 = 7200.
        QTest::newRow("flussonic HLS keeps the query")
            << "flussonic"
            << "http://fl.example:8080/channel1/index.m3u8?token=x"
            << "" << 0.0 << "http://fl.example:8080/channel1/timeshift_rel-7200.m3u8?token=x";
        QTest::newRow("flussonic mpegts") << "flussonic"
                                          << "http://fl/channel1/mpegts?token=x"
                                          << "" << 0.0 << "http://fl/channel1/timeshift_abs-1797616800.ts?token=x";
        QTest::newRow("flussonic .ts, deeper channel") << "flussonic"
                                                       << "http://fl/a/b/stream.ts"
                                                       << "" << 0.0 << "http://fl/a/b/timeshift_abs-1797616800.ts";
        // With the file name taken away no path segment is left to name a channel, so the result
        // is empty.
        QTest::newRow("flussonic without a channel") << "flussonic"
                                                     << "http://fl/index.m3u8"
                                                     << "" << 0.0 << "";
        QTest::newRow("xc from a playlist address")
            << "xc"
            << "http://xc.example:8080/user1/pass1/1234"
            << "" << 0.0 << "http://xc.example:8080/timeshift/user1/pass1/30/2026-12-18:18-00/1234.ts";
        // The stream number 77 comes from the address, not from the channel id, which is 1234 in
        // every row. The extension is taken from the address too; the row above has none and gets
        // ts.
        QTest::newRow("xc from a live address in m3u8")
            << "xc"
            << "http://xc:8080/live/user1/pass1/77.m3u8"
            << "" << 0.0 << "http://xc:8080/timeshift/user1/pass1/30/2026-12-18:18-00/77.m3u8";
        QTest::newRow("xc that is no Xtream address") << "xc"
                                                      << "http://xc/only/two"
                                                      << "" << 0.0 << "";
        QTest::newRow("no archive") << ""
                                    << "http://h/ch1.m3u8"
                                    << "?x={utc}" << 0.0 << "";
        QTest::newRow("unknown mode") << "vod"
                                      << "http://h/ch1.m3u8"
                                      << "?x={utc}" << 0.0 << "";
    }

    void playlistModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, streamUrl);
        QFETCH(QString, source);
        QFETCH(double, correction);
        QFETCH(QString, expected);
        MediaItem channel = channelWith(mode, streamUrl, source);
        channel.catchupCorrectionHours = correction;
        QCOMPARE(catchupAddress(channel, { start, end, now }), expected);
    }

    // Panels read the start as their own local time, so it is written in the panel's zone, on
    // either side of UTC, across a date line and across the end of summer time.
    void xtreamAccountsWriteTheStartInThePanelsZone_data()
    {
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<qint64>("startUtc");
        QTest::addColumn<qint64>("endUtc");
        QTest::addColumn<QString>("expected");

        const QString base = QStringLiteral("http://panel:8080/timeshift/u%40x/p%2Fw/");
        QTest::newRow("no zone: UTC") << ""
                                      << "ts" << start << end << base + "30/2026-12-18:18-00/1234.ts";
        QTest::newRow("unknown zone: UTC") << "Mars/Olympus"
                                           << "ts" << start << end << base + "30/2026-12-18:18-00/1234.ts";
        QTest::newRow("Berlin in winter") << "Europe/Berlin"
                                          << "m3u8" << start << end << base + "30/2026-12-18:19-00/1234.m3u8";
        QTest::newRow("New York") << "America/New_York"
                                  << "ts" << start << end << base + "30/2026-12-18:13-00/1234.ts";
        QTest::newRow("Kolkata, half an hour") << "Asia/Kolkata"
                                               << "ts" << start << end << base + "30/2026-12-18:23-30/1234.ts";
        // 18:00 UTC plus nine hours is 03:00 on the 19th, so the date has to be converted along
        // with the hour.
        QTest::newRow("Tokyo, the next day") << "Asia/Tokyo"
                                             << "ts" << start << end << base + "30/2026-12-19:03-00/1234.ts";
        // 2026-10-25: 00:30 UTC is 02:30 summer time, 01:30 UTC is 02:30 winter time.
        QTest::newRow("Berlin before the change")
            << "Europe/Berlin"
            << "ts" << qint64 { 1792888200 } << qint64 { 1792891800 } << base + "60/2026-10-25:02-30/1234.ts";
        // Both rows write 02-30 although their starts lie an hour apart, because the text carries
        // no offset. This recording lasts 3601 seconds, and the started minute counts in full,
        // giving 61. The braces make the literals qint64, as the columns require; bare ones would
        // be int.
        QTest::newRow("Berlin after the change")
            << "Europe/Berlin"
            << "ts" << qint64 { 1792891800 } << qint64 { 1792895401 } << base + "61/2026-10-25:02-30/1234.ts";
    }

    void xtreamAccountsWriteTheStartInThePanelsZone()
    {
        QFETCH(QString, timeZone);
        QFETCH(QString, extension);
        QFETCH(qint64, startUtc);
        QFETCH(qint64, endUtc);
        QFETCH(QString, expected);
        const XtreamArchiveAccount account { QStringLiteral("http://panel:8080/"), QStringLiteral("u%40x"),
            QStringLiteral("p%2Fw"), timeZone, extension };
        // The address holds other credentials and another extension than the account does, so a
        // result built from the wrong source would fail the comparison.
        const MediaItem channel
            = channelWith(QStringLiteral("xc"), QStringLiteral("http://panel:8080/live/a/b/1234.ts"));
        QCOMPARE(catchupAddress(channel, { startUtc, endUtc, now }, &account), expected);
    }
};

MIROVO_TEST_CORE_MAIN(TestCatchupAddress)
#include "tst_catchupaddress.moc"
