// Every repository and workspace operation against the test server: the exact
// request it sends (method, path and query, body bytes) and what it returns
// or refuses.

#include "data/account_repository.h"
#include "data/event_repository.h"
#include "data/workspace_requests.h"
#include "test_server.h"

#include <QtTest>

#include <functional>

namespace {

// The repositories keep a pointer to the same api that this struct refers to, so the api has to
// outlive it. Workspace cases have no repository and go through send(c.api, ...) instead, which is
// why the api is here as well.
struct Clients {
    InstitutionApi &api;
    EventRepository events;
    AccountRepository account;
};

// One operation: what it sends and what a given answer turns into.
struct Case {
    // Names the row in the test output, so a failing case can be found by its text.
    const char *name;
    // Takes the clients as an argument and captures nothing, because the table is built before any
    // server exists. Nothing is sent until requests() makes the call.
    std::function<QCoro::Task<Json>(Clients &)> call;  // result as JSON for comparison
    QByteArray method;
    // Path and query as they stand in the request line, with percent escapes still in place. A
    // value that was encoded twice or not at all therefore shows up as a difference.
    QByteArray target;
    // Key order counts because the bytes are compared as text. The body with name, class_id,
    // status is not in alphabetical order, so sorting the keys anywhere on the way would fail that
    // row.
    QByteArray body;    // exact bytes; empty for none
    Json answer;        // the server's answer (status 200)
    Json result;        // what the operation returns
};

// Gives operations that return nothing a value to compare. If the awaited task throws, the
// exception passes through and "done" is not produced. The task is taken by value so that it lives
// in this coroutine until the await is over.
QCoro::Task<Json> done(QCoro::Task<> task) {
    co_await std::move(task);
    co_return Json("done");
}

// Turns the records into a JSON array. An empty list becomes [] and not null, which the row for
// classes without data relies on.
QCoro::Task<Json> list(QCoro::Task<Records> task) {
    const Records records = co_await std::move(task);
    // Round brackets matter here: with braces the JSON library may take the argument as a list of
    // one element and return an array inside an array.
    co_return Json(records);
}

// An answer without a data member. It serves operations that return nothing, and workspace calls,
// which are expected to hand back the whole answer unchanged.
const Json ok = {{"success", true}};
// Appears wrapped in data as the answer and bare as the result, so those rows prove that the
// repository takes the object out of its wrapper.
const Json contest = {{"id", 4}, {"name", "Stoichiometry sprint"}, {"status", "draft"}};

// Builds the table on the first call and returns the same vector afterwards. The index stored by
// requests_data() therefore still means the same case in requests(), and the references and names
// stay valid for the whole run.
const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        // Events
        {"details of a contest", [](Clients &c) { return c.events.details(false, 4); }, "GET",
         "/api/institutions/contests/4", "", {{"data", contest}}, contest},
        {"details of a competition", [](Clients &c) { return c.events.details(true, 7); }, "GET",
         "/api/institution/competitions/7", "", {{"data", {{"id", 7}}}}, {{"id", 7}}},
        {"create a contest", [](Clients &c) {
             // Without an id the contest is created with POST; the next row passes 4 as the id and
             // expects PUT on that contest. The null class_id must arrive as null and not be left
             // out.
             return c.events.saveContest(Json{{"name", "A"}, {"class_id", nullptr}, {"status", "draft"}});
         }, "POST", "/api/institutions/contests", R"({"name":"A","class_id":null,"status":"draft"})",
         {{"data", contest}}, contest},
        {"update a contest", [](Clients &c) { return c.events.saveContest(Json{{"name", "B"}, {"max_attempts", 2}}, 4); },
         "PUT", "/api/institutions/contests/4", R"({"name":"B","max_attempts":2})", {{"data", contest}}, contest},
        {"add a question", [](Clients &c) { return done(c.events.saveQuestion(4, Json{{"question_text", "H2O?"}, {"points", 2}})); },
         "POST", "/api/institutions/contests/4/questions", R"({"question_text":"H2O?","points":2})", ok, "done"},
        {"update a question", [](Clients &c) { return done(c.events.saveQuestion(4, Json{{"points", 1}}, 11)); },
         "PUT", "/api/institutions/contests/4/questions/11", R"({"points":1})", ok, "done"},
        {"delete a question", [](Clients &c) { return done(c.events.deleteQuestion(4, 11)); }, "DELETE",
         "/api/institutions/contests/4/questions/11", "", ok, "done"},
        {"delete a contest", [](Clients &c) { return done(c.events.deleteContest(4)); }, "DELETE",
         "/api/institutions/contests/4", "", ok, "done"},
        {"change a contest status", [](Clients &c) { return done(c.events.status(4, QStringLiteral("published"))); },
         "PUT", "/api/institutions/contests/4/status", R"({"status":"published"})", ok, "done"},
        {"classes", [](Clients &c) { return list(c.events.classes()); }, "GET", "/api/institutions/classes", "",
         {{"data", {{{"id", 1}, {"name", "Form 1"}}}}}, Json::array({{{"id", 1}, {"name", "Form 1"}}})},
        {"classes without data", [](Clients &c) { return list(c.events.classes()); }, "GET", "/api/institutions/classes",
         "", ok, Json::array()},
        {"available students", [](Clients &c) { return list(c.events.available(7)); }, "GET",
         "/api/institution/competitions/7/available-players", "", {{"data", {{{"id", 5}}}}}, Json::array({{{"id", 5}}})},
        {"select students in order, each once", [](Clients &c) { return done(c.events.select(7, {9, 3, 9, 12})); },
         "POST", "/api/institution/competitions/7/select-players", R"({"playerIds":[9,3,12]})", ok, "done"},
        {"remove a participant", [](Clients &c) { return done(c.events.remove(7, 9)); }, "DELETE",
         "/api/institution/competitions/7/players/9", "", ok, "done"},
        // Account
        {"plans", [](Clients &c) { return list(c.account.plans()); }, "GET", "/api/subscriptions/plans", "",
         {{"data", {{{"id", 2}}}}}, Json::array({{{"id", 2}}})},
        {"trial request", [](Clients &c) { return done(c.account.trial(2)); }, "POST", "/api/subscriptions",
         R"({"plan_id":2})", ok, "done"},
        {"payments page", [](Clients &c) { return c.account.payments(3); }, "GET",
         "/api/payments/transactions?page=3&limit=20", "", {{"data", Json::array()}, {"pagination", {{"totalPages", 4}}}},
         {{"data", Json::array()}, {"pagination", {{"totalPages", 4}}}}},
        {"one payment", [](Clients &c) { return c.account.payment(8); }, "GET", "/api/payments/transactions/8", "",
         {{"data", {{"id", 8}}}}, {{"id", 8}}},
        {"payment without receipt", [](Clients &c) {
             // Without a receipt the payment goes out as JSON, and the empty notes field is still
             // sent as "". The upload in submitWithReceiptUploads() takes another form and leaves
             // out a field that is null.
             return c.account.submit(Json{{"plan_id", 2}, {"paymentMethod", "mpesa"}, {"billingCycle", "monthly"},
                                          {"transactionReference", "QX1"}, {"phoneNumber", "0712"}, {"notes", ""}});
         }, "POST", "/api/payments",
         R"({"plan_id":2,"paymentMethod":"mpesa","billingCycle":"monthly","transactionReference":"QX1","phoneNumber":"0712","notes":""})",
         {{"data", {{"id", 30}, {"payment_status", "pending"}}}}, {{"id", 30}, {"payment_status", "pending"}}},
        {"tickets page", [](Clients &c) { return c.account.tickets(1); }, "GET", "/api/support/tickets?page=1&limit=20", "",
         {{"data", Json::array()}}, {{"data", Json::array()}}},
        {"one ticket", [](Clients &c) { return c.account.ticket(6); }, "GET", "/api/support/tickets/6", "",
         {{"data", {{"id", 6}, {"replies", Json::array()}}}}, {{"id", 6}, {"replies", Json::array()}}},
        {"create a ticket", [](Clients &c) {
             // The result is the data object of the answer, here just the id 6, and not an echo of
             // the fields that were sent.
             return c.account.createTicket(Json{{"subject", "Login"}, {"message", "Help"}, {"category", "technical"},
                                                {"priority", "high"}});
         }, "POST", "/api/support/tickets", R"({"subject":"Login","message":"Help","category":"technical","priority":"high"})",
         {{"data", {{"id", 6}}}}, {{"id", 6}}},
        {"reply trimmed", [](Clients &c) { return done(c.account.reply(6, QStringLiteral("  Thanks!\n"))); }, "POST",
         "/api/support/tickets/6/reply", R"({"message":"Thanks!"})", ok, "done"},
        // Workspace
        {"dashboard", [](Clients &c) { return send(c.api, workspace::dashboard()); }, "GET",
         "/api/institutions/dashboard-stats", "", ok, ok},
        {"students page", [](Clients &c) { return send(c.api, workspace::students(Json{{"institution_id", 12}}, 2)); },
         "GET", "/api/institutions/institutions/12/players?page=2&limit=20", "", ok, ok},
        {"students without institution id", [](Clients &c) { return send(c.api, workspace::students(Json::object(), 1)); },
         "GET", "/api/institutions/institutions/null/players?page=1&limit=20", "", ok, ok},
        {"students with a hostile institution id", [](Clients &c) {
             // The id must remain one path segment. Its slashes become %2F and its question mark
             // %3F; left as they are, they would lead to another route and start the query too
             // early.
             return send(c.api, workspace::students(Json{{"institution_id", "3/../../auth/logout?x"}}, 1));
         }, "GET", "/api/institutions/institutions/3%2F..%2F..%2Fauth%2Flogout%3Fx/players?page=1&limit=20", "", ok, ok},
        {"membership requests page", [](Clients &c) { return send(c.api, workspace::membershipRequests(1)); }, "GET",
         "/api/institutions/requests?page=1&limit=20&status=pending", "", ok, ok},
        {"approve", [](Clients &c) { return send(c.api, workspace::decide(15, true)); }, "PUT",
         "/api/institutions/join-request/15/accept", "", ok, ok},
        {"reject a text id", [](Clients &c) { return send(c.api, workspace::decide("r-15", false)); }, "PUT",
         "/api/institutions/join-request/r-15/reject", "", ok, ok},
        {"assign a class as received", [](Clients &c) { return send(c.api, workspace::assignClass(21, "3")); }, "PUT",
         "/api/institutions/players/21/assign-class", R"({"classId":"3"})", ok, ok},
        {"classes list", [](Clients &c) { return send(c.api, workspace::classes()); }, "GET", "/api/institutions/classes", "",
         ok, ok},
        {"create a class trimmed", [](Clients &c) {
             // Both texts are trimmed. A level of three spaces becomes "" and stays in the body,
             // so the server sees an empty level and not a missing one.
             return send(c.api, workspace::createClass(QStringLiteral("  Form 2 East "), QStringLiteral("   ")));
         }, "POST", "/api/institutions/classes", R"({"name":"Form 2 East","level":""})", ok, ok},
        {"class members", [](Clients &c) { return send(c.api, workspace::classStudents(3)); }, "GET",
         "/api/institutions/classes/3/students", "", ok, ok},
        {"contests", [](Clients &c) { return send(c.api, workspace::contests()); }, "GET", "/api/institutions/contests", "",
         ok, ok},
        {"competitions", [](Clients &c) { return send(c.api, workspace::competitions()); }, "GET",
         "/api/institution/competitions", "", ok, ok},
        {"profile", [](Clients &c) { return send(c.api, workspace::profile()); }, "GET", "/api/auth/institution/profile", "",
         ok, ok},
        {"profile update trimmed, in order", [](Clients &c) {
             // The arguments are name, email, phone, website, address and description, in the same
             // order as the keys of the body. The null QString for the phone is sent as "" and not
             // as null.
             return send(c.api, workspace::updateProfile(QStringLiteral(" Hillcrest "), QStringLiteral("a@b.c "),
                                                         QString(), QStringLiteral(" https://h.ac.ke"),
                                                         QStringLiteral("Box 1"), QStringLiteral(" Day school ")));
         }, "PUT", "/api/auth/institution/profile",
         R"({"institutionName":"Hillcrest","email":"a@b.c","phone":"","website":"https://h.ac.ke","address":"Box 1","description":"Day school"})",
         ok, ok},
    };
    return all;
}

}  // namespace

