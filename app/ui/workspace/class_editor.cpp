/*
 * Builds the form for a new class and sends it to the server. The button and the Enter key both
 * lead to _save, which checks the name, marks the form busy and passes the running request to
 * _endSave. The _busy and _error state comes from EditorForm, and _redraw carries it over to the
 * widgets.
 */
#include "ui/workspace/class_editor.h"

#include "data/workspace_requests.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kCreateFailed = u"Unable to create the class."_s;
}

ClassEditor::ClassEditor(InstitutionApi *api, QWidget *parent) : EditorForm(parent), _api(api) {
    setWindowTitle(tr("Create a class"));
    setObjectName(u"classEditor"_s);
    QVBoxLayout *outer = dialogFrame(this, windowTitle());

    // The fields scroll when the window is short.
    QVBoxLayout *column = _fieldColumn(outer, 452, u"classFields"_s);
    QWidget *fields = column->parentWidget();
    column->setSpacing(12);
    _notice = new ErrorNotice({}, fields);
    _notice->hide();
    column->addWidget(_notice);
    _name = new LimitedField(tr("Class name"), 255, fields);
    column->addWidget(_name);
    _level = new LimitedField(tr("Level (optional)"), 100, fields);
    column->addWidget(_level);
    column->addStretch(1);

    std::tie(_cancel, _submit) = _formButtons(outer, tr("Save"));
    connect(_submit, &QPushButton::clicked, this, [this] { _save(); });
    // Enter in either field saves, as the default button would.
    connect(_name->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
    connect(_level->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
    setMinimumWidth(500);
    setFocusProxy(_name->edit());
    // Comes last, because _redraw uses every widget made above.
    _redraw();
}

// Sets every widget from _busy and _error alone, so it can be called again at any time after
// construction.
void ClassEditor::_redraw() {
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());
    _name->setEnabled(!_busy);
    _level->setEnabled(!_busy);
    _cancel->setEnabled(!_busy);
    _submit->setEnabled(!_busy);
    _submit->setText(_busy ? tr("Saving…") : tr("Save"));
    _submit->setAccessibleName(_submit->text());
}

QCoro::Task<> ClassEditor::_save() {
    // Enter calls this directly, so a second save is stopped here and not just by the disabled
    // button.
    if (_busy) co_return;
    const auto invalid = requiredText(_name->text());
    // An empty text clears the error of an earlier attempt.
    _name->setError(invalid.value_or(QString()));
    if (invalid) {
        _name->edit()->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // Must precede the next line, where the request is created as an argument before _endSave is
    // entered.
    _beginSave();
    co_await _endSave(_send(workspace::createClass(_name->text(), _level->text())), kCreateFailed);
}

// Drops the answer, giving _endSave a task without a result.
QCoro::Task<> ClassEditor::_send(ApiCall call) { co_await send(*_api, std::move(call)); }
