#include "https_server.h"

#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace {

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

// Per-connection buffer of bytes not yet parsed into a request.
const char *kBuffer = "molvaroHttpBuffer";
const qsizetype kMaxHeader = 64 * 1024;
const qsizetype kMaxBody = 64 * 1024 * 1024;

}  // namespace

QByteArray HttpRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpRequest::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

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
    if (!contentType.isEmpty()) response.headers.append({"Content-Type", contentType});
    response.body = body;
    return response;
}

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
    config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    _server->setSslConfiguration(config);
    _server->setHandshakeTimeout(10000);
    connect(_server, &QSslServer::pendingConnectionAvailable, this, &HttpsServer::_accept);
}

HttpsServer::~HttpsServer() = default;

bool HttpsServer::listen(quint16 port, const QHostAddress &address) {
    return _server->listen(address, port);
}

quint16 HttpsServer::port() const { return _server->serverPort(); }

QString HttpsServer::errorString() const { return _server->errorString(); }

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
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { _read(socket); });
        if (socket->bytesAvailable() > 0) _read(socket);
    }
}

void HttpsServer::_read(QSslSocket *socket) {
    QByteArray buffer = socket->property(kBuffer).toByteArray() + socket->readAll();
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
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        bool ok = true;
        const qsizetype length = request.hasHeader("Content-Length")
                                     ? request.header("Content-Length").toLongLong(&ok)
                                     : 0;
        if (!ok || length < 0 || length > kMaxBody) {
            socket->abort();
            return;
        }
        if (buffer.size() < end + 4 + length) break;  // body not complete yet
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        _answer(socket, request);
    }
    socket->setProperty(kBuffer, buffer);
}

void HttpsServer::_answer(QSslSocket *socket, const HttpRequest &request) {
    const HttpResponse response = _handler(request);
    if (response.hang) return;
    const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    QPointer<QSslSocket> target(socket);
    auto send = [target, response, close] {
        if (!target) return;
        if (response.drop) {
            target->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                         reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers) out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (close) out += "Connection: close\r\n";
        out += "\r\n" + response.body;
        target->write(out);
        if (close) target->disconnectFromHost();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, send);
    else
        send();
}
