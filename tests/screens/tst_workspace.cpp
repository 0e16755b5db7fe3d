// The workspace shell and its Overview against the test server: layout by
// width, the request of every section, the current-load rule, the action
// runner and busy states, notices, confirmation, dates and event pages.

#include "main.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/session_dialog.h"
#include "ui/shell/sign_in_screen.h"
#include "screen_support.h"
#include "ui/common/page_stack.h"
#include "ui/common/widgets.h"
#include "ui/workspace/workspace.h"

#include <QAccessible>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace screens;

namespace {

// Opens the workspace's shared operations to the tests.
class OpenWorkspace : public Workspace {
public:
    using Workspace::Workspace;
    using Workspace::_action;
    using Workspace::_confirm;
    using Workspace::_date;
    using Workspace::_openEvent;
    using Workspace::_select;
    using Workspace::_setPage;
};

// Lets a test decide when an action's operation ends.
class Gate : public QObject {
    Q_OBJECT
signals:
    // Emitted by the test itself; an operation waiting on it resumes then, so the busy state lasts
    // exactly as long as the checks need.
    void opened();
};

// Wraps the figures the way the server sends them. An answer without "data" counts as a failed
// load, as the "statistics missing" row shows.
Json dashboard(const Json &stats) { return {{"success", true}, {"data", stats}}; }

// Adds lookups to the signed-in workspace. They search at each call instead of keeping pointers,
// because the body is rebuilt when a load ends or the section changes.
struct Fixture : SignedInWorkspace<OpenWorkspace> {
    using SignedInWorkspace::SignedInWorkspace;

    QToolButton *refresh() const { return workspace->findChild<QToolButton *>(QStringLiteral("refresh")); }
    QToolButton *signOut() const { return workspace->findChild<QToolButton *>(QStringLiteral("signOut")); }
    QWidget *overview() const { return workspace->findChild<QWidget *>(QStringLiteral("overview")); }
    // Covers both a missing overview and a hidden one. Tests wait for it before clearing the
    // recorded requests, so that the first load cannot be counted among their own.
    bool overviewShown() const { return overview() && overview()->isVisible(); }
    // Null unless a load has failed, so waiting for it is waiting for the failure to be shown.
    QPushButton *tryAgain() const { return named<QPushButton>(workspace, QStringLiteral("Try again")); }
};

}  // namespace

// Each test starts from its own Fixture, signed in and on the Overview. The usual course is to
// wait for that first load, clear the requests, act, and compare what the server then received.
class TestWorkspace : public QObject {
    Q_OBJECT

private slots:
    void layoutByWidth_data();
    void layoutByWidth();
    void drawerClosesThenSelects();
    void sectionLoads_data();
    void sectionLoads();
    void accountSectionsLoadOnlyTheirOwn();
    void selectingResetsThePage();
    void newestLoadWins();
    void failedLoadOffersTryAgain_data();
    void failedLoadOffersTryAgain();
    void busyActionDisablesControls();
    void actionOutcome_data();
    void actionOutcome();
    void confirm_data();
    void confirm();
    void dates_data();
    void dates();
    void headerNamesTheInstitution_data();
    void headerNamesTheInstitution();
    void openEventReloadsWhenClosed();

    void overviewEmpty();
    void overviewCounterWidths_data();
    void overviewCounterWidths();
    void overviewLists();
    void overviewLeadsToSections_data();
    void overviewLeadsToSections();
};

// Two limits, tested on both sides: the panel appears from 900 on, and the wide margin of 28 from
// 600 on. At 899 and 599 the narrower form still holds.
void TestWorkspace::layoutByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<int>("margin");
    QTest::newRow("899: drawer") << 899 << false << 28;
    QTest::newRow("900: panel") << 900 << true << 28;
    QTest::newRow("600: wide margins") << 600 << false << 28;
    QTest::newRow("599: narrow margins") << 599 << false << 16;
}

