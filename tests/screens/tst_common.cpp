// The parts every screen shares, on their own: the action runner, the
// current load, dialogs and their frame, field messages, the pager, closing
// pages and the file-dialog answers of tests.

#include "screen_support.h"
#include "ui/common/accessibility.h"
#include "ui/common/action_runner.h"
#include "ui/common/desktop_services.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/listing_table.h"
#include "ui/common/load_state.h"
#include "ui/common/page_stack.h"
#include "ui/common/widgets.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <stdexcept>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// Lets a test decide when an operation ends.
class Gate : public QObject {
    Q_OBJECT
signals:
    // A coroutine that awaits this signal resumes when the test emits it. An emit reaches only a
    // wait already in place, so the operation has to be suspended on the gate first.
    void opened();
};

// Suspends only the calling coroutine, so the event loop keeps running meanwhile. The timer lives
// in the coroutine's frame and so lasts until the resume; it is started before the wait because
// QCoro does not suspend on an inactive timer.
QCoro::Task<> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// A page that refuses to close while `keep` is set.
class StubbornPage : public QWidget {
public:
    // Read afresh at each close attempt, so a test can have one close refused and a later one
    // accepted on the same page.
    bool keep = true;

protected:
    // QWidget::close() returns whether this event was accepted, so ignoring it makes the close
    // report false and leaves the page shown.
    void closeEvent(QCloseEvent *event) override {
        if (keep)
            event->ignore();
        else
            event->accept();
    }
};

// The tag and the ampersand matter as much as the length: they come back from a rich-text tooltip
// unchanged only if they were escaped on the way in.
const QString kLongName = QStringLiteral("<b>Wanjiru</b> & the longest user name anyone here ever chose");
const QString kLongEvent =
    QStringLiteral("Acids, bases and the salts they form in water: the county round of the national olympiad");

}  // namespace

class TestCommon : public QObject {
    Q_OBJECT

private slots:
    void runnerOneAtATime();
    void runnerFailures_data();
    void runnerFailures();
    void runnerKeepsTheOperation();
    void newestLoadWins();
    void loadFailures_data();
    void loadFailures();
    void failedBuildFailsTheLoad();
    void fileDialogsStartWhereTheLastFileWas();
    void dialogDismissal_data();
    void dialogDismissal();
    void dialogRefusingReject();
    void dialogFitsItsWindow();
    void confirmAnswers_data();
    void confirmAnswers();
    void fieldMessage();
    void listingCutsTextForItsActions_data();
    void listingCutsTextForItsActions();
    void pager_data();
    void pager();
    void pageCloseVeto();
    void fileDialogAnswers();
    void fileDialogOfAClosedScreen();
    void scrollAreaChildrenForAReader();
    void pixmapCacheLeftAlone();
};

// ---------------------------------------------------------------- runner

void TestCommon::runnerOneAtATime() {
    ActionRunner runner;
    QPushButton control;
    runner.track(&control);
    QList<bool> heard;
    // A failing QCOMPARE in here returns from the lambda alone, which also skips the append below,
    // so the later comparison of `heard` fails as well.
    connect(&runner, &ActionRunner::busyChanged, &runner, [&](bool busy) {
        // Heard before the controls change when starting, after when ending.
        QCOMPARE(control.isEnabled(), true);
        heard << busy;
    });
    Gate gate;
    int runs = 0;
    // run() must carry the operation to its first co_await before returning: the checks below find
    // the runner busy, and the gate is opened, without the event loop turning in between.
    runner.run([&]() -> QCoro::Task<> {
        ++runs;
        co_await qCoro(&gate, &Gate::opened);
    });
    QVERIFY(runner.busy());
    QVERIFY(!control.isEnabled());
    // A second action while busy is ignored.
    runner.run([&]() -> QCoro::Task<> {
        // Would raise `runs` to 2 if the second action were started or queued at once.
        ++runs;
        co_return;
    });
    QCOMPARE(runs, 1);
    emit gate.opened();
    QTRY_VERIFY(!runner.busy());
    QVERIFY(control.isEnabled());
    // One start and one end: the ignored action announces nothing of its own. The extra
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(heard, (QList<bool>{true, false}));
    // A control tracked while busy starts disabled.
    runner.run([&]() -> QCoro::Task<> { co_await qCoro(&gate, &Gate::opened); });
    // Created and tracked after the second operation has begun, so it never received the change to
    // busy; track() itself has to apply the current state.
    QPushButton late;
    runner.track(&late);
    QVERIFY(!late.isEnabled());
    emit gate.opened();
    QTRY_VERIFY(late.isEnabled());
}

