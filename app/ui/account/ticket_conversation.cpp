#include "ui/account/ticket_conversation.h"

#include "ui/account/account_workspace.h"
#include "ui/account/conversation_list.h"
#include "ui/common/desktop_services.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/icons.h"
#include "ui/common/load_state.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
    // The coroutine's own copy of the repository lives in its frame, so the request does not reach
    // through the page or the lambda that started it.
    try {
        co_return co_await repository.ticket(ticketId);
    } catch (const ApiException &) {
        // Passed on as it is, to keep its own message; the catch-all below would replace that with
        // the general text.
        throw;
    } catch (...) {
        throw ApiException(kLoadFailed);
    }
}

}  // namespace

QString replyAuthor(const Json &reply) {
    // A JSON true alone marks staff: the number 1 or the text "true" falls through to the user's
    // name.
    const Json &admin = member(reply, "is_admin");
    if (admin.is_boolean() && admin.get<bool>()) return u"Molvaro support"_s;
    return textOr(member(member(reply, "user"), "name"), u"Institution"_s);
}

QList<ConversationEntry> conversationEntries(const Json &ticket, QHash<QString, QString> *dates) {
    using Style = ConversationEntry::Style;
    // The raw server text is the key. When a ticket with four different dates is read again with
    // one more, four come from the hash and one is converted. Without a hash, or for a value that
    // is not a string, each call converts afresh.
    const auto date = [dates](const Json &value) {
        if (!dates || !value.is_string()) return AccountWorkspace::_date(value);
        const QString raw = jsonText(value);
        auto known = dates->constFind(raw);
        if (known == dates->cend()) known = dates->insert(raw, AccountWorkspace::_date(value));
        return *known;
    };
    // Read before any entry is built, so malformed replies end the call with nothing half done.
    const Records replies = records(member(ticket, "replies"));
    QList<ConversationEntry> entries;
    entries.reserve(qsizetype(replies.size()) + 1);

    ConversationEntry opening{u"ticketCard"_s, theme::CardTint::Purple, {}};
    opening.paragraphs.append({Style::Headline, textOr(member(ticket, "subject"), u"—"_s)});
    // A missing part becomes a dash and keeps its place: without a status, a "high" ticket starts
    // "— · high · ". Only the category goes through friendly().
    opening.paragraphs.append({Style::Muted, textOr(member(ticket, "status"), u"—"_s) + u" · "_s +
                                                 textOr(member(ticket, "priority"), u"—"_s) + u" · "_s +
                                                 friendly(textOr(member(ticket, "category"), u"—"_s))});
    if (const QString message = textOr(member(ticket, "message"), QString()); !message.isEmpty())
        opening.paragraphs.append({Style::Body, message});
    opening.paragraphs.append({Style::Muted, date(member(ticket, "created_at"))});
    entries.append(std::move(opening));

    for (const Json &reply : replies) {
        const Json &admin = member(reply, "is_admin");
        // The same test as in replyAuthor(); the two have to stay alike, or a card's colour and
        // its author would disagree.
        const bool support = admin.is_boolean() && admin.get<bool>();
        ConversationEntry entry{support ? u"supportReply"_s : u"institutionReply"_s,
                                support ? theme::CardTint::Green : theme::CardTint::White,
                                {}};
        entry.paragraphs.append(
            {Style::Heading, replyAuthor(reply) + u" · "_s + date(member(reply, "created_at"))});
        if (const QString message = textOr(member(reply, "message"), QString()); !message.isEmpty())
            entry.paragraphs.append({Style::Body, message});
        entries.append(std::move(entry));
    }
    return entries;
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
    _refreshIcon = _refresh->icon();
    _refreshing = new ButtonSpinner(_refresh, 24);
    connect(_refresh, &QToolButton::clicked, this, [this] { _reload(); });
    pageRefresh(_refresh, [loads = _loads] { return loads->pending(); });
    bar->addWidget(_refresh);
    _bodyLayout = new QVBoxLayout;
    _bodyLayout->setContentsMargins(24, 16, 24, 20);
    _bodyLayout->setSpacing(0);
    page->addLayout(_bodyLayout, 1);

    _view = new ConversationView(_active);
    _view->hide();
    _bodyLayout->addWidget(_view, 1);

    // Below the messages: the error of the last send and the reply field, or
    // why the ticket takes no replies.
    _replyArea = new QWidget(_active);
    _replyArea->setFocusPolicy(Qt::NoFocus);
    auto *area = new QVBoxLayout(_replyArea);
    area->setContentsMargins(0, 0, 4, 0);
    area->setSpacing(8);
    _errorLine = new ErrorNotice({}, _replyArea);
    area->addWidget(_errorLine);
    _replyParts = new QWidget(_replyArea);
    auto *parts = new QVBoxLayout(_replyParts);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(8);
    auto *caption = new QLabel(tr("Your reply"), _replyParts);
    caption->setFont(theme::fieldLabel());
    parts->addWidget(caption);
    _reply = new LimitedTextEdit(kReplyLimit, _replyParts);
    _reply->setLines(3, 6);
    _reply->setAccessibleName(tr("Your reply"));
    caption->setBuddy(_reply);
    parts->addWidget(_reply);
    parts->addWidget(textCounter(_reply, kReplyLimit), 0, Qt::AlignRight);
    _sendButton = new QPushButton(glyphIcon(Glyph::Send, Qt::white), tr("Send reply"), _replyParts);
    connect(_sendButton, &QPushButton::clicked, this, [this] { _send(); });
    parts->addWidget(_sendButton, 0, Qt::AlignLeft);
    area->addWidget(_replyParts);
    _closedText = new QLabel(tr("This ticket is closed or resolved. Create a new ticket if you need more help. "
                                "Status changes are managed by support."),
                             _replyArea);
    _closedText->setWordWrap(true);
    theme::setTextRole(_closedText, theme::TextRole::Muted);
    area->addWidget(_closedText);
    _bodyLayout->addSpacing(12);
    _bodyLayout->addWidget(_replyArea);
    _focus.setHolder(_replyArea);
    _pages->addWidget(_active);

    // After the session ended the reply field is gone with the rest of the
    // page; what was written and not sent stays readable and can be copied.
    _unsent = new QWidget(this);
    _unsent->setMaximumWidth(720);
    auto *kept = new QVBoxLayout(_unsent);
    kept->setContentsMargins(0, 0, 0, 0);
    kept->setSpacing(8);
    auto *keptCaption = new QLabel(tr("Your reply was not sent"), _unsent);
    keptCaption->setFont(theme::fieldLabel());
    kept->addWidget(keptCaption);
    _unsentText = selectableText({}, _unsent);
    keptCaption->setBuddy(_unsentText);
    kept->addWidget(_unsentText);
    auto *copy = sectionButton(Glyph::Copy, tr("Copy"), "tonal", _unsent);
    connect(copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(_reply->toPlainText());
        showNotice(this, tr("Your reply was copied."));
    });
    kept->addWidget(copy, 0, Qt::AlignLeft);
    _ended = sessionEndedPage(tr("Go back to sign in again."), this, _unsent);
    _pages->addWidget(_ended);

    connect(_loads, &LoadState::changed, this, &TicketConversation::_showBody);
    connect(_api, &InstitutionApi::sessionChanged, this, &TicketConversation::_redraw);
    _loads->start([repository = _repository, ticketId] { return loadTicket(repository, ticketId); });
    _showBody();
    _redraw();
}

