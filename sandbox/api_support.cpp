/*
 * Turns loosely typed JSON members and route segments into Qt values, and builds the replies that
 * handlers send back. Lookups and conversions chain: member() gives null for a missing key, which
 * text() turns into an empty string and integer() or boolean() into nullopt, so callers test one
 * result for both missing and unusable input. Errors gathers messages by field for invalid(), and
 * the reply helpers all end in answer().
 */
#include "api_support.h"

#include <cmath>

namespace sandbox {

// Returns a reference into the object, or to one shared null, so the object must outlive its use.
const Json &member(const Json &object, const char *key) {
    static const Json null;
    if (!object.is_object()) return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// Booleans, null, arrays and objects give an empty string, which required-field checks treat as
// missing.
QString text(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>()).trimmed();
    if (value.is_number_integer()) return QString::number(value.get<qint64>());
    if (value.is_number()) return QString::fromStdString(value.dump());
    return {};
}

std::string utf8(const QString &text) { return text.toStdString(); }

// Accepts whole numbers in any form: 3.0 and " 12 " give 3 and 12, while 2.5 and "12a" give
// nullopt.
std::optional<qint64> integer(const Json &value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::floor(number)) return qint64(number);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 number = text(value).toLongLong(&ok);
        if (ok) return number;
    }
    return std::nullopt;
}

std::optional<bool> boolean(const Json &value) {
    if (value.is_boolean()) return value.get<bool>();
    const QString word = text(value).toLower();
    if (word == u"true" || word == u"1") return true;
    if (word == u"false" || word == u"0") return false;
    return std::nullopt;
}

QDateTime dateTime(const Json &value) {
    if (!value.is_string()) return {};
    const QString raw = text(value);
    QDateTime moment = QDateTime::fromString(raw, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(raw, Qt::ISODate);
    return moment;
}

// toLongLong() alone would also take a sign or leading blanks; requiring a digit first refuses
// "-5" and "+5".
std::optional<qint64> identifier(const QString &segment) {
    bool ok = false;
    const qint64 id = segment.toLongLong(&ok);
    if (!ok || segment.isEmpty() || !segment.front().isDigit()) return std::nullopt;
    return id;
}

// The first match wins. A record without a readable id gives nullopt, which equals no id.
Json *findById(std::vector<Json> &records, qint64 id) {
    for (Json &record : records)
        if (integer(member(record, "id")) == id) return &record;
    return nullptr;
}

const Json *findById(const std::vector<Json> &records, qint64 id) {
    for (const Json &record : records)
        if (integer(member(record, "id")) == id) return &record;
    return nullptr;
}

Reply answer(int status, Json body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply done(const QString &message, int status) {
    return answer(status, {{"success", true}, {"message", utf8(message)}});
}

Reply withData(Json data, const QString &message, int status) {
    Json body = {{"success", true}};
    if (!message.isEmpty()) body["message"] = utf8(message);
    body["data"] = std::move(data);
    return answer(status, std::move(body));
}

Reply failure(int status, const QString &message) {
    return answer(status, {{"success", false}, {"message", utf8(message)}});
}

Reply notFound(const QString &message) { return failure(404, message); }

Reply invalid(const Json &errors) {
    return answer(422, {{"success", false},
                        {"message", "The given data was invalid."},
                        {"errors", errors}});
}

void Errors::add(const char *field, const QString &message) {
    _errors[field].push_back(utf8(message));
}

// Missing or unusable values fall back to page 1 and 20 rows, with at most 100 per page. For 45
// rows at 20, pages is (45 + 19) / 20 = 3, and page 3 holds indexes 40 to 44. A page past the end
// comes back empty, and an empty list still counts as one page.
Page paginate(const std::vector<Json> &rows, const QMap<QString, QString> &query) {
    bool ok = false;
    qint64 page = query.value(QStringLiteral("page")).toLongLong(&ok);
    if (!ok || page < 1) page = 1;
    qint64 limit = query.value(QStringLiteral("limit")).toLongLong(&ok);
    if (!ok || limit < 1) limit = 20;
    limit = std::min<qint64>(limit, 100);
    const qint64 total = qint64(rows.size());
    const qint64 pages = std::max<qint64>(1, (total + limit - 1) / limit);

    Page result;
    for (qint64 i = (page - 1) * limit; i < std::min(total, page * limit); ++i)
        result.rows.push_back(rows[size_t(i)]);
    result.pagination = {{"page", page}, {"limit", limit}, {"total", total}, {"totalPages", pages}};
    return result;
}

}  // namespace sandbox
