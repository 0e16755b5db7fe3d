#pragma once
// Loading the sandbox's starting data from its JSON seed file.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

// Dates in the seed are written relative to the sandbox's start so the demo
// stays current: "now", "now-2h", "now+3d+90m" become UTC date-times
// ("2025-03-01T07:30:00Z"); "today", "today+14d" become dates ("2025-03-15").
// Units: d (days), h (hours), m (minutes). Other texts give std::nullopt.
std::optional<QString> relativeDate(const QString &text, const QDateTime &now);

// Replaces every relative date text anywhere inside `value` (see relativeDate).
void resolveRelativeDates(Json &value, const QDateTime &now);

// Reads and parses the seed file and resolves its relative dates.
// On failure returns std::nullopt and sets `error`.
std::optional<Json> loadSeed(const QString &file, const QDateTime &now, QString *error);

// A small one-page PDF document showing the given lines, used as the stored
// receipt file of seeded payments.
QByteArray receiptPdf(const QStringList &lines);

// A UTC date-time in the form the sandbox answers with: 2025-03-01T07:30:00Z.
QString isoDateTime(const QDateTime &moment);
