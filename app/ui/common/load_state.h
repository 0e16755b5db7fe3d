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
    // The newest load, or nullptr before the first one.
    const Load *current() const { return _current.get(); }
    // The sequence number of the newest load.
    int sequence() const { return _sequence; }

    // The text of a failed load that carries no message of its own.
    static QString failureText();

signals:
    // The current load has finished.
    void changed();

private:
    QCoro::Task<> _await(std::shared_ptr<Load> load, Loader loader);

    int _sequence = 0;
    std::shared_ptr<Load> _current;
};

// A large progress indicator centred in its area.
QWidget *loadProgress();
// The error state of a load: an icon, `message` and a "Try again" button
// that calls `retry`.
QWidget *loadError(const QString &message, std::function<void()> retry);
