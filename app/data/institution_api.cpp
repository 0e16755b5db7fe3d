#include "data/institution_api.h"

#include "build_config.h"
#include "data/connection_monitor.h"
#include "data/receipts.h"
#include "data/socket_upload.h"

#include <QIODevice>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kInvalidAddress = u"Configure a valid HTTPS API address."_s;
const QString kTimedOut = QStringLiteral(
    "The request timed out. Check history before retrying a submission, as it may have reached the server.");
const QString kTransport = QStringLiteral(
    "Cannot connect securely to Molvaro. Check your connection; check history before retrying a submission.");
const QString kSessionEnded = u"This session has ended. Please sign in again."_s;
const QString kSessionExpired = u"Your session expired. Please sign in again."_s;
const QString kSignInAgain = u"Please sign in again."_s;
const QString kUnexpected = u"The server returned an unexpected response."_s;
const QString kNoSession = u"The server did not return a valid session."_s;
const QString kInstitutionOnly = QStringLiteral(
    "This application is for institution accounts only. Please use the player app or admin portal.");
const QString kNotConfirmed =
    u"Signed out on this device. Server revocation could not be confirmed."_s;
const QString kReceiptSize = u"Choose a non-empty receipt no larger than 5 MB."_s;
const QString kReceiptName = u"Invalid receipt filename."_s;
const QString kReceiptFile = u"The server returned an unexpected receipt file."_s;
const QString kUploadCancelled = u"The upload was cancelled. The payment was not recorded."_s;
const QString kOffline = u"No connection. Nothing was sent; try again when the connection is back."_s;

// The failure of an exchange that got no answer at all. A connection that
// was refused, or a host that was not found, means nothing went out.
ApiException transportFailure(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return ApiException::unsent(kTransport);
    default:
        return ApiException(kTransport);
    }
}

// Reading an answer proceeds in steps of at most this many bytes, so that an
// answer that outgrows its limit is refused early and never held whole.
constexpr qint64 kReadChunk = 256 * 1024;

// How long an HTTP/1.1 connection is kept once idle: front servers close
// idle connections after a few seconds, and a change sent on one they have
// just closed fails (it is never sent twice).
constexpr int kHttp1IdleSeconds = 1;

// How long a read may wait without going out or starting a connection
// before it is taken back and sent again (see keepGoing).
constexpr int kUnstartedAfterMs = 1500;

// The error Qt reports on a reply for an answer with this HTTP status alone.
// Any other error on a reply is a failure of the exchange itself.
QNetworkReply::NetworkError statusError(int status) {
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500) return QNetworkReply::UnknownServerError;
        if (status >= 400) return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// A request body that Qt reads once only. When a connection closes before
// its answer, Qt sends the request again on a new connection if it can
// rewind the body; refusing to rewind ends the exchange instead
// (ContentReSendError), so a change reaches the server at most once.
// Qt also rewinds the body of a request answered with 307 or 308, although
// it follows no redirect here: that rewind is allowed once such an answer has
// begun, and nothing can be read after it.
// (A QIODevice of its own: Qt reads a QBuffer's bytes directly and would
// rewind them without asking.)
class SendOnce : public QIODevice {
public:
    explicit SendOnce(QByteArray bytes) : _bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return _bytes.size(); }
    bool reset() override {
        if (!_redirected) return false;
        _rewound = true;
        return QIODevice::reset();
    }
    void redirected() { _redirected = true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (_rewound) return -1;
        const qint64 count = std::min(maxSize, _bytes.size() - pos());
        if (count <= 0) return -1;
        std::memcpy(data, _bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray _bytes;
    bool _redirected = false;
    bool _rewound = false;
};

// What a reply delivered so far, shared with the reply's signal handlers.
struct Reading {
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
    bool unstarted = false;  // taken back before it went out
};

// Makes `request` go over HTTP/1.1, on a connection kept for a second once
// idle (see _send).
void overHttp1(QNetworkRequest &request) {
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kHttp1IdleSeconds);
}

// Marks a reply that was taken back before it went out (see keepGoing).
constexpr char kTakenBack[] = "molvaroTakenBack";

