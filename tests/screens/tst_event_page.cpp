// The event page: loading, the section switch, the summary card, busy and
// session rules, a contest's controls and actions, a competition's
// participants, and opening it from the workspace.

#include "screen_support.h"
#include "ui/common/load_state.h"
#include "ui/common/session_dialog.h"
#include "ui/common/text_card.h"
#include "ui/events/event_management.h"
#include "ui/workspace/workspace.h"

#include <QAccessible>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// The two kinds live under different prefixes, "institutions" for contests and "institution" for
// competitions. Both constants end in 12, the id that open() gives the page, so a change of one
// needs a change of the other. Sub-resources are reached by appending to them, as in kContest +
// "/results".
const QByteArray kContest = "/api/institutions/contests/12";
const QByteArray kCompetition = "/api/institution/competitions/12";

Json parse(const char *text) { return Json::parse(text); }

// An ISO date-time `days` from now, in UTC.
std::string fromNow(int days) {
    // A negative count gives a moment in the past: fromNow(-1) is this time yesterday, which the
    // tests use for an event that has started.
    return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODate).toStdString();
}

// Every question has the same four options, so only the id, the text and the correct letter vary.
// The letter is taken as JSON and stored as given, which lets a test pass a lower-case "b". Tests
// that need a question without points erase that member afterwards.
Json question(int id, const char *text, const Json &correct) {
    Json q = {{"id", id}, {"question_text", text}, {"option_a", "Oxygen"}, {"option_b", "Carbon dioxide"},
              {"option_c", "Nitrogen"}, {"option_d", "Helium"}, {"points", 2}};
    q["correct_answer"] = correct;
    return q;
}

// The contest starts `days` from now and lasts one day, so days = 1 means it starts tomorrow and
// days = -1 means it started yesterday. The defaults describe an editable draft: not started, no
// submissions, no questions.
Json contest(const char *status = "draft", int days = 1, int submissions = 0, Json questions = Json::array()) {
    Json record = {{"id", 12}, {"name", "County qualifier"}, {"status", status}, {"submissions_count", submissions},
                   {"start_date", fromNow(days)}, {"end_date", fromNow(days + 1)}};
    record["questions"] = std::move(questions);
    return record;
}

// The id sits beside the nested player, not inside it. Removal builds its address from that outer
// player_id, while the card shows the nested username and email.
Json player(int id, const char *name) {
    return {{"player_id", id}, {"player", {{"username", name}, {"email", std::string(name) + "@school.example"}}}};
}

// A null `places` leaves remaining_slots out altogether instead of sending it as null, which is
// how the rows with unknown places are made. Any other value, 0 included, is sent as it is.
Json competition(const char *status, int days, const Json &places, Json players = Json::array()) {
    Json record = {{"id", 12}, {"name", "National Chemistry Olympiad"}, {"status", status},
                   {"start_date", fromNow(days)}, {"end_date", fromNow(days + 1)}};
    if (!places.is_null()) record["remaining_slots"] = places;
    record["selected_players"] = std::move(players);
    return record;
}

// The dialog shown now with this title, if any.
QDialog *shownDialog(const QString &title) {
    // A dialog is a window of its own, so it is looked for among the top-level widgets and not
    // below the page. Hidden dialogs are passed over, which also lets a test wait for a dialog to
    // go away. The title has to match exactly.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    return nullptr;
}

// The texts shown by `root` and the widgets below it, in order: the texts
// of cards that draw their own (paragraph by paragraph) and of visible labels.
QStringList labelTexts(const QWidget *root) {
    // Tests compare the result with a whole list, so an extra, missing or reordered text fails
    // them.
    QStringList texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() leaves out the widget it is called on, and a card may itself be the one that
    // draws the texts, so the root is put in front by hand. The cast only serves the list's
    // element type; nothing is changed through it.
    widgets.prepend(const_cast<QWidget *>(root));
    for (auto *widget : widgets) {
        // Visibility is judged relative to the root, so a label inside a hidden parent is skipped
        // too. The root is exempt because the question makes no sense of a widget relative to
        // itself.
        if (widget != root && !widget->isVisibleTo(root)) continue;
        if (auto *card = qobject_cast<TextCard *>(widget)) texts << card->texts();
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

// An event page pushed over a root page on the test server.
struct PageFixture {
    // The order of these members matters. The api takes its address from the server, so the server
    // has to be built first. Destruction runs backwards, so the page stack goes before the api
    // that its pages hold a pointer to, and the api before the server.
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    PageStack pages;
    // The pointer turns null by itself when the page is destroyed, which is how a test sees that a
    // closed page is really gone. Apart from content() and path(), the helpers below use it
    // unchecked and need an existing page.
    QPointer<EventManagement> page;

    // Leaves a signed-in api and a shown stack holding nothing but a plain root page. The stack
    // has to be shown because later checks ask about visibility and keyboard focus.
    PageFixture() {
        serveSession(server);
        signIn(api);
        // Signing in makes requests of its own; they are dropped so that they do not count in a
        // test.
        server.clearRequests();
        // The root gives Back and close a page to return to once the event page is taken off.
        pages.setRoot(new QWidget);
        pages.resize(1366, 864);
        pages.show();
    }

    QByteArray path() const { return page && page->competition() ? kCompetition : kContest; }

    // Serves the details, pushes the page and waits until its content is there. A test that
    // expects the first load to fail cannot use this, because the wait would never succeed; it
    // pushes its page by hand.
    void open(bool isCompetition, const Json &details) {
        // The answer is in place before the page exists, so its first load finds it. Serving the
        // same method and path again later replaces the answer, and tests do so to change what a
        // reload brings.
        server.on("GET", isCompetition ? kCompetition : kContest, 200, ok(details));
        page = new EventManagement(&api, 12, isCompetition);
        pages.push(page);
        QTRY_VERIFY(content());
        // The first load is forgotten here, so request counts in the tests start at zero on a
        // loaded page.
        server.clearRequests();
    }
    // The finished content (summary and section), or nullptr while loading or failed.
    QWidget *content() const { return page ? shown("eventContent") : nullptr; }
    // The shown widget of this object name below the page, if any.
    QWidget *shown(const char *name) const {
        // Several widgets can share an object name, as question cards do, and one may be hidden.
        // The first visible one is taken, not simply the first one found.
        for (auto *widget : page->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(page)) return widget;
        return nullptr;
    }
    // Buttons are found by accessible name because the visible text can differ: "Contest &
    // questions" carries a doubled ampersand, and "Change contest status" reads "Change status ▾".
    // Disabled buttons are found as well, so a test can check isEnabled() on the result; null
    // means that none is visible.
    QAbstractButton *button(const QString &name) const {
        for (auto *b : page->findChildren<QAbstractButton *>())
            if (b->accessibleName() == name && b->isVisibleTo(page)) return b;
        return nullptr;
    }
    // Keeps the order in which the page holds its buttons, so index 1 of "Delete question" belongs
    // to the second question.
    QList<QAbstractButton *> buttons(const QString &name) const {
        QList<QAbstractButton *> found;
        for (auto *b : page->findChildren<QAbstractButton *>())
            if (b->accessibleName() == name && b->isVisibleTo(page)) found << b;
        return found;
    }
    // An empty string means that no notice is visible, even if a hidden one still holds a text.
    // This notice carries the messages of failed actions; a failed load shows its message in the
    // content area instead.
    QString error() const {
        auto *notice = page->findChild<ErrorNotice *>();
        return notice && notice->isVisibleTo(page) ? notice->text() : QString();
    }
    // A missing label and a hidden one both give an empty string, so an empty result shows only
    // that nothing is displayed under this name.
    QString label(const char *name) const {
        auto *found = page->findChild<QLabel *>(QString::fromLatin1(name));
        return found && found->isVisibleTo(page) ? found->text() : QString();
    }
    // Reads the actions straight from the menu without opening it. The menu has to exist, so this
    // is for contest pages.
    QStringList statusOptions() const {
        QStringList options;
        for (QAction *action : page->findChild<QMenu *>(u"statusMenu"_s)->actions()) options << action->text();
        return options;
    }
    // Triggers the action directly, with no popup to open and close. A value the menu does not
    // offer triggers nothing, and the test then fails on the effect it waits for.
    void chooseStatus(const QString &value) const {
        for (QAction *action : page->findChild<QMenu *>(u"statusMenu"_s)->actions())
            if (action->text() == value) action->trigger();
    }
    // For checks on the complete list of requests, above all that nothing was sent. Looking at the
    // server's list at once could miss a request still on its way.
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

}  // namespace

class TestEventPage : public QObject {
    Q_OBJECT
private slots:
    void summaryCard_data();
    void summaryCard();
    void switchingSectionsLoadsAgain();
    void failedLoadKeepsTheSwitch();
    void oddRecordFailsTheLoad_data();
    void oddRecordFailsTheLoad();
    void busyPageRefusesEverythingButTryAgain();
    void sessionEndTurnsThePage();
    void contestControls_data();
    void contestControls();
    void questionCards();
    void questionTextWraps_data();
    void questionTextWraps();
    void statusChange_data();
    void statusChange();
    void deleteQuestion_data();
    void deleteQuestion();
    void backgroundReloadWaitsForTheAction();
    void failedActionShowsItsMessage();
    void confirmationOpening_data();
    void confirmationOpening();
    void competitionControls_data();
    void competitionControls();
    void selectRefusesOnFreshDetails_data();
    void selectRefusesOnFreshDetails();
    void selectThroughThePicker();
    void removeParticipant_data();
    void removeParticipant();
    void duplicateCopiesInOrder_data();
    void duplicateCopiesInOrder();
    void duplicateCancelledSendsNothing();
    void controlsWrapInANarrowWindow();
    void deletingFromTheWorkspace();
    void createContestOpensItsPage();
};

// ---------------------------------------------------------------- the page

void TestEventPage::summaryCard_data() {
    // The expected times are two hours ahead of the served ones: 06:30 UTC is expected as 08:30.
    // The rows therefore hold only when times are displayed in a zone with that offset on that
    // date.
    QTest::addColumn<bool>("isCompetition");
    QTest::addColumn<QByteArray>("details");
    QTest::addColumn<QStringList>("lines");  // heading, status line, [description], [facts]
    // The name wins when both a name and a title are present, and a time with fractions of a
    // second is read like one without.
    QTest::newRow("full contest")
        << false
        << QByteArray(R"({"id":12,"name":"County qualifier","title":"ignored","status":"published",
            "start_date":"2025-03-01T06:30:00Z","end_date":"2025-03-01T07:30:00.000000Z",
            "description":"Round one","duration_minutes":45,"max_attempts":2,"class_model":{"name":"Form 3A"}})")
        << QStringList{u"County qualifier"_s, u"published · 01/03/2025 08:30 – 01/03/2025 09:30"_s,
                       u"Round one"_s, u"45 minutes · 2 attempt(s) · Form 3A"_s};
    // The fallbacks: the title stands in for a missing name, an unreadable date counts as not
    // scheduled, and an empty description takes its whole line away. Missing facts become 30
    // minutes, 1 attempt and all students.
    QTest::newRow("bare contest")
        << false << QByteArray(R"({"id":12,"title":"Mock test","status":"draft","start_date":"soon","description":""})")
        << QStringList{u"Mock test"_s, u"draft · Not scheduled – Not scheduled"_s,
                       u"30 minutes · 1 attempt(s) · All institution students"_s};
    // A class without a name is shown like no class at all, while the attempts next to it are
    // still taken from the record.
    QTest::newRow("class without a name")
        << false << QByteArray(R"({"id":12,"name":"Quiz","status":"draft","class_model":{"id":3},"max_attempts":3})")
        << QStringList{u"Quiz"_s, u"draft · Not scheduled – Not scheduled"_s,
                       u"30 minutes · 3 attempt(s) · All institution students"_s};
    // A competition gets no line of facts, even though this record has a duration.
    QTest::newRow("competition")
        << true
        << QByteArray(R"({"id":12,"name":"Olympiad","status":"active","start_date":"2025-03-01T06:30:00Z",
            "duration_minutes":45,"remaining_slots":2})")
        << QStringList{u"Olympiad"_s, u"active · 01/03/2025 08:30 – Not scheduled"_s};
}

