#pragma once
// What guards a screen's dialogs against the end of the session: the inline
// error line, the content that turns into a "Session ended" alert, and the
// modal window of an editor that only its form may close.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

class InstitutionApi;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The inline error line of screens and dialogs: one text in the error colour
// with 12 px of space above and below.
class ErrorNotice : public QLabel {
    Q_OBJECT
public:
    explicit ErrorNotice(const QString &message = {}, QWidget *parent = nullptr);
    void setMessage(const QString &message);
};

// The whole content of an editor or picker dialog: shows `content` while a
// session is active, and a "Session ended" alert in its place otherwise.
// "Close" on the alert closes the dialog without a result.
class SessionDialog : public QWidget {
    Q_OBJECT
public:
    SessionDialog(InstitutionApi *api, QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return _content; }
    // Whether the session has ended and the alert is shown.
    bool ended() const;

private:
    void _follow();

    InstitutionApi *_api;
    QWidget *_content;
    QWidget *_alert;
    QStackedLayout *_stack;
};

// The form of an editor or picker: it closes itself through finished(), and
// sends its one request through _beginSave() and _endSave().
class EditorForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool busy() const { return _busy; }
    // Escape, a click outside or the window's close button. An editor keeps
    // what was typed and stays open (the default); a form that loses nothing
    // by closing finishes as its own button would. Returns whether it did.
    virtual bool dismiss() { return false; }

signals:
    // The form is done: true after a successful save, false on its "Cancel".
    void finished(bool saved);

protected:
    // The fields of the form, `width` wide, in the widget named `name` inside
    // a column that scrolls when the window is short (its scroll bar beside
    // the fields, never over them); added to `frame`. Returns the column.
    QVBoxLayout *_fieldColumn(QVBoxLayout *frame, int width, const QString &name);
    // "Cancel" and the accepting button at the bottom of `frame`, returned in
    // this order. "Cancel" finishes the form without a result unless it is busy.
    // `leading`, when given, sits at the row's other end (a progress line).
    std::pair<QPushButton *, QPushButton *> _formButtons(QVBoxLayout *frame, const QString &acceptText,
                                                         QWidget *leading = nullptr);
    // Shows the busy state and the error; called whenever either changes.
    virtual void _redraw() = 0;
    // Starts a save: busy, no error, redrawn. Call it before the request is
    // made (a request starts as soon as its coroutine is called).
    void _beginSave();
    // Waits for `send` and ends the save: after a success finished(true);
    // after a failure its ApiException's message, or `fallback` for any other
    // failure, becomes the error and the focus goes back to the control that
    // had it. Returns whether it succeeded; false also when the form went
    // away meanwhile (then nothing of it is touched).
    QCoro::Task<bool> _endSave(QCoro::Task<> send, QString fallback);
    // dismiss() of a form that closes on Escape and the window's close
    // button: unchanged, it finishes without a result at once; `changed`,
    // it first asks "Discard your changes?" (focus on "Keep editing"). A
    // click outside does nothing, nor does anything while the form is busy.
    // Returns whether the form finished now.
    bool _dismissUnlessChanged(bool changed);
    // Keeps the values of the form's fields (text fields, choices, check
    // boxes) as they are now; _valuesChanged() tells whether the user has
    // changed any of them since.
    void _keepStartValues() { _startValues = _fieldValues(); }
    bool _valuesChanged() const { return _fieldValues() != _startValues; }

    bool _busy = false;
    std::optional<QString> _error;

private:
    QCoro::Task<> _askToDiscard();
    QStringList _fieldValues() const;

    QStringList _startValues;
    QPointer<QWidget> _focusBeforeSave;
    bool _asking = false;
};

// The modal window of an editor: shows the form while the session is active
// and a "Session ended" alert otherwise. It closes only when the form closes
// it (its own Cancel or a successful save) or from the alert's Close: Escape,
// a click outside and the title bar's close button are handed to the form's
// dismiss(), which an editor refuses, so a busy form can never be closed
// under it.
class EditorDialog : public QDialog {
    Q_OBJECT
public:
    // Takes the form's window title as its own.
    EditorDialog(InstitutionApi *api, QWidget *form, QWidget *parent = nullptr);
    QWidget *form() const { return _form; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *_form;
    SessionDialog *_guard;
};

// Shows `form` in an EditorDialog over the window of `parent` and waits until
// it has closed. True only when the form finished after a save; false after
// "Cancel", the "Session ended" alert's Close, or when the dialog went away.
QCoro::Task<bool> editInDialog(InstitutionApi *api, EditorForm *form, QWidget *parent);
