/*
 * Tests the client for the panel's player_api.php against loopback servers: the URLs it builds,
 * its reading of answers, its failures, and what it writes to the debug log. Nearly every test
 * creates its own server, sets an answer for the API path, configures a client with the server's
 * address and starts a request. The Calls helper or a counter then records the callbacks while the
 * event loop runs. Answers from fixtures stand in for real panels, and list results are compared
 * as text lines made by describe(). The debug lines come from a second run of this program.
 */
#include "providers/xtreamclient.h"

#include "core/netlog.h"
#include "support/loopbackserver.h"
#include "support/recordtext.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/xtreamfixture.h"

#include <QFile>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QVersionNumber>

#include <cstdio>
#include <memory>
#include <tuple>

namespace {

using RecordText::describe;

using Response = LoopbackServer::Response;

// Every operation of the client uses this one path and differs in its query, so a single route
// serves a whole test.
const QString apiPath = QStringLiteral("/player_api.php");
// Login tells two failures apart: this text when no usable JSON came back, and the next one when
// there was JSON without a valid login.
const QString unreachableMessage = QStringLiteral("Could not reach server or invalid response");
const QString authFailedMessage = QStringLiteral("Authentication failed - check server URL, username, and password");
// Characters that a URL shows percent-encoded (&, =, #, %), a space, a plus and a non-ASCII letter.
const QString trickyPassword = QStringLiteral("p&ss=w#rd \u00e9+%zz");
// Set for the copy of this test that writes the debug lines.
const char* const debugChildVariable = "MIROVO_TEST_XTREAM_DEBUG_CHILD";

// The calls of one callback: their arguments, and whether one came before the call that started
// the request had returned.
template <typename... Args> class Calls {
public:
    using Values = std::tuple<std::decay_t<Args>...>;

    // Hands a recording callback to startRequest, which must pass it on to the client. The started
    // flag is set after startRequest has returned, so a callback that finds it still false came
    // from inside the call and marks the record as early.
    template <typename Start> void start(Start startRequest)
    {
        startRequest(std::function<void(Args...)>([state = state](Args... args) {
            state->early = state->early || !state->started;
            state->values.append(Values(args...));
        }));
        state->started = true;
    }

    int count() const { return int(state->values.size()); }
    bool early() const { return state->early; }
    // Returns a copy of one argument of the latest call. There must have been a call, since last()
    // needs a list that is not empty, so tests wait for count() first.
    template <size_t I> auto arg() const { return std::get<I>(state->values.last()); }

private:
    struct State {
        bool started = false;
        bool early = false;
        QList<Values> values;
    };
    // Shared with the callback, which may outlive this object when the client still holds it.
    std::shared_ptr<State> state = std::make_shared<State>();
};

// The query of a request as the server decoded it, one "name: value" per item, in order.
// The query items as the panel's PHP reads them: "+" is a space, then percent-decoding.
QStringList queryItems(const LoopbackServer::Request& request)
{
    QStringList items;
    // Without a question mark indexOf gives -1, and the whole target is then read as the query.
    const QByteArray query = request.target.mid(request.target.indexOf('?') + 1);
    for (QByteArray pair : query.split('&')) {
        // Done before the percent-decoding, so a plus that was sent as %2B is still a plus
        // afterwards.
        pair.replace('+', ' ');
        // The first equals sign separates the two, so "a=b=c" becomes "a: b=c". A pair without one
        // is listed as a name with an empty value.
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        items.append(QString::fromUtf8(QByteArray::fromPercentEncoding(name)) + QStringLiteral(": ")
            + QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return items;
}

// Takes the response by value and returns the changed copy, so a row of a data table can adapt an
// answer in a single expression.
Response withStatus(Response response, int status)
{
    response.status = status;
    return response;
}

// For an answer that breaks off: the connection closes after this many bytes, which tests choose
// smaller than the body.
Response closedAfter(Response response, qint64 bytes)
{
    response.closeAfterBytes = bytes;
    return response;
}

Response redirectTo(const QByteArray& location, int status = 302)
{
    Response response;
    response.status = status;
    response.redirectTo = location;
    return response;
}

// A port on 127.0.0.1 that refuses connections.
QString refusingServerUrl()
{
    // The server listens only to be given a free port and closes again, so nothing is waiting
    // there. If it cannot listen, the result is an empty string, which is no usable address
    // either.
    LoopbackServer server;
    if (!server.listen())
        return QString();
    const QString url = server.baseUrl().toString();
    server.close();
    return url;
}

// A get_vod_streams answer of at least `bytes` bytes; `entries` receives how many it holds.
QByteArray largeVodAnswer(qsizetype bytes, qsizetype& entries)
{
    QByteArray answer;
    // The loop stops at the first size that reaches the target, so the text exceeds it by less
    // than one entry and the closing bracket. An entry takes far fewer than 512 bytes, so the
    // buffer does not have to grow.
    answer.reserve(bytes + 512);
    answer.append('[');
    entries = 0;
    while (answer.size() < bytes) {
        if (entries > 0)
            answer.append(',');
        const QByteArray n = QByteArray::number(entries);
        // Each value follows from the index, so the test can work out any entry without keeping
        // it. Entry 901, for example, has the category 1 and the time 1700000901. The slashes are
        // escaped as in JSON written by PHP.
        answer += "{\"num\":" + n + ",\"name\":\"Movie " + n + " (2019)\",\"stream_type\":\"movie\",\"stream_id\":" + n
            + ",\"stream_icon\":\"https:\\/\\/img.example.invalid\\/w400\\/" + n
            + ".jpg\",\"rating\":\"6.5\",\"rating_5based\":3.3,\"added\":\"" + QByteArray::number(1700000000 + entries)
            + "\",\"category_id\":\"" + QByteArray::number(entries % 900)
            + "\",\"container_extension\":\"mkv\",\"custom_sid\":\"\",\"direct_source\":\"\"}";
        ++entries;
    }
    answer.append(']');
    return answer;
}

// Reads the highest resident size the process has had so far. As it is a peak, the difference of
// two readings shows growth but not memory that was given back. Without /proc the result is -1.
qint64 peakResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // From a line such as "VmHWM:   51200 kB" the label of six characters is cut off, the
        // blanks are trimmed, and the first word gives 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Reduces a document to a word that a data table can hold. A failed request is expected to give
// "null".
QString documentShape(const QJsonDocument& document)
{
    if (document.isArray())
        return QStringLiteral("array");
    if (document.isObject())
        return QStringLiteral("object");
    return document.isNull() ? QStringLiteral("null") : QStringLiteral("empty");
}

} // namespace

// The class has no data members. Each test owns its servers and clients, so the order of the tests
// does not matter.
class TestXtreamClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestQueryItems_data();
    void requestQueryItems();
    void serverUrlSlashes_data();
    void serverUrlSlashes();
    void streamUrls_data();
    void streamUrls();
    void getResults_data();
    void getResults();
    void failuresCallBackLater_data();
    void failuresCallBackLater();
    void testLogin_data();
    void testLogin();
    void serverTimeZone_data();
    void serverTimeZone();
    void serverTimeZoneOfAnAccountConfiguredAway();
    void catalogRequests_data();
    void catalogRequests();
    void catalogFromFixtures();
    void typesAsServersSendThem();
    void catalogFailures_data();
    void catalogFailures();
    void redirects_data();
    void redirects();
    void hundredMegabyteBody();
    void serverThatNeverAnswers();
    void destroyedWhileInFlight();
    void debugLinesMaskThePassword();

private:
    // Kept out of the slots so that QTest does not run it as a test; debugLinesMaskThePassword()
    // calls it in the child process.
    void writeDebugLines();
};

void TestXtreamClient::requestQueryItems_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("extraParam");
    QTest::addColumn<QStringList>("extraItems"); // after username and password