void TestCommon::runnerFailures_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");  // empty: no failure reported
    // Kind 0 matches neither throw in the test, so the operation ends normally and no failure is
    // expected.
    QTest::newRow("success") << 0 << QString();
    QTest::newRow("server refusal") << 1 << QStringLiteral("The class is full.");
    // The exception carries the text "broken", but the user gets this general sentence; only an
    // ApiException has its own message shown.
    QTest::newRow("other failure") << 2 << QStringLiteral("Unable to complete this action. Please try again.");
}

void TestCommon::runnerFailures() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    ActionRunner runner;
    QStringList failures;
    connect(&runner, &ActionRunner::failed, &runner, [&](const QString &text) { failures << text; });
    // Waiting for the task that run() returns means the operation is over when the checks below
    // are reached, so they need no retrying. The pause makes the throw happen after a suspension,
    // not during the call to run().
    await(runner.run([kind]() -> QCoro::Task<> {
        co_await pause(1);
        if (kind == 1) throw ApiException(QStringLiteral("The class is full."), 409);
        if (kind == 2) throw std::runtime_error("broken");
    }));
    QVERIFY(!runner.busy());
    // Compares the whole list, so a failure reported twice is caught as well as one reported on
    // success.
    QCOMPARE(failures, message.isEmpty() ? QStringList() : QStringList{message});
}

void TestCommon::runnerKeepsTheOperation() {
    ActionRunner runner;
    QString seen;
    {
        // The lambda and what it captured leave this scope before the
        // operation ends; the runner keeps them.
        auto text = std::make_shared<QString>(QStringLiteral("still here"));
        // A coroutine lambda reads its captures through the lambda object, not from its own frame.
        // If the runner let that object go at the end of this block, `*text` would be read from a
        // destroyed capture 20 ms later. `seen` is declared outside the block so that it outlives
        // the wait.
        runner.run([text, &seen]() -> QCoro::Task<> {
            co_await pause(20);
            seen = *text;
        });
    }
    QTRY_COMPARE(seen, QStringLiteral("still here"));
}

// ---------------------------------------------------------------- current load

void TestCommon::newestLoadWins() {
    LoadState loads;
    int changes = 0;
    connect(&loads, &LoadState::changed, &loads, [&] { ++changes; });
    // The older load takes 120 ms and the newer 10 ms, so the answers arrive in the reverse of the
    // order in which they were started.
    loads.start([]() -> QCoro::Task<Json> {
        co_await pause(120);
        co_return Json{{"answer", "old"}};
    });
    loads.start([]() -> QCoro::Task<Json> {
        co_await pause(10);
        co_return Json{{"answer", "new"}};
    });
    // Holds right after start(), before any answer: the current load is already the second one.
    QCOMPARE(loads.current()->state, LoadState::Pending);
    // Counts loads started, not loads finished: two starts give 2 while both are still waiting.
    QCOMPARE(loads.sequence(), 2);
    QTRY_COMPARE(loads.current()->state, LoadState::Done);
    QCOMPARE(loads.current()->result, (Json{{"answer", "new"}}));
    // The older answer arrives later and is dropped.
    QTest::qWait(200);
    // The one change is the new answer. Starting a load emits nothing here, and the old answer,
    // due well within the 200 ms wait, is dropped without a signal.
    QCOMPARE(changes, 1);
    QCOMPARE(loads.current()->result, (Json{{"answer", "new"}}));
}

void TestCommon::loadFailures_data() {
    QTest::addColumn<bool>("apiError");
    QTest::addColumn<QString>("message");
    QTest::newRow("server message") << true << QStringLiteral("Down for maintenance.");
    QTest::newRow("anything else") << false << QStringLiteral("Unable to load this section.");
}

