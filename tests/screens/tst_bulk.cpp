// Deciding on many rows at once: membership requests approved or rejected
// and students assigned to a class, chosen by check boxes on a page and
// sent one request after the other. What the server receives (which
// requests, in which order, how many), Stop, failures on the way and the
// listing loaded again afterwards.

#include "data/workspace_requests.h"
#include "request_log.h"
#include "sandbox_workspace.h"
#include "screen_support.h"
#include "ui/common/listing_table.h"
#include "ui/common/load_state.h"
#include "ui/common/widgets.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// The shown listing table below `root`.
ListingTable *shownTable(const QWidget *root) {
    for (auto *table : root->findChildren<ListingTable *>())
        if (table->isVisibleTo(root->window())) return table;
    return nullptr;
}

// The shown progress line of a batch, if any.
QLabel *progressLine(const QWidget *root) {
    for (auto *label : root->findChildren<QLabel *>(u"batchLine"_s))
        if (label->isVisibleTo(root->window())) return label;
    return nullptr;
}

// The accessible name of the control with the keyboard focus.
QString focusedName() {
    QWidget *focused = QApplication::focusWidget();
    return focused ? focused->accessibleName() : QString();
}

QString noticeText(QWidget *workspace) {
    QLabel *notice = currentNotice(workspace);
    return notice ? notice->text() : QString();
}

// Checks `row` as a keyboard user does: the row's check box made current,
// then Space.
void checkByKeyboard(ListingTable *table, int row) {
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(table->model()->index(row, 0));
    QTest::keyClick(table, Qt::Key_Space);
}

// Checks `row` with a click on its check cell.
void checkByMouse(ListingTable *table, int row) {
    const QModelIndex index = table->model()->index(row, 0);
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
}

bool isChecked(ListingTable *table, int row) {
    return table->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// The texts of column `column` of a table, row by row.
QStringList columnTexts(ListingTable *table, int column) {
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        texts << table->model()->index(r, column).data(Qt::AccessibleTextRole).toString();
    return texts;
}

// The sandbox's request log: one "METHOD target status" per answer, in
// the order they went out.
struct RequestLog {
    QTemporaryDir folder;
    QString path = folder.filePath(u"requests.log"_s);

    QStringList lines() const { return requestLogLines(path); }
};

// What a batch looks like for each kind of decision.
struct Kind {
    Section section;
    QString button;     // without the count
    QString progress;   // "Approving %1 of %2…"
    QString done;       // "Approved %1 of %2."
    QString path;       // the path of one change, %1 the record's id
};

Kind kindOf(const QString &name) {
    if (name == u"approve"_s)
        return {Section::MembershipRequests, u"Approve selected"_s, u"Approving %1 of %2…"_s,
                u"Approved %1 of %2."_s, u"/api/institutions/join-request/%1/accept"_s};
    if (name == u"reject"_s)
        return {Section::MembershipRequests, u"Reject selected"_s, u"Rejecting %1 of %2…"_s,
                u"Rejected %1 of %2."_s, u"/api/institutions/join-request/%1/reject"_s};
    return {Section::Students, u"Assign selected to a class"_s, u"Assigning %1 of %2…"_s, u"Assigned %1 of %2."_s,
            u"/api/institutions/players/%1/assign-class"_s};
}

// Answers what a decision on `count` rows asks first: the confirmation
// (accepted), or the class choice (the class named `className`). Checks
// where the confirmation opens with the focus.
void answerQuestion(Section section, int count, const QString &className = u"Form 2 West · Form 2"_s) {
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog()));
    if (section == Section::Students) {
        QCOMPARE(dialog->windowTitle(), u"Assign %1 students to a class"_s.arg(count));
        click(named<QAbstractButton>(dialog, className));
        return;
    }
    const bool approve = dialog->windowTitle().startsWith(u"Approve"_s);
    QCOMPARE(dialog->windowTitle(),
             (approve ? u"Approve %1 membership requests?"_s : u"Reject %1 membership requests?"_s).arg(count));
    // A rejection cannot be taken back: Enter right away cancels it.
    QTRY_COMPARE(focusedName(), approve ? u"Approve"_s : u"Cancel"_s);
    click(named<QAbstractButton>(dialog, approve ? u"Approve"_s : u"Reject"_s));
}

// The ids of the first page of a listing, as the server lists them.
QList<qint64> pageIds(InstitutionApi &api, Section section) {
    const Json answer = await(send(api, section == Section::Students ? workspace::students(*api.profile(), 1)
                                                                      : workspace::membershipRequests(1)));
    const Json &data = answer["data"];
    const Json &rows = data.is_array() ? data : data["players"];
    QList<qint64> ids;
    for (const Json &row : rows) ids << row["id"].get<qint64>();
    return ids;
}

}  // namespace

