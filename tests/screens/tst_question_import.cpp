// Importing a contest's questions from a CSV file on the event page: the
// button, the problems of a bad file, the preview, the requests in file
// order, stopping, failing part of the way, going on with the questions not
// added, the end of the session and the template file.

#include "screen_support.h"
#include "ui/common/desktop_services.h"
#include "ui/common/session_dialog.h"
#include "ui/events/event_management.h"

#include <QDateTime>
#include <QAbstractItemView>
#include <QDialog>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// The id 12 is repeated in contest() and in the page that ImportFixture creates. The routes served
// here answer the page only while the three agree.
const QByteArray kContest = "/api/institutions/contests/12";
const QByteArray kQuestions = kContest + "/questions";
// The header takes row 1 of the file, so question n of a file without blank rows stands in row n +
// 1. That is why adding the first two questions is reported as "Rows 2–3".
const QByteArray kHeader = "question_text,option_a,option_b,option_c,option_d,correct_answer,points\r\n";

// The start is set two days from the current time, so it lies in the future whenever the test
// runs. A number of submissions above zero gives the locked contest, on which importing is
// disabled.
Json contest(int submissions = 0) {
    const std::string start = QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate).toStdString();
    return {{"id", 12}, {"name", "County qualifier"}, {"status", "draft"}, {"submissions_count", submissions},
            {"start_date", start}, {"questions", Json::array()}};
}

// A file of `count` valid questions: "Question n?", options an … dn, the
// answer B and n points; a blank line after question `blankAfter`.
QByteArray questionsFile(int count, int blankAfter = 0) {
    QByteArray file = kHeader;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The answer is written as a small "b", while sentBody() and the preview expect "B", so
        // each import of this file also checks that the letter's case is evened out.
        file += "Question " + n + "?,a" + n + ",b" + n + ",c" + n + ",d" + n + ",b," + n + "\r\n";
        // Six commas make seven empty fields, one per column. The row counts in the file's
        // numbering but holds no question: with `blankAfter` 1, question 2 stands in row 4. The
        // default 0 matches no question, as `i` starts at 1.
        if (i == blankAfter) file += ",,,,,,\r\n";
    }
    return file;
}

// The body the editor sends for question `n` of questionsFile().
QByteArray sentBody(int n) {
    const std::string i = std::to_string(n);
    // Tests compare this text with the received body as bytes, so an additional key, or points
    // sent as a string instead of a number, fails them.
    return QByteArray::fromStdString(Json{{"question_text", "Question " + i + "?"}, {"option_a", "a" + i},
                                          {"option_b", "b" + i}, {"option_c", "c" + i}, {"option_d", "d" + i},
                                          {"points", n}, {"correct_answer", "B"}}
                                         .dump());
}

// Returns null when no visible dialog has the title. Tests poll it both ways: until it returns a
// dialog after an action, and until it returns null once the dialog should have closed.
QDialog *shownDialog(const QString &title) {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    return nullptr;
}

// The shown button of `root` named `name` (the dialog holds a hidden
// "Close" of its session alert too).
QPushButton *shownButton(const QWidget *root, const QString &name) {
    // isVisibleTo() judges a button relative to `root`, so one inside a hidden part of the dialog
    // is skipped. Null means that no such button is shown, which tests use to check that a button
    // has gone.
    for (auto *button : root->findChildren<QPushButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(root)) return button;
    return nullptr;
}

// Collects the texts of the shown labels with the object name `name`. Hidden labels are left out,
// so comparing with an empty list checks that no such label is shown.
QStringList labelTexts(const QWidget *root, const QString &name) {
    QStringList texts;
    for (auto *label : root->findChildren<QLabel *>(name))
        if (label->isVisibleTo(root)) texts << label->text();
    return texts;
}

// A contest's page on the test server, and the files the user "chooses".
struct ImportFixture {
    TestServer server;
    InstitutionApi api;
    PageStack pages;
    QPointer<EventManagement> page;
    QTemporaryDir files;

    // `limitMs`: the client's time limit for an answer.
    explicit ImportFixture(const Json &details = contest(), int limitMs = InstitutionApi::kDefaultTimeoutMs)
        : api(apiBase(server.base().toString()), nullptr, limitMs) {
        serveSession(server);
        signIn(api);
        server.on("GET", kContest, 200, ok(details));
        pages.setRoot(new QWidget);
        pages.resize(1366, 864);
        pages.show();
        page = new EventManagement(&api, 12, false);
        pages.push(page);
        QTRY_VERIFY(page->findChild<QWidget *>(u"eventContent"_s));
        server.clearRequests();
    }

    QAbstractButton *importButton() const { return named<QAbstractButton>(page, u"Import questions…"_s); }

