// The server client against a real HTTPS server on loopback: request form,
// error mapping, session rules, time limit, sign-in/out and both transfers.

#include "data/institution_api.h"
#include "data/receipts.h"
#include "data/workspace_requests.h"
#include "test_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

// Compared character for character by the errorMapping rows, so a change of wording in the client
// has to be made here as well.
const QString kUnexpected = QStringLiteral("The server returned an unexpected response.");
// Both transport failures, a dropped connection and a closed port, must end in this one text.
const QString kTransport = QStringLiteral(
    "Cannot connect securely to Molvaro. Check your connection; check history before retrying a submission.");

// The boundary of a multipart request's Content-Type.
QByteArray boundaryOf(const HttpRequest &request) {
    // Takes the rest of the header after "boundary=", which is 9 characters long, so the boundary
    // has to be the last parameter and unquoted. A header without one gives an empty array, which
    // uploadForm rejects before it builds the expected body.
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    return at < 0 ? QByteArray() : type.mid(at + 9);
}

// Each part starts with its own delimiter and ends with a line break, so parts can simply be
// joined. The closing "--boundary--" is not added here; uploadForm appends it after the file part.
QByteArray textPart(const QByteArray &boundary, const QByteArray &name, const QByteArray &value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

}  // namespace

class TestInstitutionApi : public QObject {
    Q_OBJECT

private slots:
    void baseAddress_data();
    void baseAddress();
    void compiledBaseAddressIsValid();
    void trailingSlashesReachTheSamePath();
    void requestForm();
    void errorMapping_data();
    void errorMapping();
    void unauthorizedEndsTheSession();
    void unauthorizedSignInSetsTheNotice();
    void lateAnswerAfterSessionEnded();
    void timeLimitCoversTheWholeExchange();
    void transportFailures_data();
    void transportFailures();
    void redirectsAreNotFollowed();
    void identifiersStayInOneSegment_data();
    void identifiersStayInOneSegment();
    void signInSendsTrimmedEmailAndFetchesProfile();
    void signInRefusesUnusableToken_data();
    void signInRefusesUnusableToken();
    void signInRevokesNonInstitutionSession_data();
    void signInRevokesNonInstitutionSession();
    void signInRevokesWhenProfileFails();
    void signOut_data();
    void signOut();
    void uploadForm();
    void uploadChecks_data();
    void uploadChecks();
    void uploadFileNames_data();
    void uploadFileNames();
    void downloadNames_data();
    void downloadNames();
    void downloadAnswers_data();
    void downloadAnswers();
    // Runs on its own (about 80 s): see tests/CMakeLists.txt.
    void slowLineWithTheRealLimit_data();
    void slowLineWithTheRealLimit();
};

void TestInstitutionApi::baseAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("normalised");  // empty: refused
    QTest::newRow("plain") << "https://api.example.org:8443/api" << "https://api.example.org:8443/api/";
    QTest::newRow("one slash") << "https://api.example.org:8443/api/" << "https://api.example.org:8443/api/";
    QTest::newRow("three slashes") << "https://api.example.org:8443/api///" << "https://api.example.org:8443/api/";
    // The scheme comes back in lower case, while the explicit port stays in the text even though
    // 443 is the default for https.
    QTest::newRow("scheme case") << "HTTPS://api.example.org:443/api" << "https://api.example.org:443/api/";
    QTest::newRow("no path") << "https://api.example.org:443" << "https://api.example.org:443/";
    QTest::newRow("http") << "http://api.example.org:8080/api" << "";
    QTest::newRow("query") << "https://api.example.org:443/api?x=1" << "";
    // A bare question mark counts as a query, although it is empty: QUrl tells an empty query from
    // an absent one.
    QTest::newRow("empty query") << "https://api.example.org:443/api?" << "";
    QTest::newRow("fragment") << "https://api.example.org:443/api#top" << "";
    QTest::newRow("user info") << "https://me:pw@api.example.org:443/api" << "";
    QTest::newRow("user only") << "https://me@api.example.org:443/api" << "";
    // Three slashes leave the host empty, so "api" is the path and there is no server to connect
    // to.
    QTest::newRow("no host") << "https:///api" << "";
    QTest::newRow("relative") << "api/v1" << "";
    QTest::newRow("empty") << "" << "";
    // Ports end at 65535, so 99999 makes the whole address invalid.
    QTest::newRow("bad port") << "https://api.example.org:99999/api" << "";
}

void TestInstitutionApi::baseAddress() {
    QFETCH(QString, address);
    QFETCH(QString, normalised);
    // Both outcomes are checked from both sides: an address that is accepted must have an expected
    // form, and one that throws must have none. Without the two QVERIFY2 lines a wrongly accepted
    // or refused row would fail with a less telling comparison.
    try {
        const QUrl base = apiBase(address);
        QVERIFY2(!normalised.isEmpty(), "expected the address to be refused");
        QCOMPARE(base.toString(), normalised);
    } catch (const ApiException &error) {
        QVERIFY2(normalised.isEmpty(), "expected the address to be accepted");
        QCOMPARE(error.message(), QStringLiteral("Configure a valid HTTPS API address."));
        QCOMPARE(error.statusCode(), 0);
    }
}

void TestInstitutionApi::compiledBaseAddressIsValid() {
    const QUrl base = apiBase();
    QCOMPARE(base.scheme(), QStringLiteral("https"));
    // QUrl::port() gives -1 when the address names no port, so this demands an explicit one, even
    // for the https default.
    QVERIFY(base.port() > 0);
    // The closing slash matters because request paths such as "auth/login" are relative: without
    // it, resolving them against the base would replace the last segment instead of adding to it.
    QVERIFY(base.path().endsWith(QLatin1String("/api/")));
}