class TestBulk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decisionsGoOutOnceInListingOrder_data();
    void decisionsGoOutOnceInListingOrder();
    void stopLetsTheCurrentChangeFinish_data();
    void stopLetsTheCurrentChangeFinish();
    void failuresAreCountedAndTheFirstIsNamed_data();
    void failuresAreCountedAndTheFirstIsNamed();
    void backgroundReloadWaitsForTheBatch();
    void aRecordListedTwiceIsDecidedOnce();
    void selectionEndsWithThePage();
    void checkBoxesAreReadAsSuch();
};

void TestBulk::initTestCase() { trustTestCertificate(); }

void TestBulk::decisionsGoOutOnceInListingOrder_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("approve") << u"approve"_s;
    QTest::newRow("reject") << u"reject"_s;
    QTest::newRow("assign") << u"assign"_s;
}

// Rows chosen by keyboard and mouse, out of order: the changes go out in
// the listing's order, one per row, and the listing is loaded again.
void TestBulk::decisionsGoOutOnceInListingOrder() {
    QFETCH(QString, kind);
    const Kind k = kindOf(kind);
    RequestLog log;
    SandboxWorkspace w(sandboxOptions([&](SandboxOptions &options) { options.logFile = log.path; }));
    QVERIFY(w.open(k.section));
    const QList<qint64> ids = pageIds(*w.api, k.section);
    ListingTable *table = shownTable(w.workspace);
    QVERIFY(table);
    QCOMPARE(table->model()->rowCount(), 20);
    const QStringList before = columnTexts(table, 1);

    checkByKeyboard(table, 5);
    checkByMouse(table, 0);
    checkByKeyboard(table, 3);
    checkByMouse(table, 12);
    checkByKeyboard(table, 7);
    checkByKeyboard(table, 7);  // unchecked again
    QVERIFY(!isChecked(table, 7));
    const QList<int> chosen{0, 3, 5, 12};
    QAbstractButton *decide = shownButton(w.workspace, k.button + u" (4)"_s);
    QVERIFY2(decide, qPrintable(k.button));
    // With their counts the decisions still fit a narrow (800 px) window.
    QVERIFY2(w.workspace->minimumSizeHint().width() <= 800,
             qPrintable(QString::number(w.workspace->minimumSizeHint().width())));
    const qsizetype logged = log.lines().size();
    click(decide);
    answerQuestion(k.section, 4);
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(w.workspace), k.done.arg(4).arg(4), 10000);
    QVERIFY(w.settled());

    // The server's side: one change per chosen row, in the listing's order,
    // then the listing again.
    const QStringList sent = log.lines().mid(logged);
    QStringList changes;
    for (const QString &line : sent)
        if (line.startsWith(u"PUT "_s)) changes << line;
    QStringList expected;
    for (int row : chosen) expected << u"PUT "_s + k.path.arg(ids[row]) + u" 200"_s;
    QCOMPARE(changes, expected);
    QVERIFY2(!sent.isEmpty() && sent.last().startsWith(u"GET "_s) &&
                 sent.last().contains(k.section == Section::Students ? u"/players"_s : u"/requests"_s),
             qPrintable(sent.join(u" | "_s)));

    // The listing as loaded again, with nothing chosen.
    table = shownTable(w.workspace);
    QVERIFY(table);
    QVERIFY(qobject_cast<ListingModel *>(table->model())->checkedRows().isEmpty());
    QVERIFY(shownButton(w.workspace, k.button));
    QVERIFY(!shownButton(w.workspace, k.button)->isEnabled());
    const QStringList after = columnTexts(table, 1);
    if (k.section == Section::MembershipRequests) {
        for (int row : chosen) QVERIFY2(!after.contains(before[row]), qPrintable(before[row]));
    } else {
        const QStringList classes = columnTexts(table, 2);
        for (int row : chosen) {
            const qsizetype at = after.indexOf(before[row]);
            QVERIFY2(at >= 0, qPrintable(before[row]));
            QCOMPARE(classes[at], u"Form 2 West"_s);
        }
    }
}

void TestBulk::stopLetsTheCurrentChangeFinish_data() { decisionsGoOutOnceInListingOrder_data(); }

