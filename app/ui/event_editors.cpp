/*
 * Checks form fields and runs the class editor, from typed text to a request sent to the server.
 * The checks return a message or nothing, and LimitedField displays such a message under its
 * input. ClassEditor keeps its state in _busy and _error; _redraw copies both into the widgets, so
 * code that changes them calls it afterwards. _save validates, marks the form busy, waits for the
 * request and then either emits finished(true) or shows the failure. EditorDialog ignores the
 * usual ways of closing a window.
 */
#include "ui/event_editors.h"

#include "data/workspace_requests.h"
#include "main.h"
#include "ui/theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- field checks

std::optional<QString> requiredText(const QString &text) {
    if (text.trimmed().isEmpty()) return u"This field is required."_s;
    return std::nullopt;
}

std::optional<QString> integerRange(const QString &text, int maximum) {
    // Only an optional sign and the digits 0 to 9 pass, so 12.0, 1e2 and an empty text are refused
    // before any conversion.
    static const QRegularExpression whole(u"^[+-]?[0-9]+$"_s);
    const QString value = text.trimmed();
    bool ok = false;
    // A number too long for 64 bits matches the pattern but fails to convert, which leaves ok
    // false and ends in the message as well. With a maximum of 480, +30 passes as 30, while 0 and
    // 481 do not.
    const qlonglong number = whole.match(value).hasMatch() ? value.toLongLong(&ok, 10) : 0;
    if (ok && number >= 1 && number <= maximum) return std::nullopt;
    return u"Enter a whole number from 1 to %1."_s.arg(maximum);
}

// ---------------------------------------------------------------- EditorDialog

EditorDialog::EditorDialog(InstitutionApi *api, QWidget *form, QWidget *parent)
    : QDialog(parent), _form(form) {
    setWindowTitle(form->windowTitle());
    setObjectName(u"editorDialog"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SessionDialog(api, form, this));
}

void EditorDialog::reject() {
    // Escape and a click outside leave the form open; it closes itself.
}

void EditorDialog::closeEvent(QCloseEvent *event) { event->ignore(); }

// ---------------------------------------------------------------- LimitedField

LimitedField::LimitedField(const QString &label, int limit, QWidget *parent)
    : QWidget(parent), _limit(limit) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(label, this);
    caption->setFont(theme::font(13, QFont::Medium));
    layout->addWidget(caption);
    _edit = new QLineEdit(this);
    _edit->setMaxLength(limit);
    _edit->setAccessibleName(label);
    caption->setBuddy(_edit);
    layout->addWidget(_edit);
    auto *below = new QHBoxLayout;
    below->setContentsMargins(12, 0, 4, 0);
    _error = new QLabel(this);
    _error->setObjectName(u"fieldError"_s);
    _error->setWordWrap(true);
    _error->setTextFormat(Qt::PlainText);
    _error->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(theme::error().name()));
    _error->hide();
    below->addWidget(_error, 1);
    _counter = new QLabel(this);
    _counter->setObjectName(u"counter"_s);
    _counter->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(theme::muted.name()));
    _counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    below->addWidget(_counter, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(below);
    connect(_edit, &QLineEdit::textChanged, this, &LimitedField::_count);
    // textChanged has not fired for the empty field, so the counter is first filled in here; with
    // a limit of 255 it starts at 0/255.
    _count();
}

QString LimitedField::text() const { return _edit->text(); }

void LimitedField::setError(const QString &message) {
    _error->setText(message);
    _error->setVisible(!message.isEmpty());
    _edit->setAccessibleDescription(message);
    _edit->setProperty("invalid", !message.isEmpty());
    // Style sheet rules that depend on a property are not evaluated again when it changes;
    // unpolish and polish make the style look at "invalid" anew.
    _edit->style()->unpolish(_edit);
    _edit->style()->polish(_edit);
}

QString LimitedField::error() const { return _error->isVisible() ? _error->text() : QString(); }

// Both size() and the input's maximum length count UTF-16 units, so an emoji usually adds 2 or
// more, and the counter reaches the limit just when typing stops.
void LimitedField::_count() {
    _counter->setText(u"%1/%2"_s.arg(_edit->text().size()).arg(_limit));
}

// ---------------------------------------------------------------- ClassEditor

namespace {
const QString kCreateFailed = u"Unable to create the class."_s;
}

ClassEditor::ClassEditor(InstitutionApi *api, QWidget *parent) : QWidget(parent), _api(api) {
    setWindowTitle(tr("Create a class"));
    setObjectName(u"classEditor"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(16);
    auto *heading = new QLabel(windowTitle(), this);
    heading->setFont(theme::font(22));
    outer->addWidget(heading);

    // The fields scroll when the window is short.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *fields = new QWidget(scroll);
    fields->setObjectName(u"classFields"_s);
    fields->setStyleSheet(u"#classFields { background: transparent; }"_s);
    auto *column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _notice = new ErrorNotice({}, fields);
    _notice->hide();
    column->addWidget(_notice);
    _name = new LimitedField(tr("Class name"), 255, fields);
    column->addWidget(_name);
    _level = new LimitedField(tr("Level (optional)"), 100, fields);
    column->addWidget(_level);
    column->addStretch(1);
    scroll->setWidget(fields);
    scroll->viewport()->setAutoFillBackground(false);
    // The window's minimum of 500 less the two side margins of 24 leaves 452 for the fields.
    fields->setMinimumWidth(452);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(tr("Cancel"), this);
    _cancel->setProperty("variant", u"text"_s);
    _cancel->setAccessibleName(_cancel->text());
    // A button in a dialog is auto-default and takes over Enter once focused; turned off here so
    // that "Save" stays the default.
    _cancel->setAutoDefault(false);
    buttons->addWidget(_cancel);
    _submit = new QPushButton(this);
    _submit->setDefault(true);
    buttons->addWidget(_submit);
    outer->addLayout(buttons);

    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (!_busy) emit finished(false);
    });
    connect(_submit, &QPushButton::clicked, this, [this] { _save(); });
    // Enter in either field saves, as the default button would.
    connect(_name->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
    connect(_level->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });
    setMinimumWidth(500);
    setFocusProxy(_name->edit());
    _redraw();
}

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
    // A second click or Enter during a running request ends here, so it does not create the class
    // twice.
    if (_busy) co_return;
    const auto invalid = requiredText(_name->text());
    _name->setError(invalid.value_or(QString()));
    if (invalid) {
        _name->edit()->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    _busy = true;
    _error.reset();
    _redraw();
    // The editor may be destroyed while the request is pending. Until this pointer has been tested
    // after the wait, only locals such as failure are written, since they live in the coroutine
    // and not in the editor.
    QPointer<ClassEditor> self(this);
    std::optional<QString> failure;
    try {
        ApiCall call = workspace::createClass(_name->text(), _level->text());
        co_await send(*_api, std::move(call));
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = kCreateFailed;
    }
    if (!self) co_return;
    // Cleared before finished is emitted, so a receiver that asks busy() gets false. Nothing is
    // touched after the signal, as a receiver may dispose of the editor.
    _busy = false;
    if (!failure) {
        _redraw();
        emit finished(true);
        co_return;
    }
    _error = failure;
    _redraw();
}