void TestInstitutionApi::trailingSlashesReachTheSamePath() {
    TestServer server;
    // The same sign-in runs against the plain base and the base with three more slashes; both must
    // reach the same target, with no empty segments left in the path.
    for (const QString &suffix : {QStringLiteral(""), QStringLiteral("///")}) {
        InstitutionApi api(apiBase(server.base().toString() + suffix));
        // Sign-in sends two requests, the login and then the profile fetch, so two answers are
        // queued in that order.
        server.next(200, {{"token", "t"}, {"user", {{"role", "institution"}}}});
        server.next(200, {{"data", {{"institution_id", 1}}}});
        await(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
        // The login is the first request of the pair; last() would give the profile fetch.
        QCOMPARE(server.requests().first().target, QByteArray("/api/auth/login"));
        // Without this, first() in the second round would still find the login of the first round,
        // and the check would pass whatever the suffix did.
        server.clearRequests();
    }
}

void TestInstitutionApi::requestForm() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.next(200, {{"success", true}});
    const Json answer = await(api.request(QStringLiteral("GET"), QStringLiteral("institutions/requests?page=2&limit=20&status=pending")));
    QCOMPARE(answer, Json({{"success", true}}));
    const HttpRequest get = server.last();
    QCOMPARE(get.method, QByteArray("GET"));
    // The query must arrive as written, with its separators unescaped and its parameters in the
    // same order.
    QCOMPARE(get.target, QByteArray("/api/institutions/requests?page=2&limit=20&status=pending"));
    // The JSON content type is sent even on a GET without a body; downloadNames checks that
    // receipt downloads leave it out.
    QCOMPARE(get.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(get.header("Accept"), QByteArray("application/json"));
    // Nobody has signed in yet, so there is no token to send. The DELETE below, after signInFor,
    // must carry one.
    QVERIFY(!get.hasHeader("Authorization"));
    QVERIFY(get.body.isEmpty());

    signInFor(server, api);
    server.next(200, {{"message", "Deleted"}});
    await(api.request(QStringLiteral("DELETE"), QStringLiteral("institutions/contests/4")));
    QCOMPARE(server.last().method, QByteArray("DELETE"));
    QCOMPARE(server.last().header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(server.last().header("Authorization"), QByteArray("Bearer tok-123"));

    // Bodies keep their member order and are UTF-8 JSON.
    server.next(200, {{"success", true}});
    await(api.request(QStringLiteral("PUT"), QStringLiteral("auth/institution/profile"),
                      Json{{"institutionName", "Écolé"}, {"email", "a@b.c"}, {"phone", ""}}));
    // Sorted keys would put "email" first, so this literal also proves the order. The c in the
    // name is written as \x63 because a hex escape runs on over hex digits: "\x89c" would be read
    // as one too large value.
    QCOMPARE(server.last().body, QByteArray("{\"institutionName\":\"\xc3\x89\x63ol\xc3\xa9\",\"email\":\"a@b.c\",\"phone\":\"\"}"));
}

void TestInstitutionApi::errorMapping_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // An empty text alone does not mean success: the code must be 0 too. The row "400 empty
    // message" expects a failure whose text is empty.
    QTest::addColumn<QString>("message");  // empty: success expected
    QTest::addColumn<int>("code");

    const QByteArray json = "application/json";
    // A 2xx answer that cannot be used fails with code 0, not with its HTTP status. Code 200 is
    // kept for answers that were read and said "success": false.
    QTest::newRow("2xx empty body") << 200 << json << QByteArray() << kUnexpected << 0;
    QTest::newRow("2xx not JSON") << 200 << json << QByteArray("<html>ok</html>") << kUnexpected << 0;
    QTest::newRow("2xx array") << 200 << json << QByteArray("[{\"a\":1}]") << kUnexpected << 0;
    // An object without members is refused like a missing body, so callers never get an empty
    // result from a 2xx answer.
    QTest::newRow("2xx empty object") << 201 << json << QByteArray("{}") << kUnexpected << 0;
    QTest::newRow("2xx success false") << 200 << json << QByteArray(R"({"success":false,"message":"Plan is full"})")
                                       << "Plan is full" << 200;
    QTest::newRow("2xx success false, nothing said") << 200 << json << QByteArray(R"({"success":false})")
                                                     << "The request could not be completed (200)." << 200;
    // Just the JSON boolean false marks a failure. The text "false" and null, in this row and the
    // next, leave the answer a success.
    QTest::newRow("2xx success text false is fine") << 200 << json << QByteArray(R"({"success":"false"})") << "" << 0;
    QTest::newRow("2xx success null is fine") << 200 << json << QByteArray(R"({"success":null})") << "" << 0;
    QTest::newRow("2xx invalid UTF-8") << 200 << json << QByteArray("{\"a\":\"\xff\xfe\"}") << kUnexpected << 0;
    // Errors win over the message. Their texts are listed in the order received, one per line,
    // with arrays spread out: "name" gives two lines and "end_date" one. Sorted keys would put
    // "end_date" first, so the row also guards the order.
    QTest::newRow("422 errors in order") << 422 << json
                                         << QByteArray(R"({"message":"ignored","errors":{"name":["Too short","Taken"],"end_date":"Must follow start"}})")
                                         << "Too short\nTaken\nMust follow start" << 422;
    // Values that are not texts are written as their JSON form, so null becomes the word "null"
    // instead of being dropped.
    QTest::newRow("422 errors of other types") << 422 << json << QByteArray(R"({"errors":{"a":[1,true],"b":null,"c":2.5}})")
                                               << "1\ntrue\nnull\n2.5" << 422;
    // For 429, as for 500 and 503 below, the text is fixed and the body is not consulted, even
    // where it holds usable errors.
    QTest::newRow("429 fixed") << 429 << json << QByteArray(R"({"errors":{"a":["x","y"],"b":"z"}})")
                               << "Too many attempts. Please wait a minute and try again." << 429;
    QTest::newRow("503 fixed") << 503 << json << QByteArray(R"({"errors":{"a":["x","y"],"b":"z"}})")
                               << "The service is temporarily unavailable. Please try again." << 503;
    QTest::newRow("500 without body") << 500 << QByteArray() << QByteArray()
                                      << "The service is temporarily unavailable. Please try again." << 500;
    // An empty errors object counts as no errors. With no message either, the general text with
    // the status number is used.
    QTest::newRow("404 empty errors, no message") << 404 << json << QByteArray(R"({"errors":{}})")
                                                  << "The request could not be completed (404)." << 404;
    QTest::newRow("404 message") << 404 << json << QByteArray(R"({"message":"Contest not found"})") << "Contest not found" << 404;
    // A message that is present but empty is passed on as it is, unlike a null one in the next
    // row, which counts as absent and brings the general text.
    QTest::newRow("400 empty message") << 400 << json << QByteArray(R"({"message":""})") << "" << 400;
    QTest::newRow("400 null message") << 400 << json << QByteArray(R"({"message":null})")
                                      << "The request could not be completed (400)." << 400;
    QTest::newRow("400 numeric message") << 400 << json << QByteArray(R"({"message":42})") << "42" << 400;
    // Errors have to be an object to be read; an array is skipped and the message is used.
    QTest::newRow("403 errors not an object") << 403 << json << QByteArray(R"({"errors":["x"],"message":"Forbidden here"})")
                                              << "Forbidden here" << 403;
    QTest::newRow("409 HTML body") << 409 << QByteArray("text/html") << QByteArray("<h1>Conflict</h1>")
                                   << "The request could not be completed (409)." << 409;
    QTest::newRow("named charset") << 400 << QByteArray("application/json; charset=ISO-8859-1")
                                   << QByteArray("{\"message\":\"Caf\xe9 closed\"}") << QString::fromUtf8("Café closed") << 400;
    // The body is 16 characters of two bytes each, hence 32. The length must be given because the
    // bytes contain zeros, at which a plain C string would end. The row also covers quotes around
    // the charset and no space after the semicolon.
    QTest::newRow("quoted charset") << 400 << QByteArray("application/json;charset=\"utf-16le\"")
                                    << QByteArray(reinterpret_cast<const char *>(u"{\"message\":\"Hi\"}"), 32) << "Hi" << 400;
    // Without a charset the content type decides. The bytes C3 A9 are read here as two Latin-1
    // characters; under application/json, three rows down, the same two bytes are one UTF-8
    // character.
    QTest::newRow("other type, no charset: Latin-1") << 400 << QByteArray("text/plain")
                                                     << QByteArray("{\"message\":\"\xc3\xa9\"}") << QString::fromUtf8("Ã©") << 400;
    // A charset that is named but not known leads to Latin-1 even for JSON. The UTF-8 default
    // applies when no charset is named.
    QTest::newRow("unknown charset: Latin-1") << 400 << QByteArray("application/json; charset=x-unknown")
                                              << QByteArray("{\"message\":\"\xe9\"}") << QString::fromUtf8("é") << 400;
    QTest::newRow("JSON without charset: UTF-8") << 400 << QByteArray("application/json")
                                                 << QByteArray("{\"message\":\"\xc3\xa9\"}") << QString::fromUtf8("é") << 400;

    // Hostile shapes. Nesting deep enough to overflow any stack that recurses
    // through it makes the whole answer unusable.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // Valid JSON, but not an object, which is what a 2xx answer has to be.
    QTest::newRow("2xx bare number") << 200 << json << QByteArray("42") << kUnexpected << 0;
    // The outer object counts as a level: 1 + 255 arrays make 256, the deepest nesting accepted.
    // The next row has 1 + 256 = 257 and is refused.
    QTest::newRow("2xx nested 256 deep") << 200 << json << "{\"data\":" + QByteArray(255, '[') + QByteArray(255, ']') + "}"
                                         << "" << 0;
    QTest::newRow("2xx nested 257 deep") << 200 << json << "{\"data\":" + QByteArray(256, '[') + QByteArray(256, ']') + "}"
                                         << kUnexpected << 0;
    // The text holds 1000 opening brackets and then an escaped quote before its real end. A depth
    // count must therefore skip over texts and also know that a backslash keeps a quote from
    // closing one.
    QTest::newRow("brackets inside texts do not nest") << 200 << json << "{\"data\":\"" + QByteArray(1000, '[') + "\\\"\"}"
                                                       << "" << 0;
    QTest::newRow("2xx data nested deep") << 200 << json << "{\"data\":" + deep + "}" << kUnexpected << 0;
    // On an error status a body nested too deeply is treated as if it said nothing, so the general
    // text and the real status remain.
    QTest::newRow("422 message nested deep") << 422 << json << "{\"message\":" + deep + "}"
                                             << "The request could not be completed (422)." << 422;
    // The shallow message "m" is not used either: one member that is too deep discards the body as
    // a whole.
    QTest::newRow("422 errors nested deep") << 422 << json << "{\"message\":\"m\",\"errors\":{\"a\":" + deep + "}}"
                                            << "The request could not be completed (422)." << 422;
    QTest::newRow("401 message nested deep") << 401 << json << "{\"message\":" + deep + "}"
                                             << "Please sign in again." << 401;
    // Arrays are opened one level only. The inner array is written as compact JSON on one line,
    // followed by 1.5 and null; "b" gives the second null, and the empty array "c" adds no line.
    QTest::newRow("422 errors with nested arrays, numbers, nulls")
        << 422 << json << QByteArray(R"({"errors":{"a":[["x",["y"]],1.5,null],"b":null,"c":[]}})")
        << "[\"x\",[\"y\"]]\n1.5\nnull\nnull" << 422;
    // Three empty texts would join to blank lines, so errors without any visible text give way to
    // the message, or to the general text in the next row.
    QTest::newRow("422 errors all empty texts: message") << 422 << json
                                                         << QByteArray(R"({"errors":{"a":"","b":["",""]},"message":"Check the form"})")
                                                         << "Check the form" << 422;
    QTest::newRow("422 errors all empty texts: fallback") << 422 << json << QByteArray(R"({"errors":{"a":[""],"b":""}})")
                                                          << "The request could not be completed (422)." << 422;
    // One text with content is enough to keep the errors. The empty one still takes its line,
    // which is why the result starts with a line break and the message "m" is not used.
    QTest::newRow("422 errors some empty texts") << 422 << json << QByteArray(R"({"errors":{"a":"","b":"Taken"},"message":"m"})")
                                                 << "\nTaken" << 422;
    QTest::newRow("407 is an answer like any other") << 407 << json << QByteArray(R"({"message":"Proxy says no"})")
                                                     << "Proxy says no" << 407;
    // The byte C3 must be followed by a continuation byte, and 28 is not one. The check on UTF-8
    // covers member names as well as values.
    QTest::newRow("2xx invalid UTF-8 in a key") << 200 << json << QByteArray("{\"\xc3\x28\":1}") << kUnexpected << 0;
}

void TestInstitutionApi::errorMapping() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, code);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.next(HttpResponse::bytes(status, contentType, body));
    // Both conditions are needed: with the message alone, the row with an empty 400 message would
    // be taken for a success.
    const bool succeeds = message.isEmpty() && code == 0;
    try {
        const Json answer = await(api.request(QStringLiteral("POST"), QStringLiteral("institutions/classes")));
        QVERIFY2(succeeds, "expected a failure");
        // The success rows do not compare the content; they state the rule for any answer handed
        // to a caller, an object with at least one member.
        QVERIFY(answer.is_object() && !answer.empty());
    } catch (const ApiException &error) {
        // Prints the error's own text when a row that should succeed throws, which shows the rule
        // that refused it.
        QVERIFY2(!succeeds, qPrintable(error.message()));
        QCOMPARE(error.message(), message);
        QCOMPARE(error.statusCode(), code);
    }
}