void TestEventPage::summaryCard() {
    QFETCH(bool, isCompetition);
    QFETCH(QByteArray, details);
    QFETCH(QStringList, lines);
    PageFixture f;
    f.open(isCompetition, Json::parse(details.toStdString()));
    auto *card = f.shown("eventSummary");
    QVERIFY(card);
    // Comparing the whole list also proves that optional lines are absent, not just empty.
    QCOMPARE(labelTexts(card), lines);
    const QString title = static_cast<QLabel *>(f.shown("barTitle"))->text();
    QCOMPARE(title, isCompetition ? u"Competition management"_s : u"Contest management"_s);
    // The segment shows its ampersand rather than underlining a letter.
    QCOMPARE(f.button(isCompetition ? u"Participants"_s : u"Contest & questions"_s)->text(),
             isCompetition ? u"Participants"_s : u"Contest && questions"_s);
    QVERIFY(f.button(u"Results"_s));
}

void TestEventPage::switchingSectionsLoadsAgain() {
    PageFixture f;
    // The Results section needs this second answer beside the event's own details.
    f.server.on("GET", kContest + "/results", 200,
                ok(parse(R"({"results":[{"rank":1,"player_name":"amina","score":9}],"stats":{"total_participants":1}})")));
    f.open(false, contest());
    QVERIFY(f.shown("contestSection"));
    click(f.button(u"Results"_s));
    QTRY_VERIFY(f.content());
    QVERIFY(!f.shown("contestSection"));
    // The sections are numbered in the order of the switch, so 1 is Results.
    QCOMPARE(f.page->section(), 1);
    // Opening Results asks for the event's details again and for the results, once each.
    // requestsTo() keeps the two apart although one path begins with the other.
    QCOMPARE(requestsTo(f.server, kContest).size(), 1);
    QCOMPARE(requestsTo(f.server, kContest + "/results").size(), 1);
    click(f.button(u"Contest & questions"_s));
    QTRY_VERIFY(f.shown("contestSection"));
    QCOMPARE(requestsTo(f.server, kContest).size(), 2);
    // The refresh button loads the shown section again.
    click(f.button(u"Refresh event"_s));
    // The click only starts the load, so the count is waited for. The three requests are one for
    // Results, one for the way back and one for this refresh.
    QTRY_COMPARE(requestsTo(f.server, kContest).size(), 3);
    // Still one: a refresh loads what the shown section needs and leaves the results alone.
    QCOMPARE(requestsTo(f.server, kContest + "/results").size(), 1);
}

void TestEventPage::failedLoadKeepsTheSwitch() {
    PageFixture f;
    f.open(true, competition("published", 3, 2));
    // The server's own message for a 422 is shown to the user word for word.
    f.server.on("GET", kCompetition + "/results", 422, {{"message", "Results are being computed."}});
    click(f.button(u"Results"_s));
    QTRY_VERIFY(f.button(u"Try again"_s));
    QVERIFY(showsText(f.page, u"Results are being computed."_s));
    // The switch and the refresh button have to survive a failed load, or the user could leave the
    // broken section only by leaving the page.
    QVERIFY(f.button(u"Participants"_s)->isEnabled());
    QVERIFY(f.button(u"Refresh event"_s)->isEnabled());
    // The failure is told in place of the content, so the notice for actions stays empty and the
    // message does not appear twice.
    QVERIFY(f.error().isEmpty());
    // A details answer that is not an object is no event.
    f.server.on("GET", kCompetition, 200, ok(Json::array()));
    click(f.button(u"Participants"_s));
    QTRY_VERIFY(showsText(f.page, u"Unable to load this event."_s));
    // From here the server answers properly, so "Try again" has to send a new request rather than
    // repeat the old outcome.
    f.server.on("GET", kCompetition, 200, ok(competition("published", 3, 2)));
    click(f.button(u"Try again"_s));
    QTRY_VERIFY(f.shown("participantsSection"));
}

