#pragma once
// The picker of a contest's start or end: a day, then a time of day.

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// Asks for a day (from 1 January 2000 to 1 January 2100, weeks starting on
// the system's first day) and then a time of day, both in local time,
// starting from `current`. Nothing when either is cancelled or `parent` goes
// away meanwhile; else the picked minute with seconds and fractions zero.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *parent, QString dateTitle, QString timeTitle,
                                                   QDateTime current);
