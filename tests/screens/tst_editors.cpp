// The question and contest editors: what they show, what they refuse to
// send, and the exact request they send.

#include "data/event_repository.h"
#include "screen_support.h"
#include "ui/common/session_dialog.h"
#include "ui/events/contest_editor.h"
#include "ui/events/question_editor.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QTimeEdit>
#include <QToolButton>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// The questions of contest 12, the contest id that each question editor here is given. Adding a
// question posts to this path; an edit puts to it with the question's id appended, such as /40.
const QByteArray kQuestions = "/api/institutions/contests/12/questions";

// Sets the text of a one-line or multi-line field by typing it.
void type(QWidget *field, const QString &text) {
    // A failed check returns from this helper, not from the test that called it. It keeps a null
    // field out of the cast below; the test is marked failed but runs on to its next step.
    QVERIFY2(field, "field not found");
    // A field that is not a QLineEdit is taken to be a QPlainTextEdit without a check, so pass one
    // of these two kinds. Clearing comes first so that the new text replaces the old; with an
    // empty text no key follows and the field is left empty, which the rows for empty fields rely
    // on.
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->clear();
    else
        static_cast<QPlainTextEdit *>(field)->clear();
    // Key events rather than setText(), so the field's own limits on typed input apply as they
    // would for a user.
    QTest::keyClicks(field, text);
}

QString textOf(QWidget *field) {
    // The same two kinds of field as in type(), but with no null check: the field must exist.
    if (auto *line = qobject_cast<QLineEdit *>(field)) return line->text();
    return static_cast<QPlainTextEdit *>(field)->toPlainText();
}

// An editor form in its dialog over a signed-in session on the test server.
template <typename Editor>
struct EditorFixture : FormFixture {
    // The base part of the fixture is constructed before this member, so api already exists when
    // its address is taken here.
    EventRepository events{&api};
    Editor *editor = nullptr;

    // Hides the base's show() in order to keep the form under its own type. The tests call methods
    // of the concrete editor through it, such as saved(), even after the dialog has finished. They
    // hand the form over here and never delete it themselves.
    void show(Editor *form) {
        editor = form;
        FormFixture::show(form);
    }
    // Searches inside dialog, so call it after show(). The label is the name of the control,
    // caption limits included, as in "Maximum attempts (1–10)".
    QWidget *field(const QString &label) const { return named<QWidget>(dialog, label); }
};

using QuestionFixture = EditorFixture<QuestionEditor>;

// The order matters: questionBody() uses one index for this list and for the typed and shown lists
// of its rows, so a field added or moved here must be added or moved in all those rows as well.
const QStringList kQuestionFields = {u"Question"_s, u"Option A"_s, u"Option B"_s, u"Option C"_s,
                                     u"Option D"_s, u"Points"_s};

// Leaves the form valid in all six text fields and does not touch the drop-down. A test can then
// spoil one field and know that it is the only cause of a refusal, or save straight away and reach
// the server.
void fillQuestion(QuestionFixture &f) {
    type(f.field(u"Question"_s), u"Which gas do plants take in?"_s);
    type(f.field(u"Option A"_s), u"Oxygen"_s);
    type(f.field(u"Option B"_s), u"Carbon dioxide"_s);
    type(f.field(u"Option C"_s), u"Nitrogen"_s);
    type(f.field(u"Option D"_s), u"Helium"_s);
    type(f.field(u"Points"_s), u"5"_s);
}

using ContestFixture = EditorFixture<ContestEditor>;

// New contests are posted here; an edit puts to this path with the contest's id appended, /9 for
// kContest.
const QByteArray kContests = "/api/institutions/contests";
// The editor lists "All institution students" ahead of these, so drop-down entry 0 stands for a
// null class_id, entry 1 for class 3 and entry 2 for class 4.
const Records kClasses = {{{"id", 3}, {"name", "Form 3A"}}, {{"id", 4}, {"name", "Form 4 Science"}}};
// Scheduled on the server in UTC; the tests run two hours ahead of it.
const Json kContest = {{"id", 9},          {"name", "County qualifier"},
                       {"description", "Round one"}, {"class_id", 4},
                       {"start_date", "2025-03-01T07:30:00Z"}, {"end_date", "2025-03-01T09:30:00Z"},
                       {"duration_minutes", 45}, {"max_attempts", 2},
                       {"status", "published"}};

// Returns a changed copy of kContest, which itself stays as it is. The text "-" removes a member,
// so that a row can tell a missing member from a null one: {"class_id":"-"} gives a record without
// class_id, while {"description":null} gives one whose description is null. A real value of "-"
// can therefore not be set this way.
Json contestWith(const Json &changes) {
    Json record = kContest;
    for (const auto &[key, value] : changes.items()) {
        if (value.is_string() && value == "-")
            record.erase(key);
        else
            record[key] = value;
    }
    return record;
}

// The picker dialog shown now, if any.
QDialog *openPicker() {
    // The day step and the time step of the picker are both found under this one object name, so a
    // caller recognises the second step by its pointer being different from the first. The
    // visibility test skips a dialog that is closed but not yet destroyed.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("pickerDialog") && widget->isVisible())
            return static_cast<QDialog *>(widget);
    return nullptr;
}

// The value label of "Starts" or "Ends".
QLabel *dateLabel(const ContestFixture &f, const QString &label) {
    // Any label other than "Starts" selects the end value. The result is null when the form has no
    // such label.
    return f.dialog->findChild<QLabel *>(label == u"Starts"_s ? u"startsValue"_s : u"endsValue"_s);
}

// A missing label reads as an empty text, so a comparison fails with a message instead of the test
// crashing.
QString shownDate(const ContestFixture &f, const QString &label) {
    QLabel *text = dateLabel(f, label);
    return text ? text->text() : QString();
}

// What a screen reader gets from `widget`: its name and its description.
QString heard(QWidget *widget) {
    // With no accessible interface the result is empty. Otherwise the separator is there even if
    // one part is empty, so "Ends: 01/03/2025 11:30 | " says that the value has a name and no
    // description.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(widget);
    if (!reader) return QString();
    return reader->text(QAccessible::Name) + u" | "_s + reader->text(QAccessible::Description);
}

