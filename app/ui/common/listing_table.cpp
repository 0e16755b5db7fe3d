#include "ui/common/listing_table.h"

#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCellPadH = kListingCellPadding;
constexpr int kCellPadV = 12;
constexpr int kLineGap = 2;

QFont secondLineFont() { return theme::small(); }

QFont firstLineFont(const QFont &base) {
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

// The controls inside `widget` that Tab reaches, in the order they were made.
QList<QWidget *> tabControls(QWidget *widget) {
    QList<QWidget *> controls;
    for (QWidget *child : widget->findChildren<QWidget *>())
        if (child->focusPolicy() & Qt::TabFocus) controls << child;
    return controls;
}


}  // namespace

QPushButton *rowButton(const QString &label, QWidget *parent) {
    // "&" would otherwise mark a shortcut letter ("Manage & results").
    auto *button = new QPushButton(QString(label).replace(u'&', u"&&"_s), parent);
    button->setProperty("variant", u"tonal"_s);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// ---------------------------------------------------------------- ListingModel

ListingModel::ListingModel(QStringList headings, QList<QList<ListingCell>> rows, QObject *parent)
    : QAbstractTableModel(parent), _headings(std::move(headings)), _rows(std::move(rows)) {}

int ListingModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ListingModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(_headings.size());
}

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const ListingCell &c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Action cells are painted by their buttons.
        return c.kind == ListingCell::Action ? QString() : c.text();
    case Qt::AccessibleTextRole:
        return c.text();
    case Qt::ToolTipRole:
        return c.kind == ListingCell::Event ? c.text() : QVariant();
    case KindRole: return int(c.kind);
    case LinesRole: return c.lines;
    default: return {};
    }
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return _headings.value(section);
    return {};
}

// ---------------------------------------------------------------- ListingDelegate

namespace {

QFont eventFont(const QFont &base) {
    QFont f = base;
    f.setWeight(QFont::Medium);
    return f;
}

int linesHeight(const QFontMetrics &metrics, qsizetype count) {
    return metrics.height() * int(count) + kLineGap * int(qMax<qsizetype>(0, count - 1));
}

// The widths of texts in one font, each distinct text measured once.
// Laying out text is what costs: a long listing repeats its statuses,
// counts, dates and classes, and its event names share words.
class TextWidths {
public:
    explicit TextWidths(const QFont &font) : metrics(font) {}
    int operator()(const QString &text) {
        auto known = _widths.constFind(text);
        if (known == _widths.cend()) known = _widths.insert(text, metrics.horizontalAdvance(text));
        return *known;
    }
    const QFontMetrics metrics;

private:
    QHash<QString, int> _widths;
};

// How an event name wraps at the event width: between words, and inside a
// word only when one word alone is wider than the column.
int eventWrap(TextWidths &width, const QString &text) {
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        if (width(word) > ListingDelegate::kEventWidth) return Qt::TextWrapAnywhere;
    return Qt::TextWordWrap;
}

// The room an event name takes at the event width. A name of one line that
// fits is measured as such, without laying it out for wrapping.
QRect eventBounds(TextWidths &width, const QString &text) {
    const bool oneLine = !text.contains(u'\n') && !text.contains(QChar::LineSeparator);
    if (oneLine) {
        const int advance = width.metrics.horizontalAdvance(text);
        if (advance <= ListingDelegate::kEventWidth) return {0, 0, advance, width.metrics.height()};
    }
    return width.metrics.boundingRect(QRect(0, 0, ListingDelegate::kEventWidth, 100000), eventWrap(width, text),
                                      text);
}

// Measures cells in the fonts of a table.
class CellMeasure {
public:
    explicit CellMeasure(const QFont &base)
        : _text(base), _first(firstLineFont(base)), _second(secondLineFont()), _chip(theme::caption()),
          _event(eventFont(base)) {}

    // The size of `cell`, padding included; an action cell is as big as its
    // row's widget once that size is known.
    QSize size(const ListingCell &cell, QSize action) {
        if (cell.kind == ListingCell::Action && action.isValid()) return action;
        return content(cell) + QSize(2 * kCellPadH + 1, 2 * kCellPadV);
    }

private:
    QSize content(const ListingCell &cell) {
        const QStringList &lines = cell.lines;
        switch (cell.kind) {
        case ListingCell::Action:
            // Its buttons are widgets of their own.
            return {0, 0};
        case ListingCell::Identity:
            return {qMax(_first(lines.value(0)), _second(lines.value(1))),
                    _first.metrics.height() + kLineGap + _second.metrics.height()};
        case ListingCell::Chip:
            return {_chip(lines.value(0)) + 20, _chip.metrics.height() + 8};
        case ListingCell::Event: {
            const QRect bounds = eventBounds(_event, lines.value(0));
            return {qMin(bounds.width(), ListingDelegate::kEventWidth), bounds.height()};
        }
        case ListingCell::Text:
        case ListingCell::Lines: {
            int w = 0;
            for (const QString &line : lines) w = qMax(w, _text(line));
            return {w, linesHeight(_text.metrics, lines.size())};
        }
        }
        return {};
    }

