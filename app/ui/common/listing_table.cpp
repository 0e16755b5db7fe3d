#include "ui/common/listing_table.h"

#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCellPadH = kListingCellPadding;
constexpr int kCellPadV = 12;
constexpr int kLineGap = 2;
// The space between a cell's border and its content, left and right, in a
// table that is short of room.
constexpr int kCompactPadH = 8;
// The least width of a text column that gives way to the row actions.
constexpr int kLeastTextWidth = 80;
// The side of a check cell's box.
constexpr int kCheckSize = 18;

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
    : QAbstractTableModel(parent), _headings(std::move(headings)), _rows(std::move(rows)),
      _checked(_rows.size(), false) {}

int ListingModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ListingModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(_headings.size());
}

int ListingModel::_checkColumn() const {
    if (_rows.isEmpty()) return -1;
    for (int c = 0; c < _rows.first().size(); ++c)
        if (_rows.first()[c].kind == ListingCell::Check) return c;
    return -1;
}

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const ListingCell &c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Action cells are painted by their buttons, check cells as a box.
        return c.kind == ListingCell::Action || c.kind == ListingCell::Check ? QString() : c.text();
    case Qt::AccessibleTextRole:
        return c.text();
    case Qt::CheckStateRole:
        if (c.kind != ListingCell::Check) return {};
        return _checked.value(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        return c.kind == ListingCell::Event ? c.text() : QVariant();
    case KindRole: return int(c.kind);
    case LinesRole: return c.lines;
    default: return {};
    }
}

bool ListingModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || !_checking) return false;
    if (cell(index.row(), index.column()).kind != ListingCell::Check) return false;
    const bool checked = value.toInt() == Qt::Checked;
    if (_checked[index.row()] == checked) return true;
    _checked[index.row()] = checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit checkedChanged();
    return true;
}

Qt::ItemFlags ListingModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (cell(index.row(), index.column()).kind != ListingCell::Check) return QAbstractTableModel::flags(index);
    // A check box that cannot be toggled now shows disabled.
    return _checking ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

QList<int> ListingModel::checkedRows() const {
    QList<int> rows;
    for (int r = 0; r < _checked.size(); ++r)
        if (_checked[r]) rows << r;
    return rows;
}

void ListingModel::setAllChecked(bool checked) {
    const int column = _checkColumn();
    if (column < 0 || !_checking || !_checked.contains(!checked)) return;
    _checked.fill(checked);
    emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::CheckStateRole});
    emit checkedChanged();
}