// The form's answer to saving an edit whose record has no usable id; it appears without any
// request being made.
const QString kActionFailed = u"Unable to complete this action. Please try again."_s;

}  // namespace

// Drives both editors through their widgets and checks what reaches the test server. Qt Test runs
// a slot once for each row that the slot of the same name ending in _data has filled in. The class
// has no data members and each run builds its own fixture, so nothing carries over from one row to
// the next. The usual path is to register the server's answers, show the form, work it by keyboard
// and mouse, save, wait for finished, then compare the requests that settled() returns. Answers
// have to be registered before the save that needs them.
class TestEditors : public QObject {
    Q_OBJECT
private slots:
    void questionChecks_data();
    void questionChecks();
    void questionBody_data();
    void questionBody();
    void questionServerRefusal();
    void questionUnknownAnswer();
    void editWithoutUsableId_data();
    void editWithoutUsableId();
    void longTextsStayWhole_data();
    void longTextsStayWhole();

    void contestDefaults();
    void contestBody_data();
    void contestBody();
    void contestChecks_data();
    void contestChecks();
    void contestPicker_data();
    void contestPicker();
    void contestFailure_data();
    void contestFailure();
    void contestDuplicate_data();
    void contestDuplicate();
    void contestScheduleIsReadable();
};

// Each row spoils one field of a form that is otherwise valid. The point values sit just outside
// the allowed range, 0 below 1 and 1000001 above 1000000, or are no whole number. Typed text is
// judged more strictly than a record: "2.5" is refused here, while a stored 2.0 is accepted in
// questionBody_data().
void TestEditors::questionChecks_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString required = u"This field is required."_s;
    const QString points = u"Enter a whole number from 1 to 1000000."_s;
    QTest::newRow("blank question") << "Question" << "  " << required;
    QTest::newRow("option of blanks") << "Option C" << "   " << required;
    QTest::newRow("empty option") << "Option A" << "" << required;
    QTest::newRow("zero points") << "Points" << "0" << points;
    QTest::newRow("too many points") << "Points" << "1000001" << points;
    QTest::newRow("fractional points") << "Points" << "2.5" << points;
    QTest::newRow("empty points") << "Points" << "" << points;
    QTest::newRow("negative points") << "Points" << "-3" << points;
}