void TestCommon::loadFailures() {
    QFETCH(bool, apiError);
    QFETCH(QString, message);
    LoadState loads;
    // The flag is captured by value, and the throw comes after a suspension, so the failure
    // reaches the load through the event loop and not through start().
    loads.start([apiError]() -> QCoro::Task<Json> {
        co_await pause(1);
        if (apiError) throw ApiException(QStringLiteral("Down for maintenance."), 503);
        throw std::runtime_error("broken");
    });
    QTRY_COMPARE(loads.current()->state, LoadState::Failed);
    QCOMPARE(loads.current()->error, message);
    // Its error state offers "Try again".
    int retries = 0;
    // The error widget is created without a parent, so the pointer owns it. `retries` is declared
    // first because the button's handler refers to it.
    std::unique_ptr<QWidget> state(loadError(loads.current()->error, [&] { ++retries; }));
    QVERIFY(showsText(state.get(), message));
    click(named<QPushButton>(state.get(), QStringLiteral("Try again")));
    QCOMPARE(retries, 1);
    // The message reads as an error.
    QCOMPARE(state->findChild<QLabel *>(u"loadErrorMessage"_s)->property("textRole").toString(), u"error"_s);
}

void TestCommon::fileDialogsStartWhereTheLastFileWas() {
    // The Documents folder at first, then the folder of the last file of
    // the same kind (the filter's first pattern) for the rest of the run.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty path when it cannot determine the folder, and the expected place is then
    // the home folder.
    if (documents.isEmpty()) documents = QDir::homePath();
    // The suggested name is joined to the folder; with no name, as in the next check, the result
    // is the folder with a closing slash. The *.zzq pattern is used by no other test here, so no
    // folder has been remembered for it yet.
    QCOMPARE(desktop::startingPlace(u"Sheets (*.zzq)"_s, u"a.zzq"_s), documents + u"/a.zzq"_s);
    QCOMPARE(desktop::startingPlace(u"Sheets (*.zzq)"_s, {}), documents + u"/"_s);
    QTemporaryDir chosen;
    // The answer's name differs from the suggested x.zzq, and its folder differs from Documents,
    // so the next check can tell that the chosen file's folder was remembered.
    desktop::answerNextSaveFile(chosen.filePath(u"out.zzq"_s));
    QVERIFY(await(desktop::saveFile(nullptr, u"Save"_s, u"x.zzq"_s, u"Sheets (*.zzq)"_s)));
    // A different description, upper case and a second pattern still lead to the same folder: only
    // *.zzq, the first pattern without regard to case, decides the kind.
    QCOMPARE(desktop::startingPlace(u"Other sheets (*.ZZQ *.txt)"_s, u"b.zzq"_s), chosen.filePath(u"b.zzq"_s));
    desktop::answerNextOpenFile(chosen.filePath(u"in.zzq"_s));
    QVERIFY(await(desktop::openFile(nullptr, u"Open"_s, u"Sheets (*.zzq)"_s)));
    // Opening and saving share the remembered folder, as the kind is the same for both.
    QCOMPARE(desktop::startingPlace(u"Sheets (*.zzq)"_s, {}), chosen.path() + u"/"_s);
    // Another kind of file still starts in Documents.
    QCOMPARE(desktop::startingPlace(u"Pictures (*.zzp)"_s, {}), documents + u"/"_s);
}

void TestCommon::failedBuildFailsTheLoad() {
    // The widgets a build made before it threw go with it, and the load
    // becomes a failure with the screen's own message.
    QWidget area;
    LoadState loads;
    loads.start([]() -> QCoro::Task<Json> { co_return Json{{"data", 1}}; });
    QTRY_COMPARE(loads.current()->state, LoadState::Done);
    // A QPointer turns null when its object is destroyed, which is how the test sees what became
    // of the two labels.
    QPointer<QWidget> loose, placed;
    int retries = 0;
    // view() calls the build with the loaded answer. When the build throws, it returns the error
    // widget in place of the content, with the given message and retry handler.
    std::unique_ptr<QWidget> shown(loads.view(
        [&](const Json &) -> QWidget * {
            // This label has no parent, so no other object would delete it once the exception has
            // cut the build short.
            loose = new QLabel(u"half built"_s);
            // This one belongs to `area`, which outlives the call, so its deletion has to come
            // from view() and not from its parent going away.
            placed = new QLabel(u"in place"_s, &area);
            throw std::runtime_error("odd record");
        },
        u"Unable to load this event."_s, [&] { ++retries; }, &area));
    // Checked with no turn of the event loop, so both labels must be gone by the time view()
    // returns; a deferred deletion would be too late.
    QVERIFY(!loose);
    QVERIFY(!placed);
    // The fetch had succeeded, so the state goes from Done back to Failed because of the build
    // alone.
    QCOMPARE(loads.current()->state, LoadState::Failed);
    QCOMPARE(loads.current()->error, u"Unable to load this event."_s);
    QVERIFY(showsText(shown.get(), u"Unable to load this event."_s));
    click(named<QPushButton>(shown.get(), u"Try again"_s));
    QCOMPARE(retries, 1);
    // A build that succeeds is what is shown.
    loads.start([]() -> QCoro::Task<Json> { co_return Json{{"data", 2}}; });
    QTRY_COMPARE(loads.current()->state, LoadState::Done);
    // The cast further down relies on view() handing back the very label the build made, with no
    // wrapper around it.
    shown.reset(loads.view([](const Json &answer) -> QWidget * {
        return new QLabel(QString::number(answer["data"].get<int>()));
    }, {}, [] {}));
    QCOMPARE(static_cast<QLabel *>(shown.get())->text(), u"2"_s);
}

