#pragma once
// The dialog content in which the institution chooses which of its students
// take part in a platform competition.

#include "data/json_values.h"
#include "ui/common/session_dialog.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class ErrorNotice;
class EventRepository;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// Lists the students eligible for a competition, lets the user search them
// and tick at most `placesLeft` of them, and sends the choice in one request.
// Emits finished(true) once the choice was saved and finished(false) on
// "Cancel"; the window it sits in closes on either.
class ParticipantPicker : public EditorForm {
    Q_OBJECT
public:
    ParticipantPicker(EventRepository *events, qint64 competitionId, int placesLeft, Records students,
                      QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Row;

    void _toggle(qint64 id, bool ticked);
    void _filter(const QString &search);
    QCoro::Task<> _save();
    void _redraw() override;

    EventRepository *_events;
    qint64 _competitionId;
    int _placesLeft;
    // The ticked students' ids, in the order they were ticked.
    QList<qint64> _selection;
    bool _sized = false;  // the window was given its size

    QLabel *_counter;
    QLineEdit *_search;
    ErrorNotice *_notice;
    QScrollArea *_list;
    QList<Row *> _rows;
    QLabel *_nobody;
    QPushButton *_cancel;
    QPushButton *_submit;
};
