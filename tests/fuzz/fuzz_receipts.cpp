// Receipt names: from the server (the stored name fetched back) and from the
// user's file system (the chosen file), and the upload form built from them.
#include "data/receipts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QString> path = receiptPath(name)) {
        // One segment below payments/receipts/, nothing that leaves it.
        const QString segment = path->mid(18);
        if (segment.isEmpty() || segment.contains(u'/') || segment.contains(u'?') || segment.contains(u'#') ||
            segment == u"." || segment == u".." || segment.compare(u"%2E%2E", Qt::CaseInsensitive) == 0)
            __builtin_trap();
    }
    (void)receiptAnswer(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), qsizetype(size));
    const QString fileName = receiptFileName(name);
    if (fileName.contains(u'/') || fileName.contains(u'\\')) __builtin_trap();
    if (const std::optional<QByteArray> type = receiptType(name)) {
        const QByteArray form = receiptForm(Json{{"notes", name.toStdString()}}, fileName, *type, "x", "B");
        // The file name cannot end its header line early.
        const qsizetype lineEnd = form.indexOf("\r\n", form.indexOf("name=\"receiptFile\""));
        if (form.mid(lineEnd + 2, 14) != "Content-Type: ") __builtin_trap();
    }
    const QString segment = pathSegment(Json(name.toStdString()));
    if (segment.contains(u'/') || segment == u"." || segment == u".." || segment.compare(u"%2E%2E", Qt::CaseInsensitive) == 0) __builtin_trap();
    return 0;
}
