/*
 * Reads HTTP requests from local sockets, finds a scripted response by path and writes it back.
 * Bytes gather per socket in `pending` until header and body are complete; the request is then
 * recorded, signalled and passed through answer(), sendResponse() and sendBody(), with timers for
 * the slow variants. All of this runs on the event loop of the server's thread, handlers included,
 * so a handler that blocks holds up the other connections too. The TLS variant swaps the socket
 * server and the URL scheme, and its certificate has to be chosen before the first listen()
 * creates that server.
 */
#include "loopbackserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using Header = QPair<QByteArray, QByteArray>;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // A status outside the list gets this filler; Response::reason takes precedence over it.
        return "Status";
    }
}

// Parses "bytes=a-b", "bytes=a-" and "bytes=-n" against a body of `size` bytes.
bool parseRange(const QByteArray& header, qint64 size, qint64& first, qint64& last)
{
    if (!header.startsWith("bytes="))
        return false;
    // The first range of a list is the one that counts: "bytes=0-9,20-29" is read as 0-9.
    const QByteArray rangeText = header.mid(6).split(',').value(0).trimmed();
    const qsizetype dash = rangeText.indexOf('-');
    if (dash < 0)
        return false;
    const QByteArray from = rangeText.left(dash).trimmed();
    const QByteArray to = rangeText.mid(dash + 1).trimmed();
    if (from.isEmpty()) {
        // A suffix counts back from the end: "bytes=-100" of 1000 bytes gives 900 to 999, and a
        // suffix longer than the body starts at 0.
        const qint64 suffix = to.toLongLong();
        first = qMax<qint64>(0, size - suffix);
        last = size - 1;
    } else {
        first = from.toLongLong();
        // An end beyond the body is cut: "bytes=900-5000" of 1000 bytes gives 900 to 999.
        last = to.isEmpty() ? size - 1 : qMin(to.toLongLong(), size - 1);
    }
    // "bytes=1000-" of 1000 bytes fails here, as does any range of an empty body; the caller then
    // keeps status 200 and the whole body.
    return first <= last && first < size;
}

} // namespace

LoopbackServer::LoopbackServer(QObject* parent)
    : QObject(parent)
{
    fallback = [](const Request&) {
        Response response;
        response.status = 404;
        response.body = "not found";
        return response;
    };
}

LoopbackServer::~LoopbackServer()
{
    close();
}

QTcpServer* LoopbackServer::createServer()
{
    return new QTcpServer(this);
}

QString LoopbackServer::scheme() const
{
    return QStringLiteral("http");
}

bool LoopbackServer::listen()
{
    // Made on the first call and not in the constructor, where the override of createServer()
    // could not be reached yet. It is kept after close(), so a later listen() uses it again,
    // possibly on another port.
    if (server == nullptr) {
        server = createServer();
        // A TLS server hands connections over only after the handshake, through this signal.
        connect(server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::onNewConnection);
        // Both signals can come for one connection; onNewConnection() empties the queue, so the
        // second call finds nothing to do.
        connect(server, &QTcpServer::newConnection, this, &LoopbackServer::onNewConnection);
    }
    return server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 LoopbackServer::port() const
{
    return server != nullptr ? server->serverPort() : 0;
}

QUrl LoopbackServer::baseUrl() const
{
    // Built from the current port, so ask for it after listen(); until then the port is 0.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme()).arg(port()));
}

void LoopbackServer::route(const QString& path, Handler handler)
{
    routes.insert(path, std::move(handler));
}

void LoopbackServer::route(const QString& path, const Response& response)
{
    // The response is copied into the handler. State that its `stream` function shares between
    // copies is therefore shared by the requests to this route.
    routes.insert(path, [response](const Request&) { return response; });
}

void LoopbackServer::setFallback(Handler handler)
{
    fallback = std::move(handler);
}

QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    return received;
}

int LoopbackServer::requestCount() const
{
    return int(received.size());
}

int LoopbackServer::requestCount(const QString& path) const
{
    int count = 0;
    for (const Request& request : received) {
        if (request.url.path() == path)
            ++count;
    }
    return count;
}

void LoopbackServer::clearRequests()
{
    received.clear();
}

