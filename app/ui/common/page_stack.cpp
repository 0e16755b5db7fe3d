#include "ui/common/page_stack.h"

#include "ui/common/dialogs.h"
#include "ui/common/widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PageStack::PageStack(QWidget *parent) : QStackedWidget(parent) {}

QWidget *PageStack::root() const { return count() > 0 ? widget(0) : nullptr; }

void PageStack::setRoot(QWidget *page) {
    QWidget *old = root();
    const bool rootShown = count() <= 1;
    insertWidget(0, page);
    // Laid out at once, so the new page arranges itself for the real size
    // before it takes the focus.
    page->setGeometry(contentsRect());
    if (rootShown) setCurrentIndex(0);
    if (old) {
        removeWidget(old);
        delete old;
    }
    if (rootShown) page->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PageStack::push(QWidget *page) {
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    // A closed page is deleted; so is every page when the stack goes away.
    co_await untilDestroyed(page);
}

bool PageStack::pop(QWidget *page) {
    const int index = indexOf(page);
    if (index <= 0) return false;
    // Pages above `page` close with it, topmost first. Each is asked with a
    // close event; one that refuses stays, and so does everything below it.
    for (int i = count() - 1; i >= index; --i) {
        QWidget *closing = widget(i);
        QCloseEvent request;
        QCoreApplication::sendEvent(closing, &request);
        if (!request.isAccepted()) {
            setCurrentIndex(count() - 1);
            return false;
        }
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
    return stack && stack->pop(stack->_pageOf(widget));
}

QWidget *PageStack::_pageOf(const QWidget *widget) const {
    for (QWidget *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (w->parentWidget() && indexOf(w) >= 0) return w;
    }
    return nullptr;
}

QHBoxLayout *pageBar(QWidget *host, const QString &title) {
    auto *back = iconButton(Glyph::Back, QObject::tr("Back"), host);
    back->setShortcut(QKeySequence(Qt::Key_Escape));
    QObject::connect(back, &QToolButton::clicked, host, [host] { PageStack::close(host); });
    QHBoxLayout *row = appBar(host, back, title);
    qobject_cast<QVBoxLayout *>(host->layout())->insertWidget(0, row->parentWidget());
    return row;
}

QWidget *sessionEndedPage(const QString &text, QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("sessionEndedPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    pageBar(page, QObject::tr("Session ended"));
    auto *label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(label, 1);
    return page;
}
