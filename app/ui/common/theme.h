#pragma once
// The one shared look of every screen: colours derived from the brand seed,
// the font, and the style sheet for cards, buttons and text fields. Applied
// once at start; screens only pick roles from here.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace theme {

// Brand and surface colours.
inline const QColor seed{0x19, 0x3F, 0x76};
inline const QColor page{0xF8, 0xFA, 0xFC};
inline const QColor cardBorder{0xE2, 0xE8, 0xF0};
inline const QColor muted{0x47, 0x55, 0x69};     // secondary text
inline const QColor signInError{0xB4, 0x23, 0x18};
inline const QColor noticeBackground{0x1E, 0x29, 0x3B};  // transient notices

// Accent colours: of the sections and of status chips.
namespace accent {
inline const QColor blue{0x25, 0x63, 0xEB};
inline const QColor purple{0xA8, 0x55, 0xF7};
inline const QColor green{0x16, 0xA3, 0x4A};
inline const QColor orange{0xF9, 0x73, 0x16};
inline const QColor amber{0xCA, 0x8A, 0x04};
inline const QColor pink{0xDB, 0x27, 0x77};
inline const QColor red{0xDC, 0x26, 0x26};
inline const QColor slate{0x64, 0x74, 0x8B};
}  // namespace accent

// The colour of a status as the server names it ("active", "draft" …):
// running ones green, coming ones blue, drafts amber, stopped ones red and
// anything unknown slate grey.
QColor statusColour(const QString &status);

// Roles of the colour scheme generated from the seed.
QColor primary();
QColor onPrimary();
QColor primaryContainer();
QColor onSurface();
QColor onSurfaceVariant();
QColor outline();
QColor error();

// Text styles, in logical pixels.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont headline();   // 24, the sign-in heading and section titles
QFont title();      // 16 medium, card titles
QFont dialogTitle();  // 22, the heading of a dialog
QFont pageTitle();  // 28 bold, section titles and counter figures
QFont barTitle();   // 20 semi-bold, the application bar and page headers
QFont lead();       // 18, the lead line under a title
QFont strong();     // 14 semi-bold, names in lists
QFont fieldLabel(); // 13 medium, the caption over a field
QFont caption();    // 12 semi-bold, captions and chips
QFont small();      // 12, second lines, footers and notes

// What a piece of text is; its colour (and for field messages its size and
// spacing) come from the style sheet.
enum class TextRole {
    Normal,
    Muted,         // secondary text
    Error,         // an error line
    FieldMessage,  // the error under a field: small, indented
    FieldCounter,  // the character counter under a field
    ErrorNotice,   // the error line of a form, with room above and below
    SignInMessage, // the message line of the sign-in screen
};
void setTextRole(QWidget *widget, TextRole role);

// `color` at the given opacity (0..1), as a style-sheet value "rgba(...)".
QString rgba(const QColor &color, double opacity);

// Installs the style, palette, font and style sheet on the application.
void apply(QApplication &application);

// Marks `widget` as a flat white card (radius 18, 1 px border).
void makeCard(QWidget *widget);
// The light tints a card may carry instead of white.
enum class CardTint { White, Blue, Purple, Green };
// Marks `widget` as a flat card of the given tint.
void makeCard(QWidget *widget, CardTint tint);
// The background of a card of the given tint, for cards painted by hand.
QColor cardColour(CardTint tint);

}  // namespace theme