// Qt Test runs each private slot as a test, except that requests_data() only supplies the rows for
// requests(). Each test creates its own server and api, so queued answers, routes and recorded
// requests do not carry over from one test or row to the next.
class TestRepositories : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void contestResultsInsideData();
    void competitionResultsAtTopLevel();
    void resultShapes();
    void dataMustBeAnObject();
    void emptySelectionIsRefused();
    void subscriptionSendsAllThreeAtOnce();
    void subscriptionFailsWithTheFirstFailure();
    void subscriptionHistoryNeedsAnObject();
    void submitWithReceiptUploads();
};

// Only the index goes through the data table. Case holds a std::function and JSON values, and this
// way it never has to pass through Qt's meta-type system.
void TestRepositories::requests_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(cases().size()); ++i) QTest::newRow(cases()[i].name) << i;
}

// Runs one case from start to end: sign in, queue the answer, make the call, then compare the
// single recorded request and the result.
void TestRepositories::requests() {
    QFETCH(int, index);
    const Case &c = cases()[index];
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    // Signing in comes before the answer is queued, so that answer is left for the case's own
    // call. The checks below count on a signed-in client and on a request list without any trace
    // of the sign-in.
    signInFor(server, api);
    Clients clients{api, EventRepository(&api), AccountRepository(&api)};
    server.next(200, c.answer);
    const Json result = await(c.call(clients));
    // Catches a repeated or additional request as well as a missing one. It must come before
    // last() is read, since QCOMPARE leaves the function on failure and there may be no request to
    // look at.
    QCOMPARE(server.requests().size(), 1);
    const HttpRequest &sent = server.last();
    QCOMPARE(sent.method, c.method);
    QCOMPARE(sent.target, c.target);
    QCOMPARE(sent.body, c.body);
    // Expected for all cases in the table, including GET and DELETE requests whose body is empty.
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
    QCOMPARE(result, c.result);
}

