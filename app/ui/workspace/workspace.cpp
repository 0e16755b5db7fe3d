#include "ui/workspace/workspace.h"

#include "data/iso_date.h"
#include "data/workspace_requests.h"
#include "ui/account/account_workspace.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/listing_table.h"
#include "ui/common/load_state.h"
#include "ui/common/page_stack.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/events/event_management.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Workspace::Workspace(InstitutionApi *api, QWidget *parent)
    : QWidget(parent), _api(api), _session(api->profile()), _loads(new LoadState(this)),
      _runner(new ActionRunner(this)) {
    setObjectName(u"workspace"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Application bar.
    _menu = iconButton(Glyph::Menu, tr("Open navigation menu"), this);
    connect(_menu, &QToolButton::clicked, this, &Workspace::_openDrawer);
    QHBoxLayout *barRow = appBar(this, _menu, tr("Molvaro Institutions"));
    QWidget *bar = barRow->parentWidget();
    _progress = new BusyIndicator(22, {}, bar);
    _progress->setAccessibleName(tr("Working…"));
    _progress->hide();
    barRow->addWidget(_progress);
    _signOut = iconButton(Glyph::Logout, tr("Sign out"), bar);
    _signOut->setObjectName(u"signOut"_s);
    connect(_signOut, &QToolButton::clicked, this,
            [this] { _action([api = _api]() -> QCoro::Task<> { co_await api->signOut(); }); });
    barRow->addWidget(_signOut);
    root->addWidget(bar);

    // Navigation panel and body.
    auto *main = new QWidget(this);
    auto *mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);
    _panelBox = new QWidget(main);
    _panelBox->setObjectName(u"navigationPanel"_s);
    _panelBox->setFixedWidth(kPanelWidth);
    _panelBox->setAttribute(Qt::WA_StyledBackground, true);
    auto *panelLayout = new QVBoxLayout(_panelBox);
    panelLayout->setContentsMargins(0, 0, 1, 0);
    _panelNav = new NavigationList(_panelBox);
    panelLayout->addWidget(_panelNav);
    connect(_panelNav, &NavigationList::chosen, this, &Workspace::_select);
    mainRow->addWidget(_panelBox);

    _bodyArea = new QWidget(main);
    _focus.setHolder(_bodyArea);
    _bodyLayout = new QVBoxLayout(_bodyArea);
    _bodyLayout->setSpacing(20);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _title = new QLabel(_bodyArea);
    _title->setObjectName(u"sectionTitle"_s);
    _title->setFont(theme::pageTitle());
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(_title);
    _institution = new ElidedLabel(_bodyArea);
    _institution->setObjectName(u"institutionName"_s);
    theme::setTextRole(_institution, theme::TextRole::Muted);
    titles->addWidget(_institution);
    header->addLayout(titles, 1);
    _refresh = iconButton(Glyph::Refresh, QString(), _bodyArea);
    _refresh->setObjectName(u"refresh"_s);
    connect(_refresh, &QToolButton::clicked, this, &Workspace::_reload);
    pageRefresh(_refresh, [loads = _loads] { return loads->pending(); });
    header->addWidget(_refresh, 0, Qt::AlignVCenter);
    _bodyLayout->addLayout(header);
    mainRow->addWidget(_bodyArea, 1);
    root->addWidget(main, 1);

    // The drawer of narrow windows, above everything else.
    _scrim = new QWidget(this);
    _scrim->setObjectName(u"scrim"_s);
    _scrim->setAttribute(Qt::WA_StyledBackground, true);
    _scrim->installEventFilter(this);
    _scrim->hide();
    _drawer = new QWidget(this);
    _drawer->setObjectName(u"drawer"_s);
    _drawer->setAttribute(Qt::WA_StyledBackground, true);
    auto *drawerLayout = new QVBoxLayout(_drawer);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    _drawerNav = new NavigationList(_drawer);
    drawerLayout->addWidget(_drawerNav);
    connect(_drawerNav, &NavigationList::chosen, this,
            [this](int index) { _closeDrawer([this, index] { _select(index); }); });
    _drawer->installEventFilter(this);
    _drawer->hide();

    connect(_loads, &LoadState::changed, this, &Workspace::_redraw);
    // A background reload waits until the running action has ended: a
    // batch's progress line, for one, lives in the body it would rebuild.
    _loads->holdWhile(_runner);
    connect(_runner, &ActionRunner::busyChanged, this, [this](bool busy) {
        // A batch's outcome stays until the next action.
        if (busy && _outcome) {
            _outcome.reset();
            if (auto *line = _body ? _body->findChild<QWidget *>(u"batchOutcome"_s) : nullptr) line->hide();
        }
        // Before the body's controls are disabled under it.
        if (busy) _holdFocus();
        _redraw();
    });
    connect(_runner, &ActionRunner::failed, this, &Workspace::_message);

    // Ctrl+1 … Ctrl+0 choose the sections in navigation order.
    for (int i = 0; i < workspaceSections().size(); ++i) {
        auto *keys = new QShortcut(sectionKeys(i), this, this, [this, i] {
            if (pageKeysFree()) _closeDrawer([this, i] { _select(i); });
        }, Qt::WidgetWithChildrenShortcut);
        keys->setAutoRepeat(false);
    }

    _layoutForWidth();
    _fetch();
    _redraw();
}

