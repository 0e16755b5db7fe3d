#include "ui/account/payment_editor.h"

#include "ui/account/receipt_files.h"
#include "ui/common/desktop_services.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/icons.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kSubmitFailed = u"Unable to submit payment. Check billing history before retrying."_s;
// Shown when picking fails with anything but an ApiException, which brings its own message.
const QString kReadFailed = u"Unable to read this receipt. Choose another file."_s;
constexpr int kNotesLimit = 2000;
constexpr int kFieldsWidth = 572;

QLabel *paragraph(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    theme::setTextRole(label, theme::TextRole::Muted);
    return label;
}

QComboBox *dropDown(const QString &label, QVBoxLayout *column, QWidget *parent) {
    auto *box = new QComboBox(parent);
    addCaptioned(column, label, box);
    column->addSpacing(8);
    return box;
}

// The billing period a package starts with: its own interval ("annual" is
// offered as yearly), monthly without one.
QString startingPeriod(const Json &plan) {
    const Json &interval = member(plan, "billing_interval");
    // A period returned here need not be one of the three in the drop-down; "annual" is the one
    // value that is translated to fit.
    if (interval.is_null()) return u"monthly"_s;
    if (interval.is_string() && interval == "annual") return u"yearly"_s;
    return jsonText(interval);
}

}  // namespace

PaymentEditor::PaymentEditor(AccountRepository *repository, Records plans, std::optional<qint64> planId,
                             QWidget *parent)
    : EditorForm(parent), _repository(*repository), _plans(std::move(plans)) {
    setWindowTitle(tr("Submit payment for review"));
    setObjectName(u"paymentEditor"_s);
    QVBoxLayout *outer = dialogFrame(this, windowTitle());

    QVBoxLayout *column = _fieldColumn(outer, kFieldsWidth, u"paymentFields"_s);
    QWidget *fields = column->parentWidget();
    column->addWidget(paragraph(tr("This records a payment you already made. It does not charge your account or "
                                   "initiate an M-Pesa prompt. Contact billing support for payment instructions."),
                                fields));
    _notice = new ErrorNotice({}, fields);
    column->addWidget(_notice);
    column->addSpacing(4);

    _package = dropDown(tr("Package"), column, fields);
    for (const Json &plan : _plans)
        _package->addItem(textOr(member(plan, "name"), u"—"_s), QVariant::fromValue(toInteger(member(plan, "id")).value_or(0)));
    _periods = dropDown(tr("Billing period"), column, fields);
    for (const QString &period : {u"monthly"_s, u"quarterly"_s, u"yearly"_s}) _periods->addItem(period, period);
    _estimate = new QLabel(fields);
    _estimate->setObjectName(u"estimate"_s);
    _estimate->setWordWrap(true);
    _estimate->setTextFormat(Qt::PlainText);
    column->addWidget(_estimate);
    column->addSpacing(8);
    _methods = dropDown(tr("Payment method"), column, fields);
    for (const QString &method : {u"mpesa"_s, u"bank_transfer"_s, u"manual"_s})
        _methods->addItem(friendly(method), method);

    _reference = new LimitedField(tr("Payment reference"), 100, fields);
    column->addWidget(_reference);
    _phone = new LimitedField(tr("Phone number (optional)"), 30, fields);
    column->addWidget(_phone);
    _notes = new LimitedTextEdit(kNotesLimit, fields);
    _notes->setLines(3, 3);
    addCaptioned(column, tr("Notes (optional)"), _notes);
    column->addWidget(textCounter(_notes, kNotesLimit), 0, Qt::AlignRight);

    auto *receiptRow = new QHBoxLayout;
    receiptRow->setSpacing(8);
    _attach = new QPushButton(glyphIcon(Glyph::Attach, theme::primary()), tr("Attach receipt"), fields);
    _attach->setProperty("variant", u"outlined"_s);
    _attach->setAccessibleName(_attach->text());
    receiptRow->addWidget(_attach);
    _remove = dialogButton(tr("Remove receipt"), DialogButton::Dismiss, fields);
    receiptRow->addWidget(_remove);
    receiptRow->addStretch(1);
    column->addSpacing(4);
    column->addLayout(receiptRow);
    _receipt = new ElidedLabel(fields);
    _receipt->setObjectName(u"receiptName"_s);
    theme::setTextRole(_receipt, theme::TextRole::Muted);
    column->addWidget(_receipt);
    column->addSpacing(8);
    _confirmed = addWrappingCheckBox(
        column, tr("I already made this payment and want to submit it for administrator verification."), fields);
    column->addSpacing(8);
    column->addWidget(paragraph(tr("Submitting does not approve payment or guarantee activation. If a request "
                                   "times out, check billing history before trying again."),
                                fields));
    column->addStretch(1);

    // While the receipt goes out, how far it has come shows beside the
    // buttons ("Cancel upload", and "Submitting…" on the busy button).
    _progress = new QLabel(this);
    _progress->setObjectName(u"uploadProgress"_s);
    _progress->setTextFormat(Qt::PlainText);
    theme::setTextRole(_progress, theme::TextRole::Muted);
    std::tie(_cancel, _submitButton) = _formButtons(outer, tr("Submit for review"), _progress);

    connect(_package, &QComboBox::activated, this, [this](int index) {
        _planId = _package->itemData(index).value<qint64>();
        _redraw();
    });
    connect(_periods, &QComboBox::activated, this, [this](int index) {
        _period = _periods->itemData(index).toString();
        _redraw();
    });
    connect(_methods, &QComboBox::activated, this,
            [this](int index) { _method = _methods->itemData(index).toString(); });
    connect(_attach, &QPushButton::clicked, this, [this] { _pick(); });
    connect(_remove, &QPushButton::clicked, this, [this] {
        if (_busy) return;
        _receiptName.reset();
        _receiptBytes.reset();
        _redraw();
        _attach->setFocus(Qt::OtherFocusReason);
    });
    for (LimitedField *field : {_reference, _phone})
        connect(field->edit(), &QLineEdit::returnPressed, this, [this] { _submit(); });
    connect(_submitButton, &QPushButton::clicked, this, [this] { _submit(); });
    // While the receipt is being sent, "Cancel" stops the upload instead.
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (_upload) _upload->cancel();
    });

    _choosePlan(planId ? planId : toInteger(member(_plans.front(), "id")));
    setMinimumWidth(620);
    setFocusProxy(_package);
    _redraw();
    _keepStartValues();
}

