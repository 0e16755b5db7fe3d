// How much memory a 5 MiB receipt upload and a 6 MiB receipt download take at
// their peak, counted in copies of the file.
// Upload: the editor holds the file once; everything the upload adds on top
// of that is measured as the rise of the process's peak resident size while
// the request is built and handed to the network. The server resets the
// connection as soon as the request head arrives, so that its own copy of
// the body does not count.
// Download: the rise of the peak while the file arrives and is handed over,
// the handed-over copy included. The server writes the file as the client
// takes it, so it keeps no copy of its own.
// Prints "upload_copies=… download_copies=…" (beyond what the caller holds).
// Linux only (/proc).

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
    const double uploadCopies = double(statusKiB("VmHWM:") - before) * 1024.0 / double(kMaxReceiptUpload);
    file.clear();

    HttpResponse download;
    download.raw = true;
    download.body = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: " +
                    QByteArray::number(kMaxReceiptDownload) + "\r\n\r\n";
    download.endless = kMaxReceiptDownload;
    server.on("GET", "/api/payments/receipts/receipt.pdf", download);
    HttpResponse warmUp = download;
    warmUp.body.replace(QByteArray::number(kMaxReceiptDownload), "1024");
    warmUp.endless = 1024;
    server.on("GET", "/api/payments/receipts/warm-up.pdf", warmUp);
    await(api.downloadReceipt(QStringLiteral("warm-up.pdf")));

    const qint64 beforeDownload = statusKiB("VmRSS:");
    resetPeak();
    const QByteArray received = await(api.downloadReceipt(QStringLiteral("receipt.pdf")));
    const double downloadCopies =
        double(statusKiB("VmHWM:") - beforeDownload) * 1024.0 / double(kMaxReceiptDownload);
    if (received.size() != kMaxReceiptDownload) qFatal("the download is incomplete");
    std::printf("upload_copies=%.2f download_copies=%.2f\n", uploadCopies, downloadCopies);
    return 0;
}
