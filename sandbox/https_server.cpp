#include "https_server.h"

#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// An unlisted status still gets a phrase, so the status line stays well formed.
const char *reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Per-connection buffer of bytes not yet parsed into a request, and whether
// the head of the request in it has been seen already.
const char *kBuffer = "molvaroHttpBuffer";
const char *kHeadSeen = "molvaroHttpHeadSeen";
// The head limit applies while the blank line that ends the head has not arrived; the body limit
// is held against the announced length, before the body is read.
const qsizetype kMaxHeader = 64 * 1024;
const qsizetype kMaxBody = 64 * 1024 * 1024;

// Ends a connection with a TCP reset rather than an orderly close.
void resetConnection(QSslSocket *socket) {
#ifdef Q_OS_UNIX
    // Lingering switched on with a time of zero makes the system discard unsent data and send a
    // RST when the socket is closed. It has to be set before abort(), which closes the descriptor.
    const linger immediately{1, 0};
    if (socket->socketDescriptor() != -1)
        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
#endif
    socket->abort();
}

// Writes an answer that comes in timed pieces or has a long (or no) end,
// as the client takes it; lives as long as its connection or its answer.
class Feed : public QObject {
public:
    // With a piece interval, a timer writes one piece per tick however fast the client reads.
    // Without one, the client's reading sets the speed and the pieces default to 64 KiB.
    Feed(QSslSocket *socket, QByteArray head, qint64 filler, int pieceBytes, int pieceMs, bool closeAfter)
        : QObject(socket), _socket(socket), _pending(std::move(head)), _filler(filler),
          _pieceBytes(pieceBytes > 0 ? pieceBytes : 64 * 1024), _closeAfter(closeAfter) {
        if (pieceMs > 0) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &Feed::_step);
            timer->start(pieceMs);
        } else {
            // Each write that leaves the socket triggers a refill. The first _fill() has to be
            // called directly, as nothing has been written yet that could trigger it.
            connect(socket, &QSslSocket::encryptedBytesWritten, this, &Feed::_fill);
            _fill();
        }
    }

private:
    // Keeps a little data queued on the socket, no more.
    void _fill() {
        while (_socket->bytesToWrite() + _socket->encryptedBytesToWrite() < 256 * 1024 && !_done()) _step();
    }

    // Sends the pending bytes first, then filler, and never mixes both in one piece. With pieces
    // of 40, a head of 100 bytes goes out as 40, 40 and 20.
    void _step() {
        // Deletion is deferred, so a tick or a write signal can still come in after the last
        // piece.
        if (_done()) return;
        if (!_pending.isEmpty()) {
            _socket->write(_pending.left(_pieceBytes));
            _pending.remove(0, std::min<qsizetype>(_pieceBytes, _pending.size()));
        } else {
            // A negative filler is never reduced, so it goes on until the connection ends. A
            // filler of 100 with pieces of 64 gives 64, then 36, then zero.
            const qint64 size = _filler < 0 ? _pieceBytes : std::min<qint64>(_pieceBytes, _filler);
            _socket->write(QByteArray(size, 'x'));
            if (_filler > 0) _filler -= size;
        }
        if (_done()) {
            // This closes after the queued bytes have been written, unlike abort(), which would
            // drop them.
            if (_closeAfter) _socket->disconnectFromHost();
            deleteLater();
        }
    }

    bool _done() const { return _pending.isEmpty() && _filler == 0; }

    QSslSocket *_socket;
    QByteArray _pending;
    qint64 _filler;
    int _pieceBytes;
    bool _closeAfter;
};

}  // namespace

QByteArray HttpRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpRequest::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

// When a header is repeated the first one wins. An absent header and an empty one both return "";
// hasHeader() tells them apart.
QByteArray HttpRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const {
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

HttpResponse HttpResponse::json(int status, const QByteArray &body) {
    return bytes(status, "application/json", body);
}

HttpResponse HttpResponse::bytes(int status, const QByteArray &contentType, const QByteArray &body) {
    HttpResponse response;
    response.status = status;
    // An empty type leaves the header out altogether.
    if (!contentType.isEmpty()) response.headers.append({"Content-Type", contentType});
    response.body = body;
    return response;
}

// Appends without replacing, so using a name twice sends two headers. Returns the response itself
// so that calls can be chained.
HttpResponse &HttpResponse::withHeader(const QByteArray &name, const QByteArray &value) {
    headers.append({name, value});
    return *this;
}

HttpsServer::HttpsServer(QSslCertificate certificate, QSslKey key, Handler handler, QObject *parent)
    : QObject(parent), _server(new QSslServer(this)), _handler(std::move(handler)) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are not asked for certificates
    // The parser understands HTTP/1.1 alone, so this is the one protocol offered in the TLS
    // negotiation.
    config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    _server->setSslConfiguration(config);
    _server->setHandshakeTimeout(10000);
    // QSslServer queues a connection once its handshake is complete, so _accept gets sockets that
    // are ready for encrypted reading and writing.
    connect(_server, &QSslServer::pendingConnectionAvailable, this, &HttpsServer::_accept);
}

HttpsServer::~HttpsServer() = default;

bool HttpsServer::listen(quint16 port, const QHostAddress &address) {
    return _server->listen(address, port);
}

