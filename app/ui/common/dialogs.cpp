#include "ui/common/dialogs.h"

#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Set while a click outside a dialog rejects it.
bool outsideClick = false;

// Relays the end of something that may be destroyed before anyone listens:
// the waiter itself outlives the awaited object.
class DialogWaiter : public QObject {
    Q_OBJECT
signals:
    void done(int result);
};

// Lies over the content of the window under an open dialog, invisible. It
// takes every click and key meant for that window: a click is a click
// outside the dialog and dismisses it (reject()); Escape does the same; other
// keys and shortcuts of the window do nothing while the dialog is open.
// Focus goes back where it was once the dialog has finished.
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QDialog *dialog, QWidget *window)
        : QWidget(window), _dialog(dialog), _focus(window->focusWidget()) {
        setObjectName(u"dialogBarrier"_s);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(dialog->windowTitle());
        window->installEventFilter(this);
        setGeometry(window->rect());
        show();
        raise();
        setFocus(Qt::OtherFocusReason);
    }

    ~DialogBarrier() override {
        if (_focus && _focus->isVisible() && _focus->isEnabled()) _focus->setFocus(Qt::OtherFocusReason);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }

    bool event(QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const bool before = std::exchange(outsideClick, true);
            _dismiss();
            outsideClick = before;
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return true;
        case QEvent::ShortcutOverride:
            // Keys reach this widget instead of the window's shortcuts.
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                _dismiss();
            else if (_dialog)
                _dialog->activateWindow();
            return true;
        case QEvent::KeyRelease:
            return true;
        default:
            return QWidget::event(event);
        }
    }

private:
    void _dismiss() {
        // Rejecting finishes the dialog, and its end deletes this barrier:
        // nothing of this object is read after reject().
        const QPointer<QDialog> dialog = _dialog;
        if (!dialog) return;
        dialog->reject();
        if (dialog && dialog->isVisible()) dialog->activateWindow();
    }

    QPointer<QDialog> _dialog;
    QPointer<QWidget> _focus;
};

}  // namespace

bool rejectingFromOutsideClick() { return outsideClick; }

QCoro::Task<> untilDestroyed(QObject *object) {
    QPointer<QObject> guard(object);
    if (!guard) co_return;
    auto *waiter = new DialogWaiter;
    QObject::connect(object, &QObject::destroyed, waiter, [waiter] { emit waiter->done(0); });
    co_await qCoro(waiter, &DialogWaiter::done);
    waiter->deleteLater();
}

namespace {

// Waits until `dialog` has finished (or was destroyed first) after `show`
// made it visible; deletes it afterwards.
QCoro::Task<int> finishing(QDialog *dialog, std::function<void()> show, QPointer<QWidget> barrier) {
    auto *waiter = new DialogWaiter;
    // Relays only the first of the two ends: a dialog that finishes and is then
    // destroyed before the awaiting coroutine has resumed must not report twice.
    auto relayed = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, waiter, [waiter, relayed, barrier](int result) {
        if (barrier) delete barrier.data();
        if (std::exchange(*relayed, true)) return;
        emit waiter->done(result);
    });
    QObject::connect(dialog, &QObject::destroyed, waiter, [waiter, relayed, barrier] {
        if (barrier) delete barrier.data();
        if (std::exchange(*relayed, true)) return;
        emit waiter->done(QDialog::Rejected);
    });
    QPointer<QDialog> guard(dialog);
    show();
    const auto result = co_await qCoro(waiter, &DialogWaiter::done);
    waiter->deleteLater();
    if (guard) guard->deleteLater();
    co_return result;
}

}  // namespace

namespace {
void fitToContent(QDialog *dialog, bool opening);
}

QCoro::Task<int> showDialog(QDialog *dialog) {
    QPointer<QWidget> barrier;
    if (QWidget *under = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr)
        barrier = new DialogBarrier(dialog, under);
    // Not modal for Qt: the barrier blocks the window under the dialog, so that
    // a click there reaches it and dismisses the dialog.
    return finishing(dialog, [dialog, under = QPointer<QWidget>(barrier ? barrier->parentWidget() : nullptr)] {
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        if (under) fitToContent(dialog, true);
        dialog->raise();
        dialog->activateWindow();
    }, barrier);
}

QCoro::Task<int> openDialog(QDialog *dialog) {
    return finishing(dialog, [dialog] { dialog->open(); }, {});
}