void TestWorkspace::layoutByWidth() {
    QFETCH(int, width);
    QFETCH(bool, panel);
    QFETCH(int, margin);
    Fixture f;
    // The workspace fills the page stack, so resizing the stack sets its width. The layout follows
    // later, hence the waits below.
    f.pages.resize(width, 800);
    auto *panelBox = f.workspace->findChild<QWidget *>(QStringLiteral("navigationPanel"));
    auto *menu = named<QToolButton>(f.workspace, QStringLiteral("Open navigation menu"));
    QTRY_COMPARE(panelBox->isVisible(), panel);
    // The menu button stands in for the panel: one of the two is visible at any width tested, so
    // the navigation stays within reach.
    QCOMPARE(menu->isVisible(), !panel);
    if (panel) QCOMPARE(panelBox->width(), 248);
    auto *title = f.workspace->findChild<QLabel *>(QStringLiteral("sectionTitle"));
    // Measured in the title's own parent, which is why the margin is 28 at 900 too, although the
    // panel then takes 248 to the left of the content.
    QTRY_COMPARE(title->geometry().left(), margin);
    QCOMPARE(title->geometry().top(), margin);
}

void TestWorkspace::drawerClosesThenSelects() {
    Fixture f;
    // Below the limit of 900, so the navigation is in the drawer.
    f.pages.resize(800, 700);
    auto *drawer = f.workspace->findChild<QWidget *>(QStringLiteral("drawer"));
    QVERIFY(!drawer->isVisible());
    click(named<QToolButton>(f.workspace, QStringLiteral("Open navigation menu")));
    QVERIFY(drawer->isVisible());
    // Searched inside the drawer, because an entry of the same name may also exist in the hidden
    // panel.
    click(named<QAbstractButton>(drawer, QStringLiteral("Students")));
    QTRY_VERIFY(!drawer->isVisible());
    // Checked once the drawer is gone, since the choice takes effect after the closing.
    QCOMPARE(f.workspace->section(), 1);
    QTRY_COMPARE(requestsTo(f.server, "/api/institutions/institutions/7/players").size(), 1);

    // Escape closes the drawer without choosing.
    click(named<QToolButton>(f.workspace, QStringLiteral("Open navigation menu")));
    QVERIFY(drawer->isVisible());
    // Escape goes to the widget that has the focus, as a real key would. The drawer itself gets it
    // if there is none.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : drawer, Qt::Key_Escape);
    QTRY_VERIFY(!drawer->isVisible());
    // Still Students from the first half of the test: closing is not choosing.
    QCOMPARE(f.workspace->section(), 1);
}

// The label serves as navigation entry, section title and part of the refresh texts. The target
// includes the query, so the paged sections also pin page 1 and the limit of 20. The last row
// selects the section already shown, which has to load again all the same.
void TestWorkspace::sectionLoads_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("section");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("students") << "Students" << 1
                              << QByteArray("/api/institutions/institutions/7/players?page=1&limit=20");
    QTest::newRow("membership requests") << "Membership requests" << 2
                                         << QByteArray("/api/institutions/requests?page=1&limit=20&status=pending");
    QTest::newRow("classes") << "Classes" << 3 << QByteArray("/api/institutions/classes");
    QTest::newRow("contests") << "Contests" << 4 << QByteArray("/api/institutions/contests");
    QTest::newRow("competitions") << "Competitions" << 5 << QByteArray("/api/institution/competitions");
    QTest::newRow("institution profile") << "Institution profile" << 6 << QByteArray("/api/auth/institution/profile");
    QTest::newRow("overview") << "Overview" << 0 << QByteArray("/api/institutions/dashboard-stats");
}

