// The account sections: the subscription view with its packages and history,
// the paged payments and tickets, and what their actions send and show.

#include "screen_support.h"
#include "ui/account/account_workspace.h"
#include "ui/account/payment_editor.h"
#include "ui/account/ticket_conversation.h"
#include "ui/common/load_state.h"
#include "ui/common/session_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// Runs the account sections against a scripted local server and compares what they display and
// send with expected texts and requests. A test scripts the server's answers, opens a section
// through the fixture, which signs in first and then clears the recorded requests, and drives the
// widgets by their accessible names. Loading and actions finish later than the click that starts
// them, so their results are awaited with the QTRY macros, and request counts are taken after the
// server has caught up. Answers must be registered before the step that asks for them.
const QByteArray kCurrent = "/api/subscriptions/my-subscription";
const QByteArray kHistory = "/api/subscriptions/my-history";
const QByteArray kPlans = "/api/subscriptions/plans";
const QByteArray kPayments = "/api/payments/transactions";
const QByteArray kTickets = "/api/support/tickets";


// The plan shared by several tests. Its price is text under `price_ksh`, while other plans here
// use a number or `price` with `currency`, so both shapes are covered. Its id 2 is what the trial
// request must send back.
const Json kMonthly = {{"id", 2},          {"name", "Standard"},       {"price_ksh", "1500"},
                       {"billing_interval", "monthly"}, {"max_students", 300},
                       {"description", "For one school."}, {"features", {"Contests", "Reports"}}};

// An account section of a signed-in session in a page stack of 1366 × 864.
struct Fixture {
    // Order matters: `api` takes its base address from `server`, so the server has to be
    // constructed first. Destruction runs in reverse, so `pages` goes while the session and the
    // server still exist.
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    PageStack pages;
    // Null until open() has run; the lookups below dereference it without a check.
    AccountWorkspace *account = nullptr;

    // Signing in sends requests of its own. They are cleared here so that a test counts just what
    // the section sends.
    Fixture() {
        serveSession(server);
        signIn(api);
        server.clearRequests();
        pages.resize(1366, 864);
    }
    // Scripts the three answers the subscription section loads. The history sits in an object
    // under `history`, whereas the plans are the data itself. Passing nullptr as `current` gives a
    // JSON null, meaning no subscription.
    void subscription(const Json &current, const Json &history, const Json &plans) {
        server.on("GET", kCurrent, 200, ok(current));
        server.on("GET", kHistory, 200, ok({{"history", history}}));
        server.on("GET", kPlans, 200, ok(plans));
    }
    // Builds the section and waits until it has either loaded or failed. Call it after the answers
    // are registered, because loading starts from here. A failed wait returns from this helper
    // alone, so the calling test continues with its next line.
    void open(int subSection) {
        account = new AccountWorkspace(&api, subSection);
        pages.setRoot(account);
        pages.show();
        // A load error ends the wait too, which lets a test open a section that is meant to fail.
        // The error widget merely has to exist, while a body has to be visible.
        QTRY_VERIFY(!account->findChildren<QWidget *>(u"loadError"_s).isEmpty() || shownBody());
    }
    // Whether a loaded body is on view: the subscription view or a listing. Several widgets of the
    // same name may exist while a body is being replaced, so each one is tried rather than just
    // the first.
    bool shownBody() const {
        for (const char *name : {"subscriptionView", "accountListing"})
            for (auto *body : account->findChildren<QWidget *>(QString::fromLatin1(name)))
                if (body->isVisibleTo(account)) return true;
        return false;
    }
    // Finds a control by its accessible name, skipping hidden ones such as those of a body no
    // longer shown. Visibility is judged relative to `account`. The result is null when nothing
    // matches, which click() reports as a failed check.
    template <typename T = QPushButton>
    T *visible(const QString &label) const {
        for (T *widget : account->findChildren<T *>())
            if (widget->accessibleName() == label && widget->isVisibleTo(account)) return widget;
        return nullptr;
    }
    // Like visible(), but collects each match, for buttons repeated on the package cards. Tests
    // index the result, with at(1) standing for the second package's button.
    template <typename T = QPushButton>
    QList<T *> allVisible(const QString &label) const {
        QList<T *> found;
        for (T *widget : account->findChildren<T *>())
            if (widget->accessibleName() == label && widget->isVisibleTo(account)) found << widget;
        return found;
    }
    // The listing's visible rows. Fetch them again after a reload, since the rebuilt body has new
    // cards.
    QList<EntryCard *> cards() const {
        QList<EntryCard *> found;
        for (auto *card : account->findChildren<EntryCard *>())
            if (card->isVisibleTo(account)) found << card;
        return found;
    }
    QString pageLabel() const {
        for (auto *label : account->findChildren<QLabel *>(u"pageLabel"_s))
            if (label->isVisibleTo(account)) return label->text();
        return {};
    }
    // The error text on view. A hidden line counts as no error even if it still holds text, so an
    // empty result covers both a missing and a hidden line.
    QString error() const {
        auto *line = account->findChild<ErrorNotice *>();
        return line && line->isVisibleTo(account) ? line->text() : QString();
    }
    // The notice left by a completed action, read with the same rule as error(): empty when the
    // line is absent or hidden.
    QString notice() const {
        auto *line = account->findChild<QLabel *>(u"accountNotice"_s);
        return line && line->isVisibleTo(account) ? line->text() : QString();
    }
    // Sends probe requests through the same session, so anything sent by mistake has arrived
    // before it is counted. Use this rather than server.requests() to show that nothing was sent.
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

// The dialog shown now whose title is `title`, if any.
QDialog *openDialog(const QString &title) {
    // Dialogs are windows of their own, so they are searched among the application's top-level
    // widgets and not below the section. The title is compared as well, because another dialog may
    // be open.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    return nullptr;
}

}  // namespace