void ListingModel::setChecking(bool enabled) {
    const int column = _checkColumn();
    if (_checking == enabled) return;
    _checking = enabled;
    if (column >= 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // The column of check boxes has no heading to see, but one to hear.
    if (role == Qt::AccessibleTextRole && section == _checkColumn() && _headings.value(section).isEmpty())
        return tr("Selected");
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

// An event name in a column narrower than it needs: wrapped at `width`
// onto at most `lines` lines, the last one cut with an ellipsis when the
// name goes on. `cut` tells whether anything was left out.
QStringList narrowEvent(const QFont &font, const QString &text, int width, int lines, bool *cut = nullptr) {
    const QFontMetrics metrics(font);
    QString flat = text;
    flat.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    bool left = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (shown.size() == lines - 1) {
            // The last line that fits takes the rest of the name, cut.
            QString rest = flat.mid(line.textStart()).trimmed();
            rest.replace(QChar::LineSeparator, u' ');
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            left = elided != rest;
            shown << elided;
            break;
        }
        shown << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (cut) *cut = left;
    return shown;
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
        case ListingCell::Check:
            return {kCheckSize, kCheckSize};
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
    const QRect box = r.adjusted(padding, kCellPadV, -padding, -kCellPadV);
    const QColor ink = theme::onSurface();
    // Only a column narrower than its widest cell can cut a text.
    const bool narrow = r.width() < fullWidths.value(index.column(), 0);
    const auto fit = [narrow, &box](const QFontMetrics &metrics, const QString &text) {
        return narrow ? metrics.elidedText(text, Qt::ElideRight, box.width()) : text;
    };
    switch (kind) {
    case ListingCell::Action:
        break;
    case ListingCell::Check: {
        QStyleOptionViewItem box(option);
        box.rect = QRect(r.left() + padding, r.top() + (r.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_HasFocus | QStyle::State_Enabled);
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        if (index.flags() & Qt::ItemIsEnabled) box.state |= QStyle::State_Enabled;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
        break;
    }
    case ListingCell::Identity: {
        const QFont first = firstLineFont(option.font);
        const QFont second = secondLineFont();
        const int h = QFontMetrics(first).height() + kLineGap + QFontMetrics(second).height();
        int y = r.top() + (r.height() - h) / 2;
        painter->setFont(first);
        painter->setPen(ink);
        painter->drawText(QRect(box.left(), y, box.width(), QFontMetrics(first).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, fit(QFontMetrics(first), lines.value(0)));
        y += QFontMetrics(first).height() + kLineGap;
        painter->setFont(second);
        painter->setPen(theme::muted);
        painter->drawText(QRect(box.left(), y, box.width(), QFontMetrics(second).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, fit(QFontMetrics(second), lines.value(1)));
        break;
    }
    case ListingCell::Chip: {
        QFont f = theme::caption();
        const QFontMetrics fm(f);
        const QString status = lines.value(0);
        const QString label = narrow ? fm.elidedText(status, Qt::ElideRight, box.width() - 20) : status;
        const int w = fm.horizontalAdvance(label) + 20;
        const int h = fm.height() + 8;
        const QRectF chip(box.left(), r.top() + (r.height() - h) / 2.0, w, h);
        const QColor colour = theme::statusColour(status);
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
        painter->setFont(f);
        painter->setPen(ink);
        if (narrow) {
            const QFontMetrics metrics(f);
            const int room = qMax(1, (box.height() + kLineGap) / (metrics.height() + kLineGap));
            const QStringList shown = narrowEvent(f, lines.value(0), box.width(), room);
            int y = r.top() + (r.height() - linesHeight(metrics, shown.size())) / 2;
            for (const QString &line : shown) {
                painter->drawText(QRect(box.left(), y, box.width(), metrics.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, line);
                y += metrics.height() + kLineGap;
            }
            break;
        }
        TextWidths width(f);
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
                              fit(fm, line));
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

bool ListingDelegate::cut(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QRect r = option.rect;
    if (r.width() >= fullWidths.value(index.column(), 0)) return false;
    const int width = r.width() - 2 * padding;
    const QStringList lines = index.data(ListingModel::LinesRole).toStringList();
    const auto wider = [width](const QFont &font, const QString &text) {
        return QFontMetrics(font).horizontalAdvance(text) > width;
    };
    switch (ListingCell::Kind(index.data(ListingModel::KindRole).toInt())) {
    case ListingCell::Identity:
        return wider(firstLineFont(option.font), lines.value(0)) || wider(secondLineFont(), lines.value(1));
    case ListingCell::Event: {
        const QFont f = eventFont(option.font);
        const QFontMetrics metrics(f);
        const int room = qMax(1, (r.height() - 2 * kCellPadV + kLineGap) / (metrics.height() + kLineGap));
        bool left = false;
        narrowEvent(f, lines.value(0), width, room, &left);
        return left;
    }
    case ListingCell::Text:
    case ListingCell::Lines:
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&](const QString &line) { return wider(option.font, line); });
    case ListingCell::Chip:
        return QFontMetrics(theme::caption()).horizontalAdvance(lines.value(0)) + 20 > width;
    case ListingCell::Action:
    case ListingCell::Check:
        return false;
    }
    return false;
}

bool ListingDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    if (!event || !model || ListingCell::Kind(index.data(ListingModel::KindRole).toInt()) != ListingCell::Check)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const Qt::ItemFlags flags = index.flags();
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled)) return false;
    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The second press of a double click toggles on its release.
        return true;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        break;
    }
    default:
        break;
    }
    if (!toggle) return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

bool ListingDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index) {
    if (!event || !view || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // A cut text shows whole in its tooltip; server text is shown as
    // plain text, whatever it looks like.
    const QString text = cut(option, index) ? index.data(Qt::AccessibleTextRole).toString()
                                            : index.data(Qt::ToolTipRole).toString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), view->viewport(),
                       option.rect);
    return true;
}

