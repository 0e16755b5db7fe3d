// The screens the account sections open: the payment editor, the payment
// details with the receipt download, the ticket editor and a ticket's
// conversation. What they show, what they refuse to send and what they send.

#include "data/account_repository.h"
#include "data/receipts.h"
#include "screen_support.h"
#include "ui/account/conversation_list.h"
#include "ui/account/payment_details.h"
#include "ui/account/payment_editor.h"
#include "ui/account/ticket_conversation.h"
#include "ui/account/ticket_editor.h"
#include "ui/common/desktop_services.h"
#include "ui/common/form_fields.h"
#include "ui/common/load_state.h"
#include "ui/common/session_dialog.h"
#include "ui/common/widgets.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QTemporaryDir>
#include <qpa/qwindowsysteminterface.h>
#include <QToolButton>

using namespace screens;
using namespace Qt::StringLiterals;

namespace {


// The sentence serves twice: it is the name under which the tests look up the checkbox, and
// confirmationTextWraps() compares it with the label beside it. A change of wording in the form
// has to be made here too, or every test that ticks the box loses it.
const QString kConfirm = u"I already made this payment and want to submit it for administrator verification."_s;

// Three kinds of price: a number given as text in price_ksh, a real number in price with its own
// currency, and text that is no number. The ids run 2, 3, 4 in list order, and estimate() relies
// on that to turn an id into an index of the package box.
const Records kPlans = {
    {{"id", 2}, {"name", "Standard"}, {"price_ksh", "1000"}, {"billing_interval", "monthly"}},
    {{"id", 3}, {"name", "Premium"}, {"price", 100}, {"currency", "USD"}, {"billing_interval", "annual"}},
    {{"id", 4}, {"name", "Odd"}, {"price", "abc"}},
};

// A signed-in session on the test server, and files for receipts.
struct Session {
    // The order of these members matters: api takes its address from the running server and
    // repository keeps a pointer to api. They are built from top to bottom and destroyed the other
    // way round.
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    AccountRepository repository{&api};
    QTemporaryDir files;

    // The requests made by signing in are dropped at the end, so whatever the server lists later
    // was caused by the test itself.
    Session() {
        serveSession(server);
        signIn(api);
        server.clearRequests();
    }
    // Writes `size` bytes of 'r' and returns the full path. The QFile closes, and so flushes, as
    // the function returns. A size of 0 still creates the file. It lasts as long as the Session,
    // whose temporary directory holds it.
    QString file(const QString &name, qsizetype size) {
        const QString path = files.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write a test file");
        out.write(QByteArray(size, 'r'));
        return path;
    }
    // The tests call this to show that nothing was sent: an empty list here is their proof that a
    // form refused or a dialog was cancelled before any request.
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

// A form in its editor window.
template <typename Form>
struct Shown {
    Form *form;
    EditorDialog *dialog;
    // Empty until the form emits finished. After that, true means the form was sent and accepted,
    // and false that it was closed without a result, so `!finished` reads as "still open".
    std::optional<bool> finished;

    // The form goes into the dialog at once and is not deleted separately. The lambda keeps
    // `this`, so a Shown has to stay where it was built; copying or moving it would leave the
    // connection writing to the old object.
    Shown(InstitutionApi *api, Form *created) : form(created), dialog(new EditorDialog(api, created)) {
        QObject::connect(form, &Form::finished, form, [this](bool result) { finished = result; });
        dialog->resize(700, 800);
        dialog->show();
    }
    ~Shown() { delete dialog; }
    // Finds a control inside this dialog by its name. The result is null when there is none, so a
    // test can check a button's presence by the pointer alone, for example after its text has
    // changed to "Submitting…".
    template <typename T = QPushButton>
    T *control(const QString &name) const { return named<T>(dialog, name); }
    // A notice that exists but is hidden counts as no error, whatever text it still holds.
    // isVisibleTo() asks about the notice within the dialog and does not depend on the dialog
    // itself being on screen.
    QString error() const {
        auto *line = dialog->findChild<ErrorNotice *>();
        return line && line->isVisibleTo(dialog) ? line->text() : QString();
    }
};

// Types into a field; line breaks in a multi-line one are inserted as a paste would.
void typeInto(QWidget *field, const QString &text) {
    // QVERIFY returns from this helper only. With a null field the test is marked as failed, but
    // its next lines still run.
    QVERIFY(field);
    // Only a QPlainTextEdit given text with a line break takes the paste path. Everything else is
    // typed key by key, and an empty text types nothing.
    if (auto *lines = qobject_cast<QPlainTextEdit *>(field); lines && text.contains(u'\n'))
        lines->insertPlainText(text);
    else
        QTest::keyClicks(field, text);
}

}  // namespace

class TestAccountScreens : public QObject {
    Q_OBJECT
private slots:
    // Payment editor
    void paymentStart_data();
    void paymentStart();
    void estimate_data();
    void estimate();
    void paymentChecks_data();
    void paymentChecks();
    void paymentJsonBody();
    void paymentMultipartFields();
    void receiptSize_data();
    void receiptSize();
    void cancelledPickKeepsReceipt();
    void paymentFailureKeepsForm();
    void uploadShowsProgressAndCancels();
    void confirmationTextWraps();
    void editorDismissal_data();
    void editorDismissal();
    // Payment details
    void detailLines_data();
    void detailLines();
    void suggestedName_data();
    void suggestedName();
    void cancelledSaveDownloadsNothing();
    void receiptSaved();
    void sessionEndStopsBeforeWriting();
    // Ticket editor
    void ticketLabels();
    void ticketRefusesBlanks();
    void ticketSentTrimmed();
    // Conversation
    void replyAuthors_data();
    void replyAuthors();
    void replyArea_data();
    void replyArea();
    void statusLineIsPlainText();
    void oddTicketFailsTheLoad();
    void blankReplyRefused();
    void replySentTrimmedAndCleared();
    void sendingHoldsThePage();
    void conversationSessionEnded();
    void sessionEndShowsUnsentReply_data();
    void sessionEndShowsUnsentReply();
    void closingWhileSendingSaysWhy_data();
    void closingWhileSendingSaysWhy();
    void backgroundReloadWaitsForTheSend();
    void messageTextSelects_data();
    void messageTextSelects();
    void draftSurvives_data();
    void draftSurvives();
    void closingAsksAboutDraft_data();
    void closingAsksAboutDraft();
    void scrollAfterNewReplies_data();
    void scrollAfterNewReplies();
    void tabReachesReplyField();
    void messagesReadOneByOne();
    void resizeKeepsTheEnd();
};

// ---------------------------------------------------------------- payment editor

void TestAccountScreens::paymentStart_data() {
    QTest::addColumn<int>("planId");  // 0: none given
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("period");
    // Without a plan id the editor starts on the first entry of kPlans, here Standard.
    QTest::newRow("first package") << 0 << "Standard" << "monthly";
    // The plan record says "annual" while the period box says "yearly", so this row also covers
    // the translation between the two words.
    QTest::newRow("annual starts yearly") << 3 << "Premium" << "yearly";
    QTest::newRow("no interval starts monthly") << 4 << "Odd" << "monthly";
}

void TestAccountScreens::paymentStart() {
    QFETCH(int, planId);
    QFETCH(QString, package);
    QFETCH(QString, period);
    Session s;
    // 0 cannot clash with a real plan, as the ids in kPlans start at 2, so it can stand for "no
    // plan given".
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans,
                                                          planId ? std::optional<qint64>(planId) : std::nullopt));
    QCOMPARE(editor.dialog->windowTitle(), u"Submit payment for review"_s);
    QCOMPARE(editor.control<QComboBox>(u"Package"_s)->currentText(), package);
    QCOMPARE(editor.control<QComboBox>(u"Billing period"_s)->currentText(), period);
    QCOMPARE(editor.control<QComboBox>(u"Payment method"_s)->currentText(), u"mpesa"_s);
    auto *methods = editor.control<QComboBox>(u"Payment method"_s);
    // The box shows a space where the sent value has an underscore; paymentJsonBody() picks this
    // same entry and expects bank_transfer in the body.
    QCOMPARE(methods->itemText(1), u"bank transfer"_s);
    QVERIFY(showsText(editor.dialog, u"Optional PDF, JPG or PNG · up to 5 MB"_s));
    // The button exists from the start and is only hidden, so it can be looked up and asked before
    // any receipt is attached.
    QVERIFY(!editor.control(u"Remove receipt"_s)->isVisible());
}

void TestAccountScreens::estimate_data() {
    QTest::addColumn<int>("planId");
    QTest::addColumn<int>("periodIndex");  // monthly, quarterly, yearly
    QTest::addColumn<QString>("amount");
    // The plan costs 1000 a month, so a quarter is 3 × 1000 = 3000 and a year is 12 × 1000 =
    // 12000.
    QTest::newRow("monthly as monthly") << 2 << 0 << "KES 1000.00";
    QTest::newRow("monthly as quarterly") << 2 << 1 << "KES 3000.00";
    QTest::newRow("monthly as yearly") << 2 << 2 << "KES 12000.00";
    // The yearly row shows the conversion the form uses: USD 100 gives KES 13000, which is 130 for
    // a dollar. One month of that is 13000 / 12 = 1083.33, rounded to two decimals.
    QTest::newRow("annual dollars as monthly") << 3 << 0 << "KES 1083.33";
    QTest::newRow("annual dollars as yearly") << 3 << 2 << "KES 13000.00";
    // The message takes the place of the amount only; the words before and after it on the
    // estimate stay the same.
    QTest::newRow("invalid price") << 4 << 0 << "This plan has an invalid price. Contact support.";
}

