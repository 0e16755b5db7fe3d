// The program's InstitutionApi and account repository against the sandbox
// platform behind a real HTTPS front server (Debian's nginx, started by the
// test with its own configuration in a temporary folder): HTTP/2 chosen by
// ALPN (reads use it; changes go over HTTP/1.1), JSON compressed with gzip,
// idle connections closed after two seconds and every connection closed
// after three requests. Each change must reach the platform exactly once
// (read from the sandbox's request log) and succeed, also after the front
// server closed the connection it would have used.
#include "data/account_repository.h"
#include "demo_account.h"
#include "demo_sandbox.h"
#include "data/institution_api.h"
#include "sandbox_server.h"
#include "await.h"
#include "request_log.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeepAliveMs = 2000;

Json paymentBody() {
    return {{"plan_id", 2}, {"paymentMethod", "mpesa"}, {"billingCycle", "yearly"}, {"transactionReference", ""},
            {"phoneNumber", "+254700000001"}, {"notes", ""}};
}

Json ticketBody(int n) {
    return {{"subject", QStringLiteral("Front server %1").arg(n).toStdString()},
            {"category", "feature_request"},
            {"priority", "low"},
            {"message", "Sent through the front server."}};
}

// A port nobody listens on now (the front server takes it right after).
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// Debian's nginx in front of `backend`, from a configuration in `folder`,
// in the foreground as a single process, so that the test owns it.
class FrontServer {
public:
    FrontServer(const QString &folder, quint16 backend) : _folder(folder), _backend(backend) {}
    ~FrontServer() { stop(); }

    bool start() {
        const QString program = nginxProgram();
        if (program.isEmpty()) {
            _error = QStringLiteral("nginx is missing (Debian package nginx; tools/setup.sh installs it)");
            return false;
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            _port = freePort();
            if (!_port || !_writeConfiguration()) continue;
            _process.setProgram(program);
            _process.setArguments({QStringLiteral("-p"), _folder, QStringLiteral("-c"), _folder + u"/nginx.conf"_s,
                                   QStringLiteral("-e"), _folder + u"/error.log"_s});
            _process.setProcessChannelMode(QProcess::MergedChannels);
            _process.start();
            if (!_process.waitForStarted(5000)) continue;
            // Ready once it accepts connections.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 5000 && _process.state() == QProcess::Running) {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, _port);
                if (socket.waitForConnected(200)) return true;
                QTest::qWait(50);
            }
            stop();
        }
        _error = QStringLiteral("nginx did not start: ") + QString::fromLocal8Bit(_process.readAll()) +
                 _readFile(u"error.log"_s);
        return false;
    }
    void stop() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(2000);
        }
    }
    QUrl base() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/api").arg(_port)); }
    QString errorString() const { return _error; }
    // The front server's own log: "protocol status gzip-ratio method target" per request.
    QStringList accessLog() const {
        return _readFile(u"access.log"_s).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    static QString nginxProgram() {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
        if (!found.isEmpty()) return found;
        return QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    }
    QString _readFile(const QString &name) const {
        QFile file(_folder + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool _writeConfiguration() {
        const QString folder = _folder;
        const QString text = QStringLiteral(R"(
daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log warn;
events { worker_connections 64; }
http {
    log_format front '$server_protocol $status $gzip_ratio $request_method $request_uri';
    access_log %1/access.log front;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    client_max_body_size 8m;
    keepalive_timeout %4ms;
    keepalive_requests 3;
    gzip on;
    gzip_types application/json;
    gzip_min_length 64;
    gzip_proxied any;
    server {
        listen 127.0.0.1:%2 ssl http2;
        server_name localhost;
        ssl_certificate %5;
        ssl_certificate_key %6;
        location / {
            proxy_pass https://127.0.0.1:%3;
            proxy_http_version 1.1;
            proxy_set_header Host $host;
            proxy_set_header Accept-Encoding "";
            proxy_buffering on;
        }
    }
}
)")
                                 .arg(folder)
                                 .arg(_port)
                                 .arg(_backend)
                                 .arg(kKeepAliveMs)
                                 .arg(QStringLiteral(MOLVARO_TEST_CERT), QStringLiteral(MOLVARO_TEST_KEY));
        QFile file(folder + u"/nginx.conf"_s);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) > 0;
    }

    QString _folder;
    quint16 _backend;
    quint16 _port = 0;
    QProcess _process;
    QString _error;
};

// Runs a test's body; a call that fails ends it as a test failure that
// names the call's message (instead of an exception the test library ends on).
void guarded(const std::function<void()> &body) {
    try {
        body();
    } catch (const ApiException &error) {
        QTest::qFail(qPrintable(QStringLiteral("a call failed: ") + error.message()), __FILE__, __LINE__);
    } catch (const std::exception &error) {
        QTest::qFail(error.what(), __FILE__, __LINE__);
    }
}

}  // namespace

class TestFrontServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { trustTestCertificate(); }
    void init();
    void cleanup();

    void signInAndLoadOverHttp2WithGzip();
    void paymentWithReceiptUploadAndDownload();
    void changeAfterTheIdleConnectionClosed();
    void tenChangesAcrossTheConnectionLimit();
    void parallelReadsOnAnAlmostUsedConnection();

