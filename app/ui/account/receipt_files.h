#pragma once
// Reading a chosen receipt on a worker thread, so that a large file on a slow
// disk never stops the window. The result is handed back on the calling
// (user-interface) thread. A downloaded receipt is written with writeWholeFile.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

// The whole content of the receipt at `path`. Throws ApiException with
// receiptTypeRefusal() for a file of a type the upload refuses and with
// "Choose a receipt no larger than 5 MB." when the file is empty or larger
// than an upload may be (both checked before anything is read), and
// std::runtime_error when it cannot be read.
QCoro::Task<QByteArray> readReceipt(QString path);
