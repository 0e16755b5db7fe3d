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
#include "ui/common/listing_table.h"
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

// The program on the in-process test server, signed in, with `requests`
// as its membership requests (each answered with its own change), in a
// window of 1366 × 864.
struct ScriptedProgram {
    TestServer server;
    InstitutionApp *app = nullptr;
    InstitutionApi *api = nullptr;

    explicit ScriptedProgram(const QList<int> &requests) {
        serveSession(server);
        server.on("GET", "/api/institutions/dashboard-stats", 200, ok(Json::object()));
        Json rows = Json::array();
        for (int id : requests) {
            rows.push_back({{"id", id}, {"player", {{"username", "student" + std::to_string(id)}}}});
            server.on("PUT", u"/api/institutions/join-request/%1/accept"_s.arg(id).toUtf8(), 200,
                      {{"success", true}, {"message", "Approved."}});
        }
        server.on("GET", "/api/institutions/requests", 200, ok(rows));
        api = new InstitutionApi(apiBase(server.base().toString()));
        signIn(*api);
        server.clearRequests();
        app = new InstitutionApp(api);  // owns the client
        app->connection()->setRetryBase(100);
        app->resize(1366, 864);
        app->show();
    }
    ~ScriptedProgram() { delete app; }
    ScriptedProgram(const ScriptedProgram &) = delete;
    ScriptedProgram &operator=(const ScriptedProgram &) = delete;

    QAbstractButton *control(const QString &name) const {
        for (auto *widget : app->pages()->currentWidget()->findChildren<QAbstractButton *>())
            if (widget->accessibleName() == name && widget->isVisible()) return widget;
        return nullptr;
    }
    // The changes that reached the server, by path.
    QStringList changes() const {
        QStringList paths;
        for (const HttpRequest &request : server.arrivals())
            if (request.method != "GET") paths << QString::fromUtf8(request.path());
        return paths;
    }
};

// The shown dialog's button named `name`, once the dialog is shown.
QAbstractButton *dialogButton(const QString &name) {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            return named<QAbstractButton>(dialog, name);
    return nullptr;
}

// The shown label named `objectName` below `root`, if any.
QLabel *shownLabel(const QWidget *root, const QString &objectName) {
    for (auto *label : root->findChildren<QLabel *>(objectName))
        if (label->isVisible()) return label;
    return nullptr;
}

// Every row of the shown listing chosen, and the batch confirmed.
void approveAll(const QWidget *page, int count) {
    auto *all = named<QAbstractButton>(page, u"Select all on this page"_s);
    QVERIFY(all);
    click(all);
    QAbstractButton *approve = nullptr;
    for (auto *button : page->findChildren<QAbstractButton *>())
        if (button->accessibleName() == u"Approve selected (%1)"_s.arg(count) && button->isVisible()) approve = button;
    QVERIFY(approve);
    click(approve);
    QAbstractButton *confirm = nullptr;
    QTRY_VERIFY((confirm = dialogButton(u"Approve"_s)));
    click(confirm);
}

}  // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void barShowsWhileOfflineAndScreenReloads();
    void retriesBackOffToSixtyTimesTheFirstWait();
    void changeMadeOfflineIsNeverSentLater();
    void draftSurvivesTheReload();
    void batchOutlastsTheServerGoingAway();
    void pausedBatchGoesOnOrStops_data();
    void pausedBatchGoesOnOrStops();
    void changeWhileOfflineIsRefusedUnsent();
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

// The sandbox goes away right after the fourth of 20 approvals and comes
// back: the batch waits, keeps its line through the reload that follows
// the connection's return, and decides every chosen row exactly once.
void TestConnection::batchOutlastsTheServerGoingAway() {
    Program program(100);
    QTRY_VERIFY_WITH_TIMEOUT(program.shown(u"overview"_s), 10000);
    click(program.control(u"Membership requests"_s));
    QTRY_VERIFY_WITH_TIMEOUT(program.control(u"Select all on this page"_s), 10000);
    QWidget *page = program.app->pages()->currentWidget();
    const auto approvals = [&program] { return program.changes().filter(u"/accept "_s); };
    // Gone between two changes: when the fourth change's answer has come.
    bool stopped = false;
    connect(program.app->findChild<InstitutionApi *>(), &InstitutionApi::serverReached, this, [&] {
        if (!stopped && approvals().size() == 4) {
            stopped = true;
            program.sandbox.stop();
        }
    });
    approveAll(page, 20);
    if (QTest::currentTestFailed()) return;

    QLabel *line = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((line = shownLabel(page, u"batchLine"_s)), 10000);
    const QString paused =
        u"Paused: no connection. 4 of 20 approved; the rest are sent when the connection is back."_s;
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), paused, 10000);
    QCOMPARE(line->accessibleName(), paused);
    QVERIFY(program.barShown());
    QVERIFY(program.control(u"Stop"_s) && program.control(u"Stop"_s)->isEnabled());

    QVERIFY(program.sandbox.resume());
    QTRY_VERIFY_WITH_TIMEOUT(!program.barShown(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(currentNotice(page) && currentNotice(page)->text() == u"Approved 20 of 20."_s, 15000);
    QTRY_VERIFY(shownLabel(page, u"batchOutcome"_s));
    QCOMPARE(shownLabel(page, u"batchOutcome"_s)->text(), u"Approved 20 of 20."_s);
    QTest::qWait(300);
    // Twenty rows, each decided once, all answered.
    const QStringList sent = approvals();
    QCOMPARE(sent.size(), 20);
    QCOMPARE(QSet<QString>(sent.cbegin(), sent.cend()).size(), 20);
    QCOMPARE(sent.filter(u" 200"_s), sent);
}

void TestConnection::pausedBatchGoesOnOrStops_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("goes on") << false;
    QTest::newRow("stopped while paused") << true;
}

