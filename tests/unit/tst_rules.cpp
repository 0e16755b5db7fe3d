// Shared rules: date reading and display, contest states, selection, prices,
// estimates, money texts, ticket replies, questions read from a spreadsheet.
// Run with TZ two hours ahead of UTC.

#include "data/account_repository.h"
#include "data/event_repository.h"
#include "data/iso_date.h"
#include "data/question_import.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// An ISO 8601 UTC text `seconds` from now.
std::string fromNow(qint64 seconds) {
    // The text has whole seconds and ends in Z, so up to a second is lost. The rows that use it
    // lie at least an hour away from now, far more than that loss and the running time of the
    // tests.
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate).toStdString();
}

// Test rows hold JSON as text so that values such as 1e300 or 9223372036854775808 get the number
// type the parser picks, just as in a server answer. Malformed text throws.
Json parseJson(const QByteArray &text) { return Json::parse(text.toStdString()); }

}  // namespace

// Slots ending in _data supply the rows for the slot of the same name. Expected failures are
// written as marker values in the result column: an empty text, -1 or the list {"error"},
// depending on the test.
class TestRules : public QObject {
    Q_OBJECT

private slots:
    void isoDates_data();
    void isoDates();
    void eventDates_data();
    void eventDates();
    void daylightSavingGap();
    void records_data();
    void records();
    void pathSegments_data();
    void pathSegments();
    void integers_data();
    void integers();
    void statusOptions_data();
    void statusOptions();
    void editable_data();
    void editable();
    void selection_data();
    void selection();
    void planPrices_data();
    void planPrices();
    void estimates_data();
    void estimates();
    void moneyTexts_data();
    void moneyTexts();
    void wording();
    void questionImport_data();
    void questionImport();
    void questionImportLimits();
    void questionImportReading_data();
    void questionImportReading();
};

// Texts with a zone are moved to local time, two hours ahead of UTC, while texts without one are
// taken as local already. So 07:30Z becomes 09:30, but "2025-03-01 07:30:15" stays as it is.
void TestRules::isoDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("local");  // yyyy-MM-dd HH:mm:ss.zzz, empty: unreadable
    QTest::newRow("date") << "2025-03-01" << "2025-03-01 00:00:00.000";
    QTest::newRow("UTC") << "2025-03-01T07:30:00Z" << "2025-03-01 09:30:00.000";
    QTest::newRow("lower-case z") << "2025-03-01t07:30:00z" << "2025-03-01 09:30:00.000";
    QTest::newRow("space, no zone") << "2025-03-01 07:30:15" << "2025-03-01 07:30:15.000";
    QTest::newRow("no seconds") << "2025-03-01T07:30" << "2025-03-01 07:30:00.000";
    QTest::newRow("micro seconds") << "2025-03-01T07:30:00.123456Z" << "2025-03-01 09:30:00.123";
    // A single digit is a tenth of a second, so .5 means 500 milliseconds and not 5.
    QTest::newRow("one fraction digit") << "2025-03-01T07:30:00.5Z" << "2025-03-01 09:30:00.500";
    QTest::newRow("offset with colon") << "2025-03-01T07:30:00+03:00" << "2025-03-01 06:30:00.000";
    // An offset behind UTC is added to get UTC: 07:30 plus 1:30 is 09:00 UTC, which is 11:00
    // local.
    QTest::newRow("offset without colon") << "2025-03-01T07:30:00-0130" << "2025-03-01 11:00:00.000";
    // Here the date changes too: 23:30 plus 2:00 is 01:30 UTC on the next day, which is 03:30
    // local on 2 March.
    QTest::newRow("offset hours only") << "2025-03-01T23:30:00-02" << "2025-03-02 03:30:00.000";
    QTest::newRow("surrounding spaces") << "  2025-03-01  " << "2025-03-01 00:00:00.000";
    // An impossible day is refused and not carried over into March.
    QTest::newRow("day 31 of February") << "2025-02-31" << "";
    // Hour 24 is refused as well, not read as midnight of the following day.
    QTest::newRow("hour 24") << "2025-03-01T24:00:00" << "";
    QTest::newRow("date with zone only") << "2025-03-01Z" << "";
    QTest::newRow("slashes") << "01/03/2025" << "";
    QTest::newRow("null text") << "null" << "";
    QTest::newRow("empty") << "" << "";
    // The whole text has to be a date. A readable beginning followed by other words does not
    // count.
    QTest::newRow("trailing words") << "2025-03-01T07:30:00Z tomorrow" << "";
}

void TestRules::isoDates() {
    QFETCH(QString, text);
    QFETCH(QString, local);
    const std::optional<QDateTime> parsed = parseIsoDateTime(text);
    // An empty expectation means that no date may come back. The return keeps the checks below
    // from reading an empty optional.
    if (local.isEmpty()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    // toString() prints in the value's own time specification. A UTC value for the same instant
    // would print 07:30 where the rows expect 09:30, so the specification is checked first.
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    QCOMPARE(parsed->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), local);
}

// The values are JSON and not plain text, so that null and numbers can be tested beside strings.
// Whatever cannot be read as a date gives "Not scheduled" and not an error.
void TestRules::eventDates_data() {
    QTest::addColumn<QByteArray>("value");  // JSON
    QTest::addColumn<QString>("text");
    QTest::newRow("UTC instant") << QByteArray(R"("2025-03-01T07:30:00Z")") << "01/03/2025 09:30";
    QTest::newRow("date only") << QByteArray(R"("2025-03-01")") << "01/03/2025 00:00";
    // 22:05 UTC plus two hours is 00:05 on the next day, which changes the day, the month and the
    // year.
    QTest::newRow("crosses midnight") << QByteArray(R"("2024-12-31T22:05:00Z")") << "01/01/2025 00:05";
    // Day and month are padded to two digits but the year is not, so 0999 is shown as 999. The
    // text has no zone, hence the unchanged hour.
    QTest::newRow("early year unpadded") << QByteArray(R"("0999-01-02T03:04:00")") << "02/01/999 03:04";
    QTest::newRow("null") << QByteArray("null") << "Not scheduled";
    QTest::newRow("unreadable") << QByteArray(R"("next week")") << "Not scheduled";
    // The digits look like a compact date, but a JSON number is not read as one.
    QTest::newRow("number") << QByteArray("20250301") << "Not scheduled";
}

