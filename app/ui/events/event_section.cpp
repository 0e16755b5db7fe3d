// The event section of the event page: a contest's controls and questions,
// or a competition's participants, and the actions that change them.

#include "ui/events/event_management.h"

#include "data/iso_date.h"
#include "data/question_body.h"
#include "ui/common/action_runner.h"
#include "ui/common/flow_layout.h"
#include "ui/common/icons.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/text_card.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/events/contest_editor.h"
#include "ui/events/participant_picker.h"
#include "ui/events/question_editor.h"
#include "ui/events/question_import.h"

#include <QDateTime>
#include <QFrame>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kNeedsQuestions = u"Add at least one question before publishing or activating this contest."_s;
const QString kSelectionClosed = u"Participant selection has closed."_s;
const QString kPlacesFilled = u"All participant places are filled. Remove a student first."_s;

// A record's id as sent to the server; a record without a whole numeric id
// cannot be changed.
qint64 recordId(const Json &record, const char *key = "id") {
    const std::optional<qint64> id = recordIdentifier(member(record, key));
    // Thrown while the arguments of a request are being prepared, so a record without a usable id
    // sends nothing to the server.
    if (!id) throw ApiException(ActionRunner::failureText());
    return *id;
}

// "Stop" under the progress of a copy while questions are copied: it asks the
// copy to send no further question. Removed when the copy is done; the focus
// it had goes back to `holder`, which keeps the page's focus during actions.
class StopOffer {
public:
    StopOffer(QLabel *progress, QWidget *holder) : _holder(holder) {
        // The button goes into the same box layout as the progress text. With any other kind of
        // layout there is no button, and stopped() stays false for the whole copy.
        auto *box = qobject_cast<QBoxLayout *>(progress->parentWidget()->layout());
        if (!box) return;
        _button = new QPushButton(QObject::tr("Stop"), progress->parentWidget());
        _button->setObjectName(u"stopCopying"_s);
        _button->setProperty("variant", u"outlined"_s);
        _button->setAutoDefault(false);
        _button->setCursor(Qt::PointingHandCursor);
        _button->setAccessibleName(_button->text());
        _button->setAccessibleDescription(QObject::tr("Stop copying questions"));
        box->insertWidget(box->indexOf(progress) + 1, _button, 0, Qt::AlignLeft);
        // The click handler works on its own share of the flag and on guarded pointers, not on
        // `this`, so it does not depend on how long the StopOffer lives.
        const std::shared_ptr<bool> stopped = _stopped;
        const QPointer<QPushButton> button = _button;
        const QPointer<QWidget> parking = _holder;
        QObject::connect(_button, &QPushButton::clicked, _button, [stopped, button, parking] {
            // The question under way is still sent; the copy stops after it.
            *stopped = true;
            button->setText(QObject::tr("Stopping…"));
            button->setAccessibleName(button->text());
            // The focus waits where the page keeps it during actions, rather
            // than moving on to whatever control comes next.
            if (button->hasFocus() && parking) parking->setFocus(Qt::OtherFocusReason);
            button->setEnabled(false);
        });
        // The one control that works while the questions are copied. (Shown
        // at once: a layout shows a new child only later, and a hidden
        // widget cannot take the focus.)
        _button->show();
        _button->setFocus(Qt::OtherFocusReason);
    }
    // Runs when _duplicate leaves the block around its loop, also by co_return, and by then the
    // page may be gone. Both pointers are QPointers, which turn null when their widget is deleted,
    // so in that case nothing is touched. The focus is moved before the delete, while the button
    // can still tell that it has it.
    ~StopOffer() {
        if (!_button) return;
        if (_button->hasFocus() && _holder) _holder->setFocus(Qt::OtherFocusReason);
        delete _button;
    }
    StopOffer(const StopOffer &) = delete;
    StopOffer &operator=(const StopOffer &) = delete;

    bool stopped() const { return *_stopped; }

private:
    QPointer<QPushButton> _button;
    QPointer<QWidget> _holder;
    // Shared with the click handler, which sets it; the copy reads it through stopped() before
    // each question.
    std::shared_ptr<bool> _stopped = std::make_shared<bool>(false);
};