    // Chooses a file holding `bytes` in the open dialog and starts the import.
    void choose(const QByteArray &bytes, const QString &name = u"questions.csv"_s) {
        const QString path = files.filePath(name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
        // Closing writes out what is still buffered, so the page finds the whole file when the
        // click below makes it read it.
        out.close();
        chooseAt(path);
    }
    // Takes a path that need not exist, for the unreadable file, or no value at all, for a user
    // who leaves the file dialog without choosing.
    void chooseAt(std::optional<QString> path) {
        // The answer has to be in place before the click, since the click is what asks for a file.
        desktop::answerNextOpenFile(std::move(path));
        click(importButton());
    }

    // The POST bodies the server received, in order.
    QList<QByteArray> posted() const {
        // Keeps the server's order and also holds the requests that were answered with a failure,
        // so a question sent twice appears twice.
        QList<QByteArray> bodies;
        for (const HttpRequest &request : requestsTo(server, kQuestions))
            if (request.method == "POST") bodies << request.body;
        return bodies;
    }
    // Counts the requests for the contest itself since the constructor cleared the list. Posts of
    // questions go to another path and do not add to it.
    qsizetype reloads() const { return requestsTo(server, kContest).size(); }
    // For checks that nothing, or nothing more, was sent. No path is given, so an empty result
    // rules out a reload as well as a post. It needs a signed-in `api`, which is why
    // sessionEndStopsTheImport() signs in again before calling it.
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

// Question `n` of questionsFile() as the server keeps it: with an id, its
// points as a fraction and its answer in lower case.
Json storedQuestion(int n) {
    Json record = Json::parse(sentBody(n).toStdString());
    record["id"] = 500 + n;
    record["points"] = double(n);
    record["correct_answer"] = "b";
    return record;
}

// The bodies of questions 1 to `count`, each sent once and in file order.
QList<QByteArray> sentBodies(int count) {
    QList<QByteArray> bodies;
    for (int n = 1; n <= count; ++n) bodies << sentBody(n);
    return bodies;
}

// Takes the question numbers one by one, so that a repeat can be expected: {1, 2, 3, 3} stands for
// question 3 being sent again after a failure.
QList<QByteArray> sentBodies(const QList<int> &questions) {
    QList<QByteArray> bodies;
    for (int n : questions) bodies << sentBody(n);
    return bodies;
}

}  // namespace

class TestQuestionImport : public QObject {
    Q_OBJECT
private slots:
    void importButton_data();
    void importButton();
    void problemsSendNothing_data();
    void problemsSendNothing();
    void leavingThePreview_data();
    void leavingThePreview();
    void importsInFileOrder_data();
    void importsInFileOrder();
    void previewNotes_data();
    void previewNotes();
    void stopsAfterTheQuestionUnderWay();
    void sessionEndStopsTheImport();
    void goesOnWithTheRemaining_data();
    void goesOnWithTheRemaining();
    void unansweredQuestionIsLookedFor_data();
    void unansweredQuestionIsLookedFor();
    void savesATemplate_data();
    void savesATemplate();
};

void TestQuestionImport::importButton_data() {
    QTest::addColumn<int>("submissions");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("editable draft") << 0 << true;
    QTest::newRow("locked by attempts") << 2 << false;
}

void TestQuestionImport::importButton() {
    QFETCH(int, submissions);
    QFETCH(bool, enabled);
    ImportFixture f(contest(submissions));
    QAbstractButton *button = f.importButton();
    QVERIFY(button);
    QCOMPARE(button->text(), u"Import questions…"_s);
    QCOMPARE(button->isEnabled(), enabled);
    // Beside "Add question", in the same row.
    auto *add = named<QAbstractButton>(f.page, u"Add question"_s);
    // x() and y() are relative to the parent, so the comparisons below mean something only when
    // both buttons have the same one.
    QCOMPARE(button->parentWidget(), add->parentWidget());
    QCOMPARE(button->y(), add->y());
    QVERIFY(button->x() > add->x());
    // The format is told before a file is chosen, and a template of it is
    // saved beside; saving one changes nothing, so a locked contest allows it.
    QCOMPARE(button->toolTip(), u"A CSV file with the columns question_text, option_a, option_b, option_c, option_d, "
                                "correct_answer (A, B, C or D), points (optional, 1 when blank)."_s);
    auto *saveTemplate = named<QAbstractButton>(f.page, u"Save template…"_s);
    QVERIFY(saveTemplate);
    QVERIFY(saveTemplate->isEnabled());
    QCOMPARE(saveTemplate->parentWidget(), button->parentWidget());
    QCOMPARE(saveTemplate->y(), button->y());
    QVERIFY(saveTemplate->x() > button->x());
    // In a narrow window the controls wrap instead of running off the page.
    f.pages.resize(800, 864);
    QWidget *section = f.page->findChild<QWidget *>(u"contestSection"_s);
    // Each control is polled, because the layout may settle only some time after the resize. The
    // name is passed along so that a failure tells which control runs over the edge.
    for (const QString &name : {u"Edit contest"_s, u"Add question"_s, u"Import questions…"_s, u"Save template…"_s,
                                u"Change contest status"_s, u"Delete contest"_s}) {
        auto *control = named<QAbstractButton>(section, name);
        QTRY_VERIFY2(control->geometry().right() < section->width(), qPrintable(name));
    }
    // Shows that the row really wrapped: the last control now lies lower than "Add question"
    // rather than being squeezed in beside it.
    QVERIFY(named<QAbstractButton>(section, u"Delete contest"_s)->y() > add->y());
}

void TestQuestionImport::problemsSendNothing_data() {
    QTest::addColumn<QByteArray>("file");  // "-": no such file; "big": one byte over the limit
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("more");
    QTest::addColumn<bool>("escape");
    // Twelve rows without option B fill rows 2 to 13. The dialog lists the first ten problems,
    // rows 2 to 11, and sums up the other 12 - 10 = 2 as "…and 2 more."
    QByteArray manyBad = kHeader;
    for (int i = 0; i < 12; ++i) manyBad += "Q?,a,,c,d,A,1\r\n";
    QStringList first10;
    for (int row = 2; row <= 11; ++row) first10 << u"Row %1: Option B: This field is required."_s.arg(row);
    QTest::newRow("rows with problems") << manyBad << first10 << u"…and 2 more."_s << false;
    QTest::newRow("one problem, closed with Escape")
        << kHeader + "Q?,a,b,c,d,F,1\r\n" << QStringList{u"Row 2: Correct answer: Enter A, B, C or D."_s} << QString()
        << true;
    QTest::newRow("too large") << QByteArray("big") << QStringList{u"Choose a file no larger than 2 MB."_s} << QString()
                               << false;
    QTest::newRow("unreadable") << QByteArray("-") << QStringList{u"Unable to read this file."_s} << QString() << true;
}

void TestQuestionImport::problemsSendNothing() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    QFETCH(QString, more);
    QFETCH(bool, escape);
    ImportFixture f;
    // "missing.csv" is never written, so opening it fails. The big file has 2 * 1024 * 1024 + 1 =
    // 2097153 bytes, the smallest size that is refused.
    if (file == "-")
        f.chooseAt(f.files.filePath(u"missing.csv"_s));
    else
        f.choose(file == "big" ? QByteArray(2 * 1024 * 1024 + 1, '\n') : file);
    QDialog *dialog = nullptr;
    // The assignment is repeated on each poll until a dialog is found, and leaves `dialog` set for
    // the lines below. The inner parentheses mark it as a deliberate assignment inside a
    // condition.
    QTRY_VERIFY((dialog = shownDialog(u"Unable to import questions"_s)));
    QVERIFY(f.page->busy());
    QVERIFY(showsText(dialog, u"Nothing was imported. Correct the file and try again."_s));
    QCOMPARE(labelTexts(dialog, u"importProblem"_s), shown);
    // The text searched for is fixed; `more` only tells whether it should be there. A data row
    // with another count would need this line changed too.
    QCOMPARE(showsText(dialog, u"…and 2 more."_s), !more.isEmpty());
    if (escape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        click(shownButton(dialog, u"Close"_s));
    QTRY_VERIFY(!shownDialog(u"Unable to import questions"_s));
    QTRY_VERIFY(!f.page->busy());
    // Checked after the page has stopped being busy, so that a request sent on closing would be
    // noticed as well.
    QVERIFY(f.settled().isEmpty());
    QTRY_COMPARE(f.pages.focusWidget(), f.importButton());
}

void TestQuestionImport::leavingThePreview_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("no file chosen") << "no file";
    QTest::newRow("Cancel clicked") << "click";
    QTest::newRow("Enter on a focused Cancel") << "enter";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("a click outside") << "outside";
}

