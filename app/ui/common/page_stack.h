#pragma once
// Full-page navigation: pages pushed over the root page fill the window until
// they are closed; whoever pushed a page can wait until it has closed.

#include <QKeySequence>
#include <QStackedWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QAbstractButton;

// The keys of the page shown: F5 and Ctrl+R refresh it (see pageRefresh),
// Alt+Left and Backspace (outside a text field) close a pushed page as its
// back button does. None of them acts while a modal dialog or a popup is
// open, and a key held down acts once.
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);

    // The page at the bottom: the one shown when no page is pushed.
    QWidget *root() const;
    // Replaces the root page (the old one is deleted); pushed pages stay above it.
    void setRoot(QWidget *page);

    // Shows `page` over everything else and takes ownership of it. Returns
    // once the page has been closed with pop() and deleted, or was deleted
    // with the stack.
    QCoro::Task<> push(QWidget *page);
    // Closes `page` (and any page pushed above it), topmost first; each gets a
    // close event, and a page that ignores it stays open with the pages below
    // it. Closed pages are deleted once control returns to the event loop.
    // Returns whether `page` closed; false for the root page or an unknown page.
    bool pop(QWidget *page);

    // The stack that shows `widget`, or nullptr.
    static PageStack *of(const QWidget *widget);
    // Closes the page that contains `widget`; returns whether it closed.
    static bool close(QWidget *widget);

signals:
    void popped(QWidget *page);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *_pageOf(const QWidget *widget) const;
    void _refreshShown();
    void _backShown();
};

class QHBoxLayout;

// The keys that refresh the page shown, and the one that goes back.
QKeySequence refreshKeys();
QKeySequence backKeys();
// Whether the keys of a page may act now: not while a modal dialog or a
// popup has the user's attention.
bool pageKeysFree();
// `text` followed by the platform's text for `keys`, for tooltips:
// "Refresh (F5)".
QString withKeys(const QString &text, const QKeySequence &keys);
// Makes `button` the refresh of its page for the keys: F5 and Ctrl+R click it
// while it is shown and enabled, unless `running` says a refresh is under
// way. Its tooltip names the key.
void pageRefresh(QAbstractButton *button, std::function<bool()> running);

// The bar at the top of a full page, put first into the vertical layout of
// `host`: a back button, pressed by Escape too (and by Alt+Left and
// Backspace, see PageStack), that closes the page `host` belongs to, and
// `title`. Returns the bar's row for more buttons.
QHBoxLayout *pageBar(QWidget *host, const QString &title);
// What a full page turns into when the session ends: "Session ended" in its
// bar and `text` in the middle, with `below` (when given, at most as wide as
// its maximum width) under it; the page scrolls when they do not fit. Its
// back button closes the page.
QWidget *sessionEndedPage(const QString &text, QWidget *parent, QWidget *below = nullptr);
