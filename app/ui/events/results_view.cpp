#include "ui/events/results_view.h"

#include "data/iso_date.h"

#include "ui/common/file_writing.h"
#include "ui/common/flow_layout.h"
#include "ui/common/listing_table.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/events/results_report.h"
#include "ui/events/score_chart.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A statistics card is at least this wide; narrower rows of cards wrap.
constexpr int kCardWidth = 180;
// Also part of the sum in resizeEvent that decides how many cards fit, so the grid and that sum
// must use the same spacing.
constexpr int kCardSpacing = 16;

// The label over the value, in a card named for screen readers.
QWidget *statisticCard(const QString &label, const QString &value, QWidget *parent) {
    auto *card = new QFrame(parent);
    theme::makeCard(card);
    card->setObjectName(u"statistic"_s);
    card->setAccessibleName(label);
    card->setAccessibleDescription(value);
    card->setMinimumWidth(kCardWidth);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(4);
    auto *caption = new QLabel(label, card);
    caption->setTextFormat(Qt::PlainText);
    theme::setTextRole(caption, theme::TextRole::Muted);
    column->addWidget(caption);
    auto *figure = new QLabel(value, card);
    figure->setObjectName(u"statisticValue"_s);
    // A QLabel otherwise guesses the format, and a server value that looks like markup would be
    // rendered instead of shown as sent.
    figure->setTextFormat(Qt::PlainText);
    figure->setFont(theme::pageTitle());
    // The number alone says nothing when a screen reader lands on it, so the label is read with
    // it.
    figure->setAccessibleName(label + u": "_s + value);
    column->addWidget(figure);
    return card;
}

// A cell showing the value as the server sent it, or `fallback` when absent;
// a JSON number stays a number in an export.
CsvCell valueCell(const Json &value, const QString &fallback) {
    // The flag follows the JSON type, not the look of the text: 85 is marked as a number, while
    // "85" sent as a string and a fallback for null are not.
    return {textOr(value, fallback), value.is_number()};
}

// For texts put together here, such as "8 / 10" or "2m 5s", which are not numbers even when their
// parts are.
CsvCell textCell(QString text) { return {std::move(text), false}; }

// A date in local time as `dates` writes it; "Not scheduled" when missing.
QString dateText(const Json &value, ResultsView::Dates dates) {
    if (dates == ResultsView::Dates::Screen) return eventDate(value);
    const std::optional<QDateTime> when = parseIsoDateTime(jsonText(value));
    // A date that cannot be read gets the screen's wording in a file too, so not every cell of
    // that column has to hold a date.
    if (!when) return eventDate(value);
    // The year goes in as a plain number and only the rest through the format: 1 March 2030, 10:45
    // becomes "2030-03-01 10:45".
    return QString::number(when->date().year()) + when->toString(u"-MM-dd HH:mm"_s);
}

}  // namespace

QString ResultsView::_elapsed(const Json &value) {
    const QString dash = u"—"_s;
    if (value.is_null()) return dash;
    const QString written = jsonText(value);
    // Whole numbers exactly, to the largest 64-bit one; others through a double.
    bool ok = false;
    // Tried before the double because a double holds whole numbers exactly only up to 2^53.
    qint64 seconds = written.toLongLong(&ok);
    if (!ok) {
        const double number = written.toDouble(&ok);
        // From 2^63 on, the seconds cannot be counted in 64 bits.
        if (!ok || !std::isfinite(number) || std::abs(number) >= 9223372036854775808.0) return dash;
        seconds = qint64(std::trunc(number));
    }
    // A negative time is no duration.
    if (seconds < 0) return dash;
    // 125 gives 125 / 60 = 2 and 125 % 60 = 5, so "2m 5s". Minutes are not carried into hours:
    // 3725 gives "62m 5s".
    return u"%1m %2s"_s.arg(seconds / 60).arg(seconds % 60);
}

// Headings and cells are listed separately and must keep the same order and number. The submission
// date must stay the last column, because _fileTable replaces the last cell of each row.
ResultsTable ResultsView::_table(const Records &rows, bool competition, Dates dates) {
    ResultsTable table;
    if (competition) table.headings << tr("Overall rank");
    table.headings << tr("Institution rank") << tr("Student") << tr("Class") << tr("Score")
                   << tr("Correct / questions") << tr("Time") << tr("Submitted");
    table.rows.reserve(qsizetype(rows.size()));
    for (const Json &row : rows) {
        QList<CsvCell> cells;
        if (competition) cells << valueCell(member(row, "overall_rank"), u"—"_s);
        // A contest's rank is read from "rank" and a competition's from "institution_rank", both
        // under the same heading. The pair of counts and the time are composed texts and so never
        // marked as numbers; a missing score reads "0", as _scores also counts it.
        cells << valueCell(member(row, competition ? "institution_rank" : "rank"), u"—"_s)
              << valueCell(member(row, "player_name"), tr("Student"))
              << valueCell(member(row, "class_name"), u"—"_s) << valueCell(member(row, "score"), u"0"_s)
              << textCell(textOr(member(row, "correct_answers"), u"0"_s) + u" / "_s +
                          textOr(member(row, "total_questions"), u"0"_s))
              << textCell(_elapsed(member(row, "time_taken")))
              << textCell(dateText(member(row, "submitted_at"), dates));
        table.rows << cells;
    }
    return table;
}

