/*
 * Runs whole guide imports from a loopback server or a local file into a database in a temporary
 * folder, then reads the result back through GuideStore. One shared XMLTV document and one small
 * catalog feed many of the tests, so the times checked in verifyGoodGuide() follow directly from
 * those two constants. Tests of failure first import the good guide, then try a bad one and expect
 * the first still to be there. Size and stall limits are static settings of GuideImporter, so a
 * test that lowers them puts them back before it ends. Row counts are read straight from the
 * database, past the store.
 */
#include "core/database.h"
#include "guide/guideimporter.h"
#include "guide/guidestore.h"
#include "guidetesting.h"
#include "loopbackserver.h"
#include "testmain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using GuideTesting::utc;
using GuideTesting::xmltv;

namespace {

// 18:00 UTC on the day of the test programmes. Twice this value lies in the year 2083, which
// serves below as an upper bound that takes in every programme.
const qint64 evening = utc(2026, 12, 18, 18);

// Builds one XMLTV programme element whose description is "About " plus the title. An empty stop
// leaves the attribute out altogether, which is how the tests get a programme without an end. The
// texts go in unescaped, so they must not contain markup characters.
QByteArray programme(
    const QByteArray& channel, const QByteArray& start, const QByteArray& stop, const QByteArray& title)
{
    // The explicit QByteArray() gives both branches one type to convert to, since the other branch
    // is a concatenation.
    const QByteArray stopAttribute = stop.isEmpty() ? QByteArray() : " stop=\"" + stop + "\"";
    return "<programme start=\"" + start + "\"" + stopAttribute + " channel=\"" + channel + "\"><title>" + title
        + "</title><desc>About " + title + "</desc></programme>\n";
}

// Times with +0100 are one hour earlier in UTC: "Evening news" at 18:30 +0100 starts at 17:30 UTC.
// The two.id and three.id times carry no offset and count as UTC. Of the six programmes four reach
// the store: "Too old" ends before the archive start of requestFor(), and "Unmatched" belongs to a
// guide channel that no catalog entry matches.
const QByteArray goodGuide = xmltv("<channel id=\"one.id\"><display-name>Channel One</display-name></channel>\n"
                                   "<channel id=\"two.id\"><display-name>Channel_Two</display-name></channel>\n"
                                   "<channel id=\"three.id\"><display-name>Elsewhere</display-name></channel>\n"
    + programme("one.id", "20261211000000 +0000", "20261211010000 +0000", "Too old")
    + programme("one.id", "20261218180000 +0100", "20261218183000 +0100", "Early news")
    + programme("one.id", "20261218183000 +0100", "20261218190000 +0100", "Evening news")
    + programme("one.id", "20261218190000 +0100", "20261218200000 +0100", "Film")
    + programme("two.id", "20261218180000", "20261218190000", "Quiz")
    + programme("three.id", "20261218180000", "20261218190000", "Unmatched"));

// One channel for each outcome of matching. "a" matches by the guide id one.id although its name
// differs, "b" has no id and matches "Channel_Two" by name with case and underscore ignored, and
// "c" matches nothing. The last value shifts the times in hours, so the quiz of "b" moves from
// 18:00 to 19:00 UTC.
QList<GuideChannel> catalog()
{
    return {
        GuideChannel { QStringLiteral("a"), QStringLiteral("one.id"), {}, QStringLiteral("One"), 0.0 },
        GuideChannel { QStringLiteral("b"), {}, {}, QStringLiteral("channel two"), 1.0 },
        GuideChannel { QStringLiteral("c"), {}, {}, QStringLiteral("Not in the guide"), 0.0 },
    };
}

// Keeps the order of the list, so a comparison with the result checks the order of the programmes
// as well as their titles.
QStringList titlesOf(const QList<GuideProgramme>& programmes)
{
    QStringList titles;
    for (const GuideProgramme& programme : programmes)
        titles.append(programme.title);
    return titles;
}

// Response that can break off after a number of body bytes: stallAfter stops sending, closeAfter
// ends the connection. The default of -1 leaves that behaviour out, so the two can be chosen
// separately.
LoopbackServer::Response answer(const QByteArray& body, qint64 stallAfter = -1, qint64 closeAfter = -1)
{
    LoopbackServer::Response response;
    response.body = body;
    response.stallAfterBytes = stallAfter;
    response.closeAfterBytes = closeAfter;
    return response;
}

LoopbackServer::Response redirect(const QByteArray& target)
{
    LoopbackServer::Response response;
    response.status = 302;
    response.redirectTo = target;
    return response;
}

// Counts the rows of all sources and imports together, including any that the store would not
// show. That makes leftovers of replaced or failed imports visible. A database that cannot be
// opened, or a query without a row, gives -1, which no real count can equal.
qint64 storedProgrammeRows(const QString& path)
{
    Database database;
    if (!database.open(path))
        return -1;
    Statement count(database, "SELECT count(*) FROM guide_programmes");
    return count.next() ? count.integer(0) : -1;
}

} // namespace

