#pragma once
// Comma-separated text for spreadsheets: one record per line, as RFC 4180
// describes it.

#include <QByteArray>
#include <QList>
#include <QString>

// One field of a record: its text, and whether it is a number the server
// sent as a number (written as it is, never guarded as a formula).
struct CsvCell {
    QString text;
    bool number = false;
};

// The records as a UTF-8 file with a byte-order mark (so that a spreadsheet
// reads accents and names correctly), each record ending in CR LF. A field
// holding a comma, a double quote, a CR or an LF is enclosed in double quotes,
// its quotes doubled. A text field beginning with "=", "+", "-", "@", a tab
// or a CR gets a leading apostrophe, so that a spreadsheet shows it as text
// instead of running it as a formula.
QByteArray csvDocument(const QList<QList<CsvCell>> &records);