void TestWorkspace::sectionLoads() {
    QFETCH(QString, label);
    QFETCH(int, section);
    QFETCH(QByteArray, target);
    Fixture f;
    QTRY_VERIFY(f.overviewShown());
    // Safe to clear at this point because the first load has been shown and can add nothing more
    // to the list.
    f.server.clearRequests();
    click(f.navigation(label));
    QCOMPARE(f.workspace->section(), section);
    // One request and not more: a section must not be loaded twice when it is selected.
    QTRY_COMPARE(f.server.requests().size(), 1);
    const HttpRequest &request = f.server.last();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, target);
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer token-1"));
    QVERIFY(request.body.isEmpty());
    QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("sectionTitle"))->text(), label);
    // The tooltip names the keys that refresh too.
    QCOMPARE(f.refresh()->toolTip(), QStringLiteral("Refresh ") + label + QStringLiteral(" (F5)"));
    // Unlike the tooltip, the accessible name leaves out the key.
    QCOMPARE(f.refresh()->accessibleName(), QStringLiteral("Refresh ") + label);
    QVERIFY(f.refresh()->isVisible());
    // Screen readers hear a button that says it is the current section.
    QCOMPARE(f.navigation(label)->accessibleDescription(), QStringLiteral("Current section"));
    QCOMPARE(QAccessible::queryAccessibleInterface(f.navigation(label))->role(), QAccessible::Button);
}

void TestWorkspace::accountSectionsLoadOnlyTheirOwn() {
    Fixture f;
    QTRY_VERIFY(f.overviewShown());
    f.server.clearRequests();
    click(f.navigation(QStringLiteral("Subscription")));
    QCOMPARE(f.workspace->section(), 7);
    // These sections have no load of the workspace's own that a refresh could repeat.
    QVERIFY(!f.refresh()->isVisible());
    QPointer<QWidget> subscription = f.workspace->findChild<QWidget *>(QStringLiteral("sectionBody"));
    QVERIFY(subscription);

    // Selecting the account section already shown keeps its screen.
    click(f.navigation(QStringLiteral("Subscription")));
    // The same object and not just an equal one: a new screen would lose what was typed or loaded
    // in it. The sections loaded by the workspace behave differently and load again when selected
    // again.
    QCOMPARE(f.workspace->findChild<QWidget *>(QStringLiteral("sectionBody")), subscription.data());

    // Another account section gets a new one.
    click(f.navigation(QStringLiteral("Billing")));
    // The guarded pointer turns null when the former screen is deleted, not merely hidden.
    QTRY_VERIFY(!subscription);
    click(f.navigation(QStringLiteral("Support")));
    QCOMPARE(f.workspace->section(), 9);
    // Only the account screens load, through their own requests.
    for (const auto &request : f.settled()) {
        const QByteArray path = request.path();
        // The requests of three screens are mixed here, in no fixed order, so their paths are
        // checked and not their number. A stray path is printed with the failure.
        QVERIFY2(path.startsWith("/api/subscriptions/") || path == "/api/payments/transactions" ||
                     path == "/api/support/tickets",
                 path.constData());
    }
}

void TestWorkspace::selectingResetsThePage() {
    Fixture f;
    QTRY_VERIFY(f.overviewShown());
    f.server.clearRequests();
    click(f.navigation(QStringLiteral("Membership requests")));
    // From here the count runs on through the test without being cleared: 1 for the selection, 2
    // for the page change, 3 for the refresh, 4 for selecting again.
    QTRY_COMPARE(f.server.requests().size(), 1);
    // Changing the page loads at once and keeps the section's filter: status=pending is still in
    // the query.
    f.workspace->_setPage(3);
    QTRY_COMPARE(f.server.requests().size(), 2);
    QCOMPARE(f.server.last().target, QByteArray("/api/institutions/requests?page=3&limit=20&status=pending"));

    // Refresh keeps the page.
    QTRY_VERIFY(f.refresh()->isEnabled());
    // A click on a disabled button does nothing, and the count would stay at 2; hence the wait
    // before it.
    click(f.refresh());
    QTRY_COMPARE(f.server.requests().size(), 3);
    QCOMPARE(f.server.last().target, QByteArray("/api/institutions/requests?page=3&limit=20&status=pending"));

    // Selecting the section again goes back to page 1.
    click(f.navigation(QStringLiteral("Membership requests")));
    QTRY_COMPARE(f.server.requests().size(), 4);
    // The page is checked in the workspace as well as in the request, since the next refresh takes
    // it from there.
    QCOMPARE(f.workspace->page(), 1);
    QCOMPARE(f.server.last().target, QByteArray("/api/institutions/requests?page=1&limit=20&status=pending"));
}

