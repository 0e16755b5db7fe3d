#include "data/iso_date.h"

#include <QRegularExpression>

std::optional<QDateTime> parseIsoDateTime(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2}))"                              // date
        R"((?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"   // time
        R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"),                         // zone
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;

    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    const bool hasTime = match.hasCaptured(4);
    const QString zone = match.captured(8);
    if (!hasTime && !zone.isEmpty()) return std::nullopt;  // a zone needs a time

    int milliseconds = 0;
    if (match.hasCaptured(7)) milliseconds = match.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time = hasTime ? QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                                       match.hasCaptured(6) ? match.captured(6).toInt() : 0, milliseconds)
                               : QTime(0, 0);
    if (!time.isValid()) return std::nullopt;

    if (zone.isEmpty()) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (local.isValid()) return local;
        // A time that the clocks skip when summer time begins (midnight, on
        // some days in some zones): read it with the offset in force before
        // the change, which gives the same moment as the first valid local
        // time after it (the start of the day, for a date alone).
        const QDateTime before(date.addDays(-1), time, Qt::LocalTime);
        if (!before.isValid()) return std::nullopt;
        const QDateTime shifted =
            QDateTime(date, time, Qt::OffsetFromUTC, before.offsetFromUtc()).toLocalTime();
        if (!shifted.isValid()) return std::nullopt;
        return shifted;
    }
    int offsetSeconds = 0;
    if (zone.compare(u"Z", Qt::CaseInsensitive) != 0) {
        const QString digits = QString(zone.mid(1)).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59) return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
    }
    const QDateTime zoned(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!zoned.isValid()) return std::nullopt;
    return zoned.toLocalTime();
}
