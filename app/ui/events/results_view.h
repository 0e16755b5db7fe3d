#pragma once
// The results of a contest or competition: three statistics and the table
// of the institution's students' results, exactly as the server sent them,
// which the user can export to a spreadsheet file.

#include "data/csv.h"
#include "data/event_repository.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

class ErrorNotice;
class QGridLayout;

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
    // `eventName` suggests the name of an exported file.
    ResultsView(const EventResults &results, bool competition, QString eventName, QWidget *parent = nullptr);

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

    // Whether an export is being chosen or written.
    bool exporting() const { return _exporting; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange(int columns);
    ResultsTable _fileTable() const;
    QCoro::Task<> _export();

    QGridLayout *_statistics;
    QList<QWidget *> _cards;
    int _columns = 0;
    ResultsTable _shown;
    // Each row's "submitted_at", for the file's dates, which are made only
    // when the results are exported.
    QList<Json> _submitted;
    QString _eventName;
    ErrorNotice *_exportError = nullptr;
    bool _exporting = false;
};