// Two loads of the same section overlap and the older one answers last. Its result has to be
// dropped, or the user would see figures older than the ones already shown.
void TestWorkspace::newestLoadWins() {
    Fixture f;
    QTRY_VERIFY(f.overviewShown());
    // The first refresh answers late and would show 111; the second answers at once.
    auto calls = std::make_shared<int>(0);
    f.server.on("GET", "/api/institutions/dashboard-stats", [calls](const HttpRequest &) {
        // The counter goes up before it is compared: the first call gives 1 and so 111, the second
        // gives 2 and so 222. The delay below reads the counter after that step.
        auto response = jsonResponse(200, dashboard({{"totalStudents", ++*calls == 1 ? 111 : 222}}));
        if (*calls == 1) response.delayMs = 400;
        return response;
    });
    auto *client = f.api.findChild<QNetworkAccessManager *>();
    QVERIFY(client);
    // Watches the client's network manager, since the screen gives no sign when a dropped answer
    // comes in.
    QSignalSpy finished(client, &QNetworkAccessManager::finished);
    click(f.refresh());
    // The second refresh waits until the first has reached the server; otherwise it would not be
    // certain which of them gets the late answer.
    QTRY_COMPARE(*calls, 1);
    click(f.refresh());
    QTRY_COMPARE(finished.size(), 2);
    // Gives the handling of the last answer a chance to run. A load that wrongly overwrote the
    // newer one would do so here, before the comparison.
    QCoreApplication::processEvents();
    QTRY_VERIFY(f.overviewShown());
    auto *value = f.workspace->findChild<QLabel *>(QStringLiteral("counterValue"));
    QCOMPARE(value->text(), QStringLiteral("222"));
}

// Three kinds of failure: at 503 the server's text "x" gives way to a general one, at 403 the
// server's own message is shown, and a 200 without figures fails although the status is good.
void TestWorkspace::failedLoadOffersTryAgain_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("server error") << 503 << QByteArray(R"({"message":"x"})")
                                  << QStringLiteral("The service is temporarily unavailable. Please try again.");
    QTest::newRow("refused") << 403 << QByteArray(R"({"message":"Not allowed here."})")
                             << QStringLiteral("Not allowed here.");
    QTest::newRow("statistics missing") << 200 << QByteArray(R"({"success":true})")
                                        << QStringLiteral("Unable to load this section.");
}

void TestWorkspace::failedLoadOffersTryAgain() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    Fixture f;
    QTRY_VERIFY(f.overviewShown());
    f.server.on("GET", "/api/institutions/dashboard-stats", HttpResponse::json(status, body));
    click(f.refresh());
    QTRY_VERIFY(f.tryAgain());
    QVERIFY(showsText(f.workspace, message));
    // A failed load is shown only in the body.
    QVERIFY(!currentNotice(f.workspace));

    f.server.on("GET", "/api/institutions/dashboard-stats", 200, dashboard({{"totalStudents", 5}}));
    // The button runs the failed load again. The 5 expected below can come only from the new
    // answer, so the error has really been replaced.
    click(f.tryAgain());
    QTRY_VERIFY(f.overviewShown());
    QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("counterValue"))->text(), QStringLiteral("5"));
}