QFrame *sectionCard(QWidget *parent) {
    auto *card = new QFrame(parent);
    theme::makeCard(card);
    return card;
}

}  // namespace

// ---------------------------------------------------------------- contests

QWidget *EventManagement::_contestSection(const Json &contest, const Records &questions) {
    const bool editable = contestEditable(contest);
    auto *section = new QWidget;
    section->setObjectName(u"contestSection"_s);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The controls wrap onto more rows in a narrow window.
    auto *controls = new FlowLayout(8);
    auto *edit = sectionButton(Glyph::Pencil, tr("Edit contest"), "tonal", section);
    edit->setObjectName(u"editContest"_s);
    connect(edit, &QPushButton::clicked, this, [this, contest] { _run([this, contest] { return _edit(contest); }); });
    _allow(edit, editable);
    controls->addWidget(edit);

    // Any contest can be copied, a finished or locked one too.
    auto *copy = sectionButton(Glyph::Copy, tr("Duplicate contest"), "tonal", section);
    copy->setObjectName(u"duplicateContest"_s);
    connect(copy, &QPushButton::clicked, this,
            [this, contest, questions] { _run([this, contest, questions] { return _duplicate(contest, questions); }); });
    _allow(copy, true);
    controls->addWidget(copy);

    auto *add = sectionButton(Glyph::Plus, tr("Add question"), "tonal", section);
    add->setObjectName(u"addQuestion"_s);
    connect(add, &QPushButton::clicked, this, [this] { _run([this] { return _question({}); }); });
    _allow(add, editable);
    controls->addWidget(add);

    auto *importButton = sectionButton(Glyph::Upload, tr("Import questions…"), "tonal", section);
    importButton->setObjectName(u"importQuestions"_s);
    connect(importButton, &QPushButton::clicked, this,
            [this, questions] { _run([this, questions] { return _import(questions); }); });
    importButton->setToolTip(questionImportHint());
    importButton->setAccessibleDescription(importButton->toolTip());
    _allow(importButton, editable);
    controls->addWidget(importButton);

    // The format to fill in, also for a contest that can no longer change.
    auto *templateButton = sectionButton(Glyph::Download, tr("Save template…"), "tonal", section);
    templateButton->setObjectName(u"saveQuestionTemplate"_s);
    templateButton->setToolTip(questionImportHint());
    templateButton->setAccessibleDescription(templateButton->toolTip());
    connect(templateButton, &QPushButton::clicked, this,
            [this] { _run([this] { return saveQuestionTemplate(this); }); });
    _allow(templateButton, true);
    controls->addWidget(templateButton);

    const QStringList options = contestStatusOptions(contest);
    auto *status = new QPushButton(tr("Change status ▾"), section);
    status->setObjectName(u"changeStatus"_s);
    status->setProperty("variant", u"tonal"_s);
    status->setAutoDefault(false);
    status->setCursor(Qt::PointingHandCursor);
    status->setToolTip(tr("Change contest status"));
    status->setAccessibleName(status->toolTip());
    auto *menu = new QMenu(status);
    menu->setObjectName(u"statusMenu"_s);
    for (const QString &option : options) {
        QAction *entry = menu->addAction(option);
        connect(entry, &QAction::triggered, this,
                [this, contest, option] { _run([this, contest, option] { return _status(contest, option); }); });
    }
    // The menu opens below the button on a click, Enter or Space.
    connect(status, &QPushButton::clicked, status,
            [status, menu] { menu->popup(status->mapToGlobal(QPoint(0, status->height()))); });
    _allow(status, !options.isEmpty());
    controls->addWidget(status);

    auto *remove = sectionButton(Glyph::Delete, tr("Delete contest"), "danger", section);
    remove->setObjectName(u"deleteContest"_s);
    connect(remove, &QPushButton::clicked, this, [this, contest] { _run([this, contest] { return _delete(contest); }); });
    _allow(remove, editable);
    controls->addWidget(remove);
    layout->addLayout(controls);

    auto *note = wrappedText(
        editable ? tr("Save questions individually. Publishing makes the contest available according to its schedule.")
                 : tr("Editing is locked for live/finished contests or contests with attempts, to protect existing submissions."),
        section, theme::TextRole::Muted);
    note->setObjectName(u"contestNote"_s);
    layout->addWidget(note);

    auto *heading = wrappedText(tr("Questions (") + QString::number(questions.size()) + u")"_s, section);
    heading->setObjectName(u"questionsHeading"_s);
    heading->setFont(theme::title());
    layout->addSpacing(8);
    layout->addWidget(heading);
    if (questions.empty()) {
        auto *empty = wrappedText(tr("Add your first question before publishing."), section, theme::TextRole::Muted);
        empty->setObjectName(u"noQuestions"_s);
        layout->addWidget(empty);
    }
    for (const Json &question : questions) layout->addWidget(_questionCard(question, editable));
    return section;
}