void TestRules::eventDates() {
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QCOMPARE(eventDate(parseJson(value)), text);
}

void TestRules::daylightSavingGap() {
    // A zone whose clocks skip from midnight to one o'clock when summer time begins.
    const QByteArray zone = qgetenv("TZ");
    // QCOMPARE, QVERIFY and QSKIP leave the function early, and the guard restores the zone on
    // those paths too. Without it, later tests would run in the other zone and miss their two-hour
    // offset.
    const auto restore = qScopeGuard([zone] {
        qputenv("TZ", zone);
        tzset();
    });
    qputenv("TZ", "America/Santiago");
    // The C library reads TZ again only when told to, so this call has to follow the change of the
    // variable.
    tzset();
    // A plain date means midnight, which the clocks skipped on this day. The result moves on by
    // the missing hour to 01:00, and 00:30 below likewise becomes 01:30.
    QCOMPARE(eventDate(Json("2024-09-08")), QStringLiteral("08/09/2024 01:00"));
    QCOMPARE(eventDate(Json("2024-09-08T00:30")), QStringLiteral("08/09/2024 01:30"));
    QCOMPARE(eventDate(Json("2024-09-07")), QStringLiteral("07/09/2024 00:00"));
    // This is the very instant of the change: the offset goes from four to three hours behind UTC,
    // so 04:00Z is 01:00 local.
    QCOMPARE(eventDate(Json("2024-09-08T04:00:00Z")), QStringLiteral("08/09/2024 01:00"));

    // Events that start on such a day ahead are dated, not unreadable.
    QDate gap = QDate::currentDate().addDays(1);
    // Searches day by day from tomorrow for a midnight that Qt reports as not valid, and gives up
    // after about three years.
    while (QDateTime(gap, QTime(0, 0), Qt::LocalTime).isValid() && gap < QDate::currentDate().addYears(3))
        gap = gap.addDays(1);
    // The loop can also end at its limit, so the day it stopped at is checked again. If that
    // midnight exists, the case cannot be tested here and is skipped.
    if (QDateTime(gap, QTime(0, 0), Qt::LocalTime).isValid()) QSKIP("no day without a midnight ahead in this zone");
    const Json event = {{"status", "published"}, {"start_date", gap.toString(Qt::ISODate).toStdString()}};
    // The start is a bare date in the future whose midnight does not exist. Were it treated as
    // unreadable, a published event would be neither editable nor open for selection.
    QVERIFY(contestEditable(event));
    QVERIFY(selectionOpen(event));
}

// Null counts as an empty list, but any other value that is not an array fails. One entry that is
// not an object fails the whole list; it is not just dropped.
void TestRules::records_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("size");  // -1: fails
    QTest::newRow("null") << QByteArray("null") << 0;
    QTest::newRow("empty array") << QByteArray("[]") << 0;
    QTest::newRow("objects") << QByteArray(R"([{"id":1},{"id":2}])") << 2;
    QTest::newRow("a number inside") << QByteArray(R"([{"id":1},3])") << -1;
    QTest::newRow("an object") << QByteArray(R"({"id":1})") << -1;
    QTest::newRow("a text") << QByteArray(R"("[]")") << -1;
}

void TestRules::records() {
    QFETCH(QByteArray, value);
    QFETCH(int, size);
    const Json json = parseJson(value);
    if (size < 0) {
        // The leading :: is needed because the test slot has the same name and would otherwise
        // hide the free function.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ::records(json));
        return;
    }
    Records list = ::records(json);
    QCOMPARE(int(list.size()), size);
    if (size > 0) {
        list[0]["id"] = 99;  // copies: the answer is untouched
        QCOMPARE(json[0]["id"], 1);
        // The second record still matches its source, so the change stayed within the first one
        // and the order was kept.
        QCOMPARE(list[1], json[1]);
    }
}

// An id from the server is placed into a path as one segment, so characters with a meaning in URLs
// have to be escaped. Letters, digits, hyphens and most dots stay as they are.
void TestRules::pathSegments_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("segment");
    QTest::newRow("number") << QByteArray("42") << "42";
    QTest::newRow("plain text") << QByteArray(R"("req-7")") << "req-7";
    // A missing id turns into the word null. The students case without an institution id in the
    // repository tests expects exactly that in its path.
    QTest::newRow("null") << QByteArray("null") << "null";
    QTest::newRow("slash") << QByteArray(R"("1/../../auth/logout")") << "1%2F..%2F..%2Fauth%2Flogout";
    QTest::newRow("query and fragment") << QByteArray(R"("3?x=1#y")") << "3%3Fx%3D1%23y";
    // The percent sign is escaped too. The %2F in the id becomes %252F, so decoding it once gives
    // back the original text and not a slash.
    QTest::newRow("percent and space") << QByteArray(R"("a b%2F")") << "a%20b%252F";
    // A plain %2E would not be enough, because URL handling may treat it as a dot and resolve it
    // as the current folder. Escaping the percent sign again avoids that, and the same goes for
    // two dots.
    QTest::newRow("this folder") << QByteArray(R"(".")") << "%252E";
    QTest::newRow("the folder above") << QByteArray(R"("..")") << "%252E%252E";
    QTest::newRow("three dots") << QByteArray(R"("...")") << "...";
}

void TestRules::pathSegments() {
    QFETCH(QByteArray, value);
    QFETCH(QString, segment);
    QCOMPARE(pathSegment(parseJson(value)), segment);
}

