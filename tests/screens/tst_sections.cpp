// The workspace sections from Students to Institution profile against the
// test server: listing columns and fallbacks, empty states and paging,
// membership decisions, class assignment, a class's students, the class
// editor with the editors' field checks, and the institution profile.

#include "main.h"
#include "ui/common/dialogs.h"
#include "ui/common/form_fields.h"
#include "ui/common/session_dialog.h"
#include "ui/shell/sign_in_screen.h"
#include "screen_support.h"
#include "ui/workspace/class_editor.h"
#include "ui/common/page_stack.h"
#include "ui/common/widgets.h"
#include "ui/workspace/workspace.h"
#include "ui/common/listing_table.h"
#include "ui/events/event_management.h"

#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace screens;

namespace {


// Turns a raw JSON literal into a response body for the test server. Data rows hold their JSON as
// a QByteArray and go through toStdString and Json::parse instead.
Json parse(const char *text) { return Json::parse(text); }

// These paths are registered and counted without a query. The sections may add one, as in
// "/players?page=2&limit=20", and the same handler still answers, so tests that care about the
// query compare the request's whole target.
const QByteArray kStudents = "/api/institutions/institutions/7/players";
const QByteArray kRequests = "/api/institutions/requests";
const QByteArray kClasses = "/api/institutions/classes";

// Adds lookups for what the user sees to the signed-in workspace, whose server, API, page stack
// and navigation come from the base. Responses must be registered before open(), because opening a
// section sends its request. The lookups return null or an empty string when nothing matches, so a
// test can poll them with QTRY macros or check that something is absent.
struct Fixture : SignedInWorkspace<Workspace> {
    // Opens `section` and waits until its body is built.
    void open(int section) {
        // As a user does: its navigation entry (which reloads a shown section).
        click(navigation(workspaceSections()[section].label));
        // Sections 1 to 5 build a body named "listing", also when they have no rows, and section 6
        // builds "profileView". The wait below needs the right one of the two names or it runs
        // into its timeout.
        const QString name = section == 6 ? QStringLiteral("profileView") : QStringLiteral("listing");
        // The lambda runs again on each poll and looks at each body of that name, since a hidden
        // one from before may still exist. On a timeout the macro returns from open() alone and
        // the calling test goes on, which is why callers check table() before using it.
        QTRY_VERIFY([&] {
            for (auto *body : workspace->findChildren<QWidget *>(name))
                if (body->isVisibleTo(workspace)) return true;
            return false;
        }());
    }
    // Null when the shown section has no rows, because an empty listing shows its empty state and
    // no table. A table left hidden by an earlier section is passed over.
    ListingTable *table() const {
        for (auto *table : workspace->findChildren<ListingTable *>())
            if (table->isVisibleTo(workspace)) return table;
        return nullptr;
    }
    QPushButton *button(const QString &label) const { return visible<QPushButton>(label); }
    QToolButton *pageButton(const QString &label) const { return visible<QToolButton>(label); }
    // A shown control (a replaced section body may linger hidden until deleted).
    template <typename T>
    T *visible(const QString &label) const {
        // Controls are matched by accessible name, not by their text. With several rows the same
        // label occurs once per row and the first visible match is returned, so the tests that
        // press a row's button this way list a single row.
        for (T *widget : workspace->findChildren<T *>())
            if (widget->accessibleName() == label && widget->isVisibleTo(workspace)) return widget;
        return nullptr;
    }
    // Gives an empty string when no page row is shown, so QTRY_COMPARE can poll it while a reload
    // replaces the section's body and the label with it.
    QString pageLabel() const {
        for (auto *label : workspace->findChildren<QLabel *>(QStringLiteral("pageLabel")))
            if (label->isVisibleTo(workspace)) return label->text();
        return {};
    }
    // An empty string stands for "no notice", which lets tests both wait for a text and assert
    // that an action stayed silent.
    QString notice() const {
        auto *label = currentNotice(workspace);
        return label ? label->text() : QString();
    }
    // The visible dialog whose window title is `title`.
    QDialog *dialog(const QString &title) const {
        // The search starts at the page stack, not at the workspace, and asks for real visibility.
        // A dialog that has closed but is not deleted yet therefore counts as gone.
        for (auto *d : pages.findChildren<QDialog *>())
            if (d->isVisible() && d->windowTitle() == title) return d;
        return nullptr;
    }
};

// Every cell of the shown table: texts line by line joined by "\n"; the
// action column lists its buttons joined by "|".
QList<QStringList> tableTexts(ListingTable *table) {
    // Reads the model, not the painted cells, so the comparison does not depend on column widths
    // or on text being shortened.
    QList<QStringList> rows;
    auto *model = table->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // Action cells hold a widget with buttons, so their labels are read from there. A long
            // listing makes these widgets just for rows near the view; a row further off would
            // fall through to its model text, so this helper suits listings that fit on the
            // screen.
            if (QWidget *box = table->indexWidget(index)) {
                QStringList labels;
                for (auto *b : box->findChildren<QPushButton *>()) labels << b->accessibleName();
                cells << labels.join(u'|');
            } else {
                // Cells of two lines keep their line break, so a student without an email gives
                // "baraka\n" and two missing dates give "—\n—".
                cells << index.data().toString();
            }
        }
        rows << cells;
    }
    return rows;
}

QStringList headings(ListingTable *table) {
    QStringList list;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        list << table->model()->headerData(c, Qt::Horizontal).toString();
    return list;
}

}  // namespace

// ---------------------------------------------------------------- contest duplication

namespace {

// Contest 31 is the id that DuplicationFixture gives the copy. The two must change together, or
// the copied questions go to a path that the fixture has not registered.
const QByteArray kCopyQuestions = "/api/institutions/contests/31/questions";

// Points and answer are taken as Json so that tests can pass forms a typed parameter would lose,
// such as 2.0, "2.00", null or an object. The option texts are fixed because
// duplicateTakesWholePoints spells them out in the body it expects.
Json copyQuestion(const char *text, const Json &points = 2, const Json &answer = "A") {
    return {{"id", 5},          {"question_text", text}, {"option_a", "Oxygen"}, {"option_b", "Carbon dioxide"},
            {"option_c", "Nitrogen"}, {"option_d", "Helium"},  {"points", points},     {"correct_answer", answer}};
}

// The page of finished contest 12 with `questions`, over a root page, on the
// test server; duplicating it creates contest 31, whose page answers too, and
// whose questions are accepted. The requests that loaded the page are forgotten.
struct DuplicationFixture {
    // The order of these members matters. The API is built from the server's address and the pages
    // use the API, so construction runs downwards and destruction upwards: the pages go first,
    // then the API, then the server.
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    PageStack pages;
    // Turns null by itself if the page is deleted, so a test never compares against a dangling
    // pointer. QCOMPARE needs page.data() where the other side is a plain widget pointer.
    QPointer<EventManagement> page;

    // The routes must all stand before the page is created, because the page loads its contest
    // from the server. On a timeout in the wait below the macro leaves the constructor early and
    // marks the test as failed.
    explicit DuplicationFixture(const Json &questions) {
        serveSession(server);
        signIn(api);
        // Three days back from now, so that the contest stays in the past whenever the tests run
        // and fits its "completed" status.
        const std::string start = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate).toStdString();
        Json contest = {{"id", 12},          {"name", "County qualifier"}, {"status", "completed"},
                        {"submissions_count", 4}, {"start_date", start},       {"end_date", start},
                        {"questions", questions}};
        server.on("GET", "/api/institutions/contests/12", 200, ok(contest));
        server.on("GET", "/api/institutions/classes", 200, ok(Json::array()));
        // An independent copy of the JSON with its own id, name and status and no questions.
        // Contest 31 keeps answering with this empty question list even after questions were
        // posted, so tests check the copied questions in the requests, not on the copy's page.
        Json copy = contest;
        copy["id"] = 31;
        copy["name"] = "County qualifier (copy)";
        copy["status"] = "draft";
        copy["questions"] = Json::array();
        server.on("POST", "/api/institutions/contests", 201, ok(copy));
        server.on("GET", "/api/institutions/contests/31", 200, ok(copy));
        server.on("POST", kCopyQuestions, 201, ok({{"id", 50}}));
        // The contest page is pushed over a plain root, so the stack has something beneath it, as
        // in the program.
        pages.setRoot(new QWidget);
        pages.resize(1366, 864);
        pages.show();
        page = new EventManagement(&api, 12, false);
        pages.push(page);
        // Waits for the loaded content. Without this the loading requests could arrive after the
        // clearing below and be counted as part of the duplication.
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("eventContent")));
        server.clearRequests();
    }

    // Takes the root to search, since the original page and its copy exist at the same time and
    // have buttons of the same names. Visibility is judged relative to that root, so a page
    // covered by another one in the stack can still be examined.
    static QAbstractButton *button(const QWidget *root, const QString &name) {
        for (auto *b : root->findChildren<QAbstractButton *>())
            if (b->accessibleName() == name && b->isVisibleTo(root)) return b;
        return nullptr;
    }
    QDialog *dialog(const QString &title) const {
        for (auto *d : pages.findChildren<QDialog *>())
            if (d->isVisible() && d->windowTitle() == title) return d;
        return nullptr;
    }
    // The error line a page shows, or nothing.
    static QString error(const QWidget *on) {
        // A notice may exist while hidden, with an old text in it. Its text counts just while it
        // is visible, so "no notice" and "hidden notice" both read as no error.
        auto *notice = on->findChild<ErrorNotice *>();
        return notice && notice->isVisibleTo(on) ? notice->text() : QString();
    }
    // "Duplicate contest", then the editor's "Save contest" as it opens.
    void duplicate() {
        // The editor does not open in the same step as the click: the class list is requested
        // first. The wait stores the dialog in the variable as soon as the lookup finds it.
        click(button(page, QStringLiteral("Duplicate contest")));
        QDialog *editor = nullptr;
        QTRY_VERIFY((editor = dialog(QStringLiteral("Duplicate contest"))));
        click(named<QPushButton>(editor, QStringLiteral("Save contest")));
    }
    // The copy's page once it has loaded.
    EventManagement *copyPage() const {
        // Null until three things hold: the current page is a contest page, it is not the
        // original, and its content is built. A test can therefore poll this and use the result at
        // once.
        auto *shown = qobject_cast<EventManagement *>(pages.currentWidget());
        return shown && shown != page && shown->findChild<QWidget *>(QStringLiteral("eventContent")) ? shown
                                                                                                    : nullptr;
    }
    // Used where a test must show that nothing more was sent, which a plain look at the server's
    // list could miss while a request is still on its way.
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

}  // namespace

