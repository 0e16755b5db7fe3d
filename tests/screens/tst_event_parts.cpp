// The participant picker and the results view of the event page: what they
// show, which controls work, the keyboard, the request the picker sends and
// the file the results export writes.

#include "data/event_repository.h"
#include "screen_support.h"
#include "ui/common/desktop_services.h"
#include "ui/common/listing_table.h"
#include "ui/common/session_dialog.h"
#include "ui/common/widgets.h"
#include "ui/events/participant_picker.h"
#include "ui/events/results_view.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Drives two widgets through their real controls and checks what they show, send and save against
// literal expectations. PickerFixture opens the picker in a dialog whose session talks to a test
// server; ResultsFixture puts the results view in a scrolling page and needs no server. Tests
// reach the controls by accessible or object name, and many take their cases from a _data
// function, each row building its own fixture. Replies and save-dialog answers have to be set up
// before the click that uses them. Json is declared as a metatype because exportBytes_data uses it
// as a column type.
Q_DECLARE_METATYPE(Json)

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// The 5 in the path is the event id that PickerFixture hands to the picker; change both together.
const QByteArray kSelect = "/api/institution/competitions/5/select-players";

// Five eligible students, A to E, with ids 11 to 15.
const Records kStudents = {
    {{"id", 11}, {"username", "Amina Otieno"}, {"email", "amina.otieno@shule.example"}},
    {{"id", 12}, {"username", "Brian Kamau"}, {"email", "bkamau@shule.example"}},
    {{"id", 13}, {"username", "Chebet Rono"}, {"email", "chebet@mail.example"}},
    {{"id", 14}, {"username", "Daudi Mwangi"}, {"email", "daudi@shule.example"}},
    {{"id", 15}, {"username", "Esther Wanjiru"}},
};
// Accessible names of the check boxes, in the order of kStudents: index i here is student i there.
// The name and address are joined by a comma and a space, and a student without an address, like
// Esther, has the bare name.
const QStringList kNames = {u"Amina Otieno, amina.otieno@shule.example"_s, u"Brian Kamau, bkamau@shule.example"_s,
                            u"Chebet Rono, chebet@mail.example"_s, u"Daudi Mwangi, daudi@shule.example"_s,
                            u"Esther Wanjiru"_s};

// The picker in its editor window over a signed-in session on the test server.
struct PickerFixture : FormFixture {
    // The base class is constructed before this member, so api already exists when its address is
    // taken.
    EventRepository events{&api};
    ParticipantPicker *picker = nullptr;

    // `placesLeft` is how many students may be ticked at once. The accessors below look inside the
    // dialog, so they are of use only after show().
    explicit PickerFixture(int placesLeft, const Records &students = kStudents) {
        picker = new ParticipantPicker(&events, 5, placesLeft, students);
        show(picker);
    }

    // The check box of the student named `name` ("Amina Otieno, amina…").
    QCheckBox *box(const QString &name) const { return named<QCheckBox>(dialog, name); }
    // Valid for 0 to 4, and only when the picker was given students from kStudents; other students
    // need the overload that takes a name.
    QCheckBox *box(int index) const { return box(kNames[index]); }
    QString counter() const { return dialog->findChild<QLabel *>(u"selectionCounter"_s)->text(); }
    QLineEdit *search() const { return named<QLineEdit>(dialog, u"Search students"_s); }
    QPushButton *cancel() const { return button(u"Cancel"_s); }
    // Asks the window for its own focus widget rather than the application's, so the keyboard
    // checks do not depend on the window being the active one.
    QWidget *focused() const { return dialog->focusWidget(); }
    // The students' check boxes shown now, by name, in their order.
    QStringList shown() const {
        QStringList names;
        // isVisibleTo() looks at hiding between the box and the dialog, so a box counts as gone
        // when its row is hidden, but still counts as shown when it is merely scrolled out of
        // sight.
        for (auto *b : dialog->findChildren<QCheckBox *>())
            if (b->isVisibleTo(dialog)) names << b->accessibleName();
        return names;
    }
    // Used at the end of a test to prove how many requests the picker sent, often none.
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

// The results view of `answer` (the answer's `results` and `stats`) in a
// vertically scrolling page `width` pixels wide, as the event page holds it.
struct ResultsFixture {
    QScrollArea page;
    // Owned by the page: setWidget() makes the view a child of the scroll area, which deletes it.
    ResultsView *view;