// The flag false selects a contest, whose results are read from inside data. Three answers are
// tried in turn: a complete one, one without data, and one whose data has neither results nor
// stats.
void TestRepositories::contestResultsInsideData() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    EventRepository events(&api);
    server.next(200, {{"data", {{"results", {{{"rank", 1}, {"player_name", "Amina"}}}}, {"stats", {{"total_participants", 1}}}}}});
    const EventResults results = await(events.results(false, 4));
    QCOMPARE(server.last().target, QByteArray("/api/institutions/contests/4/results"));
    // The size_t(1) is needed because QCOMPARE wants the same type on both sides.
    QCOMPARE(results.results.size(), size_t(1));
    QCOMPARE(results.results[0]["player_name"], "Amina");
    QCOMPARE(results.stats, Json({{"total_participants", 1}}));

    // Without a data object the answer is unusable; without members the view is empty.
    server.next(200, {{"results", Json::array()}, {"stats", Json::object()}});
    // This top-level layout is the one that competitions are read from, so the failure also shows
    // that a contest does not fall back to it.
    QVERIFY(failsOtherwise(events.results(false, 4)));
    server.next(200, {{"data", {{"other", 1}}}});
    // A data object with unrelated members is accepted. Missing results become an empty list and
    // missing stats become {} and not null, so callers can read both without a check.
    const EventResults empty = await(events.results(false, 4));
    QVERIFY(empty.results.empty());
    QCOMPARE(empty.stats, Json::object());
}

