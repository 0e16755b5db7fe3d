/*
 * Sorts scores into ten equal bands and paints them as bars with counts and ranges. The top from
 * scoreChartTop goes into scoreBands, and the resulting bands are all that the drawing and the
 * widget's spoken description need. The drawing takes its measures from the painter's device and
 * keeps no state, so the widget and other painters can share it.
 */
#include "ui/events/score_chart.h"

#include "ui/common/theme.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBandCount = 10;

// A band boundary without float noise: at most two decimals, no trailing zeros.
QString boundary(double value) { return QString::number(std::round(value * 100) / 100, 'g', 12); }

}  // namespace

double scoreChartTop(std::optional<double> highestPossible, const QList<double> &scores) {
    // A possible 37 with a best score of 40 gives 40; without a known maximum the search starts at
    // 0.
    double top = highestPossible && std::isfinite(*highestPossible) ? *highestPossible : 0;
    for (const double score : scores)
        if (std::isfinite(score)) top = std::max(top, score);
    // The result must be above 0 because scoreBands divides by it.
    return top > 0 ? top : 10;
}

QList<ScoreBand> scoreBands(const QList<double> &scores, double top) {
    QList<ScoreBand> bands;
    for (int i = 0; i < kBandCount; ++i) bands << ScoreBand{top * i / kBandCount, top * (i + 1) / kBandCount, 0};
    for (const double score : scores) {
        // NaN fails every comparison below and would reach the conversion to int, which is
        // undefined for it.
        if (std::isnan(score)) continue;
        // Scaled to tenths of the top first, so that a boundary such as 7.4
        // of 37 lands exactly on its band rather than a rounding below it.
        const double position = score * kBandCount / top;
        // 20 of 37 is at 200 / 37 = 5.4 and falls in band 5, from 18.5 to 22.2. Both ends are
        // settled before the conversion, so infinite or huge scores never become an int. The tiny
        // addition lifts a position that rounding left just below a whole number.
        const int band = position >= kBandCount ? kBandCount - 1
                         : position <= 0        ? 0
                                                : int(std::floor(position + 1e-9));
        // That addition can lift a position just under 10 to 10, one past the last band.
        ++bands[std::min(band, kBandCount - 1)].count;
    }
    return bands;
}

QString scoreBandRange(const ScoreBand &band) { return boundary(band.from) + u"–"_s + boundary(band.to); }

void drawScoreChart(QPainter &painter, const QRectF &area, const QList<ScoreBand> &bands) {
    if (bands.isEmpty() || area.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Lengths in points, turned into the device's own pixels.
    const double point = painter.device()->logicalDpiY() / 72.0;
    QFont font = theme::small();
    font.setPointSizeF(8);
    const double slot = area.width() / double(bands.size());
    // Range labels that would run into each other are set smaller.
    QFontMetricsF metrics(font, painter.device());
    double widest = 0;
    for (const ScoreBand &band : bands) widest = std::max(widest, metrics.horizontalAdvance(scoreBandRange(band)));
    if (widest > slot * 0.95) {
        // Text width grows about in step with the size: a slot of 40 and a widest label of 50 give
        // 8 * 40 * 0.95 / 50 = 6.08 points. Below 5 points the text is not reduced further.
        font.setPointSizeF(std::max(5.0, 8 * slot * 0.95 / widest));
        metrics = QFontMetricsF(font, painter.device());
    }
    painter.setFont(font);
    const double line = metrics.height();
    const double gap = 3 * point;
    // One text line and one gap are kept free above the bars for the counts and below the base
    // line for the ranges.
    const double barsTop = area.top() + line + gap;
    const double base = area.bottom() - line - gap;
    int most = 0;
    for (const ScoreBand &band : bands) most = std::max(most, band.count);

    painter.setPen(QPen(theme::cardBorder, std::max(1.0, 0.75 * point)));
    painter.drawLine(QPointF(area.left(), base), QPointF(area.right(), base));
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const ScoreBand &band = bands[i];
        const double left = area.left() + slot * double(i);
        // The fullest band takes the whole height; with 8 as the largest count, a band of 2 is a
        // quarter as high. When every band is empty, the test avoids dividing by zero.
        const double height = most > 0 ? (base - barsTop) * band.count / most : 0;
        const QRectF bar(left + slot * 0.15, base - height, slot * 0.7, height);
        if (height > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::seed);
            const double radius = std::min(3 * point, bar.width() / 4);
            painter.drawRoundedRect(bar, radius, radius);
        }
        painter.setPen(theme::onSurface());
        // Placed from the bar's top, so an empty band shows its 0 just above the base line, and
        // the tallest bar's count ends at the area's upper edge.
        painter.drawText(QRectF(left, bar.top() - gap - line, slot, line), Qt::AlignHCenter | Qt::AlignBottom,
                         QString::number(band.count));
        painter.setPen(theme::muted);
        painter.drawText(QRectF(left, base + gap, slot, line), Qt::AlignHCenter | Qt::AlignTop,
                         scoreBandRange(band));
    }
    painter.restore();
}

ScoreChart::ScoreChart(QList<ScoreBand> bands, QWidget *parent) : QWidget(parent), _bands(std::move(bands)) {
    setObjectName(u"scoreChart"_s);
    setAccessibleName(tr("Score distribution"));
    QStringList description;
    for (const ScoreBand &band : std::as_const(_bands))
        description << (band.count == 1 ? tr("%1: 1 result").arg(scoreBandRange(band))
                                        : tr("%1: %2 results").arg(scoreBandRange(band)).arg(band.count));
    setAccessibleDescription(description.join(u"; "_s));
    // The height stays at the 200 of the size hint, while the width follows the card.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ScoreChart::sizeHint() const { return {520, 200}; }

QSize ScoreChart::minimumSizeHint() const { return {260, 200}; }

void ScoreChart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawScoreChart(painter, QRectF(rect()).adjusted(4, 4, -4, -4), _bands);
}
