#include "ui/events/question_import.h"

#include "data/event_repository.h"
#include "data/question_body.h"
#include "data/question_import.h"
#include "ui/common/desktop_services.h"
#include "ui/common/dialogs.h"
#include "ui/common/file_reading.h"
#include "ui/common/file_writing.h"
#include "ui/common/listing_table.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <algorithm>

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace {

// How many problems and preview rows are shown at most.
constexpr int kShownProblems = 10;
constexpr int kPreviewRows = 5;

const QString kSendFailed = u"Unable to save the question."_s;

QString questionCount(int count) {
    return count == 1 ? QObject::tr("1 question") : QObject::tr("%1 questions").arg(count);
}

// Lists what is wrong with the file; nothing was sent.
QCoro::Task<> showProblems(QWidget *parent, QStringList problems) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(wrappedText(QObject::tr("Nothing was imported. Correct the file and try again."), content,
                               theme::TextRole::Muted));
    // first() must not be asked for more entries than the list has, so the count is capped by its
    // size.
    for (const QString &problem : problems.first(qMin<qsizetype>(problems.size(), kShownProblems))) {
        QLabel *line = wrappedText(problem, content);
        line->setObjectName(u"importProblem"_s);
        column->addWidget(line);
    }
    // With 13 problems, ten are listed and this line reads "…and 3 more."; with exactly ten it is
    // left out.
    if (problems.size() > kShownProblems)
        column->addWidget(wrappedText(QObject::tr("…and %1 more.").arg(problems.size() - kShownProblems), content,
                                   theme::TextRole::Muted));
    content->setMinimumWidth(480);
    auto *dialog = new TitledDialog(QObject::tr("Unable to import questions"), content, parent);
    dialog->setObjectName(u"importProblems"_s);
    QPushButton *close = dialogButton(QObject::tr("Close"), DialogButton::Accept, dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->buttons()->addWidget(close);
    close->setFocus();
    co_await showDialog(dialog);
}

// The first questions as one-line rows: the row in the file, the question,
// the correct option and the points, cut to `width` with an ellipsis.
QWidget *previewTable(const QList<Json> &questions, const QList<qsizetype> &fileRows, const QFont &font,
                      QWidget *parent) {
    const QFontMetrics metrics(font);
    // A question text may span several lines. Its line breaks become spaces before the cut, so
    // that each cell stays one line high.
    const auto line = [&metrics](QString text, int width) {
        text.replace(u'\n', u' ');
        return ListingCell{ListingCell::Text, {metrics.elidedText(text, Qt::ElideRight, width)}};
    };
    QList<QList<ListingCell>> rows;
    for (qsizetype i = 0; i < qMin<qsizetype>(questions.size(), kPreviewRows); ++i) {
        const Json &question = questions[i];
        const QString letter = textOr(member(question, "correct_answer"), QString());
        // The letter picks the member that holds the option's text: "B" gives "option_b". The
        // string is a named local because c_str() below points into it.
        const std::string option = "option_" + letter.toLower().toStdString();
        rows << QList<ListingCell>{
            line(QString::number(fileRows.value(i)), 40),
            line(textOr(member(question, "question_text"), QString()), 300),
            line(letter + u". "_s + textOr(member(question, option.c_str()), QString()), 160),
            line(textOr(member(question, "points"), QString()), 60),
        };
    }
    auto *card = new QFrame(parent);
    theme::makeCard(card);
    card->setObjectName(u"importPreview"_s);
    auto *layout = new QVBoxLayout(card);
    // The card's rounded corners stay visible around the table.
    layout->setContentsMargins(1, 6, 1, 6);
    // The headings come from the form's field list, so its first entry has to stay the question
    // text and its last the points to match the cells built above.
    auto *table = new ListingTable(
        new ListingModel({QObject::tr("Row"), questionFields().front().labelText(), correctAnswerField().labelText(),
                          questionFields().back().labelText()},
                         std::move(rows)),
        theme::accent::orange, card);
    table->setAccessibleName(QObject::tr("Questions to import"));
    table->fit();
    // With no vertical scroll bar, the minimum height has to hold the whole table, or rows would
    // be cut off with no way to reach them.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setMinimumHeight(table->sizeHint().height());
    layout->addWidget(table);
    return card;
}

// "Row 4 was added.", "Rows 2–9 were added.": the rows from the first to
// the last question added, every question between them being added too.
QString rowsAdded(const QList<qsizetype> &rows, int added) {
    // Questions are added strictly from the front, so a count is enough to name the range: with
    // file rows starting at 2 and running on without gaps, 8 added reads rows.value(0) = 2 and
    // rows.value(7) = 9.
    if (added == 0) return QString();
    if (added == 1) return QObject::tr("Row %1 was added.").arg(rows.value(0));
    return QObject::tr("Rows %1–%2 were added.").arg(rows.value(0)).arg(rows.value(added - 1));
}

}  // namespace