// ---------------------------------------------------------------- dialogs

void TestCommon::dialogDismissal_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("click outside") << "outside";
    QTest::newRow("Enter on Cancel") << "cancel";
    QTest::newRow("Enter in a field") << "field";
}

void TestCommon::dialogDismissal() {
    QFETCH(QString, how);
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *field = new QLineEdit;
    auto *dialog = new TitledDialog(QStringLiteral("Rename"), field, &window);
    field->setAccessibleName(QStringLiteral("Name"));
    auto *cancel = dialogButton(QStringLiteral("Cancel"), DialogButton::Dismiss, dialog);
    auto *save = dialogButton(QStringLiteral("Save"), DialogButton::Accept, dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->buttons()->addWidget(cancel);
    dialog->buttons()->addWidget(save);
    // QDialog uses 0 for Rejected and 1 for Accepted, so -1 can only mean that the dialog has not
    // ended yet.
    int result = -1;
    // The lambda is kept in a variable because the suspended coroutine reads its captures through
    // it. Calling it runs as far as the dialog's wait, and dropping the returned task does not
    // stop the coroutine.
    auto wait = [&]() -> QCoro::Task<> { result = co_await showDialog(dialog); };
    wait();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    if (how == QLatin1String("Escape")) {
        QTest::keyClick(field, Qt::Key_Escape);
    } else if (how == QLatin1String("outside")) {
        // Sent to the native window near its corner, so Qt itself decides which child receives the
        // click, as it would for a real one.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    } else if (how == QLatin1String("cancel")) {
        // Return has to press the focused Cancel here, not Save; if Save took the key, the result
        // would be 1 instead of 0.
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancel, Qt::Key_Return);
    } else {
        // Nothing in the test connects the field to the dialog, so this row passes only if Return
        // in the field triggers Save.
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QTRY_VERIFY(result != -1);
    QCOMPARE(result, how == QLatin1String("field") ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The window under it takes clicks again.
    QVERIFY(!window.findChild<QWidget *>(QStringLiteral("dialogBarrier")));
}

void TestCommon::dialogRefusingReject() {
    // A dialog whose reject() refuses stays open on a click outside.
    class Steady : public QDialog {
    public:
        using QDialog::QDialog;
        // QDialog sends Escape through this virtual method, so an empty body makes the dialog
        // refuse it.
        void reject() override {}
    };
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *dialog = new Steady(&window);
    QPointer<QDialog> guard(dialog);
    int result = -1;
    auto wait = [&]() -> QCoro::Task<> { result = co_await showDialog(dialog); };
    wait();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("dialogBarrier")), Qt::Key_Escape);
    // The guard is tested first because it would be null if the dialog had been deleted.
    QVERIFY(guard && guard->isVisible());
    QCOMPARE(result, -1);
    // done() does not pass through reject(), so it still ends this dialog, and the waiting
    // coroutine finishes before its locals leave scope.
    dialog->done(QDialog::Accepted);
    QTRY_COMPARE(result, int(QDialog::Accepted));
}

