// The listing sections (Students, Membership requests, Classes,
// Contests, Competitions): a create button where the section has one, the
// table of rows with an action in every row or the empty state, and the
// page row when the server pages the list.

#include "data/event_repository.h"
#include "ui/common/action_runner.h"
#include "ui/common/dialogs.h"
#include "ui/common/flow_layout.h"
#include "ui/common/listing_table.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/events/contest_editor.h"
#include "ui/workspace/class_editor.h"
#include "ui/workspace/workspace.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

ListingCell text(QString value) { return {ListingCell::Text, {std::move(value)}}; }

}  // namespace

// ---------------------------------------------------------------- Workspace

ListingCell Workspace::_identity(const QString &first, const QString &second) {
    return {ListingCell::Identity, {first, second}};
}

QList<ListingCell> Workspace::_cells(const Json &row, QHash<QString, QString> &dates) const {
    const auto count = [&row](const char *key) { return textOr(member(row, key), u"0"_s); };
    const auto eventName = [&row] {
        if (!member(row, "name").is_null()) return jsonText(member(row, "name"));
        if (!member(row, "title").is_null()) return jsonText(member(row, "title"));
        return u"Untitled"_s;
    };
    const auto status = [&row] {
        if (!member(row, "computed_status").is_null()) return jsonText(member(row, "computed_status"));
        return textOr(member(row, "status"), u"—"_s);
    };
    // A long listing repeats its dates, and each one read is turned into
    // local time, which is slow: each distinct text is read once.
    const auto date = [&row, &dates](const char *key) {
        const Json &value = member(row, key);
        const QString text = textOr(value, QString());
        auto known = dates.constFind(text);
        if (known == dates.cend()) known = dates.insert(text, _date(value));
        return *known;
    };
    const auto period = [&date] {
        return ListingCell{ListingCell::Lines, {date("start_date"), date("end_date")}};
    };
    // Contests and competitions: two counts between the status and the dates.
    const auto event = [&](const char *first, const char *second) -> QList<ListingCell> {
        return {{ListingCell::Event, {eventName()}}, {ListingCell::Chip, {status()}}, text(count(first)),
                text(count(second)), period(), {ListingCell::Action, {u"Manage & results"_s}}};
    };
    switch (_section) {
    case Section::Students:
        return {_identity(textOr(member(row, "username"), QString()), textOr(member(row, "email"), QString())),
                text(textOr(member(row, "class_name"), u"Unassigned"_s)),
                text(count("total_attempts")),
                text(u"Gold %1 · Silver %2 · Bronze %3"_s.arg(count("gold_medals"), count("silver_medals"),
                                                              count("bronze_medals"))),
                {ListingCell::Action, {u"Assign class"_s}}};
    case Section::MembershipRequests: {
        const Json &player = member(row, "player");
        const Json none = Json::object();
        const Json &who = player.is_object() ? player : none;
        return {_identity(textOr(member(who, "username"), u"Student"_s), textOr(member(who, "email"), QString())),
                text(textOr(member(row, "admission_number"), u"Not supplied"_s)),
                text(date("created_at")),
                {ListingCell::Action, {u"Approve"_s, u"Reject"_s}}};
    }
    case Section::Classes:
        return {text(textOr(member(row, "name"), QString())), text(textOr(member(row, "level"), u"—"_s)),
                {ListingCell::Action, {u"View students"_s}}};
    case Section::Contests:
        return event("questions_count", "submissions_count");
    case Section::Competitions:
        return event("selected_players", "remaining_slots");
    default:
        return {};
    }
}

