#pragma once
// The one client of the platform's HTTPS JSON API and keeper of the session.
// Every server call passes through here: answers become JSON objects, and every
// failure becomes an ApiException whose message is shown to the user as it is.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "data/answers.h"

#include <functional>
#include <memory>
#include <optional>

class ConnectionMonitor;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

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

// Follows an upload while it runs: progressed() reports the bytes sent so
// far, and cancel() stops it while some are still unsent. Once every byte
// has been sent the server may already be recording it, so it is no longer
// stopped: its answer is awaited as for any request.
class TransferControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Stops the upload; false when it had already been sent whole (or had
    // not started). The call then fails with uploadCancelledText().
    bool cancel();
    // Whether cancel() would stop the upload now.
    bool cancellable() const { return static_cast<bool>(_stop); }

signals:
    void progressed(qint64 sent, qint64 total);

private:
    friend class InstitutionApi;
    std::function<void()> _stop;
};

// The failure of an upload stopped with TransferControl::cancel().
QString uploadCancelledText();

class InstitutionApi : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    // A receipt download fails once it has taken this many times the time
    // limit in all, however its bytes keep moving: ten minutes for the usual
    // limit, which carries the largest receipt at about 85 kbit/s.
    static constexpr int kTransferCeilingFactor = 20;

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
    // 1 to 5,242,880 bytes). Returns the decoded answer object. `control`,
    // when given, follows the upload and can stop it.
    //
    // File transfers (this upload and the receipt download) fail when no
    // byte has moved for the time limit; the upload's bytes count as they go
    // out on the line, not as the system takes them. Once the upload has gone
    // out whole (and can no longer be stopped), its answer has the time limit
    // for itself; the download fails once it has taken kTransferCeilingFactor
    // times the limit in all. Every other request has the limit for the
    // whole exchange.
    QCoro::Task<Json> uploadPayment(Json fields, QByteArray bytes, QString name,
                                    QPointer<TransferControl> control = {});
    // A stored receipt's bytes; `name` must be a bare file name.
    QCoro::Task<QByteArray> downloadReceipt(QString name);

    // The monitor that tells whether the program is offline. While it says
    // so, a change (any request but a read) within a session is refused
    // unsent with offlineText(); signing in and out still go out.
    void setConnection(ConnectionMonitor *monitor);
    ConnectionMonitor *connection() const;

    // Closes the HTTPS client and drops every listener. Calls still under way
    // end with the connection failure; later calls fail the same way.
    void dispose();

signals:
    // A session began (successful sign-in) or ended (sign-out, 401).
    void sessionChanged();
    // An exchange ended having reached the server (with any HTTP status), or
    // failed for want of a connection: refused, host not found, network
    // unreachable, closed before any answer, no connection within the time
    // limit. (Other failures, such as a refused certificate, tell neither.)
    void serverReached(bool reached);

private:
    QNetworkRequest _prepare(const QString &path) const;
    // Sends one request and reads its answer, at most `maxBytes` of it (a
    // longer answer fails with `tooLarge`). Maps every failure of the exchange,
    // a 401 and a failed status to ApiException.
    // A transfer's time limit counts from the last byte moved; `control`
    // follows its upload.
    enum class Limit { Whole, Idle };
    // A read that a front server declined unread, or that Qt never sent, is
    // sent once more (`resent`); a change never is.
    QCoro::Task<RawResponse> _send(QNetworkRequest request, QByteArray method, QByteArray body,
                                   qsizetype maxBytes, QString tooLarge, Limit limit = Limit::Whole,
                                   QPointer<TransferControl> control = {}, bool resent = false);
    // An answer read by a transfer, and whether it outgrew its limit.
    struct Received {
        RawResponse response;
        bool tooLarge = false;
    };
    // Sends a file over a connection of its own (see SocketUpload): the
    // request's URL, headers and TLS configuration as _send prepared them.
    // Reports serverReached() and throws for a failed exchange.
    QCoro::Task<Received> _upload(QNetworkRequest request, QByteArray method, QByteArray body,
                                  qsizetype maxBytes, QPointer<TransferControl> control);
    // The checks of every answer read whole: the session it was sent in, a
    // 401, the size limit and the status.
    RawResponse _checked(Received received, int generation, const QString &tooLarge);
    // Follows whether `reply` reaches the server, for serverReached()
    // (called before waiting for it).
    void _followConnection(QNetworkReply *reply);
    bool _refusedOffline(const QNetworkRequest &request, const QByteArray &method) const;
    Json _json(const RawResponse &response) const;
    void _clear(std::optional<QString> notice = std::nullopt);

    QUrl _base;
    int _timeoutMs;
    QNetworkAccessManager *_client;
    std::optional<QString> _token;
    std::shared_ptr<Json> _profile;
    std::optional<QString> _notice;
    int _generation = 0;
    QPointer<ConnectionMonitor> _connection;
};

// The failure of a change refused while offline.
QString offlineText();