void TestQuestionImport::leavingThePreview() {
    QFETCH(QString, how);
    ImportFixture f;
    // Without a file no dialog opens; the page only has to become usable again with nothing sent.
    if (how == u"no file"_s) {
        f.chooseAt(std::nullopt);
        QTRY_VERIFY(!f.page->busy());
        QVERIFY(f.settled().isEmpty());
        return;
    }
    f.choose(questionsFile(7));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    QCOMPARE(labelTexts(dialog, u"importCount"_s), QStringList{u"7 questions"_s});
    auto *import = shownButton(dialog, u"Import 7 questions"_s);
    // The import button is both the default and focused, so a plain Enter would import. The
    // "enter" case therefore moves the focus to "Cancel" and checks that the key then acts on that
    // button and not on the default one.
    QVERIFY(import && import->isDefault());
    QCOMPARE(dialog->focusWidget(), import);
    auto *cancel = shownButton(dialog, u"Cancel"_s);
    if (how == u"click"_s) {
        click(cancel);
    } else if (how == u"enter"_s) {
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
    } else if (how == u"escape"_s) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        // The barrier belongs to the page stack and not to the dialog. A press near its corner,
        // without a release, has to be enough to close the preview.
        QWidget *barrier = f.pages.findChild<QWidget *>(u"dialogBarrier"_s);
        QVERIFY(barrier);
        QTest::mousePress(barrier, Qt::LeftButton, {}, QPoint(10, 10));
    }
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    QTRY_VERIFY(!f.page->busy());
    QVERIFY(f.settled().isEmpty());
}

