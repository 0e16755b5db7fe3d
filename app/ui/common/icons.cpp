#include "ui/common/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <utility>

namespace {

// In units of the 24-unit square, so it scales with the icon: 1.2 pixels at size 16 and 3.6 at
// size 48.
constexpr qreal kStroke = 1.8;

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    // The first point is read before the loop, so the list must hold at least one.
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it) path.lineTo(*it);
    if (closed) path.closeSubpath();
    return path;
}

// Head and shoulders of one person.
void person(QPainter &p, qreal cx, qreal headY, qreal headR, qreal width, qreal bottom) {
    p.drawPath(circle(cx, headY, headR));
    QPainterPath body;
    body.moveTo(cx - width / 2, bottom);
    // The curve rises to three quarters of its control points' height, 0.525 of the width. For
    // width 15 and bottom 21 the shoulders peak near 13.1, just below a head that ends at 12.
    body.cubicTo(cx - width / 2, bottom - width * 0.7, cx + width / 2, bottom - width * 0.7,
                 cx + width / 2, bottom);
    p.drawPath(body);
}

void eye(QPainter &p) {
    QPainterPath outline;
    outline.moveTo(2, 12);
    // A quadratic curve reaches half way to its control point, so the lids peak at 6.5 and 17.5,
    // leaving room for the iris between 8.8 and 15.2.
    outline.quadTo(12, 1, 22, 12);
    outline.quadTo(12, 23, 2, 12);
    p.drawPath(outline);
    p.drawPath(circle(12, 12, 3.2));
}