void TestEventPage::oddRecordFailsTheLoad_data() {
    // The value is JSON source text, so the quotes inside R"("3")" make it a string and not the
    // number 3.
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("submissions as text") << QByteArray("submissions_count") << QByteArray(R"("3")");
    QTest::newRow("submissions as object") << QByteArray("submissions_count") << QByteArray(R"({"n":3})");
    QTest::newRow("submissions as true") << QByteArray("submissions_count") << QByteArray("true");
}

void TestEventPage::oddRecordFailsTheLoad() {
    // A record the page cannot show makes its load fail, with "Try again",
    // instead of leaving the progress indicator for ever.
    QFETCH(QByteArray, member);
    QFETCH(QByteArray, value);
    PageFixture f;
    Json odd = contest();
    // Only this one member differs from a record that loads, so the failure can come from nothing
    // else.
    odd[member.toStdString()] = Json::parse(value.toStdString());
    f.server.on("GET", kContest, 200, ok(odd));
    f.page = new EventManagement(&f.api, 12, false);
    f.pages.push(f.page);
    QTRY_VERIFY(f.button(u"Try again"_s));
    QVERIFY(showsText(f.page, u"Unable to load this event."_s));
    QVERIFY(!f.content());
    // Looks for the content whether visible or not: a half-built one must not be left behind the
    // error.
    QVERIFY(!f.page->findChild<QWidget *>(u"eventContent"_s));
    QVERIFY(f.button(u"Refresh event"_s)->isEnabled());
    f.server.on("GET", kContest, 200, ok(contest()));
    click(f.button(u"Try again"_s));
    QTRY_VERIFY(f.shown("contestSection"));
}

void TestEventPage::busyPageRefusesEverythingButTryAgain() {
    PageFixture f;
    f.open(false, contest());
    // The server keeps a copy of the function that waits for this flag. Sharing the flag by
    // pointer lets the test release the answer later, and keeps it alive for as long as either
    // side needs it.
    auto release = std::make_shared<bool>(false);
    HttpResponse held = jsonResponse(200, ok(Json::array()));
    held.until = [release] { return *release; };
    f.server.on("GET", "/api/institutions/classes", held);
    // Editing first asks for the classes. With that answer held back, the page stays busy for as
    // long as the test wants.
    click(f.button(u"Edit contest"_s));
    // The one request is the one for the classes, which shows that the action is under way before
    // the page is checked.
    QTRY_COMPARE(f.server.requests().size(), 1);
    QVERIFY(f.page->busy());
    QVERIFY(f.page->findChild<QProgressBar *>()->isVisible());
    for (const QString &name : {u"Refresh event"_s, u"Contest & questions"_s, u"Results"_s, u"Back"_s,
                                u"Edit contest"_s, u"Add question"_s})
        QVERIFY2(!f.button(name)->isEnabled(), qPrintable(name));
    // Neither the back button's Escape nor a close request takes the page away.
    QTest::keyClick(f.page, Qt::Key_Escape);
    // close() reports whether the page may go, and a busy page refuses. The same call succeeds at
    // the end of the test, when the page is idle.
    QVERIFY(!PageStack::close(f.page));
    QCOMPARE(f.pages.currentWidget(), f.page.data());

    // A load that fails meanwhile offers "Try again", which works while busy.
    f.server.on("GET", kContest, 503, {{"message", "Maintenance."}});
    // The refresh button is disabled by now, so the load is started directly.
    f.page->_reload();
    QTRY_VERIFY(f.button(u"Try again"_s));
    QVERIFY(f.button(u"Try again"_s)->isEnabled());
    f.server.on("GET", kContest, 200, ok(contest()));
    click(f.button(u"Try again"_s));
    QTRY_VERIFY(f.content());

    // The editor opens once the classes arrive; closing it changes nothing.
    const int loads = int(requestsTo(f.server, kContest).size());
    *release = true;
    QDialog *editor = nullptr;
    QTRY_VERIFY((editor = shownDialog(u"Edit contest"_s)));
    // Cancelling ends the action without a change, so the page becomes idle and has no reason to
    // load again.
    click(named<QPushButton>(editor, u"Cancel"_s));
    QTRY_VERIFY(!f.page->busy());
    QVERIFY(!f.page->findChild<QProgressBar *>()->isVisible());
    QVERIFY(f.button(u"Refresh event"_s)->isEnabled());
    QVERIFY(f.button(u"Edit contest"_s)->isEnabled());
    QCOMPARE(requestsTo(f.server, kContest).size(), loads);
    // The keyboard focus is back on the control that started the action.
    QTRY_COMPARE(f.pages.focusWidget(), f.button(u"Edit contest"_s));
    QVERIFY(PageStack::close(f.page));
}

void TestEventPage::sessionEndTurnsThePage() {
    PageFixture f;
    f.open(false, contest());
    // Any answer of 401 ends the session.
    f.server.on("GET", kContest, 401, {{"message", "Unauthenticated."}});
    click(f.button(u"Refresh event"_s));
    QTRY_VERIFY(showsText(f.page, u"Your session ended. Go back to sign in again."_s));
    QVERIFY(showsText(f.page, u"Session ended"_s));
    // With the session over, refreshing could not succeed, so its button is gone and Back is the
    // way out.
    QVERIFY(!f.button(u"Refresh event"_s));
    click(f.button(u"Back"_s));
    // The guarded pointer becomes null only when the page is destroyed, so this asks for more than
    // the page being out of sight.
    QTRY_VERIFY(!f.page);
}

// ---------------------------------------------------------------- contests

void TestEventPage::contestControls_data() {
    // The rows pin down two rules. Editing needs a contest without submissions that is a draft, or
    // published with its start still ahead; a draft stays editable past its start. The menu offers
    // the statuses other than the current one, shrinks to completed and cancelled once the contest
    // is active or has submissions, and is empty for a finished contest.
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("submissions");
    QTest::addColumn<int>("startsInDays");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QStringList>("options");
    const QStringList stopOnly{u"completed"_s, u"cancelled"_s};
    QTest::newRow("draft") << "draft" << 0 << 1 << true
                           << QStringList{u"published"_s, u"active"_s, u"completed"_s, u"cancelled"_s};
    QTest::newRow("draft that started") << "draft" << 0 << -1 << true
                                        << QStringList{u"published"_s, u"active"_s, u"completed"_s, u"cancelled"_s};
    QTest::newRow("published, starts later") << "published" << 0 << 1 << true
                                             << QStringList{u"draft"_s, u"active"_s, u"completed"_s, u"cancelled"_s};
    QTest::newRow("published, started") << "published" << 0 << -1 << false
                                         << QStringList{u"draft"_s, u"active"_s, u"completed"_s, u"cancelled"_s};
    // One submission is enough to lock a contest, whatever its status and start: this row and the
    // next both start tomorrow.
    QTest::newRow("published with attempts") << "published" << 3 << 1 << false << stopOnly;
    QTest::newRow("draft with attempts") << "draft" << 1 << 1 << false << stopOnly;
    QTest::newRow("active") << "active" << 0 << -1 << false << stopOnly;
    QTest::newRow("completed") << "completed" << 0 << -1 << false << QStringList();
    QTest::newRow("cancelled") << "cancelled" << 0 << 1 << false << QStringList();
}

