#pragma once
// Writing a file the user chose to save, on a worker thread so that a large
// file on a slow disk never stops the window.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// Writes `bytes` to a temporary file beside `path` and renames it over `path`
// only once it is complete, so a failed write leaves an earlier file of that
// name untouched. Resumes on the calling (user-interface) thread; throws
// std::runtime_error when the file cannot be written.
QCoro::Task<> writeWholeFile(QString path, QByteArray bytes);
