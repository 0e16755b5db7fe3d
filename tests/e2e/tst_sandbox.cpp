// The program's InstitutionApi, workspace requests and both repositories
// against the sandbox platform API on 127.0.0.1: every operation once, with
// the change it makes seen in the next read, plus sign-in refusals, session
// expiry, the sandbox's fault switches and its request log.

#include "data/account_repository.h"
#include "data/event_repository.h"
#include "data/institution_api.h"
#include "data/workspace_requests.h"
#include "multipart.h"
#include "sandbox_server.h"
#include "seed.h"
#include "await.h"
#include "test_server.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

// These accounts and the numbers compared further down (45 students, plan and contest identifiers,
// ticket 2) come from the seed file that _start() loads, so a change to the seed has to be matched
// here. kPlayer is an account with valid credentials of the wrong kind: sign-in has to refuse it
// for what it is, not for its password.
const QString kAdmin = QStringLiteral("admin@mwangaza.example");
const QString kAdminPassword = QStringLiteral("mwangaza-demo");
const QString kPlayer = QStringLiteral("kevin.player@molvaro-demo.example");
const QString kPlayerPassword = QStringLiteral("player-demo");

// Strings come back without quotes, other values as their JSON text: the number 27 gives "27" and
// null gives "null". A comparison therefore holds whether the platform sends an identifier as a
// number or as text, and a null is told apart from an empty string.
QString str(const Json &value) { return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()); }

// Counted from the current time in UTC, so that contests built with it still lie in the future
// whenever the test runs.
QString inDays(int days) {
    return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODateWithMs);
}

// A complete body without a status: contestLifecycle adds one, and contestRules overwrites one
// member to make it wrong. class_id 3 has to stay the seeded "Form 3 North", which
// contestLifecycle reads back from the saved contest.
Json contestBody(const QString &name, const QString &start, const QString &end) {
    return {{"name", name.toStdString()}, {"description", "Gas laws and kinetic theory."}, {"class_id", 3},
            {"start_date", start.toStdString()}, {"end_date", end.toStdString()},
            {"duration_minutes", 25}, {"max_attempts", 2}, {"show_results", true},
            {"randomize_questions", false}};
}

// The correct answer is given as the letter of an option, so "B" means the text of option_b. The
// options are the same for all questions; tests tell questions apart by their text and answer.
Json questionBody(const char *text, const char *correct) {
    return {{"question_text", text}, {"option_a", "Boyle"}, {"option_b", "Charles"},
            {"option_c", "Avogadro"}, {"option_d", "Dalton"}, {"points", 2}, {"correct_answer", correct}};
}

// An empty reference is accepted only together with a receipt file. paymentsAndReceipts uses both
// forms, and its expected amount depends on the plan and the yearly cycle set here.
Json paymentBody(const char *reference) {
    return {{"plan_id", 2}, {"paymentMethod", "mpesa"}, {"billingCycle", "yearly"},
            {"transactionReference", reference}, {"phoneNumber", "+254700000001"}, {"notes", ""}};
}

// The usernames in a list of student records.
QStringList usernames(const Json &rows) {
    QStringList names;
    // A row without the member adds the text "null" instead of being skipped, so the list stays as
    // long as the rows and in their order.
    for (const Json &row : rows) names.append(str(row.value("username", Json())));
    return names;
}

}  // namespace

class SandboxScenarios : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once, ahead of the first init(). The sandbox speaks HTTPS with the test
    // certificate, so the trust has to be in place before a client connects.
    void initTestCase() { trustTestCertificate(); }
    // Runs before each data row too, not just before each slot. The six rows of signIn therefore
    // meet six fresh servers, and the refused ones do not add up to the lock that
    // repeatedFailedSignInsAreThrottled expects after five failures.
    void init() { _start(SandboxOptions()); }
    void cleanup() {
        // The client goes before the server it talks to; _start() and the order of the members
        // keep the same rule.
        _api.reset();
        _sandbox.reset();
    }

    // QtTest takes a slot ending in _data as the table for the slot of the same name and runs that
    // slot once per row. The two names have to stay in step, or the test runs without its rows and
    // QFETCH finds no data.
    void signIn_data();
    void signIn();
    void repeatedFailedSignInsAreThrottled();
    void signOutRevokesTheToken();
    void expiredTokenEndsTheSession();

    void studentPages_data();
    void studentPages();
    void membershipRequestsAndClasses();
    void institutionProfile();

    void contestLifecycle();
    void contestRules_data();
    void contestRules();
    void contestResults();
    void competitionParticipants();
    void competitionResults();

    void subscriptionAndTrial();
    void paymentsAndReceipts();
    void supportTickets();

    void faultSwitches_data();
    void faultSwitches();

    void seededFaults_data();
    void seededFaults();
    void requestLog();
    void requestLogLines_data();
    void requestLogLines();
    void requestBodyDigests();
    void requestLogThatCannotBeOpened_data();
    void requestLogThatCannotBeOpened();
    void programWritesTheRequestLog();

    void relativeDates_data();
    void relativeDates();
    void multipartForms_data();
    void multipartForms();

private:
    // Takes the options by value because it fills in the seed, certificate and key itself; callers
    // set just what differs from the defaults. Calling it inside a test replaces the server and
    // client from init(), which also drops a session already signed in, so it has to come before
    // _signIn().
    void _start(SandboxOptions options, int timeoutMs = InstitutionApi::kDefaultTimeoutMs) {
        _api.reset();
        options.seedFile = QStringLiteral(MOLVARO_SANDBOX_SEED);
        options.certificateFile = QStringLiteral(MOLVARO_TEST_CERT);
        options.keyFile = QStringLiteral(MOLVARO_TEST_KEY);
        _sandbox = std::make_unique<SandboxServer>(options);
        // Port 0 lets the system pick a free port, so test runs side by side do not collide. The
        // address is known only after the start, which is why the client is created last.
        QVERIFY2(_sandbox->start(0), qPrintable(_sandbox->errorString()));
        _api = std::make_unique<InstitutionApi>(apiBase(_sandbox->base().toString()), nullptr, timeoutMs);
    }
    // Makes two requests, the login and then the profile, as requestLog() shows. Helpers that read
    // profile() depend on this having succeeded.
    void _signIn() {
        await(_api->signIn(kAdmin, kAdminPassword));
        QVERIFY(_api->isAuthenticated());
    }
    // For calls that should succeed. A call meant to be refused goes through failure(send(...))
    // instead, so that its status and message can be compared.
    Json _send(ApiCall call) { return await(send(*_api, std::move(call))); }
    // Needs a signed-in client: the request's path contains the institution's identifier, taken
    // from the profile. Pages count from 1 and hold up to 20 students.
    Json _studentsPage(int page) { return _send(workspace::students(*_api->profile(), page))["data"]["players"]; }
    // Status of a dashboard request carrying `token`, sent past the client.
    int _statusWithToken(const QString &token) {
        // A network manager of its own lets a test try a token that the client has already given
        // up. The result is -1 when no answer comes within ten seconds, and 0 when the reply ends
        // without an HTTP status.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(_sandbox->base().toString() + QStringLiteral("/institutions/dashboard-stats")));
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(10000)) return -1;
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Members are destroyed in reverse order, so declaring the server first keeps it alive until
    // the client is gone.
    std::unique_ptr<SandboxServer> _sandbox;
    std::unique_ptr<InstitutionApi> _api;
};