// The limits are those of a signed 64-bit integer. Values outside them give no result instead of
// wrapping round, and text is not converted even when it contains digits.
void TestRules::integers_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("integer");  // empty: none
    QTest::newRow("integer") << QByteArray("42") << "42";
    QTest::newRow("negative") << QByteArray("-7") << "-7";
    QTest::newRow("fraction dropped") << QByteArray("12.9") << "12";
    QTest::newRow("largest") << QByteArray("9223372036854775807") << "9223372036854775807";
    // One more than the largest signed value. It still fits an unsigned 64-bit number, so the JSON
    // parser keeps it exactly, and the range check has to refuse it.
    QTest::newRow("unsigned beyond 64-bit signed") << QByteArray("9223372036854775808") << "";
    QTest::newRow("smallest") << QByteArray("-9223372036854775808") << "-9223372036854775808";
    // This does not fit any 64-bit integer, so the parser stores it as a double, which rounds to
    // exactly the smallest value. It can no longer be told apart from the next row, and both are
    // refused.
    QTest::newRow("one below the smallest") << QByteArray("-9223372036854775809") << "";
    QTest::newRow("smallest as a fraction") << QByteArray("-9223372036854775808.0") << "";
    // Doubles of this size are 1024 apart, so this is the nearest one above the smallest value. It
    // is accepted, which shows that just the edge itself is shut out.
    QTest::newRow("near the smallest as a fraction") << QByteArray("-9223372036854774784.0") << "-9223372036854774784";
    QTest::newRow("huge float") << QByteArray("1e300") << "";
    QTest::newRow("text") << QByteArray(R"("42")") << "";
    QTest::newRow("null") << QByteArray("null") << "";
}

void TestRules::integers() {
    QFETCH(QByteArray, value);
    QFETCH(QString, integer);
    const std::optional<qint64> result = toInteger(parseJson(value));
    // A missing result becomes a null QString, which Qt treats as equal to the empty text in the
    // column.
    QCOMPARE(result ? QString::number(*result) : QString(), integer);
}

// Lists the states a contest can move to, in display order. Its current state is not among them,
// and the order counts because the lists are compared as a whole.
void TestRules::statusOptions_data() {
    QTest::addColumn<QByteArray>("contest");
    QTest::addColumn<QStringList>("options");  // {"error"}: not a number
    // What remains once a contest is active or has submissions: it can be ended but not set back
    // to draft or published.
    const QStringList after = {"completed", "cancelled"};
    QTest::newRow("draft") << QByteArray(R"({"status":"draft"})") << QStringList{"published", "active", "completed", "cancelled"};
    QTest::newRow("published") << QByteArray(R"({"status":"published","submissions_count":0})")
                               << QStringList{"draft", "active", "completed", "cancelled"};
    QTest::newRow("active") << QByteArray(R"({"status":"active"})") << after;
    QTest::newRow("draft with submissions") << QByteArray(R"({"status":"draft","submissions_count":3})") << after;
    // Completed and cancelled are final, so nothing is offered, with or without submissions.
    QTest::newRow("completed") << QByteArray(R"({"status":"completed","submissions_count":3})") << QStringList{};
    QTest::newRow("cancelled") << QByteArray(R"({"status":"cancelled"})") << QStringList{};
    // A status that is not known blocks nothing and gets all five options. The row without a
    // status gets the same, and its null submission count is taken as none.
    QTest::newRow("unknown status") << QByteArray(R"({"status":"archived"})")
                                    << QStringList{"draft", "published", "active", "completed", "cancelled"};
    QTest::newRow("no status") << QByteArray(R"({"submissions_count":null})")
                               << QStringList{"draft", "published", "active", "completed", "cancelled"};
    // A count given as text is an error, not a zero. Taken as zero it would offer this draft
    // options that a contest with submissions must not have.
    QTest::newRow("count as text") << QByteArray(R"({"status":"draft","submissions_count":"3"})") << QStringList{"error"};
}

void TestRules::statusOptions() {
    QFETCH(QByteArray, contest);
    QFETCH(QStringList, options);
    // The list holding just "error" marks a row that must throw. It cannot be confused with a real
    // result, as no state has that name.
    if (options == QStringList{"error"}) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, contestStatusOptions(parseJson(contest)));
        return;
    }
    QCOMPARE(contestStatusOptions(parseJson(contest)), options);
}

// A draft without submissions can be edited whatever its dates are. A published contest also needs
// a readable start in the future. A single submission rules out both, and the other states are
// refused even when the start is ahead.
void TestRules::editable_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("start");  // JSON value
    QTest::addColumn<int>("submissions");
    QTest::addColumn<bool>("editable");
    // dump() adds the JSON quotes, so the text can share a column with the bare null and pass
    // through parseJson() like the other values.
    const QByteArray tomorrow = QByteArray::fromStdString(Json(fromNow(86400)).dump());
    const QByteArray hourAgo = QByteArray::fromStdString(Json(fromNow(-3600)).dump());
    QTest::newRow("published, starts tomorrow") << "published" << tomorrow << 0 << true;
    QTest::newRow("published, started an hour ago") << "published" << hourAgo << 0 << false;
    QTest::newRow("published, unreadable start") << "published" << QByteArray(R"("soon")") << 0 << false;
    QTest::newRow("published, no start") << "published" << QByteArray("null") << 0 << false;
    QTest::newRow("draft in the past") << "draft" << hourAgo << 0 << true;
    QTest::newRow("draft without dates") << "draft" << QByteArray("null") << 0 << true;
    QTest::newRow("draft with submissions") << "draft" << tomorrow << 2 << false;
    QTest::newRow("published with submissions") << "published" << tomorrow << 1 << false;
    QTest::newRow("active") << "active" << tomorrow << 0 << false;
    QTest::newRow("completed") << "completed" << tomorrow << 0 << false;
}

void TestRules::editable() {
    QFETCH(QString, status);
    QFETCH(QByteArray, start);
    QFETCH(int, submissions);
    QFETCH(bool, editable);
    const Json contest = {{"status", status.toStdString()}, {"start_date", parseJson(start)},
                          {"submissions_count", submissions}};
    QCOMPARE(contestEditable(contest), editable);
}

