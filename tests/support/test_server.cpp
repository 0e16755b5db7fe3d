#include "test_server.h"

#include <QFile>
#include <QSslConfiguration>
#include <QtTest>

#include <algorithm>

// The default configuration applies only to connections made after it is set, so this has to run
// before the client connects. The static flag keeps repeated calls from adding the same
// certificates again.
void trustTestCertificate() {
    static bool done = false;
    if (done) return;
    QFile file(QStringLiteral(MOLVARO_TEST_CERT));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the test certificate");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    // The unknown-issuer certificate is left out on purpose: adding it here would make that
    // server's handshake succeed.
    for (const char *name : {"wrong-host.pem", "expired.pem"}) {
        QFile fault(QStringLiteral(MOLVARO_FAULT_CERTS "/") + QLatin1String(name));
        if (!fault.open(QIODevice::ReadOnly)) qFatal("cannot read the certificate %s", name);
        config.addCaCertificates(QSslCertificate::fromData(fault.readAll(), QSsl::Pem));
    }
    QSslConfiguration::setDefaultConfiguration(config);
    done = true;
}

HttpResponse jsonResponse(int status, const Json &body) {
    return HttpResponse::json(status, QByteArray::fromStdString(body.dump()));
}

TestServer::TestServer(QObject *parent) : TestServer(ServerCertificate::Trusted, parent) {}

TestServer::TestServer(ServerCertificate kind, QObject *parent) : QObject(parent) {
    trustTestCertificate();
    QString certFile = QStringLiteral(MOLVARO_TEST_CERT);
    QString keyFile = QStringLiteral(MOLVARO_TEST_KEY);
    const char *fault = nullptr;
    switch (kind) {
    case ServerCertificate::Trusted: break;
    case ServerCertificate::UnknownIssuer: fault = "unknown-issuer"; break;
    case ServerCertificate::WrongHost: fault = "wrong-host"; break;
    case ServerCertificate::Expired: fault = "expired"; break;
    }
    if (fault) {
        certFile = QStringLiteral(MOLVARO_FAULT_CERTS "/%1.pem").arg(QLatin1String(fault));
        keyFile = QStringLiteral(MOLVARO_FAULT_CERTS "/%1.key").arg(QLatin1String(fault));
    }
    if (!HttpsServer::loadPem(certFile, keyFile, &_certificate, &_key)) qFatal("cannot load the test certificate");
    _fallback = jsonResponse(404, {{"message", "Not found"}});
    if (!_listen(0)) qFatal("test server cannot listen");
}

bool TestServer::_listen(quint16 port) {
    _server = new HttpsServer(_certificate, _key,
                              [this](const HttpRequest &request) { return _handle(request); }, this);
    _server->setHeadHandler([this](const HttpRequest &head) {
        _arrivals.append(head);
        return !_resetRoutes.contains(head.method + ' ' + head.path());
    });
    if (!_server->listen(port)) return false;
    _port = _server->port();
    return true;
}

void TestServer::stop() { delete std::exchange(_server, nullptr); }

bool TestServer::resume() { return _server || _listen(_port); }

void TestServer::resetOnHead(const QByteArray &method, const QByteArray &path) {
    _resetRoutes.append(method + ' ' + path);
}

qsizetype TestServer::arrived(const QByteArray &method, const QByteArray &path) const {
    return std::count_if(_arrivals.cbegin(), _arrivals.cend(), [&](const HttpRequest &head) {
        return head.method == method && head.path() == path;
    });
}

QUrl TestServer::base() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(port()));
}

quint16 TestServer::port() const { return _port; }

void TestServer::on(const QByteArray &method, const QByteArray &path, HttpResponse response) {
    _routes[method + ' ' + path] = [response](const HttpRequest &) { return response; };
}

void TestServer::on(const QByteArray &method, const QByteArray &path, int status, const Json &body) {
    on(method, path, jsonResponse(status, body));
}

void TestServer::on(const QByteArray &method, const QByteArray &path,
                    std::function<HttpResponse(const HttpRequest &)> handler) {
    _routes[method + ' ' + path] = std::move(handler);
}

void TestServer::next(HttpResponse response) { _queue.append(std::move(response)); }

void TestServer::next(int status, const Json &body) { next(jsonResponse(status, body)); }

void TestServer::fallback(HttpResponse response) { _fallback = std::move(response); }

// Stores the request first, so a handler can already find it with `last()`. A queued answer wins
// over a matching route: after one `next` and an `on` for GET /api/x, the first GET /api/x takes
// the queued answer and the second the route's.
HttpResponse TestServer::_handle(const HttpRequest &request) {
    _requests.append(request);
    if (!_queue.isEmpty()) return _queue.takeFirst();
    const auto route = _routes.constFind(request.method + ' ' + request.path());
    if (route != _routes.constEnd()) return (*route)(request);
    return _fallback;
}

void signInFor(TestServer &server, InstitutionApi &api, const Json &profile) {
    // Answers are queued in the order sign-in asks for them, login before profile.
    server.next(200, {{"token", "tok-123"}, {"user", {{"role", "institution"}}}});
    server.next(200, {{"data", profile}});
    await(api.signIn(QStringLiteral("admin@example.org"), QStringLiteral("secret")));
    if (!api.isAuthenticated()) qFatal("sign-in in the test fixture failed");
    // Empties the request lists only; queued answers and routes stay.
    server.clearRequests();
}