// ---- Sessions ----

void SandboxScenarios::signIn_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    // -1 marks a sign-in that must succeed. Other values are compared with the error's
    // statusCode(); 0, which is no HTTP status, belongs to the player account.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("institution administrator") << kAdmin << kAdminPassword << -1 << QString();
    QTest::newRow("e-mail in other letter case") << kAdmin.toUpper() << kAdminPassword << -1 << QString();
    QTest::newRow("player account") << kPlayer << kPlayerPassword << 0
        << "This application is for institution accounts only. Please use the player app or admin portal.";
    // The right password with a space added at the end: the row would be accepted if the password
    // were trimmed on its way.
    QTest::newRow("wrong password") << kAdmin << QStringLiteral("mwangaza-demo ") << 422
        << "These credentials do not match our records.";
    // Word for word the answer to a wrong password, so the refusal does not tell whether the
    // account exists.
    QTest::newRow("unknown account") << QStringLiteral("nobody@mwangaza.example") << kAdminPassword << 422
        << "These credentials do not match our records.";
    QTest::newRow("empty password") << kAdmin << QString() << 422 << "The password field is required.";
}

void SandboxScenarios::signIn() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, message);

    const std::optional<ApiException> error = failure(_api->signIn(email, password));
    if (status < 0) {
        // The condition keeps the message from reading an empty optional where the macro evaluates
        // its message for a passing check as well.
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QVERIFY(_api->isAuthenticated());
        QCOMPARE(str(_api->profile()->at("institution_name")), QStringLiteral("Mwangaza Secondary School"));
        QCOMPARE(str(_api->profile()->at("institution_id")), QStringLiteral("27"));
    } else {
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(error->statusCode(), status);
        // A refused sign-in must not leave part of a session behind. The player row is the telling
        // one: its credentials are right, so the refusal comes after they were found valid, and
        // the token must still be absent.
        QVERIFY(!_api->isAuthenticated());
        QVERIFY(!_api->token());
        QVERIFY(!_api->notice());
    }
}

void SandboxScenarios::repeatedFailedSignInsAreThrottled() {
    // The sandbox's limit is pinned from both sides: the fifth guess must still be an ordinary 422
    // and the sixth attempt a 429. With a limit of four the fifth guess would fail this check;
    // with a limit of six the right password below would be accepted.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const auto error = failure(_api->signIn(kAdmin, QStringLiteral("guess-%1").arg(attempt)));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 422);
    }
    // Locked now, even for the right password, until a minute has passed.
    const auto locked = failure(_api->signIn(kAdmin, kAdminPassword));
    QVERIFY(locked);
    QCOMPARE(locked->statusCode(), 429);
    QCOMPARE(locked->message(), QStringLiteral("Too many attempts. Please wait a minute and try again."));
    // One second more than the minute named in the message. Moving the sandbox's clock spares the
    // test the real wait, and the sign-in that follows shows that the lock has ended.
    _sandbox->advanceClock(61);
    _signIn();
}

void SandboxScenarios::signOutRevokesTheToken() {
    _signIn();
    // Copied before the sign-out, because the client no longer holds the token afterwards.
    const QString token = _api->token().value_or(QString());
    // Shows that the token works when sent past the client. Without this check, the 401 after the
    // sign-out could also come from a badly built request.
    QCOMPARE(_statusWithToken(token), 200);
    await(_api->signOut());
    QVERIFY(!_api->isAuthenticated());
    QVERIFY(!_api->notice());  // the server confirmed the sign-out
    QCOMPARE(_statusWithToken(token), 401);
    // Signing out ends one session, not the account's right to open another.
    _signIn();
}

void SandboxScenarios::expiredTokenEndsTheSession() {
    SandboxOptions options;
    options.tokenLifetimeSeconds = 120;
    // The server from init() has the default token lifetime, so it is replaced before signing in.
    // The dashboard request below then shows the token valid within its 120 seconds.
    _start(options);
    _signIn();
    _send(workspace::dashboard());

    // One second past the lifetime of 120.
    _sandbox->advanceClock(121);
    // Created after the sign-in, so that the count covers just the end of the session. Expiry has
    // to be reported once, not once for the token and again for the notice.
    QSignalSpy changes(_api.get(), &InstitutionApi::sessionChanged);
    const auto error = failure(send(*_api, workspace::dashboard()));
    QVERIFY(error);
    QCOMPARE(error->statusCode(), 401);
    QCOMPARE(error->message(), QStringLiteral("Please sign in again."));
    QVERIFY(!_api->isAuthenticated());
    // Two texts for two places: the failed call carries its own message, while the notice stays on
    // the client after the session is gone.
    QCOMPARE(_api->notice().value_or(QString()), QStringLiteral("Your session expired. Please sign in again."));
    QCOMPARE(changes.count(), 1);
}

// ---- Workspace ----

void SandboxScenarios::studentPages_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("rows");
    // 45 seeded students at 20 a page make pages of 20, 20 and 5. A page past the end is a
    // successful empty answer that still reports three pages, not an error.
    QTest::newRow("first page") << 1 << 20;
    QTest::newRow("last page") << 3 << 5;
    QTest::newRow("past the end") << 4 << 0;
}

void SandboxScenarios::studentPages() {
    QFETCH(int, page);
    QFETCH(int, rows);
    _signIn();
    const Json answer = _send(workspace::students(*_api->profile(), page));
    QCOMPARE(int(answer["data"]["players"].size()), rows);
    QCOMPARE(answer["data"]["pagination"]["totalPages"].get<int>(), 3);
}