void TestAccountScreens::estimate() {
    QFETCH(int, planId);
    QFETCH(int, periodIndex);
    QFETCH(QString, amount);
    Session s;
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    // Chosen as a user does: the package, then the period.
    auto *packages = editor.control<QComboBox>(u"Package"_s);
    // Plan 2 becomes index 0, plan 3 index 1 and plan 4 index 2. This holds while kPlans keeps its
    // order and the box lists the packages in the same order.
    const int packageIndex = planId - 2;
    packages->setCurrentIndex(packageIndex);
    // setCurrentIndex() does not emit `activated`, which Qt sends only for a choice made by the
    // user. It is emitted by hand so that whatever the form does on such a choice runs here as
    // well.
    emit packages->activated(packageIndex);
    auto *periods = editor.control<QComboBox>(u"Billing period"_s);
    // The period comes after the package because the package has a say in it: paymentStart() shows
    // a plan's own interval deciding the period the form opens with.
    periods->setCurrentIndex(periodIndex);
    emit periods->activated(periodIndex);
    // Both lines of the estimate are compared as one text. If they differ, the failure prints what
    // the label really says.
    QVERIFY2(showsText(editor.dialog, u"Estimated package amount: "_s + amount +
                                          u"\nThe server confirms the final amount using current package pricing."_s),
             qPrintable(editor.dialog->findChild<QLabel *>(u"estimate"_s)->text()));
}

void TestAccountScreens::paymentChecks_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("error");
    // Here the reference is missing as well, yet the error is about the confirmation, which fixes
    // the order of the checks: the tick first, then the reference or receipt.
    QTest::newRow("not confirmed, nothing else")
        << false << QString() << "Confirm you already made this payment before submitting.";
    QTest::newRow("not confirmed, with reference")
        << false << "QK12" << "Confirm you already made this payment before submitting.";
    // Three blanks count as no reference. Either a reference or a receipt is enough, so this row
    // needs both to be missing.
    QTest::newRow("blank reference, no receipt") << true << "   " << "Enter a payment reference or attach a receipt.";
}

void TestAccountScreens::paymentChecks() {
    QFETCH(bool, confirmed);
    QFETCH(QString, reference);
    QFETCH(QString, error);
    Session s;
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    editor.control<QCheckBox>(kConfirm)->setChecked(confirmed);
    typeInto(editor.control<QLineEdit>(u"Payment reference"_s), reference);
    click(editor.control(u"Submit for review"_s));
    QCOMPARE(editor.error(), error);
    QVERIFY(!editor.finished);
    // The error alone would not show that the form stopped in time; the empty list shows that no
    // payment left the program.
    QVERIFY(s.settled().isEmpty());
}

void TestAccountScreens::paymentJsonBody() {
    Session s;
    s.server.on("POST", "/api/payments", 201, ok({{"id", 9}, {"transaction_id", "TX-9"}}));
    // Plan 3 is billed annually, so "yearly" in the expected body comes from the plan alone; the
    // test does not touch the period box.
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, 3));
    auto *methods = editor.control<QComboBox>(u"Payment method"_s);
    methods->setCurrentIndex(1);
    emit methods->activated(1);
    // The blanks around the reference, the phone number and the notes must be gone from the body
    // below. The notes contain a line break, so typeInto() pastes them instead of typing.
    typeInto(editor.control<QLineEdit>(u"Payment reference"_s), u"  QK12 "_s);
    typeInto(editor.control<QLineEdit>(u"Phone number (optional)"_s), u" 0712 "_s);
    typeInto(editor.control<QPlainTextEdit>(u"Notes (optional)"_s), u" Paid at branch \n"_s);
    editor.control<QCheckBox>(kConfirm)->setChecked(true);
    click(editor.control(u"Submit for review"_s));
    QTRY_COMPARE(editor.finished, std::optional<bool>(true));
    // The form keeps the record the server answered with, and whoever opened it can read it from
    // payment() once finished has arrived.
    QCOMPARE(editor.form->payment()["transaction_id"], "TX-9");
    const HttpRequest &sent = s.server.last();
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    // The comparison is byte for byte, so it also fixes the order of the keys and that plan_id
    // goes out as a number, not as text. Without a receipt the body is plain JSON.
    QCOMPARE(sent.body, QByteArray(R"({"plan_id":3,"paymentMethod":"bank_transfer","billingCycle":"yearly",)"
                                   R"("transactionReference":"QK12","phoneNumber":"0712","notes":"Paid at branch"})"));
}

void TestAccountScreens::paymentMultipartFields() {
    Session s;
    s.server.on("POST", "/api/payments", 201, ok({{"id", 9}}));
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    // The answer has to be in place before the click, because the click is what asks for a file.
    desktop::answerNextOpenFile(s.file(u"Receipt.PDF"_s, 64));
    click(editor.control(u"Attach receipt"_s));
    // A long name may be shortened on the label, so the full text kept by the ElidedLabel counts
    // as well as the visible one.
    QTRY_VERIFY(showsText(editor.dialog, u"Receipt.PDF"_s) ||
                editor.dialog->findChild<ElidedLabel *>(u"receiptName"_s)->fullText() == u"Receipt.PDF"_s);
    // The form is busy while it takes in the chosen file. The test waits for that to end before it
    // submits.
    QTRY_VERIFY(!editor.form->busy());
    QVERIFY(editor.control(u"Remove receipt"_s)->isVisible());
    // No reference is typed: the attached receipt is enough to pass the check that paymentChecks()
    // covers.
    editor.control<QCheckBox>(kConfirm)->setChecked(true);
    click(editor.control(u"Submit for review"_s));
    QTRY_COMPARE(editor.finished, std::optional<bool>(true));
    const HttpRequest &sent = s.server.last();
    // The boundary is chosen for each request, so only the start of the header is compared. The
    // parts below are searched for one at a time; `contains` does not check their order. The type
    // application/pdf is expected although the file name ends in upper-case .PDF.
    QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    // Every field as text, the empty reference included, then the file.
    for (const QByteArray &part : {QByteArray("name=\"plan_id\"\r\n\r\n2\r\n"),
                                   QByteArray("name=\"paymentMethod\"\r\n\r\nmpesa\r\n"),
                                   QByteArray("name=\"billingCycle\"\r\n\r\nmonthly\r\n"),
                                   QByteArray("name=\"transactionReference\"\r\n\r\n\r\n"),
                                   QByteArray("name=\"receiptFile\"; filename=\"Receipt.PDF\"\r\n"
                                              "Content-Type: application/pdf\r\n\r\n" + QByteArray(64, 'r'))})
        QVERIFY2(sent.body.contains(part), part.constData());
}

void TestAccountScreens::receiptSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("error");  // empty: accepted
    const QString tooLarge = u"Choose a receipt no larger than 5 MB."_s;
    const QString wrongType = u"Choose a PDF, JPG or PNG receipt."_s;
    // An empty file is refused with the same message as one that is too large.
    QTest::newRow("empty") << u"second.pdf"_s << qsizetype(0) << tooLarge;
    QTest::newRow("one byte") << u"second.pdf"_s << qsizetype(1) << QString();
    // The limit itself is still allowed: a file of exactly kMaxReceiptUpload bytes is taken, and
    // one byte more is refused.
    QTest::newRow("exactly 5 MB") << u"second.pdf"_s << kMaxReceiptUpload << QString();
    QTest::newRow("one byte over") << u"second.pdf"_s << kMaxReceiptUpload + 1 << tooLarge;
    // Refused when chosen, not only when the form is submitted.
    QTest::newRow("HEIC photo") << u"IMG_0042.HEIC"_s << qsizetype(10) << wrongType;
    QTest::newRow("text file") << u"second.txt"_s << qsizetype(10) << wrongType;
    // The ending is compared without regard to case, so .PDF is as good as .pdf.
    QTest::newRow("upper-case PDF") << u"SECOND.PDF"_s << qsizetype(10) << QString();
}

void TestAccountScreens::receiptSize() {
    QFETCH(QString, name);
    QFETCH(qsizetype, size);
    QFETCH(QString, error);
    Session s;
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    // A receipt attached before.
    desktop::answerNextOpenFile(s.file(u"first.png"_s, 10));
    click(editor.control(u"Attach receipt"_s));
    // The name must be in place before the second pick, otherwise a refusal could not be told from
    // a first receipt that was not attached yet.
    QTRY_COMPARE(editor.form->receiptName(), std::optional<QString>(u"first.png"_s));
    QTRY_VERIFY(!editor.form->busy());

    desktop::answerNextOpenFile(s.file(name, size));
    click(editor.control(u"Attach receipt"_s));
    QTRY_VERIFY(!editor.form->busy());
    // A refused file leaves the earlier receipt alone. For the 10 bytes of second.txt the name
    // stays first.png, while one byte of second.pdf replaces it.
    QCOMPARE(editor.form->receiptName(), std::optional<QString>(error.isEmpty() ? name : u"first.png"_s));
    // For the accepted rows `error` is empty, so this line also checks that no notice is shown
    // after a good pick.
    QCOMPARE(editor.error(), error);
}

void TestAccountScreens::cancelledPickKeepsReceipt() {
    Session s;
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    desktop::answerNextOpenFile(s.file(u"scan.jpeg"_s, 10));
    click(editor.control(u"Attach receipt"_s));
    QTRY_COMPARE(editor.form->receiptName(), std::optional<QString>(u"scan.jpeg"_s));
    QTRY_VERIFY(!editor.form->busy());
    // An error from before is cleared by the next pick, even a cancelled one.
    click(editor.control(u"Submit for review"_s));
    // The receipt is attached but the box is not ticked, so submitting fails on the confirmation.
    // That is a cheap way to get an error on screen without the server.
    QVERIFY(!editor.error().isEmpty());
    // std::nullopt answers the file question as a user who cancels it.
    desktop::answerNextOpenFile(std::nullopt);
    click(editor.control(u"Attach receipt"_s));
    QTRY_VERIFY(!editor.form->busy());
    QCOMPARE(editor.form->receiptName(), std::optional<QString>(u"scan.jpeg"_s));
    QCOMPARE(editor.error(), QString());
    // A file that cannot be read keeps it too.
    desktop::answerNextOpenFile(s.files.filePath(u"missing.pdf"_s));
    click(editor.control(u"Attach receipt"_s));
    QTRY_VERIFY(!editor.form->busy());
    QCOMPARE(editor.error(), u"Unable to read this receipt. Choose another file."_s);
    QCOMPARE(editor.form->receiptName(), std::optional<QString>(u"scan.jpeg"_s));
    // Removed on request.
    click(editor.control(u"Remove receipt"_s));
    // Removal gives std::nullopt, not an empty name, so "no receipt" stays distinct from a receipt
    // whose name is empty.
    QCOMPARE(editor.form->receiptName(), std::nullopt);
    QVERIFY(showsText(editor.dialog, u"Optional PDF, JPG or PNG · up to 5 MB"_s) ||
            editor.dialog->findChild<ElidedLabel *>(u"receiptName"_s)->fullText() ==
                u"Optional PDF, JPG or PNG · up to 5 MB"_s);
}

