// The program when its server goes away and comes back: the whole program on
// the sandbox platform, which stops listening under it and later listens
// again on the same port with the same state. The bar under the application
// bar, the retries and their back-off, the screen that reloads itself, and
// changes that are never sent on the program's behalf.

#include "data/connection_monitor.h"
#include "main.h"
#include "request_log.h"
#include "sandbox_server.h"
#include "screen_support.h"
#include "ui/account/ticket_conversation.h"
#include "ui/common/offline_bar.h"
#include "ui/common/widgets.h"

#include <QAccessible>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

const QString kOffline =
    u"No connection. Nothing is sent while offline; this screen reloads when the connection is back."_s;

// The program, signed in on the sandbox platform with its demo data, in a
// window of 1366 × 864. The sandbox logs every answer it sends.
struct Program {
    QTemporaryDir dir;
    SandboxServer sandbox{[this] {
        SandboxOptions options;
        options.seedFile = QStringLiteral(MOLVARO_SANDBOX_SEED);
        options.certificateFile = QStringLiteral(MOLVARO_TEST_CERT);
        options.keyFile = QStringLiteral(MOLVARO_TEST_KEY);
        options.logFile = dir.filePath(u"answers.log"_s);
        return options;
    }()};
    InstitutionApp *app = nullptr;

    explicit Program(int retryBaseMs) {
        if (!sandbox.start(0)) qFatal("sandbox: %s", qPrintable(sandbox.errorString()));
        auto *api = new InstitutionApi(apiBase(sandbox.base().toString()));
        await(api->signIn(u"admin@mwangaza.example"_s, u"mwangaza-demo"_s));
        app = new InstitutionApp(api);  // owns the client
        app->connection()->setRetryBase(retryBaseMs);
        app->resize(1366, 864);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app));
    }
    ~Program() { delete app; }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    OfflineBar *bar() const { return app->findChild<OfflineBar *>(); }
    bool barShown() const { return bar() && bar()->isVisible(); }
    // The shown control named `name` below the page on screen.
    template <typename T = QAbstractButton>
    T *control(const QString &name) const {
        for (T *widget : app->pages()->currentWidget()->findChildren<T *>())
            if (widget->accessibleName() == name && widget->isVisible()) return widget;
        return nullptr;
    }
    // The body of the shown section or page with this object name, once built.
    QWidget *shown(const QString &objectName) const {
        for (auto *widget : app->pages()->currentWidget()->findChildren<QWidget *>(objectName))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // The answers the sandbox sent, one "METHOD target status" each.
    QStringList answers() const { return requestLogLines(dir.filePath(u"answers.log"_s)); }
    // The answers to anything but a read.
    QStringList changes() const {
        QStringList found;
        for (const QString &line : answers())
            if (!line.startsWith(u"GET "_s)) found << line;
        return found;
    }
};

}  // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void barShowsWhileOfflineAndScreenReloads();
    void retriesBackOffToSixtyTimesTheFirstWait();
    void changeMadeOfflineIsNeverSentLater();
    void draftSurvivesTheReload();
};

void TestConnection::initTestCase() {
    trustTestCertificate();
}

void TestConnection::barShowsWhileOfflineAndScreenReloads() {
    Program program(100);
    QTRY_VERIFY_WITH_TIMEOUT(program.shown(u"overview"_s), 10000);
    QVERIFY(!program.barShown());
    auto *refresh = program.control(u"Refresh Overview"_s);
    QVERIFY(refresh);
    refresh->setFocus(Qt::TabFocusReason);
    QSignalSpy scheduled(program.app->connection(), &ConnectionMonitor::retryScheduled);
    QSignalSpy due(program.app->connection(), &ConnectionMonitor::retryDue);
    QList<qint64> dueAt;
    QElapsedTimer clock;
    clock.start();
    connect(program.app->connection(), &ConnectionMonitor::retryDue, this, [&] { dueAt << clock.elapsed(); });
    const qsizetype answered = program.answers().size();

    program.sandbox.stop();
    click(refresh);
    QTRY_VERIFY(program.barShown());
    // The exact text, under the page's application bar, readable and said
    // once; the focus stays where it was.
    OfflineBar *bar = program.bar();
    QCOMPARE(bar->findChild<QLabel *>(u"offlineText"_s)->text(), kOffline);
    QCOMPARE(bar->accessibleName(), kOffline);
    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(bar->findChild<QLabel *>(u"offlineText"_s));
    QVERIFY(said && !said->state().invisible && !said->state().focusable);
    QCOMPARE(said->text(QAccessible::Name), kOffline);
    auto *appBar = program.app->pages()->currentWidget()->findChild<QWidget *>(u"appBar"_s);
    QCOMPARE(bar->parentWidget(), appBar->parentWidget());
    QCOMPARE(bar->y(), appBar->geometry().bottom() + 1);
    QCOMPARE(program.app->focusWidget(), static_cast<QWidget *>(refresh));
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);

    // Retries after 1, 2, 4, 8 … times the first wait.
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 5, 10000);
    QList<int> delays;
    for (const auto &arguments : std::as_const(scheduled)) delays << arguments.at(0).toInt();
    QCOMPARE(delays.mid(0, 5), (QList<int>{100, 200, 400, 800, 1600}));
    QVERIFY(dueAt.size() >= 4);
    // (Timers may fire up to 5 % early.)
    for (int i = 1; i < 4; ++i)
        QVERIFY2(dueAt[i] - dueAt[i - 1] >= delays[i] * 9 / 10,
                 qPrintable(u"retry %1 came after %2 ms"_s.arg(i).arg(dueAt[i] - dueAt[i - 1])));
    QVERIFY(program.barShown());

    // Back on the same port: the next retry reloads the screen, the bar goes.
    QVERIFY(program.sandbox.resume());
    QTRY_VERIFY_WITH_TIMEOUT(!program.barShown(), 10000);
    QTRY_VERIFY(program.shown(u"overview"_s));
    QVERIFY(!program.shown(u"loadError"_s));
    QVERIFY(program.answers().mid(answered).contains(u"GET /api/institutions/dashboard-stats 200"_s));
    // Online again: no more retries.
    const qsizetype retries = due.size();
    QTest::qWait(500);
    QCOMPARE(due.size(), retries);
}

