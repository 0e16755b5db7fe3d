#pragma once
// Pieces the contest and question editors build their forms from.

#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;
class QWidget;

// A field of an editor form: the input and the message line under it.
struct CheckedField {
    QWidget *input = nullptr;
    QLabel *message = nullptr;
    // The text of a QLineEdit or a multi-line field.
    QString text() const;
    // Shows `check`'s message (or removes it); true when the text is valid.
    bool show(const std::optional<QString> &check) const;
};

// Adds `label` over `input` and the message line under it to `column`; the
// input is named `label` for screen readers.
CheckedField addField(QVBoxLayout *column, const QString &label, QWidget *input);