    ResultsFixture(const Json &answer, bool competition, int width = 1100) {
        // A null `stats` becomes an empty object, so a test may leave the statistics out and the
        // view still gets an object to read.
        const EventResults results{records(member(answer, "results")),
                                   member(answer, "stats").is_null() ? Json::object() : member(answer, "stats")};
        view = new ResultsView(results, competition, Json{{"name", "Acids: Term 1"}});
        // The page stretches the view to its own width and has no horizontal bar, so content that
        // is too wide must wrap or scroll within the view. resultsScrollSideways depends on this.
        page.setWidgetResizable(true);
        page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page.setWidget(view);
        page.resize(width, 700);
        page.show();
    }
    // Null when the view has no table, as resultsEmpty expects. headings() and row() use the
    // result unchecked, so call them only when there are results.
    ListingTable *table() const { return view->findChild<ListingTable *>(); }
    QStringList headings() const {
        QStringList texts;
        for (int c = 0; c < table()->model()->columnCount(); ++c)
            texts << table()->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    }
    // Reads the model's display text rather than painted cells, so columns scrolled out of sight
    // are covered too.
    QStringList row(int r) const {
        QStringList texts;
        for (int c = 0; c < table()->model()->columnCount(); ++c)
            texts << table()->model()->index(r, c).data(Qt::DisplayRole).toString();
        return texts;
    }
    // Null when there are no results; exportTo() therefore needs at least one row.
    QPushButton *exportButton() const { return named<QPushButton>(view, u"Export results…"_s); }
    // Exports through the save dialog answering `path` (nothing: cancelled)
    // and `filter` (empty: the one it offered first) and waits until the
    // export has finished.
    void exportTo(std::optional<QString> path, QString filter = QString()) const {
        // The answer has to be waiting before the click, because the click is what asks for a file
        // name.
        desktop::answerNextSaveFile(std::move(path), std::move(filter));
        click(exportButton());
        // If this times out it records a failure but returns only from this helper; the calling
        // test goes on with its next line.
        QTRY_VERIFY(!view->exporting());
    }
    // What each statistics card is named and shows.
    QStringList statistics() const {
        // Gives one "name=value" text per card, such as "Participants=31", so a single comparison
        // checks labels, values and order.
        QStringList texts;
        for (auto *card : view->findChildren<QWidget *>(u"statistic"_s))
            texts << card->accessibleName() + u'=' + card->findChild<QLabel *>(u"statisticValue"_s)->text();
        return texts;
    }
};

// The placeholder text makes a file that was never written look different from an empty one in a
// failed comparison.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Lines as the export writes them: a byte-order mark, UTF-8, CR LF after each.
QByteArray csvLines(const QStringList &lines) {
    // The last line gets its CR LF too: "a" and "b" become the mark, then a, CR LF, b, CR LF.
    return "\xEF\xBB\xBF" + (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
}

// The three ranks differ so that a test can tell which one a column reads: a competition shows 14
// and 2, a contest shows 3. The 125 seconds appear as "2m 5s".
const Json kRow = {{"overall_rank", 14},          {"institution_rank", 2},    {"rank", 3},
                   {"player_name", "Amina Otieno"}, {"class_name", "Form 3A"}, {"score", 72.5},
                   {"correct_answers", 8},        {"total_questions", 10},    {"time_taken", 125},
                   {"submitted_at", "2025-03-01T07:30:00Z"}};

}  // namespace

// Qt Test runs each private slot as a test and, where a slot of the same name ending in _data
// exists, runs the test once for each row it adds. A new test must be declared here to be run.
class TestEventParts : public QObject {
    Q_OBJECT
private slots:
    void pickerLimit();
    void pickerSearch_data();
    void pickerSearch();
    void pickerOrder_data();
    void pickerOrder();
    void pickerFailure();
    void pickerKeyboard();
    void pickerUnusableStudent();
    void pickerSize_data();
    void pickerSize();

    void elapsed_data();
    void elapsed();
    void resultsColumns_data();
    void resultsColumns();
    void resultsEmpty();
    void resultsServerOrder();
    void resultsScrollSideways();
    void exportFileName_data();
    void exportFileName();
    void exportBytes_data();
    void exportBytes();
    void exportSeparator_data();
    void exportSeparator();
    void exportDefaultSeparator_data();
    void exportDefaultSeparator();
    void formulaGuard_data();
    void formulaGuard();
    void exportKeepsEarlierFile_data();
    void exportKeepsEarlierFile();
};

// ---------------------------------------------------------------- participant picker

void TestEventParts::pickerLimit() {
    // Two places for five students, so ticking B and D fills the limit while three rows remain
    // unticked.
    PickerFixture f(2);
    QCOMPARE(f.dialog->windowTitle(), u"Select participants"_s);
    QCOMPARE(f.counter(), u"0 of 2 available places selected"_s);
    for (int i = 0; i < 5; ++i) QVERIFY2(f.box(i) && f.box(i)->isEnabled(), qPrintable(kNames[i]));
    // With nothing ticked there is nothing to send, so the save button starts out disabled.
    QVERIFY(!f.save()->isEnabled());

    click(f.box(1));
    QCOMPARE(f.counter(), u"1 of 2 available places selected"_s);
    QVERIFY(f.save()->isEnabled());
    click(f.box(3));
    QCOMPARE(f.counter(), u"2 of 2 available places selected"_s);
    for (int i = 0; i < 5; ++i) {
        // At the limit only the ticked boxes stay enabled. They must, or the user could not untick
        // one to change the choice.
        const bool ticked = i == 1 || i == 3;
        QCOMPARE(f.box(i)->isChecked(), ticked);
        QVERIFY2(f.box(i)->isEnabled() == ticked, qPrintable(kNames[i]));
    }
    // A click on a disabled row changes nothing.
    QTest::mouseClick(f.box(0)->parentWidget(), Qt::LeftButton);
    QVERIFY(!f.box(0)->isChecked());
    QCOMPARE(f.counter(), u"2 of 2 available places selected"_s);

    // Giving up one place brings all the rows back, not just the one that was unticked.
    click(f.box(1));
    QCOMPARE(f.counter(), u"1 of 2 available places selected"_s);
    for (int i = 0; i < 5; ++i) QVERIFY2(f.box(i)->isEnabled(), qPrintable(kNames[i]));
    // A click on the e-mail line ticks the row's box too.
    QTest::mouseClick(f.box(0)->parentWidget(), Qt::LeftButton, {}, QPoint(60, f.box(0)->parentWidget()->height() - 6));
    // The click was sent to the row widget, six pixels above its bottom edge, and not to the box.
    // The count rising by exactly one shows that the row toggles its box once.
    QVERIFY(f.box(0)->isChecked());
    QCOMPARE(f.counter(), u"2 of 2 available places selected"_s);
    click(f.box(0));
    click(f.box(3));
    QCOMPARE(f.counter(), u"0 of 2 available places selected"_s);
    QVERIFY(!f.save()->isEnabled());
    // Ticking and unticking stay local; nothing reaches the server before the save button is used.
    QVERIFY(f.settled().isEmpty());
}

// Each row gives the text typed and the names that must remain, in list order. "@Shule.EX" leaves
// A, B and D: Chebet's address is at another host and Esther has none.
void TestEventParts::pickerSearch_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty") << QString() << kNames;
    QTest::newRow("part of a name, upper case") << u"KAMAU"_s << QStringList{kNames[1]};
    QTest::newRow("part of an address, mixed case") << u"@Shule.EX"_s
                                                    << QStringList{kNames[0], kNames[1], kNames[3]};
    // The typed text runs from the name into the address with only a space between. The accessible
    // name has a comma there, so a plain substring search in that name would not find this
    // student.
    QTest::newRow("name and address together") << u"rono chebet@"_s << QStringList{kNames[2]};
    QTest::newRow("a name without an address") << u"wanjiru"_s << QStringList{kNames[4]};
    QTest::newRow("nobody") << u"zawadi"_s << QStringList();
}

