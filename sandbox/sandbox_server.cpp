#include "sandbox_server.h"

#include "sandbox_api.h"
#include "seed.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>
#include <utility>

namespace {

// "/api/institutions/contests", "api/institutions/contests/" and
// "institutions/contests" all name the same endpoint.
QByteArray endpoint(QByteArray path) {
    while (path.startsWith('/')) path.remove(0, 1);
    // Tested once the leading slashes are gone, so "//api/x/" ends as "x"; a bare "/api" has no
    // slash after it and stays "api".
    if (path.startsWith("api/")) path.remove(0, 4);
    while (path.endsWith('/')) path.chop(1);
    return path;
}

// Printable form of a request target for the log (no control characters).
QByteArray printable(QByteArray text) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count as
    // below 0x20 and turn into '?'.
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

}  // namespace

QByteArray requestBodyDigest(const QByteArray &body) {
    static const QByteArray key = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        return bytes;
    }();
    if (body.isEmpty()) return {};
    return QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256).left(16).toHex();
}

QByteArray requestLogLine(const QDateTime &time, const QByteArray &method, const QByteArray &target, int status,
                          qint64 bodyBytes, const QByteArray &bodyDigest) {
    Json line;
    line["time"] = time.toUTC().toString(Qt::ISODateWithMs).toStdString();
    line["method"] = printable(method).toStdString();
    line["path"] = printable(target).toStdString();
    line["status"] = status;
    line["bodyBytes"] = bodyBytes;
    line["bodyDigest"] = printable(bodyDigest).toStdString();
    // A target that is not UTF-8 is written with replacement characters
    // instead of ending the server.
    return QByteArray::fromStdString(line.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n';
}

SandboxServer::SandboxServer(SandboxOptions options, QObject *parent)
    : QObject(parent),
      _options(std::move(options)),
      _random(_options.randomSeed ? *_options.randomSeed : QRandomGenerator::global()->generate64()) {
    // Fixed once here, since both the seed's relative dates and now() count from it.
    _start = (_options.now.isValid() ? _options.now : QDateTime::currentDateTimeUtc()).toUTC();
    _elapsed.start();
}

// Defaulted here because the header only declares SandboxApi, and unique_ptr needs the full type
// to delete it.
SandboxServer::~SandboxServer() = default;

bool SandboxServer::start(quint16 port) {
    if (!_options.logFile.isEmpty()) {
        auto log = std::make_shared<QFile>(_options.logFile);
        if (!log->open(QIODevice::WriteOnly | QIODevice::Append)) {
            _error = QStringLiteral("Cannot open the request log %1 for appending: %2")
                         .arg(_options.logFile, log->errorString());
            return false;
        }
        _log = std::move(log);
    }
    // Takes _start rather than now(), so a seeded "now" is exactly the clock's origin.
    const std::optional<Json> seed = loadSeed(_options.seedFile, _start, &_error);
    if (!seed) return false;
    QSslCertificate certificate;
    QSslKey key;
    if (!HttpsServer::loadPem(_options.certificateFile, _options.keyFile, &certificate, &key)) {
        _error = QStringLiteral("Cannot read the certificate %1 or its key %2.")
                     .arg(_options.certificateFile, _options.keyFile);
        return false;
    }
    // The clock goes in as a callback, so advanceClock() also moves the time of an API that is
    // already built.
    _api = std::make_unique<SandboxApi>(*seed, _options.tokenLifetimeSeconds, [this] { return now(); });
    return _listen(certificate, key, port);
}

bool SandboxServer::_listen(const QSslCertificate &certificate, const QSslKey &key, quint16 port) {
    _server = new HttpsServer(certificate, key, [this](const HttpRequest &request) { return _handle(request); }, this);
    if (!_server->listen(port)) {
        _error = QStringLiteral("Cannot listen on 127.0.0.1:%1: %2").arg(port).arg(_server->errorString());
        return false;
    }
    // Keeps the port really bound: after a start on port 0, resume() can ask for the same one
    // again.
    _port = _server->port();
    return true;
}

void SandboxServer::stop() {
    // The listening socket and every connection close with the server.
    delete std::exchange(_server, nullptr);
}

bool SandboxServer::resume() {
    // True when a listener already exists, false when start() never got as far as building the
    // API.
    if (_server || !_api) return _server != nullptr;
    QSslCertificate certificate;
    QSslKey key;
    // The PEM files are read again, so they must still be in place at this point.
    if (!HttpsServer::loadPem(_options.certificateFile, _options.keyFile, &certificate, &key)) return false;
    return _listen(certificate, key, _port);
}

// While stopped this gives the last bound port, so base() keeps its value between stop() and
// resume().
quint16 SandboxServer::port() const { return _server ? _server->port() : _port; }

QUrl SandboxServer::base() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(port()));
}

const Json &SandboxServer::accounts() const {
    static const Json none = Json::array();
    return _api ? _api->accounts() : none;
}

QDateTime SandboxServer::now() const {
    // With a start at 10:00:00, 5000 ms elapsed and 3600 s advanced, this gives 11:00:05.
    return _start.addMSecs(_elapsed.elapsed()).addSecs(_advancedSeconds);
}

void SandboxServer::advanceClock(qint64 seconds) { _advancedSeconds += seconds; }

bool SandboxServer::_hangs(const QByteArray &path) const {
    QByteArray target = endpoint(_options.hangPath.toUtf8());
    if (target.isEmpty()) return false;
    if (target.endsWith('*')) {
        target.chop(1);
        return endpoint(path).startsWith(target);
    }
    return endpoint(path) == target;
}

HttpResponse SandboxServer::_handle(const HttpRequest &request) {
    HttpResponse response;
    QByteArray note;
    if (_hangs(request.path())) {
        response.hang = true;
        note = " (left unanswered)";
    } else if (_options.failRate > 0 && _random.generateDouble() < _options.failRate) {
        response = HttpResponse::json(500, R"({"success":false,"message":"Simulated server failure."})");
        note = " (simulated failure)";
    } else {
        response = _api->handle(request);
    }
    response.delayMs = _options.latencyMs;
    if (_options.latencyJitterMs > 0) response.delayMs += int(_random.bounded(_options.latencyJitterMs + 1));
    if (_log && !response.hang) {
        // Written when the answer goes out, before its bytes, so whoever has
        // the answer finds its line.
        response.answered = [log = _log, method = request.method, target = request.target,
                             bodyBytes = request.body.size(), digest = requestBodyDigest(request.body),
                             status = response.status] {
            log->write(requestLogLine(QDateTime::currentDateTimeUtc(), method, target, status, bodyBytes, digest));
            log->flush();
        };
    }
    if (_options.logRequests) {
        // The target only: headers (the bearer token) and bodies (passwords) stay out of the log.
        const QByteArray line = QDateTime::currentDateTime().toString(u"HH:mm:ss").toUtf8() + ' ' +
                                printable(request.method) + ' ' + printable(request.target) + " -> " +
                                (response.hang ? QByteArray("no answer") : QByteArray::number(response.status)) +
                                note + '\n';
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
    }
    return response;
}