void SandboxScenarios::membershipRequestsAndClasses() {
    _signIn();
    const Json firstPage = _send(workspace::membershipRequests(1));
    const Json pending = firstPage["data"];
    // A term's start: more pending requests than one page holds.
    QCOMPARE(int(pending.size()), 20);
    QCOMPARE(firstPage["pagination"]["total"].get<int>(), 45);
    // Copies, because both records leave the pending list and their identifiers and usernames are
    // still needed after that.
    const Json approved = pending[0], rejected = pending[1];
    QCOMPARE(_send(workspace::dashboard())["data"]["totalStudents"].get<int>(), 45);

    // Approving creates a student without a class; rejecting only removes the request.
    _send(workspace::decide(approved["id"], true));
    _send(workspace::decide(rejected["id"], false));
    const Json leftPage = _send(workspace::membershipRequests(1));
    const Json left = leftPage["data"];
    // 45 pending requests less the two decided ones. The student count below goes from 45 to 46,
    // as the approval adds a student and the rejection does not.
    QCOMPARE(leftPage["pagination"]["total"].get<int>(), 43);
    QVERIFY(!usernames(left).contains(str(approved["player"]["username"])));
    QVERIFY(!usernames(left).contains(str(rejected["player"]["username"])));
    QCOMPARE(_send(workspace::dashboard())["data"]["totalStudents"].get<int>(), 46);
    // A decision is final: a second one on the same request is refused instead of creating the
    // student twice.
    const auto twice = failure(send(*_api, workspace::decide(approved["id"], true)));
    QVERIFY(twice);
    QCOMPARE(twice->statusCode(), 422);

    Json student;
    // The new student's place in the list is not assumed, so the three pages that 46 students fill
    // (20, 20 and 6) are searched until a row matches. A null value here means "not found yet".
    for (int page = 1; page <= 3 && student.is_null(); ++page)
        for (const Json &row : _studentsPage(page))
            if (row["username"] == approved["player"]["username"]) student = row;
    QVERIFY(!student.is_null());
    QVERIFY(student["class_name"].is_null());

    // A new class, then the student assigned to it.
    _send(workspace::createClass(QStringLiteral("  Form 2 East "), QStringLiteral("Form 2")));
    Json created;
    const Json classes = _send(workspace::classes())["data"];
    // The class was created with spaces around its name and is looked up without them, so the
    // search succeeds only if the name was trimmed before it was stored.
    for (const Json &row : classes)
        if (row["name"] == "Form 2 East") created = row;
    QVERIFY(!created.is_null());
    QCOMPARE(str(created["level"]), QStringLiteral("Form 2"));
    // Differs from the existing name in letter case alone, which must be enough to count as a
    // duplicate.
    const auto duplicate = failure(send(*_api, workspace::createClass(QStringLiteral("form 2 east"), QString())));
    QVERIFY(duplicate);
    QCOMPARE(duplicate->statusCode(), 422);
    QCOMPARE(duplicate->message(), QStringLiteral("A class with this name already exists."));

    // The empty list comes first, so that the student found after the assignment is known to come
    // from it.
    QVERIFY(_send(workspace::classStudents(created["id"]))["data"].empty());
    _send(workspace::assignClass(student["id"], created["id"]));
    QCOMPARE(usernames(_send(workspace::classStudents(created["id"]))["data"]),
             QStringList{str(student["username"])});
    for (int page = 1; page <= 3; ++page)
        for (const Json &row : _studentsPage(page))
            if (row["id"] == student["id"]) QCOMPARE(str(row["class_name"]), QStringLiteral("Form 2 East"));
}

void SandboxScenarios::institutionProfile() {
    _signIn();
    // The name has spaces around it and comes back without them, both in this answer and in the
    // profile read afterwards. The second read shows that the change was stored and not merely
    // echoed.
    const Json updated = _send(workspace::updateProfile(
        QStringLiteral(" Mwangaza High School "), QStringLiteral("head@mwangaza.example"), QString(),
        QStringLiteral("https://mwangaza.example/high"), QStringLiteral("Box 45, Nakuru"), QString()));
    QCOMPARE(str(updated["data"]["institution_name"]), QStringLiteral("Mwangaza High School"));
    const Json profile = _send(workspace::profile())["data"];
    QCOMPARE(str(profile["institution_name"]), QStringLiteral("Mwangaza High School"));
    QCOMPARE(str(profile["email"]), QStringLiteral("head@mwangaza.example"));
    // The phone was passed as empty text and must be read back as such; a null would come out of
    // str() as "null" and fail here.
    QCOMPARE(str(profile["phone"]), QString());
    QCOMPARE(str(profile["address"]), QStringLiteral("Box 45, Nakuru"));

    const auto refused = failure(send(*_api, workspace::updateProfile(
        QString(), QStringLiteral("not-an-address"), QString(), QString(), QString(), QString())));
    QVERIFY(refused);
    QCOMPARE(refused->statusCode(), 422);
    // Both faults of the one request are reported together, a line each, the name before the
    // email. contestRules relies on the same form: a message equal to a single line means a single
    // fault.
    QCOMPARE(refused->message(), QStringLiteral("The institution name is required.\nThe email must be a valid email address."));
}

// ---- Contests and competitions ----

namespace {

// A copy of the record with this identifier, or null.
Json findRecord(const Json &rows, qint64 id) {
    // The result is a copy because callers pass lists that live only until the end of the calling
    // expression; a reference into them would dangle.
    for (const Json &row : rows)
        if (row["id"] == id) return row;
    // Becomes a JSON null, which callers test with is_null().
    return nullptr;
}

}  // namespace

void SandboxScenarios::contestLifecycle() {
    // Takes one contest from draft to published to deleted and reads it back after the main steps.
    // The first argument of details() is false for a contest and true for a competition.
    _signIn();
    EventRepository events(_api.get());
    Json body = contestBody(QStringLiteral("Gas Laws Quiz"), inDays(3), inDays(4));
    body["status"] = "draft";
    const Json created = await(events.saveContest(body));
    const qint64 id = created["id"].get<qint64>();
    QCOMPARE(str(created["status"]), QStringLiteral("draft"));
    QCOMPARE(str(created["class_model"]["name"]), QStringLiteral("Form 3 North"));

    // Without a third argument saveQuestion() adds a question; with an identifier, as further
    // down, it replaces that question. saveContest() tells adding from changing in the same way.
    await(events.saveQuestion(id, questionBody("Pressure and volume at constant temperature?", "A")));
    await(events.saveQuestion(id, questionBody("Volume and temperature at constant pressure?", "B")));
    Json details = await(events.details(false, id));
    QCOMPARE(int(details["questions"].size()), 2);
    const qint64 first = details["questions"][0]["id"].get<qint64>();
    const qint64 second = details["questions"][1]["id"].get<qint64>();

    // Replacing the first question and deleting the second leaves one, with the new text and
    // answer "C". Two questions here would mean that the replacement had been added as a new one.
    await(events.saveQuestion(id, questionBody("Equal volumes hold equal numbers of particles?", "C"), first));
    await(events.deleteQuestion(id, second));
    details = await(events.details(false, id));
    QCOMPARE(int(details["questions"].size()), 1);
    QCOMPARE(str(details["questions"][0]["question_text"]), QStringLiteral("Equal volumes hold equal numbers of particles?"));
    QCOMPARE(str(details["questions"][0]["correct_answer"]), QStringLiteral("C"));

    const Json saved = await(events.saveContest(contestBody(QStringLiteral("Gas Laws Test"), inDays(5), inDays(6)), id));
    QCOMPARE(str(saved["name"]), QStringLiteral("Gas Laws Test"));
    await(events.status(id, QStringLiteral("published")));
    const Json listed = _send(workspace::contests())["data"];
    const Json row = findRecord(listed, id);
    QVERIFY(!row.is_null());
    QCOMPARE(str(row["name"]), QStringLiteral("Gas Laws Test"));
    QCOMPARE(str(row["status"]), QStringLiteral("published"));
    QCOMPARE(str(row["computed_status"]), QStringLiteral("published"));
    // Two questions added, one replaced and one deleted make one. The contest list carries just
    // this count, while details() returns the questions themselves.
    QCOMPARE(row["questions_count"].get<int>(), 1);
    QCOMPARE(row["submissions_count"].get<int>(), 0);

    await(events.deleteContest(id));
    // The contest has to be gone from the list and from its own address; the 404 below checks the
    // second.
    QVERIFY(findRecord(_send(workspace::contests())["data"], id).is_null());
    const auto gone = failure(events.details(false, id));
    QVERIFY(gone);
    QCOMPARE(gone->statusCode(), 404);
    QCOMPARE(gone->message(), QStringLiteral("Contest not found."));
}

