// The application's frame: the address check at start, the root shell
// following the session, the session guard of dialogs, the sign-in screen
// and the link to the portal's password page.

#include "main.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/session_dialog.h"
#include "ui/shell/sign_in_screen.h"
#include "screen_support.h"
#include "ui/common/desktop_services.h"
#include "ui/common/page_stack.h"
#include "ui/shell/portal_link.h"
#include "ui/common/widgets.h"
#include "ui/workspace/workspace.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace screens;

namespace {

// Expected text of the sign-in screen's message line after a 401 has ended the session. The
// server's own "Expired" is not what appears there.
const QString kExpired = QStringLiteral("Your session expired. Please sign in again.");

// The members are built in this order: the client takes its address from the server, and the
// application takes the client. Destruction runs backwards, so the application is gone before the
// server it talks to.
struct Shell {
    TestServer server;
    InstitutionApi *api = new InstitutionApi(apiBase(server.base().toString()));
    InstitutionApp app{api};

    // The answers are registered before a test acts, so a sign-in finds its statistics. A test
    // that wants another outcome registers the same method and path again, and the later answer
    // takes over.
    Shell() {
        serveSession(server);
        server.on("GET", "/api/institutions/dashboard-stats", 200,
                  {{"success", true}, {"data", Json::object()}});
        app.resize(1000, 760);
        app.show();
    }
    // Asked from the page stack at each call, so it gives the screen of the moment. The two casts
    // below give null while the other kind of screen is the root, and the tests use that to tell
    // which one is shown.
    QWidget *root() const { return app.pages()->root(); }
    SignInScreen *signInScreen() const { return qobject_cast<SignInScreen *>(root()); }
    Workspace *workspace() const { return qobject_cast<Workspace *>(root()); }
};

// Searches the whole tree below the screen by object name. The result is null for an unknown name,
// and callers use it unchecked, so the name has to match.
QLineEdit *field(QWidget *screen, const char *name) {
    return screen->findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Sets the text directly instead of typing it: the focus stays where it was, and no key events
// reach the form.
void fillIn(QWidget *screen, const QString &email, const QString &password) {
    field(screen, "email")->setText(email);
    field(screen, "password")->setText(password);
}

// Finds the line while it is hidden as well, so a test has to check its visibility besides its
// text.
QLabel *messageLine(QWidget *screen) { return screen->findChild<QLabel *>(QStringLiteral("signInMessage")); }

// The application as a host shows it. The engine's view is a native
// top-level widget that the application fills; a host either lays it into
// its own window and focuses it before that window is shown (the Linux
// host), or embeds it natively, so that the view is the window the system
// activates (a Windows host, which focuses the view on activation).
struct HostedView {
    // Decides which widget is the window that is shown and activated, and who deletes the view.
    bool inHostWindow;
    QWidget host;
    // Starts without a parent. In the host's window the layout later makes it a child of host.
    QWidget *view = new QWidget;

    // The order matters: the view becomes native, then it is filled, then laid into the host and
    // focused, and only then is the window shown. The application thus meets its first activation
    // with its content already in place.
    HostedView(bool inHost, const std::function<void(QWidget *)> &fill) : inHostWindow(inHost) {
        view->setAttribute(Qt::WA_NativeWindow);
        // Asking for the id creates the native window at once, so the view already has one when
        // fill runs.
        view->winId();
        fill(view);
        if (inHostWindow) {
            auto *layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(view);
            // The window is not shown yet, so this only records the view as its focus widget; the
            // keyboard focus itself comes with activation.
            view->setFocus();
        }
        window()->resize(1000, 760);
        window()->show();
        activate();
    }
    ~HostedView() {
        // Laid into the host, the view is a child that host deletes. As a window of its own it has
        // no parent and has to be deleted here.
        if (!inHostWindow) delete view;
    }
    // Two objects holding the same view would both delete it.
    HostedView(const HostedView &) = delete;
    HostedView &operator=(const HostedView &) = delete;

    QWidget *window() { return inHostWindow ? &host : view; }
    void activate() {
        window()->activateWindow();
        // A failure here is recorded but leaves only activate(), not the test that called it.
        // Later focus checks may then fail as a consequence.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }
    // Expects fill to have put a page stack somewhere below the view; without one, the lookup
    // gives null and the call on it fails.
    QWidget *root() const { return view->findChild<PageStack *>()->root(); }
    // Keys pressed on the window: they reach whatever has its focus.
    void type(const QString &text) {
        // toLatin1() gives 0 for a character outside Latin-1, so the text has to keep to that
        // range.
        for (const QChar character : text) QTest::keyClick(window()->windowHandle(), character.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(window()->windowHandle(), key); }
};

// Rows for tests that vary only the window's shape. A test with a further column has to write its
// own rows, as signInAgainStartsInTheEmailField_data does.
void hostShapes() {
    QTest::addColumn<bool>("inHostWindow");
    QTest::newRow("in the host's window") << true;
    QTest::newRow("activated by the host") << false;
}

}  // namespace

// Qt Test runs the private slots as tests and takes the rows from the slot of the same name ending
// in _data. The tests build their own server and widgets, so these do not carry over; the URL
// opener is shared by the process, and the tests that replace it put it back.
class TestShell : public QObject {
    Q_OBJECT

private slots:
    void invalidAddressShowsOnlyTheMessage_data();
    void invalidAddressShowsOnlyTheMessage();
    void validAddressStartsSignedOut();

    void rootFollowsTheSession();
    void sameProfileKeepsTheWorkspace();
    void expiredSessionReturnsToSignIn();
    void unconfirmedSignOutSaysSo();
    void sessionDialogTurnsIntoAlert();

    void typingStartsInTheEmailField_data() { hostShapes(); }
    void typingStartsInTheEmailField();
    void signInAgainStartsInTheEmailField_data();
    void signInAgainStartsInTheEmailField();
    void failedSignInKeepsThePasswordFocused_data() { hostShapes(); }
    void failedSignInKeepsThePasswordFocused();

    void signInValidation_data();
    void signInValidation();
    void doubleClickSendsOneRequestAndShowsBusy();
    void enterInPasswordSubmits();
    void failureReplacesNoticeAndKeepsFields();
    void eyeTogglesPasswordVisibility();

    void portalAddress_data();
    void portalAddress();
    void forgotPasswordOpensThePortal();
    void browserFailureShowsNotice_data();
    void browserFailureShowsNotice();
};

// Each row breaks one rule: the scheme, a query, a fragment, a user name. %1 becomes the port of
// the running test server, so the host and port are real and only the form of the address can be
// the reason for refusing it.
void TestShell::invalidAddressShowsOnlyTheMessage_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:%1/api");
    QTest::newRow("query") << QStringLiteral("https://127.0.0.1:%1/api?x=1");
    QTest::newRow("fragment") << QStringLiteral("https://127.0.0.1:%1/api#top");
    QTest::newRow("user information") << QStringLiteral("https://admin@127.0.0.1:%1/api");
}

void TestShell::invalidAddressShowsOnlyTheMessage() {
    QFETCH(QString, address);
    TestServer server;
    std::unique_ptr<QWidget> content(createApplication(address.arg(server.port())));
    content->show();
    QVERIFY(qobject_cast<AddressFailure *>(content.get()));
    QVERIFY(!content->findChild<SignInScreen *>());
    const auto labels = content->findChildren<QLabel *>();
    // The search is recursive: one label and, below, no button in the whole tree, so the screen
    // offers nothing to go on with.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("Configure a valid HTTPS API address."));
    QCOMPARE(content->findChildren<QAbstractButton *>().size(), 0);
    // Nothing reaches the server (a probe of the test's own goes round first).
    InstitutionApi probe(apiBase(server.base().toString()));
    QVERIFY(settledRequests(server, probe).isEmpty());
}

// Goes through the same factory as the refused addresses. The type of the returned widget tells
// the two outcomes apart: InstitutionApp here, AddressFailure there.
void TestShell::validAddressStartsSignedOut() {
    TestServer server;
    std::unique_ptr<QWidget> content(createApplication(server.base().toString()));
    auto *app = qobject_cast<InstitutionApp *>(content.get());
    QVERIFY(app);
    QVERIFY(qobject_cast<SignInScreen *>(app->pages()->root()));
    QCOMPARE(app->windowTitle(), QStringLiteral("Molvaro Institutions"));
}

void TestShell::rootFollowsTheSession() {
    Shell shell;
    QVERIFY(shell.signInScreen());
    shell.app.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // comparison below needs this wait.
    QVERIFY(QTest::qWaitForWindowActive(&shell.app));
    QCOMPARE(QApplication::focusWidget(), field(shell.root(), "email"));

    fillIn(shell.root(), QStringLiteral("admin@mwangaza.example"), QStringLiteral("secret"));
    click(named<QPushButton>(shell.root(), QStringLiteral("Sign in to institution")));
    QTRY_VERIFY(shell.workspace());
    // Turns null when the workspace is deleted. The check after signing out relies on it to tell a
    // deleted workspace from a hidden one.
    QPointer<Workspace> first = shell.workspace();
    QCOMPARE(first->section(), 0);
    // The keyboard starts on the current navigation entry.
    QTRY_COMPARE(QApplication::focusWidget(), named<QAbstractButton>(first, QStringLiteral("Overview")));

    // Move away from the first section, then sign out.
    click(named<QAbstractButton>(first, QStringLiteral("Classes")));
    // Sections count from Overview as 0, so Classes is 3. Leaving section 0 is what gives the
    // check after the second sign-in its meaning.
    QCOMPARE(first->section(), 3);
    click(named<QToolButton>(first, QStringLiteral("Sign out")));
    QTRY_VERIFY(shell.signInScreen());
    QVERIFY(!first);
    QCOMPARE(requestsTo(shell.server, "/api/auth/logout").size(), 1);
    // An ordinary sign-out, confirmed by the server, leaves no message; compare
    // unconfirmedSignOutSaysSo.
    QVERIFY(messageLine(shell.root())->isHidden());
    // A new sign-in screen starts empty, with the keyboard in its first field.
    QCOMPARE(field(shell.root(), "email")->text(), QString());
    QCOMPARE(QApplication::focusWidget(), field(shell.root(), "email"));

    // Signing in again as the same institution starts a fresh workspace.
    fillIn(shell.root(), QStringLiteral("admin@mwangaza.example"), QStringLiteral("secret"));
    click(named<QPushButton>(shell.root(), QStringLiteral("Sign in to institution")));
    QTRY_VERIFY(shell.workspace());
    // The former workspace was left at section 3, so 0 shows that its state was not carried over.
    QCOMPARE(shell.workspace()->section(), 0);
    QCOMPARE(shell.workspace()->page(), 1);
    QVERIFY(!shell.workspace()->busy());
}

// The shell has to tell a changed profile from a new session: both arrive as sessionChanged, but
// only the latter may replace the workspace and lose what the user is doing.
void TestShell::sameProfileKeepsTheWorkspace() {
    Shell shell;
    // Signs in through the client and not the form. The workspace is there when the call returns,
    // so the check below does not wait.
    signIn(*shell.api);
    QPointer<Workspace> workspace = shell.workspace();
    QVERIFY(workspace);
    // The profile editor merges saved changes into the same record.
    (*shell.api->profile())["institution_name"] = "Renamed School";
    // Emitted by hand after the record was changed in place, which is how a saved profile reaches
    // the shell.
    emit shell.api->sessionChanged();
    QCOMPARE(shell.workspace(), workspace.data());
}

void TestShell::expiredSessionReturnsToSignIn() {
    Shell shell;
    signIn(*shell.api);
    QVERIFY(shell.workspace());
    // Replaces the 200 answer that the workspace got for its first load, so the next refresh is
    // the call that ends the session.
    shell.server.on("GET", "/api/institutions/dashboard-stats", 401, {{"message", "Expired"}});
    click(named<QToolButton>(shell.workspace(), QStringLiteral("Refresh Overview")));
    QTRY_VERIFY(shell.signInScreen());
    // Kept until the end of the test. The later checks go through this same label, which works
    // because a failed attempt stays on the same screen.
    QLabel *message = messageLine(shell.root());
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), kExpired);

