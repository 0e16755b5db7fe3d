#include "ui/common/action_runner.h"

#include "data/institution_api.h"

#include <optional>

using namespace Qt::StringLiterals;

ActionRunner::ActionRunner(QObject *parent) : QObject(parent) {}

QString ActionRunner::failureText() { return u"Unable to complete this action. Please try again."_s; }

QCoro::Task<> ActionRunner::run(Operation operation) {
    if (_busy) co_return;
    QPointer<ActionRunner> self(this);
    // `operation` is a parameter of this coroutine: it lives in its frame, so
    // the lambda behind it stays alive until the action has ended.
    _setBusy(true);
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const ApiException &error) {
        failure = error.message();
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return;
    if (failure) emit failed(*failure);
    _setBusy(false);
}

void ActionRunner::track(QWidget *control) {
    _controls.removeAll(nullptr);
    _controls << control;
    control->setEnabled(!_busy);
}

void ActionRunner::_setBusy(bool busy) {
    _busy = busy;
    _controls.removeAll(nullptr);
    // Listeners hear of the start before the controls are disabled (they may
    // move the keyboard focus off them) and of the end once they work again.
    if (busy) emit busyChanged(true);
    for (const auto &control : std::as_const(_controls))
        if (control) control->setEnabled(!busy);
    if (!busy) emit busyChanged(false);
}
