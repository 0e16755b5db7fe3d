#pragma once
// Checks of the text typed into a form field: nothing when the text is
// valid, else the message shown for it.

#include <QString>

#include <optional>

// Valid when the text is present and not blank.
std::optional<QString> requiredText(const QString &text);
// Valid when the text (blanks at both ends ignored; a null text counts as
// empty) is a whole decimal number from 1 to `maximum`.
std::optional<QString> integerRange(const QString &text, int maximum);
