#include "ui/events/question_editor.h"

#include "data/event_repository.h"
#include "data/question_body.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/session_dialog.h"
#include "ui/common/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kSaveFailed = u"Unable to save the question."_s;
// The question text has no limit of its own on the server side that the
// form knows of; this only keeps a paste from growing without end. Longer
// texts from the server stay whole (cutting them would lose their end with
// the next save); they cannot grow.
constexpr int kQuestionLimit = 10000;
}  // namespace

QuestionEditor::QuestionEditor(EventRepository *events, qint64 contestId, std::optional<Json> question,
                               QWidget *parent)
    : EditorForm(parent), _events(events), _contestId(contestId), _editing(question.has_value()) {
    const Json record = question.value_or(Json::object());
    if (_editing) _questionId = recordIdentifier(member(record, "id"));
    _correct = questionAnswer(record);
    const QStringList values = questionValues(record);

    setWindowTitle(question ? tr("Edit question") : tr("Add question"));
    setObjectName(u"questionEditor"_s);
    QVBoxLayout *outer = dialogFrame(this, windowTitle());

    // The fields scroll when the window is short.
    QVBoxLayout *column = _fieldColumn(outer, 552, u"questionFields"_s);
    QWidget *fields = column->parentWidget();
    _notice = new ErrorNotice({}, fields);
    _notice->hide();
    column->addWidget(_notice);

    for (qsizetype i = 0; i < qsizetype(questionFields().size()); ++i) {
        const QuestionField &entry = questionFields()[std::size_t(i)];
        const bool points = qstrcmp(entry.key, "points") == 0;
        const QString &start = values[i];
        QWidget *input = nullptr;
        if (qstrcmp(entry.key, "question_text") == 0) {
            auto *text = new LimitedTextEdit(qMax(kQuestionLimit, int(start.size())), fields);
            text->setPlainText(start);
            input = text;
        } else {
            auto *line = new QLineEdit(fields);
            line->setMaxLength(qMax(line->maxLength(), int(start.size())));
            line->setText(start);
            line->setCursorPosition(0);
            if (points) line->setInputMethodHints(Qt::ImhDigitsOnly);
            // Enter in a one-line field saves, as the default button would.
            connect(line, &QLineEdit::returnPressed, this, [this] { _save(); });
            input = line;
        }
        _fields << Field{addField(column, entry.labelText(), input), &entry};
    }

    _answer = new QComboBox(fields);
    for (const QString &letter : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        _answer->addItem(tr("Option %1").arg(letter), letter);
    // A letter the form does not offer shows no entry; saving asks for one.
    _answer->setCurrentIndex(_answer->findData(_correct));
    _answerField = addField(column, correctAnswerField().labelText(), _answer);
    column->addStretch(1);
    connect(_answer, &QComboBox::activated, this,
            [this](int index) { _correct = _answer->itemData(index).toString(); });

    std::tie(_cancel, _submit) = _formButtons(outer, tr("Save question"));
    connect(_submit, &QPushButton::clicked, this, [this] { _save(); });
    setMinimumWidth(600);
    setFocusProxy(_fields.first().input);
    _redraw();
}

void QuestionEditor::_redraw() {
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());
    for (const Field &field : std::as_const(_fields)) field.input->setEnabled(!_busy);
    _answer->setEnabled(!_busy);
    _cancel->setEnabled(!_busy);
    _submit->setEnabled(!_busy);
    _submit->setText(_busy ? tr("Saving…") : tr("Save question"));
    _submit->setAccessibleName(_submit->text());
}

QCoro::Task<> QuestionEditor::_save() {
    if (_busy) co_return;
    if (_editing && !_questionId) {
        // A question without a usable id cannot be changed, and adding a
        // second one in its place is not what "Edit" means.
        _error = ActionRunner::failureText();
        _redraw();
        co_return;
    }
    QWidget *firstInvalid = nullptr;
    QStringList values;
    for (const Field &field : std::as_const(_fields)) {
        values << field.text();
        if (!field.show(checkQuestionField(*field.spec, field.text())) && !firstInvalid) firstInvalid = field.input;
    }
    if (!_answerField.show(checkCorrectAnswer(_correct)) && !firstInvalid) firstInvalid = _answer;
    if (firstInvalid) {
        firstInvalid->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    _beginSave();
    co_await _endSave(_events->saveQuestion(_contestId, questionBody(values, _correct), _questionId), kSaveFailed);
}
