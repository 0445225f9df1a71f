/*
 * Runs replies from a loopback server into the limits of BoundedReply: a test routes a prepared
 * response, starts a GET, attaches the limits and waits for finished() before asking which limit,
 * if any, ended the reply. The builders at the top make responses that stay silent, drip, stall or
 * announce a length. The shortened time limits belong to no single reply, so they are set before
 * the request and put back in cleanup(). The last test needs no network and reads the catalog
 * bound from QSettings.
 */
#include "providers/boundedreply.h"

#include "support/loopbackserver.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using BoundedReply::Limit;
using Response = LoopbackServer::Response;

namespace {

// Typed qint64 so that products are computed in 64 bits: 2048 * mebibyte is 2147483648, one more
// than a 32-bit int holds.
constexpr qint64 mebibyte = 1024 * 1024;

Response silent()
{
    Response response;
    response.stall = true;
    return response;
}

Response headersDripped(int intervalMs)
{
    Response response;
    response.body = "[]";
    response.headerByteIntervalMs = intervalMs;
    return response;
}

// One body byte every `intervalMs`, `count` of them, with no length announced.
Response bodyDripped(int count, int intervalMs)
{
    Response response;
    response.sendContentLength = false;
    response.streamIntervalMs = intervalMs;
    // Copies of the response share this one counter, so the response serves a single request. The
    // pointer also lets the lambda count down without being mutable.
    auto left = std::make_shared<int>(count);
    response.stream = [left](QTcpSocket* socket) {
        socket->write("x");
        // True asks for another call. With a count of 30 the thirtieth call writes the last byte,
        // reaches 0 and ends the body; a byte goes out before the check, so the count must be at
        // least 1.
        return --*left > 0;
    };
    return response;
}

Response stalledAfter(qint64 bytes)
{
    Response response;
    // Longer than the 10 bytes the row lets through, so the stall falls inside the body and not at
    // its end.
    response.body = QByteArray(1000, 'x');
    response.stallAfterBytes = bytes;
    return response;
}

Response bodyOf(qint64 bytes, bool announced)
{
    Response response;
    response.body = QByteArray(bytes, 'x');
    response.sendContentLength = announced;
    return response;
}

// The headers announce a body far beyond any bound, and nothing follows them.
Response announcedOnly(qint64 bytes)
{
    Response response;
    // The length is written by hand in the next line; the server's own would contradict it.
    response.sendContentLength = false;
    response.headers.append({ "Content-Length", QByteArray::number(bytes) });
    response.stallAfterBytes = 0;
    return response;
}

Response redirected()
{
    Response response;
    response.status = 302;
    // limits() routes this path to a body of two bytes, which is the size the row expects after
    // the redirect.
    response.redirectTo = "/answer";
    return response;
}

} // namespace

