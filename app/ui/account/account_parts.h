#pragma once
// Small pieces the account screens share: the column inside a card, a
// line of plain text, and the currency of a record.

#include "data/json_values.h"
#include "ui/common/widgets.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;

// The colour of the account entries' icons (and of their empty states).
inline const QColor kEntryIcon{0x19, 0x3F, 0x76};

// The column of a card's content, with the card's inner margins.
QVBoxLayout *cardColumn(QFrame *card);

// A label of plain text that wraps, in `font` when one is given.
QLabel *textLine(const QString &text, QWidget *parent, QFont font = {});

// The currency named by `key` in `record`; KES when it is null or missing.
QString currencyOf(const Json &record, const char *key);