void TestAccountScreens::paymentFailureKeepsForm() {
    Session s;
    HttpResponse late = jsonResponse(422, {{"message", "Reference already used."}});
    // The delay keeps the answer away long enough for the checks of the busy state below. Without
    // it they would race against the reply.
    late.delayMs = 200;
    s.server.on("POST", "/api/payments", late);
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    typeInto(editor.control<QLineEdit>(u"Payment reference"_s), u"QK12"_s);
    editor.control<QCheckBox>(kConfirm)->setChecked(true);
    click(editor.control(u"Submit for review"_s));
    // Checked directly after the click, with no waiting: the form has to be busy at once, so that
    // a second click cannot send the payment again.
    QVERIFY(editor.form->busy());
    QVERIFY(editor.control(u"Submitting…"_s));
    QVERIFY(!editor.control(u"Cancel"_s)->isEnabled());
    // Escape does not close it while busy.
    editor.dialog->reject();
    QVERIFY(editor.dialog->isVisible());
    QTRY_COMPARE(editor.error(), u"Reference already used."_s);
    QVERIFY(!editor.finished);
    // After the failure the typed text is still there and the button is back, so the user can
    // correct the reference and try again.
    QCOMPARE(editor.control<QLineEdit>(u"Payment reference"_s)->text(), u"QK12"_s);
    QVERIFY(editor.control(u"Submit for review"_s)->isEnabled());
    // One click, one request: neither the error nor the attempt to close the dialog sent the
    // payment a second time.
    QCOMPARE(requestsTo(s.server, "/api/payments").size(), 1);
}

void TestAccountScreens::uploadShowsProgressAndCancels() {
    // The receipt goes out slowly: the busy button keeps "Submitting…",
    // a line beside it tells how far the upload has come, and "Cancel
    // upload" stops it with nothing recorded and the form kept.
    Session s;
    s.server.readSlowly(64 * 1024, 100);
    s.server.on("POST", "/api/payments", 201, ok({{"id", 9}}));
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    desktop::answerNextOpenFile(s.file(u"receipt.pdf"_s, kMaxReceiptUpload));
    click(editor.control(u"Attach receipt"_s));
    QTRY_COMPARE(editor.form->receiptName(), std::optional<QString>(u"receipt.pdf"_s));
    QTRY_VERIFY(!editor.form->busy());
    editor.control<QCheckBox>(kConfirm)->setChecked(true);
    click(editor.control(u"Submit for review"_s));
    auto *progress = editor.dialog->findChild<QLabel *>(u"uploadProgress"_s);
    QVERIFY(progress);
    QTRY_VERIFY(progress->isVisible());
    QVERIFY2(QRegularExpression(u"^Uploading \\d+\\.\\d of 5\\.0 MB…$"_s).match(progress->text()).hasMatch(),
             qPrintable(progress->text()));
    QCOMPARE(progress->accessibleName(), progress->text());
    QCOMPARE(progress->textFormat(), Qt::PlainText);
    QPushButton *submit = editor.control(u"Submitting…"_s);
    QVERIFY(submit && !submit->isEnabled());
    QVERIFY(!editor.control(u"Submit for review"_s));
    QPushButton *cancel = editor.control(u"Cancel upload"_s);
    QVERIFY(cancel && cancel->isEnabled());
    // Beside the buttons, in their row.
    QCOMPARE(progress->parentWidget(), cancel->parentWidget());
    QVERIFY(std::abs(progress->geometry().center().y() - cancel->geometry().center().y()) < cancel->height());
    QVERIFY(progress->geometry().right() < cancel->geometry().left());
    click(cancel);
    QTRY_VERIFY(!editor.form->busy());
    QCOMPARE(editor.error(), u"The upload was cancelled. The payment was not recorded."_s);
    QVERIFY(!editor.finished);
    QVERIFY(editor.dialog->isVisible());
    QCOMPARE(editor.form->receiptName(), std::optional<QString>(u"receipt.pdf"_s));
    QVERIFY(editor.control(u"Submit for review"_s)->isEnabled());
    QVERIFY(editor.control(u"Cancel"_s)->isEnabled());
    QVERIFY(!progress->isVisible());
    QTest::qWait(300);
    QVERIFY(requestsTo(s.server, "/api/payments").isEmpty());
}

void TestAccountScreens::confirmationTextWraps() {
    // The sentence wraps where the form ends (no line break of its own),
    // and a click on it ticks the box as a click on the box does.
    Session s;
    Shown<PaymentEditor> editor(&s.api, new PaymentEditor(&s.repository, kPlans, std::nullopt));
    auto *box = editor.control<QCheckBox>(kConfirm);
    QVERIFY(box);
    // The sentence is not the checkbox's own text but a QLabel whose buddy is the box. The label
    // is found by that link, so the test does not depend on where it sits in the form.
    QLabel *text = nullptr;
    for (auto *label : editor.dialog->findChildren<QLabel *>())
        if (label->buddy() == box) text = label;
    QVERIFY(text);
    QCOMPARE(text->text(), kConfirm);
    QVERIFY(text->wordWrap());
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(!box->isChecked());
    // A point near the top left corner lies on the text however the lines break. The second click
    // below checks that the label toggles the box and does not just tick it.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(box->isChecked());
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!box->isChecked());
}

void TestAccountScreens::editorDismissal_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("outcome");  // closes, asks or stays
    // Two forms with six rows each give twelve rows. Both forms must behave alike, so they share
    // the table.
    for (const QString &form : {u"payment"_s, u"ticket"_s}) {
        const auto row = [&](const char *how, bool typed, const char *outcome) {
            QTest::addRow("%s, %s, %s", qPrintable(form), how, typed ? "typed" : "untouched")
                << form << QString::fromLatin1(how) << typed << QString::fromLatin1(outcome);
        };
        row("Escape", false, "closes");
        row("Escape", true, "asks");
        row("close button", false, "closes");
        row("close button", true, "asks");
        // A click outside leaves the form open even when nothing was typed, unlike Escape and the
        // close button, which close an untouched form without asking.
        row("click outside", false, "stays");
        row("click outside", true, "stays");
    }
}

void TestAccountScreens::editorDismissal() {
    QFETCH(QString, form);
    QFETCH(QString, how);
    QFETCH(bool, typed);
    QFETCH(QString, outcome);
    Session s;
    // A visible window behind the dialog is needed: it is the parent for editInDialog() and the
    // target of the click outside.
    QWidget window;
    window.resize(1000, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The cast gives both branches of the conditional one type, EditorForm*. From here on the test
    // sees only what the two forms have in common.
    EditorForm *editor = form == u"payment" ? static_cast<EditorForm *>(new PaymentEditor(&s.repository, kPlans, {}))
                                            : new TicketEditor(&s.repository);
    std::optional<bool> finished;
    QObject::connect(editor, &EditorForm::finished, [&](bool saved) { finished = saved; });
    editInDialog(&s.api, editor, &window);
    // editInDialog() creates the dialog itself, so the test reaches it through the window its form
    // has ended up in.
    QDialog *dialog = qobject_cast<QDialog *>(editor->window());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // One line of text is enough to count as a change. The field differs for each form, and the
    // same one is read again further down.
    if (typed) typeInto(named<QLineEdit>(dialog, form == u"payment" ? u"Payment reference"_s : u"Subject"_s), u"QK12"_s);
    const auto dismiss = [&] {
        if (how == u"Escape") {
            // A real key press goes to the widget with the focus, for example a text field, and
            // Escape has to work from there too. The dialog is used only when nothing has the
            // focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
        } else if (how == u"close button") {
            // The event enters through Qt's window system interface, as it does when the user
            // presses the close button of the title bar. Synchronous delivery means it has been
            // handled when the call returns.
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(dialog->windowHandle());
        } else {
            // The click is sent to the window's QWindow, not to the widget, so it passes through
            // Qt's own handling of input as a real click on the window behind would.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        }
        QCoreApplication::processEvents();
    };
    dismiss();
    // Looks for a visible top-level dialog by its title and returns null if there is none. The
    // cast on the last return is needed because both returns of the lambda must have the same
    // type.
    const auto question = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(widget); d && d->isVisible() && d->windowTitle() == u"Discard your changes?")
                return d;
        return static_cast<QDialog *>(nullptr);
    };
    if (outcome == u"closes") {
        // Closing an untouched form still reports a result, false, so that whoever opened it
        // learns that nothing was saved.
        QTRY_COMPARE(finished, std::optional<bool>(false));
        QVERIFY(!question());
        return;
    }
    if (outcome == u"stays") {
        // There is no event to wait for when nothing should happen, so the test leaves a short
        // time in which a wrong close or question could appear.
        QTest::qWait(100);
        QVERIFY(!finished);
        QVERIFY(!question());
        QVERIFY(dialog->isVisible());
        return;
    }
    // Asked, with the focus on "Keep editing": Enter keeps the form as typed.
    QTRY_VERIFY(question());
    QDialog *ask = question();
    // The harmless answer has the focus, so an Enter pressed without reading does not throw away
    // what was typed.
    QTRY_COMPARE(ask->focusWidget(), named<QPushButton>(ask, u"Keep editing"_s));
    QVERIFY(named<QPushButton>(ask, u"Discard"_s));
    QTest::keyClick(ask->focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!question());
    QVERIFY(!finished);
    QVERIFY(dialog->isVisible());
    QCOMPARE(named<QLineEdit>(dialog, form == u"payment" ? u"Payment reference"_s : u"Subject"_s)->text(), u"QK12"_s);
    // Asked again, "Discard" closes it without a result.
    QTest::qWait(50);  // the answer reaches the form on the next pass of the event loop
    dismiss();
    QTRY_VERIFY(question());
    click(named<QPushButton>(question(), u"Discard"_s));
    QTRY_COMPARE(finished, std::optional<bool>(false));
    // Neither the question nor the discarding sent anything to the server.
    QVERIFY(s.settled().isEmpty());
}