    // A new attempt hides the notice while it runs; its failure replaces it.
    auto delayed = jsonResponse(422, {{"message", "These credentials do not match our records."}});
    // Holds the answer back for 300 ms, which leaves time to see the notice hidden before the
    // failure brings the line back.
    delayed.delayMs = 300;
    shell.server.on("POST", "/api/auth/login", delayed);
    fillIn(shell.root(), QStringLiteral("admin@mwangaza.example"), QStringLiteral("wrong"));
    click(named<QPushButton>(shell.root(), QStringLiteral("Sign in to institution")));
    QVERIFY(message->isHidden());
    QTRY_VERIFY(message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("These credentials do not match our records."));
}

// A logout call that fails does not hold the user in the workspace. The root still becomes the
// sign-in screen, and its message says what the server left open.
void TestShell::unconfirmedSignOutSaysSo() {
    Shell shell;
    shell.server.on("POST", "/api/auth/logout", 500, {{"message", "Down"}});
    signIn(*shell.api);
    click(named<QToolButton>(shell.workspace(), QStringLiteral("Sign out")));
    QTRY_VERIFY(shell.signInScreen());
    QCOMPARE(messageLine(shell.root())->text(),
             QStringLiteral("Signed out on this device. Server revocation could not be confirmed."));
    QVERIFY(messageLine(shell.root())->isVisible());
}