// The receipt is tested separately because it is held in members and not in an input field.
bool PaymentEditor::dismiss() { return _dismissUnlessChanged(_valuesChanged() || _receiptName.has_value()); }

// Returns a pointer into _plans, or null when no package is chosen or none has its id. With
// duplicate ids the first plan wins.
const Json *PaymentEditor::_plan() const {
    if (!_planId) return nullptr;
    for (const Json &plan : _plans)
        if (toInteger(member(plan, "id")) == _planId) return &plan;
    return nullptr;
}

void PaymentEditor::_choosePlan(std::optional<qint64> planId) {
    _planId = planId;
    // An id that matches no plan leaves the period as it was, "monthly" at the start.
    if (const Json *plan = _plan()) _period = startingPeriod(*plan);
}

void PaymentEditor::_redraw() {
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());

    _package->setCurrentIndex(_planId ? _package->findData(QVariant::fromValue(*_planId)) : -1);
    // A period the drop-down does not offer shows empty until the user picks one.
    _periods->setCurrentIndex(_periods->findData(_period));
    _methods->setCurrentIndex(_methods->findData(_method));

    const Json *plan = _plan();
    _estimate->setVisible(_planId.has_value());
    if (_planId) {
        QString amount;
        try {
            amount = plan ? centsMoney(estimateCents(*plan, _period)) : QString();
        } catch (const ApiException &error) {
            amount = error.message();
        }
        _estimate->setText(u"Estimated package amount: "_s + amount +
                           u"\nThe server confirms the final amount using current package pricing."_s);
        _estimate->setAccessibleName(_estimate->text());
    }

    _receipt->setFullText(_receiptName.value_or(u"Optional PDF, JPG or PNG · up to 5 MB"_s));
    _remove->setVisible(_receiptName.has_value());

    for (QWidget *control : std::initializer_list<QWidget *>{_package, _periods, _methods, _reference->edit(),
                                                              _phone->edit(), _notes, _attach, _remove,
                                                              _confirmed, _cancel})
        control->setEnabled(!_busy);
    const bool stoppable = _busy && _upload && _upload->cancellable();
    _cancel->setEnabled(!_busy || stoppable);
    _cancel->setText(stoppable ? tr("Cancel upload") : tr("Cancel"));
    _cancel->setAccessibleName(_cancel->text());
    _submitButton->setEnabled(!_busy && _planId.has_value());
    _submitButton->setText(_busy ? tr("Submitting…") : tr("Submit for review"));
    _submitButton->setAccessibleName(_submitButton->text());
    const bool uploading = _busy && _upload && !_uploaded.isEmpty();
    _progress->setVisible(uploading);
    if (uploading && _progress->text() != _uploaded) {
        _progress->setText(_uploaded);
        // A new accessible name is announced to screen readers as it changes.
        _progress->setAccessibleName(_uploaded);
    }
}