void TestQuestionImport::importsInFileOrder_data() {
    QTest::addColumn<int>("failAt");  // 0: every question is added
    QTest::newRow("every question added") << 0;
    QTest::newRow("the third fails") << 3;
}

void TestQuestionImport::importsInFileOrder() {
    QFETCH(int, failAt);
    ImportFixture f;
    // Shared and captured by value, because the handler stays with the server, which belongs to
    // `f` and outlives this function's later locals.
    auto count = std::make_shared<int>(0);
    f.server.on("POST", kQuestions, [count, failAt](const HttpRequest &) {
        // The count is at least 1 when compared, so `failAt` 0 never matches. With 3, the first
        // two posts are answered with the ids 101 and 102 and the third with the failure.
        if (++*count == failAt) return jsonResponse(422, {{"message", "Editing is locked for this contest."}});
        return jsonResponse(201, ok({{"id", 100 + *count}}));
    });
    f.choose(questionsFile(6));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    // The first five rows: the row in the file, the question, the correct
    // option and the points.
    auto *table = dialog->findChild<QAbstractItemView *>();
    QVERIFY(table);
    // The file holds six questions, but the preview stops at five, while the button still names
    // all six.
    QCOMPARE(table->model()->rowCount(), 5);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), u"Row"_s);
    // Index 1 is the second question. It stands in row 3 of the file, after the header and
    // question 1, and its small "b" is already shown as "B" with the text of that option.
    QCOMPARE(table->model()->index(1, 0).data().toString(), u"3"_s);
    QCOMPARE(table->model()->index(1, 1).data().toString(), u"Question 2?"_s);
    QCOMPARE(table->model()->index(1, 2).data().toString(), u"B. b2"_s);
    QCOMPARE(table->model()->index(1, 3).data().toString(), u"2"_s);
    click(shownButton(dialog, u"Import 6 questions"_s));

    // When all goes well the dialog closes by itself, and the page loads the contest once, not
    // once per question.
    if (failAt == 0) {
        QTRY_VERIFY(!shownDialog(u"Import questions"_s));
        QTRY_COMPARE(f.reloads(), 1);
        QCOMPARE(f.posted(), sentBodies(6));
        QTRY_VERIFY(!f.page->busy());
        return;
    }
    auto *notice = dialog->findChild<ErrorNotice *>();
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), u"Added 2 of 6 questions. Rows 2–3 were added. Editing is locked for this contest."_s);
    // Nothing after the failure: exactly three requests, in file order.
    QCOMPARE(f.settled().size(), 3);
    QCOMPARE(f.posted(), sentBodies(3));
    // The button for all six has to be gone, since two questions are already added and a second
    // full import would add them twice.
    QVERIFY(!shownButton(dialog, u"Import 6 questions"_s));
    auto *close = shownButton(dialog, u"Close"_s);
    QCOMPARE(dialog->focusWidget(), close);
    click(close);
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    // The page loads the contest again with the two that were added.
    QTRY_COMPARE(f.reloads(), 1);
    QTRY_VERIFY(!f.page->busy());
    // Closing the dialog after a failure sends no further question.
    QCOMPARE(f.posted().size(), 3);
}

void TestQuestionImport::previewNotes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");  // the first question, as previewed and sent
    QTest::addColumn<QStringList>("notes");
    const QString ansi = u"Read as Windows-1252 (the file is not UTF-8)."_s;
    const QString lost =
        u" a “?” between letters: the spreadsheet may have lost a character when it saved the file."_s;
    // The literal is split before the "C" because a hex escape takes in every hex digit that
    // follows: unsplit, the C would become part of the escape. "What is H2O?" ends in a "?" with
    // no letter after it, so no note is expected.
    QTest::newRow("UTF-8") << kHeader + "Qu\xC3\xADmica: 100 \xC2\xB0""C?,a,b,c,d,B,1\r\nWhat is H2O?,a,b,c,d,B,1\r\n"
                           << u"Química: 100 °C?"_s << QStringList();
    // A lone \xED followed by "m" is not valid UTF-8, which brings in the other encoding. The dash
    // and the curly quotes, \x96, \x93 and \x94, are printable in Windows-1252 but control
    // characters in Latin-1, so the expected text tells the two apart.
    QTest::newRow("Windows-1252")
        << kHeader + "Qu\xEDmica: 100 \xB0""C \x96 \x93hot\x94?,a,b,c,d,B,1\r\nWhat is H2O?,a,b,c,d,B,1\r\n"
        << u"Química: 100 °C – “hot”?"_s
        << QStringList{ansi};
    // Only "H?O?" in row 3 and "Na?Cl" in row 5 have a "?" with a letter on both sides. The one in
    // row 4 stands between spaces, and the one in row 2 ends the question.
    QTest::newRow("a ? between letters")
        << kHeader + "Is H2O water?,a,b,c,d,B,1\r\nH?O?,a,b,c,d,B,1\r\nIs 2 ? 3,a,b,c,d,B,1\r\n"
                     "Na?Cl,a,b,c,d,B,1\r\n"
        << u"Is H2O water?"_s << QStringList{u"Rows 3 and 5 have"_s + lost};
}