// Selection follows other rules than editing: an active event is open and a draft is not. In
// either accepted state the start must be known and still ahead.
void TestRules::selection_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("open");
    const QByteArray tomorrow = QByteArray::fromStdString(Json(fromNow(86400)).dump());
    const QByteArray hourAgo = QByteArray::fromStdString(Json(fromNow(-3600)).dump());
    QTest::newRow("published, future") << "published" << tomorrow << true;
    QTest::newRow("active, future") << "active" << tomorrow << true;
    QTest::newRow("draft, future") << "draft" << tomorrow << false;
    QTest::newRow("completed, future") << "completed" << tomorrow << false;
    QTest::newRow("published, started") << "published" << hourAgo << false;
    QTest::newRow("active, started") << "active" << hourAgo << false;
    QTest::newRow("published, no start") << "published" << QByteArray("null") << false;
    // Instants compare across zones: 90 minutes ahead written with a -05:00 offset.
    const QByteArray shifted = QByteArray::fromStdString(
        Json(QDateTime::currentDateTimeUtc().addSecs(5400).toOffsetFromUtc(-5 * 3600).toString(Qt::ISODate).toStdString()).dump());
    // If it is 12:00 UTC now, the start is 13:30 UTC, written as 08:30-05:00. Comparing the clock
    // digits would call it past; comparing the instants shows that it is 90 minutes ahead.
    QTest::newRow("future with an offset") << "published" << shifted << true;
}

void TestRules::selection() {
    QFETCH(QString, status);
    QFETCH(QByteArray, start);
    QFETCH(bool, open);
    QCOMPARE(selectionOpen(Json{{"status", status.toStdString()}, {"start_date", parseJson(start)}}), open);
}

// The result is in KES cents. A price_ksh that is neither null nor empty is used first; otherwise
// price is used, converted when its currency is USD. A plan without either costs 0, but a price
// that cannot be read is an error.
void TestRules::planPrices_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<qint64>("cents");  // -1: the invalid-price message
    QTest::newRow("price_ksh preferred") << QByteArray(R"({"price_ksh":1500,"price":20,"currency":"USD"})") << qint64(150000);
    // The empty text counts as absent, so the USD price is used: 20 times 130 is 2600 shillings,
    // or 260000 cents.
    QTest::newRow("empty price_ksh: USD price") << QByteArray(R"({"price_ksh":"","price":20,"currency":"USD"})") << qint64(260000);
    QTest::newRow("null price_ksh") << QByteArray(R"({"price_ksh":null,"price":"20.5","currency":"KES"})") << qint64(2050);
    QTest::newRow("no price at all") << QByteArray(R"({"name":"Free"})") << qint64(0);
    // The currency code is matched exactly. With "usd" nothing is converted, so 2 becomes 200
    // cents.
    QTest::newRow("currency case") << QByteArray(R"({"price":2,"currency":"usd"})") << qint64(200);
    QTest::newRow("rounds up") << QByteArray(R"({"price_ksh":19.999})") << qint64(2000);
    // 0.005 is half a cent and is rounded up to 1.
    QTest::newRow("half a cent away from zero") << QByteArray(R"({"price_ksh":0.005})") << qint64(1);
    // As a double 1.005 lies slightly below its written value and would round to 100 cents. The
    // expected 101 needs arithmetic on the decimal digits.
    QTest::newRow("exact decimal half") << QByteArray(R"({"price_ksh":"1.005"})") << qint64(101);
    QTest::newRow("numeric text with spaces") << QByteArray(R"({"price_ksh":" 1.5e3 "})") << qint64(150000);
    QTest::newRow("text") << QByteArray(R"({"price":"abc"})") << qint64(-1);
    QTest::newRow("negative") << QByteArray(R"({"price":"-5"})") << qint64(-1);
    QTest::newRow("infinite") << QByteArray(R"({"price_ksh":"Infinity"})") << qint64(-1);
    QTest::newRow("not a number") << QByteArray(R"({"price_ksh":"NaN"})") << qint64(-1);
    QTest::newRow("beyond a double") << QByteArray(R"({"price_ksh":"1e400"})") << qint64(-1);
    // One cent above the largest signed 64-bit number. The row below is that number itself and
    // must come through exactly, which a double could not hold.
    QTest::newRow("beyond 64 bits") << QByteArray(R"({"price_ksh":"92233720368547758.08"})") << qint64(-1);
    QTest::newRow("largest that fits") << QByteArray(R"({"price_ksh":"92233720368547758.07"})") << qint64(9223372036854775807LL);
    // Times 130 and times 100 this is about 1.17e22 cents, far beyond 64 bits, so it must be
    // refused and not wrap round.
    QTest::newRow("USD overflow") << QByteArray(R"({"price":"900000000000000000","currency":"USD"})") << qint64(-1);
    QTest::newRow("boolean") << QByteArray(R"({"price_ksh":true})") << qint64(-1);
}

void TestRules::planPrices() {
    QFETCH(QByteArray, plan);
    QFETCH(qint64, cents);
    // Both outcomes are checked. A row marked -1 that returns a price fails in the comparison
    // here, and a row with a real price that throws fails in the first comparison of the handler.
    try {
        QCOMPARE(planCents(parseJson(plan)), cents);
    } catch (const ApiException &error) {
        QCOMPARE(cents, qint64(-1));
        QCOMPARE(error.message(), QStringLiteral("This plan has an invalid price. Contact support."));
        QCOMPARE(error.statusCode(), 0);
    }
}