// Every test gets the same database path, but init() removes the file before each one, so no test
// builds on the rows of another.
class TestGuideImport : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // The initializer uses folder, so folder has to stay declared before this member.
    QString databasePath = folder.filePath(QStringLiteral("mirovo.sqlite"));

    // Request for a single address with the shared catalog. The archive start of 15 December lies
    // between "Too old" on the 11th and the programmes of the 18th, so exactly the old one falls
    // away. The source name "My TV" is the key under which the tests look the guide up again.
    GuideImporter::Request requestFor(const QUrl& url) const
    {
        GuideImporter::Request request;
        request.sourceName = QStringLiteral("My TV");
        request.urls = { url };
        request.userAgent = QStringLiteral("GuideTest/1.0");
        request.channels = catalog();
        request.archiveStartUtc = utc(2026, 12, 15, 0);
        return request;
    }

    // The stored guide of the good import, as the window reads it.
    void verifyGoodGuide(GuideStore& store)
    {
        // A failed check in this helper returns from the helper only; the calling test continues
        // but is already marked as failed.
        const QString source = QStringLiteral("My TV");
        // 17:40 UTC is inside "Evening news", 17:30 to 18:00, and "Film" follows directly after
        // it.
        const NowNext atSix = store.nowNext(source, QStringLiteral("a"), utc(2026, 12, 18, 17, 40));
        QVERIFY(atSix.now && atSix.next);
        QCOMPARE(atSix.now->title, QStringLiteral("Evening news"));
        QCOMPARE(atSix.now->start, utc(2026, 12, 18, 17, 30));
        QCOMPARE(atSix.now->stop, utc(2026, 12, 18, 18));
        QCOMPARE(atSix.now->description, QStringLiteral("About Evening news"));
        QCOMPARE(atSix.next->title, QStringLiteral("Film"));
        // The range selects by overlap. "Early news" began at 17:00 but still runs at 17:10, so it
        // is included; "Film" starts exactly at the end of the range, 18:00, and is not.
        QCOMPARE(titlesOf(store.programmes(source, QStringLiteral("a"), utc(2026, 12, 18, 17, 10), evening)),
            (QStringList { "Early news", "Evening news" }));
        // With the range open on both sides, the missing "Too old" shows that the import dropped
        // it and not that the query hid it.
        QCOMPARE(titlesOf(store.programmes(source, QStringLiteral("a"), 0, evening * 2)),
            (QStringList { "Early news", "Evening news", "Film" }));
        // Matched by display name, with the channel's shift of one hour.
        const NowNext quiz = store.nowNext(source, QStringLiteral("b"), utc(2026, 12, 18, 19, 30));
        QVERIFY(quiz.now);
        QCOMPARE(quiz.now->title, QStringLiteral("Quiz"));
        QCOMPARE(quiz.now->start, utc(2026, 12, 18, 19));
        QVERIFY(!store.hasChannel(source, QStringLiteral("c")));
        QVERIFY(store.hasChannel(source, QStringLiteral("a")));
        // The end of the data covers all channels of the source. "Film" ends at 19:00 UTC, but the
        // quiz ends at 19:00 plus its shift of one hour, so 20:00 is the latest.
        QCOMPARE(store.dataEnd(source), utc(2026, 12, 18, 20));
    }

    // Gives a test its starting guide. The route /good.xml stays registered on the server
    // afterwards, so the caller can import the same guide again.
    void importGoodGuide(LoopbackServer& server)
    {
        server.route(QStringLiteral("/good.xml"), answer(goodGuide));
        GuideImporter importer(databasePath, this);
        QString message;
        QVERIFY2(GuideTesting::runImport(
                     importer, requestFor(server.baseUrl().resolved(QUrl(QStringLiteral("/good.xml")))), &message),
            qPrintable(message));
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so each row
    // begins without a database file.
    void init() { QFile::remove(databasePath); }

    void importsCompressedGuidesIntoTheStore_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("gzip") << GuideTesting::gzipped(goodGuide);
        QTest::newRow("xz") << GuideTesting::xzCompressed(goodGuide);
        QTest::newRow("plain") << goodGuide;
        // A gzip file may consist of several members one after another. The split after 100 bytes
        // falls inside the document, so an importer that stopped at the end of the first member
        // would lose all the programmes.
        QTest::newRow("gzip, two members")
            << GuideTesting::gzipped(goodGuide.first(100)) + GuideTesting::gzipped(goodGuide.sliced(100));
    }

    void importsCompressedGuidesIntoTheStore()
    {
        QFETCH(QByteArray, body);
        LoopbackServer server(this);
        QVERIFY(server.listen());
        // The name says nothing; the first bytes tell.
        server.route(QStringLiteral("/epg.dat"), answer(body));
        GuideImporter importer(databasePath, this);
        QString message;
        QVERIFY2(GuideTesting::runImport(
                     importer, requestFor(server.baseUrl().resolved(QUrl(QStringLiteral("/epg.dat")))), &message),
            qPrintable(message));
        // The user agent of the request has to arrive at the server unchanged.
        QCOMPARE(server.requests().first().headers.value("user-agent"), QByteArray("GuideTest/1.0"));
        GuideStore store(databasePath);
        QVERIFY(store.isOpen());
        verifyGoodGuide(store);
    }

    // Each row gives guide elements and the programmes expected in the store. The times carry no
    // offset, so they are UTC, and the channel x is never declared: its programmes match by id
    // alone.
    void programmesAreSequencedPerChannel_data()
    {
        QTest::addColumn<QByteArray>("programmes");
        QTest::addColumn<QStringList>("expected"); // "title start-stop" in hours and minutes of the day

        // A ends at 17:00, an hour before it starts, so its stop counts as missing and the start
        // of B at 18:45 takes its place. B has no stop and ends where C starts, at 19:00.
        QTest::newRow("stop before start ends at the next start")
            << programme("x", "20261218180000", "20261218170000", "A") + programme("x", "20261218184500", "", "B")
                + programme("x", "20261218190000", "20261218193000", "C")
            << QStringList { "A 18:00-18:45", "B 18:45-19:00", "C 19:00-19:30" };
        QTest::newRow("no stop at the end is dropped")
            << programme("x", "20261218180000", "20261218183000", "A") + programme("x", "20261218183000", "", "B")
            << QStringList { "A 18:00-18:30" };
        // B loses its first half hour and starts at 19:00, where A ends. "inside A", 18:40 to
        // 18:50, has nothing left after A and disappears.
        QTest::newRow("overlap: the earlier-starting stays whole")
            << programme("x", "20261218180000", "20261218190000", "A")
                + programme("x", "20261218183000", "20261218193000", "B")
                + programme("x", "20261218184000", "20261218185000", "inside A")
            << QStringList { "A 18:00-19:00", "B 19:00-19:30" };
        QTest::newRow("same start twice: the first stays") << programme("x", "20261218180000", "20261218183000", "A")
                + programme("x", "20261218180000", "20261218190000", "A again")
                                                           << QStringList { "A 18:00-18:30" };
        // Sorting comes before trimming: A starts first although it is listed second, so it keeps
        // its end at 19:30 and B is cut from 19:00 to 19:30.
        QTest::newRow("listed out of order") << programme("x", "20261218190000", "20261218200000", "B")
                + programme("x", "20261218180000", "20261218193000", "A")
                                             << QStringList { "A 18:00-19:30", "B 19:30-20:00" };
        // The catalog channel is named "ex" and has the id x, so y can match only through the
        // display name of its second declaration.
        QTest::newRow("duplicate channel ids merge their names")
            << QByteArray("<channel id=\"y\"><display-name>Other</display-name></channel>"
                          "<channel id=\"y\"><display-name>Ex</display-name></channel>")
                + programme("y", "20261218180000", "20261218183000", "Via second name")
            << QStringList { "Via second name 18:00-18:30" };
    }

    // Imports from a local file, so no server is needed, and replaces the shared catalog by one
    // channel without a shift.
    void programmesAreSequencedPerChannel()
    {
        QFETCH(QByteArray, programmes);
        QFETCH(QStringList, expected);
        QTemporaryDir files;
        QFile file(files.filePath(QStringLiteral("guide.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xmltv(programmes));
        // Closing flushes the buffered bytes, so the importer finds the whole document when it
        // opens the file by name.
        file.close();
        GuideImporter importer(databasePath, this);
        GuideImporter::Request request = requestFor(QUrl::fromLocalFile(file.fileName()));
        request.channels
            = { GuideChannel { QStringLiteral("item"), QStringLiteral("x"), {}, QStringLiteral("ex"), 0 } };
        QVERIFY(GuideTesting::runImport(importer, request));
        GuideStore store(databasePath);
        QStringList stored;
        // Formatting in UTC keeps the expected hours independent of the time zone of the machine.
        for (const GuideProgramme& p :
            store.programmes(QStringLiteral("My TV"), QStringLiteral("item"), 0, evening * 2))
            stored.append(p.title + QLatin1Char(' ')
                + QDateTime::fromSecsSinceEpoch(p.start, Qt::UTC).toString(QStringLiteral("HH:mm")) + QLatin1Char('-')
                + QDateTime::fromSecsSinceEpoch(p.stop, Qt::UTC).toString(QStringLiteral("HH:mm")));
        QCOMPARE(stored, expected);
    }

    // Each message is the start of the expected error text. The two that end in a colon leave out
    // the network error behind it, which can vary. The "1 MB" and "1 seconds" come from the limits
    // that the test sets, so they have to change together. The path "folder" is not requested from
    // the server; the test turns it into a local directory.
    void badInputsKeepThePreviousGuide_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("not XML") << "/notxml"
                                 << "The guide is not an XMLTV file.";
        QTest::newRow("gzip bomb") << "/bomb"
                                   << "The guide is larger than 1 MB uncompressed.";
        QTest::newRow("damaged gzip") << "/damaged"
                                      << "The guide's compressed data is damaged.";
        QTest::newRow("stalled server") << "/stall"
                                        << "The guide download stalled: nothing arrived for 1 seconds.";
        QTest::newRow("redirect to a file")
            << "/tofile"
            << "The guide address redirects to an address that is neither http nor https.";
        QTest::newRow("not found") << "/missing"
                                   << "The guide could not be downloaded: ";
        QTest::newRow("connection cut") << "/cut"
                                        << "The guide could not be downloaded: ";
        QTest::newRow("a folder") << "folder"
                                  << "The guide file cannot be read or is not a regular file.";
    }

    // Imports the good guide first, then lets one bad source fail and checks that the store still
    // answers from the good one. /missing is never given a route, which is what makes it fail.
    void badInputsKeepThePreviousGuide()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        LoopbackServer server(this);
        QVERIFY(server.listen());
        importGoodGuide(server);

        server.route(QStringLiteral("/notxml"), LoopbackServer::html("<html><body>Login</body></html>"));
        // Spaces compress a thousandfold: 64 KiB on the wire, far past the limit unpacked.
        server.route(QStringLiteral("/bomb"),
            answer(GuideTesting::gzipped(QByteArray("<tv>") + QByteArray(64 * 1024 * 1024, ' '))));
        // Flipping bits with a nonzero mask changes the byte whatever its value was, and the
        // middle of the data lies well behind the gzip header.
        QByteArray damaged = GuideTesting::gzipped(goodGuide);
        damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
        server.route(QStringLiteral("/damaged"), answer(damaged));
        // Two ways for a download to break off: here the server goes silent after 200 bytes with
        // the connection open, while /cut closes it after 300.
        server.route(QStringLiteral("/stall"), answer(goodGuide, 200));
        server.route(QStringLiteral("/tofile"), redirect("file:///etc/passwd"));
        server.route(QStringLiteral("/cut"), answer(goodGuide, -1, 300));
        const QUrl url
            = path == u"folder" ? QUrl::fromLocalFile(QDir::tempPath()) : server.baseUrl().resolved(QUrl(path));

        // Lowered only after the good guide is stored, so that the limits act on the bad source
        // alone.
        GuideImporter::setSizeLimitForTesting(1024 * 1024);
        GuideImporter::setStallLimitForTesting(1s);
        GuideImporter importer(databasePath, this);
        QString got;
        // The result is kept and checked only after the limits are back. A failing QVERIFY returns
        // at once and would leave the low limits in force for the tests that follow.
        const bool succeeded = GuideTesting::runImport(importer, requestFor(url), &got);
        // The type matters: 2 shifted by 30 is 2147483648, one more than a 32-bit int can hold.
        GuideImporter::setSizeLimitForTesting(qint64 { 2 } << 30);
        GuideImporter::setStallLimitForTesting(30s);
        QVERIFY(!succeeded);
        QVERIFY2(got.startsWith(message), qPrintable(got));
        GuideStore store(databasePath);
        verifyGoodGuide(store);
    }

    // In UTC, "a" has programmes from 17:00 to 19:00 and "b" from 19:00 to 20:00. At 16:00 nothing
    // is on but both have a next one; at 17:30 one programme ends as another starts; at 19:30 only
    // "b" still has something.
    void nowNextOfSeveralRowsMatchesOneByOne_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("anyFound");
        QTest::newRow("before the first") << utc(2026, 12, 18, 16) << true;
        QTest::newRow("at a start") << utc(2026, 12, 18, 17, 30) << true;
        QTest::newRow("within one") << utc(2026, 12, 18, 18, 10) << true;
        QTest::newRow("in the last") << utc(2026, 12, 18, 19, 30) << true;
        QTest::newRow("after the end") << utc(2026, 12, 19, 0) << false;
    }

    // Compares the lookup for a list of channels with single lookups, so the two must agree on
    // every row, including those without a guide.
    void nowNextOfSeveralRowsMatchesOneByOne()
    {
        QFETCH(qint64, now);
        QFETCH(bool, anyFound);
        LoopbackServer server(this);
        QVERIFY(server.listen());
        importGoodGuide(server);
        GuideStore store(databasePath);
        const QString source = QStringLiteral("My TV");
        // Unmatched and unknown rows between matched ones, and one channel twice.
        const QStringList rows { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"),
            QStringLiteral("unknown"), QStringLiteral("b") };
        const QList<NowNext> together = store.nowNext(source, rows, now);
        QCOMPARE(together.size(), rows.size());
        // Turns a missing programme into an empty string, so that two missing ones compare equal
        // and a difference is readable in the test output.
        const auto describe = [](const std::optional<GuideProgramme>& programme) {
            return programme
                ? QStringLiteral("%1 %2-%3").arg(programme->title).arg(programme->start).arg(programme->stop)
                : QString();
        };
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const NowNext alone = store.nowNext(source, rows[i], now);
            QCOMPARE(describe(together[i].now), describe(alone.now));
            QCOMPARE(describe(together[i].next), describe(alone.next));
        }
        // Guards against a comparison that passes because both lookups find nothing. Index 0 is
        // "b" and index 2 is "a", the channels that have a guide.
        QCOMPARE(bool(together[0].now || together[0].next || together[2].now || together[2].next), anyFound);
    }

    void aCutFileKeepsWhatWasComplete()
    {
        LoopbackServer server(this);
        QVERIFY(server.listen());
        // Ends the document inside the title element of the third programme of one.id, so that
        // programme is never completed and must not be stored.
        const QByteArray cut = goodGuide.first(goodGuide.indexOf("Film"));
        // A gzip member ends with a checksum and a length of four bytes each. Dropping four bytes
        // removes the length, so the compressed stream is incomplete too, yet the import has to
        // succeed.
        server.route(QStringLiteral("/cut.gz"), answer(GuideTesting::gzipped(cut).chopped(4)));
        GuideImporter importer(databasePath, this);
        QVERIFY(
            GuideTesting::runImport(importer, requestFor(server.baseUrl().resolved(QUrl(QStringLiteral("/cut.gz"))))));
        GuideStore store(databasePath);
        QCOMPARE(titlesOf(store.programmes(QStringLiteral("My TV"), QStringLiteral("a"), 0, evening * 2)),
            (QStringList { "Early news", "Evening news" }));
    }

    void replacedAndUnfinishedImportsLeaveNoRows()
    {
        LoopbackServer server(this);
        QVERIFY(server.listen());
        importGoodGuide(server);
        // Early news, Evening news, Film and Quiz make four.
        const qint64 oneImport = storedProgrammeRows(databasePath);
        QCOMPARE(oneImport, qint64 { 4 });
        // A guide cut off by the size limit after some rows were written, then a good one again.
        QByteArray large = goodGuide;
        // Each filler carries its 900 letters twice, in title and description, so 2000 of them
        // come to more than 3.6 MB.
        large.insert(large.indexOf("</tv>"),
            programme("one.id", "20261220000000", "20261220010000", "Filler " + QByteArray(900, 'x')).repeated(2000));
        server.route(QStringLiteral("/large.xml"), answer(large));
        // The limit is 100 bytes short of the document, so the import fails only near its very
        // end.
        GuideImporter::setSizeLimitForTesting(large.size() - 100);
        {
            // The block destroys this importer before the next one starts on the same database.
            GuideImporter importer(databasePath, this);
            QVERIFY(!GuideTesting::runImport(
                importer, requestFor(server.baseUrl().resolved(QUrl(QStringLiteral("/large.xml"))))));
        }
        GuideImporter::setSizeLimitForTesting(qint64 { 2 } << 30);
        // The importer removes what is left while it runs.
        GuideImporter importer(databasePath, this);
        QVERIFY(GuideTesting::runImport(
            importer, requestFor(server.baseUrl().resolved(QUrl(QStringLiteral("/good.xml"))))));
        // Leftover rows may go only after the import has reported success, so the count is polled.
        // The importer must stay alive meanwhile, which is why it is not in a block of its own.
        QTRY_COMPARE(storedProgrammeRows(databasePath), oneImport);
    }

    // Renaming has to move the guide to the new name and leave nothing under the old one. A source
    // without data reports 0 as the end of its data.
    void renamedAndRemovedSources()
    {
        LoopbackServer server(this);
        QVERIFY(server.listen());
        importGoodGuide(server);
        GuideStore store(databasePath);
        store.renameSource(QStringLiteral("My TV"), QStringLiteral("Renamed"));
        QVERIFY(store.hasChannel(QStringLiteral("Renamed"), QStringLiteral("a")));
        QVERIFY(!store.hasChannel(QStringLiteral("My TV"), QStringLiteral("a")));
        store.removeSource(QStringLiteral("Renamed"));
        QVERIFY(!store.hasChannel(QStringLiteral("Renamed"), QStringLiteral("a")));
        QCOMPARE(store.dataEnd(QStringLiteral("Renamed")), qint64 { 0 });
    }

    // Fetches a short guide for channel "a" on top of a stored full guide. "Live match" runs from
    // 17:45 to 19:15 UTC and overlaps both "Evening news" and "Film".
    void shortGuideMergesIntoOneChannel()
    {
        LoopbackServer server(this);
        QVERIFY(server.listen());
        importGoodGuide(server);
        QJsonObject listing;
        listing.insert(QStringLiteral("title"), QString::fromLatin1(QByteArray("Live match").toBase64()));
        listing.insert(QStringLiteral("start"), QStringLiteral("2026-12-18 17:45:00"));
        listing.insert(QStringLiteral("start_timestamp"), QString::number(utc(2026, 12, 18, 17, 45)));
        listing.insert(QStringLiteral("stop_timestamp"), QString::number(utc(2026, 12, 18, 19, 15)));
        QJsonObject document;
        document.insert(QStringLiteral("epg_listings"), QJsonArray { listing });
        // This local variable hides the helper function answer() for the rest of the test.
        const QByteArray answer = QJsonDocument(document).toJson();
        server.route(QStringLiteral("/player_api.php"), LoopbackServer::json(answer));
        GuideImporter importer(databasePath, this);
        // The spy must be connected before the fetch starts, or the signal could be missed.
        QSignalSpy stored(&importer, &GuideImporter::shortGuideStored);
        const QUrl api = server.baseUrl().resolved(
            QUrl(QStringLiteral("/player_api.php?username=u&password=secret&action=get_short_epg&stream_id=7")));
        importer.fetchShortGuide(QStringLiteral("My TV"), api, QStringLiteral("GuideTest/1.0"), catalog().first(),
            { QStringLiteral("secret") });
        QVERIFY(stored.wait());
        // The second argument of the signal is the id of the catalog channel.
        QCOMPARE(stored.first().at(1).toString(), QStringLiteral("a"));
        GuideStore store(databasePath);
        // What the short guide covers is replaced; the rest of the channel stays.
        QCOMPARE(titlesOf(store.programmes(QStringLiteral("My TV"), QStringLiteral("a"), 0, evening * 2)),
            (QStringList { "Early news", "Live match" }));
        // Still 20:00, because the quiz of channel "b" is untouched by the change to "a".
        QCOMPARE(store.dataEnd(QStringLiteral("My TV")), utc(2026, 12, 18, 20));
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
MIROVO_TEST_CORE_MAIN(TestGuideImport)
#include "tst_guideimport.moc"