    QTest::newRow("action only") << "get_live_categories" << QString() << QStringList { "action: get_live_categories" };
    // An empty action leaves the item out altogether, which is the form that a login request has.
    QTest::newRow("no action") << QString() << QString() << QStringList();
    QTest::newRow("extra parameter") << "get_live_streams"
                                     << "category_id=12"
                                     << QStringList { "action: get_live_streams", "category_id: 12" };
    QTest::newRow("equals in the value") << "get_vod_streams"
                                         << "a=b=c" << QStringList { "action: get_vod_streams", "a: b=c" };
    // A name with an empty value is still sent, in contrast to the next two rows, where the
    // separator or the name is missing and the parameter is dropped.
    QTest::newRow("empty value") << "get_series_info"
                                 << "series_id=" << QStringList { "action: get_series_info", "series_id: " };
    QTest::newRow("no equals sign") << "get_series"
                                    << "category_id12" << QStringList { "action: get_series" };
    QTest::newRow("leading equals sign") << "get_series"
                                         << "=12" << QStringList { "action: get_series" };
    // The extra parameter does not depend on an action being there.
    QTest::newRow("extra without action") << QString() << "x=1" << QStringList { "x: 1" };
}

void TestXtreamClient::requestQueryItems()
{
    QFETCH(QString, action);
    QFETCH(QString, extraParam);
    QFETCH(QStringList, extraItems);

    LoopbackServer server;
    QVERIFY(server.listen());
    server.route(apiPath, LoopbackServer::json("[]"));
    XtreamClient client;
    // The user name holds a slash and the password characters with a meaning in a query. Sent
    // unencoded, the ampersand would split the password, the plus would turn into a space and "#"
    // would end the query.
    client.configure(server.baseUrl().toString(), QStringLiteral("view/er"), trickyPassword);

    Calls<QJsonDocument, bool> calls;
    calls.start([&](auto callback) { client.get(action, extraParam, callback); });
    QTRY_COMPARE(calls.count(), 1);
    QCOMPARE(server.requestCount(), 1);
    const LoopbackServer::Request request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QVERIFY(request.target.startsWith("/player_api.php?"));
    // The lists are compared in order, so username and password come first, then the action, then
    // the extra parameter.
    QCOMPARE(queryItems(request),
        QStringList({ QStringLiteral("username: view/er"), QStringLiteral("password: ") + trickyPassword })
            + extraItems);
}

// One trailing slash of the server URL is removed, as users often type it; a second one is taken
// to be part of the address.
void TestXtreamClient::serverUrlSlashes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("pathStart");
    QTest::newRow("none") << ""
                          << "/player_api.php";
    QTest::newRow("one removed") << "/"
                                 << "/player_api.php";
    QTest::newRow("only one of two removed") << "//"
                                             << "//player_api.php";
}

void TestXtreamClient::serverUrlSlashes()
{
    QFETCH(QString, suffix);
    QFETCH(QString, pathStart);

    // The request URL as the client built it (the network library sends "//" as "/").
    XtreamClient client;
    // The event loop does not run in this test, so nothing has to answer on this port.
    client.configure(QStringLiteral("http://127.0.0.1:1") + suffix, QStringLiteral("u"), QStringLiteral("p"));
    client.fetchLiveCategories([](const QList<Category>&, const QString&) {});
    // The reply is found as a child of the client and exists as soon as the fetch call has
    // returned, so its request can be read without any traffic.
    const QList<QNetworkReply*> replies = client.findChildren<QNetworkReply*>();
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first()->request().url().toString(),
        "http://127.0.0.1:1" + pathStart + "?username=u&password=p&action=get_live_categories");
}

void TestXtreamClient::streamUrls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");

    QTest::newRow("live") << "live"
                          << "http://tv.example.invalid:8080"
                          << "u"
                          << "p"
                          << "42"
                          << "m3u8"
                          << "http://tv.example.invalid:8080/live/u/p/42.m3u8";
    // The trailing slash of the server is removed here too, so the path does not start with two.
    QTest::newRow("movie, server with slash") << "movie"
                                              << "http://tv.example.invalid/"
                                              << "u"
                                              << "p"
                                              << "7"
                                              << "mp4"
                                              << "http://tv.example.invalid/movie/u/p/7.mp4";
    // Episodes are found under "series" and not under a path named after the operation.
    QTest::newRow("episode") << "episode"
                             << "https://tv.example.invalid"
                             << "u"
                             << "p"
                             << "1207853"
                             << "mkv"
                             << "https://tv.example.invalid/series/u/p/1207853.mkv";
    QTest::newRow("slash in user name") << "live"
                                        << "http://h"
                                        << "a/b"
                                        << "p"
                                        << "42"
                                        << "ts"
                                        << "http://h/live/a/b/p/42.ts";
    // The values go into the URL as they are, unlike those of the API query, so the space, "#" and
    // "?" stay readable in the result.
    QTest::newRow("nothing encoded") << "movie"
                                     << "http://h"
                                     << "user name"
                                     << "p@ss w#rd?&"
                                     << "7"
                                     << "mp4"
                                     << "http://h/movie/user name/p@ss w#rd?&/7.mp4";
    // Each value looks like a placeholder of QString::arg. Filling in the parts one after another
    // would replace the "%2" that came with the user name, so this row fails unless the values are
    // left alone.
    QTest::newRow("placeholders in values") << "episode"
                                            << "http://h/%1"
                                            << "%2"
                                            << "100%3"
                                            << "%4"
                                            << "%5x"
                                            << "http://h/%1/series/%2/100%3/%4.%5x";
}