void SandboxScenarios::contestRules_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // The valid body in contestRules runs from 08:00 to 10:00 on this day. An end of exactly 08:00
    // is the boundary: the end has to be later than the start, not merely no earlier. The next row
    // lies one second before it.
    QTest::newRow("end equal to start") << "end_date" << "2031-05-10T08:00:00.000Z"
                                        << "The end date must be a date after the start date.";
    QTest::newRow("end before start") << "end_date" << "2031-05-10T07:59:59.000Z"
                                      << "The end date must be a date after the start date.";
    QTest::newRow("blank name") << "name" << "   " << "The name field is required.";
    QTest::newRow("unreadable start") << "start_date" << "next week" << "The start date must be a valid date.";
}

void SandboxScenarios::contestRules() {
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(QString, message);
    _signIn();
    EventRepository events(_api.get());
    // Compared again after the refusal, to show that a contest with a fault is not stored.
    const int before = int(_send(workspace::contests())["data"].size());
    Json body = contestBody(QStringLiteral("Rates of Reaction"), QStringLiteral("2031-05-10T08:00:00.000Z"),
                            QStringLiteral("2031-05-10T10:00:00.000Z"));
    // Just one member of an otherwise valid body is replaced, so the message has a single cause.
    body[member.toStdString()] = value.toStdString();
    const auto error = failure(events.saveContest(body));
    QVERIFY(error);
    QCOMPARE(error->statusCode(), 422);
    QCOMPARE(error->message(), message);
    QCOMPARE(int(_send(workspace::contests())["data"].size()), before);
}

void SandboxScenarios::contestResults() {
    _signIn();
    EventRepository events(_api.get());
    const EventResults results = await(events.results(false, 4));  // the completed mid-term
    QCOMPARE(int(results.results.size()), 8);
    // Higher than the scores in the seed, so that the first row passes the comparison and the
    // later ones are held against the row before them.
    double previous = 1e9;
    for (size_t i = 0; i < results.results.size(); ++i) {
        // Ranks run from 1 to 8 without gaps or repeats. The check on the scores allows ties, so
        // two students with equal scores still need consecutive ranks.
        QCOMPARE(results.results[i]["rank"].get<int>(), int(i) + 1);
        QVERIFY(results.results[i]["score"].get<double>() <= previous);
        previous = results.results[i]["score"].get<double>();
        QCOMPARE(str(results.results[i]["class_name"]), QStringLiteral("Form 4 Science"));
    }
    QCOMPARE(results.stats["total_participants"].get<int>(), 8);
    // The rows are in falling order by now, so the first one has to hold the highest score.
    QCOMPARE(results.stats["highest_score"].get<double>(), results.results[0]["score"].get<double>());
}

void SandboxScenarios::competitionParticipants() {
    _signIn();
    EventRepository events(_api.get());
    const qint64 open = 1;  // published, starts in ten days, 3 of 10 places taken
    Json details = await(events.details(true, open));
    QCOMPARE(int(details["selected_players"].size()), 3);
    QCOMPARE(details["remaining_slots"].get<int>(), 7);
    Records available = await(events.available(open));
    // 45 students less the three already selected. After two more are selected, 5 of 10 places are
    // left and 40 students are available.
    QCOMPARE(int(available.size()), 42);

    const qint64 a = available[0]["id"].get<qint64>(), b = available[1]["id"].get<qint64>();
    await(events.select(open, {a, b}));
    details = await(events.details(true, open));
    QCOMPARE(int(details["selected_players"].size()), 5);
    QCOMPARE(details["remaining_slots"].get<int>(), 5);
    // New participants go to the end in the order they were sent, so the second of the two is the
    // fifth entry.
    QCOMPARE(details["selected_players"][4]["player_id"].get<qint64>(), b);
    QCOMPARE(str(details["selected_players"][4]["player"]["username"]), str(available[1]["username"]));
    QCOMPARE(int(await(events.available(open)).size()), 40);

    await(events.remove(open, a));
    details = await(events.details(true, open));
    QCOMPARE(int(details["selected_players"].size()), 4);
    // In the list of competitions selected_players is a number; in details() the same name holds
    // an array of players. After the removal both must say 4, with 10 - 4 = 6 places left.
    const Json listed = findRecord(_send(workspace::competitions())["data"], open);
    QCOMPARE(listed["selected_players"].get<int>(), 4);
    QCOMPARE(listed["remaining_slots"].get<int>(), 6);

    // More students than places, and a competition whose selection has closed.
    QList<qint64> seven;
    for (const Json &student : await(events.available(open))) {
        // Seven is one more than the six places left, the smallest selection that has to be
        // refused.
        if (seven.size() == 7) break;
        seven.append(student["id"].get<qint64>());
    }
    auto error = failure(events.select(open, seven));
    QVERIFY(error);
    QCOMPARE(error->statusCode(), 422);
    QCOMPARE(error->message(), QStringLiteral("Only 6 places remain in this competition."));
    // The selection is refused as a whole: filling the six free places and dropping the seventh
    // student would give 10 here.
    QCOMPARE(int(await(events.details(true, open))["selected_players"].size()), 4);
    // Student a was removed from the other competition above, so nothing but the closed selection
    // stands in the way.
    error = failure(events.select(3, {a}));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("Participant selection is closed for this competition."));
}

