#include "ui/events/event_management.h"

#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/icons.h"
#include "ui/common/load_state.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/events/results_view.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Replaces whatever a load throws other than an ApiException, and is also handed to the load view
// as its failure text.
const QString kLoadFailed = u"Unable to load this event."_s;

// The tint of the summary card: the accent of the event's own section.
QColor eventAccent(bool competition) {
    return competition ? theme::accent::amber : theme::accent::orange;
}

}  // namespace

EventManagement::EventManagement(InstitutionApi *api, qint64 eventId, bool competition, QWidget *parent)
    : QWidget(parent), _api(api), _eventId(eventId), _competition(competition),
      _repository(std::make_shared<EventRepository>(api)), _loads(new LoadState(this)),
      _runner(new ActionRunner(this)), _pages(new QStackedLayout(this)) {
    setObjectName(u"eventPage"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    _pages->setContentsMargins(0, 0, 0, 0);

    // The page itself.
    _main = new QWidget(this);
    auto *mainLayout = new QVBoxLayout(_main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    QHBoxLayout *bar = pageBar(_main, competition ? tr("Competition management") : tr("Contest management"));
    _back = bar->parentWidget()->findChild<QToolButton *>();
    _refresh = iconButton(Glyph::Refresh, tr("Refresh event"), _main);
    _refresh->setObjectName(u"refreshEvent"_s);
    connect(_refresh, &QToolButton::clicked, this, &EventManagement::_reload);
    pageRefresh(_refresh, [loads = _loads] { return loads->pending(); });
    bar->addWidget(_refresh);

    auto *body = new QWidget(_main);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 16, 24, 0);
    bodyLayout->setSpacing(8);

    // The two-segment switch between the event section and the results.
    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    auto *group = new QButtonGroup(this);
    const QList<std::pair<QString, Glyph>> segments{
        {competition ? tr("Participants") : tr("Contest & questions"), competition ? Glyph::People : Glyph::Quiz},
        {tr("Results"), Glyph::Leaderboard}};
    for (int i = 0; i < segments.size(); ++i) {
        // ("&" would mark a shortcut letter in a button's text.)
        QString text = segments[i].first;
        auto *segment = new QPushButton(glyphIcon(segments[i].second, theme::primary()), text.replace(u'&', u"&&"_s), body);
        segment->setObjectName(i == 0 ? u"eventSegment"_s : u"resultsSegment"_s);
        segment->setProperty("variant", i == 0 ? u"segmentStart"_s : u"segmentEnd"_s);
        segment->setCheckable(true);
        segment->setChecked(i == 0);
        segment->setAutoDefault(false);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setAccessibleName(segments[i].first);
        group->addButton(segment, i);
        switchRow->addWidget(segment);
        _segments << segment;
        _runner->track(segment);
    }
    switchRow->addStretch(1);
    connect(group, &QButtonGroup::idClicked, this, &EventManagement::_switchTo);
    bodyLayout->addLayout(switchRow);

    _progress = new QProgressBar(body);
    _progress->setObjectName(u"actionProgress"_s);
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    _progress->setAccessibleName(tr("Working…"));
    _progress->hide();
    bodyLayout->addWidget(_progress);
    // What a long action is doing, when it says so.
    _progressText = new QLabel(body);
    _progressText->setObjectName(u"actionStatus"_s);
    theme::setTextRole(_progressText, theme::TextRole::Muted);
    _progressText->hide();
    bodyLayout->addWidget(_progressText);
    _notice = new ErrorNotice({}, body);
    _notice->hide();
    bodyLayout->addWidget(_notice);

    // The content follows the current load; it holds the focus while it is rebuilt.
    _contentArea = new QWidget(body);
    _contentArea->setFocusPolicy(Qt::NoFocus);
    _contentLayout = new QVBoxLayout(_contentArea);
    _contentLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(_contentArea, 1);
    mainLayout->addWidget(body, 1);
    _focus.setHolder(_contentArea);
    _pages->addWidget(_main);

    // What the page turns into when the session ends.
    _ended = sessionEndedPage(tr("Your session ended. Go back to sign in again."), this);
    _pages->addWidget(_ended);

    _runner->track(_back);
    _runner->track(_refresh);
    connect(_runner, &ActionRunner::failed, this, [this](const QString &message) { _setError(message); });
    connect(_runner, &ActionRunner::busyChanged, this, [this](bool busy) {
        _progress->setVisible(busy);
        if (!busy) _showCopying(0, 0);
        // Before the controls are disabled under it; back once they work again.
        if (busy)
            _focus.hold(_content);
        else
            _restoreFocus();
    });
    connect(_loads, &LoadState::changed, this, &EventManagement::_showContent);
    // A background reload waits until the running action has ended.
    _loads->holdWhile(_runner);
    connect(_api, &InstitutionApi::sessionChanged, this, &EventManagement::_follow);

    setFocusProxy(_segments.first());
    _reload();
    _follow();
}

EventManagement::~EventManagement() = default;

bool EventManagement::busy() const { return _runner->busy(); }

void EventManagement::closeEvent(QCloseEvent *event) {
    // While an action runs the page stays (the back button is disabled too);
    // it closes itself after a deletion, and the session-ended page has
    // nothing left to protect.
    if (busy() && !_closing && _pages->currentWidget() != _ended)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void EventManagement::_follow() {
    // This goes one way: once the ended page shows, nothing switches back to the event, even if
    // the session becomes valid again.
    if (_api->isAuthenticated() || _pages->currentWidget() == _ended) return;
    _pages->setCurrentWidget(_ended);
    // The control that had the focus is on the page now hidden, so the keyboard gets a button on
    // the visible one, if there is one.
    if (auto *back = _ended->findChild<QToolButton *>()) back->setFocus(Qt::OtherFocusReason);
}

// Collects what one drawing of the page needs into a single object: "details" with "results" and
// "stats" for section 1, otherwise "details" with "items". No member is touched after the first
// co_await; the copies below also keep a load on the section it was started for when the user
// switches meanwhile.
QCoro::Task<Json> EventManagement::_load() {
    // Owned by this frame too: the page may close while the load is under way.
    const std::shared_ptr<EventRepository> repository = _repository;
    const bool competition = _competition;
    const qint64 id = _eventId;
    const int section = _section;
    Json view = Json::object();
    try {
        // Fetched for both sections, since the summary card is drawn above either of them.
        Json details = co_await repository->details(competition, id);
        if (section == 1) {
            EventResults results = co_await repository->results(competition, id);
            Json rows = Json::array();
            for (Json &row : results.results) rows.push_back(std::move(row));
            view["results"] = std::move(rows);
            view["stats"] = std::move(results.stats);
        } else {
            Json items = Json::array();
            // Participants and questions are stored under the same key, so the drawing code needs
            // no second choice of names.
            for (Json &item : records(member(details, competition ? "selected_players" : "questions")))
                items.push_back(std::move(item));
            view["items"] = std::move(items);
        }
        // Moved last, because the items above are read out of `details`.
        view["details"] = std::move(details);
    } catch (const ApiException &) {
        // An ApiException keeps its own message; other errors, such as a failed JSON conversion,
        // get the general text below.
        throw;
    } catch (...) {
        throw ApiException(kLoadFailed);
    }
    co_return view;
}

void EventManagement::_reload() {
    _loads->start([this] { return _load(); });
    // Draws without waiting for the changed signal. If that signal comes for the same load and
    // state too, _showContent returns early.
    _showContent();
}

void EventManagement::_switchTo(int section) {
    if (busy() || section == _section) return;
    // Set before _reload, since _load copies it and _showContent reads it. The error of an earlier
    // action is dropped with the old section.
    _section = section;
    _setError({});
    _reload();
}

// The section's buttons start their actions here. A second action is dropped, not queued, while
// one runs, and the old error goes first so that a message shown afterwards belongs to the latest
// action.
QCoro::Task<> EventManagement::_run(Action action) {
    if (busy()) co_return;
    _setError({});
    co_await _runner->run(std::move(action));
}

QCoro::Task<bool> EventManagement::_confirm(QString title, QString message, Confirmation kind) {
    return confirm(this, std::move(title), std::move(message), kind);
}

void EventManagement::_setError(std::optional<QString> message) {
    _error = std::move(message);
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());
}

// `number` counts from 1 and names the question being sent, so the bar stands at the questions
// already done: 3 of 10 gives the range 0 to 10 and the value 2. A number of 0 or less goes back
// to the moving bar and hides the text.
void EventManagement::_showCopying(int number, int total) {
    const bool shown = number > 0;
    // A bar that fills as the work advances; otherwise one that only moves.
    _progress->setRange(0, shown ? total : 0);
    _progress->setValue(shown ? number - 1 : 0);
    _progressText->setText(shown ? tr("Copying question %1 of %2…").arg(number).arg(total) : QString());
    _progressText->setVisible(shown);
    _progress->setAccessibleName(shown ? _progressText->text() : tr("Working…"));
}

// A control that is not allowed is not handed to the runner, so the end of an action cannot enable
// it by accident.
void EventManagement::_allow(QWidget *control, bool allowed) {
    if (allowed)
        _runner->track(control);
    else
        control->setEnabled(false);
}

void EventManagement::_showContent() {
    const LoadState::Load *load = _loads->current();
    const int sequence = load ? load->sequence : 0;
    const int state = load ? load->state : -1;
    // Rebuilding would lose the scroll position, so nothing happens unless the load's sequence or
    // state differs from what is on screen. Without a load, 0 and -1 take their place.
    if (_content && _shownLoad == sequence && _shownState == state) return;
    _shownLoad = sequence;

    // "Try again" works even while an action runs.
    QWidget *next = _loads->view([this](const Json &view) -> QWidget * {
        const Json &details = member(view, "details");
        auto *scroll = verticalScrollArea();
        auto *column = new QWidget(scroll);
        column->setObjectName(u"eventContent"_s);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 8, 0, 24);
        layout->setSpacing(20);
        layout->addWidget(_summary(details));
        // Matches the keys in `view` because _switchTo starts a new load as soon as it changes the
        // section.
        if (_section == 1) {
            EventResults results{records(member(view, "results")), member(view, "stats")};
            layout->addWidget(new ResultsView(results, _competition, details, column));
        } else {
            const Records items = records(member(view, "items"));
            layout->addWidget(_competition ? _participantsSection(details, items)
                                           : _contestSection(details, items));
        }
        // Takes up the spare height, so that short content stays at the top.
        layout->addStretch(1);
        scroll->setWidget(column);
        return scroll;
    }, kLoadFailed, [this] { _reload(); });
    // Read after building: a record the page cannot show fails the load.
    _shownState = load ? load->state : -1;
    // A view that already has a name keeps it; an unnamed one becomes "eventBody".
    next->setObjectName(next->objectName().isEmpty() ? u"eventBody"_s : next->objectName());
    // Has to come before the old content is hidden: Qt moves the focus away from a widget that is
    // hidden, and its place would be lost.
    _focus.hold(_content);
    if (_content) {
        _contentLayout->removeWidget(_content);
        _content->hide();
        // Not deleted at once, because this call can start from a control inside the old content,
        // such as the retry passed to the load view.
        _content->deleteLater();
    }
    _content = next;
    _contentLayout->addWidget(_content);
    // Shown now rather than when the layout gets to it, since the next call may need to focus
    // something inside.
    _content->show();
    _restoreFocus();
}

