// The server client against servers that misbehave: answers that never come,
// stall or trickle, connections closed or reset in the middle of an exchange,
// certificates that must not be trusted, redirects, broken compression,
// answers without end, and late answers across sessions. Each case checks
// the exact message and, where the server takes a request, how many times it
// arrived there.

#include "data/institution_api.h"
#include "data/receipts.h"
#include "test_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// The texts are compared whole, so a change of wording in the client must be made here too. This
// one stands for a connection that failed or was refused, and the tests expect status code 0 with
// it, since no usable HTTP answer came.
const QString kTransport = QStringLiteral(
    "Cannot connect securely to Molvaro. Check your connection; check history before retrying a submission.");
// Kept apart from the transport failure because it is expected only once the time limit has run
// out.
const QString kTimedOut = QStringLiteral(
    "The request timed out. Check history before retrying a submission, as it may have reached the server.");
// For JSON answers that arrive but are refused for their size or nesting; the receipt text below
// is its counterpart for files.
const QString kUnexpected = QStringLiteral("The server returned an unexpected response.");
const QString kReceiptFile = QStringLiteral("The server returned an unexpected receipt file.");

// How a faulty server ends an exchange it has read whole: closing or
// resetting the connection at once, or after half a redirect (Qt rewinds the
// body of a request answered with 307).
enum class Ending { Close, Reset, HalfRedirect };

// Close and Reset only set a flag. HalfRedirect writes its own bytes: the head promises 40 bytes
// of body, one is sent, and closeAfter then cuts the connection, so the redirect never completes.
HttpResponse ending(Ending how) {
    HttpResponse response;
    response.drop = how == Ending::Close;
    response.reset = how == Ending::Reset;
    if (how == Ending::HalfRedirect) {
        response.raw = true;
        response.body = "HTTP/1.1 307 Temporary Redirect\r\nLocation: /api/elsewhere\r\nContent-Length: 40\r\n\r\n{";
        response.closeAfter = true;
    }
    return response;
}

// A whole answer written as raw bytes.
HttpResponse raw(const QByteArray &bytes) {
    // The bytes must hold status line, headers and blank line themselves, which lets a test
    // promise a length it does not deliver.
    HttpResponse response;
    response.raw = true;
    response.body = bytes;
    return response;
}

// The largest resident size the process has had so far, in bytes.
qint64 peakMemory() {
#ifdef Q_OS_UNIX
    // This is a high-water mark that never falls, so a difference between two calls shows only
    // growth beyond every earlier peak. Off Unix the result is 0 and so is any difference.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
#else
    return 0;
#endif
}

// One change of each kind, as the screens send them.
QCoro::Task<Json> change(InstitutionApi &api, const QByteArray &kind) {
    // The multipart case is the receipt upload, which travels as a POST but is built differently
    // from the JSON one. DELETE takes the last line and, like PUT, carries no payload.
    if (kind == "multipart")
        return api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(1000, 'p'), QStringLiteral("r.pdf"));
    if (kind == "POST") return api.request(QStringLiteral("POST"), QStringLiteral("payments"), Json{{"plan_id", 2}});
    if (kind == "PUT") return api.request(QStringLiteral("PUT"), QStringLiteral("payments"));
    return api.request(QString::fromLatin1(kind), QStringLiteral("payments"));
}

}  // namespace