void TestEditors::questionChecks() {
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QuestionFixture f;
    f.show(new QuestionEditor(&f.events, 12));
    fillQuestion(f);
    // Replaces the valid text from fillQuestion() in this one field.
    type(f.field(label), text);
    QVERIFY(!showsText(f.dialog, message));  // checked only on save
    click(f.save());
    // No waiting is needed: the form checks its fields within the click itself, before any
    // request.
    QVERIFY(showsText(f.dialog, message));
    // The message belongs to that field alone, and it has the focus.
    for (const QString &other : kQuestionFields)
        QCOMPARE(f.field(other)->accessibleDescription(), other == label ? message : QString());
    // The focus moves to the field at fault, so a keyboard user can correct it at once.
    QCOMPARE(f.dialog->focusWidget(), f.field(label));
    QVERIFY(f.settled().isEmpty());
    // finished has three states: empty while the dialog is open, false after Cancel and true after
    // a successful save. Here it must still be empty, which is not the same as false.
    QVERIFY(!f.finished);
    // Escape does not close the editor; Cancel does, handing back nothing.
    QTest::keyClick(f.field(label), Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    click(f.button(u"Cancel"_s));
    QCOMPARE(f.finished, std::optional<bool>(false));
}

// The body column is compared byte for byte, so it fixes the order of the members and the absence
// of spaces as well as the values. The id of an edited question appears in the path and not in the
// body.
void TestEditors::questionBody_data() {
    QTest::addColumn<QByteArray>("record");  // the question edited, or empty to add one
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("typed");  // texts typed into the six fields; null keeps the field
    QTest::addColumn<QStringList>("shown");  // the six fields' texts when the form opens
    QTest::addColumn<int>("answer");         // the drop-down entry chosen, or -1
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    // The outer blanks of the question and of options A and B are expected to be gone from the
    // body. Points are not typed and the answer is not chosen, so the body shows the form's own
    // starting values, 1 and A.
    QTest::newRow("add, trimmed, points and answer left")
        << QByteArray() << "Add question"
        << QStringList{u"  Which gas do plants take in?  "_s, u" Oxygen"_s, u"Carbon dioxide "_s,
                       u"Nitrogen"_s, u"Helium"_s, QString()}
        << QStringList{QString(), QString(), QString(), QString(), QString(), u"1"_s} << -1
        << QByteArray("POST") << kQuestions
        << QByteArray(R"({"question_text":"Which gas do plants take in?","option_a":"Oxygen",)"
                      R"("option_b":"Carbon dioxide","option_c":"Nitrogen","option_d":"Helium",)"
                      R"("points":1,"correct_answer":"A"})");
    // The largest allowed number of points, typed with blanks around it, is accepted and sent as
    // the number 1000000. Entry 2 of the drop-down is the letter C.
    QTest::newRow("add, another answer and points")
        << QByteArray() << "Add question"
        << QStringList{u"Q"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u" 1000000 "_s}
        << QStringList{QString(), QString(), QString(), QString(), QString(), u"1"_s} << 2
        << QByteArray("POST") << kQuestions
        << QByteArray(R"({"question_text":"Q","option_a":"a","option_b":"b","option_c":"c",)"
                      R"("option_d":"d","points":1000000,"correct_answer":"C"})");
    // A record without points opens with 1 in the field, and saving it untouched sends that 1.
    QTest::newRow("edit without points")
        << QByteArray(R"({"id":40,"question_text":"Symbol of sodium?","option_a":"S","option_b":"Na",)"
                      R"("option_c":"So","option_d":"N","correct_answer":"B"})")
        << "Edit question" << QStringList{QString(), QString(), QString(), QString(), QString(), QString()}
        << QStringList{u"Symbol of sodium?"_s, u"S"_s, u"Na"_s, u"So"_s, u"N"_s, u"1"_s} << -1
        << QByteArray("PUT") << kQuestions + "/40"
        << QByteArray(R"({"question_text":"Symbol of sodium?","option_a":"S","option_b":"Na",)"
                      R"("option_c":"So","option_d":"N","points":1,"correct_answer":"B"})");
    // Options stored as numbers are shown as text and sent back as text, so 3 becomes "3"; points
    // stay a number in the body. The drop-down opens on B, entry 1, and two presses of Down reach
    // entry 3, which is D.
    QTest::newRow("edit, numbers as text and a new answer")
        << QByteArray(R"({"id":41,"question_text":"2+2","option_a":3,"option_b":4,"option_c":5,)"
                      R"("option_d":22,"points":3,"correct_answer":"B"})")
        << "Edit question" << QStringList{QString(), QString(), QString(), QString(), QString(), QString()}
        << QStringList{u"2+2"_s, u"3"_s, u"4"_s, u"5"_s, u"22"_s, u"3"_s} << 3
        << QByteArray("PUT") << kQuestions + "/41"
        << QByteArray(R"({"question_text":"2+2","option_a":"3","option_b":"4","option_c":"5",)"
                      R"("option_d":"22","points":3,"correct_answer":"D"})");
    // Whole points in any JSON form, and a correct answer in lower case.
    const QStringList unchanged{QString(), QString(), QString(), QString(), QString(), QString()};
    // What all of the forms below must show: each spelling of the points reads as 2, without a
    // fraction.
    const QStringList fields{u"Q"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"2"_s};
    // Each pair holds raw JSON, quotes included, which is pasted into the record. The expected
    // letter is worked out from the same text by dropping the quotes, trimming and changing to
    // upper case, so " c " becomes C.
    const std::pair<const char *, const char *> forms[] = {
        {"2.0", "\"b\""}, {"\"2\"", "\" c \""}, {"\"2.0\"", "\"B\""}, {"\"2.00\"", "\"d\""}};
    for (const auto &[points, letter] : forms)
        QTest::addRow("edit, points %s, answer %s", points, letter)
            << QByteArray(R"({"id":42,"question_text":"Q","option_a":"a","option_b":"b","option_c":"c",)"
                          R"("option_d":"d","points":)") + points + R"(,"correct_answer":)" + letter + "}"
            << "Edit question" << unchanged << fields << -1 << QByteArray("PUT") << kQuestions + "/42"
            << QByteArray(R"({"question_text":"Q","option_a":"a","option_b":"b","option_c":"c",)"
                          R"("option_d":"d","points":2,"correct_answer":")") +
                   QByteArray(letter).replace('"', "").trimmed().toUpper() + "\"}";
}

void TestEditors::questionBody() {
    QFETCH(QByteArray, record);
    QFETCH(QString, title);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, shown);
    QFETCH(int, answer);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QuestionFixture f;
    // The route is the row's own method and path. The answer names question 41 whichever question
    // is edited, which does no harm because this test looks at the request and not at the saved
    // record.
    f.server.on(method, path, 200, {{"success", true}, {"data", {{"id", 41}}}});
    std::optional<Json> question;
    // Without a record the optional stays empty, and the editor adds a question instead of editing
    // one.
    if (!record.isEmpty()) question = Json::parse(record.toStdString());
    f.show(new QuestionEditor(&f.events, 12, question));
    QCOMPARE(f.dialog->windowTitle(), title);
    for (int i = 0; i < kQuestionFields.size(); ++i) {
        // A null text in shown matches an empty field, because QString's comparison does not tell
        // null from empty. In typed the difference counts: null leaves the field alone, while an
        // empty text would clear it.
        QCOMPARE(textOf(f.field(kQuestionFields[i])), shown[i]);
        if (!typed[i].isNull()) type(f.field(kQuestionFields[i]), typed[i]);
    }
    auto *correct = named<QComboBox>(f.dialog, u"Correct answer"_s);
    QVERIFY(correct);
    // The record's letter is shown, whatever its case.
    const QByteArray letter = body.mid(body.indexOf("\"correct_answer\":\"") + 18, 1);
    // The 18 added to the index is the length of "correct_answer":" with its quotes and colon, so
    // letter is the first character of the value in the expected body. With no entry chosen by the
    // row, the form must already show that letter.
    if (answer < 0) QCOMPARE(correct->currentText(), u"Option "_s + QString::fromLatin1(letter));
    // The loop only moves down, so a row's answer must not lie before the entry the form opens
    // with.
    if (answer >= 0) {
        // Chosen with the keyboard, as a user would.
        correct->setFocus();
        while (correct->currentIndex() < answer) QTest::keyClick(correct, Qt::Key_Down);
    }
    // Opening the form, typing and choosing an answer must not send anything; the first request
    // belongs to the save.
    QVERIFY(f.server.requests().isEmpty());
    click(f.save());
    // The save completes when the server's answer arrives, so this has to wait. Only then is the
    // list of requests read and counted.
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    const auto sent = f.settled();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    QCOMPARE(sent.first().path(), path);
    QCOMPARE(sent.first().body, body);
}

void TestEditors::questionServerRefusal() {
    QuestionFixture f;
    // The 150 ms delay holds the request open long enough to look at the form while it is saving.
    // Without it the answer could arrive before the checks on the disabled controls have run.
    f.server.on("POST", kQuestions, [](const HttpRequest &) {
        HttpResponse r = jsonResponse(422, {{"message", "This contest can no longer be changed."}});
        r.delayMs = 150;
        return r;
    });
    f.show(new QuestionEditor(&f.events, 12));
    fillQuestion(f);
    click(f.save());
    // While saving, everything is off, the button says so and nothing closes the window.
    QTRY_COMPARE(f.save()->text(), u"Saving…"_s);
    for (const QString &label : kQuestionFields) QVERIFY2(!f.field(label)->isEnabled(), qPrintable(label));
    QVERIFY(!named<QComboBox>(f.dialog, u"Correct answer"_s)->isEnabled());
    QVERIFY(!f.save()->isEnabled());
    QVERIFY(!f.button(u"Cancel"_s)->isEnabled());
    // Both ways of closing a window are tried while the request is still open. The dialog must
    // survive them, or the refusal that follows would have nowhere to appear.
    f.dialog->close();
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    QTRY_VERIFY(showsText(f.dialog, u"This contest can no longer be changed."_s));
    QVERIFY(f.dialog->isVisible());
    QVERIFY(!f.finished);
    QCOMPARE(f.save()->text(), u"Save question"_s);
    QVERIFY(f.save()->isEnabled());
    // A refusal keeps what the user typed, so the save can be tried again without entering it
    // anew.
    QCOMPARE(textOf(f.field(u"Option B"_s)), u"Carbon dioxide"_s);
    // Exactly one request: the attempts to close the window neither repeated nor added a save.
    QCOMPARE(f.server.arrived("POST", kQuestions), 1);
    // The keyboard focus is back on the button that saved.
    QCOMPARE(f.dialog->focusWidget(), f.save());
}