void TestXtreamClient::streamUrls()
{
    QFETCH(QString, kind);
    QFETCH(QString, server);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, id);
    QFETCH(QString, extension);
    QFETCH(QString, expected);

    XtreamClient client;
    client.configure(server, username, password);
    // Anything other than "live" and "movie" is taken as an episode, so a misspelt kind in the
    // table would test the wrong function.
    const QString url = kind == QLatin1String("live") ? client.liveStreamUrl(id, extension)
        : kind == QLatin1String("movie")              ? client.movieStreamUrl(id, extension)
                                                      : client.episodeStreamUrl(id, extension);
    QCOMPARE(url, expected);
}

void TestXtreamClient::getResults_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<bool>("ok");
    // What documentShape() makes of the document, since a failure has to hand over a null one and
    // not a half-read one.
    QTest::addColumn<QString>("shape");

    QTest::newRow("array") << LoopbackServer::json("[1,2]") << true << "array";
    QTest::newRow("object") << LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("login.json"))) << true
                            << "object";
    QTest::newRow("html page, status 200")
        << LoopbackServer::html("<!DOCTYPE html><html><body>Welcome</body></html>") << false << "null";
    QTest::newRow("empty body") << LoopbackServer::json("") << false << "null";
    QTest::newRow("invalid json") << LoopbackServer::json("[{\"a\":1,]") << false << "null";
    // Valid JSON in itself, but the client accepts an array or an object at the top level and
    // nothing else.
    QTest::newRow("scalar") << LoopbackServer::json("17") << false << "null";
    // The body could be parsed, so this row shows that an error status wins over a readable body.
    QTest::newRow("404 with a json body") << LoopbackServer::json("[1]", 404) << false << "null";
    QTest::newRow("500") << LoopbackServer::json("{\"error\":1}", 500) << false << "null";
    // The server closes after 300 bytes, in the middle of the list, and what has arrived by then
    // must not be passed on.
    QTest::newRow("closed in mid-body") << closedAfter(
        LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("get_live_streams.json"))), 300)
                                        << false << "null";
}

void TestXtreamClient::getResults()
{
    QFETCH(Response, response);
    QFETCH(bool, ok);
    QFETCH(QString, shape);

    LoopbackServer server;
    QVERIFY(server.listen());
    server.route(apiPath, response);
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));

    Calls<QJsonDocument, bool> calls;
    calls.start([&](auto callback) { client.get(QStringLiteral("get_vod_streams"), QString(), callback); });
    QTRY_COMPARE(calls.count(), 1);
    // A caller may rely on get() returning before its callback runs, so this is checked for good
    // and bad answers alike.
    QVERIFY(!calls.early());
    QCOMPARE(calls.arg<1>(), ok);
    QCOMPARE(documentShape(calls.arg<0>()), shape);
}

void TestXtreamClient::failuresCallBackLater_data()
{
    QTest::addColumn<QString>("serverUrl");
    // Evaluated while the table is built, so the port has been closed for a while when the row
    // runs.
    QTest::newRow("refused") << refusingServerUrl();
    // In this row and the two after it the address itself is unusable. Such a failure is known at
    // once, yet the callback must still wait for the event loop.
    QTest::newRow("empty server url") << QString();
    QTest::newRow("unknown scheme") << "nope://127.0.0.1";
    QTest::newRow("not a url") << "::: not a url :::";
}

void TestXtreamClient::failuresCallBackLater()
{
    QFETCH(QString, serverUrl);

    XtreamClient client;
    client.configure(serverUrl, QStringLiteral("u"), QStringLiteral("p"));
    Calls<QJsonDocument, bool> calls;
    Calls<bool, const QString&> login;
    calls.start([&](auto callback) { client.get(QStringLiteral("get_live_streams"), QString(), callback); });
    login.start([&](auto callback) { client.testLogin(callback); });
    // No event has been handled so far, so a count above 0 would mean a callback from inside get()
    // or testLogin().
    QCOMPARE(calls.count() + login.count(), 0);
    QTRY_COMPARE(calls.count() + login.count(), 2);
    QCOMPARE(calls.arg<1>(), false);
    QVERIFY(calls.arg<0>().isNull());
    QCOMPARE(login.arg<0>(), false);
    QCOMPARE(login.arg<1>(), unreachableMessage);
    // A request that failed in two ways, once for the address and once for the connection, could
    // report twice; the pause lets that show.
    QTest::qWait(50);
    QCOMPARE(calls.count() + login.count(), 2);
}

void TestXtreamClient::testLogin_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");

    QTest::newRow("auth 1") << LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("login.json"))) << true
                            << QString();
    // JSON knows one kind of number, so 1.0 is the same as 1, while the string "1" two rows below
    // is not accepted.
    QTest::newRow("auth 1.0") << LoopbackServer::json(R"({"user_info":{"auth":1.0}})") << true << QString();
    QTest::newRow("auth 0") << LoopbackServer::json(R"({"user_info":{"auth":0}})") << false << authFailedMessage;
    QTest::newRow("auth as a string") << LoopbackServer::json(R"({"user_info":{"auth":"1"}})") << false
                                      << authFailedMessage;
    QTest::newRow("no user_info") << LoopbackServer::json(R"({"server_info":{"url":"x"}})") << false
                                  << authFailedMessage;
    // The answer is valid JSON of the wrong shape, so it counts as a refused login and not as an
    // unreachable server.
    QTest::newRow("top-level array") << LoopbackServer::json(R"([{"user_info":{"auth":1}}])") << false
                                     << authFailedMessage;
    QTest::newRow("html page, status 200")
        << LoopbackServer::html("<html><body>Login</body></html>") << false << unreachableMessage;
    QTest::newRow("empty body") << LoopbackServer::json("") << false << unreachableMessage;
    // The body would log in, but with status 404 it is not looked at.
    QTest::newRow("404") << LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("login.json")), 404) << false
                         << unreachableMessage;
    QTest::newRow("500") << withStatus(LoopbackServer::html("oops"), 500) << false << unreachableMessage;
}