namespace {

// `eventName` without the characters a file name may not hold; may be empty.
QString fileStem(const QString &eventName) {
    // "Quiz: 1/2." loses the colon and the slash, then the final dot, and becomes "Quiz 12".
    // Trailing spaces and dots are removed in a loop because taking one away can uncover another,
    // as in "Quiz . .". A name made only of refused characters ends up empty, which both callers
    // handle.
    QString name;
    // What Windows refuses in a file name is the widest set; "/" is also
    // refused everywhere else.
    for (const QChar c : eventName)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !u"<>:\"/\\|?*"_s.contains(c)) name += c;
    // Nor may a name end in a space or a dot on Windows.
    name = name.trimmed();
    while (name.endsWith(u'.') || name.endsWith(u' ')) name.chop(1);
    return name;
}

}  // namespace

QString ResultsView::_fileName(const QString &eventName) {
    const QString stem = fileStem(eventName);
    // "Quiz 12" gives "Quiz 12-results.csv"; an empty stem would leave a name starting with the
    // hyphen, so a general name is used.
    return stem.isEmpty() ? u"results.csv"_s : stem + u"-results.csv"_s;
}

QString ResultsView::_reportFileName(const QString &eventName) {
    const QString stem = fileStem(eventName);
    return stem.isEmpty() ? u"results-report.pdf"_s : stem + u"-report.pdf"_s;
}

QList<double> ResultsView::_scores(const Records &rows) {
    QList<double> scores;
    for (const Json &row : rows) {
        const Json &score = member(row, "score");
        // A student without a score still counts in the chart, in the lowest band.
        if (score.is_null()) {
            scores << 0;
            continue;
        }
        bool ok = false;
        const double value = jsonText(score).toDouble(&ok);
        // Leaving out a score makes the list shorter than the rows, so an index into it does not
        // identify a row.
        if (ok && std::isfinite(value)) scores << value;
    }
    return scores;
}

std::optional<double> ResultsView::_highestPossible(const Json &details) {
    const Json &questions = member(details, "questions");
    if (!questions.is_array() || questions.empty()) return std::nullopt;
    double total = 0;
    for (const Json &question : questions) {
        const Json &points = member(question, "points");
        // One question without a numeric value makes the whole sum unknown, since a partial sum
        // would pass for the real maximum. Points of 10, 15 and 12 give 37; if the 12 were the
        // text "12", there would be no result and the chart would take its top from the scores.
        if (!points.is_number()) return std::nullopt;
        total += points.get<double>();
    }
    // A sum of zero or less cannot serve as the top of a chart and counts as unknown.
    return total > 0 ? std::optional<double>(total) : std::nullopt;
}

QByteArray ResultsView::_csv(const ResultsTable &table, QChar separator) {
    QList<QList<CsvCell>> records;
    records.reserve(table.rows.size() + 1);
    QList<CsvCell> headings;
    for (const QString &heading : table.headings) headings << textCell(heading);
    // The headings are the first record, in cells marked as text like the composed ones.
    records << headings;
    records << table.rows;
    return csvDocument(records, separator);
}

ResultsTable ResultsView::_fileTable() const {
    // The shown table with its last column, the submission date, year first.
    ResultsTable file = _shown;
    // _submitted and the rows were filled from the same results in the same order, so one index
    // serves both. The dates are made again from the server's values, not from the shown texts,
    // and only in this copy; _shown keeps its screen dates.
    for (qsizetype i = 0; i < file.rows.size() && i < _submitted.size(); ++i)
        file.rows[i].last() = textCell(dateText(_submitted[i], Dates::File));
    return file;
}

QStringList ResultsView::_csvFilters() { return csvFileFormats(); }

QChar ResultsView::_separatorOf(const QString &filter, QChar fallback) { return csvFormatSeparator(filter, fallback); }

QChar ResultsView::_defaultSeparator(const QLocale &locale) { return defaultCsvSeparator(locale); }

