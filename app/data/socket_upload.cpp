#include "data/socket_upload.h"

#include <QMetaObject>
#include <QSslSocket>

#include <algorithm>

namespace {

// The system's send buffer of the connection. Small, so that what the
// system has taken is about what the link carries in a moment; large enough
// for a fast link (a few round trips' worth at tens of megabits).
constexpr int kSendBuffer = 64 * 1024;
// What may wait in the connection's own queues (plain and encrypted) before
// more of the body is handed over, and the size of each piece handed over
// (one TLS record).
constexpr qint64 kAhead = 32 * 1024;
constexpr qint64 kPiece = 16 * 1024;
// The answer's status line and headers; a longer head is a broken answer.
constexpr qsizetype kMaxHead = 64 * 1024;
// The longest the inactivity limit is drawn out by for what the system
// still held when it last took bytes (see _sent).
constexpr qint64 kMaxDrainMs = 4000;
// The answer is taken from the connection in steps of at most this much.
constexpr qint64 kReadStep = 256 * 1024;

}  // namespace

SocketUpload::SocketUpload(Request request, qint64 maxBytes, int idleMs, int answerMs, QObject *parent)
    : QObject(parent), _request(std::move(request)), _maxBytes(maxBytes), _idleMs(idleMs),
      _socket(new QSslSocket(this)) {
    for (QTimer *timer : {&_idle, &_answer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { _finish(End::TimedOut); });
    }
    _idle.setInterval(idleMs);
    _answer.setInterval(answerMs);

    const QUrl &url = _request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    _head = _request.method + ' ' + target + " HTTP/1.1\r\nHost: " + url.authority(QUrl::FullyEncoded).toLatin1() +
            "\r\n";
    for (const auto &[name, value] : _request.headers) _head += name + ": " + value + "\r\n";
    // One exchange per connection: nothing is left for a later request
    // that the server might have closed meanwhile.
    _head += "Content-Length: " + QByteArray::number(_request.body.size()) + "\r\nConnection: close\r\n\r\n";
}

SocketUpload::~SocketUpload() {
    // The connection says nothing more to an object going away.
    disconnect(_socket, nullptr, this, nullptr);
    delete _socket;
}

void SocketUpload::start() {
    // The same trust as every other request: the system's certificates and
    // the build's own, and the peer always verified.
    QSslConfiguration ssl = _request.ssl;
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    _socket->setSslConfiguration(ssl);
    _socket->setReadBufferSize(kReadStep);
    // (The option reaches the system once the connection exists.)
    connect(_socket, &QSslSocket::connected, this,
            [this] { _socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer); });
    connect(_socket, &QSslSocket::encrypted, this, [this] {
        _clock.start();
        _fill();
    });
    connect(_socket, &QSslSocket::encryptedBytesWritten, this, &SocketUpload::_sent);
    connect(_socket, &QSslSocket::readyRead, this, &SocketUpload::_read);
    connect(_socket, &QSslSocket::errorOccurred, this, &SocketUpload::_closed);
    connect(_socket, &QSslSocket::disconnected, this, &SocketUpload::_closed);
    _idle.start(_idleMs);
    _socket->connectToHostEncrypted(_request.url.host(), quint16(_request.url.port(443)));
}

bool SocketUpload::cancel() {
    if (!cancellable()) return false;
    _finish(End::Cancelled);
    return true;
}

void SocketUpload::abort() { _finish(End::Failed); }

void SocketUpload::_fill() {
    const qint64 total = _head.size() + _request.body.size();
    while (_end == End::Running && _socket->isEncrypted() && _handed < total &&
           _socket->bytesToWrite() + _socket->encryptedBytesToWrite() < kAhead) {
        const bool inHead = _handed < _head.size();
        const QByteArray &from = inHead ? _head : _request.body;
        const qint64 at = inHead ? _handed : _handed - _head.size();
        const qint64 written = _socket->write(from.constData() + at, std::min(kPiece, from.size() - at));
        if (written <= 0) return;  // the connection failed: its error ends the exchange
        _handed += written;
    }
}

void SocketUpload::_sent() {
    if (_end != End::Running) return;
    if (_handed > 0) _left = true;
    const qint64 queued = _socket->bytesToWrite() + _socket->encryptedBytesToWrite();
    const qint64 sent = std::clamp<qint64>(_handed - queued - _head.size(), 0, _request.body.size());
    // Bytes moved (the handshake's too): the link is alive. The system
    // takes bytes again only once a good part of its buffer has gone, so
    // what it still holds goes out on the line after this; the limit counts
    // from when that would have gone at the rate seen so far. (It may hold
    // twice the size asked for: Linux counts its bookkeeping in it.)
    const qint64 elapsed = _clock.isValid() ? _clock.elapsed() : 0;
    const qint64 drainMs = sent > 0 ? std::min(kMaxDrainMs, 2 * kSendBuffer * elapsed / sent) : 0;
    _idle.start(int(_idleMs + drainMs));
    if (sent > _bodySent) {
        _bodySent = sent;
        if (_bodySent == _request.body.size()) _answer.start();
        emit progressed(_bodySent, _request.body.size());  // may cancel
    }
    _fill();
}

