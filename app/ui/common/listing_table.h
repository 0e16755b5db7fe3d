#pragma once
// What every listing is made of: the cells of a row, the model and delegate
// that show them, the table (as tall as its rows when there is room), the
// buttons of an action cell, the page row and the empty state.

#include "ui/common/icons.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QMap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

// The space between a cell's border and its content, left and right.
inline constexpr int kListingCellPadding = 16;

// One cell of a listing row.
struct ListingCell {
    enum Kind {
        Text,      // one line
        Identity,  // a semi-bold line over a small grey line
        Event,     // an event name, wrapping at 260 logical pixels
        Chip,      // a status chip
        Lines,     // several plain lines
        Action,    // buttons, one per line of text
        Check,     // a check box choosing the row; its line is what a reader hears
    };
    Kind kind = Text;
    QStringList lines;

    // The text a reader hears: the lines, one after the other.
    QString text() const { return lines.join(u'\n'); }
};

// The rows of a listing: headings and cells. Action cells are shown by
// buttons placed over the table; the model only names them. Check cells
// are checkable items (a click or Space toggles them, and screen readers
// hear them as check boxes); every row starts unchecked.
class ListingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int LinesRole = Qt::UserRole + 2;

    ListingModel(QStringList headings, QList<QList<ListingCell>> rows, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const ListingCell &cell(int row, int column) const { return _rows[row][column]; }

    // The checked rows, in order.
    QList<int> checkedRows() const;
    // Checks or unchecks every row.
    void setAllChecked(bool checked);
    // While false, no check box can be toggled (they show disabled).
    void setChecking(bool enabled);
    bool checking() const { return _checking; }

signals:
    void checkedChanged();

private:
    // The column of the check cells, or -1.
    int _checkColumn() const;

    QStringList _headings;
    QList<QList<ListingCell>> _rows;
    QList<bool> _checked;
    bool _checking = true;
};

// Paints the cells of a listing by kind. A cell narrower than its text
// shows it cut with an ellipsis (an event name first wraps onto the lines
// its row has room for), and its tooltip then gives the whole text.
class ListingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kEventWidth = 260;
    explicit ListingDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // A check cell toggles on a click anywhere in it and on Space.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The size of an action cell's widget, also for rows whose widget is
    // not made yet.
    QSize actionSize;
    // What each column's widest cell needs: a cell of a column at least this
    // wide is drawn without asking whether its text fits.
    QList<int> fullWidths;
    // The space between a cell's border and its content, left and right.
    int padding = kListingCellPadding;

private:
    // Whether the text of `index` is cut in a cell of `width` pixels.
    bool cut(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

// The table of a listing: as tall and wide as its rows when there is room,
// scrolling up and down inside its card when there is not. A table with row
// actions keeps its action column in view: when the columns need more room
// than there is, its cells take less padding and its text columns give way,
// widest first, down to what the words of their headings need (headings
// wrap); only then does it scroll sideways.
class ListingTable : public QTableView {
    Q_OBJECT
public:
    ListingTable(ListingModel *model, const QColor &accent, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    ListingModel *listing() const { return _model; }

    // The widgets of the action column (the last), one per row, made by
    // `make(row)`. Only some rows have one at a time: the rows in view (made
    // as they come into view), a screenful above and below them (made while
    // the program is idle), the first and the last row (where Tab and
    // Shift+Tab enter the table) and the row holding the keyboard focus; the widgets of rows
    // that leave that window are deleted. Tab and Shift+Tab go through the
    // rows in order, making the next row's widget when it is not there yet,
    // and a row reached by the keyboard scrolls into view. Every row's
    // widget has the same size. Call before fit().
    void setRowWidgets(std::function<QWidget *(int row)> make);
    // The widget of `row`, made now if it is not there (nullptr without
    // row widgets or past the rows). It is kept while it is in view or
    // holds the focus.
    QWidget *rowWidget(int row);
    // The row whose widget holds `widget`, or -1.
    int rowOf(const QWidget *widget) const;
    // How many rows have their widget now.
    int madeRows() const { return int(_rowWidgets.size()); }

    // Sizes columns and rows to the content of every row; call after
    // setRowWidgets() (an action cell is as big as the first row's widget).
    void fit();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a column needs, apart from its padding.
    struct Column {
        int content = 0;      // its widest cell
        int heading = 0;      // its heading on one line
        int word = 0;         // the longest word of its heading
        bool padded = true;   // cells drawn inside the padding (not the action cell)
        int yields = 0;       // 0: never narrower than its cells; 1: gives way first; 2: next
    };
    // Each column's width with nothing cut, and how narrow it may become,
    // with `padding` either side, when the columns that give way up to
    // `yielding` do.
    void _sizes(int padding, int yielding, QList<int> &natural, QList<int> &least) const;
    void _fillWidth();
    // Makes the widgets of the rows in view and drops those far from it;
    // the rows around the view are made later, a few at a time.
    void _followView();
    void _makeAround();
    // The first and last row in view.
    std::pair<int, int> _shownRows() const;
    // The rows whose widgets stay: in view and a screenful either side.
    std::pair<int, int> _window() const;
    void _makeRow(int row);
    void _dropRow(int row);

    ListingModel *_model;
    ListingDelegate *_delegate;
    QList<Column> _columns;
    std::function<QWidget *(int row)> _make;
    QMap<int, QWidget *> _rowWidgets;  // the rows' widgets, by row
    QTimer *_idle = nullptr;           // makes the rows around the view
};

// A button of an action cell, labelled `label` (an "&" shows as itself).
QPushButton *rowButton(const QString &label, QWidget *parent);

// The page row under a listing: "Page 2 of 5" and the previous and next
// buttons. A button leads nowhere past the first or last page, and none
// works while busy.
class Pager : public QWidget {
    Q_OBJECT
public:
    Pager(int page, int pages, QWidget *parent = nullptr);
    void setBusy(bool busy);
    // Replaces the tooltips (and accessible names) of the two buttons.
    void setTips(const QString &previous, const QString &next);
    QToolButton *previous() const { return _previous; }
    QToolButton *next() const { return _next; }

signals:
    void pageChosen(int page);

private:
    int _page;
    int _pages;
    QLabel *_where;
    QToolButton *_previous;
    QToolButton *_next;
};

// The number of pages in a pagination record's "totalPages": 1 when it is
// missing, a huge one held at the largest int.
int pageCount(double total);

// What a listing shows without rows: the section's icon and `text`, centred.
QWidget *emptyState(Glyph icon, const QColor &accent, const QString &text);
