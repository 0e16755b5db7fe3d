#pragma once
// Keeps the keyboard focus on "the same" control while a screen rebuilds
// the part that holds it, or disables its controls during an action.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class FocusKeeper {
public:
    // `holder` takes the focus while the controls are away: a widget around
    // them that accepts focus (Qt would otherwise hand the focus to the next
    // control in the window).
    explicit FocusKeeper(QWidget *holder = nullptr) : _holder(holder) {}
    void setHolder(QWidget *holder) { _holder = holder; }

    // Remembers the control inside `body` that has the focus, by its
    // accessible name and its place among the body's controls of that name,
    // and parks the focus on the holder. Does nothing when the focus is
    // elsewhere.
    void hold(QWidget *body);
    // Whether a control is remembered.
    bool holding() const { return _mark.has_value(); }
    // Moves the focus to the remembered control in `body` (rebuilt or not),
    // else to the first control it has, and forgets the mark. When the user
    // has meanwhile put the focus somewhere else, only forgets it.
    void restore(QWidget *body);

private:
    struct Mark {
        QString name;
        qsizetype ordinal = 0;
        int row = -1;  // the listing row of a row's control
    };
    QPointer<QWidget> _holder;
    std::optional<Mark> _mark;
};