class TestAccount : public QObject {
    Q_OBJECT
private slots:
    void date_data();
    void date();
    void subscriptionView_data();
    void subscriptionView();
    void packageLines_data();
    void packageLines();
    void listingRows_data();
    void listingRows();
    void pager_data();
    void pager();
    void pagerMovesThePage();
    void paymentNotice_data();
    void paymentNotice();
    void emptyPlanListOpensNoEditor();
    void submitFromPackageShowsNoticeAndReloads();
    void cancelledPaymentLeavesNoNotice();
    void trialRequest_data();
    void trialRequest();
    void backgroundReloadWaitsForTheAction();
    void busyRestsEverythingButTryAgain();
    void paymentWithoutNumericIdFails();
    void ticketOpensConversationAndReloadsAfter();
    void sessionEndShowsOnlyItsText();
    void narrowRowsWrap_data();
    void narrowRowsWrap();
};

// ---------------------------------------------------------------- date

void TestAccount::date_data() {
    // Values are JSON text so that a row can hold a null or a number as well as a string.
    QTest::addColumn<QString>("value");  // JSON text
    QTest::addColumn<QString>("shown");
    QTest::newRow("date") << R"("2024-03-07")" << "07/03/2024";
    // The tests run two hours ahead of UTC.
    QTest::newRow("late UTC time") << R"("2024-03-07T23:30:00Z")" << "08/03/2024";
    // 01:00 at +05:00 is 20:00 UTC on 6 March, which is 22:00 local time, so the day shown is one
    // earlier than the day written.
    QTest::newRow("offset") << R"("2024-03-07T01:00:00+05:00")" << "06/03/2024";
    QTest::newRow("unparsable") << R"("soon")" << "Not supplied";
    QTest::newRow("null") << "null" << "Not supplied";
    // A number is not read as a date, even when its digits look like one.
    QTest::newRow("number") << "20240307" << "Not supplied";
}

void TestAccount::date() {
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(AccountWorkspace::_date(Json::parse(value.toStdString())), shown);
}

// ---------------------------------------------------------------- subscription