Workspace::~Workspace() = default;

bool Workspace::busy() const { return _runner->busy(); }

QWidget *Workspace::focusTarget() const {
    // Until the first layout pass has set _wide, the window counts as wide and the panel entry is
    // the answer.
    if (_wide.value_or(true)) return _panelNav->entry(int(_section));
    return _menu;
}

void Workspace::focusInEvent(QFocusEvent *event) {
    // Focus given to the workspace itself (when it is shown, or a page over
    // it closes) goes on to the current section's entry, or to the menu
    // button on narrow windows. Not a focus proxy: Tab would jump to the
    // proxy whenever the chain passed the workspace, and skip "Sign out" and
    // the entries before the current one.
    QWidget::focusInEvent(event);
    // The original reason is passed on, so the target can still tell Tab from a mouse click or a
    // window change.
    if (QWidget *target = focusTarget()) target->setFocus(event->reason());
}

void Workspace::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutForWidth();
}

// Both handled events return true and stop here. Without that, the press or the key would also be
// processed by the scrim or drawer and could travel on to their parent.
bool Workspace::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _scrim && event->type() == QEvent::MouseButtonPress) {
        _closeDrawer();
        return true;
    }
    if (watched == _drawer && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        _closeDrawer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Workspace::_layoutForWidth() {
    const bool wide = width() >= kWideLayout;
    // This threshold is separate from kWideLayout, so the margins are set before the early return
    // below. Shrinking from 640 to 590 pixels keeps the drawer layout but must still change the
    // margin from 28 to 16.
    const int margin = width() >= 600 ? 28 : 16;
    _bodyLayout->setContentsMargins(margin, margin, margin, margin);
    // An open drawer keeps the width it was opened with and follows the new window height, with
    // its left edge put back at 0.
    if (_drawer->isVisible()) {
        _scrim->setGeometry(rect());
        _drawer->setGeometry(0, 0, _drawer->width(), height());
    }
    // An empty _wide compares unequal to both true and false, so the first call always goes
    // through and sets the initial visibility.
    if (_wide == wide) return;
    _wide = wide;
    // Keyboard focus on the navigation follows it between panel and menu button.
    QWidget *focused = focusWidget();
    // Both flags are read before any visibility changes, because hiding the focused widget makes
    // Qt move the focus elsewhere and the answer would be lost.
    const bool onMenu = focused == _menu;
    const bool onPanel = focused && _panelNav->isAncestorOf(focused);
    _panelBox->setVisible(wide);
    _menu->setVisible(!wide);
    if (onMenu && wide) _panelNav->entry(int(_section))->setFocus(Qt::OtherFocusReason);
    if (onPanel && !wide) _menu->setFocus(Qt::OtherFocusReason);
    // Growing past the threshold removes an open drawer without its slide, since the panel now
    // shows the same entries.
    if (wide) {
        _scrim->hide();
        _drawer->hide();
    }
}

void Workspace::_openDrawer() {
    if (_drawer->isVisible()) return;
    // At least 56 pixels of scrim stay free for closing by a click. A window 340 wide gets a
    // drawer of 284, while from 360 on the drawer keeps its full 304.
    const int drawerWidth = qMin(304, width() - 56);
    _scrim->setGeometry(rect());
    _scrim->show();
    _scrim->raise();
    // The drawer starts just outside the left edge. The animation has no start value and therefore
    // begins at this position.
    _drawer->setGeometry(-drawerWidth, 0, drawerWidth, height());
    _drawer->show();
    // Raised after the scrim, or the scrim would cover the drawer and take its clicks.
    _drawer->raise();
    auto *slide = new QPropertyAnimation(_drawer, "pos", _drawer);
    slide->setDuration(180);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(QPoint(0, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // Focus must move into the drawer, because Escape is caught from key presses that arrive
    // there.
    if (auto *entry = _drawerNav->entry(int(_section))) entry->setFocus(Qt::PopupFocusReason);
}

void Workspace::_closeDrawer(std::function<void()> then) {
    // With no drawer on screen, `then` runs before this call returns. Callers can use the same
    // path on wide and narrow windows.
    if (!_drawer->isVisible()) {
        if (then) then();
        return;
    }
    auto *slide = new QPropertyAnimation(_drawer, "pos", _drawer);
    slide->setDuration(150);
    slide->setEasingCurve(QEasingCurve::InCubic);
    slide->setEndValue(QPoint(-_drawer->width(), 0));
    // The workspace is the context object, so the callback is dropped if the workspace is
    // destroyed during the slide.
    connect(slide, &QPropertyAnimation::finished, this, [this, then] {
        _drawer->hide();
        _scrim->hide();
        // The menu button takes the focus before `then` runs, so whatever `then` does with focus
        // comes last and wins. On wide windows the button is hidden and is left alone.
        if (_menu->isVisible()) _menu->setFocus(Qt::OtherFocusReason);
        if (then) then();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<Json> Workspace::_load() {
    // The section and page are copied at the start, so the request belongs to one consistent pair.
    const Section section = _section;
    const int page = _page;
    // Account sections still go through the load state, with an empty answer and no request. This
    // makes them the current load, so a late answer for the previous section is not shown.
    if (isAccountSection(section)) co_return Json::object();
    ApiCall call;
    switch (section) {
    case Section::Overview: call = workspace::dashboard(); break;
    case Section::Students: call = workspace::students(*_session, page); break;
    case Section::MembershipRequests: call = workspace::membershipRequests(page); break;
    case Section::Classes: call = workspace::classes(); break;
    case Section::Contests: call = workspace::contests(); break;
    case Section::Competitions: call = workspace::competitions(); break;
    // With the account sections gone and the others named above, this branch serves the
    // institution profile.
    default: call = workspace::profile(); break;
    }
    InstitutionApi *api = _api;
    co_return co_await send(*api, std::move(call));
}

void Workspace::_fetch() {
    _loads->start([this] { return _load(); });
}

void Workspace::_reload() {
    _fetch();
    _redraw();
}

void Workspace::_select(int index) {
    if (busy() || index < 0 || index >= workspaceSections().size()) return;
    if (_section != Section(index)) _outcome.reset();
    _section = Section(index);
    _page = 1;
    _fetch();
    _redraw();
}

void Workspace::_setPage(int page) {
    // Numbers below 1 become 1. There is no upper limit here; the listing's next button is
    // disabled on the last page instead.
    _page = qMax(1, page);
    _fetch();
    _redraw();
}

QCoro::Task<> Workspace::_action(std::function<QCoro::Task<>()> operation) {
    // Captures of a coroutine lambda live in the closure, not in its coroutine frame, so the
    // operation is handed over by move and must stay alive until it has finished.
    co_await _runner->run(std::move(operation));
}

void Workspace::_message(const QString &text) { showNotice(this, text, 4000); }

QCoro::Task<bool> Workspace::_confirm(QString title, QString message, Confirmation kind) {
    // The dialog gets the top-level window as its parent, not the workspace. The task is returned
    // as it is, without a coroutine of its own.
    return confirm(window(), std::move(title), std::move(message), kind);
}

QWidget *Workspace::_panel(const QString &title, QWidget *content) {
    // The card has no parent yet, so the caller must put it in a layout. `content` is taken over
    // by the card when it is added below.
    auto *card = new QFrame;
    theme::makeCard(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, card);
    heading->setFont(theme::title());
    layout->addWidget(heading);
    layout->addWidget(content);
    return card;
}

QString Workspace::_date(const Json &value) {
    const QString text = textOr(value, QString());
    const auto parsed = parseIsoDateTime(text);
    // A missing, empty or unreadable stamp ends here as a dash, so callers can pass fields
    // unchecked.
    if (!parsed) return u"—"_s;
    // Conversion to local time can change the day: 23:30 UTC on 31 January shows as 01/02 in a
    // zone one hour ahead.
    return parsed->toLocalTime().toString(u"dd/MM/yyyy"_s);
}

QCoro::Task<> Workspace::_openEvent(Json record) {
    if (!_api->isAuthenticated()) co_return;
    // Without a whole-number id there is no page to open, and the click has no effect.
    const std::optional<qint64> eventId = toInteger(member(record, "id"));
    if (!eventId) co_return;
    auto *stack = PageStack::of(this);
    if (!stack) co_return;
    QPointer<Workspace> self(this);
    // The kind of event is fixed from the section at the moment of the click. The coroutine then
    // stays suspended until the pushed page is gone.
    co_await stack->push(new EventManagement(_api, *eventId, _section == Section::Competitions));
    // The workspace may have been deleted or the session ended while the event page was open, so
    // both are tested before any member is used for a reload.
    if (!self || !_api->isAuthenticated()) co_return;
    _reload();
}

void Workspace::_busyControl(QWidget *control) { _runner->track(control); }

void Workspace::_applyBusy() {
    // Runs as part of each redraw, so these controls follow the runner's present state and need no
    // bookkeeping of their own.
    const bool busy = _runner->busy();
    _progress->setVisible(busy);
    _signOut->setEnabled(!busy);
    _refresh->setEnabled(!busy);
    _panelNav->setBusy(busy);
    _drawerNav->setBusy(busy);
}

void Workspace::_redraw() {
    const auto &section = sectionInfo(_section);
    _title->setText(section.label);
    // The name is read afresh from the shared session profile on each redraw, so a change to that
    // record appears here. The conditional yields a temporary, whose life the reference extends to
    // the end of the function.
    const Json &name = _session ? member(*_session, "institution_name") : Json();
    _institution->setFullText(textOr(name, tr("Institution workspace")));
    const bool loadsItself = !isAccountSection(_section);
    // Account sections make no request here, so there is nothing for this button to load again.
    _refresh->setVisible(loadsItself);
    _refresh->setAccessibleName(u"Refresh "_s + section.label);
    _refresh->setToolTip(withKeys(_refresh->accessibleName(), refreshKeys()));
    // Both lists are kept in step although one of them is hidden, so switching between panel and
    // drawer needs no update.
    _panelNav->setCurrent(int(_section));
    _drawerNav->setCurrent(int(_section));
    // The body comes first, then the busy state, then the focus: a widget cannot take focus before
    // it exists or while it is disabled.
    _showBody();
    _applyBusy();
    _restoreFocus();
}

void Workspace::_showBody() {
    const bool account = isAccountSection(_section);
    // The section, the load's sequence number and its state together identify a body. A redraw
    // caused by busy alone changes none of them and keeps the widgets, with their scroll position.
    // When load 3 goes from pending to finished, the sequence stays 3 but the state differs, so
    // the body is rebuilt.
    const LoadState::Load *load = _loads->current();
    const int sequence = load ? load->sequence : 0;
    const int state = load ? load->state : -1;
    if (account) {
        // The account screen is kept while its section stays selected.
        if (_body && _bodySection == _section) return;
    } else if (_body && _bodySection == _section && _shownLoad == sequence && _shownState == state) {
        return;
    }

    QWidget *next = nullptr;
    if (account) {
        next = _account(_section);
    } else {
        next = _loads->view([this](const Json &answer) -> QWidget * {
            if (_section != Section::Overview && _section != Section::InstitutionProfile) return _listing(answer);
            const Json &data = member(answer, "data");
            // The overview and the profile need an object to read from, so another kind of data is
            // rejected with an exception before either is built.
            if (!data.is_object()) throw std::runtime_error("section data is not an object");
            return _section == Section::Overview ? _overview(data) : _profileView(data);
        }, LoadState::failureText(), [this] { _reload(); }, _bodyArea);
    }
    // A body that brought its own name, such as a listing, keeps it; the others get a common one.
    next->setObjectName(next->objectName().isEmpty() ? u"sectionBody"_s : next->objectName());
    // The focus is noted while the old body still exists, because removing that body would lose
    // it.
    _holdFocus();
    if (_body) {
        _bodyLayout->removeWidget(_body);
        // Deletion waits for the event loop, since this redraw may have been started by a signal
        // from a widget inside the old body. Hiding it keeps it from showing meanwhile.
        _body->deleteLater();
        _body->hide();
    }
    _body = next;
    _bodyLayout->addWidget(_body, 1);
    // Shown at once, so that it can take the focus back right away.
    _body->show();
    _bodySection = _section;
    _shownLoad = sequence;
    // Taken from the load again, not from the copy at the top, so a state that changed while the
    // body was being built is the one recorded.
    _shownState = load ? load->state : state;
}

void Workspace::_holdFocus() { _focus.hold(_body); }

void Workspace::_restoreFocus() {
    if (!_focus.holding()) return;
    if (busy() || !_body) return;
    const LoadState::Load *load = _loads->current();
    // While a load is pending, the held focus is kept for a later redraw, because the body now on
    // screen is about to be replaced. Account sections do not wait for a load.
    if (!isAccountSection(_section) && (!load || load->state == LoadState::Pending)) return;
    _focus.restore(_body);
}

QWidget *Workspace::_account(Section section) {
    // Turns the section into a tab number counted from the first account section: Subscription
    // gives 0 and the section after it 1. This relies on the account sections following each other
    // in the enum.
    return new AccountWorkspace(_api, int(section) - int(Section::Subscription));
}