class TestServerFaults : public QObject {
    Q_OBJECT

private slots:
    void changesReachTheServerOnce_data();
    void changesReachTheServerOnce();
    void readsAreRetriedOnlyAsQtDoes_data();
    void readsAreRetriedOnlyAsQtDoes();
    void resetDuringUpload();
    void answersThatNeverEnd_data();
    void answersThatNeverEnd();
    void timeLimitIsPrecise();
    void transfersFailOnlyWhenNothingMoves_data();
    void transfersFailOnlyWhenNothingMoves();
    void uploadProgressAndCancel();
    void uploadProgressFollowsTheLine();
    void cancelTellsNothingOfTheConnection_data();
    void cancelTellsNothingOfTheConnection();
    void transferAnswersRunOutOfTime_data();
    void transferAnswersRunOutOfTime();
    void untrustedCertificates_data();
    void untrustedCertificates();
    void redirectsToAnotherHost();
    void brokenCompression_data();
    void brokenCompression();
    void oversizedAnswers_data();
    void oversizedAnswers();
    void deeplyNestedSignInProfile();
    void oldSessionsUnauthorizedAnswer();
    void disposeEndsCallsUnderWay();
};

void TestServerFaults::changesReachTheServerOnce_data() {
    QTest::addColumn<QByteArray>("kind");
    // The enum travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("how");
    for (const char *kind : {"POST", "PUT", "DELETE", "multipart"}) {
        QTest::addRow("%s, closed", kind) << QByteArray(kind) << int(Ending::Close);
        QTest::addRow("%s, reset", kind) << QByteArray(kind) << int(Ending::Reset);
        QTest::addRow("%s, half a redirect", kind) << QByteArray(kind) << int(Ending::HalfRedirect);
    }
}

void TestServerFaults::changesReachTheServerOnce() {
    QFETCH(QByteArray, kind);
    QFETCH(int, how);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    // Set after signing in, so that the sign-in is not met by the fault. It is a fallback and not
    // a single answer: a change sent a second time would meet the same ending and show up in the
    // counts below.
    server.fallback(ending(Ending(how)));
    const auto error = failure(change(api, kind));
    QVERIFY(error);
    QCOMPARE(error->message(), kTransport);
    QCOMPARE(error->statusCode(), 0);
    // The server sees only HTTP methods, so the upload has to be looked up as POST.
    const QByteArray method = kind == "multipart" ? QByteArray("POST") : kind;
    // The total is checked as well as the path, so a request to the redirect's /api/elsewhere
    // would be noticed too. It counts from after the sign-in.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.arrived(method, "/api/payments"), 1);
    // The next change goes out (once) as usual.
    server.fallback(jsonResponse(200, {{"data", {{"id", 1}}}}));
    // Shows that the failure leaves the client usable. The server's count is cumulative, so one
    // more arrival makes 2; a late repeat of the failed change would make 3.
    QVERIFY(!failure(change(api, kind)));
    QCOMPARE(server.arrived(method, "/api/payments"), 2);
}

void TestServerFaults::readsAreRetriedOnlyAsQtDoes_data() {
    QTest::addColumn<QByteArray>("answer");  // raw; empty: closed without a word
    QTest::newRow("closed before answering") << QByteArray();
    // The body breaks off after 22 of the 40 bytes announced, so the client can tell that the
    // answer is incomplete.
    QTest::newRow("half a body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                               "Content-Length: 40\r\n\r\n{\"data\":{\"id\":1},\"succ");
}

void TestServerFaults::readsAreRetriedOnlyAsQtDoes() {
    QFETCH(QByteArray, answer);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    // An empty row means no bytes at all, which raw() cannot express, so it uses the closing flag
    // instead.
    HttpResponse response = answer.isEmpty() ? ending(Ending::Close) : raw(answer);
    response.closeAfter = true;
    // Every retry must meet the same fault; with a single queued answer a second attempt would be
    // answered differently.
    server.fallback(response);
    const auto error = failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes")));
    QVERIFY(error);
    QCOMPARE(error->message(), kTransport);
    // Qt sends a read again on a fresh connection up to three times.
    const qsizetype arrived = server.arrived("GET", "/api/institutions/classes");
    // One first attempt plus three retries gives the upper bound of 4. The lower bound shows that
    // the failure came from the exchange and not from before it.
    QVERIFY2(arrived >= 1 && arrived <= 4, qPrintable(QString::number(arrived)));
}

void TestServerFaults::resetDuringUpload() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    // The reset comes as soon as the head is read, while most of the 5 MiB body is still to be
    // sent.
    server.resetOnHead("POST", "/api/payments");
    const auto error = failure(
        api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(5242880, 'r'), QStringLiteral("receipt.png")));
    QVERIFY(error);
    QCOMPARE(error->message(), kTransport);
    // Arrivals count a request from its head, while requests() lists those read whole. One arrival
    // and an empty list together prove that the reset fell inside the upload and that it was not
    // sent again.
    QCOMPARE(server.arrived("POST", "/api/payments"), 1);
    QVERIFY(server.requests().isEmpty());
}

