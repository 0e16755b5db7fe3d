#include "ui/account/receipt_files.h"

#include "data/institution_api.h"
#include "data/receipts.h"
#include "ui/common/file_reading.h"

using namespace Qt::StringLiterals;

QCoro::Task<QByteArray> readReceipt(QString path) {
    // A type the upload refuses is refused now, before the form is filled.
    if (!receiptType(receiptFileName(path))) throw ApiException(receiptTypeRefusal());
    std::optional<QByteArray> bytes = co_await readWholeFile(path, kMaxReceiptUpload);
    if (!bytes || bytes->isEmpty()) throw ApiException(u"Choose a receipt no larger than 5 MB."_s);
    co_return std::move(*bytes);
}
