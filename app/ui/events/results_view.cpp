#include "ui/events/results_view.h"

#include "ui/common/listing_table.h"
#include "ui/common/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A statistics card is at least this wide; narrower rows of cards wrap.
constexpr int kCardWidth = 180;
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
    figure->setTextFormat(Qt::PlainText);
    figure->setFont(theme::pageTitle());
    figure->setAccessibleName(label + u": "_s + value);
    column->addWidget(figure);
    return card;
}

ListingCell text(const QString &value) { return {ListingCell::Text, {value}}; }

}  // namespace

QString ResultsView::_elapsed(const Json &value) {
    const QString dash = u"—"_s;
    if (value.is_null()) return dash;
    const QString written = jsonText(value);
    // Whole numbers exactly, to the largest 64-bit one; others through a double.
    bool ok = false;
    qint64 seconds = written.toLongLong(&ok);
    if (!ok) {
        const double number = written.toDouble(&ok);
        // From 2^63 on, the seconds cannot be counted in 64 bits.
        if (!ok || !std::isfinite(number) || std::abs(number) >= 9223372036854775808.0) return dash;
        seconds = qint64(std::trunc(number));
    }
    // A negative time is no duration.
    if (seconds < 0) return dash;
    return u"%1m %2s"_s.arg(seconds / 60).arg(seconds % 60);
}

ResultsView::ResultsView(const EventResults &results, bool competition, QWidget *parent) : QWidget(parent) {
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
    for (const auto &statistic : shown)
        _cards << statisticCard(statistic.label, textOr(member(results.stats, statistic.key), u"0"_s), statistics);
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
    if (results.results.empty()) {
        layout->addWidget(emptyState(Glyph::Trophy, accent, tr("No completed results yet.")));
        return;
    }

    QStringList headings;
    if (competition) headings << tr("Overall rank");
    headings << tr("Institution rank") << tr("Student") << tr("Class") << tr("Score") << tr("Correct / questions")
             << tr("Time") << tr("Submitted");
    QList<QList<ListingCell>> rows;
    rows.reserve(qsizetype(results.results.size()));
    for (const Json &row : results.results) {
        QList<ListingCell> cells;
        if (competition) cells << text(textOr(member(row, "overall_rank"), u"—"_s));
        cells << text(textOr(member(row, competition ? "institution_rank" : "rank"), u"—"_s))
              << text(textOr(member(row, "player_name"), tr("Student")))
              << text(textOr(member(row, "class_name"), u"—"_s)) << text(textOr(member(row, "score"), u"0"_s))
              << text(textOr(member(row, "correct_answers"), u"0"_s) + u" / "_s +
                      textOr(member(row, "total_questions"), u"0"_s))
              << text(_elapsed(member(row, "time_taken"))) << text(eventDate(member(row, "submitted_at")));
        rows << cells;
    }

    auto *card = new QFrame(this);
    theme::makeCard(card);
    card->setObjectName(u"resultsCard"_s);
    auto *cardLayout = new QVBoxLayout(card);
    // The card's rounded corners stay visible around the table.
    cardLayout->setContentsMargins(1, 6, 1, 6);
    auto *table = new ListingTable(new ListingModel(headings, std::move(rows)), accent, card);
    table->setAccessibleName(tr("Results"));
    table->fit();
    // The page around the view scrolls up and down; the table only sideways.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setMinimumHeight(table->sizeHint().height());
    cardLayout->addWidget(table);
    layout->addWidget(card);
}

void ResultsView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int fit = (event->size().width() + kCardSpacing) / (kCardWidth + kCardSpacing);
    _arrange(qBound(1, fit, int(_cards.size())));
}

void ResultsView::_arrange(int columns) {
    if (columns == _columns) return;
    _columns = columns;
    for (QWidget *card : std::as_const(_cards)) _statistics->removeWidget(card);
    for (int i = 0; i < _cards.size(); ++i) _statistics->addWidget(_cards[i], i / columns, i % columns);
    for (int c = 0; c < int(_cards.size()); ++c) _statistics->setColumnStretch(c, c < columns ? 1 : 0);
}
