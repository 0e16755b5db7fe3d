#pragma once
// Reading multipart/form-data request bodies (form fields and uploaded files).

#include <QByteArray>
#include <QList>

#include <optional>

struct FormPart {
    QByteArray name;         // the part's form field name
    QByteArray fileName;     // the uploaded file's name; empty for text fields
    bool isFile = false;     // the part carried a filename parameter
    QByteArray contentType;  // the part's own Content-Type, "" when absent
    QByteArray data;
};

// The value of one parameter of a header such as Content-Type or
// Content-Disposition ("boundary", "name", "filename"), unquoted and with
// backslash escapes resolved. Absent parameters give std::nullopt.
std::optional<QByteArray> headerParameter(const QByteArray &header, const QByteArray &parameter);

// Splits a multipart/form-data body into its parts, using the boundary named
// in `contentType`. Returns std::nullopt when the content type is not
// multipart/form-data, names no boundary, or the body is malformed.
std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body);
