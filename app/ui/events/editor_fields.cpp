/*
 * Puts together one caption, input and message line per form field, and reads text or shows a
 * check's outcome through the pair handed back.
 */
#include "ui/events/editor_fields.h"

#include "ui/common/form_fields.h"
#include "ui/common/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString CheckedField::text() const {
    if (auto *line = qobject_cast<QLineEdit *>(input)) return line->text();
    // The input must be a QLineEdit or a QPlainTextEdit: whatever fails the first cast is taken
    // for the second without a check.
    return static_cast<QPlainTextEdit *>(input)->toPlainText();
}

bool CheckedField::show(const std::optional<QString> &check) const {
    setFieldMessage(input, message, check.value_or(QString()));
    return !check;
}

CheckedField addField(QVBoxLayout *column, const QString &label, QWidget *input) {
    // The column must already sit on a widget, which becomes the parent of the caption and the
    // message.
    QWidget *form = column->parentWidget();
    auto *caption = new QLabel(label, form);
    caption->setFont(theme::fieldLabel());
    column->addWidget(caption);
    input->setAccessibleName(label);
    caption->setBuddy(input);
    column->addWidget(input);
    QLabel *message = fieldMessage(form);
    message->setContentsMargins(12, 0, 0, 0);
    column->addWidget(message);
    column->addSpacing(8);
    return {input, message};
}