using Rows = QList<QStringList>;

// Qt Test finds the private slots by name and runs a slot once per row that its "_data" partner
// adds. Tests that need a screen build a fresh fixture each time, so no state passes from one row
// or test to the next.
class TestSections : public QObject {
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void farRowsSizeTheirColumnsAndRows();
    void rowActionsStayInView_data();
    void rowActionsStayInView();
    void longListingKeepsFewRowWidgets();
    void emptyStates_data();
    void emptyStates();
    void pageRow_data();
    void pageRow();
    void pagingSendsThePageOnlyWhereItCounts();

    void resolve_data();
    void resolve();
    void assignWithoutClasses();
    void assignSendsTheClassAsReceived();
    void assignChoiceClosedSendsNothing();
    void classStudents_data();
    void classStudents();
    void failedActionShowsNoticeOnly();

    void fieldChecks_data();
    void fieldChecks();
    void classEditorRefusesBlankName();
    void classEditorSendsTrimmedBody();
    void classEditorLimits();
    void classEditorShowsServerRefusal();
    void createClassFromListing();

    void profileView();
    void profileValidation_data();
    void profileValidation();
    void profileSaveSendsAllTrimmedAndRenames();
    void profileSaveFailureKeepsProfile();

    void dialogEndsOnce();

    void oddAnswersNeverBreakASection_data();
    void oddAnswersNeverBreakASection();

    void duplicateTakesWholePoints_data();
    void duplicateTakesWholePoints();
    void duplicateRefusesAnOddQuestion_data();
    void duplicateRefusesAnOddQuestion();
    void duplicateStops();
};

// ---------------------------------------------------------------- listings

void TestSections::columns_data() {
    // The column names and types here must match the QFETCH lines of columns(). Most responses
    // pair a complete row with a bare one, so both the formatting and the fallbacks are covered.
    QTest::addColumn<int>("section");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QStringList>("heads");
    QTest::addColumn<Rows>("rows");

    // The second student has just an id and a username. It must show "Unassigned", zero attempts
    // and zero medals, and keep the line break where the email would stand.
    QTest::newRow("students") << 1 << kStudents << QByteArray(R"({"success":true,"data":[
        {"id":1,"username":"amina","email":"amina@example.com","class_name":"Form 2B","total_attempts":14,
         "gold_medals":2,"silver_medals":1,"bronze_medals":5},
        {"id":2,"username":"baraka"}]})")
        << QStringList{"", "Student", "Class", "Attempts", "Medals", "Action"}
        << Rows{{"", "amina\namina@example.com", "Form 2B", "14", "Gold 2 · Silver 1 · Bronze 5", "Assign class"},
                {"", "baraka\n", "Unassigned", "0", "Gold 0 · Silver 0 · Bronze 0", "Assign class"}};

    // 23:30 UTC on 7 March is expected as 08/03/2024, so the test fails if the time is shown
    // without conversion to local time. The second row's "soon" is no date and gives a dash; its
    // missing player gives the name "Student".
    QTest::newRow("membership requests") << 2 << kRequests << QByteArray(R"({"success":true,"data":[
        {"id":5,"admission_number":"ADM-17","created_at":"2024-03-07T23:30:00Z",
         "player":{"username":"chege","email":"chege@example.com"}},
        {"id":6,"created_at":"soon"}]})")
        << QStringList{"", "Student", "Admission number", "Received", "Actions"}
        << Rows{{"", "chege\nchege@example.com", "ADM-17", "08/03/2024", "Approve|Reject"},
                {"", "Student\n", "Not supplied", "—", "Approve|Reject"}};

    QTest::newRow("classes") << 3 << kClasses << QByteArray(R"({"success":true,"data":[
        {"id":3,"name":"Form 2B","level":"Form 2"},{"id":4,"name":"Chemistry club"}]})")
        << QStringList{"Class", "Level", "Action"}
        << Rows{{"Form 2B", "Form 2", "View students"}, {"Chemistry club", "—", "View students"}};

    // Covers the order of preference between members: "computed_status" wins over "status", so the
    // first row reads "upcoming" and not "draft", while the second falls back to its "status". The
    // second row's "title" serves as its name and the third, with neither, is "Untitled".
    QTest::newRow("contests") << 4 << QByteArray("/api/institutions/contests") << QByteArray(R"({"success":true,"data":[
        {"id":9,"name":"Acids and bases","status":"draft","computed_status":"upcoming","questions_count":12,
         "submissions_count":40,"start_date":"2024-05-01T08:00:00Z","end_date":"2024-05-02T08:00:00Z"},
        {"id":10,"title":"Mole day","status":"active"},
        {"id":11}]})")
        << QStringList{"Contest", "Status", "Questions", "Submissions", "Dates", "Action"}
        << Rows{{"Acids and bases", "upcoming", "12", "40", "01/05/2024\n02/05/2024", "Manage & results"},
                {"Mole day", "active", "0", "0", "—\n—", "Manage & results"},
                {"Untitled", "—", "0", "0", "—\n—", "Manage & results"}};

    // This path has "institution" in the singular, unlike the contests path. The two dates of a
    // row are handled separately: "2024-06-10" is shown as 10/06/2024 although "not a date" beside
    // it becomes a dash.
    QTest::newRow("competitions") << 5 << QByteArray("/api/institution/competitions") << QByteArray(R"({"success":true,"data":[
        {"id":21,"name":"National Chemistry Cup","status":"open","selected_players":3,"remaining_slots":2,
         "start_date":"2024-06-10","end_date":"not a date"},
        {"id":22}]})")
        << QStringList{"Competition", "Status", "Selected players", "Remaining places", "Dates", "Action"}
        << Rows{{"National Chemistry Cup", "open", "3", "2", "10/06/2024\n—", "Manage & results"},
                {"Untitled", "—", "0", "0", "—\n—", "Manage & results"}};
}

void TestSections::columns() {
    QFETCH(int, section);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, response);
    QFETCH(QStringList, heads);
    QFETCH(Rows, rows);
    Fixture f;
    f.server.on("GET", path, 200, Json::parse(response.toStdString()));
    f.open(section);
    // Ends the test here if there is no table, because the two helpers below use the pointer
    // without a check.
    QVERIFY(f.table());
    QCOMPARE(headings(f.table()), heads);
    QCOMPARE(tableTexts(f.table()), rows);
    // No page row without a pagination object.
    QVERIFY(!f.pageButton(QStringLiteral("Next page")));
}

// A long listing is sized from every row, also those far below the first
// screen whose buttons are not made yet: a name there that wraps makes its
// row taller, and a wide value widens its column.
void TestSections::farRowsSizeTheirColumnsAndRows() {
    Fixture f;
    Json rows = Json::array();
    // Sixty rows are more than the view and its surroundings hold, so the rows changed below lie
    // where no buttons have been made.
    for (int i = 0; i < 60; ++i)
        rows.push_back({{"id", i + 1}, {"name", "Contest " + std::to_string(i + 1)}, {"submissions_count", i}});
    rows[55]["name"] = "A contest far down whose name is long enough to wrap onto three lines of the column";
    // Given as text because 25 digits do not fit a 64-bit integer. The listing shows such a value
    // as it came, which makes it the widest entry of its column.
    rows[57]["submissions_count"] = "1234567890123456789012345";
    f.server.on("GET", "/api/institutions/contests", 200, {{"success", true}, {"data", rows}});
    // Wide enough for every column at its full width.
    f.pages.resize(1600, 864);
    f.open(4);
    ListingTable *table = f.table();
    QVERIFY(table);
    // The premise of the test: row 55 has no button widget in column 5, the action column. Its
    // height and the column widths must therefore come from the row's data alone.
    QVERIFY(!table->indexWidget(table->model()->index(55, 5)));
    const QFontMetrics metrics(table->font());
    // Row 54 has a short name and serves as the measure of a plain row. Row 55 must be at least
    // one text line taller, and row 56 must equal row 54 again, so the extra height stays with the
    // row that wraps.
    QVERIFY(table->rowHeight(55) >= table->rowHeight(54) + metrics.height());
    QCOMPARE(table->rowHeight(56), table->rowHeight(54));
    // Column 3 holds the submissions. It must fit the long value of row 57 plus the cell padding
    // on the left and on the right.
    QVERIFY(table->columnWidth(3) >=
            metrics.horizontalAdvance(QStringLiteral("1234567890123456789012345")) + 2 * kListingCellPadding);
}