void TestEventParts::pickerSearch() {
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    PickerFixture f(3);
    click(f.box(2));  // Chebet, ticked before the search
    QTest::keyClicks(f.search(), search);
    QCOMPARE(f.shown(), shown);
    // Comparing the two truth values checks both directions: the notice appears when no row is
    // left and stays away otherwise.
    QCOMPARE(showsText(f.dialog, u"No eligible students found."_s), shown.isEmpty());
    // Hidden or not, the ticked student stays selected and counted.
    QCOMPARE(f.counter(), u"1 of 3 available places selected"_s);
    // The box is still found and still ticked in the rows whose search hides it, so filtering has
    // to hide rows and not remove them.
    QVERIFY(f.box(2)->isChecked());
    QVERIFY(f.save()->isEnabled());
}

void TestEventParts::pickerOrder_data() {
    QTest::addColumn<QStringList>("steps");  // rows clicked in turn ("A" … "E") or a search typed ("?text")
    QTest::addColumn<QByteArray>("body");
    // The ids follow the order of ticking and not the order of the list, so C, A, B gives 13, 11,
    // 12.
    QTest::newRow("C, A, B") << QStringList{u"C"_s, u"A"_s, u"B"_s} << QByteArray(R"({"playerIds":[13,11,12]})");
    // A is ticked, unticked and ticked again: 13, 11, 12 becomes 13, 12 and then 13, 12, 11.
    // Unticking gives up the earlier position.
    QTest::newRow("one ticked again goes last")
        << QStringList{u"C"_s, u"A"_s, u"B"_s, u"A"_s, u"A"_s} << QByteArray(R"({"playerIds":[13,12,11]})");
    // D is ticked first and then hidden by the search for B; its id 14 must still be sent, and
    // ahead of 12.
    QTest::newRow("hidden by the search, still sent")
        << QStringList{u"D"_s, u"?kamau"_s, u"B"_s} << QByteArray(R"({"playerIds":[14,12]})");
}

void TestEventParts::pickerOrder() {
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, body);
    // Three places are enough for each sequence of steps, so the limit never disables a box that a
    // step needs.
    PickerFixture f(3);
    f.server.on("POST", kSelect, 200, {{"success", true}, {"message", "Players selected"}});
    for (const QString &step : steps) {
        if (step.startsWith(u'?')) {
            QTest::keyClicks(f.search(), step.mid(1));
        } else {
            // Turns the letter into an index: "C" gives 2, which is Chebet with id 13. Steps other
            // than searches must therefore be capitals from A to E.
            click(f.box(step.front().unicode() - 'A'));
        }
    }
    // Checked before saving, so that the single request found afterwards can only come from the
    // save button.
    QVERIFY(f.server.requests().isEmpty());
    click(f.save());
    // `finished` is empty while the dialog is open, true once it has saved and false once it was
    // cancelled.
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    const auto sent = f.settled();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    QCOMPARE(sent.first().path(), kSelect);
    // Compares raw bytes, so the key, the order of the ids and their form as numbers are all
    // fixed.
    QCOMPARE(sent.first().body, body);
}

void TestEventParts::pickerFailure() {
    PickerFixture f(2);
    f.server.on("POST", kSelect, [](const HttpRequest &) {
        HttpResponse r = jsonResponse(422, {{"message", "Only 1 place is left in this competition."}});
        // The delay keeps the request pending while the checks of the saving state run; an
        // immediate answer could restore the controls first.
        r.delayMs = 150;
        return r;
    });
    click(f.box(0));
    click(f.box(2));
    click(f.save());
    // While saving, nothing works, the button says so and nothing closes the window.
    QTRY_COMPARE(f.save()->text(), u"Saving…"_s);
    // The accessible name has to change along with the text, or a screen reader would go on
    // announcing the old label.
    QCOMPARE(f.save()->accessibleName(), u"Saving…"_s);
    QVERIFY(!f.save()->isEnabled());
    QVERIFY(!f.cancel()->isEnabled());
    QVERIFY(!f.search()->isEnabled());
    for (int i = 0; i < 5; ++i) QVERIFY2(!f.box(i)->isEnabled(), qPrintable(kNames[i]));
    // Closing the window and pressing Escape are the ways out that do not go through the disabled
    // Cancel button, so both are tried while the request is pending.
    f.dialog->close();
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());

    QTRY_VERIFY(showsText(f.dialog, u"Only 1 place is left in this competition."_s));
    QVERIFY(f.dialog->isVisible());
    // A refused request is neither saved nor cancelled, so no outcome may be reported yet.
    QVERIFY(!f.finished);
    // The selection stays, so the user can untick one and try again.
    QVERIFY(f.box(0)->isChecked() && f.box(2)->isChecked());
    QCOMPARE(f.counter(), u"2 of 2 available places selected"_s);
    QCOMPARE(f.save()->text(), u"Add selected students"_s);
    QVERIFY(f.save()->isEnabled() && f.cancel()->isEnabled() && f.search()->isEnabled());
    // Enabling the controls again must apply the limit anew: A and C still fill both places, so B
    // stays disabled.
    QVERIFY(f.box(0)->isEnabled() && !f.box(1)->isEnabled());
    // Qt takes the focus away from a widget that is disabled, so the picker has to give it back to
    // the save button for a keyboard user to go on from there.
    QCOMPARE(f.focused(), f.save());
    // One click leads to one request; the attempts to close the window must not have sent another.
    QCOMPARE(f.server.arrived("POST", kSelect), 1);

    // Cancel now closes it, handing back nothing, and sends nothing more.
    click(f.cancel());
    QCOMPARE(f.finished, std::optional<bool>(false));
    QCOMPARE(requestsTo(f.server, kSelect).size(), 1);
    QCOMPARE(f.settled().size(), 1);
}

