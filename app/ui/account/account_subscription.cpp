// The Subscription sub-section of the account: the current subscription,
// the packages on offer with their payment and trial buttons, and the history.

#include "ui/account/account_workspace.h"

#include "ui/account/account_parts.h"
#include "ui/account/payment_editor.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/flow_layout.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- subscription

QWidget *AccountWorkspace::_subscriptions(const Json &response) {
    // Has no parent until the caller places it. The cards and headings below are children of
    // `view`, the column's widget inside it, and are deleted with it.
    auto *scroll = verticalScrollArea();
    scroll->setObjectName(u"subscriptionView"_s);
    QVBoxLayout *layout = scrollColumn(scroll, u"subscriptionColumn"_s, {0, 0, 4, 8}, 12);
    QWidget *view = layout->parentWidget();

    // The current subscription or trial.
    const Json &current = member(response, "current");
    auto *currentCard = new QFrame(view);
    currentCard->setObjectName(u"currentSubscription"_s);
    theme::makeCard(currentCard, theme::CardTint::Blue);
    auto *currentColumn = cardColumn(currentCard);
    // Anything but an object, such as null or a missing member, means there is neither a
    // subscription nor a trial. The trial offer further down relies on the same test.
    if (!current.is_object()) {
        currentColumn->addWidget(textLine(tr("No active subscription or trial"), currentCard, theme::headline()));
        currentColumn->addWidget(textLine(tr("Choose a package below. Payment review and support stay available "
                                             "when your access expires."),
                                          currentCard));
    } else {
        const Json &plan = member(current, "plan");
        currentColumn->addWidget(
            textLine(textOr(member(plan, "name"), tr("Institution subscription")), currentCard, theme::headline()));
        const Json &status = member(current, "status");
        // The status picks the end date: "trial" reads trial_end_date, while another status, such
        // as "active", or none at all reads subscription_end_date.
        const bool trial = status.is_string() && status == "trial";
        currentColumn->addWidget(textLine(
            textOr(status, u"—"_s) + u" · Valid until "_s +
                _date(member(current, trial ? "trial_end_date" : "subscription_end_date")),
            currentCard));
        currentColumn->addWidget(
            textLine(u"Next billing: "_s + _date(member(current, "next_billing_date")), currentCard));
        // The two fallbacks differ in meaning: a missing student count reads as "0", but a missing
        // max_students means the plan has no limit and reads "Unlimited".
        currentColumn->addWidget(textLine(u"Recorded students: "_s +
                                              textOr(member(current, "current_student_count"), u"0"_s) +
                                              u" · Plan limit: "_s + textOr(member(plan, "max_students"), u"Unlimited"_s),
                                          currentCard));
    }
    layout->addWidget(currentCard);

    // Packages on offer.
    layout->addSpacing(8);
    layout->addWidget(textLine(tr("Available packages"), view, theme::headline()));
    const Records plans = records(member(response, "plans"));
    const Records history = records(member(response, "history"));
    // A trial is offered only with neither a current subscription nor a past one. A single history
    // record, even an old one, removes the trial button from all the package cards.
    const bool offerTrial = !current.is_object() && history.empty();
    if (plans.empty())
        layout->addWidget(textLine(tr("No packages are currently available. Contact support."), view));
    for (const Json &plan : plans) {
        auto *card = new QFrame(view);
        card->setObjectName(u"packageCard"_s);
        theme::makeCard(card);
        auto *column = cardColumn(card);
        const QString name = textOr(member(plan, "name"), u"—"_s);
        column->addWidget(textLine(name, card, theme::headline()));
        QString price;
        // planCents() can throw for a plan whose price it cannot work out. Catching that here puts
        // the message where the price would stand, so the rest of this card and the other packages
        // are still shown.
        try {
            price = centsMoney(planCents(plan));
        } catch (const ApiException &error) {
            price = error.message();
        }
        column->addWidget(textLine(price + u" / "_s + friendly(textOr(member(plan, "billing_interval"), u"—"_s)) +
                                       u" · "_s + textOr(member(plan, "max_students"), u"Unlimited"_s) +
                                       u" students"_s,
                                   card, theme::strong()));
        if (!member(plan, "description").is_null()) {
            auto *description = textLine(jsonText(member(plan, "description")), card);
            theme::setTextRole(description, theme::TextRole::Muted);
            column->addWidget(description);
        }
        // Features that do not come as an array are left out. Inside the array, each entry gets
        // its own line, whatever its JSON type, because jsonText() turns it into text.
        const Json &features = member(plan, "features");
        if (features.is_array())
            for (const Json &feature : features) column->addWidget(textLine(u"✓ "_s + jsonText(feature), card));
        auto *buttons = new FlowLayout(12);
        auto *pay = new QPushButton(tr("Submit payment for package"), card);
        // The button reads the same on each card, so its accessible description carries the
        // package name and lets a screen reader user tell the cards apart.
        pay->setAccessibleName(pay->text());
        pay->setAccessibleDescription(name);
        // The id may be empty and is passed on as it is. The whole list goes with it, so _payment
        // need not fetch the packages again; both are captured by value because they are locals of
        // this function.
        const std::optional<qint64> planId = toInteger(member(plan, "id"));
        connect(pay, &QPushButton::clicked, this, [this, planId, plans] {
            _run([this, planId, plans]() -> QCoro::Task<> { co_await _payment(planId, plans); });
        });
        buttons->addWidget(pay);
        _rest(pay);
        if (offerTrial) {
            auto *trial = new QPushButton(tr("Request trial"), card);
            trial->setProperty("variant", u"outlined"_s);
            trial->setAccessibleName(trial->text());
            trial->setAccessibleDescription(name);
            // Captures a copy of the plan, since the loop variable refers into `plans`, which ends
            // with this function.
            connect(trial, &QPushButton::clicked, this, [this, plan] {
                _run([this, plan]() -> QCoro::Task<> { co_await _trial(plan); });
            });
            buttons->addWidget(trial);
            _rest(trial);
        }
        column->addSpacing(6);
        column->addLayout(buttons);
        layout->addWidget(card);
    }

    // Past subscriptions.
    layout->addSpacing(8);
    layout->addWidget(textLine(tr("Subscription history"), view, theme::headline()));
    if (history.empty()) layout->addWidget(textLine(tr("No subscription history yet."), view));
    for (const Json &record : history) {
        auto *card = new QFrame(view);
        card->setObjectName(u"historyCard"_s);
        theme::makeCard(card);
        auto *column = cardColumn(card);
        column->addWidget(textLine(textOr(member(member(record, "plan"), "name"), tr("Subscription")) + u" · "_s +
                                       textOr(member(record, "status"), u"—"_s),
                                   card, theme::strong()));
        // One label holds all three lines. textLine() makes it plain text, in which "\n" breaks
        // the line; as rich text the breaks would collapse into spaces.
        auto *lines = textLine(u"Trial ends: "_s + _date(member(record, "trial_end_date")) + u'\n' +
                                   u"Paid access ends: "_s + _date(member(record, "subscription_end_date")) + u'\n' +
                                   u"Recorded amount: "_s +
                                   money(member(record, "billing_amount"), currencyOf(record, "billing_currency")),
                               card);
        theme::setTextRole(lines, theme::TextRole::Muted);
        column->addWidget(lines);
        layout->addWidget(card);
    }
    // Keeps the cards at their natural height when the column is shorter than the view.
    layout->addStretch(1);
    return scroll;
}

