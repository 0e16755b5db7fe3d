#include "ui/account/receipt_files.h"

#include "data/institution_api.h"
#include "data/receipts.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// What the worker found; exceptions stay on the user-interface thread.
struct ReadOutcome {
    enum Status { Read, WrongSize, Unreadable } status = Unreadable;
    QByteArray bytes;
};

ReadOutcome readOnWorker(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    if (size < 1 || size > kMaxReceiptUpload) return {ReadOutcome::WrongSize, {}};
    // Never more than the limit, even if the file grew after its size was read.
    QByteArray bytes = file.read(kMaxReceiptUpload + 1);
    if (file.error() != QFileDevice::NoError) return {};
    if (bytes.isEmpty() || bytes.size() > kMaxReceiptUpload) return {ReadOutcome::WrongSize, {}};
    return {ReadOutcome::Read, std::move(bytes)};
}

}  // namespace

QCoro::Task<QByteArray> readReceipt(QString path) {
    ReadOutcome outcome = co_await QtConcurrent::run(readOnWorker, path);
    if (outcome.status == ReadOutcome::WrongSize) throw ApiException(u"Choose a receipt no larger than 5 MB."_s);
    if (outcome.status != ReadOutcome::Read) throw std::runtime_error("receipt not readable");
    co_return std::move(outcome.bytes);
}