void EventManagement::_restoreFocus() {
    const LoadState::Load *load = _loads->current();
    // Called after each rebuild and at the end of each action; the call that finds everything
    // settled does the work. After a change, the action usually ends while its reload is still
    // pending, so the finished load restores the focus.
    if (busy() || !_content || !load || load->state == LoadState::Pending) return;
    _focus.restore(_content);
}

QWidget *EventManagement::_summary(const Json &details) const {
    auto *card = new QFrame;
    card->setObjectName(u"eventSummary"_s);
    theme::makeCard(card);
    // QLabel is a QFrame too, so the object name in the selector keeps the tint on the card and
    // off the labels inside it.
    card->setStyleSheet(u"QFrame#eventSummary { background: %1; }"_s.arg(
        theme::rgba(eventAccent(_competition), 0.07)));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(8);

    auto *heading = selectableText(eventName(details), card, Qt::TextSelectableByMouse);
    heading->setObjectName(u"eventName"_s);
    heading->setFont(theme::headline());
    layout->addWidget(heading);

    auto *status = selectableText(textOr(member(details, "status"), QString()) + u" · "_s +
                                eventDate(member(details, "start_date")) + u" – "_s +
                                eventDate(member(details, "end_date")),
                            card, Qt::TextSelectableByMouse);
    status->setObjectName(u"eventStatusLine"_s);
    theme::setTextRole(status, theme::TextRole::Muted);
    layout->addWidget(status);

    const QString description = textOr(member(details, "description"), QString());
    if (!description.isEmpty()) {
        auto *text = selectableText(description, card, Qt::TextSelectableByMouse);
        text->setObjectName(u"eventDescription"_s);
        layout->addWidget(text);
    }
    // Only a contest has this line. With none of the three values in the record it reads "30
    // minutes · 1 attempt(s) · All institution students".
    if (!_competition) {
        const Json &classModel = member(details, "class_model");
        auto *facts = selectableText(textOr(member(details, "duration_minutes"), u"30"_s) + tr(" minutes · ") +
                                   textOr(member(details, "max_attempts"), u"1"_s) + tr(" attempt(s) · ") +
                                   filledTextOr(member(classModel, "name"), tr("All institution students")),
                               card, Qt::TextSelectableByMouse);
        facts->setObjectName(u"contestFacts"_s);
        facts->setFont(theme::strong());
        layout->addWidget(facts);
    }
    return card;
}
