// page_churn: opens and closes the program's pages as fast as a brisk user
// would while an assistive client reads it over the accessibility bus (run
// by screen_reader_churn.sh, which starts that client).
//
// Against the sandbox platform started in-process with its demo data, each
// round signs in through the sign-in form, goes through every section with
// the shortcuts, opens a contest's page, opens and dismisses its editor,
// goes back, duplicates the contest (which opens the copy's page) and
// deletes the copy, then signs out. A step whose control is not there is
// written down and skipped: what this program watches is that nothing
// crashes while pages, dialogs and whole sessions come and go under a
// reader. It exits with 0 after the rounds, 1 when too few steps could be
// taken to mean anything.
//
// Usage: page_churn [--rounds N]

#include "demo_account.h"
#include "demo_sandbox.h"
#include "main.h"
#include "sandbox_server.h"
#include "test_server.h"
#include "ui/common/page_stack.h"
#include "ui/events/event_management.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace {

int steps = 0;     // steps taken
int skipped = 0;   // steps whose control was not there

void note(const char *text) {
    std::printf("page_churn: %s\n", text);
    std::fflush(stdout);
}

// Runs the event loop until `done` holds or `ms` have passed. (Unlike the
// test library's waits, it never sleeps between passes, so the reader's
// questions are answered as fast as the real program answers them.)
bool waitFor(const std::function<bool()> &done, int ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// Lets the reader read for a while with the event loop running.
void pause(int ms) { waitFor([] { return false; }, ms); }

QWidget *activeWindow(QWidget *main) {
    if (QWidget *modal = QApplication::activeModalWidget()) return modal;
    return main;
}

QDialog *shownDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// The shown, enabled button below `root` with the accessible name or text `name`.
QAbstractButton *button(const QWidget *root, const QString &name) {
    if (!root) return nullptr;
    for (auto *candidate : root->findChildren<QAbstractButton *>())
        if ((candidate->accessibleName() == name || candidate->text() == name) && candidate->isVisible() &&
            candidate->isEnabled())
            return candidate;
    return nullptr;
}

// Waits up to `ms` for `found` to give a button, then clicks it.
bool clickWhenShown(const std::function<QAbstractButton *()> &found, int ms, const char *what) {
    QAbstractButton *target = nullptr;
    if (!waitFor([&] { return (target = found()) != nullptr; }, ms)) {
        ++skipped;
        std::printf("page_churn: skipped: %s; shown:", what);
        // What was there instead, to tell why.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                for (auto *candidate : window->findChildren<QAbstractButton *>())
                    if (candidate->isVisible() && !candidate->accessibleName().isEmpty())
                        std::printf(" [%s]", qPrintable(candidate->accessibleName()));
        std::printf("\n");
        std::fflush(stdout);
        return false;
    }
    ++steps;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return true;
}

void key(QWidget *main, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // The key goes where a user's would: into the open dialog, else to the
    // focused control.
    QWidget *target = nullptr;
    if (QDialog *dialog = shownDialog()) {
        target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    } else if (!main->isActiveWindow()) {
        // A window manager gives the window back its activation when a
        // dialog closes; without one, that is done here.
        main->activateWindow();
        QTest::qWaitForWindowActive(main);
    }
    if (!target) target = QApplication::focusWidget();
    if (!target) target = activeWindow(main);
    ++steps;
    QTest::keyClick(target, key, modifiers);
}

PageStack *pagesOf(QWidget *main) { return main->findChild<PageStack *>(); }

int depth(QWidget *main) {
    PageStack *pages = pagesOf(main);
    return pages ? pages->count() : 0;
}

bool signIn(QWidget *main) {
    QLineEdit *email = nullptr;
    if (!waitFor(
            [&] {
                for (auto *field : main->findChildren<QLineEdit *>())
                    if (field->accessibleName() == QStringLiteral("Institution email") && field->isVisible())
                        email = field;
                return email != nullptr;
            },
            10000))
        return false;
    QLineEdit *password = nullptr;
    for (auto *field : main->findChildren<QLineEdit *>())
        if (field->accessibleName() == QStringLiteral("Password")) password = field;
    if (!password) return false;
    typeDemoSignIn(email, password);
    ++steps;
    return waitFor([&] { return button(main, QStringLiteral("Sign out")) != nullptr; }, 15000);
}

void round(QWidget *main) {
    if (!signIn(main)) {
        ++skipped;
        note("skipped: sign in");
        return;
    }
    // Every section, twice over, with the shortcuts (each builds its body anew).
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5,
                              Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9, Qt::Key_0};
    for (int pass = 0; pass < 2; ++pass) {
        for (Qt::Key digit : digits) {
            key(main, digit, Qt::ControlModifier);
            pause(pass == 0 ? 250 : 60);
            if (pass == 1) key(main, Qt::Key_F5);
        }
    }

    // A contest's page: its editor opened and dismissed, then back.
    key(main, Qt::Key_5, Qt::ControlModifier);
    const auto manage = [main] { return button(main, QStringLiteral("Manage & results")); };
    if (clickWhenShown(manage, 10000, "open a contest")) {
        waitFor([main] { return depth(main) > 1; }, 5000);
        if (clickWhenShown([main] { return button(main, QStringLiteral("Edit contest")); }, 10000, "edit contest")) {
            if (waitFor([] { return shownDialog() != nullptr; }, 5000)) {
                pause(300);
                // (An editor keeps its form on Escape; Cancel closes it.)
                clickWhenShown([] { return button(shownDialog(), QStringLiteral("Cancel")); }, 5000,
                               "cancel the editor");
                waitFor([] { return shownDialog() == nullptr; }, 5000);
            }
        }
        for (const char *section : {"Results", "Contest & questions"}) {
            if (QAbstractButton *tab = button(main, QString::fromLatin1(section))) {
                ++steps;
                QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
                pause(150);
            }
        }
        key(main, Qt::Key_Left, Qt::AltModifier);
        waitFor([main] { return depth(main) == 1; }, 5000);
    }

    // A copy of a contest, opened on its own page, then deleted from there:
    // the page closes under the reader.
    if (clickWhenShown(manage, 10000, "open a contest to copy")) {
        waitFor([main] { return depth(main) > 1; }, 5000);
        if (clickWhenShown([main] { return button(main, QStringLiteral("Duplicate contest")); }, 10000,
                           "duplicate contest") &&
            waitFor([] { return shownDialog() != nullptr; }, 5000)) {
            pause(200);
            const int before = depth(main);
            if (clickWhenShown([] { return button(shownDialog(), QStringLiteral("Save contest")); }, 5000,
                               "save the copy")) {
                // The copy's page replaces or covers the original's.
                waitFor([&] { return !shownDialog() && depth(main) >= before; }, 15000);
                pause(300);
                if (clickWhenShown([main] { return button(main, QStringLiteral("Delete contest")); }, 10000,
                                   "delete contest") &&
                    waitFor([] { return shownDialog() != nullptr; }, 5000)) {
                    const int open = depth(main);
                    clickWhenShown([] { return button(shownDialog(), QStringLiteral("Confirm")); }, 5000,
                                   "confirm the deletion");
                    waitFor([&] { return depth(main) < open; }, 15000);
                    pause(200);
                }
            } else if (QDialog *dialog = shownDialog()) {
                dialog->reject();
            }
        }
        while (depth(main) > 1) {
            const int open = depth(main);
            key(main, Qt::Key_Left, Qt::AltModifier);
            if (!waitFor([&] { return depth(main) < open; }, 3000)) break;
        }
    }

    // The session ends: the whole workspace goes.
    clickWhenShown([main] { return button(main, QStringLiteral("Sign out")); }, 5000, "sign out");
    pause(300);
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Molvaro Institutions"));
    QCommandLineParser parser;
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("How many rounds."), QStringLiteral("n"),
                                    QStringLiteral("4"));
    parser.addOption(rounds);
    parser.process(application);
    const int count = std::max(1, parser.value(rounds).toInt());

    SandboxServer sandbox(sandboxOptions());
    if (!sandbox.start(0)) qFatal("sandbox: %s", qPrintable(sandbox.errorString()));
    trustTestCertificate();

    auto window = std::make_unique<QWidget>();
    startApplicationAt(window.get(), sandbox.base().toString());
    window->resize(1366, 864);
    window->show();
    // Active, as a user's window is: the shortcuts work in the active window.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) note("the window did not become active");
    // The reader finds the program once it is on the bus.
    pause(1500);
    for (int i = 0; i < count; ++i) {
        std::printf("page_churn: round %d of %d\n", i + 1, count);
        std::fflush(stdout);
        round(window.get());
    }
    // The window closes under the reader too.
    window.reset();
    pause(500);
    std::printf("page_churn: %d steps, %d skipped\n", steps, skipped);
    return steps >= 20 * count && skipped * 4 <= steps ? 0 : 1;
}