void SandboxScenarios::competitionResults() {
    _signIn();
    EventRepository events(_api.get());
    const EventResults results = await(events.results(true, 3));  // completed, results at the top level
    QCOMPARE(int(results.results.size()), 4);
    // Two rankings side by side: the best of this institution's four participants is first among
    // them but fourth overall. Mixing up the two members would show here.
    QCOMPARE(results.results[0]["institution_rank"].get<int>(), 1);
    QCOMPARE(results.results[0]["overall_rank"].get<int>(), 4);
    QCOMPARE(results.results[3]["institution_rank"].get<int>(), 4);
    QCOMPARE(results.stats["total_participants"].get<int>(), 4);
    QCOMPARE(results.stats["average_score"].get<double>(), 77.0);
}

// ---- Subscription, payments and support ----

void SandboxScenarios::subscriptionAndTrial() {
    _signIn();
    AccountRepository account(_api.get());
    SubscriptionOverview overview = await(account.subscription());
    QCOMPARE(str(overview.current["plan"]["name"]), QStringLiteral("Growth"));
    QCOMPARE(overview.current["current_student_count"].get<int>(), 45);
    QCOMPARE(int(overview.history.size()), 3);
    QCOMPARE(int(overview.plans.size()), 5);

    await(account.trial(3));
    overview = await(account.subscription());
    QCOMPARE(str(overview.current["status"]), QStringLiteral("trial"));
    QCOMPARE(str(overview.current["plan"]["name"]), QStringLiteral("Campus"));
    // Parsing also catches an absent date: str() turns null into "null", which is no ISO date.
    QVERIFY(QDate::fromString(str(overview.current["trial_end_date"]), Qt::ISODate).isValid());
    // Starting the trial adds an entry to the three seeded ones instead of changing one of them.
    QCOMPARE(int(overview.history.size()), 4);

    // Not the plan tried above, so the used trial has to come from the seeded data.
    const auto used = failure(account.trial(1));
    QVERIFY(used);
    QCOMPARE(used->statusCode(), 422);
    QCOMPARE(used->message(), QStringLiteral("The free trial of this plan has already been used."));
}

