#pragma once
// Writing a file the user chose to save, on a worker thread so that a large
// file on a slow disk never stops the window; and saving a spreadsheet CSV
// file in the format the user picks.

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

// Writes `bytes` to a temporary file beside `path` and renames it over `path`
// only once it is complete, so a failed write leaves an earlier file of that
// name untouched. Resumes on the calling (user-interface) thread; throws
// std::runtime_error when the file cannot be written.
QCoro::Task<> writeWholeFile(QString path, QByteArray bytes);

// The formats a CSV file is saved in: comma-separated, then
// semicolon-separated.
QStringList csvFileFormats();
// The separator of a format of csvFileFormats(); `fallback` for another text.
QChar csvFormatSeparator(const QString &format, QChar fallback);
// The separator chosen at first: ";" where `locale` writes numbers with a
// decimal comma (its spreadsheets then split fields by ";"), "," elsewhere.
QChar defaultCsvSeparator(const QLocale &locale);

// Asks where to save a file, suggesting `name` and offering each of
// `formats` (Qt name filters) with `selected` chosen at first, then writes
// `document(chosen format)` there with writeWholeFile(). Returns false when
// the dialog was cancelled or `parent` went away meanwhile (nothing is
// written); throws std::runtime_error when the file cannot be written.
QCoro::Task<bool> saveDocumentFile(QWidget *parent, QString caption, QString name, QStringList formats,
                                   QString selected, std::function<QByteArray(const QString &format)> document);

// Asks where to save a CSV file, suggesting `name` and offering both
// formats with the system's usual one chosen, then saves
// `document(separator)` through saveDocumentFile().
QCoro::Task<bool> saveCsvFile(QWidget *parent, QString caption, QString name,
                              std::function<QByteArray(QChar separator)> document);
