#pragma once
// Comma-separated text for spreadsheets: one record per line, as RFC 4180
// describes it; written for an export, read for an import.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// One field of a record: its text, and whether it is a number the server
// sent as a number (written as it is, never guarded as a formula).
struct CsvCell {
    QString text;
    bool number = false;
};

// The records as a UTF-8 file with a byte-order mark (so that a spreadsheet
// reads accents and names correctly), fields split by `separator` (","; ";"
// where spreadsheets expect it), each record ending in CR LF. A field holding
// the separator, a double quote, a CR or an LF is enclosed in double quotes,
// its quotes doubled. A text field beginning with "=", "+", "-" or "@", also
// after spaces or tabs, or with a tab or a CR, gets a leading apostrophe, so
// that a spreadsheet shows it as text instead of running it as a formula.
QByteArray csvDocument(const QList<QList<CsvCell>> &records, QChar separator = u',');

// The separator of text a spreadsheet saved: ";" when the first line that
// holds either outside quoted fields has more semicolons than commas, ","
// otherwise.
QChar csvSeparator(QStringView text);

// Reads comma-separated text one record at a time, as RFC 4180 describes it
// and as spreadsheets write it: fields split by the separator, records ended
// by CR LF, LF or CR. A field that begins with a double quote may hold the
// separator, line breaks (each read as LF) and doubled quotes (read as one);
// anything after its closing quote is kept as it stands. The text must
// outlive the reader.
class CsvReader {
public:
    CsvReader(QStringView text, QChar separator);
    // The fields of the next record; nothing at the end of the text. A line
    // break at the very end starts no further record.
    std::optional<QStringList> next();
    // Whether the text ended inside a quoted field, which then took the rest
    // of the text into the last record.
    bool unclosedQuote() const { return _unclosed; }

private:
    QStringView _text;
    QChar _separator;
    qsizetype _at = 0;
    bool _unclosed = false;
};
