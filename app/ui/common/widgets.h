#pragma once
// Small building blocks shared by the screens: progress indicators, an
// eliding label, transient notices and the logo.

#include "ui/common/icons.h"
#include "ui/common/theme.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QTimer;

// An indeterminate circular progress indicator.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size, QColor color = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _size;
    QColor _color;
    int _angle = 0;
    QTimer *_timer;
};

// While active, shows a small spinning icon on a button in place of its icon.
class ButtonSpinner : public QObject {
    Q_OBJECT
public:
    ButtonSpinner(QAbstractButton *button, int size);
    void setActive(bool active, const QIcon &idleIcon);
    bool isActive() const;

private:
    void _frame();
    QAbstractButton *_button;
    int _size;
    int _angle = 0;
    QTimer *_timer;
};

// One line of text cut with an ellipsis when it does not fit; the full text
// stays available as its tooltip and accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return _text; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _update();
    QString _text;
};

// A centred icon drawn from a glyph, sharp at every scale.
class GlyphLabel : public QWidget {
    Q_OBJECT
public:
    GlyphLabel(Glyph glyph, QColor color, int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph _glyph;
    QColor _color;
    int _size;
};

// A plain-text label that wraps between words, in the text colour of `role`.
QLabel *wrappedText(const QString &text, QWidget *parent, theme::TextRole role = theme::TextRole::Normal);
// Wrapping plain text that can be selected with the mouse or, unless only
// `Qt::TextSelectableByMouse` is asked for, also reached and selected with
// the keyboard (Tab stops at it).
QLabel *selectableText(const QString &text, QWidget *parent,
                       Qt::TextInteractionFlags flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

// A button of a page section: `glyph` in the primary colour before `text`,
// drawn as the theme's `variant` ("tonal", "outlined" …), named for screen
// readers by its text, never the dialog's default.
QPushButton *sectionButton(Glyph glyph, const QString &text, const char *variant, QWidget *parent);

// A flat button showing only `glyph` (24 px), named for screen readers and
// explained by `tooltip`.
QToolButton *iconButton(Glyph glyph, const QString &tooltip, QWidget *parent);

// The bar at the top of a screen: a white strip 64 pixels high holding a row
// of controls; `leading` (a menu or back button) comes first, then `title`
// in the bar title style, which takes the free room. Returns the row, to
// which the caller adds the trailing controls; its parent widget is the bar.
QHBoxLayout *appBar(QWidget *parent, QWidget *leading, const QString &title);

// A scroll area that scrolls its one widget up and down only, without a
// frame or a background of its own.
QScrollArea *verticalScrollArea(QWidget *parent = nullptr);
// A column of widgets named `name` that `scroll` shows; returns its layout
// (the column is the layout's parent widget).
QVBoxLayout *scrollColumn(QScrollArea *scroll, const QString &name, const QMargins &margins, int spacing);

// The logo image, `height` logical pixels high (88 or 64, the sizes it is
// stored at), named for screen readers.
QLabel *logoLabel(int height, QWidget *parent = nullptr);

// Shows `text` as a transient notice at the bottom of `host` for `ms`
// milliseconds. A newer notice on the same host replaces the one shown.
void showNotice(QWidget *host, const QString &text, int ms = 4000);
// The notice currently shown on `host`, if any (for tests and screen readers).
QLabel *currentNotice(QWidget *host);
