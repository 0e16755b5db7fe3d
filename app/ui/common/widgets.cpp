#include "ui/common/widgets.h"

#include "ui/common/icons.h"
#include "ui/common/theme.h"

#include <QVBoxLayout>
#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmapCache>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <utility>

namespace {

// Draws a full ring at 18% opacity and over it an arc of 100 degrees. Qt counts arc angles in
// sixteenths of a degree and counter-clockwise, so the minus sign makes a growing angle turn
// clockwise: 90 starts the arc at six o'clock.
void paintArc(QPainter &painter, const QRectF &box, int angle, const QColor &color, qreal width) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPen track(color, width);
    QColor faint = color;
    faint.setAlphaF(0.18f);
    track.setColor(faint);
    painter.setPen(track);
    painter.drawEllipse(box);
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(box, -angle * 16, 100 * 16);
}

}  // namespace

BusyIndicator::BusyIndicator(int size, QColor color, QWidget *parent)
    : QWidget(parent), _size(size), _color(color.isValid() ? color : theme::primary()),
      _timer(new QTimer(this)) {
    setFixedSize(size, size);
    setAccessibleName(tr("Loading"));
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms make a full turn in 60 steps, a little under one second.
        _angle = (_angle + 6) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const { return {_size, _size}; }

void BusyIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The stroke is a tenth of the size but at least 2: size 40 gives 4, size 16 gives 2 instead
    // of 1.6.
    const qreal width = qMax(2.0, _size / 10.0);
    // Half of the stroke lies outside the box, so the box is inset to keep the ring from being
    // clipped at the widget's edge.
    paintArc(painter, QRectF(rect()).adjusted(width, width, -width, -width), _angle, _color, width);
}

void BusyIndicator::showEvent(QShowEvent *event) {
    // The timer runs only between show and hide, so a hidden indicator causes no wake-ups.
    _timer->start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent *event) {
    _timer->stop();
    QWidget::hideEvent(event);
}

// The button is the parent and destroys the spinner with itself, so _button stays valid for the
// spinner's whole life.
ButtonSpinner::ButtonSpinner(QAbstractButton *button, int size)
    : QObject(button), _button(button), _size(size), _timer(new QTimer(this)) {
    _timer->setInterval(33);
    connect(_timer, &QTimer::timeout, this, &ButtonSpinner::_frame);
}

void ButtonSpinner::setActive(bool active, const QIcon &idleIcon) {
    if (active) {
        if (!_timer->isActive()) _timer->start();
        // Draws the first frame at once; otherwise the idle icon would stay until the timer's
        // first tick 33 ms later.
        _frame();
    } else {
        _timer->stop();
        _button->setIcon(idleIcon);
    }
}

bool ButtonSpinner::isActive() const { return _timer->isActive(); }

void ButtonSpinner::_frame() {
    _angle = (_angle + 12) % 360;
    // Each frame is a painted icon rather than a pixmap: Qt keeps every
    // pixmap an icon is drawn from (and the disabled look it makes of it) in
    // its pixmap cache, and a spinner would fill that cache with frames.
    const int angle = _angle;
    const qreal size = _size;
    const QColor color = _button->palette().color(QPalette::Disabled, QPalette::ButtonText);
    _button->setIconSize(QSize(_size, _size));
    _button->setIcon(paintedIcon([angle, size, color](QPainter &painter, const QRectF &square, bool) {
        const qreal width = 2.0 * square.width() / size;
        paintArc(painter, square.adjusted(width, width, -width, -width), angle, color, width);
    }));
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
    // Ignoring the horizontal size hint keeps the text from dictating the width; the layout
    // decides it and _update() cuts the text to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text) {
    _text = text;
    setAccessibleName(text);
    _update();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    _update();
}

// Cuts from the stored full text each time, so widening the label brings back words lost earlier.
// Change the text through setFullText(); a direct setText() would be overwritten at the next
// resize.
void ElidedLabel::_update() {
    const QString shown = fontMetrics().elidedText(_text, Qt::ElideRight, qMax(0, width()));
    setText(shown);
    setToolTip(shown == _text ? QString() : _text);
}

GlyphLabel::GlyphLabel(Glyph glyph, QColor color, int size, QWidget *parent)
    : QWidget(parent), _glyph(glyph), _color(color), _size(size) {
    setFixedSize(size, size);
}

void GlyphLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, glyphPixmap(_glyph, _color, _size, devicePixelRatioF()));
}

QLabel *wrappedText(const QString &text, QWidget *parent, theme::TextRole role) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    theme::setTextRole(label, role);
    return label;
}

QLabel *selectableText(const QString &text, QWidget *parent, Qt::TextInteractionFlags flags) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(flags);
    label->setAccessibleName(text);
    return label;
}