void TestQuestionImport::previewNotes() {
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QStringList, notes);
    ImportFixture f;
    f.server.on("POST", kQuestions, 201, ok({{"id", 100}}));
    f.choose(file);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    QCOMPARE(labelTexts(dialog, u"importNote"_s), notes);
    auto *table = dialog->findChild<QAbstractItemView *>();
    QCOMPARE(table->model()->index(0, 1).data().toString(), text);
    // Each note is one readable line: whole, above the questions, inside the dialog.
    for (QLabel *note : dialog->findChildren<QLabel *>(u"importNote"_s)) {
        QVERIFY(note->mapTo(dialog, QPoint(0, note->height())).y() <= table->mapTo(dialog, QPoint()).y());
        QVERIFY(note->mapTo(dialog, QPoint(note->width(), 0)).x() <= dialog->width());
    }
    // The preview's row count can stand for the number of questions only because these files hold
    // two or four, within the five rows it shows. A longer file would need its own count.
    const int rows = table->model()->rowCount();
    click(shownButton(dialog, u"Import %1 questions"_s.arg(rows)));
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    QTRY_VERIFY(!f.page->busy());
    const QList<QByteArray> sent = f.posted();
    QCOMPARE(sent.size(), rows);
    // The body is parsed and not compared as bytes, so the check is about the decoded text: what
    // was previewed is what was sent, accents and quotes included.
    QCOMPARE(QString::fromStdString(Json::parse(sent.front().toStdString()).at("question_text").get<std::string>()), text);
}

void TestQuestionImport::stopsAfterTheQuestionUnderWay() {
    ImportFixture f;
    auto release = std::make_shared<bool>(false);
    auto count = std::make_shared<int>(0);
    // The second answer is held back until `release` turns true. This keeps one question under way
    // for as long as the test needs to look at the dialog and click "Stop".
    f.server.on("POST", kQuestions, [count, release](const HttpRequest &) {
        HttpResponse response = jsonResponse(201, ok({{"id", 100 + ++*count}}));
        if (*count == 2) response.until = [release] { return *release; };
        return response;
    });
    f.choose(questionsFile(5));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    auto *import = shownButton(dialog, u"Import 5 questions"_s);
    click(import);
    // Waits for the second request to reach the server, although it has no answer yet, so the
    // state checked below cannot change on its own.
    QTRY_COMPARE(f.server.arrived("POST", kQuestions), 2);
    QTRY_COMPARE(labelTexts(dialog, u"importProgressText"_s), QStringList{u"Importing 2 of 5…"_s});
    // The bar counts the finished questions, the text the one being sent: with the second under
    // way they show 1 and 2.
    QCOMPARE(dialog->findChild<QProgressBar *>()->value(), 1);
    QVERIFY(!import->isEnabled());
    auto *stop = shownButton(dialog, u"Stop"_s);
    QVERIFY(stop->isEnabled());
    QCOMPARE(dialog->focusWidget(), stop);
    // Neither Escape nor a click outside leaves while a question is sent.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mousePress(f.pages.findChild<QWidget *>(u"dialogBarrier"_s), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(dialog->isVisible());

    // Stopping does not drop the request under way. Once its answer is released, question 2 counts
    // as added, hence "Added 2 of 5", and question 3 is never sent.
    click(stop);
    QVERIFY(!stop->isEnabled());
    *release = true;
    QTRY_COMPARE(labelTexts(dialog, u"importProgressText"_s),
                 QStringList{u"Stopped. Added 2 of 5 questions. Rows 2–3 were added."_s});
    QCOMPARE(f.settled().size(), 2);
    QCOMPARE(f.posted(), sentBodies(2));
    // Stopping is not a failure, so its outcome appears in the progress text and the error notice
    // stays hidden.
    QVERIFY(!dialog->findChild<ErrorNotice *>()->isVisible());
    QCOMPARE(dialog->focusWidget(), shownButton(dialog, u"Close"_s));
    // Now Escape closes it like "Close", and the page loads again.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    QTRY_COMPARE(f.reloads(), 1);
    QTRY_VERIFY(!f.page->busy());
}