    TextWidths _text, _first, _second, _chip, _event;
};

}  // namespace

void ListingDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    const auto kind = ListingCell::Kind(index.data(ListingModel::KindRole).toInt());
    const QStringList lines = index.data(ListingModel::LinesRole).toStringList();
    painter->save();
    const QRect r = option.rect;
    // A thin soft line between rows: the cell's last two pixel rows at half
    // strength, as an antialiased line on its bottom edge looks, filled
    // rather than drawn (drawing it costs far more in every scrolled frame).
    QColor line = theme::cardBorder;
    line.setAlphaF(0.5f);
    painter->fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), line);
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(theme::primary(), 2));
        painter->drawRect(r.adjusted(1, 1, -2, -2));
    }
    const QRect box = r.adjusted(kCellPadH, kCellPadV, -kCellPadH, -kCellPadV);
    const QColor ink = theme::onSurface();
    switch (kind) {
    case ListingCell::Action:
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
        QFont f = theme::caption();
        const QFontMetrics fm(f);
        const QString label = lines.value(0);
        const int w = fm.horizontalAdvance(label) + 20;
        const int h = fm.height() + 8;
        const QRectF chip(box.left(), r.top() + (r.height() - h) / 2.0, w, h);
        const QColor colour = theme::statusColour(label);
        QColor fill = colour;
        fill.setAlphaF(0.12f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(chip, h / 2.0, h / 2.0);
        painter->setFont(f);
        painter->setPen(colour.darker(135));
        painter->drawText(chip, Qt::AlignCenter, label);
        break;
    }
    case ListingCell::Event: {
        const QFont f = eventFont(option.font);
        TextWidths width(f);
        painter->setFont(f);
        painter->setPen(ink);
        const int wrap = eventWrap(width, lines.value(0));
        const QRect bounds = eventBounds(width, lines.value(0));
        const QRect target(box.left(), r.top() + (r.height() - bounds.height()) / 2, box.width(), bounds.height());
        painter->drawText(target, Qt::AlignLeft | Qt::AlignTop | wrap, lines.value(0));
        break;
    }
    case ListingCell::Text:
    case ListingCell::Lines: {
        painter->setFont(option.font);
        painter->setPen(ink);
        const QFontMetrics fm(option.font);
        const int h = linesHeight(fm, lines.size());
        int y = r.top() + (r.height() - h) / 2;
        for (const QString &line : lines) {
            painter->drawText(QRect(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              line);
            y += fm.height() + kLineGap;
        }
        break;
    }
    }
    painter->restore();
}

QSize ListingDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const ListingModel *>(index.model());
    if (!model) return {};
    return CellMeasure(option.font).size(model->cell(index.row(), index.column()), actionSize);
}

// ---------------------------------------------------------------- ListingTable