QCoro::Task<> PaymentEditor::_pick() {
    if (_busy) co_return;
    _busy = true;
    _error.reset();
    _redraw();
    // The form may be destroyed while the file dialog is open or the file is being read, so `self`
    // is checked before members are touched again.
    QPointer<PaymentEditor> self(this);
    std::optional<QString> failure;
    try {
        const std::optional<QString> path = co_await desktop::openFile(
            this, tr("Attach receipt"), u"Payment receipt (*.pdf *.jpg *.jpeg *.png)"_s);
        if (self && path) {
            QByteArray bytes = co_await readReceipt(*path);
            // Bytes and name are replaced together, and only after the whole file was read. A
            // cancelled or failed pick therefore keeps the receipt attached before.
            if (self) {
                _receiptBytes = std::move(bytes);
                _receiptName = QFileInfo(*path).fileName();
            }
        }
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = kReadFailed;
    }
    if (!self) co_return;
    _error = failure;
    _busy = false;
    _redraw();
    // The button was disabled during the pick and can take the focus only now that _redraw has
    // enabled it again.
    _attach->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PaymentEditor::_submit() {
    if (_busy || !_planId) co_return;
    // The checks run in order and stop at the first that fails, so a form lacking both
    // confirmation and reference shows only the confirmation message.
    if (!_confirmed->isChecked()) {
        _error = u"Confirm you already made this payment before submitting."_s;
        _redraw();
        co_return;
    }
    // Trimmed before the test, so a reference of spaces counts as empty. Either a reference or a
    // receipt is enough.
    const QString reference = _reference->text().trimmed();
    if (!_receiptBytes && reference.isEmpty()) {
        _error = u"Enter a payment reference or attach a receipt."_s;
        _redraw();
        co_return;
    }
    _beginSave();

    // All fields are read here, before the first suspension, so the body is a snapshot of the form
    // at the moment of submitting.
    Json body = Json::object();
    body["plan_id"] = *_planId;
    body["paymentMethod"] = _method.toStdString();
    body["billingCycle"] = _period.toStdString();
    body["transactionReference"] = reference.toStdString();
    body["phoneNumber"] = _phone->text().trimmed().toStdString();
    body["notes"] = _notes->toPlainText().trimmed().toStdString();

    co_await _endSave(_send(std::move(body)), kSubmitFailed);
}

QCoro::Task<> PaymentEditor::_send(Json body) {
    QPointer<PaymentEditor> self(this);
    // Owned by the coroutine and destroyed when it ends, also by an exception. _upload is a
    // QPointer to it and turns null by itself, so nothing has to reset it.
    std::unique_ptr<TransferControl> upload;
    if (_receiptBytes) {
        upload = std::make_unique<TransferControl>();
        _upload = upload.get();
        // Clears the progress text of an earlier attempt, which would otherwise show until the
        // first report of this one.
        _uploaded.clear();
        connect(upload.get(), &TransferControl::progressed, this, [this](qint64 sent, qint64 total) {
            // Counts 1024 × 1024 bytes as a megabyte, with one decimal in the user's locale:
            // 1,572,864 of 5,242,880 bytes reads "1.5 of 5.0" where the decimal sign is a point.
            const auto megabytes = [](qint64 bytes) { return QLocale().toString(bytes / (1024.0 * 1024.0), 'f', 1); };
            _uploaded = tr("Uploading %1 of %2 MB…").arg(megabytes(sent), megabytes(total));
            _redraw();
        });
        // _upload was set after the last redraw, so this one lets "Cancel" become "Cancel upload"
        // without waiting for progress.
        _redraw();
    }
    // The bytes are shared with the request, not copied.
    Json payment = co_await _repository.submit(std::move(body), _receiptName, _receiptBytes, _upload);
    // Kept before finished(true), which hands it on.
    if (self) _payment = std::move(payment);
}