void TestWorkspace::busyActionDisablesControls() {
    Fixture f;
    // A failed load comes first, so that the body holds a Try again button when the action starts
    // and its state can be compared with the rest.
    f.server.on("GET", "/api/institutions/dashboard-stats", 500, {{"message", "x"}});
    click(f.refresh());
    QTRY_VERIFY(f.tryAgain());

    Gate gate;
    int runs = 0;
    auto operation = [&]() -> QCoro::Task<> {
        // Stands before the wait, so a start is counted at once even though the operation has not
        // ended.
        ++runs;
        co_await qCoro(&gate, &Gate::opened);
    };
    f.workspace->_action(operation);
    QVERIFY(f.workspace->busy());
    for (const auto &section : workspaceSections())
        QVERIFY2(!f.navigation(section.label)->isEnabled(), qPrintable(section.label));
    QVERIFY(!f.signOut()->isEnabled());
    QVERIFY(!f.refresh()->isEnabled());
    // Being busy locks the navigation, the sign-out and the refresh, but not this button in the
    // body.
    QVERIFY(f.tryAgain()->isEnabled());
    QVERIFY(named<QWidget>(f.workspace, QStringLiteral("Working…"))->isVisible());

    // While busy, a second action and a section change are ignored.
    f.workspace->_action(operation);
    f.workspace->_select(3);
    // The second call did not start its operation. The section is still 0 as well, although
    // section 3 was asked for in between.
    QCOMPARE(runs, 1);
    QCOMPARE(f.workspace->section(), 0);

    // Resumes the waiting operation; its end releases the controls.
    emit gate.opened();
    QTRY_VERIFY(!f.workspace->busy());
    QVERIFY(f.signOut()->isEnabled());
    QVERIFY(f.navigation(QStringLiteral("Classes"))->isEnabled());
    QVERIFY(!named<QWidget>(f.workspace, QStringLiteral("Working…"))->isVisible());
}

void TestWorkspace::actionOutcome_data() {
    QTest::addColumn<int>("kind");  // 0 success, 1 ApiException, 2 other failure
    QTest::addColumn<QString>("notice");
    // An empty notice stands for none at all, not for one without text.
    QTest::newRow("success") << 0 << QString();
    QTest::newRow("server refusal") << 1 << QStringLiteral("The class is full.");
    QTest::newRow("other failure") << 2 << QStringLiteral("Unable to complete this action. Please try again.");
}

void TestWorkspace::actionOutcome() {
    QFETCH(int, kind);
    QFETCH(QString, notice);
    Fixture f;
    QTRY_VERIFY(f.overviewShown());
    f.server.clearRequests();
    // The value of kind is read after the wait, so the runner has to keep this temporary lambda
    // until the operation ends.
    f.workspace->_action([kind]() -> QCoro::Task<> {
        QTimer timer;
        // The short wait makes the failure come after the operation was suspended. It then travels
        // through the awaited task and not straight out of the call to _action.
        timer.start(1);
        co_await timer;
        // The text of an ApiException is meant for the user and is shown as it is. The "broken"
        // below is not: such failures get the general sentence.
        if (kind == 1) throw ApiException(QStringLiteral("The class is full."), 409);
        if (kind == 2) throw std::runtime_error("broken");
    });
    QTRY_VERIFY(!f.workspace->busy());
    QLabel *shown = currentNotice(f.workspace);
    if (notice.isEmpty()) {
        QVERIFY(!shown);
    } else {
        QVERIFY(shown);
        QCOMPARE(shown->text(), notice);
        const auto notices = f.workspace->findChildren<QLabel *>(QStringLiteral("notice"));
        // One failure, one notice: it must not be reported a second time.
        QCOMPARE(notices.size(), 1);
    }
    // The runner itself never reloads.
    QVERIFY(f.settled().isEmpty());
}

void TestWorkspace::confirm_data() {
    QTest::addColumn<QString>("answer");  // a button's name, or "Escape"
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirm") << "Confirm" << true;
    QTest::newRow("cancel") << "Cancel" << false;
    QTest::newRow("escape") << "Escape" << false;
}

