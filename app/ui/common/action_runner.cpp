#include "ui/common/action_runner.h"

#include "data/connection_monitor.h"
#include "data/institution_api.h"
#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <QCoro/QCoroSignal>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Wakes a paused batch on a later pass of the event loop. It is no child of
// the batch's widget, so that the widget's going wakes the batch as well.
class BatchWake : public QObject {
    Q_OBJECT
public:
    void ring() {
        QMetaObject::invokeMethod(this, [this] { emit woken(); }, Qt::QueuedConnection);
    }
signals:
    void woken();
};

}  // namespace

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
    // A long line (a paused batch says why) wraps in a narrow window
    // instead of widening it.
    _line->setWordWrap(true);
    row->addWidget(_line, 1);
    _stop = new QPushButton(tr("Stop"), this);
    _stop->setAccessibleName(_stop->text());
    _stop->setProperty("variant", u"tonal"_s);
    _stop->setAutoDefault(false);
    _stop->setCursor(Qt::PointingHandCursor);
    connect(_stop, &QPushButton::clicked, this, [this] {
        _stopping = true;
        _stop->setEnabled(false);
    });
    row->addWidget(_stop, 0, Qt::AlignTop);
    hide();
}

void BatchProgress::_show(const QString &text) {
    _line->setText(text);
    // A new accessible name is announced to screen readers as it changes.
    _line->setAccessibleName(text);
}

void BatchProgress::setConnection(ConnectionMonitor *monitor) { _connection = monitor; }

QCoro::Task<BatchProgress::Outcome> BatchProgress::run(QString progress, QString paused, int total, Change change,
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
    const auto offline = [this] { return _connection && _connection->offline(); };
    int index = 0;
    while (index < total) {
        if (_stopping || (goOn && !goOn())) break;
        if (offline()) {
            // Paused until the connection is back, or until Stop.
            _show(paused.arg(outcome.succeeded).arg(total));
            auto *wake = new BatchWake;
            const auto ring = [wake] { wake->ring(); };
            connect(_connection, &ConnectionMonitor::offlineChanged, wake, ring);
            connect(_connection, &QObject::destroyed, wake, ring);
            connect(_stop, &QPushButton::clicked, wake, ring);
            connect(this, &QObject::destroyed, wake, ring);
            co_await qCoro(wake, &BatchWake::woken);
            wake->deleteLater();
            if (!self) co_return outcome;
            continue;
        }
        _show(progress.arg(index + 1).arg(total));
        bool made = false;
        bool again = false;
        try {
            co_await change(index);
            ++outcome.succeeded;
            made = true;
        } catch (const ApiException &error) {
            // Never sent, for want of a connection: sent once it is back.
            again = error.neverSent() && offline();
            if (!again && !outcome.firstFailure) outcome.firstFailure = error.message();
        } catch (...) {
            if (!outcome.firstFailure) outcome.firstFailure = ActionRunner::failureText();
        }
        // Nothing more is sent once the progress line has gone.
        if (!self) co_return outcome;
        if (again) continue;
        if (!made) outcome.undecided << index;
        ++index;
    }
    for (; index < total; ++index) outcome.undecided << index;
    _running = false;
    hide();
    co_return outcome;
}

QString BatchProgress::summary(const QString &done, const Outcome &outcome, const QStringList &names) {
    QString text = done.arg(outcome.succeeded).arg(outcome.total);
    if (outcome.firstFailure) text += u' ' + *outcome.firstFailure;
    QStringList undecided;
    for (int index : outcome.undecided)
        if (index < names.size()) undecided << names[index];
    if (!undecided.isEmpty()) text += tr(" Not decided: %1.").arg(undecided.join(u", "_s));
    return text;
}

#include "action_runner.moc"
