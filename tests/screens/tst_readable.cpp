// What a screen reader can read: every screen of the program, filled by the
// sandbox platform's demo data, is walked through its accessibility tree,
// and every text shown on it (labels, buttons, cards, field values) must be
// in some accessible name, description, value or text. A value label that
// is named after its caption, for instance, hides the value.

#include "sandbox_session.h"
#include "screen_support.h"
#include "ui/account/account_workspace.h"
#include "ui/account/ticket_conversation.h"
#include "ui/common/desktop_services.h"
#include "ui/common/text_card.h"
#include "ui/events/event_management.h"
#include "ui/shell/sign_in_screen.h"
#include "ui/workspace/navigation.h"
#include "ui/workspace/workspace.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {

// Everything the accessibility tree below `object` gives assistive
// technology, for the parts that are not invisible.
void accessibleTexts(QAccessibleInterface *node, QStringList &texts, int depth = 0) {
    if (!node || !node->isValid() || depth > 60 || node->state().invisible) return;
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        if (const QString text = node->text(kind).simplified(); !text.isEmpty()) texts << text;
    if (QAccessibleTextInterface *text = node->textInterface())
        texts << text->text(0, text->characterCount()).simplified();
    for (int i = 0; i < node->childCount(); ++i) accessibleTexts(node->child(i), texts, depth + 1);
}

// A button's text as shown: "&&" is an ampersand, a single "&" marks the
// shortcut letter.
QString shownButtonText(QString text) {
    text.replace(u"&&"_s, QString(QChar(0xE000)));
    text.remove(u'&');
    return text.replace(QChar(0xE000), u'&');
}

// The texts a sighted user sees in `window`: labels, buttons, text cards,
// and the values of fields and choices.
QStringList shownTexts(QWidget *window) {
    QStringList texts;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : std::as_const(widgets)) {
        if (widget != window && !widget->isVisibleTo(window)) continue;
        // Cells of item views are read through the view's own interface.
        if (qobject_cast<QAbstractItemView *>(widget->parentWidget())) continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            QString text = label->text();
            if (label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            texts << text;
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            texts << shownButtonText(button->text());
        } else if (auto *card = qobject_cast<TextCard *>(widget)) {
            texts << card->texts();
        } else if (auto *entry = qobject_cast<EntryCard *>(widget)) {
            texts << entry->title() << entry->subtitle();
        } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
            if (field->echoMode() == QLineEdit::Normal) texts << field->text();
        } else if (auto *choice = qobject_cast<QComboBox *>(widget)) {
            texts << choice->currentText();
        } else if (auto *edit = qobject_cast<QPlainTextEdit *>(widget)) {
            texts << edit->toPlainText();
        } else if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
            texts << edit->toPlainText();
        }
    }
    QStringList shown;
    for (const QString &text : std::as_const(texts))
        if (const QString simple = text.simplified(); !simple.isEmpty()) shown << simple;
    return shown;
}

// The words of a text, without the symbols around them (a menu arrow, a
// bracket, a full stop), so that "Change status ▾" reads as "Change status".
QSet<QString> words(const QString &text) {
    QSet<QString> found;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        while (!word.isEmpty() && !word.front().isLetterOrNumber()) word.remove(0, 1);
        while (!word.isEmpty() && !word.back().isLetterOrNumber()) word.chop(1);
        if (!word.isEmpty()) found.insert(word.toCaseFolded());
    }
    return found;
}

// The texts shown in `window` that assistive technology cannot read: one
// whose words are not all in one accessible name, description, value or
// text. (A button shown as "Change status ▾" and named "Change contest
// status" reads well; a label showing a date and named "Starts" does not.)
QStringList unreadable(QWidget *window) {
    QStringList said;
    accessibleTexts(QAccessible::queryAccessibleInterface(window), said);
    QList<QSet<QString>> readable;
    for (const QString &text : std::as_const(said)) readable << words(text);
    const QStringList shownHere = shownTexts(window);
    // A walk that saw nothing would pass for any screen.
    if (shownHere.size() < 3 || said.size() < 3) return {u"(no texts found)"_s};
    QStringList missing;
    for (const QString &text : shownHere) {
        const QSet<QString> shown = words(text);
        const bool found = std::any_of(readable.cbegin(), readable.cend(),
                                       [&](const QSet<QString> &heard) { return heard.contains(shown); });
        if (!found && !missing.contains(text)) missing << text;
    }
    return missing;
}