// ---------------------------------------------------------------- ListingTable

namespace {

// The font of the headings (the theme may have reset the header's own).
QFont headingFont(const QFont &base) {
    QFont f = base;
    f.setWeight(QFont::Bold);
    return f;
}

// A heading as it fits `width`: on more lines, broken between words, when
// it is wider (a word wider than the width alone is cut).
QString wrappedHeading(const QFontMetrics &metrics, const QString &text, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    QStringList lines;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + u' ' + word) <= width)
            lines.last() += u' ' + word;
        else
            lines << word;
    }
    for (QString &line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines.join(u'\n');
}

// The heading row: a heading wider than its column goes onto two or more
// lines, and the row grows to hold them. The headings are drawn here, with
// the padding of the cells below them; the theme draws the rest.
class ListingHeader : public QHeaderView {
public:
    explicit ListingHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}
    int padding = kCellPadH;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (_painting) option->text.clear();
    }

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
        _painting = true;
        QHeaderView::paintSection(painter, rect, logicalIndex);
        _painting = false;
        const QRect box = rect.adjusted(padding, 0, -padding, 0);
        painter->save();
        // (The theme's drawing may leave the clip empty.)
        painter->setClipRect(rect, Qt::ReplaceClip);
        const QFont f = headingFont(font());
        painter->setFont(f);
        painter->setPen(theme::onSurface());
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          wrappedHeading(QFontMetrics(f), heading(logicalIndex), box.width()));
        painter->restore();
    }

    QSize sectionSizeFromContents(int logicalIndex) const override {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        const QFontMetrics metrics(headingFont(font()));
        const auto lines =
            wrappedHeading(metrics, heading(logicalIndex), sectionSize(logicalIndex) - 2 * padding).count(u'\n');
        size.rheight() += int(lines) * metrics.lineSpacing();
        return size;
    }

private:
    QString heading(int logicalIndex) const {
        return model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    }

    mutable bool _painting = false;  // the theme draws the section without its text
};

}  // namespace

ListingTable::ListingTable(ListingModel *model, const QColor &accent, QWidget *parent)
    : QTableView(parent), _model(model), _delegate(new ListingDelegate(this)) {
    setObjectName(u"listingTable"_s);
    model->setParent(this);
    setModel(model);
    setItemDelegate(_delegate);
    setHorizontalHeader(new ListingHeader(this));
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
    // buttons need: see _fillWidth().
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
    if (!_idle) {
        _idle = new QTimer(this);
        _idle->setSingleShot(true);
        _idle->setInterval(0);
        connect(_idle, &QTimer::timeout, this, &ListingTable::_makeAround);
    }
    // The first row's widget gives every row's size.
    _makeRow(0);
}

QWidget *ListingTable::rowWidget(int row) {
    _makeRow(row);
    return _rowWidgets.value(row);
}

int ListingTable::rowOf(const QWidget *widget) const {
    if (!widget) return -1;
    for (auto it = _rowWidgets.cbegin(); it != _rowWidgets.cend(); ++it)
        if (*it == widget || (*it)->isAncestorOf(widget)) return it.key();
    return -1;
}

void ListingTable::_makeRow(int row) {
    if (!_make || row < 0 || row >= _model->rowCount() || _rowWidgets.contains(row)) return;
    const int column = _model->columnCount() - 1;
    // Its controls come after the previous row's for Tab, or before the
    // next row's when it is the first one there is.
    QWidget *before = nullptr;
    const auto next = std::as_const(_rowWidgets).lowerBound(row);
    if (next != _rowWidgets.cbegin()) {
        const QList<QWidget *> previous = tabControls(*std::prev(next));
        if (!previous.isEmpty()) before = previous.last();
    }
    if (!before && next != _rowWidgets.cend()) {
        const QList<QWidget *> following = tabControls(*next);
        if (!following.isEmpty()) before = following.first()->previousInFocusChain();
    }
    QWidget *widget = _make(row);
    setIndexWidget(_model->index(row, column), widget);
    // Polish now so that the column is sized with the buttons' styled
    // font, padding and icon, not their unstyled defaults.
    widget->ensurePolished();
    for (QWidget *control : tabControls(widget)) {
        control->installEventFilter(this);
        if (before) QWidget::setTabOrder(before, control);
        before = control;
    }
    if (!_delegate->actionSize.isValid()) _delegate->actionSize = widget->sizeHint();
    _rowWidgets.insert(row, widget);
}

