// Keyboard and screen-reader use of the workspace and its dialogs, against
// the test server with the application's real look: Enter on Cancel, a click
// outside a dialog, focus after a section body is rebuilt, Tab order, what
// screen readers are told, and sizes that fit their text.

#include "main.h"
#include "screen_support.h"
#include "ui/common/icons.h"
#include "ui/common/listing_table.h"
#include "ui/common/session_dialog.h"
#include "ui/common/widgets.h"
#include "ui/shell/sign_in_screen.h"
#include "ui/workspace/workspace.h"

#include <QAccessible>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QToolButton>

using namespace screens;

namespace {

const QByteArray kStudents = "/api/institutions/institutions/7/players";
const QByteArray kRequests = "/api/institutions/requests";
const QByteArray kClasses = "/api/institutions/classes";
const QByteArray kProfile = "/api/auth/institution/profile";

struct Fixture : SignedInWorkspace<Workspace> {
    Fixture() {
        server.on("GET", kProfile, 200,
                  ok({{"institution_id", 7}, {"institution_name", "Mwangaza Secondary"},
                      {"email", "office@mwangaza.example"}, {"description", "A day school."}}));
        QTRY_VERIFY(body());
    }

    // The current section body once it is built (not the progress state).
    QWidget *body() const {
        for (auto *widget : workspace->findChildren<QWidget *>())
            if (widget->isVisibleTo(workspace) &&
                (widget->objectName() == QLatin1String("listing") ||
                 widget->objectName() == QLatin1String("overview") ||
                 widget->objectName() == QLatin1String("profileView") ||
                 widget->objectName() == QLatin1String("loadError")))
                return widget;
        return nullptr;
    }
    // Opens a section by its navigation entry and waits for its body.
    void open(const QString &label) {
        click(navigation(label));
        QTRY_VERIFY(body() && workspace->findChild<QLabel *>(QStringLiteral("sectionTitle"))->text() == label);
    }
    template <typename T = QPushButton>
    T *control(const QString &name) const {
        for (T *widget : workspace->findChildren<T *>())
            if (widget->accessibleName() == name && widget->isVisibleTo(workspace)) return widget;
        return nullptr;
    }
    QDialog *dialog(const QString &title) const {
        for (auto *d : pages.findChildren<QDialog *>())
            if (d->isVisible() && d->windowTitle() == title) return d;
        return nullptr;
    }
    QWidget *focused() const { return pages.window()->focusWidget(); }
    QString notice() const {
        auto *label = currentNotice(workspace);
        return label ? label->text() : QString();
    }
    // A click on the window under a dialog, where the user sees the workspace.
    void clickOutside() {
        QTest::mouseClick(pages.window()->windowHandle(), Qt::LeftButton, {}, QPoint(600, 700));
    }
};

Json requests(int count) {
    Json rows = Json::array();
    for (int i = 1; i <= count; ++i)
        rows.push_back({{"id", i}, {"admission_number", "A" + std::to_string(i)},
                        {"player", {{"username", "student" + std::to_string(i)}}}});
    return rows;
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void enterOnCancelCancels_data();
    void enterOnCancelCancels();
    void clickOutside_data();
    void clickOutside();
    void focusStaysOnPageButtons();
    void focusStaysAfterTryAgain();
    void focusStaysAfterRowAction();
    void tabReachesEveryRowOfALongListing();
    void focusGoesToCurrentSection();
    void tabReachesEveryControl();
    void screenReadersNameRowButtons();
    void classChoiceShowsAmpersand();
    void sessionEndedAlertCloses_data();
    void sessionEndedAlertCloses();
    void profileWithoutName();
    void noticeFitsItsText();
    void classEditorGrowsForAServerError();
    void buttonsShowTheirWholeText_data();
    void buttonsShowTheirWholeText();
    void profileFieldsAlign();
    void oneRowTableHasNoBlankBand();
    void shortcuts_data();
    void shortcuts();
    void tooltipsNameTheirKeys();
};

// ---------------------------------------------------------------- dialogs

void TestKeyboard::enterOnCancelCancels_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field");
    QTest::newRow("class editor") << "Classes" << "Create class" << "Create a class" << "Class name";
    QTest::newRow("profile editor") << "Institution profile" << "Edit institution profile"
                                    << "Edit institution profile" << "Institution name";
}