void TestEventPage::contestControls() {
    QFETCH(QString, status);
    QFETCH(int, submissions);
    QFETCH(int, startsInDays);
    QFETCH(bool, editable);
    QFETCH(QStringList, options);
    PageFixture f;
    // Two questions, so that the lock is checked on every card and not just on the first.
    f.open(false, contest(status.toUtf8().constData(), startsInDays, submissions,
                          Json::array({question(5, "First?", "A"), question(6, "Second?", "B")})));
    for (const QString &name : {u"Edit contest"_s, u"Add question"_s, u"Delete contest"_s})
        QCOMPARE(f.button(name)->isEnabled(), editable);
    // The count comes first because the loop below would pass without checking anything if no
    // button were found.
    QCOMPARE(f.buttons(u"Edit question"_s).size(), 2);
    for (const QString &name : {u"Edit question"_s, u"Delete question"_s})
        for (auto *button : f.buttons(name)) QCOMPARE(button->isEnabled(), editable);
    QCOMPARE(f.label("contestNote"),
             editable ? u"Save questions individually. Publishing makes the contest available according to its schedule."_s
                      : u"Editing is locked for live/finished contests or contests with attempts, to protect existing submissions."_s);
    auto *menuButton = f.button(u"Change contest status"_s);
    QCOMPARE(menuButton->text(), u"Change status ▾"_s);
    QCOMPARE(menuButton->toolTip(), u"Change contest status"_s);
    // With no status to offer, the button itself is disabled, so an empty menu cannot be opened.
    QCOMPARE(menuButton->isEnabled(), !options.isEmpty());
    QCOMPARE(f.statusOptions(), options);
}

void TestEventPage::controlsWrapInANarrowWindow() {
    PageFixture f;
    // The stack is narrowed before the page opens, so the page is laid out at this width from the
    // start.
    f.pages.resize(800, 864);
    f.open(false, contest());
    auto *scroll = f.shown("eventBody");
    QVERIFY(scroll);
    const QWidget *viewport = static_cast<QScrollArea *>(scroll)->viewport();
    // Every control stays inside the visible width, the last ones on a row of their own.
    const QStringList names{u"Edit contest"_s, u"Duplicate contest"_s, u"Add question"_s,
                            u"Change contest status"_s, u"Delete contest"_s};
    for (const QString &name : names) {
        QAbstractButton *button = f.button(name);
        QVERIFY2(button, qPrintable(name));
        // The button's place is translated into the viewport's coordinates, since its own position
        // is relative to its parent.
        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        // right() is the last pixel inside the rectangle, so it has to be smaller than the width:
        // a button at x = 700 that is 100 wide ends at 799 and just fits into 800.
        QVERIFY2(shown.right() < viewport->width(), qPrintable(name));
    }
    // A larger y means a lower row, so the controls really wrapped and were not squeezed into one
    // line.
    QVERIFY(f.button(names.last())->mapTo(viewport, QPoint(0, 0)).y() >
            f.button(names.first())->mapTo(viewport, QPoint(0, 0)).y());
    // Content exactly as wide as the viewport leaves nothing to scroll sideways.
    QCOMPARE(viewport->width(), f.page->findChild<QWidget *>(u"eventContent"_s)->width());
}

void TestEventPage::questionCards() {
    PageFixture f;
    // This question covers two fallbacks at once: missing points count as 1, and a lower-case
    // answer matches no option, so no option on its card is marked as correct.
    Json unpointed = question(7, "Lower-case answer?", "b");
    unpointed.erase("points");
    f.open(false, contest("draft", 1, 0, Json::array({question(5, "Which gas do plants take in?", "B"), unpointed})));
    QCOMPARE(f.label("questionsHeading"), u"Questions (2)"_s);
    const auto cards = f.page->findChildren<QWidget *>(u"questionCard"_s);
    QCOMPARE(cards.size(), 2);
    // The blank that separates an option from its mark is kept when there is no mark, hence the
    // trailing blanks in the expected texts.
    QCOMPARE(labelTexts(cards[0]), (QStringList{u"Which gas do plants take in?"_s, u"A. Oxygen "_s,
                                                u"B. Carbon dioxide ✓ Correct"_s, u"C. Nitrogen "_s, u"D. Helium "_s,
                                                u"2 point(s)"_s}));
    QCOMPARE(labelTexts(cards[1]), (QStringList{u"Lower-case answer?"_s, u"A. Oxygen "_s, u"B. Carbon dioxide "_s,
                                                u"C. Nitrogen "_s, u"D. Helium "_s, u"1 point(s)"_s}));

    // A fixture of its own, because open() is meant for one page per fixture.
    PageFixture empty;
    empty.open(false, contest());
    QCOMPARE(empty.label("questionsHeading"), u"Questions (0)"_s);
    QVERIFY(showsText(empty.page, u"Add your first question before publishing."_s));
}

void TestEventPage::questionTextWraps_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("800 px") << 800;
    QTest::newRow("1366 px") << 1366;
}

void TestEventPage::questionTextWraps() {
    QFETCH(int, width);
    PageFixture f;
    f.pages.resize(width, 864);
    // The sentence is repeated four times so that it needs more than one line even in the wider
    // window.
    const QString text = u"Which of these gases do green plants take in through the small openings of their leaves "
                         "during the day, and give out again at night when there is no light? "_s.repeated(4);
    f.open(false, contest("draft", 1, 0, Json::array({question(5, text.toUtf8().constData(), "B")})));
    auto *card = f.shown("questionCard");
    QVERIFY(card);
    QAbstractButton *edit = f.button(u"Edit question"_s);
    const QWidget *viewport = static_cast<QScrollArea *>(f.shown("eventBody"))->viewport();
    // The question wraps onto more lines inside the visible width (once the
    // scroll area has settled its scroll bar), and the card makes room for
    // all of them above its buttons.
    QTRY_VERIFY(card->mapTo(viewport, QPoint(card->width(), 0)).x() <= viewport->width());
    const QFontMetrics metrics(theme::strong());
    // The least number of lines the text can need: its length on a single line divided by the
    // card's width, rounded up. A text 3000 px long on a card 700 px wide gives 3000 / 700 + 1 =
    // 5.
    const int lines = metrics.horizontalAdvance(text) / card->width() + 1;
    QVERIFY(lines > 1);
    // The edit button has to lie below 16 px, the wrapped question and four more lines with 6 px
    // each. With 5 lines and both fonts 20 px high, that is 16 + 100 + 4 * 26 = 220. A card that
    // made room for only one line of the question would put the button too high.
    QVERIFY2(edit->y() >= 16 + lines * metrics.height() + 4 * (6 + card->fontMetrics().height()),
             qPrintable(QString::number(edit->y())));
    // The buttons have to end inside the card, so its height must have grown with the text as
    // well.
    QVERIFY(edit->geometry().bottom() < card->height());

    // Screen readers read the question and its options as the card's name.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(card);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::Grouping);
    // The name joins the same paragraphs that are drawn, one per line, so the mark of the correct
    // option is read out too.
    QCOMPARE(reader->text(QAccessible::Name),
             text + u"\nA. Oxygen \nB. Carbon dioxide ✓ Correct\nC. Nitrogen \nD. Helium \n2 point(s)"_s);
}

void TestEventPage::statusChange_data() {
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("answer");  // "", "Confirm", "Cancel" or "Escape"
    QTest::addColumn<QString>("error");
    QTest::newRow("publish without questions")
        << 0 << "published" << "" << "Add at least one question before publishing or activating this contest.";
    QTest::newRow("activate without questions")
        << 0 << "active" << "" << "Add at least one question before publishing or activating this contest.";
    // Only publishing and activating need a question; ending an empty contest is allowed.
    QTest::newRow("complete without questions") << 0 << "completed" << "Confirm" << "";
    QTest::newRow("publish") << 1 << "published" << "Confirm" << "";
    QTest::newRow("cancelled by the user") << 1 << "published" << "Cancel" << "";
    // Here "cancelled" is the status chosen for the contest, not the outcome of the dialog. Escape
    // has to count as a refusal.
    QTest::newRow("escape") << 1 << "cancelled" << "Escape" << "";
}