void TestQuestionImport::sessionEndStopsTheImport() {
    ImportFixture f;
    auto count = std::make_shared<int>(0);
    f.server.on("POST", kQuestions, [count](const HttpRequest &) {
        // Question 1 is added and the post of question 2 is answered with 401, so the session ends
        // in the middle of the import.
        if (++*count == 2) return jsonResponse(401, {{"message", "Unauthenticated."}});
        return jsonResponse(201, ok({{"id", 100 + *count}}));
    });
    f.choose(questionsFile(4));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    click(shownButton(dialog, u"Import 4 questions"_s));
    // The end of the session shows in two places, on the page behind and as an alert inside the
    // dialog.
    QTRY_VERIFY(showsText(f.page, u"Your session ended. Go back to sign in again."_s));
    QTRY_VERIFY(showsText(dialog, u"Session ended"_s));
    // Found by its object name, since the dialog has more than one button called "Close".
    click(dialog->findChild<QPushButton *>(u"sessionEndedClose"_s));
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    QTRY_VERIFY(!f.page->busy());
    // Signed in again, so that the server side can settle: the import sent
    // nothing after the question that ended the session.
    signIn(f.api);
    f.settled();
    // Question 2 is among the bodies because it was sent, though refused; questions 3 and 4 must
    // not be.
    QCOMPARE(f.posted(), sentBodies(2));
    // Unlike after a failure or a stop, the contest is not loaded again, although question 1 was
    // added.
    QCOMPARE(f.reloads(), 0);
}

void TestQuestionImport::goesOnWithTheRemaining_data() {
    QTest::addColumn<QByteArray>("file");
    // These are numbers of requests, not of questions, and a question sent again takes a new one.
    // With {3, 5}, request 3 is question 3 and fails, request 4 sends it again, request 5 is
    // question 4 and fails, and request 6 sends that again.
    QTest::addColumn<QList<int>>("failing");  // the requests answered with a failure, counted from 1
    QTest::addColumn<int>("stopAt");          // the request under way when "Stop" is clicked; 0: none
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("buttons");  // the button that goes on, after each outcome
    QTest::addColumn<QList<int>>("sent");      // the questions posted, in order
    const QString locked = u" Editing is locked for this contest."_s;
    // The failed question is not added, so it is among the remaining 6 - 2 = 4 and is sent a
    // second time: seven posts for six questions.
    QTest::newRow("a failure, then the rest")
        << questionsFile(6) << QList<int>{3} << 0
        << QStringList{u"Added 2 of 6 questions. Rows 2–3 were added."_s + locked}
        << QStringList{u"Import the remaining 4"_s} << QList<int>{1, 2, 3, 3, 4, 5, 6};
    QTest::newRow("one added")
        << questionsFile(6) << QList<int>{2} << 0
        << QStringList{u"Added 1 of 6 questions. Row 2 was added."_s + locked}
        << QStringList{u"Import the remaining 5"_s} << QList<int>{1, 2, 2, 3, 4, 5, 6};
    // With nothing added there are no rows to name, so the outcome leaves that sentence out.
    QTest::newRow("none added")
        << questionsFile(6) << QList<int>{1} << 0 << QStringList{u"Added 0 of 6 questions."_s + locked}
        << QStringList{u"Import the remaining 6"_s} << QList<int>{1, 1, 2, 3, 4, 5, 6};
    // The rows are the file's: the blank row 3 holds no question.
    QTest::newRow("failing again, past a blank row")
        << questionsFile(6, 1) << QList<int>{3, 5} << 0
        << QStringList{u"Added 2 of 6 questions. Rows 2–4 were added."_s + locked,
                       u"Added 3 of 6 questions. Rows 2–5 were added."_s + locked}
        << QStringList{u"Import the remaining 4"_s, u"Import the remaining 3"_s}
        << QList<int>{1, 2, 3, 3, 4, 4, 5, 6};
    // The question under way at the stop is still added, so going on starts with question 3 and
    // none is sent twice.
    QTest::newRow("stopped") << questionsFile(6) << QList<int>() << 2
                             << QStringList{u"Stopped. Added 2 of 6 questions. Rows 2–3 were added."_s}
                             << QStringList{u"Import the remaining 4"_s} << QList<int>{1, 2, 3, 4, 5, 6};
}

void TestQuestionImport::goesOnWithTheRemaining() {
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, failing);
    QFETCH(int, stopAt);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, buttons);
    QFETCH(QList<int>, sent);
    ImportFixture f;
    auto count = std::make_shared<int>(0);
    auto release = std::make_shared<bool>(false);
    f.server.on("POST", kQuestions, [count, release, failing, stopAt](const HttpRequest &) {
        ++*count;
        // A failing request is answered at once; only a successful one can be held back for
        // "Stop". As the count starts at 1, `stopAt` 0 holds none.
        if (failing.contains(*count)) return jsonResponse(422, {{"message", "Editing is locked for this contest."}});
        HttpResponse response = jsonResponse(201, ok({{"id", 100 + *count}}));
        if (*count == stopAt) response.until = [release] { return *release; };
        return response;
    });
    f.choose(file);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    click(shownButton(dialog, u"Import 6 questions"_s));
    // The order matters: the request has to be waiting at the server before "Stop" is clicked, and
    // is released only afterwards. Otherwise the import could run on past the question meant to be
    // the last.
    if (stopAt) {
        QTRY_COMPARE(f.server.arrived("POST", kQuestions), stopAt);
        click(shownButton(dialog, u"Stop"_s));
        *release = true;
    }
    auto *notice = dialog->findChild<ErrorNotice *>();
    for (qsizetype round = 0; round < buttons.size(); ++round) {
        QPushButton *next = nullptr;
        // Each round waits for a button with its own remaining count, such as 4 and then 3, so it
        // cannot mistake the previous outcome for the new one.
        QTRY_VERIFY((next = shownButton(dialog, buttons[round])));
        // A failure is told in the notice and a stop in the progress text, so the outcome is read
        // from whichever is in use.
        const QString outcome =
            notice->isVisible() ? notice->text() : labelTexts(dialog, u"importProgressText"_s).join(u'\n');
        QCOMPARE(outcome, outcomes[round]);
        QCOMPARE(next->text(), buttons[round]);
        QCOMPARE(dialog->focusWidget(), shownButton(dialog, u"Close"_s));
        click(next);
        // While it goes on, it cannot be started a second time.
        QVERIFY(!next->isEnabled());
        QCOMPARE(dialog->focusWidget(), shownButton(dialog, u"Stop"_s));
    }
    // Every question is added now: the dialog closes and the page loads again.
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    QTRY_COMPARE(f.reloads(), 1);
    QTRY_VERIFY(!f.page->busy());
    f.settled();
    // Compares all posts of all rounds: none may be skipped, and only the failed questions may
    // come twice.
    QCOMPARE(f.posted(), sentBodies(sent));
}