void TestXtreamClient::testLogin()
{
    QFETCH(Response, response);
    QFETCH(bool, ok);
    QFETCH(QString, message);

    LoopbackServer server;
    QVERIFY(server.listen());
    server.route(apiPath, response);
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));

    Calls<bool, const QString&> calls;
    calls.start([&](auto callback) { client.testLogin(callback); });
    QTRY_COMPARE(calls.count(), 1);
    QVERIFY(!calls.early());
    QCOMPARE(calls.arg<0>(), ok);
    QCOMPARE(calls.arg<1>(), message);
    // A login is the API request without an action.
    QCOMPARE(queryItems(server.requests().first()), QStringList({ "username: u", "password: p" }));
}

void TestXtreamClient::serverTimeZone_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("zone");
    // Whether the server has answered the question at all. It is independent of the zone: a proper
    // answer that names none gives true with an empty zone.
    QTest::addColumn<bool>("known");

    QTest::newRow("panel answer") << LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("login.json")))
                                  << QStringLiteral("Europe/London") << true;
    QTest::newRow("no zone named") << LoopbackServer::json(R"({"user_info":{"auth":1},"server_info":{"url":"x"}})")
                                   << QString() << true;
    // A zone of the wrong type is treated as not named, so the question still counts as answered.
    QTest::newRow("zone not a string") << LoopbackServer::json(R"({"server_info":{"timezone":3}})") << QString()
                                       << true;
    QTest::newRow("html page") << LoopbackServer::html("<html></html>") << QString() << false;
    // The body names a zone, but an answer with an error status must not supply one.
    QTest::newRow("500") << withStatus(LoopbackServer::json(R"({"server_info":{"timezone":"Asia/Tokyo"}})"), 500)
                         << QString() << false;
}

// Asked once: a known zone stays until the client is configured again; an unknown one is asked anew.
void TestXtreamClient::serverTimeZone()
{
    QFETCH(Response, response);
    QFETCH(QString, zone);
    QFETCH(bool, known);

    LoopbackServer server;
    QVERIFY(server.listen());
    server.route(apiPath, response);
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));
    // A fresh configuration starts without a zone, so the value checked below has to come from the
    // request.
    QVERIFY(!client.serverTimeZoneKnown());

    Calls<const QString&> calls;
    calls.start([&](auto callback) { client.fetchServerTimeZone(callback); });
    QTRY_COMPARE(calls.count(), 1);
    QVERIFY(!calls.early());
    QCOMPARE(calls.arg<0>(), zone);
    // The callback and the stored value have to agree, also when the zone is empty.
    QCOMPARE(client.serverTimeZone(), zone);
    QCOMPARE(client.serverTimeZoneKnown(), known);
    QCOMPARE(queryItems(server.requests().first()), QStringList({ "username: u", "password: p" }));

    // Server and account are the same as before, so it is the call itself that forgets the zone
    // and not a change of its arguments.
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));
    QVERIFY(!client.serverTimeZoneKnown());
    QCOMPARE(client.serverTimeZone(), QString());
}

// The answer still reaches its caller, but the zone is not taken for the other account.
void TestXtreamClient::serverTimeZoneOfAnAccountConfiguredAway()
{
    LoopbackServer server;
    QVERIFY(server.listen());
    server.route(apiPath, LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("login.json"))));
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("first"), QStringLiteral("p"));
    Calls<const QString&> calls;
    calls.start([&](auto callback) { client.fetchServerTimeZone(callback); });
    // The event loop has not run yet, so the request of the first account is still unanswered when
    // the second takes over.
    client.configure(server.baseUrl().toString(), QStringLiteral("second"), QStringLiteral("p"));
    QTRY_COMPARE(calls.count(), 1);
    QCOMPARE(calls.arg<0>(), QStringLiteral("Europe/London"));
    QVERIFY(!client.serverTimeZoneKnown());
    QCOMPARE(client.serverTimeZone(), QString());
}

void TestXtreamClient::catalogRequests_data()
{
    QTest::addColumn<QString>("operation");
    // A category id for the streams and a series id for the episodes. The category operations take
    // no argument and leave it empty.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("extraItems");

    QTest::newRow("live categories") << "liveCategories" << QString() << QStringList { "action: get_live_categories" };
    QTest::newRow("vod categories") << "vodCategories" << QString() << QStringList { "action: get_vod_categories" };
    QTest::newRow("series categories") << "seriesCategories" << QString()
                                       << QStringList { "action: get_series_categories" };
    // An empty category means all of them, and the category_id item is left out.
    QTest::newRow("all live streams") << "liveStreams" << QString() << QStringList { "action: get_live_streams" };
    QTest::newRow("live streams of a category")
        << "liveStreams"
        << "12" << QStringList { "action: get_live_streams", "category_id: 12" };
    QTest::newRow("movies of a category") << "vodStreams"
                                          << "7" << QStringList { "action: get_vod_streams", "category_id: 7" };
    QTest::newRow("all series") << "series" << QString() << QStringList { "action: get_series" };
    QTest::newRow("episodes") << "episodes"
                              << "245250002" << QStringList { "action: get_series_info", "series_id: 245250002" };
    // The series id is sent even when it is empty, unlike an empty category id.
    QTest::newRow("episodes without id") << "episodes" << QString()
                                         << QStringList { "action: get_series_info", "series_id: " };
}

