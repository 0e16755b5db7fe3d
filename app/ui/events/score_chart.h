#pragma once
// How a contest's scores spread: ten equal bands from 0 to the top of the
// chart, each with the number of results in it, drawn as bars. One drawing
// routine serves the screen and the printed report; its sizes come from the
// resolution of the device it draws on, so a printed chart is as sharp as
// the printer.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QRectF;

struct ScoreBand {
    double from = 0;
    double to = 0;
    int count = 0;
    bool operator==(const ScoreBand &) const = default;
};

// The top of the chart: the highest possible score when it is known, else the
// highest score; never below the highest score, so that every result falls in
// a band; 10 when both are 0 or less.
double scoreChartTop(std::optional<double> highestPossible, const QList<double> &scores);

// Ten equal bands from 0 to `top`. A score exactly on a boundary between two
// bands counts in the upper one; the top itself (and anything above) counts
// in the last band, anything below 0 in the first.
QList<ScoreBand> scoreBands(const QList<double> &scores, double top);

// "0–10", "10–20", … with at most two decimals.
QString scoreBandRange(const ScoreBand &band);

// Draws the bars of `bands` in `area`: each bar with its count above it and
// its range below it, on a base line.
void drawScoreChart(QPainter &painter, const QRectF &area, const QList<ScoreBand> &bands);

// The chart on screen. Screen readers read its name, "Score distribution",
// and each band's range and count in its description.
class ScoreChart : public QWidget {
    Q_OBJECT
public:
    explicit ScoreChart(QList<ScoreBand> bands, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    const QList<ScoreBand> &bands() const { return _bands; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ScoreBand> _bands;
};