// The dialog shown now, if any.
QDialog *shownDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// The shown button below `root` named `name`.
QAbstractButton *shownButton(const QWidget *root, const QString &name) {
    for (auto *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(root->window())) return button;
    return nullptr;
}

// The signed-in workspace on the sandbox platform with its demo data.
struct SandboxWorkspace : SandboxSession {
    PageStack pages;
    Workspace *workspace = nullptr;

    SandboxWorkspace() {
        workspace = new Workspace(api.get());
        pages.setRoot(workspace);
        pages.resize(1366, 864);
        pages.show();
    }
    // Opens a section and waits until its body is settled.
    bool open(Section section) {
        QAbstractButton *entry = shownButton(workspace, sectionInfo(section).label);
        if (!entry) return false;
        entry->click();
        return settled();
    }
    // Whether the shown page or section has finished loading: no large
    // progress indicator is shown (the application bar's small one may
    // turn), and no load failed.
    bool settled() {
        const auto loading = [&] {
            for (auto *widget : pages.findChildren<QWidget *>())
                if (widget->isVisibleTo(&pages) && widget->inherits("BusyIndicator") && widget->sizeHint().width() >= 40)
                    return true;
            return false;
        };
        if (!QTest::qWaitFor([&] { return !loading(); }, 10000)) return false;
        QTest::qWait(200);
        for (auto *failed : pages.findChildren<QWidget *>(u"loadError"_s))
            if (failed->isVisibleTo(&pages)) return false;
        return !loading();
    }
};

}  // namespace

class TestReadable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signInScreen();
    void workspaceSections_data();
    void workspaceSections();
    void dialogs_data();
    void dialogs();
    void eventPages_data();
    void eventPages();
    void accountEntries_data();
    void accountEntries();
};

void TestReadable::initTestCase() { trustTestCertificate(); }

void TestReadable::signInScreen() {
    InstitutionApi api(apiBase(u"https://127.0.0.1:9/api"_s));
    SignInScreen screen(&api);
    screen.resize(1366, 864);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const QStringList missing = unreadable(&screen);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u" | "_s)));
}

void TestReadable::workspaceSections_data() {
    QTest::addColumn<int>("section");
    for (int s = int(Section::Overview); s <= int(Section::Support); ++s)
        QTest::newRow(qPrintable(sectionInfo(Section(s)).label)) << s;
}

void TestReadable::workspaceSections() {
    QFETCH(int, section);
    SandboxWorkspace w;
    QVERIFY(w.open(Section(section)));
    QTest::qWait(300);
    const QStringList missing = unreadable(&w.pages);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u" | "_s)));
}

void TestReadable::dialogs_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("button");
    QTest::newRow("create class") << int(Section::Classes) << u"Create class"_s;
    QTest::newRow("assign class") << int(Section::Students) << u"Assign class"_s;
    QTest::newRow("class students") << int(Section::Classes) << u"View students"_s;
    QTest::newRow("create contest") << int(Section::Contests) << u"Create contest"_s;
    QTest::newRow("reject request") << int(Section::MembershipRequests) << u"Reject"_s;
    QTest::newRow("edit profile") << int(Section::InstitutionProfile) << u"Edit institution profile"_s;
    QTest::newRow("submit payment") << int(Section::Billing) << u"Submit payment"_s;
    QTest::newRow("payment for a package") << int(Section::Subscription) << u"Submit payment for package"_s;
    QTest::newRow("new ticket") << int(Section::Support) << u"New ticket"_s;
}

void TestReadable::dialogs() {
    QFETCH(int, section);
    QFETCH(QString, button);
    SandboxWorkspace w;
    QVERIFY(w.open(Section(section)));
    QAbstractButton *opener = shownButton(w.workspace, button);
    QVERIFY2(opener, qPrintable(button));
    QTimer::singleShot(0, opener, &QAbstractButton::click);
    QDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 10000));
    QTest::qWait(500);  // a form that loads its choices first
    const QStringList missing = unreadable(dialog);
    dialog->reject();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u" | "_s)));
}

