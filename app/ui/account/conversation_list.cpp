/*
 * Shows a conversation as a scrolling list of rounded cards, one per message. The view hands new
 * messages to the model, which keeps unchanged rows together with their shaped text. The delegate
 * asks the model for a height in sizeHint() and for the wrapped paragraphs in paint(), both with
 * the same text width and font, so that size and drawing agree. While the width changes, the view
 * lets the model estimate rows out of sight, and a timer starts an exact layout once the resizing
 * stops.
 */
#include "ui/account/conversation_list.h"

#include "ui/common/text_card.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The gap between the paragraphs of a card.
constexpr int kParagraphGap = 8;
constexpr qreal kRadius = 18;

// What the theme font sets wins, and the rest is taken from the base font. Muted text has the font
// of the body; only its colour differs, and paint() chooses that.
QFont paragraphFont(ConversationEntry::Style style, const QFont &base) {
    switch (style) {
    case ConversationEntry::Style::Headline:
        return theme::headline().resolve(base);
    case ConversationEntry::Style::Heading:
        return theme::strong().resolve(base);
    case ConversationEntry::Style::Body:
    case ConversationEntry::Style::Muted:
        break;
    }
    return base;
}

}  // namespace

QString ConversationEntry::text() const {
    QStringList lines;
    for (const Paragraph &paragraph : paragraphs) lines << paragraph.text;
    return lines.join(u'\n');
}

// ---------------------------------------------------------------- model

ConversationModel::ConversationModel(QObject *parent) : QAbstractListModel(parent) {}

ConversationModel::~ConversationModel() = default;

// For example, A B C becoming A X Y C gives head = 1 and tail = 1: row 1 is removed, then rows 1
// and 2 are inserted, and A and C keep their layouts.
void ConversationModel::setEntries(QList<ConversationEntry> entries) {
    // The rows the old and new messages share at the start and at the end
    // stay; only those between them are replaced.
    const qsizetype oldCount = _entries.size(), newCount = entries.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && _entries[head].entry == entries[head]) ++head;
    qsizetype tail = 0;
    // The tail may only use rows the head left over, or equal messages would be counted twice: for
    // A A becoming A, head is 1 and tail has to stay 0.
    while (tail < oldCount - head && tail < newCount - head &&
           _entries[oldCount - 1 - tail].entry == entries[newCount - 1 - tail])
        ++tail;
    if (oldCount - tail > head) {
        // The last row is inclusive in the model's signals, hence the - 1; an empty range must not
        // be announced, which the condition above ensures.
        beginRemoveRows({}, int(head), int(oldCount - tail - 1));
        _entries.remove(head, oldCount - tail - head);
        endRemoveRows();
    }
    if (newCount - tail > head) {
        beginInsertRows({}, int(head), int(newCount - tail - 1));
        QList<Row> added;
        added.reserve(newCount - tail - head);
        for (qsizetype i = head; i < newCount - tail; ++i) added.append({std::move(entries[i]), nullptr});
        // Blank rows open the gap in one step and are then filled by moving, so the rows behind
        // are shifted once and not once per message. The new rows have no layouts until layouts()
        // needs them.
        _entries.insert(head, added.size(), Row{});
        std::move(added.begin(), added.end(), _entries.begin() + head);
        endInsertRows();
    }
}

int ConversationModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant ConversationModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _entries.size()) return {};
    const ConversationEntry &shown = _entries[index.row()].entry;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shown.text();
    case KindRole:
        return shown.kind;
    default:
        return {};
    }
}

// Fills the row's cache although it is const. The text is wrapped again only when the width leaves
// the range from fits to upTo, in which the present line breaks hold.
const ConversationModel::Layouts &ConversationModel::layouts(int row, int width, const QFont &base) const {
    const Row &shown = _entries[row];
    if (!shown.layouts) {
        // Shaped once; a new width only wraps the shaped text again.
        shown.layouts = std::make_shared<Layouts>();
        for (const ConversationEntry::Paragraph &paragraph : shown.entry.paragraphs) {
            // Line breaks in the text break lines, as in a label.
            QString text = paragraph.text;
            // QTextLayout breaks a line at the separator character but not at a plain newline.
            text.replace(u'\n', QChar::LineSeparator);
            auto layout = std::make_unique<QTextLayout>(text, paragraphFont(paragraph.style, base));
            QTextOption option(Qt::AlignLeft);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
            layout->setCacheEnabled(true);
            shown.layouts->paragraphs.push_back(std::move(layout));
        }
    }
    Layouts &laid = *shown.layouts;
    if (width < laid.fits || width > laid.upTo) {
        laid.tops.clear();
        int top = 0;
        qreal longest = 0;
        bool oneLine = true, rightToLeft = false;
        for (auto &layout : laid.paragraphs) {
            // The gap stands only between paragraphs: heights of 20 and 40 give tops 0 and 28 and
            // a total of 68.
            if (!laid.tops.empty()) top += kParagraphGap;
            laid.tops.push_back(top);
            qreal lines = 0;
            top += wrapLines(*layout, width, QFontMetricsF(layout->font()).leading(), &lines);
            longest = std::max(longest, lines);
            oneLine = oneLine && layout->lineCount() <= 1;
            // Right-to-left lines are placed from the right end of the width.
            rightToLeft = rightToLeft || layout->text().isRightToLeft();
        }
        laid.height = top;
        // Text wrapped at 400 whose longest line is 372.3 breaks the same way from 373 to 400. If
        // no paragraph needs a second line, any greater width will do too. Right-to-left text
        // holds for the exact width only, because its lines move with the right edge.
        laid.fits = rightToLeft ? width : int(std::ceil(longest));
        laid.upTo = rightToLeft ? width : oneLine ? std::numeric_limits<int>::max() : width;
    }
    return laid;
}