void LoopbackServer::closeAllConnections()
{
    // abort() can emit signals at once, so the loop walks a copy and the members are already empty
    // when it starts.
    const auto open = sockets;
    sockets.clear();
    pending.clear();
    for (const QPointer<QTcpSocket>& socket : open) {
        // Sockets delete themselves after a disconnect and leave null pointers in the list, which
        // is not pruned until this call.
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
}

void LoopbackServer::close()
{
    // Listening stops first, so that no new connection comes in while the open ones are dropped.
    if (server != nullptr)
        server->close();
    closeAllConnections();
}

LoopbackServer::Response LoopbackServer::json(const QByteArray& body, int status)
{
    Response response;
    response.status = status;
    response.headers.append(Header("Content-Type", "application/json"));
    response.body = body;
    return response;
}

LoopbackServer::Response LoopbackServer::html(const QByteArray& body, int status)
{
    Response response;
    response.status = status;
    response.headers.append(Header("Content-Type", "text/html; charset=utf-8"));
    response.body = body;
    return response;
}

LoopbackServer::Response LoopbackServer::file(const QString& path, const QByteArray& contentType)
{
    QFile source(path);
    Response response;
    if (!source.open(QIODevice::ReadOnly)) {
        response.status = 404;
        return response;
    }
    response.headers.append(Header("Content-Type", contentType));
    // Read when the response is built: a static route does not follow later changes of the file.
    response.body = source.readAll();
    return response;
}

LoopbackServer::Response LoopbackServer::unendingBody(const QByteArray& pattern, qint64 totalBytes)
{
    constexpr qint64 chunkBytes = 1024 * 1024;
    constexpr qint64 aheadBytes = 4 * chunkBytes;
    // A chunk holds whole patterns, about 1 MiB of them: 188 bytes are repeated 5577 times, a
    // pattern longer than 1 MiB once. The pattern must not be empty, as its size is the divisor.
    const QByteArray chunk = pattern.repeated(int(qMax<qint64>(1, chunkBytes / pattern.size())));
    Response response;
    response.sendContentLength = false;
    response.streamIntervalMs = 1;
    // Copies of the function share this count, so one Response delivers `totalBytes` once. A
    // handler that calls unendingBody() for each request starts from 0 each time.
    auto sent = std::make_shared<qint64>(0);
    response.stream = [chunk, totalBytes, sent](QTcpSocket* socket) {
        // Refills while less than 4 MiB wait in the socket, so memory use does not grow with
        // `totalBytes`.
        while (socket->bytesToWrite() < aheadBytes && *sent < totalBytes)
            *sent += socket->write(chunk.left(qMin<qint64>(chunk.size(), totalBytes - *sent)));
        // Stays true after the last write until the socket's queue has drained as well.
        return *sent < totalBytes || socket->bytesToWrite() > 0;
    };
    return response;
}

void LoopbackServer::onNewConnection()
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        socket->setParent(this);
        sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The hash is keyed by address. Without this, a later socket at the same address would
        // inherit the old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { pending.remove(socket); });
        // Data that arrived before readyRead was connected may not raise the signal again, so it
        // is read now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LoopbackServer::onReadyRead(QTcpSocket* socket)
{
    // A request can arrive in pieces; each call adds to the buffer and returns until the whole
    // request is there.
    QByteArray& buffer = pending[socket];
    buffer.append(socket->readAll());
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped, and a repeated header keeps its last
        // value. Trimming also takes off the CR left by the split at LF.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qint64 contentLength = request.headers.value("content-length").toLongLong();
    // The 4 is the blank line's CRLF CRLF: with 40 bytes buffered and headerEnd at 20, a length of
    // 16 is complete. A missing length counts as 0.
    if (buffer.size() - headerEnd - 4 < contentLength)
        return;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    // Done while the reference into `pending` is still valid; the signal and the handler below may
    // change that hash, for example through closeAllConnections().
    buffer.clear();
    request.url = baseUrl().resolved(QUrl::fromEncoded(request.target));

    // One request per connection: every answer closes it, which keeps the script simple.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Recorded and signalled before the answer, so a test also sees requests that are stalled or
    // delayed.
    received.append(request);
    Q_EMIT requestReceived(request);
    answer(socket, request);
}

void LoopbackServer::answer(QTcpSocket* socket, const Request& request)
{
    // A copy of the handler is called, so a script may replace its own route while it runs.
    const Handler handler = routes.value(request.url.path(), fallback);
    const Response response = handler(request);
    // Wins over `delayMs`. The socket stays open until the client leaves or the connections are
    // dropped.
    if (response.stall)
        return;
    if (response.delayMs > 0) {
        // The client may leave during the delay; the pointer is null once its socket is deleted,
        // and nothing is sent.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, this, [this, guard, request, response] {
            if (guard)
                sendResponse(guard, request, response);
        });
        return;
    }
    sendResponse(socket, request, response);
}

