#include "data/institution_api.h"

#include "build_config.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kInvalidAddress = u"Configure a valid HTTPS API address."_s;
const QString kTimedOut = QStringLiteral(
    "The request timed out. Check history before retrying a submission, as it may have reached the server.");
const QString kTransport = QStringLiteral(
    "Cannot connect securely to Molvaro. Check your connection; check history before retrying a submission.");
const QString kSessionEnded = u"This session has ended. Please sign in again."_s;
const QString kSessionExpired = u"Your session expired. Please sign in again."_s;
const QString kSignInAgain = u"Please sign in again."_s;
const QString kTooMany = u"Too many attempts. Please wait a minute and try again."_s;
const QString kUnavailable = u"The service is temporarily unavailable. Please try again."_s;
const QString kUnexpected = u"The server returned an unexpected response."_s;
const QString kNoSession = u"The server did not return a valid session."_s;
const QString kInstitutionOnly = QStringLiteral(
    "This application is for institution accounts only. Please use the player app or admin portal.");
const QString kNotConfirmed =
    u"Signed out on this device. Server revocation could not be confirmed."_s;
const QString kReceiptSize = u"Choose a non-empty receipt no larger than 5 MB."_s;
const QString kReceiptType = u"Choose a PDF, JPG or PNG receipt."_s;
const QString kReceiptName = u"Invalid receipt filename."_s;
const QString kReceiptFile = u"The server returned an unexpected receipt file."_s;

constexpr qsizetype kMaxUpload = 5242880;    // 5 MiB
constexpr qsizetype kMaxDownload = 6291456;  // 6 MiB

// The media type of a Content-Type value: before ";", trimmed, lower case.
QByteArray mediaType(const QByteArray &contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// The charset parameter of a Content-Type value, unquoted; "" when none.
QByteArray charsetOf(const QByteArray &contentType) {
    const QList<QByteArray> parts = contentType.split(';');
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
    if (!decoder.isValid()) {
        const bool json = charset.isEmpty() && mediaType(contentType) == "application/json";
        decoder = QStringDecoder(json ? QStringConverter::Utf8 : QStringConverter::Latin1);
    }
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Parameter values in a multipart part header: RFC 7578 lets senders
// percent-encode the characters that would end the quoted value or the line.
QByteArray quotedParameter(const QString &value) {
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Connection, TLS and proxy failures, and broken HTTP exchanges. Statuses
    // the server answered with map to the other error groups and are read
    // from the status code instead.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
}

}  // namespace

ApiException::ApiException(QString message, int statusCode)
    : _message(std::move(message)), _statusCode(statusCode), _what(_message.toUtf8()) {}

QUrl apiBase(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw ApiException(kInvalidAddress);
    QUrl normalised = url;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    normalised.setPath(path + u'/', QUrl::StrictMode);
    return normalised;
}

QUrl apiBase() { return apiBase(QStringLiteral(MOLVARO_API_BASE)); }

InstitutionApi::InstitutionApi(const QUrl &base, QObject *parent, int timeoutMs)
    : QObject(parent), _base(base), _timeoutMs(timeoutMs), _client(new QNetworkAccessManager(this)) {
    // Nothing is kept between requests besides the bearer token.
    _client->setCookieJar(nullptr);
    _client->setCache(nullptr);
}

InstitutionApi::~InstitutionApi() = default;

void InstitutionApi::dispose() {
    disconnect(this, nullptr, nullptr, nullptr);
    if (_client) {
        delete _client;
        _client = nullptr;
    }
}

QNetworkRequest InstitutionApi::_prepare(const QString &path) const {
    return QNetworkRequest(_base.resolved(QUrl(path, QUrl::StrictMode)));
}

QCoro::Task<Json> InstitutionApi::request(QString method, QString path, std::optional<Json> body) {
    QNetworkRequest request = _prepare(path);
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray bytes = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    const RawResponse response = co_await _send(std::move(request), method.toLatin1(), bytes);
    co_return _json(response);
}

QCoro::Task<RawResponse> InstitutionApi::_send(QNetworkRequest request, QByteArray method,
                                               QByteArray body) {
    const int generation = _generation;
    if (!_client) throw ApiException(kTransport);

    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Accept", "application/json");
    if (_token) request.setRawHeader("Authorization", "Bearer " + _token->toUtf8());

    static const QList<QSslCertificate> extraCa =
        QSslCertificate::fromData(QByteArrayLiteral(MOLVARO_EXTRA_CA), QSsl::Pem);
    if (!extraCa.isEmpty()) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.addCaCertificates(extraCa);
        request.setSslConfiguration(ssl);
    }

    QNetworkReply *reply = _client->sendCustomRequest(request, method, body);
    // One limit over the whole exchange: when it passes, the reply is
    // aborted and the caller told it timed out.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    limit.start(_timeoutMs);

    co_await qCoro(reply).waitForFinished();
    limit.stop();
    reply->deleteLater();

    if (timedOut) throw ApiException(kTimedOut);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error())) throw ApiException(kTransport);

    RawResponse response{status.toInt(), reply->rawHeader("Content-Type"), reply->readAll()};
    if (generation != _generation) throw ApiException(kSessionEnded);
    if (response.status == 401) {
        _clear(kSessionExpired);
        throw ApiException(kSignInAgain, 401);
    }
    if (response.status < 200 || response.status > 299) _json(response);  // throws the mapped error
    co_return response;
}

