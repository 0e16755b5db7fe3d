#include "data/question_import.h"

#include "data/csv.h"
#include "data/question_body.h"

#include <QStringDecoder>

#include <algorithm>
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

// Windows-1252 from 0x80 to 0x9F; 0 where the code page defines nothing.
// The other bytes are the Latin-1 characters of the same number. Written out
// here because not every Qt build carries a Windows-1252 codec.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80–87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88–8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90–97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98–9F
};

// The text of Windows-1252 bytes; nothing when a byte is undefined there.
std::optional<QString> windows1252Text(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        const char16_t unit = value >= 0x80 && value <= 0x9F ? kWindows1252[value - 0x80] : char16_t(value);
        if (unit == 0) return std::nullopt;
        *out++ = unit;
    }
    return text;
}

// Whether a "?" stands between two letters, the mark a spreadsheet leaves
// where it could not save a character in the file's code page ("H?O").
bool lostCharacter(const QString &text) {
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text[i] == u'?' && text[i - 1].isLetter() && text[i + 1].isLetter()) return true;
    return false;
}

// The outcome of a file refused as a whole.
QuestionImport refused(QStringList problems) {
    QuestionImport result;
    result.problems = std::move(problems);
    return result;
}

}  // namespace

QString rowList(const QList<qsizetype> &rows) {
    constexpr qsizetype kNamed = 10;
    if (rows.size() == 1) return u"Row %1"_s.arg(rows.front());
    QStringList numbers;
    for (qsizetype row : rows.first(qMin(rows.size(), kNamed))) numbers << QString::number(row);
    const QString last = rows.size() > kNamed ? u"%1 more"_s.arg(rows.size() - kNamed) : numbers.takeLast();
    return u"Rows %1 and %2"_s.arg(numbers.join(u", "_s), last);
}

QStringList questionImportColumns() {
    // The typed fields with the chosen answer before the optional points.
    QStringList columns;
    for (const QuestionField &field : questionFields()) columns << QLatin1StringView(field.key);
    columns.insert(columns.size() - 1, QLatin1StringView(correctAnswerField().key));
    return columns;
}

QByteArray questionTemplate(QChar separator) {
    QList<CsvCell> header;
    for (const QString &column : questionImportColumns()) header << CsvCell{column};
    const QList<CsvCell> example{{u"Which planet is closest to the Sun?"_s},
                                 {u"Mercury"_s},
                                 {u"Venus"_s},
                                 {u"Earth"_s},
                                 {u"Mars"_s},
                                 {u"A"_s},
                                 {u"1"_s, true}};
    return csvDocument({header, example}, separator);
}

QString importFileTooLarge() { return u"Choose a file no larger than 2 MB."_s; }

QuestionImport readQuestionImport(const QByteArray &bytes) {
    if (bytes.size() > kMaxImportBytes) return refused({importFileTooLarge()});
    const QString notUtf8 = u"The file is not UTF-8 text. Save it as CSV UTF-8 and try again."_s;
    // A "Unicode text" save is UTF-16: neither UTF-8 nor a code page.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return refused({notUtf8});
    // The decoder skips a byte-order mark at the start.
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text = decoder.decode(bytes);
    QStringList notes;
    if (decoder.hasError()) {
        // Spreadsheets on Windows save "CSV" in the ANSI code page, which is
        // Windows-1252 for the languages written in Latin letters.
        QByteArrayView ansi(bytes);
        if (ansi.startsWith("\xEF\xBB\xBF")) ansi = ansi.sliced(3);
        if (ansi.contains('\0')) return refused({notUtf8});
        std::optional<QString> read = windows1252Text(ansi);
        if (!read)
            return refused(
                {u"The file is neither UTF-8 nor Windows-1252 text. Save it as CSV UTF-8 and try again."_s});
        text = std::move(*read);
        notes << u"Read as Windows-1252 (the file is not UTF-8)."_s;
    }

    // The header is the first line with text; blank lines before it still
    // count as rows.
    CsvReader reader(text, csvSeparator(text));
    qsizetype row = 0;
    std::optional<QStringList> header;
    while ((header = reader.next()) && blank(*header)) ++row;
    ++row;
    if (!header) return refused({u"The file is empty."_s});

    std::vector<Column> columns;
    for (const QuestionField &field : questionFields())
        columns.push_back({&field, std::strcmp(field.key, "points") != 0, {}});
    columns.push_back({&correctAnswerField(), true, {}});
    if (QStringList problems = placeColumns(*header, columns); !problems.isEmpty()) return refused(problems);
    const Column &answer = columns.back();

    QuestionImport result;
    QList<qsizetype> lostRows;
    int count = 0;
    while (const std::optional<QStringList> cells = reader.next()) {
        ++row;
        if (reader.unclosedQuote()) {
            result.problems << u"Row %1: A quoted cell has no closing quote."_s.arg(row);
            break;
        }
        if (blank(*cells)) continue;
        if (++count > kMaxImportQuestions)
            return refused({u"The file has more than %1 questions. Split it into smaller files."_s.arg(
                kMaxImportQuestions)});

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
        if (!valid) continue;
        result.questions << questionBody(values, letter);
        result.rows << row;
        if (std::any_of(values.cbegin(), values.cend(), lostCharacter)) lostRows << row;
    }
    if (result.problems.isEmpty() && result.questions.isEmpty())
        result.problems << u"The file has no questions under its first line."_s;
    if (!result.problems.isEmpty()) {
        result.questions.clear();
        result.rows.clear();
        return result;
    }
    if (!lostRows.isEmpty())
        notes << rowList(lostRows) + (lostRows.size() == 1 ? u" has"_s : u" have"_s) +
                     u" a “?” between letters: the spreadsheet may have lost a character when it saved the file."_s;
    result.notes = std::move(notes);
    return result;
}