void TestServerFaults::answersThatNeverEnd_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("never answers") << QByteArray("hang");
    QTest::newRow("headers, then nothing") << QByteArray("stall");
    QTest::newRow("a byte at a time past the limit") << QByteArray("trickle");
    QTest::newRow("answers without end") << QByteArray("endless");
}

void TestServerFaults::answersThatNeverEnd() {
    QFETCH(QByteArray, kind);
    TestServer server;
    // The last argument is the time limit in milliseconds, kept short so that each row ends
    // quickly.
    InstitutionApi api(apiBase(server.base().toString()), nullptr, 400);
    // The padding makes the trickled answer long: over 200 bytes at one per 20 ms take more than 4
    // seconds. That is beyond the 3 second ceiling below, so waiting for the whole answer would
    // fail the test.
    HttpResponse response = jsonResponse(200, {{"data", {{"id", 1}}}, {"padding", std::string(200, ' ')}});
    if (kind == "hang") {
        response.hang = true;
    } else if (kind == "stall") {
        // The head promises 100 bytes and none follow, so the client has a status of 200 but no
        // body.
        response = raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n");
    } else if (kind == "trickle") {
        response.pieceBytes = 1;  // every piece well within any inactivity limit
        response.pieceMs = 20;
    } else {
        // Without a Content-Length the body lasts until the connection closes, which never happens
        // here. Data keeps coming every 20 ms, so only a limit on the whole exchange can end it.
        response = raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[");
        response.endless = -1;
        response.pieceBytes = 100;
        response.pieceMs = 20;
    }
    server.next(response);
    QElapsedTimer clock;
    clock.start();
    const auto error = failure(api.request(QStringLiteral("POST"), QStringLiteral("payments"), Json{{"a", 1}}));
    QVERIFY(error);
    QCOMPARE(error->message(), kTimedOut);
    QCOMPARE(error->statusCode(), 0);
    // The lower bound catches a call given up too early, the upper one a limit that starts again
    // with each piece.
    QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.arrived("POST", "/api/payments"), 1);
}

void TestServerFaults::transfersFailOnlyWhenNothingMoves_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("upload no longer read") << QByteArray("stalled upload") << false;
    QTest::newRow("download arriving slowly past the limit") << QByteArray("slow download") << true;
    QTest::newRow("download that stops") << QByteArray("stalled download") << false;
}