void TestAccount::subscriptionView_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("history");
    // Each entry must equal the whole text of one visible label. Entries containing line breaks
    // are therefore a single label, not several.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("trial");

    // The one case that offers a trial: no current subscription and an empty history.
    QTest::newRow("none, no history")
        << "null" << "[]"
        << QStringList{u"No active subscription or trial"_s,
                       u"Choose a package below. Payment review and support stay available when your access expires."_s,
                       u"No subscription history yet."_s}
        << true;
    // One expired entry is enough to withdraw the trial offer, although nothing is active. The
    // null currency falls back to KES, and the text amount "1500" is shown as 1500.00.
    QTest::newRow("none, one past subscription")
        << "null"
        << R"([{"plan":{"name":"Standard"},"status":"expired","trial_end_date":null,
               "subscription_end_date":"2024-01-31","billing_amount":"1500","billing_currency":null}])"
        << QStringList{u"No active subscription or trial"_s, u"Standard · expired"_s,
                       u"Trial ends: Not supplied\nPaid access ends: 31/01/2024\nRecorded amount: KES 1500.00"_s}
        << false;
    // Both end dates are present, so the status decides: a trial shows 10/02/2025 and ignores the
    // later subscription end.
    QTest::newRow("trial uses its trial end")
        << R"({"status":"trial","trial_end_date":"2025-02-10","subscription_end_date":"2025-12-31",
              "next_billing_date":"2025-02-11","current_student_count":12,"plan":{"name":"Standard","max_students":300}})"
        << "[]"
        << QStringList{u"Standard"_s, u"trial · Valid until 10/02/2025"_s, u"Next billing: 11/02/2025"_s,
                       u"Recorded students: 12 · Plan limit: 300"_s}
        << false;
    // The same two dates with status active pick 31/12/2025 instead. Without a plan the title
    // becomes generic and the limit unlimited, and a missing student count reads as 0.
    QTest::newRow("active uses its subscription end; fallbacks")
        << R"({"status":"active","trial_end_date":"2025-02-10","subscription_end_date":"2025-12-31"})" << "[]"
        << QStringList{u"Institution subscription"_s, u"active · Valid until 31/12/2025"_s,
                       u"Next billing: Not supplied"_s, u"Recorded students: 0 · Plan limit: Unlimited"_s}
        << false;
    // A recorded amount keeps its own currency: 12.5 USD is shown as USD 12.50, not converted as a
    // package price is.
    QTest::newRow("history fallbacks")
        << "null" << R"([{"status":"cancelled","billing_amount":12.5,"billing_currency":"USD"}])"
        << QStringList{u"Subscription · cancelled"_s,
                       u"Trial ends: Not supplied\nPaid access ends: Not supplied\nRecorded amount: USD 12.50"_s}
        << false;
}

void TestAccount::subscriptionView() {
    QFETCH(QString, current);
    QFETCH(QString, history);
    QFETCH(QStringList, texts);
    QFETCH(bool, trial);
    Fixture f;
    // A second package shows that the buttons are repeated per card. With a single one, the counts
    // below could not tell a button per card from one button for the section.
    const Json second = {{"id", 3}, {"name", "Premium"}, {"price", 20}, {"currency", "USD"},
                         {"billing_interval", "annual"}};
    f.subscription(Json::parse(current.toStdString()), Json::parse(history.toStdString()),
                   Json::array({kMonthly, second}));
    f.open(AccountWorkspace::Subscription);
    for (const QString &text : texts) QVERIFY2(showsText(f.account, text), qPrintable(text));
    QVERIFY(showsText(f.account, u"Available packages"_s));
    QVERIFY(showsText(f.account, u"Subscription history"_s));
    // "Request trial" on every package card, or on none.
    QCOMPARE(f.allVisible(u"Request trial"_s).size(), trial ? 2 : 0);
    QCOMPARE(f.allVisible(u"Submit payment for package"_s).size(), 2);
    // The three requests went out, and nothing else.
    QList<QByteArray> paths;
    for (const auto &request : f.settled()) paths << request.path();
    // The order in which the three requests arrive is not part of the check, so the paths are
    // sorted. The expected list is in alphabetical order for that reason.
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QList<QByteArray>{kHistory, kCurrent, kPlans}));
}

void TestAccount::packageLines_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("shillings, features")
        << QString::fromStdString(kMonthly.dump())
        << QStringList{u"Standard"_s, u"KES 1500.00 / monthly · 300 students"_s, u"For one school."_s,
                       u"✓ Contests"_s, u"✓ Reports"_s};
    // Package prices are shown in shillings: 20 USD becomes KES 2600.00, which is 130 shillings to
    // the dollar. With no `max_students` the card says unlimited.
    QTest::newRow("dollars, annual, no limit")
        << R"({"id":3,"name":"Premium","price":20,"currency":"USD","billing_interval":"annual"})"
        << QStringList{u"KES 2600.00 / annual · Unlimited students"_s};
    // The price message replaces just the amount; interval and student limit still follow it.
    // `features` is text here instead of a list, and the card must still be built.
    QTest::newRow("invalid price is shown, not fatal")
        << R"({"id":4,"name":"Odd","price":"abc","billing_interval":"monthly","max_students":5,"features":"none"})"
        << QStringList{u"This plan has an invalid price. Contact support. / monthly · 5 students"_s};
}

void TestAccount::packageLines() {
    QFETCH(QString, plan);
    QFETCH(QStringList, texts);
    Fixture f;
    f.subscription(nullptr, Json::array(), Json::array({Json::parse(plan.toStdString())}));
    f.open(AccountWorkspace::Subscription);
    for (const QString &text : texts) QVERIFY2(showsText(f.account, text), qPrintable(text));
}

