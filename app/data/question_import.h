#pragma once
// Questions read from a spreadsheet saved as CSV: a header line naming the
// columns, then one question per row, each checked by the question editor's
// own rules before anything is sent.

#include "data/json_values.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The largest file read, and the most questions one file may hold.
inline constexpr qint64 kMaxImportBytes = 2 * 1024 * 1024;
inline constexpr int kMaxImportQuestions = 500;

struct QuestionImport {
    // The bodies to send, in file order, exactly as the question editor
    // sends them. Empty when there are problems.
    QList<Json> questions;
    // The row of the file each question was read from, numbered as in the
    // problems below; one for each of `questions`.
    QList<qsizetype> rows;
    // What is wrong with the file, in file order, such as "Row 4: Option B:
    // This field is required." (rows numbered as a spreadsheet shows them,
    // the header being row 1). Empty when every row is valid.
    QStringList problems;
    // What the preview points out in a valid file, one line each: that it
    // was read as Windows-1252, and the rows where a "?" stands between
    // letters (a character the spreadsheet could not save).
    QStringList notes;
};

// Reads a CSV file: UTF-8 with or without a byte-order mark, separated by
// commas or semicolons (guessed from the header line). A file that is not
// UTF-8 is read as Windows-1252, the code page spreadsheets save "CSV" in on
// Windows, unless it holds one of the five bytes that code page leaves
// undefined, a NUL byte or a UTF-16 byte-order mark; such a file is refused.
// The header names the columns "question_text", "option_a" … "option_d",
// "correct_answer" and optionally "points", in any order, or by the editor's
// captions ("Question", "Option A" … "Correct answer", "Points"), in any
// case; other columns are ignored. A row whose cells are all blank is skipped; a blank or missing
// points cell stands for 1. A file larger than kMaxImportBytes or with more
// than kMaxImportQuestions rows is refused with that one problem, and reading
// stops at the first row too many.
QuestionImport readQuestionImport(const QByteArray &bytes);

// The column names a file's first line may use, in the order a template
// writes them: "question_text", "option_a" … "option_d", "correct_answer",
// "points".
QStringList questionImportColumns();

// A file to fill in: the first line naming questionImportColumns(), then one
// example question, as csvDocument() writes it with `separator`. Reading it
// gives that one question.
QByteArray questionTemplate(QChar separator = u',');

// Rows of a file as a sentence begins with them: "Row 3", "Rows 3 and 7",
// "Rows 2, 3, … 11 and 5 more". `rows` is not empty.
QString rowList(const QList<qsizetype> &rows);

// The problem of a file larger than kMaxImportBytes, for a caller that
// refuses it from its size before reading it.
QString importFileTooLarge();
