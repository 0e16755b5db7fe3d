#include "ui/common/page_stack.h"

#include "ui/common/dialogs.h"
#include "ui/common/widgets.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Marks a page's refresh button (its parent) for the keys.
class RefreshKeys : public QObject {
public:
    static constexpr char kName[] = "molvaroRefreshKeys";
    // Being a child of the button, the marker is destroyed with it, so a marker that can still be
    // found has a live `_button`.
    RefreshKeys(QAbstractButton *button, std::function<bool()> running)
        : QObject(button), _button(button), _running(std::move(running)) {
        setObjectName(QLatin1String(kName));
    }
    QAbstractButton *button() const { return _button; }
    // An empty function means "not running"; calling it unchecked would throw.
    bool running() const { return _running && _running(); }

private:
    QAbstractButton *_button;
    std::function<bool()> _running;
};

// The property that marks a page bar's back button.
constexpr char kBackButton[] = "molvaroBack";

// Whether `widget` edits text, where Backspace deletes.
bool editsText(const QWidget *widget) {
    if (!widget) return false;
    // These count even when read-only, so Backspace in them does not close the page; the text
    // editors below count only while they can be edited.
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)) return true;
    if (auto *edit = qobject_cast<const QTextEdit *>(widget)) return !edit->isReadOnly();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget)) return !edit->isReadOnly();
    if (auto *choice = qobject_cast<const QComboBox *>(widget)) return choice->isEditable();
    return false;
}

}  // namespace

PageStack::PageStack(QWidget *parent) : QStackedWidget(parent) {
    const auto keys = [this](const QKeySequence &sequence, void (PageStack::*act)()) {
        auto *shortcut = new QShortcut(sequence, this, this, act, Qt::WidgetWithChildrenShortcut);
        // Without this, a held Alt+Left would go back through one page after another.
        shortcut->setAutoRepeat(false);
    };
    keys(refreshKeys(), &PageStack::_refreshShown);
    keys(QKeySequence(Qt::CTRL | Qt::Key_R), &PageStack::_refreshShown);
    keys(backKeys(), &PageStack::_backShown);
}

void PageStack::_refreshShown() {
    QWidget *page = currentWidget();
    if (!page || !pageKeysFree()) return;
    // (Marked by name: the class has no meta-object of its own to find it by.)
    for (QObject *marker : page->findChildren<QObject *>(QLatin1String(RefreshKeys::kName))) {
        // The cast is unchecked, so no other object on a page may carry this name.
        const auto *keys = static_cast<const RefreshKeys *>(marker);
        QAbstractButton *button = keys->button();
        // A hidden or disabled button is passed over, so a later one on the same page can still
        // answer the key.
        if (!button->isVisible() || !button->isEnabled()) continue;
        // The first usable button settles the key: if its refresh is under way, nothing is clicked
        // and no other button is tried.
        if (!keys->running()) button->click();
        return;
    }
}

