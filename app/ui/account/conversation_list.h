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
#include <QString>
#include <QStyledItemDelegate>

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

// Paints a message as a card: rounded, in its tint, with a border; the
// current message of a focused list has a border in the primary colour.
class ConversationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The card's inner margins and the gap below it.
    static constexpr int kPaddingX = 20, kPaddingY = 16, kGap = 12, kRightMargin = 4;

    ConversationDelegate(ConversationModel *model, QListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The width of a card's text in the view as it is now.
    int textWidth() const;

private:
    ConversationModel *_model;
    QListView *_view;
};

// The list of messages. It keeps to the newest message while it is scrolled
// to the end (when messages arrive or the window changes size), and
// otherwise stays where the user left it. Ctrl+C copies the current message.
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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Lays the rows out now (not at the next pass of the event loop), then
    // goes back to the end when `toEnd`.
    void _layOut(bool toEnd);
    void _copy();
    // Lays every row out exactly once a resize has stopped.
    void _settle();

    ConversationModel *_model;
    ConversationDelegate *_delegate;
    int _laidOutWidth = -1;
    QTimer *_settling;
};