// ---------------------------------------------------------------- payment details

void TestAccountScreens::detailLines_data() {
    // The record is written as JSON text and parsed in the test. `lines` need not be complete: the
    // test only checks that each line given here is shown.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("saveButton");
    // The amount arrives as the text "1500" and is shown as 1500.00, and dates turn into
    // day/month/year. The row gets the save button because its provider_response has a
    // receipt_path.
    QTest::newRow("full")
        << R"({"id":5,"transaction_id":"TX-5","payment_status":"rejected","payment_method":"mpesa",
              "external_transaction_id":"QK12","billing_cycle":"monthly","notes":"Branch","failure_reason":"Unreadable",
              "amount":"1500","currency":"KES","created_at":"2024-03-07T08:00:00Z",
              "billing_period_start":"2024-03-07","billing_period_end":"2024-04-07",
              "provider_response":{"receipt_path":"receipts/2024/r-5.pdf","original_name":"march.pdf"}})"
        << QStringList{u"Transaction: TX-5"_s,       u"Status: rejected"_s,
                       u"Method: mpesa"_s,           u"Payment reference: QK12"_s,
                       u"Billing period: monthly"_s, u"Notes: Branch"_s,
                       u"Review feedback: Unreadable"_s, u"Amount: KES 1500.00"_s,
                       u"Submitted: 07/03/2024"_s,   u"Access period: 07/03/2024 – 07/04/2024"_s}
        << true;
    // A missing value is named as "Not supplied" rather than left out. In the access period this
    // applies to each end by itself, so the known end date is still shown.
    QTest::newRow("missing values")
        << R"({"id":5,"transaction_id":"TX-5","amount":20,"currency":"USD","billing_period_end":"2024-04-07"})"
        << QStringList{u"Payment reference: Not supplied"_s, u"Review feedback: Not supplied"_s,
                       u"Amount: USD 20.00"_s, u"Submitted: Not supplied"_s,
                       u"Access period: Not supplied – 07/04/2024"_s}
        << false;
    // An original name alone is not enough for the button: without a receipt_path there is nothing
    // to download.
    QTest::newRow("provider response without path")
        << R"({"id":5,"provider_response":{"original_name":"march.pdf"}})" << QStringList{u"Status: Not supplied"_s}
        << false;
    // A plain text in place of the object must not break the dialog. Even though it looks like a
    // path, it gives no save button.
    QTest::newRow("provider response not an object")
        << R"({"id":5,"provider_response":"receipts/r.pdf"})" << QStringList{} << false;
}

void TestAccountScreens::detailLines() {
    QFETCH(QString, record);
    QFETCH(QStringList, lines);
    QFETCH(bool, saveButton);
    Session s;
    PaymentDetailsDialog dialog(&s.api, Json::parse(record.toStdString()));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), u"Payment details"_s);
    for (const QString &line : lines) QVERIFY2(showsText(&dialog, line), qPrintable(line));
    // The comparison is with nullptr: without a receipt the button is not merely hidden, it cannot
    // be found at all.
    QCOMPARE(named<QPushButton>(&dialog, u"Save submitted receipt"_s) != nullptr, saveButton);
}

void TestAccountScreens::suggestedName_data() {
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("suggested");
    // Folders are cut from the stored path, and with no original name the stored one is suggested
    // for saving.
    QTest::newRow("stored in folders, no original")
        << R"({"receipt_path":"receipts/2024/r-5.pdf"})" << "r-5.pdf" << "r-5.pdf";
    // A backslash separates folders just as a slash does; the JSON text doubles it, so the value
    // is receipts\r-5.pdf. An original_name of null counts as missing.
    QTest::newRow("backslashes") << R"({"receipt_path":"receipts\\r-5.pdf","original_name":null})" << "r-5.pdf"
                                 << "r-5.pdf";
    // The original name reads C:\scans\a:b?"c"|<d>* followed by a control character and .pdf. The
    // folders go first, leaving a:b?"c"|<d>* and the rest. Each character not fit for a file name
    // then becomes one underscore, with none merged: `:` gives one, `?"` two, `"|<` three, and
    // `>*` with the control character three, so a_b__c___d___.pdf.
    QTest::newRow("original with folders and odd characters")
        << R"({"receipt_path":"r-5.pdf","original_name":"C:\\scans\\a:b?\"c\"|<d>*\u0001.pdf"})" << "r-5.pdf"
        << "a_b__c___d___.pdf";
}

void TestAccountScreens::suggestedName() {
    QFETCH(QString, receipt);
    QFETCH(QString, stored);
    QFETCH(QString, suggested);
    const Json value = Json::parse(receipt.toStdString());
    QCOMPARE(storedReceiptName(value), stored);
    QCOMPARE(suggestedReceiptName(value), suggested);
}

namespace {
// The stored name has a space, so the download address has to encode it, and the path has a folder
// that must not appear there: the tests below expect march%20receipt.pdf.
const Json kWithReceipt = {{"id", 5}, {"transaction_id", "TX-5"},
                           {"provider_response", {{"receipt_path", "receipts/march receipt.pdf"}, {"original_name", "a:b.pdf"}}}};
}

void TestAccountScreens::cancelledSaveDownloadsNothing() {
    Session s;
    PaymentDetailsDialog dialog(&s.api, kWithReceipt);
    dialog.show();
    // Stands for a user who closes the file dialog without choosing a place.
    desktop::answerNextSaveFile(std::nullopt);
    click(named<QPushButton>(&dialog, u"Save submitted receipt"_s));
    QTRY_VERIFY(!dialog.details()->busy());
    // The place to save is asked for before the download starts, so cancelling leaves the server
    // untouched. No message follows either, as nothing went wrong.
    QVERIFY(s.settled().isEmpty());
    QVERIFY(!dialog.findChild<QLabel *>(u"receiptMessage"_s)->isVisibleTo(&dialog));
}

void TestAccountScreens::receiptSaved() {
    Session s;
    const QByteArray pdf = "%PDF-1.4 receipt";
    HttpResponse answer = HttpResponse::bytes(200, "application/pdf", pdf);
    // The 150 ms leave time to look at the dialog while it is saving; the four checks after the
    // click depend on it.
    answer.delayMs = 150;
    s.server.on("GET", "/api/payments/receipts/march%20receipt.pdf", answer);
    PaymentDetailsDialog dialog(&s.api, kWithReceipt);
    dialog.show();
    const QString target = s.files.filePath(u"saved.pdf"_s);
    // As with picking a receipt, the answer must be set before the click that asks for it.
    desktop::answerNextSaveFile(target);
    click(named<QPushButton>(&dialog, u"Save submitted receipt"_s));
    QVERIFY(named<QPushButton>(&dialog, u"Saving receipt…"_s));
    QVERIFY(!named<QPushButton>(dialog.details(), u"Close"_s)->isEnabled());
    dialog.reject();  // Escape or a click outside while saving
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(showsText(&dialog, u"Receipt saved to your selected location."_s));
    QVERIFY(dialog.isVisible());
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file must hold exactly the bytes the server sent, with nothing added or converted on the
    // way.
    QCOMPARE(saved.readAll(), pdf);
    // Not busy any more: Escape closes it.
    dialog.reject();
    QVERIFY(!dialog.isVisible());
}

void TestAccountScreens::sessionEndStopsBeforeWriting() {
    Session s;
    // The server holds its answer until this turns true, so the test decides when the download
    // ends and does not depend on timing. The lambda refers to the variable itself, so setting it
    // later is enough.
    bool release = false;
    HttpResponse answer = HttpResponse::bytes(200, "application/pdf", "%PDF");
    answer.until = [&release] { return release; };
    s.server.on("GET", "/api/payments/receipts/march%20receipt.pdf", answer);
    PaymentDetailsDialog dialog(&s.api, kWithReceipt);
    dialog.show();
    const QString target = s.files.filePath(u"never.pdf"_s);
    desktop::answerNextSaveFile(target);
    click(named<QPushButton>(&dialog, u"Save submitted receipt"_s));
    // Waits until the request has reached the server. Signing out any earlier could stop the
    // download before it began, and the case meant here would not be tested.
    QTRY_COMPARE(s.server.arrived("GET", "/api/payments/receipts/march%20receipt.pdf"), 1);
    await(s.api.signOut());
    // The dialog has noticed the end of the session while the download is still held back, which
    // is the state the rest of the test needs.
    QVERIFY(dialog.findChild<SessionDialog *>()->ended());
    // Only now may the bytes arrive. They come after the session has ended, so the file the user
    // chose must not be created.
    release = true;
    QTRY_VERIFY(!dialog.details()->busy());
    QVERIFY(!QFile::exists(target));
}

// ---------------------------------------------------------------- ticket editor

void TestAccountScreens::ticketLabels() {
    Session s;
    Shown<TicketEditor> editor(&s.api, new TicketEditor(&s.repository));
    QCOMPARE(editor.dialog->windowTitle(), u"New support ticket"_s);
    auto *category = editor.control<QComboBox>(u"Category"_s);
    QStringList labels;
    // All entries are read, so an added, removed or moved category fails the comparison and not
    // only a changed name.
    for (int i = 0; i < category->count(); ++i) labels << category->itemText(i);
    // These are the labels for reading. The values sent have underscores instead of spaces, as
    // ticketSentTrimmed() shows with feature_request.
    QCOMPARE(labels, (QStringList{u"general"_s, u"billing"_s, u"technical"_s, u"feature request"_s, u"bug report"_s}));
    QCOMPARE(category->currentText(), u"general"_s);
    QCOMPARE(editor.control<QComboBox>(u"Priority"_s)->currentText(), u"medium"_s);
    QVERIFY(showsText(editor.dialog, u"Describe the issue and steps to reproduce it. Do not include passwords or "
                                     u"payment card details."_s));
}