void SandboxScenarios::paymentsAndReceipts() {
    _signIn();
    AccountRepository account(_api.get());
    Json page = await(account.payments(1));
    QCOMPARE(int(page["data"].size()), 5);
    QCOMPARE(page["pagination"]["totalPages"].get<int>(), 1);

    // A payment with a reference only, and one with a receipt file.
    const Json plain = await(account.submit(paymentBody("QJK81MN2ZP")));
    QCOMPARE(str(plain["payment_status"]), QStringLiteral("pending"));
    QCOMPARE(str(plain["external_transaction_id"]), QStringLiteral("QJK81MN2ZP"));
    QVERIFY(plain["provider_response"].is_null());
    // Line breaks, control bytes and a byte above 127 at the front: the download compared below
    // must return them unchanged after the multipart upload, which itself uses line breaks to
    // separate its parts.
    const QByteArray image = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, '\x07');
    // The file name is given as a full Windows path; original_name must keep the last part alone,
    // including its space.
    const Json withReceipt = await(account.submit(paymentBody(""), QStringLiteral("C:\\scans\\M-Pesa receipt.png"), image));
    const QString path = str(withReceipt["provider_response"]["receipt_path"]);
    QCOMPARE(str(withReceipt["provider_response"]["original_name"]), QStringLiteral("M-Pesa receipt.png"));
    // The stored path ends in the name that downloadReceipt() expects, so the part after the last
    // slash is passed on.
    QCOMPARE(await(_api->downloadReceipt(path.section(u'/', -1))), image);

    page = await(account.payments(1));
    // Five seeded payments and the two submitted above. The same number is expected at the end of
    // the test, because the refused submissions must not leave a record.
    QCOMPARE(int(page["data"].size()), 7);
    const Json stored = await(account.payment(plain["id"].get<qint64>()));
    QCOMPARE(str(stored["transaction_id"]), str(plain["transaction_id"]));
    QCOMPARE(str(stored["billing_cycle"]), QStringLiteral("yearly"));
    QCOMPARE(str(stored["amount"]), QStringLiteral("48000"));  // quarterly 12,000 × 4

    // A seeded receipt, and the refusals a user can meet.
    QVERIFY(await(_api->downloadReceipt(QStringLiteral("receipt-1.pdf"))).startsWith("%PDF-"));
    auto error = failure(_api->downloadReceipt(QStringLiteral("receipt-404.pdf")));
    QVERIFY(error);
    QCOMPARE(error->statusCode(), 404);
    QCOMPARE(error->message(), QStringLiteral("Receipt not found."));
    // The same body was accepted above with a receipt attached; without one there is nothing to
    // identify the payment by.
    error = failure(account.submit(paymentBody("")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("Enter a payment reference or attach a receipt."));
    // This reference belongs to the first payment of this test, which is still pending: it counts
    // as used from the moment it is submitted.
    error = failure(account.submit(paymentBody("QJK81MN2ZP")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("This payment reference has already been submitted."));
    QCOMPARE(int(await(account.payments(1))["data"].size()), 7);
}

void SandboxScenarios::supportTickets() {
    _signIn();
    AccountRepository account(_api.get());
    QCOMPARE(int(await(account.tickets(1))["data"].size()), 5);

    const Json ticket = await(account.createTicket({{"subject", "Class list import"},
                                                  {"message", "Can we import students from a spreadsheet?"},
                                                  {"category", "feature_request"},
                                                  {"priority", "low"}}));
    const qint64 id = ticket["id"].get<qint64>();
    QCOMPARE(str(ticket["status"]), QStringLiteral("open"));
    // The list puts the newest ticket first, ahead of the five seeded ones.
    const Json newest = await(account.tickets(1))["data"][0];
    QCOMPARE(newest["id"].get<qint64>(), id);

    await(account.reply(id, QStringLiteral("  The file has about 300 rows.  ")));
    const Json conversation = await(account.ticket(id));
    QCOMPARE(int(conversation["replies"].size()), 1);
    // The reply was sent with spaces around it and has to be stored without them.
    QCOMPARE(str(conversation["replies"][0]["message"]), QStringLiteral("The file has about 300 rows."));
    QCOMPARE(conversation["replies"][0]["is_admin"].get<bool>(), false);
    QCOMPARE(str(conversation["replies"][0]["user"]["name"]), QStringLiteral("Grace Wanjiru"));

    const auto closed = failure(account.reply(2, QStringLiteral("One more question.")));
    QVERIFY(closed);
    QCOMPARE(closed->statusCode(), 422);
    QCOMPARE(closed->message(), QStringLiteral("This ticket is closed and no longer takes replies."));
    // The three seeded replies are still the whole conversation, so the refused one was not added
    // before the check for a closed ticket.
    QCOMPARE(int(await(account.ticket(2))["replies"].size()), 3);
}

// ---- Fault switches ----

void SandboxScenarios::faultSwitches_data() {
    QTest::addColumn<double>("failRate");
    QTest::addColumn<QString>("hangPath");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // The request is unsigned and would normally get a 401, so a 500 shows that the failure switch
    // takes the place of the usual answer.
    QTest::newRow("every answer fails") << 1.0 << QString() << 0 << 500
        << "The service is temporarily unavailable. Please try again.";
    // A hanging endpoint leaves the client to give up by itself: there is no HTTP answer, hence
    // status 0. The next row hangs a different path and must leave this request alone.
    QTest::newRow("the endpoint hangs") << 0.0 << QStringLiteral("institutions/dashboard-stats") << 0 << 0
        << "The request timed out. Check history before retrying a submission, as it may have reached the server.";
    QTest::newRow("another endpoint hangs") << 0.0 << QStringLiteral("/api/institutions/contests") << 0 << 401
        << "Please sign in again.";
    QTest::newRow("slow answer") << 0.0 << QString() << 300 << 401 << "Please sign in again.";
}

void SandboxScenarios::faultSwitches() {
    QFETCH(double, failRate);
    QFETCH(QString, hangPath);
    QFETCH(int, latencyMs);
    QFETCH(int, status);
    QFETCH(QString, message);

    SandboxOptions options;
    options.failRate = failRate;
    options.hangPath = hangPath;
    options.latencyMs = latencyMs;
    // 1500 ms keeps the hanging row short and still leaves the slow row, delayed by 300 ms, ample
    // time to be answered.
    _start(options, 1500);
    QElapsedTimer clock;
    clock.start();
    // Unsigned, so an untouched request is answered with 401.
    const auto error = failure(_api->request(QStringLiteral("GET"), QStringLiteral("institutions/dashboard-stats")));
    QVERIFY(error);
    QCOMPARE(error->statusCode(), status);
    QCOMPARE(error->message(), message);
    // Checks something in the slow row alone; the other rows have a latency of 0.
    QVERIFY(clock.elapsed() >= latencyMs);
}

// With a random seed the failures and the latency's jitter are the seed's
// draws: one for the failure (when failures are on), then one for the
// jitter, per answer.
void SandboxScenarios::seededFaults_data() {
    QTest::addColumn<double>("failRate");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<int>("jitterMs");
    QTest::addColumn<quint64>("seed");

    QTest::newRow("jitter only") << 0.0 << 0 << 600 << quint64(7);
    QTest::newRow("jitter over a fixed latency") << 0.0 << 150 << 400 << quint64(11);
    QTest::newRow("failures and jitter") << 0.5 << 0 << 500 << quint64(23);
}

void SandboxScenarios::seededFaults() {
    QFETCH(double, failRate);
    QFETCH(int, latencyMs);
    QFETCH(int, jitterMs);
    QFETCH(quint64, seed);

    SandboxOptions options;
    options.failRate = failRate;
    options.latencyMs = latencyMs;
    options.latencyJitterMs = jitterMs;
    options.randomSeed = seed;
    _start(options);
    // A twin of the server's generator: with the same seed and the same order of draws it predicts
    // each answer. A request sent before the loop, such as a sign-in, would use up the server's
    // draws and put the two out of step.
    QRandomGenerator draws(seed);
    // Starting from the opposite ends of the range lets the first draw set both values.
    int shortest = jitterMs, longest = 0;
    bool failed = false, answered = false;
    for (int i = 0; i < 8; ++i) {
        // The order of the condition matters: with a rate of 0 no number is drawn, just as on the
        // server, so the first draw is then the jitter.
        const bool fails = failRate > 0 && draws.generateDouble() < failRate;
        // The upper end of bounded() is exclusive, so 600 + 1 gives jitters from 0 to 600
        // inclusive.
        const int jitter = int(draws.bounded(jitterMs + 1));
        shortest = std::min(shortest, jitter);
        longest = std::max(longest, jitter);
        QElapsedTimer clock;
        clock.start();
        // Unsigned, so an answer that does not fail is a 401.
        const auto error = failure(_api->request(QStringLiteral("GET"), QStringLiteral("institutions/dashboard-stats")));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), fails ? 500 : 401);
        (fails ? failed : answered) = true;
        const qint64 elapsed = clock.elapsed();
        // The lower limit is exact, because the server has to wait the fixed latency plus this
        // very jitter. The upper one below leaves two seconds for a busy machine: with 150 and 400
        // ms an answer must take less than 2550 ms.
        QVERIFY2(elapsed >= latencyMs + jitter, qPrintable(QStringLiteral("request %1: %2 ms").arg(i).arg(elapsed)));
        QVERIFY2(elapsed < latencyMs + jitterMs + 2000, qPrintable(QStringLiteral("request %1: %2 ms").arg(i).arg(elapsed)));
    }
    // The seeds are chosen so the draws spread over the range and, with
    // failures on, some answers fail and some do not.
    QVERIFY(longest - shortest > jitterMs / 3);
    // In the row with a rate of 0.5 at least one of the eight answers has to fail; in the other
    // two rows none may.
    QCOMPARE(failed, failRate > 0);
    QVERIFY(answered);
}

// ---- Request log ----

