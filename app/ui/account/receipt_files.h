#pragma once
// Reading a chosen receipt and writing a downloaded one, on a worker thread
// so that a large file on a slow disk never stops the window. The result is
// handed back on the calling (user-interface) thread.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// The whole content of the receipt at `path`. Throws ApiException("Choose a
// receipt no larger than 5 MB.") when the file is empty or larger than an
// upload may be (checked before anything is read), and std::runtime_error
// when it cannot be read.
QCoro::Task<QByteArray> readReceipt(QString path);

// Writes `bytes` to `path`, replacing a file of that name only once the new
// content is complete. Throws std::runtime_error when it cannot be written.
QCoro::Task<> writeReceipt(QString path, QByteArray bytes);