void TestEditors::questionUnknownAnswer() {
    // A letter the form does not offer is refused under the drop-down, not sent.
    QuestionFixture f;
    f.show(new QuestionEditor(&f.events, 12,
                              Json{{"id", 43}, {"question_text", "Q"}, {"option_a", "a"}, {"option_b", "b"},
                                   {"option_c", "c"}, {"option_d", "d"}, {"points", 1}, {"correct_answer", "E"}}));
    auto *correct = named<QComboBox>(f.dialog, u"Correct answer"_s);
    // Nothing is preselected for the unknown letter E. Falling back to the first entry would let a
    // save silently change the correct answer to A.
    QCOMPARE(correct->currentIndex(), -1);
    click(f.save());
    QCOMPARE(correct->accessibleDescription(), u"Choose option A, B, C or D."_s);
    QVERIFY(showsText(f.dialog, u"Choose option A, B, C or D."_s));
    QCOMPARE(f.dialog->focusWidget(), correct);
    QVERIFY(f.settled().isEmpty());
    // Choosing a letter lets it save.
    f.server.on("PUT", kQuestions + "/43", 200, {{"success", true}, {"data", {{"id", 43}}}});
    // From no selection, Down goes to the first entry, which is option A.
    QTest::keyClick(correct, Qt::Key_Down);
    QCOMPARE(correct->currentText(), u"Option A"_s);
    click(f.save());
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    QCOMPARE(Json::parse(f.server.last().body.toStdString())["correct_answer"], "A");
}

// An edit must never turn into a new record or reach another record when the id cannot be used.
// The rows run the same ids through both editors, and an empty path means that the save is refused
// before anything is sent.
void TestEditors::editWithoutUsableId_data() {
    QTest::addColumn<bool>("question");  // the question editor, else the contest editor
    QTest::addColumn<QByteArray>("id");   // the record's id as JSON, or empty for none
    QTest::addColumn<QByteArray>("path"); // where the save goes, or empty when it is refused
    // Raw JSON values that are not whole numbers: a text of digits, null, a fraction, an object,
    // an array and a boolean. The empty entry leaves the id out of the record altogether.
    const QByteArray ids[] = {"\"12\"", "null", "1.5", "{\"value\":12}", "[12]", "true", ""};
    for (const bool question : {false, true}) {
        const char *editor = question ? "question" : "contest";
        for (const QByteArray &id : ids)
            QTest::addRow("%s, id %s", editor, id.isEmpty() ? "missing" : id.constData()) << question << id
                                                                                        << QByteArray();
        // A whole number written with a fraction is still that number.
        QTest::addRow("%s, id 12.0", editor) << question << QByteArray("12.0")
                                             << (question ? kQuestions + "/12" : kContests + "/12");
    }
}

void TestEditors::editWithoutUsableId() {
    QFETCH(bool, question);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, path);
    // The kind of editor changes from row to row, so the plain form fixture is used and the
    // repository is created here from its api.
    FormFixture f;
    EventRepository events(&f.api);
    // Whatever the server is asked, it answers as if it had saved.
    const Json saved = {{"success", true}, {"data", {{"id", 12}}}};
    // Success is registered even for requests that should not happen, such as a POST that would
    // create a second record. If the editor sent one, it would appear to work, and the checks on
    // finished and on the list of requests would catch it.
    for (const QByteArray &route : {kQuestions, kQuestions + "/12", kContests, kContests + "/12"}) {
        f.server.on("POST", route, 201, saved);
        f.server.on("PUT", route, 200, saved);
    }
    Json record = question ? Json{{"question_text", "Q"}, {"option_a", "a"}, {"option_b", "b"}, {"option_c", "c"},
                                  {"option_d", "d"}, {"points", 1}, {"correct_answer", "A"}}
                           : kContest;
    // kContest carries id 9, so it has to go before the row's id is set; otherwise the row with a
    // missing id would edit contest 9. Erasing a member that is absent, as for the question, does
    // nothing.
    record.erase("id");
    if (!id.isEmpty()) record["id"] = Json::parse(id.toStdString());
    // The cast gives both branches one type, EditorForm, as the two editor classes do not convert
    // to each other.
    EditorForm *form = question ? static_cast<EditorForm *>(new QuestionEditor(&events, 12, record))
                                : new ContestEditor(&events, kClasses, record);
    f.show(form);
    // The title depends on a record having been given, not on its id: even without a usable id the
    // form counts as an edit.
    QCOMPARE(f.dialog->windowTitle(), question ? u"Edit question"_s : u"Edit contest"_s);
    click(f.save());
    if (path.isEmpty()) {
        QVERIFY(showsText(f.dialog, kActionFailed));
        // In the error colour, as the form's other failures are.
        auto *notice = f.dialog->findChild<ErrorNotice *>();
        QCOMPARE(notice->text(), kActionFailed);
        QCOMPARE(notice->palette().color(notice->foregroundRole()), theme::error());
        QVERIFY(f.dialog->isVisible());
        QVERIFY(!f.finished);
        QVERIFY(f.settled().isEmpty());
        // Saving again sends nothing either.
        click(f.save());
        QVERIFY(f.settled().isEmpty());
        return;
    }
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    const auto sent = f.settled();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("PUT"));
    // 12.0 must appear in the path as /12, without the fraction.
    QCOMPARE(sent.first().path(), path);
}

// One row for each multi-line field, so that both editors are held to the same rule.
void TestEditors::longTextsStayWhole_data() {
    QTest::addColumn<bool>("question");  // the question's text, else the contest's description
    QTest::newRow("question text") << true;
    QTest::newRow("contest description") << false;
}

