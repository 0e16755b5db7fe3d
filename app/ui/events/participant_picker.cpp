#include "ui/events/participant_picker.h"
ParticipantPicker::ParticipantPicker(EventRepository *, qint64, int, Records, QWidget *parent) : EditorForm(parent) { setWindowTitle(tr("Select participants")); }
