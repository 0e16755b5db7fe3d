#pragma once
#include "data/event_repository.h"
#include "ui/common/session_dialog.h"
class ParticipantPicker : public EditorForm {
    Q_OBJECT
public:
    ParticipantPicker(EventRepository *events, qint64 competitionId, int placesLeft, Records students, QWidget *parent = nullptr);
    bool busy() const { return false; }
};
