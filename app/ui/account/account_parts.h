#pragma once
// Small pieces the account screens share: the column inside a card.

#include "ui/common/widgets.h"

class QFrame;
class QVBoxLayout;

// The column of a card's content, with the card's inner margins.
QVBoxLayout *cardColumn(QFrame *card);
