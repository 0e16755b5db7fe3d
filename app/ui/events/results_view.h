#pragma once
// The results of a contest or competition: three statistics and the table
// of the institution's students' results, exactly as the server sent them.

#include "data/event_repository.h"

#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;

// Read-only: it neither sorts, ranks nor totals anything and makes no server
// call. The event page builds it again after every load.
class ResultsView : public QWidget {
    Q_OBJECT
public:
    ResultsView(const EventResults &results, bool competition, QWidget *parent = nullptr);

    // A number of seconds (a JSON number or a text holding one) as minutes
    // and seconds, "2m 5s"; "—" when it is missing, not a number, negative or
    // too large to count in whole seconds.
    static QString _elapsed(const Json &value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _arrange(int columns);

    QGridLayout *_statistics;
    QList<QWidget *> _cards;
    int _columns = 0;
};
