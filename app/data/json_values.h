#pragma once
// Reading server records: JSON objects kept exactly as the server sent them
// and read by key, a missing member and null alike.

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

// Records are server JSON objects kept exactly as sent and read by key.
using Records = std::vector<Json>;

// Text form of a server value as shown or put into a path: strings as they
// are, numbers and booleans in their usual form, null (or absent) as "null".
QString jsonText(const Json &value);

// A member of a server record, a missing member and null alike giving null
// (also when `record` is not an object).
const Json &member(const Json &record, const char *key);

// A server number as a whole number (fractions dropped), for identifiers and
// counts; nothing when it is not a JSON number or lies outside 64 bits.
std::optional<qint64> toInteger(const Json &value);

// A server value inserted into a request path as exactly one segment: its
// text form, percent-encoded so that "/", "?" or "#" cannot leave the segment
// and "." or ".." cannot name another folder (their dots become "%252E").
QString pathSegment(const Json &value);

// Copies of the objects of a JSON array; null gives an empty list. Anything
// else than an array of objects throws std::runtime_error (not ApiException).
Records records(const Json &value);

// The `data` member of an answer, which must be an object (std::runtime_error otherwise).
Json dataObject(const Json &answer);

// The text of a value, or `fallback` when it is missing or null.
QString textOr(const Json &value, const QString &fallback);
// The text of a value, or `fallback` when it is missing, null or empty.
QString filledTextOr(const Json &value, const QString &fallback);
