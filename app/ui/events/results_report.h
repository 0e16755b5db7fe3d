#pragma once
// The printable results report of a contest or competition: the event, its
// statistics, the score distribution chart and the results table in rank
// order, over as many pages as the table needs, each table page repeating
// the column headings and every page numbered. One drawing routine serves a
// PDF file and a printer alike.

#include "ui/events/results_view.h"
#include "ui/events/score_chart.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QPageSize>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QPagedPaintDevice;
class QWidget;

struct ResultsReport {
    QString title;
    // Caption and value: the kind, the schedule, the class.
    QList<QPair<QString, QString>> facts;
    QList<QPair<QString, QString>> statistics;
    QList<ScoreBand> bands;
    ResultsTable table;
};

// The paper a report is laid out on when nothing else says: Letter where
// `locale` measures in the US system, A4 everywhere else.
QPageSize reportPageSize(const QLocale &locale);

// Draws `report` on `device`, starting a new page wherever the table runs
// over: every page, or pages `first` to `last` (counted from 1; `last` 0 or
// past the end stands for the last page), each numbered as in the whole
// report. Returns the number of pages of the whole report; 0 when the
// device could not be painted on. Nothing is drawn when `first` lies past
// the last page.
int paintResultsReport(QPagedPaintDevice &device, const ResultsReport &report, int first = 1, int last = 0);

// `report` as a PDF document on `size` paper.
QByteArray resultsReportPdf(const ResultsReport &report, const QPageSize &size);

// Shows the print dialog over `parent` with the paper of the default printer
// (or of the system's locale when there is none) and prints `report` when the
// user confirms: all of it, or the range of pages chosen there. Returns
// false when the dialog was cancelled or `parent` went away; throws
// ApiException when the range starts past the report's last page (nothing
// is printed) and std::runtime_error when printing failed.
QCoro::Task<bool> printResultsReport(QWidget *parent, ResultsReport report);

// For tests: the next printResultsReport shows no dialog and prints to a
// PDF file at `path` on `size` paper, pages `first` to `last` as chosen in
// the dialog (0 and 0: all of them); nothing stands for a cancelled dialog.
void answerNextPrint(std::optional<QString> path, QPageSize size = QPageSize(QPageSize::A4), int first = 0,
                     int last = 0);
