#pragma once
// Dialogs of every screen: awaiting one from a coroutine, the one frame of a
// titled dialog (heading, content, a row of buttons), the buttons of that
// row, and the confirmation question.
//
// A dialog is opened over its parent window, which it blocks while it is
// open. A click on that window counts as a click outside the dialog and
// dismisses it like Escape does: through QDialog::reject(), so a dialog that
// must not close that way refuses both in its reject().

#include <QDialog>
#include <QString>

#include <QCoro/QCoroTask>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// Returns once `object` has been destroyed.
QCoro::Task<> untilDestroyed(QObject *object);

// Opens `dialog` over its parent window (never exec()) and waits until it is
// finished; returns its result. The dialog is deleted afterwards. Returns
// QDialog::Rejected when the dialog was destroyed before it finished.
QCoro::Task<int> showDialog(QDialog *dialog);
// Opens a dialog of the system (a file dialog) window-modal with open() and
// waits in the same way; the system decides what a click outside does.
QCoro::Task<int> openDialog(QDialog *dialog);

// The frame of a titled dialog inside `host`: its margins, the heading in
// the dialog title style, and the column the content goes into (returned).
// A title made of server text may be long and wraps; a fixed one stays on
// one line (a wrapping label asks for more height).
enum class TitleWrap { OneLine, Wrap };
QVBoxLayout *dialogFrame(QWidget *host, const QString &title, TitleWrap wrap = TitleWrap::OneLine);
// A row of buttons aligned to the end, added at the bottom of `frame`.
QHBoxLayout *dialogButtonRow(QVBoxLayout *frame);

enum class DialogButton {
    Dismiss,  // text button: Cancel, Close; Enter on it presses it
    Accept,   // filled button: the default, pressed by Enter anywhere else
};
// A button of a dialog's button row, named for screen readers.
QPushButton *dialogButton(const QString &text, DialogButton kind, QWidget *parent);

// Grows the dialog that holds `inside` to fit its content, after an error or
// a field message appeared. Does nothing outside a dialog. A dialog opened
// with showDialog() is fitted in the same way when it is shown.
//
// Scroll areas grow their dialog to show all of their content; one whose
// property kGrowsDialog is false keeps the height the dialog gives it.
inline constexpr char kGrowsDialog[] = "growsDialog";
void fitDialog(QWidget *inside);

// A dialog with a heading, `content` and a row of buttons the caller fills.
class TitledDialog : public QDialog {
    Q_OBJECT
public:
    TitledDialog(const QString &title, QWidget *content, QWidget *parent);
    QHBoxLayout *buttons() const { return _buttons; }

private:
    QHBoxLayout *_buttons;
};

// What confirming does. A destructive confirmation (a permanent deletion,
// removing someone, a rejection, anything that cannot be taken back) opens
// with the focus on Cancel, so that Enter pressed right after it opened
// cancels; the others open with the focus on the accepting button.
enum class Confirmation { Reversible, Destructive };

// Asks the user; true only for the accepting button ("Confirm" unless
// `acceptText` names it; the other one is "Cancel" unless `dismissText`
// names it). `message` may hold server text and is shown as plain text.
QCoro::Task<bool> confirm(QWidget *parent, QString title, QString message,
                          Confirmation kind = Confirmation::Reversible, QString acceptText = {},
                          QString dismissText = {});