void LoopbackServer::sendResponse(QTcpSocket* socket, const Request& request, const Response& response)
{
    int status = response.status;
    QByteArray body = response.body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Ranges apply to plain bodies alone; a stream or a deliberately cut body goes out as
    // scripted.
    const bool plainBody = !response.stream && response.stallAfterBytes < 0 && response.closeAfterBytes < 0;
    if (plainBody && status == 200) {
        headers.append(Header("Accept-Ranges", "bytes"));
        qint64 first = 0;
        qint64 last = 0;
        const QByteArray range = request.headers.value("range");
        if (!range.isEmpty() && parseRange(range, body.size(), first, last)) {
            status = 206;
            headers.append(Header("Content-Range",
                "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                    + QByteArray::number(body.size())));
            // The length header below uses the cut body: "bytes=2-5" of 10 bytes sends 4 bytes,
            // with "bytes 2-5/10" as Content-Range.
            body = body.mid(first, last - first + 1);
        }
    }
    if (!response.redirectTo.isEmpty())
        headers.append(Header("Location", response.redirectTo));

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' '
        + (response.reason.isEmpty() ? reasonPhrase(status) : response.reason) + "\r\n";
    // The full length is announced even when `stallAfterBytes` or `closeAfterBytes` cuts the body,
    // so the client can tell that bytes are missing.
    if (response.sendContentLength && !response.stream)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& header : headers)
        head += header.first + ": " + header.second + "\r\n";
    for (const auto& header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (response.headerByteIntervalMs <= 0) {
        socket->write(head);
        sendBody(socket, request, response, body);
        return;
    }
    // Timer and slot both belong to the socket, so its deletion ends the drip. A head of 120 bytes
    // at 50 ms takes 6 seconds.
    auto* drip = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(drip, &QTimer::timeout, socket, [this, socket, drip, sent, head, request, response, body] {
        socket->write(head.mid((*sent)++, 1));
        if (*sent < head.size())
            return;
        drip->stop();
        sendBody(socket, request, response, body);
    });
    drip->start(response.headerByteIntervalMs);
}

void LoopbackServer::sendBody(
    QTcpSocket* socket, const Request& request, const Response& response, const QByteArray& body)
{
    if (request.method == "HEAD") {
        // disconnectFromHost() closes after the queued bytes are written, so the head still
        // reaches the client.
        socket->disconnectFromHost();
        return;
    }
    if (response.stream) {
        auto* timer = new QTimer(socket);
        // Copied because `response` may be gone by the time the timer fires.
        const auto feed = response.stream;
        connect(timer, &QTimer::timeout, socket, [socket, timer, feed] {
            if (socket->state() != QAbstractSocket::ConnectedState || !feed(socket)) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(response.streamIntervalMs);
        return;
    }
    // Comes before `closeAfterBytes`, so it wins when both are set; 0 sends the headers and no
    // body.
    if (response.stallAfterBytes >= 0) {
        socket->write(body.left(response.stallAfterBytes));
        return;
    }
    if (response.closeAfterBytes >= 0) {
        socket->write(body.left(response.closeAfterBytes));
        socket->disconnectFromHost();
        return;
    }
    socket->write(body);
    socket->disconnectFromHost();
}

namespace {

struct GeneratedCertificate {
    QSslKey key;
    QSslCertificate certificate;
};

// Key and self-signed certificate made with the openssl tool the first time a test needs them.
GeneratedCertificate generateCertificate(const QString& subjectAltName, const QString& commonName)
{
    // Shared by the whole process and removed at its end. Files are named after `commonName`, so a
    // second call with the same name reuses the pair, whatever its `subjectAltName`.
    static QTemporaryDir dir;
    const QString stem = dir.path() + QLatin1Char('/') + commonName;
    const QString keyPath = stem + QStringLiteral(".key");
    const QString certPath = stem + QStringLiteral(".crt");
    if (!QFile::exists(certPath)) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=") + subjectAltName, QStringLiteral("-keyout"), keyPath,
                QStringLiteral("-out"), certPath });
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            qFatal("openssl could not make a test certificate: %s", openssl.readAllStandardError().constData());
    }
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        qFatal("test certificate files missing");
    return { QSslKey(keyFile.readAll(), QSsl::Rsa), QSslCertificate(certFile.readAll()) };
}

} // namespace

LoopbackTlsServer::LoopbackTlsServer(QObject* parent)
    : LoopbackServer(parent)
{
    const GeneratedCertificate generated
        = generateCertificate(QStringLiteral("IP:127.0.0.1,DNS:localhost"), QStringLiteral("127.0.0.1"));
    key = generated.key;
    cert = generated.certificate;
}

void LoopbackTlsServer::useMismatchedCertificate()
{
    // trustInTest() adds the certificate that is current when it is called, so call it after this
    // one.
    const GeneratedCertificate generated
        = generateCertificate(QStringLiteral("DNS:wrong-host.invalid"), QStringLiteral("wrong-host.invalid"));
    key = generated.key;
    cert = generated.certificate;
}

QSslCertificate LoopbackTlsServer::certificate() const
{
    return cert;
}

void LoopbackTlsServer::trustInTest() const
{
    // The certificate is added to the CAs already there, and it stays for the rest of the process.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(cert);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QTcpServer* LoopbackTlsServer::createServer()
{
    auto* tls = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(cert);
    configuration.setPrivateKey(key);
    // Concerns client certificates, which are not asked for; clients still check the server's own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls->setSslConfiguration(configuration);
    return tls;
}

QString LoopbackTlsServer::scheme() const
{
    return QStringLiteral("https");
}
