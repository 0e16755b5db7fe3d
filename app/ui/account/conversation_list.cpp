#include "ui/account/conversation_list.h"

#include "ui/common/text_card.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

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

// Where paragraph `index` of `entry` starts in the message's text.
int paragraphStart(const ConversationEntry &entry, qsizetype index) {
    int start = 0;
    for (qsizetype i = 0; i < index; ++i) start += int(entry.paragraphs[i].text.size()) + 1;
    return start;
}

// The paragraph that holds character `position` of the message's text, and
// the position within that paragraph. The line break after a paragraph
// counts as its end.
std::pair<qsizetype, int> paragraphAt(const ConversationEntry &entry, int position) {
    int start = 0;
    const qsizetype count = entry.paragraphs.size();
    for (qsizetype i = 0; i < count; ++i) {
        const int length = int(entry.paragraphs[i].text.size());
        if (position <= start + length || i + 1 == count) return {i, std::clamp(position - start, 0, length)};
        start += length + 1;
    }
    return {0, 0};
}

// The line of `layout` that shows text position `position`.
QTextLine lineOf(const QTextLayout &layout, int position) {
    QTextLine line = layout.lineForTextPosition(position);
    if (!line.isValid() && layout.lineCount() > 0) line = layout.lineAt(layout.lineCount() - 1);
    return line;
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

ConversationDelegate::ConversationDelegate(ConversationModel *model, QListView *view,
                                           const MessageSelection *selection)
    : QStyledItemDelegate(view), _model(model), _view(view), _selection(selection) {}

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
    const bool selected = _selection->row == index;
    // The caret is drawn in the current message of a focused list.
    std::optional<std::pair<qsizetype, int>> caretAt;
    if (selected && focused && _selection->caretShown) caretAt = paragraphAt(shown, _selection->caret);
    int start = 0;
    for (size_t i = 0; i < laid.paragraphs.size(); ++i) {
        const ConversationEntry::Paragraph &paragraph = shown.paragraphs[qsizetype(i)];
        const bool muted = paragraph.style == ConversationEntry::Style::Muted;
        painter->setPen(muted ? theme::muted : option.palette.color(QPalette::Text));
        const QPointF at = origin + QPointF(0, laid.tops[i]);
        QList<QTextLayout::FormatRange> marked;
        const int length = int(paragraph.text.size());
        if (selected) {
            const int from = std::max(_selection->start() - start, 0);
            const int to = std::min(_selection->end() - start, length);
            if (to > from) {
                QTextLayout::FormatRange range{from, to - from, {}};
                range.format.setBackground(option.palette.brush(QPalette::Active, QPalette::Highlight));
                range.format.setForeground(option.palette.brush(QPalette::Active, QPalette::HighlightedText));
                marked.append(range);
            }
        }
        laid.paragraphs[i]->draw(painter, at, marked);
        if (caretAt && caretAt->first == qsizetype(i)) {
            painter->setPen(option.palette.color(QPalette::Text));
            laid.paragraphs[i]->drawCursor(painter, at, caretAt->second, 1);
        }
        start += length + 1;
    }
    painter->restore();
}

// ---------------------------------------------------------------- view

ConversationView::ConversationView(QWidget *parent)
    : QListView(parent), _model(new ConversationModel(this)),
      _delegate(new ConversationDelegate(_model, this, &_selection)) {
    setObjectName(u"conversation"_s);
    setAccessibleName(tr("Conversation"));
    setModel(_model);
    setItemDelegate(_delegate);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Window);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    // A new width is laid out at once by resizeEvent().
    setResizeMode(QListView::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // The messages are text to select.
    viewport()->setCursor(Qt::IBeamCursor);

    auto *copy = new QAction(tr("Copy"), this);
    copy->setShortcut(QKeySequence::Copy);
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

void ConversationView::_copy() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    const QString selected = selectedText();
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? _model->entry(current.row()).text() : selected);
}

QString ConversationView::selectedText() const {
    if (!_selection.row.isValid() || _selection.row != currentIndex()) return {};
    return _model->entry(_selection.row.row()).text().mid(_selection.start(), _selection.end() - _selection.start());
}

