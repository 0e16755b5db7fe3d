/*
 * Builds captioned inputs with a message line below them, and keeps message, character counter and
 * height in step with the text. Error messages for both LimitedField and CheckedField end in
 * setFieldMessage(), which updates the label, the input's look and the dialog's size together. The
 * counters and the multi-line field's trimming and height hang on the inputs' textChanged signals.
 * Widgets are parented to the form around them, so the helpers hand back plain pointers.
 */
#include "ui/common/form_fields.h"

#include "ui/common/dialogs.h"
#include "ui/common/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- field messages

QLabel *fieldMessage(QWidget *parent) {
    auto *line = new QLabel(parent);
    line->setObjectName(u"fieldError"_s);
    line->setWordWrap(true);
    // Plain text keeps a message containing "<" or "&" from being read as markup.
    line->setTextFormat(Qt::PlainText);
    theme::setTextRole(line, theme::TextRole::FieldMessage);
    line->hide();
    return line;
}

void setFieldMessage(QWidget *field, QLabel *line, const QString &message) {
    // Compared before the label is altered, so that showing the same message again does not resize
    // the dialog. isHidden() is the label's own state and works even before the window is shown,
    // when isVisible() would still be false.
    const bool changed = line->text() != message || line->isHidden() != message.isEmpty();
    line->setText(message);
    line->setVisible(!message.isEmpty());
    field->setAccessibleDescription(message);
    field->setProperty("invalid", !message.isEmpty());
    // Qt does not re-evaluate style sheet rules when a dynamic property changes, so the style is
    // taken off and put on again to make "invalid" take effect.
    field->style()->unpolish(field);
    field->style()->polish(field);
    if (changed) fitDialog(field);
}

// ---------------------------------------------------------------- LimitedField

LimitedField::LimitedField(const QString &label, int limit, QWidget *parent)
    : QWidget(parent), _limit(limit) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(label, this);
    caption->setFont(theme::fieldLabel());
    layout->addWidget(caption);
    _edit = new QLineEdit(this);
    _edit->setMaxLength(limit);
    _edit->setAccessibleName(label);
    caption->setBuddy(_edit);
    layout->addWidget(_edit);
    auto *below = new QHBoxLayout;
    below->setContentsMargins(12, 0, 4, 0);
    _error = fieldMessage(this);
    // The message takes all spare width and wraps there, leaving the counter its own size at the
    // right.
    below->addWidget(_error, 1);
    _counter = new QLabel(this);
    _counter->setObjectName(u"counter"_s);
    theme::setTextRole(_counter, theme::TextRole::FieldCounter);
    _counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    below->addWidget(_counter, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(below);
    connect(_edit, &QLineEdit::textChanged, this, &LimitedField::_count);
    // The signal comes only with a change, so the first "0/255" is set by hand.
    _count();
}

QString LimitedField::text() const { return _edit->text(); }

void LimitedField::setError(const QString &message) { setFieldMessage(_edit, _error, message); }

QString LimitedField::error() const { return _error->isVisible() ? _error->text() : QString(); }

void LimitedField::_count() {
    _counter->setText(u"%1/%2"_s.arg(_edit->text().size()).arg(_limit));
}

// ---------------------------------------------------------------- LimitedTextEdit

LimitedTextEdit::LimitedTextEdit(int limit, QWidget *parent) : QPlainTextEdit(parent), _limit(limit) {
    // Tab moves to the next control, as in a single-line field, instead of inserting a tab
    // character.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (toPlainText().size() > _limit) {
            // Typing or pasting stops at the limit: what went past it is
            // taken back where it went in, before the cursor, so the text
            // around it stays whole.
            QSignalBlocker block(this);
            // The cursor stands just behind what was inserted, so the excess is removed backwards
            // from it. With limit 10, text "abcdefgh" and "12345" pasted after "abc", the length
            // is 13 and the cursor at 8; positions 5 to 8 are removed and "abc12defgh" remains.
            // Signals are blocked meanwhile, so the removal does not run this handler again.
            QTextCursor cursor = textCursor();
            const int end = cursor.position();
            cursor.setPosition(qMax(0, end - int(toPlainText().size() - _limit)));
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            setTextCursor(cursor);
            if (toPlainText().size() > _limit) {
                // (Text set with the cursor at its start.)
                const int position = qMin(textCursor().position(), _limit);
                // Replacing the text sends the cursor to the start, which is why its position was
                // saved and is set again below.
                setPlainText(toPlainText().left(_limit));
                cursor = textCursor();
                cursor.setPosition(position);
                setTextCursor(cursor);
            }
        }
        _fit();
    });
    // The height depends on the padding and border the style sheet gives.
    ensurePolished();
    _fit();
}

