// The listings of sections 1 to 5 (Students, Membership requests, Classes,
// Contests, Competitions): a create button where the section has one, the
// table of rows with an action in every row or the empty state, and the
// page row when the server pages the list.

#include "ui/workspace_listing.h"

#include "data/event_repository.h"
#include "main.h"
#include "ui/event_editors.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui/workspace.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The paddings are shared by painting, size hints, the heading style and the button boxes. Text,
// headings and buttons line up because they all use the same values, so a change belongs here and
// not in one of those places.
constexpr int kCellPadH = 16;
constexpr int kCellPadV = 12;
constexpr int kLineGap = 2;

// Text of a value, or `fallback` when it is missing or null.
QString textOr(const Json &value, const QString &fallback) {
    // An empty string counts as a value here and is shown as it is; null takes the fallback.
    return value.is_null() ? fallback : jsonText(value);
}

// Text of a value; a missing value shows as nothing rather than "null".
QString shown(const Json &value) { return textOr(value, QString()); }

ListingCell text(QString value) { return {ListingCell::Text, {std::move(value)}}; }

QFont secondLineFont() { return theme::font(12); }

QFont firstLineFont(const QFont &base) {
    // Starts from the view's font and changes the weight alone, so family and size follow the
    // table.
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

// Chip colours by what a status means; anything unknown gets neutral grey.
QColor chipColour(const QString &status) {
    // Matching ignores case, so "Live" and "live" share a colour. The chip itself still shows the
    // status as it was received.
    const QString s = status.toLower();
    static const QStringList live{u"active"_s, u"live"_s, u"ongoing"_s, u"open"_s, u"running"_s,
                                  u"in_progress"_s, u"in progress"_s};
    static const QStringList coming{u"upcoming"_s, u"scheduled"_s, u"published"_s, u"pending"_s};
    static const QStringList draft{u"draft"_s};
    static const QStringList stopped{u"cancelled"_s, u"canceled"_s, u"suspended"_s};
    if (live.contains(s)) return QColor(0x16, 0xA3, 0x4A);
    if (coming.contains(s)) return QColor(0x25, 0x63, 0xEB);
    if (draft.contains(s)) return QColor(0xCA, 0x8A, 0x04);
    if (stopped.contains(s)) return QColor(0xDC, 0x26, 0x26);
    return QColor(0x64, 0x74, 0x8B);
}

// Follows the workspace's busy flag: the workspace disables this hidden
// widget while an action runs, and the listing passes that on to its row and
// page buttons (which also have rules of their own).
class BusyRelay : public QWidget {
public:
    // Hidden from the start, yet it still receives enabled changes, which Qt sends to hidden
    // widgets as well. As a child of the listing body it disappears together with the buttons it
    // serves.
    explicit BusyRelay(QWidget *parent) : QWidget(parent) { hide(); }
    std::function<void(bool)> changed;

protected:
    void changeEvent(QEvent *event) override {
        // The callback gets the busy state, which is the opposite of enabled. The check for an
        // empty callback covers changes that arrive before the listing has set one.
        if (event->type() == QEvent::EnabledChange && changed) changed(!isEnabled());
        QWidget::changeEvent(event);
    }
};

QPushButton *rowButton(const QString &label, QWidget *parent) {
    // "&" would otherwise mark a shortcut letter ("Manage & results").
    auto *button = new QPushButton(QString(label).replace(u'&', u"&&"_s), parent);
    button->setProperty("variant", u"tonal"_s);
    // The accessible name keeps the single "&", so the doubled one is limited to the visible text.
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- ListingModel

ListingModel::ListingModel(QStringList headings, QList<QList<ListingCell>> rows, QObject *parent)
    : QAbstractTableModel(parent), _headings(std::move(headings)), _rows(std::move(rows)) {}

// A valid parent means a question about the children of a cell. A flat table has none, and Qt
// expects 0 for it.
int ListingModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ListingModel::columnCount(const QModelIndex &parent) const {
    // The number of columns comes from the headings, while the cells are looked up by column in
    // each row. Each row must therefore hold as many cells as there are headings.
    return parent.isValid() ? 0 : int(_headings.size());
}

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const ListingCell &c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // An action cell shows no text of its own, because real buttons are placed over it.
        return c.kind == ListingCell::Action ? QString() : c.text();
    case Qt::ToolTipRole:
        // Event names wrap in a column of limited width, so their full text is offered as a
        // tooltip as well.
        return c.kind == ListingCell::Event ? c.text() : QVariant();
    case KindRole: return int(c.kind);
    // The separate lines are given to the delegate, which draws and measures them one by one
    // instead of using the display text.
    case LinesRole: return c.lines;
    default: return {};
    }
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // A section outside the headings gives an empty string. Vertical headings have no data because
    // the table hides them.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return _headings.value(section);
    return {};
}