QWidget *EventManagement::_questionCard(const Json &question, bool editable) {
    // The card draws the question, its options and its points itself: it is
    // one of up to hundreds on the page, and a label per line would cost each
    // of them far more memory.
    auto *card = new TextCard;
    card->setObjectName(u"questionCard"_s);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(6);
    const QString text = textOr(member(question, "question_text"), QString());
    TextItem *body = card->addText(layout, 6);
    body->addParagraph(text, theme::strong());

    // The server's correct answer marks an option only when it is exactly
    // that upper-case letter.
    const Json &correct = member(question, "correct_answer");
    // Kept in step with `letters`: index 1 is "option_b" here and "B" there.
    static const char *const keys[] = {"option_a", "option_b", "option_c", "option_d"};
    const QString letters = u"ABCD"_s;
    for (int i = 0; i < 4; ++i) {
        const QString letter(letters[i]);
        // The type is checked first because get<std::string>() throws on anything else, which
        // would fail the whole page. "B" marks the second option, while "b", a number or a missing
        // answer marks none.
        const bool marked = correct.is_string() && QString::fromStdString(correct.get<std::string>()) == letter;
        body->addParagraph(letter + u". "_s + textOr(member(question, keys[i]), QString()) + u" "_s +
                               (marked ? tr("✓ Correct") : QString()),
                           {}, marked ? theme::accent::green.darker(130) : QColor());
    }

    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    layout->addLayout(footer);
    card->addText(footer, 0, 1)->addParagraph(textOr(member(question, "points"), u"1"_s) + tr(" point(s)"), {},
                                              theme::muted);
    auto *edit = sectionButton(Glyph::Pencil, tr("Edit question"), "text", card);
    // The buttons have the same names on each card, so the question's text tells a screen reader
    // user which question they belong to.
    edit->setAccessibleDescription(text);
    connect(edit, &QPushButton::clicked, this,
            [this, question] { _run([this, question] { return _question(question); }); });
    _allow(edit, editable);
    footer->addWidget(edit);
    auto *remove = sectionButton(Glyph::Delete, tr("Delete question"), "text", card);
    remove->setAccessibleDescription(text);
    connect(remove, &QPushButton::clicked, this,
            [this, question] { _run([this, question] { return _deleteQuestion(question); }); });
    _allow(remove, editable);
    footer->addWidget(remove);
    return card;
}

QCoro::Task<> EventManagement::_edit(Json contest) {
    // Turns null when the page is deleted. After each co_await in these actions it has to be
    // checked before a member is used, since the coroutine can go on without the page.
    QPointer<EventManagement> self(this);
    // (The task is made before the co_await statement: GCC 12 miscompiles
    // temporaries made inside it.)
    auto editing = openContestEditor(_api, _repository,
                                     [contest](EventRepository *events, Records classes) {
                                         return new ContestEditor(events, std::move(classes), contest);
                                     },
                                     this);
    // Without a value nothing was saved, and the page stays as it is, without a new load.
    const std::optional<Json> saved = co_await std::move(editing);
    if (self && saved) _reload();
}