void TestEventParts::pickerKeyboard() {
    // Only the first three students are used, so four Tab presses lead from the search through the
    // list to Cancel.
    PickerFixture f(2, Records(kStudents.begin(), kStudents.begin() + 3));
    QCOMPARE(f.focused(), f.search());
    QStringList reached{f.focused()->accessibleName()};
    for (int step = 0; step < 4; ++step) {
        // Space is pressed before Tab moves on, so Brian is ticked on the way and the order of the
        // stops can be checked in the same pass.
        if (qobject_cast<QCheckBox *>(f.focused()) && f.focused()->accessibleName() == kNames[1])
            QTest::keyClick(f.focused(), Qt::Key_Space);  // Space ticks Brian
        QTest::keyClick(f.focused(), Qt::Key_Tab);
        reached << f.focused()->accessibleName();
    }
    QCOMPARE(reached, (QStringList{u"Search students"_s, kNames[0], kNames[1], kNames[2], u"Cancel"_s}));
    QVERIFY(f.box(1)->isChecked());
    // Enter in the search goes to the first student found; it saves nothing.
    f.search()->setFocus();
    // "Che" matches only Chebet among the three students, so she is the first one found.
    QTest::keyClicks(f.search(), kNames[2].left(3));
    QTest::keyClick(f.search(), Qt::Key_Return);
    QCOMPARE(f.focused()->accessibleName(), kNames[2]);
    // Return in a line edit of a dialog can also trigger the default button; here it must only
    // move the focus, even though Brian is ticked and could be saved.
    QVERIFY(!f.finished);
    f.search()->clear();
    // Brian is still ticked, so the save button is enabled and can take the focus from the next
    // Tab.
    f.cancel()->setFocus();
    QCOMPARE(f.focused(), f.cancel());
    QTest::keyClick(f.focused(), Qt::Key_Tab);
    QCOMPARE(f.focused(), f.save());
    // Enter on a focused Cancel cancels rather than saving.
    QTest::keyClick(f.focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(f.focused(), f.cancel());
    QTest::keyClick(f.focused(), Qt::Key_Return);
    QCOMPARE(f.finished, std::optional<bool>(false));
    QVERIFY(f.settled().isEmpty());
}

void TestEventParts::pickerUnusableStudent() {
    // A student without a usable id cannot be sent, so it cannot be ticked;
    // two rows of one id are one choice.
    PickerFixture f(2, Records{{{"id", "x"}, {"username", "No Id"}},
                               {{"id", 21}, {"username", "Twin"}, {"email", "one@example"}},
                               {{"id", 21}, {"username", "Twin"}, {"email", "two@example"}},
                               {{"username", "R&D Club"}}});
    // The first student has a text for an id that is no number and the last has no id at all; both
    // are listed but disabled.
    QVERIFY(!f.box(u"No Id"_s)->isEnabled());
    QVERIFY(!f.box(u"R&D Club"_s)->isEnabled());
    // Qt reads a single ampersand in a button's text as the mark of a shortcut key, so the label
    // doubles it. The accessible name keeps the plain form, which is how the box is found here.
    QCOMPARE(f.box(u"R&D Club"_s)->text(), u"R&&D Club"_s);
    // Clicking one twin ticks the other as well and uses one place, because both stand for id 21.
    // Counting by row would use up two places for one student.
    click(f.box(u"Twin, two@example"_s));
    QVERIFY(f.box(u"Twin, one@example"_s)->isChecked());
    QCOMPARE(f.counter(), u"1 of 2 available places selected"_s);
}

// The two sizes lie on either side of the point where the list must start to scroll.
void TestEventParts::pickerSize_data() {
    QTest::addColumn<int>("students");
    QTest::newRow("two students") << 2;
    QTest::newRow("forty students") << 40;
}

void TestEventParts::pickerSize() {
    // Over a window of 800 × 600 (as large as the test screen), however many
    // students there are: the whole dialog fits, with room for the list.
    QFETCH(int, students);
    Records many;
    for (int i = 0; i < students; ++i)
        many.push_back({{"id", i + 1}, {"username", "Student " + std::to_string(i + 1)}, {"email", "s@example"}});
    // Set up by hand instead of through PickerFixture, because the dialog needs a parent window of
    // a known size. The session replies are registered before signing in.
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    serveSession(server);
    signIn(api);
    EventRepository events{&api};
    // Declared after the session and the repository, so it is destroyed before them, together with
    // the dialog that is its child.
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *dialog = new EditorDialog(&api, new ParticipantPicker(&events, 5, 3, many), &window);
    dialog->show();
    // At most 552 pixels high, whatever the number of students; the list has to absorb the rest by
    // scrolling.
    QVERIFY2(dialog->height() <= 600 - 48, qPrintable(QString::number(dialog->height())));
    QVERIFY(dialog->width() >= 648);
    auto *list = dialog->findChild<QScrollArea *>(u"studentList"_s);
    // Waits, because the list gets its final height only once the layout has run.
    QTRY_VERIFY2(list->height() >= 250, qPrintable(QString::number(list->height())));
    // Checks both directions: forty students need a scroll range, and two must not have one.
    QTRY_COMPARE(list->verticalScrollBar()->maximum() > 0, students > 5);
}

// ---------------------------------------------------------------- results view

void TestEventParts::elapsed_data() {
    QTest::addColumn<QByteArray>("value");  // JSON, or empty when absent
    QTest::addColumn<QString>("shown");
    QTest::newRow("125") << QByteArray("125") << u"2m 5s"_s;
    QTest::newRow("59") << QByteArray("59") << u"0m 59s"_s;
    // Minutes are not carried into hours, so an hour reads as 60 minutes.
    QTest::newRow("3600") << QByteArray("3600") << u"60m 0s"_s;
    // The fraction is dropped and not rounded: 90.9 counts as 90 seconds, that is 1 minute and 30.
    QTest::newRow("90.9") << QByteArray("90.9") << u"1m 30s"_s;
    QTest::newRow("text 75") << QByteArray(R"("75")") << u"1m 15s"_s;
    QTest::newRow("zero") << QByteArray("0") << u"0m 0s"_s;
    QTest::newRow("absent") << QByteArray() << u"—"_s;
    QTest::newRow("null") << QByteArray("null") << u"—"_s;
    QTest::newRow("a word") << QByteArray(R"("soon")") << u"—"_s;
    // A truth value is not taken for the number 1, which would read "0m 1s".
    QTest::newRow("true") << QByteArray("true") << u"—"_s;
    QTest::newRow("an object") << QByteArray(R"({"s":5})") << u"—"_s;
    // Common text-to-number conversions accept "inf" and "nan", so being convertible is not
    // enough; the value must be finite as well.
    QTest::newRow("text inf") << QByteArray(R"("inf")") << u"—"_s;
    QTest::newRow("text nan") << QByteArray(R"("nan")") << u"—"_s;
    QTest::newRow("negative") << QByteArray("-125") << u"—"_s;
    // The fraction goes before the sign is judged: -0.5 becomes 0 and is shown, while -125 stays
    // negative and gives the dash.
    QTest::newRow("just below zero") << QByteArray("-0.5") << u"0m 0s"_s;
    // The largest signed 64-bit value still works: 60 times 153722867280912930 is
    // 9223372036854775800, which leaves 7 seconds. The next row does not fit that type and gives
    // the dash.
    QTest::newRow("largest 64-bit") << QByteArray("9223372036854775807") << u"153722867280912930m 7s"_s;
    QTest::newRow("past 64 bits") << QByteArray("18446744073709551615") << u"—"_s;
    QTest::newRow("huge decimal") << QByteArray("1e300") << u"—"_s;
    // 15000000000 seconds are 250000000 minutes. The value is beyond 32 bits, so a narrower
    // integer on the way would spoil it.
    QTest::newRow("large decimal") << QByteArray("1.5e10") << u"250000000m 0s"_s;
}

void TestEventParts::elapsed() {
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    // An empty column means the row lacks the member altogether, unlike the "null" case. Parsing
    // the rest as JSON keeps the difference between integers, decimals and texts.
    const Json row = value.isEmpty() ? Json::object() : Json{{"time_taken", Json::parse(value.toStdString())}};
    QCOMPARE(ResultsView::_elapsed(member(row, "time_taken")), shown);
}

// Both cases read the same kRow. A contest shows its `rank`, 3, under "Institution rank"; a
// competition shows `overall_rank` and `institution_rank`, 14 and 2.
void TestEventParts::resultsColumns_data() {
    QTest::addColumn<bool>("competition");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("cells");
    // Two hours ahead of UTC.
    QTest::newRow("contest") << false
                             << QStringList{u"Institution rank"_s, u"Student"_s, u"Class"_s, u"Score"_s,
                                            u"Correct / questions"_s, u"Time"_s, u"Submitted"_s}
                             << QStringList{u"3"_s, u"Amina Otieno"_s, u"Form 3A"_s, u"72.5"_s, u"8 / 10"_s,
                                            u"2m 5s"_s, u"01/03/2025 09:30"_s};
    QTest::newRow("competition") << true
                                 << QStringList{u"Overall rank"_s, u"Institution rank"_s, u"Student"_s, u"Class"_s,
                                                u"Score"_s, u"Correct / questions"_s, u"Time"_s, u"Submitted"_s}
                                 << QStringList{u"14"_s, u"2"_s, u"Amina Otieno"_s, u"Form 3A"_s, u"72.5"_s,
                                                u"8 / 10"_s, u"2m 5s"_s, u"01/03/2025 09:30"_s};
}

void TestEventParts::resultsColumns() {
    QFETCH(bool, competition);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, cells);
    // The highest score arrives as text and the average as a number; both must be shown in the
    // same way.
    ResultsFixture f({{"results", {kRow}},
                      {"stats", {{"total_participants", 31}, {"average_score", 64.25}, {"highest_score", "98"}}}},
                     competition);
    QVERIFY(f.table());
    QCOMPARE(f.table()->accessibleName(), u"Results"_s);
    QCOMPARE(f.headings(), headings);
    QCOMPARE(f.row(0), cells);
    QCOMPARE(f.statistics(),
             (QStringList{u"Participants=31"_s, u"Average score=64.25"_s, u"Highest score=98"_s}));
    QVERIFY(!showsText(f.view, u"No completed results yet."_s));
}

