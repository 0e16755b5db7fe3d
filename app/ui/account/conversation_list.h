#pragma once
// The messages of a support conversation as one list: the ticket first, then
// every reply, each drawn as a card of wrapped plain text. One list view with
// a model and a delegate instead of a card widget per message, so that a
// conversation of hundreds of replies opens, grows and resizes at once, is a
// single Tab stop and is read message by message with the arrow keys.

#include "ui/common/theme.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QPersistentModelIndex>
#include <QString>
#include <QStyledItemDelegate>

#include <algorithm>
#include <memory>

class QTextLayout;
class QTimer;

// One message of the conversation: its card's tint and its paragraphs, top
// to bottom, each in its own style.
struct ConversationEntry {
    enum class Style { Headline, Heading, Body, Muted };
    struct Paragraph {
        Style style = Style::Body;
        QString text;
        bool operator==(const Paragraph &) const = default;
    };
    // "supportReply", "institutionReply" or "ticketCard".
    QString kind;
    theme::CardTint tint = theme::CardTint::White;
    QList<Paragraph> paragraphs;

    bool operator==(const ConversationEntry &other) const {
        return kind == other.kind && paragraphs == other.paragraphs;
    }
    // What a screen reader says for the card: its paragraphs, a line each.
    QString text() const;
};

// The messages shown. A new set of messages changes only the rows that
// differ, so a reply added at the end is one inserted row and the rows above
// keep their place.
class ConversationModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int KindRole = Qt::UserRole + 1;

    explicit ConversationModel(QObject *parent = nullptr);
    ~ConversationModel() override;

    void setEntries(QList<ConversationEntry> entries);
    const ConversationEntry &entry(int row) const { return _entries[row].entry; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The row's paragraphs laid out in `width` pixels and their total height.
    // They are wrapped again only for a width outside the range where the
    // last wrap holds: no narrower than its longest line (every line still
    // fits) and no wider than the width it was made for (unless every
    // paragraph is one line, which stays one line however wide).
    struct Layouts {
        int fits = -1, upTo = -1;  // the range where the lines are as they are
        int height = 0;
        std::vector<std::unique_ptr<QTextLayout>> paragraphs;
        std::vector<int> tops;  // each paragraph's top, from the first one's
    };
    const Layouts &layouts(int row, int width, const QFont &base) const;
    // The height of the row's text in `width`: exact for the rows from
    // `first` to `last` and for rows whose lines stay as they are; for the
    // others, while the view is being resized, an estimate from their last
    // height (the view lays them out exactly once the resizing stops).
    int height(int row, int width, const QFont &base) const;
    void setEstimates(bool estimate, int first = 0, int last = -1);

private:
    struct Row {
        ConversationEntry entry;
        mutable std::shared_ptr<Layouts> layouts;
    };
    QList<Row> _entries;
    bool _estimate = false;
    int _exactFirst = 0, _exactLast = -1;
};

// Text selected inside one message: from `anchor` to `caret`, character
// positions in the message's text (its paragraphs joined by line breaks,
// as ConversationEntry::text() gives it).
struct MessageSelection {
    QPersistentModelIndex row;
    int anchor = 0, caret = 0;
    // Whether the caret is drawn: once the user placed it with the mouse or
    // moved it with the keyboard.
    bool caretShown = false;
    int start() const { return std::min(anchor, caret); }
    int end() const { return std::max(anchor, caret); }
};

// Paints a message as a card: rounded, in its tint, with a border; the
// current message of a focused list has a border in the primary colour.
// Selected text is drawn in the highlight colours, and the caret where the
// user left it.
class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The card's inner margins and the gap below it.
    static constexpr int kPaddingX = 20, kPaddingY = 16, kGap = 12, kRightMargin = 4;

    ConversationDelegate(ConversationModel *model, QListView *view, const MessageSelection *selection);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The width of a card's text in the view as it is now.
    int textWidth() const;

private:
    ConversationModel *_model;
    QListView *_view;
    const MessageSelection *_selection;
};

// The list of messages. It keeps to the newest message while it is scrolled
// to the end (when messages arrive or the window changes size), and
// otherwise stays where the user left it.
//
// The text of a message can be selected as in a label: dragging with the
// mouse, a double click for a word, and on the current message Shift with
// Left and Right (Ctrl for words), Up and Down (by line), Home and End, or
// Ctrl+A for all of it; Left and Right alone move the caret. Up and Down
// without Shift go from message to message. Ctrl+C copies the selected
// text, or the whole current message when nothing is selected.
class ConversationView : public QListView {
    Q_OBJECT
public:
    explicit ConversationView(QWidget *parent = nullptr);

    ConversationModel *conversation() const { return _model; }
    // Shows `entries`; the view stays where it was, or at the end when it
    // was there.
    void setEntries(QList<ConversationEntry> entries);
    // Whether the last message is shown to its end.
    bool atEnd() const;
    // Scrolls to the end of the last message.
    void scrollToEnd();
    // The text selected in the current message; empty when there is none.
    QString selectedText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // The character position of message `index` nearest to `point` (in the
    // viewport); a point above the text gives its start, one below its end.
    int _positionAt(const QModelIndex &index, QPoint point, bool onCharacter = false) const;
    // Moves the caret of the current message to `position`; with `extend`
    // the selection grows or shrinks to it, otherwise it is dropped.
    void _moveCaret(int position, bool extend);
    // The position a key press takes the caret to from the current one, or
    // -1 for a key that does not move it.
    int _caretTarget(const QKeyEvent *event) const;
    // Where the caret stands before character `position` of message `row`,
    // in the viewport's coordinates: one pixel wide and a line high.
    QRect _caretRect(int row, int position) const;
    void _clearSelection();
    // Makes the message pressed with the mouse the current one, with the
    // keyboard's focus.
    void _pressed(const QModelIndex &index);
    void _updateRow(const QModelIndex &index);
    // Lays the rows out now (not at the next pass of the event loop), then
    // goes back to the end when `toEnd`.
    void _layOut(bool toEnd);
    void _copy();
    // Lays every row out exactly once a resize has stopped.
    void _settle();

    ConversationModel *_model;
    MessageSelection _selection;
    ConversationDelegate *_delegate;
    bool _dragging = false;
    int _laidOutWidth = -1;
    QTimer *_settling;
};