void TestEditors::longTextsStayWhole() {
    QFETCH(bool, question);
    // Longer than the 10,000 characters a paste may grow to, with its own end.
    const QString text = QString(12000, u'x') + u" the end"_s;
    FormFixture f;
    EventRepository events(&f.api);
    // Both answers are registered although each row uses just one of them.
    f.server.on("PUT", kQuestions + "/44", 200, {{"success", true}, {"data", {{"id", 44}}}});
    f.server.on("PUT", kContests + "/9", 200, {{"success", true}, {"data", kContest}});
    EditorForm *form =
        question ? static_cast<EditorForm *>(new QuestionEditor(
                       &events, 12,
                       Json{{"id", 44}, {"question_text", text.toStdString()}, {"option_a", "a"}, {"option_b", "b"},
                            {"option_c", "c"}, {"option_d", "d"}, {"points", 1}, {"correct_answer", "A"}}))
                 : new ContestEditor(&events, kClasses, contestWith({{"description", text.toStdString()}}));
    f.show(form);
    auto *field = named<QPlainTextEdit>(f.dialog, question ? u"Question"_s : u"Description"_s);
    QVERIFY(field);
    // A stored text above the limit is shown in full, all 12,008 characters: 12,000 times x and
    // the 8 of " the end".
    QCOMPARE(field->toPlainText(), text);
    // Typing in the middle cannot grow it, nor cut its end.
    QTextCursor cursor = field->textCursor();
    // The cursor is put well inside the text because a field that made room by cutting its end
    // would lose " the end" here, while typing at the very end could hide that.
    cursor.setPosition(100);
    field->setTextCursor(cursor);
    field->setFocus();
    QTest::keyClicks(field, u"yz"_s);
    QCOMPARE(field->toPlainText(), text);
    // A refused key must not move the cursor either.
    QCOMPARE(field->textCursor().position(), 100);
    // Shortened, it takes what is typed up to its old length again.
    QTest::keyClick(field, Qt::Key_Backspace);
    // Backspace removes the x before position 100, which leaves 99 in front of the cursor and
    // 12,007 characters in all. The y brings the length back to 12,008 and the z is refused. The
    // result is 99 x, the y, 11,900 x and the 8 characters of the ending.
    QTest::keyClicks(field, u"yz"_s);
    QCOMPARE(field->toPlainText(), QString(99, u'x') + u'y' + QString(11900, u'x') + u" the end"_s);
    click(f.save());
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    const Json body = Json::parse(f.server.last().body.toStdString());
    // The body must carry the whole edited text, so nothing is cut on the way to the server.
    QCOMPARE(QString::fromStdString(body[question ? "question_text" : "description"]), field->toPlainText());
}

