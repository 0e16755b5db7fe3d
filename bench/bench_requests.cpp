// A warm request round trip against a running sandbox: the program's
// InstitutionApi::request against a plain QNetworkAccessManager GET of the
// same address with the same headers (the floor this toolkit allows). Both
// keep their one connection open; rounds of each alternate.
//
// Usage: bench_requests BASE CERTIFICATE [ROUNDS] [CALLS]
//   BASE         the sandbox's API address, e.g. https://127.0.0.1:8443/api
//   CERTIFICATE  the sandbox's certificate (PEM), trusted in this process only
// Prints one line per round: "round api_us=… plain_us=… api_cpu_us=…
// plain_cpu_us=…": microseconds per call, the mean over CALLS calls, elapsed
// and of processor time (all of this process's threads; less affected by
// other load on the machine). Then "parse_us=…": the part of a program call
// that reads the answer as JSON (readAnswer), which a plain GET does not do.

#include "await.h"
#include "data/answers.h"
#include "data/institution_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <QCoro/QCoroNetworkReply>

#include <cstdio>
#include <ctime>

namespace {

// Processor time used by this process so far, in microseconds.
double processorUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

const QString kPath = QStringLiteral("auth/institution/profile");

// One plain GET; the body is read whole.
QCoro::Task<QByteArray> plainGet(QNetworkAccessManager &client, const QNetworkRequest &request) {
    QNetworkReply *reply = client.get(request);
    co_await qCoro(reply).waitForFinished();
    QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) qFatal("plain GET failed: %s", qPrintable(reply->errorString()));
    reply->deleteLater();
    co_return body;
}

QCoro::Task<> apiGet(InstitutionApi &api) {
    try {
        co_await api.request(QStringLiteral("GET"), kPath);
    } catch (const ApiException &error) {
        qFatal("request failed: %s", qPrintable(error.message()));
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_requests BASE CERTIFICATE [ROUNDS] [CALLS]\n");
        return 2;
    }
    const int rounds = arguments.value(3, QStringLiteral("11")).toInt();
    const int calls = arguments.value(4, QStringLiteral("500")).toInt();

    QFile certificate(arguments[2]);
    if (!certificate.open(QIODevice::ReadOnly)) qFatal("cannot read the sandbox certificate");
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromData(certificate.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(ssl);

    InstitutionApi api(apiBase(arguments[1]));
    await(api.signIn(QStringLiteral("admin@mwangaza.example"), QStringLiteral("mwangaza-demo")));

    QNetworkAccessManager plain;
    QNetworkRequest request(api.base().resolved(QUrl(kPath)));
    // The headers the program's every request carries (Content-Type also
    // on a GET), so that both send the same request.
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + api.token()->toLatin1());

    // Both run inside the application's event loop, one call after the
    // other, as the program's own calls do.
    const auto measure = [&]() -> QCoro::Task<> {
        // Warm both: connections open, TLS sessions and code paths used once.
        for (int i = 0; i < 50; ++i) {
            co_await apiGet(api);
            co_await plainGet(plain, request);
        }
        // Microseconds per call over `calls` calls of `call`: elapsed and of processor time.
        struct Cost {
            double us = 0, cpuUs = 0;
        };
        const auto timed = [calls](auto call) -> QCoro::Task<Cost> {
            QElapsedTimer timer;
            const double cpu = processorUs();
            timer.start();
            for (int i = 0; i < calls; ++i) co_await call();
            co_return Cost{timer.nsecsElapsed() / 1e3 / calls, (processorUs() - cpu) / calls};
        };
        const auto viaApi = [&] { return apiGet(api); };
        const auto viaPlain = [&]() -> QCoro::Task<> { co_await plainGet(plain, request); };
        for (int round = 0; round < rounds; ++round) {
            // Which goes first alternates, so neither always runs on a warmer machine.
            Cost apiCost, plainCost;
            if (round % 2) {
                plainCost = co_await timed(viaPlain);
                apiCost = co_await timed(viaApi);
            } else {
                apiCost = co_await timed(viaApi);
                plainCost = co_await timed(viaPlain);
            }
            std::printf("round api_us=%.1f plain_us=%.1f api_cpu_us=%.1f plain_cpu_us=%.1f\n", apiCost.us,
                        plainCost.us, apiCost.cpuUs, plainCost.cpuUs);
            std::fflush(stdout);
        }
        const QByteArray body = co_await plainGet(plain, request);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 2000; ++i) readAnswer(200, body, "application/json");
        std::printf("parse_us=%.1f\n", timer.nsecsElapsed() / 1e3 / 2000);
        QCoreApplication::quit();
    };
    auto task = measure();
    application.exec();
    return 0;
}
