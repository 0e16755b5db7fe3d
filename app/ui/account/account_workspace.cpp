#include "ui/account/account_workspace.h"

#include "data/iso_date.h"
#include "ui/account/account_parts.h"
#include "ui/account/payment_details.h"
#include "ui/account/payment_editor.h"
#include "ui/account/ticket_conversation.h"
#include "ui/account/ticket_editor.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/listing_table.h"
#include "ui/common/load_state.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QColor kEntryIcon{0x19, 0x3F, 0x76};

// Loads what a sub-section shows; a copy of the repository keeps it
// independent of the screen, which may be gone when the answer arrives.
// Lists that are not lists of objects fail the load instead of reaching the
// screen.
QCoro::Task<Json> fetchSection(AccountRepository repository, int subSection, int page) {
    if (subSection == AccountWorkspace::Subscription) {
        const SubscriptionOverview overview = co_await repository.subscription();
        Json result = Json::object();
        result["current"] = overview.current.is_object() ? overview.current : Json();
        result["history"] = Json::array();
        for (const Json &entry : records(overview.history)) result["history"].push_back(entry);
        result["plans"] = Json::array();
        for (const Json &plan : records(overview.plans)) result["plans"].push_back(plan);
        co_return result;
    }
    Json answer;
    if (subSection == AccountWorkspace::Billing)
        answer = co_await repository.payments(page);
    else
        answer = co_await repository.tickets(page);
    records(member(answer, "data"));  // throws for anything but a list of objects
    co_return answer;
}

QString currencyOf(const Json &record, const char *key) {
    const Json &currency = member(record, key);
    return currency.is_null() ? u"KES"_s : jsonText(currency);
}

QLabel *textLine(const QString &text, QWidget *parent, QFont font = {}) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (font != QFont()) label->setFont(font);
    return label;
}

}  // namespace

QString paymentNotice(const Json &payment) {
    const Json &reference = member(payment, "transaction_id").is_null() ? member(payment, "id")
                                                                         : member(payment, "transaction_id");
    return u"Payment "_s + jsonText(reference) + u" recorded: "_s +
           money(member(payment, "amount"), currencyOf(payment, "currency")) + u" · "_s +
           textOr(member(payment, "payment_status"), u"pending"_s) +
           u". Administrator verification is required for paid activation."_s;
}

// ---------------------------------------------------------------- EntryCard

namespace {
constexpr int kEntryPadding = 16;
constexpr int kEntryIconSize = 24;
constexpr int kEntryChevron = 20;
}  // namespace