void TestAccountScreens::ticketRefusesBlanks() {
    Session s;
    Shown<TicketEditor> editor(&s.api, new TicketEditor(&s.repository));
    // Only the subject is blank; the message is filled in, so the error must come from the
    // subject. Three blanks count as empty.
    typeInto(editor.control<QLineEdit>(u"Subject"_s), u"   "_s);
    typeInto(editor.control<QPlainTextEdit>(u"Message"_s), u"Steps"_s);
    click(editor.control(u"Create ticket"_s));
    // The labels for field errors are looked up by object name, and the first one is taken to be
    // the subject's. Its text and its visibility are checked separately, since a hidden label
    // could carry the text too.
    QCOMPARE(editor.dialog->findChildren<QLabel *>(u"fieldError"_s).first()->text(), u"This field is required."_s);
    QVERIFY(editor.dialog->findChildren<QLabel *>(u"fieldError"_s).first()->isVisibleTo(editor.dialog));
    QVERIFY(s.settled().isEmpty());
    // Cancel hands back nothing.
    click(editor.control(u"Cancel"_s));
    QCOMPARE(editor.finished, std::optional<bool>(false));
}

void TestAccountScreens::ticketSentTrimmed() {
    Session s;
    s.server.on("POST", "/api/support/tickets", 201, ok({{"id", 41}, {"subject", "Class"}}));
    Shown<TicketEditor> editor(&s.api, new TicketEditor(&s.repository));
    typeInto(editor.control<QLineEdit>(u"Subject"_s), u"  Cannot add class "_s);
    // The line break at the start makes typeInto() paste the text, and it has to be trimmed away
    // like the blanks.
    typeInto(editor.control<QPlainTextEdit>(u"Message"_s), u"\n Steps to see it. "_s);
    auto *category = editor.control<QComboBox>(u"Category"_s);
    // The entry is found by its label, so the test does not depend on the order of the list. Only
    // the index is set and `activated` is not emitted, yet the choice must still reach the body.
    category->setCurrentIndex(category->findText(u"feature request"_s));
    auto *priority = editor.control<QComboBox>(u"Priority"_s);
    priority->setCurrentIndex(priority->findText(u"urgent"_s));
    click(editor.control(u"Create ticket"_s));
    QTRY_COMPARE(editor.finished, std::optional<bool>(true));
    // The record from the server's answer is kept in the form, in the same way as payment() does
    // for the payment editor.
    QCOMPARE(editor.form->ticket()["id"], 41);
    QCOMPARE(s.server.last().body, QByteArray(R"({"subject":"Cannot add class","message":"Steps to see it.",)"
                                              R"("category":"feature_request","priority":"urgent"})"));
}

// ---------------------------------------------------------------- conversation

namespace {

// The address for reading the ticket. Replies are posted to the same address with /reply at the
// end, so the two can be answered and counted separately.
const QByteArray kTicket = "/api/support/tickets/41";

// Starts from a complete open ticket without replies and applies `changes` to it. The text "-"
// removes a field instead of setting it: {"status", "-"} gives a ticket with no status at all. Any
// other value replaces the field or adds it.
Json ticketWith(const Json &changes) {
    Json ticket = {{"id", 41},           {"subject", "Cannot add class"}, {"status", "open"},
                   {"priority", "high"}, {"category", "bug_report"},      {"message", "It fails."},
                   {"created_at", "2024-03-07T08:00:00Z"}};
    for (const auto &[key, value] : changes.items()) {
        if (value.is_string() && value == "-")
            ticket.erase(key);
        else
            ticket[key] = value;
    }
    return ticket;
}

struct Page {
    // The session comes before the pages, so it is destroyed after them: the conversation holds a
    // pointer to the session's api and must be gone first.
    Session session;
    PageStack pages;
    TicketConversation *conversation = nullptr;

    // The ticket is served before the page is pushed, because the page loads it by itself. A plain
    // widget lies underneath so that the conversation is a page that can be closed. The
    // constructor returns once the list is shown; the helpers below use list() without checking it
    // and count on that.
    explicit Page(const Json &ticket) {
        session.server.on("GET", kTicket, 200, ok(ticket));
        pages.setRoot(new QWidget);
        pages.resize(1000, 800);
        pages.show();
        conversation = new TicketConversation(&session.api, 41);
        pages.push(conversation);
        QTRY_VERIFY(list());
    }
    // The list of messages once the ticket is shown.
    ConversationView *list() const {
        // Null unless the list exists, is shown on the page and has at least one row, so a page
        // that is still loading or has failed gives null.
        auto *view = conversation->findChild<ConversationView *>();
        return view && view->isVisibleTo(conversation) && view->model()->rowCount() > 0 ? view : nullptr;
    }
    // The rows of the list that show a message of `kind`.
    QList<int> rows(const QString &kind) const {
        // The result also tells the position: row 0 is the ticket itself and the replies follow
        // from row 1, so QList<int>{1} means that the first reply and no other row is of this
        // kind.
        QList<int> found;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            if (list()->model()->index(row, 0).data(ConversationModel::KindRole) == kind) found << row;
        return found;
    }
    // Row numbers in the list and in the conversation are the same, so a row from rows() can be
    // passed straight in.
    const ConversationEntry &entry(int row) const { return list()->conversation()->entry(row); }
    template <typename T = QPushButton>
    T *control(const QString &name) const { return named<T>(conversation, name); }
    QString error() const {
        auto *line = conversation->findChild<ErrorNotice *>();
        return line && line->isVisibleTo(conversation) ? line->text() : QString();
    }
};

}  // namespace

void TestAccountScreens::replyAuthors_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("card");
    // A reply from support is headed by the name of the support desk; the name of the person who
    // wrote it, here Ann, is not shown.
    QTest::newRow("support") << R"({"is_admin":true,"user":{"name":"Ann"},"message":"Fixed","created_at":"2024-03-08"})"
                             << "Molvaro support · 08/03/2024" << "supportReply";
    QTest::newRow("false") << R"({"is_admin":false,"user":{"name":"Ann"},"message":"Thanks"})"
                           << "Ann · Not supplied" << "institutionReply";
    // Only the value true marks a reply as support's. A 1 is treated like false, so an odd record
    // is shown as the institution's own.
    QTest::newRow("truthy but not true") << R"({"is_admin":1,"user":{"name":"Ann"},"message":"Thanks"})"
                                         << "Ann · Not supplied" << "institutionReply";
    // Without a user, or with a user that has no name, the heading falls back to "Institution".
    // The missing date is spelled out in the same line.
    QTest::newRow("no user") << R"({"message":"Thanks"})" << "Institution · Not supplied" << "institutionReply";
    QTest::newRow("user without name") << R"({"user":{},"message":"Thanks"})" << "Institution · Not supplied"
                                       << "institutionReply";
}

void TestAccountScreens::replyAuthors() {
    QFETCH(QString, reply);
    QFETCH(QString, heading);
    QFETCH(QString, card);
    Page page(ticketWith({{"replies", Json::array({Json::parse(reply.toStdString())})}}));
    // The one reply must be in row 1 and be the only row with this kind of card.
    QCOMPARE(page.rows(card), QList<int>{1});
    const ConversationEntry &entry = page.entry(1);
    QCOMPARE(entry.paragraphs.first().text, heading);
    QCOMPARE(entry.paragraphs.first().style, ConversationEntry::Style::Heading);
    QCOMPARE(entry.tint, card == u"supportReply" ? theme::CardTint::Green : theme::CardTint::White);
}

void TestAccountScreens::replyArea_data() {
    QTest::addColumn<QString>("status");  // "-": absent
    QTest::addColumn<bool>("field");
    // Only the exact words "closed" and "resolved" take the reply field away. A missing status
    // leaves it, and so does "Closed", since the comparison minds the case.
    QTest::newRow("open") << "open" << true;
    QTest::newRow("absent") << "-" << true;
    QTest::newRow("Closed with a capital") << "Closed" << true;
    QTest::newRow("closed") << "closed" << false;
    QTest::newRow("resolved") << "resolved" << false;
}

void TestAccountScreens::replyArea() {
    QFETCH(QString, status);
    QFETCH(bool, field);
    Page page(ticketWith({{"status", status.toStdString()}}));
    QVERIFY(showsText(page.conversation, u"Support ticket #41"_s));
    QCOMPARE(page.entry(0).paragraphs.first().text, u"Cannot add class"_s);
    auto *reply = page.control<QPlainTextEdit>(u"Your reply"_s);
    // The field may be absent or just hidden; both count as "no reply possible", hence the check
    // of the pointer first.
    QCOMPARE(reply && reply->isVisibleTo(page.conversation), field);
    // The notice and the field exclude each other: the user either can write or is told why not.
    QCOMPARE(showsText(page.conversation, u"This ticket is closed or resolved. Create a new ticket if you need more "
                                          u"help. Status changes are managed by support."_s),
             !field);
    // Without replies only the ticket card is shown.
    QCOMPARE(page.list()->model()->rowCount(), 1);
    QCOMPARE(page.rows(u"ticketCard"_s), QList<int>{0});
}

void TestAccountScreens::oddTicketFailsTheLoad() {
    // Replies that are not a list of records cannot be shown: the page's
    // load fails and "Try again" reads the ticket again.
    Session session;
    // A text where a list belongs. The test sets up its own pages instead of using Page, whose
    // constructor waits for a list that does not appear here.
    session.server.on("GET", kTicket, 200, ok(ticketWith({{"replies", "none"}})));
    PageStack pages;
    pages.setRoot(new QWidget);
    pages.resize(1000, 800);
    pages.show();
    auto *conversation = new TicketConversation(&session.api, 41);
    pages.push(conversation);
    QTRY_VERIFY(named<QPushButton>(conversation, u"Try again"_s));
    QVERIFY(showsText(conversation, u"Unable to load this conversation."_s));
    auto *list = conversation->findChild<ConversationView *>();
    // The list widget is there even after a failed load, but it is hidden and empty, so nothing of
    // the odd ticket shows through.
    QVERIFY(!list->isVisibleTo(conversation) && list->model()->rowCount() == 0);
    QVERIFY(!named<LimitedTextEdit>(conversation, u"Your reply"_s)->isVisibleTo(conversation));
    // The new answer replaces the bad one for the same address, so the next click succeeds if it
    // really reads the ticket again.
    session.server.on("GET", kTicket, 200, ok(ticketWith({})));
    click(named<QPushButton>(conversation, u"Try again"_s));
    // One row is the ticket card alone, as this answer has no replies.
    QTRY_VERIFY(list->isVisibleTo(conversation) && list->model()->rowCount() == 1);
    QVERIFY(named<LimitedTextEdit>(conversation, u"Your reply"_s)->isVisibleTo(conversation));
}

