#pragma once
// The bar that says the program is offline, shown under the application bar
// of the page on screen. Screen readers can read it and are told when it
// appears; it never takes the keyboard focus.

#include <QFrame>
#include <QString>

class QLabel;

class OfflineBar : public QFrame {
    Q_OBJECT
public:
    explicit OfflineBar(QWidget *parent = nullptr);

    // What the bar says.
    static QString text();

    // Shows the bar under the first application bar shown on `page`, or
    // keeps it hidden under `home` (its owner) when `offline` is false or
    // `page` has no application bar.
    void follow(bool offline, QWidget *page, QWidget *home);

private:
    QLabel *_label;
};