// The limits of one reply on loopback, shortened for the test: which limit ends which server, what
// each one says, and that an answer within them arrives whole.
class TestBoundedReply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestEnv::wipe(); }
    // Runs after a failed row too. A failed QCOMPARE returns from the test at once, so a reset at
    // the end of the test function would be skipped.
    void cleanup() { BoundedReply::resetTimeLimitsForTesting(); }

    void limits_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<int>("headerDeadlineMs");
        QTest::addColumn<int>("transferTimeoutMs");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<Limit>("crossed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bodyBytes"); // of an answer within the limits

        // A null QString compares equal to an empty one, so this fits either form of "no text".
        const QString none;
        QTest::newRow("silent, the transfer timeout first")
            << silent() << 10000 << 300 << mebibyte << Limit::TransferTimeout
            << "The server sent nothing for 0.3 seconds" << qint64(0);
        // On a tie the header deadline has to be the one reported. The text also shows the
        // singular and a whole number without a fraction.
        QTest::newRow("silent, both limits equal")
            << silent() << 1000 << 1000 << mebibyte << Limit::HeaderDeadline
            << "The server did not send the headers of its answer within 1 second" << qint64(0);
        // About 15 header bytes get through in 1.5 seconds. The gaps of 100 ms stay far below the
        // transfer timeout, so the deadline alone can end this reply.
        QTest::newRow("headers dripped past the deadline")
            << headersDripped(100) << 1500 << 10000 << mebibyte << Limit::HeaderDeadline
            << "The server did not send the headers of its answer within 1.5 seconds" << qint64(0);
        QTest::newRow("headers dripped within the deadline")
            << headersDripped(5) << 10000 << 10000 << mebibyte << Limit::None << none << qint64(2);
        // 30 bytes at 50 ms take about 1.5 seconds, three times the timeout, yet the reply must
        // finish: the timeout measures silence, not duration.
        QTest::newRow("body dripped for far longer than the timeout")
            << bodyDripped(30, 50) << 10000 << 500 << mebibyte << Limit::None << none << qint64(30);
        QTest::newRow("silent in mid-body") << stalledAfter(10) << 10000 << 300 << mebibyte << Limit::TransferTimeout
                                            << "The server sent nothing for 0.3 seconds" << qint64(0);
        // The bound is inclusive: 1048576 bytes pass here, 1048577 cross it in the rows below.
        QTest::newRow("exactly the bound, announced")
            << bodyOf(mebibyte, true) << 10000 << 10000 << mebibyte << Limit::None << none << mebibyte;
        QTest::newRow("exactly the bound, not announced")
            << bodyOf(mebibyte, false) << 10000 << 10000 << mebibyte << Limit::None << none << mebibyte;
        QTest::newRow("a byte beyond the bound, announced") << bodyOf(mebibyte + 1, true) << 10000 << 10000 << mebibyte
                                                            << Limit::Size << "Larger than 1 MiB" << qint64(0);
        QTest::newRow("a byte beyond the bound, not announced")
            << bodyOf(mebibyte + 1, false) << 10000 << 10000 << mebibyte << Limit::Size << "Larger than 1 MiB"
            << qint64(0);
        // Far within the time limits: only the announced length can end it in time.
        QTest::newRow("2 GiB announced, nothing sent")
            << announcedOnly(2048 * mebibyte) << 60000 << 60000 << 8 * mebibyte << Limit::Size << "Larger than 8 MiB"
            << qint64(0);
        QTest::newRow("2 GiB streamed without a length")
            << LoopbackServer::unendingBody("#EXTINF:-1,Endless\nhttp://127.0.0.1:9/x.ts\n", 2048 * mebibyte) << 60000
            << 60000 << 3 * mebibyte << Limit::Size << "Larger than 3 MiB" << qint64(0);
        QTest::newRow("redirected") << redirected() << 10000 << 10000 << mebibyte << Limit::None << none << qint64(2);
    }

    // Rows that cross a limit carry a bodyBytes of 0 that is not compared; for them the error and
    // the size of what is still buffered are checked.
    void limits()
    {
        QFETCH(Response, response);
        QFETCH(int, headerDeadlineMs);
        QFETCH(int, transferTimeoutMs);
        QFETCH(qint64, maxBytes);
        QFETCH(Limit, crossed);
        QFETCH(QString, text);
        QFETCH(qint64, bodyBytes);

        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/request"), response);
        server.route(QStringLiteral("/answer"), LoopbackServer::json("[]"));
        BoundedReply::setTimeLimitsForTesting(
            std::chrono::milliseconds(headerDeadlineMs), std::chrono::milliseconds(transferTimeoutMs));
        QNetworkAccessManager manager;
        QNetworkReply* reply
            = manager.get(QNetworkRequest(server.baseUrl().resolved(QUrl(QStringLiteral("/request")))));
        // No event loop has run since get(), so the limits and the spy are in place before the
        // reply can report anything.
        BoundedReply::attach(reply, maxBytes);
        QSignalSpy finished(reply, &QNetworkReply::finished);

        // Shorter than the 60 seconds of the 2 GiB rows: if the size check did not end those, the
        // test would fail here before a time limit could.
        QVERIFY(finished.wait(30000));
        QCOMPARE(BoundedReply::crossedLimit(reply), crossed);
        // The caller supplies the sentence for the size limit and %1 takes the bound, such as "8
        // MiB". The time limits answer with texts of their own.
        QCOMPARE(BoundedReply::crossedLimitText(reply, QStringLiteral("Larger than %1")), text);
        if (crossed == Limit::None) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll().size(), bodyBytes);
        } else {
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            QVERIFY(reply->bytesAvailable() <= maxBytes);
        }
    }

    // Read away while it arrives, a body counts towards the bound all the same, also where the
    // network stack inflates it beyond what came over the wire; within the bound it comes whole.
    void aCollectedBodyIsBoundedAndWhole_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("deflated");
        QTest::addColumn<Limit>("crossed");
        // The numbers make the lines differ, so a piece lost, doubled or out of order shows in the
        // comparison. The body ends just above 300 KiB, under the bound of 1 MiB.
        QByteArray varied;
        for (int i = 0; varied.size() < 300 * 1024; ++i)
            varied += "#EXTINF:-1," + QByteArray::number(i) + "\nhttp://127.0.0.1:9/" + QByteArray::number(i) + ".ts\n";
        QTest::newRow("within the bound") << varied << false << Limit::None;
        QTest::newRow("within the bound, deflated") << varied << true << Limit::None;
        QTest::newRow("beyond the bound") << QByteArray(2 * mebibyte, 'x') << false << Limit::Size;
        // Zeros deflate to a few KiB, so the bytes on the wire stay far below the bound and only
        // counting the inflated ones can end this reply.
        QTest::newRow("inflated beyond the bound") << QByteArray(8 * mebibyte, '\0') << true << Limit::Size;
    }

    void aCollectedBodyIsBoundedAndWhole()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, deflated);
        QFETCH(Limit, crossed);
        Response response;
        // qCompress() puts four bytes with the uncompressed length before the zlib stream.
        // Dropping them leaves what HTTP calls "deflate".
        response.body = deflated ? qCompress(body).mid(4) : body;
        if (deflated)
            response.headers.append(QPair<QByteArray, QByteArray>("Content-Encoding", "deflate"));
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/request"), response);
        QNetworkAccessManager manager;
        QNetworkReply* reply
            = manager.get(QNetworkRequest(server.baseUrl().resolved(QUrl(QStringLiteral("/request")))));
        BoundedReply::attach(reply, mebibyte);
        // Has to be hooked up before the event loop runs, like the limits; the returned function
        // is called once the reply has finished.
        const std::function<BoundedReply::BodyPieces()> takeBody = BoundedReply::collectBody(reply);
        QSignalSpy finished(reply, &QNetworkReply::finished);

        QVERIFY(finished.wait(30000));
        QCOMPARE(BoundedReply::crossedLimit(reply), crossed);
        const QByteArray collected = BoundedReply::joined(takeBody());
        if (crossed == Limit::None)
            QCOMPARE(collected, body);
        else
            QVERIFY(collected.size() <= 2 * mebibyte);
    }

    // A finished reply's timers never fire into it afterwards.
    void aFinishedReplyIsLeftAlone()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/request"), LoopbackServer::json("[1]"));
        BoundedReply::setTimeLimitsForTesting(100ms, 100ms);
        QNetworkAccessManager manager;
        QNetworkReply* reply
            = manager.get(QNetworkRequest(server.baseUrl().resolved(QUrl(QStringLiteral("/request")))));
        BoundedReply::attach(reply, mebibyte);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        // Keeps the event loop running for three times either limit, so a timer left active would
        // fire before the checks. A second finished() would make the spy count 2.
        QTest::qWait(300);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(BoundedReply::crossedLimit(reply), Limit::None);
        QCOMPARE(reply->readAll(), QByteArray("[1]"));
    }

    void catalogBoundFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<qint64>("bytes");
        // An invalid QVariant tells the test to store nothing, so this row gives the default that
        // unusable values fall back to.
        QTest::newRow("not set") << QVariant() << 512 * mebibyte;
        QTest::newRow("raised") << QVariant(QStringLiteral("2048")) << 2048 * mebibyte;
        QTest::newRow("lowered") << QVariant(QStringLiteral("1")) << mebibyte;
        QTest::newRow("zero") << QVariant(QStringLiteral("0")) << 512 * mebibyte;
        QTest::newRow("negative") << QVariant(QStringLiteral("-5")) << 512 * mebibyte;
        QTest::newRow("not a number") << QVariant(QStringLiteral("lots")) << 512 * mebibyte;
        // The number itself fits into 64 bits, but times 1048576 it is about 9.4e21, beyond the
        // qint64 maximum of about 9.2e18.
        QTest::newRow("beyond 64 bits") << QVariant(QStringLiteral("9000000000000000")) << 512 * mebibyte;
    }

    void catalogBoundFromTheSettings()
    {
        QFETCH(QVariant, setting);
        QFETCH(qint64, bytes);
        // The temporary QSettings is destroyed at the end of the statement, so the value is stored
        // before the bound is read.
        if (setting.isValid())
            QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
                .setValue(QStringLiteral("maxCatalogAnswerMiB"), setting);
        QCOMPARE(BoundedReply::catalogAnswerMaxBytes(), bytes);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included below, after
// the class.
MIROVO_TEST_CORE_MAIN(TestBoundedReply)
#include "tst_boundedreply.moc"