void TestServerFaults::transfersFailOnlyWhenNothingMoves() {
    // A file transfer may take longer than the time limit as long as bytes
    // keep moving; one where nothing moves for the limit fails.
    QFETCH(QByteArray, kind);
    QFETCH(bool, succeeds);
    const int limit = 700;
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()), nullptr, limit);
    // The filler brings the file to exactly 60000 bytes, header included, to match the piece size
    // and the Content-Length used below.
    QByteArray pdf = "%PDF-1.4\n";
    pdf += QByteArray(60000 - pdf.size(), 'p');
    HttpResponse answer = jsonResponse(201, {{"success", true}, {"data", {{"id", 9}}}});
    // The server takes the upload in small portions and then stops. The body sent below is 3 MiB,
    // far more than the 128 KiB given here, so much of it is still unsent when movement ends.
    if (kind == "stalled upload") server.readSlowly(64 * 1024, 50, 128 * 1024);
    if (kind == "slow download" || kind == "stalled download") {
        answer = HttpResponse::bytes(200, "application/pdf", pdf);
        answer.pieceBytes = 6000;  // ten pieces …
        // The gap of 200 ms stays well under the limit of 700 ms, while the whole download goes
        // well over it. A limit on the total time would fail this row.
        answer.pieceMs = 200;      // … over about two seconds
        if (kind == "stalled download") {
            // A third of the file comes at once and then nothing, so the limit has to run from the
            // last byte that moved.
            answer = raw("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 60000\r\n\r\n" +
                         pdf.left(20000));
        }
    }
    server.next(answer);
    QElapsedTimer clock;
    clock.start();
    const bool upload = kind.endsWith("upload");

    const auto error = upload ? failure(api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(3 * 1024 * 1024, 'r'),
                                                          QStringLiteral("receipt.png")))
                              : failure(api.downloadReceipt(QStringLiteral("r.pdf")));
    const qint64 elapsed = clock.elapsed();
    if (succeeds) {
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        // Longer than the limit in all.
        QVERIFY2(elapsed > limit, qPrintable(QString::number(elapsed)));
    } else {
        QVERIFY(error);
        QCOMPARE(error->message(), kTimedOut);
        // The lower bound holds because the wait begins anew with each movement. The upper one is
        // loose, as bytes may move for a while before the stall.
        QVERIFY2(elapsed >= limit && elapsed < 10000, qPrintable(QString::number(elapsed)));
    }
}

void TestServerFaults::uploadProgressAndCancel() {
    // Progress is reported as the receipt is handed to the connection;
    // stopping it ends the call before the server has the whole request,
    // so nothing is recorded.
    TestServer server;
    // Slow reading keeps the upload unfinished long enough for the cancel to come in time.
    server.readSlowly(64 * 1024, 100);
    InstitutionApi api(apiBase(server.base().toString()));
    TransferControl control;
    QList<qint64> sent;
    qint64 total = 0;
    QObject::connect(&control, &TransferControl::progressed, [&](qint64 done, qint64 of) {
        sent << done;
        total = of;
        // Cancels from inside the first report, while the upload is running. A QVERIFY that fails
        // here records the failure but leaves only the lambda, not the test.
        if (sent.size() == 1) QVERIFY(control.cancel());
    });
    // Before a transfer has taken up the control there is nothing to stop.
    QVERIFY(!control.cancellable());
    const auto error = failure(api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(kMaxReceiptUpload, 'r'),
                                                 QStringLiteral("receipt.png"), &control));
    QVERIFY(error);
    QCOMPARE(error->message(), uploadCancelledText());
    QVERIFY(!sent.isEmpty());
    // The multipart framing and the plan_id field are counted too, so the total exceeds the file's
    // own size.
    QVERIFY(total > kMaxReceiptUpload);
    QVERIFY(sent.first() < total);
    QVERIFY(!control.cancellable());
    // Once the call has ended the control refuses, so a late press of a button cannot claim to
    // have stopped anything.
    QVERIFY(!control.cancel());
    // Gives the server time to read what was already on its way; checked at once, the empty list
    // would prove little.
    QTest::qWait(300);
    QVERIFY(server.requests().isEmpty());

    // Sent whole, it can no longer be stopped: the answer decides.
    TestServer quick;
    InstitutionApi second(apiBase(quick.base().toString()));
    quick.next(jsonResponse(201, {{"success", true}, {"data", {{"id", 9}}}}));
    TransferControl whole;
    bool refused = false;
    QObject::connect(&whole, &TransferControl::progressed, [&](qint64 done, qint64 of) {
        // The test for a positive total keeps out a report of 0 of 0, which would also pass as
        // complete. With every byte handed over, cancel() must return false, since the server may
        // already be acting on the request.
        if (of > 0 && done == of) refused = !whole.cancel();
    });
    QVERIFY(!failure(second.uploadPayment(Json{{"plan_id", 2}}, QByteArray(1000, 'r'), QStringLiteral("r.png"), &whole)));
    QVERIFY(refused);
    QCOMPARE(quick.requests().size(), 1);
}

