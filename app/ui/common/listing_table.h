#pragma once
// What every listing is made of: the cells of a row, the model and delegate
// that show them, the table (as tall as its rows when there is room), the
// buttons of an action cell, the page row and the empty state.

#include "ui/common/icons.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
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
    };
    Kind kind = Text;
    QStringList lines;

    // The text a reader hears: the lines, one after the other.
    QString text() const { return lines.join(u'\n'); }
};

// The rows of a listing: headings and cells. Action cells are shown by
// buttons placed over the table; the model only names them.
class ListingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int LinesRole = Qt::UserRole + 2;

    ListingModel(QStringList headings, QList<QList<ListingCell>> rows, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const ListingCell &cell(int row, int column) const { return _rows[row][column]; }

private:
    QStringList _headings;
    QList<QList<ListingCell>> _rows;
};

// Paints the cells of a listing by kind.
class ListingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kEventWidth = 260;
    explicit ListingDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The size of an action cell's widget, also for rows whose widget is
    // not made yet.
    QSize actionSize;
};

// The table of a listing: as tall and wide as its rows when there is room,
// scrolling in both directions inside its card when there is not.
class ListingTable : public QTableView {
    Q_OBJECT
public:
    ListingTable(ListingModel *model, const QColor &accent, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    ListingModel *listing() const { return _model; }

    // The widgets of the action column (the last), one per row, made by
    // `make(row)`: the first row's at once (its size is every row's), the
    // others when the table is shown for the rows in view and a screenful
    // beyond, and later as they scroll into view or the keyboard reaches
    // them, so that a long listing does not wait for a widget per row.
    // Every row's widget has the same size; Tab goes through them in row
    // order. Call before fit().
    void setRowWidgets(std::function<QWidget *(int row)> make);
    // Makes the widgets of the first `count` rows that are not made yet.
    void makeRows(int count);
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
    void _fillWidth();
    void _makeShownRows();

    ListingModel *_model;
    ListingDelegate *_delegate;
    int _lastContentWidth = 0;  // what the last column's content needs
    std::function<QWidget *(int row)> _make;
    QList<QWidget *> _rowWidgets;  // the rows' made widgets, from the first row on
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