private:
    // The requests that reached the platform, as "METHOD path status".
    QStringList reached() const { return requestLogLines(_folder->path() + u"/requests.log"_s); }
    int reachedCount(const QString &method, const QString &pathStart) const {
        int count = 0;
        for (const QString &line : reached())
            if (line.startsWith(method + u' ' + pathStart)) ++count;
        return count;
    }

    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<SandboxServer> _sandbox;
    std::unique_ptr<FrontServer> _front;
    std::unique_ptr<InstitutionApi> _api;
};

void TestFrontServer::init() {
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());
    _sandbox = std::make_unique<SandboxServer>(
        sandboxOptions([this](SandboxOptions &options) { options.logFile = _folder->path() + u"/requests.log"_s; }));
    QVERIFY2(_sandbox->start(0), qPrintable(_sandbox->errorString()));
    _front = std::make_unique<FrontServer>(_folder->path(), _sandbox->port());
    QVERIFY2(_front->start(), qPrintable(_front->errorString()));
    _api = std::make_unique<InstitutionApi>(apiBase(_front->base().toString()));
}

void TestFrontServer::cleanup() {
    _api.reset();
    _front.reset();
    _sandbox.reset();
    _folder.reset();
}

void TestFrontServer::signInAndLoadOverHttp2WithGzip() {
    guarded([this] {
        await(_api->signIn(kDemoAdmin, kDemoPassword));
        QVERIFY(_api->isAuthenticated());
        const Json requests = await(_api->request(u"GET"_s, u"institutions/requests?page=1&limit=20&status=pending"_s));
        QVERIFY(requests.contains("data"));
        QVERIFY(!requests["data"].empty());
        QCOMPARE(reachedCount(u"POST"_s, u"/api/auth/login"_s), 1);
        QCOMPARE(reachedCount(u"GET"_s, u"/api/institutions/requests"_s), 1);
        // Reads went over HTTP/2 and changes over HTTP/1.1; the front server
        // compressed the JSON it passed on.
        const QStringList log = _front->accessLog();
        QVERIFY2(!log.isEmpty(), "the front server logged nothing");
        bool compressed = false;
        for (const QString &line : log) {
            const bool read = line.section(u' ', 3, 3) == u"GET";
            QVERIFY2(line.startsWith(read ? u"HTTP/2.0 "_s : u"HTTP/1.1 "_s), qPrintable(line));
            if (line.contains(u"/institutions/requests") && line.section(u' ', 2, 2) != u"-") compressed = true;
        }
        QVERIFY2(compressed, qPrintable(log.join(u'\n')));
    });
}

void TestFrontServer::paymentWithReceiptUploadAndDownload() {
    guarded([this] {
        await(_api->signIn(kDemoAdmin, kDemoPassword));
        AccountRepository account(_api.get());
        const QByteArray image = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300000, '\x07');
        const Json payment = await(account.submit(paymentBody(), u"receipt.png"_s, image));
        const QString path =
            QString::fromStdString(payment["provider_response"]["receipt_path"].get<std::string>());
        QCOMPARE(await(_api->downloadReceipt(path.section(u'/', -1))), image);
        QCOMPARE(reachedCount(u"POST"_s, u"/api/payments"_s), 1);
    });
}

void TestFrontServer::changeAfterTheIdleConnectionClosed() {
    guarded([this] {
        await(_api->signIn(kDemoAdmin, kDemoPassword));
        AccountRepository account(_api.get());
        await(account.tickets(1));
        // Longer than the front server keeps an idle connection.
        QTest::qWait(kKeepAliveMs + 700);
        const Json ticket = await(account.createTicket(ticketBody(1)));
        QVERIFY(ticket.contains("id"));
        QCOMPARE(reachedCount(u"POST"_s, u"/api/support/tickets"_s), 1);
        // And a read after the next idle spell.
        QTest::qWait(kKeepAliveMs + 700);
        QVERIFY(await(account.tickets(1)).contains("data"));
    });
}

void TestFrontServer::tenChangesAcrossTheConnectionLimit() {
    guarded([this] {
        await(_api->signIn(kDemoAdmin, kDemoPassword));
        AccountRepository account(_api.get());
        // Three requests per connection: the ten changes and the reads between
        // them go over several connections, some closed right after an answer.
        for (int n = 1; n <= 10; ++n) {
            const Json ticket = await(account.createTicket(ticketBody(n)));
            QVERIFY2(ticket.contains("id"), qPrintable(QStringLiteral("change %1").arg(n)));
            if (n % 3 == 0) await(account.tickets(1));
        }
        QCOMPARE(reachedCount(u"POST"_s, u"/api/support/tickets"_s), 10);
    });
}

void TestFrontServer::parallelReadsOnAnAlmostUsedConnection() {
    guarded([this] {
        await(_api->signIn(kDemoAdmin, kDemoPassword));
        AccountRepository account(_api.get());
        await(account.tickets(1));  // the connection has one request left
        // Several reads at once, as a section that loads its parts together:
        // the front server takes one more and refuses the rest on that
        // connection; each must still be answered.
        std::vector<QCoro::Task<Json>> reads;
        for (int n = 0; n < 5; ++n) reads.push_back(account.tickets(1));
        for (auto &read : reads) QVERIFY(await(std::move(read)).contains("data"));
    });
}

QTEST_MAIN(TestFrontServer)
#include "tst_front_server.moc"
