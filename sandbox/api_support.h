#pragma once
// Small helpers shared by the sandbox API's handlers: reading request values
// leniently, building answers and paging lists.

#include "sandbox_api.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace sandbox {

using Reply = SandboxApi::Reply;

// A member of an object, or null when the object lacks it (or is no object).
const Json &member(const Json &object, const char *key);
// A JSON text or number as text, trimmed; "" for null, absent or other kinds.
QString text(const Json &value);
std::string utf8(const QString &text);
// A whole number from a JSON number or a text of digits (form fields).
std::optional<qint64> integer(const Json &value);
// A boolean from a JSON boolean or a form field ("true"/"false", "1"/"0").
std::optional<bool> boolean(const Json &value);
// An ISO 8601 date-time (or date) text; an invalid QDateTime when unreadable.
QDateTime dateTime(const Json &value);
// A route parameter as an identifier; std::nullopt when not a plain number.
std::optional<qint64> identifier(const QString &segment);

Json *findById(std::vector<Json> &records, qint64 id);
const Json *findById(const std::vector<Json> &records, qint64 id);

// Answers. Every successful answer is a non-empty JSON object.
Reply answer(int status, Json body);
Reply done(const QString &message, int status = 200);
Reply withData(Json data, const QString &message = {}, int status = 200);
Reply failure(int status, const QString &message);
Reply notFound(const QString &message);
// 422 with an `errors` object whose values are arrays of texts.
Reply invalid(const Json &errors);

// Validation errors collected per field, in the order they were found.
class Errors {
public:
    void add(const char *field, const QString &message);
    bool empty() const { return _errors.empty(); }
    const Json &json() const { return _errors; }

private:
    Json _errors = Json::object();
};

// The `page` and `limit` query members (1 and 20 when absent or unreadable;
// limit at most 100), the slice of `rows` for that page and the pagination
// object describing it.
struct Page {
    Json rows = Json::array();
    Json pagination;
};
Page paginate(const std::vector<Json> &rows, const QMap<QString, QString> &query);

}  // namespace sandbox