QVBoxLayout *dialogFrame(QWidget *host, const QString &title, TitleWrap wrap) {
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, host);
    heading->setObjectName(u"dialogTitle"_s);
    heading->setFont(theme::dialogTitle());
    heading->setWordWrap(wrap == TitleWrap::Wrap);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    return layout;
}

QHBoxLayout *dialogButtonRow(QVBoxLayout *frame) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    frame->addLayout(row);
    return row;
}

QPushButton *dialogButton(const QString &text, DialogButton kind, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    if (kind == DialogButton::Dismiss) {
        button->setProperty("variant", u"text"_s);
        // Enter on a focused Cancel presses Cancel, not the default button.
        button->setAutoDefault(true);
    } else {
        button->setDefault(true);
    }
    return button;
}

namespace {

// Sizes `dialog` to its content: a scroll area (unless it says otherwise)
// gets the height its content needs, which its own size hint underestimates
// for wrapped text. Grows only, and never past the height of the window it belongs to (less 48),
// where its content scrolls. `opening`: centred over that window; later it
// only moves as far as it takes to stay inside the window.
void fitToContent(QDialog *dialog, bool opening) {
    if (QLayout *layout = dialog->layout()) layout->activate();
    QSize wanted = dialog->size().expandedTo(dialog->sizeHint());
    int missing = 0;
    for (auto *area : dialog->findChildren<QScrollArea *>()) {
        QWidget *content = area->widget();
        const QVariant grows = area->property(kGrowsDialog);
        if (!content || !area->isVisibleTo(dialog) || (grows.isValid() && !grows.toBool())) continue;
        const int width = area->viewport()->width();
        const int needed = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                         : content->minimumSizeHint().height();
        missing = qMax(missing, needed - area->viewport()->height());
    }
    wanted.rheight() += missing;
    QWidget *under = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!under) {
        dialog->resize(wanted);
        return;
    }
    const int room = qMax(dialog->minimumSizeHint().height(), under->height() - 48);
    wanted.setHeight(qMin(qMax(dialog->height(), wanted.height()), room));
    dialog->resize(wanted);
    // Centred over the window when it opens; later kept inside it.
    const QRect window = under->frameGeometry();
    QRect frame = dialog->frameGeometry();
    if (opening) {
        frame.moveCenter(window.center());
    } else {
        if (frame.bottom() > window.bottom()) frame.moveBottom(window.bottom() - 24);
        if (frame.top() < window.top()) frame.moveTop(window.top() + 24);
    }
    if (frame.topLeft() != dialog->frameGeometry().topLeft()) dialog->move(frame.topLeft());
}

}  // namespace

void fitDialog(QWidget *inside) {
    auto *dialog = inside ? qobject_cast<QDialog *>(inside->window()) : nullptr;
    if (!dialog) return;
    // After the layouts have taken the new text into account.
    QTimer::singleShot(0, dialog, [dialog] { fitToContent(dialog, false); });
}

TitledDialog::TitledDialog(const QString &title, QWidget *content, QWidget *parent) : QDialog(parent) {
    setWindowTitle(title);
    QVBoxLayout *frame = dialogFrame(this, title, TitleWrap::Wrap);
    content->setParent(this);
    frame->addWidget(content, 1);
    _buttons = dialogButtonRow(frame);
}

QCoro::Task<bool> confirm(QWidget *parent, QString title, QString message, Confirmation kind,
                          QString acceptText, QString cancelText) {
    auto *text = wrappedText(message, nullptr, theme::TextRole::Muted);
    text->setMinimumWidth(420);
    auto *dialog = new TitledDialog(title, text, parent);
    dialog->setObjectName(u"confirmDialog"_s);
    auto *cancel = dialogButton(cancelText.isEmpty() ? QObject::tr("Cancel") : cancelText, DialogButton::Dismiss,
                                dialog);
    auto *accept = dialogButton(acceptText.isEmpty() ? QObject::tr("Confirm") : acceptText, DialogButton::Accept,
                                dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->buttons()->addWidget(cancel);
    dialog->buttons()->addWidget(accept);
    // Cancel is an auto-default button: while it has the focus, Enter presses it.
    (kind == Confirmation::Destructive ? cancel : accept)->setFocus();
    const int result = co_await showDialog(dialog);
    co_return result == QDialog::Accepted;
}

#include "dialogs.moc"