void TestKeyboard::enterOnCancelCancels() {
    QFETCH(QString, section);
    QFETCH(QString, opener);
    QFETCH(QString, title);
    QFETCH(QString, field);
    Fixture f;
    f.server.on("POST", kClasses, 201, ok({{"id", 9}}));
    f.server.on("PUT", kProfile, 200, ok(Json::object()));
    f.open(section);
    f.server.clearRequests();
    click(f.control(opener));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(title)));
    QTest::keyClicks(named<QLineEdit>(dialog, field), QStringLiteral(" changed"));
    auto *cancel = named<QPushButton>(dialog, QStringLiteral("Cancel"));
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Return);
    QTRY_VERIFY(!f.dialog(title));
    QTRY_VERIFY(!f.workspace->busy());
    QVERIFY(f.settled().isEmpty());
    QVERIFY(f.notice().isEmpty());

    // Enter in a field still saves.
    click(f.control(opener));
    QTRY_VERIFY((dialog = f.dialog(title)));
    auto *edit = named<QLineEdit>(dialog, field);
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, QStringLiteral(" changed"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!f.dialog(title));
    QTRY_VERIFY(!f.settled().isEmpty());
    QVERIFY(f.settled().first().method != "GET");
}

void TestKeyboard::clickOutside_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("closes");
    QTest::newRow("confirmation") << "Membership requests" << "Approve" << "Approve membership?" << true;
    QTest::newRow("class choice") << "Students" << "Assign class" << "Assign student1 to a class" << true;
    QTest::newRow("profile editor") << "Institution profile" << "Edit institution profile"
                                    << "Edit institution profile" << true;
    QTest::newRow("class editor") << "Classes" << "Create class" << "Create a class" << false;
}

void TestKeyboard::clickOutside() {
    QFETCH(QString, section);
    QFETCH(QString, opener);
    QFETCH(QString, title);
    QFETCH(bool, closes);
    Fixture f;
    f.server.on("GET", kRequests, 200, ok(requests(1)));
    f.server.on("GET", kStudents, 200, ok(Json::array({{{"id", 1}, {"username", "student1"}}})));
    f.server.on("GET", kClasses, 200, ok(Json::array({{{"id", 3}, {"name", "Form 1"}}})));
    f.open(section);
    click(f.control(opener));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(title)));
    QPointer<QDialog> guard(dialog);
    f.server.clearRequests();
    f.clickOutside();
    if (closes) {
        QTRY_VERIFY(!f.dialog(title));
        QTRY_VERIFY(!f.workspace->busy());
        QVERIFY(f.settled().isEmpty());  // closed without a result
    } else {
        QVERIFY(f.settled().isEmpty());
        QVERIFY(guard && guard->isVisible());
        click(named<QPushButton>(dialog, QStringLiteral("Cancel")));
        QTRY_VERIFY(!f.dialog(title));
    }
    // The workspace takes clicks and keys again.
    QTRY_VERIFY(f.navigation(QStringLiteral("Overview"))->isEnabled());
}

// ---------------------------------------------------------------- focus

void TestKeyboard::focusStaysOnPageButtons() {
    Fixture f;
    f.server.on("GET", kRequests, [](const HttpRequest &request) {
        const int page = request.target.contains("page=2") ? 2 : request.target.contains("page=3") ? 3 : 1;
        return jsonResponse(200, {{"success", true}, {"data", requests(page)},
                                  {"pagination", {{"page", page}, {"totalPages", 3}}}});
    });
    f.open(QStringLiteral("Membership requests"));
    auto *next = f.control<QToolButton>(QStringLiteral("Next page"));
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Space);
    QTRY_VERIFY(f.focused() && f.focused()->accessibleName() == QLatin1String("Next page") &&
                f.focused()->isVisible());
    // A second press goes on to the next page rather than leaving the section.
    QTest::keyClick(f.focused(), Qt::Key_Space);
    QTRY_VERIFY(requestsTo(f.server, kRequests).last().target.contains("page=3"));
    QCOMPARE(f.workspace->section(), 2);
    QTRY_VERIFY(f.focused() && f.body() && f.body()->isAncestorOf(f.focused()));
}