// ---------------------------------------------------------------- actions

QCoro::Task<> AccountWorkspace::_payment(std::optional<qint64> planId, std::optional<Records> plans) {
    QPointer<AccountWorkspace> self(this);
    Records list;
    // With a list given, nothing is fetched; without one, the packages are requested first, and
    // the workspace may be gone when the answer arrives.
    if (plans)
        list = std::move(*plans);
    else
        list = co_await _repository.plans();
    if (!self) co_return;
    // Thrown before an editor is created, so no dialog opens without a package to choose.
    if (list.empty()) throw ApiException(u"No packages are available. Contact support."_s);

    // `list` is moved into the editor and must not be read after this line.
    auto *editor = new PaymentEditor(&_repository, std::move(list), planId);
    auto *dialog = new EditorDialog(_api, editor, window());
    // Filled only when the editor reports a submitted payment. The handler and the coroutine share
    // ownership, so the slot stays valid whichever of them ends first.
    auto recorded = std::make_shared<std::optional<Json>>();
    connect(editor, &PaymentEditor::finished, dialog, [dialog, editor, recorded](bool submitted) {
        // The payment has to be copied before done(), which lets the wait below end.
        if (submitted) *recorded = editor->payment();
        dialog->done(submitted ? QDialog::Accepted : QDialog::Rejected);
    });
    co_await showDialog(dialog);
    // The dialog belongs to the window and not to this workspace, so the wait can end after the
    // workspace was deleted. A cancelled dialog or an ended session also stops here, without a
    // notice or a reload.
    if (!self || !*recorded || !_api->isAuthenticated()) co_return;
    _notice = paymentNotice(**recorded);
    _reload();
}

// Asks first, then sends the request, then reloads. The plan is taken by value, so it stays valid
// across the waits however long the question stays open.
QCoro::Task<> AccountWorkspace::_trial(Json plan) {
    QPointer<AccountWorkspace> self(this);
    const QString text = u"Request a trial for "_s + textOr(member(plan, "name"), u"—"_s) +
                         u"? The server determines eligibility and trial dates. This does not submit a payment."_s;
    // A plan allows one trial only: starting it cannot be taken back.
    const bool confirmed =
        co_await confirm(window(), tr("Start a trial?"), text, Confirmation::Destructive, tr("Start trial"));
    // The session is tested again after the question, as it may have ended while the dialog was
    // open; no trial is requested then.
    if (!self || !confirmed || !_api->isAuthenticated()) co_return;
    const std::optional<qint64> planId = toInteger(member(plan, "id"));
    // A plan without a usable id stops here, before a request is made.
    if (!planId) throw std::runtime_error("plan without a numeric id");
    co_await _repository.trial(*planId);
    if (!self) co_return;
    // Reached only when the request succeeded, as a failure leaves the coroutine by exception. The
    // trial buttons are decided anew from the reloaded response: once it holds a current trial,
    // they are no longer built.
    _reload();
}
