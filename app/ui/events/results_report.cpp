#include "ui/events/results_report.h"

#include "ui/common/dialogs.h"
#include "ui/common/theme.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QObject>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Margins around every page, in millimetres.
constexpr double kMargin = 15;
// The chart's height on the page, in points.
constexpr double kChartHeight = 130;

QFont reportFont(double points, QFont::Weight weight = QFont::Normal) {
    QFont font = theme::small();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Where things go on a page: lengths in the device's pixels, fonts in points
// (which the painter turns into the device's pixels itself).
class ReportLayout {
    QPainter &_painter;
    const ResultsReport &_report;

public:
    // The painter must already be active, because the resolution and page size are read from its
    // device. At 300 dpi one point is 300 / 72, about 4.17 pixels. The column step comes last
    // since the heading row's height starts from rowHeight.
    ReportLayout(QPainter &painter, const ResultsReport &report)
        : _painter(painter), _report(report), point(painter.device()->logicalDpiY() / 72.0),
          page(0, 0, painter.device()->width(), painter.device()->height()), title(reportFont(18, QFont::Bold)),
          heading(reportFont(11, QFont::DemiBold)), body(reportFont(8)), bold(reportFont(8, QFont::DemiBold)),
          small(reportFont(8)), figure(reportFont(14, QFont::Bold)) {
        rowHeight = line(body) + 7 * point;
        footerHeight = line(small) + 10 * point;
        runningHeight = line(small) + 10 * point;
        _columns();
    }

    // Measured as the painter draws: its metrics of a font can differ from
    // the device's own.
    QFontMetricsF metrics(const QFont &font) const {
        // Leaves `font` set on the painter although the method is const. Code that relies on the
        // painter's current font, such as a boundingRect call, has to set it again after any
        // measurement.
        _painter.setFont(font);
        return QFontMetricsF(_painter.fontMetrics());
    }
    double line(const QFont &font) const { return metrics(font).height(); }
    double width(const QFont &font, const QString &text) const { return metrics(font).horizontalAdvance(text); }
    QString elided(const QFont &font, const QString &text, double room) const {
        // The half point of slack keeps a text that fills its column exactly from being cut short
        // by rounding.
        return metrics(font).elidedText(text, Qt::ElideRight, room + point / 2);
    }

    // The rows of each page, as [first, end) ranges of the table; the
    // first page holds the event, its statistics and the chart above its rows.
    QList<QPair<qsizetype, qsizetype>> pages(double tableTop) const {
        const qsizetype total = _report.table.rows.size();
        // Whole rows that fit between `top` and the footer once the column headings are drawn;
        // zero rather than negative when there is no room.
        const auto fits = [&](double top) {
            return qsizetype(std::max(0.0, std::floor((page.height() - footerHeight - top - headingHeight) / rowHeight)));
        };
        QList<QPair<qsizetype, qsizetype>> ranges;
        qsizetype first = 0;
        // A table that would start with fewer than three rows under the chart
        // starts on the next page instead.
        const qsizetype onFirst = fits(tableTop);
        // With room for 2 rows, a table of 40 gives {0, 0} and starts on page two, while a table
        // of just 2 rows stays here because it fits completely.
        ranges << QPair<qsizetype, qsizetype>{0, onFirst >= 3 || total <= onFirst ? std::min(total, onFirst) : 0};
        first = ranges.last().second;
        // At least one row per page, even on tiny paper, since a step of zero would keep the loop
        // below from ending.
        const qsizetype perPage = std::max<qsizetype>(1, fits(runningHeight));
        while (first < total) {
            ranges << QPair<qsizetype, qsizetype>{first, std::min(total, first + perPage)};
            first = ranges.last().second;
        }
        return ranges;
    }

    // One width per heading, in device pixels, together filling the page's width; empty when the
    // table has no headings.
    QList<double> columns;
    const double point;
    const QRectF page;
    const QFont title, heading, body, bold, small, figure;
    // Filled in by the constructor. headingHeight stays 0 when there are no headings.
    double rowHeight = 0, headingHeight = 0, footerHeight = 0, runningHeight = 0;

private:
    // Each column as wide as its widest text. When they do not fit, long
    // headings wrap onto more lines first; when even that is not enough, the
    // widest columns are narrowed to one common width (their texts are cut
    // short) and the narrow ones keep theirs. Room left over is shared evenly.
    void _columns() {
        // Three points on either side of a cell's text, the same inset that table() and _cells()
        // take off again when drawing.
        const double padding = 6 * point;
        // `full` fits each heading on one line; `least` fits only its longest word, so the heading
        // may wrap at spaces. Neither goes below the widest cell text, as cells do not wrap.
        QList<double> full, least;
        for (qsizetype c = 0; c < _report.table.headings.size(); ++c) {
            double cells = 0;
            for (const QList<CsvCell> &row : _report.table.rows)
                if (c < row.size()) cells = std::max(cells, width(body, row[c].text));
            double word = 0;
            for (const QString &part : _report.table.headings[c].split(u' ', Qt::SkipEmptyParts))
                word = std::max(word, width(bold, part));
            full << std::max(cells, width(bold, _report.table.headings[c])) + padding;
            least << std::max(cells, word) + padding;
        }
        if (full.isEmpty()) return;
        const double room = page.width();
        const auto sum = [](const QList<double> &widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0.0); };
        if (sum(full) <= room) {
            columns = full;
            for (double &column : columns) column += (room - sum(full)) / double(columns.size());
        } else if (sum(least) <= room) {
            // Each wrapping heading gets the same share of what it lacks.
            const double share = (room - sum(least)) / (sum(full) - sum(least));
            // For example, with room 270, full widths 100 and 200 and least widths 60 and 180, the
            // share is 30 / 60 = 0.5 and the columns become 80 and 190. The divisor is above zero
            // here, because `full` exceeds the room and `least` does not.
            for (qsizetype c = 0; c < full.size(); ++c) columns << least[c] + (full[c] - least[c]) * share;
        } else {
            columns = least;
            QList<double> ascending = least;
            std::sort(ascending.begin(), ascending.end());
            double left = room;
            // Goes from the narrowest column up, letting each keep its width while all the wider
            // ones could be at least as wide; the first that fails sets the common cap. With room
            // 300 and widths 50, 200 and 120, the 50 and 120 are kept, 130 is left, and the 200 is
            // narrowed to 130.
            for (qsizetype i = 0; i < ascending.size(); ++i) {
                const double others = double(ascending.size() - i);
                if (ascending[i] * others > left) {
                    for (double &column : columns) column = std::min(column, left / others);
                    break;
                }
                left -= ascending[i];
            }
        }
        // The heading row is as tall as its most wrapped heading.
        headingHeight = rowHeight;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            _painter.setFont(bold);
            // boundingRect measures with the painter's current font, hence the bold font set just
            // before. The width and wrapping flag match those in table(), so the height found here
            // is the one the drawn heading takes.
            const QRectF needed = _painter.boundingRect(QRectF(0, 0, columns[c] - padding, page.height()),
                                                        Qt::TextWordWrap, _report.table.headings[c]);
            headingHeight = std::max(headingHeight, needed.height() + 7 * point);
        }
    }
};