void TestCommon::dialogFitsItsWindow() {
    // A dialog taller than the window it opens over is cut to the window's
    // height and scrolls its content; it stays over the window.
    QWidget window;
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *dialog = new QDialog(&window);
    auto *layout = new QVBoxLayout(dialog);
    // A scroll area keeps its content's minimum size out of the dialog's layout. With the
    // 1200-pixel widget placed directly in the layout, the dialog could not become shorter than
    // that.
    auto *scroll = verticalScrollArea(dialog);
    auto *tall = new QWidget;
    tall->setMinimumSize(400, 1200);
    scroll->setWidget(tall);
    layout->addWidget(scroll);
    dialog->resize(450, 1300);
    QPointer<QDialog> guard(dialog);
    auto wait = [&]() -> QCoro::Task<> { co_await showDialog(dialog); };
    wait();
    QVERIFY(guard->isVisible());
    // The dialog asked for 1300 but gets 452, which is 48 less than the window's 500.
    QCOMPARE(guard->height(), 452);
    QVERIFY(window.frameGeometry().contains(guard->frameGeometry().center()));
    guard->reject();
    // The dialog is deleted once its wait has ended, through the event loop, so code after
    // showDialog() must not keep a plain pointer to it.
    QTRY_VERIFY(!guard);
}

void TestCommon::confirmAnswers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Confirm") << "Confirm" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
}

void TestCommon::confirmAnswers() {
    QFETCH(QString, button);
    QFETCH(bool, confirmed);
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Starts empty so that "not answered yet" differs from an answer of false; a plain bool would
    // let the Cancel row pass too early.
    std::optional<bool> answer;
    auto ask = [&]() -> QCoro::Task<> {
        answer = co_await confirm(&window, QStringLiteral("Approve membership?"), QStringLiteral("amina"));
    };
    ask();
    QDialog *dialog = nullptr;
    // The dialog is created inside confirm(), so it can be reached only by its object name. The
    // assignment repeats until a dialog is found.
    QTRY_VERIFY((dialog = window.findChild<QDialog *>(QStringLiteral("confirmDialog"))));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Approve membership?"));
    QVERIFY(showsText(dialog, QStringLiteral("amina")));
    click(named<QPushButton>(dialog, button));
    QTRY_COMPARE(answer, std::optional<bool>(confirmed));
}

// ---------------------------------------------------------------- fields

void TestCommon::fieldMessage() {
    QWidget window;
    window.resize(400, 300);
    auto *field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Email"));
    // The leading :: is needed because this test method has the same name and would hide the free
    // function.
    QLabel *line = ::fieldMessage(&window);
    window.show();
    // isHidden() tells whether the line itself was hidden, whatever the state of its window;
    // isVisible() would depend on the parents too.
    QVERIFY(line->isHidden());
    // One call has three effects: the visible line, the description that screen readers use, and
    // the `invalid` property. The empty text further down has to undo all three.
    setFieldMessage(field, line, QStringLiteral("Enter a valid email."));
    QVERIFY(!line->isHidden());
    QCOMPARE(line->text(), QStringLiteral("Enter a valid email."));
    QCOMPARE(field->accessibleDescription(), QStringLiteral("Enter a valid email."));
    QCOMPARE(field->property("invalid").toBool(), true);
    setFieldMessage(field, line, QString());
    QVERIFY(line->isHidden());
    QVERIFY(field->accessibleDescription().isEmpty());
    QCOMPARE(field->property("invalid").toBool(), false);

    // A limited field counts and stops at its limit.
    LimitedField limited(QStringLiteral("Class name"), 5);
    limited.show();
    // Seven keys are typed against a limit of 5: "abcde" stays, the last two are dropped, and the
    // counter reads 5/5.
    QTest::keyClicks(limited.edit(), QStringLiteral("abcdefg"));
    QCOMPARE(limited.text(), QStringLiteral("abcde"));
    QVERIFY(showsText(&limited, QStringLiteral("5/5")));
    LimitedTextEdit text(8);
    text.show();
    // Spaces count towards the limit of 8, so "one two " with its trailing space is exactly what
    // fits.
    QTest::keyClicks(&text, QStringLiteral("one two three"));
    QCOMPARE(text.toPlainText(), QStringLiteral("one two "));
}

// ---------------------------------------------------------------- pager