// Stop while the third or a later change is under way: that change
// finishes, nothing more is sent, and the summary counts what was done.
void TestBulk::stopLetsTheCurrentChangeFinish() {
    QFETCH(QString, kind);
    const Kind k = kindOf(kind);
    RequestLog log;
    SandboxWorkspace w(sandboxOptions([&](SandboxOptions &options) {
        options.logFile = log.path;
        options.latencyMs = 250;
    }));
    QVERIFY(w.open(k.section));
    ListingTable *table = shownTable(w.workspace);
    QVERIFY(table);
    const int rows = table->model()->rowCount();
    QStringList names;
    for (const QString &identity : columnTexts(table, 1)) names << identity.section(u'\n', 0, 0);
    click(shownButton(w.workspace, u"Select all on this page"_s));
    QAbstractButton *decide = shownButton(w.workspace, k.button + u" (%1)"_s.arg(rows));
    QVERIFY(decide);
    const qsizetype logged = log.lines().size();
    click(decide);
    answerQuestion(k.section, rows);
    if (QTest::currentTestFailed()) return;

    QLabel *line = nullptr;
    QTRY_VERIFY((line = progressLine(w.workspace)));
    const QRegularExpression progress(u"^"_s + QRegularExpression::escape(k.progress.arg(u"X"_s, QString::number(rows)))
                                                  .replace(u"X"_s, u"(\\d+)"_s) + u"$"_s);
    QTRY_VERIFY_WITH_TIMEOUT(progress.match(line->text()).captured(1).toInt() >= 3, 10000);
    // Read out as it changes.
    QCOMPARE(line->accessibleName(), line->text());
    // While the batch runs, the selection and the other actions rest.
    auto *model = qobject_cast<ListingModel *>(table->model());
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable));
    QVERIFY(!shownButton(w.workspace, u"Select all on this page"_s)->isEnabled());
    QVERIFY(!decide->isEnabled());
    QAbstractButton *stop = shownButton(w.workspace, u"Stop"_s);
    QVERIFY(stop);
    QCOMPARE(stop->window()->focusWidget(), stop);
    const int under = progress.match(line->text()).captured(1).toInt();
    QVERIFY(under < rows);
    // Space on a chosen row changes nothing now.
    checkByKeyboard(table, rows - 1);
    QVERIFY(isChecked(table, rows - 1));
    click(stop);

    // The rows never sent are named as not decided.
    const QString outcome =
        k.done.arg(under).arg(rows) + u" Not decided: "_s + names.mid(under).join(u", "_s) + u"."_s;
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(w.workspace), outcome, 10000);
    QVERIFY(w.settled());
    // Let any change sent by mistake arrive before counting.
    QTest::qWait(600);
    qsizetype changes = 0;
    for (const QString &sent : log.lines().mid(logged))
        if (sent.startsWith(u"PUT "_s)) ++changes;
    QCOMPARE(changes, under);
    QVERIFY(!progressLine(w.workspace));
}

void TestBulk::failuresAreCountedAndTheFirstIsNamed_data() { decisionsGoOutOnceInListingOrder_data(); }

