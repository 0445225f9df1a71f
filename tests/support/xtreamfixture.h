#pragma once

#include "loopbackserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// Keeps answers back until the test opens it: a held response sends its status line and headers at
// once and its body only after open(); then the connection closes, which ends the client's reply.
// For requests that a test wants outstanding (switching sources in mid-load, watching the cover).
// Copies share one state.
class ResponseGate {
public:
    LoopbackServer::Response hold(LoopbackServer::Response response) const;
    void open();
    bool isOpen() const;

private:
    std::shared_ptr<bool> opened = std::make_shared<bool>(false);
};

// An Xtream Codes player API on 127.0.0.1. "/player_api.php" answers the login (a request without
// "action") and the catalog actions from JSON bodies, by default the panel answers kept in
// tests/fixtures/xtream, and counts the requests per action. Answers can be replaced,
// made to fail, or held back until the test releases them.
class XtreamFixture : public QObject {
    Q_OBJECT

public:
    explicit XtreamFixture(QObject* parent = nullptr);

    // The six actions an account load sends, in the order it sends them.
    static QStringList catalogActions();
    // A panel answer kept in tests/fixtures/xtream, e.g. "login.json".
    static QByteArray panelAnswer(const QString& fileName);

    bool listen();
    QUrl baseUrl() const; // the server URL a source is configured with
    LoopbackServer* server() const;

    // The body for an action; the empty action is the login answer.
    void setAnswer(const QString& action, const QByteArray& json);
    // A whole response for an action, e.g. an HTTP 500 or a stall.
    void setResponse(const QString& action, const LoopbackServer::Response& response);
    // Requests with other credentials get the answer of a failed login ({"user_info":{"auth":0}}),
    // as a real panel gives for every action. By default every user name and password is taken.
    void requireCredentials(const QString& username, const QString& password);

    // Requests of a held action stay outstanding until release(); releasing answers all of them.
    void hold(const QString& action);
    void holdCatalog();
    void release(const QString& action);
    void releaseAll();

    int requestCount(const QString& action) const;
    int catalogRequestCount() const; // requests of the six catalog actions
    int requestCount() const; // every request to "/player_api.php"
    QList<LoopbackServer::Request> requests() const;
    void clearRequests();

    static QString actionOf(const LoopbackServer::Request& request);

private:
    LoopbackServer::Response answer(const LoopbackServer::Request& request);

    LoopbackServer* http = nullptr;
    QHash<QString, LoopbackServer::Response> responses;
    QHash<QString, ResponseGate> gates;
    bool checkCredentials = false;
    QString expectedUsername;
    QString expectedPassword;
};