QWidget *Workspace::_listing(const Json &response) {
    // Column headings of the listing sections, from Students to Competitions.
    static const QList<QStringList> headings{
        {u"Student"_s, u"Class"_s, u"Attempts"_s, u"Medals"_s, u"Action"_s},
        {u"Student"_s, u"Admission number"_s, u"Received"_s, u"Actions"_s},
        {u"Class"_s, u"Level"_s, u"Action"_s},
        {u"Contest"_s, u"Status"_s, u"Questions"_s, u"Submissions"_s, u"Dates"_s, u"Action"_s},
        {u"Competition"_s, u"Status"_s, u"Selected players"_s, u"Remaining places"_s, u"Dates"_s, u"Action"_s},
    };
    const Section section = _section;
    const auto &info = sectionInfo(section);
    // Students and membership requests are chosen by a check box first,
    // to be decided on together.
    const bool choosing = section == Section::Students || section == Section::MembershipRequests;
    const int identity = choosing ? 1 : 0;

    // Rows: `data` when it is a list, else the `players` list inside it.
    const Json &data = member(response, "data");
    const Json &list = data.is_array() ? data : member(data, "players");
    QList<Json> rows;
    if (list.is_array())
        for (const Json &entry : list) rows << (entry.is_object() ? entry : Json::object());
    // Pagination: at the top level, else inside an object `data`.
    const Json *pagination = &member(response, "pagination");
    if (!pagination->is_object() && data.is_object()) pagination = &member(data, "pagination");

    // Made in its place in the window, hidden until shown: its widgets are
    // styled once, where they stay (moving a styled tree into another
    // parent styles every widget in it again).
    auto *body = new QWidget(_bodyArea);
    body->setObjectName(u"listing"_s);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QList<QPointer<QAbstractButton>> buttons;

    // The outcome of the last batch on this listing, until the next action
    // (it was read out when the batch ended).
    if (_outcome && _outcome->section == section) {
        auto *outcome = new QLabel(_outcome->text, body);
        outcome->setObjectName(u"batchOutcome"_s);
        outcome->setTextFormat(Qt::PlainText);
        outcome->setWordWrap(true);
        outcome->setAccessibleName(_outcome->text);
        layout->addWidget(outcome);
    }

    // Create button of Classes and Contests, above the table or the empty state.
    if (section == Section::Classes || section == Section::Contests) {
        auto *create = new QPushButton(glyphIcon(Glyph::Plus, Qt::white),
                                       section == Section::Classes ? tr("Create class") : tr("Create contest"), body);
        create->setAccessibleName(create->text());
        create->setCursor(Qt::PointingHandCursor);
        if (section == Section::Classes)
            connect(create, &QPushButton::clicked, this, [this] { _createClass(); });
        else
            connect(create, &QPushButton::clicked, this, [this] { _createContest(); });
        layout->addWidget(create, 0, Qt::AlignLeft);
        buttons << create;
    }

    if (!rows.isEmpty()) {
        QList<QList<ListingCell>> cells;
        cells.reserve(rows.size());
        QHash<QString, QString> dates;
        for (const Json &row : std::as_const(rows)) {
            cells << _cells(row, dates);
            // The check box is named after the row's student.
            if (choosing)
                cells.last().prepend({ListingCell::Check, {u"Select "_s + cells.last().value(0).lines.value(0)}});
        }
        QStringList heads = headings[int(section) - int(Section::Students)];
        if (choosing) heads.prepend(QString());
        auto *model = new ListingModel(std::move(heads), std::move(cells));
        if (choosing) layout->addWidget(_bulkBar(model, rows, body));
        auto *card = new QFrame(body);
        theme::makeCard(card);
        card->setObjectName(u"listingCard"_s);
        auto *cardLayout = new QVBoxLayout(card);
        // The card's rounded corners stay visible around the table.
        cardLayout->setContentsMargins(1, 6, 1, 6);
        auto *table = new ListingTable(model, info.accent, card);
        table->setAccessibleName(info.label);
        // Each row's buttons, made as the row is reached (see setRowWidgets).
        table->setRowWidgets([this, table, rows, section, identity](int r) {
            auto *box = new QWidget;
            box->setAttribute(Qt::WA_TranslucentBackground);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(kListingCellPadding, 8, kListingCellPadding, 8);
            row->setSpacing(8);
            const Json &record = rows[r];
            const QString who = table->listing()->cell(r, identity).lines.value(0);
            const auto add = [&](const QString &label, std::function<void()> run) {
                auto *button = rowButton(label, box);
                button->setAccessibleDescription(who);
                connect(button, &QPushButton::clicked, this, std::move(run));
                // Row buttons rest while an action runs.
                button->setEnabled(!busy());
                connect(_runner, &ActionRunner::busyChanged, button, [button](bool busy) { button->setEnabled(!busy); });
                row->addWidget(button);
                return button;
            };
            switch (section) {
            case Section::Students:
                add(tr("Assign class"), [this, record] {
                    _action([this, record]() -> QCoro::Task<> { co_await _assign(record); });
                });
                break;
            case Section::MembershipRequests:
                add(tr("Approve"), [this, record] { _resolve(record, true); })
                    ->setIcon(glyphIcon(Glyph::Check, theme::primary()));
                add(tr("Reject"), [this, record] { _resolve(record, false); });
                break;
            case Section::Classes:
                add(tr("View students"), [this, record] {
                    _action([this, record]() -> QCoro::Task<> { co_await _classStudents(record); });
                });
                break;
            default:
                add(tr("Manage & results"), [this, record] { _openEvent(record); });
                break;
            }
            row->addStretch(1);
            return box;
        });
        table->fit();
        cardLayout->addWidget(table);
        card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        layout->addWidget(card);
    } else {
        const QString text = section == Section::MembershipRequests ? tr("No pending membership requests.")
                                                                     : u"No "_s + info.label.toLower() + u" yet."_s;
        auto *empty = emptyState(info.icon, info.accent, text);
        empty->setParent(body);
        layout->addWidget(empty, 1);
    }

    QPointer<Pager> pager;
    if (pagination->is_object()) {
        const Json &total = member(*pagination, "totalPages");
        // A number converted to a whole number (1 when missing).
        const int pages = total.is_number() ? pageCount(total.get<double>()) : 1;
        pager = new Pager(_page, pages, body);
        connect(pager, &Pager::pageChosen, this, [this](int page) {
            if (!busy()) _setPage(page);
        });
        layout->addWidget(pager);
    }
    if (!rows.isEmpty()) layout->addStretch(1);

    // The create and page buttons rest while an action runs (page buttons
    // also keep their own rule at the first and last page).
    const auto follow = [buttons, pager](bool busy) {
        for (const auto &button : buttons)
            if (button) button->setEnabled(!busy);
        if (pager) pager->setBusy(busy);
    };
    connect(_runner, &ActionRunner::busyChanged, body, follow);
    follow(busy());
    return body;
}

