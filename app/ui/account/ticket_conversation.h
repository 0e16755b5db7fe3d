#pragma once
// One support ticket with every reply, from support staff and from the
// institution, as a full page; a reply can be added while the ticket is
// neither closed nor resolved.

#include "data/account_repository.h"
#include "ui/common/focus_keeper.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class ButtonSpinner;
class ConversationView;
class LimitedTextEdit;
class LoadState;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
struct ConversationEntry;

// The author shown on a reply: "Molvaro support" for staff, else the name
// of its user, or "Institution".
QString replyAuthor(const Json &reply);
// The messages of a ticket record as the page lists them: the ticket itself,
// then its replies in the server's order. Throws when the replies are not a
// list of records. `dates`, when given, keeps each date value as shown, so
// that a conversation read again turns only its new dates into local time.
QList<ConversationEntry> conversationEntries(const Json &ticket, QHash<QString, QString> *dates = nullptr);

class TicketConversation : public QWidget {
    Q_OBJECT
public:
    // Borrows `api`; the first load starts at once.
    TicketConversation(InstitutionApi *api, qint64 ticketId, QWidget *parent = nullptr);
    ~TicketConversation() override;
    bool sending() const { return _sending; }

protected:
    // Refused while a reply is being sent, saying why; with a reply written
    // and not sent, refused until the user chose to discard it. After the
    // session ended the unsent reply is on the page to copy, and the page
    // closes at once.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The window's own close asks in the same way.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _reload();
    QCoro::Task<> _send();
    void _redraw();
    void _showBody();
    void _showTicket(const Json &ticket);
    void _setStatus(QWidget *status);
    // Whether closing must wait: true while sending (the user is told why),
    // and while a written reply waits for the answer to "Discard your reply?".
    bool _holdClosing(bool window);
    QCoro::Task<> _askDiscard(bool window);

    InstitutionApi *_api;
    AccountRepository _repository;
    qint64 _ticketId;
    LoadState *_loads;
    bool _sending = false;
    std::optional<QString> _error;

    QStackedLayout *_pages;
    QWidget *_active;
    QWidget *_ended;
    // On the "Session ended" page: the reply written and not sent, as
    // selectable text with "Copy".
    QWidget *_unsent;
    QLabel *_unsentText;
    QToolButton *_refresh;
    QIcon _refreshIcon;
    ButtonSpinner *_refreshing;
    QVBoxLayout *_bodyLayout;
    int _shownLoad = -1;
    // The progress or failure of a load, shown instead of the conversation.
    QWidget *_status = nullptr;
    // The messages; kept for the page's lifetime, so a new load changes only
    // what changed and the view stays where the user left it.
    ConversationView *_view;
    bool _hasTicket = false;
    bool _canReply = false;
    // The next ticket shown after a sent reply scrolls to that reply.
    bool _toSentReply = false;
    // The reply area, kept for the page's lifetime, so the text being
    // written survives every load, a failed send and the session's end.
    QWidget *_replyArea;
    QLabel *_errorLine;
    QWidget *_replyParts;
    LimitedTextEdit *_reply;
    QPushButton *_sendButton;
    QLabel *_closedText;
    FocusKeeper _focus;

    QHash<QString, QString> _dates;  // date values as shown
    QPointer<QWidget> _window;  // whose close asks about the reply
    bool _asking = false;
};