// At 800 px the text columns of every listing give way to its row actions:
// each row's buttons are in view, whole, without scrolling sideways, and
// every word of a heading still shows.
void TestSections::rowActionsStayInView_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("response");

    // Each of these listings puts a row with very long values above a row with short or missing
    // ones. The long row presses on the action column, and the short one shows that its buttons
    // stay in view as well.
    QTest::newRow("students") << 1 << kStudents << QByteArray(R"({"success":true,"data":[
        {"id":1,"username":"wanjiru.kamau.the.second","email":"wanjiru.kamau.the.second@mwangaza-secondary.example",
         "class_name":"Form 4 West – Biology and Chemistry stream","total_attempts":1234,
         "gold_medals":12,"silver_medals":30,"bronze_medals":45},
        {"id":2,"username":"baraka"}]})");
    QTest::newRow("membership requests") << 2 << kRequests << QByteArray(R"({"success":true,"data":[
        {"id":5,"admission_number":"ADM-2026-000017-WEST-CAMPUS","created_at":"2024-03-07T23:30:00Z",
         "player":{"username":"wanjiru.kamau.the.second","email":"wanjiru.kamau.the.second@mwangaza-secondary.example"}},
        {"id":6,"created_at":"soon"}]})");
    QTest::newRow("classes") << 3 << kClasses << QByteArray(R"({"success":true,"data":[
        {"id":3,"name":"Form 4 West – Biology, Chemistry and Physics stream with the longest name",
         "level":"Form 4 – final year before the national examinations"},{"id":4,"name":"Chemistry club"}]})");
    QTest::newRow("contests") << 4 << QByteArray("/api/institutions/contests") << QByteArray(R"({"success":true,"data":[
        {"id":9,"name":"Acids, bases and the salts they form in water: the county qualifying round","computed_status":"upcoming",
         "questions_count":120,"submissions_count":4000,"start_date":"2024-05-01T08:00:00Z","end_date":"2024-05-02T08:00:00Z"},
        {"id":10,"title":"Mole day","status":"active"}]})");
    QTest::newRow("competitions") << 5 << QByteArray("/api/institution/competitions") << QByteArray(R"({"success":true,"data":[
        {"id":21,"name":"National Chemistry Cup – Nairobi, Mombasa and Kisumu regional finals","status":"registration_open",
         "selected_players":300,"remaining_slots":2000,"start_date":"2024-06-10","end_date":"2024-06-12"},
        {"id":22}]})");
}

void TestSections::rowActionsStayInView() {
    QFETCH(int, section);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, response);
    Fixture f;
    f.server.on("GET", path, 200, Json::parse(response.toStdString()));
    // The size is set before the section opens, so the table is laid out for the narrow window
    // from the start and not shrunk afterwards.
    f.pages.resize(800, 700);
    f.open(section);
    ListingTable *table = f.table();
    QVERIFY(table);
    QTRY_VERIFY(table->isVisible());
    // A maximum of zero means there is nothing to scroll to sideways. The layout may need several
    // passes, hence the polling.
    QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
    QWidget *viewport = table->viewport();
    // The scroll bar alone would not reveal a table that is itself wider than the workspace and
    // runs past its edge, so the table's right edge is checked in workspace coordinates too.
    QVERIFY(table->mapTo(f.workspace, QPoint(table->width(), 0)).x() <= f.workspace->width());
    const int action = table->model()->columnCount() - 1;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QRect cell = table->visualRect(table->model()->index(row, action));
        // QRect::right() is the last pixel inside the rectangle, left + width - 1, so in a
        // viewport of 700 px the largest allowed value is 699 and the comparison is strict.
        QVERIFY2(cell.left() >= 0 && cell.right() < viewport->width(),
                 qPrintable(QStringLiteral("row %1: the action cell spans %2–%3 of %4 px")
                                .arg(row).arg(cell.left()).arg(cell.right()).arg(viewport->width())));
        QWidget *widget = table->indexWidget(table->model()->index(row, action));
        QVERIFY(widget);
        const auto buttons = widget->findChildren<QPushButton *>();
        QVERIFY(!buttons.isEmpty());
        for (QPushButton *button : buttons) {
            // Each button's rectangle is moved into viewport coordinates, as the cell may be in
            // view while a button inside it is clipped. The width check below catches a button
            // that is in view but squeezed under its preferred size.
            const QRect shown(button->mapTo(viewport, QPoint()), button->size());
            QVERIFY2(viewport->rect().contains(shown), qPrintable(button->accessibleName() + " is not in view"));
            QVERIFY(button->width() >= button->sizeHint().width());
        }
    }
    // The headings are measured in bold on a copy of the header's font, so the header itself is
    // not changed.
    QFont bold = table->horizontalHeader()->font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics heading(bold);
    for (int c = 0; c < action; ++c) {
        const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
        // Each word is measured alone because a heading may break between words: "Selected
        // players" needs room for "Selected" and for "players", not for both side by side. The
        // action column is left out of this loop.
        for (const QString &word : text.split(u' '))
            QVERIFY2(heading.horizontalAdvance(word) <= table->columnWidth(c) - 16,
                     qPrintable(QStringLiteral("\"%1\" is cut in a column of %2 px").arg(word).arg(table->columnWidth(c))));
    }
}

// A long listing has the buttons of the rows in view and of a screenful
// either side, also after a jump to its end; Tab and Shift+Tab go from row
// to row beyond them, each row scrolling into view.
void TestSections::longListingKeepsFewRowWidgets() {
    Fixture f;
    const int count = 1000;
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) rows.push_back({{"id", i + 1}, {"name", "Contest " + std::to_string(i + 1)}});
    f.server.on("GET", "/api/institutions/contests", 200, {{"success", true}, {"data", rows}});
    f.open(4);
    ListingTable *table = f.table();
    QVERIFY(table);
    QScrollBar *bar = table->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QWidget *viewport = table->viewport();
    const int action = table->model()->columnCount() - 1;
    // Null for a row whose buttons have not been made or have been given up again; the whole test
    // rests on this distinction.
    const auto widget = [&](int row) { return table->indexWidget(table->model()->index(row, action)); };
    // Rows at the top and bottom pixel of the viewport. They are lambdas because the answers
    // change with each scroll step.
    const auto first = [&] { return table->rowAt(0); };
    const auto last = [&] { return table->rowAt(viewport->height() - 1); };
    // Once the rows around the view are made, no more than three
    // screenfuls (and the first and last rows) have buttons.
    const auto bounded = [&]() -> bool {
        // With rows 500 to 509 in view the span is 10: rows 490 and 519 must have buttons, and at
        // most 3 * 10 + 2 = 32 buttons may exist. The row numbers are held within 0 and count - 1,
        // so the check also works at both ends of the listing.
        const int span = last() - first() + 1;
        if (!widget(qMax(0, first() - span)) || !widget(qMin(count - 1, last() + span))) return false;
        // Widgets given up through deleteLater stay children of the viewport until their deferred
        // deletion is handled. Handling it here keeps them out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return viewport->findChildren<QPushButton *>().size() <= 3 * span + 2;
    };
    QTRY_VERIFY(bounded());

    // The view jumps from the start to the end in one step. The rows then in view are checked
    // without polling, so their buttons must be there as soon as the scroll bar has moved.
    bar->setValue(bar->maximum());
    QCOMPARE(last(), count - 1);
    for (int row = first(); row <= last(); ++row) QVERIFY2(widget(row), qPrintable(QString::number(row)));
    QTRY_VERIFY(bounded());

    // The middle leaves enough rows on both sides for the walk below, which goes three screenfuls
    // down and back.
    bar->setValue(bar->maximum() / 2);
    QTRY_VERIFY(bounded());
    // Starting from the last row in view makes the first Tab leave the view at once. Three spans
    // of steps then lead past the screenful of rows prepared in advance, so the focus must reach
    // rows whose buttons did not exist when the walk began.
    const int from = last();
    const int steps = 3 * (last() - first() + 1);
    QPushButton *start = widget(from)->findChild<QPushButton *>();
    start->setFocus(Qt::TabFocusReason);
    // Asks the window for its focus widget, which works even if the window is not the active one
    // on the machine running the tests.
    const auto focused = [&] { return f.pages.window()->focusWidget(); };
    // The buttons share one accessible name, so the row is recognised by the description: row 500
    // must say "Contest 501". The button must also lie wholly inside the viewport, which shows
    // that the row was scrolled into view.
    const auto reached = [&](int row) {
        QWidget *now = focused();
        QVERIFY(now);
        QCOMPARE(now->accessibleName(), QStringLiteral("Manage & results"));
        QCOMPARE(now->accessibleDescription(), QStringLiteral("Contest %1").arg(row + 1));
        const QRect shown(now->mapTo(viewport, QPoint()), now->size());
        QVERIFY2(viewport->rect().contains(shown), qPrintable(QStringLiteral("row %1 is not in view").arg(row)));
    };
    for (int step = 1; step <= steps; ++step) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        reached(from + step);
        // A failed check inside the lambda returns from the lambda alone. Without this line the
        // loop would go on and press keys on a focus widget that may be null.
        if (QTest::currentTestFailed()) return;
    }
    // After the walk down the focus is on from + steps, so the first Shift+Tab must reach from +
    // steps - 1 and the last one the starting row.
    for (int step = steps - 1; step >= 0; --step) {
        QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
        reached(from + step);
        if (QTest::currentTestFailed()) return;
    }
    // After the walk the bound must hold again, so the rows passed on the way must have given up
    // their buttons.
    QTRY_VERIFY(bounded());
}

