/*
 * Builds one colour scheme and a set of text styles and installs them on the whole application.
 * The seed-based colours come from tone(), which keeps the seed's hue and varies lightness and
 * saturation; the fixed ones are constants of the header or literals here. apply() uses them
 * twice, in the palette and in the style sheet, where they replace numbered markers. setTextRole()
 * and makeCard() choose no colour themselves: they put a dynamic property on a widget, and
 * selectors in the installed sheet turn it into a look. The property values therefore have to be
 * spelled alike in the name tables and in the sheet.
 */
#include "ui/common/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace theme {
namespace {

// A tone of the seed's hue: lightness 0..100, with the seed's saturation
// scaled by `chroma` (tonal palettes keep the hue and soften the colour).
QColor tone(int lightness, double chroma = 1.0) {
    // Worked example: the seed has a hue of about 215 degrees and an HSL saturation of 93/143,
    // about 0.65. primary() asks for tone(40, 0.7) and gets the same hue with saturation 0.65 *
    // 0.7 = 0.455 and lightness 0.40.
    const float hue = seed.hslHueF();
    // The product must stay within 0..1 for fromHslF(). With this seed that holds for each chroma
    // used here, the largest being 1.0.
    const float saturation = float(seed.hslSaturationF() * chroma);
    // The divisor is a float on purpose: an integer division would turn each lightness below 100
    // into 0, which is black.
    return QColor::fromHslF(hue, saturation, lightness / 100.0f);
}

// A neutral tone: the seed's hue with very little colour.
QColor neutral(int lightness) { return tone(lightness, 0.12); }

QStringList families() {
    // "Segoe UI" where it exists (Windows), else the platform's sans-serif.
    QStringList list{QStringLiteral("Segoe UI")};
    // The font database needs a running GUI application, so font() and the styles built on it can
    // be called only once the QApplication exists.
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Keeps the list free of duplicates: where the system font is itself "Segoe UI", the result is
    // just that family and "sans-serif".
    if (!system.isEmpty() && system != list.first()) list << system;
    list << QStringLiteral("sans-serif");
    return list;
}

}  // namespace

// Lightness 40 is the resting state of a filled button; the style sheet darkens the same colour to
// 34 under the mouse and 28 while pressed. Change the three together to keep those steps visible.
QColor primary() { return tone(40, 0.7); }
QColor onPrimary() { return Qt::white; }
// Fills tonal buttons and selected entries. Their hover shade in the sheet is the same tone at
// lightness 86, so it has to stay darker than this one.
QColor primaryContainer() { return tone(92, 0.9); }
QColor onSurface() { return neutral(10); }
QColor onSurfaceVariant() { return muted; }
// Serves both as the border of input fields and as the text colour of disabled controls, so a
// change here shows in both.
QColor outline() { return neutral(58); }
// Fixed rather than derived from the seed, so another seed leaves error texts and the borders of
// invalid fields red.
QColor error() { return QColor(0xBA, 0x1A, 0x1A); }