void ListingTable::_dropRow(int row) {
    QPointer<QWidget> widget = _rowWidgets.take(row);
    setIndexWidget(_model->index(row, _model->columnCount() - 1), nullptr);
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

std::pair<int, int> ListingTable::_shownRows() const {
    const int first = qMax(0, rowAt(0));
    const int last = rowAt(viewport()->height() - 1);
    return {first, last < 0 ? _model->rowCount() - 1 : last};
}

std::pair<int, int> ListingTable::_window() const {
    const auto [first, last] = _shownRows();
    const int screenful = last - first + 1;
    return {qMax(0, first - screenful), qMin(_model->rowCount() - 1, last + screenful)};
}

void ListingTable::_followView() {
    const int rows = _model->rowCount();
    if (!_make || rows == 0) return;
    const auto [first, last] = _shownRows();
    for (int row = first; row <= last; ++row) _makeRow(row);
    // The first and the last row are where Tab and Shift+Tab enter the table.
    _makeRow(rows - 1);
    // Rows far from the view give their widgets back, except the first and
    // last rows and the one holding the focus.
    const auto [from, to] = _window();
    const int held = rowOf(window()->focusWidget());
    QList<int> far;
    for (auto it = _rowWidgets.cbegin(); it != _rowWidgets.cend(); ++it) {
        const int row = it.key();
        if ((row < from || row > to) && row != 0 && row != rows - 1 && row != held) far << row;
    }
    for (int row : std::as_const(far)) _dropRow(row);
    for (int row = from; row <= to; ++row) {
        if (_rowWidgets.contains(row)) continue;
        _idle->start();
        break;
    }
}

void ListingTable::_makeAround() {
    if (!_make) return;
    const auto [first, last] = _shownRows();
    const auto [from, to] = _window();
    // A few rows per pass, the nearest to the view first, so that input is
    // never kept waiting for long.
    int made = 0;
    for (int step = 1; made < 3 && (last + step <= to || first - step >= from); ++step) {
        for (const int row : {last + step, first - step}) {
            if (row < from || row > to || _rowWidgets.contains(row)) continue;
            _makeRow(row);
            ++made;
        }
    }
    if (made > 0) _idle->start();
}

void ListingTable::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0) _followView();
}

bool ListingTable::focusNextPrevChild(bool next) {
    // Tab on a row's last control goes on to the next row, Shift+Tab on its
    // first control back to the previous one, made now if need be.
    QWidget *focus = window()->focusWidget();
    const int row = rowOf(focus);
    if (row >= 0) {
        const QList<QWidget *> controls = tabControls(_rowWidgets.value(row));
        if (!controls.isEmpty() && (next ? controls.last() : controls.first()) == focus)
            _makeRow(next ? row + 1 : row - 1);
    }
    return QTableView::focusNextPrevChild(next);
}

