#pragma once
// Adding a contest's questions from a spreadsheet saved as CSV: the file is
// chosen and read off the window's thread, every row is checked with the
// question editor's rules, and a valid file is previewed and then sent one
// question at a time.

#include "data/json_values.h"
#include "ui/common/session_dialog.h"

#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class EventRepository;
class InstitutionApi;
class QLabel;
class QProgressBar;
class QPushButton;

// Asks for a CSV file and imports its questions into the contest `contestId`
// over `parent`'s window. A file with problems lists them and sends nothing;
// a valid one is previewed and imported on "Import n questions". Returns
// true once any question was sent, also after a failure or a stop part of
// the way, so that the caller loads the contest again.
QCoro::Task<bool> importQuestions(InstitutionApi *api, std::shared_ptr<EventRepository> repository, qint64 contestId,
                                  QWidget *parent);

// The preview of a valid file and the import itself: the count, the notes
// on how the file was read (one line each, under the count) and the first
// questions. Questions are sent in file order, each once, the next only
// after the previous one was added; "Stop" ends the import once the question
// being sent is answered, and the first failure ends it too. Finishes with
// true when anything was sent: at once when every question was added,
// otherwise on "Close" once the outcome was read. Escape and a click outside close it like "Cancel" or "Close",
// never while it imports.
class QuestionImportForm : public EditorForm {
    Q_OBJECT
public:
    QuestionImportForm(InstitutionApi *api, std::shared_ptr<EventRepository> repository, qint64 contestId,
                       QList<Json> questions, const QStringList &notes = {}, QWidget *parent = nullptr);
    bool dismiss() override;

private:
    enum class Stage { Preview, Importing, Ended };

    QCoro::Task<> _import();
    void _redraw() override;

    InstitutionApi *_api;
    std::shared_ptr<EventRepository> _repository;
    qint64 _contestId;
    QList<Json> _questions;
    Stage _stage = Stage::Preview;
    int _sent = 0;
    int _added = 0;
    bool _stopping = false;

    ErrorNotice *_notice;
    QLabel *_progressText;
    QProgressBar *_progress;
    QPushButton *_cancel;
    QPushButton *_stop;
    QPushButton *_close;
    QPushButton *_submit;
};