QRect ConversationView::_caretRect(int row, int position) const {
    const QModelIndex index = _model->index(row);
    if (!index.isValid()) return {};
    const ConversationEntry &shown = _model->entry(row);
    const ConversationModel::Layouts &laid = _model->layouts(row, _delegate->textWidth(), font());
    const auto [paragraph, inside] = paragraphAt(shown, position);
    const QTextLayout &layout = *laid.paragraphs[size_t(paragraph)];
    const QTextLine line = lineOf(layout, inside);
    if (!line.isValid()) return {};
    const QPoint origin = visualRect(index).topLeft() +
                          QPoint(ConversationDelegate::kPaddingX, ConversationDelegate::kPaddingY + laid.tops[size_t(paragraph)]);
    return QRect(origin + QPoint(int(std::floor(line.cursorToX(inside))), int(line.y())),
                 QSize(1, int(std::ceil(line.height()))));
}

int ConversationView::_positionAt(const QModelIndex &index, QPoint point, bool onCharacter) const {
    const ConversationEntry &shown = _model->entry(index.row());
    const ConversationModel::Layouts &laid = _model->layouts(index.row(), _delegate->textWidth(), font());
    const QPointF local = QPointF(point - visualRect(index).topLeft()) -
                          QPointF(ConversationDelegate::kPaddingX, ConversationDelegate::kPaddingY);
    if (laid.paragraphs.empty() || local.y() < 0) return 0;
    // The paragraph whose top is the last above the point.
    size_t paragraph = 0;
    while (paragraph + 1 < laid.paragraphs.size() && local.y() >= laid.tops[paragraph + 1]) ++paragraph;
    const int start = paragraphStart(shown, qsizetype(paragraph));
    const QTextLayout &layout = *laid.paragraphs[paragraph];
    const qreal y = local.y() - laid.tops[paragraph];
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (y < line.y() + line.height())
            return start + line.xToCursor(local.x(), onCharacter ? QTextLine::CursorOnCharacter
                                                                 : QTextLine::CursorBetweenCharacters);
    }
    // Below the paragraph's last line: its end.
    return start + int(shown.paragraphs[qsizetype(paragraph)].text.size());
}

void ConversationView::_updateRow(const QModelIndex &index) {
    if (index.isValid()) viewport()->update(visualRect(index));
}

void ConversationView::_clearSelection() {
    const QModelIndex was = _selection.row;
    _selection = {};
    _updateRow(was);
}

void ConversationView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    // A selection belongs to the message it was made in.
    if (_selection.row.isValid() && _selection.row != current) _clearSelection();
    QListView::currentChanged(current, previous);
}

void ConversationView::_moveCaret(int position, bool extend) {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    if (_selection.row != current) {
        _selection = {};
        _selection.row = current;
    }
    _selection.caret = position;
    if (!extend) _selection.anchor = position;
    _selection.caretShown = true;
    _updateRow(current);
    // The caret stays in view, in a message taller than the list too.
    const QRect caret = _caretRect(current.row(), position);
    QScrollBar *bar = verticalScrollBar();
    if (caret.top() < 0)
        bar->setValue(bar->value() + caret.top());
    else if (caret.bottom() >= viewport()->height())
        bar->setValue(bar->value() + caret.bottom() - viewport()->height() + 1);
}