void TestEditors::contestDefaults() {
    ContestFixture f;
    f.server.on("POST", kContests, 201, {{"success", true}, {"data", {{"id", 30}, {"status", "draft"}}}});
    // The default start depends on the moment the form is built, so the clock is read on both
    // sides of that call and the start is later checked against the two readings.
    const QDateTime before = QDateTime::currentDateTime();
    f.show(new ContestEditor(&f.events, kClasses));
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(f.dialog->windowTitle(), u"Create contest"_s);
    QCOMPARE(textOf(f.field(u"Contest name"_s)), QString());
    QCOMPARE(textOf(f.field(u"Description"_s)), QString());
    auto *classes = named<QComboBox>(f.dialog, u"Class"_s);
    // The two classes of kClasses and the entry for all students, which is the one selected in a
    // new contest.
    QCOMPARE(classes->count(), 3);
    QCOMPARE(classes->currentText(), u"All institution students"_s);
    QCOMPARE(classes->itemText(2), u"Form 4 Science"_s);
    QCOMPARE(textOf(f.field(u"Duration in minutes (1–480)"_s)), u"30"_s);
    QCOMPARE(textOf(f.field(u"Maximum attempts (1–10)"_s)), u"1"_s);
    QVERIFY(named<QCheckBox>(f.dialog, u"Show results to students"_s)->isChecked());
    QVERIFY(!named<QCheckBox>(f.dialog, u"Randomize question order"_s)->isChecked());
    QVERIFY(showsText(f.dialog, u"Schedule uses this computer’s local time. Saved to the server in UTC."_s));
    // Read before the save, so that the dates the user saw can be compared with the dates that
    // were sent.
    const QStringList shown = {shownDate(f, u"Starts"_s), shownDate(f, u"Ends"_s)};

    type(f.field(u"Contest name"_s), u"  Spring sprint "_s);
    click(f.save());
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    // saved() hands back the record from the server's answer, here just an id and a status, and
    // not the values typed into the form.
    QCOMPARE(f.editor->saved(), std::optional<Json>(Json{{"id", 30}, {"status", "draft"}}));
    const auto sent = f.settled();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    const Json body = Json::parse(sent.first().body.toStdString());
    QStringList keys;
    for (const auto &[key, value] : body.items()) keys << QString::fromStdString(key);
    // The list is in the order of the body, which is not alphabetical, so Json has to keep its
    // members in the order they were added. class_id is present even though no class was chosen.
    QCOMPARE(keys, (QStringList{u"name"_s, u"description"_s, u"class_id"_s, u"start_date"_s, u"end_date"_s,
                               u"duration_minutes"_s, u"max_attempts"_s, u"show_results"_s,
                               u"randomize_questions"_s, u"status"_s}));
    QCOMPARE(body["name"], "Spring sprint");
    // All students are sent as an explicit null, not by leaving class_id out.
    QCOMPARE(body["class_id"], nullptr);
    QCOMPARE(body["status"], "draft");
    QCOMPARE(body["duration_minutes"], 30);
    QCOMPARE(body["show_results"], true);
    // An hour from opening, to the millisecond; the end an hour later.
    const QDateTime start = QDateTime::fromString(QString::fromStdString(body["start_date"]), Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(QString::fromStdString(body["end_date"]), Qt::ISODateWithMs);
    QVERIFY(start.isValid() && end.isValid());
    // QDateTime compares moments, so the UTC time from the body can be set against local clock
    // readings. The start must lie between one hour after the first reading, less a millisecond,
    // and one hour after the second.
    QVERIFY2(start >= before.addSecs(3600).addMSecs(-1) && start <= after.addSecs(3600),
             qPrintable(QString::fromStdString(body["start_date"])));
    QCOMPARE(start.msecsTo(end), 3600 * 1000);
    QVERIFY(QString::fromStdString(body["start_date"]).endsWith(u'Z'));
    // The dates on the form and the dates in the body must name the same times once the body's UTC
    // texts are put through eventDate().
    QCOMPARE(shown, (QStringList{eventDate(body["start_date"]), eventDate(body["end_date"])}));
}

// These bodies have no status member, unlike that of a new contest, which sends "draft": saving an
// edit leaves the published state out of the request. As in the question rows, the comparison is
// byte for byte.
void TestEditors::contestBody_data() {
    QTest::addColumn<QByteArray>("changes");  // members changed in the record ("-" removes one)
    QTest::addColumn<int>("classEntry");      // the class entry chosen, or -1
    QTest::addColumn<bool>("showResults");    // the switch as the form opens
    QTest::addColumn<QByteArray>("body");
    // Times without a fraction go out with milliseconds, 07:30:00Z as 07:30:00.000Z. The record
    // has neither switch, so results are shown and the order is not randomized.
    QTest::newRow("unchanged, results shown when absent")
        << QByteArray("{}") << -1 << true
        << QByteArray(R"({"name":"County qualifier","description":"Round one","class_id":4,)"
                      R"("start_date":"2025-03-01T07:30:00.000Z","end_date":"2025-03-01T09:30:00.000Z",)"
                      R"("duration_minutes":45,"max_attempts":2,"show_results":true,"randomize_questions":false})");
    // A null description is sent as an empty text, and entry 0 replaces class 4 with null.
    QTest::newRow("switches from the record, all students chosen")
        << QByteArray(R"({"show_results":false,"randomize_questions":true,"description":null})") << 0 << false
        << QByteArray(R"({"name":"County qualifier","description":"","class_id":null,)"
                      R"("start_date":"2025-03-01T07:30:00.000Z","end_date":"2025-03-01T09:30:00.000Z",)"
                      R"("duration_minutes":45,"max_attempts":2,"show_results":false,"randomize_questions":true})");
    // Only a real JSON boolean turns a switch on or off: the text "true" leaves the order
    // unrandomized, and a null show_results counts as shown. The record has no class, and entry 1
    // sets class 3.
    QTest::newRow("null results shown, text switches off, another class")
        << QByteArray(R"({"show_results":null,"randomize_questions":"true","class_id":"-"})") << 1 << true
        << QByteArray(R"({"name":"County qualifier","description":"Round one","class_id":3,)"
                      R"("start_date":"2025-03-01T07:30:00.000Z","end_date":"2025-03-01T09:30:00.000Z",)"
                      R"("duration_minutes":45,"max_attempts":2,"show_results":true,"randomize_questions":false})");
    // Class 77 is not in kClasses and must still be sent back when the user chooses nothing. The
    // start 09:30:00.25 at +02:00 becomes 07:30:00.250Z. The end has no offset and is read as
    // local time, two hours ahead, so 11:30 becomes 09:30Z.
    QTest::newRow("unlisted class kept, offset and fractions")
        << QByteArray(R"({"class_id":77,"start_date":"2025-03-01T09:30:00.25+02:00","show_results":true,)"
                      R"("end_date":"2025-03-01 11:30"})") << -1 << true
        << QByteArray(R"({"name":"County qualifier","description":"Round one","class_id":77,)"
                      R"("start_date":"2025-03-01T07:30:00.250Z","end_date":"2025-03-01T09:30:00.000Z",)"
                      R"("duration_minutes":45,"max_attempts":2,"show_results":true,"randomize_questions":false})");
}

void TestEditors::contestBody() {
    QFETCH(QByteArray, changes);
    QFETCH(int, classEntry);
    QFETCH(bool, showResults);
    QFETCH(QByteArray, body);
    ContestFixture f;
    f.server.on("PUT", kContests + "/9", 200, {{"success", true}, {"data", kContest}});
    f.show(new ContestEditor(&f.events, kClasses, contestWith(Json::parse(changes.toStdString()))));
    QCOMPARE(f.dialog->windowTitle(), u"Edit contest"_s);
    // Shown in this computer's time, two hours ahead of UTC.
    QCOMPARE(shownDate(f, u"Starts"_s).left(14), u"01/03/2025 09:"_s);
    QCOMPARE(shownDate(f, u"Ends"_s), u"01/03/2025 11:30"_s);
    QCOMPARE(named<QCheckBox>(f.dialog, u"Show results to students"_s)->isChecked(), showResults);
    // A row with -1 never touches the drop-down, which is what lets the class from the record
    // stand.
    if (classEntry >= 0) {
        auto *classes = named<QComboBox>(f.dialog, u"Class"_s);
        classes->setFocus();
        // Home, then down to the entry, as the keyboard would.
        QTest::keyClick(classes, Qt::Key_Home);
        for (int i = 0; i < classEntry; ++i) QTest::keyClick(classes, Qt::Key_Down);
        QCOMPARE(classes->currentIndex(), classEntry);
    }
    click(f.save());
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    const auto sent = f.settled();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("PUT"));
    QCOMPARE(sent.first().path(), kContests + "/9");
    QCOMPARE(sent.first().body, body);
}

void TestEditors::contestChecks_data() {
    QTest::addColumn<QString>("label");  // the field typed into
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("underField");  // else the form's error at the top
    const QString required = u"This field is required."_s;
    const QString minutes = u"Enter a whole number from 1 to 480."_s;
    const QString attempts = u"Enter a whole number from 1 to 10."_s;
    const QString duration = u"Duration in minutes (1–480)"_s;
    QTest::newRow("blank name") << "Contest name" << "   " << QByteArray("{}") << required << true;
    QTest::newRow("zero minutes") << duration << "0" << QByteArray("{}") << minutes << true;
    QTest::newRow("481 minutes") << duration << "481" << QByteArray("{}") << minutes << true;
    QTest::newRow("fractional minutes") << duration << "30.5" << QByteArray("{}") << minutes << true;
    QTest::newRow("no minutes") << duration << "" << QByteArray("{}") << minutes << true;
    QTest::newRow("11 attempts") << "Maximum attempts (1–10)" << "11" << QByteArray("{}") << attempts << true;
    // Typing the valid name "Final" leaves the schedule as the only fault. An end equal to the
    // start is refused too: a contest must last longer than nothing.
    QTest::newRow("end equal to start")
        << "Contest name" << "Final" << QByteArray(R"({"end_date":"2025-03-01T07:30:00Z"})")
        << "End date must be after the start date." << false;
    // 09:29 at +02:00 is 07:29 UTC, one minute before the start at 07:30 UTC. Compared as texts,
    // 09:29 would look later than 07:30, so the row passes only if the two moments are compared.
    QTest::newRow("end before start")
        << "Contest name" << "Final" << QByteArray(R"({"end_date":"2025-03-01T09:29:00+02:00"})")
        << "End date must be after the start date." << false;
}