void TestServerFaults::uploadProgressFollowsTheLine() {
    // The bytes reported sent are about those the server has read: what
    // waits on the way (the system's buffers at both ends) stays small,
    // however much the system would take.
    TestServer server;
    server.readSlowly(64 * 1024, 20);
    server.next(jsonResponse(201, {{"success", true}, {"data", {{"id", 9}}}}));
    InstitutionApi api(apiBase(server.base().toString()));
    TransferControl control;
    qint64 ahead = 0;
    qint64 last = 0;
    QObject::connect(&control, &TransferControl::progressed, [&](qint64 done, qint64) {
        ahead = std::max(ahead, done - server.readSlowlySoFar());
        last = done;
    });
    const auto error = failure(api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(kMaxReceiptUpload, 'r'),
                                                 QStringLiteral("receipt.png"), &control));
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QVERIFY2(ahead < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes ahead of the server").arg(ahead)));
    QVERIFY(last > kMaxReceiptUpload);  // reported up to the whole body
    QCOMPARE(server.requests().size(), 1);
}

void TestServerFaults::cancelTellsNothingOfTheConnection_data() {
    QTest::addColumn<bool>("beforeFirstByte");
    QTest::newRow("before the first byte") << true;
    QTest::newRow("while it goes out") << false;
}

void TestServerFaults::cancelTellsNothingOfTheConnection() {
    // A user's cancel says nothing of whether the server can be reached;
    // the next exchange does.
    QFETCH(bool, beforeFirstByte);
    TestServer server;
    server.readSlowly(64 * 1024, 100);
    InstitutionApi api(apiBase(server.base().toString()));
    QSignalSpy reached(&api, &InstitutionApi::serverReached);
    TransferControl control;
    if (!beforeFirstByte)
        QObject::connect(&control, &TransferControl::progressed, &control, [&] { control.cancel(); });
    QCoro::Task<Json> upload = api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(kMaxReceiptUpload, 'r'),
                                                 QStringLiteral("receipt.png"), &control);
    if (beforeFirstByte) QVERIFY(control.cancel());
    const auto error = failure(std::move(upload));
    QVERIFY(error);
    QCOMPARE(error->message(), uploadCancelledText());
    QCOMPARE(reached.size(), 0);
    server.next(jsonResponse(200, {{"data", Json::array()}}));
    QVERIFY(!failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes"))));
    QCOMPARE(reached.size(), 1);
    QCOMPARE(reached.first().first().toBool(), true);
}

void TestServerFaults::transferAnswersRunOutOfTime_data() {
    // A transfer's answer that keeps trickling (each byte well within the
    // limit) ends: a receipt download at the ceiling of the whole transfer,
    // the answer to an upload sent whole at the limit, as any answer does.
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("afterMs");
    const int limit = 250;
    QTest::newRow("download trickling") << false << limit * InstitutionApi::kTransferCeilingFactor;
    QTest::newRow("upload's answer trickling") << true << limit;
}

void TestServerFaults::transferAnswersRunOutOfTime() {
    QFETCH(bool, upload);
    QFETCH(int, afterMs);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()), nullptr, 250);
    // Whole after ten seconds (past either end), the head in its first piece.
    HttpResponse answer = upload ? jsonResponse(201, {{"data", {{"id", 9}}}, {"padding", std::string(10000, ' ')}})
                                 : HttpResponse::bytes(200, "application/pdf", "%PDF" + QByteArray(9996, 'p'));
    answer.pieceBytes = 100;
    answer.pieceMs = 100;
    server.next(answer);
    QElapsedTimer clock;
    clock.start();
    const auto error = upload ? failure(api.uploadPayment(Json{{"plan_id", 2}}, QByteArray(1000, 'r'),
                                                          QStringLiteral("receipt.png")))
                              : failure(api.downloadReceipt(QStringLiteral("r.pdf")));
    QVERIFY(error);
    QCOMPARE(error->message(), kTimedOut);
    QVERIFY2(clock.elapsed() >= afterMs && clock.elapsed() < afterMs + 1500,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.requests().size(), 1);
}