void TestEventParts::resultsEmpty() {
    // The answer has no statistics either, so the cards must fall back to 0.
    ResultsFixture f({{"results", Json::array()}}, true);
    QCOMPARE(f.statistics(), (QStringList{u"Participants=0"_s, u"Average score=0"_s, u"Highest score=0"_s}));
    // The value is repeated in the accessible description, so that assistive technology can read
    // it from the card itself.
    for (auto *card : f.view->findChildren<QWidget *>(u"statistic"_s))
        QCOMPARE(card->accessibleDescription(), u"0"_s);
    QVERIFY(showsText(f.view, u"Best completed attempt per student. Rankings and scores are provided by the server."_s));
    QVERIFY(showsText(f.view, u"No completed results yet."_s));
    // Without rows the notice replaces the table, and there is no export button because there is
    // nothing to write.
    QVERIFY(!f.table());
    QVERIFY(!f.exportButton());
}

void TestEventParts::resultsServerOrder() {
    // The institution ranks arrive as 3, 1, 2, so sorting by rank in the view would change the
    // order and be noticed.
    Json later = kRow;
    later["institution_rank"] = 3;
    later["player_name"] = "Brian Kamau";
    // Has only a rank and a date that cannot be read, which brings out the fallback of every other
    // column.
    Json bare = {{"institution_rank", 1}, {"submitted_at", "soon"}};
    Json unscheduled = kRow;
    unscheduled.erase("submitted_at");
    unscheduled["institution_rank"] = 2;
    ResultsFixture f({{"results", {later, bare, unscheduled}}}, true);
    QCOMPARE(f.table()->model()->rowCount(), 3);
    // mid(1, 2) picks the institution rank and the student, the second and third columns of a
    // competition.
    QCOMPARE(f.row(0).mid(1, 2), (QStringList{u"3"_s, u"Brian Kamau"_s}));
    QCOMPARE(f.row(1), (QStringList{u"—"_s, u"1"_s, u"Student"_s, u"—"_s, u"0"_s, u"0 / 0"_s, u"—"_s,
                                    u"Not scheduled"_s}));
    QCOMPARE(f.row(2).mid(1, 2), (QStringList{u"2"_s, u"Amina Otieno"_s}));
    // A missing date reads the same as the unreadable one in the row above.
    QCOMPARE(f.row(2).last(), u"Not scheduled"_s);
}

