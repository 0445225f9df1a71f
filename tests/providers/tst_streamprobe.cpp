/*
 * Tests the stream probe against a loopback HTTP server, together with the sentence that puts its
 * answer into words. The two tests with data tables need no network. The others set a route on the
 * shared server or close one of their own, start a probe through the probe() helper or by calling
 * probeStream directly, and let the event loop run until the callback has delivered its answer or
 * a waiting time has passed. The shared server must listen before requestOf is called, because the
 * URL takes its address from it.
 */
#include "providers/streamprobe.h"

#include "support/loopbackserver.h"
#include "support/testmain.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using Response = LoopbackServer::Response;

// QTest keeps the cells of a data table as metatype values, so the answer type is declared before
// addColumn and QFETCH carry it.
Q_DECLARE_METATYPE(StreamProbeAnswer)

namespace {

// Letters and digits only, so percent-encoding leaves it unchanged and one search of the failure
// text finds it from any part of the URL.
const QString secret = QStringLiteral("s3cret");

Response withStatus(int status, int delayMs = 0)
{
    Response response;
    response.status = status;
    response.delayMs = delayMs;
    return response;
}

} // namespace

// The tests share one server and one network manager, so each network test has paths of its own
// and a route left behind by one does not answer another.
class TestStreamProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void sentenceSaysWhatTheServerSaid_data();
    void sentenceSaysWhatTheServerSaid();
    void onlyWebStreamsAreProbed_data();
    void onlyWebStreamsAreProbed();

    void asksForTheFirstByteWithTheStreamsHeaders();
    void answersOnceWithTheStatusOfALiveStream();
    void followsRedirectsToTheirEnd();
    void unreachableServerIsNamedWithoutItsSecrets();
    void silentServerEndsAtTheTimeLimit();
    void goneContextHearsNothing();

private:
    StreamProbeRequest requestOf(const QString& path, const StreamHeaders& headers = StreamHeaders()) const;
    void probe(const StreamProbeRequest& request, std::chrono::milliseconds timeLimit = streamProbeTimeLimit);

    LoopbackServer server;
    QNetworkAccessManager manager;
    // A list rather than one answer, so that a callback that comes twice shows as a size of 2.
    QList<StreamProbeAnswer> received;
};

void TestStreamProbe::initTestCase()
{
    // QTest runs no test function after a failure here, so the others can take a listening server
    // for granted.
    QVERIFY(server.listen());
}

StreamProbeRequest TestStreamProbe::requestOf(const QString& path, const StreamHeaders& headers) const
{
    // The path is appended as it stands and has to bring its leading slash. The empty third member
    // names no secrets.
    return StreamProbeRequest { server.baseUrl().toString() + path, headers, {} };
}

void TestStreamProbe::probe(const StreamProbeRequest& request, std::chrono::milliseconds timeLimit)
{
    // Without this an answer from an earlier probe would satisfy the wait for a size of 1 at once.
    received.clear();
    probeStream(
        &manager, request, this, [this](const StreamProbeAnswer& answer) { received.append(answer); }, timeLimit);
}