// ---------------------------------------------------------------- ListingDelegate

void ListingDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    // Kind and lines come through the model's roles, so the delegate does not depend on how the
    // rows are stored. What is drawn here must keep to the fonts and gaps measured in sizeHint, or
    // text would be cut off.
    const auto kind = ListingCell::Kind(index.data(ListingModel::KindRole).toInt());
    const QStringList lines = index.data(ListingModel::LinesRole).toStringList();
    // Pen, brush, font and hints are changed below and put back by the restore at the end, since
    // the view uses the same painter for the next cell.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // A thin line between rows.
    painter->setPen(QPen(theme::cardBorder, 1));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(theme::primary(), 2));
        // The pen is 2 wide and centred on the outline, so the rectangle is drawn inset to keep
        // the whole stroke inside the cell.
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    // The box gives the left edge and the width of the text. Vertical placement is worked out from
    // the full cell, so content stays centred in rows made taller by another cell.
    const QRect box = r.adjusted(kCellPadH, kCellPadV, -kCellPadH, -kCellPadV);
    const QColor ink = theme::onSurface();
    switch (kind) {
    case ListingCell::Action:
        // The buttons are a widget laid over the cell; what is left to draw is the row line and
        // the focus frame above.
        break;
    case ListingCell::Identity: {
        const QFont first = firstLineFont(option.font);
        const QFont second = secondLineFont();
        const int h = QFontMetrics(first).height() + kLineGap + QFontMetrics(second).height();
        int y = r.top() + (r.height() - h) / 2;
        painter->setFont(first);
        painter->setPen(ink);
        painter->drawText(QRect(box.left(), y, box.width(), QFontMetrics(first).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, lines.value(0));
        y += QFontMetrics(first).height() + kLineGap;
        painter->setFont(second);
        painter->setPen(theme::muted);
        painter->drawText(QRect(box.left(), y, box.width(), QFontMetrics(second).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, lines.value(1));
        break;
    }
    case ListingCell::Chip: {
        QFont f = theme::font(12, QFont::DemiBold);
        const QFontMetrics fm(f);
        const QString label = lines.value(0);
        // The label gets 10 pixels on each side and 4 above and below. The sizeHint adds the same
        // 20 and 8, so the two must change together.
        const int w = fm.horizontalAdvance(label) + 20;
        const int h = fm.height() + 8;
        // Divided by 2.0 so that an odd remainder keeps its half pixel; the rectangle is a
        // floating-point one.
        const QRectF chip(box.left(), r.top() + (r.height() - h) / 2.0, w, h);
        const QColor colour = chipColour(label);
        QColor fill = colour;
        // The same colour serves twice: at 12 percent opacity as the background, and darkened
        // below for the label so that it stands out.
        fill.setAlphaF(0.12f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        // A radius of half the height makes the ends of the chip full half circles.
        painter->drawRoundedRect(chip, h / 2.0, h / 2.0);
        painter->setFont(f);
        painter->setPen(colour.darker(135));
        painter->drawText(chip, Qt::AlignCenter, label);
        break;
    }
    case ListingCell::Event: {
        QFont f = option.font;
        f.setWeight(QFont::Medium);
        painter->setFont(f);
        painter->setPen(ink);
        // Measured with the wrapping and the width used in sizeHint, so the height found here
        // agrees with the one the row was sized for. The large height merely leaves room for as
        // many lines as needed.
        const QRect bounds = QFontMetrics(f).boundingRect(QRect(0, 0, kEventWidth, 100000),
                                                          Qt::TextWordWrap | Qt::TextWrapAnywhere, lines.value(0));
        const QRect target(box.left(), r.top() + (r.height() - bounds.height()) / 2, box.width(), bounds.height());
        painter->drawText(target, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                          lines.value(0));
        break;
    }
    case ListingCell::Text:
    case ListingCell::Lines: {
        painter->setFont(option.font);
        painter->setPen(ink);
        const QFontMetrics fm(option.font);
        // Gaps lie between lines, so there is one fewer than lines: two lines of 17 need 36. The
        // qMax keeps an empty list at 0 instead of a negative gap.
        const int h = fm.height() * int(lines.size()) + kLineGap * int(qMax<qsizetype>(0, lines.size() - 1));
        int y = r.top() + (r.height() - h) / 2;
        for (const QString &line : lines) {
            painter->drawText(QRect(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              line);
            // Moves on by the step counted in the height above, so the last line ends where the
            // centred block ends.
            y += fm.height() + kLineGap;
        }
        break;
    }
    }
    painter->restore();
}

QSize ListingDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto kind = ListingCell::Kind(index.data(ListingModel::KindRole).toInt());
    const QStringList lines = index.data(ListingModel::LinesRole).toStringList();
    QSize content;
    switch (kind) {
    case ListingCell::Action:
        // Nothing is claimed for the text. The table view also takes the size hint of a widget
        // placed in the cell, so the buttons decide how wide the column and how high the row
        // become.
        content = {0, 0};
        break;
    case ListingCell::Identity: {
        const QFontMetrics first(firstLineFont(option.font));
        const QFontMetrics second(secondLineFont());
        // The two lines have different fonts, so each is measured with its own and the wider one
        // sets the width.
        content = {qMax(first.horizontalAdvance(lines.value(0)), second.horizontalAdvance(lines.value(1))),
                   first.height() + kLineGap + second.height()};
        break;
    }
    case ListingCell::Chip: {
        const QFontMetrics fm(theme::font(12, QFont::DemiBold));
        content = {fm.horizontalAdvance(lines.value(0)) + 20, fm.height() + 8};
        break;
    }
    case ListingCell::Event: {
        QFont f = option.font;
        f.setWeight(QFont::Medium);
        const QRect bounds = QFontMetrics(f).boundingRect(QRect(0, 0, kEventWidth, 100000),
                                                          Qt::TextWordWrap | Qt::TextWrapAnywhere, lines.value(0));
        // Limited to kEventWidth so that a long word or an odd wrap cannot widen the column; a
        // short name takes no more than it needs.
        content = {qMin(bounds.width(), kEventWidth), bounds.height()};
        break;
    }
    case ListingCell::Text:
    case ListingCell::Lines: {
        const QFontMetrics fm(option.font);
        int w = 0;
        // The widest line sets the width, which for dates means the longer of the start and end
        // texts.
        for (const QString &line : lines) w = qMax(w, fm.horizontalAdvance(line));
        content = {w, fm.height() * int(lines.size()) + kLineGap * int(qMax<qsizetype>(0, lines.size() - 1))};
        break;
    }
    }
    // Adds the padding that paint takes off again, with one spare pixel in width. Content of 100
    // by 34 becomes a cell of 133 by 58.
    return content + QSize(2 * kCellPadH + 1, 2 * kCellPadV);
}

// ---------------------------------------------------------------- ListingTable

ListingTable::ListingTable(ListingModel *model, const QColor &accent, QWidget *parent)
    : QTableView(parent), _model(model) {
    setObjectName(u"listingTable"_s);
    // The table takes ownership of the model, so the caller can create it inline and need not
    // delete it.
    model->setParent(this);
    setModel(model);
    setItemDelegate(new ListingDelegate(this));
    setShowGrid(false);
    setWordWrap(true);
    // Cells cannot be selected, but one can still be current, and the delegate marks it with the
    // focus frame.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid instead of stepping from cell to cell, so it remains available for
    // moving between controls.
    setTabKeyNavigation(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
    verticalHeader()->hide();
    // Fixed sections cannot be dragged by the user. Their sizes come from fit(), apart from the
    // last column, which stretches over the remaining width.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(48);
    // The bold font is also set on the header itself, and not just in the style sheet, because
    // fit() measures the headings with the header's font.
    QFont heading = font();
    heading.setWeight(QFont::Bold);
    horizontalHeader()->setFont(heading);
    // The first arg call fills %1 to %3 together and the second fills the remaining %4 with the
    // cell padding, so headings start at the same left edge as the text below them.
    setStyleSheet(uR"(
        QTableView { background: white; border: none; }
        QHeaderView { background: white; }
        QHeaderView::section { background: %1; color: %2; font-weight: bold; border: none;
                               border-bottom: 1px solid %3; padding: 12px %4px; }
    )"_s.arg(theme::rgba(accent, 0.06), theme::onSurface().name(), theme::cardBorder.name())
                      .arg(kCellPadH));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ListingTable::fit() {
    // Call fit() after the button widgets are in place, since their sizes are measured here too.
    // The contents set the first width, and the loop below can make a column wider but never
    // narrower.
    resizeColumnsToContents();
    // Headings may be wider than every cell below them.
    const QFontMetrics heading(horizontalHeader()->font());
    for (int c = 0; c < _model->columnCount(); ++c) {
        // A heading 90 pixels wide needs 130: its text, 16 of padding on each side and 8 to spare.
        const int headingWidth =
            heading.horizontalAdvance(_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
            2 * kCellPadH + 8;
        if (columnWidth(c) < headingWidth) setColumnWidth(c, headingWidth);
    }
    resizeRowsToContents();
    // The size hint is computed from the section sizes changed above, so the surrounding layout
    // has to be told to ask again.
    updateGeometry();
}

QSize ListingTable::sizeHint() const {
    // The hint is the size at which all columns and rows fit. Room for both scroll bars is
    // included, so one appearing does not cover the last row or column.
    const int w = horizontalHeader()->length() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    const int h = horizontalHeader()->sizeHint().height() + verticalHeader()->length() + 2 * frameWidth() +
                  horizontalScrollBar()->sizeHint().height();
    return {w, h};
}

QSize ListingTable::minimumSizeHint() const {
    // Far smaller than the hint, with the headings and 96 pixels of rows, so a low window makes
    // the table scroll instead of forcing the window to grow.
    return {160, horizontalHeader()->sizeHint().height() + 96};
}

// ---------------------------------------------------------------- Workspace

ListingCell Workspace::_identity(const QString &first, const QString &second) {
    return {ListingCell::Identity, {first, second}};
}

QList<ListingCell> Workspace::_cells(const Json &row) const {
    // A missing count is shown as 0, so a record without medals reads "Gold 0 · Silver 0 · Bronze
    // 0".
    const auto count = [&row](const char *key) { return textOr(member(row, key), u"0"_s); };
    // The name is preferred over the title; a record with neither is still shown and can be
    // opened.
    const auto eventName = [&row] {
        if (!member(row, "name").is_null()) return jsonText(member(row, "name"));
        if (!member(row, "title").is_null()) return jsonText(member(row, "title"));
        return u"Untitled"_s;
    };
    const auto status = [&row] {
        // A status computed by the server takes precedence over the stored one, and the dash
        // appears when both are missing.
        if (!member(row, "computed_status").is_null()) return jsonText(member(row, "computed_status"));
        return textOr(member(row, "status"), u"—"_s);
    };
    const auto dates = [&row] {
        // Start and end are two lines of one cell. Each is formatted separately, so a missing end
        // date leaves a dash on the second line only.
        return ListingCell{ListingCell::Lines, {_date(member(row, "start_date")), _date(member(row, "end_date"))}};
    };
    // The order of cells in each case must match the headings of that section in _listing, with
    // the action cell last, because the buttons are placed in the last column.
    switch (_section) {
    case 1:
        return {_identity(shown(member(row, "username")), shown(member(row, "email"))),
                text(textOr(member(row, "class_name"), u"Unassigned"_s)),
                text(count("total_attempts")),
                text(u"Gold %1 · Silver %2 · Bronze %3"_s.arg(count("gold_medals"), count("silver_medals"),
                                                              count("bronze_medals"))),
                {ListingCell::Action, {u"Assign class"_s}}};
    case 2: {
        const Json &player = member(row, "player");
        const Json none = Json::object();
        // `none` is a named object so that both sides of the conditional are lvalues and `who`
        // refers to one of them without a copy. A request without a player then shows as "Student"
        // with an empty second line.
        const Json &who = player.is_object() ? player : none;
        return {_identity(textOr(member(who, "username"), u"Student"_s), textOr(member(who, "email"), QString())),
                text(textOr(member(row, "admission_number"), u"Not supplied"_s)),
                text(_date(member(row, "created_at"))),
                {ListingCell::Action, {u"Approve"_s, u"Reject"_s}}};
    }
    case 3:
        return {text(shown(member(row, "name"))), text(textOr(member(row, "level"), u"—"_s)),
                {ListingCell::Action, {u"View students"_s}}};
    case 4:
        return {{ListingCell::Event, {eventName()}},
                {ListingCell::Chip, {status()}},
                text(count("questions_count")),
                text(count("submissions_count")),
                dates(),
                {ListingCell::Action, {u"Manage & results"_s}}};
    case 5:
        return {{ListingCell::Event, {eventName()}},
                {ListingCell::Chip, {status()}},
                text(count("selected_players")),
                text(count("remaining_slots")),
                dates(),
                {ListingCell::Action, {u"Manage & results"_s}}};
    default:
        // Other sections have no listing, so there are no cells to give.
        return {};
    }
}

QWidget *Workspace::_listing(const Json &response) {
    // Indexed by section number; the empty first entry stands for section 0, which has no listing,
    // and keeps the others at their own number.
    static const QList<QStringList> headings{
        {},
        {u"Student"_s, u"Class"_s, u"Attempts"_s, u"Medals"_s, u"Action"_s},
        {u"Student"_s, u"Admission number"_s, u"Received"_s, u"Actions"_s},
        {u"Class"_s, u"Level"_s, u"Action"_s},
        {u"Contest"_s, u"Status"_s, u"Questions"_s, u"Submissions"_s, u"Dates"_s, u"Action"_s},
        {u"Competition"_s, u"Status"_s, u"Selected players"_s, u"Remaining places"_s, u"Dates"_s, u"Action"_s},
    };
    const int section = _section;
    const auto &info = workspaceSections()[section];

    // Rows: `data` when it is a list, else the `players` list inside it.
    const Json &data = member(response, "data");
    // Accepts both shapes of answer: the list directly under `data`, or an object there that holds
    // it under `players` and may hold the pagination too.
    const Json &list = data.is_array() ? data : member(data, "players");
    QList<Json> rows;
    if (list.is_array())
        for (const Json &entry : list) rows << (entry.is_object() ? entry : Json::object());
    // Pagination: at the top level, else inside an object `data`.
    const Json *pagination = &member(response, "pagination");
    if (!pagination->is_object() && data.is_object()) pagination = &member(data, "pagination");

    auto *body = new QWidget;
    body->setObjectName(u"listing"_s);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The relay is registered as the one control of this listing that follows the busy state. It
    // passes changes on through the callback set at the end, once all buttons exist.
    auto *relay = new BusyRelay(body);
    _busyControl(relay);
    // Guarded pointers, because the callback that uses them keeps copies and a button may be gone
    // by the time it runs.
    QList<QPointer<QAbstractButton>> rowButtons;

    // Create button of Classes and Contests, above the table or the empty state.
    if (section == 3 || section == 4) {
        auto *create = new QPushButton(glyphIcon(Glyph::Plus, Qt::white),
                                       section == 3 ? tr("Create class") : tr("Create contest"), body);
        create->setAccessibleName(create->text());
        create->setCursor(Qt::PointingHandCursor);
        if (section == 3)
            connect(create, &QPushButton::clicked, this, [this] { _createClass(); });
        else
            connect(create, &QPushButton::clicked, this, [this] { _createContest(); });
        layout->addWidget(create, 0, Qt::AlignLeft);
        // Joins the row buttons so that it is disabled with them during an action, also when the
        // list is empty.
        rowButtons << create;
    }

    if (!rows.isEmpty()) {
        QList<QList<ListingCell>> cells;
        cells.reserve(rows.size());
        // All cells are made before the table, because the model is given its complete rows and
        // has no way to add any here.
        for (const Json &row : std::as_const(rows)) cells << _cells(row);
        auto *card = new QFrame(body);
        theme::makeCard(card);
        card->setObjectName(u"listingCard"_s);
        auto *cardLayout = new QVBoxLayout(card);
        // The card's rounded corners stay visible around the table.
        cardLayout->setContentsMargins(1, 6, 1, 6);
        auto *table = new ListingTable(new ListingModel(headings[section], std::move(cells)), info.accent, card);
        table->setAccessibleName(info.label);
        // The action column is the last one: five headings for the students give column 4.
        const int actionColumn = int(headings[section].size()) - 1;
        for (int r = 0; r < rows.size(); ++r) {
            // Made without a parent; setIndexWidget below hands the box to the table, which then
            // owns and places it.
            auto *box = new QWidget;
            box->setAttribute(Qt::WA_TranslucentBackground);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(kCellPadH, 8, kCellPadH, 8);
            row->setSpacing(8);
            const Json &record = rows[r];
            // Text of the row's first cell, used as the buttons' accessible description. Without
            // it, a screen reader would meet many "Approve" buttons with nothing to tell them
            // apart.
            const QString who = table->listing()->cell(r, 0).lines.value(0);
            // Captures by reference because it is called within this turn of the loop. The
            // handlers passed to it outlive the loop and therefore capture the record by copy.
            const auto add = [&](const QString &label, std::function<void()> run) {
                auto *button = rowButton(label, box);
                button->setAccessibleDescription(who);
                connect(button, &QPushButton::clicked, this, std::move(run));
                row->addWidget(button);
                rowButtons << button;
                return button;
            };
            switch (section) {
            case 1:
                add(tr("Assign class"), [this, record] {
                    // The inner lambda copies the record again, since the operation goes on after
                    // the click handler has returned.
                    _action([this, record]() -> QCoro::Task<> { co_await _assign(record); });
                });
                break;
            case 2:
                // Not wrapped in an action, unlike the other cases that send requests: _resolve
                // asks first and starts its own action after the answer.
                add(tr("Approve"), [this, record] { _resolve(record, true); })
                    ->setIcon(glyphIcon(Glyph::Check, theme::primary()));
                add(tr("Reject"), [this, record] { _resolve(record, false); });
                break;
            case 3:
                add(tr("View students"), [this, record] {
                    _action([this, record]() -> QCoro::Task<> { co_await _classStudents(record); });
                });
                break;
            default:
                // Called directly, so the workspace is not marked busy for as long as the event
                // page stays open.
                add(tr("Manage & results"), [this, record] { _openEvent(record); });
                break;
            }
            row->addStretch(1);
            // The model's action cell stays empty underneath; the box is drawn over it and moves
            // with the cell when the table scrolls.
            table->setIndexWidget(table->listing()->index(r, actionColumn), box);
            // Polish now so that the column is sized with the buttons' styled
            // font, padding and icon, not their unstyled defaults.
            box->ensurePolished();
        }
        // Has to follow the loop, because the widths and heights depend on the buttons of every
        // row.
        table->fit();
        cardLayout->addWidget(table);
        card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        layout->addWidget(card);
    } else {
        auto *empty = new QWidget(body);
        empty->setObjectName(u"emptyState"_s);
        auto *column = new QVBoxLayout(empty);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(new GlyphLabel(info.icon, info.accent, 48, empty), 0, Qt::AlignHCenter);
        // Other sections build the sentence from their label, so "Classes" gives "No classes
        // yet."; requests have their own wording because the list holds pending ones.
        auto *label = new QLabel(section == 2 ? tr("No pending membership requests.")
                                              : u"No "_s + info.label.toLower() + u" yet."_s,
                                 empty);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
        column->addWidget(label);
        column->addStretch(1);
        layout->addWidget(empty, 1);
    }

    // Both stay null when the answer has no pagination, which the callback below allows for.
    QPointer<QToolButton> previous, next;
    if (pagination->is_object()) {
        const Json &total = member(*pagination, "totalPages");
        // A number converted to a whole number (1 when missing); a huge one
        // is held at the largest int instead of overflowing.
        const int pages =
            total.is_number() ? int(qBound(-2147483648.0, total.get<double>(), 2147483647.0)) : 1;
        auto *pager = new QHBoxLayout;
        pager->setSpacing(4);
        pager->addStretch(1);
        // Shows the page that was asked for beside the total from the server, so the two need not
        // agree if the list has become shorter.
        auto *where = new QLabel(u"Page %1 of %2"_s.arg(_page).arg(pages), body);
        where->setObjectName(u"pageLabel"_s);
        where->setStyleSheet(u"color: %1;"_s.arg(theme::muted.name()));
        pager->addWidget(where);
        pager->addSpacing(8);
        const auto pageButton = [&](Glyph glyph, const QString &tip) {
            auto *button = new QToolButton(body);
            button->setIcon(glyphIcon(glyph, theme::onSurfaceVariant()));
            button->setIconSize(QSize(24, 24));
            button->setToolTip(tip);
            button->setAccessibleName(tip);
            button->setCursor(Qt::PointingHandCursor);
            pager->addWidget(button);
            return button;
        };
        previous = pageButton(Glyph::ChevronLeft, tr("Previous page"));
        next = pageButton(Glyph::ChevronRight, tr("Next page"));
        // The handlers keep the page this body was built for, so a second click before the new
        // page arrives asks for the same neighbour and does not skip one.
        const int page = _page;
        connect(previous, &QToolButton::clicked, this, [this, page] {
            if (!_busy) _setPage(page - 1);
        });
        connect(next, &QToolButton::clicked, this, [this, page] {
            if (!_busy) _setPage(page + 1);
        });
        // Whether a page exists is stored apart from the enabled state, which also changes with
        // busy. On page 1 of 3 the previous button stays disabled after an action ends and the
        // next one is enabled again.
        previous->setProperty("pageAllowed", page > 1);
        next->setProperty("pageAllowed", page < pages);
        layout->addLayout(pager);
    }
    // Keeps a short table and its page row at the top. The empty state needs no such stretch
    // because it fills the height itself.
    if (!rows.isEmpty()) layout->addStretch(1);

    // Copies the guarded pointers, since the callback outlives this method. Row buttons depend on
    // busy alone, the page buttons on busy and their stored property.
    relay->changed = [rowButtons, previous, next](bool busy) {
        for (const auto &button : rowButtons)
            if (button) button->setEnabled(!busy);
        for (const auto &button : {previous, next})
            if (button) button->setEnabled(!busy && button->property("pageAllowed").toBool());
    };
    // Applied once by hand, because the relay reports changes only and an action may already be
    // running when the listing is built.
    relay->changed(_busy);
    return body;
}

QCoro::Task<> Workspace::_createClass() {
    // The whole dialog is one action, so the workspace stays busy from opening the editor until it
    // is closed.
    std::function<QCoro::Task<>()> create = [this]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        auto *editor = new ClassEditor(_api);
        auto *dialog = new EditorDialog(_api, editor, window());
        bool created = false;
        connect(editor, &ClassEditor::finished, dialog, [dialog, &created](bool result) {
            created = result;
            // Turns the editor's result into a dialog result, which ends the wait below.
            dialog->done(result ? QDialog::Accepted : QDialog::Rejected);
        });
        editor->setFocus(Qt::OtherFocusReason);
        const int result = co_await showDialog(dialog);
        // Reports and reloads only if the workspace still exists, the dialog was accepted, the
        // editor reported success and the session is still signed in. The guard is tested first
        // because the last condition reads a member.
        if (!self || result != QDialog::Accepted || !created || !_api->isAuthenticated()) co_return;
        _message(tr("Class created."));
        _reload();
    };
    co_await _action(std::move(create));
}

QCoro::Task<> Workspace::_createContest() {
    std::function<QCoro::Task<>()> create = [this]() -> QCoro::Task<> {
        QPointer<Workspace> self(this);
        // The contest editor is offered the institution's classes.
        EventRepository repository(_api);
        const Records classes = co_await repository.classes();
        if (!self) co_return;
        Q_UNUSED(classes);
        _message(tr("Creating contests will be available in a coming version."));
    };
    co_await _action(std::move(create));
}
