// How much memory a 5 MiB receipt upload takes at its peak, counted in copies
// of the file: the editor holds the file once; everything the upload adds on
// top of that is measured as the rise of the process's peak resident size
// while the request is built and handed to the network. The server resets the
// connection as soon as the request head arrives, so that its own copy of
// the body does not count. Linux only (/proc). Run from the build directory.

#include "data/institution_api.h"
#include "data/receipts.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Lets the peak resident size start again from the current one.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    server.resetOnHead("POST", "/api/payments");

    const Json fields = {{"plan_id", 2},
                         {"paymentMethod", "mpesa"},
                         {"billingCycle", "monthly"},
                         {"transactionReference", ""},
                         {"phoneNumber", ""},
                         {"notes", ""}};
    // A warm-up upload, so that one-time allocations of the network stack
    // do not count.
    QByteArray small(1024, 'w');
    try {
        await(api.uploadPayment(fields, small, QStringLiteral("warm-up.pdf")));
    } catch (...) {
    }

    // The editor's copy of the file, every page touched.
    QByteArray file(kMaxReceiptUpload, 'r');
    const qint64 before = statusKiB("VmRSS:");
    resetPeak();
    try {
        await(api.uploadPayment(fields, file, QStringLiteral("receipt.pdf")));
    } catch (...) {
    }
    const qint64 peak = statusKiB("VmHWM:");
    const double added = double(peak - before) * 1024.0 / double(kMaxReceiptUpload);
    std::printf("upload of %lld bytes: peak rise %lld KiB = %.2f copies beyond the editor's, %.2f in all\n",
                static_cast<long long>(file.size()), static_cast<long long>(peak - before), added, added + 1.0);
    return 0;
}