// A listing with row actions in a narrow window: its text columns give way
// so that the actions stay in view; a cut cell shows its whole text, as
// plain text, in its tooltip, a whole one none (an event name always has
// one); screen readers read every cell whole.
void TestCommon::listingCutsTextForItsActions_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("tip");
    QTest::newRow("cut text") << 0 << 0 << kLongName;
    QTest::newRow("cut event") << 0 << 1 << kLongEvent;
    QTest::newRow("whole text") << 1 << 0 << QString();
    QTest::newRow("whole event") << 1 << 1 << QStringLiteral("Mole day");
}

void TestCommon::listingCutsTextForItsActions() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, tip);
    QWidget window;
    // Too narrow for the long texts of the first row next to the button, while "Ana" and "Mole
    // day" in the second still fit.
    window.resize(420, 400);
    auto *layout = new QVBoxLayout(&window);
    const QList<QStringList> texts{{kLongName, kLongEvent}, {QStringLiteral("Ana"), QStringLiteral("Mole day")}};
    QList<QList<ListingCell>> rows;
    for (const QStringList &text : texts)
        rows << QList<ListingCell>{{ListingCell::Text, {text[0]}},
                                   {ListingCell::Event, {text[1]}},
                                   {ListingCell::Action, {QStringLiteral("Open")}}};
    auto *table = new ListingTable(
        new ListingModel({QStringLiteral("Name"), QStringLiteral("Event"), QStringLiteral("Action")}, rows),
        theme::primary(), &window);
    // Called with a row number to make the widget for that row's action column; the box gives the
    // button a layout to sit in.
    table->setRowWidgets([](int) {
        auto *box = new QWidget;
        (new QHBoxLayout(box))->addWidget(rowButton(QStringLiteral("Open"), box));
        return box;
    });
    table->fit();
    layout->addWidget(table);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A maximum of 0 means that there is nothing to scroll sideways: the columns together fit the
    // viewport.
    QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
    // Column 2 holds the actions. contains() needs the whole cell rectangle inside the viewport,
    // so a partly cut button fails.
    for (int r = 0; r < 2; ++r)
        QVERIFY(table->viewport()->rect().contains(table->visualRect(table->model()->index(r, 2))));

    const QRect cell = table->visualRect(table->model()->index(row, column));
    // The tooltip is shared by the whole application and hides with a delay. One left from an
    // earlier data row would spoil the "whole text" row, which expects none.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    // Item views handle tooltip events on their viewport, so the cell's position is given in
    // viewport coordinates, along with the same point on the screen.
    QHelpEvent help(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &help);
    if (tip.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        // Parsing the tooltip as rich text and taking its plain text gives what the user sees. Had
        // the name not been escaped, its <b> tags would vanish here and the comparison would fail.
        QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), tip);
    }
    QToolTip::hideText();

    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(table);
    QVERIFY(view && view->tableInterface());
    QAccessibleInterface *reader = view->tableInterface()->cellAt(row, column);
    QVERIFY(reader);
    // Compared with the source text, so the cut made for display must not reach the accessible
    // name.
    QCOMPARE(reader->text(QAccessible::Name), texts[row][column]);
}

void TestCommon::pager_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    // Pages count from 1: Previous is off on page 1 and Next is off on the last page, so a single
    // page has both off.
    QTest::newRow("first of three") << 1 << 3 << false << true;
    QTest::newRow("middle") << 2 << 3 << true << true;
    QTest::newRow("last") << 3 << 3 << true << false;
    QTest::newRow("only") << 1 << 1 << false << false;
}

void TestCommon::pager() {
    QFETCH(int, page);
    QFETCH(int, pages);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    Pager pager(page, pages);
    pager.show();
    QVERIFY(showsText(&pager, QStringLiteral("Page %1 of %2").arg(page).arg(pages)));
    QCOMPARE(pager.previous()->isEnabled(), previous);
    QCOMPARE(pager.next()->isEnabled(), next);
    QList<int> chosen;
    connect(&pager, &Pager::pageChosen, &pager, [&](int p) { chosen << p; });
    if (next) click(pager.next());
    if (previous) click(pager.previous());
    // Both expected numbers come from the original page: in the "middle" row, Next gives 3 and
    // Previous then gives 1, not 2. The pager reports a choice and does not move by itself.
    QList<int> expected;
    if (next) expected << page + 1;
    if (previous) expected << page - 1;
    QCOMPARE(chosen, expected);
    // Nothing works while busy.
    pager.setBusy(true);
    QVERIFY(!pager.previous()->isEnabled());
    QVERIFY(!pager.next()->isEnabled());
    pager.setBusy(false);
    // Leaving the busy state restores each button by its position, so on the last page Next stays
    // disabled.
    QCOMPARE(pager.next()->isEnabled(), next);
}