// At most `room` bytes of what `reply` holds now. (QIODevice::read(n) first
// makes room for n bytes, however few have arrived: with the limit of a
// JSON answer that is 64 MiB for every piece.)
QByteArray readArrived(QNetworkReply *reply, qint64 room) {
    return reply->read(std::min(reply->bytesAvailable(), room));
}

// Wakes a call waiting for a reply. The wake-up is delivered on a later pass
// of the event loop, to this relay: it outlives the reply, so a call whose
// reply went (with the client) before that pass still wakes, instead of
// waiting for ever.
class ReplyEnd : public QObject {
    Q_OBJECT
public:
    // Tells once: a second wake-up would reach a call that has moved on.
    void end() {
        if (!std::exchange(_told, true)) emit ended();
    }
signals:
    void ended();

private:
    bool _told = false;
};

// Until `exchange` has sent `ended` or is gone.
template <typename Exchange>
QCoro::Task<> endedOrGone(Exchange *exchange, void (Exchange::*ended)()) {
    auto *relay = new ReplyEnd;
    QObject::connect(exchange, ended, relay, &ReplyEnd::end);
    QObject::connect(exchange, &QObject::destroyed, relay, &ReplyEnd::end);
    co_await qCoro(relay, &ReplyEnd::ended);
    relay->deleteLater();
}

void keepGoing(QNetworkReply *reply, const std::shared_ptr<Reading> &reading) {
    // Qt (6.4) can leave a request queued for an HTTP/2 connection that the
    // server was closing (after its GOAWAY) and never send it: it would wait
    // until its time limit. A read that has neither gone out nor started a
    // connection after a moment is taken back, and sent once more (reads
    // only: a change is never taken back).
    auto *watch = new QTimer(reply);
    watch->setSingleShot(true);
    auto started = std::make_shared<bool>(false);
    const auto going = [watch, started] {
        *started = true;
        watch->stop();
    };
    QObject::connect(reply, &QNetworkReply::requestSent, watch, going);
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, watch, going);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, watch, going);
    QObject::connect(watch, &QTimer::timeout, reply, [reply, reading, started] {
        // (A signal already on its way from the network thread counts.)
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
        if (*started || reply->isFinished()) return;
        reading->unstarted = true;
        reply->setProperty(kTakenBack, true);
        reply->abort();
    });
    watch->start(kUnstartedAfterMs);
}

}  // namespace

QUrl apiBase(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw ApiException(kInvalidAddress);
    QUrl normalised = url;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    normalised.setPath(path + u'/', QUrl::StrictMode);
    return normalised;
}

QUrl apiBase() { return apiBase(QStringLiteral(MOLVARO_API_BASE)); }

QString uploadCancelledText() { return kUploadCancelled; }

QString offlineText() { return kOffline; }

bool TransferControl::cancel() {
    if (!_stop) return false;
    std::exchange(_stop, nullptr)();
    return true;
}

InstitutionApi::InstitutionApi(const QUrl &base, QObject *parent, int timeoutMs)
    : QObject(parent), _base(base), _timeoutMs(timeoutMs), _client(new QNetworkAccessManager(this)) {
    // Nothing is kept between requests besides the bearer token.
    _client->setCookieJar(nullptr);
    _client->setCache(nullptr);
}

InstitutionApi::~InstitutionApi() {
    // Calls still under way end as failed exchanges instead of never: their
    // replies are aborted while they exist, so each waiting call resumes (on
    // a later pass of the event loop) and finds its reply gone. Listeners
    // hear nothing more from an object that is going away.
    disconnect(this, nullptr, nullptr, nullptr);
    if (QNetworkAccessManager *client = std::exchange(_client, nullptr)) {
        for (QNetworkReply *reply : client->findChildren<QNetworkReply *>()) reply->abort();
        for (SocketUpload *upload : client->findChildren<SocketUpload *>()) upload->abort();
    }
}

