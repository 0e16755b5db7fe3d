#pragma once
// In-process HTTPS test server on 127.0.0.1 (random port). Each test scripts
// the answers by method and path and reads back every request it received.
// It can also misbehave: see HttpResponse for raw, late, piecemeal, endless
// and connection-ending answers.

#include "https_server.h"

#include <QList>
#include <QMap>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>

using Json = nlohmann::ordered_json;

// Makes the build's local test certificate trusted, for this process only,
// and the certificates of the faulty kinds that must fail for one reason
// alone (wrong host name, expired). Call once before the first request (test
// servers call it for you).
void trustTestCertificate();

// Certificates a test server can present instead of the trusted one.
enum class ServerCertificate {
    Trusted,       // the build's local certificate for 127.0.0.1
    UnknownIssuer, // for 127.0.0.1, issued by nobody the client trusts
    WrongHost,     // trusted, but for another host name only
    Expired,       // trusted and for 127.0.0.1, but out of date
};

class TestServer : public QObject {
    Q_OBJECT
public:
    explicit TestServer(QObject *parent = nullptr);
    explicit TestServer(ServerCertificate certificate, QObject *parent = nullptr);

    // https://127.0.0.1:<port>/api
    QUrl base() const;
    quint16 port() const;

    // Answers `method` + `path` (without query; "/api/" prefix included) with
    // `response` every time. Later calls for the same route replace earlier ones.
    void on(const QByteArray &method, const QByteArray &path, HttpResponse response);
    void on(const QByteArray &method, const QByteArray &path, int status, const Json &body);
    // A handler computing the answer from the request.
    void on(const QByteArray &method, const QByteArray &path,
            std::function<HttpResponse(const HttpRequest &)> handler);
    // The next request (whatever its route) gets `response`; queued answers
    // are used in order before the routes.
    void next(HttpResponse response);
    void next(int status, const Json &body);
    // Answer for requests that match nothing (404 {"message":"Not found"} by default).
    void fallback(HttpResponse response);

    // Resets the connection of every request for `method` + `path` as soon as
    // its head has arrived, before it was read whole.
    void resetOnHead(const QByteArray &method, const QByteArray &path);

    // Goes away as a stopped server does: the port and every connection
    // close. resume() listens on the same port again, with the same script
    // (and the usual reading pace).
    void stop();
    bool resume();

    // Reads requests slowly: see HttpsServer::setReadPace.
    void readSlowly(qint64 bytes, int everyMs, qint64 stallAfter = -1) {
        _server->setReadPace(bytes, everyMs, stallAfter);
    }
    // How much was read slowly so far, and the server itself (for its
    // readStalled signal).
    qint64 readSlowlySoFar() const { return _server->pacedBytes(); }
    HttpsServer *https() const { return _server; }

    // Every request read whole, in order.
    const QList<HttpRequest> &requests() const { return _requests; }
    const HttpRequest &last() const { return _requests.last(); }
    // Every request that began to arrive (its head), whole or not.
    const QList<HttpRequest> &arrivals() const { return _arrivals; }
    // How many requests for `method` + `path` began to arrive.
    qsizetype arrived(const QByteArray &method, const QByteArray &path) const;
    void clearRequests() {
        _requests.clear();
        _arrivals.clear();
    }

private:
    HttpResponse _handle(const HttpRequest &request);
    bool _listen(quint16 port);

    QSslCertificate _certificate;
    QSslKey _key;
    quint16 _port = 0;
    HttpsServer *_server = nullptr;
    QList<HttpRequest> _requests;
    QList<HttpRequest> _arrivals;
    QList<QByteArray> _resetRoutes;
    QList<HttpResponse> _queue;
    QMap<QByteArray, std::function<HttpResponse(const HttpRequest &)>> _routes;
    HttpResponse _fallback;
};

// Shorthand for a JSON answer body.
HttpResponse jsonResponse(int status, const Json &body);

#include "await.h"

// A signed-in client: answers the login and profile requests, signs in and
// forgets those two requests.
void signInFor(TestServer &server, InstitutionApi &api, const Json &profile = {{"institution_id", 7},
                                                                               {"institution_name", "Riverside Academy"}});