void TestWorkspace::confirm() {
    QFETCH(QString, answer);
    QFETCH(bool, confirmed);
    Fixture f;
    // Empty while the question is open, so an answer of false can be told from no answer yet.
    std::optional<bool> result;
    // The captures live in this lambda object and not in the coroutine's frame. It therefore has a
    // name and stays alive until the answer has been stored.
    auto ask = [&]() -> QCoro::Task<> {
        result = co_await f.workspace->_confirm(QStringLiteral("Approve membership?"),
                                                QStringLiteral("The student joins the institution."));
    };
    // Returns as soon as the question is waiting for its answer; the test then plays the user.
    ask();
    QDialog *dialog = nullptr;
    // The inner assignment keeps the dialog for the lines below. The extra parentheses mark it as
    // intended, and the search is repeated until the dialog exists.
    QTRY_VERIFY((dialog = f.pages.window()->findChild<QDialog *>(QStringLiteral("confirmDialog"))));
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(showsText(dialog, QStringLiteral("Approve membership?")));
    QVERIFY(showsText(dialog, QStringLiteral("The student joins the institution.")));
    if (answer == QLatin1String("Escape"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        click(named<QPushButton>(dialog, answer));
    QTRY_VERIFY(result.has_value());
    // Cancel and Escape both give false, so a caller needs just one check before it goes on.
    QCOMPARE(*result, confirmed);
}

// The value is written as JSON so that the rows can also hold null and a number. What cannot be
// read as a date is shown as a dash.
void TestWorkspace::dates_data() {
    QTest::addColumn<QByteArray>("value");  // JSON
    QTest::addColumn<QString>("shown");
    // The tests run two hours ahead of UTC.
    QTest::newRow("UTC late evening is the next local day") << QByteArray(R"("2024-03-07T23:30:00Z")") << "08/03/2024";
    // 23:30 at +05:00 is 18:30 UTC and so 20:30 local time, still the 7th. The row above is 01:30
    // on the 8th.
    QTest::newRow("offset converted") << QByteArray(R"("2024-03-07T23:30:00+05:00")") << "07/03/2024";
    QTest::newRow("no zone taken as local") << QByteArray(R"("2024-03-07T23:30:00")") << "07/03/2024";
    QTest::newRow("date only") << QByteArray(R"("2024-12-01")") << "01/12/2024";
    // 22:15 UTC is 00:15 local time on the next day, which here also moves the date into February.
    QTest::newRow("fractions and a space") << QByteArray(R"("2024-01-31 22:15:00.123456Z")") << "01/02/2024";
    QTest::newRow("not a date") << QByteArray(R"("last week")") << "—";
    QTest::newRow("empty") << QByteArray(R"("")") << "—";
    QTest::newRow("null") << QByteArray("null") << "—";
    // Digits that look like a date are not taken for one unless they come as a string.
    QTest::newRow("number") << QByteArray("20240307") << "—";
}

void TestWorkspace::dates() {
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    // Called without a workspace: the result depends on the value and the local time zone alone.
    QCOMPARE(OpenWorkspace::_date(Json::parse(value.toStdString())), shown);
}

void TestWorkspace::headerNamesTheInstitution_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("named") << "Mwangaza Secondary" << "Mwangaza Secondary";
    QTest::newRow("no name") << QString() << "Institution workspace";
}

void TestWorkspace::headerNamesTheInstitution() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    // The first argument holds the statistics, the second the profile that names the institution.
    Fixture f(Json::object(), institutionProfile(name));
    auto *label = f.workspace->findChild<ElidedLabel *>(QStringLiteral("institutionName"));
    // The full text is compared, because an eliding label may draw a shortened one when space is
    // tight.
    QCOMPARE(label->fullText(), shown);
    QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("sectionTitle"))->text(), QStringLiteral("Overview"));
}

