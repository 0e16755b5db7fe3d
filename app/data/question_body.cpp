#include "data/question_body.h"

#include "data/field_checks.h"

#include <QCoreApplication>

#include <cstring>

QString QuestionField::labelText() const { return QCoreApplication::translate("QuestionEditor", label); }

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
}  // namespace

std::optional<QString> checkQuestionField(const QuestionField &field, const QString &text) {
    return isPoints(field) ? integerRange(text, kMaximumPoints) : requiredText(text);
}

QStringList questionValues(const Json &question) {
    QStringList values;
    for (const QuestionField &field : questionFields())
        values << textOr(member(question, field.key), isPoints(field) ? QStringLiteral("1") : QString());
    return values;
}

QString questionAnswer(const Json &question) { return textOr(member(question, "correct_answer"), QStringLiteral("A")); }

Json questionBody(const QStringList &values, const QString &correct) {
    Json body = Json::object();
    const auto &fields = questionFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString value = i < std::size_t(values.size()) ? values[qsizetype(i)].trimmed() : QString();
        if (isPoints(fields[i]))
            body[fields[i].key] = value.toLongLong();
        else
            body[fields[i].key] = value.toStdString();
    }
    body["correct_answer"] = correct.toStdString();
    return body;
}