// ---------------------------------------------------------------- pages

void TestCommon::pageCloseVeto() {
    PageStack stack;
    stack.setRoot(new QWidget);
    stack.show();
    auto *stubborn = new StubbornPage;
    QPointer<QWidget> below(stubborn);
    bool closed = false;
    auto wait = [&]() -> QCoro::Task<> {
        // The task from push() ends only when the page has really closed, so `closed` stays false
        // through a refused attempt.
        co_await stack.push(stubborn);
        closed = true;
    };
    wait();
    auto *top = new QWidget;
    QPointer<QWidget> above(top);
    stack.push(top);
    // Closing the lower page closes the one above, then the lower one refuses.
    QVERIFY(!stack.pop(stubborn));
    QTRY_VERIFY(!above);
    QCOMPARE(stack.currentWidget(), stubborn);
    QVERIFY(below);
    QVERIFY(!closed);
    stubborn->keep = false;
    // This time the page accepts the close event. No stack is passed in, yet the stack returns to
    // its root and the waiting push() resumes.
    QVERIFY(PageStack::close(stubborn));
    QTRY_VERIFY(closed);
    QCOMPARE(stack.currentWidget(), stack.root());
}

// ---------------------------------------------------------------- file dialogs

void TestCommon::fileDialogAnswers() {
    QWidget window;
    // The answer is set before the call, so no dialog opens. The path is handed back as it stands;
    // the test creates no such file.
    desktop::answerNextOpenFile(QStringLiteral("/tmp/receipt.pdf"));
    QCOMPARE(await(desktop::openFile(&window, QStringLiteral("Choose"), QStringLiteral("PDF (*.pdf)"))),
             std::optional<QString>(QStringLiteral("/tmp/receipt.pdf")));
    desktop::answerNextSaveFile(std::nullopt);  // the dialog is cancelled
    QCOMPARE(await(desktop::saveFile(&window, QStringLiteral("Save"), QStringLiteral("receipt.pdf"), QString())),
             std::optional<QString>());
    // An answer is used once: the next call would show a real dialog.
    desktop::answerNextSaveFile(QStringLiteral("/tmp/a.pdf"));
    // Both answers are set before either is used, and each call receives its own, so open and save
    // answers are held separately.
    desktop::answerNextOpenFile(QStringLiteral("/tmp/b.pdf"));
    QCOMPARE(await(desktop::saveFile(&window, QString(), QString(), QString())),
             std::optional<QString>(QStringLiteral("/tmp/a.pdf")));
    QCOMPARE(await(desktop::openFile(&window, QString(), QString())),
             std::optional<QString>(QStringLiteral("/tmp/b.pdf")));
    // A save that offers formats answers the chosen one, or else the one
    // chosen at first; a cancelled one answers neither.
    const QStringList formats = {QStringLiteral("Text (*.txt)"), QStringLiteral("Table (*.csv)")};
    // The dialog starts with the text format, but the answer names the table format, and the
    // answer wins.
    desktop::answerNextSaveFile(QStringLiteral("/tmp/c.csv"), formats[1]);
    QCOMPARE(await(desktop::saveFileAs(&window, QString(), QString(), formats, formats[0])),
             std::optional(desktop::SaveChoice{QStringLiteral("/tmp/c.csv"), formats[1]}));
    // This answer names no format, so the result carries the starting one, here formats[1].
    desktop::answerNextSaveFile(QStringLiteral("/tmp/d.csv"));
    QCOMPARE(await(desktop::saveFileAs(&window, QString(), QString(), formats, formats[1])),
             std::optional(desktop::SaveChoice{QStringLiteral("/tmp/d.csv"), formats[1]}));
    // Even with a format named, a cancelled save yields an empty result rather than a choice with
    // an empty path.
    desktop::answerNextSaveFile(std::nullopt, formats[1]);
    QCOMPARE(await(desktop::saveFileAs(&window, QString(), QString(), formats, formats[0])),
             std::optional<desktop::SaveChoice>());
}

