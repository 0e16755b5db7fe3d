/*
 * Qt asks heightForWidth() how tall the controls become at a given width and later hands the final
 * rectangle to setGeometry(). Both go through _arrange(), so the measured height and the placed
 * lines follow the same wrapping rule. sizeHint() asks for one unbroken line, while minimumSize()
 * lets the layout shrink until its widest item fills a line.
 */
#include "ui/common/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// The layout owns its items. takeAt() gives them up from the front and returns null once the list
// is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { _items << item; }

int FlowLayout::count() const { return int(_items.size()); }

QLayoutItem *FlowLayout::itemAt(int index) const { return index >= 0 && index < _items.size() ? _items[index] : nullptr; }

QLayoutItem *FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // As narrow as its widest control: the others go onto further lines.
    QSize size;
    for (const QLayoutItem *item : _items) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty()) continue;
        width += (width > 0 ? spacing() : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    QList<QLayoutItem *> line;
    int lineWidth = 0;
    int lineHeight = 0;
    // Places the line, each control centred in its height.
    const auto place = [&] {
        int x = area.x();
        for (QLayoutItem *item : std::as_const(line)) {
            const QSize size = item->sizeHint();
            if (apply) item->setGeometry(QRect(QPoint(x, y + (lineHeight - size.height()) / 2), size));
            x += size.width() + spacing();
        }
    };
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // The first control of a line stays there even when it is too wide, so no line is left
        // empty. With width 100, spacing 8 and controls 40, 40 and 30 wide, the first two take 88
        // and the third would need 126, so it wraps.
        if (!line.isEmpty() && lineWidth + spacing() + size.width() > area.width()) {
            place();
            y += lineHeight + spacing();
            line.clear();
            lineWidth = 0;
            lineHeight = 0;
        }
        lineWidth += (line.isEmpty() ? 0 : spacing()) + size.width();
        lineHeight = qMax(lineHeight, size.height());
        line << item;
    }
    // The loop places a line only when the next one begins, so the last line is still waiting
    // here.
    place();
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}