// Works in three stages: check all questions, let the user save the new contest in the editor,
// then send the questions to it one by one. Both parameters are copies, so a reload or the end of
// the page cannot change what is being copied.
QCoro::Task<> EventManagement::_duplicate(Json contest, Records questions) {
    // Every question must be one the question editor would save unchanged:
    // otherwise the server refuses it half way through, leaving a partial copy.
    for (std::size_t i = 0; i < questions.size(); ++i) {
        // Done before the editor opens, so a bad question stops everything while the server is
        // still untouched. The message counts from 1: the question at index 2 is called "Question
        // 3".
        if (const std::optional<QString> problem = questionProblem(questions[i]))
            throw ApiException(tr("The contest cannot be duplicated. Question %1: %2").arg(int(i) + 1).arg(*problem));
    }

    QPointer<EventManagement> self(this);
    InstitutionApi *api = _api;
    // This frame's own share keeps the repository alive through each request, even when the page
    // is deleted meanwhile.
    const std::shared_ptr<EventRepository> repository = _repository;
    auto editing = openContestEditor(api, repository,
                                     [contest](EventRepository *events, Records classes) {
                                         return ContestEditor::duplicate(events, std::move(classes), contest);
                                     },
                                     this);
    const std::optional<Json> created = co_await std::move(editing);
    // Closing the editor without saving ends the action quietly, as nothing was created.
    if (!self || !created) co_return;
    const std::optional<qint64> copyId = recordIdentifier(member(*created, "id"));
    // The new contest exists on the server by now, so the message has to say so rather than report
    // a plain failure.
    if (!copyId) throw ApiException(tr("The contest was duplicated, but it could not be opened and no questions were copied."));

    // The questions as the page shows them, each sent once and in order, with
    // the body the question editor would send for it; the first failure or
    // "Stop" ends the copy. The new contest stays either way: it is real.
    const int total = int(questions.size());
    // Counts only the questions whose request succeeded; the messages below rely on that.
    int copied = 0;
    std::optional<QString> failure;
    bool stopped = false;
    {
        // The block limits the life of the "Stop" button: it is gone before the copy's own page
        // opens.
        const StopOffer stop(_progressText, _contentArea);
        for (const Json &question : questions) {
            // When the session ends, the page already shows that, so the copy ends without a
            // message of its own.
            if (!api->isAuthenticated()) co_return;
            // Looked at only between questions. A click while the third of ten is being sent lets
            // it finish and stops with 3 copied. A click during the last question changes nothing:
            // the loop ends with all of them copied and `stopped` still false.
            if (stop.stopped()) {
                stopped = true;
                break;
            }
            // Names the question about to be sent: with 4 copied out of 10 the text is "Copying
            // question 5 of 10…".
            _showCopying(copied + 1, total);
            try {
                auto sending =
                    repository->saveQuestion(*copyId, questionBody(questionValues(question), questionAnswer(question)));
                co_await std::move(sending);
            } catch (const ApiException &error) {
                // Kept instead of thrown on, because the new contest still has to be opened and
                // the message belongs on its page.
                failure = error.message();
            } catch (...) {
                failure = ActionRunner::failureText();
            }
            // Checked before the next round, which calls _showCopying on the page.
            if (!self) co_return;
            if (failure) break;
            ++copied;
        }
    }
    if (!api->isAuthenticated()) co_return;
    // At most one of the two cases holds, as each ends the loop. If the fifth of 10 questions
    // fails, `copied` is 4 and the text says "only 4 of 10 questions were copied." followed by the
    // reason. A full copy, or one of a contest without questions, leaves it empty.
    const QString shortfall =
        failure   ? tr("The contest was duplicated, but only %1 of %2 questions were copied.").arg(copied).arg(total) +
                      u' ' + *failure
        : stopped ? tr("The contest was duplicated, but copying was stopped after %1 of %2 questions.")
                        .arg(copied)
                        .arg(total)
                  : QString();

    // The copy opens on its own page; this one loads again once it closes.
    PageStack *stack = PageStack::of(this);
    if (!stack) {
        // With no stack to open the copy on, the runner reports the shortfall on this page
        // instead.
        if (!shortfall.isEmpty()) throw ApiException(shortfall);
        co_return;
    }
    auto *page = new EventManagement(api, *copyId, false);
    // Set after the constructor has started the first load. A load does not clear the error, only
    // a switch of section or a new action does, so the message is still there when the content
    // appears.
    if (!shortfall.isEmpty()) page->_setError(shortfall);
    // The wait lasts until the copy's page closes, so this page stays busy underneath it for all
    // that time.
    co_await stack->push(page);
    if (self) _reload();
}