// A system dialog still open when the screen that asked for it closes: the
// call ends as cancelled instead of waiting for ever, and the dialog's late
// answer is dropped.
void TestCommon::fileDialogOfAClosedScreen() {
    static desktop::SystemFileAnswer late = nullptr;
    static void *lateContext = nullptr;
    desktop::provideFileDialog([](void *, bool, const char *, const char *, const char *,
                                  desktop::SystemFileAnswer answer, void *context) {
        late = answer;
        lateContext = context;
    });
    auto restore = qScopeGuard([] { desktop::provideFileDialog(nullptr); });
    auto *screen = new QWidget;
    QTimer::singleShot(0, screen, &QObject::deleteLater);
    QCOMPARE(await(desktop::openFile(screen, u"Import"_s, u"Sheets (*.zzr)"_s), 5000), std::optional<QString>());
    QVERIFY(late);
    QTemporaryDir chosen;
    late(std::exchange(lateContext, nullptr), chosen.filePath(u"late.zzr"_s).toUtf8().constData());
    QCoreApplication::processEvents();
    // The late answer neither ended a call twice nor counted as a choice.
    QCOMPARE(desktop::startingPlace(u"Sheets (*.zzr)"_s, {}).startsWith(chosen.path()), false);
}

// ---------------------------------------------------------------- accessibility

// A screen reader asks a scroll area for its children by index, also with a
// count taken before the scroll bars went: an index out of range answers
// nothing (it used to read past the end of the list).
void TestCommon::scrollAreaChildrenForAReader() {
    // Comes before the first query because Qt caches the interface it creates for an object; one
    // made earlier would stay in use.
    installAccessibleInterfaces();
    QScrollArea area;
    // Lets the content follow the viewport's size, so that dropping its minimum later really
    // shrinks it and removes the scroll bars.
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    // Larger than the 300 by 300 area in both directions, so both scroll bars appear.
    content->setMinimumSize(600, 2000);
    area.setWidget(content);
    area.resize(300, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&area);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Client);
    // The viewport, then the containers of both scroll bars.
    QTRY_COMPARE(reader->childCount(), 3);
    QCOMPARE(reader->child(0)->object(), area.viewport());
    QCOMPARE(reader->child(2)->object(), area.verticalScrollBar()->parentWidget());
    // Going from index to child and back must agree: child 2 reports index 2.
    QCOMPARE(reader->indexOfChild(reader->child(2)), 2);
    // The content shrinks and the scroll bars go.
    content->setMinimumSize(0, 0);
    QTRY_COMPARE(reader->childCount(), 1);
    // 1 and 2 were valid while there were three children, 3 was already past the end, and -1 is
    // also what indexOfChild() gives for an unknown child. With one child left, only 0 answers.
    for (int index : {1, 2, 3, -1}) QCOMPARE(reader->child(index), nullptr);
    QCOMPARE(reader->child(0)->object(), area.viewport());
}

// ---------------------------------------------------------------- memory

// A busy button's spinner frames and the logos of rebuilt screens put
// nothing new into Qt's pixmap cache each time: a spinner on a disabled
// button used to add every frame (and its disabled look), filling the cache
// and pushing out what the style keeps there.
void TestCommon::pixmapCacheLeftAlone() {
    const int limit = QPixmapCache::cacheLimit();
    auto restore = qScopeGuard([limit] {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(limit);
    });
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(256);  // KiB
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *button = new QPushButton(u"Sign in"_s);
    layout->addWidget(button);
    layout->addWidget(logoLabel(88));
    button->setEnabled(false);
    ButtonSpinner spinner(button, 24);
    spinner.setActive(true, {});
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    host.grab();
    QPixmap marker(64, 64);
    marker.fill(Qt::red);
    QPixmapCache::insert(u"test-marker"_s, marker);
    for (int frame = 0; frame < 300; ++frame) {
        spinner.setActive(true, {});
        button->grab();
    }
    for (int screen = 0; screen < 20; ++screen) delete logoLabel(88, &host);
    QPixmap found;
    QVERIFY(QPixmapCache::find(u"test-marker"_s, &found));
}

// The .moc file is included after the classes because Gate and TestCommon declare Q_OBJECT in this
// source file, and the generated code needs their full definitions.
MOLVARO_SCREEN_TEST_MAIN(TestCommon)
#include "tst_common.moc"