// Rows from first to last are still measured exactly while estimating; the bounds may lie outside
// the model, as they are only compared.
void ConversationModel::setEstimates(bool estimate, int first, int last) {
    _estimate = estimate;
    _exactFirst = first;
    _exactLast = last;
}

int ConversationModel::height(int row, int width, const QFont &base) const {
    const Row &shown = _entries[row];
    // A row without layouts offers nothing to estimate from and is therefore measured exactly, as
    // is one whose present wrapping still holds at this width.
    if (_estimate && shown.layouts && (row < _exactFirst || row > _exactLast) &&
        (width < shown.layouts->fits || width > shown.layouts->upTo)) {
        // Lines grow or shrink about as the width does; never fewer than one.
        const Layouts &laid = *shown.layouts;
        const int laidWidth = std::max(1, laid.upTo == std::numeric_limits<int>::max() ? laid.fits : laid.upTo);
        return std::max(laid.height * laidWidth / std::max(1, width), laid.height / 4);
    }
    return layouts(row, width, base).height;
}

// ---------------------------------------------------------------- delegate

ConversationDelegate::ConversationDelegate(ConversationModel *model, QListView *view)
    : QStyledItemDelegate(view), _model(model), _view(view) {}

// Taken from the viewport, not from the option's rectangle, so that sizeHint() and paint() arrive
// at the same width. The minimum of 40 keeps it positive in a very narrow view.
int ConversationDelegate::textWidth() const {
    return std::max(40, _view->viewport()->width() - kRightMargin - 2 * kPaddingX);
}

QSize ConversationDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    const int width = textWidth();
    const int height = _model->height(index.row(), width, _view->font());
    // kGap is part of the row but not of the card: paint() leaves it empty, and it separates the
    // messages.
    return {width + 2 * kPaddingX, height + 2 * kPaddingY + kGap};
}

void ConversationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    const ConversationEntry &shown = _model->entry(index.row());
    const int width = textWidth();
    const ConversationModel::Layouts &laid = _model->layouts(index.row(), width, _view->font());
    // The half pixel aligns the one pixel border with whole pixels. With focus the outline moves
    // in by another half, so the two pixel pen is aligned too: for a row starting at 10 it covers
    // 10 to 12.
    const QRectF card(option.rect.left() + 0.5, option.rect.top() + 0.5, width + 2 * kPaddingX - 1,
                      laid.height + 2 * kPaddingY - 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const bool focused = _view->hasFocus() && _view->currentIndex() == index;
    QPainterPath outline;
    outline.addRoundedRect(focused ? card.adjusted(0.5, 0.5, -0.5, -0.5) : card, kRadius, kRadius);
    painter->setPen(focused ? QPen(theme::primary(), 2) : QPen(theme::cardBorder, 1));
    painter->setBrush(theme::cardColour(shown.tint));
    painter->drawPath(outline);
    const QPointF origin(option.rect.left() + kPaddingX, option.rect.top() + kPaddingY);
    for (size_t i = 0; i < laid.paragraphs.size(); ++i) {
        // Layouts and paragraphs run in parallel, one layout per paragraph in the same order.
        const bool muted = shown.paragraphs[qsizetype(i)].style == ConversationEntry::Style::Muted;
        // The text colour comes from the pen at drawing time, so a change of palette needs no new
        // shaping.
        painter->setPen(muted ? theme::muted : option.palette.color(QPalette::Text));
        laid.paragraphs[i]->draw(painter, origin + QPointF(0, laid.tops[i]));
    }
    painter->restore();
}

// ---------------------------------------------------------------- view

