/*
 * Builds the workspace's navigation from one fixed table of sections, whose row number serves as
 * section value, shortcut position and entry index alike. NavigationList makes one NavigationEntry
 * per row and reports a click as chosen(index) without moving the highlight itself. The highlight
 * changes only through setCurrent, which passes the state to every entry, and each entry repaints
 * itself from that state, hover, focus and whether it is enabled. Adding or moving a section
 * therefore means changing the table and the Section enum together.
 */
#include "ui/workspace/navigation.h"

#include "ui/common/page_stack.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include "build_config.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The rows must stay in the order of the Section enum, because sectionInfo uses the enum value as
// the row number: Section::Classes is 3 and the fourth row is Classes. The list is built on the
// first call and lives until the program ends, so references to its rows stay valid.
const QList<WorkspaceSection> &workspaceSections() {
    static const QList<WorkspaceSection> sections{
        {u"Overview"_s, Glyph::Dashboard, theme::seed},
        {u"Students"_s, Glyph::People, theme::accent::blue},
        {u"Membership requests"_s, Glyph::Envelope, theme::accent::purple},
        {u"Classes"_s, Glyph::School, theme::accent::green},
        {u"Contests"_s, Glyph::Quiz, theme::accent::orange},
        {u"Competitions"_s, Glyph::Trophy, theme::accent::amber},
        {u"Institution profile"_s, Glyph::Building, theme::accent::pink},
        {u"Subscription"_s, Glyph::Badge, theme::accent::purple},
        {u"Billing"_s, Glyph::Receipt, theme::accent::green},
        {u"Support"_s, Glyph::Support, theme::accent::orange},
    };
    return sections;
}

QKeySequence sectionKeys(int index) {
    // Ctrl+1 for the first section … Ctrl+9, then Ctrl+0 for the tenth.
    static constexpr Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5,
                                         Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9, Qt::Key_0};
    // Index 9 gives Ctrl+0, while -1 or 10 gives an empty sequence, so a section past the tenth
    // would simply have no shortcut.
    if (index < 0 || index >= int(std::size(digits))) return {};
    return QKeySequence(Qt::CTRL | digits[index]);
}

const WorkspaceSection &sectionInfo(Section section) { return workspaceSections()[int(section)]; }

// One entry of the navigation: the section's icon in its accent colour and
// its label; the current section is filled with its accent at 9 % opacity.
class NavigationEntry : public QAbstractButton {
public:
    NavigationEntry(const WorkspaceSection &section, QWidget *parent)
        : QAbstractButton(parent), _section(section) {
        setText(section.label);
        setAccessibleName(section.label);
        // A plain button for screen readers (a checkable one is announced as
        // a check box); the current entry says so in its description.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(48);
        setAttribute(Qt::WA_Hover);  // repaint the hover fill on enter and leave
    }

    bool isCurrent() const { return _current; }
    void setCurrent(bool current) {
        // The list calls this on every entry at each change, so the early return limits repaints
        // to the entries whose state really changes.
        if (_current == current) return;
        _current = current;
        setAccessibleDescription(current ? tr("Current section") : QString());
        update();
    }