void HttpsServer::setReadPace(qint64 bytes, int everyMs, qint64 stallAfter) {
    _paceBytes = bytes;
    _paceMs = everyMs;
    _stallAfter = stallAfter;
#ifdef Q_OS_UNIX
    // Connections take the listening socket's buffer size when they open.
    if (bytes > 0 && _server->socketDescriptor() != -1) {
        // Needs a listening socket, so call setReadPace after listen(); earlier, only the paced
        // reading takes effect. The size is capped at 1 MiB.
        const int size = int(qMin<qint64>(bytes, 1 << 20));
        setsockopt(int(_server->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
#endif
}

quint16 HttpsServer::port() const { return _server->serverPort(); }

QString HttpsServer::errorString() const { return _server->errorString(); }

// Reads RSA keys only. If a file cannot be opened the outputs stay untouched; if the contents
// cannot be parsed they are overwritten with null objects.
bool HttpsServer::loadPem(const QString &certFile, const QString &keyFile,
                          QSslCertificate *certificate, QSslKey *key) {
    QFile cf(certFile), kf(keyFile);
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) return false;
    *certificate = QSslCertificate(cf.readAll(), QSsl::Pem);
    *key = QSslKey(kf.readAll(), QSsl::Rsa, QSsl::Pem);
    return !certificate->isNull() && !key->isNull();
}

void HttpsServer::_accept() {
    while (_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_server->nextPendingConnection());
        if (!socket) continue;
        socket->setParent(this);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (_paceBytes > 0) {
            // Only so much is taken from the connection at a time: the rest
            // waits in the client's and the system's buffers.
            socket->setReadBufferSize(_paceBytes);
            auto *pace = new QTimer(socket);
            auto taken = std::make_shared<qint64>(0);
            connect(pace, &QTimer::timeout, this, [this, socket, taken, bytes = _paceBytes, stall = _stallAfter] {
                qint64 room = bytes;
                if (stall >= 0) room = qMin(room, stall - *taken);
                if (room <= 0) return;
                const QByteArray arrived = socket->read(room);
                *taken += arrived.size();
                _pacedBytes += arrived.size();
                if (stall >= 0 && *taken >= stall) emit readStalled();
                if (!arrived.isEmpty()) _take(socket, arrived);
            });
            pace->start(_paceMs);
            continue;
        }
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { _read(socket); });
        if (socket->bytesAvailable() > 0) _read(socket);
    }
}

void HttpsServer::_read(QSslSocket *socket) { _take(socket, socket->readAll()); }

void HttpsServer::_take(QSslSocket *socket, const QByteArray &arrived) {
    QByteArray buffer = socket->property(kBuffer).toByteArray() + arrived;
    // One arrival can hold several requests, or the end of one and the start of the next, so
    // parsing goes on until a piece is incomplete.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxHeader) socket->abort();
            break;
        }
        HttpRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3) {
            socket->abort();
            return;
        }
        request.method = first[0];
        request.target = first[1];
        // Trimming removes the "\r" left by splitting at "\n". The first colon separates name from
        // value, so "Host: localhost:8443" keeps its port; lines without a name before a colon are
        // skipped.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        bool ok = true;
        // Without a Content-Length the body counts as empty. Text that is no number clears `ok`
        // and ends the connection.
        const qsizetype length = request.hasHeader("Content-Length")
                                     ? request.header("Content-Length").toLongLong(&ok)
                                     : 0;
        if (!ok || length < 0 || length > kMaxBody) {
            socket->abort();
            return;
        }
        // The head is parsed again with every arrival until its body is complete; the flag makes
        // sure the head handler is asked once per request.
        if (!socket->property(kHeadSeen).toBool()) {
            socket->setProperty(kHeadSeen, true);
            if (_headHandler && !_headHandler(request)) {
                resetConnection(socket);
                return;
            }
        }
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a length of 20,
        // the request is complete at 124 bytes.
        if (buffer.size() < end + 4 + length) break;  // body not complete yet
        // Cleared so that the next request on this connection is shown to the head handler again.
        socket->setProperty(kHeadSeen, false);
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        _answer(socket, request);
    }
    // Keeps the unparsed rest, which the next arrival is appended to.
    socket->setProperty(kBuffer, buffer);
}

void HttpsServer::_answer(QSslSocket *socket, const HttpRequest &request) {
    const HttpResponse response = _handler(request);
    if (response.hang) return;
    const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    // The answer may be sent long after this call, so the socket is held through a pointer that
    // turns null when it is deleted.
    QPointer<QSslSocket> target(socket);
    auto send = [target, response, close] {
        if (!target) return;
        if (response.drop) {
            target->abort();
            return;
        }
        if (response.reset) {
            resetConnection(target);
            return;
        }
        if (response.answered) response.answered();
        QByteArray out;
        if (response.raw) {
            out = response.body;
        } else {
            out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
            for (const auto &[name, value] : response.headers) out += name + ": " + value + "\r\n";
            // Counts the body alone; filler bytes from `endless` come on top of the announced
            // length.
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            if (close) out += "Connection: close\r\n";
            out += "\r\n" + response.body;
        }
        const bool closeAfter = close || response.closeAfter;
        // From here the Feed owns the writing and the closing, so nothing more may be written in
        // this call. pieceMs by itself does not lead here.
        if (response.pieceBytes > 0 || response.endless != 0) {
            new Feed(target, out, response.endless, response.pieceBytes, response.pieceMs, closeAfter);
            return;
        }
        target->write(out);
        if (closeAfter) target->disconnectFromHost();
    };
    // A condition takes precedence over a delay: when both are set, delayMs is ignored.
    if (response.until) {
        auto *poll = new QTimer(socket);
        connect(poll, &QTimer::timeout, poll, [poll, until = response.until, send] {
            if (!until()) return;
            // Deferred deletion keeps this running lambda and its captures alive while send()
            // works.
            poll->deleteLater();
            send();
        });
        poll->start(10);
    } else if (response.delayMs > 0) {
        // The socket as context cancels the call if the connection is gone by then.
        QTimer::singleShot(response.delayMs, socket, send);
    } else {
        send();
    }
}
