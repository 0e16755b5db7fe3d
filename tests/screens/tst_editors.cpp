// The question and contest editors: what they show, what they refuse to
// send, and the exact request they send.

#include "data/event_repository.h"
#include "screen_support.h"
#include "ui/common/session_dialog.h"
#include "ui/events/question_editor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kQuestions = "/api/institutions/contests/12/questions";

// Sets the text of a one-line or multi-line field by typing it.
void type(QWidget *field, const QString &text) {
    QVERIFY2(field, "field not found");
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->clear();
    else
        static_cast<QPlainTextEdit *>(field)->clear();
    QTest::keyClicks(field, text);
}

QString textOf(QWidget *field) {
    if (auto *line = qobject_cast<QLineEdit *>(field)) return line->text();
    return static_cast<QPlainTextEdit *>(field)->toPlainText();
}

// An editor form in its dialog over a signed-in session on the test server.
template <typename Editor>
struct EditorFixture {
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    EventRepository events{&api};
    Editor *editor = nullptr;
    EditorDialog *dialog = nullptr;
    // What the form handed back: nothing until it finished.
    std::optional<bool> finished;

    EditorFixture() {
        serveSession(server);
        signIn(api);
        server.clearRequests();
    }
    ~EditorFixture() { delete dialog; }

    void show(Editor *form) {
        editor = form;
        dialog = new EditorDialog(&api, editor);
        QObject::connect(editor, &Editor::finished, editor, [this](bool saved) { finished = saved; });
        dialog->show();
    }
    QWidget *field(const QString &label) const {
        QWidget *found = named<QWidget>(dialog, label);
        return found;
    }
    QPushButton *button(const QString &label) const { return named<QPushButton>(dialog, label); }
    QPushButton *save() const {
        for (auto *b : dialog->findChildren<QPushButton *>())
            if (b->isDefault()) return b;
        return nullptr;
    }
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

using QuestionFixture = EditorFixture<QuestionEditor>;

const QStringList kQuestionFields = {u"Question"_s, u"Option A"_s, u"Option B"_s, u"Option C"_s,
                                     u"Option D"_s, u"Points"_s};

void fillQuestion(QuestionFixture &f) {
    type(f.field(u"Question"_s), u"Which gas do plants take in?"_s);
    type(f.field(u"Option A"_s), u"Oxygen"_s);
    type(f.field(u"Option B"_s), u"Carbon dioxide"_s);
    type(f.field(u"Option C"_s), u"Nitrogen"_s);
    type(f.field(u"Option D"_s), u"Helium"_s);
    type(f.field(u"Points"_s), u"5"_s);
}

}  // namespace

class TestEditors : public QObject {
    Q_OBJECT
private slots:
    void questionChecks_data();
    void questionChecks();
    void questionBody_data();
    void questionBody();
    void questionServerRefusal();
};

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
    type(f.field(label), text);
    QVERIFY(!showsText(f.dialog, message));  // checked only on save
    click(f.save());
    QVERIFY(showsText(f.dialog, message));
    // The message belongs to that field alone, and it has the focus.
    for (const QString &other : kQuestionFields)
        QCOMPARE(f.field(other)->accessibleDescription(), other == label ? message : QString());
    QCOMPARE(f.dialog->focusWidget(), f.field(label));
    QVERIFY(f.settled().isEmpty());
    QVERIFY(!f.finished);
    // Escape does not close the editor; Cancel does, handing back nothing.
    QTest::keyClick(f.field(label), Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    click(f.button(u"Cancel"_s));
    QCOMPARE(f.finished, std::optional<bool>(false));
}

