#include "ui/common/accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace {

class AccessibleScrollArea : public QAccessibleWidget {
public:
    explicit AccessibleScrollArea(QAbstractScrollArea *area) : QAccessibleWidget(area, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface *child(int index) const override {
        const QWidgetList shown = children();
        if (index < 0 || index >= shown.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        QObject *object = child ? child->object() : nullptr;
        if (!object || !object->isWidgetType()) return -1;
        return int(children().indexOf(static_cast<QWidget *>(object)));
    }

    QAccessibleInterface *childAt(int x, int y) const override {
        if (!area()->isVisible()) return nullptr;
        for (QWidget *shown : children())
            if (QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(shown);
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return static_cast<QAbstractScrollArea *>(widget()); }

    // The viewport, then the containers of the scroll bars that are shown,
    // then the corner widget when shown: the toolkit's order.
    QWidgetList children() const {
        QWidgetList shown;
        QAbstractScrollArea *scrollArea = area();
        if (QWidget *viewport = scrollArea->viewport()) shown << viewport;
        for (QScrollBar *bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget()) shown << bar->parentWidget();
        if (QWidget *corner = scrollArea->cornerWidget(); corner && corner->isVisible()) shown << corner;
        return shown;
    }
};

// Asked for each class of an object from the most derived one up, before the
// toolkit's own factory: item views and text editors keep the toolkit's
// interfaces (they are met first), every other scroll area gets this one.
QAccessibleInterface *accessibleScrollArea(const QString &className, QObject *object) {
    if ((className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea")) &&
        object && object->isWidgetType())
        return new AccessibleScrollArea(static_cast<QAbstractScrollArea *>(object));
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleScrollArea);
        return true;
    }();
    Q_UNUSED(installed);
}