// The flag true selects a competition. Its path starts with /api/institution, without the plural s
// that contests have, and its results are read from the top level of the answer.
void TestRepositories::competitionResultsAtTopLevel() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    EventRepository events(&api);
    server.next(200, {{"success", true}, {"results", {{{"institution_rank", 2}}}}});
    const EventResults results = await(events.results(true, 7));
    QCOMPARE(server.last().target, QByteArray("/api/institution/competitions/7/results"));
    QCOMPARE(results.results.size(), size_t(1));
    QCOMPARE(results.stats, Json::object());  // no stats: an empty object

    // Results wrapped in data are not where competitions put them.
    server.next(200, {{"data", {{"results", {{{"rank", 1}}}}, {"stats", {{"highest_score", 9}}}}}});
    // No failure is expected here: the top level has no results, which counts as an empty list.
    // The rank and the score inside data are ignored.
    const EventResults wrapped = await(events.results(true, 7));
    QVERIFY(wrapped.results.empty());
    QCOMPARE(wrapped.stats, Json::object());
}

// Missing results are fine, but results of the wrong type are not. A competition with the array
// [1,2] fails because its entries are not objects, and a contest with the text "none" fails
// because it is not a list.
void TestRepositories::resultShapes() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    EventRepository events(&api);
    server.next(200, {{"results", {1, 2}}});
    QVERIFY(failsOtherwise(events.results(true, 7)));
    server.next(200, {{"data", {{"results", "none"}}}});
    QVERIFY(failsOtherwise(events.results(false, 7)));
}

