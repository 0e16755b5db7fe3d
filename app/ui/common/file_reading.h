#pragma once
// Reading a file the user chose, on a worker thread so that a large file on
// a slow disk never stops the window.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The whole content of `path`, or nothing when the file is larger than
// `limit` bytes: its size is checked before anything is read, and no more
// than the limit is ever read even if the file grows meanwhile. Resumes on
// the calling (user-interface) thread; throws std::runtime_error when the
// file cannot be read.
QCoro::Task<std::optional<QByteArray>> readWholeFile(QString path, qint64 limit);