void TestXtreamClient::catalogRequests()
{
    QFETCH(QString, operation);
    QFETCH(QString, argument);
    QFETCH(QStringList, extraItems);

    XtreamFixture server;
    QVERIFY(server.listen());
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));

    int calls = 0;
    // Accepts any number of arguments of any type, so one counter fits the different callbacks of
    // all operations.
    const auto count = [&calls](auto&&...) { ++calls; };
    if (operation == QLatin1String("liveCategories"))
        client.fetchLiveCategories(count);
    else if (operation == QLatin1String("vodCategories"))
        client.fetchVodCategories(count);
    else if (operation == QLatin1String("seriesCategories"))
        client.fetchSeriesCategories(count);
    else if (operation == QLatin1String("liveStreams"))
        client.fetchLiveStreams(argument, count);
    else if (operation == QLatin1String("vodStreams"))
        client.fetchVodStreams(argument, count);
    else if (operation == QLatin1String("series"))
        client.fetchSeries(argument, count);
    else
        client.fetchSeriesEpisodes(argument, count);
    // Checked before the event loop runs, so a callback from inside the fetch call would be
    // noticed.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(queryItems(server.requests().first()), QStringList({ "username: u", "password: p" }) + extraItems);
}

void TestXtreamClient::catalogFromFixtures()
{
    // The panel answers of the fixtures: ids as numbers, category ids, series ratings and times as
    // strings, episode numbers as numbers and seasons keyed by strings.
    XtreamFixture server;
    QVERIFY(server.listen());
    XtreamClient client;
    // The added slash has to be removed again by the client for the requests to reach the API
    // path.
    client.configure(server.baseUrl().toString() + QLatin1Char('/'), QStringLiteral("u"), QStringLiteral("p"));

    Calls<QList<Category>, const QString&> liveCategories, vodCategories, seriesCategories;
    Calls<QList<MediaItem>, const QString&> live, movies, series;
    Calls<QList<Episode>, const QString&> episodes;
    // All seven requests are under way together on one client, so their answers must not get mixed
    // up.
    liveCategories.start([&](auto callback) { client.fetchLiveCategories(callback); });
    vodCategories.start([&](auto callback) { client.fetchVodCategories(callback); });
    seriesCategories.start([&](auto callback) { client.fetchSeriesCategories(callback); });
    live.start([&](auto callback) { client.fetchLiveStreams(QString(), callback); });
    movies.start([&](auto callback) { client.fetchVodStreams(QString(), callback); });
    series.start([&](auto callback) { client.fetchSeries(QString(), callback); });
    episodes.start([&](auto callback) { client.fetchSeriesEpisodes(QStringLiteral("70110"), callback); });
    QTRY_VERIFY(liveCategories.count() + vodCategories.count() + seriesCategories.count() + live.count()
            + movies.count() + series.count() + episodes.count()
        == 7);

    const QStringList liveCategoryList = describe(liveCategories.arg<0>());
    QCOMPARE(liveCategoryList.size(), 7);
    // The name itself contains a vertical bar: "1" is the id and everything after the first bar is
    // the name.
    QCOMPARE(liveCategoryList.first(), "1|UK| Ambient & Relax");
    QCOMPARE(describe(vodCategories.arg<0>()), QStringList({ "12|Movies 12", "19|Movies 19" }));
    QCOMPARE(describe(seriesCategories.arg<0>()), QStringList({ "31|Series 31", "44|Series 44" }));

    const QStringList liveList = describe(live.arg<0>());
    QCOMPARE(liveList.size(), 5);
    // A line starts with the kind, 0 for live, 1 for a movie and 2 for a series, followed by id,
    // name, category and picture. The last two fields are the rating and the time added, both 0
    // where a channel has none.
    QCOMPARE(liveList[1], "0|120004|Harbourside TV|2|https://media.example.invalid/harbourside.png|||0|0");

    const QList<MediaItem> movieList = movies.arg<0>();
    QCOMPARE(movieList.size(), 4);
    // The time arrives as a string and leaves as a number, and the file extension is kept for
    // building the stream URL.
    QCOMPARE(describe(movieList[1]),
        "1|5100488|A Room Above the Bakery (2019)|19|https://media.example.invalid/posters/w400/"
        "room-above-the-bakery.jpg|mkv||0|1740787200");
    QCOMPARE(movieList[3].containerExtension, "avi");

    const QList<MediaItem> seriesList = series.arg<0>();
    QCOMPARE(seriesList.size(), 3);
    // A series carries a rating of 6.5, which the server sends as a string, and has no extension
    // of its own.
    QCOMPARE(describe(seriesList[1]),
        "2|70245|Copper Valley|31|https://media.example.invalid/posters/w400/copper-valley.jpg|||6.5|1766966400");

    // Each line has the id, show, season, episode number, title and extension. The show's name
    // stands once in the answer and is copied into every episode.
    QCOMPARE(describe(episodes.arg<0>()),
        QStringList({ "880101|Harbour Lights|1|1|Harbour Lights - S01E01 - Low Tide|mp4",
            "880103|Harbour Lights|1|3|Harbour Lights - S01E03 - The Lamp Room|mp4",
            "880410|Harbour Lights|4|10|Harbour Lights - S04E10 - Last Crossing|mp4" }));
    // Three category lists and three stream lists; the series information is counted apart from
    // them.
    QCOMPARE(server.catalogRequestCount(), 6);
    QCOMPARE(server.requestCount(QStringLiteral("get_series_info")), 1);
}

void TestXtreamClient::typesAsServersSendThem()
{
    // Numbers as strings, strings as numbers, a time beyond 53 bits, and season keys 1, 2 and 10.
    XtreamFixture server;
    QVERIFY(server.listen());
    // The two times are 2^53 + 1, the first whole number that a double cannot hold. Read as a
    // double it would become 9007199254740992, so the exact last digit shows that the value took
    // another way.
    server.setAnswer(QStringLiteral("get_vod_streams"), R"([
        {"stream_id":"17","name":"Text id","category_id":5,"rating":"7.5","added":"9007199254740993"},
        {"stream_id":17,"name":42,"category_id":"5","rating":8,"added":9007199254740993},
        {"name":"No id","rating":"N/A","added":""}])");
    // Ids and episode numbers come as numbers, as strings and once as 1.0, and all of them have to
    // be understood.
    server.setAnswer(QStringLiteral("get_series_info"), R"({"info":{"name":"Show"},"episodes":{
        "1":[{"id":11,"episode_num":1,"title":"One"}],
        "2":[{"id":"21","episode_num":"2","title":"Two"}],
        "10":[{"id":"101","episode_num":1.0,"title":"Ten"}]}})");
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));

    Calls<QList<MediaItem>, const QString&> movies;
    Calls<QList<Episode>, const QString&> episodes;
    movies.start([&](auto callback) { client.fetchVodStreams(QString(), callback); });
    episodes.start([&](auto callback) { client.fetchSeriesEpisodes(QStringLiteral("1"), callback); });
    QTRY_COMPARE(movies.count() + episodes.count(), 2);

    // The second item has a number for a name, which is not converted and leaves the name empty,
    // while both forms of the category id give 5. The third has no id, and its unreadable rating
    // and empty time become 0.
    QCOMPARE(describe(movies.arg<0>()),
        QStringList(
            { "1|17|Text id|5||||7.5|9007199254740993", "1|17||5||||8|9007199254740993", "1|0|No id|||||0|0" }));
    // The seasons come in the text order of their keys, 1, 10, 2, so the episode of season 10
    // stands before that of season 2.
    QCOMPARE(
        describe(episodes.arg<0>()), QStringList({ "11|Show|1|1|One|", "101|Show|10|1|Ten|", "21|Show|2|2|Two|" }));
}