void TestServerFaults::timeLimitIsPrecise() {
    // A coarse timer may end the exchange up to 5% early; the limit must
    // never be shorter than promised, and not much longer.
    TestServer server;
    HttpResponse hang;
    hang.hang = true;
    // One server serves all three clients in turn, so the silence has to be a fallback.
    server.fallback(hang);
    for (const int limit : {700, 900, 1100}) {
        InstitutionApi api(apiBase(server.base().toString()), nullptr, limit);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes")))->message(),
                 kTimedOut);
        // For the limit of 1100 ms, 5% early would be 1045 ms and fail the first comparison. The
        // 200 ms of slack allow for scheduling and for setting up the connection.
        QVERIFY2(clock.elapsed() >= limit && clock.elapsed() < limit + 200,
                 qPrintable(QStringLiteral("%1 ms for a limit of %2 ms").arg(clock.elapsed()).arg(limit)));
    }
}

void TestServerFaults::untrustedCertificates_data() {
    QTest::addColumn<int>("certificate");
    QTest::newRow("unknown issuer") << int(ServerCertificate::UnknownIssuer);
    QTest::newRow("wrong host name") << int(ServerCertificate::WrongHost);
    QTest::newRow("expired") << int(ServerCertificate::Expired);
}

void TestServerFaults::untrustedCertificates() {
    QFETCH(int, certificate);
    TestServer server{ServerCertificate(certificate)};
    // A usable token is waiting, so a client that accepted the certificate would not fail for want
    // of an answer.
    server.fallback(jsonResponse(200, {{"token", "t"}, {"user", {{"role", "institution"}}}}));
    InstitutionApi api(apiBase(server.base().toString()));
    const auto error = failure(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("secret")));
    QVERIFY(error);
    QCOMPARE(error->message(), kTransport);
    QCOMPARE(error->statusCode(), 0);
    QVERIFY(server.arrivals().isEmpty());  // not even the head of the request
    QVERIFY(!api.isAuthenticated());
}

void TestServerFaults::redirectsToAnotherHost() {
    TestServer server;
    TestServer elsewhere;
    // The other server would answer with success, so a redirect that was followed would show as a
    // missing error as well as an arrival.
    elsewhere.fallback(jsonResponse(200, {{"data", {{"id", 1}}}}));
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    const QByteArray target = elsewhere.base().toEncoded() + "/payments";
    // By the HTTP rules 307 and 308 keep the method and body, while 303 turns the request into a
    // GET. None of them may carry the change or the session to another host.
    for (const int status : {301, 302, 303, 307, 308}) {
        server.next(HttpResponse::bytes(status, "", "").withHeader("Location", target));
        const auto error = failure(api.request(QStringLiteral("POST"), QStringLiteral("payments"), Json{{"a", 1}}));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("The request could not be completed (%1).").arg(status));
        // Here the server did give a complete answer, so its own status is passed on instead of 0.
        QCOMPARE(error->statusCode(), status);
    }
    // One arrival for each of the five statuses, as the count runs on through the loop.
    QCOMPARE(server.arrived("POST", "/api/payments"), 5);
    QVERIFY(elsewhere.arrivals().isEmpty());
}

