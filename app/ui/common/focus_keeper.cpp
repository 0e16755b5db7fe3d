#include "ui/common/focus_keeper.h"

#include "ui/common/listing_table.h"

#include <QList>

void FocusKeeper::hold(QWidget *body) {
    if (!body || !_holder) return;
    QWidget *focused = body->window()->focusWidget();
    // (Already held when the holder itself has the focus.)
    if (!focused || focused == _holder || !body->isAncestorOf(focused)) return;
    Mark mark{focused->accessibleName(), 0};
    for (QWidget *widget : body->findChildren<QWidget *>()) {
        if (widget == focused) break;
        if (widget->accessibleName() == mark.name) ++mark.ordinal;
    }
    // A listing row's control is remembered by its row: a long listing has
    // the widgets of only some rows, made in no particular order.
    for (QWidget *up = focused->parentWidget(); up && up != body; up = up->parentWidget()) {
        if (auto *table = qobject_cast<ListingTable *>(up)) {
            mark.row = table->rowOf(focused);
            break;
        }
    }
    _mark = mark;
    _holder->setFocus(Qt::OtherFocusReason);
}

void FocusKeeper::restore(QWidget *body) {
    if (!_mark) return;
    const Mark mark = *_mark;
    _mark.reset();
    if (!body || !_holder || body->window()->focusWidget() != _holder) return;  // the user moved on
    const auto usable = [body](QWidget *widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(body);
    };
    // The same row of the listing (its last row when it has fewer now).
    if (mark.row >= 0) {
        for (ListingTable *table : body->findChildren<ListingTable *>()) {
            const int rows = table->model()->rowCount();
            QWidget *row = rows > 0 ? table->rowWidget(qMin(mark.row, rows - 1)) : nullptr;
            if (!row) continue;
            for (QWidget *widget : row->findChildren<QWidget *>()) {
                if (!usable(widget) || widget->accessibleName() != mark.name) continue;
                widget->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    QList<QWidget *> same;
    QWidget *first = nullptr;
    for (QWidget *widget : body->findChildren<QWidget *>()) {
        if (!usable(widget)) continue;
        if (!first) first = widget;
        if (widget->accessibleName() == mark.name) same << widget;
    }
    QWidget *target = same.isEmpty() ? first : same[qMin(mark.ordinal, same.size() - 1)];
    if (target) target->setFocus(Qt::OtherFocusReason);
}
