#include "ui/account/account_workspace.h"

#include "data/iso_date.h"
#include "ui/account/account_parts.h"
#include "ui/common/action_runner.h"
#include "ui/common/flow_layout.h"
#include "ui/common/load_state.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Loads what a sub-section shows; a copy of the repository keeps it
// independent of the screen, which may be gone when the answer arrives.
// Lists that are not lists of objects fail the load instead of reaching the
// screen.
QCoro::Task<Json> fetchSection(AccountRepository repository, int subSection, int page) {
    // The answer is rebuilt with fixed keys: "current" is either an object or null, and "history"
    // and "plans" are arrays even when they hold nothing. This branch does not use the page.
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

}  // namespace

// The reference is the transaction id, or the payment's own id when that is null, so a payment
// with id 42 and no transaction id reads "Payment 42 recorded: …".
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
// Shared by sizeHint() and paintEvent(), which have to agree on the geometry.
constexpr int kEntryPadding = 16;
constexpr int kEntryIconSize = 24;
constexpr int kEntryChevron = 20;
}  // namespace

// Title and subtitle are painted rather than held by child labels, so the accessible texts are set
// by hand, and the tooltip gives in full what paintEvent() may elide. WA_Hover brings the repaint
// on entering and leaving that the underMouse() fill depends on.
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
    // The half-pixel inset puts a one pixel wide pen on whole pixels; on the bare rectangle the
    // line would be smeared over two.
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
    // What the icon on the left and the chevron on the right leave over, with 12 before the
    // chevron: a card 360 wide has left = 56 and 360 - 56 - 16 - 20 - 12 = 256 for the text.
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

    // Wraps in a narrow window, as the other pages' rows do.
    auto *actions = new FlowLayout(12);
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
    pageRefresh(_refresh, [loads = _loads] { return loads->pending(); });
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
    // A background reload waits until the running action has ended.
    _loads->holdWhile(_runner);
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

// Null and unreadable values both give "Not supplied". The day is the local one: 23:30 UTC on 1
// March shows as 02/03 where the clock is an hour ahead.
QString AccountWorkspace::_date(const Json &value) {
    const auto parsed = parseIsoDateTime(value.is_null() ? QString() : jsonText(value));
    if (!parsed) return u"Not supplied"_s;
    return parsed->toLocalTime().toString(u"dd/MM/yyyy"_s);
}

// Fetches the current _page again, and does nothing once the session has ended.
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

// The button takes on the busy state at once, so one built during an action starts disabled. The
// end of an action enables every registered button, so one that must stay disabled for another
// reason does not belong here.
void AccountWorkspace::_rest(QAbstractButton *button) {
    _resting << button;
    button->setEnabled(!busy());
}

void AccountWorkspace::_followBusy(bool busy) {
    // The pointers turn null when a button is deleted with its body; such entries are dropped
    // first.
    _resting.removeAll(nullptr);
    for (const auto &button : std::as_const(_resting))
        if (button) button->setEnabled(!busy);
    if (_bodyBusy) _bodyBusy(busy);
}

void AccountWorkspace::_showBody() {
    const LoadState::Load *load = _loads->current();
    // Packs load and state into one number to spot a repeated call: load 3 in state 2 gives 14,
    // load 4 in state 0 gives 16. The numbers stay distinct while the states lie between 0 and 3.
    const int shown = load ? load->sequence * 4 + load->state : 0;
    if (_body && shown == _shownLoad) return;

    // The control that had the focus in the old body gets it back in the new one.
    _focus.hold(_content);

    // Has to happen before the new body is built, because buttons given to _rest() during the
    // build go into this same list.
    _resting.clear();
    _bodyBusy = nullptr;
    QWidget *next = _loads->view([this](const Json &answer) {
        return _subSection == Subscription ? _subscriptions(answer) : _listing(answer);
    }, LoadState::failureText(), [this] { _reload(); });
    // Read after building: a record the section cannot show fails the load.
    _shownLoad = load ? load->sequence * 4 + load->state : 0;
    if (load && load->state == LoadState::Failed) {
        // A build that failed half way took its widgets with it.
        _resting.clear();
        _bodyBusy = nullptr;
    }
    if (_body) {
        _bodyLayout->removeWidget(_body);
        _body->hide();
        // Deleted later, not now: the call may come from a signal of a widget inside the old body,
        // such as a control that starts the reload.
        _body->deleteLater();
    }
    _body = next;
    _body->setParent(_content);
    _bodyLayout->addWidget(_body, 1);
    // A widget moved to a new parent is hidden by Qt until it is shown again.
    _body->show();
    // Brings _bodyBusy up to date as well, which _rest() does not do for a body built during an
    // action.
    _followBusy(busy());
    _restoreFocus();
}

void AccountWorkspace::_restoreFocus() {
    const LoadState::Load *load = _loads->current();
    // While an action runs the controls are disabled, and a pending load has no finished body yet.
    // Restoring then waits for a later call, from busyChanged or _showBody().
    if (busy() || !_body || !load || load->state == LoadState::Pending) return;
    _focus.restore(_content);
}