void TestXtreamClient::catalogFailures_data()
{
    // What the six list operations and the series information report; an empty text is a success.
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("listFailure");
    QTest::addColumn<QString>("showFailure");
    const QString notAList = QStringLiteral("The server's answer is not a list");
    const QString notAShow = QStringLiteral("The server's answer does not describe a show");
    // The number and phrase of the status make up the text; the list in the body is not used,
    // although it is a good one.
    QTest::newRow("404") << LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("get_vod_streams.json")),
        404) << "The server answered with status 404 (Not Found)"
                         << "The server answered with status 404 (Not Found)";
    QTest::newRow("500") << LoopbackServer::json("[]", 500)
                         << "The server answered with status 500 (Internal Server Error)"
                         << "The server answered with status 500 (Internal Server Error)";
    QTest::newRow("html page, status 200")
        << LoopbackServer::html("<html><body>Account expired</body></html>") << notAList << notAShow;
    QTest::newRow("empty body") << LoopbackServer::json("") << notAList << notAShow;
    // The text begins like a list but cannot be parsed, so it is reported in the same way as a
    // page that is no JSON.
    QTest::newRow("invalid json") << LoopbackServer::json("[{\"stream_id\":1") << notAList << notAShow;
    // A refused login looks like a show without episodes.
    QTest::newRow("error object") << LoopbackServer::json(R"({"user_info":{"auth":0}})") << notAList << QString();
    // Here the reason is the transport and not the shape of the answer, so both kinds of operation
    // report the same text.
    QTest::newRow("closed in mid-body") << closedAfter(
        LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("get_series_info.json"))), 1000)
                                        << "Connection closed"
                                        << "Connection closed";
    // The target is the same route with another query, so each redirection leads to the next until
    // the limit on redirections ends the request.
    QTest::newRow("redirect loop") << redirectTo("/player_api.php?again=1")
                                   << "The server's redirections led to no answer"
                                   << "The server's redirections led to no answer";
}

void TestXtreamClient::catalogFailures()
{
    QFETCH(Response, response);
    QFETCH(QString, listFailure);
    QFETCH(QString, showFailure);

    LoopbackServer server;
    QVERIFY(server.listen());
    server.route(apiPath, response);
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));

    QList<qsizetype> sizes;
    QStringList failures;
    // Fits all seven callbacks, because each passes a list and a failure text.
    const auto record = [&](const auto& list, const QString& failure) {
        sizes.append(list.size());
        failures.append(failure);
    };
    // These six run at the same time and may finish in any order, which does no harm as they all
    // expect the same text.
    client.fetchLiveCategories(record);
    client.fetchVodCategories(record);
    client.fetchSeriesCategories(record);
    client.fetchLiveStreams(QString(), record);
    client.fetchVodStreams(QString(), record);
    client.fetchSeries(QString(), record);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 6, 20000);
    // Started after the other six have reported, so that its failure is sure to be the last in the
    // list.
    client.fetchSeriesEpisodes(QStringLiteral("1"), record);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 7, 20000);
    // Seven lists, none of which may hold an item, also where part of the answer had arrived.
    QCOMPARE(sizes, QList<qsizetype>(7, 0));
    QCOMPARE(failures, QStringList(6, listFailure) << showFailure);
}

void TestXtreamClient::redirects_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("ok");
    QTest::newRow("chain of three") << "chain" << true;
    QTest::newRow("to another server") << "other server" << true;
    QTest::newRow("https to http") << "https to http" << true;
    QTest::newRow("endless loop") << "loop" << false;
}

void TestXtreamClient::redirects()
{
    QFETCH(QString, scenario);
    QFETCH(bool, ok);

    LoopbackServer plain;
    QVERIFY(plain.listen());
    LoopbackTlsServer secure;
    QVERIFY(secure.listen());
    // Without this the TLS connections of two scenarios would fail at the certificate and not
    // reach the redirection.
    secure.trustInTest();
    const Response login = LoopbackServer::json(XtreamFixture::panelAnswer(QStringLiteral("login.json")));
    LoopbackServer* first = &plain;
    // Counted on the server that the client is configured with, so requests to the target on
    // another server are not included.
    int expectedRequests = 0;
    if (scenario == QLatin1String("chain")) {
        plain.route(apiPath, redirectTo("/hop1", 302));
        plain.route(QStringLiteral("/hop1"), redirectTo("/hop2", 307));
        plain.route(QStringLiteral("/hop2"), redirectTo("/account", 301));
        plain.route(QStringLiteral("/account"), login);
        // One request for the API path, one for each of the two hops and one for the account.
        expectedRequests = 4;
    } else if (scenario == QLatin1String("other server")) {
        // The query is not repeated in the target, so the second server has to answer for the bare
        // path.
        plain.route(apiPath, redirectTo(secure.baseUrl().toEncoded() + "/account"));
        secure.route(QStringLiteral("/account"), login);
        expectedRequests = 1;
    } else if (scenario == QLatin1String("https to http")) {
        // The client starts at the secure server here and is sent on to the plain one.
        first = &secure;
        secure.route(apiPath, redirectTo(plain.baseUrl().toEncoded() + "/account"));
        plain.route(QStringLiteral("/account"), login);
        expectedRequests = 1;
    } else {
        plain.route(apiPath, redirectTo("/player_api.php?again=1"));
        // Marks the loop, where the number depends on the limit of the network library, so that
        // more than one request is enough.
        expectedRequests = -1;
    }

    XtreamClient client;
    client.configure(first->baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));
    Calls<bool, const QString&> calls;
    calls.start([&](auto callback) { client.testLogin(callback); });
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 1, 20000);
    // Abort ends the test at the next comparison, so the checks after it are not reached with
    // these versions.
    if (scenario == QLatin1String("chain") && QLibraryInfo::version() < QVersionNumber(6, 5)) {
        QEXPECT_FAIL("", "Qt 6.4 ends a chain of two or more redirects with an empty answer and no error", Abort);
    }
    QCOMPARE(calls.arg<0>(), ok);
    QCOMPARE(calls.arg<1>(), ok ? QString() : unreachableMessage);
    if (expectedRequests > 0)
        QCOMPARE(first->requestCount(), expectedRequests);
    else
        QVERIFY(first->requestCount() > 1);
}