void TestStreamProbe::sentenceSaysWhatTheServerSaid_data()
{
    QTest::addColumn<StreamProbeAnswer>("answer");
    QTest::addColumn<QString>("sentence");

    // A null string, which compares equal to an empty one, so as a sentence it means that there is
    // nothing to say.
    const QString none;
    QTest::newRow("404 with its phrase") << StreamProbeAnswer { 404, QStringLiteral("Not Found"), none }
                                         << QStringLiteral("The server answered 404 Not Found.");
    QTest::newRow("the server's own phrase")
        << StreamProbeAnswer { 404, QStringLiteral("Nope"), none } << QStringLiteral("The server answered 404 Nope.");
    // With no phrase from the server the standard one for the status fills in; 599 in the next row
    // has none, so the number stands alone.
    QTest::newRow("no phrase, as over HTTP/2")
        << StreamProbeAnswer { 503, none, none } << QStringLiteral("The server answered 503 Service Unavailable.");
    QTest::newRow("no phrase, unknown status")
        << StreamProbeAnswer { 599, none, none } << QStringLiteral("The server answered 599.");
    // The line break becomes one space and the control character at the end is dropped, so a
    // server cannot spread its phrase over several lines.
    QTest::newRow("a phrase that tries to write lines")
        << StreamProbeAnswer { 410, QStringLiteral("Gone\r\nSet-Cookie: x\x01"), none }
        << QStringLiteral("The server answered 410 Gone Set-Cookie: x.");
    // 300 characters come in and 80 are shown.
    QTest::newRow("a phrase of a page's length") << StreamProbeAnswer { 500, QString(300, u'x'),
        none } << QStringLiteral("The server answered 500 %1.").arg(QString(80, u'x'));
    QTest::newRow("403 whatever its phrase") << StreamProbeAnswer { 403, QStringLiteral("Forbidden"),
        none } << QStringLiteral("The server refused access (403): it may want another user agent.");
    QTest::newRow("401") << StreamProbeAnswer { 401, none, none }
                         << QStringLiteral("The server answered 401 Unauthorized.");
    // The sentence adds its own full stop here, but not in the next row, where the reason already
    // ends with one.
    QTest::newRow("unreachable") << StreamProbeAnswer { 0, none, QStringLiteral("Connection refused") }
                                 << QStringLiteral("The server could not be reached: Connection refused.");
    QTest::newRow("unreachable, reason with its own stop") << StreamProbeAnswer { 0, none,
        QStringLiteral("Host not found.") } << QStringLiteral("The server could not be reached: Host not found.");
    // From here on the rows expect no sentence: success, a redirect, and an answer with neither
    // status nor failure.
    QTest::newRow("ok") << StreamProbeAnswer { 200, QStringLiteral("OK"), none } << none;
    QTest::newRow("partial content") << StreamProbeAnswer { 206, QStringLiteral("Partial Content"), none } << none;
    QTest::newRow("a redirect left unfollowed") << StreamProbeAnswer { 302, QStringLiteral("Found"), none } << none;
    QTest::newRow("nothing at all") << StreamProbeAnswer {} << none;
}

void TestStreamProbe::sentenceSaysWhatTheServerSaid()
{
    QFETCH(StreamProbeAnswer, answer);
    QFETCH(QString, sentence);
    QCOMPARE(streamProbeSentence(answer), sentence);
}

void TestStreamProbe::onlyWebStreamsAreProbed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("probed");
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1/live.ts") << true;
    QTest::newRow("https, any case") << QStringLiteral("HTTPS://127.0.0.1/live.ts") << true;
    QTest::newRow("file") << QStringLiteral("file:///films/film.mp4") << false;
    QTest::newRow("rtsp") << QStringLiteral("rtsp://127.0.0.1/live") << false;
    QTest::newRow("no scheme") << QStringLiteral("not a stream address") << false;
}

void TestStreamProbe::onlyWebStreamsAreProbed()
{
    QFETCH(QString, url);
    QFETCH(bool, probed);
    QCOMPARE(isProbeableStream(url), probed);
}

// A header value with a line break would write headers of its own: it is left out, as for the player.
void TestStreamProbe::asksForTheFirstByteWithTheStreamsHeaders()
{
    server.route(QStringLiteral("/film.mp4"), withStatus(404));
    const StreamHeaders headers { QStringLiteral("Agent/1.0"), QStringLiteral("http://site.example/page") };
    // The checks below read the first recorded request, so earlier ones have to go.
    server.clearRequests();
    probe(requestOf(QStringLiteral("/film.mp4"), headers));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).status, 404);
    QCOMPARE(streamProbeSentence(received.at(0)), QStringLiteral("The server answered 404 Not Found."));
    QCOMPARE(server.requestCount(), 1);
    const LoopbackServer::Request request = server.requests().at(0);
    QCOMPARE(request.method, QByteArray("GET"));
    // Both ends of a byte range are inclusive, so 0-0 asks for exactly one byte.
    QCOMPARE(request.headers.value("range"), QByteArray("bytes=0-0"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Agent/1.0"));
    QCOMPARE(request.headers.value("referer"), QByteArray("http://site.example/page"));

    server.clearRequests();
    probe(requestOf(QStringLiteral("/film.mp4"), StreamHeaders { QStringLiteral("Agent\r\nX-Evil: 1"), QString() }));
    QTRY_COMPARE(received.size(), 1);
    const LoopbackServer::Request unsafe = server.requests().at(0);
    QVERIFY(!unsafe.headers.contains("x-evil"));
    // Some default user agent may still be sent, so the check is for the rejected text and not for
    // a missing header.
    QVERIFY(!unsafe.headers.value("user-agent").contains("Agent"));
    QVERIFY(!unsafe.headers.contains("referer"));
}

// A live stream never ends: the probe answers on the headers and leaves the rest unread.
void TestStreamProbe::answersOnceWithTheStatusOfALiveStream()
{
    server.route(QStringLiteral("/live.ts"), LoopbackServer::unendingBody(QByteArray(188, 'G'), qint64(1) << 40));
    probe(requestOf(QStringLiteral("/live.ts")));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).status, 200);
    QVERIFY(received.at(0).failure.isEmpty());
    QVERIFY(streamProbeSentence(received.at(0)).isEmpty());
    // Time for a second callback to show up while the body is still being sent.
    QTest::qWait(300);
    QCOMPARE(received.size(), 1);
}