void TestShell::sessionDialogTurnsIntoAlert() {
    Shell shell;
    signIn(*shell.api);
    // A child of the application and not of the workspace: the workspace is deleted when the
    // session ends, and a dialog below it would go too.
    QPointer<QDialog> dialog = new QDialog(&shell.app);
    auto *editor = new QLabel(QStringLiteral("Editor content"));
    // The guard holds the editor and swaps it for the alert when the session ends. It also gets
    // the dialog, which its Close button ends.
    auto *guard = new SessionDialog(shell.api, editor, dialog);
    (new QVBoxLayout(dialog))->addWidget(guard);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->open();
    QVERIFY(editor->isVisible());
    // The button can be found from the start and is merely hidden while the session lasts.
    QVERIFY(!named<QPushButton>(guard, QStringLiteral("Close"))->isVisible());

    // A 401 on any call ends the session; the dialog stays open.
    shell.server.on("GET", "/api/institutions/dashboard-stats", 401, {{"message", "Expired"}});
    click(named<QToolButton>(shell.workspace(), QStringLiteral("Refresh Overview")));
    QTRY_VERIFY(shell.signInScreen());
    QVERIFY(dialog->isVisible());
    QVERIFY(!editor->isVisible());
    QVERIFY(showsText(guard, QStringLiteral("Session ended")));
    QVERIFY(showsText(guard, QStringLiteral("Close this dialog and go back to sign in again.")));

    click(named<QPushButton>(guard, QStringLiteral("Close")));
    QCOMPARE(finished.size(), 1);
    // The first argument of the first emission is the dialog's result. Rejected lets the code that
    // opened the dialog treat this ending like a cancelled edit.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QVERIFY(shell.signInScreen()->isVisible());
}

