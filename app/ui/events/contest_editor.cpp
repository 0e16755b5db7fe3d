/*
 * Creates, edits or copies a contest: fills a form from a JSON record, checks it and sends a new
 * JSON body through the repository. The public constructor and duplicate() end in one private
 * constructor, where Purpose decides what is taken from the record. Schedule and class are held in
 * _start, _end and _classId, not read back from widgets; _pick and the class box change them, and
 * _redraw shows the times. _save builds the body, and _send keeps the server's answer in _saved.
 * openContestEditor covers the whole course, from loading the classes to returning that answer.
 */
#include "ui/events/contest_editor.h"

#include "data/event_repository.h"
#include "data/iso_date.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/icons.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/events/date_time_picker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {
const QString kSaveFailed = u"Unable to save this contest."_s;
// The description has no limit the form knows of; this only keeps a paste
// from growing without end. A longer description from the server stays whole
// (cutting it would lose its end with the next save); it cannot grow.
constexpr int kDescriptionLimit = 10000;
constexpr int kNameLimit = 255;

// A date-time of the contest record in local time, or nothing.
std::optional<QDateTime> recordTime(const Json &record, const char *key) {
    return parseIsoDateTime(textOr(member(record, key), QString()));
}

// A whole-number field that takes digits from the keyboard of a touch screen.
QLineEdit *numberInput(const QString &text, QWidget *parent) {
    auto *line = new QLineEdit(text, parent);
    // The hint only shapes an on-screen keyboard; letters can still be typed, and _save finds them
    // with integerRange.
    line->setInputMethodHints(Qt::ImhDigitsOnly);
    return line;
}
}  // namespace

QString contestTime(const QDateTime &when) {
    // Converted first, so that year, day and time all come from UTC: 00:30 on 1 January 2025 at
    // UTC+1 gives 2024-12-31T23:30:00.000Z.
    const QDateTime utc = when.toUTC();
    // QDateTime keeps milliseconds only, so there are never microseconds to add.
    return u"%1-%2"_s.arg(utc.date().year(), 4, 10, QChar(u'0')).arg(utc.toString(u"MM-ddTHH:mm:ss.zzz"_s)) +
           u'Z';
}

// The record handed on is a temporary that lives only until the private constructor returns, so
// that constructor copies what it needs and must not keep a reference to it.
ContestEditor::ContestEditor(EventRepository *events, Records classes, std::optional<Json> contest,
                             QWidget *parent)
    : ContestEditor(events, std::move(classes), contest.value_or(Json::object()),
                    contest ? Purpose::Edit : Purpose::Create, parent) {}

ContestEditor *ContestEditor::duplicate(EventRepository *events, Records classes, const Json &contest,
                                        QWidget *parent) {
    return new ContestEditor(events, std::move(classes), contest, Purpose::Duplicate, parent);
}