// The price is multiplied by the months of the chosen period and divided by the months that the
// plan's interval covers: 1 for monthly, 3 for quarterly, 12 for annual or yearly.
void TestRules::estimates_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("period");
    QTest::addColumn<qint64>("cents");
    const QByteArray monthly = R"({"price_ksh":1000,"billing_interval":"monthly"})";
    const QByteArray annual = R"({"price_ksh":12000,"billing_interval":"annual"})";
    QTest::newRow("monthly for yearly") << monthly << "yearly" << qint64(1200000);
    QTest::newRow("monthly for quarterly") << monthly << "quarterly" << qint64(300000);
    QTest::newRow("monthly for monthly") << monthly << "monthly" << qint64(100000);
    // 12000 shillings are 1200000 cents for 12 months; times 3 and divided by 12 gives 300000.
    QTest::newRow("annual for quarterly") << annual << "quarterly" << qint64(300000);
    QTest::newRow("annual for monthly") << annual << "monthly" << qint64(100000);
    // 100 cents divided by 12 is 8.33, rounded to 8.
    QTest::newRow("annual of 100 cents, monthly") << QByteArray(R"({"price_ksh":1,"billing_interval":"annual"})")
                                                 << "monthly" << qint64(8);
    QTest::newRow("yearly plan for annual") << QByteArray(R"({"price_ksh":1,"billing_interval":"yearly"})")
                                            << "annual" << qint64(100);
    // The interval is matched exactly, so "Annual" is not recognised and counts as one month. The
    // yearly estimate is then twelve times the price, as for a monthly plan.
    QTest::newRow("capitalised interval counts one month") << QByteArray(R"({"price_ksh":1000,"billing_interval":"Annual"})")
                                                           << "yearly" << qint64(1200000);
    QTest::newRow("no interval") << QByteArray(R"({"price_ksh":10})") << "quarterly" << qint64(3000);
    // A price of 0.02 is 2 cents for three months. One month is 0.67 of a cent, which rounds to 1.
    QTest::newRow("quarterly of 1 cent, monthly: half up") << QByteArray(R"({"price_ksh":0.02,"billing_interval":"quarterly"})")
                                                          << "monthly" << qint64(1);
    // The price alone is 9e18 cents and still fits 64 bits. Only the multiplication by 12 goes
    // over, so that step needs its own check.
    QTest::newRow("overflow") << QByteArray(R"({"price_ksh":"90000000000000000"})") << "yearly" << qint64(-1);
}

void TestRules::estimates() {
    QFETCH(QByteArray, plan);
    QFETCH(QString, period);
    QFETCH(qint64, cents);
    try {
        QCOMPARE(estimateCents(parseJson(plan), period), cents);
    } catch (const ApiException &error) {
        QCOMPARE(cents, qint64(-1));
        QCOMPARE(error.message(), QStringLiteral("This plan has an invalid price. Contact support."));
    }
}

// Unlike a plan price, an amount that cannot be read gives "Not supplied" and not an error.
// Numbers written as text are accepted.
void TestRules::moneyTexts_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("currency");  // empty: the default
    QTest::addColumn<QString>("text");
    QTest::newRow("USD") << QByteArray("12.5") << "USD" << "USD 12.50";
    QTest::newRow("absent") << QByteArray("null") << "" << "Not supplied";
    QTest::newRow("numeric text") << QByteArray(R"("7")") << "" << "KES 7.00";
    QTest::newRow("no separators") << QByteArray("1500000") << "" << "KES 1500000.00";
    QTest::newRow("negative") << QByteArray("-3.456") << "" << "KES -3.46";
    // The amount rounds to zero and then has no minus sign, so "-0.00" does not appear.
    QTest::newRow("rounds to zero") << QByteArray("-0.001") << "" << "KES 0.00";
    // Given as text, 2.675 is rounded by its decimal digits to 2.68. The nearest double is
    // slightly smaller and would give 2.67.
    QTest::newRow("half away from zero") << QByteArray(R"("2.675")") << "EUR" << "EUR 2.68";
    QTest::newRow("exponent") << QByteArray("1e3") << "" << "KES 1000.00";
    QTest::newRow("text") << QByteArray(R"("ten")") << "" << "Not supplied";
    QTest::newRow("empty text") << QByteArray(R"("")") << "" << "Not supplied";
}

void TestRules::moneyTexts() {
    QFETCH(QByteArray, value);
    QFETCH(QString, currency);
    QFETCH(QString, text);
    const Json json = parseJson(value);
    // An empty column calls money() without a currency, so the default argument itself is tested.
    QCOMPARE(currency.isEmpty() ? money(json) : money(json, currency), text);
}

void TestRules::wording() {
    QCOMPARE(centsMoney(150000), QStringLiteral("KES 1500.00"));
    // Amounts below one shilling need the leading zero and two padded digits: 5 cents is 0.05.
    QCOMPARE(centsMoney(5), QStringLiteral("KES 0.05"));
    QCOMPARE(centsMoney(0), QStringLiteral("KES 0.00"));
    QCOMPARE(centsMoney(-250), QStringLiteral("KES -2.50"));
    // The largest value keeps all its digits, which would be lost if the cents were divided as a
    // double.
    QCOMPARE(centsMoney(std::numeric_limits<qint64>::max()), QStringLiteral("KES 92233720368547758.07"));

    QCOMPARE(friendly(QStringLiteral("bank_transfer")), QStringLiteral("bank transfer"));
    QCOMPARE(friendly(QStringLiteral("feature_request")), QStringLiteral("feature request"));
    // Each underscore becomes one space. Runs are not merged and the ends are not trimmed.
    QCOMPARE(friendly(QStringLiteral("__a_")), QStringLiteral("  a "));

    QVERIFY(!canReply(Json{{"status", "closed"}}));
    QVERIFY(!canReply(Json{{"status", "resolved"}}));
    QVERIFY(canReply(Json{{"status", "open"}}));
    // The status is compared exactly, so "Closed" with a capital does not block a reply. A ticket
    // without a status can be answered too.
    QVERIFY(canReply(Json{{"status", "Closed"}}));
    QVERIFY(canReply(Json{{"subject", "No status"}}));
}

namespace {

// Takes up row 1 of a file, so the first question appended to it is row 2 in the messages.
const QByteArray kHeader = "question_text,option_a,option_b,option_c,option_d,correct_answer,points\r\n";

// The expected body of one question, in the order the editor sends it.
QByteArray body(const char *text, const char *a, const char *b, const char *c, const char *d, int points,
                const char *correct) {
    // The key order is part of the expectation because the tests compare the dumped text. It
    // differs from the column order: points comes before correct_answer.
    return QByteArray::fromStdString(Json{{"question_text", text}, {"option_a", a}, {"option_b", b},
                                          {"option_c", c}, {"option_d", d}, {"points", points},
                                          {"correct_answer", correct}}
                                         .dump());
}

// Joins the bodies without spaces, the same compact form that dump() gives, so the text can be
// compared with that of imported().
QByteArray bodies(std::initializer_list<QByteArray> list) {
    return "[" + QList<QByteArray>(list).join(',') + "]";
}

QByteArray imported(const QuestionImport &result) {
    // Starting from an explicit array makes an import without questions dump as [] and not as
    // null.
    Json list = Json::array();
    for (const Json &question : result.questions) list.push_back(question);
    return QByteArray::fromStdString(list.dump());
}

}  // namespace