// A row takes one of three ways: refused before any dialog opens, turned down in the dialog, or
// confirmed and sent. In the first two the server must hear nothing.
void TestEventPage::statusChange() {
    QFETCH(int, questions);
    QFETCH(QString, chosen);
    QFETCH(QString, answer);
    QFETCH(QString, error);
    PageFixture f;
    Json list = Json::array();
    if (questions) list.push_back(question(5, "First?", "A"));
    f.open(false, contest("draft", 1, 0, list));
    f.server.on("PUT", kContest + "/status", 200, {{"success", true}});
    f.chooseStatus(chosen);
    if (answer.isEmpty()) {
        // The missing question is noticed from the details already loaded, so the message appears
        // without a dialog or a request.
        QTRY_COMPARE(f.error(), error);
        QVERIFY(!shownDialog(u"Change contest status?"_s));
        QVERIFY(f.settled().isEmpty());
        QVERIFY(!f.page->busy());
        return;
    }
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Change contest status?"_s)));
    QVERIFY(showsText(dialog, u"Change County qualifier from draft to "_s + chosen + u"? This affects student access."_s));
    // The page counts as busy while the question is open, so no second action can start behind the
    // dialog.
    QVERIFY(f.page->busy());
    if (answer == u"Escape"_s)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        click(named<QPushButton>(dialog, answer));
    QTRY_VERIFY(!f.page->busy());
    if (answer != u"Confirm"_s) {
        QVERIFY(f.settled().isEmpty());
        return;
    }
    // After a successful change the page fetches the contest again, because the new status decides
    // which controls are enabled.
    QTRY_COMPARE(requestsTo(f.server, kContest).size(), 1);  // loaded again
    const auto sent = requestsTo(f.server, kContest + "/status");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("PUT"));
    // Compared as a whole object, so the request may carry the status and nothing else.
    QCOMPARE(Json::parse(sent.first().body.toStdString()), Json({{"status", chosen.toStdString()}}));
    QVERIFY(f.error().isEmpty());
}

void TestEventPage::deleteQuestion_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("confirmed") << "Confirm";
    QTest::newRow("cancelled") << "Cancel";
}

void TestEventPage::deleteQuestion() {
    QFETCH(QString, answer);
    PageFixture f;
    f.open(false, contest("draft", 1, 0, Json::array({question(5, "First?", "A"), question(6, "Second?", "B")})));
    // Only question 6 can be deleted on this server, so the second button has to lead to the
    // second question's id.
    f.server.on("DELETE", kContest + "/questions/6", 200, {{"success", true}});
    // The focus is placed by hand so that the check at the end starts from a known control.
    f.buttons(u"Delete question"_s)[1]->setFocus();
    click(f.buttons(u"Delete question"_s)[1]);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Delete question?"_s)));
    QVERIFY(showsText(dialog, u"Permanently remove this question?"_s));
    click(named<QPushButton>(dialog, answer));
    QTRY_VERIFY(!f.page->busy());
    if (answer == u"Cancel"_s) {
        QVERIFY(f.settled().isEmpty());
        return;
    }
    // The server still answers with both questions after the deletion. The rebuilt page therefore
    // has a second delete button again, and the focus check below depends on it.
    QTRY_COMPARE(requestsTo(f.server, kContest).size(), 1);
    QTRY_VERIFY(f.content());
    QCOMPARE(requestsTo(f.server, kContest + "/questions/6").size(), 1);
    QCOMPARE(requestsTo(f.server, kContest + "/questions/6").first().method, QByteArray("DELETE"));
    // The keyboard focus comes back to the same control of the new content.
    QTRY_COMPARE(f.pages.focusWidget(), f.buttons(u"Delete question"_s)[1]);
}

// A reload asked for in the background (the connection is back) while a
// change is on its way waits until the change has ended: the page is not
// rebuilt under the action, and is loaded once, after it.
void TestEventPage::backgroundReloadWaitsForTheAction() {
    PageFixture f;
    f.open(false, contest("draft", 1, 0, Json::array({question(5, "First?", "A"), question(6, "Second?", "B")})));
    bool release = false;
    HttpResponse late = HttpResponse::json(200, R"({"success":true})");
    late.until = [&release] { return release; };
    f.server.on("DELETE", kContest + "/questions/6", late);
    QWidget *before = f.content();
    click(f.buttons(u"Delete question"_s)[1]);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Delete question?"_s)));
    click(named<QPushButton>(dialog, u"Confirm"_s));
    QTRY_COMPARE(f.server.arrivals().size(), 1);
    QVERIFY(f.page->busy());
    QCOMPARE(LoadState::retryShown(&f.pages), 0);
    QCOMPARE(f.content(), before);
    release = true;
    QTRY_VERIFY(!f.page->busy());
    QTRY_VERIFY(f.content() && f.content() != before);
    f.settled();
    QCOMPARE(requestsTo(f.server, kContest).size(), 1);
}

void TestEventPage::failedActionShowsItsMessage() {
    PageFixture f;
    f.open(false, contest());
    f.server.on("DELETE", kContest, 422, {{"message", "This contest has attempts."}});
    click(f.button(u"Delete contest"_s));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Delete contest?"_s)));
    QVERIFY(showsText(dialog, u"Permanently delete County qualifier and its questions? This cannot be undone."_s));
    click(named<QPushButton>(dialog, u"Confirm"_s));
    QTRY_COMPARE(f.error(), u"This contest has attempts."_s);
    QVERIFY(!f.page->busy());
    // A refused deletion must not close the page, since the contest still exists.
    QCOMPARE(f.pages.currentWidget(), f.page.data());
    QCOMPARE(f.settled().size(), 1);  // the deletion only: nothing loaded again
    // The message stays until the section changes.
    f.server.on("GET", kContest + "/results", 200, ok(parse(R"({"results":[]})")));
    click(f.button(u"Results"_s));
    QTRY_VERIFY(f.content());
    QVERIFY(f.error().isEmpty());
}

void TestEventPage::confirmationOpening_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");   // names from the server are shown as typed
    QTest::addColumn<QString>("focus");  // the button Enter presses right after the dialog opened
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    // The name holds markup on purpose. If the dialog read it as rich text, a name from the server
    // could format the question or pull in an image.
    QTest::newRow("delete contest") << "Delete contest" << "Delete contest?"
                                    << "Permanently delete <b>County</b> <img src=\"x\"> and its questions? This "
                                       "cannot be undone."
                                    << "Cancel" << QByteArray("DELETE") << kContest;
    // Actions that delete something open with the focus on Cancel, so an Enter pressed too early
    // destroys nothing.
    QTest::newRow("delete question") << "Delete question" << "Delete question?" << "Permanently remove this question?"
                                     << "Cancel" << QByteArray("DELETE") << kContest + "/questions/5";
    QTest::newRow("remove participant") << "Remove participant" << "Remove participant?"
                                        << "Remove <i>wanjiru</i> from this competition?" << "Cancel"
                                        << QByteArray("DELETE") << kCompetition + "/players/31";
    // Publishing can be undone by changing the status again.
    QTest::newRow("change status") << "published" << "Change contest status?"
                                   << "Change <b>County</b> <img src=\"x\"> from draft to published? This affects "
                                      "student access."
                                   << "Confirm" << QByteArray("PUT") << kContest + "/status";
}

// Opens each dialog, checks its text and its focus, then presses Enter on the focused button. The
// expected focus also decides the outcome: Cancel has to send nothing, Confirm has to send exactly
// one request.
void TestEventPage::confirmationOpening() {
    QFETCH(QString, action);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    PageFixture f;
    if (action == u"Remove participant"_s) {
        f.open(true, competition("draft", 2, 3, parse(R"([{"player_id":31,"player":{"username":"<i>wanjiru</i>"}}])")));
    } else {
        Json details = contest("draft", 1, 0, Json::array({question(5, "First?", "A")}));
        details["name"] = "<b>County</b> <img src=\"x\">";
        f.open(false, details);
    }
    f.server.on(method, target, 200, {{"success", true}});
    // The status row names a menu entry and the other rows name a button, so they are started in
    // different ways.
    if (action == u"published"_s)
        f.chooseStatus(action);
    else
        click(f.button(action));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(title)));
    QLabel *label = labelStarting(dialog, text);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // The text alone does not prove how it is drawn, as a label returns its source either way. The
    // format has to be checked too.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QTRY_COMPARE(dialog->focusWidget(), named<QPushButton>(dialog, focus));
    // The key goes to whichever button holds the focus, as it would for a user who has not moved
    // it.
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!shownDialog(title));
    QTRY_VERIFY(!f.page->busy());
    if (focus == u"Cancel"_s) {
        QVERIFY(f.settled().isEmpty());
        return;
    }
    QTRY_COMPARE(requestsTo(f.server, target).size(), 1);
    QCOMPARE(requestsTo(f.server, target).first().method, method);
}

