// The Overview section: counters that lead to their sections, the latest
// membership requests and the latest contests.

#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/workspace/workspace.h"

#include "data/event_repository.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A whole clickable card: the icon of the section it leads to, the value in
// a large figure with the label below it, and a forward arrow.
class CounterCard : public QAbstractButton {
public:
    // The button's own text is never painted; the child labels show the caption and the figure,
    // while the text, name and description set here serve the button itself.
    CounterCard(const WorkspaceSection &target, const QString &label, const QString &value,
                QWidget *parent)
        : QAbstractButton(parent) {
        setText(label);
        setAccessibleName(label);
        setAccessibleDescription(value);
        setObjectName(u"counter"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Ignoring the width hint leaves the width to the grid column, so a long caption cannot
        // make one card wider than its neighbour.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);  // repaint the hover fill on enter and leave
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 18, 16, 18);
        row->setSpacing(16);
        row->addWidget(new GlyphLabel(target.icon, target.accent, 30, this), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *figure = new QLabel(value, this);
        figure->setObjectName(u"counterValue"_s);
        figure->setFont(theme::pageTitle());
        figure->setTextFormat(Qt::PlainText);
        texts->addWidget(figure);
        auto *caption = new QLabel(label, this);
        theme::setTextRole(caption, theme::TextRole::Muted);
        texts->addWidget(caption);
        row->addLayout(texts, 1);
        row->addWidget(new GlyphLabel(Glyph::Forward, theme::muted, 22, this), 0, Qt::AlignVCenter);
        // Lets a press on the icon, figure or caption reach the card itself. It has to follow the
        // creation of every child, as a widget added later would swallow clicks.
        for (auto *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Measured from the filled layout, so it must stay the last step; anything added to the
        // row afterwards would not count in the height.
        setFixedHeight(sizeHint().height());
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    // A minimum width of zero lets the card shrink with its column, while the height still
    // protects the figure and the caption.
    QSize minimumSizeHint() const override { return {0, layout()->sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path, so the half-pixel inset makes it cover whole
        // pixels: in a card 200 wide the sides run at 0.5 and 199.5, filling the first and last
        // pixel columns.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor border = theme::cardBorder;
        if (underMouse()) border = theme::outline();
        painter.setPen(QPen(border, 1));
        painter.setBrush(isDown() ? theme::page : QColor(Qt::white));
        painter.drawRoundedRect(box, 18, 18);
        if (hasFocus()) {
            painter.setPen(QPen(theme::primary(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 17, 17);
        }
    }
};

// Lays the counter cards out two to a row from 550 pixels on, one below.
class CounterGrid : public QWidget {
public:
    // At exactly 550 pixels, with 16 between the columns, each card is (550 - 16) / 2 = 267 wide.
    static constexpr int kTwoColumns = 550;

    explicit CounterGrid(QWidget *parent) : QWidget(parent), _grid(new QGridLayout(this)) {
        setObjectName(u"counters"_s);
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setSpacing(16);
    }

    // Lays all cards out again by the current width, which may not be final while the page is
    // being built; resizeEvent corrects the columns once the real width is known.
    void add(QWidget *card) {
        _cards << card;
        _arrange(width() >= kTwoColumns);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const bool two = event->size().width() >= kTwoColumns;
        // Most resizes stay on one side of the limit and need no new arrangement, as the layout
        // stretches the cards by itself.
        if (two != _two) _arrange(two);
    }

private:
    // Places the cards by their position in _cards: the fourth (i = 3) goes to row 1, column 1
    // with two columns and to row 3, column 0 with one. Removing a card from the layout neither
    // hides nor deletes it.
    void _arrange(bool two) {
        _two = two;
        // Every card leaves the grid before any is put back, so none keeps a cell from the former
        // arrangement.
        for (auto *card : std::as_const(_cards)) _grid->removeWidget(card);
        const int columns = two ? 2 : 1;
        for (int i = 0; i < _cards.size(); ++i) _grid->addWidget(_cards[i], i / columns, i % columns);
        _grid->setColumnStretch(0, 1);
        // Equal stretch makes both columns the same width; zero gives the unused second column no
        // share when there is only one.
        _grid->setColumnStretch(1, two ? 1 : 0);
    }

    QGridLayout *_grid;
    // In the order they were added, which decides their cells. The cards are owned by their parent
    // widget, not by this list.
    QList<QWidget *> _cards;
    // The arrangement last applied, which resizeEvent compares with the one the new width asks
    // for.
    bool _two = false;
};

// Plain text format shows a value from the loaded data literally, even if it contains markup.
QLabel *mutedLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    theme::setTextRole(label, theme::TextRole::Muted);
    return label;
}

QLabel *strongLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme::strong());
    label->setWordWrap(true);
    return label;
}

// A list in a panel: one row per entry, or the empty lines.
QWidget *rows() {
    // Created without a parent; the caller fills it through layout() and then hands it to _panel.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return box;
}

// The circular avatar in front of a membership request.
QWidget *avatar(QWidget *parent) {
    auto *circle = new QLabel(parent);
    circle->setFixedSize(40, 40);
    circle->setAlignment(Qt::AlignCenter);
    circle->setObjectName(u"avatar"_s);
    auto *layout = new QHBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlyphLabel(Glyph::Person, theme::primary(), 22, circle), 0, Qt::AlignCenter);
    return circle;
}

}  // namespace

// Builds the page from a single stats answer and keeps no pointer to its labels, so newer figures
// need a newly built page.
QWidget *Workspace::_overview(const Json &stats) {
    auto *scroll = verticalScrollArea();
    scroll->setObjectName(u"overviewScroll"_s);
    scroll->setFocusPolicy(Qt::NoFocus);
    QVBoxLayout *layout = scrollColumn(scroll, u"overview"_s, {0, 0, 0, 0}, 20);
    QWidget *column = layout->parentWidget();

    auto *lead = new QLabel(tr("A clear view of your learning community."), column);
    lead->setFont(theme::lead());
    lead->setWordWrap(true);
    layout->addWidget(lead);

    struct Counter {
        const char *label;
        const char *key;
        Section section;
    };
    // This order is the order in the grid: with two columns, Students and Active classes share the
    // first row, Pending requests and Live contests the second.
    const Counter counters[] = {
        {"Students", "totalStudents", Section::Students},
        {"Active classes", "activeClasses", Section::Classes},
        {"Pending requests", "pendingRequests", Section::MembershipRequests},
        {"Live contests", "activeContests", Section::Contests},
    };
    auto *grid = new CounterGrid(column);
    for (const auto &counter : counters) {
        // The fallback passed below is "0", so a counter without a usable value still shows a
        // figure.
        const Json &value = member(stats, counter.key);
        auto *card = new CounterCard(sectionInfo(counter.section), tr(counter.label),
                                     textOr(value, u"0"_s), grid);
        // The handler outlives the local counters array, so it copies the plain number: the Active
        // classes card holds 3, the index of Classes.
        const int target = int(counter.section);
        connect(card, &QAbstractButton::clicked, this, [this, target] { _select(target); });
        grid->add(card);
    }
    layout->addWidget(grid);

    const Json &activity = member(stats, "recentActivity");

    // Recent membership requests, each with a way to review them.
    auto *requests = rows();
    requests->setObjectName(u"recentRequests"_s);
    const Json &joinRequests = member(activity, "joinRequests");
    int shown = 0;
    // Anything but an array skips the loop and ends, like an empty array, in the empty lines
    // below.
    if (joinRequests.is_array()) {
        for (const Json &request : joinRequests) {
            auto *row = new QWidget(requests);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(14);
            line->addWidget(avatar(row));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            const Json &username = member(request, "username");
            const QString name = textOr(username, tr("Student"));
            texts->addWidget(strongLabel(name, row));
            texts->addWidget(mutedLabel(_date(member(request, "created_at")), row));
            line->addLayout(texts, 1);
            auto *review = new QPushButton(tr("Review"), row);
            review->setProperty("variant", u"tonal"_s);
            review->setAccessibleName(review->text());
            // All these buttons read the same, so the student's name in the description tells them
            // apart for a screen reader.
            review->setAccessibleDescription(name);
            review->setCursor(Qt::PointingHandCursor);
            // Opens the section as a whole; the handler carries nothing about the request in its
            // row.
            connect(review, &QPushButton::clicked, this, [this] { _select(int(Section::MembershipRequests)); });
            line->addWidget(review, 0, Qt::AlignVCenter);
            requests->layout()->addWidget(row);
            ++shown;
        }
    }
    if (shown == 0) {
        requests->layout()->addWidget(strongLabel(tr("You are all caught up."), requests));
        requests->layout()->addWidget(
            mutedLabel(tr("New student membership requests will appear here."), requests));
        // Draws the two lines together as one message, where rows need the wider 14. The cast
        // relies on rows() always installing a QVBoxLayout.
        static_cast<QVBoxLayout *>(requests->layout())->setSpacing(4);
    }
    layout->addWidget(_panel(tr("Recent membership requests"), requests));

    // Recent contests.
    auto *contests = rows();
    contests->setObjectName(u"recentContests"_s);
    const Json &recentContests = member(activity, "contests");
    // The counter is shared with the requests above; without the reset, their rows would suppress
    // the empty line for contests.
    shown = 0;
    if (recentContests.is_array()) {
        for (const Json &contest : recentContests) {
            auto *row = new QWidget(contests);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(14);
            line->addWidget(new GlyphLabel(Glyph::Quiz, sectionInfo(Section::Contests).accent, 26, row), 0, Qt::AlignVCenter);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            const Json &name = member(contest, "name");
            texts->addWidget(strongLabel(textOr(name, tr("Untitled contest")), row));
            texts->addWidget(mutedLabel(_date(member(contest, "created_at")), row));
            line->addLayout(texts, 1);
            contests->layout()->addWidget(row);
            ++shown;
        }
    }
    if (shown == 0) contests->layout()->addWidget(mutedLabel(tr("No contests yet."), contests));
    layout->addWidget(_panel(tr("Recent contests"), contests));
    // Takes up the spare height, so the panels stay at the top when they do not fill the page.
    layout->addStretch(1);

    return scroll;
}