ListingTable::ListingTable(ListingModel *model, const QColor &accent, QWidget *parent)
    : QTableView(parent), _model(model), _delegate(new ListingDelegate(this)) {
    setObjectName(u"listingTable"_s);
    model->setParent(this);
    setModel(model);
    setItemDelegate(_delegate);
    setShowGrid(false);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    // The last column takes the room left over, but never less than its
    // buttons need (the table scrolls sideways instead): see _fillWidth().
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(48);
    QFont heading = font();
    heading.setWeight(QFont::Bold);
    horizontalHeader()->setFont(heading);
    // The heading row is tinted with the accent of the listing's section; the
    // rest of its look comes from the theme.
    setStyleSheet(u"QHeaderView::section { background: %1; }"_s.arg(theme::rgba(accent, 0.06)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ListingTable::setRowWidgets(std::function<QWidget *(int row)> make) {
    _make = std::move(make);
    makeRows(1);
}

void ListingTable::makeRows(int count) {
    if (!_make) return;
    count = qMin(count, _model->rowCount());
    const int column = _model->columnCount() - 1;
    while (_rowWidgets.size() < count) {
        const int row = int(_rowWidgets.size());
        QWidget *before = nullptr;
        if (!_rowWidgets.isEmpty()) {
            const QList<QWidget *> previous = tabControls(_rowWidgets.last());
            if (!previous.isEmpty()) before = previous.last();
        }
        QWidget *widget = _make(row);
        setIndexWidget(_model->index(row, column), widget);
        // Polish now so that the column is sized with the buttons' styled
        // font, padding and icon, not their unstyled defaults.
        widget->ensurePolished();
        // A row made later still comes right after the previous row for Tab.
        for (QWidget *control : tabControls(widget)) {
            control->installEventFilter(this);
            if (before) QWidget::setTabOrder(before, control);
            before = control;
        }
        if (!_delegate->actionSize.isValid()) _delegate->actionSize = widget->sizeHint();
        _rowWidgets << widget;
    }
}

void ListingTable::_makeShownRows() {
    if (!_make || _rowWidgets.size() >= _model->rowCount()) return;
    const int first = qMax(0, rowAt(0));
    const int last = rowAt(viewport()->height() - 1);
    // A screenful beyond the last row shown, so that rows are ready before
    // they scroll into view.
    makeRows(last < 0 ? _model->rowCount() : 2 * last - first + 2);
}

void ListingTable::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    _makeShownRows();
}

bool ListingTable::focusNextPrevChild(bool next) {
    // Tab on the last made row's last control goes on to the next row.
    if (next && !_rowWidgets.isEmpty() && _rowWidgets.size() < _model->rowCount()) {
        const QList<QWidget *> controls = tabControls(_rowWidgets.last());
        if (!controls.isEmpty() && controls.last() == QApplication::focusWidget()) makeRows(madeRows() + 1);
    }
    return QTableView::focusNextPrevChild(next);
}

bool ListingTable::eventFilter(QObject *watched, QEvent *event) {
    // A row control reached by the keyboard scrolls into view.
    if (event->type() == QEvent::FocusIn) {
        auto *control = static_cast<QWidget *>(watched);
        for (int row = 0; row < _rowWidgets.size(); ++row) {
            if (!_rowWidgets[row]->isAncestorOf(control)) continue;
            scrollTo(_model->index(row, _model->columnCount() - 1));
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void ListingTable::fit() {
    // One pass over the model's cells rather than the view's sizing of each
    // column and each row, which asks the delegate for every cell twice:
    // every row counts, however long the listing.
    ensurePolished();
    const int columns = _model->columnCount();
    const int rows = _model->rowCount();
    CellMeasure measure(font());
    QList<int> widths(columns, 0);
    QList<int> heights(rows, verticalHeader()->minimumSectionSize());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QSize size = measure.size(_model->cell(row, column), _delegate->actionSize);
            widths[column] = qMax(widths[column], size.width());
            heights[row] = qMax(heights[row], size.height());
        }
    }
    // Headings may be wider than every cell below them.
    QHeaderView *header = horizontalHeader();
    const QFontMetrics heading(header->font());
    for (int c = 0; c < columns; ++c) {
        const int headingWidth =
            heading.horizontalAdvance(_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
            2 * kCellPadH + 8;
        const int width = std::max({widths[c], header->sectionSizeHint(c), headingWidth});
        setColumnWidth(c, qBound(header->minimumSectionSize(), width, header->maximumSectionSize()));
    }
    for (int row = 0; row < rows; ++row) setRowHeight(row, heights[row]);
    _lastContentWidth = columnWidth(columns - 1);
    _fillWidth();
    updateGeometry();
}

void ListingTable::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    _fillWidth();
    _makeShownRows();
}

void ListingTable::_fillWidth() {
    const int last = _model->columnCount() - 1;
    if (last < 0 || _lastContentWidth <= 0) return;
    int others = 0;
    for (int c = 0; c < last; ++c) others += columnWidth(c);
    setColumnWidth(last, qMax(_lastContentWidth, viewport()->width() - others));
}

QSize ListingTable::sizeHint() const {
    const int w = horizontalHeader()->length() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    const int h = horizontalHeader()->sizeHint().height() + verticalHeader()->length() + 2 * frameWidth() +
                  horizontalScrollBar()->sizeHint().height();
    return {w, h};
}

QSize ListingTable::minimumSizeHint() const {
    // Room for about two rows, or for all of them when there are fewer.
    return {160, horizontalHeader()->sizeHint().height() + qMin(96, verticalHeader()->length())};
}

// ---------------------------------------------------------------- Pager

Pager::Pager(int page, int pages, QWidget *parent) : QWidget(parent), _page(page), _pages(pages) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    _where = new QLabel(u"Page %1 of %2"_s.arg(page).arg(pages), this);
    _where->setObjectName(u"pageLabel"_s);
    theme::setTextRole(_where, theme::TextRole::Muted);
    row->addWidget(_where);
    row->addSpacing(8);
    const auto pageButton = [&](Glyph glyph, const QString &tip) {
        QToolButton *button = iconButton(glyph, tip, this);
        row->addWidget(button);
        return button;
    };
    _previous = pageButton(Glyph::ChevronLeft, tr("Previous page"));
    _next = pageButton(Glyph::ChevronRight, tr("Next page"));
    connect(_previous, &QToolButton::clicked, this, [this] { emit pageChosen(_page - 1); });
    connect(_next, &QToolButton::clicked, this, [this] { emit pageChosen(_page + 1); });
    setBusy(false);
}

void Pager::setBusy(bool busy) {
    _previous->setEnabled(!busy && _page > 1);
    _next->setEnabled(!busy && _page < _pages);
}

void Pager::setTips(const QString &previous, const QString &next) {
    _previous->setToolTip(previous);
    _previous->setAccessibleName(previous);
    _next->setToolTip(next);
    _next->setAccessibleName(next);
}

int pageCount(double total) { return int(qBound(-2147483648.0, total, 2147483647.0)); }

// ---------------------------------------------------------------- empty state

QWidget *emptyState(Glyph icon, const QColor &accent, const QString &text) {
    auto *empty = new QWidget;
    empty->setObjectName(u"emptyState"_s);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new GlyphLabel(icon, accent, 48, empty), 0, Qt::AlignHCenter);
    auto *label = new QLabel(text, empty);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    theme::setTextRole(label, theme::TextRole::Muted);
    column->addWidget(label);
    column->addStretch(1);
    return empty;
}