// A finished contest with attempts, kept details and three questions: one
// with blanks around its text, one without points and with a lower-case answer.
Json duplicable() {
    Json unpointed = question(7, "Lower-case answer?", "b");
    unpointed.erase("points");
    Json padded = question(6, "  Which gas do plants take in? ", "B");
    // It started three days ago and has four submissions, so each of its status, start and
    // submissions would lock the editing by itself.
    Json record = contest("completed", -3, 4, Json::array({question(5, "First?", "A"), padded, unpointed}));
    // These values differ from the defaults seen in the summary rows, such as 30 minutes and 1
    // attempt, so a copy that fell back to defaults would be noticed.
    record["description"] = "Round one";
    record["class_id"] = 3;
    record["class_model"] = {{"id", 3}, {"name", "Form 3A"}};
    record["duration_minutes"] = 45;
    record["max_attempts"] = 2;
    record["show_results"] = false;
    record["randomize_questions"] = true;
    return record;
}

void TestEventPage::duplicateCopiesInOrder_data() {
    QTest::addColumn<int>("failing");  // the question (1-based) the server refuses, or 0
    QTest::addColumn<int>("status");   // its answer's status
    QTest::addColumn<QString>("error"); // shown on the copy's page
    // A failing number of 0 matches no question, because the count of posted questions starts at
    // 1.
    QTest::newRow("every question copied") << 0 << 0 << QString();
    // Copying stops at the first refusal, so with question 2 refused 1 of 3 has been copied. For a
    // 422 the server's message follows the count.
    QTest::newRow("second question refused")
        << 2 << 422
        << u"The contest was duplicated, but only 1 of 3 questions were copied. The question text is too long."_s;
    // For a 500 the server's message is replaced by a general one; the contest itself was created,
    // so its page still opens with 0 questions copied.
    QTest::newRow("first question refused")
        << 1 << 500
        << u"The contest was duplicated, but only 0 of 3 questions were copied. The service is temporarily unavailable. Please try again."_s;
    // The end of the session takes precedence: no copy's page opens, and so no count is shown.
    QTest::newRow("session ends while copying") << 2 << 401 << QString();
}

void TestEventPage::duplicateCopiesInOrder() {
    QFETCH(int, failing);
    QFETCH(int, status);
    QFETCH(QString, error);
    const bool sessionEnds = status == 401;
    PageFixture f;
    f.open(false, duplicable());
    // The copy has the id 31 and the original 12, so requests for the two cannot be mixed up.
    const QByteArray copy = "/api/institutions/contests/31";
    f.server.on("GET", "/api/institutions/classes", 200, ok(parse(R"([{"id":3,"name":"Form 3A"}])")));
    Json created = contest();
    created["id"] = 31;
    created["name"] = "County qualifier (copy)";
    f.server.on("POST", "/api/institutions/contests", 201, ok(created));
    f.server.on("GET", copy, 200, ok(created));
    // The second question waits until the test has seen the progress.
    auto release = std::make_shared<bool>(false);
    // Counts the questions posted so far. It is shared by pointer because the handler holds a copy
    // of what it captures.
    auto posted = std::make_shared<int>(0);
    f.server.on("POST", copy + "/questions", [=](const HttpRequest &) {
        // The count is raised before it is compared, so the first question is number 1. With
        // failing = 2, the first post gets 201 and the id 41, and the second gets the refusal.
        HttpResponse answer = ++*posted == failing
                                  ? jsonResponse(status, {{"message", "The question text is too long."}})
                                  : jsonResponse(201, {{"success", true}, {"data", {{"id", 40 + *posted}}}});
        // The second answer is held whether it is a success or the refusal, so the progress text
        // stays up long enough to be checked.
        if (*posted == 2) answer.until = [release] { return *release; };
        return answer;
    });

    // Enabled for a finished contest with attempts, whose editing is locked.
    auto *duplicate = f.button(u"Duplicate contest"_s);
    QVERIFY(duplicate);
    QVERIFY(!f.button(u"Edit contest"_s)->isEnabled());
    // The two times enclose the moment the editor opened, from which the copy's schedule is worked
    // out.
    const QDateTime before = QDateTime::currentDateTime();
    click(duplicate);
    QDialog *editor = nullptr;
    QTRY_VERIFY((editor = shownDialog(u"Duplicate contest"_s)));
    click(named<QPushButton>(editor, u"Save contest"_s));
    const QDateTime after = QDateTime::currentDateTime();

    // If the first question is refused, a second is never sent and there is no progress on it to
    // wait for.
    if (failing != 1) {
        QTRY_COMPARE(f.label("actionStatus"), u"Copying question 2 of 3…"_s);
        QVERIFY(f.page->busy());
        QVERIFY(!f.button(u"Duplicate contest"_s)->isEnabled());
    }
    *release = true;

    // The copy's page opens unless the session ended.
    EventManagement *opened = nullptr;
    if (sessionEnds) {
        QTRY_VERIFY(showsText(f.page, u"Your session ended. Go back to sign in again."_s));
    } else {
        // The original is a page of the same type, so the type does not tell that the copy has
        // opened; it has to be a different page as well.
        QTRY_VERIFY((opened = qobject_cast<EventManagement *>(f.pages.currentWidget())) && opened != f.page);
        QTRY_VERIFY(opened->findChild<QWidget *>(u"eventContent"_s));
        QCOMPARE(opened->findChild<QLabel *>(u"eventName"_s)->text(), u"County qualifier (copy)"_s);
        auto *notice = opened->findChild<ErrorNotice *>();
        // The message belongs on the copy's page, since that is where the missing questions have
        // to be added.
        QCOMPARE(notice->isVisibleTo(opened) ? notice->text() : QString(), error);
    }

    // The contest, then each question once and in order, until the first refusal.
    const auto sent = f.settled();
    QStringList route;
    for (const auto &request : sent) route << QString::fromLatin1(request.method + ' ' + request.path());
    // The refused question was sent too, so it counts: with failing = 2 there are two posts, and
    // the third question is not tried.
    const int tried = failing ? failing : 3;
    QStringList expected{u"GET /api/institutions/classes"_s, u"POST /api/institutions/contests"_s};
    for (int i = 0; i < tried; ++i) expected << u"POST /api/institutions/contests/31/questions"_s;
    if (!sessionEnds) expected << u"GET /api/institutions/contests/31"_s;
    // The exact route is settled first, because the checks below pick requests by their index.
    QCOMPARE(route, expected);

    const Json body = Json::parse(sent[1].body.toStdString());
    // The dates depend on when the test runs, so they are taken out here and checked on their own
    // further down. The copy is a draft although its original is completed.
    Json kept = body;
    kept.erase("start_date");
    kept.erase("end_date");
    const Json expectedBody = parse(R"json({"name":"County qualifier (copy)","description":"Round one","class_id":3,
        "duration_minutes":45,"max_attempts":2,"show_results":false,"randomize_questions":true,"status":"draft"})json");
    QCOMPARE(kept, expectedBody);
    // The order of the members is part of the check, and items() gives them as they stand in the
    // body.
    QStringList keys;
    for (const auto &[key, value] : body.items()) keys << QString::fromStdString(key);
    QCOMPARE(keys, (QStringList{u"name"_s, u"description"_s, u"class_id"_s, u"start_date"_s, u"end_date"_s,
                               u"duration_minutes"_s, u"max_attempts"_s, u"show_results"_s,
                               u"randomize_questions"_s, u"status"_s}));
    // The schedule of a new contest: an hour from opening, an hour long.
    const QDateTime start = QDateTime::fromString(QString::fromStdString(body["start_date"]), Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(QString::fromStdString(body["end_date"]), Qt::ISODateWithMs);
    // The start lies an hour after some moment between the two times taken around the editor, with
    // one millisecond of slack at the lower end.
    QVERIFY(start >= before.addSecs(3600).addMSecs(-1) && start <= after.addSecs(3600));
    QCOMPARE(start.msecsTo(end), 3600 * 1000);

    // Compared byte for byte. The copy drops the old ids, trims the blanks around the second text,
    // fills in 1 for the missing points and turns the lower-case answer into "B".
    const QList<QByteArray> questions{
        R"({"question_text":"First?","option_a":"Oxygen","option_b":"Carbon dioxide","option_c":"Nitrogen","option_d":"Helium","points":2,"correct_answer":"A"})",
        R"({"question_text":"Which gas do plants take in?","option_a":"Oxygen","option_b":"Carbon dioxide","option_c":"Nitrogen","option_d":"Helium","points":2,"correct_answer":"B"})",
        R"({"question_text":"Lower-case answer?","option_a":"Oxygen","option_b":"Carbon dioxide","option_c":"Nitrogen","option_d":"Helium","points":1,"correct_answer":"B"})"};
    // The first two requests are the classes and the contest itself, so question i is at index 2 +
    // i.
    for (int i = 0; i < tried; ++i) QCOMPARE(sent[2 + i].body, questions[i]);
    if (sessionEnds) return;

    // Back on the original contest's page, which loads again.
    QCOMPARE(f.page->busy(), true);
    f.server.clearRequests();
    click(named<QAbstractButton>(opened, u"Back"_s));
    QTRY_COMPARE(f.pages.currentWidget(), f.page.data());
    QTRY_VERIFY(!f.page->busy());
    QTRY_VERIFY(f.content());
    QCOMPARE(requestsTo(f.server, kContest).size(), 1);
    QVERIFY(f.error().isEmpty());
    // The progress text has to be cleared with the end of the action, or the page would go on
    // claiming to copy.
    QVERIFY(f.label("actionStatus").isEmpty());
}

