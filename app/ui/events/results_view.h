#pragma once
// The results of a contest or competition: three statistics, how the scores
// spread and the table of the institution's students' results, exactly as
// the server sent them, which the user can export to a spreadsheet file,
// save as a PDF report or print.

#include "data/csv.h"
#include "data/event_repository.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ErrorNotice;
class QGridLayout;
struct ResultsReport;

// The results table: the column headings and, for each result row in the
// server's order, the cell texts. The view shows it and the export writes it
// from the same values, so the two cannot differ but in how dates are written.
struct ResultsTable {
    QStringList headings;
    QList<QList<CsvCell>> rows;
};

// Read-only: it neither sorts, ranks nor totals anything and makes no server
// call. The event page builds it again after every load.
class ResultsView : public QWidget {
    Q_OBJECT
public:
    // `details` is the event's record: its name suggests the name of an
    // exported file, and the report shows its kind, schedule and class.
    ResultsView(const EventResults &results, bool competition, const Json &details, QWidget *parent = nullptr);

    // A number of seconds (a JSON number or a text holding one) as minutes
    // and seconds, "2m 5s"; "—" when it is missing, not a number, negative or
    // too large to count in whole seconds.
    static QString _elapsed(const Json &value);

    // How dates are written: day first as everywhere on screen, or year first
    // ("2030-03-01 10:45", local time) in a file, which every spreadsheet
    // reads as a date whatever its own order of day and month.
    enum class Dates { Screen, File };

    // The table of `rows`: seven columns for a contest, eight (with "Overall
    // rank" first) for a competition; ranks and scores the server sent as
    // numbers are marked as numbers.
    static ResultsTable _table(const Records &rows, bool competition, Dates dates);

    // The file an export suggests: `eventName` without the characters a file
    // name may not hold, then "-results.csv".
    static QString _fileName(const QString &eventName);
    // The report a save suggests: the same name, then "-report.pdf".
    static QString _reportFileName(const QString &eventName);

    // The scores the chart counts: each row's `score` as a number (0 when
    // absent, as the table shows it); a score that is no number is left out.
    static QList<double> _scores(const Records &rows);
    // The highest score a contest allows: the sum of its questions' points,
    // when every question has a number of points; unknown otherwise.
    static std::optional<double> _highestPossible(const Json &details);

    // The CSV file of `table`: the headings, then the rows, split by
    // `separator`.
    static QByteArray _csv(const ResultsTable &table, QChar separator);

    // The formats the save dialog offers: comma-separated, then
    // semicolon-separated.
    static QStringList _csvFilters();
    // The separator of a format of _csvFilters(); `fallback` for another text.
    static QChar _separatorOf(const QString &filter, QChar fallback);
    // The separator chosen at first: ";" where `locale` writes numbers with a
    // decimal comma (its spreadsheets then split fields by ";"), "," elsewhere.
    static QChar _defaultSeparator(const QLocale &locale);

    // Whether an export or a report is being chosen, written or printed.
    bool exporting() const { return _exporting; }

    // The report as saved and printed.
    const ResultsReport &report() const { return *_report; }
    ~ResultsView() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange(int columns);
    ResultsTable _fileTable() const;
    // Runs one export, save or print at a time; shows `failure` when it throws.
    QCoro::Task<> _deliver(std::function<QCoro::Task<bool>()> action, QString failure);

    QGridLayout *_statistics;
    QList<QWidget *> _cards;
    int _columns = 0;
    ResultsTable _shown;
    // Each row's "submitted_at", for the file's dates, which are made only
    // when the results are exported.
    QList<Json> _submitted;
    QString _eventName;
    std::unique_ptr<ResultsReport> _report;
    ErrorNotice *_exportError = nullptr;
    bool _exporting = false;
};