QString questionImportHint() {
    // The two remarks are attached by position from the end. Columns may be added in front, but
    // the last two must stay the correct answer and the points.
    QStringList columns = questionImportColumns();
    // The correct answer comes before the points, which may be left out.
    columns[columns.size() - 2] += QObject::tr(" (A, B, C or D)");
    columns.back() += QObject::tr(" (optional, 1 when blank)");
    return QObject::tr("A CSV file with the columns %1.").arg(columns.join(u", "_s));
}

QCoro::Task<> saveQuestionTemplate(QWidget *parent) {
    bool failed = false;
    try {
        co_await saveCsvFile(parent, QObject::tr("Save question template"), u"questions-template.csv"_s,
                             [](QChar separator) { return questionTemplate(separator); });
    } catch (...) {
        // Whatever went wrong, the caller gets one ApiException with a fixed message; the original
        // error is dropped.
        failed = true;
    }
    if (failed) throw ApiException(QObject::tr("Unable to save the template file."));
}

QCoro::Task<bool> importQuestions(InstitutionApi *api, std::shared_ptr<EventRepository> repository, qint64 contestId,
                                  Records questions, QWidget *parent) {
    QPointer<QWidget> shown(parent);
    const std::optional<QString> path =
        co_await desktop::openFile(parent, QObject::tr("Import questions"), QObject::tr("Spreadsheet CSV (*.csv)"));
    if (!shown || !path) co_return false;
    QuestionImport file;
    try {
        std::optional<QByteArray> bytes = co_await readWholeFile(*path, kMaxImportBytes);
        if (bytes)
            file = co_await QtConcurrent::run(readQuestionImport, std::move(*bytes));
        else
            file.problems << importFileTooLarge();
    } catch (...) {
        file.problems = QStringList{QObject::tr("Unable to read this file.")};
    }
    // The page shows the end of the session itself.
    if (!shown || !api->isAuthenticated()) co_return false;
    if (!file.problems.isEmpty()) {
        co_await showProblems(parent, std::move(file.problems));
        co_return false;
    }
    auto *form =
        new QuestionImportForm(api, std::move(repository), contestId, std::move(file), std::move(questions));
    co_return co_await editInDialog(api, form, parent);
}

// ---------------------------------------------------------------- QuestionImportForm

