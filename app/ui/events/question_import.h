#pragma once
// Adding a contest's questions from a spreadsheet saved as CSV: the file is
// chosen and read off the window's thread, every row is checked with the
// question editor's rules, and a valid file is previewed and then sent one
// question at a time. A template file shows the format to fill in.

#include "data/json_values.h"
#include "data/question_import.h"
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
// a valid one is previewed and imported on "Import n questions".
// `questions` are the contest's questions as the caller last loaded them,
// before the import. Returns true once any question was sent, also after a
// failure or a stop part of the way, so that the caller loads the contest
// again.
QCoro::Task<bool> importQuestions(InstitutionApi *api, std::shared_ptr<EventRepository> repository, qint64 contestId,
                                  Records questions, QWidget *parent);

// What the import button's tooltip says of the format: the columns a file
// names in its first line.
QString questionImportHint();

// Asks where to save a template of the file to import (the column names and
// one example question, comma- or semicolon-separated as chosen in the save
// dialog) and saves it there. Throws ApiException when it cannot be written.
QCoro::Task<> saveQuestionTemplate(QWidget *parent);

// The preview of a valid file and the import itself: the count, the notes
// on how the file was read (one line each, under the count) and the first
// questions with their rows in the file. Questions are sent in file order,
// each once, the next only after the previous one was added; "Stop" ends the
// import once the question being sent is answered, and the first failure
// ends it too. The outcome names the rows added, and "Import the remaining
// n" goes on from the first question not added, so that none is sent twice.
// A failure that leaves open whether the server added the question (a
// time-out, a broken exchange) loads the contest again: a question found
// there more often than before the import, beyond the times the import
// added it itself, counts as added and is not sent again, and a line names
// the rows found so. Until that is known, nothing more is sent.
// Finishes with true when anything was sent: at once when every question was
// added, otherwise on "Close" once the outcome was read. Escape and a click
// outside close it like "Cancel" or "Close", never while it imports.
class QuestionImportForm : public EditorForm {
    Q_OBJECT
public:
    // `file` holds questions and no problems.
    // `existing` are the contest's questions before the import.
    QuestionImportForm(InstitutionApi *api, std::shared_ptr<EventRepository> repository, qint64 contestId,
                       QuestionImport file, Records existing = {}, QWidget *parent = nullptr);
    bool dismiss() override;

private:
    enum class Stage { Preview, Importing, Ended };

    QCoro::Task<> _import();
    // Loads the contest to learn whether the question at _added, sent
    // without a certain answer, was added; counts it as added when it was.
    // The failure when the contest could not be loaded.
    QCoro::Task<std::optional<QString>> _settle();
    void _redraw() override;
    // "Added 2 of 12 questions. Rows 2–3 were added."
    QString _outcome() const;

    InstitutionApi *_api;
    std::shared_ptr<EventRepository> _repository;
    qint64 _contestId;
    QList<Json> _questions;
    QList<qsizetype> _rows;  // the file's row of each question
    Stage _stage = Stage::Preview;
    // Questions are added in file order, so the first _added were added and
    // the next one is where an import goes on.
    int _added = 0;
    // The position of the question being sent, from 1.
    int _underWay = 0;
    bool _sentAny = false;
    // The contest's questions before the import.
    Records _existing;
    // The question at _added was sent and no answer told whether it was added.
    bool _unsettled = false;
    // The rows found on the server after their answer did not come.
    QList<qsizetype> _found;
    bool _stopping = false;

    ErrorNotice *_notice;
    QLabel *_progressText;
    QLabel *_foundText;
    QProgressBar *_progress;
    QPushButton *_cancel;
    QPushButton *_stop;
    QPushButton *_close;
    QPushButton *_submit;
};
