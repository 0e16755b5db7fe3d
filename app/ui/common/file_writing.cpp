#include "ui/common/file_writing.h"

#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace {

// Runs on the worker; exceptions stay on the user-interface thread.
bool writeOnWorker(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The content is flushed and checked before the rename: a short write
    // while flushing (a full disk, a size limit) does not make commit() fail,
    // and would put a truncated file in place of the earlier one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

QCoro::Task<> writeWholeFile(QString path, QByteArray bytes) {
    const bool written = co_await QtConcurrent::run(writeOnWorker, path, bytes);
    if (!written) throw std::runtime_error("file not written");
}