// Shows that an answer of 100 MB is read completely and correctly. The waiting times are two
// minutes, since building and parsing such a list takes a while.
void TestXtreamClient::hundredMegabyteBody()
{
    qsizetype entries = 0;
    const QByteArray body = largeVodAnswer(100 * 1000 * 1000, entries);
    LoopbackServer server;
    QVERIFY(server.listen());
    server.route(apiPath, LoopbackServer::json(body));
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));
    // Read after the body has been built, so the peak already includes it and the growth comes
    // from serving, receiving and parsing.
    const qint64 peakBefore = peakResidentKilobytes();

    Calls<QList<MediaItem>, const QString&> movies;
    movies.start([&](auto callback) { client.fetchVodStreams(QString(), callback); });
    QTRY_COMPARE_WITH_TIMEOUT(movies.count(), 1, 120000);
    const QList<MediaItem> list = movies.arg<0>();
    // Compared with the number that the generator counted, so a list that was cut short fails
    // here.
    QCOMPARE(list.size(), entries);
    const QString last = QString::number(entries - 1);
    // Worked out from the last index by the generator's own rules. With 1000 entries it would be
    // 999, the category 99 and the time 1700000999. The slashes of the picture address are no
    // longer escaped.
    const QString expectedLast = "1|" + last + "|Movie " + last + " (2019)|" + QString::number((entries - 1) % 900)
        + "|https://img.example.invalid/w400/" + last + ".jpg|mkv||6.5|" + QString::number(1700000000 + entries - 1);
    QCOMPARE(describe(list.last()), expectedLast);
    // The growth is printed for the reader and not checked, as it depends on the machine and the
    // allocator.
    qInfo("100 MB answer, %lld entries: peak resident memory grew by %lld MB", qint64(entries),
        (peakResidentKilobytes() - peakBefore) / 1024);

    // The same size as a page that is no JSON.
    server.route(apiPath, LoopbackServer::html(QByteArray(100 * 1000 * 1000, 'x')));
    Calls<bool, const QString&> login;
    login.start([&](auto callback) { client.testLogin(callback); });
    QTRY_COMPARE_WITH_TIMEOUT(login.count(), 1, 120000);
    QCOMPARE(login.arg<1>(), unreachableMessage);
}

void TestXtreamClient::serverThatNeverAnswers()
{
    LoopbackServer server;
    QVERIFY(server.listen());
    Response silent;
    silent.stall = true;
    server.route(apiPath, silent);
    XtreamClient client;
    client.configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));

    int calls = 0;
    // Three operations with different callbacks, all of which have to stay silent as long as the
    // server does.
    client.get(QStringLiteral("get_live_streams"), QString(), [&calls](const QJsonDocument&, bool) { ++calls; });
    client.fetchVodStreams(QString(), [&calls](const QList<MediaItem>&, const QString&) { ++calls; });
    client.testLogin([&calls](bool, const QString&) { ++calls; });

    // The event loop keeps running while the requests are outstanding.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(10);
    // Fifty ticks of 10 ms take at least half a second. If a request blocked the thread, the timer
    // could not reach them in time.
    QTRY_VERIFY(ticks >= 50);
    // Shows that the requests did arrive, so the missing callbacks are due to the server's
    // silence.
    QCOMPARE(server.requestCount(), 3);
    QCOMPARE(calls, 0);
}

void TestXtreamClient::destroyedWhileInFlight()
{
    XtreamFixture server;
    QVERIFY(server.listen());
    server.holdCatalog();
    // An empty action is the login request. Together with the catalog and the series information
    // this holds back each of the requests below.
    server.hold(QString());
    server.hold(QStringLiteral("get_series_info"));
    // Created with a parent, so it is still cleaned up if a check returns before the delete.
    auto* client = new XtreamClient(this);
    client->configure(server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p"));

    // Shared with the callbacks and not captured by reference, so a late call would count without
    // touching a dead variable.
    auto calls = std::make_shared<int>(0);
    const auto count = [calls](auto&&...) { ++*calls; };
    client->get(QStringLiteral("get_live_streams"), QString(), count);
    client->testLogin(count);
    client->fetchLiveCategories(count);
    client->fetchVodCategories(count);
    client->fetchSeriesCategories(count);
    client->fetchLiveStreams(QString(), count);
    client->fetchVodStreams(QString(), count);
    client->fetchSeries(QString(), count);
    client->fetchSeriesEpisodes(QStringLiteral("1"), count);
    QTRY_VERIFY(server.requestCount() > 0); // the manager sends a few at a time to one server

    // QPointer turns null when its object is destroyed, so the replies can be examined after the
    // client is gone.
    QList<QPointer<QNetworkReply>> replies;
    const QList<QNetworkReply*> children = client->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : children)
        replies.append(reply);
    // One reply for each of the nine calls above, including those that the manager has not sent
    // yet.
    QCOMPARE(replies.size(), 9);
    // Deletes the client directly and not through deleteLater(), so the replies have to be gone in
    // the very next line.
    delete client;
    for (const QPointer<QNetworkReply>& reply : std::as_const(replies))
        QVERIFY(reply.isNull());

    server.releaseAll(); // the answers would arrive now
    QTest::qWait(200);
    QCOMPARE(*calls, 0);
}

