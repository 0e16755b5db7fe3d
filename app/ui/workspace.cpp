/*
 * Builds the signed-in main window: an application bar, a navigation list shown as a side panel or
 * as a sliding drawer, and a body for the chosen section. Choosing a section stores its index,
 * starts a load and redraws; the load redraws again when its answer arrives, and the body is
 * rebuilt only if the section, load or load state differs. Loads carry sequence numbers, so an
 * answer overtaken by a newer load is dropped. Actions such as signing out share one busy flag
 * that locks navigation and registered controls. Coroutines check that the workspace still exists
 * before touching it after a wait.
 */
#include "ui/workspace.h"

#include "data/iso_date.h"
#include "data/workspace_requests.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "ui/widgets.h"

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
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The position in this list is the section number used everywhere else: the switch in _load(), the
// tests for 0 and 6 in _showBody(), the 5 for competitions in _openEvent() and
// kFirstAccountSection. Inserting or reordering an entry means changing all of these.
const QList<WorkspaceSection> &workspaceSections() {
    static const QList<WorkspaceSection> sections{
        {u"Overview"_s, Glyph::Dashboard, QColor(0x19, 0x3F, 0x76)},
        {u"Students"_s, Glyph::People, QColor(0x25, 0x63, 0xEB)},
        {u"Membership requests"_s, Glyph::Envelope, QColor(0xA8, 0x55, 0xF7)},
        {u"Classes"_s, Glyph::School, QColor(0x16, 0xA3, 0x4A)},
        {u"Contests"_s, Glyph::Quiz, QColor(0xF9, 0x73, 0x16)},
        {u"Competitions"_s, Glyph::Trophy, QColor(0xCA, 0x8A, 0x04)},
        {u"Institution profile"_s, Glyph::Building, QColor(0xDB, 0x27, 0x77)},
        {u"Subscription"_s, Glyph::Badge, QColor(0xA8, 0x55, 0xF7)},
        {u"Billing"_s, Glyph::Receipt, QColor(0x16, 0xA3, 0x4A)},
        {u"Support"_s, Glyph::Support, QColor(0xF9, 0x73, 0x16)},
    };
    return sections;
}

