#include "ui/account/account_parts.h"

#include "ui/common/theme.h"

#include <QDialog>
#include <QFrame>
#include <QScrollArea>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QToolButton *accountIconButton(Glyph glyph, const QString &tip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(glyphIcon(glyph, theme::onSurfaceVariant()));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QVBoxLayout *cardColumn(QFrame *card) {
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    return column;
}

QLabel *selectableText(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAccessibleName(text);
    return label;
}

void fitToWindow(QDialog *dialog, QWidget *window) {
    dialog->ensurePolished();
    if (QLayout *layout = dialog->layout()) layout->activate();
    QSize size = dialog->sizeHint();
    if (auto *scroll = dialog->findChild<QScrollArea *>(); scroll && scroll->widget())
        size.rheight() += qMax(0, scroll->widget()->sizeHint().height() - scroll->sizeHint().height());
    if (window) size.setHeight(qMin(size.height(), window->height() - 48));
    dialog->resize(size);
}