void SandboxScenarios::requestLog() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("requests.log"));
    const QByteArray earlier = "{\"time\":\"2026-01-01T00:00:00.000Z\",\"method\":\"GET\",\"path\":\"/api/earlier\","
                               "\"status\":200,\"bodyBytes\":0}";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier + '\n');
    }
    SandboxOptions options;
    options.logFile = path;
    options.hangPath = QStringLiteral("institutions/dashboard-stats");
    _start(options, 1000);

    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const QString wrongPassword = QStringLiteral("guess-1");
    QVERIFY(failure(_api->signIn(kAdmin, wrongPassword)));
    _signIn();
    QVERIFY(failure(send(*_api, workspace::dashboard())));  // never answered, so not in the log
    _studentsPage(2);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    const QString token = _api->token().value_or(QString());
    QVERIFY(!token.isEmpty());

    // Read while the sandbox still runs: every line is there once its answer is.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.endsWith('\n'), text.constData());
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    struct Expected {
        const char *method;
        const char *path;
        int status;
    };
    const QList<Expected> expected = {
        {"POST", "/api/auth/login", 422},
        {"POST", "/api/auth/login", 200},
        {"GET", "/api/auth/institution/profile", 200},  // the sign-in's second step
        {"GET", "/api/institutions/institutions/27/players?page=2&limit=20", 200},
    };
    QVERIFY2(lines.size() == expected.size() + 1, text.constData());
    QCOMPARE(lines[0], earlier);  // appended to, not replaced
    QDateTime previous = before;
    QList<qint64> bodyBytes;
    QStringList digests;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const Json line = Json::parse(lines[i].toStdString(), nullptr, false);
        QVERIFY2(line.is_object(), lines[i].constData());
        std::vector<std::string> keys;
        for (const auto &[key, value] : line.items()) keys.push_back(key);
        QCOMPARE(keys, (std::vector<std::string>{"time", "method", "path", "status", "bodyBytes", "bodyDigest"}));
        QCOMPARE(str(line["method"]), QString::fromLatin1(expected[i - 1].method));
        QCOMPARE(str(line["path"]), QString::fromLatin1(expected[i - 1].path));
        QCOMPARE(line["status"].get<int>(), expected[i - 1].status);
        // "2026-12-17T04:10:00.123Z": UTC with milliseconds, in the order answered.
        const QString stamp = str(line["time"]);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                     .match(stamp).hasMatch(),
                 qPrintable(stamp));
        const QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        QVERIFY(time >= previous && time <= after);
        previous = time;
        bodyBytes.append(line["bodyBytes"].get<qint64>());
        digests.append(str(line["bodyDigest"]));
    }
    // The body's size: the two sign-ins differ by the lengths of their
    // passwords; reads send none.
    QCOMPARE(bodyBytes[1] - bodyBytes[0], kAdminPassword.size() - wrongPassword.size());
    QVERIFY(bodyBytes[0] > 0);
    QCOMPARE(bodyBytes[2], 0);
    QCOMPARE(bodyBytes[3], 0);
    // The digests tell the two sign-in bodies apart; a read has none.
    QCOMPARE(digests[0].size(), 32);
    QVERIFY(digests[1] != digests[0]);
    QCOMPARE(digests[2], QString());
    // Neither the passwords of the sign-in bodies nor the bearer token.
    for (const QString &secret : {kAdminPassword, wrongPassword, token})
        QVERIFY2(!text.contains(secret.toUtf8()), qPrintable(secret));
    QVERIFY(!text.contains("Bearer"));
}

// A request log line stays one line of valid JSON whatever the target holds.
void SandboxScenarios::requestLogLines_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<QString>("path");  // as read back

    QTest::newRow("plain") << QByteArray("DELETE") << QByteArray("/api/institutions/contests/4") << qint64(0)
                           << QStringLiteral("/api/institutions/contests/4");
    QTest::newRow("query with quotes and backslashes")
        << QByteArray("GET") << QByteArray("/api/x?q=\"a\\b\"") << qint64(0) << QStringLiteral("/api/x?q=\"a\\b\"");
    // The two line break characters, the tab and the delete character each become a question mark,
    // so the count of characters stays the same. The quotes in the target must not open members of
    // their own: the status read back is still 201.
    QTest::newRow("line breaks and controls")
        << QByteArray("POST") << QByteArray("/api/x\r\n{\"status\":1}\t\x7f") << qint64(12)
        << QStringLiteral("/api/x??{\"status\":1}??");
    // Each invalid byte is read back as one replacement character, while the valid UTF-8 of the
    // next row comes through unchanged.
    QTest::newRow("not UTF-8") << QByteArray("PUT") << QByteArray("/api/\xff\xfe") << qint64(3)
                               << QStringLiteral("/api/\uFFFD\uFFFD");
    QTest::newRow("UTF-8") << QByteArray("PATCH") << QByteArray("/api/\xd8\xb3\xf0\x9f\x98\x80") << qint64(10000)
                           << QStringLiteral("/api/\u0633\U0001F600");
}

void SandboxScenarios::requestLogLines() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(qint64, bodyBytes);
    QFETCH(QString, path);
    const QDateTime time(QDate(2026, 12, 17), QTime(6, 10, 0, 123), QTimeZone(7200));
    const QByteArray line = requestLogLine(time, method, target, 201, bodyBytes, "0123456789abcdef");
    QVERIFY2(line.endsWith('\n') && line.count('\n') == 1, line.constData());
    const Json read = Json::parse(line.toStdString(), nullptr, false);
    QVERIFY2(read.is_object(), line.constData());
    QCOMPARE(str(read["time"]), QStringLiteral("2026-12-17T04:10:00.123Z"));
    QCOMPARE(str(read["method"]), QString::fromLatin1(method));
    QCOMPARE(str(read["path"]), path);
    QCOMPARE(read["status"].get<int>(), 201);
    QCOMPARE(read["bodyBytes"].get<qint64>(), bodyBytes);
    QCOMPARE(str(read["bodyDigest"]), QStringLiteral("0123456789abcdef"));
}

// Equal bodies have equal digests and different ones different digests;
// the digest is keyed, so it is not the body's plain hash that a guessed
// password could be checked against.
void SandboxScenarios::requestBodyDigests() {
    const QByteArray body = R"({"email":"admin@school.example","password":"guess-1"})";
    const QByteArray digest = requestBodyDigest(body);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(digest)).hasMatch(),
             digest.constData());
    QCOMPARE(requestBodyDigest(QByteArray(body)), digest);
    QVERIFY(requestBodyDigest(QByteArray(body).replace("guess-1", "guess-2")) != digest);
    QVERIFY(!QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().startsWith(digest));
    QCOMPARE(requestBodyDigest({}), QByteArray());
}

void SandboxScenarios::requestLogThatCannotBeOpened_data() {
    QTest::addColumn<QString>("name");  // inside a fresh folder; empty: the folder itself
    QTest::newRow("in a folder that does not exist") << QStringLiteral("missing/requests.log");
    // An empty name selects the folder itself, a path that exists but cannot be opened as a file.
    QTest::newRow("a folder") << QString();
}