void TestInstitutionApi::unauthorizedEndsTheSession() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    // Holding the old record keeps it alive, so the next one cannot be placed at the same address.
    // The pointer comparison at the end relies on that.
    const std::shared_ptr<Json> profile = api.profile();
    // Created after signInFor, so the signal from signing in is not counted and the expected count
    // is 1.
    QSignalSpy changed(&api, &InstitutionApi::sessionChanged);
    const int generation = api.generation();
    server.next(401, {{"message", "Token expired"}});
    const auto error = failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes")));
    QVERIFY(error);
    // The server's own text, "Token expired", is not shown: 401 has a fixed message, and the
    // notice carries a different one.
    QCOMPARE(error->message(), QStringLiteral("Please sign in again."));
    QCOMPARE(error->statusCode(), 401);
    QVERIFY(!api.isAuthenticated());
    QVERIFY(!api.token());
    QVERIFY(!api.profile());
    QCOMPARE(api.notice(), std::optional<QString>(QStringLiteral("Your session expired. Please sign in again.")));
    // The generation moves on by exactly one when the session ends, together with a single
    // sessionChanged for token, profile and notice.
    QCOMPARE(api.generation(), generation + 1);
    QCOMPARE(changed.count(), 1);

    // A later sign-in gives a new profile record (a fresh workspace).
    signInFor(server, api);
    // Compares the pointers, not the contents: the same account signing in again must still get a
    // new record.
    QVERIFY(api.profile() != profile);
    QVERIFY(!api.notice());
}

