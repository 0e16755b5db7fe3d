// Row actions of the listings: approving or rejecting a membership request,
// assigning a student to a class, and showing the students of a class.

#include "data/event_repository.h"
#include "data/workspace_requests.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui/workspace.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The list in an answer's `data`; anything but a list counts as empty.
QList<Json> dataList(const Json &answer) {
    QList<Json> list;
    const Json &data = member(answer, "data");
    // Entries that are not objects become empty objects instead of being dropped, so positions
    // match the answer: a list of one object and the number 5 gives two entries, the second empty.
    if (data.is_array())
        for (const Json &entry : data) list << (entry.is_object() ? entry : Json::object());
    return list;
}

// Text of a value, or `fallback` when it is missing or empty.
QString textOr(const Json &value, const QString &fallback) {
    if (value.is_null()) return fallback;
    const QString text = jsonText(value);
    // An empty text takes the fallback too, so a blank admission number reads the same as a
    // missing one.
    return text.isEmpty() ? fallback : text;
}

// Text of a value; a missing value shows as nothing rather than "null".
QString shown(const Json &value) { return value.is_null() ? QString() : jsonText(value); }

// A dialog with a heading, `content` and a row of buttons added by the caller.
QDialog *titledDialog(QWidget *parent, const QString &title, QWidget *content, QHBoxLayout **buttons) {
    // The dialog belongs to `parent`, and `content` is moved into the dialog, so callers hand both
    // over and delete neither.
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, dialog);
    heading->setFont(theme::font(22));
    heading->setWordWrap(true);
    // Titles can contain user and class names from the server, which must appear literally and not
    // be read as markup.
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    content->setParent(dialog);
    layout->addWidget(content, 1);
    *buttons = new QHBoxLayout;
    (*buttons)->addStretch(1);
    layout->addLayout(*buttons);
    return dialog;
}

}  // namespace

QCoro::Task<> Workspace::_resolve(Json request, bool approve) {
    QPointer<Workspace> self(this);
    // The request is a by-value parameter and lives in the coroutine frame, so this reference
    // stays valid across the question below.
    const Json &player = member(request, "player");
    const QString who = textOr(member(player, "username"), tr("This student"));
    const QString number = textOr(member(request, "admission_number"), tr("Not supplied"));
    // Temporaries stay out of co_await expressions: each argument is a local.
    const QString title = approve ? tr("Approve membership?") : tr("Reject membership?");
    const QString text = who + u" · Admission number: "_s + number;
    // The question is asked before the action starts, so the workspace is not busy while the
    // dialog is open and a cancelled decision never becomes an action.
    const bool confirmed = co_await _confirm(title, text);
    if (!confirmed || !self) co_return;
    // The operation carries its own copy of the request and makes its own guard, because the guard
    // above belongs to the outer coroutine.
    std::function<QCoro::Task<>()> decide = [this, request, approve]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        ApiCall call = workspace::decide(member(request, "id"), approve);
        // If sending throws, the lines below are skipped: no success notice appears and the row is
        // not reloaded.
        co_await send(*_api, std::move(call));
        if (!self) co_return;
        _message(approve ? tr("Membership approved.") : tr("Membership rejected."));
        // Loads the list again so that it shows the server's state after the decision.
        _reload();
    };
    co_await _action(std::move(decide));
}