void TestSections::emptyStates_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("text");
    // The button that creates an entry, or an empty string for a section that offers none.
    QTest::addColumn<QString>("create");
    QTest::newRow("students") << 1 << "No students yet." << QString();
    QTest::newRow("membership requests") << 2 << "No pending membership requests." << QString();
    QTest::newRow("classes") << 3 << "No classes yet." << "Create class";
    QTest::newRow("contests") << 4 << "No contests yet." << "Create contest";
    QTest::newRow("competitions") << 5 << "No competitions yet." << QString();
}

void TestSections::emptyStates() {
    QFETCH(int, section);
    QFETCH(QString, text);
    QFETCH(QString, create);
    Fixture f;
    f.open(section);
    QVERIFY(showsText(f.workspace, text));
    QVERIFY(!f.table());
    // Only classes and contests are expected to find a button here. For the other sections the
    // lookup runs with an empty name, which also fails the test if a visible push button has no
    // accessible name.
    auto *button = f.button(create);
    QCOMPARE(button != nullptr, !create.isEmpty());
    // A create button must not turn up in a section it does not belong to, for instance "Create
    // contest" among the classes.
    for (const QString &other : {QStringLiteral("Create class"), QStringLiteral("Create contest")})
        if (other != create) QVERIFY(!f.button(other));
    if (button) {
        // Above the empty text.
        auto *empty = f.workspace->findChild<QWidget *>(QStringLiteral("emptyState"));
        // Both positions are converted to workspace coordinates first, since the two widgets may
        // have different parents and their own y values could not be compared.
        QVERIFY(button->mapTo(f.workspace, QPoint()).y() < empty->mapTo(f.workspace, QPoint()).y());
        QVERIFY(button->isEnabled());
    }
}

// The responses vary where the pagination object stands and what its total is. The current page is
// 1 in each labelled row, so "Previous page" is always off and "Next page" depends on the total.
void TestSections::pageRow_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("label");  // empty: no page row
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    const char *player = R"({"id":1,"username":"amina"})";
    QTest::newRow("pagination inside data")
        << QByteArray(R"({"success":true,"data":{"players":[)") + player +
               R"(],"pagination":{"page":1,"totalPages":3}}})"
        << "Page 1 of 3" << false << true;
    // The nested object says 9 pages and the top-level one says 2. The label "Page 1 of 2" shows
    // which one is taken.
    QTest::newRow("pagination at the top level wins")
        << QByteArray(R"({"success":true,"data":{"players":[)") + player +
               R"(],"pagination":{"totalPages":9}},"pagination":{"totalPages":2}})"
        << "Page 1 of 2" << false << true;
    // An empty pagination object still brings up the page row, with a total of 1. Without any such
    // object, as in the next row, there is no page row at all.
    QTest::newRow("without totalPages") << QByteArray(R"({"success":true,"data":[],"pagination":{}})")
                                        << "Page 1 of 1" << false << false;
    QTest::newRow("no pagination") << QByteArray(R"({"success":true,"data":{"players":[]}})") << QString() << false
                                   << false;
    // The fraction is cut off, not rounded: 2.7 gives 2 pages.
    QTest::newRow("fractional total") << QByteArray(R"({"success":true,"data":[],"pagination":{"totalPages":2.7}})")
                                      << "Page 1 of 2" << false << true;
    // 1e300 lies far outside the range of int, where a plain conversion is undefined. The total
    // must be held at 2147483647, and the next page stays available.
    QTest::newRow("absurd total held at the largest int")
        << QByteArray(R"({"success":true,"data":[],"pagination":{"totalPages":1e300}})") << "Page 1 of 2147483647"
        << false << true;
    // A total given as text is not parsed: "4" counts as missing and gives one page.
    QTest::newRow("total as text") << QByteArray(R"({"success":true,"data":[],"pagination":{"totalPages":"4"}})")
                                   << "Page 1 of 1" << false << false;
}

void TestSections::pageRow() {
    QFETCH(QByteArray, response);
    QFETCH(QString, label);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    Fixture f;
    f.server.on("GET", kStudents, 200, Json::parse(response.toStdString()));
    f.open(1);
    QLabel *pageLabel = nullptr;
    for (auto *label : f.workspace->findChildren<QLabel *>(QStringLiteral("pageLabel")))
        if (label->isVisibleTo(f.workspace)) pageLabel = label;
    // An empty label means that no page row may exist. The test ends here because the checks below
    // use the two buttons without a null check.
    if (label.isEmpty()) {
        QVERIFY(!pageLabel);
        QVERIFY(!f.pageButton(QStringLiteral("Previous page")));
        return;
    }
    QVERIFY(pageLabel);
    QCOMPARE(pageLabel->text(), label);
    QCOMPARE(f.pageButton(QStringLiteral("Previous page"))->isEnabled(), previous);
    QCOMPARE(f.pageButton(QStringLiteral("Next page"))->isEnabled(), next);
    // Some of these responses have no rows and so no table, but keep their page row. The table is
    // therefore demanded just where the "players" list holds an object.
    if (response.contains("players\":[{")) QVERIFY(f.table());
}

void TestSections::pagingSendsThePageOnlyWhereItCounts() {
    Fixture f;
    f.server.on("GET", kStudents, 200,
                parse(R"({"success":true,"data":{"players":[{"id":1}],"pagination":{"totalPages":2}}})"));
    f.open(1);
    // Forgets the first load, so the single request counted below is the one that the click
    // caused.
    f.server.clearRequests();
    click(f.pageButton(QStringLiteral("Next page")));
    QTRY_COMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.last().target, kStudents + "?page=2&limit=20");
    // The response has no page number of its own, so the 2 comes from the workspace's own count.
    // On the last page the next button must turn off.
    QTRY_COMPARE(f.pageLabel(), QStringLiteral("Page 2 of 2"));
    QVERIFY(f.pageButton(QStringLiteral("Previous page"))->isEnabled());
    QVERIFY(!f.pageButton(QStringLiteral("Next page"))->isEnabled());

    // Classes ignore the page in their request; the row only changes the page shown.
    f.server.on("GET", kClasses, 200, parse(R"({"success":true,"data":[{"id":1,"name":"A"}],"pagination":{"totalPages":4}})"));
    f.open(3);
    f.server.clearRequests();
    click(f.pageButton(QStringLiteral("Next page")));
    QTRY_COMPARE(f.server.requests().size(), 1);
    // The target must equal the bare path. The students were left on page 2, so reaching "Page 2
    // of 4" after one click also shows that Classes began at page 1 and did not take over the
    // other section's page.
    QCOMPARE(f.server.last().target, kClasses);
    QTRY_COMPARE(f.pageLabel(), QStringLiteral("Page 2 of 4"));
}

// ---------------------------------------------------------------- row actions

void TestSections::resolve_data() {
    // Each row gives one membership request, the button pressed, the way the dialog is answered
    // and what must follow. An empty target means that the dialog was dismissed, so resolve()
    // expects no request and no notice.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");  // "Confirm", "Cancel", "Escape" or "Enter" as the dialog opens
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("target");  // empty: nothing sent
    QTest::addColumn<QString>("notice");
    const QByteArray full = R"({"id":5,"admission_number":"ADM-17","player":{"username":"chege"}})";
    QTest::newRow("approve") << full << "Approve" << "Confirm" << "Approve membership?"
                             << "chege · Admission number: ADM-17" << QByteArray("/api/institutions/join-request/5/accept")
                             << "Membership approved.";
    // The id contains a slash, which must be sent as %2F. Unescaped, "r/6" would make two path
    // segments and miss the registered route.
    QTest::newRow("reject without admission number")
        << QByteArray(R"({"id":"r/6","player":{"username":"wanjiru"}})") << "Reject" << "Confirm"
        << "Reject membership?" << "wanjiru · Admission number: Not supplied"
        << QByteArray("/api/institutions/join-request/r%2F6/reject") << "Membership rejected.";
    // With no player in the request the dialog speaks of "This student" where the name would be.
    QTest::newRow("no player") << QByteArray(R"({"id":7,"admission_number":"A1"})") << "Approve" << "Cancel"
                               << "Approve membership?" << "This student · Admission number: A1" << QByteArray()
                               << QString();
    QTest::newRow("escape") << full << "Reject" << "Escape" << "Reject membership?"
                            << "chege · Admission number: ADM-17" << QByteArray() << QString();
    // A rejection cannot be taken back: its dialog opens on Cancel. The
    // student's name is shown as typed, markup included.
    QTest::newRow("enter on reject")
        << QByteArray(R"({"id":5,"admission_number":"<img src=\"x\">","player":{"username":"<b>chege</b>"}})")
        << "Reject" << "Enter" << "Reject membership?" << "<b>chege</b> · Admission number: <img src=\"x\">"
        << QByteArray() << QString();
    // The counterpart to the rejection above: approving opens with the focus on Confirm, so Enter
    // carries it out.
    QTest::newRow("enter on approve") << full << "Approve" << "Enter" << "Approve membership?"
                                      << "chege · Admission number: ADM-17"
                                      << QByteArray("/api/institutions/join-request/5/accept") << "Membership approved.";
}