// A file is taken whole or not at all: rows that expect a problem expect no questions, even when
// other lines in the file are valid.
void TestRules::questionImport_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("questions");  // the bodies, as a JSON array
    QTest::addColumn<QStringList>("problems");
    const QByteArray none = "[]";

    // Cells are trimmed and a lower-case letter is accepted, so " NaCl " and "b" become "NaCl" and
    // "B". One million is the highest number of points allowed.
    QTest::newRow("commas, keys, CR LF")
        << kHeader + "Which is a noble gas?,Neon,Sodium,Iron,Oxygen,A,2\r\n  Salt? , NaCl ,KCl,H2O,CO2,b,1000000\r\n"
        << bodies({body("Which is a noble gas?", "Neon", "Sodium", "Iron", "Oxygen", 2, "A"),
                   body("Salt?", "NaCl", "KCl", "H2O", "CO2", 1000000, "B")})
        << QStringList();
    // With semicolons as the separator, commas are ordinary text and need no quotes. Columns are
    // found by name, so their order is free.
    QTest::newRow("semicolons, captions in another order, LF, no end of line")
        << QByteArray("Points;Correct answer;Question;Option A;Option B;Option C;Option D\n"
                      "3;c;Salt, in symbols?;Na, Cl;KCl;NaCl;CO2")
        << bodies({body("Salt, in symbols?", "Na, Cl", "KCl", "NaCl", "CO2", 3, "C")}) << QStringList();
    QTest::newRow("a quoted line break stays in one row")
        << kHeader + "\"Two\r\nlines\",a,b,c,d,A,1\n\"x\",a,b,,d,A,1\n" << none
        << QStringList{u"Row 3: Option C: This field is required."_s};
    // Inside quotes both CR LF and a lone CR become a line feed, and doubled quotes become one.
    // Text after a closing quote is kept, a quote in the middle of a bare cell is an ordinary
    // character, and a lone CR also ends a row.
    QTest::newRow("quoted fields kept whole")
        << kHeader + "\"Balance:\r\nH2 + O2 \xE2\x86\x92 ?\",\"2 H2O\",H2O2,\"\"\"heavy\"\" water\",\"O3, ozone\",A,1\n"
                     "\"Two\rlines\",\"a\" tail,c\"d,\"e\",x,D,\"4\"\r"
        << bodies({body("Balance:\nH2 + O2 \xE2\x86\x92 ?", "2 H2O", "H2O2", "\"heavy\" water", "O3, ozone", 1, "A"),
                   body("Two\nlines", "a tail", "c\"d", "e", "x", 4, "D")})
        << QStringList();
    // The mark must be removed before the header is read, or the first column name would not
    // match. This file has no points column, so its question gets 1 point.
    QTest::newRow("byte-order mark, semicolons")
        << QByteArray("\xEF\xBB\xBFquestion_text;option_a;option_b;option_c;option_d;correct_answer\r\n"
                      "Caf\xC3\xA9?;\xC3\xA0;b;c;d;d\r\n")
        << bodies({body("Caf\xC3\xA9?", "\xC3\xA0", "b", "c", "d", 1, "D")}) << QStringList();
    // The header has seven commas, all inside quotes, and six semicolons. Counting every comma
    // would choose the wrong separator; only those outside quotes may count.
    QTest::newRow("semicolons between quoted commas in the header")
        << QByteArray("question_text;\"Notes, remarks, more, more, more, more, more, more\";option_a;option_b;"
                      "option_c;option_d;correct_answer\nQ?;x, y;a;b;c;d;A\n")
        << bodies({body("Q?", "a", "b", "c", "d", 1, "A")}) << QStringList();
    // Header names match without regard to case or surrounding spaces, both as captions and as
    // keys. A column with an unknown name is ignored.
    QTest::newRow("header spellings, an unknown column, no points")
        << QByteArray(" QUESTION ,Notes,OPTION_A,option b,Option C,option_D,CORRECT ANSWER\nQ?,ignored,a,b,c,d,a\n")
        << bodies({body("Q?", "a", "b", "c", "d", 1, "A")}) << QStringList();
    QTest::newRow("blank points cell")
        << kHeader + "Q?,a,b,c,d,C,\nR?,a,b,c,d,C,  \n"
        << bodies({body("Q?", "a", "b", "c", "d", 1, "C"), body("R?", "a", "b", "c", "d", 1, "C")})
        << QStringList();
    // The last row holds " d ", which is valid once trimmed, so four problems are expected for
    // five rows. That valid row is still not imported.
    QTest::newRow("bad letters")
        << kHeader + "Q?,a,b,c,d,E,1\nQ?,a,b,c,d,AB,1\nQ?,a,b,c,d,,1\nQ?,a,b,c,d,Option A,1\nQ?,a,b,c,d, d ,1\n"
        << none
        << QStringList{u"Row 2: Correct answer: Enter A, B, C or D."_s, u"Row 3: Correct answer: Enter A, B, C or D."_s,
                       u"Row 4: Correct answer: Enter A, B, C or D."_s, u"Row 5: Correct answer: Enter A, B, C or D."_s};
    QTest::newRow("blank cells, blank lines counted, short rows")
        << kHeader + ",,,,,,\r\nQ?,a,   ,c,d,A,1\r\n\r\n ,a,b,c,\"\",A,1\r\nQ?,a,b\r\n"
        << none
        << QStringList{u"Row 3: Option B: This field is required."_s, u"Row 5: Question: This field is required."_s,
                       u"Row 5: Option D: This field is required."_s, u"Row 6: Option C: This field is required."_s,
                       u"Row 6: Option D: This field is required."_s, u"Row 6: Correct answer: Enter A, B, C or D."_s};
    QTest::newRow("points")
        << kHeader + "Q?,a,b,c,d,A,2.5\nQ?,a,b,c,d,A,0\nQ?,a,b,c,d,A,1000001\nQ?,a,b,c,d,A,two\nQ?,a,b,c,d,A,7\n"
        << none
        << QStringList{u"Row 2: Points: Enter a whole number from 1 to 1000000."_s,
                       u"Row 3: Points: Enter a whole number from 1 to 1000000."_s,
                       u"Row 4: Points: Enter a whole number from 1 to 1000000."_s,
                       u"Row 5: Points: Enter a whole number from 1 to 1000000."_s};
    // Each missing column gets its own message, and the rows below are not checked for problems. A
    // missing points column would not be listed, since it is optional.
    QTest::newRow("missing columns")
        << QByteArray("question_text,option_a,option_b,option_d,points\nQ?,a,b,d,1\n") << none
        << QStringList{u"The first line has no “Option C” or “option_c” column."_s,
                       u"The first line has no “Correct answer” or “correct_answer” column."_s};
    // The key and the caption stand for the same column, so using both counts as naming it twice.
    QTest::newRow("a column named twice")
        << QByteArray("question_text,Question,option_a,option_b,option_c,option_d,correct_answer\nQ?,R?,a,b,c,d,A\n")
        << none << QStringList{u"The first line names the “Question” column twice."_s};
    QTest::newRow("not UTF-8: read as Windows-1252")
        << kHeader + "Caf\xE9?,a,b,c,d,A,1\n" << bodies({body("Caf\xC3\xA9?", "a", "b", "c", "d", 1, "A")})
        << QStringList();
    // The byte 0x8D has no character in Windows-1252. One such byte refuses the whole file, even
    // though the first question could be read.
    QTest::newRow("a byte Windows-1252 leaves undefined")
        << kHeader + "Caf\xE9?,a,b,c,d,A,1\nQ?,a\x8D,b,c,d,A,1\n" << none
        << QStringList{u"The file is neither UTF-8 nor Windows-1252 text. Save it as CSV UTF-8 and try again."_s};
    // The length is given because the literal holds a NUL at which the text would otherwise end. A
    // NUL also rules out the Windows-1252 reading, so the message names just UTF-8.
    QTest::newRow("not UTF-8, with a NUL byte")
        << kHeader + QByteArray("Caf\xE9?,a,b\0,c,d,A,1\n", 19) << none
        << QStringList{u"The file is not UTF-8 text. Save it as CSV UTF-8 and try again."_s};
    QTest::newRow("UTF-16")
        << QByteArray("\xFF\xFEq\0u\0", 6) << none
        << QStringList{u"The file is not UTF-8 text. Save it as CSV UTF-8 and try again."_s};
    QTest::newRow("empty") << QByteArray() << none << QStringList{u"The file is empty."_s};
    QTest::newRow("blank lines before the header")
        << QByteArray(" ,\r\n\r\n" + kHeader + "Q?,a,,c,d,A,1\r\n") << none
        << QStringList{u"Row 4: Option B: This field is required."_s};
    QTest::newRow("header only")
        << kHeader + ",,,\r\n" << none << QStringList{u"The file has no questions under its first line."_s};
    // The open cell swallows everything to the end of the file, so the message names the row where
    // it began.
    QTest::newRow("quote never closed")
        << kHeader + "Q?,a,b,c,d,A,1\n\"Never closed,a,b,c,d,A,1\nQ?,a,b,c,d,A,1\n" << none
        << QStringList{u"Row 3: A quoted cell has no closing quote."_s};
}

