#pragma once
// A row of controls that wraps onto further lines when it is narrower than
// their sum: each line starts at the left, its controls centred in its height.

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
public:
    // `spacing` between controls on a line and between lines.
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
    // Places the items in `rect` (only measures unless `apply`); returns the
    // height used.
    int _arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
};
