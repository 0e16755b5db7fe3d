/*
 * Reads form uploads that are already complete in memory and picks single parameters out of header
 * values. parseMultipart takes the boundary from the content type, walks the body from delimiter
 * to delimiter and uses the same header helpers to find each part's name, file name and type.
 * Nothing is shared between calls. The result is all or nothing: parts are only returned once the
 * closing delimiter is reached.
 */
#include "multipart.h"

namespace {

// Splits "type; a=1; b=\"x;y\"" at the semicolons that are not inside quotes.
QList<QByteArray> splitParameters(const QByteArray &header) {
    QList<QByteArray> pieces;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const char c = header[i];
        // An escaped character is copied together with its backslash, so \" does not end the
        // quoted text. The escape itself is resolved later by unquote.
        if (quoted && c == '\\' && i + 1 < header.size()) {
            current += c;
            current += header[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            pieces.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    pieces.append(current.trimmed());
    return pieces;
}

QByteArray unquote(const QByteArray &value) {
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) return value;
    QByteArray out;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // The second condition keeps the closing quote from being taken as escaped: in "a\" the
        // backslash is the last inner character and is kept, giving a\.
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

// Headers of one part: "Name: value" lines separated by CRLF.
QByteArray partHeader(const QByteArray &headers, const QByteArray &name) {
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // removes. The first matching header wins.
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

}  // namespace

std::optional<QByteArray> headerParameter(const QByteArray &header, const QByteArray &parameter) {
    const QList<QByteArray> pieces = splitParameters(header);
    // Piece 0 is the header's main value, such as form-data, so parameters start at 1.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const qsizetype equals = pieces[i].indexOf('=');
        if (equals <= 0) continue;
        if (pieces[i].left(equals).trimmed().compare(parameter, Qt::CaseInsensitive) == 0)
            return unquote(pieces[i].mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body) {
    const QByteArray type = splitParameters(contentType).value(0).toLower();
    if (type != "multipart/form-data") return std::nullopt;
    const std::optional<QByteArray> boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty()) return std::nullopt;

    const QByteArray delimiter = "--" + *boundary;
    // The first delimiter may follow a preamble; later ones follow a line break.
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (at < 0) return std::nullopt;
    // The search found the line break before the delimiter; step over it to stand on the first
    // dash.
    if (at > 0) at += 2;

    QList<FormPart> parts;
    for (;;) {
        // At the top of each turn, at points to the first dash of a delimiter.
        at += delimiter.size();
        if (body.mid(at, 2) == "--") return parts;  // closing delimiter
        // Transport padding (spaces or tabs) may follow a delimiter.
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
        if (body.mid(at, 2) != "\r\n") return std::nullopt;
        at += 2;

        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        // Without a further delimiter the body was cut off, so the whole form is refused.
        if (next < 0) return std::nullopt;
        FormPart part;
        QByteArray headers;
        if (body.mid(at, 2) == "\r\n") {  // a part without headers
            at += 2;
        } else {
            if (headersEnd < 0 || headersEnd > next) return std::nullopt;
            headers = body.mid(at, headersEnd - at);
            at = headersEnd + 4;
        }
        if (next < at - 2) return std::nullopt;
        // For an empty part the line break that ends the headers also begins the next delimiter,
        // so next is at - 2 and there is no data to copy.
        part.data = next >= at ? body.mid(at, next - at) : QByteArray();
        const QByteArray disposition = partHeader(headers, "Content-Disposition");
        part.name = headerParameter(disposition, "name").value_or(QByteArray());
        const std::optional<QByteArray> fileName = headerParameter(disposition, "filename");
        part.isFile = fileName.has_value();
        part.fileName = fileName.value_or(QByteArray());
        part.contentType = partHeader(headers, "Content-Type");
        parts.append(part);
        // Skips the line break and lands on the next delimiter, as the loop expects.
        at = next + 2;
    }
}
