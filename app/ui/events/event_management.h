#pragma once
// The full page of one event: one of the institution's own contests or a
// platform competition it takes part in. A summary card, then either the
// event section (a contest's questions and controls, or a competition's
// participants) or its results. Every change goes to the server at once and
// the page loads the event again after it; nothing is edited locally.

#include "data/event_repository.h"
#include "ui/common/dialogs.h"
#include "ui/common/focus_keeper.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ActionRunner;
class ErrorNotice;
class LoadState;
class QLabel;
class QAbstractButton;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

class EventManagement : public QWidget {
    Q_OBJECT
public:
    // Opens on the event section and starts loading at once. `api` is
    // borrowed: the page neither owns nor ends the session.
    EventManagement(InstitutionApi *api, qint64 eventId, bool competition, QWidget *parent = nullptr);
    ~EventManagement() override;

    bool competition() const { return _competition; }
    // 0: the event section, 1: the results.
    int section() const { return _section; }
    bool busy() const;

signals:
    // The contest was deleted; the page closes itself right after. This is
    // what the page hands back; leaving by the back button hands back nothing.
    void deleted();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    friend class TestEventPage;
    using Action = std::function<QCoro::Task<>()>;

    // Loading and the page itself.
    QCoro::Task<Json> _load();
    void _reload();
    void _switchTo(int section);
    QCoro::Task<> _run(Action action);
    QCoro::Task<bool> _confirm(QString title, QString message, Confirmation kind = Confirmation::Reversible);
    void _follow();
    void _setError(std::optional<QString> message);
    void _showContent();
    // Puts the focus back on the control that had it, once the content is
    // settled: no action runs and the load has finished.
    void _restoreFocus();
    QWidget *_summary(const Json &details) const;
    // Enables `control` while no action runs when `allowed`; keeps it
    // disabled otherwise.
    void _allow(QWidget *control, bool allowed);

    // The event section and its actions.
    QWidget *_contestSection(const Json &contest, const Records &questions);
    QWidget *_questionCard(const Json &question, bool editable);
    QWidget *_participantsSection(const Json &competition, const Records &players);
    QWidget *_participantCard(const Json &row, bool removable);
    QCoro::Task<> _edit(Json contest);
    QCoro::Task<> _question(std::optional<Json> question);
    // `questions`: the contest's questions as shown, before the import.
    QCoro::Task<> _import(Records questions);
    QCoro::Task<> _deleteQuestion(Json question);
    QCoro::Task<> _status(Json contest, QString value);
    QCoro::Task<> _delete(Json contest);
    QCoro::Task<> _duplicate(Json contest, Records questions);
    // Shows "Copying question <number> of <total>…" while an action runs.
    void _showCopying(int number, int total);
    QCoro::Task<> _select();
    QCoro::Task<> _remove(Json row);

    InstitutionApi *_api;
    const qint64 _eventId;
    const bool _competition;
    // Shared with loads under way, which may outlive the page.
    std::shared_ptr<EventRepository> _repository;
    LoadState *_loads;
    ActionRunner *_runner;
    int _section = 0;
    std::optional<QString> _error;
    bool _closing = false;  // closing itself after a deletion
    int _shownLoad = -1;
    int _shownState = -1;
    FocusKeeper _focus;

    QStackedLayout *_pages;
    QWidget *_main;
    QWidget *_ended;
    QToolButton *_back;
    QToolButton *_refresh;
    QList<QAbstractButton *> _segments;
    QProgressBar *_progress;
    QLabel *_progressText;
    ErrorNotice *_notice;
    QVBoxLayout *_contentLayout;
    QWidget *_contentArea;
    QWidget *_content = nullptr;
};
