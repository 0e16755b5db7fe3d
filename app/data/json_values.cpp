#include "data/json_values.h"

#include <QUrl>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

QString jsonText(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

const Json &member(const Json &record, const char *key) {
    static const Json null;
    if (!record.is_object()) return null;
    const auto found = record.find(key);
    return found == record.end() ? null : *found;
}

std::optional<qint64> toInteger(const Json &value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (!value.is_number_float()) return std::nullopt;
    const double number = std::trunc(value.get<double>());
    // ±2^63 are exactly representable; from them on nothing fits. -2^63 itself
    // fits, but as a double it also stands for -2^63 - 1 and its neighbours
    // (which the parser reads as doubles), so it is refused too; the exact
    // -2^63 arrives as an integer, above.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number <= -9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

QString pathSegment(const Json &value) {
    const QString text = jsonText(value);
    // "." and ".." would be read as "this folder" and "the folder above". A
    // dot percent-encoded once does not help: URL parsers decode "%2E" back
    // into a dot (QUrl does, and WHATWG parsers treat "%2E" segments as dot
    // segments), so their dots are encoded twice. The server reads the text
    // "%2E", which names no record.
    if (text == u"." || text == u"..") return QString(text).replace(u'.', QStringLiteral("%252E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

Records records(const Json &value) {
    if (value.is_null()) return {};
    if (!value.is_array()) throw std::runtime_error("expected a list of records");
    Records list;
    list.reserve(value.size());
    for (const Json &element : value) {
        if (!element.is_object()) throw std::runtime_error("expected a list of records");
        list.push_back(element);
    }
    return list;
}

Json dataObject(const Json &answer) {
    const Json &data = member(answer, "data");
    if (!data.is_object()) throw std::runtime_error("expected a data object");
    return data;
}

QString textOr(const Json &value, const QString &fallback) {
    return value.is_null() ? fallback : jsonText(value);
}

QString filledTextOr(const Json &value, const QString &fallback) {
    const QString text = textOr(value, QString());
    return text.isEmpty() ? fallback : text;
}