void TestServerFaults::brokenCompression_data() {
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");  // empty: succeeds
    // {"success":true,"data":{"id":1}}, gzip-compressed.
    const QByteArray gzip = QByteArray::fromHex(
        "1f8b08000000000002ffab562a2e4d4e4e2d2e56b22a292a4dd5514a492c4954b2aa56ca4c51b232acad0500"
        "9c96370720000000");
    QTest::newRow("whole gzip answer") << false << QByteArray("application/json") << gzip << QString();
    // A gzip stream ends with 8 bytes of checksum and length. Cutting them off and adding text
    // makes the decoder read the text as that trailer, so the data unpacks but the check at the
    // end fails.
    QTest::newRow("broken gzip, then plain bytes")
        << false << QByteArray("application/json") << gzip.chopped(8) + "{\"plain\":true}" << kTransport;
    QByteArray pdf = "%PDF-1.4\n";
    while (pdf.size() < 10000) pdf += "1 0 obj << /Type /Page >> endobj\n";
    // The body is a plausible PDF and only the header is wrong, so the failure must come from
    // decoding and not from the check of the file.
    QTest::newRow("plain PDF labelled gzip") << true << QByteArray("application/pdf") << pdf << kTransport;
}

void TestServerFaults::brokenCompression() {
    QFETCH(bool, receipt);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    // Every row is labelled gzip, the good one included, which shows that the label alone is not
    // what fails.
    server.next(HttpResponse::bytes(200, type, body).withHeader("Content-Encoding", "gzip"));
    const auto error = receipt ? failure(api.downloadReceipt(QStringLiteral("r.pdf")))
                               : failure(api.request(QStringLiteral("GET"), QStringLiteral("subscriptions/plans")));
    if (message.isEmpty()) {
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        return;
    }
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    QCOMPARE(error->statusCode(), 0);
}

void TestServerFaults::oversizedAnswers_data() {
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<bool>("announced");  // Content-Length given
    QTest::addColumn<qint64>("size");     // -1: without end
    QTest::addColumn<QString>("message");
    const qint64 mib = 1024 * 1024;
    QTest::newRow("receipt of 200 MiB, announced") << true << true << 200 * mib << kReceiptFile;
    QTest::newRow("receipt without end") << true << false << qint64(-1) << kReceiptFile;
    // An announced size can be refused from the head alone, while an endless answer has to be
    // counted as it arrives. Both must end with the same message.
    QTest::newRow("JSON of 200 MiB, announced") << false << true << 200 * mib << kUnexpected;
    QTest::newRow("JSON without end") << false << false << qint64(-1) << kUnexpected;
}

void TestServerFaults::oversizedAnswers() {
    QFETCH(bool, receipt);
    QFETCH(bool, announced);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " +
                      QByteArray(receipt ? "application/pdf" : "application/json") + "\r\n";
    if (announced) head += "Content-Length: " + QByteArray::number(size) + "\r\n";
    // The body begins as a valid one would, so that its size is the reason for refusing it and not
    // its first bytes.
    HttpResponse response = raw(head + "\r\n" + (receipt ? "%PDF" : "{\"data\":\""));
    response.endless = size;
    server.next(response);
    // Read just before the call, so that memory used by earlier tests is not charged to this one.
    // It goes unused where the check below is compiled out.
    [[maybe_unused]] const qint64 before = peakMemory();
    const auto error = receipt ? failure(api.downloadReceipt(QStringLiteral("r.pdf")))
                               : failure(api.request(QStringLiteral("GET"), QStringLiteral("subscriptions/plans")));
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    QCOMPARE(error->statusCode(), 0);
#ifndef __SANITIZE_ADDRESS__
    // Never more than a small multiple of the limit in memory at once.
    // (AddressSanitizer keeps freed blocks in quarantine, so under it the
    // peak says nothing about what the client holds.)
    const qint64 limit = receipt ? 6291456 : 64 * 1024 * 1024;
    // Three times the limit is 18 MiB for a receipt and 192 MiB for JSON. Both are below the 200
    // MiB announced, so a client that buffered the whole answer would be caught, provided the peak
    // was not already higher.
    QVERIFY2(peakMemory() - before < 3 * limit, qPrintable(QString::number(peakMemory() - before)));
#endif
}