void LimitedTextEdit::_fit() {
    const QFontMetrics fm(font());
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs. A block that is not laid out yet reports
    // no lines and still counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = qBound(_minimumLines, lines, _maximumLines);
    const int margins = contentsMargins().top() + contentsMargins().bottom() +
                        int(document()->documentMargin() * 2) + 8;
    // With a line spacing of 16 and margins of 16 in total, one line gives a height of 32 and five
    // lines, held at the default maximum of three, give 64.
    setFixedHeight(fm.lineSpacing() * lines + margins);
}

void LimitedTextEdit::setLines(int minimum, int maximum) {
    _minimumLines = minimum;
    // Keeps the range valid for qBound() in _fit(): setLines(4, 2) gives 4 and 4.
    _maximumLines = qMax(minimum, maximum);
    _fit();
}

void LimitedTextEdit::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently and can change the line count. Setting the height may
    // bring another resize, which ends once the height no longer changes.
    _fit();
}

QLabel *textCounter(QPlainTextEdit *edit, int limit) {
    auto *counter = new QLabel(edit->parentWidget());
    counter->setObjectName(u"counter"_s);
    theme::setTextRole(counter, theme::TextRole::FieldCounter);
    counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    const auto count = [counter, edit, limit] {
        counter->setText(u"%1/%2"_s.arg(edit->toPlainText().size()).arg(limit));
    };
    // A LimitedTextEdit connects its own trimming in its constructor, so that slot runs first and
    // the counter sees the trimmed text. The limit is only displayed here, not enforced. With the
    // counter as context, the connection ends when it is deleted.
    QObject::connect(edit, &QPlainTextEdit::textChanged, counter, count);
    count();
    return counter;
}

// ---------------------------------------------------------------- captioned fields

void addCaptioned(QVBoxLayout *column, const QString &label, QWidget *input) {
    auto *caption = new QLabel(label, column->parentWidget());
    caption->setFont(theme::fieldLabel());
    column->addWidget(caption);
    input->setAccessibleName(label);
    caption->setBuddy(input);
    column->addWidget(input);
}

QString CheckedField::text() const {
    if (auto *line = qobject_cast<QLineEdit *>(input)) return line->text();
    // The cast is unchecked: an input that is not a QLineEdit has to be a QPlainTextEdit.
    return static_cast<QPlainTextEdit *>(input)->toPlainText();
}

bool CheckedField::show(const std::optional<QString> &check) const {
    setFieldMessage(input, message, check.value_or(QString()));
    // Validity depends on whether there is a value, not on its text: an empty string inside the
    // optional still counts as invalid, though no message shows.
    return !check;
}

CheckedField addField(QVBoxLayout *column, const QString &label, QWidget *input) {
    addCaptioned(column, label, input);
    QLabel *message = fieldMessage(column->parentWidget());
    message->setContentsMargins(12, 0, 0, 0);
    column->addWidget(message);
    column->addSpacing(8);
    return {input, message};
}

namespace {

// Hands a click on a check box's text to the box.
class ClickToBox : public QObject {
public:
    ClickToBox(QCheckBox *box, QObject *parent) : QObject(parent), _box(box) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Acts on the release, as a button does. Returning false leaves the event to the label;
        // returning true ends it here.
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !_box || !_box->isEnabled()) return false;
        // click() toggles the box and emits its signals but does not move the focus, so that is
        // done first.
        _box->setFocus(Qt::MouseFocusReason);
        _box->click();
        return true;
    }

private:
    // Becomes null when the box is deleted before the label, so a late click finds no dangling
    // pointer.
    QPointer<QCheckBox> _box;
};

}  // namespace

QCheckBox *addWrappingCheckBox(QVBoxLayout *column, const QString &text, QWidget *parent) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *box = new QCheckBox(parent);
    box->setAccessibleName(text);
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setBuddy(box);
    label->setCursor(Qt::PointingHandCursor);
    // The label owns the filter, so both go away together.
    label->installEventFilter(new ClickToBox(box, label));
    // Aligned to the top, the box stays beside the first line when the text wraps.
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    column->addLayout(row);
    return box;
}
