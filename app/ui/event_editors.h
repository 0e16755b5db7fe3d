#pragma once
// The editors of contests, questions and classes: their shared field checks,
// the modal window they are shown in, and the class editor.

#include "data/institution_api.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class ErrorNotice;
class QLabel;
class QLineEdit;
class QPushButton;

// Field checks: nothing when the text is valid, else the message shown
// under the field.
// Valid when the text is present and not blank.
std::optional<QString> requiredText(const QString &text);
// Valid when the text (blanks at both ends ignored; a null text counts as
// empty) is a whole decimal number from 1 to `maximum`.
std::optional<QString> integerRange(const QString &text, int maximum);

// The modal window of an editor: shows the form while the session is active
// and a "Session ended" alert otherwise. It closes only when the form closes
// it (its own Cancel or a successful save) or from the alert's Close: Escape,
// a click outside and the title bar's close button do nothing, so a busy
// form can never be closed under it.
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
};

// A line edit that accepts at most `limit` characters, with a counter
// ("12/255") and room for a message below it.
class LimitedField : public QWidget {
    Q_OBJECT
public:
    LimitedField(const QString &label, int limit, QWidget *parent = nullptr);
    QLineEdit *edit() const { return _edit; }
    QString text() const;
    // Shows `message` under the field, or removes it when empty.
    void setError(const QString &message);
    QString error() const;

private:
    void _count();

    QLineEdit *_edit;
    QLabel *_counter;
    QLabel *_error;
    int _limit;
};

// Creates one class of the institution: a name and an optional level.
// Emits finished(true) once the class was created and finished(false) on
// "Cancel"; the window it sits in closes on either.
class ClassEditor : public QWidget {
    Q_OBJECT
public:
    explicit ClassEditor(InstitutionApi *api, QWidget *parent = nullptr);
    bool busy() const { return _busy; }

signals:
    void finished(bool created);

private:
    QCoro::Task<> _save();
    void _redraw();

    InstitutionApi *_api;
    bool _busy = false;
    std::optional<QString> _error;

    ErrorNotice *_notice;
    LimitedField *_name;
    LimitedField *_level;
    QPushButton *_cancel;
    QPushButton *_submit;
};
