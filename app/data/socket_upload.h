#pragma once
// One file upload over a TLS connection of its own: a minimal HTTP/1.1
// exchange (a Content-Length body; an answer delimited by Content-Length,
// chunks or the connection's close) whose bytes are handed to the connection
// only a little ahead of the wire.
//
// Why not Qt's network access manager: it hands the whole body to its socket
// as fast as the system takes it, and a system takes megabytes at once, so
// its progress (and any inactivity limit that follows it) runs far ahead of
// the link; it gives no access to its socket's send buffer either. Here the
// send buffer is kept small (a portable socket option) and so is what waits
// in it, so progress and the inactivity limit follow the bytes the link
// actually carries, on a slow line as on a fast one.

#include "data/institution_api.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

class QSslSocket;

class SocketUpload : public QObject {
    Q_OBJECT
public:
    enum class End {
        Running,
        Answered,     // a whole answer arrived (any status)
        TooLarge,     // an answer began that outgrows its limit
        TimedOut,     // nothing moved for the idle limit, or the answer took too long
        Cancelled,    // cancel() before the body was sent whole
        Unreachable,  // no connection, or closed before any answer
        Failed,       // a refused certificate, a broken answer, the client closing …
    };

    struct Request {
        QUrl url;
        QByteArray method;
        QList<QPair<QByteArray, QByteArray>> headers;  // besides Host, Content-Length and Connection
        QByteArray body;
        QSslConfiguration ssl;
    };

    // Nothing moves for `idleMs`, or the answer has not come whole `answerMs`
    // after the body went out whole: it ends TimedOut. (While the body goes
    // out, the user can stop it; after that only this limit can.) An answer
    // longer than `maxBytes` ends it TooLarge.
    SocketUpload(Request request, qint64 maxBytes, int idleMs, int answerMs, QObject *parent = nullptr);
    ~SocketUpload() override;

    void start();
    // Stops the exchange while some of the body is unsent; false otherwise.
    bool cancel();
    // Ends the exchange as Failed (the client is closing).
    void abort();
    // Whether cancel() would stop it now.
    bool cancellable() const { return _end == End::Running && _bodySent < _request.body.size(); }

    End end() const { return _end; }
    // Whether any of the request was handed to the system (so whether a
    // time-out met a slow server rather than no connection).
    bool left() const { return _left; }
    // Whether an answer's status line arrived.
    bool answered() const { return _status > 0; }
    RawResponse take() { return RawResponse{_status, _contentType, std::move(_body)}; }

signals:
    // Bytes of the body that have left so far, of the body's size.
    void progressed(qint64 sent, qint64 total);
    // Once, on a later pass of the event loop than the end itself.
    void ended();

private:
    void _fill();
    void _sent();
    void _read();
    bool _parseHead();
    bool _parseBody();
    void _closed();
    void _finish(End end);

    Request _request;
    qint64 _maxBytes;
    int _idleMs;
    QElapsedTimer _clock;  // since the connection was secured
    QSslSocket *_socket;
    QTimer _idle;
    QTimer _answer;
    End _end = End::Running;
    bool _left = false;
    QByteArray _head;       // the request line and headers
    qint64 _handed = 0;     // bytes of head and body written to the socket
    qint64 _bodySent = 0;   // of the body, as far as they left the socket's queues
    // The answer as it arrives.
    QByteArray _in;
    int _status = 0;
    QByteArray _contentType;
    QByteArray _body;
    bool _headDone = false;
    bool _chunked = false;
    qint64 _length = -1;    // Content-Length, -1 when none (until the close)
    qint64 _chunkLeft = -1; // of the current chunk, -1 before its size line
};
