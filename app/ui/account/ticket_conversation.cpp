#include "ui/account/ticket_conversation.h"

#include "ui/account/account_parts.h"
#include "ui/account/account_workspace.h"
#include "ui/common/form_fields.h"
#include "ui/common/icons.h"
#include "ui/common/load_state.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLoadFailed = u"Unable to load this conversation."_s;
const QString kSendFailed = u"Unable to send your reply. Check the conversation before retrying."_s;
constexpr int kReplyLimit = 10000;

// The ticket, or a failure that always carries a text for the page.
QCoro::Task<Json> loadTicket(AccountRepository repository, qint64 ticketId) {
    try {
        co_return co_await repository.ticket(ticketId);
    } catch (const ApiException &) {
        throw;
    } catch (...) {
        throw ApiException(kLoadFailed);
    }
}

}  // namespace

QString replyAuthor(const Json &reply) {
    const Json &admin = member(reply, "is_admin");
    if (admin.is_boolean() && admin.get<bool>()) return u"Molvaro support"_s;
    return textOr(member(member(reply, "user"), "name"), u"Institution"_s);
}

TicketConversation::TicketConversation(InstitutionApi *api, qint64 ticketId, QWidget *parent)
    : QWidget(parent), _api(api), _repository(api), _ticketId(ticketId), _loads(new LoadState(this)) {
    setObjectName(u"ticketConversation"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    _pages = new QStackedLayout(this);

    _active = new QWidget(this);
    auto *page = new QVBoxLayout(_active);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    QHBoxLayout *bar = pageBar(_active, u"Support ticket #"_s + QString::number(ticketId));
    _refresh = iconButton(Glyph::Refresh, tr("Refresh conversation"), _active);
    connect(_refresh, &QToolButton::clicked, this, [this] { _reload(); });
    bar->addWidget(_refresh);
    _bodyLayout = new QVBoxLayout;
    _bodyLayout->setContentsMargins(24, 16, 24, 20);
    page->addLayout(_bodyLayout, 1);
    _pages->addWidget(_active);

    _ended = sessionEndedPage(tr("Go back to sign in again."), this);
    _pages->addWidget(_ended);

    connect(_loads, &LoadState::changed, this, &TicketConversation::_showBody);
    connect(_api, &InstitutionApi::sessionChanged, this, &TicketConversation::_redraw);
    _loads->start([repository = _repository, ticketId] { return loadTicket(repository, ticketId); });
    _showBody();
    _redraw();
}

TicketConversation::~TicketConversation() = default;

void TicketConversation::closeEvent(QCloseEvent *event) {
    // While a reply is on its way the page stays.
    if (_sending)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TicketConversation::_reload() {
    if (!_api->isAuthenticated()) return;
    _loads->start([repository = _repository, ticketId = _ticketId] { return loadTicket(repository, ticketId); });
    _showBody();
}

void TicketConversation::_redraw() {
    const bool active = _api->isAuthenticated();
    QWidget *shown = active ? _active : _ended;
    if (_pages->currentWidget() != shown) {
        _pages->setCurrentWidget(shown);
        if (!active) _ended->findChild<QToolButton *>()->setFocus(Qt::OtherFocusReason);
    }
    _refresh->setEnabled(!_sending);
    if (_reply) _reply->setEnabled(!_sending);
    if (_sendButton) {
        _sendButton->setEnabled(!_sending);
        _sendButton->setText(_sending ? tr("Sending…") : tr("Send reply"));
        _sendButton->setAccessibleName(_sendButton->text());
    }
    if (_errorLine) {
        _errorLine->setText(_error.value_or(QString()));
        _errorLine->setAccessibleName(_errorLine->text());
        _errorLine->setVisible(_error.has_value());
    }
}

void TicketConversation::_showBody() {
    const LoadState::Load *load = _loads->current();
    const int shown = load ? load->sequence * 4 + load->state : 0;
    if (_body && shown == _shownLoad) return;
    _shownLoad = shown;

    // A reply being written survives the rebuild.
    const QString draft = _reply ? _reply->toPlainText() : QString();
    const bool replyFocused = _reply && _reply->hasFocus();
    const bool sendFocused = _sendButton && _sendButton->hasFocus();
    _reply = nullptr;
    _sendButton = nullptr;
    _errorLine = nullptr;
    QWidget *next = _loads->view([this](const Json &answer) { return _conversation(answer); }, kLoadFailed,
                                 [this] { _reload(); });
    if (load) _shownLoad = load->sequence * 4 + load->state;
    if (load && load->state == LoadState::Failed) {
        // A build that failed half way took its widgets with it.
        _reply = nullptr;
        _sendButton = nullptr;
        _errorLine = nullptr;
    }
    if (_body) {
        if (_body->isAncestorOf(focusWidget())) _refresh->setFocus(Qt::OtherFocusReason);
        _bodyLayout->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    _body = next;
    _body->setParent(_active);
    _bodyLayout->addWidget(_body, 1);
    _body->show();
    if (_reply) {
        _reply->setPlainText(draft);
        if (replyFocused) _reply->setFocus(Qt::OtherFocusReason);
        if (sendFocused) _sendButton->setFocus(Qt::OtherFocusReason);
    }
    _redraw();
}

QWidget *TicketConversation::_conversation(const Json &ticket) {
    auto *scroll = verticalScrollArea();
    scroll->setObjectName(u"conversation"_s);
    QVBoxLayout *layout = scrollColumn(scroll, u"conversationColumn"_s, {0, 0, 4, 0}, 12);
    QWidget *column = layout->parentWidget();

    auto *card = new QFrame(column);
    card->setObjectName(u"ticketCard"_s);
    theme::makeCard(card, theme::CardTint::Purple);
    auto *lines = cardColumn(card);
    auto *subject = selectableText(textOr(member(ticket, "subject"), u"—"_s), card);
    subject->setFont(theme::headline());
    lines->addWidget(subject);
    auto *facts = wrappedText(textOr(member(ticket, "status"), u"—"_s) + u" · "_s +
                                  textOr(member(ticket, "priority"), u"—"_s) + u" · "_s +
                                  friendly(textOr(member(ticket, "category"), u"—"_s)),
                              card, theme::TextRole::Muted);
    facts->setObjectName(u"ticketFacts"_s);
    lines->addWidget(facts);
    lines->addWidget(selectableText(textOr(member(ticket, "message"), QString()), card));
    auto *created = new QLabel(AccountWorkspace::_date(member(ticket, "created_at")), card);
    theme::setTextRole(created, theme::TextRole::Muted);
    lines->addWidget(created);
    layout->addWidget(card);

    for (const Json &reply : records(member(ticket, "replies"))) {
        const Json &admin = member(reply, "is_admin");
        const bool support = admin.is_boolean() && admin.get<bool>();
        auto *entry = new QFrame(column);
        entry->setObjectName(support ? u"supportReply"_s : u"institutionReply"_s);
        theme::makeCard(entry, support ? theme::CardTint::Green : theme::CardTint::White);
        auto *entryLines = cardColumn(entry);
        auto *heading = new QLabel(replyAuthor(reply) + u" · "_s + AccountWorkspace::_date(member(reply, "created_at")),
                                   entry);
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(theme::strong());
        entryLines->addWidget(heading);
        entryLines->addWidget(selectableText(textOr(member(reply, "message"), QString()), entry));
        layout->addWidget(entry);
    }

    _errorLine = new ErrorNotice({}, column);
    layout->addWidget(_errorLine);
    if (canReply(ticket)) {
        auto *caption = new QLabel(tr("Your reply"), column);
        caption->setFont(theme::fieldLabel());
        layout->addWidget(caption);
        _reply = new LimitedTextEdit(kReplyLimit, column);
        _reply->setLines(3, 6);
        _reply->setAccessibleName(tr("Your reply"));
        caption->setBuddy(_reply);
        layout->addWidget(_reply);
        layout->addWidget(textCounter(_reply, kReplyLimit), 0, Qt::AlignRight);
        _sendButton = new QPushButton(glyphIcon(Glyph::Send, Qt::white), tr("Send reply"), column);
        connect(_sendButton, &QPushButton::clicked, this, [this] { _send(); });
        layout->addWidget(_sendButton, 0, Qt::AlignLeft);
    } else {
        auto *closed = new QLabel(tr("This ticket is closed or resolved. Create a new ticket if you need more help. "
                                     "Status changes are managed by support."),
                                  column);
        closed->setWordWrap(true);
        theme::setTextRole(closed, theme::TextRole::Muted);
        layout->addWidget(closed);
    }
    layout->addStretch(1);
    return scroll;
}

QCoro::Task<> TicketConversation::_send() {
    if (_sending || !_reply) co_return;
    const QString text = _reply->toPlainText().trimmed();
    if (text.isEmpty()) {
        _error = u"Enter a reply."_s;
        _redraw();
        co_return;
    }
    _sending = true;
    _error.reset();
    _redraw();
    QPointer<TicketConversation> self(this);
    std::optional<QString> failure;
    try {
        co_await _repository.reply(_ticketId, text);
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = kSendFailed;
    }
    if (!self) co_return;
    _sending = false;
    if (!failure) {
        if (_reply) _reply->clear();
        _reload();
    } else {
        _error = failure;
    }
    _redraw();
}