void TestReadable::eventPages_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("results");
    QTest::addColumn<QString>("dialogButton");
    const int contests = int(Section::Contests);
    const int competitions = int(Section::Competitions);
    const QString draft = u"Atomic Structure Quiz"_s;
    const QString completed = u"Organic Chemistry Mid-Term"_s;
    const QString open = u"National Chemistry Olympiad – County Qualifier"_s;
    const QString finished = u"Molvaro Term One Challenge"_s;
    QTest::newRow("contest") << contests << draft << false << QString();
    QTest::newRow("contest results") << contests << completed << true << QString();
    QTest::newRow("contest editor") << contests << draft << false << u"Edit contest"_s;
    QTest::newRow("question editor") << contests << draft << false << u"Add question"_s;
    QTest::newRow("question import") << contests << draft << false << u"Import questions…"_s;
    QTest::newRow("duplicate") << contests << completed << false << u"Duplicate contest"_s;
    QTest::newRow("competition") << competitions << open << false << QString();
    QTest::newRow("competition results") << competitions << finished << true << QString();
    QTest::newRow("participant picker") << competitions << open << false << u"Select participants"_s;
}

void TestReadable::eventPages() {
    QFETCH(int, section);
    QFETCH(QString, event);
    QFETCH(bool, results);
    QFETCH(QString, dialogButton);
    SandboxWorkspace w;
    QVERIFY(w.open(Section(section)));
    QAbstractButton *manage = nullptr;
    for (auto *button : w.workspace->findChildren<QAbstractButton *>())
        if (button->accessibleName() == u"Manage & results" && button->accessibleDescription() == event) manage = button;
    QVERIFY2(manage, qPrintable(event));
    manage->click();
    QVERIFY(QTest::qWaitFor([&] { return w.pages.findChild<EventManagement *>() != nullptr; }, 5000));
    auto *page = w.pages.findChild<EventManagement *>();
    QVERIFY(QTest::qWaitFor([&] { return page->findChild<QWidget *>(u"eventContent"_s) != nullptr; }, 10000));
    if (results) {
        shownButton(page, u"Results"_s)->click();
        QVERIFY(QTest::qWaitFor([&] {
            auto *content = page->findChild<QWidget *>(u"eventContent"_s);
            return content && content->isVisibleTo(page) && page->section() == 1;
        }, 10000));
    }
    QTest::qWait(300);
    if (dialogButton.isEmpty()) {
        const QStringList missing = unreadable(&w.pages);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u" | "_s)));
        return;
    }
    QAbstractButton *opener = shownButton(page, dialogButton);
    QVERIFY2(opener && opener->isEnabled(), qPrintable(dialogButton));
    // The import asks for its file first.
    QTemporaryDir files;
    const QString csv = files.filePath(u"questions.csv"_s);
    QFile out(csv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("question_text,option_a,option_b,option_c,option_d,correct_answer,points\r\n"
              "Which gas do plants take in?,Oxygen,Carbon dioxide,Nitrogen,Helium,B,2\r\n");
    out.close();
    if (dialogButton == u"Import questions…") desktop::answerNextOpenFile(csv);
    QTimer::singleShot(0, opener, &QAbstractButton::click);
    QDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = shownDialog()) != nullptr; }, 10000));
    QTest::qWait(500);
    const QStringList missing = unreadable(dialog);
    dialog->reject();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u" | "_s)));
}

void TestReadable::accountEntries_data() {
    QTest::addColumn<int>("section");
    QTest::newRow("payment details") << int(Section::Billing);
    QTest::newRow("ticket conversation") << int(Section::Support);
}

void TestReadable::accountEntries() {
    // The first payment opens its details, the first ticket its conversation.
    QFETCH(int, section);
    SandboxWorkspace w;
    QVERIFY(w.open(Section(section)));
    auto *entry = w.workspace->findChild<EntryCard *>();
    QVERIFY(entry);
    QTimer::singleShot(0, entry, &QAbstractButton::click);
    QWidget *shown = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        if (QDialog *dialog = shownDialog()) shown = dialog;
        else if (auto *conversation = w.pages.findChild<TicketConversation *>();
                 conversation && conversation->findChild<QAbstractItemView *>(u"conversation"_s) &&
                 conversation->findChild<QAbstractItemView *>(u"conversation"_s)->isVisible())
            shown = &w.pages;
        return shown != nullptr;
    }, 10000));
    QTest::qWait(300);
    const QStringList missing = unreadable(shown);
    if (auto *dialog = qobject_cast<QDialog *>(shown)) dialog->reject();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u" | "_s)));
}

MOLVARO_SCREEN_TEST_MAIN(TestReadable)
#include "tst_readable.moc"