void TestEventParts::resultsScrollSideways() {
    Json row = kRow;
    // Long enough to make the table wider than the 560 pixels of the page.
    row["player_name"] = "Nyambura Wairimu-Kiprotich Achieng Odhiambo of the Upper Rift Valley";
    ResultsFixture f({{"results", {row, kRow, kRow}}}, true, 560);
    // The page keeps its width; the table scrolls sideways inside it, and
    // shows every row without a scroll bar of its own up and down.
    QTRY_VERIFY(f.table()->horizontalScrollBar()->maximum() > 0);
    QTRY_VERIFY(f.view->width() <= f.page.viewport()->width());
    QCOMPARE(f.table()->verticalScrollBar()->maximum(), 0);
    // The statistics wrap below each other rather than widening the page.
    const auto cards = f.view->findChildren<QWidget *>(u"statistic"_s);
    // On the narrow page the third card lies below the first. Widening the page must bring them
    // back to one line, so the wrapping follows the current width.
    QVERIFY(cards[2]->y() > cards[0]->y());
    f.page.resize(1100, 700);
    QTRY_COMPARE(cards[2]->y(), cards[0]->y());
}

// ---------------------------------------------------------------- results export

void TestEventParts::exportFileName_data() {
    QTest::addColumn<QString>("eventName");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("plain") << u"Form 3 Quiz"_s << u"Form 3 Quiz-results.csv"_s;
    QTest::newRow("accents kept") << u"Chimie générale – Zoë"_s << u"Chimie générale – Zoë-results.csv"_s;
    // Refused characters are removed and not replaced, so "1/2" becomes "12". The space left at
    // the end is then trimmed before the suffix is added.
    QTest::newRow("refused characters") << u"Acids: Term 1/2 <A|B> \"final\"? *\\"_s
                                        << u"Acids Term 12 AB final-results.csv"_s;
    QTest::newRow("control characters") << u"Mock\texam\nday"_s << u"Mockexamday-results.csv"_s;
    QTest::newRow("trailing dots and spaces") << u"  Revision... "_s << u"Revision-results.csv"_s;
    // Once the refused characters, the space and the dot are gone no name remains, and the hyphen
    // of the suffix goes too.
    QTest::newRow("nothing left") << u"?*/ ."_s << u"results.csv"_s;
}

void TestEventParts::exportFileName() {
    QFETCH(QString, eventName);
    QFETCH(QString, suggested);
    QCOMPARE(ResultsView::_fileName(eventName), suggested);
}

void TestEventParts::exportBytes_data() {
    QTest::addColumn<bool>("competition");
    QTest::addColumn<Json>("rows");
    QTest::addColumn<QByteArray>("bytes");
    // Formulas in names and classes, quotes, commas, line breaks, a text that
    // looks like a number and numbers the server sent as numbers, fallbacks.
    const Json formula = {{"rank", "=1+1"},
                          {"player_name", "=HYPERLINK(\"http://x.example\",\"Zoë\")"},
                          {"class_name", "-3A"},
                          {"score", -2},
                          {"correct_answers", 1},
                          {"total_questions", 10},
                          {"time_taken", 59},
                          {"submitted_at", "2025-03-01T07:30:00Z"}};
    // The score "+5" is text and the time "75" is text: the first is guarded as a possible
    // formula, the second is still read as seconds.
    const Json comma = {{"player_name", "Otieno, Amina"}, {"class_name", "@Form"}, {"score", "+5"},
                        {"time_taken", "75"}};
    const Json control = {{"player_name", "\tTab"}, {"class_name", "Form\n4"}, {"score", "\r5"}};
    // Two rules act on a field in turn. An apostrophe goes before a text that could start a
    // formula; then the field is quoted if it holds the separator, a quote or a line break. So the
    // tab name is only guarded, "Form\n4" is only quoted and "\r5" is both, while the score -2,
    // sent as a number, stays bare.
    QTest::newRow("contest")
        << false << Json{kRow, formula, comma, Json::object(), control}
        << csvLines({u"Institution rank,Student,Class,Score,Correct / questions,Time,Submitted"_s,
                     u"3,Amina Otieno,Form 3A,72.5,8 / 10,2m 5s,2025-03-01 09:30"_s,
                     u"'=1+1,\"'=HYPERLINK(\"\"http://x.example\"\",\"\"Zoë\"\")\",'-3A,-2,1 / 10,0m 59s,2025-03-01 09:30"_s,
                     u"—,\"Otieno, Amina\",'@Form,'+5,0 / 0,1m 15s,Not scheduled"_s,
                     u"—,Student,—,0,0 / 0,—,Not scheduled"_s,
                     u"—,'\tTab,\"Form\n4\",\"'\r5\",0 / 0,—,Not scheduled"_s});
    const Json ranked = {{"overall_rank", 14}, {"institution_rank", "-"}, {"player_name", "Brian \"BK\" Kamau"},
                         {"score", -0.5}, {"total_questions", 10}};
    // A lone "-" sent as a rank is text and is guarded, but the number -0.5 is not. With ten
    // questions and no count of correct answers the field reads "0 / 10".
    QTest::newRow("competition")
        << true << Json{kRow, ranked, Json::object()}
        << csvLines({u"Overall rank,Institution rank,Student,Class,Score,Correct / questions,Time,Submitted"_s,
                     u"14,2,Amina Otieno,Form 3A,72.5,8 / 10,2m 5s,2025-03-01 09:30"_s,
                     u"14,'-,\"Brian \"\"BK\"\" Kamau\",—,-0.5,0 / 10,—,Not scheduled"_s,
                     u"—,—,Student,—,0,0 / 0,—,Not scheduled"_s});
}