void TestEditors::contestChecks() {
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QByteArray, changes);
    QFETCH(QString, message);
    QFETCH(bool, underField);
    ContestFixture f;
    f.show(new ContestEditor(&f.events, kClasses, contestWith(Json::parse(changes.toStdString()))));
    type(f.field(label), text);
    QVERIFY(!showsText(f.dialog, message));  // checked only on save
    click(f.save());
    QVERIFY(showsText(f.dialog, message));
    // An error in the schedule belongs to the form as a whole, so the field typed into must not
    // carry it as its description.
    QCOMPARE(f.field(label)->accessibleDescription(), underField ? message : QString());
    // A local refusal must not leave the form in its saving state: the button is usable and has
    // its usual text at once.
    QVERIFY(f.save()->isEnabled());
    QCOMPARE(f.save()->text(), u"Save contest"_s);
    QVERIFY(f.settled().isEmpty());
    QVERIFY(!f.finished);
    // Escape does not close the editor; Cancel does, handing back nothing.
    QTest::keyClick(f.field(label), Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    click(f.button(u"Cancel"_s));
    QCOMPARE(f.finished, std::optional<bool>(false));
    // After Cancel there is no saved record, so a caller cannot take an abandoned edit for a
    // finished one.
    QVERIFY(!f.editor->saved());
}

void TestEditors::contestPicker_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("cancelDay");
    QTest::addColumn<bool>("cancelTime");
    QTest::addColumn<bool>("typeDay");  // digits typed into the calendar just before the day is cancelled
    QTest::addColumn<QString>("shown");
    QTest::newRow("new start") << "Choose start date and time" << "Starts" << false << false << false
                               << "02/03/2025 10:45";
    QTest::newRow("new end") << "Choose end date and time" << "Ends" << false << false << false << "02/03/2025 10:45";
    QTest::newRow("time cancelled") << "Choose start date and time" << "Starts" << false << true << false
                                    << "01/03/2025 09:30";
    QTest::newRow("day cancelled") << "Choose end date and time" << "Ends" << true << false << false
                                   << "01/03/2025 11:30";
    QTest::newRow("day typed, then cancelled")
        << "Choose end date and time" << "Ends" << true << false << true << "01/03/2025 11:30";
}

void TestEditors::contestPicker() {
    QFETCH(QString, button);
    QFETCH(QString, label);
    QFETCH(bool, cancelDay);
    QFETCH(bool, cancelTime);
    QFETCH(bool, typeDay);
    QFETCH(QString, shown);
    ContestFixture f;
    f.show(new ContestEditor(&f.events, kClasses, kContest));
    click(named<QToolButton>(f.dialog, button));
    QDialog *picker = nullptr;
    QTRY_VERIFY((picker = openPicker()));
    auto *calendar = picker->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
    QCOMPARE(calendar->firstDayOfWeek(), QLocale::system().firstDayOfWeek());
    QCOMPARE(calendar->selectedDate(), QDate(2025, 3, 1));
    if (typeDay) {
        // A date being typed (its label shows the digits) when the picker
        // closes: the calendar goes with nothing of the entry left behind
        // (the sanitizer run's leak check reads that).
        QTest::keyClick(calendar->findChild<QAbstractItemView *>(), Qt::Key_2);
        QVERIFY(calendar->findChild<QLabel *>());
        click(named<QPushButton>(picker, u"Cancel"_s));
    } else if (cancelDay) {
        // Escape closes the picker without a choice.
        QTest::keyClick(calendar, Qt::Key_Escape);
    } else {
        calendar->setSelectedDate(QDate(2025, 3, 2));
        click(named<QPushButton>(picker, u"Choose"_s));
        QTRY_VERIFY(openPicker() && openPicker() != picker);
        picker = openPicker();
        auto *time = picker->findChild<QTimeEdit *>();
        QVERIFY(time);
        QCOMPARE(time->time(), label == u"Starts"_s ? QTime(9, 30) : QTime(11, 30));
        time->setTime(QTime(10, 45));
        click(named<QPushButton>(picker, cancelTime ? u"Cancel"_s : u"Choose"_s));
    }
    QTRY_VERIFY(!openPicker());
    QTRY_COMPARE(shownDate(f, label), shown);
    QVERIFY(f.dialog->isVisible());
    QVERIFY(f.settled().isEmpty());
}

// Two kinds of failure. A refusal shows the server's own message. An answer of 200 whose data is a
// list and not a record is a failure as well, and as it brings no message the form shows its own.
void TestEditors::contestFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << 422 << QByteArray(R"({"message":"A contest with this name exists."})")
                             << "A contest with this name exists.";
    QTest::newRow("no record") << 200 << QByteArray(R"({"success":true,"data":[1]})")
                               << "Unable to save this contest.";
}

