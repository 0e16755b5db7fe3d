#pragma once
// Small pieces the account screens share: an icon button of a bar, the
// column inside a card and a line of text the user can select and copy.

#include "ui/common/icons.h"

#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

// An icon button named by its tooltip for screen readers.
QToolButton *accountIconButton(Glyph glyph, const QString &tip, QWidget *parent);
// The column of a card's content, with the card's inner margins.
QVBoxLayout *cardColumn(QFrame *card);
// Wrapping plain text that can be selected with the mouse or the keyboard.
QLabel *selectableText(const QString &text, QWidget *parent);
// Sizes a dialog whose form scrolls so that the whole form shows when the
// window under it has room, and the dialog fits in that window otherwise.
// Call before the dialog is shown: it is then centred at that size.
void fitToWindow(QDialog *dialog, QWidget *window);
