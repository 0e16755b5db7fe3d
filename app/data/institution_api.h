#pragma once
// The one client of the platform's HTTPS JSON API and keeper of the session.
// Every server call passes through here: answers become JSON objects, and every
// failure becomes an ApiException whose message is shown to the user as it is.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "data/json_values.h"

#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

// The single error type of server calls and of the client's own checks.
// `message` is final user text; `statusCode` is the HTTP status, 0 for
// failures on the client side.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, int statusCode = 0);
    const QString &message() const { return _message; }
    int statusCode() const { return _statusCode; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    int _statusCode;
    QByteArray _what;
};

// Validates an API base address (https, host, no user info, query or
// fragment) and normalises its path to end in exactly one "/".
// Throws ApiException("Configure a valid HTTPS API address.").
QUrl apiBase(const QString &address);
// The compiled-in base address, validated the same way.
QUrl apiBase();

// A whole HTTP answer as read by `_send`.
struct RawResponse {
    int status = 0;
    QByteArray contentType;  // the Content-Type header, "" when absent
    QByteArray body;
};

class InstitutionApi : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit InstitutionApi(const QUrl &base, QObject *parent = nullptr,
                            int timeoutMs = kDefaultTimeoutMs);
    ~InstitutionApi() override;

    const QUrl &base() const { return _base; }

    // The general JSON call: `path` is relative to the base address and may
    // carry a query. Returns the answer object; throws ApiException.
    QCoro::Task<Json> request(QString method, QString path, std::optional<Json> body = {});

    QCoro::Task<> signIn(QString email, QString password);
    QCoro::Task<> signOut();  // never throws

    bool isAuthenticated() const { return _token.has_value() && _profile != nullptr; }
    const std::optional<QString> &token() const { return _token; }
    // The session's institution profile. The same object for the whole
    // session: the profile editor merges changes into it in place, and its
    // identity tells one session from the next.
    const std::shared_ptr<Json> &profile() const { return _profile; }
    const std::optional<QString> &notice() const { return _notice; }
    int generation() const { return _generation; }

    // Multipart payment submission with a receipt file (PDF, JPG or PNG,
    // 1 to 5,242,880 bytes). Returns the decoded answer object.
    QCoro::Task<Json> uploadPayment(Json fields, QByteArray bytes, QString name);
    // A stored receipt's bytes; `name` must be a bare file name.
    QCoro::Task<QByteArray> downloadReceipt(QString name);

    // Closes the HTTPS client and drops every listener.
    void dispose();

signals:
    // A session began (successful sign-in) or ended (sign-out, 401).
    void sessionChanged();

private:
    QNetworkRequest _prepare(const QString &path) const;
    QCoro::Task<RawResponse> _send(QNetworkRequest request, QByteArray method, QByteArray body);
    Json _json(const RawResponse &response) const;
    void _clear(std::optional<QString> notice = std::nullopt);

    QUrl _base;
    int _timeoutMs;
    QNetworkAccessManager *_client;
    std::optional<QString> _token;
    std::shared_ptr<Json> _profile;
    std::optional<QString> _notice;
    int _generation = 0;
};