void TestRepositories::dataMustBeAnObject() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    EventRepository events(&api);
    AccountRepository account(&api);
    // One fallback answers all six calls below, so no answer has to be queued for each. The empty
    // array is a data member that is present but is not the object these operations need.
    server.fallback(jsonResponse(200, {{"data", Json::array()}}));
    QVERIFY(failsOtherwise(events.details(false, 1)));
    QVERIFY(failsOtherwise(events.saveContest(Json{{"name", "x"}})));
    QVERIFY(failsOtherwise(account.payment(1)));
    QVERIFY(failsOtherwise(account.ticket(1)));
    QVERIFY(failsOtherwise(account.createTicket(Json{{"subject", "x"}})));
    QVERIFY(failsOtherwise(account.submit(Json{{"plan_id", 1}})));
    // The list operations need another answer, because [] would be a valid empty list for them.
    // With [1,2] the entries are numbers instead of objects, and that must fail.
    server.fallback(jsonResponse(200, {{"data", {1, 2}}}));
    QVERIFY(failsOtherwise(events.classes()));
    QVERIFY(failsOtherwise(account.plans()));
}

void TestRepositories::emptySelectionIsRefused() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    EventRepository events(&api);
    // No answer is queued because the refusal has to happen before anything is sent. The empty
    // request list at the end proves that it did.
    const auto error = failure(events.select(7, {}));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("Select at least one student."));
    // Status 0 marks an error that did not come from an HTTP answer.
    QCOMPARE(error->statusCode(), 0);
    QVERIFY(server.requests().isEmpty());
}

void TestRepositories::subscriptionSendsAllThreeAtOnce() {
    TestServer server;
    // A short limit: requests sent one after another time out instead of passing.
    InstitutionApi api(apiBase(server.base().toString()), nullptr, 2000);
    AccountRepository account(&api);
    // Every answer is held until all three requests have arrived: only
    // requests sent together can finish.
    const auto held = [&server](const Json &body) {
        // The lambda holds the server by reference. That works because the server is declared
        // before everything that uses it and is destroyed after it.
        HttpResponse response = jsonResponse(200, body);
        // The test is "at least three" and not "exactly three" because the second subscription()
        // call below adds to the same list. The routes that are still held must then answer at
        // once.
        response.until = [&server] { return server.requests().size() >= 3; };
        return response;
    };
    // Answers are tied to their paths and not queued, since three requests sent together may
    // arrive in any order. A null data member is valid here and means that there is no current
    // subscription.
    server.on("GET", "/api/subscriptions/my-subscription", held({{"data", nullptr}}));
    server.on("GET", "/api/subscriptions/my-history", held({{"data", {{"history", {{{"status", "expired"}}}}}}}));
    server.on("GET", "/api/subscriptions/plans", held({{"data", {{{"id", 1}}}}}));
    const SubscriptionOverview overview = await(account.subscription());
    QCOMPARE(server.requests().size(), 3);
    QVERIFY(overview.current.is_null());
    QCOMPARE(overview.history, Json::array({{{"status", "expired"}}}));
    QCOMPARE(overview.plans, Json::array({{{"id", 1}}}));

    // A history object without history gives null.
    server.on("GET", "/api/subscriptions/my-history", 200, {{"data", {{"total", 0}}}});
    // Only the history route was replaced. The other two are still held, but three requests have
    // been recorded by now, so their condition is already met.
    QVERIFY(await(account.subscription()).history.is_null());
}

