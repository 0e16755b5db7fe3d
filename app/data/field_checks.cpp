/*
 * Each check trims its text and returns either nothing or the message to show.
 */
#include "data/field_checks.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QString> requiredText(const QString &text) {
    if (text.trimmed().isEmpty()) return u"This field is required."_s;
    return std::nullopt;
}

std::optional<QString> integerRange(const QString &text, int maximum) {
    static const QRegularExpression whole(u"^[+-]?[0-9]+$"_s);
    const QString value = text.trimmed();
    bool ok = false;
    // A number too large for 64 bits leaves `ok` false, so it is refused like "1.5" or empty text;
    // "+7" passes as 7.
    const qlonglong number = whole.match(value).hasMatch() ? value.toLongLong(&ok, 10) : 0;
    if (ok && number >= 1 && number <= maximum) return std::nullopt;
    return u"Enter a whole number from 1 to %1."_s.arg(maximum);
}
