// Row actions of the listings: approving or rejecting a membership request,
// assigning a student to a class, and showing the students of a class; and
// the same decisions for the chosen rows of a page, sent one by one.

#include "data/workspace_requests.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/workspace/workspace.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The list in an answer's `data`; anything but a list counts as empty.
QList<Json> dataList(const Json &answer) {
    QList<Json> list;
    const Json &data = member(answer, "data");
    // An entry that is not an object becomes an empty one instead of being dropped, so [{"id": 1},
    // null] still gives two entries, in the same order.
    if (data.is_array())
        for (const Json &entry : data) list << (entry.is_object() ? entry : Json::object());
    return list;
}

}  // namespace

// Asks first and starts the action only after a yes. The request is a copy held in the coroutine's
// frame, because player refers into it and it must last through the wait for the dialog.
QCoro::Task<> Workspace::_resolve(Json request, bool approve) {
    QPointer<Workspace> self(this);
    const Json &player = member(request, "player");
    const QString who = filledTextOr(member(player, "username"), tr("This student"));
    const QString number = filledTextOr(member(request, "admission_number"), tr("Not supplied"));
    // Temporaries stay out of co_await expressions: each argument is a local.
    const QString title = approve ? tr("Approve membership?") : tr("Reject membership?");
    const QString text = who + u" · Admission number: "_s + number;
    // Approving can be undone by the institution; a rejection cannot.
    const Confirmation kind = approve ? Confirmation::Reversible : Confirmation::Destructive;
    const bool confirmed = co_await _confirm(title, text, kind);
    // The workspace may be destroyed while the dialog is open, so self is tested before any member
    // is used again.
    if (!confirmed || !self) co_return;
    std::function<QCoro::Task<>()> decide = [this, request, approve]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        ApiCall call = workspace::decide(member(request, "id"), approve);
        // An exception from send would leave the coroutine here, so the message and the reload
        // follow only a send that returned.
        co_await send(*_api, std::move(call));
        if (!self) co_return;
        _message(approve ? tr("Membership approved.") : tr("Membership rejected."));
        _reload();
    };
    co_await _action(std::move(decide));
}

