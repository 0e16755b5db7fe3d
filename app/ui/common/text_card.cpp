/*
 * Lets a card wrap, measure and paint its own paragraphs instead of holding a label for each.
 * addText() puts a TextItem into one of the card's layouts; the layout asks it for sizes and gives
 * it a rectangle, and the card's paintEvent() has it draw there. Measuring and painting both go
 * through _layOut(), so they break lines alike. New text or a new font, style or direction drops
 * the cached height and makes the layout ask again.
 */
#include "ui/common/text_card.h"

#include "ui/common/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// A screen reader meets a card as a group named by its text (unless the
// card is given a name of its own), read from the card when asked.
class AccessibleCard : public QAccessibleWidget {
public:
    explicit AccessibleCard(TextCard *card) : QAccessibleWidget(card, QAccessible::Grouping) {}
    QString text(QAccessible::Text kind) const override {
        // A name set on the card itself wins; the joined texts only fill an empty one.
        const QString own = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !own.isEmpty()) return own;
        return static_cast<TextCard *>(widget())->texts().join(QLatin1Char('\n'));
    }
};

QAccessibleInterface *accessibleCard(const QString &className, QObject *object) {
    // Qt also asks with the names of base classes, so a class derived from TextCard is served too.
    // Null leaves the object to other factories.
    if (className == QLatin1String("TextCard") && object && object->isWidgetType())
        return new AccessibleCard(static_cast<TextCard *>(object));
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TextItem

void TextItem::addParagraph(const QString &text, const QFont &font, const QColor &colour) {
    // `_texts` and `_paragraphs` run in parallel: index i in both is the same paragraph, so they
    // must grow together.
    _texts << text;
    _paragraphs.append({font, colour});
    _cachedWidth = -1;
    _card->_textChanged();
}

int wrapLines(QTextLayout &layout, qreal width, qreal leading, qreal *longest) {
    qreal height = 0;
    if (longest) *longest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (line.lineNumber() > 0) height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (longest) *longest = std::max(*longest, line.naturalTextWidth());
    }
    layout.endLayout();
    return int(std::ceil(height));
}

int TextItem::_layOut(QTextLayout &layout, int index, qreal width) const {
    // Resolved at each layout, so a paragraph that sets only some attributes follows later changes
    // of the card's font.
    const QFont font = _paragraphs[index].font.resolve(_card->font());
    // Line breaks in the text break lines, as in a label.
    QString text = _texts[index];
    // QTextLayout breaks a line at this separator but not at a newline character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(QFont(font, _card));
    const Qt::LayoutDirection direction = _card->layoutDirection();
    QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeft));
    option.setTextDirection(direction);
    // Breaks only between words; _widest(0) relies on this to find the longest word.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);

    return wrapLines(layout, width, QFontMetricsF(font, _card).leading());
}

int TextItem::_height(qreal width) const {
    int height = 0;
    for (int i = 0; i < _paragraphs.size(); ++i) {
        QTextLayout layout;
        // Spacing goes before each paragraph but the first: three of height 20 with a spacing of 4
        // make 68.
        height += _layOut(layout, i, width) + (i > 0 ? _spacing : 0);
    }
    return height;
}

int TextItem::_widest(qreal width) const {
    qreal widest = 0;
    for (int i = 0; i < _paragraphs.size(); ++i) {
        QTextLayout layout;
        _layOut(layout, i, width);
        for (int line = 0; line < layout.lineCount(); ++line)
            widest = std::max(widest, layout.lineAt(line).naturalTextWidth());
    }
    // Rounded up, as a width cut from 120.3 to 120 could wrap the last word.
    return int(std::ceil(widest));
}

int TextItem::heightForWidth(int width) const {
    // -1 stands for "nothing cached"; addParagraph() and invalidate() set it.
    if (width != _cachedWidth) {
        _cachedHeight = _height(width);
        _cachedWidth = width;
    }
    return _cachedHeight;
}

QSize TextItem::sizeHint() const {
    // The natural width of the longest paragraph, at most some 80 characters.
    const int width = std::min(_widest(QWIDGETSIZE_MAX), _card->fontMetrics().averageCharWidth() * 80);
    return {width, heightForWidth(width)};
}

QSize TextItem::minimumSize() const {
    // As narrow as the longest word, as high as the paragraphs unwrapped.
    return {_widest(0), _height(QWIDGETSIZE_MAX)};
}

QSize TextItem::maximumSize() const { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

void TextItem::_paint(QPainter &painter) const {
    const int width = _geometry.width();
    // A text 60 high in a room of 100 starts 20 down. One taller than its room starts at the top
    // and runs over the bottom, not over both ends.
    int top = _geometry.top() + std::max(0, (_geometry.height() - heightForWidth(width)) / 2);
    for (int i = 0; i < _paragraphs.size(); ++i) {
        QTextLayout layout;
        const int height = _layOut(layout, i, width);
        const QColor &colour = _paragraphs[i].colour;
        // The palette is read while painting, so a paragraph without a colour follows a palette
        // change.
        painter.setPen(colour.isValid() ? colour : _card->palette().color(_card->foregroundRole()));
        layout.draw(&painter, QPointF(_geometry.left(), top));
        top += height + _spacing;
    }
}

// ---------------------------------------------------------------- TextCard

TextCard::TextCard(QWidget *parent) : QFrame(parent) {
    // A static initialiser runs once, so the factory is installed with the first card and not
    // again for each one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleCard);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    theme::makeCard(this);
}

TextItem *TextCard::addText(QBoxLayout *layout, int spacing, int stretch) {
    auto *item = new TextItem(this, spacing);
    // Nothing takes items out of this list, so an item has to stay in its layout as long as the
    // card is in use.
    _items << item;
    layout->addItem(item);
    // The item was just appended, so it is the last in the layout.
    if (stretch) layout->setStretch(layout->count() - 1, stretch);
    return item;
}

QStringList TextCard::texts() const {
    QStringList texts;
    for (const TextItem *item : _items) texts << item->paragraphs();
    return texts;
}

void TextCard::paintEvent(QPaintEvent *event) {
    // The frame is drawn first, so that the text lies on top of it.
    QFrame::paintEvent(event);
    QPainter painter(this);
    for (const TextItem *item : _items)
        if (item->geometry().intersects(event->rect())) item->_paint(painter);
}

void TextCard::changeEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        // Heights cached for the old font or style must go before the layout asks again.
        for (TextItem *item : _items) item->invalidate();
        if (layout()) layout()->invalidate();
        update();
        break;
    default:
        break;
    }
    QFrame::changeEvent(event);
}

void TextCard::_textChanged() {
    // The card may have no layout of its own yet. The update() is needed too, since new text of
    // the same size moves nothing and would not be repainted.
    if (layout()) layout()->invalidate();
    update();
}