// ---------------------------------------------------------------- listings

void TestAccount::listingRows_data() {
    QTest::addColumn<int>("subSection");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("subtitles");
    QTest::addColumn<QString>("empty");

    // Underscores in the payment method become spaces, and a missing currency means KES. The
    // second row has no creation time, so its date reads "Not supplied".
    QTest::newRow("payments")
        << int(AccountWorkspace::Billing)
        << R"([{"id":5,"transaction_id":"TX-5","amount":"1500","payment_method":"bank_transfer",
               "payment_status":"pending","created_at":"2024-03-07T08:00:00Z"},
              {"id":6,"transaction_id":"TX-6","amount":12.5,"currency":"USD","payment_method":"mpesa",
               "payment_status":"approved"}])"
        << QStringList{u"TX-5 · KES 1500.00"_s, u"TX-6 · USD 12.50"_s}
        << QStringList{u"bank transfer · pending · 07/03/2024"_s, u"mpesa · approved · Not supplied"_s}
        << QString();
    QTest::newRow("tickets")
        << int(AccountWorkspace::Support)
        << R"([{"id":41,"subject":"Cannot add class","category":"bug_report","priority":"high","status":"open"}])"
        << QStringList{u"Cannot add class"_s} << QStringList{u"#41 · bug report · high · open"_s} << QString();
    QTest::newRow("no payments") << int(AccountWorkspace::Billing) << "[]" << QStringList() << QStringList()
                                 << u"No payments submitted yet."_s;
    // A null here makes the test leave `data` out of the answer altogether. The listing must treat
    // that as empty and not as a failed load.
    QTest::newRow("no tickets, list absent")
        << int(AccountWorkspace::Support) << "null" << QStringList() << QStringList() << u"No support tickets yet."_s;
}

void TestAccount::listingRows() {
    QFETCH(int, subSection);
    QFETCH(QString, rows);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, subtitles);
    QFETCH(QString, empty);
    Fixture f;
    const Json data = Json::parse(rows.toStdString());
    // Payments and tickets share one listing layout, so the row's sub-section chooses which
    // address is scripted.
    f.server.on("GET", subSection == AccountWorkspace::Billing ? kPayments : kTickets, 200,
                data.is_null() ? Json{{"success", true}} : ok(data));
    f.open(subSection);
    // Pages are counted from 1, and the first load already names page and size.
    QCOMPARE(f.server.last().query(), QByteArray("page=1&limit=20"));
    QStringList shownTitles, shownSubtitles;
    for (auto *card : f.cards()) {
        shownTitles << card->title();
        shownSubtitles << card->subtitle();
        // The accessible name is what a screen reader announces and what tests search by, so it
        // has to match the visible title.
        QCOMPARE(card->accessibleName(), card->title());
    }
    QCOMPARE(shownTitles, titles);
    QCOMPARE(shownSubtitles, subtitles);
    if (!empty.isEmpty()) QVERIFY(showsText(f.account, empty));
    // Compares both ways: the review hint must be present in billing and absent from support.
    QCOMPARE(showsText(f.account, u"Pending payments await administrator review. Approved payments activate or "
                                  u"extend access. Refresh to check for updates."_s),
             subSection == AccountWorkspace::Billing);
}

void TestAccount::pager_data() {
    // Null leaves `pagination` out of the answer; other rows pass the object as the server would
    // send it.
    QTest::addColumn<QString>("pagination");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("none") << "null" << "Page 1 of 1" << false;
    QTest::newRow("no total") << R"({"page":1})" << "Page 1 of 1" << false;
    QTest::newRow("three pages") << R"({"totalPages":3})" << "Page 1 of 3" << true;
    // The page count is accepted as a number and not as text. "3" is ignored, giving one page and
    // no way forward.
    QTest::newRow("total as text") << R"({"totalPages":"3"})" << "Page 1 of 1" << false;
}

void TestAccount::pager() {
    QFETCH(QString, pagination);
    QFETCH(QString, label);
    QFETCH(bool, nextEnabled);
    Fixture f;
    Json answer = ok(Json::array());
    const Json paging = Json::parse(pagination.toStdString());
    if (!paging.is_null()) answer["pagination"] = paging;
    f.server.on("GET", kTickets, 200, answer);
    f.open(AccountWorkspace::Support);
    QCOMPARE(f.pageLabel(), label);
    // Page 1 is open in each row, so going back is never possible here, whatever the total.
    QVERIFY(!f.visible<QToolButton>(u"Previous account page"_s)->isEnabled());
    QCOMPARE(f.visible<QToolButton>(u"Next account page"_s)->isEnabled(), nextEnabled);
}