// Loads the classes anew on each call and waits for a choice. An empty result means that there was
// no class, that the dialog was dismissed or that the workspace is gone; callers then just stop.
// It does not call _action, since it runs as a step of an action already started.
QCoro::Task<std::optional<Json>> Workspace::_chooseClass(QString title) {
    QPointer<Workspace> self(this);
    ApiCall load = workspace::classes();
    const Json answer = co_await send(*_api, std::move(load));
    // Reads only the local answer, so it can come before the test of self.
    const QList<Json> classes = dataList(answer);
    if (!self) co_return std::nullopt;
    if (classes.isEmpty()) {
        _message(tr("Create a class before assigning students."));
        co_return std::nullopt;
    }

    // One option per class, in the order received; choosing one closes the dialog.
    auto *options = new QWidget;
    auto *column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *dialog = new TitledDialog(title, options, window());
    dialog->setMinimumWidth(360);
    for (int i = 0; i < classes.size(); ++i) {
        const Json &schoolClass = classes[i];
        const QString label = textOr(member(schoolClass, "name"), QString()) + u" · "_s +
                              filledTextOr(member(schoolClass, "level"), tr("No level"));
        // "&" in a class name is shown as itself, not as a shortcut marker.
        auto *option = new QPushButton(QString(label).replace(u'&', u"&&"_s), options);
        option->setProperty("variant", u"option"_s);
        // The name keeps the single "&": a class "A&B" has the button text "A&&B" but the
        // accessible name "A&B".
        option->setAccessibleName(label);
        option->setCursor(Qt::PointingHandCursor);
        // The result is the index plus one, because 0 is what QDialog::reject gives. The third
        // class has i = 2, closes with 3 and is read back below as classes[2].
        connect(option, &QPushButton::clicked, dialog, [dialog, i] { dialog->done(i + 1); });
        column->addWidget(option);
        if (i == 0) option->setFocus();
    }
    auto *cancel = dialogButton(tr("Cancel"), DialogButton::Dismiss, dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->buttons()->addWidget(cancel);
    const int chosen = co_await showDialog(dialog);
    // Cancel arrives as 0 and ends here; the upper bound keeps the index below inside the list.
    if (!self || chosen < 1 || chosen > classes.size()) co_return std::nullopt;
    co_return classes[chosen - 1];
}

// Meant to run inside an action: the row button wraps it in _action, so unlike _resolve it does
// not start one itself.
QCoro::Task<> Workspace::_assign(Json student) {
    QPointer<Workspace> self(this);
    const QString title = u"Assign "_s + textOr(member(student, "username"), QString()) + u" to a class"_s;
    const std::optional<Json> schoolClass = co_await _chooseClass(title);
    if (!self || !schoolClass) co_return;
    ApiCall assign = workspace::assignClass(member(student, "id"), member(*schoolClass, "id"));
    co_await send(*_api, std::move(assign));
    if (!self) co_return;
    _message(u"Student assigned to "_s + textOr(member(*schoolClass, "name"), QString()) + u"."_s);
    _reload();
}

QCoro::Task<> Workspace::_bulk(Bulk kind, QList<Json> records, QPointer<BatchProgress> progress) {
    if (busy() || !progress) co_return;
    QPointer<Workspace> self(this);
    // One change per record, also when the page lists a record twice.
    QList<Json> unique;
    QSet<QByteArray> seen;
    for (const Json &record : std::as_const(records)) {
        const QByteArray id = QByteArray::fromStdString(member(record, "id").dump());
        if (seen.contains(id)) continue;
        seen.insert(id);
        unique << record;
    }
    const int count = int(unique.size());
    if (count == 0) co_return;

    if (kind != Bulk::Assign) {
        const bool approve = kind == Bulk::Approve;
        const QString requests = count == 1 ? tr("1 membership request") : tr("%1 membership requests").arg(count);
        const QString title = (approve ? tr("Approve %1?") : tr("Reject %1?")).arg(requests);
        const QString students = count == 1 ? tr("The selected student") : tr("The %1 selected students").arg(count);
        const QString text = approve ? students + tr(" will join the institution.")
                                     : students + tr(" will not join the institution. This cannot be undone.");
        // Approving can be undone by the institution; a rejection cannot.
        const Confirmation confirmation = approve ? Confirmation::Reversible : Confirmation::Destructive;
        const QString accept = approve ? tr("Approve") : tr("Reject");
        const bool confirmed = co_await confirm(window(), title, text, confirmation, accept);
        if (!confirmed || !self || !progress) co_return;
    }

    std::function<QCoro::Task<>()> decide = [this, kind, unique, progress]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        const int count = int(unique.size());
        Json classId;
        if (kind == Bulk::Assign) {
            // Choosing the class is the confirmation.
            const QString title = count == 1 ? tr("Assign 1 student to a class")
                                             : tr("Assign %1 students to a class").arg(count);
            const std::optional<Json> schoolClass = co_await _chooseClass(title);
            if (!self || !schoolClass || !progress) co_return;
            classId = member(*schoolClass, "id");
        }
        InstitutionApi *api = _api;
        BatchProgress::Change change = [api, kind, unique, classId](int index) -> QCoro::Task<> {
            const Json &record = unique[index];
            ApiCall call = kind == Bulk::Assign ? workspace::assignClass(member(record, "id"), classId)
                                                : workspace::decide(member(record, "id"), kind == Bulk::Approve);
            co_await send(*api, std::move(call));
        };
        const QString progressText = kind == Bulk::Approve  ? tr("Approving %1 of %2…")
                                     : kind == Bulk::Reject ? tr("Rejecting %1 of %2…")
                                                            : tr("Assigning %1 of %2…");
        const QString doneText = kind == Bulk::Approve  ? tr("Approved %1 of %2.")
                                 : kind == Bulk::Reject ? tr("Rejected %1 of %2.")
                                                        : tr("Assigned %1 of %2.");
        const QString pausedText =
            kind == Bulk::Approve  ? tr("Paused: no connection. %1 of %2 approved; the rest are sent when the connection is back.")
            : kind == Bulk::Reject ? tr("Paused: no connection. %1 of %2 rejected; the rest are sent when the connection is back.")
                                   : tr("Paused: no connection. %1 of %2 assigned; the rest are sent when the connection is back.");
        auto running = progress->run(progressText, pausedText, count, std::move(change),
                                     [api] { return api->isAuthenticated(); });
        const BatchProgress::Outcome outcome = co_await std::move(running);
        if (!self) co_return;
        // The focus goes back where the workspace keeps it during an action,
        // to return to the listing once it is loaded again.
        if (progress && progress->isAncestorOf(window()->focusWidget())) _bodyArea->setFocus(Qt::OtherFocusReason);
        // Each change is named for its student, as in the listing.
        QStringList names;
        for (const Json &record : unique) {
            const Json &who = kind == Bulk::Assign ? record : member(record, "player");
            names << filledTextOr(member(who, "username"), tr("Student"));
        }
        const QString summary = BatchProgress::summary(doneText, outcome, names);
        // The outcome stays above the listing until the next action, with
        // the rows not decided still chosen.
        BatchOutcome kept{_section, summary, {}};
        for (int index : outcome.undecided)
            kept.chosen.insert(QByteArray::fromStdString(member(unique[index], "id").dump()));
        _outcome = std::move(kept);
        _message(summary);
        _reload();
    };
    co_await _action(std::move(decide));
}

