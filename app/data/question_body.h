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
// The check of the chosen correct answer: one of the letters A to D.
std::optional<QString> checkCorrectAnswer(const QString &letter);

// What a question record fills the editor with: the texts of its fields in
// questionFields() order, and its correct answer's letter ("A" when it has
// none; a letter a to d in lower case, blanks around it ignored, is that
// upper-case letter; any other text stays as it came). Points are 1 when the
// record has none; a whole number is its digits whatever its JSON form (2,
// 2.0, "2", "2.0", "2.00" all give "2"); anything else stays as it came, for
// the check to refuse.
QStringList questionValues(const Json &question);
QString questionAnswer(const Json &question);

// The first problem the question editor would show for `question` as it
// opens, as "<caption>: <message>" ("Option B: This field is required."), or
// nothing when it could be saved unchanged.
std::optional<QString> questionProblem(const Json &question);

// The body sent for a question: `values` in questionFields() order (texts
// trimmed, points as a whole number) and the correct answer's letter.
Json questionBody(const QStringList &values, const QString &correct);

// Whether the question record `record` holds what `body` (made by
// questionBody()) sends: the same question, options, correct answer and
// points, each read as the editor reads a record (blanks around a text
// aside, points in any JSON form of the same number, the letter in either
// case).
bool sameQuestion(const Json &record, const Json &body);
