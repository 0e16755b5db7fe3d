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
    _mark = mark;
    _holder->setFocus(Qt::OtherFocusReason);
}

void FocusKeeper::restore(QWidget *body) {
    if (!_mark) return;
    const Mark mark = *_mark;
    _mark.reset();
    if (!body || !_holder || body->window()->focusWidget() != _holder) return;  // the user moved on
    // A long listing makes its rows' buttons as the rows are reached; every
    // row has one of each, so the mark's place is its row.
    for (ListingTable *table : body->findChildren<ListingTable *>()) table->makeRows(mark.ordinal + 1);
    QList<QWidget *> same;
    QWidget *first = nullptr;
    for (QWidget *widget : body->findChildren<QWidget *>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled() || !widget->isVisibleTo(body))
            continue;
        if (!first) first = widget;
        if (widget->accessibleName() == mark.name) same << widget;
    }
    QWidget *target = same.isEmpty() ? first : same[qMin(mark.ordinal, same.size() - 1)];
    if (target) target->setFocus(Qt::OtherFocusReason);
}
