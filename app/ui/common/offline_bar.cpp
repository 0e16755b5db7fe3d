/*
 * Moves a single notice bar between pages instead of making one for each. follow() looks for a
 * visible application bar in a vertical layout, places the notice right after it and announces it,
 * or takes the notice back to its home and hides it.
 */
#include "ui/common/offline_bar.h"

#include "ui/common/icons.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OfflineBar::OfflineBar(QWidget *parent) : QFrame(parent) {
    setObjectName(u"offlineBar"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(12);
    row->addWidget(new GlyphLabel(Glyph::CloudOff, theme::accent::amber, 20, this), 0, Qt::AlignVCenter);
    _label = new QLabel(text(), this);
    _label->setObjectName(u"offlineText"_s);
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setAccessibleName(text());
    row->addWidget(_label, 1);
    setAccessibleName(text());
    hide();
}

QString OfflineBar::text() {
    return u"No connection. Nothing is sent while offline; this screen reloads when the connection is back."_s;
}

void OfflineBar::follow(bool offline, QWidget *page, QWidget *home) {
    QWidget *bar = nullptr;
    if (offline && page) {
        // Only a bar whose parent has a vertical layout will do, which is what the cast to
        // QVBoxLayout further down relies on.
        for (QWidget *candidate : page->findChildren<QWidget *>(u"appBar"_s))
            if (candidate->isVisibleTo(page) && candidate->parentWidget() &&
                qobject_cast<QVBoxLayout *>(candidate->parentWidget()->layout())) {
                bar = candidate;
                break;
            }
    }
    // Read before any move, since setParent() hides the widget.
    const bool wasShown = isVisible();
    if (!bar) {
        if (parentWidget() != home) setParent(home);
        hide();
        return;
    }
    auto *column = static_cast<QVBoxLayout *>(bar->parentWidget()->layout());
    if (parentWidget() != bar->parentWidget() || column->indexOf(this) != column->indexOf(bar) + 1) {
        // Taken out first, because this shifts the positions: with the notice at 0 and the
        // application bar at 1, the bar drops to 0 and the notice goes in at 1.
        if (QWidget *old = parentWidget(); old && old->layout()) old->layout()->removeWidget(this);
        setParent(bar->parentWidget());
        column->insertWidget(column->indexOf(bar) + 1, this);
    }
    setVisible(true);
    // setVisible(true) does not bring it on screen while a parent is hidden, so isVisible() is
    // asked again.
    if (!wasShown && isVisible()) {
        // Said once when it appears, without moving the focus to it.
        QAccessibleEvent alert(_label, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}
