#pragma once
// The application's icons, drawn as vector paths so they stay sharp at any
// size and screen scale. Each glyph is designed on a 24 × 24 grid.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;
class QRectF;

enum class Glyph {
    Dashboard,
    People,
    Person,
    Envelope,  // unread envelope
    School,
    Quiz,
    Trophy,
    Building,
    Badge,     // premium badge
    Receipt,   // long receipt
    Support,   // support agent
    CloudOff,
    Refresh,
    Logout,
    Login,
    Menu,
    Eye,
    EyeOff,
    At,
    Lock,
    Forward,
    Back,
    Plus,
    Check,
    ChevronLeft,
    ChevronRight,
    Pencil,
    Delete,        // waste bin
    Leaderboard,   // three podium steps
    PersonAdd,
    PersonRemove,
    Calendar,
    Search,    // magnifying glass
    Chat,      // a speech bubble: a conversation
    Download,
    Upload,    // an arrow rising out of a tray
    Attach,    // a paper clip
    Send,      // a paper plane
    Copy,      // two sheets, one over the other
    Print,     // a printer with a sheet coming out
};

// Paints an icon into `square` (the requested size, in the painter's pixels);
// `disabled` asks for the disabled look.
using IconPainter = std::function<void(QPainter &painter, const QRectF &square, bool disabled)>;
// An icon drawn afresh by `paint` for every size, scale and mode. Unlike an
// icon made from a pixmap, it adds nothing to Qt's pixmap cache, so icons made
// often (a spinner's frames) do not fill that cache with entries never used again.
QIcon paintedIcon(IconPainter paint);

// An icon of `glyph` in `color`, drawn afresh for every size and scale.
QIcon glyphIcon(Glyph glyph, const QColor &color);
// A pixmap `size` logical pixels square for a screen of `devicePixelRatio`.
QPixmap glyphPixmap(Glyph glyph, const QColor &color, int size, qreal devicePixelRatio);
