#pragma once
// The sandbox platform server: a stand-in of the platform's HTTPS JSON API on
// 127.0.0.1 with in-memory state, for local runs of the program and for
// end-to-end tests (which start it in-process on a free port).

#include "https_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;

class QFile;
class SandboxApi;

struct SandboxOptions {
    QString seedFile;                      // JSON seed with the starting data
    QString certificateFile;               // PEM certificate and key served over TLS
    QString keyFile;
    int tokenLifetimeSeconds = 8 * 60 * 60;  // how long a sign-in stays valid
    int latencyMs = 0;                     // added before every answer
    int latencyJitterMs = 0;               // plus a random 0..this many milliseconds per answer
    double failRate = 0.0;                 // share (0..1) of requests answered with a 500
    QString hangPath;                      // requests to this path are never answered
                                           // ("institutions/contests"; a trailing * matches a prefix)
    QDateTime now;                         // start of the sandbox's clock; the current time when invalid
    std::optional<quint64> randomSeed;     // seeds the simulated failures and the latency jitter,
                                           // so a run can be repeated; a random seed when unset
    bool logRequests = false;              // print one line per request on standard output
    QString logFile;                       // when set, every answer is appended here as one JSON
                                           // line (see requestLogLine)
};

// One line of the request log, written when the answer goes out: a JSON
// object {"time","method","path","status","bodyBytes","bodyDigest"} with the
// UTC time in ISO form with milliseconds, the target (path with its query),
// the size of the request's body and its digest (requestBodyDigest), then a
// line feed. It takes no headers or bodies, so no token or password reaches
// the log.
QByteArray requestLogLine(const QDateTime &time, const QByteArray &method, const QByteArray &target, int status,
                          qint64 bodyBytes, const QByteArray &bodyDigest);

// Tells within one run of the sandbox whether two request bodies were the
// same (32 hex digits; empty for an empty body), and nothing else: it is
// keyed with a random key made at start and never written, so the digest of
// a sign-in cannot be checked against guessed passwords.
QByteArray requestBodyDigest(const QByteArray &body);

class SandboxServer : public QObject {
    Q_OBJECT
public:
    explicit SandboxServer(SandboxOptions options, QObject *parent = nullptr);
    ~SandboxServer() override;

    // Opens the request log, loads the seed and the certificate and listens
    // on 127.0.0.1 (port 0 picks a free one). Returns false with
    // errorString() set on failure.
    bool start(quint16 port = 0);
    // Goes away as a stopped server does: the port is closed and open
    // connections are reset. The platform's state (sessions, records) stays
    // for resume(), which listens on the same port again.
    void stop();
    bool resume();
    quint16 port() const;
    QUrl base() const;                     // https://127.0.0.1:<port>/api
    QString errorString() const { return _error; }

    // The seed's demo accounts (email, password, role, name); empty before start().
    const Json &accounts() const;

    // The sandbox's clock: it starts at options.now and runs with real time;
    // advanceClock moves it forward, for example past the token lifetime.
    QDateTime now() const;
    void advanceClock(qint64 seconds);

private:
    bool _listen(const QSslCertificate &certificate, const QSslKey &key, quint16 port);
    HttpResponse _handle(const HttpRequest &request);
    bool _hangs(const QByteArray &path) const;

    SandboxOptions _options;
    std::unique_ptr<SandboxApi> _api;
    HttpsServer *_server = nullptr;
    quint16 _port = 0;
    std::shared_ptr<QFile> _log;           // open for appending when options.logFile is set
    QString _error;
    QDateTime _start;
    QElapsedTimer _elapsed;
    qint64 _advancedSeconds = 0;
    QRandomGenerator _random;              // failures and jitter, from options.randomSeed
};