void draw(QPainter &p, Glyph glyph) {
    // There is no default case: a value without a case of its own would draw nothing and leave the
    // icon blank. Shapes are outlines unless a case sets a brush, and such a case must restore the
    // painter so that later shapes stay unfilled.
    switch (glyph) {
    case Glyph::Dashboard:
        p.drawPath(roundedRect(3.5, 3.5, 7, 9, 1.5));
        p.drawPath(roundedRect(13.5, 3.5, 7, 5, 1.5));
        p.drawPath(roundedRect(13.5, 11.5, 7, 9, 1.5));
        p.drawPath(roundedRect(3.5, 15.5, 7, 5, 1.5));
        break;
    case Glyph::People:
        person(p, 9, 8, 3.3, 12, 20);
        p.drawPath(circle(17, 8.5, 2.6));
        {
            QPainterPath side;
            side.moveTo(17.5, 13.2);
            side.cubicTo(20.5, 13.5, 22, 16, 22, 20);
            p.drawPath(side);
        }
        break;
    case Glyph::Person:
        person(p, 12, 8, 4, 15, 21);
        break;
    case Glyph::Envelope:
        p.drawPath(roundedRect(2.5, 6, 17, 13, 2));
        p.drawPath(polyline({{3, 7.5}, {11, 13}, {19, 7.5}}));
        p.save();
        // The dot at the upper right corner is filled with the pen's colour. It comes last, so it
        // covers the envelope's corner.
        p.setBrush(p.pen().color());
        p.drawPath(circle(19.5, 5.5, 3));
        p.restore();
        break;
    case Glyph::School:
        p.drawPath(polyline({{12, 4}, {22, 9}, {12, 14}, {2, 9}}, true));
        {
            QPainterPath cap;
            // The board's lower edges pass y 11 at x 6 and x 18, so the cap's sides start right
            // beneath them.
            cap.moveTo(6, 11.2);
            cap.lineTo(6, 16);
            cap.cubicTo(8, 19.5, 16, 19.5, 18, 16);
            cap.lineTo(18, 11.2);
            p.drawPath(cap);
        }
        p.drawLine(QPointF(22, 9), QPointF(22, 15));
        break;
    case Glyph::Quiz: {
        p.drawPath(roundedRect(4, 3, 16, 18, 2.5));
        QPainterPath mark;
        mark.moveTo(9.5, 9.5);
        mark.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
        mark.cubicTo(14.5, 11.5, 12, 11.5, 12, 13.8);
        p.drawPath(mark);
        p.save();
        p.setBrush(p.pen().color());
        // The stroke adds 0.9 around the radius of 0.6, giving a dot 3 units across.
        p.drawPath(circle(12, 17, 0.6));
        p.restore();
        break;
    }
    case Glyph::Trophy: {
        QPainterPath cup;
        cup.moveTo(7, 4);
        cup.lineTo(17, 4);
        cup.lineTo(17, 9);
        // The bowl's lowest point is 9 + 0.75 * 6 = 13.5, which is where the stem below starts.
        cup.cubicTo(17, 15, 7, 15, 7, 9);
        cup.closeSubpath();
        p.drawPath(cup);
        QPainterPath left;
        left.moveTo(7, 6);
        left.lineTo(3.5, 6);
        left.cubicTo(3.5, 10, 5, 11, 7.6, 11.5);
        p.drawPath(left);
        QPainterPath right;
        right.moveTo(17, 6);
        right.lineTo(20.5, 6);
        right.cubicTo(20.5, 10, 19, 11, 16.4, 11.5);
        p.drawPath(right);
        p.drawLine(QPointF(12, 13.5), QPointF(12, 18));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        p.drawLine(QPointF(9.5, 18), QPointF(14.5, 18));
        break;
    }
    case Glyph::Building:
        p.drawPath(roundedRect(5, 3, 14, 18, 1.5));
        for (qreal y : {7.0, 11.0}) {
            p.drawLine(QPointF(9, y), QPointF(10, y));
            p.drawLine(QPointF(14, y), QPointF(15, y));
        }
        // The door is left open at the bottom, where the ground line at y 21 closes it.
        p.drawPath(polyline({{10, 21}, {10, 16}, {14, 16}, {14, 21}}));
        p.drawLine(QPointF(2.5, 21), QPointF(21.5, 21));
        break;
    case Glyph::Badge:
        p.drawPath(circle(12, 9.5, 6.5));
        p.drawPath(circle(12, 9.5, 3));
        // The ribbon's ends start at the rim of the outer circle, so no line crosses the medal.
        p.drawPath(polyline({{8, 14.8}, {7, 21.5}, {12, 19.5}, {17, 21.5}, {16, 14.8}}));
        break;
    case Glyph::Receipt: {
        QPainterPath paper;
        paper.moveTo(5, 2.5);
        paper.lineTo(19, 2.5);
        paper.lineTo(19, 21.5);
        // The torn edge goes back to the left in six steps, alternating between y 20 and 21.5.
        paper.lineTo(16.7, 20);
        paper.lineTo(14.3, 21.5);
        paper.lineTo(12, 20);
        paper.lineTo(9.7, 21.5);
        paper.lineTo(7.3, 20);
        paper.lineTo(5, 21.5);
        paper.closeSubpath();
        p.drawPath(paper);
        p.drawLine(QPointF(8.5, 7.5), QPointF(15.5, 7.5));
        p.drawLine(QPointF(8.5, 11.5), QPointF(15.5, 11.5));
        p.drawLine(QPointF(8.5, 15.5), QPointF(12.5, 15.5));
        break;
    }
    case Glyph::Support: {
        p.drawPath(circle(12, 12.5, 4.5));
        QPainterPath band;
        band.moveTo(4.5, 13);
        band.lineTo(4.5, 11);
        // The band ends at x 4.5 and 19.5, the middles of the two ear pieces drawn below; the
        // microphone arm then leaves the right one at its lower edge, y 16.
        band.cubicTo(4.5, 1.5, 19.5, 1.5, 19.5, 11);
        band.lineTo(19.5, 13);
        p.drawPath(band);
        p.drawPath(roundedRect(3, 11, 3, 5, 1));
        p.drawPath(roundedRect(18, 11, 3, 5, 1));
        QPainterPath mic;
        mic.moveTo(19.5, 16);
        mic.cubicTo(19.5, 19.5, 17, 20.5, 13.5, 20.5);
        p.drawPath(mic);
        break;
    }
    case Glyph::CloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 19);
        cloud.cubicTo(3.5, 19, 2, 16.5, 2.5, 14.2);
        cloud.cubicTo(3, 12, 5, 11, 6.5, 11.2);
        cloud.cubicTo(7.2, 7, 10.5, 5, 13.5, 5.5);
        cloud.cubicTo(16.5, 6, 18.3, 8.3, 18.5, 11);
        cloud.cubicTo(20.8, 11.3, 22, 13.2, 22, 15);
        cloud.cubicTo(22, 17.4, 20.3, 19, 18, 19);
        cloud.closeSubpath();
        p.drawPath(cloud);
        // The stroke simply crosses the cloud's outline; nothing is cut out around it.
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    }
    case Glyph::Refresh: {
        QPainterPath arc;
        // Qt measures these angles in degrees, counterclockwise from three o'clock. The arc runs
        // from 40 to 330, leaving a gap of 70 at the right for the arrowhead. Without arcMoveTo()
        // the path would begin with a line from the origin.
        arc.arcMoveTo(QRectF(5, 5, 14, 14), 40);
        arc.arcTo(QRectF(5, 5, 14, 14), 40, 290);
        p.drawPath(arc);
        p.drawPath(polyline({{18.8, 3.8}, {18.4, 8.4}, {13.8, 8}}));
        break;
    }
    case Glyph::Logout:
        // The frame is open to the right and the arrow leaves through the gap; Login mirrors the
        // frame and lets the arrow enter from the left.
        p.drawPath(polyline({{10, 4}, {5, 4}, {5, 20}, {10, 20}}));
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        p.drawPath(polyline({{16, 8}, {20, 12}, {16, 16}}));
        break;
    case Glyph::Login:
        p.drawPath(polyline({{14, 4}, {19, 4}, {19, 20}, {14, 20}}));
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPath(polyline({{10, 8}, {14, 12}, {10, 16}}));
        break;
    case Glyph::Menu:
        for (qreal y : {6.5, 12.0, 17.5}) p.drawLine(QPointF(4, y), QPointF(20, y));
        break;
    case Glyph::Eye:
        eye(p);
        break;
    case Glyph::EyeOff:
        // Shares its outline with Eye, so the two differ only by the stroke across.
        eye(p);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case Glyph::At: {
        p.drawPath(circle(12, 12, 3.6));
        QPainterPath outer;
        // Starts at the right edge of the inner circle, 12 + 3.6 = 15.6, then runs
        // counterclockwise around it and stops short of closing.
        outer.moveTo(15.6, 9);
        outer.lineTo(15.6, 13.5);
        outer.cubicTo(15.6, 16.5, 20.5, 16.5, 20.5, 12);
        outer.cubicTo(20.5, 6.5, 16.5, 3.5, 12, 3.5);
        outer.cubicTo(7, 3.5, 3.5, 7.5, 3.5, 12);
        outer.cubicTo(3.5, 16.5, 7, 20.5, 12, 20.5);
        outer.cubicTo(13.8, 20.5, 15.3, 20, 16.5, 19.2);
        p.drawPath(outer);
        break;
    }
    case Glyph::Lock: {
        p.drawPath(roundedRect(5, 10.5, 14, 10.5, 2));
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        // The bow peaks at 7.5 - 0.75 * 5 = 3.75, and both legs end on the body's top edge at y
        // 10.5.
        shackle.cubicTo(8, 2.5, 16, 2.5, 16, 7.5);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    }
    case Glyph::Forward:
        p.drawLine(QPointF(4.5, 12), QPointF(19, 12));
        // The arrowhead's middle point is the end of the shaft; moving one means moving the other.
        // The other arrows follow the same rule.
        p.drawPath(polyline({{13, 6}, {19, 12}, {13, 18}}));
        break;
    case Glyph::Back:
        p.drawLine(QPointF(19.5, 12), QPointF(5, 12));
        p.drawPath(polyline({{11, 6}, {5, 12}, {11, 18}}));
        break;
    case Glyph::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::Check:
        p.drawPath(polyline({{5, 12.5}, {10, 17.5}, {19.5, 7}}));
        break;
    case Glyph::ChevronLeft:
        p.drawPath(polyline({{14.5, 6}, {8.5, 12}, {14.5, 18}}));
        break;
    case Glyph::ChevronRight:
        p.drawPath(polyline({{9.5, 6}, {15.5, 12}, {9.5, 18}}));
        break;
    case Glyph::Pencil: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(4.8, 15.6);
        pencil.lineTo(15.6, 4.8);
        pencil.lineTo(19.2, 8.4);
        pencil.lineTo(8.4, 19.2);
        pencil.closeSubpath();
        p.drawPath(pencil);
        // Parallel to the blunt end and 2.4 units inwards on both axes, with both ends lying
        // exactly on the pencil's long sides.
        p.drawLine(QPointF(13.2, 7.2), QPointF(16.8, 10.8));
        break;
    }
    case Glyph::Delete:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPath(polyline({{9, 6.5}, {9.5, 3.8}, {14.5, 3.8}, {15, 6.5}}));
        p.drawPath(polyline({{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}}));
        p.drawLine(QPointF(10, 10), QPointF(10.3, 16.5));
        p.drawLine(QPointF(14, 10), QPointF(13.7, 16.5));
        break;
    case Glyph::Leaderboard:
        // The three bars share the base line y 20: each top plus its height gives 20, as in 5 +
        // 15, 10 + 10 and 13 + 7.
        p.drawPath(roundedRect(9, 5, 6, 15, 1));
        p.drawPath(roundedRect(3, 10, 6, 10, 1));
        p.drawPath(roundedRect(15, 13, 6, 7, 1));
        break;
    case Glyph::PersonAdd:
        person(p, 10, 8, 3.6, 12, 20);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case Glyph::PersonRemove:
        // The same figure and horizontal bar as PersonAdd, so a change to one should be made in
        // the other as well.
        person(p, 10, 8, 3.6, 12, 20);
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case Glyph::Calendar:
        p.drawPath(roundedRect(3.5, 5, 17, 15.5, 2));
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        // Day marks are 1.5 wide and repeat every 3.75 units; the second row has only the first.
        p.drawLine(QPointF(7.5, 14), QPointF(9, 14));
        p.drawLine(QPointF(11.25, 14), QPointF(12.75, 14));
        p.drawLine(QPointF(15, 14), QPointF(16.5, 14));
        p.drawLine(QPointF(7.5, 17), QPointF(9, 17));
        break;
    case Glyph::Search:
        p.drawPath(circle(10.5, 10.5, 6));
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case Glyph::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3.5, 4, 17, 12.5), 3, 3);
        p.drawPath(bubble);
        // The tail is left open because the bubble's lower edge, at 4 + 12.5 = 16.5, closes it.
        p.drawPath(polyline({{8, 16.5}, {8, 20.5}, {12.5, 16.5}}));
        p.drawLine(QPointF(7.5, 8.7), QPointF(16.5, 8.7));
        p.drawLine(QPointF(7.5, 12), QPointF(13.5, 12));
        break;
    }
    case Glyph::Download:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        p.drawPath(polyline({{7, 10}, {12, 15}, {17, 10}}));
        // The tray is the same as Upload's; only the arrow is turned round.
        p.drawPath(polyline({{4.5, 16}, {4.5, 20}, {19.5, 20}, {19.5, 16}}));
        break;
    case Glyph::Upload:
        p.drawLine(QPointF(12, 15), QPointF(12, 3.5));
        p.drawPath(polyline({{7, 8.5}, {12, 3.5}, {17, 8.5}}));
        p.drawPath(polyline({{4.5, 16}, {4.5, 20}, {19.5, 20}, {19.5, 16}}));
        break;
    case Glyph::Attach: {
        QPainterPath clip;
        // One unbroken line with three turns, 9, 6 and 3 units wide, each inside the one before.
        clip.moveTo(16.5, 7);
        clip.lineTo(16.5, 16.5);
        clip.cubicTo(16.5, 22, 7.5, 22, 7.5, 16.5);
        clip.lineTo(7.5, 6.5);
        clip.cubicTo(7.5, 2.5, 13.5, 2.5, 13.5, 6.5);
        clip.lineTo(13.5, 15.5);
        clip.cubicTo(13.5, 17.5, 10.5, 17.5, 10.5, 15.5);
        clip.lineTo(10.5, 7.5);
        p.drawPath(clip);
        break;
    }
    case Glyph::Send:
        p.drawPath(polyline({{3.5, 4}, {20.5, 12}, {3.5, 20}, {6.5, 12}}, true));
        p.drawLine(QPointF(6.5, 12), QPointF(13, 12));
        break;
    case Glyph::Copy: {
        p.drawPath(roundedRect(9, 8.5, 11, 12.5, 2));
        // The sheet behind shows only where the front one does not cover it.
        QPainterPath back;
        // The front sheet has no fill and would let hidden lines show through, so the path leaves
        // them out: it starts on that sheet's left edge at x 9 and ends on its top edge at y 8.5.
        back.moveTo(9, 16);
        back.lineTo(6, 16);
        back.quadTo(4, 16, 4, 14);
        back.lineTo(4, 5.5);
        back.quadTo(4, 3.5, 6, 3.5);
        back.lineTo(13, 3.5);
        back.quadTo(15, 3.5, 15, 5.5);
        back.lineTo(15, 8.5);
        p.drawPath(back);
        break;
    }
    case Glyph::Print: {
        // The sheet going in at the top, the printer's body, the printed
        // sheet coming out at the front.
        p.drawPath(polyline({{7, 8.5}, {7, 3.5}, {17, 3.5}, {17, 8.5}}));
        QPainterPath body;
        // The outline stays open between x 7 and 17 at the bottom, where the printed sheet comes
        // out, so no line runs across it.
        body.moveTo(7, 17);
        body.lineTo(5.5, 17);
        body.quadTo(3.5, 17, 3.5, 15);
        body.lineTo(3.5, 10.5);
        body.quadTo(3.5, 8.5, 5.5, 8.5);
        body.lineTo(18.5, 8.5);
        body.quadTo(20.5, 8.5, 20.5, 10.5);
        body.lineTo(20.5, 15);
        body.quadTo(20.5, 17, 18.5, 17);
        body.lineTo(17, 17);
        p.drawPath(body);
        p.drawPath(roundedRect(7, 13.5, 10, 7, 1));
        break;
    }
    }
}