void TestWorkspace::openEventReloadsWhenClosed() {
    Fixture f;
    click(f.navigation(QStringLiteral("Competitions")));
    QTRY_COMPARE(requestsTo(f.server, "/api/institution/competitions").size(), 1);
    bool closed = false;
    // (The record is built outside the coroutine: g++ 12 rejects string
    // literals inside a braced initialiser there.)
    const Json record = {{"id", 42}, {"name", "Regional finals"}};
    auto openEvent = [&]() -> QCoro::Task<> {
        co_await f.workspace->_openEvent(record);
        closed = true;
    };
    // Runs until the coroutine waits for the page to close. The page is already on the stack by
    // then, so the next line reads it without waiting.
    openEvent();
    QWidget *page = f.pages.currentWidget();
    QCOMPARE(page->objectName(), QStringLiteral("eventPage"));
    QVERIFY(showsText(page, QStringLiteral("Competition management")));
    click(named<QToolButton>(page, QStringLiteral("Back")));
    QTRY_VERIFY(closed);
    // The same workspace comes back, not a new one; its section and page are kept with it.
    QCOMPARE(f.pages.currentWidget(), f.workspace);
    // One load from the selection and one from the closing, because the event may have been
    // changed on its page.
    QTRY_COMPARE(requestsTo(f.server, "/api/institution/competitions").size(), 2);
}

// The fixture's statistics hold no figures here. Missing numbers are shown as 0 and missing lists
// as their empty texts, and the load does not count as failed.
void TestWorkspace::overviewEmpty() {
    Fixture f;
    QTRY_VERIFY(f.overviewShown());
    QVERIFY(showsText(f.workspace, QStringLiteral("A clear view of your learning community.")));
    const auto values = f.workspace->findChildren<QLabel *>(QStringLiteral("counterValue"));
    QCOMPARE(values.size(), 4);
    for (auto *value : values) QCOMPARE(value->text(), QStringLiteral("0"));
    // Searched in the overview and not in the whole workspace, where "Students" is also a
    // navigation entry.
    for (const char *label : {"Students", "Active classes", "Pending requests", "Live contests"})
        QVERIFY2(named<QAbstractButton>(f.overview(), QString::fromLatin1(label)), label);
    QVERIFY(showsText(f.workspace, QStringLiteral("Recent membership requests")));
    QVERIFY(showsText(f.workspace, QStringLiteral("You are all caught up.")));
    QVERIFY(showsText(f.workspace, QStringLiteral("New student membership requests will appear here.")));
    QVERIFY(showsText(f.workspace, QStringLiteral("Recent contests")));
    QVERIFY(showsText(f.workspace, QStringLiteral("No contests yet.")));
}

// The limit lies at 550. There two cards share a row with a gap of 16: (550 - 16) / 2 = 267. At
// 549 a card takes the full width.
void TestWorkspace::overviewCounterWidths_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("cardWidth");
    QTest::addColumn<bool>("twoPerRow");
    QTest::newRow("549: one per row") << 549 << 549 << false;
    QTest::newRow("550: two per row") << 550 << 267 << true;
}

void TestWorkspace::overviewCounterWidths() {
    QFETCH(int, width);
    QFETCH(int, cardWidth);
    QFETCH(bool, twoPerRow);
    Fixture f;
    f.pages.resize(1100, 864);
    QTRY_VERIFY(f.overviewShown());
    auto *counters = f.overview()->findChild<QWidget *>(QStringLiteral("counters"));
    // Give the overview exactly `width`: the rest of the window stays as it is.
    for (int attempt = 0; attempt < 3 && counters->width() != width; ++attempt) {
        // One step may not be enough. If the counters were 796 wide in the window of 1100, the
        // target of 550 would give 1100 + 550 - 796 = 854. That is below 900, where the panel
        // disappears and its 248 go to the content, so the next pass has to correct the width
        // again.
        f.pages.resize(f.pages.width() + width - counters->width(), 864);
        QTRY_VERIFY(counters->width() != 0);
        QCoreApplication::processEvents();
    }
    // Fails here if the width was not reached, and not later with a misleading card size.
    QCOMPARE(counters->width(), width);
    const auto cards = counters->findChildren<QAbstractButton *>(QStringLiteral("counter"));
    QCOMPARE(cards.size(), 4);
    QTRY_COMPARE(cards[0]->width(), cardWidth);
    for (auto *card : cards) QCOMPARE(card->width(), cardWidth);
    // Compares two truths: the first two cards share a top edge exactly when the row expects two
    // per row.
    QCOMPARE(cards[0]->y() == cards[1]->y(), twoPerRow);
    QCOMPARE(cards[2]->y() == cards[3]->y(), twoPerRow);
    // At least 16 below the first card. With one card per row the third is two rows down, hence no
    // exact value.
    QVERIFY(cards[2]->y() >= cards[0]->y() + cards[0]->height() + 16);
}

