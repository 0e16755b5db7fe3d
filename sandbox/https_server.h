#pragma once
// A small HTTPS/1.1 server on loopback, shared by the sandbox API server and
// the in-process test server. It reads whole requests (Content-Length bodies),
// hands them to one handler and writes whole responses; connections are kept
// alive between requests. For tests of broken servers a response can also be
// raw bytes, come late, in pieces or without end, or end its connection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>

class QSslServer;
class QSslSocket;

struct HttpRequest {
    QByteArray method;
    QByteArray target;                             // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order received
    QByteArray body;

    QByteArray path() const;                       // target without the query
    QByteArray query() const;                      // after "?", empty when none
    QByteArray header(const QByteArray &name) const;  // case-insensitive, "" when absent
    bool hasHeader(const QByteArray &name) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;  // Content-Length is added
    QByteArray body;
    int delayMs = 0;          // wait this long before answering
    bool drop = false;        // close the connection instead of answering
    bool hang = false;        // never answer (the connection stays open)
    bool reset = false;       // reset the connection (TCP RST) instead of answering
    std::function<bool()> until;  // when set, answer once it holds (checked every 10 ms)
    bool raw = false;         // write `body` exactly as it is, without status line or headers
    qint64 endless = 0;       // then this many filler bytes as the client takes them; -1: without end
    int pieceBytes = 0;       // when set, write in pieces of this size …
    int pieceMs = 0;          // … one every this many milliseconds
    bool closeAfter = false;  // close the connection once everything is written
    std::function<void()> answered;  // called just before the answer is written (not when dropped,
                                     // reset or left unanswered, nor when the client has gone)

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse bytes(int status, const QByteArray &contentType, const QByteArray &body);
    HttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

class HttpsServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // Sees each request's method, target and headers as soon as they have
    // arrived, before its body; returning false resets the connection.
    using HeadHandler = std::function<bool(const HttpRequest &)>;

    HttpsServer(QSslCertificate certificate, QSslKey key, Handler handler,
                QObject *parent = nullptr);
    ~HttpsServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Returns false on failure.
    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    QString errorString() const;
    void setHeadHandler(HeadHandler handler) { _headHandler = std::move(handler); }
    // Reads what clients send slowly, like a server behind a slow line: at
    // most `bytes` every `everyMs` milliseconds per connection, and nothing
    // more once `stallAfter` bytes were read (when not negative). Applies to
    // connections accepted afterwards; `bytes` 0 reads at once again.
    // The system's receive buffer of those connections is kept small too,
    // as behind a slow line, so that the client can hand over only about
    // as much as is read.
    void setReadPace(qint64 bytes, int everyMs, qint64 stallAfter = -1);
    // Bytes read so far at that pace, over all connections.
    qint64 pacedBytes() const { return _pacedBytes; }

signals:
    // A connection read at that pace has reached `stallAfter` bytes and
    // reads nothing more.
    void readStalled();

public:

    // Loads a PEM certificate and key from files; returns false when unreadable.
    static bool loadPem(const QString &certFile, const QString &keyFile,
                        QSslCertificate *certificate, QSslKey *key);

private:
    void _accept();
    void _read(QSslSocket *socket);
    void _take(QSslSocket *socket, const QByteArray &arrived);
    void _answer(QSslSocket *socket, const HttpRequest &request);

    QSslServer *_server;
    Handler _handler;
    HeadHandler _headHandler;
    qint64 _paceBytes = 0;
    int _paceMs = 0;
    qint64 _stallAfter = -1;
    qint64 _pacedBytes = 0;
};
