#pragma once
// Reading the server's answers, without a network: an answer's bytes become a
// JSON object or an ApiException with the text shown to the user. Answers are
// outside input: their size and nesting are bounded here, before anything else
// copies, prints or compares them (those operations recurse into the value).

#include "data/json_values.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <string>

// The single error type of server calls and of the client's own checks.
// `message` is final user text; `statusCode` is the HTTP status, 0 for
// failures on the client side.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, int statusCode = 0);
    // A failure of a request that certainly never reached the server (no
    // connection was made, or it was refused before going out): sending it
    // again cannot make a change twice.
    static ApiException unsent(QString message);
    const QString &message() const { return _message; }
    int statusCode() const { return _statusCode; }
    bool neverSent() const { return _neverSent; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    int _statusCode;
    bool _neverSent = false;
    QByteArray _what;
};

// Whether a change that failed with `error` may still have been made: it
// may have gone out, and no answer said it was refused. So after a time-out, a broken exchange, an
// answer that could not be read, a session that ended while it was sent,
// and a 5xx (a gateway gives one while the server may still be at work).
bool changeMayHaveLanded(const ApiException &error);

// Deepest nesting of arrays and objects accepted in an answer.
constexpr int kMaxAnswerDepth = 256;
// Largest JSON answer read; anything longer is not a usable answer.
constexpr qsizetype kMaxJsonAnswer = 64 * 1024 * 1024;

// The media type of a Content-Type value: before ";", trimmed, lower case.
QByteArray mediaType(const QByteArray &contentType);

// An answer body decoded as its Content-Type says and parsed as JSON. Nothing
// when it is longer than kMaxJsonAnswer, not valid text in its character set,
// not JSON, nested deeper than kMaxAnswerDepth, or not an object.
std::optional<Json> answerObject(const QByteArray &body, const QByteArray &contentType);

// The answer of a whole exchange with the given status: the object of a 2xx
// answer whose `success` is not false and which has members; otherwise throws
// ApiException with the mapped message (see failureMessage) or "The server
// returned an unexpected response.".
Json readAnswer(int status, const QByteArray &body, const QByteArray &contentType);

// The message of a failed answer: fixed texts for 429 and 5xx, else the texts
// of its `errors` object one a line, else its `message`, else
// "The request could not be completed (<status>).".
QString failureMessage(int status, const Json &answer);

// Whether a session token can travel as a header value: one or more visible
// ASCII characters, so that it can never add a line to a request.
bool validToken(const std::string &token);