ContestEditor::ContestEditor(EventRepository *events, Records classes, const Json &record, Purpose purpose,
                             QWidget *parent)
    : EditorForm(parent), _events(events), _editing(purpose == Purpose::Edit) {
    // Only an edit keeps the id. A copy leaves _contestId empty, so saveContest is not given the
    // id of the contest it was copied from.
    if (_editing) _contestId = recordIdentifier(member(record, "id"));
    _classId = toInteger(member(record, "class_id"));
    // A copy is scheduled afresh, as a new contest is.
    const bool scheduled = purpose != Purpose::Duplicate;
    // The start falls back to one hour from now, and the end to one hour after the start. Opened
    // at 14:00 without times, the form proposes 15:00 to 16:00; a record with only a start of
    // 09:00 gets an end of 10:00.
    _start = (scheduled ? recordTime(record, "start_date") : std::nullopt)
                 .value_or(QDateTime::currentDateTime().addSecs(3600));
    _end = (scheduled ? recordTime(record, "end_date") : std::nullopt).value_or(_start.addSecs(3600));
    QString name = textOr(member(record, "name"), QString());
    if (purpose == Purpose::Duplicate) {
        // The suffix stays whole within the field's limit.
        const QString suffix = tr(" (copy)");
        // With the untranslated suffix of 7 characters, a name of 255 is cut to 248 and comes out
        // at 255 again.
        name = name.left(kNameLimit - suffix.size()) + suffix;
    }
    const Json &shown = member(record, "show_results");
    // Results are shown by default: null counts as on, and a value that is neither null nor a
    // boolean as off. The random order is on only for a real true.
    const bool showResults = shown.is_null() || (shown.is_boolean() && shown.get<bool>());
    const Json &random = member(record, "randomize_questions");
    const bool randomize = random.is_boolean() && random.get<bool>();

    setWindowTitle(purpose == Purpose::Edit        ? tr("Edit contest")
                   : purpose == Purpose::Duplicate ? tr("Duplicate contest")
                                                   : tr("Create contest"));
    setObjectName(u"contestEditor"_s);
    QVBoxLayout *outer = dialogFrame(this, windowTitle());

    // The fields scroll when the window is short.
    QVBoxLayout *column = _fieldColumn(outer, 572, u"contestFields"_s);
    QWidget *fields = column->parentWidget();
    _notice = new ErrorNotice({}, fields);
    _notice->hide();
    column->addWidget(_notice);

    _name = new LimitedField(tr("Contest name"), kNameLimit, fields);
    _name->edit()->setText(name);
    _name->edit()->setCursorPosition(0);
    column->addWidget(_name);
    column->addSpacing(4);

    const QString description = textOr(member(record, "description"), QString());
    // The larger of the two becomes the limit: a loaded text of 12000 characters gives 12000, one
    // of 300 gives 10000.
    _description = new LimitedTextEdit(qMax(kDescriptionLimit, int(description.size())), fields);
    _description->setPlainText(description);
    addField(column, tr("Description"), _description);

    _class = new QComboBox(fields);
    _class->addItem(tr("All institution students"));
    for (const Json &entry : classes) {
        const std::optional<qint64> id = toInteger(member(entry, "id"));
        // An entry without a usable id could not be sent as class_id, so it is not offered.
        if (!id) continue;
        _class->addItem(textOr(member(entry, "name"), QString()), QVariant::fromValue(*id));
    }
    // A class that is not listed stays the contest's until the user picks one.
    _class->setPlaceholderText(tr("Class not listed"));
    // Index 0 is the entry for all students, which carries no data. findData returns -1 for a
    // class that is not in the list; that selects nothing and brings up the placeholder, while
    // _classId keeps its value.
    _class->setCurrentIndex(_classId ? _class->findData(QVariant::fromValue(*_classId)) : 0);
    addField(column, tr("Class"), _class);
    // activated fires for a choice made by the user, not for setCurrentIndex, so filling the box
    // leaves _classId alone. The first entry's missing data turns into no class.
    connect(_class, &QComboBox::activated, this, [this](int index) {
        const QVariant id = _class->itemData(index);
        _classId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });

    auto *note = new QLabel(tr("Schedule uses this computer’s local time. Saved to the server in UTC."), fields);
    note->setWordWrap(true);
    note->setFont(theme::small());
    theme::setTextRole(note, theme::TextRole::Muted);
    column->addWidget(note);
    column->addSpacing(8);

    // "Starts" and "Ends": the time as text and a button that picks a new one.
    const auto schedule = [&](const QString &label, const QString &tooltip, const QString &name, QLabel *&text,
                              QToolButton *&pick) {
        auto *caption = new QLabel(label, fields);
        caption->setFont(theme::fieldLabel());
        column->addWidget(caption);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        text = new QLabel(fields);
        text->setObjectName(name);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        pick = new QToolButton(fields);
        pick->setIcon(glyphIcon(Glyph::Calendar, theme::onSurfaceVariant()));
        pick->setIconSize(QSize(22, 22));
        pick->setToolTip(tooltip);
        pick->setAccessibleName(tooltip);
        pick->setCursor(Qt::PointingHandCursor);
        caption->setBuddy(pick);
        row->addWidget(pick);
        column->addLayout(row);
        column->addSpacing(8);
    };
    // These calls set the label and button members through the reference parameters, so they must
    // come before the connections below and before _redraw.
    schedule(tr("Starts"), tr("Choose start date and time"), u"startsValue"_s, _startText, _startPick);
    schedule(tr("Ends"), tr("Choose end date and time"), u"endsValue"_s, _endText, _endPick);
    connect(_startPick, &QToolButton::clicked, this, [this] { _pick(true); });
    connect(_endPick, &QToolButton::clicked, this, [this] { _pick(false); });

    _duration = addField(column, tr("Duration in minutes (1–480)"),
                         numberInput(textOr(member(record, "duration_minutes"), u"30"_s), fields));
    _attempts = addField(column, tr("Maximum attempts (1–10)"),
                         numberInput(textOr(member(record, "max_attempts"), u"1"_s), fields));
    for (const CheckedField &field : {_duration, _attempts})
        // Enter in a one-line field saves, as the default button would.
        connect(static_cast<QLineEdit *>(field.input), &QLineEdit::returnPressed, this, [this] { _save(); });
    connect(_name->edit(), &QLineEdit::returnPressed, this, [this] { _save(); });

    _showResults = new QCheckBox(tr("Show results to students"), fields);
    _showResults->setChecked(showResults);
    _showResults->setAccessibleName(_showResults->text());
    column->addWidget(_showResults);
    _randomize = new QCheckBox(tr("Randomize question order"), fields);
    _randomize->setChecked(randomize);
    _randomize->setAccessibleName(_randomize->text());
    column->addWidget(_randomize);
    column->addStretch(1);

    std::tie(_cancel, _submit) = _formButtons(outer, tr("Save contest"));
    connect(_submit, &QPushButton::clicked, this, [this] { _save(); });
    setMinimumWidth(620);
    setFocusProxy(_name->edit());
    _redraw();
}