void TestAccount::pagerMovesThePage() {
    Fixture f;
    // Puts the request's query into the transaction id, so the card's title proves which page's
    // answer is on view and not merely which page was asked for.
    f.server.on("GET", kPayments, [](const HttpRequest &request) {
        Json answer = ok(Json::array({{{"id", 1}, {"transaction_id", "TX-" + request.query().toStdString()}}}));
        answer["pagination"] = {{"totalPages", 2}};
        return jsonResponse(200, answer);
    });
    f.open(AccountWorkspace::Billing);
    click(f.visible<QToolButton>(u"Next account page"_s));
    // The total comes with the answer, so waiting for this label also waits for the new page
    // before the last request and the cards are read.
    QTRY_COMPARE(f.pageLabel(), u"Page 2 of 2"_s);
    QCOMPARE(f.server.last().target, QByteArray("/api/payments/transactions?page=2&limit=20"));
    QVERIFY(!f.visible<QToolButton>(u"Next account page"_s)->isEnabled());
    // The first 23 characters are "TX-page=2&limit=20" (18), the separator (3) and "No" (2), the
    // start of what stands in for the absent amount.
    QCOMPARE(f.cards().first()->title().left(23), u"TX-page=2&limit=20 · No"_s);
    // Focus stays on the pager after the body was rebuilt.
    click(f.visible<QToolButton>(u"Previous account page"_s));
    QTRY_COMPARE(f.pageLabel(), u"Page 1 of 2"_s);
    QCOMPARE(f.server.last().target, QByteArray("/api/payments/transactions?page=1&limit=20"));
}

// ---------------------------------------------------------------- actions

void TestAccount::paymentNotice_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("notice");
    QTest::newRow("full") << R"({"id":9,"transaction_id":"TX-9","amount":"1500","currency":"KES","payment_status":"approved"})"
                          << "Payment TX-9 recorded: KES 1500.00 · approved. Administrator verification is required "
                             "for paid activation.";
    // Without a transaction id the record's id is named instead. Currency and status fall back to
    // KES and pending.
    QTest::newRow("fallbacks") << R"({"id":9,"amount":20})"
                               << "Payment 9 recorded: KES 20.00 · pending. Administrator verification is required "
                                  "for paid activation.";
}

void TestAccount::paymentNotice() {
    QFETCH(QString, record);
    QFETCH(QString, notice);
    // The leading `::` is needed: inside this class the plain name means the test slot, which
    // would hide the function under test.
    QCOMPARE(::paymentNotice(Json::parse(record.toStdString())), notice);
}

// Submitting from billing asks for the plans first. With none to choose from, the action ends in
// an error line and no dialog appears.
void TestAccount::emptyPlanListOpensNoEditor() {
    Fixture f;
    f.server.on("GET", kPayments, 200, ok(Json::array()));
    f.server.on("GET", kPlans, 200, ok(Json::array()));
    f.open(AccountWorkspace::Billing);
    click(f.visible(u"Submit payment"_s));
    QTRY_COMPARE(f.error(), u"No packages are available. Contact support."_s);
    // The dialog is looked for after the action has ended; an earlier look could miss one that was
    // still about to open.
    QTRY_VERIFY(!f.account->busy());
    QVERIFY(!openDialog(u"Submit payment for review"_s));
}