QCoro::Task<> EventManagement::_question(std::optional<Json> question) {
    QPointer<EventManagement> self(this);
    auto *editor = new QuestionEditor(_repository.get(), _eventId, std::move(question));
    const bool saved = co_await editInDialog(_api, editor, this);
    // The dialog's result decides: a cancelled editor causes no new load.
    if (self && saved) _reload();
}

QCoro::Task<> EventManagement::_import(Records questions) {
    QPointer<EventManagement> self(this);
    const bool sent = co_await importQuestions(_api, _repository, _eventId, std::move(questions), this);
    if (self && sent) _reload();
}

QCoro::Task<> EventManagement::_deleteQuestion(Json question) {
    QPointer<EventManagement> self(this);
    const bool confirmed = co_await _confirm(tr("Delete question?"), tr("Permanently remove this question?"),
                                             Confirmation::Destructive);
    // The page is checked before the answer is used, as the dialog may have ended because the page
    // went away.
    if (!self || !confirmed) co_return;
    const std::shared_ptr<EventRepository> repository = _repository;
    // If the request fails, the exception leaves this action before the reload, so the runner
    // reports it and the card stays.
    co_await repository->deleteQuestion(_eventId, recordId(question));
    if (self) _reload();
}

QCoro::Task<> EventManagement::_status(Json contest, QString value) {
    const QString current = textOr(member(contest, "status"), QString());
    // Choosing the status the contest already has asks nothing and sends nothing.
    if (value == current) co_return;
    // Checked before the user is asked. Only these two values need a question; other statuses can
    // be set on an empty contest. The questions are counted in the contest record loaded with the
    // page.
    if ((value == u"published"_s || value == u"active"_s) && records(member(contest, "questions")).empty())
        throw ApiException(kNeedsQuestions);
    QPointer<EventManagement> self(this);
    // The pieces join into one sentence, for example "Change Quiz from published to active? This
    // affects student access."
    const QString message = tr("Change ") + eventName(contest) + tr(" from ") + current + tr(" to ") + value +
                            tr("? This affects student access.");
    const bool confirmed = co_await _confirm(tr("Change contest status?"), message);
    if (!self || !confirmed) co_return;
    const std::shared_ptr<EventRepository> repository = _repository;
    co_await repository->status(_eventId, value);
    if (self) _reload();
}

QCoro::Task<> EventManagement::_delete(Json contest) {
    QPointer<EventManagement> self(this);
    const QString message =
        tr("Permanently delete ") + eventName(contest) + tr(" and its questions? This cannot be undone.");
    const bool confirmed = co_await _confirm(tr("Delete contest?"), message, Confirmation::Destructive);
    if (!self || !confirmed) co_return;
    const std::shared_ptr<EventRepository> repository = _repository;
    co_await repository->deleteContest(_eventId);
    // From here on there is no reload, unlike after the other changes: the event no longer exists
    // on the server.
    if (!self) co_return;
    // Must be set before the page is closed. This action is still running, so busy() is true and
    // closeEvent would otherwise refuse.
    _closing = true;
    // Sent before closing, while the page is still there for whoever listens.
    emit deleted();
    PageStack::close(this);
}

// ---------------------------------------------------------------- competitions

QWidget *EventManagement::_participantsSection(const Json &competition, const Records &players) {
    const bool open = selectionOpen(competition);
    // A missing or unreadable number counts as no places left, which disables the selection
    // button.
    const qint64 remaining = toInteger(member(competition, "remaining_slots")).value_or(0);
    const std::optional<QDateTime> start = parseIsoDateTime(textOr(member(competition, "start_date"), QString()));
    // Removing depends only on the start time, while adding also needs an open selection and free
    // places. Without a readable start date this is false, so nobody can be removed. It is worked
    // out when the section is built and does not change as time passes until the page is drawn
    // again.
    const bool notStarted = start && *start > QDateTime::currentDateTimeUtc();

    auto *section = new QWidget;
    section->setObjectName(u"participantsSection"_s);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    // For example "3 selected · 5 places remaining".
    auto *heading = wrappedText(QString::number(players.size()) + tr(" selected · ") +
                                   textOr(member(competition, "remaining_slots"), u"0"_s) + tr(" places remaining"),
                               section);
    heading->setObjectName(u"participantsHeading"_s);
    heading->setFont(theme::title());
    top->addWidget(heading, 1);
    auto *select = sectionButton(Glyph::PersonAdd, tr("Select participants"), "tonal", section);
    select->setObjectName(u"selectParticipants"_s);
    connect(select, &QPushButton::clicked, this, [this] { _run([this] { return _select(); }); });
    // Based on the data on screen; _select checks both conditions again with data from the server.
    _allow(select, open && remaining > 0);
    top->addWidget(select, 0, Qt::AlignTop);
    layout->addLayout(top);

    if (!open) {
        auto *closed = wrappedText(
            tr("Selection is closed. Participants can be selected only before the competition starts, while published or active."),
            section, theme::TextRole::Muted);
        closed->setObjectName(u"selectionClosed"_s);
        layout->addWidget(closed);
    }
    if (players.empty()) {
        auto *empty = wrappedText(tr("No participants selected yet."), section, theme::TextRole::Muted);
        empty->setObjectName(u"noParticipants"_s);
        layout->addWidget(empty);
    }
    for (const Json &row : players) layout->addWidget(_participantCard(row, notStarted));
    return section;
}