void SandboxScenarios::requestLogThatCannotBeOpened() {
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = name.isEmpty() ? folder.path() : folder.filePath(name);
    // Ends before the system's own reason, which differs between machines; the checks therefore
    // compare the beginning alone.
    const QString message = QStringLiteral("Cannot open the request log %1 for appending: ").arg(path);

    SandboxOptions options;
    options.seedFile = QStringLiteral(MOLVARO_SANDBOX_SEED);
    options.certificateFile = QStringLiteral(MOLVARO_TEST_CERT);
    options.keyFile = QStringLiteral(MOLVARO_TEST_KEY);
    options.logFile = path;
    // Built here instead of through _start(), which treats a failed start as a test failure. The
    // server from init() keeps running beside it unused.
    SandboxServer sandbox(options);
    QVERIFY(!sandbox.start(0));
    QVERIFY2(sandbox.errorString().startsWith(message), qPrintable(sandbox.errorString()));
    QCOMPARE(sandbox.port(), quint16(0));

    // The program ends at start with that message, like its other flag errors.
    QProcess program;
    program.start(QStringLiteral(MOLVARO_SANDBOX_PROGRAM),
                  {QStringLiteral("--log"), path, QStringLiteral("--cert"), QStringLiteral(MOLVARO_TEST_CERT),
                   QStringLiteral("--key"), QStringLiteral(MOLVARO_TEST_KEY)});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(error.startsWith(message), qPrintable(error));
    // The program announces itself on standard output once it serves, as the next test relies on;
    // nothing of that may appear when the start fails.
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

// The program's --log flag reaches the server: an answer it gives is in the file.
void SandboxScenarios::programWritesTheRequestLog() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("requests.log"));
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString port = QString::number(probe.serverPort());
    probe.close();

    QProcess program;
    program.start(QStringLiteral(MOLVARO_SANDBOX_PROGRAM),
                  {QStringLiteral("--port"), port, QStringLiteral("--log"), path, QStringLiteral("--cert"),
                   QStringLiteral(MOLVARO_TEST_CERT), QStringLiteral("--key"), QStringLiteral(MOLVARO_TEST_KEY)});
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains("Press Ctrl+C to stop.") && program.state() != QProcess::NotRunning &&
           clock.elapsed() < 20000) {
        program.waitForReadyRead(500);
        output += program.readAllStandardOutput();
    }
    QVERIFY2(output.contains("Press Ctrl+C to stop."), (output + program.readAllStandardError()).constData());
    QVERIFY2(output.contains("Request log: " + QFileInfo(path).absoluteFilePath().toUtf8()), output.constData());

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/api/institutions/dashboard-stats").arg(port)))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    program.kill();
    program.waitForFinished(5000);
    const QByteArray last = "\",\"method\":\"GET\",\"path\":\"/api/institutions/dashboard-stats\",\"status\":401,"
                            "\"bodyBytes\":0,\"bodyDigest\":\"\"}\n";
    QVERIFY2(text.endsWith(last) && text.count('\n') == 1, text.constData());
}

// ---- Seed dates and form data ----

void SandboxScenarios::relativeDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // empty: not a relative date
    QTest::newRow("now") << "now" << "2025-03-01T07:30:00Z";
    QTest::newRow("days and hours") << "now+3d+2h" << "2025-03-04T09:30:00Z";
    QTest::newRow("back in minutes") << "now-45m" << "2025-03-01T06:45:00Z";
    // "today" gives a date without a time, "now" a time to the second. Going back one day from 1
    // March also crosses a month's end, in a year without 29 February.
    QTest::newRow("date only") << "today-1d" << "2025-02-28";
    QTest::newRow("date across a year") << "today+306d" << "2026-01-01";
    // One unknown unit makes the whole text no relative date; the part before it is not used. The
    // next row begins with "now" as well and has to stay ordinary text.
    QTest::newRow("unknown unit") << "now+2w" << "";
    QTest::newRow("ordinary text") << "now and then" << "";
}

void SandboxScenarios::relativeDates() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2025, 3, 1), QTime(7, 30), Qt::UTC);
    QCOMPARE(relativeDate(text, now).value_or(QString()), expected);
}

void SandboxScenarios::multipartForms_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArrayList>("names");      // empty list: refused
    QTest::addColumn<QByteArrayList>("fileNames");
    QTest::addColumn<QByteArrayList>("contents");

    // The file's name holds a semicolon and escaped quotes, and its content a line that starts
    // with two hyphens. Neither may end the value early: the content runs to the line break before
    // the real delimiter, giving "%PDF", a line break and "--x".
    const QByteArray form = "--b1\r\nContent-Disposition: form-data; name=\"plan_id\"\r\n\r\n2\r\n"
                            "--b1\r\nContent-Disposition: form-data; name=\"receiptFile\"; filename=\"a;b \\\"c\\\".pdf\"\r\n"
                            "Content-Type: application/pdf\r\n\r\n%PDF\r\n--x\r\n--b1--\r\n";
    QTest::newRow("plain boundary, quoted file name")
        << QByteArray("multipart/form-data; boundary=b1") << form
        << QByteArrayList{"plan_id", "receiptFile"} << QByteArrayList{"", "a;b \"c\".pdf"}
        << QByteArrayList{"2", "%PDF\r\n--x"};
    // Text ahead of the first delimiter is skipped, and the boundary is read without its quotes
    // and without the parameter that follows it.
    QTest::newRow("quoted boundary and preamble")
        << QByteArray("multipart/form-data; boundary=\"b1\"; charset=utf-8") << "preamble\r\n" + form
        << QByteArrayList{"plan_id", "receiptFile"} << QByteArrayList{"", "a;b \"c\".pdf"}
        << QByteArrayList{"2", "%PDF\r\n--x"};
    // Three allowances in one row: the media type in other letter case, a field name without
    // quotes, and no line break after the closing delimiter. The empty field must still appear as
    // a part.
    QTest::newRow("empty field")
        << QByteArray("Multipart/Form-Data; boundary=zz")
        << QByteArray("--zz\r\nContent-Disposition: form-data; name=notes\r\n\r\n\r\n--zz--")
        << QByteArrayList{"notes"} << QByteArrayList{""} << QByteArrayList{""};
    // A body cut off before its closing delimiter is refused as a whole, although its one field
    // could be read.
    QTest::newRow("no closing delimiter")
        << QByteArray("multipart/form-data; boundary=b1")
        << QByteArray("--b1\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1")
        << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("no boundary") << QByteArray("multipart/form-data") << form
        << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
}

void SandboxScenarios::multipartForms() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArrayList, fileNames);
    QFETCH(QByteArrayList, contents);

    const auto parts = parseMultipart(contentType, body);
    // An empty list of names in the row stands for a refused form, so a row cannot describe an
    // accepted form without parts.
    QCOMPARE(parts.has_value(), !names.isEmpty());
    if (!parts) return;
    // Three lists in the order of the parts: entry i of each belongs to the same part, and a field
    // without a file name has an empty entry there.
    QByteArrayList gotNames, gotFiles, gotContents;
    for (const FormPart &part : *parts) {
        gotNames.append(part.name);
        gotFiles.append(part.fileName);
        gotContents.append(part.data);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotFiles, fileNames);
    QCOMPARE(gotContents, contents);
}

// Runs without a graphical application object, so no display is needed; the event loop it provides
// is enough for the network and the processes started here.
QTEST_GUILESS_MAIN(SandboxScenarios)
#include "tst_sandbox.moc"