// A 401 is treated alike on every path: a refused login gives the same error, notice and signal as
// an expired session, although no session existed. "Wrong password" is not passed on.
void TestInstitutionApi::unauthorizedSignInSetsTheNotice() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    QSignalSpy changed(&api, &InstitutionApi::sessionChanged);
    server.next(401, {{"message", "Wrong password"}});
    const auto error = failure(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("x")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("Please sign in again."));
    QCOMPARE(error->statusCode(), 401);
    QCOMPARE(api.notice(), std::optional<QString>(QStringLiteral("Your session expired. Please sign in again.")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(server.requests().size(), 1);  // no logout: no token was received
}

void TestInstitutionApi::lateAnswerAfterSessionEnded() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    HttpResponse slow = jsonResponse(200, {{"data", Json::array()}});
    // Long enough for the sign-out below to finish while this answer is still on its way.
    slow.delayMs = 400;
    // The two requests overlap, so their answers are tied to method and path instead of to the
    // order of arrival.
    server.on("GET", "/api/institutions/classes", slow);
    server.on("POST", "/api/auth/logout", 200, {{"success", true}});

    // The task starts at once and runs up to its first wait, so the request goes out without being
    // awaited here.
    QCoro::Task<Json> pending = api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes"));
    // Waits until the server has the request; signing out sooner could end the session before
    // anything was sent. The count of 1 relies on signInFor leaving the request log empty.
    QTRY_COMPARE(server.requests().size(), 1);
    await(api.signOut());
    QVERIFY(!api.isAuthenticated());
    // The logout was confirmed, so there is nothing to report. The late answer below must not end
    // the session a second time.
    QVERIFY(!api.notice());
    // The server answers 200, yet the request fails with code 0: data fetched for a session that
    // has ended is not handed over.
    const auto error = failure(std::move(pending));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("This session has ended. Please sign in again."));
    QCOMPARE(error->statusCode(), 0);
}

void TestInstitutionApi::timeLimitCoversTheWholeExchange() {
    TestServer server;
    // The last argument is the time limit in milliseconds, kept short so that the test does not
    // wait for the normal one.
    InstitutionApi api(apiBase(server.base().toString()), nullptr, 300);
    HttpResponse hang;
    hang.hang = true;
    server.next(hang);
    QElapsedTimer clock;
    clock.start();
    const auto error = failure(api.request(QStringLiteral("POST"), QStringLiteral("payments"), Json{{"plan_id", 1}}));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("The request timed out. Check history before retrying a submission, "
                                              "as it may have reached the server."));
    QCOMPARE(error->statusCode(), 0);
    // Ten times the limit, which leaves room for a slow machine and still shows that the call did
    // not wait without end.
    QVERIFY(clock.elapsed() < 3000);

    // A server that keeps answering slowly, but answers, also runs out of time.
    HttpResponse slow = jsonResponse(200, {{"success", true}});
    // 800 ms is beyond the limit of 300, so the complete and valid answer arrives too late to
    // count.
    slow.delayMs = 800;
    server.next(slow);
    QCOMPARE(failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes")))->statusCode(), 0);
}

void TestInstitutionApi::transportFailures_data() {
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<bool>("upload");  // a receipt upload, which has a connection of its own
    QTest::newRow("connection dropped") << false << false;
    QTest::newRow("nothing listening") << true << false;
    QTest::newRow("upload, connection dropped") << false << true;
    QTest::newRow("upload, nothing listening") << true << true;
}

// No connection fails with the transport text; with nothing listening the
// request certainly never went out, so sending it again is safe.
void TestInstitutionApi::transportFailures() {
    QFETCH(bool, closedPort);
    QFETCH(bool, upload);
    TestServer server;
    QUrl base = server.base();
    if (closedPort) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        base.setPort(probe.serverPort());
        probe.close();
    } else {
        HttpResponse drop;
        drop.drop = true;
        server.fallback(drop);  // the client may retry once on a fresh connection
    }
    InstitutionApi api(apiBase(base.toString()));
    const auto error =
        upload ? failure(api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(64 * 1024, 'r'), QStringLiteral("r.png")))
               : failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes")));
    QVERIFY(error);
    QCOMPARE(error->message(), kTransport);
    QCOMPARE(error->statusCode(), 0);
    QCOMPARE(error->neverSent(), closedPort);
}

