#pragma once
// The editor of one of the institution's own contests.

#include "data/json_values.h"
#include "ui/common/form_fields.h"

#include <QDateTime>
#include "ui/common/session_dialog.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ErrorNotice;
class EventRepository;
class InstitutionApi;
class LimitedField;
class LimitedTextEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// The text a contest's date-time is sent as: UTC with milliseconds
// ("2025-03-01T07:30:00.000Z").
QString contestTime(const QDateTime &when);

// Creates a contest or changes one: name, description, class, schedule,
// time per attempt, attempts and two switches. Emits saved(record) with the
// contest as the server returned it after a successful save, and
// finished(saved) once it is done: true after a save, false on "Cancel";
// the window it sits in closes on either.
class ContestEditor : public EditorForm {
    Q_OBJECT
public:
    // `classes` are the institution's class records; `contest` is the record
    // to edit, or nothing to create a contest. A record to edit is only ever
    // changed, never created: without a usable `id` its save is refused.
    ContestEditor(EventRepository *events, Records classes, std::optional<Json> contest = {},
                  QWidget *parent = nullptr);
    // Creates a new contest prefilled from `contest`: its name followed by
    // " (copy)", its description, class, duration, attempts and switches,
    // and the schedule a new contest starts with; titled "Duplicate contest".
    static ContestEditor *duplicate(EventRepository *events, Records classes, const Json &contest,
                                    QWidget *parent = nullptr);
    // The contest as saved, once the save succeeded.
    const std::optional<Json> &saved() const { return _saved; }

private:
    enum class Purpose { Create, Edit, Duplicate };
    ContestEditor(EventRepository *events, Records classes, const Json &record, Purpose purpose,
                  QWidget *parent);

    QCoro::Task<> _pick(bool start);
    QCoro::Task<> _save();
    QCoro::Task<> _send(Json body);
    void _redraw() override;

    EventRepository *_events;
    bool _editing;
    std::optional<qint64> _contestId;
    std::optional<qint64> _classId;
    QDateTime _start;
    QDateTime _end;
    std::optional<Json> _saved;

    ErrorNotice *_notice;
    LimitedField *_name;
    LimitedTextEdit *_description;
    QComboBox *_class;
    QLabel *_startText;
    QLabel *_endText;
    QToolButton *_startPick;
    QToolButton *_endPick;
    CheckedField _duration;
    CheckedField _attempts;
    QCheckBox *_showResults;
    QCheckBox *_randomize;
    QPushButton *_cancel;
    QPushButton *_submit;
};

// Loads the institution's classes through `events`, then shows the editor
// that `make` builds with them in an editor dialog over `parent` and waits.
// Returns the contest as saved; nothing after "Cancel", or when `parent` went
// away meanwhile. A failed class load is thrown.
QCoro::Task<std::optional<Json>> openContestEditor(
    InstitutionApi *api, std::shared_ptr<EventRepository> events,
    std::function<ContestEditor *(EventRepository *events, Records classes)> make, QWidget *parent);