TicketConversation::~TicketConversation() = default;

bool TicketConversation::_holdClosing(bool window) {
    if (_sending) {
        // The send cannot be taken back half way; the user hears why the
        // page stays.
        showNotice(this, tr("Your reply is still being sent. You can leave once it has been sent."));
        return true;
    }
    // Once the session has ended the unsent reply is shown with "Copy"
    // instead of its field, and nothing asks about a field that is not there.
    const bool draft =
        _api->isAuthenticated() && _canReply && !_reply->toPlainText().trimmed().isEmpty();
    if (!draft && !_asking) return false;
    if (!_asking) _askDiscard(window);
    return true;
}

QCoro::Task<> TicketConversation::_askDiscard(bool window) {
    _asking = true;
    QPointer<TicketConversation> self(this);
    const bool discard = co_await confirm(this, tr("Discard your reply?"),
                                          tr("Your reply has not been sent and will be lost."),
                                          Confirmation::Destructive, tr("Discard"), tr("Keep editing"));
    if (!self) co_return;
    _asking = false;
    if (!discard) {
        // Back to the text where it was left.
        if (_reply->isVisibleTo(this)) _reply->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    _reply->clear();
    if (window && _window)
        desktop::closeWindow(_window);
    else
        PageStack::close(this);
}

void TicketConversation::closeEvent(QCloseEvent *event) {
    if (_holdClosing(false))
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TicketConversation::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window is looked up on showing, as the page may have been put into another one since. A
    // page that is its own window needs no filter, because closeEvent() covers it.
    if (window() == this || window() == _window) return;
    if (_window) _window->removeEventFilter(this);
    _window = window();
    _window->installEventFilter(this);
}

bool TicketConversation::eventFilter(QObject *watched, QEvent *event) {
    // A hidden page does not hold the window. Ignoring the event refuses the close, and returning
    // true keeps the window from handling the event and accepting it after all.
    if (watched == _window && event->type() == QEvent::Close && isVisible() && _holdClosing(true)) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TicketConversation::_reload() {
    if (!_api->isAuthenticated()) return;
    _loads->start([repository = _repository, ticketId = _ticketId] { return loadTicket(repository, ticketId); });
    _showBody();
}

void TicketConversation::_redraw() {
    // A reply on its way is never rebuilt away by a background reload.
    _loads->hold(_sending);
    const bool active = _api->isAuthenticated();
    QWidget *shown = active ? _active : _ended;
    if (!active) {
        const QString unsent = _reply->toPlainText();
        if (_unsentText->text() != unsent) {
            _unsentText->setText(unsent);
            _unsentText->setAccessibleName(unsent);
        }
        _unsent->setVisible(!unsent.trimmed().isEmpty());
    }
    if (_pages->currentWidget() != shown) {
        _pages->setCurrentWidget(shown);
        if (!active) _ended->findChild<QToolButton *>()->setFocus(Qt::OtherFocusReason);
    }
    const LoadState::Load *load = _loads->current();
    const bool refreshing = _hasTicket && load && load->state == LoadState::Pending;
    if (_refreshing->isActive() != refreshing) _refreshing->setActive(refreshing, _refreshIcon);
    _refresh->setEnabled(!_sending);
    _replyArea->setVisible(_hasTicket);
    _replyParts->setVisible(_canReply);
    _closedText->setVisible(!_canReply);
    _reply->setEnabled(!_sending);
    _sendButton->setEnabled(!_sending);
    _sendButton->setText(_sending ? tr("Sending…") : tr("Send reply"));
    _sendButton->setAccessibleName(_sendButton->text());
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setAccessibleName(_errorLine->text());
    _errorLine->setVisible(_error.has_value());
}

void TicketConversation::_showBody() {
    const LoadState::Load *load = _loads->current();
    // Folds load and state into one number to skip repeated calls: state 1 of load 2 gives 9, of
    // load 3 gives 13. This stays unique while the states are numbered 0 to 3. The initial -1
    // differs from the 0 for no load, so the first call draws.
    const int shown = load ? load->sequence * 4 + load->state : 0;
    if (shown == _shownLoad) return;
    _shownLoad = shown;
    if (!load || load->state == LoadState::Pending) {
        // A conversation on screen stays while it is read again; the refresh
        // button spins meanwhile.
        if (!_hasTicket) _setStatus(loadProgress());
        _redraw();
        return;
    }
    QWidget *next = _loads->view(
        [this](const Json &ticket) {
            _showTicket(ticket);
            return static_cast<QWidget *>(_view);
        },
        kLoadFailed, [this] { _reload(); });
    // The callback returns _view once the ticket is shown; any other widget stands in for a ticket
    // that could not be shown.
    if (next == _view) {
        _setStatus(nullptr);
    } else {
        // Hides the reply area and lets the next load show its progress. _canReply keeps its
        // value, so a draft hidden this way still holds the close.
        _hasTicket = false;
        _setStatus(next);
    }
    _redraw();
}

void TicketConversation::_showTicket(const Json &ticket) {
    // Read first: a record the page cannot show changes nothing.
    QList<ConversationEntry> entries = conversationEntries(ticket, &_dates);
    _canReply = canReply(ticket);
    _hasTicket = true;
    // The list is laid out in its real width, not while it is hidden.
    _setStatus(nullptr);
    // Applies the pending layout now, so that the view has its final width before the entries are
    // measured.
    _active->layout()->activate();
    _view->setEntries(std::move(entries));
    // Set by _send() and used up here, so it outlasts a failed reload and scrolls once, when a
    // ticket is next shown.
    if (_toSentReply) {
        _toSentReply = false;
        _view->scrollToEnd();
    }
}

// Swaps the widget in the conversation's place; nullptr brings the conversation back. A status
// passed in becomes a child of _active and is deleted when it is replaced.
void TicketConversation::_setStatus(QWidget *status) {
    if (_status) {
        // Done before hiding, since Qt would otherwise pass the focus to some other widget.
        if (_status->isAncestorOf(focusWidget())) _refresh->setFocus(Qt::OtherFocusReason);
        _bodyLayout->removeWidget(_status);
        _status->hide();
        // Deleted later, because the retry callback leads here through _reload() and the old
        // widget may still be handling its click.
        _status->deleteLater();
        _status = nullptr;
    }
    if (status) {
        if (_view->isAncestorOf(focusWidget()) || _view->hasFocus()) _refresh->setFocus(Qt::OtherFocusReason);
        _view->hide();
        _status = status;
        _status->setParent(_active);
        _bodyLayout->insertWidget(0, _status, 1);
        _status->show();
    } else {
        _view->show();
    }
}

QCoro::Task<> TicketConversation::_send() {
    if (_sending) co_return;
    const QString text = _reply->toPlainText().trimmed();
    if (text.isEmpty()) {
        _error = u"Enter a reply."_s;
        _redraw();
        co_return;
    }
    // The control used keeps the focus once sending is over.
    _focus.hold(_replyArea);
    _sending = true;
    _error.reset();
    // Disables the field for the wait, so the text cleared after success is exactly the text that
    // was sent.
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
        _reply->clear();
        // Set before _reload(), so that the load started there finds it when its ticket is shown.
        _toSentReply = true;
        _reload();
    } else {
        // The field is left alone, so the user can send the same text again.
        _error = failure;
    }
    // Enables the controls first; a disabled one could not take the focus back.
    _redraw();
    _focus.restore(_replyArea);
}