void TestInstitutionApi::redirectsAreNotFollowed() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    // The target of the redirect really exists and would answer 200, so a client that followed it
    // would succeed and be noticed.
    server.on("GET", "/api/elsewhere", 200, {{"data", "followed"}});
    server.next(jsonResponse(302, {{"message", "Moved"}}).withHeader("Location", "/api/elsewhere"));
    auto error = failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("Moved"));
    QCOMPARE(error->statusCode(), 302);
    // A 307 asks for the same method and body again, which for a payment would mean submitting it
    // twice.
    server.next(HttpResponse::bytes(307, "", "").withHeader("Location", "/api/elsewhere"));
    error = failure(api.request(QStringLiteral("POST"), QStringLiteral("payments"), Json{{"a", 1}}));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("The request could not be completed (307)."));
    // One request for each call; a followed redirect would add a third.
    QCOMPARE(server.requests().size(), 2);
}

void TestInstitutionApi::identifiersStayInOneSegment_data() {
    QTest::addColumn<QByteArray>("id");  // JSON
    QTest::addColumn<QByteArray>("target");
    // The slash, question mark and hash become %2F, %3F and %23, so they cannot end the segment.
    // The two dots stay, since a segment with more text in it has no special meaning.
    QTest::newRow("slash, query, fragment") << QByteArray(R"("../x?y#z")")
                                            << QByteArray("/api/institutions/join-request/..%2Fx%3Fy%23z/accept");
    // A segment of just ".." would climb one level, and "%2E%2E" is still read as such by URL
    // parsers. The percent sign is therefore encoded as well: %252E decodes once to %2E, not to a
    // dot.
    QTest::newRow("dot dot") << QByteArray(R"("..")") << QByteArray("/api/institutions/join-request/%252E%252E/accept");
    QTest::newRow("dot") << QByteArray(R"(".")") << QByteArray("/api/institutions/join-request/%252E/accept");
    // Only one or two dots alone in a segment are special, so three go out unchanged.
    QTest::newRow("three dots") << QByteArray(R"("...")") << QByteArray("/api/institutions/join-request/.../accept");
}

void TestInstitutionApi::identifiersStayInOneSegment() {
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, target);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.fallback(jsonResponse(200, {{"success", true}}));
    // The identifier is parsed from JSON as it would be in a server answer, then passes through
    // the request builder and send, so the test covers the path as the workspace code forms it.
    await(send(api, workspace::decide(Json::parse(id.toStdString()), true)));
    QCOMPARE(server.last().target, target);
}

void TestInstitutionApi::signInSendsTrimmedEmailAndFetchesProfile() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    QSignalSpy changed(&api, &InstitutionApi::sessionChanged);
    const Json profile = {{"institution_id", 12}, {"institution_name", "Hillcrest"}};
    server.on("POST", "/api/auth/login", 200, {{"token", "abc.def"}, {"user", {{"role", "institution"}, {"id", 3}}}});
    server.on("GET", "/api/auth/institution/profile", 200, {{"success", true}, {"data", profile}});
    await(api.signIn(QStringLiteral("  admin@hillcrest.ac.ke \t"), QStringLiteral("  pass word ")));

    QCOMPARE(server.requests().size(), 2);
    // The email loses its surrounding spaces and tab, but the password is sent exactly as typed,
    // since spaces may belong to it.
    QCOMPARE(server.requests()[0].body, QByteArray(R"({"email":"admin@hillcrest.ac.ke","password":"  pass word "})"));
    QVERIFY(!server.requests()[0].hasHeader("Authorization"));
    QCOMPARE(server.requests()[1].method, QByteArray("GET"));
    QCOMPARE(server.requests()[1].header("Authorization"), QByteArray("Bearer abc.def"));
    QVERIFY(api.isAuthenticated());
    // The profile is the "data" member of the answer, not the answer as a whole.
    QCOMPARE(*api.profile(), profile);
    QCOMPARE(api.token(), std::optional<QString>(QStringLiteral("abc.def")));
    // Token and profile come from two requests but are announced once, so listeners do not see a
    // half-finished sign-in.
    QCOMPARE(changed.count(), 1);
}

void TestInstitutionApi::signInRefusesUnusableToken_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("missing") << QByteArray(R"({"user":{"role":"institution"}})");
    QTest::newRow("empty") << QByteArray(R"({"token":"","user":{"role":"institution"}})");
    QTest::newRow("number") << QByteArray(R"({"token":5,"user":{"role":"institution"}})");
    // The token is looked for at the top level only; one nested in "data" counts as missing.
    QTest::newRow("inside data") << QByteArray(R"({"data":{"token":"t"}})");
    // A token travels as a header value: control characters would add lines.
    QTest::newRow("line break") << QByteArray(R"({"token":"t\r\nX-Injected: 1","user":{"role":"institution"}})");
    QTest::newRow("line feed") << QByteArray(R"({"token":"t\nX-Injected: 1","user":{"role":"institution"}})");
    // The raw string keeps the escape for the JSON parser, which turns it into a real zero
    // character in the middle of the token.
    QTest::newRow("NUL") << QByteArray(R"({"token":"t\u0000x","user":{"role":"institution"}})");
    QTest::newRow("tab") << QByteArray(R"({"token":"t\tx","user":{"role":"institution"}})");
    // A space is no control character but is refused too, as are DEL and letters outside ASCII in
    // the next rows.
    QTest::newRow("space") << QByteArray(R"({"token":"t x","user":{"role":"institution"}})");
    QTest::newRow("DEL") << QByteArray(R"({"token":"t\u007fx","user":{"role":"institution"}})");
    QTest::newRow("not ASCII") << QByteArray(R"({"token":"t\u00f6k","user":{"role":"institution"}})");
}