void TestEventParts::exportBytes() {
    QFETCH(bool, competition);
    QFETCH(Json, rows);
    QFETCH(QByteArray, bytes);
    ResultsFixture f({{"results", rows}}, competition);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"results.csv"_s);
    f.exportTo(target);
    QCOMPARE(fileBytes(target), bytes);
    QVERIFY(!showsText(f.view, u"Unable to save the results file."_s));
    // The file holds the table the user sees, row for row, but for the
    // date (the last column), which the screen writes day first.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    QCOMPARE(f.table()->model()->rowCount(), qsizetype(rows.size()));
    QStringList shown = f.row(0);
    QCOMPARE(shown.takeLast(), u"01/03/2025 09:30"_s);
    // The split removes only the LF, so the line still ends in CR. None of kRow's fields needs
    // quotes, which is why joining the cells with commas gives the exact text.
    QVERIFY(lines[1].startsWith(shown.join(u',').toUtf8() + ",2025-03-01 09:30\r"));
}

void TestEventParts::exportSeparator_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("bytes");
    // Names holding either separator or quotes, a date with its own offset
    // that is another day and year in local time, a date that is none.
    const QStringList headings = {u"Institution rank"_s, u"Student"_s, u"Class"_s, u"Score"_s,
                                  u"Correct / questions"_s, u"Time"_s, u"Submitted"_s};
    const QString comma = u"CSV, comma-separated (*.csv)"_s;
    const QString semicolon = u"CSV, semicolon-separated (*.csv)"_s;
    // In local time, two hours ahead of UTC, 23:50 at offset -01:00 on 31 December is 00:50 UTC
    // and 02:50 on 1 January 2031.
    const QByteArray commas = csvLines({headings.join(u','),
                                        u"1,\"Otieno, Amina\",Form 3;A,12.5,3 / 4,1m 0s,2031-01-01 02:50"_s,
                                        u"2,Kamau; Brian,\"Form \"\"3\"\"\",-1,0 / 0,—,2030-06-01 14:00"_s,
                                        u"—,Student,—,0,0 / 0,—,Not scheduled"_s});
    QTest::newRow("comma") << comma << commas;
    // Only the separator in use forces quotes, so the quoted name and class change places:
    // "Otieno, Amina" is now bare and "Form 3;A" is quoted. A field with quotes inside needs them
    // either way.
    QTest::newRow("semicolon")
        << semicolon
        << csvLines({headings.join(u';'),
                     u"1;Otieno, Amina;\"Form 3;A\";12.5;3 / 4;1m 0s;2031-01-01 02:50"_s,
                     u"2;\"Kamau; Brian\";\"Form \"\"3\"\"\";-1;0 / 0;—;2030-06-01 14:00"_s,
                     u"—;Student;—;0;0 / 0;—;Not scheduled"_s});
    // The tests run where numbers have a decimal point: commas are offered
    // first, and kept when the user changes nothing.
    QTest::newRow("offered first") << QString() << commas;
}

void TestEventParts::exportSeparator() {
    QFETCH(QString, filter);
    QFETCH(QByteArray, bytes);
    // The last row's date is written day first, which is not the form the server uses, so it
    // counts as no date.
    const Json rows = {{{"rank", 1}, {"player_name", "Otieno, Amina"}, {"class_name", "Form 3;A"}, {"score", 12.5},
                        {"correct_answers", 3}, {"total_questions", 4}, {"time_taken", 60},
                        {"submitted_at", "2030-12-31T23:50:00-01:00"}},
                       {{"rank", 2}, {"player_name", "Kamau; Brian"}, {"class_name", "Form \"3\""}, {"score", -1},
                        {"submitted_at", "2030-06-01T12:00:00Z"}},
                       {{"submitted_at", "31/12/2030"}}};
    ResultsFixture f({{"results", rows}}, false);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"results.csv"_s);
    f.exportTo(target, filter);
    QCOMPARE(fileBytes(target), bytes);
    // The screen keeps writing dates day first.
    QCOMPARE(f.row(0).last(), u"01/01/2031 02:50"_s);
    QCOMPARE(f.row(2).last(), u"Not scheduled"_s);
}

// The first three locales write a decimal point and get the comma. The last three write a decimal
// comma, so the separator must be the semicolon.
void TestEventParts::exportDefaultSeparator_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("separator");
    QTest::newRow("C") << QLocale::c() << QChar(u',');
    QTest::newRow("English, United States") << QLocale(QLocale::English, QLocale::UnitedStates) << QChar(u',');
    QTest::newRow("Swahili, Kenya") << QLocale(QLocale::Swahili, QLocale::Kenya) << QChar(u',');
    QTest::newRow("German, Germany") << QLocale(QLocale::German, QLocale::Germany) << QChar(u';');
    QTest::newRow("French, France") << QLocale(QLocale::French, QLocale::France) << QChar(u';');
    QTest::newRow("Portuguese, Mozambique") << QLocale(QLocale::Portuguese, QLocale::Mozambique) << QChar(u';');
}