QCoro::Task<> Workspace::_assign(Json student) {
    QPointer<Workspace> self(this);
    ApiCall load = workspace::classes();
    // The listing calls this method from inside an action, so loading, choosing and sending all
    // count as one busy period. The requests are therefore sent directly: a nested _action would
    // be ignored while the outer one runs.
    const Json answer = co_await send(*_api, std::move(load));
    const QList<Json> classes = dataList(answer);
    // The request may outlast the workspace, so the guard is tested before the first use of a
    // member.
    if (!self) co_return;
    if (classes.isEmpty()) {
        _message(tr("Create a class before assigning students."));
        co_return;
    }

    // One option per class, in the order received; choosing one closes the dialog.
    auto *options = new QWidget;
    auto *column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QHBoxLayout *buttons = nullptr;
    const QString title = u"Assign "_s + shown(member(student, "username")) + u" to a class"_s;
    auto *dialog = titledDialog(window(), title, options, &buttons);
    dialog->setMinimumWidth(360);
    for (int i = 0; i < classes.size(); ++i) {
        const Json &schoolClass = classes[i];
        const QString label = shown(member(schoolClass, "name")) + u" · "_s +
                              textOr(member(schoolClass, "level"), tr("No level"));
        auto *option = new QPushButton(label, options);
        option->setProperty("variant", u"text"_s);
        option->setAccessibleName(label);
        option->setStyleSheet(u"text-align: left;"_s);
        option->setCursor(Qt::PointingHandCursor);
        // Results are numbered from 1 because QDialog uses 0 for a rejected dialog. The third
        // class has i = 2, closes with 3 and is found again as classes[2].
        connect(option, &QPushButton::clicked, dialog, [dialog, i] { dialog->done(i + 1); });
        column->addWidget(option);
        // The first class has the focus when the dialog opens, so the list can be used from the
        // keyboard at once.
        if (i == 0) option->setFocus();
    }
    auto *cancel = new QPushButton(tr("Cancel"), dialog);
    cancel->setProperty("variant", u"text"_s);
    cancel->setAccessibleName(cancel->text());
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    const int chosen = co_await showDialog(dialog);
    // Cancel and Escape give 0 and stop here. The upper limit guards the index below.
    if (!self || chosen < 1 || chosen > classes.size()) co_return;

    // Refers into the local list in the coroutine frame, so the class name can still be read after
    // the request.
    const Json &schoolClass = classes[chosen - 1];
    ApiCall assign = workspace::assignClass(member(student, "id"), member(schoolClass, "id"));
    co_await send(*_api, std::move(assign));
    if (!self) co_return;
    _message(u"Student assigned to "_s + shown(member(schoolClass, "name")) + u"."_s);
    _reload();
}

QCoro::Task<> Workspace::_classStudents(Json schoolClass) {
    QPointer<Workspace> self(this);
    ApiCall load = workspace::classStudents(member(schoolClass, "id"));
    // The students are loaded before any widget is made, so a failed request leaves no half-built
    // dialog behind.
    const Json answer = co_await send(*_api, std::move(load));
    const QList<Json> students = dataList(answer);
    if (!self) co_return;

    auto *area = new QScrollArea;
    area->setObjectName(u"classStudents"_s);
    // The size is fixed whatever the number of students, so a long class scrolls inside the dialog
    // instead of stretching it.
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
        none->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
        // Equal stretches above and below centre the message in the fixed area.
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
            auto *name = new QLabel(shown(member(student, "username")), line);
            name->setTextFormat(Qt::PlainText);
            name->setFont(theme::font(14, QFont::DemiBold));
            texts->addWidget(name);
            auto *email = new QLabel(shown(member(student, "email")), line);
            email->setTextFormat(Qt::PlainText);
            email->setFont(theme::font(12));
            email->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
            // The address can be selected with the mouse, so it can be copied.
            email->setTextInteractionFlags(Qt::TextSelectableByMouse);
            texts->addWidget(email);
            row->addLayout(texts, 1);
            column->addWidget(line);
        }
        // Takes up the free height, so a short list stays at the top and its lines are not spread
        // apart.
        column->addStretch(1);
    }
    // Set after the layout is in place: a scroll area may not show a widget whose layout is added
    // later. The area owns the list from here on.
    area->setWidget(list);

    QHBoxLayout *buttons = nullptr;
    auto *dialog = titledDialog(window(), shown(member(schoolClass, "name")) + u" students"_s, area, &buttons);
    auto *close = new QPushButton(tr("Close"), dialog);
    close->setAccessibleName(close->text());
    close->setDefault(true);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    // Focus on the default button lets Enter or Space close the dialog.
    close->setFocus();
    // Nothing after this wait touches the workspace, so no further test of the guard is needed.
    co_await showDialog(dialog);
}