int ConversationView::_caretTarget(const QKeyEvent *event) const {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return -1;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool words = modifiers == Qt::ControlModifier;
    if (modifiers != Qt::NoModifier && !words) return -1;
    const ConversationEntry &shown = _model->entry(current.row());
    const ConversationModel::Layouts &laid = _model->layouts(current.row(), _delegate->textWidth(), font());
    const int length = int(shown.text().size());
    const bool held = _selection.row == current;
    const int from = held ? _selection.caret : 0;
    const auto [paragraph, inside] = paragraphAt(shown, from);
    const int start = paragraphStart(shown, paragraph);
    const QTextLayout &layout = *laid.paragraphs[size_t(paragraph)];
    const int paragraphLength = int(shown.paragraphs[paragraph].text.size());
    const QTextLayout::CursorMode mode = words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift a selection collapses to its start first.
        if (!shift && held && _selection.anchor != _selection.caret) return _selection.start();
        if (inside == 0) return std::max(start - 1, 0);
        return start + layout.previousCursorPosition(inside, mode);
    case Qt::Key_Right:
        if (!shift && held && _selection.anchor != _selection.caret) return _selection.end();
        if (inside >= paragraphLength) return std::min(start + paragraphLength + 1, length);
        return start + layout.nextCursorPosition(inside, mode);
    default:
        break;
    }
    // Up, Down, Home and End move the caret only with Shift: alone they go
    // from message to message.
    if (!shift || words) return -1;
    const QTextLine line = lineOf(layout, inside);
    if (!line.isValid()) return -1;
    switch (event->key()) {
    case Qt::Key_Home:
        return start + line.textStart();
    case Qt::Key_End: {
        int end = line.textStart() + line.textLength();
        // A wrapped line ends before the blank it broke at.
        if (end < paragraphLength && end > line.textStart() && shown.paragraphs[paragraph].text[end - 1].isSpace())
            --end;
        return start + end;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        const qreal x = line.cursorToX(inside);
        qsizetype target = paragraph;
        int lineNumber = line.lineNumber() + (up ? -1 : 1);
        if (lineNumber < 0) {
            if (paragraph == 0) return 0;
            target = paragraph - 1;
            lineNumber = laid.paragraphs[size_t(target)]->lineCount() - 1;
        } else if (lineNumber >= layout.lineCount()) {
            if (paragraph + 1 >= shown.paragraphs.size()) return length;
            target = paragraph + 1;
            lineNumber = 0;
        }
        const QTextLine next = laid.paragraphs[size_t(target)]->lineAt(lineNumber);
        return paragraphStart(shown, target) + (next.isValid() ? next.xToCursor(x) : 0);
    }
    default:
        return -1;
    }
}

void ConversationView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event == QKeySequence::SelectAll) {
        _moveCaret(0, false);
        _moveCaret(int(_model->entry(current.row()).text().size()), true);
        event->accept();
        return;
    }
    if (const int target = _caretTarget(event); target >= 0) {
        _moveCaret(target, event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ConversationView::_pressed(const QModelIndex &index) {
    setFocus(Qt::MouseFocusReason);
    if (currentIndex() == index) return;
    // The message pressed stays where it is under the mouse.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
}

void ConversationView::mousePressEvent(QMouseEvent *event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mousePressEvent(event);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier && _selection.row == index;
    _pressed(index);
    _dragging = true;
    _moveCaret(_positionAt(index, event->position().toPoint()), extend);
    event->accept();
}

void ConversationView::mouseMoveEvent(QMouseEvent *event) {
    if (!_dragging || !(event->buttons() & Qt::LeftButton) || !_selection.row.isValid()) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragged past the top or the bottom, the list follows.
    QScrollBar *bar = verticalScrollBar();
    if (point.y() < 0)
        bar->setValue(bar->value() - bar->singleStep());
    else if (point.y() >= viewport()->height())
        bar->setValue(bar->value() + bar->singleStep());
    _selection.caret = _positionAt(_selection.row, point);
    _updateRow(_selection.row);
    event->accept();
}

void ConversationView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && _dragging) {
        _dragging = false;
        // Where the system has one, the selection is there to paste with the middle button.
        if (QClipboard *clipboard = QGuiApplication::clipboard(); clipboard->supportsSelection()) {
            if (const QString selected = selectedText(); !selected.isEmpty())
                clipboard->setText(selected, QClipboard::Selection);
        }
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void ConversationView::mouseDoubleClickEvent(QMouseEvent *event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    _pressed(index);
    // The word under the mouse.
    const ConversationEntry &shown = _model->entry(index.row());
    const int position = _positionAt(index, event->position().toPoint(), true);
    const auto [paragraph, inside] = paragraphAt(shown, position);
    const QString &text = shown.paragraphs[paragraph].text;
    const int start = paragraphStart(shown, paragraph);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(inside);
    const int from = finder.isAtBoundary() ? inside : int(finder.toPreviousBoundary());
    finder.setPosition(inside);
    const qsizetype to = finder.toNextBoundary();
    _dragging = false;
    _moveCaret(start + std::max(from, 0), false);
    _moveCaret(start + int(to < 0 ? text.size() : to), true);
    event->accept();
}