// Only reads, so it ends without a message or a reload. The row button runs it inside _action, as
// it does _assign.
QCoro::Task<> Workspace::_classStudents(Json schoolClass) {
    QPointer<Workspace> self(this);
    ApiCall load = workspace::classStudents(member(schoolClass, "id"));
    const Json answer = co_await send(*_api, std::move(load));
    const QList<Json> students = dataList(answer);
    if (!self) co_return;

    auto *area = new QScrollArea;
    area->setObjectName(u"classStudents"_s);
    // The fixed size keeps the dialog equally large for an empty class and a long one; a longer
    // list scrolls inside it.
    area->setFixedSize(560, 340);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(area);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(4);
    if (students.isEmpty()) {
        auto *none = new QLabel(tr("No students have been assigned to this class."), list);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        theme::setTextRole(none, theme::TextRole::Muted);
        // Equal stretches above and below hold the note in the middle of the area.
        column->addStretch(1);
        column->addWidget(none);
        column->addStretch(1);
    } else {
        for (const Json &student : students) {
            auto *line = new QWidget(list);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(4, 6, 4, 6);
            row->setSpacing(14);
            row->addWidget(new GlyphLabel(Glyph::Person, theme::primary(), 24, line), 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *name = new QLabel(textOr(member(student, "username"), QString()), line);
            // Without this, QLabel guesses the format and could render a username that looks like
            // markup as rich text. The email gets the same setting.
            name->setTextFormat(Qt::PlainText);
            name->setFont(theme::strong());
            texts->addWidget(name);
            auto *email = new QLabel(textOr(member(student, "email"), QString()), line);
            email->setTextFormat(Qt::PlainText);
            email->setFont(theme::small());
            theme::setTextRole(email, theme::TextRole::Muted);
            email->setTextInteractionFlags(Qt::TextSelectableByMouse);
            texts->addWidget(email);
            row->addLayout(texts, 1);
            column->addWidget(line);
        }
        // Takes up the spare height, so that a few rows stay together at the top.
        column->addStretch(1);
    }
    // Set once the list has its layout, which QScrollArea needs in order to size and show the
    // widget.
    area->setWidget(list);

    auto *dialog = new TitledDialog(textOr(member(schoolClass, "name"), QString()) + u" students"_s, area, window());
    auto *close = dialogButton(tr("Close"), DialogButton::Accept, dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->buttons()->addWidget(close);
    close->setFocus();
    // Nothing after this wait touches the workspace, so self needs no further test.
    co_await showDialog(dialog);
}