void TestRules::questionImport() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, questions);
    QFETCH(QStringList, problems);
    const QuestionImport result = readQuestionImport(file);
    // The problems are compared first, so a file that is refused by surprise shows its reason and
    // not just a missing question.
    QCOMPARE(result.problems, problems);
    QCOMPARE(imported(result), questions);
    // A refused file has nothing to preview.
    if (!problems.isEmpty()) QCOMPARE(result.notes, QStringList());
}

void TestRules::questionImportLimits() {
    // Builds a file with a given number of valid questions. The second argument is added after
    // each of them, which lets a test mix in blank lines.
    const auto rows = [](int count, const QByteArray &between = {}) {
        QByteArray file = kHeader;
        for (int i = 1; i <= count; ++i) file += "Question " + QByteArray::number(i) + ",a,b,c,d,A,1\r\n" + between;
        return file;
    };
    const QStringList tooMany{u"The file has more than 500 questions. Split it into smaller files."_s};
    // Blank lines are no questions.
    QCOMPARE(readQuestionImport(rows(kMaxImportQuestions, ",,\r\n")).questions.size(), kMaxImportQuestions);
    // One question over the limit refuses the whole file; the first rows are not imported as a
    // part of it.
    QCOMPARE(readQuestionImport(rows(kMaxImportQuestions + 1)).problems, tooMany);
    // Reading stops at the row too many: what follows is never looked at.
    QCOMPARE(readQuestionImport(rows(kMaxImportQuestions + 1) + ",,,,,,x\r\n\"open").problems, tooMany);
    // The file is nothing but spaces, so by its content it would count as empty. Getting the size
    // message instead shows that the size is checked first.
    QCOMPARE(readQuestionImport(QByteArray(kMaxImportBytes + 1, ' ')).problems,
             QStringList{u"Choose a file no larger than 2 MB."_s});
    // A file of exactly the largest size is read.
    QByteArray largest = rows(1);
    // Line feeds fill the file up to the exact limit. They are blank rows, so the count stays at
    // one question.
    largest.append(QByteArray(kMaxImportBytes - largest.size(), '\n'));
    QCOMPARE(readQuestionImport(largest).questions.size(), 1);
}

