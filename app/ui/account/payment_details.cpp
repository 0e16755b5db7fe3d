/*
 * Shows one payment record as read-only lines and, when the record carries a receipt path, lets
 * the user save that receipt to disk. The constructor builds the widgets once; afterwards _redraw
 * copies the busy flag and the last message into them, so a change to either has to be followed by
 * a call to it. A save runs as a coroutine from file dialog to download to writing, and can
 * outlive the widget. The dialog around the widget asks it whether it is busy before closing.
 */
#include "ui/account/payment_details.h"

#include "data/account_repository.h"
#include "data/institution_api.h"
#include "ui/account/account_parts.h"
#include "ui/account/account_workspace.h"
#include "ui/common/desktop_services.h"
#include "ui/common/dialogs.h"
#include "ui/common/file_writing.h"
#include "ui/common/icons.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shown for every failure of a save that isn't an ApiException, such as a file that can't be
// written; an ApiException shows its own message.
const QString kSaveFailed = u"Unable to save this receipt. Check the destination and try again."_s;

// The later of the two separators wins, so "a/b\c.pdf" gives "c.pdf". Without a separator both
// searches return -1 and the whole string is kept; a path ending in a separator gives an empty
// name.
QString lastSegment(const QString &path) {
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace

QString storedReceiptName(const Json &receipt) { return lastSegment(jsonText(member(receipt, "receipt_path"))); }

QString suggestedReceiptName(const Json &receipt) {
    const Json &original = member(receipt, "original_name");
    // Only a null original_name falls back to the stored name. The directory part is cut off
    // first, which is why the loop below has no slashes to replace.
    QString name = original.is_null() ? storedReceiptName(receipt) : lastSegment(jsonText(original));
    // Replaces one character by one, so the length stays the same: "fee: may?.pdf" becomes "fee_
    // may_.pdf".
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c)) c = u'_';
    }
    return name;
}

// ---------------------------------------------------------------- PaymentDetails

PaymentDetails::PaymentDetails(InstitutionApi *api, Json payment, QWidget *parent)
    : QWidget(parent), _api(api), _payment(std::move(payment)) {
    setObjectName(u"paymentDetails"_s);
    setWindowTitle(tr("Payment details"));
    QVBoxLayout *outer = dialogFrame(this, windowTitle());

    auto *scroll = verticalScrollArea(this);
    QVBoxLayout *column = scrollColumn(scroll, u"paymentFields"_s, {0, 0, 0, 0}, 8);
    QWidget *fields = column->parentWidget();
    const struct {
        const char *label;
        const char *key;
    } lines[] = {{"Transaction", "transaction_id"},         {"Status", "payment_status"},
                 {"Method", "payment_method"},             {"Payment reference", "external_transaction_id"},
                 {"Billing period", "billing_cycle"},      {"Notes", "notes"},
                 {"Review feedback", "failure_reason"}};
    // A field without a value keeps its line and reads "Not supplied", so the layout is the same
    // for every payment.
    for (const auto &line : lines)
        column->addWidget(selectableText(QString::fromLatin1(line.label) + u": "_s +
                                             textOr(member(_payment, line.key), u"Not supplied"_s),
                                         fields));
    // An amount without a currency is shown in KES.
    const Json &currency = member(_payment, "currency");
    column->addWidget(selectableText(
        u"Amount: "_s + money(member(_payment, "amount"), currency.is_null() ? u"KES"_s : jsonText(currency)),
        fields));
    column->addWidget(
        selectableText(u"Submitted: "_s + AccountWorkspace::_date(member(_payment, "created_at")), fields));
    column->addWidget(selectableText(u"Access period: "_s +
                                         AccountWorkspace::_date(member(_payment, "billing_period_start")) +
                                         u" – "_s + AccountWorkspace::_date(member(_payment, "billing_period_end")),
                                     fields));

    const Json &receipt = member(_payment, "provider_response");
    // Without a receipt path no button is made and _save stays null, which _redraw has to check
    // for.
    if (receipt.is_object() && !member(receipt, "receipt_path").is_null()) {
        _save = new QPushButton(glyphIcon(Glyph::Download, theme::primary()), tr("Save submitted receipt"), fields);
        _save->setProperty("variant", u"outlined"_s);
        // The lambda keeps its own copy of the receipt and passes another to the coroutine, so no
        // reference into _payment is held while the save is suspended.
        connect(_save, &QPushButton::clicked, this, [this, receipt] { _download(receipt); });
        column->addSpacing(8);
        column->addWidget(_save, 0, Qt::AlignLeft);
    }
    _messageLine = new QLabel(fields);
    _messageLine->setObjectName(u"receiptMessage"_s);
    // The message can be text from an exception, so it is shown literally and never read as rich
    // text.
    _messageLine->setTextFormat(Qt::PlainText);
    _messageLine->setWordWrap(true);
    column->addWidget(_messageLine);
    column->addStretch(1);
    fields->setMinimumWidth(492);
    outer->addWidget(scroll, 1);

    QHBoxLayout *buttons = dialogButtonRow(outer);
    _close = dialogButton(tr("Close"), DialogButton::Dismiss, this);
    connect(_close, &QPushButton::clicked, this, [this] {
        if (!_busy) emit closeRequested();
    });
    buttons->addWidget(_close);
    setMinimumWidth(540);
    _redraw();
}

