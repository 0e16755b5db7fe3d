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

}  // namespace theme