ConversationView::ConversationView(QWidget *parent)
    : QListView(parent), _model(new ConversationModel(this)), _delegate(new ConversationDelegate(_model, this)) {
    setObjectName(u"conversation"_s);
    setAccessibleName(tr("Conversation"));
    setModel(_model);
    setItemDelegate(_delegate);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Window);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    // Nothing is ever selected; the current row alone marks the message that has the focus outline
    // and that _copy() takes.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    // All rows are laid out in one go, so the scroll bar's range is complete when doItemsLayout()
    // returns; scrollToEnd() depends on that.
    setLayoutMode(QListView::SinglePass);
    // A new width is laid out at once by resizeEvent().
    setResizeMode(QListView::Fixed);
    setFocusPolicy(Qt::StrongFocus);

    auto *copy = new QAction(tr("Copy"), this);
    copy->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to when the list itself has the focus, leaving the copy key to other
    // widgets.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ConversationView::_copy);
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    _settling = new QTimer(this);
    _settling->setSingleShot(true);
    _settling->setInterval(150);
    connect(_settling, &QTimer::timeout, this, &ConversationView::_settle);
}

void ConversationView::setEntries(QList<ConversationEntry> entries) {
    // Both values are read before the model changes. A reader at the end follows new messages,
    // anyone else keeps the scroll position, which can only be set after _layOut() has renewed the
    // range.
    const bool toEnd = atEnd();
    const int value = verticalScrollBar()->value();
    _model->setEntries(std::move(entries));
    _layOut(false);
    if (toEnd)
        scrollToEnd();
    else
        verticalScrollBar()->setValue(value);
}

bool ConversationView::atEnd() const {
    const QScrollBar *bar = verticalScrollBar();
    // True as well when everything fits, since value and maximum are then both 0.
    return bar->value() >= bar->maximum();
}

void ConversationView::scrollToEnd() {
    if (_model->rowCount() == 0) return;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ConversationView::_layOut(bool toEnd) {
    // Remembered so that resizeEvent() can tell a change of height, which needs no wrapping, from
    // a change of width.
    _laidOutWidth = viewport()->width();
    doItemsLayout();
    if (toEnd) scrollToEnd();
}

void ConversationView::resizeEvent(QResizeEvent *event) {
    const bool toEnd = atEnd();
    // The message at the top keeps its place when the width changes.
    const QModelIndex top = indexAt(QPoint(1, 1));
    // Measured before the base class handles the resize. If the top message began at -30 and
    // begins at 50 after the layout, scrolling by 80 puts it back at -30.
    const int offset = top.isValid() ? visualRect(top).top() : 0;
    QListView::resizeEvent(event);
    if (viewport()->width() != _laidOutWidth && _model->rowCount() > 0) {
        // While the window is being resized, only the rows in view (and a
        // few around them) are wrapped again at each step; the others are
        // estimated until the resizing stops.
        const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 1));
        const int first = top.isValid() ? top.row() : 0;
        // No row at the bottom edge means the messages end above it, so the last row is the limit.
        const int last = bottom.isValid() ? bottom.row() : _model->rowCount() - 1;
        _model->setEstimates(true, std::min(first, last) - 8, std::max(first, last) + 8);
        _layOut(false);
        // Switched off at once, so that sizes asked for outside this pass are exact.
        _model->setEstimates(false);
        // Each further step restarts the timer, so _settle() runs only after a pause of 150 ms.
        _settling->start();
        if (!toEnd && top.isValid())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + visualRect(top).top() - offset);
    }
    if (toEnd) scrollToEnd();
}

// Replaces the estimates by exact heights. Rows above the view may change their height in doing
// so, hence the top message is held in place here again.
void ConversationView::_settle() {
    const bool toEnd = atEnd();
    const QModelIndex top = indexAt(QPoint(1, 1));
    const int offset = top.isValid() ? visualRect(top).top() : 0;
    _layOut(false);
    if (toEnd)
        scrollToEnd();
    else if (top.isValid())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + visualRect(top).top() - offset);
}

void ConversationView::focusInEvent(QFocusEvent *event) {
    // Reading starts at the first message in view, not at the very first.
    if (!currentIndex().isValid() && _model->rowCount() > 0) {
        QModelIndex first = indexAt(QPoint(1, 1));
        // A message cut off at the top is passed over for the next one if that begins within the
        // view; a message filling the whole view is kept.
        if (first.isValid() && visualRect(first).top() < 0) {
            const QModelIndex next = _model->index(first.row() + 1);
            if (next.isValid() && visualRect(next).top() < viewport()->height()) first = next;
        }
        if (!first.isValid()) first = _model->index(_model->rowCount() - 1);
        // Set before the base class runs, which would otherwise make the first row current itself.
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
    // The focus outline is drawn only while the view has the focus, so the cards need a repaint.
    viewport()->update();
}

// Copies the whole current message, its paragraphs on separate lines; without a current row the
// clipboard stays as it is.
void ConversationView::_copy() {
    const QModelIndex current = currentIndex();
    if (current.isValid()) QGuiApplication::clipboard()->setText(_model->entry(current.row()).text());
}