// Fills the report while building the widgets, so both take their figures from the same calls.
// Title, facts and statistics are set in every case, bands and table only when there are results.
ResultsView::ResultsView(const EventResults &results, bool competition, const Json &details, QWidget *parent)
    : QWidget(parent), _eventName(eventName(details)), _report(std::make_unique<ResultsReport>()) {
    setObjectName(u"resultsView"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // The statistics, in a row that wraps when the view is narrow.
    auto *statistics = new QWidget(this);
    statistics->setObjectName(u"statistics"_s);
    _statistics = new QGridLayout(statistics);
    _statistics->setContentsMargins(0, 0, 0, 0);
    _statistics->setSpacing(kCardSpacing);
    const struct {
        const char *key;
        QString label;
    } shown[] = {
        {"total_participants", tr("Participants")},
        {"average_score", tr("Average score")},
        {"highest_score", tr("Highest score")},
    };
    _report->title = _eventName;
    _report->facts = {{tr("Kind"), competition ? tr("Competition") : tr("Contest")},
                      {tr("Status"), textOr(member(details, "status"), u"—"_s)},
                      {tr("Schedule"), eventDate(member(details, "start_date")) + u" – "_s +
                                           eventDate(member(details, "end_date"))}};
    // A competition's report has no class fact; for a contest, the fallback names all of the
    // institution's students.
    if (!competition)
        _report->facts << QPair<QString, QString>{
            tr("Class"), filledTextOr(member(member(details, "class_model"), "name"), tr("All institution students"))};
    for (const auto &statistic : shown) {
        const QString value = textOr(member(results.stats, statistic.key), u"0"_s);
        _cards << statisticCard(statistic.label, value, statistics);
        _report->statistics << QPair<QString, QString>{statistic.label, value};
    }
    // Has to follow the loop, since it places the cards collected there. _columns is still 0, so
    // this first call is not taken for an unchanged layout and puts the three cards in one row.
    _arrange(int(_cards.size()));
    // As narrow as one card, so that a narrow view can wrap the row.
    statistics->setMinimumWidth(kCardWidth);
    layout->addWidget(statistics);

    auto *note = new QLabel(tr("Best completed attempt per student. Rankings and scores are provided by the server."),
                            this);
    note->setObjectName(u"resultsNote"_s);
    note->setWordWrap(true);
    note->setFont(theme::small());
    theme::setTextRole(note, theme::TextRole::Muted);
    layout->addWidget(note);

    const QColor accent = competition ? theme::accent::amber : theme::accent::orange;
    // From here on _exportError stays null. That holds because only _deliver uses it, and only the
    // buttons created further down start _deliver.
    if (results.results.empty()) {
        layout->addWidget(emptyState(Glyph::Trophy, accent, tr("No completed results yet.")));
        return;
    }

    _shown = _table(results.results, competition, Dates::Screen);
    const QList<double> scores = _scores(results.results);
    // With a possible 37 and a best score of 31 the top is 37 and each band is 3.7 wide. The bands
    // must be stored before the chart below is built from them.
    _report->bands = scoreBands(scores, scoreChartTop(_highestPossible(details), scores));
    _report->table = _shown;
    _submitted.reserve(results.results.size());
    for (const Json &row : results.results) _submitted << member(row, "submitted_at");
    QList<QList<ListingCell>> rows;
    rows.reserve(_shown.rows.size());
    for (const QList<CsvCell> &row : std::as_const(_shown.rows)) {
        QList<ListingCell> cells;
        // The listing takes the text alone; the number flags stay in _shown, where the CSV export
        // needs them.
        for (const CsvCell &cell : row) cells << ListingCell{ListingCell::Text, {cell.text}};
        rows << cells;
    }

    // The file and print actions, wrapping onto more rows in a narrow view.
    auto *exportRow = new FlowLayout(12);
    auto *exportButton = sectionButton(Glyph::Download, tr("Export results…"), "tonal", this);
    exportButton->setObjectName(u"exportResults"_s);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        // The returned task is dropped here and at the other buttons: a QCoro task starts at once
        // and runs to its end without an owner.
        _deliver(
            [this] {
                // The content is passed as a function of the separator, so the table with file
                // dates is built when that function is called, not at the click.
                return saveCsvFile(this, tr("Export results"), _fileName(_eventName),
                                   [this](QChar separator) { return _csv(_fileTable(), separator); });
            },
            tr("Unable to save the results file."));
    });
    exportRow->addWidget(exportButton);
    auto *pdfButton = sectionButton(Glyph::Download, tr("Save report as PDF…"), "tonal", this);
    pdfButton->setObjectName(u"saveReport"_s);
    connect(pdfButton, &QPushButton::clicked, this, [this] {
        _deliver(
            [this] {
                // The only format is also the one preselected, so the function that makes the PDF
                // can ignore the format it is given.
                const QStringList formats{tr("PDF document (*.pdf)")};
                return saveDocumentFile(this, tr("Save report as PDF"), _reportFileName(_eventName), formats,
                                        formats.first(), [this](const QString &) {
                                            return resultsReportPdf(*_report, reportPageSize(QLocale::system()));
                                        });
            },
            tr("Unable to save the report file."));
    });
    exportRow->addWidget(pdfButton);
    auto *printButton = sectionButton(Glyph::Print, tr("Print report…"), "tonal", this);
    printButton->setObjectName(u"printReport"_s);
    connect(printButton, &QPushButton::clicked, this,
            [this] { _deliver([this] { return printResultsReport(this, *_report); }, tr("Unable to print the report.")); });
    exportRow->addWidget(printButton);
    layout->addLayout(exportRow);
    _exportError = new ErrorNotice(QString(), this);
    _exportError->setVisible(false);
    layout->addWidget(_exportError);

    // How the scores spread, above the table.
    auto *chartCard = new QFrame(this);
    theme::makeCard(chartCard);
    chartCard->setObjectName(u"scoreChartCard"_s);
    auto *chartLayout = new QVBoxLayout(chartCard);
    chartLayout->setContentsMargins(20, 16, 20, 12);
    chartLayout->setSpacing(8);
    auto *chartTitle = new QLabel(tr("Score distribution"), chartCard);
    chartTitle->setTextFormat(Qt::PlainText);
    chartTitle->setFont(theme::title());
    chartLayout->addWidget(chartTitle);
    // The chart takes the report's own bands, so screen, PDF and printout show the same counts.
    chartLayout->addWidget(new ScoreChart(_report->bands, chartCard));
    layout->addWidget(chartCard);

    auto *card = new QFrame(this);
    theme::makeCard(card);
    card->setObjectName(u"resultsCard"_s);
    auto *cardLayout = new QVBoxLayout(card);
    // The card's rounded corners stay visible around the table.
    cardLayout->setContentsMargins(1, 6, 1, 6);
    // `rows` is given away here and must not be used afterwards; the headings are copied, as
    // _shown is still needed for exports.
    auto *table = new ListingTable(new ListingModel(_shown.headings, std::move(rows)), accent, card);
    table->setAccessibleName(tr("Results"));
    table->fit();
    // The page around the view scrolls up and down; the table only sideways.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the vertical scroll bar off, rows below the table's edge would be hard to reach, so the
    // table may not become lower than its full height.
    table->setMinimumHeight(table->sizeHint().height());
    cardLayout->addWidget(table);
    layout->addWidget(card);
}

