// The receipt upload on the Windows platform itself, against the local
// sandbox (the windows-sandbox build's address and certificate), cross-built
// and run under wine by the Windows job (tools/windows/check.sh): the upload
// goes over a connection of its own, whose TLS on Windows is Schannel and
// whose socket options are the system's. Signs in as the demo administrator,
// uploads a receipt following its progress, fetches it back, and stops a
// second upload half way. Prints a PASS or FAIL line per check, and the
// sent body's size ("body bytes: N") for the job to compare with the
// sandbox's request log; exits with the number of failures.

#include "check_lines.h"
#include "data/institution_api.h"
#include "data/receipts.h"

#include "await.h"
#include "demo_credentials.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>

#include <optional>

namespace {

using checkLines::check;
using checkLines::note;

constexpr int kBoundMs = 120000;

// What a TransferControl reported.
struct Progress {
    int reports = 0;
    qint64 last = 0;
    qint64 total = 0;
    bool backwards = false;
};

void follow(TransferControl &control, Progress &progress) {
    QObject::connect(&control, &TransferControl::progressed, &control, [&progress](qint64 sent, qint64 total) {
        if (sent < progress.last) progress.backwards = true;
        ++progress.reports;
        progress.last = sent;
        progress.total = total;
    });
}

// A receipt of `size` bytes that starts like a PNG file; the rest varies, so
// a part lost or repeated on the way shows in the bytes fetched back.
QByteArray receipt(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20250314);
    for (char &byte : bytes) byte = char(generator.bounded(256));
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    bytes.replace(0, signature.size(), signature);
    return bytes;
}

// A payment by bank transfer whose receipt stands for its reference.
Json paymentFields() {
    return {{"plan_id", 2}, {"paymentMethod", "bank_transfer"}, {"billingCycle", "monthly"},
            {"notes", "Receipt sent from Windows"}};
}

// The number of payments the institution has recorded.
std::optional<qint64> paymentCount(InstitutionApi &api) {
    try {
        const Json answer = await(api.request(QStringLiteral("GET"), QStringLiteral("payments/transactions?limit=1")));
        return toInteger(member(member(answer, "pagination"), "total"));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString failureText(const std::optional<ApiException> &error) {
    return error ? error->message() : QStringLiteral("no failure");
}

void upload(InstitutionApi &api) {
    const QByteArray bytes = receipt(3 * 1024 * 1024);
    TransferControl control;
    Progress progress;
    follow(control, progress);
    QElapsedTimer clock;
    clock.start();
    Json answer;
    std::optional<ApiException> error;
    try {
        answer = await(api.uploadPayment(paymentFields(), bytes, QStringLiteral("receipt.png"), &control),
                       kBoundMs);
    } catch (const ApiException &failed) {
        error = failed;
    } catch (const std::exception &failed) {
        error = ApiException(QString::fromUtf8(failed.what()));
    }
    note(QStringLiteral("upload: %1 ms, %2 progress reports, %3 of %4 bytes")
             .arg(clock.elapsed())
             .arg(progress.reports)
             .arg(progress.last)
             .arg(progress.total));
    note(QStringLiteral("body bytes: %1").arg(progress.total));
    check(QStringLiteral("a 3 MiB receipt uploads"), !error, failureText(error));
    const Json &payment = member(answer, "data");
    check(QStringLiteral("the answer's data is the recorded payment"),
          payment.is_object() && toInteger(member(payment, "id")).has_value(), QString::fromStdString(answer.dump()));
    check(QStringLiteral("the progress reaches the body's size"),
          progress.total > bytes.size() && progress.last == progress.total,
          QStringLiteral("%1 of %2").arg(progress.last).arg(progress.total));
    // With a small send buffer the body is reported in many steps, each at
    // least as far as the one before.
    check(QStringLiteral("the progress rises in steps"), progress.reports >= 8 && !progress.backwards,
          QStringLiteral("%1 reports%2").arg(progress.reports).arg(progress.backwards ? ", one going back" : ""));

    if (!payment.is_object()) return;
    const Json &stored = member(member(payment, "provider_response"), "receipt_path");
    check(QStringLiteral("the payment names its stored receipt"), stored.is_string(),
          QString::fromStdString(member(payment, "provider_response").dump()));
    if (!stored.is_string()) return;
    QByteArray fetched;
    std::optional<ApiException> downloadError;
    try {
        fetched = await(api.downloadReceipt(receiptFileName(jsonText(stored))), kBoundMs);
    } catch (const ApiException &failed) {
        downloadError = failed;
    }
    check(QStringLiteral("the stored receipt comes back with the bytes sent"), !downloadError && fetched == bytes,
          downloadError ? downloadError->message() : QStringLiteral("%1 bytes back").arg(fetched.size()));
}

void cancelHalfWay(InstitutionApi &api) {
    const std::optional<qint64> before = paymentCount(api);
    const QByteArray bytes = receipt(3 * 1024 * 1024);
    TransferControl control;
    Progress progress;
    follow(control, progress);
    qint64 cancelledAt = -1;
    bool stopped = false;
    QObject::connect(&control, &TransferControl::progressed, &control, [&](qint64 sent, qint64 total) {
        if (cancelledAt >= 0 || sent < total / 2) return;
        cancelledAt = sent;
        stopped = control.cancel();
    });
    const std::optional<ApiException> error =
        failure(api.uploadPayment(paymentFields(), bytes, QStringLiteral("receipt.png"), &control),
                kBoundMs);
    note(QStringLiteral("cancelled at %1 of %2 bytes").arg(cancelledAt).arg(progress.total));
    check(QStringLiteral("cancel() half way stops the second upload"),
          stopped && cancelledAt > 0 && cancelledAt < progress.total,
          QStringLiteral("cancel() gave %1 at %2").arg(stopped).arg(cancelledAt));
    check(QStringLiteral("the stopped upload ends with the cancelled text"),
          error && error->message() == uploadCancelledText(), failureText(error));
    // A payment the server made of a body cut short would show by now.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const std::optional<qint64> after = paymentCount(api);
    check(QStringLiteral("the stopped upload records no payment"), before && after && *after == *before,
          QStringLiteral("%1 payments before, %2 after")
              .arg(before ? QString::number(*before) : QStringLiteral("?"),
                   after ? QString::number(*after) : QStringLiteral("?")));
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    check(QStringLiteral("the TLS backend is Schannel"), QSslSocket::activeBackend() == QStringLiteral("schannel"),
          QSslSocket::activeBackend());
    InstitutionApi api(apiBase());
    const std::optional<ApiException> signInError = failure(api.signIn(kDemoAdmin, kDemoPassword), kBoundMs);
    check(QStringLiteral("signs in as the demo administrator"), !signInError && api.isAuthenticated(),
          failureText(signInError));
    if (api.isAuthenticated()) {
        upload(api);
        cancelHalfWay(api);
    }
    return checkLines::totals();
}
