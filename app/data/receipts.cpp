#include "data/receipts.h"

#include "data/answers.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Parameter values in a multipart part header: RFC 7578 lets senders
// percent-encode the characters that would end the quoted value or the line.
QByteArray quotedParameter(const QString &value) {
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

}  // namespace

QString receiptTypeRefusal() { return QStringLiteral("Choose a PDF, JPG or PNG receipt."); }

std::optional<QByteArray> receiptType(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ending = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    if (ending == u"pdf") return QByteArray("application/pdf");
    if (ending == u"jpg" || ending == u"jpeg") return QByteArray("image/jpeg");
    if (ending == u"png") return QByteArray("image/png");
    return std::nullopt;
}

QString receiptFileName(const QString &name) {
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(slash + 1);
}

QByteArray receiptForm(const Json &fields, const QString &fileName, const QByteArray &type,
                       const QByteArray &bytes, const QByteArray &boundary) {
    // Everything but the file goes into a small head; the body is then made
    // in one allocation, so the file is copied once (never through temporaries).
    QByteArray head;
    for (const auto &[key, value] : fields.items()) {
        if (value.is_null()) continue;
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                quotedParameter(QString::fromStdString(key)) + "\"\r\n\r\n" + jsonText(value).toUtf8() + "\r\n";
    }
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"receiptFile\"; filename=\"" +
            quotedParameter(fileName) + "\"\r\nContent-Type: " + type + "\r\n\r\n";
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    QByteArray body;
    body.reserve(head.size() + bytes.size() + tail.size());
    body.append(head).append(bytes).append(tail);
    return body;
}

std::optional<QString> receiptPath(const QString &name) {
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
        return std::nullopt;
    // Encoded as a URI component: letters, digits and -_.!~*'() stay as they are.
    return u"payments/receipts/"_s + QString::fromLatin1(QUrl::toPercentEncoding(name, "!~*'()"));
}

bool receiptAnswer(const QByteArray &contentType, qsizetype size) {
    static const QList<QByteArray> accepted = {"application/pdf", "image/jpeg", "image/png",
                                               "application/octet-stream"};
    return accepted.contains(mediaType(contentType)) && size >= 1 && size <= kMaxReceiptDownload;
}
