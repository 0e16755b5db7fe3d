#pragma once
// Opening a support ticket: a subject, a category, a priority and a
// description of the problem.

#include "ui/common/session_dialog.h"
#include "data/account_repository.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class ErrorNotice;
class LimitedField;
class LimitedTextEdit;
class QComboBox;
class QLabel;
class QPushButton;

// Emits finished(true) once the ticket was created (ticket() holds the
// server's record) and finished(false) on "Cancel"; the window it sits in
// closes on either.
class TicketEditor : public EditorForm {
    Q_OBJECT
public:
    explicit TicketEditor(AccountRepository *repository, QWidget *parent = nullptr);
    const Json &ticket() const { return _ticket; }
    // Escape and the window's close button close the form as it is, after
    // asking when something was typed; a click outside does nothing.
    bool dismiss() override;


private:
    QCoro::Task<> _save();
    QCoro::Task<> _send(Json body);
    void _redraw() override;

    AccountRepository _repository;
    Json _ticket;

    ErrorNotice *_notice;
    LimitedField *_subject;
    QComboBox *_category;
    QComboBox *_priority;
    LimitedTextEdit *_message;
    QLabel *_messageError;
    QPushButton *_cancel;
    QPushButton *_create;
};