void TestAccountScreens::statusLineIsPlainText() {
    // Markup from the server is shown as it was sent.
    Page page(ticketWith({{"status", "<b>open</b>"}, {"priority", "<img src=\"x\">"}}));
    // Paragraph 1 of the ticket card joins status, priority and category. The tags must still be
    // in the text, while the category loses its underscore: bug_report reads "bug report".
    QCOMPARE(page.entry(0).paragraphs[1].text, u"<b>open</b> · <img src=\"x\"> · bug report"_s);
}

void TestAccountScreens::blankReplyRefused() {
    Page page(ticketWith({}));
    // Loading the ticket made a request already. It is dropped so that the check further down sees
    // only what the button sends.
    page.session.server.clearRequests();
    typeInto(page.control<QPlainTextEdit>(u"Your reply"_s), u"  \n "_s);
    click(page.control(u"Send reply"_s));
    QCOMPARE(page.error(), u"Enter a reply."_s);
    QVERIFY(page.session.settled().isEmpty());
    // It stays until the next attempt.
    QTest::keyClicks(page.control<QPlainTextEdit>(u"Your reply"_s), u"x"_s);
    QCOMPARE(page.error(), u"Enter a reply."_s);
}

void TestAccountScreens::replySentTrimmedAndCleared() {
    Page page(ticketWith({}));
    page.session.server.on("POST", "/api/support/tickets/41/reply", 201, ok({{"id", 1}}));
    page.session.server.clearRequests();
    auto *reply = page.control<QPlainTextEdit>(u"Your reply"_s);
    typeInto(reply, u"  Thanks, it works.  "_s);
    // Set before sending because the page reads the ticket again once the reply is accepted. The
    // new reply reaches the list through this answer, not from the text in the field.
    page.session.server.on("GET", kTicket, 200,
                           ok(ticketWith({{"replies", {{{"message", "Thanks, it works."}, {"user", {{"name", "Ann"}}}}}}})));
    click(page.control(u"Send reply"_s));
    // The reply in row 1 shows that the reload is complete, so the checks below need no waiting of
    // their own.
    QTRY_COMPARE(page.rows(u"institutionReply"_s), QList<int>{1});
    // The POST comes first and the reload after it. The blanks around the text are gone.
    QCOMPARE(page.session.server.requests().first().body, QByteArray(R"({"message":"Thanks, it works."})"));
    QCOMPARE(page.control<QPlainTextEdit>(u"Your reply"_s)->toPlainText(), QString());
    // The ticket is read exactly once after the reply, not twice and not zero times.
    QCOMPARE(requestsTo(page.session.server, kTicket).size(), 1);
}

void TestAccountScreens::sendingHoldsThePage() {
    Page page(ticketWith({}));
    bool release = false;
    HttpResponse late = jsonResponse(500, {{"message", "Down"}});
    // The answer is held until the test lets it go, so the page can be examined while sending for
    // as long as needed.
    late.until = [&release] { return release; };
    page.session.server.on("POST", "/api/support/tickets/41/reply", late);
    typeInto(page.control<QPlainTextEdit>(u"Your reply"_s), u"Still failing"_s);
    click(page.control(u"Send reply"_s));
    QVERIFY(page.conversation->sending());
    QVERIFY(page.control(u"Sending…"_s));
    QVERIFY(!page.control<QToolButton>(u"Refresh conversation"_s)->isEnabled());
    // PageStack::close() returns false when the page will not go. While a reply is on its way the
    // page refuses, so the user does not miss how it ended.
    QVERIFY(!PageStack::close(page.conversation));
    release = true;
    QTRY_VERIFY(!page.conversation->sending());
    // The held answer is a 500, so sending ends with an error on the page and the controls come
    // back.
    QVERIFY(!page.error().isEmpty());
    // The text stays for another try.
    QCOMPARE(page.control<QPlainTextEdit>(u"Your reply"_s)->toPlainText(), u"Still failing"_s);
    QVERIFY(page.control<QToolButton>(u"Refresh conversation"_s)->isEnabled());
}

void TestAccountScreens::conversationSessionEnded() {
    Page page(ticketWith({}));
    await(page.session.api.signOut());
    QTRY_VERIFY(showsText(page.conversation, u"Go back to sign in again."_s));
    QVERIFY(showsText(page.conversation, u"Session ended"_s));
    // With the session over the page can be closed, unlike during sending. The text tells the user
    // to go back, so this way has to be open.
    QVERIFY(PageStack::close(page.conversation));
}

namespace {

// `count` replies from number `first` on, support and Ann taking turns.
Json replies(int count, int first = 1) {
    Json list = Json::array();
    // Odd numbers come from support and even ones from Ann. The colon after the number matters to
    // the searches: "Reply 4:" does not match "Reply 41:", which "Reply 4" alone would.
    for (int i = first; i < first + count; ++i)
        list.push_back({{"is_admin", i % 2 == 1},
                        {"user", {{"name", "Ann"}}},
                        {"message", "Reply " + std::to_string(i) + ": the class list shows every student again."},
                        {"created_at", "2024-03-08T10:00:00Z"}});
    return list;
}

// The scrolling list of messages.
QAbstractScrollArea *messageList(const QWidget *page) {
    // The list is found by its object name and as the general QAbstractScrollArea, so these tests
    // do not depend on its exact class. Null if the page has none.
    return page->findChild<QAbstractScrollArea *>(u"conversation"_s);
}

// Whether the page shows a message that starts with `start`, as a label or
// as an item of a list.
bool showsMessage(const QWidget *page, const QString &start) {
    if (labelStarting(page, start)) return true;
    // Hidden lists are skipped, since their messages are not on screen. An item's text holds
    // several lines with the heading first, so it is split and each line is compared on its own;
    // otherwise the start of the message would not be found.
    for (auto *view : page->findChildren<QAbstractItemView *>()) {
        if (!view->isVisibleTo(page)) continue;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            for (const QString &line : view->model()->index(row, 0).data().toString().split(u'\n'))
                if (line.startsWith(start)) return true;
    }
    return false;
}

// The "Discard your reply?" question, while it is open.
QDialog *discardQuestion() {
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible() &&
                                                             showsText(dialog, u"Discard your reply?"_s))
            return dialog;
    return nullptr;
}

}  // namespace

void TestAccountScreens::draftSurvives_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("refresh") << "refresh";
    QTest::newRow("failed send") << "failed send";
    QTest::newRow("session ends, comes back, refresh") << "session";
}

void TestAccountScreens::draftSurvives() {
    // A reply being written keeps its text and its cursor whatever happens
    // to the conversation around it.
    QFETCH(QString, event);
    Page page(ticketWith({}));
    auto *reply = page.control<QPlainTextEdit>(u"Your reply"_s);
    reply->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(reply, u"The second sheet is fixed"_s);
    // The text has 25 characters, so six steps to the left put the cursor at 25 - 6 = 19, just
    // after "is". A cursor in the middle shows a reset that one at either end could hide.
    for (int i = 0; i < 6; ++i) QTest::keyClick(reply, Qt::Key_Left);
    QCOMPARE(reply->textCursor().position(), 19);
    // The next read of the ticket brings a reply that was not there before. Its appearance proves
    // that the conversation around the field was really renewed.
    page.session.server.on("GET", kTicket, 200, ok(ticketWith({{"replies", replies(1)}})));
    const auto refresh = [&] {
        click(page.control<QToolButton>(u"Refresh conversation"_s));
        QTRY_VERIFY(showsMessage(page.conversation, u"Reply 1:"_s));
    };
    if (event == u"refresh") {
        refresh();
    } else if (event == u"failed send") {
        // The 422 makes the sending fail without a reload, so here the draft has to outlive an
        // error and not a new list.
        page.session.server.on("POST", "/api/support/tickets/41/reply", 422, {{"message", "Ticket is locked."}});
        click(page.control(u"Send reply"_s));
        QTRY_COMPARE(page.error(), u"Ticket is locked."_s);
        QVERIFY(!page.conversation->sending());
    } else {
        await(page.session.api.signOut());
        // The page has to show the ended session before the test signs in again, or the sign-in
        // could come before the page had changed at all.
        QTRY_VERIFY(showsText(page.conversation, u"Go back to sign in again."_s));
        signIn(page.session.api);
        QTRY_VERIFY(page.control<QToolButton>(u"Refresh conversation"_s) &&
                    page.control<QToolButton>(u"Refresh conversation"_s)->isVisible());
        refresh();
    }
    // The field is looked up afresh, as the page may have built a new one. What counts is the text
    // and the cursor the user sees.
    reply = page.control<QPlainTextEdit>(u"Your reply"_s);
    QVERIFY(reply && reply->isVisible());
    QCOMPARE(reply->toPlainText(), u"The second sheet is fixed"_s);
    QCOMPARE(reply->textCursor().position(), 19);
}

void TestAccountScreens::closingAsksAboutDraft_data() {
    QTest::addColumn<QString>("how");    // Escape, Back, window
    QTest::addColumn<QString>("draft");  // typed into the reply field
    QTest::addColumn<bool>("asks");
    // Each of the three ways of closing is tried with and without a reply, six rows in all. The
    // row after the loop adds a draft of blanks, which does not count as a reply worth asking
    // about.
    for (const char *how : {"Escape", "Back", "window"}) {
        QTest::addRow("%s with a reply", how) << how << "Half a reply" << true;
        QTest::addRow("%s without", how) << how << "" << false;
    }
    QTest::newRow("Escape with blanks only") << "Escape" << "  \n " << false;
}