QuestionImportForm::QuestionImportForm(InstitutionApi *api, std::shared_ptr<EventRepository> repository,
                                       qint64 contestId, QuestionImport file, Records existing, QWidget *parent)
    : EditorForm(parent), _api(api), _repository(std::move(repository)), _contestId(contestId),
      _questions(std::move(file.questions)), _rows(std::move(file.rows)), _existing(std::move(existing)) {
    setWindowTitle(tr("Import questions"));
    setObjectName(u"questionImport"_s);
    QVBoxLayout *frame = dialogFrame(this, windowTitle());

    auto *count = wrappedText(questionCount(int(_questions.size())), this);
    count->setObjectName(u"importCount"_s);
    count->setFont(theme::strong());
    frame->addWidget(count);
    for (const QString &note : std::as_const(file.notes)) {
        QLabel *line = wrappedText(note, this);
        line->setObjectName(u"importNote"_s);
        frame->addWidget(line);
    }
    frame->addWidget(previewTable(_questions, _rows, font(), this));

    _progressText = wrappedText({}, this, theme::TextRole::Muted);
    _progressText->setObjectName(u"importProgressText"_s);
    frame->addWidget(_progressText);
    _progress = new QProgressBar(this);
    _progress->setObjectName(u"importProgress"_s);
    _progress->setRange(0, int(_questions.size()));
    _progress->setTextVisible(false);
    _progress->setFixedHeight(6);
    _progress->setAccessibleName(tr("Import progress"));
    frame->addWidget(_progress);
    _foundText = wrappedText({}, this);
    _foundText->setObjectName(u"importFound"_s);
    frame->addWidget(_foundText);
    // The outcome where the progress was: the count added and the failure.
    _notice = new ErrorNotice({}, this);
    _notice->hide();
    frame->addWidget(_notice);
    frame->addStretch(1);

    QHBoxLayout *row = dialogButtonRow(frame);
    _cancel = dialogButton(tr("Cancel"), DialogButton::Dismiss, this);
    _stop = dialogButton(tr("Stop"), DialogButton::Dismiss, this);
    _close = dialogButton(tr("Close"), DialogButton::Dismiss, this);
    const QString importText = tr("Import %1").arg(questionCount(int(_questions.size())));
    _submit = dialogButton(importText, DialogButton::Accept, this);
    for (QPushButton *button : {_cancel, _stop, _close, _submit}) row->addWidget(button);
    connect(_cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(_close, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(_stop, &QPushButton::clicked, this, [this] {
        _stopping = true;
        _redraw();
    });
    connect(_submit, &QPushButton::clicked, this, [this] { _import(); });

    setMinimumWidth(600);
    setFocusProxy(_submit);
    _redraw();
}

// Returns whether the form agreed to close. It refuses while questions are being sent, so the user
// has to press Stop and let the request under way end first.
bool QuestionImportForm::dismiss() {
    switch (_stage) {
    case Stage::Importing:
        return false;
    case Stage::Preview:
        emit finished(false);
        return true;
    case Stage::Ended:
        emit finished(_sentAny);
        return true;
    }
    return false;
}

void QuestionImportForm::_redraw() {
    const int total = int(_questions.size());
    _notice->setMessage(_error.value_or(QString()));
    _notice->setVisible(_error.has_value());

    const bool importing = _stage == Stage::Importing;
    _progressText->setVisible(importing || (_stage == Stage::Ended && !_error));
    _progress->setVisible(_stage != Stage::Preview);
    if (importing) _progressText->setText(tr("Importing %1 of %2…").arg(_underWay).arg(total));
    _progress->setValue(_added);
    if (!_found.isEmpty()) {
        const QString found =
            rowList(_found) +
            (_found.size() == 1
                 ? tr(" was found on the server after its answer did not come, and counted as added.")
                 : tr(" were found on the server after their answers did not come, and counted as added."));
        if (found != _foundText->text()) {
            _foundText->setText(found);
            fitDialog(_foundText);
        }
    }
    _foundText->setVisible(!_found.isEmpty());

    _cancel->setVisible(_stage == Stage::Preview);
    _stop->setVisible(importing);
    _stop->setEnabled(!_stopping);
    _close->setVisible(_stage == Stage::Ended);
    // After a stop or a failure the button goes on with the questions not
    // added; it keeps its place while they are sent.
    const bool remaining = _added < total;
    if (_stage == Stage::Ended && remaining) {
        const QString text = tr("Import the remaining %1").arg(total - _added);
        _submit->setText(text);
        _submit->setAccessibleName(text);
    }
    _submit->setVisible(_stage != Stage::Ended || (remaining && _api->isAuthenticated()));
    _submit->setEnabled(_stage != Stage::Importing);
}

QCoro::Task<std::optional<QString>> QuestionImportForm::_settle() {
    QPointer<QuestionImportForm> self(this);
    const std::shared_ptr<EventRepository> repository = _repository;
    Json contest;
    std::optional<QString> failure;
    try {
        contest = co_await repository->details(false, _contestId);
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = kSendFailed;
    }
    if (!self || failure) co_return failure;
    const Json &question = _questions[_added];
    const auto times = [&question](const auto &from, const auto &to) {
        return std::count_if(from, to, [&question](const Json &record) { return sameQuestion(record, question); });
    };
    // A contest may hold the same question more than once already, and the
    // file may repeat it: only a copy beyond those and the ones this import
    // added itself is the one whose answer did not come.
    const Records now = records(member(contest, "questions"));
    const auto expected =
        times(_existing.cbegin(), _existing.cend()) + times(_questions.cbegin(), _questions.cbegin() + _added);
    if (times(now.cbegin(), now.cend()) > expected) {
        _found << _rows.value(_added);
        ++_added;
    }
    _unsettled = false;
    _redraw();
    co_return std::nullopt;
}

QString QuestionImportForm::_outcome() const {
    const QString added = tr("Added %1 of %2.").arg(_added).arg(questionCount(int(_questions.size())));
    const QString rows = rowsAdded(_rows, _added);
    return rows.isEmpty() ? added : added + u" "_s + rows;
}

QCoro::Task<> QuestionImportForm::_import() {
    // One import at a time, and one that goes on never sends a question
    // that was added already.
    if (_stage == Stage::Importing || _added >= _questions.size()) co_return;
    QPointer<QuestionImportForm> self(this);
    // Held by this frame: the form may go away while a question is sent.
    const std::shared_ptr<EventRepository> repository = _repository;
    const QList<Json> questions = _questions;
    const qint64 contestId = _contestId;
    InstitutionApi *api = _api;

    _beginSave();
    _stage = Stage::Importing;
    _stopping = false;
    _redraw();
    _stop->setFocus(Qt::OtherFocusReason);

    std::optional<QString> failure;
    // The question whose answer did not come last time is looked for first.
    if (_unsettled) {
        _underWay = _added + 1;
        _redraw();
        failure = co_await _settle();
        if (!self) co_return;
    }
    for (qsizetype next = _added; !failure && next < questions.size(); ++next) {
        if (_stopping || !api->isAuthenticated()) break;
        _underWay = int(next) + 1;
        _sentAny = true;
        _redraw();
        bool mayHaveLanded = false;
        try {
            co_await repository->saveQuestion(contestId, questions[next]);
        } catch (const ApiException &error) {
            failure = error.message();
            mayHaveLanded = changeMayHaveLanded(error);
        } catch (...) {
            failure = kSendFailed;
            mayHaveLanded = true;
        }
        if (!self) co_return;
        if (failure) {
            _unsettled = mayHaveLanded;
            // Learnt at once when it can be, so that the outcome counts it;
            // otherwise before going on.
            if (_unsettled && api->isAuthenticated()) {
                co_await _settle();
                if (!self) co_return;
            }
            break;
        }
        ++_added;
        _redraw();
    }
    _busy = false;
    if (!failure && _added == questions.size()) {
        emit finished(true);
        co_return;
    }
    _stage = Stage::Ended;
    const QString outcome = _outcome();
    if (failure) _error = outcome + u" "_s + *failure;
    _progressText->setText(tr("Stopped.") + u" "_s + outcome);
    _redraw();
    _close->setFocus(Qt::OtherFocusReason);
}
