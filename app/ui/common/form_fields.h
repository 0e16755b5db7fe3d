#pragma once
// Fields of the editors and the checks of their text.

#include "data/field_checks.h"

#include <QString>
#include <QWidget>

#include <optional>

#include <QPlainTextEdit>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The message line under a field: small text in the error colour, hidden
// while empty.
QLabel *fieldMessage(QWidget *parent);
// Shows `message` under `field` (or removes it when empty): the field is
// marked invalid and describes the message to screen readers, and the dialog
// around it grows to fit.
void setFieldMessage(QWidget *field, QLabel *line, const QString &message);

// Adds the caption `label` and under it `input` to `column`; the input is
// named `label` for screen readers and the caption's mnemonic focuses it.
void addCaptioned(QVBoxLayout *column, const QString &label, QWidget *input);

// A field of an editor form: the input and the message line under it.
struct CheckedField {
    QWidget *input = nullptr;
    QLabel *message = nullptr;
    // The text of a QLineEdit or a multi-line field.
    QString text() const;
    // Shows `check`'s message (or removes it); true when the text is valid.
    bool show(const std::optional<QString> &check) const;
};

// Adds `label` over `input` and the message line under it to `column`.
CheckedField addField(QVBoxLayout *column, const QString &label, QWidget *input);

// A line edit that accepts at most `limit` characters, with a counter
// ("12/255") and room for a message below it.
class LimitedField : public QWidget {
    Q_OBJECT
public:
    LimitedField(const QString &label, int limit, QWidget *parent = nullptr);
    QLineEdit *edit() const { return _edit; }
    QString text() const;
    // Shows `message` under the field, or removes it when empty.
    void setError(const QString &message);
    QString error() const;

private:
    void _count();

    QLineEdit *_edit;
    QLabel *_counter;
    QLabel *_error;
    int _limit;
};

// A text field of one to three lines that grows with its text and accepts
// at most `limit` characters.
class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    LimitedTextEdit(int limit, QWidget *parent = nullptr);
    // How many lines high it is empty and at most (1 and 3 unless set).
    void setLines(int minimum, int maximum);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fit();
    int _limit;
    int _minimumLines = 1;
    int _maximumLines = 3;
};

// The character counter ("12/2000") of a multi-line field, kept up to date.
QLabel *textCounter(QPlainTextEdit *edit, int limit);

// A check box whose label wraps to the width it is given (the label of a
// QCheckBox never wraps). The box is named by the whole text for screen
// readers; a click on the text toggles it, as a click on the box does.
QCheckBox *addWrappingCheckBox(QVBoxLayout *column, const QString &text, QWidget *parent);
