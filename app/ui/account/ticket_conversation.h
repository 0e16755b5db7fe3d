#pragma once
// One support ticket with every reply, from support staff and from the
// institution, as a full page; a reply can be added while the ticket is
// neither closed nor resolved.

#include "data/account_repository.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class LimitedTextEdit;
class LoadState;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// The author shown on a reply: "Molvaro support" for staff, else the name
// of its user, or "Institution".
QString replyAuthor(const Json &reply);

class TicketConversation : public QWidget {
    Q_OBJECT
public:
    // Borrows `api`; the first load starts at once.
    TicketConversation(InstitutionApi *api, qint64 ticketId, QWidget *parent = nullptr);
    ~TicketConversation() override;
    bool sending() const { return _sending; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void _reload();
    QCoro::Task<> _send();
    void _redraw();
    void _showBody();
    QWidget *_conversation(const Json &ticket);

    InstitutionApi *_api;
    AccountRepository _repository;
    qint64 _ticketId;
    LoadState *_loads;
    bool _sending = false;
    std::optional<QString> _error;

    QStackedLayout *_pages;
    QWidget *_active;
    QWidget *_ended;
    QToolButton *_refresh;
    QVBoxLayout *_bodyLayout;
    QWidget *_body = nullptr;
    int _shownLoad = -1;
    // The reply area of the shown conversation, when the ticket takes replies.
    LimitedTextEdit *_reply = nullptr;
    QPushButton *_sendButton = nullptr;
    QLabel *_errorLine = nullptr;
};
