#include "data/question_body.h"

#include "data/field_checks.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

// The tables hold untranslated captions and the lookup happens on each call, so the context here
// must stay the one given to QT_TRANSLATE_NOOP.
QString QuestionField::labelText() const { return QCoreApplication::translate("QuestionEditor", label); }

// The importer's column list puts the correct answer just before the last entry, so "points" must
// stay last.
const std::array<QuestionField, 6> &questionFields() {
    static const std::array<QuestionField, 6> fields{{
        {"question_text", QT_TRANSLATE_NOOP("QuestionEditor", "Question")},
        {"option_a", QT_TRANSLATE_NOOP("QuestionEditor", "Option A")},
        {"option_b", QT_TRANSLATE_NOOP("QuestionEditor", "Option B")},
        {"option_c", QT_TRANSLATE_NOOP("QuestionEditor", "Option C")},
        {"option_d", QT_TRANSLATE_NOOP("QuestionEditor", "Option D")},
        {"points", QT_TRANSLATE_NOOP("QuestionEditor", "Points")},
    }};
    return fields;
}

const QuestionField &correctAnswerField() {
    static const QuestionField field{"correct_answer", QT_TRANSLATE_NOOP("QuestionEditor", "Correct answer")};
    return field;
}

namespace {
bool isPoints(const QuestionField &field) { return std::strcmp(field.key, "points") == 0; }

// The points of a record as the editor shows them (see questionValues).
QString pointsText(const Json &value) {
    if (value.is_null()) return QStringLiteral("1");
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Beyond 2^53 a double no longer tells whole numbers apart; the check
        // refuses such points anyway.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        return jsonText(value);
    }
    const QString text = jsonText(value);
    if (!value.is_string()) return text;
    // Digits with a fraction of zeros only: "2.0", "2.00".
    static const QRegularExpression wholeWithZeros(QStringLiteral("^\\s*([0-9]+)\\.0+\\s*$"));
    // " 2.00 " gives "2", while "2.50" does not match and keeps its text.
    const QRegularExpressionMatch match = wholeWithZeros.match(text);
    return match.hasMatch() ? match.captured(1) : text;
}
}  // namespace

std::optional<QString> checkQuestionField(const QuestionField &field, const QString &text) {
    return isPoints(field) ? integerRange(text, kMaximumPoints) : requiredText(text);
}

std::optional<QString> checkCorrectAnswer(const QString &letter) {
    // The length test is needed because contains() also accepts an empty text and runs such as
    // "AB".
    if (letter.size() == 1 && QStringLiteral("ABCD").contains(letter)) return std::nullopt;
    return QCoreApplication::translate("QuestionEditor", "Choose option A, B, C or D.");
}

QStringList questionValues(const Json &question) {
    QStringList values;
    for (const QuestionField &field : questionFields()) {
        const Json &value = member(question, field.key);
        values << (isPoints(field) ? pointsText(value) : textOr(value, QString()));
    }
    return values;
}

// " b " gives "B", but "e" or an empty text comes back untouched and fails checkCorrectAnswer.
// Only a missing or null answer becomes "A", so questionProblem accepts such a record.
QString questionAnswer(const Json &question) {
    const QString text = textOr(member(question, "correct_answer"), QStringLiteral("A"));
    const QString letter = text.trimmed().toUpper();
    return letter.size() == 1 && QStringLiteral("ABCD").contains(letter) ? letter : text;
}

std::optional<QString> questionProblem(const Json &question) {
    const QStringList values = questionValues(question);
    const auto &fields = questionFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (const std::optional<QString> message = checkQuestionField(fields[i], values[qsizetype(i)]))
            return fields[i].labelText() + QStringLiteral(": ") + *message;
    }
    if (const std::optional<QString> message = checkCorrectAnswer(questionAnswer(question)))
        return correctAnswerField().labelText() + QStringLiteral(": ") + *message;
    return std::nullopt;
}

Json questionBody(const QStringList &values, const QString &correct) {
    Json body = Json::object();
    const auto &fields = questionFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A list that is too short gives empty texts, and points that cannot be read become 0,
        // which is below the permitted range.
        const QString value = i < std::size_t(values.size()) ? values[qsizetype(i)].trimmed() : QString();
        if (isPoints(fields[i]))
            body[fields[i].key] = value.toLongLong();
        else
            body[fields[i].key] = value.toStdString();
    }
    // Sent exactly as given, neither trimmed nor put in upper case, so the caller passes the
    // finished letter.
    body["correct_answer"] = correct.toStdString();
    return body;
}

bool sameQuestion(const Json &record, const Json &body) {
    if (questionAnswer(record) != questionAnswer(body)) return false;
    const QStringList stored = questionValues(record);
    const QStringList sent = questionValues(body);
    for (qsizetype i = 0; i < stored.size(); ++i)
        if (stored[i].trimmed() != sent.value(i).trimmed()) return false;
    return true;
}