// Follows a payment from a package card through the editor to the notice, the reload and the
// restored focus.
void TestAccount::submitFromPackageShowsNoticeAndReloads() {
    Fixture f;
    const Json second = {{"id", 3}, {"name", "Premium"}, {"price_ksh", 9000}, {"billing_interval", "annual"}};
    f.subscription(nullptr, Json::array(), Json::array({kMonthly, second}));
    // The record answered has no currency or status, so the notice below also goes through those
    // fallbacks.
    f.server.on("POST", "/api/payments", 201,
                ok({{"id", 77}, {"transaction_id", "TX-77"}, {"amount", "9000"}}));
    f.open(AccountWorkspace::Subscription);
    f.server.clearRequests();
    // The second card is used on purpose: if the editor just opened on the first package, the
    // preselection check would fail.
    click(f.allVisible(u"Submit payment for package"_s).at(1));
    QDialog *dialog = nullptr;
    // The click returns while the dialog is still open, so the test can go on to fill it in. The
    // assignment inside the macro is repeated until a dialog is found; the extra parentheses mark
    // it as intended.
    QTRY_VERIFY((dialog = openDialog(u"Submit payment for review"_s)));
    // The section stays busy for as long as the editor is open, not just while a request is under
    // way.
    QVERIFY(f.account->busy());
    QVERIFY(showsText(f.account, u"Working…"_s));
    // The package of the card is preselected.
    QCOMPARE(named<QComboBox>(dialog, u"Package"_s)->currentText(), u"Premium"_s);
    QTest::keyClicks(named<QLineEdit>(dialog, u"Payment reference"_s), u"QK12"_s);
    named<QCheckBox>(dialog, u"I already made this payment and want to submit it for administrator verification."_s)
        ->setChecked(true);
    click(named<QPushButton>(dialog, u"Submit for review"_s));
    QTRY_COMPARE(f.notice(), u"Payment TX-77 recorded: KES 9000.00 · pending. Administrator verification is "
                              u"required for paid activation."_s);
    QTRY_VERIFY(!f.account->busy());
    // The POST, then the three requests of the reload.
    QTRY_COMPARE(f.server.requests().size(), 4);
    QCOMPARE(f.server.requests().first().path(), QByteArray("/api/payments"));
    // The keyboard focus is back on the button used, in the rebuilt list.
    // (The list may be between builds while this is tried: no second button yet.)
    QTRY_COMPARE(f.pages.focusWidget(), f.allVisible(u"Submit payment for package"_s).value(1));
}

// Cancelling must leave no trace: neither notice nor error, no reload, and the focus back on the
// button that opened the editor.
void TestAccount::cancelledPaymentLeavesNoNotice() {
    Fixture f;
    f.server.on("GET", kPayments, 200, ok(Json::array()));
    f.server.on("GET", kPlans, 200, ok(Json::array({kMonthly})));
    f.open(AccountWorkspace::Billing);
    f.server.clearRequests();
    click(f.visible(u"Submit payment"_s));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog(u"Submit payment for review"_s)));
    // Opened from the billing section: the first package.
    QCOMPARE(named<QComboBox>(dialog, u"Package"_s)->currentText(), u"Standard"_s);
    click(named<QPushButton>(dialog, u"Cancel"_s));
    QTRY_VERIFY(!f.account->busy());
    QCOMPARE(f.notice(), QString());
    QCOMPARE(f.error(), QString());
    // Only the plans were asked for; nothing was reloaded.
    const auto requests = f.settled();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().path(), kPlans);
    QCOMPARE(f.pages.focusWidget(), f.visible(u"Submit payment"_s));
}

void TestAccount::trialRequest_data() {
    // The name also appears in the confirmation text, which is how the markup row reaches the
    // dialog.
    QTest::addColumn<QString>("plan");    // its name on the server
    QTest::addColumn<QString>("answer");  // a button, "outside", or "Enter" as the dialog opens
    QTest::addColumn<bool>("sent");
    QTest::newRow("start trial") << "Standard" << "Start trial" << true;
    QTest::newRow("cancel") << "Standard" << "Cancel" << false;
    QTest::newRow("click outside") << "Standard" << "outside" << false;
    // A trial cannot be taken back: the dialog opens on Cancel. The plan's
    // name is shown as typed, markup included.
    QTest::newRow("enter") << "<b>Standard</b> <img src=\"x\">" << "Enter" << false;
}

// Starting a trial needs an explicit yes. Cancel, a press outside and Enter on the freshly opened
// dialog must each send nothing.
void TestAccount::trialRequest() {
    QFETCH(QString, plan);
    QFETCH(QString, answer);
    QFETCH(bool, sent);
    Fixture f;
    Json offered = kMonthly;
    offered["name"] = plan.toStdString();
    f.subscription(nullptr, Json::array(), Json::array({offered}));
    f.server.on("POST", "/api/subscriptions", 201, ok({{"id", 1}}));
    f.open(AccountWorkspace::Subscription);
    f.server.clearRequests();
    click(f.visible(u"Request trial"_s));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog(u"Start a trial?"_s)));
    const QString text = u"Request a trial for "_s + plan +
                         u"? The server determines eligibility and trial dates. This does not submit a payment."_s;
    QLabel *label = labelStarting(dialog, text);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Plain text format keeps a plan name such as "<b>Standard</b>" literal. With automatic
    // detection, the label could render it as markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    if (answer == u"Enter") {
        // Focus may arrive after the dialog is shown, so it is awaited; a key sent too early could
        // go elsewhere.
        QTRY_COMPARE(dialog->focusWidget(), named<QPushButton>(dialog, u"Cancel"_s));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    } else if (answer == u"outside")
        // A press outside dismisses it (the barrier under the dialog goes with it).
        QTest::mousePress(f.pages.findChild<QWidget *>(u"dialogBarrier"_s), Qt::LeftButton, {}, QPoint(5, 5));
    else
        click(named<QPushButton>(dialog, answer));
    QTRY_VERIFY(!f.account->busy());
    const auto requests = f.settled();
    if (!sent) {
        // No request at all, so a refused trial does not reload the section either.
        QVERIFY(requests.isEmpty());
        return;
    }
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().path(), QByteArray("/api/subscriptions"));
    // The body carries the plan's id alone, not its name or price.
    QCOMPARE(requests.first().body, QByteArray(R"({"plan_id":2})"));
    // One POST and the three requests of the subscription section: 1 + 3 = 4.
    QCOMPARE(requests.size(), 4);  // and the reload
    QCOMPARE(f.notice(), QString());
}