void TestKeyboard::focusStaysAfterTryAgain() {
    Fixture f;
    f.server.on("GET", kClasses, 500, {{"message", "Down for maintenance."}});
    f.open(QStringLiteral("Classes"));
    auto *retry = f.control(QStringLiteral("Try again"));
    QVERIFY(retry);
    f.server.on("GET", kClasses, 200, ok(Json::array({{{"id", 3}, {"name", "Form 1"}}})));
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    QTRY_VERIFY(f.control(QStringLiteral("View students")));
    // The nearest equivalent in the new body: its first control.
    QTRY_VERIFY(f.focused() && f.body() && f.body()->isAncestorOf(f.focused()));
    QCOMPARE(f.focused()->accessibleName(), QStringLiteral("Create class"));
}

void TestKeyboard::focusStaysAfterRowAction() {
    Fixture f;
    auto decided = std::make_shared<bool>(false);
    f.server.on("GET", kRequests, [decided](const HttpRequest &) {
        return jsonResponse(200, ok(requests(*decided ? 2 : 3)));
    });
    f.server.on("PUT", "/api/institutions/join-request/2/accept", [decided](const HttpRequest &) {
        *decided = true;
        return jsonResponse(200, {{"success", true}});
    });
    f.open(QStringLiteral("Membership requests"));
    QList<QPushButton *> approve;
    for (auto *button : f.workspace->findChildren<QPushButton *>())
        if (button->accessibleName() == QLatin1String("Approve") && button->isVisibleTo(f.workspace)) approve << button;
    QCOMPARE(approve.size(), 3);
    approve[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(approve[1], Qt::Key_Space);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Approve membership?"))));
    click(named<QPushButton>(dialog, QStringLiteral("Confirm")));
    QTRY_COMPARE(f.notice(), QStringLiteral("Membership approved."));
    QTRY_VERIFY(!f.workspace->busy());
    // Back on the same place in the rebuilt table: the second "Approve".
    QTRY_VERIFY(f.focused() && f.body() && f.body()->isAncestorOf(f.focused()));
    QCOMPARE(f.focused()->accessibleName(), QStringLiteral("Approve"));
    QCOMPARE(f.focused()->accessibleDescription(), QStringLiteral("student2"));
}

// A long listing makes its rows' buttons as they are reached: Tab still goes
// through every row in order, each row it reaches scrolls into view, and
// after an action on a far row the focus comes back to that row.
void TestKeyboard::tabReachesEveryRowOfALongListing() {
    Fixture f;
    const int count = 85;  // many screenfuls
    auto decided = std::make_shared<bool>(false);
    f.server.on("GET", kRequests, [decided, count](const HttpRequest &) {
        Json rows = requests(count);
        if (*decided) rows.erase(rows.begin() + count - 3);
        return jsonResponse(200, ok(rows));
    });
    f.server.on("PUT", QByteArray("/api/institutions/join-request/") + QByteArray::number(count - 2) + "/reject",
                [decided](const HttpRequest &) {
                    *decided = true;
                    return jsonResponse(200, {{"success", true}});
                });
    f.open(QStringLiteral("Membership requests"));
    auto *table = f.workspace->findChild<ListingTable *>();
    QVERIFY(table);
    f.control(QStringLiteral("Approve"))->setFocus(Qt::TabFocusReason);
    for (int row = 1; row <= count; ++row) {
        QTest::keyClick(f.focused(), Qt::Key_Tab);  // to the row's "Reject"
        QCOMPARE(f.focused()->accessibleName(), QStringLiteral("Reject"));
        QCOMPARE(f.focused()->accessibleDescription(), QStringLiteral("student%1").arg(row));
        const QRect shown(f.focused()->mapTo(table->viewport(), QPoint()), f.focused()->size());
        QVERIFY2(table->viewport()->rect().contains(shown), qPrintable(QStringLiteral("row %1 is not in view").arg(row)));
        if (row == count) break;
        QTest::keyClick(f.focused(), Qt::Key_Tab);  // to the next row's "Approve"
        QCOMPARE(f.focused()->accessibleName(), QStringLiteral("Approve"));
        QCOMPARE(f.focused()->accessibleDescription(), QStringLiteral("student%1").arg(row + 1));
    }
    // Past the last row Tab leaves the table.
    QTest::keyClick(f.focused(), Qt::Key_Tab);
    QVERIFY(!table->isAncestorOf(f.focused()));

    // Rejecting a far row: the focus comes back to the same place in the
    // rebuilt table.
    QTest::keyClick(f.focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(f.focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(f.focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(f.focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(f.focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(f.focused()->accessibleName(), QStringLiteral("Reject"));
    QCOMPARE(f.focused()->accessibleDescription(), QStringLiteral("student%1").arg(count - 2));
    QTest::keyClick(f.focused(), Qt::Key_Space);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Reject membership?"))));
    click(named<QPushButton>(dialog, QStringLiteral("Confirm")));
    QTRY_VERIFY(*decided && !f.workspace->busy());
    QTRY_VERIFY(f.focused() && f.body() && f.body()->isAncestorOf(f.focused()));
    QCOMPARE(f.focused()->accessibleName(), QStringLiteral("Reject"));
    QCOMPARE(f.focused()->accessibleDescription(), QStringLiteral("student%1").arg(count - 1));
}

void TestKeyboard::focusGoesToCurrentSection() {
    Fixture f;
    f.open(QStringLiteral("Classes"));
    f.control(QStringLiteral("Create class"))->setFocus();
    f.workspace->setFocus(Qt::OtherFocusReason);
    QCOMPARE(f.focused(), f.navigation(QStringLiteral("Classes")));
    f.pages.resize(800, 700);
    QTRY_VERIFY(f.control<QToolButton>(QStringLiteral("Open navigation menu")));
    f.control(QStringLiteral("Create class"))->setFocus();
    f.workspace->setFocus(Qt::OtherFocusReason);
    QCOMPARE(f.focused(), f.control<QToolButton>(QStringLiteral("Open navigation menu")));
}

void TestKeyboard::tabReachesEveryControl() {
    Fixture f;
    f.open(QStringLiteral("Classes"));
    QStringList reached;
    QWidget *start = f.navigation(QStringLiteral("Classes"));
    start->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(f.focused(), Qt::Key_Tab);
        reached << f.focused()->accessibleName();
        if (f.focused() == start) break;
    }
    for (const QString &name : {QStringLiteral("Sign out"), QStringLiteral("Refresh Classes"),
                                QStringLiteral("Create class"), QStringLiteral("Overview")})
        QVERIFY2(reached.contains(name), qPrintable(name + QStringLiteral(" not reached: ") + reached.join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------- screen readers

void TestKeyboard::screenReadersNameRowButtons() {
    Fixture f;
    f.server.on("GET", kRequests, 200, ok(requests(1)));
    f.open(QStringLiteral("Membership requests"));
    auto *table = f.workspace->findChild<ListingTable *>();
    QVERIFY(table);
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(table);
    QVERIFY(view && view->tableInterface());
    const int last = table->model()->columnCount() - 1;
    QAccessibleInterface *cell = view->tableInterface()->cellAt(0, last);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Approve\nReject"));
}

void TestKeyboard::classChoiceShowsAmpersand() {
    Fixture f;
    f.server.on("GET", kStudents, 200, ok(Json::array({{{"id", 1}, {"username", "student1"}}})));
    f.server.on("GET", kClasses, 200, ok(Json::array({{{"id", 3}, {"name", "Science & Tech"}}})));
    f.open(QStringLiteral("Students"));
    click(f.control(QStringLiteral("Assign class")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Assign student1 to a class"))));
    auto *option = named<QPushButton>(dialog, QStringLiteral("Science & Tech · No level"));
    QVERIFY(option);
    // No letter is taken as a shortcut, so "&" is drawn as itself.
    QCOMPARE(QKeySequence::mnemonic(option->text()), QKeySequence());
    QCOMPARE(option->text().count(u'&'), 2);
    dialog->reject();
}

void TestKeyboard::sessionEndedAlertCloses_data() {
    QTest::addColumn<bool>("escape");  // else the title bar's close
    QTest::newRow("Escape") << true;
    QTest::newRow("close button") << false;
}

void TestKeyboard::sessionEndedAlertCloses() {
    QFETCH(bool, escape);
    Fixture f;
    f.open(QStringLiteral("Classes"));
    click(f.control(QStringLiteral("Create class")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Create a class"))));
    // While the form is shown, neither closes the editor.
    if (escape)
        QTest::keyClick(named<QLineEdit>(dialog, QStringLiteral("Class name")), Qt::Key_Escape);
    else
        dialog->close();
    QVERIFY(dialog->isVisible());
    // The session ends: the alert replaces the form and may be dismissed.
    await(f.api.signOut());
    QPointer<QDialog> guard(dialog);
    auto *alert = dialog->findChild<QWidget *>(QStringLiteral("sessionEnded"));
    QTRY_VERIFY(alert && alert->isVisible());
    if (escape)
        QTest::keyClick(named<QPushButton>(dialog, QStringLiteral("Close")), Qt::Key_Escape);
    else
        dialog->close();
    QTRY_VERIFY(!guard || !guard->isVisible());
}

void TestKeyboard::profileWithoutName() {
    Fixture f;
    f.server.on("GET", kProfile, 200, ok({{"institution_id", 7}, {"institution_name", nullptr}}));
    f.open(QStringLiteral("Institution profile"));
    auto *name = f.workspace->findChild<QLabel *>(QStringLiteral("profileName"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("—"));
}

// ---------------------------------------------------------------- sizes

void TestKeyboard::noticeFitsItsText() {
    Fixture f;
    showNotice(f.workspace, QStringLiteral("Membership approved, typed with descenders: y p g."));
    QLabel *notice = currentNotice(f.workspace);
    QVERIFY(notice);
    const int line = notice->fontMetrics().height();
    // The text and 14 px above and below it.
    QVERIFY2(notice->height() >= line + 28,
             qPrintable(QStringLiteral("%1 px for a line of %2 px").arg(notice->height()).arg(line)));
    QVERIFY(notice->contentsRect().height() >= line);
}

void TestKeyboard::classEditorGrowsForAServerError() {
    Fixture f;
    f.server.on("POST", kClasses, 422,
                {{"message", "A class with this name already exists in this institution. Choose another name."}});
    f.open(QStringLiteral("Classes"));
    click(f.control(QStringLiteral("Create class")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Create a class"))));
    auto *name = named<QLineEdit>(dialog, QStringLiteral("Class name"));
    QTest::keyClicks(name, QString(255, u'n'));
    click(named<QPushButton>(dialog, QStringLiteral("Save")));
    QTRY_VERIFY(showsText(dialog, QStringLiteral(
        "A class with this name already exists in this institution. Choose another name.")));
    // The window grows: nothing scrolls, and every field and counter is whole.
    QTRY_VERIFY(!dialog->findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
    for (auto *label : dialog->findChildren<QLabel *>(QStringLiteral("counter")))
        QTRY_VERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    auto *level = named<QLineEdit>(dialog, QStringLiteral("Level (optional)"));
    auto *area = dialog->findChild<QScrollArea *>()->viewport();
    const QRect shown = QRect(level->mapTo(area, QPoint()), level->size());
    QVERIFY2(area->rect().contains(shown), "the level field is cut");
    click(named<QPushButton>(dialog, QStringLiteral("Cancel")));
}

void TestKeyboard::buttonsShowTheirWholeText_data() {
    QTest::addColumn<QString>("section");
    QTest::newRow("students") << "Students";
    QTest::newRow("membership requests") << "Membership requests";
    QTest::newRow("classes") << "Classes";
    QTest::newRow("contests") << "Contests";
    QTest::newRow("competitions") << "Competitions";
}

void TestKeyboard::buttonsShowTheirWholeText() {
    QFETCH(QString, section);
    Fixture f;
    // Long names and many columns: the table is wider than the window.
    const Json event = {{"id", 5}, {"name", "National Chemistry Olympiad – County Qualifier"},
                        {"status", "published"}, {"start_date", "2026-12-26T08:00:00Z"},
                        {"end_date", "2026-12-26T12:00:00Z"}};
    f.server.on("GET", kStudents, 200, ok(Json::array({{{"id", 1}, {"username", "student1"}}})));
    f.server.on("GET", kRequests, 200, ok(requests(1)));
    f.server.on("GET", kClasses, 200, ok(Json::array({{{"id", 3}, {"name", "Form 1"}}})));
    f.server.on("GET", "/api/institutions/contests", 200, ok(Json::array({event})));
    f.server.on("GET", "/api/institution/competitions", 200, ok(Json::array({event})));
    f.pages.resize(1000, 700);
    f.open(section);
    QTRY_VERIFY(f.workspace->findChild<ListingTable *>());
    int buttons = 0;
    for (auto *button : f.body()->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(f.workspace)) continue;
        ++buttons;
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QStringLiteral("\"%1\" is %2 px wide for %3 px")
                                .arg(button->accessibleName())
                                .arg(button->width())
                                .arg(button->sizeHint().width())));
    }
    QVERIFY(buttons > 0);
}

void TestKeyboard::profileFieldsAlign() {
    Fixture f;
    f.open(QStringLiteral("Institution profile"));
    click(f.control(QStringLiteral("Edit institution profile")));
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.dialog(QStringLiteral("Edit institution profile"))));
    auto *line = named<QLineEdit>(dialog, QStringLiteral("Address"));
    auto *text = named<QPlainTextEdit>(dialog, QStringLiteral("About the institution"));
    auto *save = named<QPushButton>(dialog, QStringLiteral("Save"));
    const auto left = [dialog](QWidget *w) { return w->mapTo(dialog, QPoint()).x(); };
    const auto right = [dialog](QWidget *w) { return w->mapTo(dialog, QPoint(w->width(), 0)).x(); };
    QCOMPARE(left(text), left(line));
    QCOMPARE(right(text), right(line));
    QCOMPARE(right(save), right(line));
    dialog->reject();
}

namespace {

// Handles the layout requests still queued, as the event loop does before
// the next frame, until the table's height and its headings' stop changing.
// A loaded machine may leave them queued past the moment the table shows:
// its columns take their widths as it is laid out, its headings then need
// fewer lines, and the card shrinks to it only when those requests are
// handled.
void settleLayout(const ListingTable *table) {
    std::pair<int, int> before;
    std::pair<int, int> now{table->height(), table->horizontalHeader()->height()};
    do {
        before = now;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        now = {table->height(), table->horizontalHeader()->height()};
    } while (now != before);
}

}  // namespace

void TestKeyboard::oneRowTableHasNoBlankBand() {
    Fixture f;
    f.server.on("GET", kRequests, 200, ok(requests(1)));
    f.open(QStringLiteral("Membership requests"));
    auto *table = f.workspace->findChild<ListingTable *>();
    QTRY_VERIFY(table && table->isVisible());
    settleLayout(table);
    const int rows = table->horizontalHeader()->height() + table->rowHeight(0);
    QVERIFY2(table->height() - rows < 16,
             qPrintable(QStringLiteral("%1 px under the only row").arg(table->height() - rows)));
}

// Where a key is pressed: on the workspace, on a page pushed over it (with
// the focus on a button or in a text field), with a modal dialog open, or
// while the section is being loaded again.
enum class KeyPlace { Workspace, Page, PageField, Dialog, Loading };
Q_DECLARE_METATYPE(KeyPlace)

void TestKeyboard::shortcuts_data() {
    QTest::addColumn<KeyPlace>("place");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("section");    // the section shown afterwards
    QTest::addColumn<bool>("pushed");    // whether the pushed page is still shown
    QTest::addColumn<int>("refreshes");  // loads of the section, or refreshes of the page
    const QKeySequence f5(Qt::Key_F5), ctrlR(Qt::CTRL | Qt::Key_R), altLeft(Qt::ALT | Qt::Key_Left),
        backspace(Qt::Key_Backspace);
    QTest::newRow("F5 refreshes the section") << KeyPlace::Workspace << f5 << 0 << false << 1;
    QTest::newRow("Ctrl+R refreshes the section") << KeyPlace::Workspace << ctrlR << 0 << false << 1;
    QTest::newRow("F5 refreshes a pushed page") << KeyPlace::Page << f5 << 0 << true << 1;
    QTest::newRow("F5 during a refresh adds none") << KeyPlace::Loading << f5 << 0 << false << 1;
    QTest::newRow("F5 under a dialog") << KeyPlace::Dialog << f5 << 0 << false << 0;
    QTest::newRow("Ctrl+1 chooses Overview") << KeyPlace::Workspace << QKeySequence(Qt::CTRL | Qt::Key_1) << 0
                                             << false << 1;
    QTest::newRow("Ctrl+2 chooses Students") << KeyPlace::Workspace << QKeySequence(Qt::CTRL | Qt::Key_2) << 1
                                             << false << 0;
    QTest::newRow("Ctrl+7 chooses Institution profile")
        << KeyPlace::Workspace << QKeySequence(Qt::CTRL | Qt::Key_7) << 6 << false << 0;
    QTest::newRow("Ctrl+0 chooses Support") << KeyPlace::Workspace << QKeySequence(Qt::CTRL | Qt::Key_0) << 9
                                            << false << 0;
    QTest::newRow("Ctrl+2 under a dialog") << KeyPlace::Dialog << QKeySequence(Qt::CTRL | Qt::Key_2) << 0 << false
                                           << 0;
    QTest::newRow("Ctrl+2 over a pushed page") << KeyPlace::Page << QKeySequence(Qt::CTRL | Qt::Key_2) << 0
                                               << true << 0;
    QTest::newRow("Alt+Left goes back") << KeyPlace::Page << altLeft << 0 << false << 0;
    QTest::newRow("Backspace goes back") << KeyPlace::Page << backspace << 0 << false << 0;
    QTest::newRow("Backspace in a text field") << KeyPlace::PageField << backspace << 0 << true << 0;
    QTest::newRow("Alt+Left in a text field goes back") << KeyPlace::PageField << altLeft << 0 << false << 0;
    QTest::newRow("Alt+Left on the workspace") << KeyPlace::Workspace << altLeft << 0 << false << 0;
    QTest::newRow("Backspace on the workspace") << KeyPlace::Workspace << backspace << 0 << false << 0;
}

void TestKeyboard::shortcuts() {
    QFETCH(KeyPlace, place);
    QFETCH(QKeySequence, keys);
    QFETCH(int, section);
    QFETCH(bool, pushed);
    QFETCH(int, refreshes);
    Fixture f;
    QTRY_VERIFY(f.body() && f.body()->objectName() == QLatin1String("overview"));
    QVERIFY(QTest::qWaitForWindowActive(&f.pages));
    const QByteArray stats = "/api/institutions/dashboard-stats";
    const qsizetype loadsBefore = requestsTo(f.server, stats).size();

    // A page over the workspace: a bar with its back and refresh buttons, and
    // a text field holding a draft.
    int pageRefreshes = 0;
    QLineEdit *field = nullptr;
    QPointer<QWidget> page;
    std::optional<QCoro::Task<>> opened;
    if (place == KeyPlace::Page || place == KeyPlace::PageField) {
        page = new QWidget;
        new QVBoxLayout(page);
        QHBoxLayout *bar = pageBar(page, QStringLiteral("Pushed page"));
        auto *refresh = iconButton(Glyph::Refresh, QStringLiteral("Refresh page"), page);
        QObject::connect(refresh, &QToolButton::clicked, page, [&pageRefreshes] { ++pageRefreshes; });
        pageRefresh(refresh, [] { return false; });
        bar->addWidget(refresh);
        field = new QLineEdit(QStringLiteral("draft"), page);
        page->layout()->addWidget(field);
        opened.emplace(f.pages.push(page));
        if (place == KeyPlace::Page)
            refresh->setFocus(Qt::TabFocusReason);
        else
            field->setFocus(Qt::OtherFocusReason);  // (Tab would select the whole draft)
        QTRY_VERIFY(page->isVisible() && f.focused() && page->isAncestorOf(f.focused()));
    }
    QDialog dialog(&f.pages);
    if (place == KeyPlace::Dialog) {
        (new QVBoxLayout(&dialog))->addWidget(new QLineEdit(&dialog));
        dialog.open();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog && dialog.focusWidget());
    }
    if (place == KeyPlace::Loading) {
        // Answered late: the section's load is still under way at the key.
        HttpResponse late = jsonResponse(200, ok(Json::object()));
        late.delayMs = 400;
        f.server.on("GET", stats, late);
        click(f.control<QToolButton>(QStringLiteral("Refresh Overview")));
        QTRY_COMPARE(requestsTo(f.server, stats).size(), loadsBefore + 1);
    }

    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(keys[0].key()), keys[0].keyboardModifiers());
    if (place == KeyPlace::Dialog) dialog.reject();

    // Whatever the key started has reached the server by the end of a
    // round trip behind it.
    settledRequests(f.server, f.api);
    QTRY_COMPARE(f.workspace->section(), section);
    QTRY_COMPARE(bool(page), pushed);
    if (place == KeyPlace::Page || place == KeyPlace::PageField) {
        QCOMPARE(pageRefreshes, refreshes);
        QCOMPARE(requestsTo(f.server, stats).size(), loadsBefore);
    } else {
        QCOMPARE(requestsTo(f.server, stats).size(), loadsBefore + refreshes);
    }
    // Backspace in the field deleted a letter there instead.
    if (place == KeyPlace::PageField && pushed) QCOMPARE(field->text(), QStringLiteral("draf"));
}

void TestKeyboard::tooltipsNameTheirKeys() {
    Fixture f;
    QTRY_VERIFY(f.body());
    const auto tip = [&f](const QString &name) {
        auto *control = named<QAbstractButton>(f.workspace, name);
        return control ? control->toolTip() : QStringLiteral("(%1 missing)").arg(name);
    };
    QCOMPARE(tip(QStringLiteral("Overview")), QStringLiteral("Overview (Ctrl+1)"));
    QCOMPARE(tip(QStringLiteral("Students")), QStringLiteral("Students (Ctrl+2)"));
    QCOMPARE(tip(QStringLiteral("Support")), QStringLiteral("Support (Ctrl+0)"));
    QCOMPARE(tip(QStringLiteral("Refresh Overview")), QStringLiteral("Refresh Overview (F5)"));
    f.open(QStringLiteral("Students"));
    QCOMPARE(tip(QStringLiteral("Refresh Students")), QStringLiteral("Refresh Students (F5)"));
    auto *page = new QWidget;
    new QVBoxLayout(page);
    pageBar(page, QStringLiteral("Pushed page"));
    auto opened = f.pages.push(page);
    QCOMPARE(named<QAbstractButton>(page, QStringLiteral("Back"))->toolTip(), QStringLiteral("Back (Alt+Left)"));
}

MOLVARO_SCREEN_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
