/*
 * Builds the padded columns and wrapping labels of the account's cards, and picks the currency an
 * amount is shown in.
 */
#include "ui/account/account_parts.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QVBoxLayout *cardColumn(QFrame *card) {
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    return column;
}

QLabel *textLine(const QString &text, QWidget *parent, QFont font) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A default-constructed QFont stands for "none given"; the label then keeps the font it
    // inherits.
    if (font != QFont()) label->setFont(font);
    return label;
}

QString currencyOf(const Json &record, const char *key) {
    const Json &currency = member(record, key);
    return currency.is_null() ? u"KES"_s : jsonText(currency);
}