// The test server goes away after two of six approvals: the batch pauses
// and says so; it goes on once the server is back, or Stop ends it there,
// and the rows it left stay chosen, named above the listing.
void TestConnection::pausedBatchGoesOnOrStops() {
    QFETCH(bool, stop);
    ScriptedProgram program({11, 12, 13, 14, 15, 16});
    QTRY_VERIFY_WITH_TIMEOUT(program.control(u"Membership requests"_s), 10000);
    click(program.control(u"Membership requests"_s));
    QTRY_VERIFY_WITH_TIMEOUT(program.control(u"Select all on this page"_s), 10000);
    QWidget *page = program.app->pages()->currentWidget();
    bool stopped = false;
    connect(program.api, &InstitutionApi::serverReached, this, [&] {
        if (!stopped && program.changes().size() == 2) {
            stopped = true;
            program.server.stop();
        }
    });
    approveAll(page, 6);
    if (QTest::currentTestFailed()) return;
    QLabel *line = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((line = shownLabel(page, u"batchLine"_s)), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        line->text(), u"Paused: no connection. 2 of 6 approved; the rest are sent when the connection is back."_s, 10000);
    // Paused for a few retries.
    QSignalSpy due(program.app->connection(), &ConnectionMonitor::retryDue);
    QTRY_VERIFY_WITH_TIMEOUT(due.size() >= 3, 10000);
    QVERIFY(line->isVisible());
    // The paused line wraps: the page still fits a narrow (800 px) window.
    QVERIFY2(page->minimumSizeHint().width() <= 800, qPrintable(QString::number(page->minimumSizeHint().width())));
    QAbstractButton *stopButton = program.control(u"Stop"_s);
    QVERIFY(stopButton && stopButton->isEnabled());
    if (stop) {
        click(stopButton);
        QTRY_COMPARE_WITH_TIMEOUT(currentNotice(page) ? currentNotice(page)->text() : QString(),
                                  u"Approved 2 of 6. Not decided: student13, student14, student15, student16."_s, 10000);
    }
    QVERIFY(program.server.resume());
    QTRY_VERIFY_WITH_TIMEOUT(!program.app->findChild<OfflineBar *>()->isVisible(), 10000);
    QStringList expected;
    for (int id : {11, 12, 13, 14, 15, 16}) expected << u"/api/institutions/join-request/%1/accept"_s.arg(id);
    if (stop) {
        // The listing is back with the batch's outcome and its rows chosen.
        QTRY_VERIFY_WITH_TIMEOUT(shownLabel(page, u"batchOutcome"_s), 10000);
        QCOMPARE(shownLabel(page, u"batchOutcome"_s)->text(),
                 u"Approved 2 of 6. Not decided: student13, student14, student15, student16."_s);
        ListingTable *table = nullptr;
        QTRY_VERIFY((table = page->findChild<ListingTable *>()) && table->isVisible());
        QCOMPARE(qobject_cast<ListingModel *>(table->model())->checkedRows(), (QList<int>{2, 3, 4, 5}));
        QVERIFY(program.control(u"Approve selected (4)"_s));
        expected = expected.mid(0, 2);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(currentNotice(page) ? currentNotice(page)->text() : QString(),
                                  u"Approved 6 of 6."_s, 10000);
    }
    // Every request has arrived before the changes are counted.
    settledRequests(program.server, *program.api);
    QCOMPARE(program.changes(), expected);
}

// While offline a single decision is refused at once, with nothing sent;
// signing out still goes out.
void TestConnection::changeWhileOfflineIsRefusedUnsent() {
    ScriptedProgram program({11});
    QTRY_VERIFY_WITH_TIMEOUT(program.control(u"Membership requests"_s), 10000);
    click(program.control(u"Membership requests"_s));
    QTRY_VERIFY_WITH_TIMEOUT(program.control(u"Approve"_s), 10000);
    QWidget *page = program.app->pages()->currentWidget();
    // The server is up, but a read finds no connection (and no retry comes
    // to end the offline state during the test).
    program.app->connection()->setRetryBase(60000);
    HttpResponse dropped;
    dropped.drop = true;
    program.server.on("GET", "/api/unreachable", dropped);
    await([](InstitutionApi *api) -> QCoro::Task<> {
        try {
            co_await api->request(u"GET"_s, u"unreachable"_s);
        } catch (const ApiException &) {
        }
    }(program.api));
    QTRY_VERIFY(program.app->connection()->offline());

    click(program.control(u"Approve"_s));
    QAbstractButton *confirm = nullptr;
    QTRY_VERIFY((confirm = dialogButton(u"Confirm"_s)));
    click(confirm);
    QTRY_COMPARE(currentNotice(page) ? currentNotice(page)->text() : QString(), offlineText());
    settledRequests(program.server, *program.api);
    QCOMPARE(program.changes(), QStringList());

    // Signing out is the way out, offline or not.
    click(program.control(u"Sign out"_s));
    QTRY_COMPARE(program.changes(), QStringList{u"/api/auth/logout"_s});
}

MOLVARO_SCREEN_TEST_MAIN(TestConnection)
#include "tst_connection.moc"
