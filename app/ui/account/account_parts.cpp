#include "ui/account/account_parts.h"

#include <QFrame>
#include <QVBoxLayout>

QVBoxLayout *cardColumn(QFrame *card) {
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    return column;
}
