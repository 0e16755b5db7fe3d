#include "data/question_import.h"

#include "data/csv.h"
#include "data/question_body.h"

#include <QStringDecoder>

#include <cstring>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A column the file must or may name, and where the header put it.
struct Column {
    const QuestionField *field;
    bool required;
    std::optional<qsizetype> index;
};

QString rowProblem(qsizetype row, const QuestionField &field, const QString &message) {
    return u"Row %1: %2: %3"_s.arg(row).arg(field.labelText(), message);
}

bool names(const QString &heading, const QuestionField &field) {
    const QString text = heading.trimmed();
    return text.compare(QLatin1StringView(field.key), Qt::CaseInsensitive) == 0 ||
           text.compare(field.labelText(), Qt::CaseInsensitive) == 0;
}

bool blank(const QStringList &cells) {
    for (const QString &cell : cells)
        if (!cell.trimmed().isEmpty()) return false;
    return true;
}

// Finds every column in the header; the problems of a header that lacks a
// required column or names one twice.
QStringList placeColumns(const QStringList &header, std::vector<Column> &columns) {
    QStringList problems;
    for (Column &column : columns) {
        for (qsizetype i = 0; i < header.size(); ++i) {
            if (!names(header[i], *column.field)) continue;
            if (column.index) {
                problems << u"The first line names the “%1” column twice."_s.arg(column.field->labelText());
                break;
            }
            column.index = i;
        }
        if (!column.index && column.required)
            problems << u"The first line has no “%1” or “%2” column."_s.arg(column.field->labelText(),
                                                                          QLatin1StringView(column.field->key));
    }
    return problems;
}

QString cell(const QStringList &cells, const Column &column) {
    return column.index && *column.index < cells.size() ? cells[*column.index] : QString();
}

}  // namespace

QString importFileTooLarge() { return u"Choose a file no larger than 2 MB."_s; }

QuestionImport readQuestionImport(const QByteArray &bytes) {
    if (bytes.size() > kMaxImportBytes) return {{}, {importFileTooLarge()}};
    // The decoder skips a byte-order mark at the start.
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return {{}, {u"The file is not UTF-8 text. Save it as CSV UTF-8 and try again."_s}};

    // The header is the first line with text; blank lines before it still
    // count as rows.
    CsvReader reader(text, csvSeparator(text));
    qsizetype row = 0;
    std::optional<QStringList> header;
    while ((header = reader.next()) && blank(*header)) ++row;
    ++row;
    if (!header) return {{}, {u"The file is empty."_s}};

    std::vector<Column> columns;
    for (const QuestionField &field : questionFields())
        columns.push_back({&field, std::strcmp(field.key, "points") != 0, {}});
    columns.push_back({&correctAnswerField(), true, {}});
    if (QStringList problems = placeColumns(*header, columns); !problems.isEmpty()) return {{}, problems};
    const Column &answer = columns.back();

    QuestionImport result;
    int count = 0;
    while (const std::optional<QStringList> cells = reader.next()) {
        ++row;
        if (reader.unclosedQuote()) {
            result.problems << u"Row %1: A quoted cell has no closing quote."_s.arg(row);
            break;
        }
        if (blank(*cells)) continue;
        if (++count > kMaxImportQuestions)
            return {{}, {u"The file has more than %1 questions. Split it into smaller files."_s.arg(kMaxImportQuestions)}};

        QStringList values;
        bool valid = true;
        for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
            const QuestionField &field = *columns[i].field;
            QString value = cell(*cells, columns[i]);
            if (!columns[i].required && value.trimmed().isEmpty()) value = u"1"_s;
            if (const std::optional<QString> message = checkQuestionField(field, value)) {
                result.problems << rowProblem(row, field, *message);
                valid = false;
            }
            values << value;
        }
        const QString letter = cell(*cells, answer).trimmed().toUpper();
        if (letter.size() != 1 || !u"ABCD"_s.contains(letter)) {
            result.problems << rowProblem(row, *answer.field, u"Enter A, B, C or D."_s);
            valid = false;
        }
        if (valid) result.questions << questionBody(values, letter);
    }
    if (result.problems.isEmpty() && result.questions.isEmpty())
        result.problems << u"The file has no questions under its first line."_s;
    if (!result.problems.isEmpty()) result.questions.clear();
    return result;
}