void TestInstitutionApi::signInRefusesUnusableToken() {
    QFETCH(QByteArray, body);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.next(HttpResponse::json(200, body));
    const auto error = failure(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("The server did not return a valid session."));
    QCOMPARE(error->statusCode(), 0);
    QVERIFY(!api.token());
    // The login is the only request: without a usable token there is neither a profile to fetch
    // nor a session to revoke.
    QCOMPARE(server.requests().size(), 1);
}

void TestInstitutionApi::signInRevokesNonInstitutionSession_data() {
    QTest::addColumn<QByteArray>("user");
    QTest::newRow("player") << QByteArray(R"({"role":"player"})");
    // The role is compared exactly, including its case.
    QTest::newRow("role case") << QByteArray(R"({"role":"Institution"})");
    QTest::newRow("no role") << QByteArray(R"({"id":1})");
    QTest::newRow("no user") << QByteArray("null");
    // Here the user is itself the text "institution"; it must not be mistaken for a role.
    QTest::newRow("user text") << QByteArray(R"("institution")");
}

void TestInstitutionApi::signInRevokesNonInstitutionSession() {
    QFETCH(QByteArray, user);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    QSignalSpy changed(&api, &InstitutionApi::sessionChanged);
    // The row's JSON is put in unquoted, so a user can be an object, null or a text.
    server.next(HttpResponse::json(200, R"({"token":"new-token","user":)" + user + "}"));
    server.next(500, {{"message", "logout failed"}});  // its outcome is ignored
    const auto error = failure(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("This application is for institution accounts only. "
                                              "Please use the player app or admin portal."));
    QCOMPARE(error->statusCode(), 0);
    // Login and logout, with no profile fetch between them: the role is checked first.
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[1].target, QByteArray("/api/auth/logout"));
    QCOMPARE(server.requests()[1].method, QByteArray("POST"));
    // The token that was just refused is still needed once, to revoke the session the server has
    // already opened for it.
    QCOMPARE(server.requests()[1].header("Authorization"), QByteArray("Bearer new-token"));
    QVERIFY(!api.isAuthenticated());
    QVERIFY(!api.token());
    // Although the logout answered 500, no notice about an unconfirmed revocation appears; the
    // error on the role is what the user gets to see.
    QVERIFY(!api.notice());
    QCOMPARE(changed.count(), 1);
}

void TestInstitutionApi::signInRevokesWhenProfileFails() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.on("POST", "/api/auth/login", 200, {{"token", "t1"}, {"user", {{"role", "institution"}}}});
    server.on("POST", "/api/auth/logout", 200, {{"success", true}});

    server.on("GET", "/api/auth/institution/profile", 503, {{"message", "down"}});
    auto error = failure(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(error);
    // The error reported is the one from the profile fetch; the logout that follows does not
    // replace it.
    QCOMPARE(error->message(), QStringLiteral("The service is temporarily unavailable. Please try again."));
    QCOMPARE(server.last().target, QByteArray("/api/auth/logout"));
    QVERIFY(!api.token());

    // A profile that is not an object is an error of another kind, with the same clean-up.
    server.clearRequests();
    // Takes the place of the 503 set for the same method and path above; the login and logout
    // answers stay as they were.
    server.on("GET", "/api/auth/institution/profile", 200, {{"data", Json::array()}});
    QVERIFY(failsOtherwise(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("p"))));
    // Login, profile and logout. The log was cleared before this round, so the first round is not
    // counted.
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(server.last().target, QByteArray("/api/auth/logout"));
    QVERIFY(!api.isAuthenticated());
    QVERIFY(!api.token());
}

void TestInstitutionApi::signOut_data() {
    QTest::addColumn<int>("fault");  // 0 confirmed, 1 status 500, 2 dropped, 3 timed out
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << 0 << true;
    QTest::newRow("server error") << 1 << false;
    QTest::newRow("no connection") << 2 << false;
    QTest::newRow("time-out") << 3 << false;
}

void TestInstitutionApi::signOut() {
    QFETCH(int, fault);
    QFETCH(bool, confirmed);
    TestServer server;
    // The short limit is there for the row in which the server never answers the logout.
    InstitutionApi api(apiBase(server.base().toString()), nullptr, 300);
    signInFor(server, api);
    QSignalSpy changed(&api, &InstitutionApi::sessionChanged);
    // The body says success even with status 500, so that row shows that the status alone is
    // enough to leave the logout unconfirmed.
    HttpResponse answer = jsonResponse(fault == 1 ? 500 : 200, {{"success", true}});
    answer.drop = fault == 2;
    answer.hang = fault == 3;
    server.next(answer);
    await(api.signOut());
    QCOMPARE(server.last().target, QByteArray("/api/auth/logout"));
    QCOMPARE(server.last().header("Authorization"), QByteArray("Bearer tok-123"));
    // The local session ends in all four rows. Whether the server confirmed changes just the
    // notice, and signOut itself does not throw.
    QVERIFY(!api.isAuthenticated());
    QVERIFY(!api.token());
    QCOMPARE(changed.count(), 1);
    if (confirmed)
        QVERIFY(!api.notice());
    else
        QCOMPARE(api.notice(), std::optional<QString>(
                                   QStringLiteral("Signed out on this device. Server revocation could not be confirmed.")));
}

void TestInstitutionApi::uploadForm() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    server.next(201, {{"data", {{"id", 9}}}});
    // The fields cover the three cases of a form value: the number 3 is sent as text, the empty
    // phone number as an empty part, and the null notes not at all.
    const Json fields = {{"plan_id", 3},           {"paymentMethod", "mpesa"}, {"billingCycle", "monthly"},
                         {"transactionReference", "QX12"}, {"phoneNumber", ""},    {"notes", nullptr}};
    const QByteArray pdf = "%PDF-1.4 receipt";
    // The folders, here with Windows separators, are cut off and the name keeps its upper-case
    // ending, while the content type is still found from it.
    const Json answer = await(api.uploadPayment(fields, pdf, QStringLiteral("C:\\Users\\me\\Receipt.PDF")));
    QCOMPARE(answer["data"]["id"], 9);

    const HttpRequest &sent = server.last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QByteArray("/api/payments"));
    QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
    const QByteArray b = boundaryOf(sent);
    QVERIFY(!b.isEmpty());
    // The boundary is known only after sending, so the expected body is built from the one
    // received and then compared byte for byte. That fixes the order of the parts, the file as the
    // last one, and the line breaks.
    const QByteArray expected = textPart(b, "plan_id", "3") + textPart(b, "paymentMethod", "mpesa") +
                                textPart(b, "billingCycle", "monthly") + textPart(b, "transactionReference", "QX12") +
                                textPart(b, "phoneNumber", "") + "--" + b +
                                "\r\nContent-Disposition: form-data; name=\"receiptFile\"; filename=\"Receipt.PDF\"\r\n"
                                "Content-Type: application/pdf\r\n\r\n" + pdf + "\r\n--" + b + "--\r\n";
    QCOMPARE(sent.body, expected);
}