// Brings the widgets in line with _busy and _message. The accessible names are set again each time
// because the texts change.
void PaymentDetails::_redraw() {
    if (_save) {
        _save->setEnabled(!_busy);
        _save->setText(_busy ? tr("Saving receipt…") : tr("Save submitted receipt"));
        _save->setAccessibleName(_save->text());
    }
    _close->setEnabled(!_busy);
    _messageLine->setText(_message.value_or(QString()));
    _messageLine->setAccessibleName(_messageLine->text());
    _messageLine->setVisible(_message.has_value());
}

QCoro::Task<> PaymentDetails::_download(Json receipt) {
    // A second save can't start while one is waiting in the file dialog or downloading.
    if (_busy) co_return;
    _busy = true;
    _message.reset();
    _redraw();
    // The widget may be destroyed during any co_await below. After each one, members are touched
    // only once `self` is known to be set, and the api pointer is read from a local copy.
    QPointer<PaymentDetails> self(this);
    InstitutionApi *api = _api;
    // Stays empty when the user cancels the file dialog, so the message line is then hidden rather
    // than showing an error.
    std::optional<QString> outcome;
    try {
        const QString stored = storedReceiptName(receipt);
        const std::optional<QString> path =
            co_await desktop::saveFile(this, tr("Save submitted receipt"), suggestedReceiptName(receipt), QString());
        // The session is checked again here because it may have ended while the file dialog was
        // open.
        if (self && path && api->isAuthenticated()) {
            const QByteArray bytes = co_await api->downloadReceipt(stored);
            // A session that ended during the download writes nothing.
            if (self && api->isAuthenticated()) {
                co_await writeWholeFile(*path, bytes);
                outcome = u"Receipt saved to your selected location."_s;
            }
        }
    } catch (const ApiException &error) {
        outcome = error.message();
    } catch (...) {
        outcome = kSaveFailed;
    }
    if (!self) co_return;
    _message = outcome;
    _busy = false;
    _redraw();
}

// ---------------------------------------------------------------- PaymentDetailsDialog

PaymentDetailsDialog::PaymentDetailsDialog(InstitutionApi *api, Json payment, QWidget *parent)
    : QDialog(parent), _details(new PaymentDetails(api, std::move(payment))) {
    setWindowTitle(_details->windowTitle());
    setObjectName(u"paymentDetailsDialog"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SessionDialog(api, _details, this));
    // "Close" takes the same route as Escape, through reject() and its busy check.
    connect(_details, &PaymentDetails::closeRequested, this, &QDialog::reject);
}

void PaymentDetailsDialog::reject() {
    // Escape and a click outside close it, but never while a save runs.
    if (!_details->busy()) QDialog::reject();
}

void PaymentDetailsDialog::closeEvent(QCloseEvent *event) {
    // An ignored close event leaves the window open, so the running save keeps its widget.
    if (_details->busy())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

QCoro::Task<> showPaymentDetails(InstitutionApi *api, Json payment, QWidget *parent) {
    auto *dialog = new PaymentDetailsDialog(api, std::move(payment), parent);
    co_await showDialog(dialog);
}