void TestAccountScreens::closingAsksAboutDraft() {
    QFETCH(QString, how);
    QFETCH(QString, draft);
    QFETCH(bool, asks);
    Page page(ticketWith({}));
    // A QPointer turns null when the page is deleted, which is how `closed` below recognises that
    // the page has gone.
    QPointer<TicketConversation> conversation = page.conversation;
    auto *reply = page.control<QPlainTextEdit>(u"Your reply"_s);
    reply->setFocus(Qt::OtherFocusReason);
    typeInto(reply, draft);
    // Three ways to leave: the key in the reply field, the page's own button, and closing the
    // whole window. The last names QWidget::close() in full, because PageStack has a close() of
    // its own that takes a page and hides it.
    const auto close = [&] {
        if (how == u"Escape")
            QTest::keyClick(reply, Qt::Key_Escape);
        else if (how == u"Back")
            click(named<QToolButton>(conversation, u"Back"_s));
        else
            page.pages.QWidget::close();
    };
    // Closing the window hides it and does not have to delete the page, so that case looks at
    // visibility, while the other two look at whether the page still exists.
    const auto closed = [&] { return how == u"window" ? !page.pages.isVisible() : conversation.isNull(); };
    close();
    if (!asks) {
        QTRY_VERIFY(closed());
        QVERIFY(!discardQuestion());
        return;
    }
    QDialog *question = nullptr;
    // The assignment sits inside the condition, so it is repeated on each try until the question
    // is there. The extra parentheses mark it as intended.
    QTRY_VERIFY((question = discardQuestion()));
    QVERIFY(!closed());
    // While the question is open the conversation is still the current page; it must not be taken
    // off first and put back later.
    QVERIFY(conversation && page.pages.currentWidget() == conversation);
    auto *keep = named<QPushButton>(question, u"Keep editing"_s);
    QVERIFY(keep && named<QPushButton>(question, u"Discard"_s));
    QCOMPARE(question->focusWidget(), keep);
    // Enter right after it opened keeps the reply.
    QTest::keyClick(keep, Qt::Key_Return);
    QTRY_VERIFY(!discardQuestion());
    // Gives the answer time to reach the page, so that a wrong close would have happened before
    // the next check.
    QTest::qWait(50);
    QVERIFY(!closed());
    QCOMPARE(reply->toPlainText(), draft);
    // The focus returns to the reply field, so the user can go on writing without a click.
    QCOMPARE(page.pages.focusWidget(), reply);
    // Asked again, "Discard" lets the page go. (The window is active again,
    // as the system makes it once its dialog has closed.)
    page.pages.activateWindow();
    QTRY_VERIFY(page.pages.isActiveWindow());
    close();
    QTRY_VERIFY((question = discardQuestion()));
    click(named<QPushButton>(question, u"Discard"_s));
    QTRY_VERIFY(closed());
}

namespace {

const QString kStillSending = u"Your reply is still being sent. You can leave once it has been sent."_s;

// Leaves the conversation of `page` by `how`: "Escape", "Back" or "window"
// (the window's own close).
void leave(Page &page, const QString &how) {
    if (how == u"Escape") {
        QWidget *focused = page.pages.focusWidget();
        QTest::keyClick(focused ? focused : page.conversation, Qt::Key_Escape);
    } else if (how == u"Back") {
        QToolButton *back = nullptr;
        for (auto *button : page.conversation->findChildren<QToolButton *>())
            if (button->accessibleName() == u"Back" && button->isVisible()) back = button;
        click(back);
    } else {
        page.pages.QWidget::close();
    }
}

// Where character `position` of message `row` starts, half a line down:
// where a press puts the caret before it. Positions count in the message's
// text, its paragraphs joined by line breaks.
QPoint textPoint(ConversationView *list, int row, int position) {
    const ConversationEntry &entry = list->conversation()->entry(row);
    const auto *cards = static_cast<const ConversationDelegate *>(list->itemDelegate());
    const ConversationModel::Layouts &laid = list->conversation()->layouts(row, cards->textWidth(), list->font());
    size_t paragraph = 0;
    while (position > entry.paragraphs[qsizetype(paragraph)].text.size()) {
        position -= int(entry.paragraphs[qsizetype(paragraph)].text.size()) + 1;
        ++paragraph;
    }
    const QTextLine line = laid.paragraphs[paragraph]->lineForTextPosition(position);
    const QPoint card = list->visualRect(list->model()->index(row, 0)).topLeft();
    return card + QPoint(ConversationDelegate::kPaddingX + qRound(line.cursorToX(position)),
                         ConversationDelegate::kPaddingY + laid.tops[paragraph] + qRound(line.y() + line.height() / 2));
}

// The ways of leaving a page, as rows of a table with the column "how".
void leavingRows() {
    QTest::addColumn<QString>("how");
    for (const char *how : {"Back", "Escape", "window"}) QTest::newRow(how) << how;
}

}  // namespace

void TestAccountScreens::sessionEndShowsUnsentReply_data() { leavingRows(); }

void TestAccountScreens::sessionEndShowsUnsentReply() {
    // The session ends (a 401) while a reply is written: the page that says
    // so shows the reply as selectable plain text to copy, and leaving asks
    // nothing about a field that is no longer there.
    QFETCH(QString, how);
    Page page(ticketWith({}));
    QPointer<TicketConversation> conversation = page.conversation;
    const QString draft = u"Refund <b>KX-2041</b>\nis still missing."_s;
    typeInto(page.control<QPlainTextEdit>(u"Your reply"_s), draft);
    page.session.server.on("GET", kTicket, 401, {{"message", "Unauthenticated."}});
    click(page.control<QToolButton>(u"Refresh conversation"_s));
    QTRY_VERIFY(showsText(conversation, u"Go back to sign in again."_s));
    QLabel *kept = nullptr;
    for (auto *label : conversation->findChildren<QLabel *>())
        if (label->isVisibleTo(&page.pages) && label->text() == draft) kept = label;
    QVERIFY(kept);
    QCOMPARE(kept->textFormat(), Qt::PlainText);
    QCOMPARE(kept->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard),
             Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QGuiApplication::clipboard()->clear();
    click(named<QPushButton>(conversation, u"Copy"_s));
    QCOMPARE(QGuiApplication::clipboard()->text(), draft);

    leave(page, how);
    QVERIFY(!discardQuestion());
    QTRY_VERIFY(how == u"window" ? !page.pages.isVisible() : conversation.isNull());
    QVERIFY(!discardQuestion());
}

void TestAccountScreens::closingWhileSendingSaysWhy_data() { leavingRows(); }

void TestAccountScreens::closingWhileSendingSaysWhy() {
    // While the reply is on its way the page stays and says why; once it
    // has been sent the page closes.
    QFETCH(QString, how);
    Page page(ticketWith({}));
    QPointer<TicketConversation> conversation = page.conversation;
    bool release = false;
    HttpResponse late = jsonResponse(201, ok({{"id", 1}}));
    late.until = [&release] { return release; };
    page.session.server.on("POST", "/api/support/tickets/41/reply", late);
    auto *reply = page.control<QPlainTextEdit>(u"Your reply"_s);
    reply->setFocus(Qt::OtherFocusReason);
    typeInto(reply, u"On its way"_s);
    click(page.control(u"Send reply"_s));
    QVERIFY(conversation->sending());
    leave(page, how);
    QTRY_VERIFY(currentNotice(conversation) && currentNotice(conversation)->isVisible());
    QCOMPARE(currentNotice(conversation)->text(), kStillSending);
    QCOMPARE(currentNotice(conversation)->accessibleName(), kStillSending);
    QVERIFY(conversation && page.pages.isVisible() && page.pages.currentWidget() == conversation);
    QVERIFY(!discardQuestion());

    release = true;
    QTRY_VERIFY(!conversation->sending());
    leave(page, how);
    QTRY_VERIFY(how == u"window" ? !page.pages.isVisible() : conversation.isNull());
}

// A reload asked for in the background (the connection is back) while a
// reply is on its way waits until it has been sent; the conversation is
// then loaded once, after it.
void TestAccountScreens::backgroundReloadWaitsForTheSend() {
    Page page(ticketWith({}));
    bool release = false;
    HttpResponse late = jsonResponse(201, ok({{"id", 1}}));
    late.until = [&release] { return release; };
    page.session.server.on("POST", "/api/support/tickets/41/reply", late);
    page.session.server.clearRequests();
    auto *reply = page.control<QPlainTextEdit>(u"Your reply"_s);
    typeInto(reply, u"On its way"_s);
    click(page.control(u"Send reply"_s));
    QTRY_COMPARE(page.session.server.arrivals().size(), 1);
    QVERIFY(page.conversation->sending());
    QCOMPARE(LoadState::retryShown(&page.pages), 0);
    release = true;
    QTRY_VERIFY(!page.conversation->sending());
    settledRequests(page.session.server, page.session.api);
    QCOMPARE(requestsTo(page.session.server, kTicket).size(), 1);
}

void TestAccountScreens::messageTextSelects_data() {
    // Reply 1 reads "Molvaro support · 08/03/2024", then its message
    // "Refund ref KX-2041 is at https://example.org/r/88 now."
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("copied");
    QTest::newRow("drag over a link") << "drag" << "https://example.org/r/88";
    QTest::newRow("drag from the heading into the message") << "drag across" << "08/03/2024\nRefund";
    QTest::newRow("Shift+drag extends") << "shift drag" << "KX-2041 is at https";
    QTest::newRow("double-click a word") << "double-click" << "Refund";
    QTest::newRow("Right, then Shift+Right") << "keys" << "KX-2041";
    QTest::newRow("Shift+Right, then Shift+Left back") << "keys back" << "KX-20";
    QTest::newRow("Ctrl+A, then Shift+Left") << "all" << "Molvaro support · 08/03/2024\nRefund ref KX-2041 is at "
                                                        "https://example.org/r/88";
    QTest::newRow("nothing selected copies the message")
        << "none" << "Molvaro support · 08/03/2024\nRefund ref KX-2041 is at https://example.org/r/88 now.";
    QTest::newRow("Down goes on to the next message") << "keys, Down" << "Ann · Not supplied\nThanks.";
}