void TestInstitutionApi::uploadChecks_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");        // empty: sent
    QTest::addColumn<QByteArray>("contentType");  // of the file part when sent
    const QString tooBig = QStringLiteral("Choose a non-empty receipt no larger than 5 MB.");
    const QString badType = QStringLiteral("Choose a PDF, JPG or PNG receipt.");
    // 5 x 1024 x 1024 = 5242880 bytes are still accepted; the next row has one more and is
    // refused.
    QTest::newRow("exactly 5 MiB") << qsizetype(5242880) << "r.png" << "" << QByteArray("image/png");
    QTest::newRow("one byte over") << qsizetype(5242881) << "r.png" << tooBig << QByteArray();
    QTest::newRow("empty") << qsizetype(0) << "r.png" << tooBig << QByteArray();
    // Wrong in both ways, so it shows the order of the checks: the size is reported before the
    // type.
    QTest::newRow("empty and wrong type") << qsizetype(0) << "r.gif" << tooBig << QByteArray();
    QTest::newRow("upper-case PDF") << qsizetype(10) << "Receipt.PDF" << "" << QByteArray("application/pdf");
    QTest::newRow("jpeg") << qsizetype(10) << "scan.jpeg" << "" << QByteArray("image/jpeg");
    QTest::newRow("JPG") << qsizetype(10) << "scan.JPG" << "" << QByteArray("image/jpeg");
    QTest::newRow("gif") << qsizetype(10) << "receipt.gif" << badType << QByteArray();
    QTest::newRow("no dot") << qsizetype(10) << "receipt" << badType << QByteArray();
    // The ending is what follows the last dot, or the whole name if there is none. So "pdf"
    // passes, while "receipt" in the row above is not a known type.
    QTest::newRow("whole name pdf") << qsizetype(10) << "pdf" << "" << QByteArray("application/pdf");
    // Nothing follows the last dot, so the ending is empty; the "pdf" before it does not count.
    QTest::newRow("trailing dot") << qsizetype(10) << "receipt.pdf." << badType << QByteArray();
    QTest::newRow("double ending") << qsizetype(10) << "receipt.pdf.exe" << badType << QByteArray();
}

void TestInstitutionApi::uploadChecks() {
    QFETCH(qsizetype, size);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QByteArray, contentType);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    // Queued for refused rows too. A receipt sent by mistake would then succeed and fail the test,
    // instead of giving some other error.
    server.next(201, {{"data", {{"id", 1}}}});
    const auto error = failure(api.uploadPayment(Json{{"plan_id", 1}}, QByteArray(size, 'x'), name));
    if (message.isEmpty()) {
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.last().body.contains("\r\nContent-Type: " + contentType + "\r\n\r\n" + QByteArray(size, 'x') + "\r\n"));
    } else {
        QVERIFY(error);
        QCOMPARE(error->message(), message);
        QCOMPARE(error->statusCode(), 0);
        // The checks come before any traffic, so a refused receipt never reaches the server.
        QVERIFY(server.requests().isEmpty());
    }
}

void TestInstitutionApi::uploadFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("filename");  // as written in the part header
    QTest::newRow("Windows folders") << "C:\\Users\\me\\receipt.png" << QByteArray("receipt.png");
    QTest::newRow("POSIX folders") << "/home/me/scans/march.jpg" << QByteArray("march.jpg");
    QTest::newRow("spaces") << "March receipt 2025.pdf" << QByteArray("March receipt 2025.pdf");
    // The quote becomes %22 and the line break %0D%0A. Left as they are, the quote would end the
    // name early and the line break would start a new header line in the part.
    QTest::newRow("quote and line breaks") << "a\"b\r\nX-Evil: 1.pdf" << QByteArray("a%22b%0D%0AX-Evil: 1.pdf");
    // Letters outside ASCII are written as plain UTF-8 bytes, not percent-encoded as they are in
    // the download path.
    QTest::newRow("non-ASCII") << QString::fromUtf8("reçu.png") << QByteArray("re\xc3\xa7u.png");
}

void TestInstitutionApi::uploadFileNames() {
    QFETCH(QString, name);
    QFETCH(QByteArray, filename);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.next(201, {{"data", {{"id", 1}}}});
    await(api.uploadPayment(Json{{"notes", "x"}}, "bytes", name));
    QVERIFY2(server.last().body.contains("name=\"receiptFile\"; filename=\"" + filename + "\"\r\n"),
             server.last().body.constData());
}

void TestInstitutionApi::downloadNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("target");  // empty: refused before sending
    QTest::newRow("plain") << "r_1.pdf" << QByteArray("/api/payments/receipts/r_1.pdf");
    QTest::newRow("space") << "march receipt.pdf" << QByteArray("/api/payments/receipts/march%20receipt.pdf");
    // These marks have no special meaning inside a path segment and stay as they are.
    QTest::newRow("component marks kept") << "it's(1)!~*-_.png" << QByteArray("/api/payments/receipts/it's(1)!~*-_.png");
    // Each of these would change how the path is read, or could be read as something else. The
    // percent sign becomes %25, so "%d" is not taken for the start of an escape.
    QTest::newRow("reserved encoded") << "a?b#c%d&e+f.pdf" << QByteArray("/api/payments/receipts/a%3Fb%23c%25d%26e%2Bf.pdf");
    QTest::newRow("non-ASCII") << QString::fromUtf8("reçu.pdf") << QByteArray("/api/payments/receipts/re%C3%A7u.pdf");
    QTest::newRow("empty") << "" << QByteArray();
    // A slash is refused here, not encoded as in the join-request identifiers: a receipt name is a
    // single file name and has no folders.
    QTest::newRow("slash") << "a/b.pdf" << QByteArray();
    QTest::newRow("backslash") << "a\\b.pdf" << QByteArray();
    QTest::newRow("dot") << "." << QByteArray();
    QTest::newRow("dot dot") << ".." << QByteArray();
}

