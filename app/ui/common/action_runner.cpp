#include "ui/common/action_runner.h"

#include "data/institution_api.h"
#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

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

// ---------------------------------------------------------------- BatchProgress

BatchProgress::BatchProgress(QWidget *parent) : QWidget(parent) {
    setObjectName(u"batchProgress"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _line = new QLabel(this);
    _line->setObjectName(u"batchLine"_s);
    _line->setTextFormat(Qt::PlainText);
    row->addWidget(_line);
    _stop = new QPushButton(tr("Stop"), this);
    _stop->setAccessibleName(_stop->text());
    _stop->setProperty("variant", u"tonal"_s);
    _stop->setAutoDefault(false);
    _stop->setCursor(Qt::PointingHandCursor);
    connect(_stop, &QPushButton::clicked, this, [this] {
        _stopping = true;
        _stop->setEnabled(false);
    });
    row->addWidget(_stop);
    row->addStretch(1);
    hide();
}

void BatchProgress::_show(const QString &text) {
    _line->setText(text);
    // A new accessible name is announced to screen readers as it changes.
    _line->setAccessibleName(text);
}

QCoro::Task<BatchProgress::Outcome> BatchProgress::run(QString progress, int total, Change change,
                                                       std::function<bool()> goOn) {
    Outcome outcome;
    outcome.total = total;
    if (_running) co_return outcome;
    QPointer<BatchProgress> self(this);
    _running = true;
    _stopping = false;
    _stop->setEnabled(true);
    show();
    // The keyboard reaches "Stop" at once.
    _stop->setFocus(Qt::OtherFocusReason);
    for (int index = 0; index < total; ++index) {
        if (_stopping || (goOn && !goOn())) break;
        _show(progress.arg(index + 1).arg(total));
        try {
            co_await change(index);
            ++outcome.succeeded;
        } catch (const ApiException &error) {
            if (!outcome.firstFailure) outcome.firstFailure = error.message();
        } catch (...) {
            if (!outcome.firstFailure) outcome.firstFailure = ActionRunner::failureText();
        }
        // Nothing more is sent once the progress line has gone.
        if (!self) co_return outcome;
    }
    _running = false;
    hide();
    co_return outcome;
}

QString BatchProgress::summary(const QString &done, const Outcome &outcome) {
    QString text = done.arg(outcome.succeeded).arg(outcome.total);
    if (outcome.firstFailure) text += u' ' + *outcome.firstFailure;
    return text;
}
