#include "data/answers.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The charset parameter of a Content-Type value, unquoted; "" when none.
QByteArray charsetOf(const QByteArray &contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    // Starts at 1 because part 0 is the media type. From `text/html; Charset="utf-8"` this yields
    // utf-8: the name is compared in lower case and the quotes are taken off.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset") continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// Decodes an answer body to text as its Content-Type says; nothing when the
// bytes are not valid in that character set.
std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType) {
    const QByteArray charset = charsetOf(contentType);
    QStringDecoder decoder;
    if (!charset.isEmpty()) decoder = QStringDecoder(charset.constData());
    // A default-built decoder is not valid, so this covers both a missing charset and a name Qt
    // does not know. JSON without a charset is read as UTF-8; the rest falls back to Latin-1,
    // where every byte is a character and decoding cannot fail.
    if (!decoder.isValid()) {
        const bool json = charset.isEmpty() && mediaType(contentType) == "application/json";
        decoder = QStringDecoder(json ? QStringConverter::Utf8 : QStringConverter::Latin1);
    }
    // The conversion to QString is what runs the decoder, so hasError has an answer only after
    // this line.
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Whether the arrays and objects of a JSON text nest at most `limit` deep.
// Brackets inside strings do not count. Only the nesting of valid JSON
// matters: anything else fails to parse, and the parser itself keeps its
// nesting on the heap.
bool nestsWithin(const std::string &text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Going byte by byte is enough for UTF-8, since the bytes of a longer character are never
    // equal to a quote, a backslash or a bracket. In "a\"[" the escaped quote does not end the
    // string, so the bracket is not counted.
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, [[1]] passes and the third bracket of [[[1]]] stops the scan at
            // once.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

// _what is built from _message, which is declared before it and so is already filled; the
// parameter has been moved from by then. Keeping the bytes as a member keeps the pointer from
// what() valid as long as the exception lives.
ApiException::ApiException(QString message, int statusCode)
    : _message(std::move(message)), _statusCode(statusCode), _what(_message.toUtf8()) {}

ApiException ApiException::unsent(QString message) {
    ApiException failure(std::move(message));
    failure._neverSent = true;
    return failure;
}

QByteArray mediaType(const QByteArray &contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

std::optional<Json> answerObject(const QByteArray &body, const QByteArray &contentType) {
    // Tested on the raw bytes, before decoding makes further copies of them.
    if (body.size() > kMaxJsonAnswer) return std::nullopt;
    const std::optional<QString> text = decodeBody(body, contentType);
    if (!text) return std::nullopt;
    const std::string utf8 = text->toStdString();
    if (!nestsWithin(utf8, kMaxAnswerDepth)) return std::nullopt;
    // The last argument turns parse exceptions off: bad JSON gives a discarded value, which is not
    // an object and so is caught by the next check.
    Json parsed = Json::parse(utf8, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

Json readAnswer(int status, const QByteArray &body, const QByteArray &contentType) {
    // An unreadable body counts as an empty object, so a failed exchange with an HTML page still
    // gets a message from its status.
    Json object = answerObject(body, contentType).value_or(Json::object());
    const bool success = status >= 200 && status <= 299;
    const Json &flag = member(object, "success");
    // Only a real boolean false refuses; an absent member, null or the string "false" does not.
    const bool refused = flag.is_boolean() && !flag.get<bool>();
    if (success && !refused) {
        // Thrown with status code 0, although the exchange itself had a 2xx status.
        if (object.empty()) throw ApiException(u"The server returned an unexpected response."_s);
        return object;
    }
    // Also reached with a 2xx status when `success` is false; the exception then carries that
    // status, 200 for example.
    throw ApiException(failureMessage(status, object), status);
}

bool changeMayHaveLanded(const ApiException &error) {
    if (error.neverSent()) return false;
    return error.statusCode() == 0 || error.statusCode() >= 500;
}

QString failureMessage(int status, const Json &answer) {
    if (status == 429) return u"Too many attempts. Please wait a minute and try again."_s;
    if (status >= 500) return u"The service is temporarily unavailable. Please try again."_s;

    QStringList texts;
    const Json &errors = member(answer, "errors");
    // Each field may hold one text or a list: {"name": ["Too short", "Taken"], "email": "Invalid"}
    // gives three lines. An `errors` of another type is passed over in favour of `message`.
    if (errors.is_object()) {
        for (const auto &[key, value] : errors.items()) {
            if (value.is_array())
                for (const Json &element : value) texts.append(jsonText(element));
            else
                texts.append(jsonText(value));
        }
    }
    // Texts that are all empty say nothing: the next source speaks instead.
    const bool said = std::any_of(texts.cbegin(), texts.cend(), [](const QString &t) { return !t.isEmpty(); });
    if (said) return texts.join(u'\n');
    const Json &message = member(answer, "message");
    if (!message.is_null()) return jsonText(message);
    return u"The request could not be completed (%1)."_s.arg(status);
}

bool validToken(const std::string &token) {
    if (token.empty()) return false;
    for (const char c : token)
        if (c < '!' || c > '~') return false;
    return true;
}