QWidget *EventManagement::_participantCard(const Json &row, bool removable) {
    auto *card = sectionCard(nullptr);
    card->setObjectName(u"participantCard"_s);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(new GlyphLabel(Glyph::Person, theme::primary(), 24, card), 0, Qt::AlignVCenter);
    // The student's own data is nested in the row. The remove button passes on the whole row,
    // because the id to send is in the row itself.
    const Json &player = member(row, "player");
    const QString name = textOr(member(player, "username"), tr("Student"));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *title = wrappedText(name, card);
    title->setFont(theme::strong());
    lines->addWidget(title);
    lines->addWidget(wrappedText(textOr(member(player, "email"), QString()), card, theme::TextRole::Muted));
    layout->addLayout(lines, 1);
    auto *remove = iconButton(Glyph::PersonRemove, tr("Remove participant"), card);
    // Tells the otherwise identical remove buttons apart for a screen reader, by the student's
    // name.
    remove->setAccessibleDescription(name);
    connect(remove, &QToolButton::clicked, this, [this, row] { _run([this, row] { return _remove(row); }); });
    _allow(remove, removable);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return card;
}

QCoro::Task<> EventManagement::_select() {
    QPointer<EventManagement> self(this);
    // Copied before the first wait, so both requests below can run without the page. The share
    // also keeps the repository alive for the picker, which gets only a bare pointer to it.
    const std::shared_ptr<EventRepository> repository = _repository;
    const qint64 id = _eventId;
    // Fresh from the server: the card on screen may be out of date.
    const Json fresh = co_await repository->details(true, id);
    // Checked before the places, so a closed selection is reported as such even when no places are
    // left.
    if (!selectionOpen(fresh)) throw ApiException(kSelectionClosed);
    const qint64 remaining = toInteger(member(fresh, "remaining_slots")).value_or(0);
    if (remaining < 1) throw ApiException(kPlacesFilled);
    Records students = co_await repository->available(id);
    // One check is enough after both requests, as nothing between them uses the page.
    if (!self) co_return;
    // The count has 64 bits and `places` is an int. The limit keeps a huge value from wrapping
    // round to a negative one: 3000000000 becomes 2147483647 where int has 32 bits.
    const int places = int(qMin<qint64>(remaining, std::numeric_limits<int>::max()));
    auto *picker = new ParticipantPicker(repository.get(), id, places, std::move(students));
    const bool saved = co_await editInDialog(_api, picker, this);
    if (self && saved) _reload();
}

QCoro::Task<> EventManagement::_remove(Json row) {
    QPointer<EventManagement> self(this);
    const QString name = textOr(member(member(row, "player"), "username"), tr("this student"));
    const bool confirmed =
        co_await _confirm(tr("Remove participant?"), tr("Remove ") + name + tr(" from this competition?"),
                          Confirmation::Destructive);
    if (!self || !confirmed) co_return;
    const std::shared_ptr<EventRepository> repository = _repository;
    // The key is given here because the request needs the row's "player_id", not the "id" that
    // recordId reads by default.
    co_await repository->remove(_eventId, recordId(row, "player_id"));
    if (self) _reload();
}