void SocketUpload::_read() {
    if (_end != End::Running) return;
    const QByteArray arrived = _socket->read(kReadStep);
    if (arrived.isEmpty()) return;
    _idle.start(_idleMs);
    _in += arrived;
    while (_end == End::Running && !_headDone)
        if (!_parseHead()) return;
    while (_end == End::Running && _parseBody()) {}
    // More than one step may have arrived.
    if (_end == End::Running && _socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SocketUpload::_read, Qt::QueuedConnection);
}

// Takes an answer's head from `_in`; false while it is incomplete or when
// it ended the exchange.
bool SocketUpload::_parseHead() {
    const qsizetype end = _in.indexOf("\r\n\r\n");
    if (end < 0) {
        if (_in.size() > kMaxHead) _finish(End::Failed);
        return false;
    }
    const QList<QByteArray> lines = _in.left(end).split('\n');
    _in.remove(0, end + 4);
    const QByteArray statusLine = lines.value(0).trimmed();
    bool ok = false;
    const int status = statusLine.startsWith("HTTP/1.") ? statusLine.mid(9, 3).toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        _finish(End::Failed);
        return false;
    }
    if (status < 200) return true;  // an interim answer: the real one follows
    _status = status;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            _contentType = value;
        } else if (name == "transfer-encoding") {
            _chunked = value.toLower().endsWith("chunked");
        } else if (name == "content-length") {
            _length = value.toLongLong(&ok);
            if (!ok || _length < 0) {
                _finish(End::Failed);
                return false;
            }
        }
    }
    if (status == 204 || status == 304) _length = 0;
    if (_chunked) _length = -1;
    _headDone = true;
    if (_length > _maxBytes) {
        _finish(End::TooLarge);
        return false;
    }
    // Room for the announced answer at once (it is within the limit).
    if (_length > 0) _body.reserve(_length);
    return true;
}

// Moves the answer's body from `_in`; true while more of it can be taken
// from what has arrived.
bool SocketUpload::_parseBody() {
    const auto take = [this](qint64 count) {
        _body += _in.left(count);
        _in.remove(0, count);
        if (_body.size() > _maxBytes) _finish(End::TooLarge);
    };
    if (!_chunked) {
        take(_length < 0 ? _in.size() : std::min<qint64>(_in.size(), _length - _body.size()));
        if (_end == End::Running && _length >= 0 && _body.size() == _length) _finish(End::Answered);
        return false;
    }
    if (_chunkLeft < 0) {
        const qsizetype lineEnd = _in.indexOf("\r\n");
        if (lineEnd < 0) {
            if (_in.size() > 1024) _finish(End::Failed);
            return false;
        }
        QByteArray size = _in.left(lineEnd);
        if (const qsizetype extension = size.indexOf(';'); extension >= 0) size.truncate(extension);
        bool ok = false;
        _chunkLeft = size.trimmed().toLongLong(&ok, 16);
        _in.remove(0, lineEnd + 2);
        if (!ok || _chunkLeft < 0) {
            _finish(End::Failed);
            return false;
        }
        // The last chunk: what trailers may follow change nothing.
        if (_chunkLeft == 0) {
            _finish(End::Answered);
            return false;
        }
    }
    if (_chunkLeft > 0) {
        const qint64 count = std::min<qint64>(_in.size(), _chunkLeft);
        take(count);
        _chunkLeft -= count;
        if (_chunkLeft > 0 || _end != End::Running) return false;
    }
    // A chunk's data ends with a line break.
    if (_in.size() < 2) return false;
    if (!_in.startsWith("\r\n")) {
        _finish(End::Failed);
        return false;
    }
    _in.remove(0, 2);
    _chunkLeft = -1;
    return true;
}

void SocketUpload::_closed() {
    if (_end != End::Running) return;
    // What arrived before the close still counts.
    while (_end == End::Running && _socket->bytesAvailable() > 0) _read();
    if (_end != End::Running) return;
    if (_headDone) {
        // An answer without a length ends with its connection; any other
        // answer cut short is broken.
        _finish(!_chunked && _length < 0 ? End::Answered : End::Failed);
        return;
    }
    switch (_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:  // network unreachable, among others
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    // Closed before any answer: the server went away.
    case QAbstractSocket::RemoteHostClosedError:
        _finish(End::Unreachable);
        break;
    default:  // a refused certificate, among others
        _finish(End::Failed);
        break;
    }
}

void SocketUpload::_finish(End end) {
    if (_end != End::Running) return;
    _end = end;
    _idle.stop();
    _answer.stop();
    _socket->abort();
    QMetaObject::invokeMethod(this, &SocketUpload::ended, Qt::QueuedConnection);
}