// The first keys typed once the window is shown land in the e-mail field.
void TestShell::typingStartsInTheEmailField() {
    // Nothing is submitted in this test, so it sets up no server. The focus is checked before the
    // typing, which tells a wrong starting field from keys that got lost.
    QFETCH(bool, inHostWindow);
    HostedView hosted(inHostWindow, [](QWidget *view) { startApplication(view); });
    QWidget *screen = hosted.root();
    QVERIFY(qobject_cast<SignInScreen *>(screen));
    QCOMPARE(QApplication::focusWidget(), field(screen, "email"));
    hosted.type(QStringLiteral("office@school.ac"));
    QCOMPARE(field(screen, "email")->text(), QStringLiteral("office@school.ac"));
    // Tab goes on through the form, and round to the e-mail field again.
    const QList<QWidget *> order{field(screen, "password"),
                                 named<QToolButton>(screen, QStringLiteral("Show password")),
                                 named<QPushButton>(screen, QStringLiteral("Sign in to institution")),
                                 named<QPushButton>(screen, QStringLiteral("Forgot password?")),
                                 field(screen, "email")};
    for (QWidget *next : order) {
        // The focus is compared after each step. Checking just the return to the e-mail field
        // would accept a chain that visits the controls in another order.
        hosted.press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

// Crosses the two window shapes with the two ways a session ends, four rows in all.
void TestShell::signInAgainStartsInTheEmailField_data() {
    QTest::addColumn<bool>("inHostWindow");
    QTest::addColumn<bool>("expired");  // the server ends the session, else the user signs out
    QTest::newRow("signed out, in the host's window") << true << false;
    QTest::newRow("signed out, activated by the host") << false << false;
    QTest::newRow("session expired, in the host's window") << true << true;
    QTest::newRow("session expired, activated by the host") << false << true;
}

// Each new sign-in screen takes the focus: whatever the user typed last in
// the workspace, the next keys go into its e-mail field.
void TestShell::signInAgainStartsInTheEmailField() {
    QFETCH(bool, inHostWindow);
    QFETCH(bool, expired);
    // Declared before the hosted view, so it is destroyed after it and can answer for as long as
    // the application lives.
    TestServer server;
    serveSession(server);
    server.on("GET", "/api/institutions/dashboard-stats", 200, {{"success", true}, {"data", Json::object()}});
    HostedView hosted(inHostWindow, [&server](QWidget *view) {
        fillWindow(view, createApplication(server.base().toString()));
    });
    // Signs in by keys alone, which also depends on the focus being right from the start: e-mail,
    // Tab, password, Return.
    hosted.type(QStringLiteral("admin@mwangaza.example"));
    hosted.press(Qt::Key_Tab);
    hosted.type(QStringLiteral("secret"));
    hosted.press(Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<Workspace *>(hosted.root()));
    // Waits until the focus is really inside the workspace, so that the new sign-in screen has to
    // win it back. Without a focus widget isAncestorOf() is false, and the wait goes on.
    QTRY_VERIFY(hosted.root()->isAncestorOf(QApplication::focusWidget()));

    if (expired) {
        server.on("GET", "/api/institutions/dashboard-stats", 401, {{"message", "Expired"}});
        click(named<QToolButton>(hosted.root(), QStringLiteral("Refresh Overview")));
    } else {
        click(named<QToolButton>(hosted.root(), QStringLiteral("Sign out")));
    }
    QTRY_VERIFY(qobject_cast<SignInScreen *>(hosted.root()));
    // Fetched again because this is a new screen; the first one was replaced at sign-in. The
    // window stayed active meanwhile, so no fresh activation helps the new screen to its focus.
    QWidget *screen = hosted.root();
    QCOMPARE(QApplication::focusWidget(), field(screen, "email"));
    hosted.type(QStringLiteral("next@school.ac"));
    QCOMPARE(field(screen, "email")->text(), QStringLiteral("next@school.ac"));
}

// After a failed attempt the e-mail is filled in and the password field has
// the focus; it keeps it when the window is left and activated again.
void TestShell::failedSignInKeepsThePasswordFocused() {
    QFETCH(bool, inHostWindow);
    TestServer server;
    server.on("POST", "/api/auth/login", 422, {{"message", "These credentials do not match our records."}});
    HostedView hosted(inHostWindow, [&server](QWidget *view) {
        fillWindow(view, createApplication(server.base().toString()));
    });
    // Stays valid through the test, since a refused sign-in does not change the root.
    QWidget *screen = hosted.root();
    hosted.type(QStringLiteral("admin@mwangaza.example"));
    hosted.press(Qt::Key_Return);  // on to the password
    hosted.type(QStringLiteral("wrong"));
    hosted.press(Qt::Key_Return);
    QTRY_VERIFY(messageLine(screen)->isVisible());
    QCOMPARE(QApplication::focusWidget(), field(screen, "password"));

    {
        // Lives in a block of its own: at the closing brace the other window is gone and no longer
        // competes for the activation that follows.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Shows that the focus did leave. Otherwise finding it in the password field afterwards
        // would prove nothing.
        QVERIFY(!screen->isAncestorOf(QApplication::focusWidget()));
    }
    hosted.activate();
    QCOMPARE(QApplication::focusWidget(), field(screen, "password"));
    // "wrong" becomes "wrong2" only if the cursor is at the end and nothing is selected. Had the
    // return selected the text, the field would now hold "2".
    hosted.type(QStringLiteral("2"));
    QCOMPARE(field(screen, "password")->text(), QStringLiteral("wrong2"));
    QCOMPARE(field(screen, "email")->text(), QStringLiteral("admin@mwangaza.example"));
}

// An empty error column means that the field must show no error, and an empty body that the form
// must not send. The two fields are judged independently, so the first row expects both errors at
// once.
void TestShell::signInValidation_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("emailError");
    QTest::addColumn<QString>("passwordError");
    QTest::addColumn<QByteArray>("body");  // empty when nothing is sent

    const QString invalid = QStringLiteral("Enter a valid email address.");
    const QString noPassword = QStringLiteral("Enter your password.");
    QTest::newRow("both empty") << QString() << QString() << invalid << noPassword << QByteArray();
    QTest::newRow("no dot after the at-sign")
        << QStringLiteral("admin@school") << QStringLiteral("pw") << invalid << QString() << QByteArray();
    QTest::newRow("space inside")
        << QStringLiteral("ad min@school.ac") << QStringLiteral("pw") << invalid << QString() << QByteArray();
    QTest::newRow("two at-signs")
        << QStringLiteral("admin@@school.ac") << QStringLiteral("pw") << invalid << QString() << QByteArray();
    QTest::newRow("nothing before the at-sign")
        << QStringLiteral("@school.ac") << QStringLiteral("pw") << invalid << QString() << QByteArray();
    QTest::newRow("valid, empty password")
        << QStringLiteral("admin@school.ac") << QString() << QString() << noPassword << QByteArray();
    // The address loses its two leading spaces and the tab, while the password is sent with its
    // spaces, including those at both ends.
    QTest::newRow("spaces around the address are trimmed, password kept as typed")
        << QStringLiteral("  admin@school.ac\t") << QStringLiteral("  pass word ") << QString() << QString()
        << QByteArray(R"({"email":"admin@school.ac","password":"  pass word "})");
    // Three spaces count as a password: only an empty field is refused.
    QTest::newRow("a password of only spaces")
        << QStringLiteral("a@b.co") << QStringLiteral("   ") << QString() << QString()
        << QByteArray(R"({"email":"a@b.co","password":"   "})");
}

void TestShell::signInValidation() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, emailError);
    QFETCH(QString, passwordError);
    QFETCH(QByteArray, body);

    Shell shell;
    // A refusal for the rows that do send, so the form stays on screen and its fields can still be
    // compared afterwards.
    shell.server.on("POST", "/api/auth/login", 422, {{"message", "Rejected"}});
    QWidget *screen = shell.root();
    fillIn(screen, email, password);
    click(named<QPushButton>(screen, QStringLiteral("Sign in to institution")));

    // The error is given to screen readers as the field's description, next to the visible text.
    // For a row without an error both have to be empty.
    QCOMPARE(field(screen, "email")->accessibleDescription(), emailError);
    QCOMPARE(showsText(screen, QStringLiteral("Enter a valid email address.")), !emailError.isEmpty());
    QCOMPARE(field(screen, "password")->accessibleDescription(), passwordError);
    QCOMPARE(showsText(screen, QStringLiteral("Enter your password.")), !passwordError.isEmpty());
    if (body.isEmpty()) {
        // Waiting cannot prove an absence by itself, so settledRequests sends a call of its own
        // through the client first; a sign-in request would have shown up by then.
        QVERIFY(settledRequests(shell.server, *shell.api).isEmpty());
        return;
    }
    QTRY_COMPARE(shell.server.requests().size(), 1);
    const HttpRequest &request = shell.server.last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path(), QByteArray("/api/auth/login"));
    // Compared byte for byte, so the order of the keys and the missing spaces between them count
    // too.
    QCOMPARE(request.body, body);
    QTRY_VERIFY(showsText(screen, QStringLiteral("Rejected")));
    // A failed attempt keeps what was typed.
    QCOMPARE(field(screen, "email")->text(), email);
    // The fields are compared with the text as typed: trimming applies to what is sent, not to
    // what the user sees.
    QCOMPARE(field(screen, "password")->text(), password);
}