void TestSections::resolve() {
    QFETCH(QByteArray, request);
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QByteArray, target);
    QFETCH(QString, notice);
    Fixture f;
    f.server.on("GET", kRequests, 200, ok(Json::array({Json::parse(request.toStdString())})));
    f.server.on("PUT", "/api/institutions/join-request/5/accept", 200, {{"success", true}, {"message", "ok"}});
    f.server.on("PUT", "/api/institutions/join-request/r%2F6/reject", 200, {{"success", true}, {"message", "ok"}});
    f.open(2);
    // Clears the requests of the listing, so that the first recorded one after an answer is the
    // decision itself.
    f.server.clearRequests();
    click(f.button(button));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(title)));
    // The label is looked up by its beginning and then compared in full, so a wrong ending is
    // reported with both texts and not merely as a missing label.
    QLabel *label = labelStarting(dialog, text);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Plain text keeps a name such as "<b>chege</b>" from being read as markup by the label.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Asking does not make the workspace busy.
    QVERIFY(!f.workspace->busy());
    if (answer == QLatin1String("Escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (answer == QLatin1String("Enter")) {
        // The button expected to have the focus follows from the row: Cancel where nothing may be
        // sent, otherwise Confirm. Focus can arrive after the dialog is shown, so it is awaited
        // before the key goes to whichever widget holds it.
        QTRY_COMPARE(dialog->focusWidget(),
                     named<QPushButton>(dialog, target.isEmpty() ? QStringLiteral("Cancel") : QStringLiteral("Confirm")));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    } else
        click(named<QPushButton>(dialog, answer));
    if (target.isEmpty()) {
        // The dialog must be gone before the requests are checked, since a request sent on closing
        // would otherwise be missed.
        QTRY_VERIFY(!f.dialog(title));
        QVERIFY(f.settled().isEmpty());
        QVERIFY(f.notice().isEmpty());
        return;
    }
    QTRY_COMPARE(f.notice(), notice);
    // The list is copied once the notice has appeared. The decision comes first in it, ahead of
    // the reload, and carries no body because the path says everything.
    const auto sent = f.server.requests();
    QCOMPARE(sent.first().method, QByteArray("PUT"));
    QCOMPARE(sent.first().target, target);
    QVERIFY(sent.first().body.isEmpty());
    // The current page is loaded again.
    QTRY_COMPARE(requestsTo(f.server, kRequests).size(), 1);
    QCOMPARE(requestsTo(f.server, kRequests).first().target, kRequests + "?page=1&limit=20&status=pending");
}

void TestSections::assignWithoutClasses() {
    Fixture f;
    f.server.on("GET", kStudents, 200, ok(parse(R"([{"id":1,"username":"amina"}])")));
    f.open(1);
    f.server.clearRequests();
    // No class list is registered in this test, so the action finds no class to offer. It must end
    // in a notice after that one request, without opening a dialog.
    click(f.button(QStringLiteral("Assign class")));
    QTRY_COMPARE(f.notice(), QStringLiteral("Create a class before assigning students."));
    QTRY_VERIFY(!f.workspace->busy());
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.last().target, kClasses);
}