void TestXtreamClient::debugLinesMaskThePassword()
{
    // The switch is read once per process, so the lines come from a copy of this test run with
    // MIROVO_NET_DEBUG set.
    if (qEnvironmentVariableIsSet(debugChildVariable)) {
        writeDebugLines();
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIROVO_NET_DEBUG"), QStringLiteral("1"));
    environment.insert(QLatin1String(debugChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // The child runs this same test function; the variable set above sends it into the branch at
    // the top, so it does not start a child of its own.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("debugLinesMaskThePassword") });
    QVERIFY(child.waitForFinished(60000));
    // The child's test log goes to stdout and the debug lines to stderr, which is why a failure
    // shows the former and the checks read the latter.
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));

    const QStringList lines = QString::fromUtf8(child.readAllStandardError()).split(QLatin1Char('\n'));
    QString base;
    QStringList xtreamLines;
    for (const QString& line : lines) {
        // The child's server gets its port at run time, so the child reports its address in a line
        // of its own.
        if (line.startsWith(QLatin1String("base ")))
            base = line.mid(5);
        else if (line.startsWith(QLatin1String("[Xtream]")))
            xtreamLines.append(line);
    }
    QVERIFY(!base.isEmpty());

    // Builds the URL in the way it is expected in the log: the masked password inside an otherwise
    // complete query. An empty action is left out, as in a login.
    const auto shownUrl = [&base](const QString& action, const QString& password) {
        QUrl url(base + apiPath);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("username"), QStringLiteral("viewer"));
        query.addQueryItem(QStringLiteral("password"), password);
        if (!action.isEmpty())
            query.addQueryItem(QStringLiteral("action"), action);
        url.setQuery(query);
        return url.toString();
    };
    // Without an action the password is the last item, so everything after "password=" is its form
    // in a displayed URL. That form can differ from full percent-encoding, since toString() leaves
    // some characters readable.
    const QString shownPassword = shownUrl(QString(), trickyPassword).section(QStringLiteral("password="), 1);
    QVERIFY(shownPassword.contains(QLatin1String("%26"))); // shown percent-encoded
    // The password as typed, fully percent-encoded, and as a URL shows it; none of the three may
    // appear in a line.
    const QStringList secretForms { trickyPassword, QString::fromLatin1(QUrl::toPercentEncoding(trickyPassword)),
        shownPassword };

    // Three requests, each with a line for sending and one for its answer.
    QCOMPARE(xtreamLines.size(), 6);
    const QString agentShown = QStringLiteral(" user-agent: Agent *** ");
    // All three requests are started before the event loop runs, so their lines come first and in
    // the order of the calls.
    QCOMPARE(xtreamLines.mid(0, 3),
        QStringList({ "[Xtream] -> " + shownUrl(QString(), QStringLiteral("***")) + agentShown,
            "[Xtream] -> " + shownUrl(QStringLiteral("get_vod_streams"), QStringLiteral("***")) + agentShown,
            "[Xtream] -> " + shownUrl(QStringLiteral("get_live_streams"), QStringLiteral("***")) + agentShown }));
    // The answers may arrive in any order, so the lines are searched for and not compared by
    // position.
    const QStringList answers = xtreamLines.mid(3);
    QVERIFY(answers.contains(R"([Xtream] <- QVariant(int, 200) {"user_info":{"auth":1,"password":"***"}} )"));
    // The body has 2002 bytes. Its first 2000 are the bracket, the quote and 1998 letters, so the
    // closing quote and bracket are missing from the line.
    QVERIFY(answers.contains("[Xtream] <- QVariant(int, 200) [\"" + QString(1998, QLatin1Char('x')) + " "));
    bool sawError = false;
    for (const QString& line : answers) {
        if (line.startsWith(QLatin1String("[Xtream] <- error: "))) {
            sawError = true;
            QVERIFY2(line.endsWith(QLatin1String(" http status: QVariant(int, 404) ")), qPrintable(line));
            // The error text names the requested URL, password included, so the mask has to work
            // on that text too.
            QVERIFY2(line.contains(QLatin1String("***")), qPrintable(line));
        }
    }
    // Without this the checks inside the loop would pass unnoticed if no error line had been
    // written.
    QVERIFY(sawError);
    for (const QString& line : std::as_const(xtreamLines)) {
        QVERIFY(line.endsWith(QLatin1Char(' ')));
        for (const QString& form : secretForms)
            QVERIFY2(!line.contains(form), qPrintable(line));
    }
}

void TestXtreamClient::writeDebugLines()
{
    // If the switch were off, no lines would be written; failing here names the cause in the
    // child's log.
    QVERIFY(netDebugEnabled());
    LoopbackServer server;
    QVERIFY(server.listen());
    // Gives each of the three requests another outcome: a login that repeats the password, an
    // error status, and a body longer than the log shows.
    server.route(apiPath, [](const LoopbackServer::Request& request) {
        const QString action = XtreamFixture::actionOf(request);
        if (action.isEmpty()) // the panel echoes the password in its login answer
            return LoopbackServer::json(R"({"user_info":{"auth":1,"password":")" + trickyPassword.toUtf8() + "\"}}");
        if (action == QLatin1String("get_vod_streams"))
            return LoopbackServer::json("[]", 404);
        return LoopbackServer::json("[\"" + QByteArray(1998, 'x') + "\"]"); // 2002 bytes, shown up to 2000
    });
    // Begins with "base ", five characters that the parent cuts off, and goes to stderr like the
    // debug lines.
    std::fprintf(stderr, "base %s\n", server.baseUrl().toString().toUtf8().constData());

    XtreamClient client;
    // A user agent that repeats the password shows it masked too.
    client.configure(server.baseUrl().toString(), QStringLiteral("viewer"), trickyPassword,
        QStringLiteral("Agent ") + trickyPassword);
    int calls = 0;
    // The order of these three calls is the order in which the parent expects the request lines.
    client.testLogin([&calls](bool, const QString&) { ++calls; });
    client.fetchVodStreams(QString(), [&calls](const QList<MediaItem>&, const QString&) { ++calls; });
    client.fetchLiveStreams(QString(), [&calls](const QList<MediaItem>&, const QString&) { ++calls; });
    // The function must not return earlier, because the answer lines are written as the answers
    // come in.
    QTRY_COMPARE(calls, 3);
}

MIROVO_TEST_CORE_MAIN(TestXtreamClient)
#include "tst_xtreamclient.moc"