void TestEventPage::duplicateCancelledSendsNothing() {
    PageFixture f;
    f.open(false, duplicable());
    f.server.on("GET", "/api/institutions/classes", 200, ok(Json::array()));
    // Creating would succeed here, so only the cancelled editor explains that no contest is
    // posted.
    f.server.on("POST", "/api/institutions/contests", 201, ok(contest()));
    click(f.button(u"Duplicate contest"_s));
    QDialog *editor = nullptr;
    QTRY_VERIFY((editor = shownDialog(u"Duplicate contest"_s)));
    // The editor starts from the original's values, with the name marked as a copy.
    QCOMPARE(named<QLineEdit>(editor, u"Contest name"_s)->text(), u"County qualifier (copy)"_s);
    click(named<QPushButton>(editor, u"Cancel"_s));
    QTRY_VERIFY(!f.page->busy());
    const auto sent = f.settled();
    // The classes are fetched for the editor before the user can decide, so this one request
    // remains.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().path(), QByteArray("/api/institutions/classes"));
    QCOMPARE(f.pages.currentWidget(), f.page.data());
    QTRY_COMPARE(f.pages.focusWidget(), f.button(u"Duplicate contest"_s));
}

// ---------------------------------------------------------------- competitions

void TestEventPage::competitionControls_data() {
    // Selecting needs three things: the status published or active, a start still ahead, and a
    // place left. The note about closed selection depends on the first two only, so a full
    // competition has the button disabled without the note. In these rows removing follows the
    // start alone: a draft starting tomorrow allows it, a published one that has started does not.
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("startsInDays");
    QTest::addColumn<int>("places");  // -1: absent
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<bool>("closedNote");
    QTest::addColumn<bool>("removable");
    QTest::newRow("published, starts later") << "published" << 2 << 3 << "2 selected · 3 places remaining" << true << false << true;
    QTest::newRow("active, starts later") << "active" << 2 << 1 << "2 selected · 1 places remaining" << true << false << true;
    QTest::newRow("draft, starts tomorrow") << "draft" << 1 << 3 << "2 selected · 3 places remaining" << false << true << true;
    QTest::newRow("published, started") << "published" << -1 << 3 << "2 selected · 3 places remaining" << false << true << false;
    QTest::newRow("completed") << "completed" << -3 << 3 << "2 selected · 3 places remaining" << false << true << false;
    QTest::newRow("no places left") << "published" << 2 << 0 << "2 selected · 0 places remaining" << false << false << true;
    // Unknown places are treated like none: the heading says 0 and selecting is disabled.
    QTest::newRow("places unknown") << "published" << 2 << -1 << "2 selected · 0 places remaining" << false << false << true;
}

void TestEventPage::competitionControls() {
    QFETCH(QString, status);
    QFETCH(int, startsInDays);
    QFETCH(int, places);
    QFETCH(QString, heading);
    QFETCH(bool, selectable);
    QFETCH(bool, closedNote);
    QFETCH(bool, removable);
    PageFixture f;
    // An absent value is passed on as null, for which competition() leaves the member out.
    f.open(true, competition(status.toUtf8().constData(), startsInDays, places < 0 ? Json() : Json(places),
                             Json::array({player(31, "wanjiru"), player(32, "otieno")})));
    QCOMPARE(f.label("participantsHeading"), heading);
    QCOMPARE(f.button(u"Select participants"_s)->isEnabled(), selectable);
    QCOMPARE(showsText(f.page, u"Selection is closed. Participants can be selected only before the competition starts, while published or active."_s),
             closedNote);
    const auto removes = f.buttons(u"Remove participant"_s);
    // Checked before the loop, which would otherwise prove nothing on an empty list.
    QCOMPARE(removes.size(), 2);
    for (auto *button : removes) QCOMPARE(button->isEnabled(), removable);
    const auto cards = f.page->findChildren<QWidget *>(u"participantCard"_s);
    QCOMPARE(labelTexts(cards[0]), (QStringList{u"wanjiru"_s, u"wanjiru@school.example"_s}));
    QVERIFY(!showsText(f.page, u"No participants selected yet."_s));
}

void TestEventPage::selectRefusesOnFreshDetails_data() {
    // The page first loads an open competition with three places, so its button is enabled. Each
    // row is what the server says by the time of the click, and that has to decide.
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<QString>("error");
    // The places would suffice here, so it is the status that closes the selection.
    QTest::newRow("selection closed meanwhile")
        << QByteArray(R"({"id":12,"status":"completed","start_date":"2030-01-01T00:00:00Z","remaining_slots":3})")
        << "Participant selection has closed.";
    QTest::newRow("places filled meanwhile")
        << QByteArray(R"({"id":12,"status":"published","start_date":"2099-01-01T00:00:00Z","remaining_slots":0})")
        << "All participant places are filled. Remove a student first.";
    QTest::newRow("places unknown")
        << QByteArray(R"({"id":12,"status":"published","start_date":"2099-01-01T00:00:00Z"})")
        << "All participant places are filled. Remove a student first.";
}

void TestEventPage::selectRefusesOnFreshDetails() {
    QFETCH(QByteArray, fresh);
    QFETCH(QString, error);
    PageFixture f;
    f.open(true, competition("published", 5, 3));
    f.server.on("GET", kCompetition, 200, ok(Json::parse(fresh.toStdString())));
    click(f.button(u"Select participants"_s));
    QTRY_COMPARE(f.error(), error);
    // The refusal comes before the picker, so the user cannot choose students in vain.
    QVERIFY(!shownDialog(u"Select participants"_s));
    const auto sent = f.settled();
    // Just the details were fetched; the list of available students is not asked for once the
    // selection is refused.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().path(), kCompetition);
}