QWidget *Workspace::_bulkBar(ListingModel *model, QList<Json> rows, QWidget *parent) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(u"bulkBar"_s);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Wraps in a narrow window, as the other pages' rows do.
    auto *line = new FlowLayout(12);
    column->addLayout(line);

    auto *all = new QCheckBox(tr("Select all on this page"), bar);
    all->setAccessibleName(all->text());
    all->setTristate(true);
    line->addWidget(all);

    // The decisions, each naming how many rows it is for.
    struct Decision {
        Bulk kind;
        QString label;
        QPushButton *button = nullptr;
    };
    QList<Decision> decisions;
    if (_section == Section::MembershipRequests)
        decisions = {{Bulk::Approve, tr("Approve selected")}, {Bulk::Reject, tr("Reject selected")}};
    else
        decisions = {{Bulk::Assign, tr("Assign selected to a class")}};
    auto *progress = new BatchProgress(bar);
    progress->setConnection(_api->connection());

    // The rows a batch left undecided stay chosen while its outcome is
    // shown, found by their record's id; the choice follows the user.
    const auto recordId = [rows](int row) { return QByteArray::fromStdString(member(rows.value(row), "id").dump()); };
    if (_outcome && _outcome->section == _section) {
        for (int row = 0; row < rows.size(); ++row)
            if (_outcome->chosen.contains(recordId(row))) model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
        connect(model, &ListingModel::checkedChanged, bar, [this, model, recordId] {
            if (!_outcome) return;
            _outcome->chosen.clear();
            for (int row : model->checkedRows()) _outcome->chosen.insert(recordId(row));
        });
    }
    for (Decision &decision : decisions) {
        decision.button = new QPushButton(decision.label, bar);
        decision.button->setProperty("variant", u"tonal"_s);
        decision.button->setCursor(Qt::PointingHandCursor);
        if (decision.kind == Bulk::Approve) decision.button->setIcon(glyphIcon(Glyph::Check, theme::primary()));
        line->addWidget(decision.button);
        connect(decision.button, &QPushButton::clicked, this,
                [this, model, rows, progress = QPointer<BatchProgress>(progress), kind = decision.kind] {
                    QList<Json> chosen;
                    for (int row : model->checkedRows()) chosen << rows.value(row);
                    _bulk(kind, std::move(chosen), progress);
                });
    }
    column->addWidget(progress);

    // The selection and the decisions follow the checked rows, and rest
    // while an action runs.
    const auto follow = [this, model, all, decisions] {
        const int count = int(model->checkedRows().size());
        const int rowCount = model->rowCount();
        const bool idle = !busy();
        model->setChecking(idle);
        all->setEnabled(idle);
        all->setCheckState(count == 0 ? Qt::Unchecked : count == rowCount ? Qt::Checked : Qt::PartiallyChecked);
        for (const Decision &decision : decisions) {
            const QString text = count > 0 ? u"%1 (%2)"_s.arg(decision.label).arg(count) : decision.label;
            decision.button->setText(text);
            decision.button->setAccessibleName(text);
            decision.button->setEnabled(idle && count > 0);
        }
    };
    // A click on the box checks every row, or unchecks them when all are.
    connect(all, &QCheckBox::clicked, this, [model] {
        const auto checked = model->checkedRows().size();
        model->setAllChecked(checked < model->rowCount());
    });
    connect(model, &ListingModel::checkedChanged, bar, follow);
    connect(all, &QCheckBox::clicked, bar, follow);
    connect(_runner, &ActionRunner::busyChanged, bar, follow);
    follow();
    return bar;
}

QCoro::Task<> Workspace::_createClass() {
    std::function<QCoro::Task<>()> create = [this]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        const bool created = co_await editInDialog(_api, new ClassEditor(_api), this);
        if (!self || !created || !_api->isAuthenticated()) co_return;
        _message(tr("Class created."));
        _reload();
    };
    co_await _action(std::move(create));
}

QCoro::Task<> Workspace::_createContest() {
    std::function<QCoro::Task<>()> create = [this]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        // (The task is made before the co_await statement: GCC 12 miscompiles
        // temporaries made inside it.)
        auto editing = openContestEditor(
            _api, std::make_shared<EventRepository>(_api),
            [](EventRepository *events, Records classes) { return new ContestEditor(events, std::move(classes)); },
            this);
        const std::optional<Json> contest = co_await std::move(editing);
        if (!self || !contest) co_return;
        // The new contest opens at once on its own page.
        co_await _openEvent(*contest);
    };
    co_await _action(std::move(create));
}