void ContestEditor::_redraw() {
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());
    // A screen reader hears the caption with the value, on the value and on
    // the button that changes it.
    const std::tuple<QLabel *, QToolButton *, QString, QDateTime> times[] = {
        {_startText, _startPick, tr("Starts"), _start}, {_endText, _endPick, tr("Ends"), _end}};
    for (const auto &[text, pick, caption, when] : times) {
        // The time goes through the same text that is sent to the server, so eventDate is given it
        // in the form of a contest's own date.
        const QString shown = eventDate(Json(contestTime(when).toStdString()));
        text->setText(shown);
        text->setAccessibleName(caption + u": "_s + shown);
        pick->setAccessibleDescription(text->accessibleName());
    }
    for (QWidget *control : std::initializer_list<QWidget *>{_name, _description, _class, _startPick, _endPick,
                                                            _duration.input, _attempts.input, _showResults,
                                                            _randomize, _cancel, _submit})
        control->setEnabled(!_busy);
    _submit->setText(_busy ? tr("Saving…") : tr("Save contest"));
    _submit->setAccessibleName(_submit->text());
}

QCoro::Task<> ContestEditor::_pick(bool start) {
    if (_busy) co_return;
    QPointer<ContestEditor> self(this);
    // (The arguments are made before the co_await statement: GCC 12
    // miscompiles temporaries of conditional expressions inside it.)
    const QString dayTitle = start ? tr("Start date") : tr("End date");
    const QString timeTitle = start ? tr("Start time") : tr("End time");
    const QDateTime current = start ? _start : _end;
    auto picking = pickDateTime(this, dayTitle, timeTitle, current);
    const std::optional<QDateTime> picked = co_await std::move(picking);
    // After the wait the editor may be gone, the choice cancelled or a save under way; the
    // schedule is then left alone. The order of start and end is checked in _save and not here,
    // which lets the user move both times one after the other.
    if (!self || !picked || _busy) co_return;
    (start ? _start : _end) = *picked;
    _redraw();
    (start ? _startPick : _endPick)->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ContestEditor::_save() {
    if (_busy) co_return;
    if (_editing && !_contestId) {
        // A contest without a usable id cannot be changed, and creating a
        // second one in its place is not what "Edit" means.
        _error = ActionRunner::failureText();
        _redraw();
        co_return;
    }
    const auto nameCheck = requiredText(_name->text());
    _name->setError(nameCheck.value_or(QString()));
    // Both checks run before the test below, so each wrong field gets its message in one go;
    // joining the calls with && would leave the second unmarked. For example, 0 minutes and 11
    // attempts mark both fields.
    const bool durationValid = _duration.show(integerRange(_duration.text(), 480));
    const bool attemptsValid = _attempts.show(integerRange(_attempts.text(), 10));
    if (nameCheck || !durationValid || !attemptsValid) {
        // Focus goes to the topmost field that failed, in the order of the form.
        QWidget *first = nameCheck ? _name->edit() : !durationValid ? _duration.input : _attempts.input;
        first->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    if (_end <= _start) {
        _error = tr("End date must be after the start date.");
        _redraw();
        co_return;
    }

    Json body = Json::object();
    body["name"] = _name->text().trimmed().toStdString();
    body["description"] = _description->toPlainText().trimmed().toStdString();
    body["class_id"] = _classId ? Json(*_classId) : Json(nullptr);
    body["start_date"] = contestTime(_start).toStdString();
    body["end_date"] = contestTime(_end).toStdString();
    // integerRange has already accepted the same trimmed text, so these conversions cannot fail.
    body["duration_minutes"] = _duration.text().trimmed().toLongLong();
    body["max_attempts"] = _attempts.text().trimmed().toLongLong();
    body["show_results"] = _showResults->isChecked();
    body["randomize_questions"] = _randomize->isChecked();
    // New contests and copies are sent as drafts; an edit sends no status.
    if (!_editing) body["status"] = "draft";

    _beginSave();
    co_await _endSave(_send(std::move(body)), kSaveFailed);
}

QCoro::Task<> ContestEditor::_send(Json body) {
    QPointer<ContestEditor> self(this);
    Json saved = co_await _events->saveContest(std::move(body), _contestId);
    // Kept before finished(true), which hands it on.
    if (self) _saved = std::move(saved);
}

QCoro::Task<std::optional<Json>> openContestEditor(
    InstitutionApi *api, std::shared_ptr<EventRepository> events,
    std::function<ContestEditor *(EventRepository *events, Records classes)> make, QWidget *parent) {
    QPointer<QWidget> self(parent);
    Records classes = co_await events->classes();
    if (!self) co_return std::nullopt;
    // The editor gets a plain pointer; the shared_ptr parameter lives in the coroutine and keeps
    // the repository alive while the dialog is open.
    ContestEditor *editor = make(events.get(), std::move(classes));
    // Read before the dialog deletes the editor with itself.
    auto contest = std::make_shared<std::optional<Json>>();
    // Connected before editInDialog runs, so this slot comes ahead of any that are connected to
    // the same signal later. The slot and the coroutine share ownership of the result, so it can
    // still be read once the editor is gone.
    QObject::connect(editor, &EditorForm::finished, parent, [editor, contest] { *contest = editor->saved(); });
    const bool saved = co_await editInDialog(api, editor, parent);
    if (!self || !saved) co_return std::nullopt;
    co_return *contest;
}