    QSize sizeHint() const override {
        // The vertical policy is Fixed, so this height is the one used: a font 20 pixels high
        // gives 44 and is raised to 48, one of 30 pixels gives 54.
        return {200, qMax(48, fontMetrics().height() + 24)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = Qt::transparent;
        // The accent fill wins over the hover fill, and a disabled entry shows no hover but keeps
        // its accent when it is current.
        if (_current) {
            fill = _section.accent;
            fill.setAlphaF(0.09f);
        } else if (underMouse() && isEnabled()) {
            fill = theme::onSurface();
            fill.setAlphaF(0.05f);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 12, 12);
        if (hasFocus()) {
            painter.setPen(QPen(theme::primary(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
        }
        // Set after the fill and the focus ring are drawn, so disabling fades only the icon and
        // the label.
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        const int icon = 22;
        const QRect iconRect(16, (height() - icon) / 2, icon, icon);
        painter.drawPixmap(iconRect, glyphPixmap(_section.icon, _section.accent, icon, devicePixelRatioF()));
        // The text begins at 16 + 22 + 14 = 52 and stops 12 pixels before the right edge, which
        // leaves 136 pixels in an entry 200 wide.
        const QRect textRect = rect().adjusted(16 + icon + 14, 0, -12, 0);
        QFont f = font();
        f.setWeight(_current ? QFont::DemiBold : QFont::Normal);
        // A label that fits only in the regular weight stays regular rather
        // than being cut when it is selected (wide fonts, large text).
        if (QFontMetrics(f).horizontalAdvance(text()) > textRect.width()) f.setWeight(QFont::Normal);
        painter.setFont(f);
        painter.setPen(theme::onSurface());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
    }


    void keyPressEvent(QKeyEvent *event) override {
        // Up and down move between the entries, as in any list.
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            auto *list = parentWidget();
            const auto entries = list->findChildren<NavigationEntry *>(Qt::FindDirectChildrenOnly);
            // The children come back in the order they were created, which is the section order.
            // Down on entry 3 gives 4; Up on entry 0 gives -1, which the range check below drops.
            const int index = entries.indexOf(this) + (event->key() == Qt::Key_Down ? 1 : -1);
            if (index >= 0 && index < entries.size()) entries[index]->setFocus(Qt::TabFocusReason);
            // Returning at the ends of the list too keeps the arrow key from the base class, which
            // has its own way of moving focus with it.
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    WorkspaceSection _section;
    bool _current = false;
};

NavigationList::NavigationList(QWidget *parent) : QWidget(parent) {
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(u"navigation"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area out of the tab order, so focus goes straight to the entries.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *inner = new QWidget(scroll);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(12, 20, 12, 16);
    column->setSpacing(4);

    auto *logo = logoLabel(64, inner);
    logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logo->setContentsMargins(14, 0, 0, 0);
    column->addWidget(logo);
    column->addSpacing(20);

    const auto &sections = workspaceSections();
    // Entries are appended in table order and each click handler copies its own i, so the number
    // sent with chosen is also valid for entry() and setCurrent().
    for (int i = 0; i < sections.size(); ++i) {
        auto *entry = new NavigationEntry(sections[i], inner);
        entry->setToolTip(withKeys(sections[i].label, sectionKeys(i)));
        // The workspace decides what is current.
        connect(entry, &QAbstractButton::clicked, this, [this, i] { emit chosen(i); });
        column->addWidget(entry);
        _entries << entry;
    }
    column->addStretch(1);
    // The stretch above shrinks to nothing when the column has to scroll; this spacing still keeps
    // the footer apart from the last entry.
    column->addSpacing(16);
    const QString version = tr("Version %1 • Preview").arg(QStringLiteral(MOLVARO_VERSION));
    auto *footer = new QLabel(tr("Institution workspace") + u'\n' + version, inner);
    footer->setFont(theme::small());
    footer->setObjectName(u"navigationFooter"_s);
    column->addWidget(footer);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}

// An index outside the list, such as -1, leaves no entry highlighted. The constructor marks none,
// so the first highlight appears with the first call.
void NavigationList::setCurrent(int index) {
    _current = index;
    for (int i = 0; i < _entries.size(); ++i) _entries[i]->setCurrent(i == index);
}

void NavigationList::setBusy(bool busy) {
    for (auto *entry : std::as_const(_entries)) entry->setEnabled(!busy);
}

// Gives null for an index outside the list instead of failing.
QAbstractButton *NavigationList::entry(int index) const { return _entries.value(index); }

bool NavigationList::isCurrent(const QAbstractButton *entry) const {
    // The null test matters because entry(_current) is itself null when _current is out of range,
    // and two nulls would compare equal.
    return entry && entry == this->entry(_current);
}
