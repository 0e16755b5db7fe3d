#pragma once
// One user action at a time: while an action runs the runner is busy, the
// controls it tracks are disabled, and a second action is ignored. A failure
// becomes one text for the user.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ConnectionMonitor;
class QLabel;
class QPushButton;

class ActionRunner : public QObject {
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<>()>;

    explicit ActionRunner(QObject *parent = nullptr);

    bool busy() const { return _busy; }

    // Runs `operation` unless an action is running already. The runner keeps
    // the operation (and what it captured) alive until it has ended. An
    // ApiException's message, or the general failure text for anything else,
    // is reported through failed(); nothing is thrown.
    QCoro::Task<> run(Operation operation);

    // Disables `control` while busy, for as long as it exists.
    void track(QWidget *control);

    // The text shown for a failure that carries no message of its own.
    static QString failureText();

signals:
    // Emitted before the tracked controls are disabled, and after they are
    // enabled again.
    void busyChanged(bool busy);
    void failed(const QString &message);

private:
    void _setBusy(bool busy);

    bool _busy = false;
    QList<QPointer<QWidget>> _controls;
};

// A batch of changes sent as one user action, one request after the other
// in order, with a progress line ("Approving 3 of 15…", read out as it
// changes) and a "Stop" button beside it. A failed change is counted and
// the batch goes on; Stop lets the change under way finish and sends
// nothing more. Hidden while no batch runs.
//
// While the program is offline nothing is sent: the batch pauses before
// its next change, says so on its line, and goes on by itself once the
// connection is back (Stop ends it meanwhile). A change that certainly
// never left is sent again then; one that may have reached the server is
// never sent again, and counts as not decided.
class BatchProgress : public QWidget {
    Q_OBJECT
public:
    struct Outcome {
        int succeeded = 0;
        int total = 0;
        std::optional<QString> firstFailure;  // the first failure's text
        QList<int> undecided;                 // the changes not made (failed, or never sent), in order
    };
    // Sends change `index` of a batch.
    using Change = std::function<QCoro::Task<>(int index)>;

    explicit BatchProgress(QWidget *parent = nullptr);

    // Follows `monitor` (when given) to pause while offline.
    void setConnection(ConnectionMonitor *monitor);

    // Sends changes 0 to `total` - 1 with `change`, one at a time, showing
    // `progress` with the number of the change under way and the total
    // (%1 and %2), or `paused` with the changes made and the total while
    // offline. `goOn` is asked before each change; the batch ends when it
    // says no (the session ended). Ignored while a batch runs.
    QCoro::Task<Outcome> run(QString progress, QString paused, int total, Change change,
                             std::function<bool()> goOn = {});
    bool running() const { return _running; }
    // The progress line.
    QLabel *line() const { return _line; }
    QPushButton *stopButton() const { return _stop; }

    // The line of a finished batch: `done` with the changes made and the
    // total (%1 and %2), then the first failure's text when some failed,
    // then the changes not made by their `names` (one per change).
    static QString summary(const QString &done, const Outcome &outcome, const QStringList &names = {});

private:
    void _show(const QString &text);

    QLabel *_line;
    QPushButton *_stop;
    QPointer<ConnectionMonitor> _connection;
    bool _running = false;
    bool _stopping = false;
};
