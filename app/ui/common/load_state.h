#pragma once
// The current load of a screen: every load gets a sequence number and only
// the newest one is shown; the others are dropped when they finish. A load is
// pending, failed with a message, or done with the server's answer. The
// widgets shown for the first two states are built here as well.

#include "data/institution_api.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class ActionRunner;
class QWidget;

class LoadState : public QObject {
    Q_OBJECT
public:
    enum State { Pending, Done, Failed };
    struct Load {
        int sequence = 0;
        State state = Pending;
        Json result;
        QString error;
    };
    using Loader = std::function<QCoro::Task<Json>()>;

    explicit LoadState(QObject *parent = nullptr);

    // Starts `loader` as the current load. Its answer (or failure) is kept
    // only while no newer load has been started; changed() follows it.
    void start(Loader loader);
    // Runs the newest load's request again without showing it: what is shown
    // stays until the new answer has come, which then replaces it (changed()
    // follows); a failure leaves everything as it was. Nothing happens while
    // a load is under way; false then, and before the first load. While
    // the screen is held (see hold()) the retry waits for the hold to end.
    bool retry();
    // Holds retries while `busy`: a user's action runs, and whatever it
    // shows must not be rebuilt under it. A retry asked for meanwhile
    // (false then) starts once the hold ends, unless a load was started
    // since.
    void hold(bool busy);
    // Holds retries while `runner` is busy.
    void holdWhile(ActionRunner *runner);
    // Retries (as retry() does) the loads of the screens shown below `root`;
    // returns how many started.
    static int retryShown(const QWidget *root);
    // The newest load, or nullptr before the first one.
    const Load *current() const { return _current.get(); }
    // Whether the newest load is under way.
    bool pending() const { return _current && _current->state == Pending; }
    // The sequence number of the newest load.
    int sequence() const { return _sequence; }

    // The text of a failed load that carries no message of its own.
    static QString failureText();

    // What the screen shows for the current load: a progress indicator
    // while it is pending, loadError() with "Try again" (calling `retry`)
    // when it failed, and what `build` makes of the answer once it is done.
    // A record the screen cannot show (`build` throws) makes the load fail
    // as well, with `failure` and "Try again", and whatever `build` made
    // before it threw is deleted: its parentless widgets and the new
    // children of `area`, where it may place its widgets.
    QWidget *view(const std::function<QWidget *(const Json &answer)> &build, const QString &failure,
                  const std::function<void()> &retry, QWidget *area = nullptr);

signals:
    // The current load has finished.
    void changed();

private:
    QCoro::Task<> _await(std::shared_ptr<Load> load, Loader loader, bool quiet);

    Loader _loader;  // the newest load's request
    bool _retrying = false;
    bool _held = false;
    bool _owed = false;  // a retry waits for the hold to end
    int _sequence = 0;
    std::shared_ptr<Load> _current;
};

// A large progress indicator centred in its area.
QWidget *loadProgress();
// The error state of a load: an icon, `message` and a "Try again" button
// that calls `retry`.
QWidget *loadError(const QString &message, std::function<void()> retry);
