#pragma once
// The one reader of ISO 8601 dates and date-times sent by the server.

#include <QDateTime>
#include <QString>

#include <optional>

// Parses a date ("2025-03-01") or a date and time separated by "T" or a space
// ("2025-03-01T07:30", "2025-03-01 07:30:15.123456Z", "…+02:00"), with
// optional seconds, fractions and a "Z" or numeric offset. Values with a zone
// are converted to local time; values without one are taken as local time.
// Returns nothing when the text is not such a value.
std::optional<QDateTime> parseIsoDateTime(const QString &text);
