#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// An in-process HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that answers from a
// script and records every request it gets. It runs on the thread that created it, so a test
// drives it with the same event loop as the code under test (QTRY_*, QSignalSpy::wait).
// Range requests on static bodies are answered with 206, as media players need.
class LoopbackServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent, e.g. "/player_api.php?username=u"
        QUrl url; // the target resolved against the server's base URL
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response {
        int status = 200;
        QByteArray reason; // default: the standard phrase of `status`
        QList<QPair<QByteArray, QByteArray>> headers; // sent in this order, after Content-Length
        QByteArray body;
        int delayMs = 0; // wait before sending anything
        bool stall = false; // accept the request, send nothing, keep the socket open
        qint64 stallAfterBytes = -1; // send headers and this many body bytes, then go silent
        qint64 closeAfterBytes = -1; // send headers and this many body bytes, then close
        bool sendContentLength = true;
        QByteArray redirectTo; // with status 301/302/307: the Location header
        // Send the status line and headers one byte at a time, this many ms apart, then the rest.
        int headerByteIntervalMs = 0;
        // Streaming answer: called with the socket until it returns false (then the socket
        // closes); for live streams that a test feeds chunk by chunk.
        std::function<bool(QTcpSocket*)> stream;
        int streamIntervalMs = 100;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackServer(QObject* parent = nullptr);
    ~LoopbackServer() override;

    // Starts listening; false when no port could be bound.
    bool listen();
    quint16 port() const;
    QUrl baseUrl() const; // "http://127.0.0.1:<port>" or "https://..." for the TLS variant

    // Routes are matched on the path (no query) exactly; the fallback answers everything else
    // (default: 404).
    void route(const QString& path, Handler handler);
    void route(const QString& path, const Response& response);
    void setFallback(Handler handler);

    QList<Request> requests() const;
    int requestCount() const;
    int requestCount(const QString& path) const;
    void clearRequests();

    // Drops every open connection at once (the server keeps listening).
    void closeAllConnections();
    // Stops listening and drops all connections: the port then refuses.
    void close();

    static Response json(const QByteArray& body, int status = 200);
    static Response html(const QByteArray& body, int status = 200);
    static Response file(const QString& path, const QByteArray& contentType);
    // `totalBytes` of `pattern` repeated, streamed without a length as fast as the client reads,
    // never more than a few MiB ahead of it.
    static Response unendingBody(const QByteArray& pattern, qint64 totalBytes);

Q_SIGNALS:
    void requestReceived(const LoopbackServer::Request& request);

protected:
    virtual QTcpServer* createServer();
    virtual QString scheme() const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void sendResponse(QTcpSocket* socket, const Request& request, const Response& response);
    void sendBody(QTcpSocket* socket, const Request& request, const Response& response, const QByteArray& body);

    QTcpServer* server = nullptr;
    QHash<QString, Handler> routes;
    Handler fallback;
    QList<Request> received;
    QHash<QTcpSocket*, QByteArray> pending;
    QList<QPointer<QTcpSocket>> sockets;
};

// The same server behind TLS, with a key and a self-signed certificate for 127.0.0.1 made at
// test time. Trust it only inside the test: trustInTest() adds the certificate to the default
// TLS configuration's CA list of this process.
class LoopbackTlsServer : public LoopbackServer {
    Q_OBJECT

public:
    explicit LoopbackTlsServer(QObject* parent = nullptr);

    // A certificate for a host name that does not match 127.0.0.1, for mismatch tests. Call it
    // before listen().
    void useMismatchedCertificate();
    QSslCertificate certificate() const;
    void trustInTest() const;

protected:
    QTcpServer* createServer() override;
    QString scheme() const override;

private:
    QSslKey key;
    QSslCertificate cert;
};