void TestServerFaults::deeplyNestedSignInProfile() {
    // Deep enough to overflow the stack of anything that recurses through it.
    const int depth = 100000;
    // The brackets balance and come to only 200000 bytes, so neither broken syntax nor size
    // explains the refusal, just the depth.
    const QByteArray nested = QByteArray(depth, '[') + QByteArray(depth, ']');
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    server.on("POST", "/api/auth/login", 200, {{"token", "t1"}, {"user", {{"role", "institution"}}}});
    // Sign-in first obtains a token from login and then reads the profile with it, so the fault
    // strikes when a session already exists on the server.
    server.on("GET", "/api/auth/institution/profile",
              HttpResponse::json(200, "{\"data\":{\"institution_name\":" + nested + "}}"));
    server.on("POST", "/api/auth/logout", 200, {{"success", true}});
    const auto error = failure(api.signIn(QStringLiteral("a@b.c"), QStringLiteral("p")));
    QVERIFY(error);
    QCOMPARE(error->message(), kUnexpected);
    QVERIFY(!api.isAuthenticated());
    // The token just issued must be given back: the last request is the logout, so no session is
    // left behind by the failed sign-in.
    QCOMPARE(server.last().target, QByteArray("/api/auth/logout"));
}

void TestServerFaults::oldSessionsUnauthorizedAnswer() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    signInFor(server, api);
    HttpResponse late = jsonResponse(401, {{"message", "Token revoked"}});
    const int first = api.generation();
    // Holds the 401 back until the generation has moved on and a new sign-in is complete. Checking
    // the generation alone could release it between the two sessions.
    late.until = [&api, first] { return api.generation() > first && api.isAuthenticated(); };  // in the next session
    server.on("GET", "/api/payments/transactions", late);
    server.on("POST", "/api/auth/logout", 200, {{"success", true}});
    QCoro::Task<Json> pending = api.request(QStringLiteral("GET"), QStringLiteral("payments/transactions"));
    // The request must have reached the server before the sign-out, or it might never be sent and
    // the late answer would not be tested.
    QTRY_COMPARE(server.requests().size(), 1);
    await(api.signOut());
    signInFor(server, api);
    // Kept to compare the pointer afterwards: the new session must hold the very same profile
    // object, not an equal one loaded again.
    const std::shared_ptr<Json> session = api.profile();

    // The task is moved because it has a single owner; waiting on it now lets the held answer
    // through.
    const auto error = failure(std::move(pending));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("This session has ended. Please sign in again."));
    // The 401 is not passed on, as it speaks of the old token. Handling it as usual could sign the
    // user out of the new session.
    QCOMPARE(error->statusCode(), 0);
    QVERIFY(api.isAuthenticated());  // the new session goes on
    QCOMPARE(api.profile(), session);
    QVERIFY(!api.notice());
}

void TestServerFaults::disposeEndsCallsUnderWay() {
    TestServer server;
    InstitutionApi api(apiBase(server.base().toString()));
    HttpResponse hang;
    hang.hang = true;
    server.fallback(hang);
    QCoro::Task<Json> pending = api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes"));
    // Makes sure the call is waiting for its answer, so that dispose() has something to end.
    QTRY_COMPARE(server.requests().size(), 1);
    api.dispose();
    // The server never answers and no short limit is set, so it is dispose() that ends the call,
    // with the transport text and not the timeout one.
    QCOMPARE(failure(std::move(pending), 5000)->message(), kTransport);
    // A disposed client also refuses new calls. Had this one gone out, it would have met the
    // silent server and timed out instead.
    QCOMPARE(failure(api.request(QStringLiteral("GET"), QStringLiteral("institutions/classes")))->message(), kTransport);
}

// Runs the tests with an event loop but no window system, which is all that the sockets and timers
// need.
QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_server_faults.moc"