EntryCard::EntryCard(Glyph glyph, const QString &title, const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _title(title), _subtitle(subtitle) {
    setObjectName(u"entryCard"_s);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setToolTip(title + u'\n' + subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EntryCard::keyPressEvent(QKeyEvent *event) {
    // Enter opens the entry, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        animateClick();
    else
        QAbstractButton::keyPressEvent(event);
}

QSize EntryCard::sizeHint() const {
    const QFontMetrics first(theme::strong());
    const QFontMetrics second(theme::small());
    return {360, 2 * kEntryPadding + first.height() + 4 + second.height()};
}

QSize EntryCard::minimumSizeHint() const { return {200, sizeHint().height()}; }

void EntryCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? theme::primary() : theme::cardBorder, focused ? 2 : 1));
    QColor fill = Qt::white;
    if (isEnabled() && (underMouse() || isDown())) fill = theme::page;
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 18, 18);

    const qreal dpr = devicePixelRatioF();
    const QColor iconColour = isEnabled() ? kEntryIcon : theme::outline();
    const int iconTop = (height() - kEntryIconSize) / 2;
    painter.drawPixmap(kEntryPadding, iconTop, glyphPixmap(_glyph, iconColour, kEntryIconSize, dpr));
    painter.drawPixmap(width() - kEntryPadding - kEntryChevron, (height() - kEntryChevron) / 2,
                       glyphPixmap(Glyph::ChevronRight, theme::onSurfaceVariant(), kEntryChevron, dpr));

    const int left = kEntryPadding + kEntryIconSize + 16;
    const int textWidth = width() - left - kEntryPadding - kEntryChevron - 12;
    const QFont firstFont = theme::strong();
    const QFont secondFont = theme::small();
    const QFontMetrics first(firstFont);
    const QFontMetrics second(secondFont);
    const int top = (height() - first.height() - 4 - second.height()) / 2;
    painter.setFont(firstFont);
    painter.setPen(isEnabled() ? theme::onSurface() : theme::outline());
    painter.drawText(QRect(left, top, textWidth, first.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     first.elidedText(_title, Qt::ElideRight, textWidth));
    painter.setFont(secondFont);
    painter.setPen(theme::muted);
    painter.drawText(QRect(left, top + first.height() + 4, textWidth, second.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, second.elidedText(_subtitle, Qt::ElideRight, textWidth));
}

// ---------------------------------------------------------------- AccountWorkspace

AccountWorkspace::AccountWorkspace(InstitutionApi *api, int subSection, QWidget *parent)
    : QWidget(parent), _api(api), _repository(api), _subSection(qBound(0, subSection, 2)),
      _loads(new LoadState(this)), _runner(new ActionRunner(this)) {
    // The workspace names it as its section body.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    _ended = new QLabel(tr("Your session ended. Please sign in again."), this);
    _ended->setAlignment(Qt::AlignCenter);
    _ended->setWordWrap(true);
    outer->addWidget(_ended, 1);

    _content = new QWidget(this);
    _focus.setHolder(_content);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    outer->addWidget(_content, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch(1);
    if (_subSection == Billing) {
        auto *submit = new QPushButton(glyphIcon(Glyph::Receipt, Qt::white), tr("Submit payment"), _content);
        submit->setAccessibleName(submit->text());
        connect(submit, &QPushButton::clicked, this, [this] {
            _run([this]() -> QCoro::Task<> { co_await _payment(std::nullopt, std::nullopt); });
        });
        actions->addWidget(submit);
        _runner->track(submit);
    } else if (_subSection == Support) {
        auto *create = new QPushButton(glyphIcon(Glyph::Chat, Qt::white), tr("New ticket"), _content);
        create->setAccessibleName(create->text());
        connect(create, &QPushButton::clicked, this, [this] {
            _run([this]() -> QCoro::Task<> { co_await _newTicket(); });
        });
        actions->addWidget(create);
        _runner->track(create);
    }
    _refresh = iconButton(Glyph::Refresh, tr("Refresh account section"), _content);
    connect(_refresh, &QToolButton::clicked, this, [this] { _reload(); });
    _runner->track(_refresh);
    actions->addWidget(_refresh);
    column->addLayout(actions);

    _working = new QLabel(tr("Working…"), _content);
    theme::setTextRole(_working, theme::TextRole::Muted);
    column->addWidget(_working);
    _errorLine = new ErrorNotice({}, _content);
    column->addWidget(_errorLine);
    _noticeLine = selectableText({}, _content);
    _noticeLine->setObjectName(u"accountNotice"_s);
    column->addWidget(_noticeLine);
    _bodyLayout = new QVBoxLayout;
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_bodyLayout, 1);

    connect(_loads, &LoadState::changed, this, &AccountWorkspace::_showBody);
    connect(_runner, &ActionRunner::busyChanged, this, [this](bool busy) {
        if (busy) {
            _error.reset();
            _notice.reset();
            // Before the controls are disabled under it (Qt would move the
            // focus on, and the list would scroll to it).
            _focus.hold(_content);
        }
        _followBusy(busy);
        _redraw();
        if (!busy) _restoreFocus();
    });
    connect(_runner, &ActionRunner::failed, this, [this](const QString &message) { _error = message; });
    connect(_api, &InstitutionApi::sessionChanged, this, &AccountWorkspace::_redraw);

    _loads->start([repository = _repository, sub = _subSection, page = _page] {
        return fetchSection(repository, sub, page);
    });
    _showBody();
    _redraw();
}

AccountWorkspace::~AccountWorkspace() = default;

bool AccountWorkspace::busy() const { return _runner->busy(); }

QString AccountWorkspace::_date(const Json &value) {
    const auto parsed = parseIsoDateTime(value.is_null() ? QString() : jsonText(value));
    if (!parsed) return u"Not supplied"_s;
    return parsed->toLocalTime().toString(u"dd/MM/yyyy"_s);
}

void AccountWorkspace::_reload() {
    if (!_api->isAuthenticated()) return;
    _loads->start([repository = _repository, sub = _subSection, page = _page] {
        return fetchSection(repository, sub, page);
    });
    _showBody();
}

QCoro::Task<> AccountWorkspace::_run(std::function<QCoro::Task<>()> operation) {
    co_await _runner->run(std::move(operation));
}

void AccountWorkspace::_redraw() {
    const bool active = _api->isAuthenticated();
    _ended->setVisible(!active);
    _content->setVisible(active);
    _working->setVisible(busy());
    _errorLine->setMessage(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    _noticeLine->setText(_notice.value_or(QString()));
    _noticeLine->setAccessibleName(_noticeLine->text());
    _noticeLine->setVisible(_notice.has_value());
}

void AccountWorkspace::_rest(QAbstractButton *button) {
    _resting << button;
    button->setEnabled(!busy());
}

void AccountWorkspace::_followBusy(bool busy) {
    _resting.removeAll(nullptr);
    for (const auto &button : std::as_const(_resting))
        if (button) button->setEnabled(!busy);
    if (_bodyBusy) _bodyBusy(busy);
}

void AccountWorkspace::_showBody() {
    const LoadState::Load *load = _loads->current();
    const int shown = load ? load->sequence * 4 + load->state : 0;
    if (_body && shown == _shownLoad) return;
    _shownLoad = shown;

    // The control that had the focus in the old body gets it back in the new one.
    _focus.hold(_content);

    _resting.clear();
    _bodyBusy = nullptr;
    QWidget *next = _loads->view([this](const Json &answer) {
        return _subSection == Subscription ? _subscriptions(answer) : _listing(answer);
    }, LoadState::failureText(), [this] { _reload(); });
    if (load) _shownLoad = load->sequence * 4 + load->state;
    if (load && load->state == LoadState::Failed) {
        // A build that failed half way took its widgets with it.
        _resting.clear();
        _bodyBusy = nullptr;
    }
    if (_body) {
        _bodyLayout->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _body = next;
    _body->setParent(_content);
    _bodyLayout->addWidget(_body, 1);
    _body->show();
    _followBusy(busy());
    _restoreFocus();
}

void AccountWorkspace::_restoreFocus() {
    const LoadState::Load *load = _loads->current();
    if (busy() || !_body || !load || load->state == LoadState::Pending) return;
    _focus.restore(_content);
}

// ---------------------------------------------------------------- listings

QWidget *AccountWorkspace::_listing(const Json &response) {
    const bool payments = _subSection == Billing;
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
                connect(card, &EntryCard::clicked, this, [this, row] { _openTicket(row); });
            }
            cards->addWidget(card);
            _rest(card);
        }
        cards->addStretch(1);
        layout->addWidget(scroll, 1);
    }

    const Json &total = member(member(response, "pagination"), "totalPages");
    const int pages = total.is_number() ? pageCount(total.get<double>()) : 1;
    auto *pager = new Pager(_page, pages, body);
    pager->setTips(tr("Previous account page"), tr("Next account page"));
    connect(pager, &Pager::pageChosen, this, [this](int page) {
        if (busy()) return;
        _page = page;
        _reload();
    });
    layout->addWidget(pager);
    _bodyBusy = [pager = QPointer<Pager>(pager)](bool busy) {
        if (pager) pager->setBusy(busy);
    };
    return body;
}