void TestInstitutionApi::downloadNames() {
    QFETCH(QString, name);
    QFETCH(QByteArray, target);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.fallback(HttpResponse::bytes(200, "application/pdf", "%PDF"));
    const auto error = failure(api.downloadReceipt(name));
    if (target.isEmpty()) {
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Invalid receipt filename."));
        QCOMPARE(error->statusCode(), 0);
        // The fallback would have answered with a valid PDF, so an empty log proves that the name
        // was refused before sending.
        QVERIFY(server.requests().isEmpty());
    } else {
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(server.last().target, target);
        QCOMPARE(server.last().method, QByteArray("GET"));
        QVERIFY(!server.last().hasHeader("Content-Type"));
        QCOMPARE(server.last().header("Accept"), QByteArray("application/json"));
    }
}

void TestInstitutionApi::downloadAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("message");  // empty: the bytes come back
    const QString bad = QStringLiteral("The server returned an unexpected receipt file.");
    QTest::newRow("pdf") << 200 << QByteArray("application/pdf") << qsizetype(100) << "";
    // The type is compared without its parameters, surrounding spaces or case.
    QTest::newRow("pdf with parameter") << 200 << QByteArray(" Application/PDF ; name=x") << qsizetype(100) << "";
    QTest::newRow("jpeg") << 200 << QByteArray("image/jpeg") << qsizetype(1) << "";
    QTest::newRow("png") << 200 << QByteArray("image/png") << qsizetype(100) << "";
    QTest::newRow("octet-stream") << 200 << QByteArray("application/octet-stream") << qsizetype(100) << "";
    // 6 x 1024 x 1024 = 6291456 bytes, the largest receipt accepted; that is 1 MiB more than an
    // upload may have.
    QTest::newRow("exactly 6 MiB") << 200 << QByteArray("image/png") << qsizetype(6291456) << "";
    QTest::newRow("one byte over 6 MiB") << 200 << QByteArray("image/png") << qsizetype(6291457) << bad;
    QTest::newRow("html") << 200 << QByteArray("text/html") << qsizetype(100) << bad;
    QTest::newRow("no type") << 200 << QByteArray() << qsizetype(100) << bad;
    QTest::newRow("empty") << 200 << QByteArray("application/pdf") << qsizetype(0) << bad;
    // The size -1 is a mark for downloadAnswers to send the JSON error body instead of filler
    // bytes.
    QTest::newRow("not found") << 404 << QByteArray("application/json") << qsizetype(-1) << "Receipt not found";
}

void TestInstitutionApi::downloadAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(qsizetype, size);
    QFETCH(QString, message);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    const QByteArray body = size < 0 ? QByteArray(R"({"message":"Receipt not found"})") : QByteArray(size, '\x89');
    server.next(HttpResponse::bytes(status, contentType, body));
    try {
        const QByteArray bytes = await(api.downloadReceipt(QStringLiteral("r.png")));
        QVERIFY2(message.isEmpty(), "expected a failure");
        QCOMPARE(bytes, body);
    } catch (const ApiException &error) {
        // Also catches a row that should have returned bytes: its expected message is empty and
        // does not match the error's text.
        QCOMPARE(error.message(), message);
        // A file refused after a 200 is the client's own finding and has code 0; an error status
        // from the server is kept, as with 404.
        QCOMPARE(error.statusCode(), status == 200 ? 0 : status);
    }
}

void TestInstitutionApi::slowLineWithTheRealLimit_data() {
    QTest::addColumn<qint64>("stallAfter");  // -1: the server reads on to the end
    QTest::newRow("keeps moving") << qint64(-1);
    QTest::newRow("stops after 1 MiB") << qint64(1024 * 1024);
}

void TestInstitutionApi::slowLineWithTheRealLimit() {
    // The largest receipt over a line that carries 64 KiB a second (about
    // 512 kbit/s): it takes far longer than the time limit in all, and
    // arrives; when the line stops carrying it, the upload fails the time
    // limit after that, not sooner and not much later.
    if (qEnvironmentVariableIsEmpty("MOLVARO_SLOW_LINE")) QSKIP("runs as a test of its own (MOLVARO_SLOW_LINE=1)");
    QFETCH(qint64, stallAfter);
    TestServer server;
    server.readSlowly(64 * 1024, 1000, stallAfter);
    server.next(201, {{"success", true}, {"data", {{"id", 9}}}});
    InstitutionApi api(apiBase(server.base().toString()));
    QElapsedTimer clock;
    clock.start();
    qint64 stalledAt = -1;
    QObject::connect(server.https(), &HttpsServer::readStalled, [&] { stalledAt = clock.elapsed(); });
    const auto error = failure(api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(kMaxReceiptUpload, 'r'),
                                                 QStringLiteral("receipt.png")),
                               150000);
    const qint64 elapsed = clock.elapsed();
    if (stallAfter < 0) {
        QVERIFY2(!error, error ? qPrintable(QStringLiteral("%1 after %2 ms").arg(error->message()).arg(elapsed)) : "");
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.last().body.contains(QByteArray(kMaxReceiptUpload, 'r')));
        qInfo("sent whole in %lld ms", elapsed);
    } else {
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("The request timed out. Check history before retrying a "
                                                  "submission, as it may have reached the server."));
        QVERIFY(stalledAt >= 0);
        const qint64 afterStall = elapsed - stalledAt;
        QVERIFY2(afterStall >= InstitutionApi::kDefaultTimeoutMs && afterStall <= 35000,
                 qPrintable(QStringLiteral("failed %1 ms after the stall").arg(afterStall)));
        QVERIFY(server.requests().isEmpty());
        qInfo("failed %lld ms after the stall", afterStall);
    }
}

// Runs without a GUI, so no display is needed, but with the application object and event loop that
// the network classes rely on. The class is declared in a source file, so the generated .moc file
// has to be included below it.
QTEST_GUILESS_MAIN(TestInstitutionApi)
#include "tst_institution_api.moc"
