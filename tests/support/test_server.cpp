#include "test_server.h"

#include <QFile>
#include <QSslConfiguration>
#include <QtTest>

void trustTestCertificate() {
    static bool done = false;
    if (done) return;
    QFile file(QStringLiteral(MOLVARO_TEST_CERT));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the test certificate");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(config);
    done = true;
}

HttpResponse jsonResponse(int status, const Json &body) {
    return HttpResponse::json(status, QByteArray::fromStdString(body.dump()));
}

TestServer::TestServer(QObject *parent) : QObject(parent) {
    trustTestCertificate();
    QSslCertificate certificate;
    QSslKey key;
    if (!HttpsServer::loadPem(QStringLiteral(MOLVARO_TEST_CERT), QStringLiteral(MOLVARO_TEST_KEY),
                              &certificate, &key))
        qFatal("cannot load the test certificate");
    _fallback = jsonResponse(404, {{"message", "Not found"}});
    _server = new HttpsServer(certificate, key,
                              [this](const HttpRequest &request) { return _handle(request); }, this);
    if (!_server->listen(0)) qFatal("test server cannot listen");
}

QUrl TestServer::base() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(port()));
}

quint16 TestServer::port() const { return _server->port(); }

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

HttpResponse TestServer::_handle(const HttpRequest &request) {
    _requests.append(request);
    if (!_queue.isEmpty()) return _queue.takeFirst();
    const auto route = _routes.constFind(request.method + ' ' + request.path());
    if (route != _routes.constEnd()) return (*route)(request);
    return _fallback;
}

void signInFor(TestServer &server, InstitutionApi &api, const Json &profile) {
    server.next(200, {{"token", "tok-123"}, {"user", {{"role", "institution"}}}});
    server.next(200, {{"data", profile}});
    await(api.signIn(QStringLiteral("admin@example.org"), QStringLiteral("secret")));
    if (!api.isAuthenticated()) qFatal("sign-in in the test fixture failed");
    server.clearRequests();
}