void TestEventParts::exportDefaultSeparator() {
    QFETCH(QLocale, locale);
    QFETCH(QChar, separator);
    QCOMPARE(ResultsView::_defaultSeparator(locale), separator);
    // The offered formats name the separator they write.
    QCOMPARE(ResultsView::_separatorOf(ResultsView::_csvFilters()[0], u';'), QChar(u','));
    // As in the line above, the fallback passed is the opposite separator, so the right answer can
    // only come from the filter's own text.
    QCOMPARE(ResultsView::_separatorOf(ResultsView::_csvFilters()[1], u','), QChar(u';'));
    // A filter that names no separator leaves the choice to the fallback.
    QCOMPARE(ResultsView::_separatorOf(u"All files (*)"_s, separator), separator);
}

void TestEventParts::formulaGuard_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<QByteArray>("commaField");
    QTest::addColumn<QByteArray>("semicolonField");
    // For texts that hold neither separator, so the same field is expected from both documents.
    const auto row = [](const char *name, const QString &text, bool number, const QByteArray &field) {
        QTest::newRow(name) << text << number << field << field;
    };
    // Leading spaces do not hide a formula: the first character after them decides, and the
    // apostrophe goes in front of the spaces.
    row("space before =", u" =1"_s, false, "' =1");
    row("spaces before @", u"  @x"_s, false, "'  @x");
    row("space and tab before -", u" \t-1"_s, false, "' \t-1");
    row("tab before +", u"\t+1"_s, false, "'\t+1");
    // A leading tab is guarded even when no sign follows it, whereas leading spaces before an
    // ordinary name are left alone.
    row("leading tab", u"\tTab"_s, false, "'\tTab");
    row("= first", u"=SUM(A1)"_s, false, "'=SUM(A1)");
    row("spaces, then a name", u"  Amina"_s, false, "  Amina");
    row("only spaces", u"   "_s, false, "   ");
    row("sign inside", u"A=1"_s, false, "A=1");
    // The flag decides and not the text: "-5" stays bare as a number and gets the apostrophe when
    // it came as text.
    row("negative number sent as a number", u"-5"_s, true, "-5");
    row("negative number sent as text", u"-5"_s, false, "'-5");
    // The apostrophe is put inside the quotes, so it is still the first character of the field
    // once the quotes are read away.
    QTest::newRow("guarded, holding a semicolon") << u" =1;2"_s << false << QByteArray("' =1;2")
                                                  << QByteArray("\"' =1;2\"");
    QTest::newRow("guarded, holding a comma") << u" +1,2"_s << false << QByteArray("\"' +1,2\"")
                                              << QByteArray("' +1,2");
}

void TestEventParts::formulaGuard() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(QByteArray, commaField);
    QFETCH(QByteArray, semicolonField);
    // The plain first cell puts a separator in front of the cell under test, so its field is
    // checked in place within a record.
    const QList<QList<CsvCell>> records = {{CsvCell{u"a"_s, false}, CsvCell{text, number}}};
    // The literal is split after the mark because "a" is a hexadecimal digit and would otherwise
    // be read as part of the last escape.
    QCOMPARE(csvDocument(records, u','), "\xEF\xBB\xBF" "a," + commaField + "\r\n");
    QCOMPARE(csvDocument(records, u';'), "\xEF\xBB\xBF" "a;" + semicolonField + "\r\n");
}

void TestEventParts::exportKeepsEarlierFile_data() {
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("dialog cancelled") << true;
    QTest::newRow("write fails") << false;
}

void TestEventParts::exportKeepsEarlierFile() {
    QFETCH(bool, cancelled);
    ResultsFixture f({{"results", {kRow, kRow, kRow}}}, false);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"results.csv"_s);
    const QByteArray earlier = "earlier export\r\n";
    {
        // The inner scope closes the file, so the earlier content is on disk before the export
        // starts.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    if (cancelled) {
        // No path stands for a cancelled dialog, which is not an error, so no message may appear.
        f.exportTo(std::nullopt);
        QVERIFY(!showsText(f.view, u"Unable to save the results file."_s));
    } else {
#ifdef Q_OS_UNIX
        // A disk that takes no more than 64 bytes per file: the new content
        // cannot be completed (even the privileged user meets this limit).
        rlimit previous{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Only the soft limit is lowered; the hard one stays, so the process may raise the limit
        // again afterwards.
        rlimit small = previous;
        small.rlim_cur = 64;
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error that the export can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        f.exportTo(target);
        // Restored before anything is checked, because a failed check returns at once and would
        // leave later tests with the 64-byte limit.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(showsText(f.view, u"Unable to save the results file."_s));
        // After a failure the focus is on the export button, so the user can try again from the
        // keyboard.
        QCOMPARE(f.view->focusWidget(), f.exportButton());
#else
        // Skipping returns from the test, so the checks below do not run on other platforms for
        // this case.
        QSKIP("a size limit per file is set only on Unix");
#endif
    }
    // Holds for both cases: a failed export must not have truncated the old file, so the new
    // content may replace it only when complete.
    QCOMPARE(fileBytes(target), earlier);
    // No partly written or temporary file may stay behind in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"results.csv"_s});
    // The same target is written once the dialog answers it and the disk takes it.
    f.exportTo(target);
    QVERIFY(fileBytes(target).startsWith("\xEF\xBB\xBFInstitution rank,"));
    // The retry that succeeds must also take away the message of the failed attempt.
    QVERIFY(!showsText(f.view, u"Unable to save the results file."_s));
}

// Supplies main() for this test class. The .moc include after it is needed because a class with
// Q_OBJECT is defined in a source file and not in a header.
MOLVARO_SCREEN_TEST_MAIN(TestEventParts)
#include "tst_event_parts.moc"