void TestEditors::questionBody_data() {
    QTest::addColumn<QByteArray>("record");  // the question edited, or empty to add one
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("typed");  // texts typed into the six fields; null keeps the field
    QTest::addColumn<QStringList>("shown");  // the six fields' texts when the form opens
    QTest::addColumn<int>("answer");         // the drop-down entry chosen, or -1
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("add, trimmed, points and answer left")
        << QByteArray() << "Add question"
        << QStringList{u"  Which gas do plants take in?  "_s, u" Oxygen"_s, u"Carbon dioxide "_s,
                       u"Nitrogen"_s, u"Helium"_s, QString()}
        << QStringList{QString(), QString(), QString(), QString(), QString(), u"1"_s} << -1
        << QByteArray("POST") << kQuestions
        << QByteArray(R"({"question_text":"Which gas do plants take in?","option_a":"Oxygen",)"
                      R"("option_b":"Carbon dioxide","option_c":"Nitrogen","option_d":"Helium",)"
                      R"("points":1,"correct_answer":"A"})");
    QTest::newRow("add, another answer and points")
        << QByteArray() << "Add question"
        << QStringList{u"Q"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u" 1000000 "_s}
        << QStringList{QString(), QString(), QString(), QString(), QString(), u"1"_s} << 2
        << QByteArray("POST") << kQuestions
        << QByteArray(R"({"question_text":"Q","option_a":"a","option_b":"b","option_c":"c",)"
                      R"("option_d":"d","points":1000000,"correct_answer":"C"})");
    QTest::newRow("edit without points")
        << QByteArray(R"({"id":40,"question_text":"Symbol of sodium?","option_a":"S","option_b":"Na",)"
                      R"("option_c":"So","option_d":"N","correct_answer":"B"})")
        << "Edit question" << QStringList{QString(), QString(), QString(), QString(), QString(), QString()}
        << QStringList{u"Symbol of sodium?"_s, u"S"_s, u"Na"_s, u"So"_s, u"N"_s, u"1"_s} << -1
        << QByteArray("PUT") << kQuestions + "/40"
        << QByteArray(R"({"question_text":"Symbol of sodium?","option_a":"S","option_b":"Na",)"
                      R"("option_c":"So","option_d":"N","points":1,"correct_answer":"B"})");
    QTest::newRow("edit, numbers as text and a new answer")
        << QByteArray(R"({"id":41,"question_text":"2+2","option_a":3,"option_b":4,"option_c":5,)"
                      R"("option_d":22,"points":3,"correct_answer":"B"})")
        << "Edit question" << QStringList{QString(), QString(), QString(), QString(), QString(), QString()}
        << QStringList{u"2+2"_s, u"3"_s, u"4"_s, u"5"_s, u"22"_s, u"3"_s} << 3
        << QByteArray("PUT") << kQuestions + "/41"
        << QByteArray(R"({"question_text":"2+2","option_a":"3","option_b":"4","option_c":"5",)"
                      R"("option_d":"22","points":3,"correct_answer":"D"})");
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
    f.server.on(method, path, 200, {{"success", true}, {"data", {{"id", 41}}}});
    std::optional<Json> question;
    if (!record.isEmpty()) question = Json::parse(record.toStdString());
    f.show(new QuestionEditor(&f.events, 12, question));
    QCOMPARE(f.dialog->windowTitle(), title);
    for (int i = 0; i < kQuestionFields.size(); ++i) {
        QCOMPARE(textOf(f.field(kQuestionFields[i])), shown[i]);
        if (!typed[i].isNull()) type(f.field(kQuestionFields[i]), typed[i]);
    }
    auto *correct = named<QComboBox>(f.dialog, u"Correct answer"_s);
    QVERIFY(correct);
    if (answer >= 0) {
        // Chosen with the keyboard, as a user would.
        correct->setFocus();
        while (correct->currentIndex() < answer) QTest::keyClick(correct, Qt::Key_Down);
    }
    QVERIFY(f.server.requests().isEmpty());
    click(f.save());
    QTRY_COMPARE(f.finished, std::optional<bool>(true));
    const auto sent = f.settled();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    QCOMPARE(sent.first().path(), path);
    QCOMPARE(sent.first().body, body);
}

void TestEditors::questionServerRefusal() {
    QuestionFixture f;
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
    f.dialog->close();
    QTest::keyClick(f.dialog, Qt::Key_Escape);
    QVERIFY(f.dialog->isVisible());
    QTRY_VERIFY(showsText(f.dialog, u"This contest can no longer be changed."_s));
    QVERIFY(f.dialog->isVisible());
    QVERIFY(!f.finished);
    QCOMPARE(f.save()->text(), u"Save question"_s);
    QVERIFY(f.save()->isEnabled());
    QCOMPARE(textOf(f.field(u"Option B"_s)), u"Carbon dioxide"_s);
    QCOMPARE(f.server.arrived("POST", kQuestions), 1);
}

MOLVARO_SCREEN_TEST_MAIN(TestEditors)
#include "tst_editors.moc"