QToolButton *iconButton(Glyph glyph, const QString &tooltip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(glyphIcon(glyph, theme::onSurfaceVariant()));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QHBoxLayout *appBar(QWidget *parent, QWidget *leading, const QString &title) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setFixedHeight(64);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(8);
    leading->setParent(bar);
    row->addWidget(leading);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("barTitle"));
    label->setFont(theme::barTitle());
    label->setContentsMargins(8, 0, 0, 0);
    // The stretch gives the title all spare width, so controls the caller adds later end up at the
    // right edge.
    row->addWidget(label, 1);
    return row;
}

QScrollArea *verticalScrollArea(QWidget *parent) {
    auto *area = new QScrollArea(parent);
    // Keeps the content as wide as the viewport, so texts wrap instead of running out of reach
    // with the horizontal bar switched off.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

QVBoxLayout *scrollColumn(QScrollArea *scroll, const QString &name, const QMargins &margins, int spacing) {
    auto *column = new QWidget(scroll);
    column->setObjectName(name);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    // The layout must be installed before this call, as QScrollArea requires. The area takes
    // ownership of the column and deletes a widget set earlier.
    scroll->setWidget(column);
    return layout;
}

QLabel *logoLabel(int height, QWidget *parent) {
    auto *label = new QLabel(parent);
    // The logo is stored at each size it is shown, once and twice over
    // ("@2x", picked by the icon on a HiDPI screen), so nothing is scaled
    // while the first screen is built. The pixmap is kept under a key of its
    // own: each icon made from the file would add a copy to Qt's pixmap cache.
    const qreal ratio = label->devicePixelRatioF();
    const QString key = QStringLiteral("molvaro-logo-%1@%2").arg(height).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QIcon(QStringLiteral(":/images/molvaro-logo-%1.png").arg(height))
                     .pixmap(QSize(height, height), ratio);
        QPixmapCache::insert(key, pixmap);
    }
    label->setPixmap(pixmap);
    label->setFixedHeight(height);
    label->setAccessibleName(QObject::tr("Molvaro logo"));
    label->setObjectName(QStringLiteral("logo"));
    return label;
}

// The notice: a dark rounded line of text near the bottom edge of its host.
namespace {

// Lives as a child of its host and deletes itself when its timer fires. It watches the host's
// resize events to stay in place.
class Notice : public QLabel {
public:
    explicit Notice(QWidget *host) : QLabel(host), _timer(new QTimer(this)) {
        setObjectName(QStringLiteral("notice"));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAttribute(Qt::WA_StyledBackground, true);
        // The space around the text is a margin of the label rather than
        // style-sheet padding, so that its height for a width counts it.
        setContentsMargins(18, 14, 18, 14);
        _timer->setSingleShot(true);
        connect(_timer, &QTimer::timeout, this, &QObject::deleteLater);
        host->installEventFilter(this);
    }

    void present(const QString &text, int ms) {
        setText(text);
        setAccessibleName(text);
        _place();
        show();
        raise();
        // Restarting a running timer gives a replaced text its full time again.
        _timer->start(ms);
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Returning false passes the event on, so the host still handles its own resize.
        if (watched == parent() && event->type() == QEvent::Resize) _place();
        return false;
    }

private:
    void _place() {
        auto *host = parentWidget();
        const int margin = 16;
        // A host 1000 wide gives a notice 560 wide at x = 220; a host 400 wide gives 368 at x =
        // 16.
        const int width = qMin(560, host->width() - 2 * margin);
        // Applies the style sheet first, so that the height is measured with the final look.
        ensurePolished();
        int height = heightForWidth(width);
        if (height <= 0) height = sizeHint().height();
        setGeometry((host->width() - width) / 2, host->height() - height - margin, width, height);
    }

    QTimer *_timer;
};

}  // namespace

void showNotice(QWidget *host, const QString &text, int ms) {
    if (!host) return;
    // The cast relies on the name: a QLabel called "notice" directly under a host must be a
    // Notice.
    auto *notice = static_cast<Notice *>(currentNotice(host));
    if (!notice) notice = new Notice(host);
    notice->present(text, ms);
}

QLabel *currentNotice(QWidget *host) {
    if (!host) return nullptr;
    for (auto *child : host->children()) {
        auto *label = qobject_cast<QLabel *>(child);
        if (label && label->objectName() == QLatin1String("notice")) return label;
    }
    return nullptr;
}

QPushButton *sectionButton(Glyph glyph, const QString &text, const char *variant, QWidget *parent) {
    auto *button = new QPushButton(glyphIcon(glyph, theme::primary()), text, parent);
    button->setProperty("variant", QString::fromLatin1(variant));
    // Keeps Enter in a dialog from pressing this button.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    return button;
}