void TestConnection::retriesBackOffToSixtyTimesTheFirstWait() {
    Program program(1);
    QTRY_VERIFY_WITH_TIMEOUT(program.shown(u"overview"_s), 10000);
    QSignalSpy scheduled(program.app->connection(), &ConnectionMonitor::retryScheduled);
    program.sandbox.stop();
    click(program.control(u"Refresh Overview"_s));
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 9, 10000);
    QList<int> delays;
    for (const auto &arguments : std::as_const(scheduled)) delays << arguments.at(0).toInt();
    QCOMPARE(delays.mid(0, 9), (QList<int>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

void TestConnection::changeMadeOfflineIsNeverSentLater() {
    Program program(100);
    QTRY_VERIFY_WITH_TIMEOUT(program.shown(u"overview"_s), 10000);
    click(program.control(u"Membership requests"_s));
    QTRY_VERIFY_WITH_TIMEOUT(program.control(u"Approve"_s), 10000);
    const QStringList changes = program.changes();  // the sign-in
    QVERIFY(changes.filter(u"join-request"_s).isEmpty());

    program.sandbox.stop();
    click(program.control(u"Approve"_s));
    QDialog *confirm = nullptr;
    const auto shownDialog = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) return dialog;
        return static_cast<QDialog *>(nullptr);
    };
    QTRY_VERIFY((confirm = shownDialog()));
    click(named<QAbstractButton>(confirm, u"Confirm"_s));
    // The usual failure of a change, and the bar.
    QTRY_VERIFY(currentNotice(program.app->pages()->currentWidget()) &&
                currentNotice(program.app->pages()->currentWidget())->text().startsWith(u"Cannot connect"_s));
    QTRY_VERIFY(program.barShown());

    QVERIFY(program.sandbox.resume());
    QTRY_VERIFY_WITH_TIMEOUT(!program.barShown(), 10000);
    // Whatever the program would send by itself has gone out by the time a
    // new load of the section has been answered.
    const qsizetype answered = program.answers().size();
    click(program.control(u"Refresh Membership requests"_s));
    QTRY_VERIFY(program.answers().mid(answered).filter(u"GET /api/institutions/requests"_s).size() == 1);
    QTest::qWait(300);
    QCOMPARE(program.changes(), changes);
}

void TestConnection::draftSurvivesTheReload() {
    Program program(100);
    QTRY_VERIFY_WITH_TIMEOUT(program.shown(u"overview"_s), 10000);
    auto *conversation = new TicketConversation(program.app->findChild<InstitutionApi *>(), 1);
    auto opened = program.app->pages()->push(conversation);
    QTRY_VERIFY_WITH_TIMEOUT(program.control<QPlainTextEdit>(u"Your reply"_s), 10000);
    auto *reply = program.control<QPlainTextEdit>(u"Your reply"_s);
    reply->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(reply, u"We sent the slip"_s);
    const auto draft = [reply] { return reply->toPlainText(); };
    QCOMPARE(draft(), u"We sent the slip"_s);

    program.sandbox.stop();
    click(program.control(u"Refresh conversation"_s));
    QTRY_VERIFY(program.barShown());
    // The bar is under this page's own application bar.
    QVERIFY(conversation->isAncestorOf(program.bar()));
    const qsizetype answered = program.answers().size();
    QVERIFY(program.sandbox.resume());
    QTRY_VERIFY_WITH_TIMEOUT(!program.barShown(), 10000);
    QTRY_VERIFY(program.answers().mid(answered).filter(u"GET /api/support/tickets/1"_s).size() >= 1);
    QTRY_VERIFY(reply->isVisible());
    QCOMPARE(draft(), u"We sent the slip"_s);
    QCOMPARE(program.changes().filter(u"tickets"_s), QStringList());
}

MOLVARO_SCREEN_TEST_MAIN(TestConnection)
#include "tst_connection.moc"