// Draws the parts of a page from the top left of the printable area. It keeps references only, so
// the painter, layout and report must outlive it, and the layout must have been measured with the
// same painter.
class ReportPainter {
public:
    ReportPainter(QPainter &painter, const ReportLayout &layout, const ResultsReport &report)
        : _p(painter), _l(layout), _r(report) {}

    // The event, its statistics and the chart; returns where the table starts.
    double opening(bool draw) {
        const double pt = _l.point;
        const double width = _l.page.width();
        double y = 0;
        const QRectF titleBox = _p.boundingRect(QRectF(0, y, width, _l.page.height()), Qt::TextWordWrap, _r.title);
        _text(draw, _l.title, theme::onSurface(), QRectF(0, y, width, titleBox.height()), Qt::TextWordWrap, _r.title);
        y += titleBox.height() + 6 * pt;
        double captionWidth = 0;
        for (const auto &fact : _r.facts) captionWidth = std::max(captionWidth, _l.width(_l.small, fact.first));
        // The values line up in one column, ten points to the right of the widest caption.
        captionWidth += 10 * pt;
        for (const auto &fact : _r.facts) {
            const double height = _l.line(_l.body);
            _text(draw, _l.small, theme::muted, QRectF(0, y, captionWidth, height), Qt::AlignLeft | Qt::AlignVCenter,
                  fact.first);
            _text(draw, _l.body, theme::onSurface(), QRectF(captionWidth, y, width - captionWidth, height),
                  Qt::AlignLeft | Qt::AlignVCenter, _l.elided(_l.body, fact.second, width - captionWidth));
            y += height + 2 * pt;
        }
        y += 10 * pt;

        // The statistics side by side, each in a framed box.
        if (!_r.statistics.isEmpty()) {
            const double gap = 10 * pt;
            // n boxes have n - 1 gaps between them: at a width of 500 with a gap of 10, three
            // boxes are (500 - 20) / 3 = 160 wide and start at 0, 170 and 340.
            const double boxWidth = (width - gap * double(_r.statistics.size() - 1)) / double(_r.statistics.size());
            // The 14 points are the insets of 7 above and below the text, which leave exactly one
            // caption line and one figure line inside.
            const double boxHeight = _l.line(_l.small) + _l.line(_l.figure) + 14 * pt;
            for (qsizetype i = 0; i < _r.statistics.size(); ++i) {
                const QRectF box(double(i) * (boxWidth + gap), y, boxWidth, boxHeight);
                if (draw) {
                    _p.setPen(QPen(theme::cardBorder, std::max(1.0, 0.75 * pt)));
                    _p.setBrush(Qt::NoBrush);
                    _p.drawRoundedRect(box, 6 * pt, 6 * pt);
                }
                const QRectF inside = box.adjusted(10 * pt, 7 * pt, -10 * pt, -7 * pt);
                _text(draw, _l.small, theme::muted, inside, Qt::AlignLeft | Qt::AlignTop,
                      _l.elided(_l.small, _r.statistics[i].first, inside.width()));
                _text(draw, _l.figure, theme::onSurface(), inside, Qt::AlignLeft | Qt::AlignBottom,
                      _l.elided(_l.figure, _r.statistics[i].second, inside.width()));
            }
            y += boxHeight + 16 * pt;
        }

        // Without rows the chart and its heading are left out, and a line of text stands in for
        // the table.
        if (!_r.table.rows.isEmpty()) {
            y = _heading(draw, y, QObject::tr("Score distribution"));
            if (draw) drawScoreChart(_p, QRectF(0, y, width, kChartHeight * pt), _r.bands);
            y += kChartHeight * pt + 16 * pt;
        }
        y = _heading(draw, y, QObject::tr("Results"));
        if (_r.table.rows.isEmpty()) {
            _text(draw, _l.body, theme::muted, QRectF(0, y, width, _l.line(_l.body)), Qt::AlignLeft,
                  QObject::tr("No completed results yet."));
            y += _l.line(_l.body);
        }
        return y;
    }