void paintGlyph(QPainter &painter, const QRectF &rect, Glyph glyph, const QColor &color) {
    // The painter may belong to the caller, so its pen, brush and transform are put back at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved before scaling, so the offset stays in the caller's units; the other way round it
    // would be scaled too. A rectangle that is not square would stretch the glyph, so both callers
    // pass a square.
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter, glyph);
    painter.restore();
}

class PaintedEngine : public QIconEngine {
public:
    explicit PaintedEngine(IconPainter paint) : _paint(std::move(paint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        const int side = qMin(rect.width(), rect.height());
        const QRectF square(rect.x() + (rect.width() - side) / 2.0,
                            rect.y() + (rect.height() - side) / 2.0, side, side);
        painter->save();
        _paint(*painter, square, mode == QIcon::Disabled);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap pixmap(size * scale);
        // A new pixmap's content is undefined, so it is cleared before the strokes are drawn.
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and returned.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), pixmap.size()), mode, state);
        }
        // Set after painting, because paint() was given the size in real pixels; set earlier, the
        // painter would scale the drawing once more. A size of 24 at scale 2 gives 48 pixels that
        // display as 24.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine *clone() const override { return new PaintedEngine(_paint); }

private:
    IconPainter _paint;
};

}  // namespace

QIcon paintedIcon(IconPainter paint) { return QIcon(new PaintedEngine(std::move(paint))); }

QIcon glyphIcon(Glyph glyph, const QColor &color) {
    return paintedIcon([glyph, color](QPainter &painter, const QRectF &square, bool disabled) {
        QColor shown = color;
        if (disabled) shown.setAlphaF(0.38f);
        paintGlyph(painter, square, glyph, shown);
    });
}

QPixmap glyphPixmap(Glyph glyph, const QColor &color, int size, qreal devicePixelRatio) {
    // Rounded up so that a fractional ratio does not cut the image short: 18 at 1.25 is 22.5 and
    // becomes 23 pixels. The glyph fills all of them, so it displays very slightly larger than
    // asked.
    const int physical = qCeil(size * devicePixelRatio);
    QPixmap pixmap(physical, physical);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paintGlyph(painter, QRectF(0, 0, physical, physical), glyph, color);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
