#pragma once
// A row of controls that wraps: items are placed left to right at their
// preferred sizes, and an item that would not fit in the width starts a new
// row below. The height follows the width, so a narrow window gets more rows
// instead of controls pushed out of sight.

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
public:
    // `spacing` is the gap between items and between rows.
    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `rect` (only measures unless `apply`); returns the height used.
    int _arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
};