void TestAccountScreens::messageTextSelects() {
    QFETCH(QString, how);
    QFETCH(QString, copied);
    Page page(ticketWith(
        {{"replies",
          {{{"is_admin", true},
            {"message", "Refund ref KX-2041 is at https://example.org/r/88 now."},
            {"created_at", "2024-03-08T10:00:00Z"}},
           {{"user", {{"name", "Ann"}}}, {"message", "Thanks."}}}}}));
    ConversationView *list = page.list();
    QWidget *viewport = list->viewport();
    const QString text = page.entry(1).text();
    const auto at = [&](const QString &part, int offset = 0) {
        return textPoint(list, 1, int(text.indexOf(part)) + offset);
    };
    QGuiApplication::clipboard()->clear();
    if (how.contains(u"drag")) {
        const QString from = how == u"drag" ? u"https"_s : how == u"shift drag" ? u"KX"_s : u"08/03"_s;
        const QString to = how == u"drag" ? u" now"_s : how == u"shift drag" ? u"://"_s : u" ref"_s;
        if (how == u"shift drag") {
            // A click puts the caret; Shift with a press further on selects up to there.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at(from));
            QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, at(to));
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ShiftModifier, at(to));
        } else {
            QTest::mousePress(viewport, Qt::LeftButton, {}, at(from));
            QTest::mouseMove(viewport, (at(from) + at(to)) / 2);
            QTest::mouseMove(viewport, at(to));
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(to));
        }
        QCOMPARE(list->currentIndex().row(), 1);
    } else if (how == u"double-click") {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, (at(u"Refund"_s, 2) + at(u"Refund"_s, 3)) / 2);
    } else {
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->model()->index(1, 0));
        if (how.startsWith(u"keys")) {
            for (int i = 0; i < text.indexOf(u"KX"); ++i) QTest::keyClick(list, Qt::Key_Right);
            for (int i = 0; i < 7; ++i) QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
        }
        if (how == u"keys back")
            for (int i = 0; i < 2; ++i) QTest::keyClick(list, Qt::Key_Left, Qt::ShiftModifier);
        if (how == u"all") {
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            for (int i = 0; i < 5; ++i) QTest::keyClick(list, Qt::Key_Left, Qt::ShiftModifier);
        }
        if (how.endsWith(u"Down")) {
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex().row(), 2);
        }
    }
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestAccountScreens::scrollAfterNewReplies_data() {
    QTest::addColumn<QString>("action");  // send, refresh
    QTest::addColumn<QString>("from");    // where the list was: top, middle, end
    QTest::addColumn<bool>("follows");    // whether it ends at the newest reply
    // Sending goes to the newest reply wherever the list stood, so that users see their own
    // message. Refreshing follows only if the list was already at the end; otherwise the place
    // being read is kept.
    QTest::newRow("send from the top") << "send" << "top" << true;
    QTest::newRow("refresh at the end") << "refresh" << "end" << true;
    QTest::newRow("refresh in the middle") << "refresh" << "middle" << false;
    QTest::newRow("refresh at the top") << "refresh" << "top" << false;
}

void TestAccountScreens::scrollAfterNewReplies() {
    QFETCH(QString, action);
    QFETCH(QString, from);
    QFETCH(bool, follows);
    Page page(ticketWith({{"replies", replies(40)}}));
    QScrollBar *bar = messageList(page.conversation)->verticalScrollBar();
    // Forty replies do not fit into a page 800 high. The range of the scroll bar is known only
    // after the layout, so the test waits for it before it sets a position.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(from == u"top" ? 0 : from == u"end" ? bar->maximum() : bar->maximum() / 2);
    // Read back from the bar, not worked out again, so the later comparison uses the position the
    // list really had.
    const int before = bar->value();
    // Reply 41 is added at the end, below everything already there. The position of what was on
    // screen does not change, which is why an unchanged scroll value means an unchanged view.
    page.session.server.on("GET", kTicket, 200, ok(ticketWith({{"replies", replies(41)}})));
    if (action == u"send") {
        page.session.server.on("POST", "/api/support/tickets/41/reply", 201, ok({{"id", 41}}));
        typeInto(page.control<QPlainTextEdit>(u"Your reply"_s), u"Reply 41"_s);
        click(page.control(u"Send reply"_s));
    } else {
        click(page.control<QToolButton>(u"Refresh conversation"_s));
    }
    QTRY_VERIFY(showsMessage(page.conversation, u"Reply 41:"_s));
    // Scrolling may follow the new rows a moment later, so the position is compared after a short
    // pause.
    QTest::qWait(20);
    bar = messageList(page.conversation)->verticalScrollBar();
    if (follows) {
        QCOMPARE(bar->value(), bar->maximum());
    } else {
        QCOMPARE(bar->value(), before);
        // Makes sure the unchanged value is not also the end, which would let a list that follows
        // pass as one that stays.
        QVERIFY(bar->value() < bar->maximum());
    }
}

void TestAccountScreens::tabReachesReplyField() {
    // However long the conversation, the reply field is a few Tab presses
    // from the page's back button.
    Page page(ticketWith({{"replies", replies(500)}}));
    QWidget *focused = nullptr;
    // The starting point is the visible button with the accessible name "Back"; buttons that are
    // hidden are passed over.
    for (auto *back : page.conversation->findChildren<QToolButton *>())
        if (back->accessibleName() == u"Back" && back->isVisible()) focused = back;
    QVERIFY(focused);
    focused->setFocus(Qt::TabFocusReason);
    int presses = 0;
    // The limit of 600 lies above the 500 replies. If every message took a Tab press, the loop
    // would still reach the field and the last check would report the count; it also ends a walk
    // that goes in circles.
    while (presses < 600 && focused && focused->accessibleName() != u"Your reply") {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = page.pages.focusWidget();
        ++presses;
    }
    QVERIFY(focused);
    QCOMPARE(focused->accessibleName(), u"Your reply"_s);
    // The limit of three presses does not grow with the number of replies, so the list as a whole
    // may be at most one stop on the way.
    QVERIFY2(presses <= 3, qPrintable(QString::number(presses) + u" presses"_s));
}

void TestAccountScreens::messagesReadOneByOne() {
    // The messages are one list; a screen reader reads each as author, date
    // and text, and the arrow keys go from one to the next.
    Page page(ticketWith(
        {{"replies", {{{"is_admin", true}, {"message", "Fixed"}, {"created_at", "2024-03-08T10:00:00Z"}},
                      {{"user", {{"name", "Ann"}}}, {"message", "Thanks.\nIt works."}}}}}));
    QAbstractScrollArea *list = messageList(page.conversation);
    QVERIFY(list);
    // Asks for the same interface a screen reader gets, so the test checks what is read out and
    // not how the list is drawn.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(list);
    QVERIFY(reader);
    QStringList read;
    // The list may have other children for a screen reader, such as scroll bars. Only the list
    // items are messages.
    for (int i = 0; i < reader->childCount(); ++i)
        if (reader->child(i)->role() == QAccessible::ListItem) read << reader->child(i)->text(QAccessible::Name);
    // The ticket gives its date last, after the message, while a reply has author and date
    // together in the heading. The line break within Ann's message is kept.
    const QStringList expected = {u"Cannot add class\nopen · high · bug report\nIt fails.\n07/03/2024"_s,
                                  u"Molvaro support · 08/03/2024\nFixed"_s, u"Ann · Not supplied\nThanks.\nIt works."_s};
    QCOMPARE(read, expected);
    // Down from the first message reads the next one.
    list->setFocus(Qt::TabFocusReason);
    auto *view = qobject_cast<QAbstractItemView *>(list);
    QVERIFY(view);
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->currentIndex().row(), 1);
    // The focus reported to a screen reader has to move with the current row; otherwise the arrow
    // key would change the selection without anything being read.
    QAccessibleInterface *current = reader->focusChild();
    QVERIFY(current);
    QCOMPARE(current->text(QAccessible::Name), expected[1]);
}

void TestAccountScreens::resizeKeepsTheEnd() {
    // Narrowed while showing the newest reply, the list still shows it; once
    // the resizing has stopped every message is as high as its text needs
    // in the new width, also those out of view.
    Json many = replies(40);
    // 60 letters, then 400 without a gap, then "end". The long word has to be broken inside, and
    // the number of lines depends on the width, so each message changes its height when the page
    // gets narrower.
    for (auto &reply : many) reply["message"] = std::string(60, 'w') + " " + std::string(400, 'x') + " end";
    Page page(ticketWith({{"replies", many}}));
    ConversationView *list = page.list();
    QScrollBar *bar = list->verticalScrollBar();
    // The conversation opens at its end, so nothing has to be scrolled here; the test only waits
    // until the list has come to rest there.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    page.pages.resize(700, 800);
    // Checked right after the resize, without waiting: the list has to hold on to the end during
    // the change and not jump back to it later.
    QCOMPARE(bar->value(), bar->maximum());
    // Each message starts where the one above it ends, as high as its text.
    const auto exact = [list] {
        // The last row has none below it to compare with, so the loop stops one short. The
        // positions are relative to the visible area and negative for rows above it, but the
        // difference between two neighbours still holds: with a top of -300 and a height of 120,
        // the next row must start at -180.
        for (int row = 0; row + 1 < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (list->visualRect(list->model()->index(row + 1, 0)).top() !=
                list->visualRect(index).top() + list->itemDelegate()->sizeHint({}, index).height())
                return false;
        }
        return true;
    };
    // The exact heights may come a little after the resize, so they are waited for. The end is
    // checked once more afterwards, since rows that change height above the visible part could
    // push it away.
    QTRY_VERIFY(exact());
    QCOMPARE(bar->value(), bar->maximum());
}

// Q_OBJECT is used in a .cpp file here, so the code moc generates for the class has to be included
// at the end, after the class is known.
MOLVARO_SCREEN_TEST_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
