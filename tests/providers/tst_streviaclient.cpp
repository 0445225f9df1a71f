/*
 * Tests the client that trades a subscription key for stream credentials, against a TLS loopback
 * server that is set up afresh for each test. The client finds its service through the settings,
 * so a test writes the base URL first, then creates a client and waits in resolveNow for its
 * single callback. The tests cover the request that is sent, the reading of good and bad answers,
 * limits of time and size, refused connections and destroyed clients. The trace is checked by
 * running this same program as a child process and reading its stderr.
 */
#include "providers/streviaclient.h"

#include "providers/boundedreply.h"

#include "support/loopbackserver.h"
#include "support/testmain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// Serves both as the route on the server and as the request target that the client is expected to
// use.
const QString kPath = QStringLiteral("/api/v1/subscription/credentials");

// JSON written with single quotes, for legibility.
QByteArray json(const char* text)
{
    // Every single quote is replaced, so a text written this way cannot hold an apostrophe inside
    // a value.
    return QByteArray(text).replace('\'', '"');
}

void setBaseUrl(const QString& base)
{
    // QSettings objects for the same organization and application share their values within a
    // process, so a client created afterwards sees the change without a sync.
    QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
    settings.setValue(QStringLiteral("streviaBaseUrl"), base);
}

// Builds an answer with the three required members under "data". The members of extra go to the
// top level beside "status", and one with the same name would replace it.
QByteArray successAnswer(const QString& password, const QJsonObject& extra = {})
{
    QJsonObject data { { QStringLiteral("server_url"), QStringLiteral("http://line.example:8080") },
        { QStringLiteral("username"), QStringLiteral("user1") }, { QStringLiteral("password"), password } };
    QJsonObject answer { { QStringLiteral("status"), QStringLiteral("success") }, { QStringLiteral("data"), data } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        answer.insert(it.key(), it.value());
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// Holds the arguments of the latest callback and the number of callbacks so far. With calls at 0
// the other members are still their defaults and say nothing about the request.
struct Outcome {
    int calls = 0;
    bool ok = false;
    StreviaClient::Credentials credentials;
    QString error;
};

// Starts a request without waiting. The callback holds its own share of the outcome, so a call
// that came after the test function had returned would still write to live memory.
std::shared_ptr<Outcome> startResolve(StreviaClient& client, const QString& key, const QString& userAgent = QString())
{
    auto outcome = std::make_shared<Outcome>();
    client.resolve(
        key, userAgent, [outcome](bool ok, const StreviaClient::Credentials& credentials, const QString& error) {
            ++outcome->calls;
            outcome->ok = ok;
            outcome->credentials = credentials;
            outcome->error = error;
        });
    return outcome;
}

// Resolves and waits for the one callback, which must not come from inside resolve().
void resolveNow(StreviaClient& client, const QString& key, Outcome& result, const QString& userAgent = QString())
{
    // The result is filled in after the last check. A failed check returns from this helper alone,
    // not from its caller, so a caller that reads more than ok should look at
    // QTest::currentTestFailed() first.
    const std::shared_ptr<Outcome> outcome = startResolve(client, key, userAgent);
    QCOMPARE(outcome->calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 15000);
    // A short extra wait, so that a second callback for the same request would be counted.
    QTest::qWait(20);
    QCOMPARE(outcome->calls, 1);
    result = *outcome;
}

// Checks all five members, since a failed request must not hand over part of the credentials.
bool isEmpty(const StreviaClient::Credentials& credentials)
{
    return credentials.serverUrl.isEmpty() && credentials.username.isEmpty() && credentials.password.isEmpty()
        && credentials.expiresAt.isEmpty() && credentials.streamType.isEmpty();
}

// A password that runs across the cut of the trace's body preview after 2000 bytes.
QByteArray answerWithPasswordAcrossTheCut(const QString& password)
{
    // The text before the password is made exactly 1995 bytes long: 8 bytes of head, 1906 of
    // padding and 81 of tail. The nine bytes of "Pa55-Word" then start at offset 1995, so a
    // preview of 2000 bytes ends with "Pa55-" and lacks "Word". A mask that looks for the whole
    // password in the shortened text would miss that beginning.
    const QByteArray tail
        = "\",\"status\":\"success\",\"data\":{\"server_url\":\"https://x\",\"username\":\"u\",\"password\":\"";
    const QByteArray head = "{\"pad\":\"";
    const QByteArray padding(1995 - head.size() - tail.size(), 'x');
    return head + padding + tail + password.toUtf8() + "\"}}";
}

// The quote makes the key look different in JSON, where it is written with a backslash, so the
// mask has to cover both forms.
const QString kTraceKey = QStringLiteral("K\"ey-Secret");
const QString kTracePassword = QStringLiteral("Pa55-Word");

} // namespace

class TestStreviaClient : public QObject {
    Q_OBJECT

private:
    // QTest calls init() and cleanup() around each test function and each data row, so routes and
    // recorded requests do not carry over.
    std::unique_ptr<LoopbackTlsServer> server;

    void answerWith(const LoopbackServer::Response& response) { server->route(kPath, response); }

private Q_SLOTS:
    void init()
    {
        // Wiping comes before the base URL is written, so the URL belongs to the state this test
        // starts from.
        TestEnv::wipe();
        server = std::make_unique<LoopbackTlsServer>();
        QVERIFY(server->listen());
        server->trustInTest();
        setBaseUrl(server->baseUrl().toString());
    }

    void cleanup()
    {
        // Runs after a failed test too, so the shortened limits of boundedService() do not reach
        // the tests after it.
        server.reset();
        BoundedReply::resetTimeLimitsForTesting();
    }

    void requestCarriesTheKeyAsCompactJson_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain") << QStringLiteral("ABC-123") << QByteArray("{\"subscription_key\":\"ABC-123\"}");
        // The quote and the backslash each gain a backslash, so the five characters of the key
        // take seven in the body.
        QTest::newRow("quote and backslash")
            << QStringLiteral("k\"e\\y") << QByteArray("{\"subscription_key\":\"k\\\"e\\\\y\"}");
        QTest::newRow("control and non-ASCII")
            << QStringLiteral("t\tü✓\n") << QByteArray("{\"subscription_key\":\"t\\tü✓\\n\"}");
        QTest::newRow("spaces are sent as they are")
            << QStringLiteral(" key ") << QByteArray("{\"subscription_key\":\" key \"}");
        // An empty key is sent like any other; the client leaves it to the service to reject it.
        QTest::newRow("empty") << QString() << QByteArray("{\"subscription_key\":\"\"}");
    }

    void requestCarriesTheKeyAsCompactJson()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, body);
        answerWith(LoopbackServer::json(successAnswer(QStringLiteral("pw"))));
        StreviaClient client;
        Outcome outcome;
        resolveNow(client, key, outcome);
        QVERIFY(outcome.ok);

        QCOMPARE(server->requestCount(), 1);
        const LoopbackServer::Request request = server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, kPath.toUtf8());
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // Compared byte for byte, so added white space or another member would fail here even
        // though the JSON meant the same.
        QCOMPARE(request.body, body);
    }

    void requestCarriesTheUserAgent_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("the source's") << QStringLiteral("Guarded/2.0 (X11; Linux)")
                                      << QByteArray("Guarded/2.0 (X11; Linux)");
        QTest::newRow("none: the default") << QString() << QByteArray("Mirovo Player/" MIROVO_VERSION);
        // A value with a line break is dropped as a whole and not shortened to "A", which is why
        // the default is expected.
        QTest::newRow("a line break: the default")
            << QStringLiteral("A\r\nX-Injected: 1") << QByteArray("Mirovo Player/" MIROVO_VERSION);
    }

    void requestCarriesTheUserAgent()
    {
        QFETCH(QString, configured);
        QFETCH(QByteArray, sent);
        answerWith(LoopbackServer::json(successAnswer(QStringLiteral("pw"))));
        StreviaClient client;
        Outcome outcome;
        resolveNow(client, QStringLiteral("key"), outcome, configured);
        QVERIFY(outcome.ok);
        QCOMPARE(server->requestCount(), 1);
        const LoopbackServer::Request request = server->requests().first();
        QCOMPARE(request.headers.value("user-agent"), sent);
        QVERIFY(!request.headers.contains("x-injected"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The five members in the order of the struct. An empty list stands for a failure, and
        // then the error column tells what to expect.
        QTest::addColumn<QStringList>("credentials");

        // The colon and space at the end tell answers() that this is a beginning, to be followed
        // by a reason that varies.
        const QString reachError = QStringLiteral("Could not reach server: ");
        const QString invalid = QStringLiteral("Invalid response from server");
        const QString unresolved = QStringLiteral("Subscription could not be resolved");
        const QString missing = QStringLiteral("Server response was missing credentials");
        QTest::newRow("all five members")
            << 200
            << json("{'status':'success','data':{'server_url':'http://line.example:8080','username':'user1',"
                    "'password':'p@ss','expires_at':'2027-01-31 23:59:59','stream_type':'ts'}}")
            << QString()
            << QStringList { QStringLiteral("http://line.example:8080"), QStringLiteral("user1"),
                   QStringLiteral("p@ss"), QStringLiteral("2027-01-31 23:59:59"), QStringLiteral("ts") };
        QTest::newRow("no stream_type and no expires_at")
            << 200 << json("{'status':'success','data':{'server_url':'http://s','username':'u','password':'p'}}")
            << QString()
            << QStringList { QStringLiteral("http://s"), QStringLiteral("u"), QStringLiteral("p"), QString(),
                   QString() };
        // An optional member of the wrong type is treated as absent and does not spoil the answer,
        // unlike the password given as a number further down.
        QTest::newRow("expires_at as a number")
            << 200
            << json("{'status':'success','data':{'server_url':'http://s','username':'u','password':'p',"
                    "'expires_at':1767225599}}")
            << QString()
            << QStringList { QStringLiteral("http://s"), QStringLiteral("u"), QStringLiteral("p"), QString(),
                   QString() };
        // The status is compared with regard to case, so complete credentials are not used here
        // and the message becomes the error.
        QTest::newRow("Success with a capital S")
            << 200
            << json("{'status':'Success','message':'Please "
                    "renew','data':{'server_url':'s','username':'u','password':'p'}}")
            << QStringLiteral("Please renew") << QStringList();
        QTest::newRow("Success with a capital S, no message")
            << 200 << json("{'status':'Success','data':{'server_url':'s','username':'u','password':'p'}}") << unresolved
            << QStringList();
        QTest::newRow("failure with a message") << 200 << json("{'status':'error','message':'Subscription expired'}")
                                                << QStringLiteral("Subscription expired") << QStringList();
        QTest::newRow("failure with an empty message")
            << 200 << json("{'status':'error','message':''}") << unresolved << QStringList();
        // A message that is no string counts as none, so the general text takes its place.
        QTest::newRow("message not a string")
            << 200 << json("{'status':'error','message':404}") << unresolved << QStringList();
        QTest::newRow("no status") << 200 << json("{'data':{}}") << unresolved << QStringList();
        QTest::newRow("status not a string") << 200 << json("{'status':true}") << unresolved << QStringList();
        // The number is not converted to text; a required member of the wrong type counts as
        // missing.
        QTest::newRow("password as a number")
            << 200 << json("{'status':'success','data':{'server_url':'s','username':'u','password':1234}}") << missing
            << QStringList();
        QTest::newRow("empty user name")
            << 200 << json("{'status':'success','data':{'server_url':'s','username':'','password':'p'}}") << missing
            << QStringList();
        QTest::newRow("no data") << 200 << json("{'status':'success'}") << missing << QStringList();
        QTest::newRow("data not an object")
            << 200 << json("{'status':'success','data':['s','u','p']}") << missing << QStringList();
        QTest::newRow("empty body") << 200 << QByteArray() << invalid << QStringList();
        QTest::newRow("JSON array") << 200 << json("[{'status':'success'}]") << invalid << QStringList();
        QTest::newRow("HTML page") << 200 << QByteArray("<html><body>Welcome</body></html>") << invalid
                                   << QStringList();
        QTest::newRow("truncated JSON") << 200 << json("{'status':'succ") << invalid << QStringList();
        // The body alone would pass as a success, so this row shows that the HTTP status decides
        // first.
        QTest::newRow("HTTP 500") << 500 << successAnswer(QStringLiteral("p")) << reachError << QStringList();
        QTest::newRow("HTTP 404") << 404 << json("{}") << reachError << QStringList();
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(QStringList, credentials);
        answerWith(LoopbackServer::json(body, status));
        StreviaClient client;
        Outcome outcome;
        resolveNow(client, QStringLiteral("key"), outcome);
        // A failed check inside resolveNow has left the outcome at its defaults, and comparing
        // those would only add misleading failures.
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(outcome.ok, !credentials.isEmpty());
        if (outcome.ok) {
            QCOMPARE(outcome.error, QString());
            const StreviaClient::Credentials& c = outcome.credentials;
            // The inner parentheses keep the commas of the list from being read as separate macro
            // arguments.
            QCOMPARE((QStringList { c.serverUrl, c.username, c.password, c.expiresAt, c.streamType }), credentials);
            return;
        }
        QVERIFY(isEmpty(outcome.credentials));
        // The text after the prefix comes from the network layer, so it is only required to be
        // there.
        if (error.endsWith(QLatin1String(": "))) {
            QVERIFY2(outcome.error.startsWith(error) && outcome.error.size() > error.size(), qPrintable(outcome.error));
        } else {
            QCOMPARE(outcome.error, error);
        }
    }

    // The time limits are failures to reach the service like any other; an answer beyond the bound
    // is read no further. Both limits are shortened, the size bound is lowered in the settings.
    void boundedService_data()
    {
        QTest::addColumn<LoopbackServer::Response>("response");
        QTest::addColumn<int>("headerDeadlineMs");
        QTest::addColumn<int>("transferTimeoutMs");
        QTest::addColumn<QString>("error");
        LoopbackServer::Response silent;
        silent.stall = true;
        // The 300 ms without data run out long before the header deadline of 10 seconds, which
        // shows which of the two limits ended the request.
        QTest::newRow("silent") << silent << 10000 << 300
                                << "Could not reach server: The server sent nothing for 0.3 seconds";
        LoopbackServer::Response dripped = LoopbackServer::json(successAnswer(QStringLiteral("p")));
        // One byte every 100 ms keeps data coming, so the transfer timeout of 10 seconds does not
        // strike. After the deadline of 1000 ms only about ten bytes of the headers have arrived.
        dripped.headerByteIntervalMs = 100;
        QTest::newRow("headers dripped")
            << dripped << 1000 << 10000
            << "Could not reach server: The server did not send the headers of its answer within 1 second";
        // 1,048,577 spaces, one byte more than the bound of 1 MiB that the test sets. Both time
        // limits are long, so the size has to end the request.
        QTest::newRow("answer beyond the bound") << LoopbackServer::json(QByteArray(1024 * 1024 + 1, ' ')) << 10000
                                                 << 10000 << "The subscription service's answer is larger than 1 MiB";
    }

    void boundedService()
    {
        QFETCH(LoopbackServer::Response, response);
        QFETCH(int, headerDeadlineMs);
        QFETCH(int, transferTimeoutMs);
        QFETCH(QString, error);
        answerWith(response);
        QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
            .setValue(QStringLiteral("maxCatalogAnswerMiB"), 1);
        // Set before the request starts; cleanup() puts the limits back.
        BoundedReply::setTimeLimitsForTesting(
            std::chrono::milliseconds(headerDeadlineMs), std::chrono::milliseconds(transferTimeoutMs));
        StreviaClient client;
        Outcome outcome;
        resolveNow(client, QStringLiteral("key"), outcome);
        QVERIFY(!outcome.ok);
        QVERIFY(isEmpty(outcome.credentials));
        QCOMPARE(outcome.error, error);
    }

    void unreachableHost()
    {
        // The settings still name the port of the closed server, so the connection attempt fails.
        server->close();
        StreviaClient client;
        Outcome outcome;
        resolveNow(client, QStringLiteral("key"), outcome);
        QVERIFY(!outcome.ok);
        QVERIFY(isEmpty(outcome.credentials));
        QVERIFY2(outcome.error.startsWith(QLatin1String("Could not reach server: ")), qPrintable(outcome.error));
    }

    void certificateForAnotherHost()
    {
        LoopbackTlsServer impostor;
        impostor.useMismatchedCertificate();
        QVERIFY(impostor.listen());
        impostor.trustInTest();
        impostor.route(kPath, LoopbackServer::json(successAnswer(QStringLiteral("p"))));
        // Replaces the base URL that init() wrote, so the client talks to this server and not to
        // the one from init().
        setBaseUrl(impostor.baseUrl().toString());

        StreviaClient client;
        Outcome outcome;
        resolveNow(client, QStringLiteral("key"), outcome);
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.startsWith(QLatin1String("Could not reach server: ")), qPrintable(outcome.error));
        // The handshake has to fail before anything is sent, so the key does not reach a server
        // whose certificate names another host.
        QCOMPARE(impostor.requestCount(), 0);
    }

    void insecureBaseIsRefused_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("http") << QStringLiteral("http://");
        QTest::newRow("HTTP in capitals") << QStringLiteral("HTTP://");
        QTest::newRow("no scheme") << QString();
        QTest::newRow("other scheme") << QStringLiteral("ftp://");
    }

    void insecureBaseIsRefused()
    {
        QFETCH(QString, prefix);
        LoopbackServer plain;
        QVERIFY(plain.listen());
        // The route would answer with a success, so a key that was sent all the same would show as
        // a result and not as some other error.
        plain.route(kPath, LoopbackServer::json(successAnswer(QStringLiteral("p"))));
        const QString base = prefix + QStringLiteral("127.0.0.1:") + QString::number(plain.port());
        setBaseUrl(base);

        StreviaClient client;
        Outcome outcome;
        resolveNow(client, QStringLiteral("key"), outcome);
        QVERIFY(!outcome.ok);
        QVERIFY(isEmpty(outcome.credentials));
        QCOMPARE(outcome.error,
            QStringLiteral("Refusing to send the subscription key over an insecure connection: ") + base);
        // Time for a request that was started in spite of the refusal to arrive and be counted.
        QTest::qWait(100);
        QCOMPARE(plain.requestCount(), 0);
    }

    // Covers two moments of destruction: while the server is holding back its answer, and between
    // a refusal and the callback that reports it.
    void destroyedClientNeverCallsBack()
    {
        LoopbackServer::Response silent;
        silent.stall = true;
        answerWith(silent);
        auto client = std::make_unique<StreviaClient>();
        const std::shared_ptr<Outcome> inFlight = startResolve(*client, QStringLiteral("key"));
        // Makes sure that the request is really in flight before the client goes.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(kPath), 1, 15000);
        client.reset();
        QTest::qWait(200);
        QCOMPARE(inFlight->calls, 0);

        // A plain http base is refused without a request. The callback for that comes later from
        // the event loop, so destroying the client right after resolve() has to cancel it.
        setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        client = std::make_unique<StreviaClient>();
        const std::shared_ptr<Outcome> refused = startResolve(*client, QStringLiteral("key"));
        client.reset();
        QTest::qWait(50);
        QCOMPARE(refused->calls, 0);
    }

    void concurrentRequestsFinishInTheirOwnOrder()
    {
        // The password in each answer is built from the key in the request, so the order of the
        // passwords shows which answer reached which callback.
        server->route(kPath, [](const LoopbackServer::Request& request) {
            const QString key = QJsonDocument::fromJson(request.body)["subscription_key"].toString();
            LoopbackServer::Response response = LoopbackServer::json(successAnswer(QStringLiteral("pw-") + key));
            // The request sent first is answered 400 ms later than the other, so its callback has
            // to come second.
            response.delayMs = key == QLatin1String("slow") ? 400 : 0;
            return response;
        });
        StreviaClient client;
        QStringList order;
        client.resolve(QStringLiteral("slow"), QString(),
            [&order](bool, const StreviaClient::Credentials& c, const QString&) { order.append(c.password); });
        client.resolve(QStringLiteral("fast"), QString(),
            [&order](bool, const StreviaClient::Credentials& c, const QString&) { order.append(c.password); });
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 15000);
        QTest::qWait(50);
        QCOMPARE(order, (QStringList { QStringLiteral("pw-fast"), QStringLiteral("pw-slow") }));
    }

    // Runs only as a child of traceMasksEverySecret, which reads what it writes to stderr.
    void childWritesTrace()
    {
        // QTest also calls this slot in a normal run, where it would add nothing; the variable is
        // set by the tests that start the child.
        if (qEnvironmentVariableIsEmpty("MIROVO_STREVIA_TRACE_CHILD"))
            QSKIP("runs only as a child of traceMasksEverySecret");
        StreviaClient client;
        Outcome outcome;
        // Three requests follow, and each writes two trace lines. The first answer repeats the key
        // in "echo", so both secrets come back in one body.
        answerWith(LoopbackServer::json(successAnswer(kTracePassword, { { QStringLiteral("echo"), kTraceKey } })));
        resolveNow(client, kTraceKey, outcome);
        QVERIFY(outcome.ok);
        // The same kind of answer with status 500 takes the path that traces an error instead of a
        // body.
        answerWith(LoopbackServer::json(successAnswer(kTracePassword), 500));
        resolveNow(client, kTraceKey, outcome);
        answerWith(LoopbackServer::json(answerWithPasswordAcrossTheCut(kTracePassword)));
        resolveNow(client, kTraceKey, outcome);
        QVERIFY(outcome.ok);
    }

    void traceMasksEverySecret()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The first variable lets the slot run in the child, the second switches the trace on.
        environment.insert(QStringLiteral("MIROVO_STREVIA_TRACE_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("MIROVO_NET_DEBUG"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        // Naming the slot makes the child run that one function and not the whole test again.
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("childWritesTrace") });
        QVERIFY(child.waitForFinished(60000));
        // A failed check in the child gives a non-zero exit code, and its test log on stdout says
        // which one.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
        const QString trace = QString::fromUtf8(child.readAllStandardError());

        // The key as typed, the key as JSON writes it, the part after the quote, and the beginning
        // of the password that is left when the preview is cut. The last two catch a mask that
        // covers a secret only in part.
        for (const QString& secret :
            { kTraceKey, QStringLiteral("K\\\"ey-Secret"), QStringLiteral("ey-Secret"), QStringLiteral("Pa55") })
            QVERIFY2(!trace.contains(secret), qPrintable(secret));
        QStringList lines;
        for (const QString& line : trace.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("[Strevia]")))
                lines.append(line);
        }
        // Three requests with one line for sending and one for the answer. As each request waits
        // for the one before, even indexes are requests and odd ones answers.
        QCOMPARE(lines.size(), 6);
        const QRegularExpression request(
            QStringLiteral("^\\[Strevia\\] -> https://127\\.0\\.0\\.1:\\d+/api/v1/subscription/credentials "
                           "\\{\"subscription_key\":\"\\*\\*\\*\"\\} $"));
        for (const int i : { 0, 2, 4 })
            QVERIFY2(request.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QVERIFY2(lines[1].startsWith(QLatin1String("[Strevia] <- QVariant(int, 200) {")), qPrintable(lines[1]));
        QVERIFY(lines[1].contains(QLatin1String("\"echo\":\"***\"")));
        QVERIFY(lines[1].contains(QLatin1String("\"password\":\"***\"")));
        QVERIFY(lines[1].endsWith(QLatin1String("} ")));
        QVERIFY2(lines[3].startsWith(QLatin1String("[Strevia] <- error: ")), qPrintable(lines[3]));
        QVERIFY(lines[3].endsWith(QLatin1String(" http status: QVariant(int, 500) ")));
        // The preview ends inside the password, so the mask stands at the very end with no closing
        // quote after it.
        QVERIFY2(lines[5].endsWith(QLatin1String("\"password\":\"*** ")), qPrintable(lines[5].right(40)));
    }

    void noTraceWhenSwitchedOff()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MIROVO_STREVIA_TRACE_CHILD"), QStringLiteral("1"));
        // Removed and not merely left unset, because the environment is a copy of the parent's,
        // which may have the trace switched on.
        environment.remove(QStringLiteral("MIROVO_NET_DEBUG"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("childWritesTrace") });
        // The child goes through the same three requests, so the missing lines are due to the
        // switch and not to idle code.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!child.readAllStandardError().contains("[Strevia]"));
    }
};

MIROVO_TEST_CORE_MAIN(TestStreviaClient)
#include "tst_streviaclient.moc"
