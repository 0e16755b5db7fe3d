/*
 * Builds the form for a new ticket, checks it and sends it. _save() validates subject and message,
 * packs the values into a JSON body and passes _send() to the base form's _endSave(), along with
 * the text for a general failure. The busy flag and the error belong to the base form, and
 * _redraw() carries them over to the controls. The constructor records the start values last, and
 * dismiss() relies on them to tell whether anything was changed.
 */
#include "ui/account/ticket_editor.h"

#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kCreateFailed = u"Unable to create your ticket. Check support history before retrying."_s;
constexpr int kMessageLimit = 10000;
constexpr int kFieldsWidth = 552;

// Each item shows friendly(value) but carries the raw value as its data, which is what _save()
// sends. `start` has to be one of `values`: findData() returns -1 otherwise, and the box would
// start with nothing selected.
QComboBox *choice(const QString &label, const QStringList &values, const QString &start, QVBoxLayout *column,
                  QWidget *parent) {
    auto *box = new QComboBox(parent);
    for (const QString &value : values) box->addItem(friendly(value), value);
    box->setCurrentIndex(box->findData(start));
    addCaptioned(column, label, box);
    column->addSpacing(8);
    return box;
}

}  // namespace

// The repository is copied into the form, so the pointer must not be null.
TicketEditor::TicketEditor(AccountRepository *repository, QWidget *parent)
    : EditorForm(parent), _repository(*repository) {
    setWindowTitle(tr("New support ticket"));
    setObjectName(u"ticketEditor"_s);
    QVBoxLayout *outer = dialogFrame(this, windowTitle());

    QVBoxLayout *column = _fieldColumn(outer, kFieldsWidth, u"ticketFields"_s);
    QWidget *fields = column->parentWidget();
    _notice = new ErrorNotice({}, fields);
    column->addWidget(_notice);
    _subject = new LimitedField(tr("Subject"), 255, fields);
    column->addWidget(_subject);
    _category = choice(tr("Category"), {u"general"_s, u"billing"_s, u"technical"_s, u"feature_request"_s, u"bug_report"_s},
                       u"general"_s, column, fields);
    _priority = choice(tr("Priority"), {u"low"_s, u"medium"_s, u"high"_s, u"urgent"_s}, u"medium"_s, column, fields);

    _message = new LimitedTextEdit(kMessageLimit, fields);
    _message->setLines(4, 8);
    addCaptioned(column, tr("Message"), _message);
    auto *below = new QHBoxLayout;
    below->setContentsMargins(12, 0, 4, 0);
    _messageError = fieldMessage(fields);
    below->addWidget(_messageError, 1);
    below->addWidget(textCounter(_message, kMessageLimit), 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(below);
    auto *hint = new QLabel(tr("Describe the issue and steps to reproduce it. Do not include passwords or payment "
                               "card details."),
                            fields);
    hint->setWordWrap(true);
    theme::setTextRole(hint, theme::TextRole::Muted);
    column->addWidget(hint);
    column->addStretch(1);

    // The pair comes as cancel first, then create; swapping the two would connect _save() to the
    // wrong button.
    std::tie(_cancel, _create) = _formButtons(outer, tr("Create ticket"));
    connect(_create, &QPushButton::clicked, this, [this] { _save(); });
    connect(_subject->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
    setMinimumWidth(600);
    setFocusProxy(_subject->edit());
    _redraw();
    // Comes after the boxes have their start choices; recorded earlier, "general" and "medium"
    // would count as changes by the user.
    _keepStartValues();
}

bool TicketEditor::dismiss() { return _dismissUnlessChanged(_valuesChanged()); }

void TicketEditor::_redraw() {
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());
    // The list names its element type because the controls are pointers to different classes.
    // Cancel is among them, so it is disabled during a save too.
    for (QWidget *control :
         std::initializer_list<QWidget *>{_subject->edit(), _category, _priority, _message, _cancel, _create})
        control->setEnabled(!_busy);
    _create->setText(_busy ? tr("Sending…") : tr("Create ticket"));
    _create->setAccessibleName(_create->text());
}

QCoro::Task<> TicketEditor::_save() {
    if (_busy) co_return;
    // Both fields are checked before returning, so both messages can show at once. An empty text
    // clears the message of an earlier try, and the focus goes to the subject first if both fail.
    const std::optional<QString> subjectCheck = requiredText(_subject->text());
    const std::optional<QString> messageCheck = requiredText(_message->toPlainText());
    _subject->setError(subjectCheck.value_or(QString()));
    setFieldMessage(_message, _messageError, messageCheck.value_or(QString()));
    if (subjectCheck || messageCheck) {
        if (subjectCheck)
            _subject->edit()->setFocus(Qt::OtherFocusReason);
        else
            _message->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    _beginSave();

    Json body = Json::object();
    // Sent without outer blanks: "  Login fails " goes out as "Login fails".
    body["subject"] = _subject->text().trimmed().toStdString();
    body["message"] = _message->toPlainText().trimmed().toStdString();
    body["category"] = _category->currentData().toString().toStdString();
    body["priority"] = _priority->currentData().toString().toStdString();

    co_await _endSave(_send(std::move(body)), kCreateFailed);
}

QCoro::Task<> TicketEditor::_send(Json body) {
    // The form may be gone when the answer arrives. The record is therefore received in a local
    // and moved to the member only if the form still exists. An exception leaves _ticket as it was
    // and passes to the awaiting _endSave().
    QPointer<TicketEditor> self(this);
    Json ticket = co_await _repository.createTicket(std::move(body));
    // Kept before finished(true), which hands it on.
    if (self) _ticket = std::move(ticket);
}
