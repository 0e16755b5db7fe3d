#pragma once
// Recording a payment the institution already made outside the system, for
// an administrator to verify: package, billing period, method, reference,
// an optional receipt file and a confirmation.

#include "ui/common/session_dialog.h"
#include "data/account_repository.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <QPointer>

#include <optional>

class ElidedLabel;
class ErrorNotice;
class LimitedField;
class LimitedTextEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Emits finished(true) once the payment was recorded (payment() holds the
// server's record) and finished(false) on "Cancel"; the window it sits in
// closes on either.
class PaymentEditor : public EditorForm {
    Q_OBJECT
public:
    // `plans` is never empty; `planId` is the package to preselect.
    PaymentEditor(AccountRepository *repository, Records plans, std::optional<qint64> planId,
                  QWidget *parent = nullptr);
    const Json &payment() const { return _payment; }
    // Escape and the window's close button close the form as it is, after
    // asking when something was typed; a click outside does nothing.
    bool dismiss() override;
    std::optional<QString> receiptName() const { return _receiptName; }


private:
    QCoro::Task<> _pick();
    QCoro::Task<> _submit();
    QCoro::Task<> _send(Json body);
    const Json *_plan() const;
    void _choosePlan(std::optional<qint64> planId);
    void _redraw() override;

    AccountRepository _repository;
    Records _plans;
    // The receipt upload under way, if any, and how far it has come.
    QPointer<TransferControl> _upload;
    QString _uploaded;
    std::optional<qint64> _planId;
    QString _period = QStringLiteral("monthly");
    QString _method = QStringLiteral("mpesa");
    std::optional<QString> _receiptName;
    std::optional<QByteArray> _receiptBytes;
    Json _payment;

    ErrorNotice *_notice;
    QComboBox *_package;
    QComboBox *_periods;
    QLabel *_estimate;
    QComboBox *_methods;
    LimitedField *_reference;
    LimitedField *_phone;
    LimitedTextEdit *_notes;
    QPushButton *_attach;
    QPushButton *_remove;
    ElidedLabel *_receipt;
    QCheckBox *_confirmed;
    QPushButton *_cancel;
    QPushButton *_submitButton;
    QLabel *_progress;  // how far the receipt upload has come
};