// First means first in time and not first in the list of requests. The 404 is held back while the
// 503 comes at once, and the 503 is the error expected.
void TestRepositories::subscriptionFailsWithTheFirstFailure() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    AccountRepository account(&api);
    HttpResponse slowFailure = jsonResponse(404, {{"message", "No subscription"}});
    // The delay keeps the two failures clearly apart. Without it the order of their arrival would
    // be left to chance.
    slowFailure.delayMs = 600;
    server.on("GET", "/api/subscriptions/my-subscription", slowFailure);
    server.on("GET", "/api/subscriptions/my-history", 200, {{"data", {{"history", Json::array()}}}});
    server.on("GET", "/api/subscriptions/plans", 503, {{"message", "down"}});
    const auto error = failure(account.subscription());
    QVERIFY(error);
    // The fixed text for a 503 is expected here, not the word "down" that the server sent as its
    // message.
    QCOMPARE(error->message(), QStringLiteral("The service is temporarily unavailable. Please try again."));
    QCOMPARE(error->statusCode(), 503);
}

// The null subscription and the empty plan list are both valid, so the array in place of the
// history object is the one cause of failure. One unusable answer makes the whole overview fail.
void TestRepositories::subscriptionHistoryNeedsAnObject() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    AccountRepository account(&api);
    server.on("GET", "/api/subscriptions/my-subscription", 200, {{"data", nullptr}});
    server.on("GET", "/api/subscriptions/my-history", 200, {{"data", Json::array()}});
    server.on("GET", "/api/subscriptions/plans", 200, {{"data", Json::array()}});
    QVERIFY(failsOtherwise(account.subscription()));
}

// Passing a file name and bytes switches submit() from a JSON body to a multipart form. The same
// operation without them is covered in the table of cases.
void TestRepositories::submitWithReceiptUploads() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    AccountRepository account(&api);
    // Uses 201 in place of 200 to show that other success codes are accepted too.
    server.next(201, {{"data", {{"id", 31}}}});
    const Json payment = await(account.submit(Json{{"plan_id", 2}, {"notes", nullptr}}, QStringLiteral("scan.png"),
                                              QByteArray("\x89PNG")));
    QCOMPARE(payment, Json({{"id", 31}}));
    // Only the beginning is compared, since the boundary text after it is not known to the test.
    QVERIFY(server.last().header("Content-Type").startsWith("multipart/form-data; boundary="));
    QVERIFY(server.last().body.contains("filename=\"scan.png\"\r\nContent-Type: image/png"));
    // A null field gets no form part at all, unlike the empty text that the JSON form still sends.
    QVERIFY(!server.last().body.contains("name=\"notes\""));

    // The receipt checks come first: nothing is sent.
    server.clearRequests();
    // The earlier upload was cleared from the list first, so the empty list checked below speaks
    // for this call alone.
    const auto error = failure(account.submit(Json{{"plan_id", 2}}, QStringLiteral("scan.gif"), QByteArray("GIF8")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("Choose a PDF, JPG or PNG receipt."));
    QVERIFY(server.requests().isEmpty());
}

// Gives the test a QCoreApplication, which is enough for the event loop and needs no display. The
// .moc include after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRepositories)
#include "tst_repositories.moc"