void TestEditors::contestFailure() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    ContestFixture f;
    // The answer is delayed here as well, so that the controls can be checked while the save is
    // under way.
    f.server.on("PUT", kContests + "/9", [status, answer](const HttpRequest &) {
        HttpResponse r = jsonResponse(status, Json::parse(answer.toStdString()));
        r.delayMs = 150;
        return r;
    });
    f.show(new ContestEditor(&f.events, kClasses, kContest));
    type(f.field(u"Contest name"_s), u"Regional final"_s);
    click(f.save());
    QTRY_COMPARE(f.save()->text(), u"Saving…"_s);
    // Covers the fields and also the two picker buttons, the switches and Cancel: a change made
    // during the save would not be in the request that is already out.
    for (const QString &label : {u"Contest name"_s, u"Description"_s, u"Class"_s, u"Choose start date and time"_s,
                                 u"Choose end date and time"_s, u"Duration in minutes (1–480)"_s,
                                 u"Maximum attempts (1–10)"_s, u"Show results to students"_s,
                                 u"Randomize question order"_s, u"Cancel"_s})
        QVERIFY2(!named<QWidget>(f.dialog, label)->isEnabled(), qPrintable(label));
    QVERIFY(!f.save()->isEnabled());
    f.dialog->close();
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    // The dialog is still open at this point, so the message has to appear in it, even for the row
    // where the server answered 200.
    QTRY_VERIFY(showsText(f.dialog, message));
    QVERIFY(!f.finished);
    QCOMPARE(f.save()->text(), u"Save contest"_s);
    QVERIFY(f.save()->isEnabled());
    QCOMPARE(textOf(f.field(u"Contest name"_s)), u"Regional final"_s);
    // The failed save was sent once and is not repeated without the user.
    QCOMPARE(f.server.arrived("PUT", kContests + "/9"), 1);
}

// The suffix " (copy)" has 7 characters, so a name of 255 is cut to 248 before it is added and the
// result is 255 again. The short name is kept whole.
void TestEditors::contestDuplicate_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short name") << u"County qualifier"_s << u"County qualifier (copy)"_s;
    // The suffix stays whole within the field's 255 characters.
    QTest::newRow("longest name") << QString(255, u'n') << QString(248, u'n') + u" (copy)"_s;
}

void TestEditors::contestDuplicate() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    ContestFixture f;
    f.server.on("POST", kContests, 201, {{"success", true}, {"data", {{"id", 30}, {"status", "draft"}}}});
    // The switches are the opposite of a new contest's defaults, so the checks below show that
    // they were copied. The status "completed" and id 9 must not be carried over.
    const Json original = contestWith({{"name", name.toStdString()}, {"show_results", false},
                                       {"randomize_questions", true}, {"status", "completed"}});
    const QDateTime opened = QDateTime::currentDateTime();
    f.show(ContestEditor::duplicate(&f.events, kClasses, original));
    QCOMPARE(f.dialog->windowTitle(), u"Duplicate contest"_s);
    QCOMPARE(textOf(f.field(u"Contest name"_s)), shown);
    QCOMPARE(textOf(f.field(u"Description"_s)), u"Round one"_s);
    QCOMPARE(named<QComboBox>(f.dialog, u"Class"_s)->currentText(), u"Form 4 Science"_s);
    QCOMPARE(textOf(f.field(u"Duration in minutes (1–480)"_s)), u"45"_s);
    QCOMPARE(textOf(f.field(u"Maximum attempts (1–10)"_s)), u"2"_s);
    QVERIFY(!named<QCheckBox>(f.dialog, u"Show results to students"_s)->isChecked());
    QVERIFY(named<QCheckBox>(f.dialog, u"Randomize question order"_s)->isChecked());
    // The schedule of a new contest, not the original's.
    const QString start = shownDate(f, u"Starts"_s);
    // The form shows whole minutes, and the minute may change between opening the form and this
    // check. The start may therefore match either moment, one hour after opened or one hour after
    // now.
    QVERIFY2(start == eventDate(Json(contestTime(opened.addSecs(3600)).toStdString())) ||
                 start == eventDate(Json(contestTime(QDateTime::currentDateTime().addSecs(3600)).toStdString())),
             qPrintable(start));
    click(f.save());
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    const auto sent = f.settled();
    QCOMPARE(sent.size(), 1);
    // A duplicate is a new contest: it is posted to the collection and does not touch contest 9.
    QCOMPARE(sent.first().method, QByteArray("POST"));
    QCOMPARE(sent.first().path(), kContests);
    const Json body = Json::parse(sent.first().body.toStdString());
    QCOMPARE(body["name"], shown.toStdString());
    // The copy starts as a draft although the original was completed.
    QCOMPARE(body["status"], "draft");
}

// The value labels hold caption and value together in their name, and each button repeats its
// value as its description, so someone using a screen reader hears the current date before
// changing it.
void TestEditors::contestScheduleIsReadable() {
    ContestFixture f;
    f.show(new ContestEditor(&f.events, kClasses, kContest));
    // Each value is heard with its caption, on the value and on the button
    // that changes it; and it follows a new choice.
    const QString starts = u"Starts: "_s + shownDate(f, u"Starts"_s);
    // Written out in full and not read from the form, so the local time is checked too: 09:30 UTC
    // is 11:30 here.
    const QString ends = u"Ends: 01/03/2025 11:30"_s;
    QCOMPARE(heard(dateLabel(f, u"Starts"_s)), starts + u" | "_s);
    QCOMPARE(heard(dateLabel(f, u"Ends"_s)), ends + u" | "_s);
    QCOMPARE(heard(named<QToolButton>(f.dialog, u"Choose start date and time"_s)),
             u"Choose start date and time | "_s + starts);
    QCOMPARE(heard(named<QToolButton>(f.dialog, u"Choose end date and time"_s)),
             u"Choose end date and time | "_s + ends);

    click(named<QToolButton>(f.dialog, u"Choose end date and time"_s));
    QDialog *picker = nullptr;
    QTRY_VERIFY((picker = openPicker()));
    picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2025, 3, 2));
    click(named<QPushButton>(picker, u"Choose"_s));
    QTRY_VERIFY(openPicker() && openPicker() != picker);
    openPicker()->findChild<QTimeEdit *>()->setTime(QTime(10, 45));
    click(named<QPushButton>(openPicker(), u"Choose"_s));
    QTRY_VERIFY(!openPicker());
    // Both the label's name and the button's description have to follow the new choice; a
    // description set once when the form was built would still say 11:30.
    QTRY_COMPARE(heard(dateLabel(f, u"Ends"_s)), u"Ends: 02/03/2025 10:45 | "_s);
    QCOMPARE(heard(named<QToolButton>(f.dialog, u"Choose end date and time"_s)),
             u"Choose end date and time | Ends: 02/03/2025 10:45"_s);
}

// The moc include after this line is needed because the class with Q_OBJECT is defined in a source
// file and not in a header.
MOLVARO_SCREEN_TEST_MAIN(TestEditors)
#include "tst_editors.moc"