// Changes that fail do not end the batch; the summary names the first
// failure's text, and the listing is loaded again.
void TestBulk::failuresAreCountedAndTheFirstIsNamed() {
    QFETCH(QString, kind);
    const Kind k = kindOf(kind);
    SignedInWorkspace<Workspace> f;
    Json rows = Json::array();
    for (int id = 11; id <= 15; ++id) {
        const std::string name = "student" + std::to_string(id);
        if (k.section == Section::Students) rows.push_back({{"id", id}, {"username", name}});
        else rows.push_back({{"id", id}, {"player", {{"username", name}}}});
    }
    const QByteArray listing = k.section == Section::Students ? "/api/institutions/institutions/7/players"
                                                               : "/api/institutions/requests";
    f.server.on("GET", listing, 200, ok(rows));
    f.server.on("GET", "/api/institutions/classes", 200, ok(Json::array({{{"id", 3}, {"name", "Form 2B"}}})));
    for (int id = 11; id <= 15; ++id) {
        const QByteArray path = k.path.arg(id).toUtf8();
        if (id == 12) f.server.on("PUT", path, 422, {{"success", false}, {"message", "Already handled elsewhere."}});
        else if (id == 14) f.server.on("PUT", path, 500, {{"success", false}, {"message", "A later failure."}});
        else f.server.on("PUT", path, 200, {{"success", true}, {"message", "Done."}});
    }
    click(f.navigation(sectionInfo(k.section).label));
    ListingTable *table = nullptr;
    QTRY_VERIFY((table = shownTable(f.workspace)));
    click(named<QAbstractButton>(f.workspace, u"Select all on this page"_s));
    f.server.clearRequests();
    // Loaded again, the listing comes in another order.
    Json reversed = Json::array();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) reversed.push_back(*row);
    f.server.on("GET", listing, 200, ok(reversed));
    click(named<QAbstractButton>(f.workspace, k.button + u" (5)"_s));
    answerQuestion(k.section, 5, u"Form 2B · No level"_s);
    if (QTest::currentTestFailed()) return;
    const QString outcome =
        k.done.arg(3).arg(5) + u" Already handled elsewhere. Not decided: student12, student14."_s;
    QTRY_COMPARE(noticeText(f.workspace), outcome);

    const QList<HttpRequest> received = f.settled();
    QStringList changes;
    bool reloaded = false;
    for (const HttpRequest &request : received) {
        if (request.method == "PUT") {
            changes << QString::fromUtf8(request.path());
            if (k.section == Section::Students) QCOMPARE(request.body, QByteArray(R"({"classId":3})"));
            reloaded = false;
        } else if (request.method == "GET" && request.path() == listing) {
            reloaded = true;
        }
    }
    QStringList expected;
    for (int id = 11; id <= 15; ++id) expected << k.path.arg(id);
    QCOMPARE(changes, expected);
    QVERIFY2(reloaded, "the listing was not loaded after the last change");

    // The outcome stays above the reloaded listing, which has the rows not
    // decided chosen (found by id: 14 and 12, in the new order).
    const auto outcomeLine = [&f] {
        auto *line = f.workspace->findChild<QLabel *>(u"batchOutcome"_s);
        return line && line->isVisible() ? line : nullptr;
    };
    QTRY_VERIFY(outcomeLine());
    QCOMPARE(outcomeLine()->text(), outcome);
    QCOMPARE(outcomeLine()->accessibleName(), outcome);
    QTRY_VERIFY((table = shownTable(f.workspace)) && columnTexts(table, 1).value(0).startsWith(u"student15"_s));
    QCOMPARE(qobject_cast<ListingModel *>(table->model())->checkedRows(), (QList<int>{1, 3}));
    QVERIFY(named<QAbstractButton>(f.workspace, k.button + u" (2)"_s));
    // It outlasts the notice.
    QTRY_VERIFY_WITH_TIMEOUT(!currentNotice(f.workspace) || !currentNotice(f.workspace)->isVisible(), 10000);
    QVERIFY(outcomeLine());
    // Until the next action.
    click(named<QAbstractButton>(f.workspace, k.button + u" (2)"_s));
    answerQuestion(k.section, 2, u"Form 2B · No level"_s);
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY(noticeText(f.workspace).startsWith(k.done.arg(0).arg(2)));
    QTRY_VERIFY(shownTable(f.workspace));
    QVERIFY(!outcomeLine() || outcomeLine()->text() != outcome);
}

// The screen is asked to load again in the background (as when the
// connection is back) while a batch runs: the batch keeps its line and
// finishes; the reload comes after it.
void TestBulk::backgroundReloadWaitsForTheBatch() {
    RequestLog log;
    SandboxWorkspace w(sandboxOptions([&](SandboxOptions &options) {
        options.logFile = log.path;
        options.latencyMs = 100;
    }));
    QVERIFY(w.open(Section::MembershipRequests));
    click(shownButton(w.workspace, u"Select all on this page"_s));
    const qsizetype logged = log.lines().size();
    click(shownButton(w.workspace, u"Approve selected (20)"_s));
    answerQuestion(Section::MembershipRequests, 20);
    if (QTest::currentTestFailed()) return;
    QLabel *line = nullptr;
    QTRY_VERIFY((line = progressLine(w.workspace)) && line->text() == u"Approving 3 of 20…"_s);
    // The line goes with the listing once the batch has ended, not before.
    std::optional<QString> goneAt;
    connect(line, &QObject::destroyed, this, [&] { goneAt = noticeText(w.workspace); });
    LoadState::retryShown(w.workspace);
    QTRY_VERIFY_WITH_TIMEOUT(goneAt, 15000);
    QCOMPARE(*goneAt, u"Approved 20 of 20."_s);
    QVERIFY(w.settled());
    QCOMPARE(log.lines().mid(logged).filter(u"/accept 200"_s).size(), 20);
}