void TestQuestionImport::unansweredQuestionIsLookedFor_data() {
    QTest::addColumn<QString>("fault");     // how the third question's exchange ends: "time-out", "broken"
    QTest::addColumn<bool>("recorded");     // the server added the third question all the same
    QTest::addColumn<bool>("before");       // the contest held the same question before the import
    QTest::addColumn<bool>("reloadFails");  // loading the contest fails once, right after the fault
    QTest::addColumn<QString>("button");    // what goes on after the fault
    QTest::addColumn<QList<int>>("sent");   // the questions posted, in order
    const QList<int> once{1, 2, 3, 4, 5, 6};
    const QList<int> again{1, 2, 3, 3, 4, 5, 6};
    QTest::newRow("time-out, added") << u"time-out"_s << true << false << false << u"Import the remaining 3"_s << once;
    QTest::newRow("time-out, not added")
        << u"time-out"_s << false << false << false << u"Import the remaining 4"_s << again;
    QTest::newRow("time-out, added, in the contest before")
        << u"time-out"_s << true << true << false << u"Import the remaining 3"_s << once;
    QTest::newRow("time-out, not added, in the contest before")
        << u"time-out"_s << false << true << false << u"Import the remaining 4"_s << again;
    QTest::newRow("broken exchange, added")
        << u"broken"_s << true << false << false << u"Import the remaining 3"_s << once;
    QTest::newRow("time-out, added, contest loaded only on going on")
        << u"time-out"_s << true << false << true << u"Import the remaining 4"_s << once;
}

// The third question's answer never comes; the server may have added it.
// The contest is loaded again before anything more is sent, and a question
// found there beyond the copies it held already is not sent a second time.
void TestQuestionImport::unansweredQuestionIsLookedFor() {
    QFETCH(QString, fault);
    QFETCH(bool, recorded);
    QFETCH(bool, before);
    QFETCH(bool, reloadFails);
    QFETCH(QString, button);
    QFETCH(QList<int>, sent);
    auto stored = std::make_shared<Json>(Json::array());
    if (before) stored->push_back(storedQuestion(3));
    Json details = contest();
    details["questions"] = *stored;
    ImportFixture f(details, 1500);
    auto count = std::make_shared<int>(0);
    auto release = std::make_shared<bool>(false);
    auto last = std::make_shared<bool>(false);  // the last question's answer, held to read the dialog
    f.server.on("POST", kQuestions, [=](const HttpRequest &request) {
        const int n = Json::parse(request.body.toStdString()).at("points").get<int>();
        ++*count;
        if (*count != 3 || recorded) stored->push_back(storedQuestion(n));
        HttpResponse response = jsonResponse(201, ok({{"id", 500 + n}}));
        if (*count == 3 && fault == u"time-out"_s) response.until = [release] { return *release; };
        if (*count == 3 && fault == u"broken"_s) response.drop = true;
        if (n == 6) response.until = [last] { return *last; };
        return response;
    });
    auto loads = std::make_shared<int>(0);
    f.server.on("GET", kContest, [=](const HttpRequest &) {
        if (++*loads == 1 && reloadFails) return jsonResponse(503, {{"message", "Unavailable"}});
        Json answer = contest();
        answer["questions"] = *stored;
        return jsonResponse(200, ok(answer));
    });
    f.choose(questionsFile(6));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    click(shownButton(dialog, u"Import 6 questions"_s));

    const QString found = u"Row 4 was found on the server after its answer did not come, and counted as added."_s;
    QPushButton *next = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((next = shownButton(dialog, button)), 10000);
    *release = true;
    auto *notice = dialog->findChild<ErrorNotice *>();
    QVERIFY(notice->isVisible());
    const bool known = recorded && !reloadFails;
    QVERIFY2(notice->text().startsWith(known ? u"Added 3 of 6 questions. Rows 2–4 were added. "_s
                                             : u"Added 2 of 6 questions. Rows 2–3 were added. "_s),
             qPrintable(notice->text()));
    QCOMPARE(labelTexts(dialog, u"importFound"_s), known ? QStringList{found} : QStringList());
    QCOMPARE(f.posted(), sentBodies(3));
    QCOMPARE(dialog->focusWidget(), shownButton(dialog, u"Close"_s));

    // The remaining questions: the one found added is not among them.
    click(next);
    QTRY_COMPARE(f.server.arrived("POST", kQuestions), sent.size());
    QCOMPARE(labelTexts(dialog, u"importFound"_s), recorded ? QStringList{found} : QStringList());
    *last = true;
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    QTRY_VERIFY(!f.page->busy());
    f.settled();
    QCOMPARE(f.posted(), sentBodies(sent));
}

