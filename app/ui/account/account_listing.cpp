// The Billing and Support sub-sections of the account: the listings of
// payments and tickets, and what their entries and buttons open.

#include "ui/account/account_workspace.h"

#include "ui/account/account_parts.h"
#include "ui/account/payment_details.h"
#include "ui/account/ticket_conversation.h"
#include "ui/account/ticket_editor.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/listing_table.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- listings

QWidget *AccountWorkspace::_listing(const Json &response) {
    // Both listings share this builder: a sub-section other than Billing is drawn as support
    // tickets.
    const bool payments = _subSection == Billing;
    // Created without a parent, so the caller has to place the returned widget or delete it.
    auto *body = new QWidget;
    body->setObjectName(u"accountListing"_s);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (payments) {
        auto *intro = textLine(tr("Pending payments await administrator review. Approved payments activate or "
                                  "extend access. Refresh to check for updates."),
                               body);
        theme::setTextRole(intro, theme::TextRole::Muted);
        layout->addWidget(intro);
    }

    const Records rows = records(member(response, "data"));
    if (rows.empty()) {
        QWidget *empty = emptyState(payments ? Glyph::Receipt : Glyph::Chat, kEntryIcon,
                                    payments ? tr("No payments submitted yet.") : tr("No support tickets yet."));
        empty->setParent(body);
        // The stretch gives the empty state the spare height, as the scroll area gets in the other
        // branch, which keeps the pager at the bottom.
        layout->addWidget(empty, 1);
    } else {
        auto *scroll = verticalScrollArea(body);
        QVBoxLayout *cards = scrollColumn(scroll, u"accountRows"_s, {0, 0, 4, 0}, 8);
        QWidget *list = cards->parentWidget();
        for (const Json &row : rows) {
            EntryCard *card;
            if (payments) {
                card = new EntryCard(
                    Glyph::Receipt,
                    textOr(member(row, "transaction_id"), u"—"_s) + u" · "_s +
                        money(member(row, "amount"), currencyOf(row, "currency")),
                    friendly(textOr(member(row, "payment_method"), u"—"_s)) + u" · "_s +
                        textOr(member(row, "payment_status"), u"—"_s) + u" · "_s + _date(member(row, "created_at")),
                    list);
                // The row is captured by value because the card can be clicked long after `rows`
                // and the response are gone.
                connect(card, &EntryCard::clicked, this, [this, row] {
                    _run([this, row]() -> QCoro::Task<> { co_await _details(row); });
                });
            } else {
                card = new EntryCard(Glyph::Chat, textOr(member(row, "subject"), u"—"_s),
                                     u"#"_s + textOr(member(row, "id"), u"—"_s) + u" · "_s +
                                         friendly(textOr(member(row, "category"), u"—"_s)) + u" · "_s +
                                         textOr(member(row, "priority"), u"—"_s) + u" · "_s +
                                         textOr(member(row, "status"), u"—"_s),
                                     list);
                // Called without _run, and the returned task is dropped: a QCoro task starts at
                // once and carries on without its Task object. A ticket without a usable id makes
                // _openTicket return quietly, where _details throws.
                connect(card, &EntryCard::clicked, this, [this, row] { _openTicket(row); });
            }
            cards->addWidget(card);
            _rest(card);
        }
        // Takes up the space left under a short list, so the cards keep their own height at the
        // top.
        cards->addStretch(1);
        layout->addWidget(scroll, 1);
    }

    // Without a numeric totalPages the listing counts as one page.
    const Json &total = member(member(response, "pagination"), "totalPages");
    const int pages = total.is_number() ? pageCount(total.get<double>()) : 1;
    auto *pager = new Pager(_page, pages, body);
    pager->setTips(tr("Previous account page"), tr("Next account page"));
    connect(pager, &Pager::pageChosen, this, [this](int page) {
        // A choice made while the workspace is busy is dropped before _page changes, so the stored
        // page stays the one last requested.
        if (busy()) return;
        _page = page;
        _reload();
    });
    layout->addWidget(pager);
    // _bodyBusy is a member and can outlive this body. The QPointer turns a late call into a no-op
    // once the pager has been deleted.
    _bodyBusy = [pager = QPointer<Pager>(pager)](bool busy) {
        if (pager) pager->setBusy(busy);
    };
    return body;
}

// ---------------------------------------------------------------- actions

QCoro::Task<> AccountWorkspace::_details(Json row) {
    // The workspace may be deleted while the request is pending, so after the wait `self` is
    // tested before a member is touched.
    QPointer<AccountWorkspace> self(this);
    // The id has to be a JSON number: 17 is accepted, the string "17" is not and ends in the
    // exception below.
    const std::optional<qint64> id = member(row, "id").is_number() ? toInteger(member(row, "id")) : std::nullopt;
    if (!id) throw std::runtime_error("payment without a numeric id");
    const Json payment = co_await _repository.payment(*id);
    // If the session ended during the request, the payment fetched for it is not shown.
    if (!self || !_api->isAuthenticated()) co_return;
    co_await showPaymentDetails(_api, payment, window());
}

QCoro::Task<> AccountWorkspace::_openTicket(Json ticket) {
    if (!_api->isAuthenticated()) co_return;
    const std::optional<qint64> id = member(ticket, "id").is_number() ? toInteger(member(ticket, "id")) : std::nullopt;
    auto *stack = PageStack::of(this);
    // Without an id or an enclosing page stack there is nowhere to go, so the click has no effect
    // and the listing is not reloaded.
    if (!id || !stack) co_return;
    QPointer<AccountWorkspace> self(this);
    co_await stack->push(new TicketConversation(_api, *id));
    // The listing is read again after the awaited push completes, provided the workspace still
    // exists by then.
    if (!self) co_return;
    _reload();
}

QCoro::Task<> AccountWorkspace::_newTicket() {
    QPointer<AccountWorkspace> self(this);
    auto *editor = new TicketEditor(&_repository);
    auto *dialog = new EditorDialog(_api, editor, window());
    // The handler and this coroutine share the result slot. It stays empty when the editor
    // finishes without saving, which is how the code after the dialog recognises a cancelled
    // ticket.
    auto created = std::make_shared<std::optional<Json>>();
    connect(editor, &TicketEditor::finished, dialog, [dialog, editor, created](bool saved) {
        // The ticket is copied out before done() ends the dialog, so nothing has to read the
        // editor afterwards.
        if (saved) *created = editor->ticket();
        dialog->done(saved ? QDialog::Accepted : QDialog::Rejected);
    });
    co_await showDialog(dialog);
    if (!self || !*created || !_api->isAuthenticated()) co_return;
    // The first star reaches the shared optional, the second its ticket. Opening the new ticket
    // also brings the listing up to date, since _openTicket reloads it after the conversation.
    co_await _openTicket(**created);
}