// A page that lists one record twice sends one change for it.
void TestBulk::aRecordListedTwiceIsDecidedOnce() {
    SignedInWorkspace<Workspace> f;
    const Json twice = {{"id", 4}, {"player", {{"username", "amina"}}}};
    f.server.on("GET", "/api/institutions/requests", 200,
                ok(Json::array({twice, {{"id", 5}, {"player", {{"username", "baraka"}}}}, twice})));
    f.server.on("PUT", "/api/institutions/join-request/4/accept", 200, {{"success", true}});
    f.server.on("PUT", "/api/institutions/join-request/5/accept", 200, {{"success", true}});
    click(f.navigation(u"Membership requests"_s));
    QTRY_VERIFY(shownTable(f.workspace));
    click(named<QAbstractButton>(f.workspace, u"Select all on this page"_s));
    f.server.clearRequests();
    click(named<QAbstractButton>(f.workspace, u"Approve selected (3)"_s));
    answerQuestion(Section::MembershipRequests, 2);
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE(noticeText(f.workspace), u"Approved 2 of 2."_s);
    QStringList changes;
    for (const HttpRequest &request : f.settled())
        if (request.method == "PUT") changes << QString::fromUtf8(request.path());
    QCOMPARE(changes, (QStringList{u"/api/institutions/join-request/4/accept"_s,
                                   u"/api/institutions/join-request/5/accept"_s}));
}

// The selection belongs to the page shown: another page, or the same one
// loaded again, starts with nothing chosen. Cancelling sends nothing.
void TestBulk::selectionEndsWithThePage() {
    RequestLog log;
    SandboxWorkspace w(sandboxOptions([&](SandboxOptions &options) { options.logFile = log.path; }));
    QVERIFY(w.open(Section::MembershipRequests));
    ListingTable *table = shownTable(w.workspace);
    checkByKeyboard(table, 1);
    checkByKeyboard(table, 2);
    auto *all = qobject_cast<QCheckBox *>(shownButton(w.workspace, u"Select all on this page"_s));
    QVERIFY(all);
    QCOMPARE(all->checkState(), Qt::PartiallyChecked);

    // Cancelled: nothing is sent, the choice stays.
    const qsizetype logged = log.lines().size();
    click(shownButton(w.workspace, u"Reject selected (2)"_s));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog()));
    QTRY_COMPARE(focusedName(), u"Cancel"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!shownDialog());
    QVERIFY(isChecked(table, 1) && isChecked(table, 2));
    await(w.api->request(u"GET"_s, u"institutions/dashboard-stats"_s));  // the server side catches up
    for (const QString &line : log.lines().mid(logged)) QVERIFY2(!line.startsWith(u"PUT "_s), qPrintable(line));

    // All, then none.
    click(all);
    QCOMPARE(qobject_cast<ListingModel *>(table->model())->checkedRows().size(), 20);
    QCOMPARE(all->checkState(), Qt::Checked);
    QVERIFY(shownButton(w.workspace, u"Approve selected (20)"_s));
    click(all);
    QVERIFY(qobject_cast<ListingModel *>(table->model())->checkedRows().isEmpty());
    QVERIFY(!shownButton(w.workspace, u"Approve selected"_s)->isEnabled());

    checkByKeyboard(table, 0);
    click(shownButton(w.workspace, u"Next page"_s));
    QVERIFY(w.settled());
    table = shownTable(w.workspace);
    QVERIFY(table);
    QVERIFY(qobject_cast<ListingModel *>(table->model())->checkedRows().isEmpty());
    QVERIFY(!shownButton(w.workspace, u"Approve selected"_s)->isEnabled());
    checkByKeyboard(table, 0);
    click(shownButton(w.workspace, u"Refresh Membership requests"_s));
    QVERIFY(w.settled());
    table = shownTable(w.workspace);
    QVERIFY(qobject_cast<ListingModel *>(table->model())->checkedRows().isEmpty());
    QCOMPARE(qobject_cast<QCheckBox *>(shownButton(w.workspace, u"Select all on this page"_s))->checkState(),
             Qt::Unchecked);
}

// A screen reader hears each row's check box as a check box named for
// its row, checked or not.
void TestBulk::checkBoxesAreReadAsSuch() {
    SandboxWorkspace w;
    QVERIFY(w.open(Section::Students));
    ListingTable *table = shownTable(w.workspace);
    QVERIFY(table);
    checkByKeyboard(table, 1);
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(table);
    QVERIFY(view && view->tableInterface());
    for (int row : {0, 1}) {
        QAccessibleInterface *cell = view->tableInterface()->cellAt(row, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), u"Select "_s + columnTexts(table, 1)[row].section(u'\n', 0, 0));
        QVERIFY(cell->state().checkable);
        QCOMPARE(bool(cell->state().checked), row == 1);
    }
}

MOLVARO_SCREEN_TEST_MAIN(TestBulk)
#include "tst_bulk.moc"
