#pragma once
// One multiple-choice question as it is typed: its fields, the checks the
// question editor makes of them, and the body the question is sent as.

#include "data/json_values.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The most points a question may be worth.
inline constexpr int kMaximumPoints = 1000000;

struct QuestionField {
    const char *key;    // the server's name, e.g. "option_b"
    const char *label;  // the editor's caption, e.g. "Option B" (translated by label())
    QString labelText() const;
};

// The typed fields in the order the editor shows them: "question_text",
// "option_a" … "option_d", "points". The correct answer is chosen, not typed.
const std::array<QuestionField, 6> &questionFields();
// The chosen field: "correct_answer", captioned "Correct answer".
const QuestionField &correctAnswerField();

// The check of one typed field: points are a whole number from 1 to
// kMaximumPoints, every other field is required.
std::optional<QString> checkQuestionField(const QuestionField &field, const QString &text);

// What a question record fills the editor with: the texts of its fields in
// questionFields() order (points 1 when the record has none), and its
// correct answer's letter as the server sent it ("A" when it has none).
QStringList questionValues(const Json &question);
QString questionAnswer(const Json &question);

// The body sent for a question: `values` in questionFields() order (texts
// trimmed, points as a whole number) and the correct answer's letter.
Json questionBody(const QStringList &values, const QString &correct);