void TestSections::assignSendsTheClassAsReceived() {
    Fixture f;
    f.server.on("GET", kStudents, 200,
                ok(parse(R"([{"id":1,"username":"amina"}])")));
    // One class has a number as its id and the other a text. The text id is the one chosen below,
    // so turning ids into numbers on the way would break the request.
    f.server.on("GET", kClasses, 200,
                ok(parse(R"([{"id":3,"name":"Form 2B","level":"Form 2"},{"id":"c-9","name":"Chemistry club"}])")));
    f.server.on("PUT", "/api/institutions/players/1/assign-class", 200, {{"success", true}, {"message", "done"}});
    f.open(1);
    f.server.clearRequests();
    click(f.button(QStringLiteral("Assign class")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Assign amina to a class"))));
    // A choice reads as name and level joined by a dot. A class without a level says "No level"
    // instead, as the choice pressed further down shows.
    QVERIFY(named<QPushButton>(dialog, QStringLiteral("Form 2B · Form 2")));

    // Busy for the whole action: every row, page, navigation and bar control is off.
    QVERIFY(f.workspace->busy());
    QVERIFY(!f.button(QStringLiteral("Assign class"))->isEnabled());
    QVERIFY(!f.workspace->findChild<QToolButton *>(QStringLiteral("refresh"))->isEnabled());
    QVERIFY(!f.workspace->findChild<QToolButton *>(QStringLiteral("signOut"))->isEnabled());
    QVERIFY(!named<QAbstractButton>(f.workspace, QStringLiteral("Classes"))->isEnabled());

    click(named<QPushButton>(dialog, QStringLiteral("Chemistry club · No level")));
    QTRY_COMPARE(f.notice(), QStringLiteral("Student assigned to Chemistry club."));
    const auto puts = requestsTo(f.server, "/api/institutions/players/1/assign-class");
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts.first().method, QByteArray("PUT"));
    // The id goes out with its JSON type unchanged, in quotes because it came in quotes.
    QCOMPARE(puts.first().body, QByteArray(R"({"classId":"c-9"})"));
    QTRY_COMPARE(requestsTo(f.server, kStudents).size(), 1);
    QTRY_VERIFY(!f.workspace->busy());
    // The reload replaces the section's body, so for a moment there may be no button. It is looked
    // up anew on each poll and tested for null before it is asked whether it is enabled.
    QTRY_VERIFY(f.button(QStringLiteral("Assign class")) && f.button(QStringLiteral("Assign class"))->isEnabled());
}

void TestSections::assignChoiceClosedSendsNothing() {
    Fixture f;
    f.server.on("GET", kStudents, 200, ok(parse(R"([{"id":1,"username":"amina"}])")));
    f.server.on("GET", kClasses, 200, ok(parse(R"([{"id":3,"name":"Form 2B"}])")));
    f.open(1);
    f.server.clearRequests();
    click(f.button(QStringLiteral("Assign class")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Assign amina to a class"))));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!f.workspace->busy());
    // The one request is the class list that filled the dialog. Closing the dialog must add
    // neither an assignment nor a reload of the students.
    QCOMPARE(f.server.requests().size(), 1);
    QVERIFY(f.notice().isEmpty());
}

void TestSections::classStudents_data() {
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QStringList>("texts");
    // The second student's email is null, so just the username is expected for that member.
    QTest::newRow("members") << QByteArray(R"([{"username":"amina","email":"amina@example.com"},{"username":"baraka","email":null}])")
                             << QStringList{"amina", "amina@example.com", "baraka"};
    QTest::newRow("none") << QByteArray("[]") << QStringList{"No students have been assigned to this class."};
}

void TestSections::classStudents() {
    QFETCH(QByteArray, members);
    QFETCH(QStringList, texts);
    Fixture f;
    f.server.on("GET", kClasses, 200, ok(parse(R"([{"id":3,"name":"Form 2B","level":"Form 2"}])")));
    f.server.on("GET", "/api/institutions/classes/3/students", 200, ok(Json::parse(members.toStdString())));
    f.open(3);
    f.server.clearRequests();
    click(f.button(QStringLiteral("View students")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Form 2B students"))));
    for (const QString &text : texts) QVERIFY2(showsText(dialog, text), qPrintable(text));
    auto *area = dialog->findChild<QWidget *>(QStringLiteral("classStudents"));
    // The list area has the same size for two members as for none, so the dialog does not change
    // its size with the class.
    QCOMPARE(area->size(), QSize(560, 340));
    // Unlike the membership question, this dialog keeps the workspace busy until it is closed.
    QVERIFY(f.workspace->busy());
    click(named<QPushButton>(dialog, QStringLiteral("Close")));
    QTRY_VERIFY(!f.workspace->busy());
    // Nothing is reloaded.
    QCOMPARE(f.server.requests().size(), 1);
}

void TestSections::failedActionShowsNoticeOnly() {
    Fixture f;
    f.server.on("GET", kClasses, 200, ok(parse(R"([{"id":3,"name":"Form 2B"}])")));
    f.server.on("GET", "/api/institutions/classes/3/students", 403, {{"message", "Not your class."}});
    f.open(3);
    f.server.clearRequests();
    click(f.button(QStringLiteral("View students")));
    // The message of the 403 answer is shown as it came. The students dialog must not open, and
    // the listing is neither replaced nor loaded again.
    QTRY_COMPARE(f.notice(), QStringLiteral("Not your class."));
    QTRY_VERIFY(!f.workspace->busy());
    QVERIFY(!f.dialog(QStringLiteral("Form 2B students")));
    QCOMPARE(f.server.requests().size(), 1);
}

// ---------------------------------------------------------------- class editor

void TestSections::fieldChecks_data() {
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("text");
    // Used by the range check alone; the rows for required text pass 0.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("message");  // empty: valid
    const QString required = QStringLiteral("This field is required.");
    QTest::newRow("required: text") << "required" << " Form 2 " << 0 << QString();
    // Spaces and tabs count as empty, so this gives the same message as a null string.
    QTest::newRow("required: blanks") << "required" << " \t " << 0 << required;
    QTest::newRow("required: null") << "required" << QString() << 0 << required;
    const QString range = QStringLiteral("Enter a whole number from 1 to 480.");
    QTest::newRow("range: 1") << "range" << "1" << 480 << QString();
    // Blanks around the number are ignored and the maximum itself is allowed: " 480 " passes with
    // a maximum of 480, while "481" does not.
    QTest::newRow("range: maximum with blanks") << "range" << " 480 " << 480 << QString();
    QTest::newRow("range: above") << "range" << "481" << 480 << range;
    QTest::newRow("range: zero") << "range" << "0" << 480 << range;
    QTest::newRow("range: negative") << "range" << "-3" << 480 << range;
    QTest::newRow("range: fraction") << "range" << "2.5" << 480 << range;
    QTest::newRow("range: letters") << "range" << "ten" << 10 << QStringLiteral("Enter a whole number from 1 to 10.");
    QTest::newRow("range: empty") << "range" << "" << 10 << QStringLiteral("Enter a whole number from 1 to 10.");
    QTest::newRow("range: null") << "range" << QString() << 10 << QStringLiteral("Enter a whole number from 1 to 10.");
    // Far too large for any integer type of the machine. It must give the ordinary range message
    // and not wrap round to some number that passes.
    QTest::newRow("range: huge") << "range" << "99999999999999999999999" << 10
                                 << QStringLiteral("Enter a whole number from 1 to 10.");
}

void TestSections::fieldChecks() {
    QFETCH(QString, check);
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(QString, message);
    // Both checks return an optional message that is empty when the text is valid. Turning that
    // into an empty string lets one comparison cover valid and refused input.
    const auto result = check == QLatin1String("required") ? requiredText(text) : integerRange(text, maximum);
    QCOMPARE(result.value_or(QString()), message);
}

namespace {

// Shows a class editor in the form fixture, which supplies the server, the API, the dialog, the
// save button and the recorded result. The base is built before this member, so the API already
// exists when the editor receives it.
struct EditorFixture : FormFixture {
    ClassEditor *editor = new ClassEditor(&api);

    EditorFixture() { show(editor); }
    QLineEdit *field(const QString &label) const { return named<QLineEdit>(dialog, label); }
};

}  // namespace

void TestSections::classEditorRefusesBlankName() {
    EditorFixture f;
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Create a class"));
    QTest::keyClicks(f.field(QStringLiteral("Class name")), QStringLiteral("   "));
    QVERIFY(!showsText(f.dialog, QStringLiteral("This field is required.")));  // checked only on save
    click(f.save());
    QVERIFY(showsText(f.dialog, QStringLiteral("This field is required.")));
    // The check must stop the save before a request is sent, not just show the message.
    QVERIFY(settledRequests(f.server, f.api).isEmpty());
    // The result stays empty while the editor is open. It becomes false on Cancel and true after a
    // successful save, so "not finished" and "cancelled" can be told apart.
    QVERIFY(!f.finished);
    // Escape does not close the editor.
    QTest::keyClick(f.field(QStringLiteral("Class name")), Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    click(named<QPushButton>(f.dialog, QStringLiteral("Cancel")));
    QCOMPARE(f.finished, std::optional<bool>(false));
}

void TestSections::classEditorSendsTrimmedBody() {
    EditorFixture f;
    auto created = std::make_shared<bool>(false);
    f.server.on("POST", "/api/institutions/classes", [](const HttpRequest &) {
        HttpResponse r = jsonResponse(201, {{"success", true}, {"data", {{"id", 4}}}});
        // Holds the answer back for 150 ms, which gives the checks below time to see the form in
        // its saving state.
        r.delayMs = 150;
        return r;
    });
    QTest::keyClicks(f.field(QStringLiteral("Class name")), QStringLiteral("  Form 3A  "));
    click(f.save());
    // While saving, everything is off and the button says so.
    QTRY_COMPARE(f.save()->text(), QStringLiteral("Saving…"));
    QVERIFY(!f.save()->isEnabled());
    QVERIFY(!f.field(QStringLiteral("Class name"))->isEnabled());
    QVERIFY(!named<QPushButton>(f.dialog, QStringLiteral("Cancel"))->isEnabled());
    // Closing the window during a save must be refused, because the result of the request would
    // have nowhere to go.
    f.dialog->close();
    QVERIFY(f.dialog->isVisible());
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.last().method, QByteArray("POST"));
    // The name loses its outer blanks. The level was never filled in but is still sent, as an
    // empty string.
    QCOMPARE(f.server.last().body, QByteArray(R"({"name":"Form 3A","level":""})"));
}

void TestSections::classEditorLimits() {
    EditorFixture f;
    auto *name = f.field(QStringLiteral("Class name"));
    auto *level = f.field(QStringLiteral("Level (optional)"));
    // One character more than allowed is typed, and the last one must be dropped: 256 keys leave
    // 255 characters. The level works the same way with 101 and 100.
    QTest::keyClicks(name, QString(256, u'n'));
    QCOMPARE(name->text().size(), 255);
    QTest::keyClicks(level, QString(101, u'l'));
    QCOMPARE(level->text().size(), 100);
    QVERIFY(showsText(f.dialog, QStringLiteral("255/255")));
    QVERIFY(showsText(f.dialog, QStringLiteral("100/100")));
}

void TestSections::classEditorShowsServerRefusal() {
    EditorFixture f;
    f.server.on("POST", "/api/institutions/classes", 422, {{"message", "A class with this name exists."}});
    QTest::keyClicks(f.field(QStringLiteral("Class name")), QStringLiteral("Form 3A"));
    QTest::keyClicks(f.field(QStringLiteral("Level (optional)")), QStringLiteral(" Senior "));
    click(f.save());
    QTRY_VERIFY(showsText(f.dialog, QStringLiteral("A class with this name exists.")));
    // The level was typed as " Senior " and is sent trimmed, so trimming is not limited to the
    // name.
    QCOMPARE(f.server.last().body, QByteArray(R"({"name":"Form 3A","level":"Senior"})"));
    QVERIFY(!f.finished);
    // After a refusal the form must be usable again: the button has its own text back, is enabled,
    // and the typed name is kept so that the user can correct it.
    QCOMPARE(f.save()->text(), QStringLiteral("Save"));
    QVERIFY(f.save()->isEnabled());
    QCOMPARE(f.field(QStringLiteral("Class name"))->text(), QStringLiteral("Form 3A"));
}

void TestSections::createClassFromListing() {
    Fixture f;
    f.server.on("POST", "/api/institutions/classes", 201, {{"success", true}, {"data", {{"id", 4}}}});
    f.open(3);
    f.server.clearRequests();
    click(f.button(QStringLiteral("Create class")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Create a class"))));
    QVERIFY(f.workspace->busy());
    QTest::keyClicks(named<QLineEdit>(dialog, QStringLiteral("Class name")), QStringLiteral("Form 1"));
    click(named<QPushButton>(dialog, QStringLiteral("Save")));
    QTRY_COMPARE(f.notice(), QStringLiteral("Class created."));
    // Creating and listing use the same path, so the count of two covers both requests. The order
    // is checked through the method of the last one.
    QTRY_COMPARE(requestsTo(f.server, kClasses).size(), 2);  // the POST, then the reload
    QCOMPARE(requestsTo(f.server, kClasses).last().method, QByteArray("GET"));
    QTRY_VERIFY(!f.workspace->busy());

    // Cancel closes without a notice or reload.
    f.server.clearRequests();
    // The reload has rebuilt the section, so the button is looked up again and may be missing for
    // a moment.
    QTRY_VERIFY(f.button(QStringLiteral("Create class")) && f.button(QStringLiteral("Create class"))->isEnabled());
    click(f.button(QStringLiteral("Create class")));
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Create a class"))));
    click(named<QPushButton>(dialog, QStringLiteral("Cancel")));
    QTRY_VERIFY(!f.workspace->busy());
    QVERIFY(f.settled().isEmpty());
}

// ---------------------------------------------------------------- profile

namespace {

// The phone is missing and the address is empty, so that both cases can be seen to give "Not
// supplied". The institution id matches the 7 in the students path.
const char *kProfile = R"({"institution_id":7,"institution_name":"Mwangaza Secondary","status":"active",
    "email":"office@mwangaza.example","website":"https://mwangaza.example","address":"",
    "description":"A day school."})";

// Opens the profile section with kProfile as the loaded data. Tests register their PUT answers
// after this constructor, which is early enough because a save is sent only once they press Save.
struct ProfileFixture : Fixture {
    ProfileFixture() {
        server.on("GET", "/api/auth/institution/profile", 200, ok(parse(kProfile)));
        open(6);
    }
    QDialog *editor() {
        click(button(QStringLiteral("Edit institution profile")));
        QDialog *d = nullptr;
        // The macro contains a plain return, which does not compile in a function that returns a
        // pointer. The lambda around it returns nothing, so a timeout leaves the lambda, marks the
        // test as failed and gives back null.
        [&] { QTRY_VERIFY((d = dialog(QStringLiteral("Edit institution profile")))); }();
        return d;
    }
    static void setText(QDialog *d, const QString &label, const QString &text) {
        // The label decides the kind of field: a single-line field if one has that name, otherwise
        // a multi-line one. The field is cleared first, as the editor opens with the loaded
        // values, and the text is typed key by key like a user's input.
        if (auto *line = named<QLineEdit>(d, label)) {
            line->clear();
            QTest::keyClicks(line, text);
        } else {
            auto *area = named<QPlainTextEdit>(d, label);
            area->clear();
            QTest::keyClicks(area, text);
        }
    }
};

}  // namespace

void TestSections::profileView() {
    ProfileFixture f;
    QVERIFY(showsText(f.workspace, QStringLiteral("Institution information")));
    QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("Mwangaza Secondary"));
    QCOMPARE(f.workspace->findChild<QLabel *>(QStringLiteral("profileStatus"))->text(), QStringLiteral("active"));
    const QList<std::pair<QString, QString>> lines{{"Email", "office@mwangaza.example"},
                                                   {"Phone", "Not supplied"},
                                                   {"Website", "https://mwangaza.example"},
                                                   {"Address", "Not supplied"},
                                                   {"About", "A day school."}};
    for (const auto &[label, value] : lines) {
        // In these labels the accessible name is the caption and the text is the value, so finding
        // one by "Phone" and reading "Not supplied" checks the pair.
        auto *shown = named<QLabel>(f.workspace, label);
        QVERIFY2(shown, qPrintable(label));
        QCOMPARE(shown->text(), value);
    }
    // The editor starts from the loaded profile.
    QDialog *d = f.editor();
    QCOMPARE(named<QLineEdit>(d, QStringLiteral("Institution name"))->text(), QStringLiteral("Mwangaza Secondary"));
    // The placeholder of the view must not reach the editor. A phone that is missing starts as an
    // empty field, or saving would store the placeholder.
    QCOMPARE(named<QLineEdit>(d, QStringLiteral("Phone"))->text(), QString());
    QCOMPARE(named<QPlainTextEdit>(d, QStringLiteral("About the institution"))->toPlainText(), QStringLiteral("A day school."));
    QVERIFY(!f.workspace->busy());  // not busy while the dialog is open
    click(named<QPushButton>(d, QStringLiteral("Cancel")));
    QTRY_VERIFY(!f.dialog(QStringLiteral("Edit institution profile")));
}

void TestSections::profileValidation_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << "Institution name" << "   " << "This field is required.";
    QTest::newRow("empty email") << "Email" << "" << "This field is required.";
    // These rows outline what an email must have: one at sign with something before it, no blanks,
    // and a full stop in the domain that is neither its first nor its last character.
    QTest::newRow("email without full stop") << "Email" << "office@mwangaza" << "Enter a valid email.";
    QTest::newRow("email with space") << "Email" << "office @mwangaza.example" << "Enter a valid email.";
    QTest::newRow("email two at signs") << "Email" << "a@b@mwangaza.example" << "Enter a valid email.";
    QTest::newRow("email nothing before at") << "Email" << "@mwangaza.example" << "Enter a valid email.";
    QTest::newRow("email full stop last") << "Email" << "office@mwangaza." << "Enter a valid email.";
    QTest::newRow("email full stop first") << "Email" << "office@.example" << "Enter a valid email.";
    // A website must name its scheme, and the next row shows that not every scheme will do: ftp is
    // refused with the same message.
    QTest::newRow("bare domain website") << "Website (https://...)" << "mwangaza.example"
                                         << "Enter a complete website URL.";
    QTest::newRow("ftp website") << "Website (https://...)" << "ftp://mwangaza.example"
                                 << "Enter a complete website URL.";
}

void TestSections::profileValidation() {
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ProfileFixture f;
    // Cleared before the editor opens, so the check for silence below also covers the opening
    // itself.
    f.server.clearRequests();
    QDialog *d = f.editor();
    ProfileFixture::setText(d, label, text);
    // Typing a bad value shows nothing yet; the message is to appear on Save.
    QVERIFY(!showsText(d, message));
    click(named<QPushButton>(d, QStringLiteral("Save")));
    QVERIFY(showsText(d, message));
    QVERIFY(d->isVisible());
    QVERIFY(f.settled().isEmpty());
    click(named<QPushButton>(d, QStringLiteral("Cancel")));
}

void TestSections::profileSaveSendsAllTrimmedAndRenames() {
    ProfileFixture f;
    // The answer renames the institution; later loads return the new name.
    f.server.on("PUT", "/api/auth/institution/profile", 200,
                ok(parse(R"({"institution_name":"Mwangaza Girls","website":""})")));
    f.server.clearRequests();
    // Keeps the pointer to the session record, not a copy. The later comparison then shows that
    // the save changed this record in place and did not put a new one in its stead.
    const auto session = f.api.profile();
    QDialog *d = f.editor();
    ProfileFixture::setText(d, QStringLiteral("Institution name"), QStringLiteral("  Mwangaza Girls "));
    ProfileFixture::setText(d, QStringLiteral("Website (https://...)"), QStringLiteral("   "));
    ProfileFixture::setText(d, QStringLiteral("Phone"), QStringLiteral(" +254 700 000000 "));
    click(named<QPushButton>(d, QStringLiteral("Save")));
    QTRY_COMPARE(f.notice(), QStringLiteral("Institution profile updated."));
    const auto puts = requestsTo(f.server, "/api/auth/institution/profile");
    QCOMPARE(puts.first().method, QByteArray("PUT"));
    // All six members are sent, including the email and the description that were not edited. The
    // blank website becomes an empty string, and the name and phone are trimmed.
    QCOMPARE(puts.first().body,
             QByteArray(R"({"institutionName":"Mwangaza Girls","email":"office@mwangaza.example",)"
                        R"("phone":"+254 700 000000","website":"","address":"","description":"A day school."})"));
    // Merged into the same session record; the header follows at once.
    QCOMPARE(f.api.profile(), session);
    QCOMPARE((*session)["institution_name"], Json("Mwangaza Girls"));
    // The answer to the save has no id. That it is still 7 shows that the answer is merged into
    // the record and does not replace it.
    QCOMPARE((*session)["institution_id"], Json(7));
    // The header label may shorten its visible text to fit, so the full text behind it is
    // compared.
    QTRY_COMPARE(f.workspace->findChild<ElidedLabel *>(QStringLiteral("institutionName"))->fullText(),
                 QStringLiteral("Mwangaza Girls"));
    QCOMPARE(f.workspace->section(), 6);
    // The save and the reload share one path, so two requests are expected here.
    QTRY_COMPARE(requestsTo(f.server, "/api/auth/institution/profile").size(), 2);  // the reload
}

void TestSections::profileSaveFailureKeepsProfile() {
    ProfileFixture f;
    f.server.on("PUT", "/api/auth/institution/profile", 422, {{"message", "The website is not reachable."}});
    f.server.clearRequests();
    // A copy of the record's contents, taken because the pointer alone would compare equal even
    // after a change in place.
    const Json before = *f.api.profile();
    QDialog *d = f.editor();
    ProfileFixture::setText(d, QStringLiteral("Institution name"), QStringLiteral("Renamed"));
    click(named<QPushButton>(d, QStringLiteral("Save")));
    QTRY_COMPARE(f.notice(), QStringLiteral("The website is not reachable."));
    QTRY_VERIFY(!f.workspace->busy());
    QCOMPARE(*f.api.profile(), before);
    QCOMPARE(f.workspace->findChild<ElidedLabel *>(QStringLiteral("institutionName"))->fullText(),
             QStringLiteral("Mwangaza Secondary"));
    QCOMPARE(f.settled().size(), 1);  // no reload
    // Editing again starts from the loaded profile.
    d = f.editor();
    QCOMPARE(named<QLineEdit>(d, QStringLiteral("Institution name"))->text(), QStringLiteral("Mwangaza Secondary"));
    click(named<QPushButton>(d, QStringLiteral("Cancel")));
}

// A dialog that finishes and is destroyed before its waiter resumes reports once.
void TestSections::dialogEndsOnce() {
    int ends = 0;
    int result = -1;
    auto *dialog = new QDialog;
    // The lambda is kept in a variable because a coroutine reads its captures through the lambda
    // object, which must live until the coroutine ends. Called as a temporary, it would leave them
    // dangling after the first suspension.
    auto wait = [&]() -> QCoro::Task<> {
        result = co_await showDialog(dialog);
        ++ends;
    };
    // Runs at once up to the co_await, so the dialog is already being waited for when it is
    // finished below. The returned task is dropped and the coroutine carries on by itself.
    wait();
    // Finishing and deletion follow each other without a return to the event loop, so both can be
    // signalled before the waiter runs. It must resume once, and with 7, not with a value for a
    // destroyed dialog.
    dialog->done(7);
    delete dialog;
    QTRY_COMPARE(ends, 1);
    QCOMPARE(result, 7);
    // Lets the event loop run on for 20 ms, so that a second resumption still waiting there would
    // show in the count.
    QTest::qWait(20);
    QCOMPARE(ends, 1);
}

// Answers of an unexpected shape show the section's content or its error
// state; they never end the program.
void TestSections::oddAnswersNeverBreakASection_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("data a number") << QByteArray(R"({"success":true,"data":5})");
    QTest::newRow("data a text") << QByteArray(R"({"success":true,"data":"none"})");
    QTest::newRow("players not a list") << QByteArray(R"({"success":true,"data":{"players":"x"}})");
    QTest::newRow("rows not objects") << QByteArray(R"({"success":true,"data":[1,"a",null]})");
    // Nearly each member that a listing reads has a wrong type here, so a conversion that takes
    // its type for granted would fail in one of the sections.
    QTest::newRow("members of odd types") << QByteArray(R"({"success":true,"data":[{"id":"x","name":{"a":1},
        "title":[1],"status":[1],"computed_status":{"x":1},"start_date":5,"end_date":true,"player":"x",
        "username":[1],"email":{"e":1},"class_name":[],"selected_players":[1,2],"remaining_slots":"lots",
        "questions_count":{"n":1},"submissions_count":"many","gold_medals":"x","level":3,
        "admission_number":{"a":1},"created_at":[2024]}]})");
    QTest::newRow("pagination a text") << QByteArray(R"({"success":true,"data":[],"pagination":"x"})");
    QTest::newRow("odd statistics") << QByteArray(R"({"success":true,"data":{"totalStudents":"abc",
        "activeClasses":[1],"pendingRequests":{"n":1},"activeContests":1e300,
        "recentActivity":{"joinRequests":[5,{"username":[1],"created_at":{}}],"contests":"x"}}})");
    QTest::newRow("odd profile") << QByteArray(R"({"success":true,"data":{"institution_name":[1],"status":{},
        "email":5,"phone":null,"website":[],"address":true,"description":{"d":1}}})");
}