// ---------------------------------------------------------------- subscription

QWidget *AccountWorkspace::_subscriptions(const Json &response) {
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
        const bool trial = status.is_string() && status == "trial";
        currentColumn->addWidget(textLine(
            textOr(status, u"—"_s) + u" · Valid until "_s +
                _date(member(current, trial ? "trial_end_date" : "subscription_end_date")),
            currentCard));
        currentColumn->addWidget(
            textLine(u"Next billing: "_s + _date(member(current, "next_billing_date")), currentCard));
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
        const Json &features = member(plan, "features");
        if (features.is_array())
            for (const Json &feature : features) column->addWidget(textLine(u"✓ "_s + jsonText(feature), card));
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        auto *pay = new QPushButton(tr("Submit payment for package"), card);
        pay->setAccessibleName(pay->text());
        pay->setAccessibleDescription(name);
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
            connect(trial, &QPushButton::clicked, this, [this, plan] {
                _run([this, plan]() -> QCoro::Task<> { co_await _trial(plan); });
            });
            buttons->addWidget(trial);
            _rest(trial);
        }
        buttons->addStretch(1);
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
        auto *lines = textLine(u"Trial ends: "_s + _date(member(record, "trial_end_date")) + u'\n' +
                                   u"Paid access ends: "_s + _date(member(record, "subscription_end_date")) + u'\n' +
                                   u"Recorded amount: "_s +
                                   money(member(record, "billing_amount"), currencyOf(record, "billing_currency")),
                               card);
        theme::setTextRole(lines, theme::TextRole::Muted);
        column->addWidget(lines);
        layout->addWidget(card);
    }
    layout->addStretch(1);
    return scroll;
}

