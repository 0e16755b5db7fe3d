// molvaro_sandbox: the stand-in platform API server for local runs.

#include "sandbox_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

// Flushes after each line because stdout is block-buffered when it goes to a pipe or a file;
// without the flush a script waiting for the start message would not see it while the event loop
// runs. The line break is added here, so callers pass the bare text.
void print(const QString &text) {
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Writes the message to stderr and returns the exit code 1, so main can report and leave in one
// statement: return fail(...).
int fail(const QString &text) {
    std::fputs(qPrintable(text + u'\n'), stderr);
    return 1;
}

// Creates a self-signed certificate for 127.0.0.1 and localhost when the
// default one of the build tree is missing.
bool createCertificate(const QString &certificate, const QString &key, QString *error) {
    // openssl does not create missing folders for its output files, so the certificate's folder is
    // made first. The key's folder is expected to be the same one or to exist already.
    QDir().mkpath(QFileInfo(certificate).absolutePath());
    QProcess openssl;
    // The arguments go to openssl as a list without a shell, so paths with spaces need no quoting.
    // -nodes leaves the key unencrypted, so no passphrase is asked for. The subjectAltName entry
    // matters because TLS clients match the host against it rather than against the CN.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                   QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Molvaro local sandbox"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // waitForFinished also returns false when openssl could not be started or runs longer than 60
    // seconds. The exit code only means something after a normal exit, so that is tested before
    // it.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("Could not create a certificate with openssl: %1")
                     .arg(QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

}  // namespace

// Every check that fails returns 1 before the event loop starts. The order matters: options are
// validated first, then the default certificate is put in place, and only then is the server built
// from the finished options.
int main(int argc, char *argv[]) {
    // Started before the application object so that the printed start time covers the whole setup,
    // including a certificate that had to be created.
    QElapsedTimer startup;
    startup.start();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("molvaro_sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in of the Molvaro platform API on https://127.0.0.1, with demo data in memory."));
    parser.addHelpOption();
    // Defaults are given as text because value() returns them when the option is absent, so they
    // pass through the same conversion and range check as typed values.
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Port to listen on (default 8443)."), QStringLiteral("port"),
                                  QStringLiteral("8443"));
    // The MOLVARO_SANDBOX_ macros must expand to string literals, since QStringLiteral accepts
    // nothing else.
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("JSON file with the demo data."),
                                  QStringLiteral("file"), QStringLiteral(MOLVARO_SANDBOX_SEED));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"),
                                      QStringLiteral("Seconds a sign-in stays valid (default 28800)."),
                                      QStringLiteral("seconds"), QStringLiteral("28800"));
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     QStringLiteral("Milliseconds added before every answer (default 0)."),
                                     QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption jitter(QStringLiteral("latency-jitter"),
                                    QStringLiteral("Up to this many milliseconds more, drawn anew for every answer "
                                                   "(default 0)."),
                                    QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption failRate(QStringLiteral("fail-rate"),
                                      QStringLiteral("Share of requests answered with status 500, 0 to 1 (default 0)."),
                                      QStringLiteral("share"), QStringLiteral("0"));
    const QCommandLineOption hang(QStringLiteral("hang"),
                                  QStringLiteral("Never answer requests to this path, e.g. institutions/contests "
                                                 "(a trailing * matches every path below)."),
                                  QStringLiteral("path"));
    // Has no default value; isSet() below tells an absent seed from a seed of 0.
    const QCommandLineOption randomSeed(QStringLiteral("random-seed"),
                                        QStringLiteral("Number that seeds the simulated failures and the latency "
                                                       "jitter, so a run can be repeated (default: random)."),
                                        QStringLiteral("number"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Append one JSON line per answered request to this file: UTC time, "
                                                "method, path with query, status and the request body's size "
                                                "(no headers or bodies)."),
                                 QStringLiteral("file"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("PEM certificate to serve."),
                                  QStringLiteral("file"), QStringLiteral(MOLVARO_SANDBOX_CERT));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key of the certificate."),
                                 QStringLiteral("file"), QStringLiteral(MOLVARO_SANDBOX_KEY));
    parser.addOptions({port, seed, lifetime, latency, jitter, failRate, randomSeed, hang, log, cert, key});
    // process() ends the program itself on --help or an unknown option, so the code below only
    // runs with a command line that could be parsed.
    parser.process(app);

    bool ok = false;
    // toUInt clears ok for text and negative numbers, and the range check catches the rest. The
    // upper limit also protects the later cast to quint16, where 65536 would turn into 0.
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber < 1 || portNumber > 65535) return fail(QStringLiteral("--port must be 1 to 65535."));
    SandboxOptions options;
    options.seedFile = parser.value(seed);
    options.certificateFile = parser.value(cert);
    options.keyFile = parser.value(key);
    // The same ok flag is overwritten by each conversion, so every check has to come directly
    // after its own conversion.
    options.tokenLifetimeSeconds = parser.value(lifetime).toInt(&ok);
    if (!ok || options.tokenLifetimeSeconds < 1) return fail(QStringLiteral("--token-lifetime must be a positive number of seconds."));
    options.latencyMs = parser.value(latency).toInt(&ok);
    if (!ok || options.latencyMs < 0) return fail(QStringLiteral("--latency must be 0 or more milliseconds."));
    options.latencyJitterMs = parser.value(jitter).toInt(&ok);
    if (!ok || options.latencyJitterMs < 0) return fail(QStringLiteral("--latency-jitter must be 0 or more milliseconds."));
    // Assigned only when the option was given; otherwise the field keeps the default that
    // SandboxOptions sets.
    if (parser.isSet(randomSeed)) {
        options.randomSeed = parser.value(randomSeed).toULongLong(&ok);
        if (!ok) return fail(QStringLiteral("--random-seed must be a whole number of 0 or more."));
    }
    // Both ends are allowed: 0 and 1 pass, 1.01 is refused.
    options.failRate = parser.value(failRate).toDouble(&ok);
    if (!ok || options.failRate < 0 || options.failRate > 1) return fail(QStringLiteral("--fail-rate must be between 0 and 1."));
    options.hangPath = parser.value(hang);
    options.logRequests = true;
    options.logFile = parser.value(log);
    // An empty name, as in --log=, would otherwise look just like no log at all, because an empty
    // logFile means that further down.
    if (parser.isSet(log) && options.logFile.isEmpty()) return fail(QStringLiteral("--log needs a file name."));

    // The build tree's certificate is made when the build is configured; make
    // it here too if it has been removed since.
    const bool defaultCertificate = !parser.isSet(cert) && !parser.isSet(key);
    // Files named with --cert or --key are left alone, even if only one of the two was given. If
    // either default file is missing both are made again, since a key only works with the
    // certificate created from it.
    if (defaultCertificate && (!QFileInfo::exists(options.certificateFile) || !QFileInfo::exists(options.keyFile))) {
        QString error;
        if (!createCertificate(options.certificateFile, options.keyFile, &error)) return fail(error);
    }

    SandboxServer server(options);
    // Nothing goes to stdout before the server has started, so the first line printed there means
    // that it is listening.
    if (!server.start(quint16(portNumber))) return fail(server.errorString());

    print(QStringLiteral("Molvaro sandbox API on %1/ (started in %2 ms)").arg(server.base().toString()).arg(startup.elapsed()));
    // Paths are shown in absolute form because the options may be relative to the working
    // directory.
    print(QStringLiteral("Certificate: %1").arg(QFileInfo(options.certificateFile).absoluteFilePath()));
    print(QStringLiteral("Seed data:   %1").arg(QFileInfo(options.seedFile).absoluteFilePath()));
    if (!options.logFile.isEmpty())
        print(QStringLiteral("Request log: %1").arg(QFileInfo(options.logFile).absoluteFilePath()));
    print(QStringLiteral("Demo accounts:"));
    for (const Json &account : server.accounts()) {
        const QString role = QString::fromStdString(account.value("role", ""));
        // The texts are passed to one arg() call, which fills all places in a single pass; a
        // password containing %3 is therefore printed as it is.
        print(QStringLiteral("  %1  password %2  (%3)")
                  .arg(QString::fromStdString(account.value("email", "")),
                       QString::fromStdString(account.value("password", "")),
                       role == u"institution" ? QStringLiteral("institution administrator")
                                              : role + QStringLiteral(" account, refused by the institution app")));
    }
    // The calls are chained because numbers and text are mixed. The free text of the path comes
    // last, so a % sequence in it is not filled by a later call.
    print(QStringLiteral("Sign-ins last %1 s; latency %2 ms (+ up to %3 ms); failure share %4; unanswered path: %5")
              .arg(options.tokenLifetimeSeconds)
              .arg(options.latencyMs)
              .arg(options.latencyJitterMs)
              .arg(options.failRate)
              .arg(options.hangPath.isEmpty() ? QStringLiteral("none") : options.hangPath));
    print(QStringLiteral("Press Ctrl+C to stop."));
    // Blocks while the event loop runs; the server is a local of main and so outlives the loop.
    return app.exec();
}
