#pragma once
// A card of the theme that draws its own text. Text on a card usually takes a
// label per line, and every widget polished with the application's style
// sheet costs memory of its own; a page of hundreds of cards adds that up to
// tens of megabytes. Here the text sits in the card's layouts as items, which
// the layouts place and size like word-wrapped labels and the card paints.
// Controls (buttons …) stay real widgets in the same layouts.

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLayoutItem>
#include <QList>
#include <QStringList>

class QTextLayout;

// Wraps `layout` (its text, font and options set) in lines of `width`, the
// `leading` apart, each starting on a whole pixel; returns its height.
// `longest`, when given, becomes the width of its longest line.
int wrapLines(QTextLayout &layout, qreal width, qreal leading, qreal *longest = nullptr);

class QBoxLayout;
class QPainter;
class QTextLayout;
class TextCard;

// Paragraphs of plain text in a card's layout, each in its own font and
// colour, wrapping between words like a word-wrapped label; vertically
// centred in the room the layout gives them, like a label.
class TextItem : public QLayoutItem {
public:
    // Adds a paragraph below the others, in `font` (the card's own where it
    // sets nothing) and `colour` (the palette's text colour when invalid).
    void addParagraph(const QString &text, const QFont &font = {}, const QColor &colour = {});
    const QStringList &paragraphs() const { return _texts; }

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return _paragraphs.isEmpty(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override { _geometry = rect; }
    QRect geometry() const override { return _geometry; }
    void invalidate() override { _cachedWidth = -1; }

private:
    friend class TextCard;
    TextItem(TextCard *card, int spacing) : _card(card), _spacing(spacing) {}

    struct Paragraph {
        QFont font;
        QColor colour;
    };
    // Lays out paragraph `index` in lines of `width` from the top (0);
    // returns the height of its lines.
    int _layOut(QTextLayout &layout, int index, qreal width) const;
    // The height of all paragraphs in `width`, with the spacing between them.
    int _height(qreal width) const;
    // The widest line of any paragraph laid out in `width`.
    int _widest(qreal width) const;
    void _paint(QPainter &painter) const;

    TextCard *_card;
    int _spacing;
    QStringList _texts;
    QList<Paragraph> _paragraphs;
    QRect _geometry;
    // The last width asked about and its height; nothing else is kept, so a
    // card off screen holds little more than its texts.
    mutable int _cachedWidth = -1;
    mutable int _cachedHeight = 0;
};

// A flat white card of the theme. Screen readers meet it as a group named by
// all its text, one paragraph a line, around its controls.
class TextCard : public QFrame {
    Q_OBJECT
public:
    explicit TextCard(QWidget *parent = nullptr);

    // Adds an empty text item to `layout` (one of this card's layouts) with
    // `stretch`; `spacing` is the gap between its paragraphs, in pixels.
    TextItem *addText(QBoxLayout *layout, int spacing, int stretch = 0);
    // The paragraphs of every text item, in the order the items were added.
    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TextItem;
    void _textChanged();

    // Owned by the card's layouts.
    QList<TextItem *> _items;
};
