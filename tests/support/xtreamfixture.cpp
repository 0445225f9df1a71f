/*
 * Plays the player API of a panel on a LoopbackServer, with one stored response per action. The
 * constructor fills `responses` from fixtures and registers a single route; answer() then picks
 * the response for each request, replaces it if the credentials are wrong, and passes it through a
 * ResponseGate if that action is held. Request counts come from the server's log, filtered by path
 * and action.
 */
#include "xtreamfixture.h"

#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

const QString apiPath = QStringLiteral("/player_api.php");

// The fixtures keep no category lists for movies and series; these are made from the category ids
// that the movie and series answers use, in the panel's shape.
QByteArray categoriesUsedBy(const QByteArray& entriesJson, const QString& namePrefix)
{
    QJsonArray categories;
    QStringList seen;
    const QJsonArray entries = QJsonDocument::fromJson(entriesJson).array();
    for (const QJsonValue& entry : entries) {
        // toString() gives an empty string for a JSON number, so the fixtures must keep ids as
        // strings.
        const QString id = entry.toObject().value(QLatin1String("category_id")).toString();
        // One category per id, in order of first use: the ids "3", "5", "3" with the prefix
        // "Movies " give "Movies 3" and "Movies 5".
        if (seen.contains(id))
            continue;
        seen.append(id);
        categories.append(QJsonObject { { QStringLiteral("category_id"), id },
            { QStringLiteral("category_name"), QString(namePrefix + id) }, { QStringLiteral("parent_id"), 0 } });
    }
    return QJsonDocument(categories).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray XtreamFixture::panelAnswer(const QString& fileName)
{
    return TestEnv::readFixture(QStringLiteral("xtream/") + fileName);
}

// Turns a ready response into one that sends nothing until the gate opens. The callback looks at
// the flag at an interval of 10 ms, then writes the whole body and ends the stream.
LoopbackServer::Response ResponseGate::hold(LoopbackServer::Response response) const
{
    // Shares the flag itself, so a response already waiting still sees open() after its gate has
    // been removed from `gates`.
    const std::shared_ptr<bool> state = opened;
    const QByteArray body = response.body;
    response.sendContentLength = false;
    response.streamIntervalMs = 10;
    response.stream = [state, body](QTcpSocket* socket) {
        if (!*state)
            return true;
        socket->write(body);
        return false;
    };
    return response;
}

void ResponseGate::open()
{
    *opened = true;
}

bool ResponseGate::isOpen() const
{
    return *opened;
}

XtreamFixture::XtreamFixture(QObject* parent)
    : QObject(parent)
    , http(new LoopbackServer(this))
{
    const QByteArray vodStreams = panelAnswer(QStringLiteral("get_vod_streams.json"));
    const QByteArray series = panelAnswer(QStringLiteral("get_series.json"));
    // The answer to a request without an action, which is the login.
    setAnswer(QString(), panelAnswer(QStringLiteral("login.json")));
    setAnswer(QStringLiteral("get_live_categories"), panelAnswer(QStringLiteral("get_live_categories.json")));
    setAnswer(QStringLiteral("get_live_streams"), panelAnswer(QStringLiteral("get_live_streams.json")));
    setAnswer(QStringLiteral("get_vod_categories"), categoriesUsedBy(vodStreams, QStringLiteral("Movies ")));
    setAnswer(QStringLiteral("get_vod_streams"), vodStreams);
    setAnswer(QStringLiteral("get_series_categories"), categoriesUsedBy(series, QStringLiteral("Series ")));
    setAnswer(QStringLiteral("get_series"), series);
    setAnswer(QStringLiteral("get_series_info"), panelAnswer(QStringLiteral("get_series_info.json")));
    setAnswer(QStringLiteral("get_vod_info"), panelAnswer(QStringLiteral("get_vod_info.json")));
    setAnswer(QStringLiteral("get_short_epg"), panelAnswer(QStringLiteral("get_short_epg.json")));
    // Answers are looked up when a request arrives, so changes made after construction apply to
    // later requests.
    http->route(apiPath, [this](const LoopbackServer::Request& request) { return answer(request); });
}

// holdCatalog() and catalogRequestCount() both work from this list, so they cover the same
// actions.
QStringList XtreamFixture::catalogActions()
{
    return { QStringLiteral("get_live_categories"), QStringLiteral("get_live_streams"),
        QStringLiteral("get_vod_categories"), QStringLiteral("get_vod_streams"),
        QStringLiteral("get_series_categories"), QStringLiteral("get_series") };
}

bool XtreamFixture::listen()
{
    return http->listen();
}

QUrl XtreamFixture::baseUrl() const
{
    return http->baseUrl();
}

LoopbackServer* XtreamFixture::server() const
{
    return http;
}

void XtreamFixture::setAnswer(const QString& action, const QByteArray& json)
{
    responses.insert(action, LoopbackServer::json(json));
}

void XtreamFixture::setResponse(const QString& action, const LoopbackServer::Response& response)
{
    responses.insert(action, response);
}

// Until this is called, requests are answered whatever credentials they carry.
void XtreamFixture::requireCredentials(const QString& username, const QString& password)
{
    checkCredentials = true;
    expectedUsername = username;
    expectedPassword = password;
}

void XtreamFixture::hold(const QString& action)
{
    // An existing gate is kept. Replacing it would drop the flag that waiting responses look at,
    // and release() could no longer free them.
    if (!gates.contains(action))
        gates.insert(action, ResponseGate());
}

void XtreamFixture::holdCatalog()
{
    const QStringList actions = catalogActions();
    for (const QString& action : actions)
        hold(action);
}

void XtreamFixture::release(const QString& action)
{
    auto gate = gates.find(action);
    if (gate == gates.end())
        return;
    // Opened before it is erased, as the map holds the handle to the flag. Erasing it lets later
    // requests be answered at once, and a new hold() starts with a fresh gate.
    gate->open();
    gates.erase(gate);
}

void XtreamFixture::releaseAll()
{
    for (ResponseGate& gate : gates)
        gate.open();
    gates.clear();
}

// Pass an empty action to count logins, since actionOf() returns that when the query has none.
int XtreamFixture::requestCount(const QString& action) const
{
    int count = 0;
    const QList<LoopbackServer::Request> all = requests();
    for (const LoopbackServer::Request& request : all) {
        if (actionOf(request) == action)
            ++count;
    }
    return count;
}

// A catalog loaded once, with one request per action, counts 6.
int XtreamFixture::catalogRequestCount() const
{
    int count = 0;
    const QStringList actions = catalogActions();
    for (const QString& action : actions)
        count += requestCount(action);
    return count;
}

// Counts by path alone, so logins and detail requests are included.
int XtreamFixture::requestCount() const
{
    return http->requestCount(apiPath);
}

QList<LoopbackServer::Request> XtreamFixture::requests() const
{
    QList<LoopbackServer::Request> api;
    const QList<LoopbackServer::Request> all = http->requests();
    for (const LoopbackServer::Request& request : all) {
        // The same server may carry other routes, such as media; those requests are left out.
        if (request.url.path() == apiPath)
            api.append(request);
    }
    return api;
}

void XtreamFixture::clearRequests()
{
    // Empties the server's whole log, including requests to other routes.
    http->clearRequests();
}

QString XtreamFixture::actionOf(const LoopbackServer::Request& request)
{
    return QUrlQuery(request.url).queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
}

LoopbackServer::Response XtreamFixture::answer(const LoopbackServer::Request& request)
{
    const QUrlQuery query(request.url);
    const QString action = actionOf(request);
    // An action without a stored answer gets an empty JSON list. The response is a copy, so the
    // changes below leave the stored one alone.
    LoopbackServer::Response response = responses.value(action, LoopbackServer::json("[]"));
    // Checked for each action, not just the login. Values are compared decoded, so "a%40b" in the
    // URL matches "a@b".
    if (checkCredentials
        && (query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded) != expectedUsername
            || query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) != expectedPassword))
        response = LoopbackServer::json(R"({"user_info":{"auth":0}})");
    // Applied last, so a refusal is held back just like a normal answer.
    const auto gate = gates.constFind(action);
    return gate == gates.constEnd() ? response : gate->hold(response);
}