    // The column headings, then rows [first, end) of the table.
    void table(double y, qsizetype first, qsizetype end) {
        if (first >= end) return;
        const double pt = _l.point;
        const QRectF headings(0, y, _l.page.width(), _l.headingHeight);
        QColor band = theme::seed;
        band.setAlphaF(0.08);
        _p.fillRect(headings, band);
        double x = 0;
        for (qsizetype c = 0; c < _l.columns.size(); ++c) {
            const QRectF cell(x + 3 * pt, y, _l.columns[c] - 6 * pt, _l.headingHeight);
            _text(true, _l.bold, theme::onSurface(), cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                  _r.table.headings.value(c));
            x += _l.columns[c];
        }
        y += _l.headingHeight;
        _p.setPen(QPen(theme::cardBorder, std::max(1.0, 0.75 * pt)));
        for (qsizetype r = first; r < end; ++r) {
            _cells(y, _r.table.rows[r], _l.body);
            y += _l.rowHeight;
            // Set again for each row because drawing the cells leaves the text colour as the pen.
            // The line is half a point wide but at least one pixel, so it does not vanish at low
            // resolutions.
            _p.setPen(QPen(theme::cardBorder, std::max(1.0, 0.5 * pt)));
            _p.drawLine(QPointF(0, y), QPointF(_l.page.width(), y));
        }
    }

