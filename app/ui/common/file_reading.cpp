/*
 * A pooled thread opens, measures and reads the file and hands back a status with the bytes; the
 * awaiting coroutine turns that status into content, nullopt or an exception.
 */
#include "ui/common/file_reading.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace {

// What the worker found; exceptions stay on the user-interface thread.
struct ReadOutcome {
    enum Status { Read, TooLarge, Unreadable } status = Unreadable;
    QByteArray bytes;
};

ReadOutcome readOnWorker(const QString &path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() > limit) return {ReadOutcome::TooLarge, {}};
    // One byte past the limit tells a file that grew after the size check from one that just fits:
    // with a limit of 10, 11 bytes give TooLarge, 10 give Read.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) return {};
    if (bytes.size() > limit) return {ReadOutcome::TooLarge, {}};
    return {ReadOutcome::Read, std::move(bytes)};
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> readWholeFile(QString path, qint64 limit) {
    ReadOutcome outcome = co_await QtConcurrent::run(readOnWorker, path, limit);
    if (outcome.status == ReadOutcome::TooLarge) co_return std::nullopt;
    if (outcome.status != ReadOutcome::Read) throw std::runtime_error("file not readable");
    co_return std::move(outcome.bytes);
}