QFont font(int pixelSize, QFont::Weight weight) {
    QFont f;
    // Qt tries the families in list order, so the order built in families() is the order of
    // preference.
    f.setFamilies(families());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont headline() { return font(24, QFont::Normal); }
QFont title() { return font(16, QFont::DemiBold); }
// Compares whole strings after lower-casing: "In_Progress" becomes "in_progress" and gives green.
// Nothing is trimmed, so " active" with a leading space falls through to slate, as an empty status
// does.
QColor statusColour(const QString &status) {
    const QString s = status.toLower();
    // The lists are static, so they are built on the first call and reused afterwards. A new
    // status word must be added in lower case, since it is compared with the lower-cased input.
    static const QStringList live{QStringLiteral("active"), QStringLiteral("live"), QStringLiteral("ongoing"),
                                  QStringLiteral("open"), QStringLiteral("running"), QStringLiteral("in_progress"),
                                  QStringLiteral("in progress")};
    static const QStringList coming{QStringLiteral("upcoming"), QStringLiteral("scheduled"),
                                    QStringLiteral("published"), QStringLiteral("pending")};
    static const QStringList stopped{QStringLiteral("cancelled"), QStringLiteral("canceled"),
                                     QStringLiteral("suspended")};
    if (live.contains(s)) return accent::green;
    if (coming.contains(s)) return accent::blue;
    if (s == QStringLiteral("draft")) return accent::amber;
    if (stopped.contains(s)) return accent::red;
    return accent::slate;
}

QFont dialogTitle() { return font(22); }
QFont small() { return font(12); }
QFont pageTitle() { return font(28, QFont::Bold); }
QFont barTitle() { return font(20, QFont::DemiBold); }
QFont lead() { return font(18); }
// Has the size of the application font set in apply() and differs from it only in weight.
QFont strong() { return font(14, QFont::DemiBold); }
QFont fieldLabel() { return font(13, QFont::Medium); }
QFont caption() { return font(12, QFont::DemiBold); }

void setTextRole(QWidget *widget, TextRole role) {
    // Indexed by the enum's value, so the order and number of names must follow TextRole:
    // SignInMessage is 6 and picks the seventh entry. Normal maps to an empty string, which no
    // selector in the sheet matches, so such text keeps its ordinary colour.
    static const char *const names[] = {"", "muted", "error", "fieldMessage", "fieldCounter", "errorNotice", "signInMessage"};
    widget->setProperty("textRole", QString::fromLatin1(names[int(role)]));
    // A role set after the widget was polished takes effect at once.
    if (widget->isVisible()) {
        // Qt works out property selectors while polishing a widget, so changing the property alone
        // would leave the old colour on screen. A widget that has not been shown yet is polished
        // when it first appears and needs no extra round.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

// The alpha is written on the 0..255 scale and rounded: an opacity of 0.08 gives 20.4 and so 20.
// It is needed beside QColor::name(), which writes "#rrggbb" and drops the alpha.
QString rgba(const QColor &color, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(opacity * 255));
}

void makeCard(QWidget *widget) {
    // The boolean is compared as text, which is how it matches card="true" in the sheet. There is
    // no repolish here as in setTextRole(), so mark the widget before it is first shown.
    widget->setProperty("card", true);
    // Without this attribute a plain QWidget subclass does not paint the background and border
    // that the style sheet gives it.
    widget->setAttribute(Qt::WA_StyledBackground, true);
}

void makeCard(QWidget *widget, CardTint tint) {
    makeCard(widget);
    // Must follow the order of CardTint, whose value is the index. "white" has no rule of its own
    // in the sheet, so such a card keeps the white of the general card rule.
    static const char *const names[] = {"white", "blue", "purple", "green"};
    widget->setProperty("tint", QString::fromLatin1(names[int(tint)]));
}

// The style sheet takes its three tints from this function too, so a card painted by hand matches
// one made with makeCard(). White leaves the switch and reaches the final return.
QColor cardColour(CardTint tint) {
    switch (tint) {
    case CardTint::Blue:
        return QColor(0xEE, 0xF3, 0xFB);
    case CardTint::Purple:
        return QColor(0xF2, 0xEC, 0xFC);
    case CardTint::Green:
        return QColor(0xEE, 0xF7, 0xF2);
    case CardTint::White:
        break;
    }
    return Qt::white;
}

void apply(QApplication &application) {
    // Fusion is drawn by Qt itself and follows the palette set below, so controls look alike
    // across platforms. The application takes ownership of the created style.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // Covers what the style sheet does not reach. Where a sheet rule sets a colour, the rule wins:
    // a default push button shows white text although ButtonText is the primary colour.
    QPalette palette;
    palette.setColor(QPalette::Window, page);
    palette.setColor(QPalette::WindowText, onSurface());
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, page);
    palette.setColor(QPalette::Text, onSurface());
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, primary());
    palette.setColor(QPalette::Highlight, primary());
    palette.setColor(QPalette::HighlightedText, onPrimary());
    palette.setColor(QPalette::Link, primary());
    palette.setColor(QPalette::ToolTipBase, onSurface());
    palette.setColor(QPalette::ToolTipText, Qt::white);
    // The calls above name no colour group and so set a role for all groups, the disabled one
    // included. These three lines must come after them, or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, outline());
    palette.setColor(QPalette::Disabled, QPalette::Text, outline());
    // ButtonSpinner also reads this group and role, from its button's palette, to colour its arc.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, outline());
    application.setPalette(palette);

    // The markers are filled by number across three arg() calls, each taking the lowest numbers
    // still left: the first call fills %1 to %9, the second %10 to %18, the third %19 to %21. The
    // tonal background %10 is thus the first argument of the second call, primaryContainer(). Each
    // number must occur in the sheet at least once; if one vanished, the later values would shift
    // to the wrong markers. Add a new colour as %22 at the end, and write no other percent sign
    // before a digit.
    const QString sheet = QStringLiteral(R"(
        QToolTip { color: white; background: %2; border: none; padding: 4px 8px; }
        *[card="true"] { background: white; border: 1px solid %3; border-radius: 18px; }
        *[card="true"] QLabel { border: none; background: transparent; }
        *[card="true"][tint="blue"] { background: %19; }
        *[card="true"][tint="purple"] { background: %20; }
        *[card="true"][tint="green"] { background: %21; }

        QPushButton {
            background: %1; color: white; border: none; border-radius: 12px;
            padding: 10px 20px; font-weight: 600; min-height: 20px;
        }
        QPushButton:hover { background: %4; }
        QPushButton:pressed { background: %5; }
        QPushButton:focus { outline: none; border: 2px solid %6; padding: 8px 18px; }
        QPushButton:disabled { background: %7; color: %8; }

        QPushButton[variant="text"] { background: transparent; color: %1; padding: 8px 12px; }
        QPushButton[variant="text"]:hover { background: %9; }
        QPushButton[variant="text"]:focus { border: 2px solid %6; padding: 6px 10px; }
        QPushButton[variant="text"]:disabled { background: transparent; color: %8; }

        QPushButton[variant="option"] { background: transparent; color: %1; padding: 8px 12px; text-align: left; }
        QPushButton[variant="option"]:hover { background: %9; }
        QPushButton[variant="option"]:focus { border: 2px solid %6; padding: 6px 10px; }

        QPushButton[variant="outlined"] { background: transparent; color: %1; border: 1px solid %13; padding: 9px 19px; }
        QPushButton[variant="outlined"]:hover { background: %9; }
        QPushButton[variant="outlined"]:focus { border: 2px solid %6; padding: 8px 18px; }
        QPushButton[variant="outlined"]:disabled { background: transparent; color: %8; border-color: %3; }

        QPushButton[variant="tonal"] { background: %10; color: %1; padding: 8px 16px; }
        QPushButton[variant="tonal"]:hover { background: %11; }
        QPushButton[variant="tonal"]:focus { border: 2px solid %6; padding: 6px 14px; }
        QPushButton[variant="tonal"]:disabled { background: %7; color: %8; }

        QPushButton[variant="danger"] { background: transparent; color: %14; border: 1px solid %13; padding: 9px 19px; }
        QPushButton[variant="danger"]:hover { background: %9; }
        QPushButton[variant="danger"]:focus { border: 2px solid %6; padding: 8px 18px; }
        QPushButton[variant="danger"]:disabled { background: transparent; color: %8; border-color: %3; }

        QPushButton[variant="segmentStart"], QPushButton[variant="segmentEnd"] {
            background: white; color: %12; border: 1px solid %13; padding: 8px 18px;
        }
        QPushButton[variant="segmentStart"] { border-top-right-radius: 0; border-bottom-right-radius: 0; }
        QPushButton[variant="segmentEnd"] { border-top-left-radius: 0; border-bottom-left-radius: 0; border-left: none; }
        QPushButton[variant="segmentStart"]:checked, QPushButton[variant="segmentEnd"]:checked {
            background: %10; color: %1;
        }
        QPushButton[variant="segmentStart"]:hover, QPushButton[variant="segmentEnd"]:hover { background: %11; }
        QPushButton[variant="segmentStart"]:focus, QPushButton[variant="segmentEnd"]:focus { border: 2px solid %6; padding: 7px 17px; }
        QPushButton[variant="segmentStart"]:disabled, QPushButton[variant="segmentEnd"]:disabled { color: %8; }

        QProgressBar { background: %10; border: none; border-radius: 2px; }
        QProgressBar::chunk { background: %1; border-radius: 2px; }

        QComboBox {
            background: white; color: %12; border: 1px solid %13; border-radius: 8px; padding: 9px 12px;
        }
        QComboBox:focus { border: 2px solid %1; padding: 8px 11px; }
        QComboBox:disabled { background: %15; color: %8; border-color: %3; }
        QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 24px; border: none; }
        QComboBox::down-arrow { image: url(:/images/chevron-down.png); width: 12px; height: 12px; }
        QComboBox QAbstractItemView {
            background: white; border: 1px solid %3; selection-background-color: %10; selection-color: %12;
            outline: none; padding: 4px;
        }

        QAbstractSpinBox {
            background: white; color: %12; border: 1px solid %13; border-radius: 8px; padding: 8px 10px;
            selection-background-color: %1;
        }
        QAbstractSpinBox:focus { border: 2px solid %1; padding: 7px 9px; }
        QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { width: 24px; border: none; }
        QAbstractSpinBox::up-arrow { image: url(:/images/chevron-up.png); width: 12px; height: 12px; }
        QAbstractSpinBox::down-arrow { image: url(:/images/chevron-down.png); width: 12px; height: 12px; }

        QMenu { background: white; border: 1px solid %3; border-radius: 8px; padding: 6px 0; }
        QMenu::item { padding: 8px 24px; color: %12; }
        QMenu::item:selected { background: %10; color: %1; }

        QToolButton { background: transparent; border: none; border-radius: 20px; padding: 8px; }
        QToolButton:hover { background: %9; }
        QToolButton:pressed { background: %11; }
        QToolButton:focus { border: 2px solid %6; padding: 6px; }

        QLineEdit {
            background: white; color: %12; border: 1px solid %13; border-radius: 8px;
            padding: 10px 12px; selection-background-color: %1;
        }
        QLineEdit:focus { border: 2px solid %1; padding: 9px 11px; }
        QLineEdit[invalid="true"] { border: 2px solid %14; padding: 9px 11px; }
        QLineEdit:disabled { background: %15; color: %8; border-color: %3; }

        QPlainTextEdit {
            background: white; color: %12; border: 1px solid %13; border-radius: 8px; padding: 7px 10px;
            selection-background-color: %1;
        }
        QPlainTextEdit:focus { border: 2px solid %1; padding: 6px 9px; }
        QPlainTextEdit[invalid="true"] { border: 2px solid %14; padding: 6px 9px; }

        QScrollArea { background: transparent; border: none; }
        QScrollBar:vertical { background: transparent; width: 12px; margin: 2px 2px 2px 4px; }
        QScrollBar:horizontal { background: transparent; height: 12px; margin: 4px 2px 2px 2px; }
        QScrollBar::handle { background: #CBD5E1; border-radius: 3px; }
        QScrollBar::handle:vertical { min-height: 32px; }
        QScrollBar::handle:horizontal { min-width: 32px; }
        QScrollBar::handle:hover { background: #94A3B8; }
        QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
        QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
        QScrollArea > QWidget > QWidget { background: transparent; }

        #institutionApp, #workspace, #eventPage { background: %15; }
        #appBar { background: white; border-bottom: 1px solid %3; }
        #offlineBar { background: #FEF3C7; border-bottom: 1px solid #FCD34D; }
        #offlineBar QLabel { color: #78350F; }
        #navigationPanel { background: white; border-right: 1px solid %3; }
        #navigation { background: white; }
        #scrim { background: rgba(15, 23, 42, 90); }
        #drawer { background: white; border-top-right-radius: 16px; border-bottom-right-radius: 16px; }
        #classFields, #profileColumn, #profileFields { background: transparent; }
        QTableView#listingTable { background: white; border: none; }
        QTableView#listingTable QHeaderView { background: white; }
        QTableView#listingTable QHeaderView::section {
            color: %2; font-weight: bold; border: none; border-bottom: 1px solid %3; padding: 12px 16px;
        }
        QLabel#navigationFooter { color: %16; padding-left: 16px; }
        QLabel#avatar { background: %10; border-radius: 20px; }
        QLabel#notice { background: %18; color: white; border-radius: 8px; }
        QToolButton#passwordVisibility { padding: 4px; margin-right: 6px; border-radius: 14px; }
        QToolButton#passwordVisibility:focus { padding: 2px; }

        *[textRole="muted"] { color: %16; }
        *[textRole="error"] { color: %14; }
        *[textRole="fieldMessage"] { color: %14; font-size: 12px; }
        *[textRole="fieldCounter"] { color: %16; font-size: 12px; }
        *[textRole="errorNotice"] { color: %14; padding-top: 12px; padding-bottom: 12px; }
        *[textRole="signInMessage"] { color: %17; padding-top: 16px; padding-bottom: 16px; }
    )")
                              .arg(primary().name(), onSurface().name(), cardBorder.name(),
                                   tone(34, 0.7).name(), tone(28, 0.7).name(), tone(75, 0.9).name(),
                                   QColor(0xE2, 0xE8, 0xF0).name(), outline().name(),
                                   rgba(primary(), 0.08))
                              .arg(primaryContainer().name(), tone(86, 0.9).name(), onSurface().name(),
                                   outline().name(), error().name(), page.name(), muted.name(), signInError.name(), noticeBackground.name())
                              .arg(cardColour(CardTint::Blue).name(), cardColour(CardTint::Purple).name(),
                                   cardColour(CardTint::Green).name());
    // Focus rules trade padding for border so that nothing moves when focus arrives. An outlined
    // button has a 1 px border and 9 px of padding above its text, and with focus 2 px and 8 px,
    // 10 px both times; a line edit goes from 1 + 10 to 2 + 9. Keep these sums equal when changing
    // either number. Rules starting with # match object names set in code, such as "appBar" and
    // "notice" in widgets.cpp, so a renamed widget loses its look without an error.
    application.setStyleSheet(sheet);
    // The font last: installing a style (the style sheet is one) brings back
    // the system's own fonts for kinds of widgets, which Windows has for
    // lists and tables, menus, message boxes and tool tips; setting the
    // program's font sets it for every kind.
    application.setFont(font(14));
}

}  // namespace theme
