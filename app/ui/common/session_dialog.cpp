#include "ui/common/session_dialog.h"

#include "data/institution_api.h"
#include "ui/common/desktop_services.h"
#include "ui/common/dialogs.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- ErrorNotice

ErrorNotice::ErrorNotice(const QString &message, QWidget *parent) : QLabel(parent) {
    setObjectName(u"errorNotice"_s);
    setWordWrap(true);
    // Characters such as "<" in a message are shown as they are, not read as markup.
    setTextFormat(Qt::PlainText);
    theme::setTextRole(this, theme::TextRole::ErrorNotice);
    setMessage(message);
}

void ErrorNotice::setMessage(const QString &message) {
    // An unchanged message returns early, so repeated redraws with the same error do not fit the
    // dialog again.
    if (message == text()) return;
    setText(message);
    setAccessibleName(message);
    fitDialog(this);
}

// ---------------------------------------------------------------- SessionDialog

SessionDialog::SessionDialog(InstitutionApi *api, QWidget *content, QWidget *parent)
    : QWidget(parent), _api(api), _content(content), _alert(new QWidget(this)),
      _stack(new QStackedLayout(this)) {
    _stack->setContentsMargins(0, 0, 0, 0);
    _content->setParent(this);
    _stack->addWidget(_content);

    _alert->setObjectName(u"sessionEnded"_s);
    QVBoxLayout *layout = dialogFrame(_alert, tr("Session ended"));
    auto *text = new QLabel(tr("Close this dialog and go back to sign in again."), _alert);
    text->setWordWrap(true);
    theme::setTextRole(text, theme::TextRole::Muted);
    layout->addWidget(text);
    layout->addStretch(1);
    auto *close = dialogButton(tr("Close"), DialogButton::Dismiss, _alert);
    close->setObjectName(u"sessionEndedClose"_s);
    connect(close, &QPushButton::clicked, this, [this] {
        // Closing without a result, which every caller treats as a cancel.
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->done(QDialog::Rejected);
        else
            desktop::closeWindow(this);
    });
    layout->addWidget(close, 0, Qt::AlignRight);
    _stack->addWidget(_alert);

    connect(_api, &InstitutionApi::sessionChanged, this, &SessionDialog::_follow);
    _follow();
}

// Reads what is on screen rather than asking the API, so the answer matches what the user sees.
bool SessionDialog::ended() const { return _stack->currentWidget() == _alert; }

void SessionDialog::_follow() {
    const bool active = _api->isAuthenticated();
    // Works both ways: the content is only hidden, so what was typed is still there if the session
    // becomes active again.
    _stack->setCurrentWidget(active ? _content : _alert);
    if (!active) {
        // Found by the object name set in the constructor; the two must stay the same or the
        // button silently gets no focus.
        if (auto *close = _alert->findChild<QPushButton *>(u"sessionEndedClose"_s))
            close->setFocus(Qt::OtherFocusReason);
    }
}

// ---------------------------------------------------------------- EditorForm

QVBoxLayout *EditorForm::_fieldColumn(QVBoxLayout *frame, int width, const QString &name) {
    QScrollArea *scroll = verticalScrollArea(this);
    QVBoxLayout *column = scrollColumn(scroll, name, {0, 0, 0, 0}, 4);
    QWidget *fields = column->parentWidget();
    fields->setMinimumWidth(width);
    // Room for the bar is added to the fields' width: with fields of 400 and a bar of 15, the area
    // is at least 415 wide, so the bar appearing does not squeeze them.
    scroll->setMinimumWidth(width + scroll->verticalScrollBar()->sizeHint().width());
    frame->addWidget(scroll, 1);
    return column;
}

std::pair<QPushButton *, QPushButton *> EditorForm::_formButtons(QVBoxLayout *frame, const QString &acceptText,
                                                                 QWidget *leading) {
    QHBoxLayout *row = dialogButtonRow(frame);
    if (leading) row->insertWidget(0, leading);
    QPushButton *cancel = dialogButton(tr("Cancel"), DialogButton::Dismiss, this);
    row->addWidget(cancel);
    QPushButton *accept = dialogButton(acceptText, DialogButton::Accept, this);
    row->addWidget(accept);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (!_busy) emit finished(false);
    });
    return {cancel, accept};
}

void EditorForm::_beginSave() {
    // Taken before _redraw(), which may disable the control and so cost it the focus.
    _focusBeforeSave = focusWidget();
    _busy = true;
    _error.reset();
    _redraw();
}