namespace {

const QString kReadAsAnsi = u"Read as Windows-1252 (the file is not UTF-8)."_s;

// The caller passes the subject together with its verb, such as "Row 2 has" or "Rows 2, 5 and 7
// have", because the two change with the number of rows.
QString lostCharacterNote(const QString &rowsHave) {
    return rowsHave + u" a “?” between letters: the spreadsheet may have lost a character when it saved the file."_s;
}

// A file of one question per entry of `texts`, each with valid options.
QByteArray questionRows(std::initializer_list<QByteArray> texts) {
    // The first text becomes row 2. Texts go in without quotes, so they must not contain commas or
    // line breaks.
    QByteArray file = kHeader;
    for (const QByteArray &text : texts) file += text + ",a,b,c,d,A,1\r\n";
    return file;
}

}  // namespace

// These files are all accepted. They test which encoding was used and what the user is told about
// it: reading as Windows-1252 adds a note, reading as UTF-8 adds none.
void TestRules::questionImportReading_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");  // the first question, as read
    QTest::addColumn<QStringList>("notes");
    const QStringList ansi{kReadAsAnsi};

    QTest::newRow("Windows-1252 accent") << questionRows({"Qu\xEDmica?"}) << u"Química?"_s << ansi;
    // The literal is split after \xB0 because a hex escape takes as many digits as follow, and the
    // C would be read as one of them.
    QTest::newRow("Windows-1252 degree") << questionRows({"Water boils at 100 \xB0""C."})
                                         << u"Water boils at 100 °C."_s << ansi;
    QTest::newRow("Windows-1252 micro") << questionRows({"How long is 1 \xB5m?"}) << u"How long is 1 µm?"_s
                                        << ansi;
    QTest::newRow("Windows-1252 curly quotes")
        << questionRows({"\x93Noble\x94 gas\x92s \x91name\x92?"}) << u"“Noble” gas’s ‘name’?"_s << ansi;
    QTest::newRow("Windows-1252 dashes") << questionRows({"1990\x96""2000 \x97 when?"}) << u"1990–2000 — when?"_s
                                         << ansi;
    QTest::newRow("Windows-1252 euro") << questionRows({"\x80""5?"}) << u"€5?"_s << ansi;
    // Leaves out 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which have no character in Windows-1252. A file
    // with one of these is refused, as the import test with 0x8D shows.
    QTest::newRow("Windows-1252 from 0x80 to 0x9F")
        << questionRows({"\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97"
                         "\x98\x99\x9A\x9B\x9C\x9E\x9F"})
        << u"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"_s << ansi;
    // The no-break space comes through as it is and does not become an ordinary space. The x in
    // front keeps it away from the edge of the cell, where trimming applies.
    QTest::newRow("Windows-1252 from 0xA0 to 0xFF")
        << questionRows({"x\xA0\xA9\xBF\xC0\xD7\xDF\xF7\xFF"}) << u"x\u00A0©¿À×ß÷ÿ"_s << ansi;
    QTest::newRow("UTF-8") << questionRows({"Qu\xC3\xADmica \xE2\x80\x93 \xC2\xB0""C; \xC2\xB5m; \xE2\x82\xAC?"})
                           << u"Química – °C; µm; €?"_s << QStringList();
    QTest::newRow("UTF-8 with a byte-order mark")
        << "\xEF\xBB\xBF" + questionRows({"\xE2\x80\x9CQu\xC3\xADmica\xE2\x80\x9D?"}) << u"“Química”?"_s
        << QStringList();
    // The encoding is chosen for the file as a whole. The single byte 0x96 is not valid UTF-8, so
    // the two bytes of the í are also read as Windows-1252 and become two characters.
    QTest::newRow("UTF-8 mixed with Windows-1252")
        << questionRows({"Qu\xC3\xADmica \x96 test?"}) << u"Qu\u00C3\u00ADmica – test?"_s << ansi;
    QTest::newRow("UTF-8 sequence cut short") << questionRows({"Caf\xC3?"}) << u"CafÃ?"_s << ansi;
    // The mark is dropped in this case too. Read as Windows-1252 text it would stand before
    // question_text, and that column would not be found.
    QTest::newRow("byte-order mark, then Windows-1252")
        << "\xEF\xBB\xBF" + questionRows({"100 \xB0""C?"}) << u"100 °C?"_s << ansi;
    // Only a question mark with a letter on both sides counts, which is true of rows 2, 5 and 7.
    // The others have it at an end or between spaces.
    QTest::newRow("a ? between letters")
        << questionRows({"H?O is?", "What is H2O?", "Is 2 ? 3", "Qu?mica", "?Why", "Na?Cl"})
        << u"H?O is?"_s << QStringList{lostCharacterNote(u"Rows 2, 5 and 7 have"_s)};
    // Options are searched as well as the question. When both notes apply, the one about the
    // encoding comes first.
    QTest::newRow("one ? between letters, in an option, Windows-1252")
        << QByteArray(kHeader + "\xB5g?,a,b?c,c,d,A,1\r\n") << u"µg?"_s
        << QStringList{kReadAsAnsi, lostCharacterNote(u"Row 2 has"_s)};
    // Digits are not letters, so "2?3" is not reported. The last text is not valid UTF-8, which
    // explains the one note expected here.
    QTest::newRow("a ? at the end, between spaces, by digits, at the start")
        << questionRows({"What is H2O?", "Is 2 ? 3", "Is 2?3", "?Why", "Why? Because", "\xBFQu\xE9?"})
        << u"What is H2O?"_s << ansi;
    // Twelve questions fill rows 2 to 13. The note lists the first ten, up to row 11, and sums up
    // the remaining two as "2 more".
    QByteArray many = kHeader;
    for (int i = 0; i < 12; ++i) many += "H?O,a,b,c,d,A,1\r\n";
    QTest::newRow("many rows with a ? between letters")
        << many << u"H?O"_s
        << QStringList{lostCharacterNote(u"Rows 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 2 more have"_s)};
}

void TestRules::questionImportReading() {
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QStringList, notes);
    const QuestionImport result = readQuestionImport(file);
    QCOMPARE(result.problems, QStringList());
    // Must come before front() is called below, since that is undefined on an empty list.
    QVERIFY(!result.questions.isEmpty());
    QCOMPARE(textOr(member(result.questions.front(), "question_text"), QString()), text);
    QCOMPARE(result.notes, notes);
}

// A QCoreApplication is enough for these rules, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