void TestSections::oddAnswersNeverBreakASection() {
    QFETCH(QByteArray, body);
    Fixture f;
    const Json answer = Json::parse(body.toStdString());
    // One odd answer serves whatever path a section asks for, so a row made with one section in
    // mind is also tried on the others.
    f.server.fallback(jsonResponse(200, answer));
    f.server.on("GET", "/api/institutions/dashboard-stats", 200, answer);
    // All seven sections are visited in turn in the same workspace, so damage left behind by one
    // would also show in the next.
    for (int section = 0; section <= 6; ++section) {
        f.server.clearRequests();
        // Pressed directly and not through open(), which waits for a listing or a profile and
        // would time out on an error state or the overview.
        click(f.navigation(workspaceSections()[section].label));
        QTRY_VERIFY(!f.server.requests().isEmpty());
        // Content or the error state, never the spinner for ever and never a crash.
        QTRY_VERIFY([&] {
            for (auto *body : f.workspace->findChildren<QWidget *>())
                if ((body->objectName() == u"loadError" || body->objectName() == u"listing" ||
                     body->objectName() == u"profileView" || body->objectName() == u"overview") &&
                    body->isVisibleTo(f.workspace))
                    return true;
            return false;
        }());
    }
}

// ---------------------------------------------------------------- contest duplication