void TestWorkspace::overviewLists() {
    // The data is uneven on purpose: a count given as the string "3", no figure for live contests,
    // and a second request with neither a name nor a readable date.
    Fixture f(Json{{"totalStudents", 120},
               {"activeClasses", 4},
               {"pendingRequests", "3"},
               {"recentActivity",
                {{"joinRequests",
                  {{{"username", "amina.wanjiku"}, {"created_at", "2024-03-07T23:30:00Z"}},
                   {{"created_at", "not a date"}}}},
                 {"contests", {{{"name", "Acids and bases"}, {"created_at", "2024-05-02T08:00:00Z"}}}}}}});
    QTRY_VERIFY(f.overviewShown());
    QStringList values;
    for (auto *value : f.workspace->findChildren<QLabel *>(QStringLiteral("counterValue"))) values << value->text();
    // In the order of the cards: students, classes, requests, contests. The string is read as a
    // number and the missing figure becomes 0.
    QCOMPARE(values, QStringList({"120", "4", "3", "0"}));
    auto *requests = f.overview()->findChild<QWidget *>(QStringLiteral("recentRequests"));
    QVERIFY(showsText(requests, QStringLiteral("amina.wanjiku")));
    // 23:30 UTC falls on the next local day. The request without a name appears as "Student", and
    // its unreadable date as a dash.
    QVERIFY(showsText(requests, QStringLiteral("08/03/2024")));
    QVERIFY(showsText(requests, QStringLiteral("Student")));
    QVERIFY(showsText(requests, QStringLiteral("—")));
    // One Review button for each of the two requests. The contests further down have no button at
    // all.
    QCOMPARE(requests->findChildren<QPushButton *>().size(), 2);
    QVERIFY(!showsText(requests, QStringLiteral("You are all caught up.")));
    auto *contests = f.overview()->findChild<QWidget *>(QStringLiteral("recentContests"));
    QVERIFY(showsText(contests, QStringLiteral("Acids and bases")));
    QVERIFY(showsText(contests, QStringLiteral("02/05/2024")));
    QCOMPARE(contests->findChildren<QAbstractButton *>().size(), 0);
}

// The four counters and the button of a request row. Pending requests and Review lead to the same
// section by different controls.
void TestWorkspace::overviewLeadsToSections_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("section");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("Students") << "Students" << 1 << QByteArray("/api/institutions/institutions/7/players?page=1&limit=20");
    QTest::newRow("Active classes") << "Active classes" << 3 << QByteArray("/api/institutions/classes");
    QTest::newRow("Pending requests") << "Pending requests" << 2
                                      << QByteArray("/api/institutions/requests?page=1&limit=20&status=pending");
    QTest::newRow("Live contests") << "Live contests" << 4 << QByteArray("/api/institutions/contests");
    QTest::newRow("Review") << "Review" << 2 << QByteArray("/api/institutions/requests?page=1&limit=20&status=pending");
}

void TestWorkspace::overviewLeadsToSections() {
    QFETCH(QString, control);
    QFETCH(int, section);
    QFETCH(QByteArray, target);
    // A single join request is enough to bring up one Review button, so the lookup by name has one
    // match.
    Fixture f(Json{{"recentActivity", {{"joinRequests", {{{"username", "amina"}}}}}}});
    QTRY_VERIFY(f.overviewShown());
    f.server.clearRequests();
    click(named<QAbstractButton>(f.overview(), control));
    QCOMPARE(f.workspace->section(), section);
    // Leaving the Overview this way starts the section at page 1, just as the navigation does.
    QCOMPARE(f.workspace->page(), 1);
    // Waits for the one load that the change of section causes, then compares its full target.
    QTRY_COMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.last().target, target);
}

MOLVARO_SCREEN_TEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