void InstitutionApi::dispose() {
    disconnect(this, nullptr, nullptr, nullptr);
    QNetworkAccessManager *client = std::exchange(_client, nullptr);
    if (!client) return;
    // Calls under way end now (as failed exchanges) instead of never.
    // (The waiting calls resume from the event loop, so the replies must
    // outlive this function.)
    for (QNetworkReply *reply : client->findChildren<QNetworkReply *>()) reply->abort();
    for (SocketUpload *upload : client->findChildren<SocketUpload *>()) upload->abort();
    client->deleteLater();
}

QNetworkRequest InstitutionApi::_prepare(const QString &path) const {
    return QNetworkRequest(_base.resolved(QUrl(path, QUrl::StrictMode)));
}

QCoro::Task<Json> InstitutionApi::request(QString method, QString path, std::optional<Json> body) {
    QNetworkRequest request = _prepare(path);
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray bytes = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    const RawResponse response =
        co_await _send(std::move(request), method.toLatin1(), bytes, kMaxJsonAnswer, kUnexpected);
    co_return _json(response);
}

QCoro::Task<RawResponse> InstitutionApi::_send(QNetworkRequest request, QByteArray method,
                                               QByteArray body, qsizetype maxBytes, QString tooLarge,
                                               Limit limitKind, QPointer<TransferControl> control, bool resent) {
    const int generation = _generation;
    if (!_client) throw ApiException(kTransport);
    if (_refusedOffline(request, method)) throw ApiException::unsent(kOffline);

    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Accept", "application/json");
    if (_token) request.setRawHeader("Authorization", "Bearer " + _token->toLatin1());

    static const QList<QSslCertificate> extraCa =
        QSslCertificate::fromData(QByteArrayLiteral(MOLVARO_EXTRA_CA), QSsl::Pem);
    if (!extraCa.isEmpty()) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.addCaCertificates(extraCa);
        request.setSslConfiguration(ssl);
    }
    // A file goes out over a connection of its own that counts its bytes as
    // they leave for the line (see SocketUpload).
    if (limitKind == Limit::Idle && !body.isEmpty())
        co_return _checked(co_await _upload(std::move(request), std::move(method), std::move(body), maxBytes,
                                            std::move(control)),
                           generation, tooLarge);

    // A read may be repeated by Qt on a new connection; a change never is.
    // A read without a body goes out through get(): Qt starts a request that
    // has a body to send (even an empty one) only on a later pass of the
    // event loop and handles it as an upload, which slows every warm read.
    //
    // Reads go over HTTP/2 where the server offers it; changes over HTTP/1.1,
    // on connections kept for a second once idle. Over HTTP/2, Qt (6.4) can
    // leave a request queued on a connection that the server is closing
    // (after its GOAWAY) and never send it, and a change is never taken back
    // and sent again; over HTTP/1.1 the server announces the close with its
    // answer. A front server also closes an idle connection after a few
    // seconds, and a change handed to one it has just closed would fail
    // without having reached the platform: so a change after a quiet second
    // gets a fresh connection.
    if (method != "GET") overHttp1(request);
    QNetworkReply *reply = nullptr;
    if (method == "GET" && body.isEmpty()) {
        reply = _client->get(request);
    } else if (method == "GET") {
        reply = _client->sendCustomRequest(request, method, body);
    } else {
        auto *once = new SendOnce(body);
        reply = _client->sendCustomRequest(request, method, once);
        once->setParent(reply);
        connect(reply, &QNetworkReply::metaDataChanged, once, [reply, once] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 307 || status == 308) once->redirected();
        });
    }
    reply->setReadBufferSize(kReadChunk);
    _followConnection(reply);

    // The answer is read as it arrives and refused as soon as its announced
    // or received length passes the limit; one precise limit covers the
    // whole exchange. Either ends the exchange at once.
    auto reading = std::make_shared<Reading>();
    if (method == "GET" && body.isEmpty() && !resent) keepGoing(reply, reading);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, reading, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) {
            reading->tooLarge = true;
            reply->abort();
        } else if (length.isValid() && length.toLongLong() > reading->body.capacity()) {
            // Room for the announced answer at once (it is within the
            // limit), so that a large file is not moved as it grows.
            reading->body.reserve(length.toLongLong());
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, reading, maxBytes] {
        reading->body += readArrived(reply, maxBytes + 1 - reading->body.size());
        if (reading->body.size() > maxBytes) {
            reading->tooLarge = true;
            reply->abort();
        }
    });
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    const auto expire = [reply, reading] {
        reading->timedOut = true;
        reply->abort();
    };
    connect(limit, &QTimer::timeout, reply, expire);
    limit->start(_timeoutMs);
    QTimer *ceiling = nullptr;
    if (limitKind == Limit::Idle) {
        // A slow line moves a large file for longer than the limit; a
        // transfer where nothing moves for that long has failed, and so has
        // one that trickles on past the ceiling.
        const auto moved = [limit, ms = _timeoutMs] { limit->start(ms); };
        connect(reply, &QNetworkReply::downloadProgress, limit, moved);
        ceiling = new QTimer(reply);
        ceiling->setSingleShot(true);
        ceiling->setTimerType(Qt::PreciseTimer);
        connect(ceiling, &QTimer::timeout, reply, expire);
        ceiling->start(_timeoutMs * kTransferCeilingFactor);
    }

    const QPointer<QNetworkReply> alive(reply);
    if (!reply->isFinished()) co_await endedOrGone(reply, &QNetworkReply::finished);
    // The reply went with this object while the call waited: the exchange
    // failed, and nothing of this object may be touched any more.
    if (!alive) throw ApiException(kTransport);
    limit->stop();
    if (ceiling) ceiling->stop();
    reply->deleteLater();
    if (!reading->tooLarge && !reading->timedOut && reply->isOpen())
        reading->body += readArrived(reply, maxBytes + 1 - reading->body.size());
    if (reading->body.size() > maxBytes) reading->tooLarge = true;

    if (reading->timedOut) throw ApiException(kTimedOut);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A front server that stops taking requests on a connection (an HTTP/2
    // GOAWAY) declines the ones it has not read, and Qt reports that it
    // could not send them again; or the read never left (see keepGoing).
    // A read so is sent once more, on a new connection; a change never is.
    if (_client && !status.isValid() && method == "GET" && !resent && generation == _generation &&
        (reply->error() == QNetworkReply::ContentReSendError || reading->unstarted)) {
        // (Over HTTP/1.1: the HTTP/2 connection may still be going away,
        // and Qt would queue it there again.)
        overHttp1(request);
        co_return co_await _send(std::move(request), std::move(method), std::move(body), maxBytes,
                                 std::move(tooLarge), limitKind, std::move(control), true);
    }
    if (!_client || !status.isValid()) throw transportFailure(_client ? reply->error() : QNetworkReply::NoError);
    // Any error Qt reports beyond the answer's own status (a broken or
    // undecodable body, a connection lost, a request it could not send
    // again) makes the exchange a failure: nothing of it is used.
    if (!reading->tooLarge && reply->error() != statusError(status.toInt())) throw ApiException(kTransport);

    RawResponse response{status.toInt(), reply->rawHeader("Content-Type"), std::move(reading->body)};
    co_return _checked({std::move(response), reading->tooLarge}, generation, tooLarge);
}