namespace {

// Sections from this index on (7, 8 and 9) do no request of their own through _load(); _showBody()
// builds them with _account(), passing 0, 1 or 2.
constexpr int kFirstAccountSection = 7;
const QString kLoadFailed = u"Unable to load this section."_s;
const QString kActionFailed = u"Unable to complete this action. Please try again."_s;

// The tooltip doubles as the accessible name, because an icon alone gives a screen reader nothing
// to read. A caller that passes an empty tooltip has to set both later, as _redraw() does for the
// refresh button.
QToolButton *iconButton(Glyph glyph, const QString &tooltip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(glyphIcon(glyph, theme::onSurfaceVariant()));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// One entry of the navigation: the section's icon in its accent colour and
// its label; the current section is filled with its accent at 9 % opacity.
class NavigationEntry : public QAbstractButton {
public:
    NavigationEntry(const WorkspaceSection &section, QWidget *parent)
        : QAbstractButton(parent), _section(section) {
        setText(section.label);
        setAccessibleName(section.label);
        setCheckable(true);
        // Buttons do not uncheck each other; NavigationList::setCurrent() sets the checked state
        // of every entry instead.
        setAutoExclusive(false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(48);
        setAttribute(Qt::WA_Hover);  // repaint the hover fill on enter and leave
    }

    QSize sizeHint() const override {
        // Grows with the font so that large text is not clipped: a font height of 20 gives the
        // minimum of 48, a height of 30 gives 54.
        return {200, qMax(48, fontMetrics().height() + 24)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The one-pixel inset leaves room for the focus ring: that ring is drawn another pixel
        // further in with a pen 2 wide, so it covers pixels 1 to 3 from the edge and is not cut
        // off by the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = Qt::transparent;
        if (isChecked()) {
            fill = _section.accent;
            fill.setAlphaF(0.09f);
        } else if (underMouse() && isEnabled()) {
            fill = theme::onSurface();
            fill.setAlphaF(0.05f);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 12, 12);
        if (hasFocus()) {
            painter.setPen(QPen(theme::primary(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
        }
        // Set after the background and focus ring are painted, so a disabled entry fades only its
        // icon and label.
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        const int icon = 22;
        const QRect iconRect(16, (height() - icon) / 2, icon, icon);
        painter.drawPixmap(iconRect, glyphPixmap(_section.icon, _section.accent, icon, devicePixelRatioF()));
        // The label starts at 16 + 22 + 14 = 52 and stops 12 before the right edge, so an entry
        // 200 wide leaves 136 pixels for text; anything longer is elided.
        const QRect textRect = rect().adjusted(16 + icon + 14, 0, -12, 0);
        QFont f = font();
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        // A label that fits only in the regular weight stays regular rather
        // than being cut when it is selected (wide fonts, large text).
        if (QFontMetrics(f).horizontalAdvance(text()) > textRect.width()) f.setWeight(QFont::Normal);
        painter.setFont(f);
        painter.setPen(theme::onSurface());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
    }


    void keyPressEvent(QKeyEvent *event) override {
        // Up and down move between the entries, as in any list.
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            auto *list = parentWidget();
            const auto entries = list->findChildren<NavigationEntry *>(Qt::FindDirectChildrenOnly);
            // There is no wrap-around: Up on the first entry gives -1 and Down on the last gives
            // the list size, and both leave the focus where it is. The key is still consumed, so
            // the base class does not apply its own arrow handling.
            const int index = entries.indexOf(this) + (event->key() == Qt::Key_Down ? 1 : -1);
            if (index >= 0 && index < entries.size()) entries[index]->setFocus(Qt::TabFocusReason);
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    WorkspaceSection _section;
};

// The logo, one entry per section and the version lines.
class NavigationList : public QWidget {
    Q_OBJECT
public:
    explicit NavigationList(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_StyledBackground, true);
        setObjectName(u"navigation"_s);
        setStyleSheet(u"#navigation { background: white; }"_s);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);

        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        // With no horizontal scrolling, entries have to fit the width they get, which is why they
        // elide their labels.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        auto *inner = new QWidget(scroll);
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(12, 20, 12, 16);
        column->setSpacing(4);

        auto *logo = logoLabel(64, inner);
        logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        logo->setContentsMargins(14, 0, 0, 0);
        column->addWidget(logo);
        column->addSpacing(20);

        const auto &sections = workspaceSections();
        for (int i = 0; i < sections.size(); ++i) {
            auto *entry = new NavigationEntry(sections[i], inner);
            connect(entry, &QAbstractButton::clicked, this, [this, entry, i] {
                // A click on a checkable button has already toggled it by the time this runs.
                // Restoring the state from _current keeps the old section marked until
                // setCurrent() is called, which matters when the selection is refused or waits for
                // the drawer to close.
                entry->setChecked(i == _current);  // the workspace decides what is current
                emit chosen(i);
            });
            column->addWidget(entry);
            _entries << entry;
        }
        column->addStretch(1);
        column->addSpacing(16);
        auto *footer = new QLabel(tr("Institution workspace") + u'\n' + tr("Version 0.3.1 • Preview"), inner);
        footer->setFont(theme::font(12));
        footer->setStyleSheet(u"color: %1; padding-left: 16px;"_s.arg(theme::muted.name()));
        column->addWidget(footer);
        scroll->setWidget(inner);
        outer->addWidget(scroll);
    }

    // Only updates the marking and does not emit chosen(), so the workspace can call it on each
    // redraw without starting another selection.
    void setCurrent(int index) {
        _current = index;
        for (int i = 0; i < _entries.size(); ++i) _entries[i]->setChecked(i == index);
    }

    void setBusy(bool busy) {
        for (auto *entry : _entries) entry->setEnabled(!busy);
    }

    // Returns null for an index outside the list.
    QAbstractButton *entry(int index) const { return _entries.value(index); }

signals:
    // The class has a signal but is declared in a source file, so the moc include at the end of
    // the file is needed for it to link.
    void chosen(int index);

private:
    QList<NavigationEntry *> _entries;
    int _current = 0;
};

// One request and its outcome, shared by the workspace as its current load and by the coroutine
// that fills it. The result is meaningful only in state Done and the error only in state Failed.
struct Workspace::Load {
    enum State { Pending, Done, Failed };
    int sequence = 0;
    State state = Pending;
    Json result;
    QString error;
};

Workspace::Workspace(InstitutionApi *api, QWidget *parent)
    : QWidget(parent), _api(api), _session(api->profile()) {
    setObjectName(u"workspace"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"#workspace { background: %1; }"_s.arg(theme::page.name()));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Application bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(u"appBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(u"#appBar { background: white; border-bottom: 1px solid %1; }"_s.arg(
        theme::cardBorder.name()));
    bar->setFixedHeight(64);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 16, 8);
    barRow->setSpacing(8);
    _menu = iconButton(Glyph::Menu, tr("Open navigation menu"), bar);
    connect(_menu, &QToolButton::clicked, this, &Workspace::_openDrawer);
    barRow->addWidget(_menu);
    auto *appTitle = new QLabel(tr("Molvaro Institutions"), bar);
    appTitle->setFont(theme::font(20, QFont::DemiBold));
    appTitle->setContentsMargins(8, 0, 0, 0);
    barRow->addWidget(appTitle, 1);
    _progress = new BusyIndicator(22, {}, bar);
    _progress->setAccessibleName(tr("Working…"));
    _progress->hide();
    barRow->addWidget(_progress);
    _signOut = iconButton(Glyph::Logout, tr("Sign out"), bar);
    _signOut->setObjectName(u"signOut"_s);
    // The operation captures the API pointer rather than the workspace, so it does not depend on
    // the workspace surviving the sign-out.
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
    _panelBox->setStyleSheet(u"#navigationPanel { background: white; border-right: 1px solid %1; }"_s.arg(
        theme::cardBorder.name()));
    auto *panelLayout = new QVBoxLayout(_panelBox);
    // The one-pixel right margin keeps the navigation's white background from covering the panel's
    // border line.
    panelLayout->setContentsMargins(0, 0, 1, 0);
    _panelNav = new NavigationList(_panelBox);
    panelLayout->addWidget(_panelNav);
    connect(_panelNav, &NavigationList::chosen, this, &Workspace::_select);
    mainRow->addWidget(_panelBox);

    _bodyArea = new QWidget(main);
    _bodyLayout = new QVBoxLayout(_bodyArea);
    _bodyLayout->setSpacing(20);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _title = new QLabel(_bodyArea);
    _title->setObjectName(u"sectionTitle"_s);
    _title->setFont(theme::font(28, QFont::Bold));
    // Ignoring the label's width hint stops a long title in this large font from forcing a minimum
    // width on the window.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(_title);
    _institution = new ElidedLabel(_bodyArea);
    _institution->setObjectName(u"institutionName"_s);
    _institution->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
    titles->addWidget(_institution);
    header->addLayout(titles, 1);
    // The tooltip and accessible name depend on the section and are filled in by _redraw().
    _refresh = iconButton(Glyph::Refresh, QString(), _bodyArea);
    _refresh->setObjectName(u"refresh"_s);
    connect(_refresh, &QToolButton::clicked, this, &Workspace::_reload);
    header->addWidget(_refresh, 0, Qt::AlignVCenter);
    _bodyLayout->addLayout(header);
    mainRow->addWidget(_bodyArea, 1);
    root->addWidget(main, 1);

    // The drawer of narrow windows, above everything else.
    _scrim = new QWidget(this);
    _scrim->setObjectName(u"scrim"_s);
    _scrim->setAttribute(Qt::WA_StyledBackground, true);
    _scrim->setStyleSheet(u"#scrim { background: rgba(15, 23, 42, 90); }"_s);
    _scrim->installEventFilter(this);
    _scrim->hide();
    _drawer = new QWidget(this);
    _drawer->setObjectName(u"drawer"_s);
    _drawer->setAttribute(Qt::WA_StyledBackground, true);
    _drawer->setStyleSheet(u"#drawer { background: white; border-top-right-radius: 16px;"
                           " border-bottom-right-radius: 16px; }"_s);
    auto *drawerLayout = new QVBoxLayout(_drawer);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    _drawerNav = new NavigationList(_drawer);
    drawerLayout->addWidget(_drawerNav);
    // The selection runs after the drawer has slid out, unlike in the side panel, where it takes
    // effect at once.
    connect(_drawerNav, &NavigationList::chosen, this,
            [this](int index) { _closeDrawer([this, index] { _select(index); }); });
    _drawer->installEventFilter(this);
    _drawer->hide();

    // Has to come after all widgets are created, since it uses the body layout, drawer, panel and
    // menu button. The fetch precedes the redraw so that the first body already reflects a load.
    _layoutForWidth();
    _fetch();
    _redraw();
}

Workspace::~Workspace() = default;

void Workspace::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutForWidth();
}

// Pressing the mouse on the scrim closes the drawer, and so does Escape. A focused entry does not
// handle Escape, so the key event travels up through its parents and reaches the filter on the
// drawer.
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

// Runs on every resize. The margins and an open drawer's geometry are adjusted each time, while
// the rest runs only when the width crosses kWideLayout. The margin is 16 at a width of 599 and 28
// from 600.
void Workspace::_layoutForWidth() {
    const bool wide = width() >= kWideLayout;
    const int margin = width() >= 600 ? 28 : 16;
    _bodyLayout->setContentsMargins(margin, margin, margin, margin);
    if (_drawer->isVisible()) {
        _scrim->setGeometry(rect());
        _drawer->setGeometry(0, 0, _drawer->width(), height());
    }
    if (_wide == wide) return;
    _wide = wide;
    // Keyboard focus on the navigation follows it between panel and menu button.
    QWidget *focused = focusWidget();
    const bool onMenu = focused == _menu;
    const bool onPanel = focused && _panelNav->isAncestorOf(focused);
    _panelBox->setVisible(wide);
    _menu->setVisible(!wide);
    if (onMenu && wide) _panelNav->entry(_section)->setFocus(Qt::OtherFocusReason);
    if (onPanel && !wide) _menu->setFocus(Qt::OtherFocusReason);
    // Keyboard focus starts in the navigation (or on its menu button).
    setFocusProxy(wide ? static_cast<QWidget *>(_panelNav->entry(_section)) : _menu);
    // A drawer still open when the window becomes wide is dropped without animation, as the panel
    // now offers the same entries.
    if (wide) {
        _scrim->hide();
        _drawer->hide();
    }
}

void Workspace::_openDrawer() {
    if (_drawer->isVisible()) return;
    // Leaves at least 56 pixels of scrim to click on: a window 400 wide gets the full 304, one 320
    // wide gets a drawer of 264.
    const int drawerWidth = qMin(304, width() - 56);
    _scrim->setGeometry(rect());
    _scrim->show();
    _scrim->raise();
    // Placing the drawer just outside the left edge also sets where the slide begins, since the
    // animation has no start value and takes the current position.
    _drawer->setGeometry(-drawerWidth, 0, drawerWidth, height());
    _drawer->show();
    _drawer->raise();
    auto *slide = new QPropertyAnimation(_drawer, "pos", _drawer);
    slide->setDuration(180);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(QPoint(0, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    if (auto *entry = _drawerNav->entry(_section)) entry->setFocus(Qt::PopupFocusReason);
}

// Slides the drawer out and then runs the optional callback; if the drawer is not visible, the
// callback runs at once. The drawer stays visible until the slide ends, so the hiding, the focus
// change and the callback all wait for the finished signal.
void Workspace::_closeDrawer(std::function<void()> then) {
    if (!_drawer->isVisible()) {
        if (then) then();
        return;
    }
    auto *slide = new QPropertyAnimation(_drawer, "pos", _drawer);
    slide->setDuration(150);
    slide->setEasingCurve(QEasingCurve::InCubic);
    slide->setEndValue(QPoint(-_drawer->width(), 0));
    connect(slide, &QPropertyAnimation::finished, this, [this, then] {
        _drawer->hide();
        _scrim->hide();
        // In a wide layout the menu button is hidden and must not receive the focus.
        if (_menu->isVisible()) _menu->setFocus(Qt::OtherFocusReason);
        if (then) then();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Section and page are copied and the request is built before the first suspension, so a later
// selection cannot change a request under way. No member is read after the wait, so the workspace
// may be destroyed meanwhile. Only sections 1 and 2 use the page.
QCoro::Task<Json> Workspace::_load() {
    const int section = _section;
    const int page = _page;
    // Account sections finish at once with an empty object, which _showBody() does not look at.
    if (section >= kFirstAccountSection) co_return Json::object();
    ApiCall call;
    switch (section) {
    case 0: call = workspace::dashboard(); break;
    case 1: call = workspace::students(*_session, page); break;
    case 2: call = workspace::membershipRequests(page); break;
    case 3: call = workspace::classes(); break;
    case 4: call = workspace::contests(); break;
    case 5: call = workspace::competitions(); break;
    default: call = workspace::profile(); break;
    }
    InstitutionApi *api = _api;
    co_return co_await send(*api, std::move(call));
}

void Workspace::_fetch() {
    auto load = std::make_shared<Load>();
    load->sequence = ++_loads;
    // Must be set before _await() starts. The coroutine runs immediately and, for an account
    // section, can finish without suspending; it then compares its sequence number with that of
    // _current.
    _current = load;
    _await(load);
}

// Holds its own reference to the load, so the record outlives being replaced in _current. Failures
// are stored in the load rather than thrown, as _fetch() discards the returned task and nobody
// would catch them.
QCoro::Task<> Workspace::_await(std::shared_ptr<Load> load) {
    QPointer<Workspace> self(this);
    try {
        load->result = co_await _load();
        load->state = Load::Done;
    } catch (const ApiException &failure) {
        load->error = failure.message();
        load->state = Load::Failed;
    } catch (...) {
        load->error = kLoadFailed;
        load->state = Load::Failed;
    }
    // Comes before any member access, because the workspace may have been destroyed during the
    // wait.
    if (!self) co_return;
    // Only the newest load is shown; older answers are dropped.
    if (!_current || _current->sequence != load->sequence) co_return;
    _redraw();
}

// Fetches the same section and page again. The redraw that follows the fetch replaces the old
// content with the busy indicator while the answer is pending.
void Workspace::_reload() {
    _fetch();
    _redraw();
}

// Ignores choices made while an action runs, and indexes outside the list. Choosing the current
// section again is allowed: it goes back to page 1 and loads anew.
void Workspace::_select(int index) {
    if (_busy || index < 0 || index >= workspaceSections().size()) return;
    _section = index;
    _page = 1;
    _fetch();
    _redraw();
}

void Workspace::_setPage(int page) {
    // Pages start at 1, so 0 or a negative number becomes 1. There is no upper limit here.
    _page = qMax(1, page);
    _fetch();
    _redraw();
}

// Runs one operation at a time; a call made while another is running returns without starting its
// operation. The function is taken by value so that it lives in the coroutine frame: a lambda
// coroutine reads its captures from the function object, which must exist until the operation
// ends.
QCoro::Task<> Workspace::_action(std::function<QCoro::Task<>()> operation) {
    if (_busy) co_return;
    QPointer<Workspace> self(this);
    _busy = true;
    // Shows the busy state. The load and its state are unchanged by this, so _showBody() keeps the
    // body and only the progress indicator and enabled states change.
    _redraw();
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = kActionFailed;
    }
    if (!self) co_return;
    if (failure) _message(*failure);
    _busy = false;
    _redraw();
}

void Workspace::_message(const QString &text) { showNotice(this, text, 4000); }

// Gives true only for Confirm; any other way of ending the dialog counts as a refusal. Confirm is
// the default button and has the focus, so Enter accepts.
QCoro::Task<bool> Workspace::_confirm(QString title, QString message) {
    auto *dialog = new QDialog(window());
    dialog->setWindowTitle(title);
    dialog->setObjectName(u"confirmDialog"_s);
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, dialog);
    heading->setFont(theme::font(22));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto *text = new QLabel(message, dialog);
    text->setWordWrap(true);
    text->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
    text->setMinimumWidth(420);
    layout->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), dialog);
    cancel->setProperty("variant", u"text"_s);
    cancel->setAccessibleName(cancel->text());
    auto *confirm = new QPushButton(tr("Confirm"), dialog);
    confirm->setAccessibleName(confirm->text());
    confirm->setDefault(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    confirm->setFocus();
    const int result = co_await showDialog(dialog);
    co_return result == QDialog::Accepted;
}

// The layout makes the content a child of the card. The card itself has no parent yet, so the
// caller has to put it into a layout or otherwise own it.
QWidget *Workspace::_panel(const QString &title, QWidget *content) {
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

// Shows a dash when the value does not parse as a date. The day is taken after conversion to local
// time, so 23:30 UTC on 31 March reads as 01/04 in a zone two hours ahead.
QString Workspace::_date(const Json &value) {
    const QString text = value.is_null() ? QString() : jsonText(value);
    const auto parsed = parseIsoDateTime(text);
    if (!parsed) return u"—"_s;
    return parsed->toLocalTime().toString(u"dd/MM/yyyy"_s);
}

namespace {

// Stand-in for the event page until it is built: the event's kind and a way back.
QWidget *eventPage(InstitutionApi *, qint64, bool competition) {
    auto *page = new QWidget;
    page->setObjectName(u"eventPage"_s);
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(u"#eventPage { background: %1; }"_s.arg(theme::page.name()));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 16);
    auto *bar = new QHBoxLayout;
    auto *back = iconButton(Glyph::Back, QObject::tr("Back"), page);
    // Escape triggers the same click handler as the mouse, so both ways of leaving go through
    // PageStack::close().
    back->setShortcut(QKeySequence(Qt::Key_Escape));
    QObject::connect(back, &QToolButton::clicked, page, [page] { PageStack::close(page); });
    bar->addWidget(back);
    auto *title = new QLabel(competition ? QObject::tr("Competition") : QObject::tr("Contest"), page);
    title->setFont(theme::font(20, QFont::DemiBold));
    bar->addWidget(title, 1);
    layout->addLayout(bar);
    auto *text = new QLabel(QObject::tr("Event details are not available in this version."), page);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
    layout->addWidget(text, 1);
    return page;
}

}  // namespace

// Does nothing when signed out, when the record has no integer id or when the workspace is not
// inside a page stack. After the push completes, the section is loaded again so that the list
// picks up changes.
QCoro::Task<> Workspace::_openEvent(Json record) {
    if (!_api->isAuthenticated()) co_return;
    const std::optional<qint64> eventId = toInteger(member(record, "id"));
    if (!eventId) co_return;
    auto *stack = PageStack::of(this);
    if (!stack) co_return;
    QPointer<Workspace> self(this);
    co_await stack->push(eventPage(_api, *eventId, _section == 5));
    // The test of self has to come first, since reading _api already needs a living workspace.
    if (!self || !_api->isAuthenticated()) co_return;
    _reload();
}

// Registers a control to be disabled during actions. Its state is set right away, so one created
// in the middle of an action starts disabled. Entries whose control no longer exists are removed
// here, which keeps the list from growing as bodies are rebuilt.
void Workspace::_busyControl(QWidget *control) {
    _busyControls.removeAll(nullptr);
    _busyControls << control;
    control->setEnabled(!_busy);
}

void Workspace::_applyBusy() {
    _progress->setVisible(_busy);
    _signOut->setEnabled(!_busy);
    _refresh->setEnabled(!_busy);
    _panelNav->setBusy(_busy);
    _drawerNav->setBusy(_busy);
    // Enables each registered control once the action ends, so a control that should stay disabled
    // for another reason must not be registered.
    for (const auto &control : std::as_const(_busyControls))
        if (control) control->setEnabled(!_busy);
}

// Brings every visible part in line with the current section, load and busy flag. It can be called
// after any change, as _showBody() keeps a body that is still valid. _section must be a valid
// index, because the list access does not check it.
void Workspace::_redraw() {
    const auto &section = workspaceSections()[_section];
    _title->setText(section.label);
    const Json &name = _session ? member(*_session, "institution_name") : Json();
    _institution->setFullText(name.is_null() ? tr("Institution workspace") : jsonText(name));
    const bool loadsItself = _section < kFirstAccountSection;
    _refresh->setVisible(loadsItself);
    _refresh->setToolTip(u"Refresh "_s + section.label);
    _refresh->setAccessibleName(_refresh->toolTip());
    _panelNav->setCurrent(_section);
    _drawerNav->setCurrent(_section);
    _showBody();
    _applyBusy();
}

// Chooses the body from section and load state, and rebuilds it only when needed. For example,
// selecting Students creates a pending load and shows the indicator; when the answer arrives the
// load is the same but its state goes from 0 to 1, so the list replaces the indicator.
void Workspace::_showBody() {
    const bool account = _section >= kFirstAccountSection;
    const Load *load = _current.get();
    // The value -1 stands for no load and differs from every real state.
    const int state = load ? load->state : -1;
    if (account) {
        // The account screen is kept while its section stays selected.
        if (_body && _bodySection == _section) return;
    } else if (_body && _bodySection == _section && _shownLoad == load && _shownState == state) {
        return;
    }

    QWidget *next = nullptr;
    if (account) {
        next = _account(_section - kFirstAccountSection);
    } else if (!load || load->state == Load::Pending) {
        next = new QWidget;
        auto *layout = new QVBoxLayout(next);
        layout->addWidget(new BusyIndicator(40, {}, next), 0, Qt::AlignCenter);
    } else if (load->state == Load::Failed) {
        next = _errorState(load->error);
    } else {
        const Json &data = member(load->result, "data");
        // The dashboard and the profile need an object under "data" and show the error view
        // otherwise. The list sections receive the whole answer instead.
        if (_section == 0 || _section == 6) {
            if (!data.is_object())
                next = _errorState(kLoadFailed);
            else
                next = _section == 0 ? _overview(data) : _profileView(data);
        } else {
            next = _listing(load->result);
        }
    }
    // Keeps a name the view has given itself, such as loadError, and names the others sectionBody.
    next->setObjectName(next->objectName().isEmpty() ? u"sectionBody"_s : next->objectName());
    if (_body) {
        _bodyLayout->removeWidget(_body);
        // Deletion is deferred because the redraw may come from a button inside this very body:
        // "Try again" calls _reload(), which gets here while the button's click is still being
        // handled.
        _body->deleteLater();
        _body->hide();
    }
    _body = next;
    _bodyLayout->addWidget(_body, 1);
    _bodySection = _section;
    _shownLoad = load;
    _shownState = state;
}

// Centres the message and a retry button in a column at most 480 wide. Retrying repeats the load
// for the section and page selected at that moment.
QWidget *Workspace::_errorState(const QString &message) {
    auto *state = new QWidget;
    state->setObjectName(u"loadError"_s);
    auto *outer = new QVBoxLayout(state);
    outer->addStretch(1);
    auto *column = new QWidget(state);
    column->setMaximumWidth(480);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->addWidget(new GlyphLabel(Glyph::CloudOff, theme::muted, 48, column), 0, Qt::AlignHCenter);
    auto *text = new QLabel(message, column);
    text->setObjectName(u"loadErrorMessage"_s);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // The message can come from the server, so it is shown literally; otherwise the label might
    // interpret markup in it.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto *retry = new QPushButton(glyphIcon(Glyph::Refresh, Qt::white), tr("Try again"), column);
    retry->setAccessibleName(retry->text());
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, &Workspace::_reload);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return state;
}

// Takes the icon and colour from the section selected at the time of the call, so it is meant for
// the body of the current section.
QWidget *Workspace::_placeholder(const QString &text) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    const auto &section = workspaceSections()[_section];
    layout->addWidget(new GlyphLabel(section.icon, section.accent, 48, box), 0, Qt::AlignHCenter);
    auto *label = new QLabel(text, box);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
    layout->addWidget(label);
    layout->addStretch(1);
    return box;
}

#include "workspace.moc"
