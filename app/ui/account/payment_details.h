#pragma once
// One submitted payment as the server records it, with the administrator's
// review feedback, and saving the receipt that was submitted with it.

#include "data/json_values.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class InstitutionApi;
class QLabel;
class QPushButton;

// The name a stored receipt is fetched by: the last segment of its
// `receipt_path` (after the last "/" or "\").
QString storedReceiptName(const Json &receipt);
// The name suggested when saving it: the last segment of `original_name`, or
// the stored name without one, with the characters file systems refuse
// (< > : " | ? * and control characters) replaced by "_".
QString suggestedReceiptName(const Json &receipt);

class PaymentDetails : public QWidget {
    Q_OBJECT
public:
    PaymentDetails(InstitutionApi *api, Json payment, QWidget *parent = nullptr);
    bool busy() const { return _busy; }

signals:
    void closeRequested();

private:
    QCoro::Task<> _download(Json receipt);
    void _redraw();

    InstitutionApi *_api;
    Json _payment;
    bool _busy = false;
    std::optional<QString> _message;

    QPushButton *_save = nullptr;
    QLabel *_messageLine;
    QPushButton *_close;
};

// The modal window of the payment details: Escape, a click outside and
// "Close" close it, except while a receipt is being saved.
class PaymentDetailsDialog : public QDialog {
    Q_OBJECT
public:
    PaymentDetailsDialog(InstitutionApi *api, Json payment, QWidget *parent = nullptr);
    PaymentDetails *details() const { return _details; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    PaymentDetails *_details;
};

// Shows the details of `payment` over `parent`'s window until they are closed.
QCoro::Task<> showPaymentDetails(InstitutionApi *api, Json payment, QWidget *parent);