void TestEventPage::selectThroughThePicker() {
    PageFixture f;
    f.open(true, competition("published", 5, 3));
    // Fresh details say two places are left by now.
    f.server.on("GET", kCompetition, 200, ok(competition("published", 5, 2)));
    f.server.on("GET", kCompetition + "/available-players", 200,
                ok(parse(R"([{"id":41,"username":"achieng","email":"achieng@school.example"},
                             {"id":42,"username":"baraka"},{"id":43,"username":"chebet"}])")));
    f.server.on("POST", kCompetition + "/select-players", 200, {{"success", true}});
    click(f.button(u"Select participants"_s));
    QDialog *picker = nullptr;
    QTRY_VERIFY((picker = shownDialog(u"Select participants"_s)));
    QVERIFY(f.page->busy());
    // The limit is the 2 from the fresh details, not the 3 the page was loaded with.
    QVERIFY(showsText(picker, u"0 of 2 available places selected"_s));
    for (const char *name : {"chebet", "achieng, achieng@school.example"})
        click(named<QAbstractButton>(picker, QString::fromLatin1(name)));
    // The fresh details came from the same path as the reload awaited below, so they are cleared
    // out of the count first.
    f.server.clearRequests();
    click(named<QPushButton>(picker, u"Add selected students"_s));
    QTRY_VERIFY(!shownDialog(u"Select participants"_s));
    QTRY_COMPARE(requestsTo(f.server, kCompetition).size(), 1);  // loaded again
    const auto sent = requestsTo(f.server, kCompetition + "/select-players");
    QCOMPARE(sent.size(), 1);
    // The ids follow the order of the clicks, chebet (43) before achieng (41), not the order of
    // the list.
    QCOMPARE(Json::parse(sent.first().body.toStdString()), parse(R"({"playerIds":[43,41]})"));
    QTRY_VERIFY(!f.page->busy());
}

void TestEventPage::removeParticipant_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("named") << QByteArray(R"({"player_id":31,"player":{"username":"wanjiru"}})")
                           << "Remove wanjiru from this competition?" << kCompetition + "/players/31";
    // Without a nested player there is no name to show, but the outer player_id still suffices for
    // the removal.
    QTest::newRow("no player") << QByteArray(R"({"player_id":32})") << "Remove this student from this competition?"
                               << kCompetition + "/players/32";
}

void TestEventPage::removeParticipant() {
    QFETCH(QByteArray, row);
    QFETCH(QString, text);
    QFETCH(QByteArray, target);
    PageFixture f;
    f.open(true, competition("draft", 2, 3, Json::array({Json::parse(row.toStdString())})));
    f.server.on("DELETE", target, 200, {{"success", true}});
    click(f.button(u"Remove participant"_s));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Remove participant?"_s)));
    QVERIFY(showsText(dialog, text));
    click(named<QPushButton>(dialog, u"Confirm"_s));
    // The reload follows a successful removal, so once it is seen the deletion has been sent too
    // and can be counted without waiting.
    QTRY_COMPARE(requestsTo(f.server, kCompetition).size(), 1);
    QCOMPARE(requestsTo(f.server, target).size(), 1);
    QCOMPARE(requestsTo(f.server, target).first().method, QByteArray("DELETE"));
}

// ---------------------------------------------------------------- from the workspace

void TestEventPage::deletingFromTheWorkspace() {
    SignedInWorkspace<Workspace> f;
    // The list carries only a short record; the page fetches the full one from the contest's own
    // path.
    f.server.on("GET", "/api/institutions/contests", 200,
                ok(Json::array({{{"id", 12}, {"name", "County qualifier"}, {"status", "draft"}}})));
    f.server.on("GET", kContest, 200, ok(contest()));
    f.server.on("DELETE", kContest, 200, {{"success", true}});
    click(f.navigation(u"Contests"_s));
    QAbstractButton *manage = nullptr;
    // The button appears only after the list has loaded, so both its existence and its visibility
    // are waited for.
    QTRY_VERIFY((manage = named<QAbstractButton>(f.workspace, u"Manage & results"_s)) && manage->isVisible());
    click(manage);
    EventManagement *page = nullptr;
    QTRY_VERIFY((page = f.pages.findChild<EventManagement *>()));
    QVERIFY(!page->competition());
    QTRY_VERIFY(page->findChild<QWidget *>(u"eventContent"_s));
    // The spy is attached before the deletion starts, or the signal could be missed. It keeps its
    // own record, so it can be read after the page has closed; the page pointer should not be used
    // from then on.
    QSignalSpy deleted(page, &EventManagement::deleted);
    f.server.clearRequests();
    click(named<QAbstractButton>(page, u"Delete contest"_s));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"Delete contest?"_s)));
    click(named<QPushButton>(dialog, u"Confirm"_s));
    // A successful deletion closes the page without a click on Back, unlike the refused one tested
    // above.
    QTRY_COMPARE(f.pages.currentWidget(), f.workspace);
    QCOMPARE(deleted.size(), 1);
    // The section is loaded again once the page has closed.
    QTRY_COMPARE(requestsTo(f.server, "/api/institutions/contests").size(), 1);
    // The deletion is the only request to this path: the page must not try to load the contest it
    // has just removed.
    QCOMPARE(requestsTo(f.server, kContest).size(), 1);
    QCOMPARE(requestsTo(f.server, kContest).first().method, QByteArray("DELETE"));
}

void TestEventPage::createContestOpensItsPage() {
    SignedInWorkspace<Workspace> f;
    f.server.on("GET", "/api/institutions/classes", 200, ok(parse(R"([{"id":3,"name":"Form 3A"}])")));
    Json created = contest();
    created["id"] = 31;
    created["name"] = "Term test";
    f.server.on("POST", "/api/institutions/contests", 201, ok(created));
    f.server.on("GET", "/api/institutions/contests/31", 200, ok(created));
    click(f.navigation(u"Contests"_s));
    QAbstractButton *create = nullptr;
    QTRY_VERIFY((create = named<QAbstractButton>(f.workspace, u"Create contest"_s)));
    click(create);
    QDialog *editor = nullptr;
    QTRY_VERIFY((editor = shownDialog(u"Create contest"_s)));
    // The workspace waits for the editor in the same way as the event page does, and is idle again
    // only once the new contest's page has been left.
    QVERIFY(f.workspace->busy());
    auto *name = named<QLineEdit>(editor, u"Contest name"_s);
    QVERIFY(name);
    QTest::keyClicks(name, u"Term test"_s);
    // Enter in the name field saves the form, so nothing but the name has to be filled in.
    QTest::keyClick(name, Qt::Key_Return);
    EventManagement *page = nullptr;
    QTRY_VERIFY((page = f.pages.findChild<EventManagement *>()));
    QTRY_VERIFY(page->findChild<QWidget *>(u"eventContent"_s));
    QCOMPARE(page->findChild<QLabel *>(u"eventName"_s)->text(), u"Term test"_s);
    // The workspace's list is read from the same path, so only the last request is looked at. That
    // it is the POST also shows that the list has not been loaded again yet.
    QCOMPARE(requestsTo(f.server, "/api/institutions/contests").last().method, QByteArray("POST"));
    f.server.clearRequests();
    click(named<QAbstractButton>(page, u"Back"_s));
    QTRY_COMPARE(f.pages.currentWidget(), f.workspace);
    // Leaving the new page makes the workspace load its list again, which brings in the created
    // contest.
    QTRY_COMPARE(requestsTo(f.server, "/api/institutions/contests").size(), 1);
    QTRY_VERIFY(!f.workspace->busy());
}

// The generated file included below has to come after the class, because Q_OBJECT is used in a
// source file here and the generated code needs the full definition.
MOLVARO_SCREEN_TEST_MAIN(TestEventPage)
#include "tst_event_page.moc"