void TestQuestionImport::savesATemplate_data() {
    QTest::addColumn<QString>("format");  // chosen in the save dialog; empty: the dialog is cancelled
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QByteArray>("bytes");  // the file saved; empty: none
    QTest::addColumn<QString>("error");
    const QString comma = u"CSV, comma-separated (*.csv)"_s;
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding. The import further down has to read past it to find the first column's name.
    const QByteArray commas = "\xEF\xBB\xBFquestion_text,option_a,option_b,option_c,option_d,correct_answer,points\r\n"
                              "Which planet is closest to the Sun?,Mercury,Venus,Earth,Mars,A,1\r\n";
    QTest::newRow("comma-separated") << comma << true << commas << QString();
    // Every comma can be replaced because none of the template's values contains one. This row
    // also checks that the import accepts semicolons as separators.
    QTest::newRow("semicolon-separated") << u"CSV, semicolon-separated (*.csv)"_s << true
                                         << QByteArray(commas).replace(',', ';') << QString();
    QTest::newRow("cancelled") << QString() << true << QByteArray() << QString();
    QTest::newRow("not writable") << comma << false << QByteArray() << u"Unable to save the template file."_s;
}

void TestQuestionImport::savesATemplate() {
    QFETCH(QString, format);
    QFETCH(bool, writable);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    ImportFixture f;
    // Only needed by the import at the end; saving the template must not reach this route.
    f.server.on("POST", kQuestions, 201, ok({{"id", 100}}));
    // A folder that does not exist cannot be written into.
    const QString path = f.files.filePath(writable ? u"template.csv"_s : u"missing/template.csv"_s);
    // An empty format stands for a cancelled dialog, so no path is handed over.
    desktop::answerNextSaveFile(format.isEmpty() ? std::nullopt : std::optional<QString>(path), format);
    auto *save = named<QAbstractButton>(f.page, u"Save template…"_s);
    QVERIFY(save);
    click(save);
    QTRY_VERIFY(!f.page->busy());
    QTRY_COMPARE(showsText(f.page, u"Unable to save the template file."_s), !error.isEmpty());
    // Neither cancelling nor a failed save may leave a file behind.
    QCOMPARE(QFile::exists(path), !bytes.isEmpty());
    QTRY_COMPARE(f.pages.focusWidget(), save);
    // Saving a template sends nothing.
    QVERIFY(f.settled().isEmpty());
    // The cancelled and the unwritable rows end here, as there is no file to compare or import.
    if (bytes.isEmpty()) return;
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);

    // The template imports as it is: its example is one valid question.
    f.chooseAt(path);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Import questions"_s)));
    QCOMPARE(labelTexts(dialog, u"importCount"_s), QStringList{u"1 question"_s});
    // No note about the encoding or a lost character may appear: the file is UTF-8, and its only
    // "?" ends the question.
    QCOMPARE(labelTexts(dialog, u"importNote"_s), QStringList());
    auto *table = dialog->findChild<QAbstractItemView *>();
    QCOMPARE(table->model()->rowCount(), 1);
    QCOMPARE(table->model()->index(0, 0).data().toString(), u"2"_s);
    QCOMPARE(table->model()->index(0, 2).data().toString(), u"A. Mercury"_s);
    click(shownButton(dialog, u"Import 1 question"_s));
    QTRY_VERIFY(!shownDialog(u"Import questions"_s));
    QTRY_COMPARE(f.reloads(), 1);
    QTRY_VERIFY(!f.page->busy());
    const Json body{{"question_text", "Which planet is closest to the Sun?"},
                    {"option_a", "Mercury"},
                    {"option_b", "Venus"},
                    {"option_c", "Earth"},
                    {"option_d", "Mars"},
                    {"points", 1},
                    {"correct_answer", "A"}};
    // Just one post, with the points as the number 1. The byte order mark and the choice of
    // separator leave no trace in it, so both formats expect the same body.
    QCOMPARE(f.posted(), QList<QByteArray>{QByteArray::fromStdString(body.dump())});
}

MOLVARO_SCREEN_TEST_MAIN(TestQuestionImport)
#include "tst_question_import.moc"