QCoro::Task<bool> EditorForm::_endSave(QCoro::Task<> send, QString fallback) {
    // The form can be destroyed while the request runs; after the wait, `self` tells whether its
    // members still exist.
    QPointer<EditorForm> self(this);
    std::optional<QString> failure;
    try {
        co_await std::move(send);
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = fallback;
    }
    if (!self) co_return false;
    // Cleared before finished() is emitted, so its receivers find a form that is no longer busy.
    _busy = false;
    _error = failure;
    _redraw();
    if (!failure) {
        // Nothing of the form is touched after this, since a receiver may close it.
        emit finished(true);
        co_return true;
    }
    // Comes after _redraw(), because a control disabled during the save cannot take the focus
    // until it is enabled again.
    if (_focusBeforeSave && _focusBeforeSave->isEnabled()) _focusBeforeSave->setFocus(Qt::OtherFocusReason);
    co_return false;
}

bool EditorForm::_dismissUnlessChanged(bool changed) {
    if (_busy || _asking || rejectingFromOutsideClick()) return false;
    if (!changed) {
        emit finished(false);
        return true;
    }
    // The question runs on by itself. False means only "not closed now"; a later "Discard" arrives
    // through finished().
    _askToDiscard();
    return false;
}

QStringList EditorForm::_fieldValues() const {
    QStringList values;
    // Values are compared by position, so fields added or removed after _keepStartValues() count
    // as a change. The search also reaches inner widgets: a spin box counts through its line edit,
    // and an editable choice gives both its text and its index.
    for (QWidget *field : findChildren<QWidget *>()) {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            values << line->text();
        else if (auto *text = qobject_cast<QPlainTextEdit *>(field))
            values << text->toPlainText();
        else if (auto *rich = qobject_cast<QTextEdit *>(field))
            values << rich->toPlainText();
        else if (auto *choice = qobject_cast<QComboBox *>(field))
            values << QString::number(choice->currentIndex());
        else if (auto *check = qobject_cast<QCheckBox *>(field))
            values << QString::number(check->isChecked());
    }
    return values;
}

QCoro::Task<> EditorForm::_askToDiscard() {
    QPointer<EditorForm> self(this);
    // Set before the wait, so a second Escape cannot open another question.
    _asking = true;
    const bool discard = co_await confirm(this, tr("Discard your changes?"), tr("What you typed here will be lost."),
                                          Confirmation::Destructive, tr("Discard"), tr("Keep editing"));
    if (!self) co_return;
    _asking = false;
    // A save may have begun while the question was open; it must not lose its form.
    if (discard && !_busy) emit finished(false);
}

// ---------------------------------------------------------------- EditorDialog

EditorDialog::EditorDialog(InstitutionApi *api, QWidget *form, QWidget *parent)
    : QDialog(parent), _form(form), _guard(new SessionDialog(api, form, this)) {
    setWindowTitle(form->windowTitle());
    setObjectName(u"editorDialog"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_guard);
    // A default button the form chose before it joined this dialog becomes
    // the dialog's default now (Enter in a field presses it).
    for (auto *button : form->findChildren<QPushButton *>()) {
        if (!button->isDefault()) continue;
        // setDefault(true) does nothing on a button that is already default, so it is switched off
        // first to make the dialog take notice.
        button->setDefault(false);
        button->setDefault(true);
    }
    // The form (or the field it names as its focus proxy) starts with the focus.
    form->setFocus(Qt::OtherFocusReason);
}

// dismiss()'s result is not needed, as a form that closes does so through finished(). A form that
// is not an EditorForm leaves Escape without effect while the session is active.
void EditorDialog::reject() {
    // Escape and a click outside are the form's to answer; it closes itself.
    // The "Session ended" alert has nothing to lose and closes like any dialog.
    if (_guard->ended())
        QDialog::reject();
    else if (auto *editor = qobject_cast<EditorForm *>(_form))
        editor->dismiss();
}

void EditorDialog::closeEvent(QCloseEvent *event) {
    if (_guard->ended()) {
        QDialog::closeEvent(event);
        return;
    }
    // Refused first in every case, so a plain close() from the program leaves the form open.
    event->ignore();
    // Only the window's own close button: the form's finishing closes the
    // window in its own way.
    if (auto *editor = qobject_cast<EditorForm *>(_form); editor && event->spontaneous()) editor->dismiss();
}

QCoro::Task<bool> editInDialog(InstitutionApi *api, EditorForm *form, QWidget *parent) {
    auto *dialog = new EditorDialog(api, form, parent ? parent->window() : nullptr);
    // Shared with the connection: the dialog may outlive this frame's wait.
    auto saved = std::make_shared<bool>(false);
    QObject::connect(form, &EditorForm::finished, dialog, [dialog, saved](bool result) {
        *saved = result;
        dialog->done(result ? QDialog::Accepted : QDialog::Rejected);
    });
    const int result = co_await showDialog(dialog);
    // Both are needed: the alert's Close gives Rejected and leaves `saved` false.
    co_return result == QDialog::Accepted && *saved;
}