void TestShell::doubleClickSendsOneRequestAndShowsBusy() {
    Shell shell;
    auto delayed = jsonResponse(422, {{"message", "Nope"}});
    // Keeps the request running for 400 ms, during which the busy look is checked.
    delayed.delayMs = 400;
    shell.server.on("POST", "/api/auth/login", delayed);
    QWidget *screen = shell.root();
    fillIn(screen, QStringLiteral("admin@school.ac"), QStringLiteral("pw"));
    auto *button = named<QPushButton>(screen, QStringLiteral("Sign in to institution"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // The third attempt, after two clicks: Return in the password field leads to the same
    // submission and has to be stopped by the same busy state.
    QTest::keyClick(field(screen, "password"), Qt::Key_Return);

    QCOMPARE(button->text(), QStringLiteral("Signing in…"));
    QCOMPARE(button->accessibleName(), QStringLiteral("Signing in…"));
    QVERIFY(!button->isEnabled());
    QVERIFY(!field(screen, "email")->isEnabled());
    QVERIFY(!field(screen, "password")->isEnabled());
    QVERIFY(!named<QPushButton>(screen, QStringLiteral("Forgot password?"))->isEnabled());
    // The eye stays usable because it only changes how the password is displayed and cannot start
    // a second attempt.
    QVERIFY(named<QToolButton>(screen, QStringLiteral("Show password"))->isEnabled());

    QTRY_VERIFY(showsText(screen, QStringLiteral("Nope")));
    QCOMPARE(button->text(), QStringLiteral("Sign in to institution"));
    QVERIFY(button->isEnabled());
    QVERIFY(field(screen, "email")->isEnabled());
    // Counted after the answer has been shown, so an extra request had as long to arrive as the
    // first one took.
    QCOMPARE(requestsTo(shell.server, "/api/auth/login").size(), 1);
}

// The way in without the button. The Shell's server accepts the sign-in, so reaching the workspace
// proves that Return submitted the form.
void TestShell::enterInPasswordSubmits() {
    Shell shell;
    QWidget *screen = shell.root();
    fillIn(screen, QStringLiteral("admin@school.ac"), QStringLiteral("secret"));
    QTest::keyClick(field(screen, "password"), Qt::Key_Return);
    QTRY_VERIFY(shell.workspace());
}

void TestShell::failureReplacesNoticeAndKeepsFields() {
    Shell shell;
    // The server accepts these credentials. The refusal comes from the client, which does not let
    // the role "player" in even though it got a token.
    shell.server.on("POST", "/api/auth/login", 200,
                    {{"token", "t"}, {"user", {{"role", "player"}}}});
    QWidget *screen = shell.root();
    fillIn(screen, QStringLiteral("player@school.ac"), QStringLiteral("secret"));
    click(named<QPushButton>(screen, QStringLiteral("Sign in to institution")));
    QTRY_VERIFY(messageLine(screen)->isVisible());
    QCOMPARE(messageLine(screen)->text(),
             QStringLiteral("This application is for institution accounts only. Please use the player "
                            "app or admin portal."));
    // The failed attempt's own notification keeps the same screen.
    QCOMPARE(shell.root(), screen);
    QCOMPARE(field(screen, "email")->text(), QStringLiteral("player@school.ac"));
}

void TestShell::eyeTogglesPasswordVisibility() {
    Shell shell;
    QWidget *screen = shell.root();
    QLineEdit *password = field(screen, "password");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // Looked up once and kept: its accessible name changes with the state, so the same search
    // would miss it after the first click.
    auto *eye = named<QToolButton>(screen, QStringLiteral("Show password"));
    QVERIFY(eye);
    QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
    click(eye);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(eye->toolTip(), QStringLiteral("Hide password"));
    QCOMPARE(eye->accessibleName(), QStringLiteral("Hide password"));
    click(eye);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

// The last part of the path is replaced, after trailing slashes are dropped: "/api///" gives
// "/forgot-password" and "/v2/api" gives "/v2/forgot-password". The port stays as written, even
// 443.
void TestShell::portalAddress_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("portal");
    QTest::newRow("api below the root")
        << QStringLiteral("https://api.molvaro.com:443/api") << QStringLiteral("https://api.molvaro.com:443/forgot-password");
    QTest::newRow("api with trailing slashes")
        << QStringLiteral("https://127.0.0.1:8443/api///") << QStringLiteral("https://127.0.0.1:8443/forgot-password");
    QTest::newRow("deeper api path")
        << QStringLiteral("https://host.example:9443/v2/api") << QStringLiteral("https://host.example:9443/v2/forgot-password");
}

void TestShell::portalAddress() {
    QFETCH(QString, base);
    QFETCH(QString, portal);
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the free function.
    QCOMPARE(::portalAddress(apiBase(base)).toString(), portal);
}

void TestShell::forgotPasswordOpensThePortal() {
    Shell shell;
    QList<QUrl> opened;
    // Takes the place of the real browser for the whole process and records the address. Returning
    // true reports that it was opened.
    desktop::setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    click(named<QPushButton>(shell.root(), QStringLiteral("Forgot password?")));
    // Put back before the first check: a failing QCOMPARE leaves the function at once, and the
    // opener would go on referring to the local list.
    desktop::setUrlOpener({});
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().toString(),
             QStringLiteral("https://127.0.0.1:%1/forgot-password").arg(shell.server.port()));
    QVERIFY(!currentNotice(shell.root()));
}

// Opening can fail in two ways, by returning false or by throwing. The user has to get the same
// notice for both.
void TestShell::browserFailureShowsNotice_data() {
    QTest::addColumn<bool>("throws");
    QTest::newRow("nothing opened") << false;
    QTest::newRow("opening fails") << true;
}

void TestShell::browserFailureShowsNotice() {
    QFETCH(bool, throws);
    Shell shell;
    desktop::setUrlOpener([throws](const QUrl &) -> bool {
        // Thrown out of the opener while the click is being handled. The notice expected below
        // shows that the handler catches it and goes on.
        if (throws) throw std::runtime_error("no browser");
        return false;
    });
    click(named<QPushButton>(shell.root(), QStringLiteral("Forgot password?")));
    desktop::setUrlOpener({});
    // currentNotice gives null when no notice is up, which is also how the end of this test sees
    // it disappear.
    QLabel *notice = currentNotice(shell.root());
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Could not open your browser. Open the Molvaro website directly."));
    // It goes away by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!currentNotice(shell.root()), 6000);
}

MOLVARO_SCREEN_TEST_MAIN(TestShell)
#include "tst_shell.moc"