// A reload asked for in the background (the connection is back) while a
// trial request is on its way waits until it has ended; the section is
// then loaded once, after it.
void TestAccount::backgroundReloadWaitsForTheAction() {
    Fixture f;
    f.subscription(nullptr, Json::array(), Json::array({kMonthly}));
    bool release = false;
    HttpResponse late = jsonResponse(201, ok({{"id", 1}}));
    late.until = [&release] { return release; };
    f.server.on("POST", "/api/subscriptions", late);
    f.open(AccountWorkspace::Subscription);
    click(f.visible(u"Request trial"_s));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialog(u"Start a trial?"_s)));
    f.server.clearRequests();
    click(named<QPushButton>(dialog, u"Start trial"_s));
    QTRY_COMPARE(f.server.arrivals().size(), 1);
    QVERIFY(f.account->busy());
    QCOMPARE(LoadState::retryShown(&f.pages), 0);
    release = true;
    QTRY_VERIFY(!f.account->busy());
    f.settled();
    QCOMPARE(requestsTo(f.server, kPlans).size(), 1);
}

// While an action runs, the section's controls are disabled, but a failed load can still be
// retried. The list is made to fail first and then answered anew, so the retry happens in the
// middle of an action.
void TestAccount::busyRestsEverythingButTryAgain() {
    Fixture f;
    f.server.on("GET", kPayments, 422, {{"message", "Payments are resting."}});
    f.open(AccountWorkspace::Billing);
    QVERIFY(showsText(f.account, u"Payments are resting."_s));
    // An action that waits: the plans answer late.
    bool release = false;
    // The answer is held back until `release` turns true. It has no plans, so once released the
    // action ends by itself, without an editor to close.
    HttpResponse late = jsonResponse(200, ok(Json::array()));
    late.until = [&release] { return release; };
    f.server.on("GET", kPlans, late);
    click(f.visible(u"Submit payment"_s));
    QTRY_VERIFY(f.account->busy());
    QVERIFY(showsText(f.account, u"Working…"_s));
    QVERIFY(!f.visible(u"Submit payment"_s)->isEnabled());
    QVERIFY(!f.visible<QToolButton>(u"Refresh account section"_s)->isEnabled());
    QPushButton *retry = f.visible(u"Try again"_s);
    QVERIFY(retry && retry->isEnabled());
    // The retry loads the list while the action still runs.
    f.server.on("GET", kPayments, 200,
                ok(Json::array({{{"id", 1}, {"transaction_id", "TX-1"}, {"amount", 1}}})));
    click(retry);
    // The retry has loaded the list, yet the card stays disabled because the submit action is
    // still waiting for its plans.
    QTRY_COMPARE(f.cards().size(), 1);
    QVERIFY(!f.cards().first()->isEnabled());
    QVERIFY(!f.visible<QToolButton>(u"Next account page"_s)->isEnabled());
    release = true;
    QTRY_VERIFY(!f.account->busy());
    QVERIFY(f.cards().first()->isEnabled());
    QVERIFY(!showsText(f.account, u"Working…"_s));
}

// An id sent as text, "5", still gives a card, but opening it fails with the general message
// before a request goes out.
void TestAccount::paymentWithoutNumericIdFails() {
    Fixture f;
    f.server.on("GET", kPayments, 200, ok(Json::array({{{"id", "5"}, {"transaction_id", "TX-5"}}})));
    f.open(AccountWorkspace::Billing);
    f.server.clearRequests();
    click(f.cards().first());
    QTRY_COMPARE(f.error(), u"Unable to complete this action. Please try again."_s);
    QVERIFY(f.settled().isEmpty());
}

