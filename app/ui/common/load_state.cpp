#include "ui/common/load_state.h"

#include "ui/common/action_runner.h"
#include "ui/common/icons.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LoadState::LoadState(QObject *parent) : QObject(parent) {}

QString LoadState::failureText() { return u"Unable to load this section."_s; }

void LoadState::start(Loader loader) {
    auto load = std::make_shared<Load>();
    load->sequence = ++_sequence;
    _current = load;
    _loader = loader;
    _owed = false;
    _await(std::move(load), std::move(loader), false);
}

bool LoadState::retry() {
    if (!_loader || !_current || _current->state == Pending || _retrying) return false;
    if (_held) {
        _owed = true;
        return false;
    }
    auto load = std::make_shared<Load>();
    load->sequence = ++_sequence;
    _retrying = true;
    _await(std::move(load), _loader, true);
    return true;
}

void LoadState::hold(bool busy) {
    _held = busy;
    if (!busy && std::exchange(_owed, false)) retry();
}

void LoadState::holdWhile(ActionRunner *runner) {
    hold(runner->busy());
    connect(runner, &ActionRunner::busyChanged, this, &LoadState::hold);
}

int LoadState::retryShown(const QWidget *root) {
    int started = 0;
    for (LoadState *loads : root->findChildren<LoadState *>()) {
        const auto *screen = qobject_cast<const QWidget *>(loads->parent());
        if (screen && screen->isVisible() && loads->retry()) ++started;
    }
    return started;
}

QCoro::Task<> LoadState::_await(std::shared_ptr<Load> load, Loader loader, bool quiet) {
    QPointer<LoadState> self(this);
    try {
        load->result = co_await loader();
        load->state = Done;
    } catch (const ApiException &failure) {
        load->error = failure.message();
        load->state = Failed;
    } catch (...) {
        load->error = failureText();
        load->state = Failed;
    }
    // The LoadState may be deleted while the request is under way, so until here only the
    // coroutine's own copies are touched, no members.
    if (!self) co_return;
    if (quiet) {
        // Cleared whatever the outcome, or a failed retry would block the next one. With start()
        // as 1, retry() as 2 and another start() as 3, the retry's answer finds _sequence at 3 and
        // is dropped.
        _retrying = false;
        // A retry replaces what is shown only with an answer, and only while
        // no load was started after it.
        if (load->state != Done || _sequence != load->sequence) co_return;
        _current = load;
    }
    // Only the newest load is shown; older answers are dropped.
    if (!_current || _current->sequence != load->sequence) co_return;
    emit changed();
}

QWidget *LoadState::view(const std::function<QWidget *(const Json &answer)> &build, const QString &failure,
                         const std::function<void()> &retry, QWidget *area) {
    // Shares ownership, so the load outlives a build() that starts another one and replaces
    // _current.
    const std::shared_ptr<Load> load = _current;
    if (!load || load->state == Pending) return loadProgress();
    if (load->state == Done) {
        // What exists before building, to tell what a failed build made.
        const QWidgetList windows = QApplication::topLevelWidgets();
        const QObjectList placed = area ? area->children() : QObjectList();
        try {
            return build(load->result);
        } catch (...) {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (!widget->parent() && !windows.contains(widget)) delete widget;
            if (area)
                for (QObject *child : area->children())
                    if (child->isWidgetType() && !placed.contains(child)) delete child;
            // Kept in the load, so a later view() shows the error without running build() again.
            load->state = Failed;
            load->error = failure;
        }
    }
    return loadError(load->error, retry);
}

QWidget *loadProgress() {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(new BusyIndicator(40, {}, box), 0, Qt::AlignCenter);
    return box;
}

QWidget *loadError(const QString &message, std::function<void()> retry) {
    auto *state = new QWidget;
    state->setObjectName(u"loadError"_s);
    auto *outer = new QVBoxLayout(state);
    outer->addStretch(1);
    auto *column = new QWidget(state);
    column->setMaximumWidth(480);
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->addWidget(new GlyphLabel(Glyph::CloudOff, theme::muted, 48, column), 0, Qt::AlignHCenter);
    auto *text = new QLabel(message, column);
    text->setObjectName(u"loadErrorMessage"_s);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setTextFormat(Qt::PlainText);
    theme::setTextRole(text, theme::TextRole::Error);
    layout->addWidget(text);
    auto *button = new QPushButton(glyphIcon(Glyph::Refresh, Qt::white), QObject::tr("Try again"), column);
    button->setObjectName(u"tryAgain"_s);
    button->setAccessibleName(button->text());
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, state, std::move(retry));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    // Centred by stretches rather than by alignment, so that the column
    // gets its height for the width it is given and a long message wraps
    // without being cut off.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The column takes nearly all the width up to its maximum of 480 and the sides share the rest:
    // about 270 each in a row of 1020, spacing aside.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return state;
}