void TestSections::duplicateTakesWholePoints_data() {
    // Points and answer are kept as raw JSON text, since 2, 2.0 and "2" must reach the page as
    // different values.
    QTest::addColumn<QByteArray>("points");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("sent");  // the copy's points and answer
    QTest::newRow("integer") << QByteArray("2") << QByteArray("\"A\"") << QByteArray(R"("points":2,"correct_answer":"A")");
    QTest::newRow("float") << QByteArray("2.0") << QByteArray("\"A\"") << QByteArray(R"("points":2,"correct_answer":"A")");
    QTest::newRow("text") << QByteArray("\"2\"") << QByteArray("\"C\"") << QByteArray(R"("points":2,"correct_answer":"C")");
    QTest::newRow("text, one zero") << QByteArray("\"2.0\"") << QByteArray("\"A\"") << QByteArray(R"("points":2,"correct_answer":"A")");
    QTest::newRow("text, two zeros") << QByteArray("\"2.00\"") << QByteArray("\"D\"") << QByteArray(R"("points":2,"correct_answer":"D")");
    // Missing points count as 1, and a lower-case answer is sent in upper case: null and "b" give
    // 1 and "B".
    QTest::newRow("none, lower-case answer") << QByteArray("null") << QByteArray("\"b\"") << QByteArray(R"("points":1,"correct_answer":"B")");
}

void TestSections::duplicateTakesWholePoints() {
    QFETCH(QByteArray, points);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, sent);
    DuplicationFixture f(Json::array({copyQuestion("Which gas do plants take in?", Json::parse(points.toStdString()),
                                                   Json::parse(answer.toStdString()))}));
    f.duplicate();
    EventManagement *copy = nullptr;
    QTRY_VERIFY((copy = f.copyPage()));
    // The copy's page would report questions that could not be copied, so an empty error means
    // that the duplication was complete.
    QCOMPARE(DuplicationFixture::error(copy), QString());
    const auto questions = requestsTo(f.server, kCopyQuestions);
    QCOMPARE(questions.size(), 1);
    // The whole body is compared, so it also shows that the question's old id is left out. The
    // row's "sent" text supplies the last two members and must keep points before the answer.
    QCOMPARE(questions.first().body,
             QByteArray(R"({"question_text":"Which gas do plants take in?","option_a":"Oxygen",)"
                        R"("option_b":"Carbon dioxide","option_c":"Nitrogen","option_d":"Helium",)") +
                 sent + "}");
}

void TestSections::duplicateRefusesAnOddQuestion_data() {
    QTest::addColumn<QByteArray>("member");  // the member of question 2 that is changed
    QTest::addColumn<QByteArray>("value");   // its JSON value
    QTest::addColumn<QString>("problem");
    const QString required = QStringLiteral("This field is required.");
    const QString points = QStringLiteral("Enter a whole number from 1 to 1000000.");
    QTest::newRow("null option") << QByteArray("option_b") << QByteArray("null") << QStringLiteral("Option B: ") + required;
    QTest::newRow("blank text") << QByteArray("question_text") << QByteArray("\"  \"") << QStringLiteral("Question: ") + required;
    QTest::newRow("fractional points") << QByteArray("points") << QByteArray("2.5") << QStringLiteral("Points: ") + points;
    // Text is judged by its value, not by its form: "2.00" passes in the test above because it is
    // whole, and "2.50" is refused.
    QTest::newRow("fraction as text") << QByteArray("points") << QByteArray("\"2.50\"") << QStringLiteral("Points: ") + points;
    QTest::newRow("zero points") << QByteArray("points") << QByteArray("0") << QStringLiteral("Points: ") + points;
    QTest::newRow("points as words") << QByteArray("points") << QByteArray("\"two\"") << QStringLiteral("Points: ") + points;
    QTest::newRow("points as an object") << QByteArray("points") << QByteArray("{}") << QStringLiteral("Points: ") + points;
    QTest::newRow("unknown answer") << QByteArray("correct_answer") << QByteArray("\"E\"")
                                    << QStringLiteral("Correct answer: Choose option A, B, C or D.");
}

void TestSections::duplicateRefusesAnOddQuestion() {
    QFETCH(QByteArray, member);
    QFETCH(QByteArray, value);
    QFETCH(QString, problem);
    Json odd = copyQuestion("Second?");
    // Replaces one member of an otherwise good question. The first and third question stay valid,
    // so the "Question 2" in the message shows that the count starts at 1 and points at the right
    // one.
    odd[member.toStdString()] = Json::parse(value.toStdString());
    DuplicationFixture f(Json::array({copyQuestion("First?"), odd, copyQuestion("Third?")}));
    click(f.button(f.page, QStringLiteral("Duplicate contest")));
    // Refused on the page before anything is sent, the editor's class list included.
    QTRY_COMPARE(DuplicationFixture::error(f.page),
                 QStringLiteral("The contest cannot be duplicated. Question 2: ") + problem);
    // The page must be free again after the refusal, with no editor open and the same page on top,
    // so that the user can go on working.
    QTRY_VERIFY(!f.page->busy());
    QVERIFY(!f.dialog(QStringLiteral("Duplicate contest")));
    QVERIFY(f.settled().isEmpty());
    QCOMPARE(f.pages.currentWidget(), f.page.data());
}

void TestSections::duplicateStops() {
    DuplicationFixture f(Json::array({copyQuestion("First?"), copyQuestion("Second?"), copyQuestion("Third?")}));
    // The first question is answered once the test lets it.
    auto release = std::make_shared<bool>(false);
    // The flag is shared because the server keeps the handler and the waiting answer beyond this
    // statement. Both lambdas hold it by value and so keep it alive.
    f.server.on("POST", kCopyQuestions, [release](const HttpRequest &) {
        HttpResponse answer = jsonResponse(201, ok({{"id", 50}}));
        answer.until = [release] { return *release; };
        return answer;
    });
    f.duplicate();
    // The request has reached the server but is still unanswered, which fixes the moment at which
    // Stop is pressed.
    QTRY_COMPARE(f.server.arrived("POST", kCopyQuestions), 1);
    auto *stop = qobject_cast<QPushButton *>(DuplicationFixture::button(f.page, QStringLiteral("Stop")));
    QVERIFY(stop);
    QTRY_COMPARE(f.page->findChild<QLabel *>(QStringLiteral("actionStatus"))->text(),
                 QStringLiteral("Copying question 1 of 3…"));
    // The one control that works meanwhile has the focus; Space presses it.
    QTRY_COMPARE(f.pages.focusWidget(), stop);
    QVERIFY(!DuplicationFixture::button(f.page, QStringLiteral("Duplicate contest"))->isEnabled());
    QTest::keyClick(stop, Qt::Key_Space);
    // The press is confirmed at once, while the first question is still open. The button then
    // turns off, so a second press cannot happen.
    QCOMPARE(stop->text(), QStringLiteral("Stopping…"));
    QVERIFY(!stop->isEnabled());
    *release = true;

    EventManagement *copy = nullptr;
    QTRY_VERIFY((copy = f.copyPage()));
    // The question under way when Stop was pressed is still completed and counted, hence 1 of 3.
    // The copy is kept and opened with what it has.
    QCOMPARE(DuplicationFixture::error(copy),
             QStringLiteral("The contest was duplicated, but copying was stopped after 1 of 3 questions."));
    // Classes, the contest, one question and the copy's page; nothing more.
    const auto sent = f.settled();
    QStringList route;
    for (const auto &request : sent) route << QString::fromLatin1(request.method + ' ' + request.path());
    // The extra brackets around the list are needed, because the macro would otherwise take the
    // commas inside the braces as separators between its own arguments.
    QCOMPARE(route, (QStringList{QStringLiteral("GET /api/institutions/classes"),
                                 QStringLiteral("POST /api/institutions/contests"),
                                 QStringLiteral("POST /api/institutions/contests/31/questions"),
                                 QStringLiteral("GET /api/institutions/contests/31")}));
    // The original page now lies under the copy in the stack. The lookup judges visibility
    // relative to that page, so the missing button really has been taken away and is not just
    // covered.
    QVERIFY(!DuplicationFixture::button(f.page, QStringLiteral("Stop")));

    // Back on the original, which works again.
    click(DuplicationFixture::button(copy, QStringLiteral("Back")));
    QTRY_COMPARE(f.pages.currentWidget(), f.page.data());
    // Going back must find the original free again, with duplication available for another try.
    QTRY_VERIFY(!f.page->busy());
    QVERIFY(DuplicationFixture::button(f.page, QStringLiteral("Duplicate contest"))->isEnabled());
}

// The include below brings in the meta-object code for TestSections. It is needed because a class
// with Q_OBJECT is declared in a source file here, and it must come after the class.
MOLVARO_SCREEN_TEST_MAIN(TestSections)
#include "tst_sections.moc"