void TestStreamProbe::followsRedirectsToTheirEnd()
{
    Response moved;
    moved.status = 302;
    moved.redirectTo = server.baseUrl().resolved(QUrl(QStringLiteral("/gone.ts"))).toEncoded();
    server.route(QStringLiteral("/moved.ts"), moved);
    server.route(QStringLiteral("/gone.ts"), withStatus(410));
    probe(requestOf(QStringLiteral("/moved.ts")));
    QTRY_COMPARE(received.size(), 1);
    // The status of the last hop counts, 410, and not the 302 that led there.
    QCOMPARE(received.at(0).status, 410);
}

void TestStreamProbe::unreachableServerIsNamedWithoutItsSecrets()
{
    // Listening and then closing yields a port that was free a moment ago, so the connection is
    // refused.
    LoopbackServer closed;
    QVERIFY(closed.listen());
    // The secret stands in the user information, the path and the query, three places from which
    // an error text could repeat it.
    const QString url = QStringLiteral("http://viewer:%1@127.0.0.1:%2/live/viewer/%1/7.ts?password=%1")
                            .arg(secret, QString::number(closed.port()));
    closed.close();
    probe(StreamProbeRequest { url, StreamHeaders(), { secret } });
    QTRY_COMPARE(received.size(), 1);
    const StreamProbeAnswer answer = received.at(0);
    QCOMPARE(answer.status, 0);
    QVERIFY(!answer.failure.isEmpty());
    QVERIFY2(!answer.failure.contains(secret), qPrintable(answer.failure));
    QVERIFY(streamProbeSentence(answer).startsWith(QStringLiteral("The server could not be reached: ")));
}

void TestStreamProbe::silentServerEndsAtTheTimeLimit()
{
    Response silent;
    silent.stall = true;
    server.route(QStringLiteral("/silent.ts"), silent);
    // The limit of one second replaces the default, and the wait below leaves it ample room.
    probe(requestOf(QStringLiteral("/silent.ts")), 1s);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    QCOMPARE(streamProbeSentence(received.at(0)),
        QStringLiteral("The server could not be reached: it did not answer in time."));
    server.closeAllConnections();
}

void TestStreamProbe::goneContextHearsNothing()
{
    // The answer is held back for 200 ms, so the context is gone well before it arrives.
    server.route(QStringLiteral("/slow.ts"), withStatus(404, 200));
    auto context = std::make_unique<QObject>();
    int calls = 0;
    probeStream(&manager, requestOf(QStringLiteral("/slow.ts")), context.get(),
        [&calls](const StreamProbeAnswer&) { ++calls; });
    context.reset();
    // The request must still reach the server; otherwise the silence could come from a probe that
    // never ran.
    QTRY_VERIFY(server.requestCount(QStringLiteral("/slow.ts")) >= 1);
    // Longer than the 200 ms delay, so the answer has had time to arrive and be ignored.
    QTest::qWait(500);
    QCOMPARE(calls, 0);
}

MIROVO_TEST_CORE_MAIN(TestStreamProbe)
#include "tst_streamprobe.moc"