Json InstitutionApi::_json(const RawResponse &response) const {
    Json object = Json::object();
    if (const std::optional<QString> text = decodeBody(response.body, response.contentType)) {
        Json parsed = Json::parse(text->toStdString(), nullptr, false);
        if (parsed.is_object()) object = std::move(parsed);
    }

    const bool success = response.status >= 200 && response.status <= 299;
    const auto flag = object.find("success");
    const bool refused = flag != object.end() && flag->is_boolean() && !flag->get<bool>();
    if (success && !refused) {
        if (object.empty()) throw ApiException(kUnexpected);
        return object;
    }

    QStringList texts;
    const auto errors = object.find("errors");
    if (errors != object.end() && errors->is_object()) {
        for (const auto &[key, value] : errors->items()) {
            if (value.is_array())
                for (const Json &element : value) texts.append(jsonText(element));
            else
                texts.append(jsonText(value));
        }
    }
    QString message;
    const auto serverMessage = object.find("message");
    if (response.status == 429)
        message = kTooMany;
    else if (response.status >= 500)
        message = kUnavailable;
    else if (!texts.isEmpty())
        message = texts.join(u'\n');
    else if (serverMessage != object.end() && !serverMessage->is_null())
        message = jsonText(*serverMessage);
    else
        message = u"The request could not be completed (%1)."_s.arg(response.status);
    throw ApiException(message, response.status);
}

void InstitutionApi::_clear(std::optional<QString> notice) {
    ++_generation;
    _token.reset();
    _profile.reset();
    _notice = std::move(notice);
    emit sessionChanged();
}

QCoro::Task<> InstitutionApi::signIn(QString email, QString password) {
    _notice.reset();
    Json credentials = Json::object();
    credentials["email"] = email.trimmed().toStdString();
    credentials["password"] = password.toStdString();
    const Json login = co_await request(u"POST"_s, u"auth/login"_s, std::move(credentials));
    const auto token = login.find("token");
    if (token == login.end() || !token->is_string() || token->get<std::string>().empty())
        throw ApiException(kNoSession);
    _token = QString::fromStdString(token->get<std::string>());

    std::exception_ptr failure;
    try {
        const auto user = login.find("user");
        const bool institution = user != login.end() && user->is_object() && user->contains("role") &&
                                 (*user)["role"] == "institution";
        if (!institution) throw ApiException(kInstitutionOnly);
        const Json answer = co_await request(u"GET"_s, u"auth/institution/profile"_s);
        const auto data = answer.find("data");
        if (data == answer.end() || !data->is_object())
            throw std::runtime_error("the institution profile is not an object");
        _profile = std::make_shared<Json>(*data);
        emit sessionChanged();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The new session is not usable: revoke it on the server (whatever the
    // outcome), end it here, and report the first failure.
    try {
        co_await request(u"POST"_s, u"auth/logout"_s);
    } catch (...) {
    }
    _clear();
    std::rethrow_exception(failure);
}

QCoro::Task<> InstitutionApi::signOut() {
    bool confirmed = true;
    try {
        co_await request(u"POST"_s, u"auth/logout"_s);
    } catch (...) {
        confirmed = false;
    }
    if (confirmed)
        _clear();
    else
        _clear(kNotConfirmed);
}

QCoro::Task<Json> InstitutionApi::uploadPayment(Json fields, QByteArray bytes, QString name) {
    if (bytes.isEmpty() || bytes.size() > kMaxUpload) throw ApiException(kReceiptSize);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ending = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    QByteArray type;
    if (ending == u"pdf")
        type = "application/pdf";
    else if (ending == u"jpg" || ending == u"jpeg")
        type = "image/jpeg";
    else if (ending == u"png")
        type = "image/png";
    else
        throw ApiException(kReceiptType);
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString fileName = name.mid(slash + 1);

    const QByteArray boundary =
        "MolvaroBoundary" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray body;
    for (const auto &[key, value] : fields.items()) {
        if (value.is_null()) continue;
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                quotedParameter(QString::fromStdString(key)) + "\"\r\n\r\n" + jsonText(value).toUtf8() + "\r\n";
    }
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"receiptFile\"; filename=\"" +
            quotedParameter(fileName) + "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n";
    body += "--" + boundary + "--\r\n";

    QNetworkRequest request = _prepare(u"payments"_s);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    const RawResponse response = co_await _send(std::move(request), "POST", body);
    co_return _json(response);
}

QCoro::Task<QByteArray> InstitutionApi::downloadReceipt(QString name) {
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
        throw ApiException(kReceiptName);
    // Encoded as a URI component: letters, digits and -_.!~*'() stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(name, "!~*'()");
    QNetworkRequest request(_base.resolved(QUrl(u"payments/receipts/"_s +
                                                QString::fromLatin1(encoded), QUrl::StrictMode)));
    const RawResponse response = co_await _send(std::move(request), "GET", {});
    static const QList<QByteArray> accepted = {"application/pdf", "image/jpeg", "image/png",
                                               "application/octet-stream"};
    if (!accepted.contains(mediaType(response.contentType)) || response.body.isEmpty() ||
        response.body.size() > kMaxDownload)
        throw ApiException(kReceiptFile);
    co_return response.body;
}