RawResponse InstitutionApi::_checked(Received received, int generation, const QString &tooLarge) {
    if (generation != _generation) throw ApiException(kSessionEnded);
    if (received.response.status == 401) {
        _clear(kSessionExpired);
        throw ApiException(kSignInAgain, 401);
    }
    if (received.tooLarge) throw ApiException(tooLarge);
    const int status = received.response.status;
    if (status < 200 || status > 299) _json(received.response);  // throws the mapped error
    return std::move(received.response);
}

QCoro::Task<InstitutionApi::Received> InstitutionApi::_upload(QNetworkRequest request, QByteArray method,
                                                              QByteArray body, qsizetype maxBytes,
                                                              QPointer<TransferControl> control) {
    SocketUpload::Request wire{request.url(), std::move(method), {}, std::move(body), request.sslConfiguration()};
    for (const QByteArray &name : request.rawHeaderList()) wire.headers.append({name, request.rawHeader(name)});
    // (A child of the client, so that closing the client ends it.)
    auto *upload = new SocketUpload(std::move(wire), maxBytes, _timeoutMs, _timeoutMs, _client);
    if (control) {
        control->_stop = [upload = QPointer<SocketUpload>(upload)] {
            if (upload) upload->cancel();
        };
        connect(upload, &SocketUpload::progressed, control, [control](qint64 sent, qint64 total) {
            // Sent whole: the server may be recording it already.
            if (sent >= total) control->_stop = nullptr;
            emit control->progressed(sent, total);
        });
    }
    upload->start();

    const QPointer<SocketUpload> alive(upload);
    co_await endedOrGone(upload, &SocketUpload::ended);
    // Gone with this object while the call waited: nothing of it may be touched.
    if (!alive) throw ApiException(kTransport);
    upload->deleteLater();
    if (control) control->_stop = nullptr;
    const SocketUpload::End end = upload->end();
    // As for every exchange (see serverReached): an answer reached the
    // server; no connection, or one closed before any answer, or a time
    // limit that passed before anything left, did not. A user's cancel
    // tells nothing of the connection.
    if (_client && end != SocketUpload::End::Cancelled) {
        if (upload->answered())
            emit serverReached(true);
        else if (end == SocketUpload::End::Unreachable || (end == SocketUpload::End::TimedOut && !upload->left()))
            emit serverReached(false);
    }
    switch (end) {
    case SocketUpload::End::Cancelled: throw ApiException(kUploadCancelled);
    case SocketUpload::End::TimedOut: throw ApiException(kTimedOut);
    case SocketUpload::End::Unreachable:
        // No connection, as for every request: nothing of it went out.
        if (!upload->left()) throw ApiException::unsent(kTransport);
        throw ApiException(kTransport);
    case SocketUpload::End::Answered:
    case SocketUpload::End::TooLarge:
        if (_client) break;
        [[fallthrough]];
    default: throw ApiException(kTransport);
    }
    co_return Received{upload->take(), end == SocketUpload::End::TooLarge};
}

