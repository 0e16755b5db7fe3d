#pragma once
// The rules of receipt files on both sides of a transfer, without a network:
// which files may be uploaded and how, which names may be fetched, and which
// answers hold a receipt.

#include "data/json_values.h"

#include <QByteArray>
#include <QString>

#include <optional>

constexpr qsizetype kMaxReceiptUpload = 5242880;    // 5 MiB
constexpr qsizetype kMaxReceiptDownload = 6291456;  // 6 MiB

// The content type of a receipt by the ending of its name (after the last
// ".", or the whole name without one; any case): application/pdf, image/jpeg
// or image/png. Nothing for any other ending.
std::optional<QByteArray> receiptType(const QString &name);
// The refusal of a file of any other type.
QString receiptTypeRefusal();

// The file name of a chosen receipt: the part after its last "/" or "\".
QString receiptFileName(const QString &name);

// A multipart/form-data body: one text part per member of `fields` that is
// not null, in order, then the file part "receiptFile".
QByteArray receiptForm(const Json &fields, const QString &fileName, const QByteArray &type,
                       const QByteArray &bytes, const QByteArray &boundary);

// The request path of a stored receipt, its name encoded as a URI component.
// Nothing when the name is not a bare file name (empty, with "/" or "\", or
// "." or "..").
std::optional<QString> receiptPath(const QString &name);

// Whether a downloaded answer of this Content-Type and size holds a receipt.
bool receiptAnswer(const QByteArray &contentType, qsizetype size);
