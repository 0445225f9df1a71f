/*
 * Sends real HTTP requests through QNetworkAccessManager to a server in the same test process and
 * compares what arrives with the response registered for the path. Each test makes its own server,
 * so routes and request records never carry over. Within a test the order is listen(), then
 * baseUrl() for the addresses, then route() before the request goes out. Most tests go through
 * fetch(), which waits for the reply and hands back a plain copy of it; the stall test handles its
 * reply itself because it must see it unfinished.
 */
#include "loopbackserver.h"
#include "testmain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

namespace {

// Values copied out of a reply, so that they outlive it. A status of 0 means that no HTTP status
// line arrived.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
};

// Runs an event loop until the reply finishes or ten seconds pass. An empty range sends no Range
// header at all, which asks for the whole body.
Fetched fetch(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& range = {})
{
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A timeout only warns; the values are then read from the unfinished reply, and the caller's
    // own comparisons decide the test.
    if (!finished.wait(10000))
        qWarning("request did not finish");
    // The initialisers go by position and must follow the field order of Fetched: error, status,
    // body, contentRange.
    Fetched result { reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        reply->readAll(), reply->rawHeader("Content-Range") };
    reply->deleteLater();
    return result;
}

} // namespace

// The fixture every network test stands on: what it serves must be exactly what it was told to.
class TestLoopbackServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void servesRoutesAndRecordsRequests()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        server.route(QStringLiteral("/a"), LoopbackServer::json("{\"x\":1}"));
        QNetworkAccessManager manager;
        // The route is registered without a query, so this also shows that "?k=v" plays no part in
        // finding it, while the record keeps it.
        const Fetched a = fetch(manager, server.baseUrl().resolved(QUrl(QStringLiteral("/a?k=v"))));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, QByteArray("{\"x\":1}"));
        const Fetched missing = fetch(manager, server.baseUrl().resolved(QUrl(QStringLiteral("/nothing"))));
        QCOMPARE(missing.status, 404);
        // The unanswered path counts too: two requests in all, one of them for "/a".
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.requestCount(QStringLiteral("/a")), 1);
        QCOMPARE(server.requests().first().target, QByteArray("/a?k=v"));
        QCOMPARE(server.requests().first().url.query(), QStringLiteral("k=v"));
    }

    void answersRangeRequests()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        LoopbackServer::Response body;
        body.body = "0123456789";
        server.route(QStringLiteral("/f"), body);
        QNetworkAccessManager manager;
        // Both ends of a byte range are inclusive: offsets 2, 3 and 4 of "0123456789" are "234",
        // and the total after the slash stays 10.
        const Fetched part = fetch(manager, server.baseUrl().resolved(QUrl(QStringLiteral("/f"))), "bytes=2-4");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, QByteArray("234"));
        QCOMPARE(part.contentRange, QByteArray("bytes 2-4/10"));
    }

    void closesInMidBody()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        LoopbackServer::Response cut;
        cut.body = QByteArray(1000, 'x');
        // The connection ends after 100 of 1000 bytes, which the client must report as an error
        // and not as a short but complete body.
        cut.closeAfterBytes = 100;
        server.route(QStringLiteral("/cut"), cut);
        QNetworkAccessManager manager;
        const Fetched result = fetch(manager, server.baseUrl().resolved(QUrl(QStringLiteral("/cut"))));
        QVERIFY(result.error != QNetworkReply::NoError);
    }

    void stallKeepsTheRequestOutstanding()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        LoopbackServer::Response stall;
        stall.stall = true;
        server.route(QStringLiteral("/s"), stall);
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(server.baseUrl().resolved(QUrl(QStringLiteral("/s")))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Here the timeout is the expected outcome: half a second passes without an answer.
        QVERIFY(!finished.wait(500));
        // Proves that the request did reach the server, so the silence is the stall and not a
        // failed connection.
        QCOMPARE(server.requestCount(QStringLiteral("/s")), 1);
        // A dropped connection before any answer makes the network stack resend a GET once, so
        // refuse further connections too.
        server.close();
        QVERIFY(finished.wait(5000));
        reply->deleteLater();
    }

    void followsRedirects()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        LoopbackServer::Response moved;
        moved.status = 302;
        moved.redirectTo = server.baseUrl().resolved(QUrl(QStringLiteral("/target"))).toEncoded();
        server.route(QStringLiteral("/from"), moved);
        server.route(QStringLiteral("/target"), LoopbackServer::json("[]"));
        QNetworkAccessManager manager;
        // The request sets no redirect policy and relies on the manager's default. The status is
        // that of the last answer, 200, not the 302.
        const Fetched result = fetch(manager, server.baseUrl().resolved(QUrl(QStringLiteral("/from"))));
        QCOMPARE(result.status, 200);
        QCOMPARE(result.body, QByteArray("[]"));
    }

    void servesTlsWithATrustedTestCertificate()
    {
        LoopbackTlsServer server;
        QVERIFY(server.listen());
        server.trustInTest();
        server.route(QStringLiteral("/secure"), LoopbackServer::json("{}"));
        QNetworkAccessManager manager;
        const Fetched result = fetch(manager, server.baseUrl().resolved(QUrl(QStringLiteral("/secure"))));
        QCOMPARE(result.error, QNetworkReply::NoError);
        QCOMPARE(result.body, QByteArray("{}"));
    }

    void mismatchedCertificateFailsTheHandshake()
    {
        LoopbackTlsServer server;
        // Chosen before listen(). The certificate is still trusted below, so this test differs
        // from the previous one just in the certificate served.
        server.useMismatchedCertificate();
        QVERIFY(server.listen());
        server.trustInTest();
        server.route(QStringLiteral("/secure"), LoopbackServer::json("{}"));
        QNetworkAccessManager manager;
        const Fetched result = fetch(manager, server.baseUrl().resolved(QUrl(QStringLiteral("/secure"))));
        QCOMPARE(result.error, QNetworkReply::SslHandshakeFailedError);
    }
};

MIROVO_TEST_CORE_MAIN(TestLoopbackServer)
#include "tst_loopbackserver.moc"