void InstitutionApi::_followConnection(QNetworkReply *reply) {
    // Whether any of the request left: a time limit that passes before that
    // found no connection; one that passes later met a slow server.
    auto sent = std::make_shared<bool>(false);
    const auto leaving = [sent] { *sent = true; };
    connect(reply, &QNetworkReply::requestSent, reply, leaving);
    connect(reply, &QNetworkReply::uploadProgress, reply, [leaving](qint64 bytes, qint64) {
        if (bytes > 0) leaving();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, sent] {
        if (!_client) return;  // disposed: says nothing of the connection
        if (reply->property(kTakenBack).toBool()) return;  // sent again: its second try tells
        bool reached = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (!reached) {
            switch (reply->error()) {
            case QNetworkReply::ConnectionRefusedError:
            case QNetworkReply::HostNotFoundError:
            case QNetworkReply::TimeoutError:
            case QNetworkReply::TemporaryNetworkFailureError:
            case QNetworkReply::NetworkSessionFailedError:
            case QNetworkReply::UnknownNetworkError:  // network unreachable, among other socket errors
            case QNetworkReply::ProxyConnectionRefusedError:
            case QNetworkReply::ProxyNotFoundError:
            case QNetworkReply::ProxyTimeoutError:
            // Closed before any answer: the server went away (a read was
            // tried again on a new connection first; a change never is).
            case QNetworkReply::RemoteHostClosedError:
                break;
            case QNetworkReply::ContentReSendError:
                // A read declined unread is sent again: its second try tells.
                if (reply->operation() == QNetworkAccessManager::GetOperation) return;
                break;
            case QNetworkReply::OperationCanceledError:  // the time limit
                if (!*sent) break;
                return;
            default:  // TLS failures, a broken answer …
                return;
            }
        }
        emit serverReached(reached);
    });
}

void InstitutionApi::setConnection(ConnectionMonitor *monitor) { _connection = monitor; }

ConnectionMonitor *InstitutionApi::connection() const { return _connection; }