// ---------------------------------------------------------------- actions

QCoro::Task<> AccountWorkspace::_payment(std::optional<qint64> planId, std::optional<Records> plans) {
    QPointer<AccountWorkspace> self(this);
    Records list;
    if (plans)
        list = std::move(*plans);
    else
        list = co_await _repository.plans();
    if (!self) co_return;
    if (list.empty()) throw ApiException(u"No packages are available. Contact support."_s);

    auto *editor = new PaymentEditor(&_repository, std::move(list), planId);
    auto *dialog = new EditorDialog(_api, editor, window());
    auto recorded = std::make_shared<std::optional<Json>>();
    connect(editor, &PaymentEditor::finished, dialog, [dialog, editor, recorded](bool submitted) {
        if (submitted) *recorded = editor->payment();
        dialog->done(submitted ? QDialog::Accepted : QDialog::Rejected);
    });
    co_await showDialog(dialog);
    if (!self || !*recorded || !_api->isAuthenticated()) co_return;
    _notice = paymentNotice(**recorded);
    _reload();
}

QCoro::Task<> AccountWorkspace::_trial(Json plan) {
    QPointer<AccountWorkspace> self(this);
    const QString text = u"Request a trial for "_s + textOr(member(plan, "name"), u"—"_s) +
                         u"? The server determines eligibility and trial dates. This does not submit a payment."_s;
    // A plan allows one trial only: starting it cannot be taken back.
    const bool confirmed =
        co_await confirm(window(), tr("Start a trial?"), text, Confirmation::Destructive, tr("Start trial"));
    if (!self || !confirmed || !_api->isAuthenticated()) co_return;
    const std::optional<qint64> planId = toInteger(member(plan, "id"));
    if (!planId) throw std::runtime_error("plan without a numeric id");
    co_await _repository.trial(*planId);
    if (!self) co_return;
    _reload();
}

QCoro::Task<> AccountWorkspace::_details(Json row) {
    QPointer<AccountWorkspace> self(this);
    const std::optional<qint64> id = member(row, "id").is_number() ? toInteger(member(row, "id")) : std::nullopt;
    if (!id) throw std::runtime_error("payment without a numeric id");
    const Json payment = co_await _repository.payment(*id);
    if (!self || !_api->isAuthenticated()) co_return;
    co_await showPaymentDetails(_api, payment, window());
}

QCoro::Task<> AccountWorkspace::_openTicket(Json ticket) {
    if (!_api->isAuthenticated()) co_return;
    const std::optional<qint64> id = member(ticket, "id").is_number() ? toInteger(member(ticket, "id")) : std::nullopt;
    auto *stack = PageStack::of(this);
    if (!id || !stack) co_return;
    QPointer<AccountWorkspace> self(this);
    co_await stack->push(new TicketConversation(_api, *id));
    if (!self) co_return;
    _reload();
}

QCoro::Task<> AccountWorkspace::_newTicket() {
    QPointer<AccountWorkspace> self(this);
    auto *editor = new TicketEditor(&_repository);
    auto *dialog = new EditorDialog(_api, editor, window());
    auto created = std::make_shared<std::optional<Json>>();
    connect(editor, &TicketEditor::finished, dialog, [dialog, editor, created](bool saved) {
        if (saved) *created = editor->ticket();
        dialog->done(saved ? QDialog::Accepted : QDialog::Rejected);
    });
    co_await showDialog(dialog);
    if (!self || !*created || !_api->isAuthenticated()) co_return;
    co_await _openTicket(**created);
}
