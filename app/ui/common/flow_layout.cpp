#include "ui/common/flow_layout.h"

#include <QWidget>

#include <utility>

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

int FlowLayout::count() const { return int(_items.size()); }

QLayoutItem *FlowLayout::itemAt(int index) const { return _items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: one item per row.
    QSize size;
    for (const QLayoutItem *item : _items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything in one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? spacing() : 0) + hint.width();
        height = qMax(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect &rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int y = area.y();
    // The items of the row being filled, with their sizes; placed once the
    // row is complete, each centred in the row's height.
    QList<std::pair<QLayoutItem *, QSize>> row;
    int rowWidth = 0;
    int rowHeight = 0;
    const auto place = [&] {
        int x = area.x();
        for (const auto &[item, size] : std::as_const(row)) {
            if (apply) item->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
            x += size.width() + spacing();
        }
    };
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint();
        // An item wider than the whole row gets the row.
        size.setWidth(qMax(qMin(size.width(), area.width()), item->minimumSize().width()));
        if (!row.isEmpty() && rowWidth + spacing() + size.width() > area.width()) {
            place();
            y += rowHeight + spacing();
            row.clear();
            rowWidth = 0;
            rowHeight = 0;
        }
        rowWidth += (row.isEmpty() ? 0 : spacing()) + size.width();
        rowHeight = qMax(rowHeight, size.height());
        row.append({item, size});
    }
    place();
    return y + rowHeight - rect.y() + margins.bottom();
}