void PageStack::_backShown() {
    QWidget *page = currentWidget();
    // Index 0 is the root, which cannot be closed, and -1 means an empty stack.
    if (!page || currentIndex() <= 0 || !pageKeysFree()) return;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        if (button->property(kBackButton).toBool() && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

void PageStack::keyPressEvent(QKeyEvent *event) {
    // Reaches the stack when the focused control did not use the key.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat() &&
        !editsText(QApplication::focusWidget())) {
        _backShown();
        // The key is used up here even when there was no page to close.
        event->accept();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

QWidget *PageStack::root() const { return count() > 0 ? widget(0) : nullptr; }

void PageStack::setRoot(QWidget *page) {
    QWidget *old = root();
    // True for an empty stack or a lone root. With pages pushed, the root is swapped beneath them
    // and neither the page shown nor the focus changes.
    const bool rootShown = count() <= 1;
    // With root R and pages A and B, the order becomes new, R, A, B, and then new, A, B once R is
    // removed.
    insertWidget(0, page);
    // Laid out at once, so the new page arranges itself for the real size
    // before it takes the focus.
    page->setGeometry(contentsRect());
    if (rootShown) setCurrentIndex(0);
    if (old) {
        removeWidget(old);
        // Deleted at once, unlike in pop(), so a handler of the old root must not touch it after
        // calling setRoot().
        delete old;
    }
    if (rootShown) page->setFocus(Qt::OtherFocusReason);
}

// A QCoro task runs to its first suspension when called, so the page is already shown when the
// caller gets the task.
QCoro::Task<> PageStack::push(QWidget *page) {
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    // A closed page is deleted; so is every page when the stack goes away.
    co_await untilDestroyed(page);
}

bool PageStack::pop(QWidget *page) {
    const int index = indexOf(page);
    // indexOf() gives -1 for an unknown or null page.
    if (index <= 0) return false;
    // Pages above `page` close with it, topmost first. Each is asked with a
    // close event; one that refuses stays, and so does everything below it.
    for (int i = count() - 1; i >= index; --i) {
        // For root, A, B, C, pop(A) visits indexes 3, 2, 1. If B refuses, C is already gone, B is
        // shown at index 2 and the result is false.
        QWidget *closing = widget(i);
        QCloseEvent request;
        QCoreApplication::sendEvent(closing, &request);
        if (!request.isAccepted()) {
            setCurrentIndex(count() - 1);
            return false;
        }
        // Removal leaves the page a child of the stack, hence the hide(). Deletion has to wait
        // because pop() may be running inside a click of the page's own back button.
        removeWidget(closing);
        closing->hide();
        closing->deleteLater();
        emit popped(closing);
    }
    setCurrentIndex(count() - 1);
    if (auto *top = currentWidget()) top->setFocus();
    return true;
}

PageStack *PageStack::of(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w)) return stack;
    }
    return nullptr;
}

bool PageStack::close(QWidget *widget) {
    auto *stack = of(widget);
    // A page already popped but not yet deleted still finds its stack, but _pageOf() gives null
    // and pop() returns false, so a second click does nothing.
    return stack && stack->pop(stack->_pageOf(widget));
}

QWidget *PageStack::_pageOf(const QWidget *widget) const {
    for (QWidget *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (w->parentWidget() && indexOf(w) >= 0) return w;
    }
    return nullptr;
}

bool pageKeysFree() { return !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); }

QKeySequence refreshKeys() { return QKeySequence(Qt::Key_F5); }

QKeySequence backKeys() { return QKeySequence(Qt::ALT | Qt::Key_Left); }

QString withKeys(const QString &text, const QKeySequence &keys) {
    // Both values go in with one arg() call, so a "%2" inside `text` is not replaced.
    return QStringLiteral("%1 (%2)").arg(text, keys.toString(QKeySequence::NativeText));
}

void pageRefresh(QAbstractButton *button, std::function<bool()> running) {
    new RefreshKeys(button, std::move(running));
    // Extends the tooltip the button has now, so set that before calling this, and call it once
    // per button.
    button->setToolTip(withKeys(button->toolTip(), refreshKeys()));
}

QHBoxLayout *pageBar(QWidget *host, const QString &title) {
    auto *back = iconButton(Glyph::Back, QObject::tr("Back"), host);
    back->setToolTip(withKeys(back->toolTip(), backKeys()));
    back->setProperty(kBackButton, true);
    back->setShortcut(QKeySequence(Qt::Key_Escape));
    QObject::connect(back, &QToolButton::clicked, host, [host] { PageStack::close(host); });
    QHBoxLayout *row = appBar(host, back, title);
    // `host` must already have a QVBoxLayout, since the cast is not checked. Index 0 puts the bar
    // on top whatever was added before.
    qobject_cast<QVBoxLayout *>(host->layout())->insertWidget(0, row->parentWidget());
    return row;
}

QWidget *sessionEndedPage(const QString &text, QWidget *parent, QWidget *below) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("sessionEndedPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    pageBar(page, QObject::tr("Session ended"));
    auto *label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (!below) {
        label->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(label, 1);
        return page;
    }
    // The text and what goes with it, centred together; the column scrolls
    // once they are taller than the page.
    QScrollArea *scroll = verticalScrollArea(page);
    QVBoxLayout *column = scrollColumn(scroll, QStringLiteral("sessionEndedColumn"), QMargins(24, 24, 24, 24), 16);
    column->addStretch(1);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(below, 1);
    row->addStretch();
    column->addLayout(row);
    column->addStretch(1);
    layout->addWidget(scroll, 1);
    return page;
}