bool InstitutionApi::_refusedOffline(const QNetworkRequest &request, const QByteArray &method) const {
    // Reads go out (they tell when the server is back), and so do signing
    // in and out, the way back into a session and out of one.
    if (!_connection || !_connection->offline() || method == "GET" || !_token) return false;
    return !request.url().path().startsWith(_base.resolved(QUrl(u"auth/"_s)).path());
}

Json InstitutionApi::_json(const RawResponse &response) const {
    return readAnswer(response.status, response.body, response.contentType);
}

void InstitutionApi::_clear(std::optional<QString> notice) {
    ++_generation;
    _token.reset();
    _profile.reset();
    _notice = std::move(notice);
    emit sessionChanged();
}

QCoro::Task<> InstitutionApi::signIn(QString email, QString password) {
    // (A call resumes with a failure after this object has gone; then only
    // the failure is reported.)
    const QPointer<InstitutionApi> self(this);
    _notice.reset();
    Json credentials = Json::object();
    credentials["email"] = email.trimmed().toStdString();
    credentials["password"] = password.toStdString();
    const Json login = co_await request(u"POST"_s, u"auth/login"_s, std::move(credentials));
    const auto token = login.find("token");
    // The token travels as a header value: anything but visible ASCII could
    // add lines of the server's choosing to later requests.
    if (token == login.end() || !token->is_string() || !validToken(token->get<std::string>()))
        throw ApiException(kNoSession);
    _token = QString::fromStdString(token->get<std::string>());

    std::exception_ptr failure;
    try {
        const auto user = login.find("user");
        const bool institution = user != login.end() && user->is_object() && user->contains("role") &&
                                 (*user)["role"] == "institution";
        if (!institution) throw ApiException(kInstitutionOnly);
        const Json answer = co_await request(u"GET"_s, u"auth/institution/profile"_s);
        const auto data = answer.find("data");
        if (data == answer.end() || !data->is_object())
            throw std::runtime_error("the institution profile is not an object");
        _profile = std::make_shared<Json>(*data);
        emit sessionChanged();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) std::rethrow_exception(failure);
    // The new session is not usable: revoke it on the server (whatever the
    // outcome), end it here, and report the first failure.
    try {
        co_await request(u"POST"_s, u"auth/logout"_s);
    } catch (...) {
    }
    if (self) _clear();
    std::rethrow_exception(failure);
}

QCoro::Task<> InstitutionApi::signOut() {
    const QPointer<InstitutionApi> self(this);
    bool confirmed = true;
    try {
        co_await request(u"POST"_s, u"auth/logout"_s);
    } catch (...) {
        confirmed = false;
    }
    if (!self) co_return;
    if (confirmed)
        _clear();
    else
        _clear(kNotConfirmed);
}

QCoro::Task<Json> InstitutionApi::uploadPayment(Json fields, QByteArray bytes, QString name,
                                                QPointer<TransferControl> control) {
    if (bytes.isEmpty() || bytes.size() > kMaxReceiptUpload) throw ApiException(kReceiptSize);
    const std::optional<QByteArray> type = receiptType(name);
    if (!type) throw ApiException(receiptTypeRefusal());
    const QByteArray boundary =
        "MolvaroBoundary" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray body = receiptForm(fields, receiptFileName(name), *type, bytes, boundary);

    QNetworkRequest request = _prepare(u"payments"_s);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    const RawResponse response = co_await _send(std::move(request), "POST", body, kMaxJsonAnswer, kUnexpected,
                                                Limit::Idle, std::move(control));
    co_return _json(response);
}

QCoro::Task<QByteArray> InstitutionApi::downloadReceipt(QString name) {
    const std::optional<QString> path = receiptPath(name);
    if (!path) throw ApiException(kReceiptName);
    const RawResponse response =
        co_await _send(_prepare(*path), "GET", {}, kMaxReceiptDownload, kReceiptFile, Limit::Idle);
    if (!receiptAnswer(response.contentType, response.body.size())) throw ApiException(kReceiptFile);
    co_return response.body;
}

#include "institution_api.moc"
