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
