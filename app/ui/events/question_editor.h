#pragma once
// The editor of one multiple-choice question of a contest.

#include "data/json_values.h"
#include "ui/common/form_fields.h"

#include <QList>
#include "ui/common/session_dialog.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class ErrorNotice;
class EventRepository;
class QComboBox;
struct QuestionField;
class QPushButton;

// Adds a question to a contest or changes one: the question text, options
// A to D, the points and the correct option. Emits finished(true) once the
// question was saved and finished(false) on "Cancel"; the window it sits in
// closes on either.
class QuestionEditor : public EditorForm {
    Q_OBJECT
public:
    // `question` is the record to edit, or nothing to add a question. A
    // record to edit is only ever changed, never added: without a usable
    // `id` its save is refused.
    QuestionEditor(EventRepository *events, qint64 contestId, std::optional<Json> question = {},
                   QWidget *parent = nullptr);


private:
    struct Field : CheckedField {
        const QuestionField *spec;
    };

    QCoro::Task<> _save();
    void _redraw() override;

    EventRepository *_events;
    qint64 _contestId;
    bool _editing;
    std::optional<qint64> _questionId;
    QString _correct;

    ErrorNotice *_notice;
    QList<Field> _fields;
    QComboBox *_answer;
    CheckedField _answerField;
    QPushButton *_cancel;
    QPushButton *_submit;
};