    // The event's name over the rest of the pages.
    void running() {
        const double pt = _l.point;
        _text(true, _l.small, theme::muted, QRectF(0, 0, _l.page.width(), _l.line(_l.small)), Qt::AlignLeft,
              _l.elided(_l.small, _r.title + u" · "_s + QObject::tr("Results"), _l.page.width()));
        _p.setPen(QPen(theme::cardBorder, std::max(1.0, 0.75 * pt)));
        // The rule sits 4 points below the text. runningHeight allows 10, which leaves 6 points
        // between the rule and the column headings.
        const double below = _l.line(_l.small) + 4 * pt;
        _p.drawLine(QPointF(0, below), QPointF(_l.page.width(), below));
    }

    void footer(int number, int count) {
        // Takes the last text line of the page; the rest of footerHeight, 10 points, stays clear
        // between it and the table.
        const QRectF area(0, _l.page.height() - _l.line(_l.small), _l.page.width(), _l.line(_l.small));
        _text(true, _l.small, theme::muted, area, Qt::AlignHCenter | Qt::AlignBottom,
              QObject::tr("Page %1 of %2").arg(number).arg(count));
    }

private:
    // Returns the y below the heading, including a gap of six points, whether or not it was drawn.
    double _heading(bool draw, double y, const QString &text) {
        _text(draw, _l.heading, theme::onSurface(), QRectF(0, y, _l.page.width(), _l.line(_l.heading)),
              Qt::AlignLeft, text);
        return y + _l.line(_l.heading) + 6 * _l.point;
    }

    void _cells(double y, const QList<CsvCell> &row, const QFont &font) {
        const double padding = 3 * _l.point;
        double x = 0;
        for (qsizetype c = 0; c < _l.columns.size(); ++c) {
            // A row with fewer cells than there are headings gets blanks, and cells beyond the
            // last heading are not drawn.
            const QString text = c < row.size() ? row[c].text : QString();
            const QRectF cell(x + padding, y, _l.columns[c] - 2 * padding, _l.rowHeight);
            _text(true, font, theme::onSurface(), cell, Qt::AlignLeft | Qt::AlignVCenter,
                  _l.elided(font, text, cell.width()));
            x += _l.columns[c];
        }
    }

    // Sets font and pen on every drawn text, so callers need not restore either. When not drawing
    // it leaves the painter untouched.
    void _text(bool draw, const QFont &font, const QColor &colour, const QRectF &area, int flags,
               const QString &text) {
        if (!draw) return;
        _p.setFont(font);
        _p.setPen(colour);
        _p.drawText(area, flags, text);
    }

    QPainter &_p;
    const ReportLayout &_l;
    const ResultsReport &_r;
};

std::optional<std::optional<QString>> nextPrint;
QPageSize nextPrintSize(QPageSize::A4);
std::pair<int, int> nextPrintPages;

// How many pages `report` takes on `printer`'s paper, measured without it.
int reportPages(const QPrinter &printer, const ResultsReport &report) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(printer.resolution());
    writer.setPageLayout(printer.pageLayout());
    return paintResultsReport(writer, report, std::numeric_limits<int>::max());
}

}  // namespace