// Defined here because the header only declares ResultsReport, and the unique_ptr needs the
// complete type to delete it.
ResultsView::~ResultsView() = default;

QCoro::Task<> ResultsView::_deliver(std::function<QCoro::Task<bool>()> action, QString failure) {
    // One at a time; the buttons stay enabled so that focus stays on them.
    if (_exporting) co_return;
    _exporting = true;
    _exportError->setVisible(false);
    QPointer<ResultsView> self(this);
    std::optional<QString> failed;
    try {
        // A cancelled dialog writes and prints nothing.
        co_await action();
    } catch (const ApiException &error) {
        // What the user can mend, such as a range of pages the report lacks.
        failed = error.message();
    } catch (...) {
        failed = failure;
    }
    if (!self) co_return;
    _exporting = false;
    _exportError->setMessage(failed.value_or(QString()));
    _exportError->setVisible(failed.has_value());
}

void ResultsView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // n cards need n * 180 + (n - 1) * 16 pixels. Adding one spacing to the width makes this a
    // plain division: 572 gives 588 / 196 = 3 columns, 571 gives 2.
    const int fit = (event->size().width() + kCardSpacing) / (kCardWidth + kCardSpacing);
    // A width below one card gives 0, and _arrange divides by the number of columns, so at least 1
    // is passed; more columns than cards would stay empty.
    _arrange(qBound(1, fit, int(_cards.size())));
}

void ResultsView::_arrange(int columns) {
    // Most resize steps do not change the number of columns, and then the grid is left alone.
    if (columns == _columns) return;
    _columns = columns;
    // Taking a card out of the layout does not delete it; it remains a child of the statistics
    // widget and gets its new cell below.
    for (QWidget *card : std::as_const(_cards)) _statistics->removeWidget(card);
    // With two columns the third card, index 2, goes to row 2 / 2 = 1 and column 2 % 2 = 0.
    for (int i = 0; i < _cards.size(); ++i) _statistics->addWidget(_cards[i], i / columns, i % columns);
    // A grid remembers a column's stretch after its cards have left, so unused columns are set
    // back to 0; otherwise they would go on taking a share of the width.
    for (int c = 0; c < int(_cards.size()); ++c) _statistics->setColumnStretch(c, c < columns ? 1 : 0);
}