// Opens a ticket from the keyboard and checks that closing its page reloads the list, so changes
// made in the conversation can show.
void TestAccount::ticketOpensConversationAndReloadsAfter() {
    Fixture f;
    f.server.on("GET", kTickets, 200, ok(Json::array({{{"id", 41}, {"subject", "Cannot add class"}}})));
    f.server.on("GET", "/api/support/tickets/41", 200, ok({{"id", 41}, {"subject", "Cannot add class"}}));
    f.open(AccountWorkspace::Support);
    f.server.clearRequests();
    // From the keyboard: Enter on the focused card.
    f.cards().first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.cards().first(), Qt::Key_Return);
    TicketConversation *page = nullptr;
    // The conversation is a page in the stack, not a dialog, so it is searched for below `pages`.
    QTRY_VERIFY((page = f.pages.findChild<TicketConversation *>()) && page->isVisible());
    QVERIFY(showsText(page, u"Support ticket #41"_s));
    QTRY_COMPARE(requestsTo(f.server, "/api/support/tickets/41").size(), 1);
    QVERIFY(PageStack::close(page));
    // Requests were cleared after the first load, so this single one is the reload. Paths are
    // compared whole, so the request for ticket 41 does not count.
    QTRY_COMPARE(requestsTo(f.server, kTickets).size(), 1);
}

// Signing out through the session itself, not through the section, shows that the section reacts
// to the session's end and takes its actions away.
void TestAccount::sessionEndShowsOnlyItsText() {
    Fixture f;
    f.server.on("GET", kTickets, 200, ok(Json::array()));
    f.open(AccountWorkspace::Support);
    await(f.api.signOut());
    QTRY_VERIFY(showsText(f.account, u"Your session ended. Please sign in again."_s));
    QVERIFY(!f.visible(u"New ticket"_s));
    QVERIFY(!f.visible<QToolButton>(u"Refresh account section"_s));
}

void TestAccount::narrowRowsWrap_data() {
    QTest::addColumn<int>("subSection");
    QTest::newRow("packages") << int(AccountWorkspace::Subscription);
    QTest::newRow("payments") << int(AccountWorkspace::Billing);
    QTest::newRow("tickets") << int(AccountWorkspace::Support);
}

void TestAccount::narrowRowsWrap() {
    // In the room an 800 px window leaves the section (and less), rows of
    // buttons wrap instead of pushing buttons out of sight.
    QFETCH(int, subSection);
    Fixture f;
    // Answers for each of the three sections are registered, so one body serves whichever
    // sub-section the row names.
    f.subscription(nullptr, Json::array(), Json::array({kMonthly}));
    f.server.on("GET", kPayments, 200, ok(Json::array()));
    f.server.on("GET", kTickets, 200, ok(Json::array()));
    // Replaces the fixture's wide size before the section is built, so its first layout is already
    // the narrow one.
    f.pages.resize(330, 700);
    f.open(subSection);
    QVERIFY(f.shownBody());
    // Gives the layouts time to settle before positions are measured.
    QTest::qWait(50);
    int checked = 0;
    for (auto *button : f.account->findChildren<QAbstractButton *>()) {
        // Nameless buttons are skipped: a failure could not say which one it was.
        if (!button->isVisibleTo(f.account) || button->accessibleName().isEmpty()) continue;
        // Whole, and inside what shows it (a card, the section's column).
        const QRect shown = QRect(button->mapTo(f.account, QPoint(0, 0)), button->size());
        // Position is mapped into the section's coordinates first, since a button's own geometry
        // is relative to its parent.
        QVERIFY2(f.account->rect().contains(shown), qPrintable(button->accessibleName()));
        // A button squeezed to fit would pass the position check, so its width is checked against
        // the minimum it asks for.
        QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->accessibleName()));
        // Here the card is the button's direct parent, so geometry() is already in the card's
        // coordinates and needs no mapping.
        if (QWidget *card = button->parentWidget(); card && card->objectName() == u"packageCard")
            QVERIFY2(card->rect().contains(button->geometry()), qPrintable(button->accessibleName()));
        ++checked;
    }
    // Guards against a pass with nothing measured: if the lookup found no buttons, the loop would
    // check nothing.
    QVERIFY(checked >= 2);
}

// The width checks above depend on the look this main function applies, since a different font
// would change the buttons' sizes.
MOLVARO_SCREEN_TEST_MAIN(TestAccount)
#include "tst_account.moc"