bool ListingTable::eventFilter(QObject *watched, QEvent *event) {
    // A row control reached by the keyboard scrolls into view.
    if (event->type() == QEvent::FocusIn) {
        const int row = rowOf(static_cast<QWidget *>(watched));
        if (row >= 0) scrollTo(_model->index(row, _model->columnCount() - 1));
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
    // What each column needs apart from its padding: its widest cell and
    // its heading (whole, and its longest word).
    const QFontMetrics heading(headingFont(horizontalHeader()->font()));
    _columns.fill({}, columns);
    for (int c = 0; c < columns; ++c) {
        Column &column = _columns[c];
        const auto kind = rows > 0 ? _model->cell(0, c).kind : ListingCell::Text;
        column.padded = kind != ListingCell::Action;
        // Single lines give way first, then statuses; dates (several lines)
        // and actions never do.
        column.yields = kind == ListingCell::Text || kind == ListingCell::Identity || kind == ListingCell::Event
                            ? 1
                            : kind == ListingCell::Chip ? 2 : 0;
        column.content = column.padded ? widths[c] - (2 * kCellPadH + 1) : widths[c];
        const QString text = _model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        column.heading = heading.horizontalAdvance(text) + 2;
        for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
            column.word = qMax(column.word, heading.horizontalAdvance(word) + 2);
    }
    for (int row = 0; row < rows; ++row) setRowHeight(row, heights[row]);
    _fillWidth();
    updateGeometry();
}

void ListingTable::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    _fillWidth();
    _followView();
}

void ListingTable::_sizes(int padding, int yielding, QList<int> &natural, QList<int> &least) const {
    const int columns = int(_columns.size());
    natural.resize(columns);
    least.resize(columns);
    const int minimum = horizontalHeader()->minimumSectionSize();
    for (int c = 0; c < columns; ++c) {
        const Column &column = _columns[c];
        const int pad = 2 * padding;
        natural[c] = std::max({minimum, column.content + (column.padded ? pad + 1 : 0), column.heading + pad});
        const bool yields = column.yields > 0 && column.yields <= yielding;
        least[c] = yields ? qMin(natural[c], qMax(column.word + pad, kLeastTextWidth)) : natural[c];
    }
}

void ListingTable::_fillWidth() {
    const int columns = int(_columns.size());
    if (columns == 0) return;
    const int room = viewport()->width();
    const auto sum = [](const QList<int> &widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0); };
    int padding = kCellPadH;
    QList<int> natural, least;
    _sizes(padding, 1, natural, least);
    // With row actions, a table short of room first narrows the padding of
    // its cells, then its text columns give way, widest first, until the
    // action column is in view: every column wider than a level is cut to it
    // (but not below its least width), the level as high as the room allows.
    // Statuses give way too when that is not enough.
    if (_make && sum(natural) > room) {
        padding = kCompactPadH;
        _sizes(padding, 1, natural, least);
        if (sum(least) > room) _sizes(padding, 2, natural, least);
    }
    QList<int> widths = natural;
    if (_make && sum(natural) > room) {
        const auto total = [&](int level) {
            int width = 0;
            for (int c = 0; c < columns; ++c) width += qMax(least[c], qMin(natural[c], level));
            return width;
        };
        int low = 0;
        int high = *std::max_element(natural.cbegin(), natural.cend());
        while (low < high) {
            const int level = (low + high + 1) / 2;
            if (total(level) <= room) low = level;
            else high = level - 1;
        }
        for (int c = 0; c < columns; ++c) widths[c] = qMax(least[c], qMin(natural[c], low));
    }
    // The last column takes the room left over.
    int others = 0;
    for (int c = 0; c < columns - 1; ++c) others += widths[c];
    widths[columns - 1] = qMax(widths[columns - 1], room - others);

    auto *header = static_cast<ListingHeader *>(horizontalHeader());
    bool changed = padding != _delegate->padding;
    _delegate->padding = padding;
    header->padding = padding;
    _delegate->fullWidths = natural;
    for (int c = 0; c < columns; ++c) {
        if (columnWidth(c) == widths[c]) continue;
        setColumnWidth(c, widths[c]);
        changed = true;
    }
    if (!changed) return;
    // Headings may take more or fewer lines now.
    viewport()->update();
    header->headerDataChanged(Qt::Horizontal, 0, columns - 1);
    header->viewport()->update();
    updateGeometries();
    updateGeometry();
}

QSize ListingTable::sizeHint() const {
    QList<int> natural, least;
    _sizes(kCellPadH, 0, natural, least);
    const int full = std::accumulate(natural.cbegin(), natural.cend(), 0);
    const int w = qMax(full, horizontalHeader()->length()) + 2 * frameWidth() +
                  verticalScrollBar()->sizeHint().width();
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