QPageSize reportPageSize(const QLocale &locale) {
    // The UK imperial system is a separate value in QLocale, so British locales get A4.
    return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

int paintResultsReport(QPagedPaintDevice &device, const ResultsReport &report, int first, int last) {
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    painter.setRenderHint(QPainter::Antialiasing);
    const ReportLayout layout(painter, report);
    ReportPainter draw(painter, layout, report);
    // Measured first, so that every page knows how many pages there are.
    painter.setFont(layout.title);
    const double tableTop = draw.opening(false);
    const QList<QPair<qsizetype, qsizetype>> pages = layout.pages(tableTop);
    const int count = int(pages.size());
    const int from = std::max(first, 1) - 1;
    const int to = last <= 0 ? count : std::min(last, count);
    for (int i = from; i < to; ++i) {
        if (i > from && !device.newPage()) return 0;
        double y = 0;
        if (i == 0) {
            painter.setFont(layout.title);
            y = draw.opening(true);
        } else {
            draw.running();
            y = layout.runningHeight;
        }
        draw.table(y, pages[i].first, pages[i].second);
        draw.footer(i + 1, count);
    }
    return painter.end() ? count : 0;
}

QByteArray resultsReportPdf(const ResultsReport &report, const QPageSize &size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(report.title);
        writer.setCreator(QObject::tr("Molvaro Institutions"));
        // Has to be set before painting begins, because the layout takes its scale from the
        // device's resolution. On A4 the 180 mm between the margins become about 2126 pixels.
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                         QPageLayout::Millimeter));
        if (paintResultsReport(writer, report) == 0) throw std::runtime_error("report not drawn");
    }
    return bytes;
}

QCoro::Task<bool> printResultsReport(QWidget *parent, ResultsReport report) {
    QPointer<QWidget> shown(parent);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(report.title);
    const QMarginsF margins(kMargin, kMargin, kMargin, kMargin);
    if (nextPrint) {
        const std::optional<QString> answer = *std::exchange(nextPrint, std::nullopt);
        if (!answer) co_return false;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(*answer);
        printer->setPageLayout(QPageLayout(nextPrintSize, QPageLayout::Portrait, margins, QPageLayout::Millimeter));
        if (nextPrintPages.first > 0) {
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(nextPrintPages.first, nextPrintPages.second);
        }
    } else {
        const QPrinterInfo system = QPrinterInfo::defaultPrinter();
        const QPageSize paper = !system.isNull() && system.defaultPageSize().isValid() ? system.defaultPageSize()
                                                                                       : reportPageSize(QLocale::system());
        printer->setPageLayout(QPageLayout(paper, QPageLayout::Portrait, margins, QPageLayout::Millimeter));
        auto *dialog = new QPrintDialog(printer.get(), parent);
        dialog->setWindowTitle(QObject::tr("Print report"));
        // A range of pages is printed as chosen; a report has no selection
        // and no current page to print.
        dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        const int result = co_await openDialog(dialog);
        if (!shown || result != QDialog::Accepted) co_return false;
    }
    int first = 1;
    int last = 0;
    // (The dialog leaves fromPage() at 0 when every page is to be printed.)
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = printer->fromPage();
        last = printer->toPage();
        // Refused before the printer starts a job of blank paper.
        const int pages = reportPages(*printer, report);
        if (pages > 0 && first > pages)
            throw ApiException(pages == 1 ? QObject::tr("The report has 1 page. Choose pages it has and print again.")
                                          : QObject::tr("The report has %1 pages. Choose pages it has and print again.")
                                                .arg(pages));
    }
    if (paintResultsReport(*printer, report, first, last) == 0) throw std::runtime_error("report not printed");
    co_return true;
}

void answerNextPrint(std::optional<QString> path, QPageSize size, int first, int last) {
    nextPrint.emplace(std::move(path));
    nextPrintSize = std::move(size);
    nextPrintPages = {first, last};
}
