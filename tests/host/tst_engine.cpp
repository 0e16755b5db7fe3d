// The engine over Qt with the real application library and plug-ins: the
// view carries the application, the next-frame callback comes once, the
// screens' file dialogs and browser opener reach the plug-ins through the
// registrar while the test hooks still take precedence, and a close the
// application refused and then agreed to closes the host's window.

#include "await.h"
#include "molvaro_engine.h"
#include "molvaro_plugins.h"
#include "ui/common/desktop_services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <string>

// Keeps a window open at its first close, as the application does to ask
// about what would be lost; counts the closes it was offered.
class CloseRefuser : public QObject {
public:
    int offered = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        if (++offered == 1) {
            event->ignore();
            return true;
        }
        return false;
    }
};

// Receives what the URL-opening plug-in hands to the system.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class EngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void viewCarriesTheApplication();
    void nextFrameCallbackComesOnce();
    void hiddenViewIsLaidOutByItsFrame();
    void keysTypedAtOnceReachTheForm();
    void fileDialogPluginAnswers_data();
    void fileDialogPluginAnswers();
    void saveDialogPluginReportsFilter_data();
    void saveDialogPluginReportsFilter();
    void testHookStillAnswersFirst();
    void urlPluginOpensInTheBrowser();
    void missingLibraryGivesNoController();
    void reloadingFontsRescansTheFontDatabase();
    void agreedCloseClosesTheOuterWindow_data();
    void agreedCloseClosesTheOuterWindow();

private:
    MolvaroViewControllerRef _controller = nullptr;
    QWidget *_view = nullptr;
    QTemporaryDir _files;
};

namespace {

MolvaroViewControllerRef startEngine(const std::string &library) {
    const char *arguments[] = {"--unused"};
    const MolvaroEngineSettings settings{"", "", library.c_str(), nullptr, 1, arguments};
    return MolvaroViewControllerCreate(800, 600, MolvaroEngineCreate(&settings));
}

// Finds the open file dialog once it shows and answers it: with `name`
// chosen (and the name filter `filter`, unless empty), or cancelled when
// `name` is empty. `offered` receives the filters it offered and the one
// chosen at first.
void answerDialog(const QString &name, bool *seen, const QString &filter = QString(),
                  QStringList *offered = nullptr) {
    QTimer::singleShot(50, [name, seen, filter, offered] {
        QFileDialog *dialog = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && qobject_cast<QFileDialog *>(widget)) dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog) return answerDialog(name, seen, filter, offered);
        *seen = true;
        if (offered) *offered = dialog->nameFilters() << dialog->selectedNameFilter();
        if (name.isEmpty()) return dialog->reject();
        if (!filter.isEmpty()) dialog->selectNameFilter(filter);
        // As a user does: types the path into the name field and confirms.
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!field) return;
        field->setText(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

}  // namespace

void EngineTest::initTestCase() {
    QVERIFY(_files.isValid());
    _controller = startEngine(MOLVARO_APP_LIBRARY);
    QVERIFY(_controller);
    _view = static_cast<QWidget *>(MolvaroViewGetNativeWindow(MolvaroViewControllerGetView(_controller)));
    QVERIFY(_view);
    MolvaroEngineRef engine = MolvaroViewControllerGetEngine(_controller);
    MolvaroFileDialogPluginRegister(MolvaroEngineGetPluginRegistrar(engine, MOLVARO_FILE_DIALOG_PLUGIN));
    MolvaroUrlLauncherPluginRegister(MolvaroEngineGetPluginRegistrar(engine, MOLVARO_URL_LAUNCHER_PLUGIN));
    _view->show();
    QVERIFY(QTest::qWaitForWindowExposed(_view));
}

void EngineTest::cleanupTestCase() { MolvaroViewControllerDestroy(_controller); }

void EngineTest::viewCarriesTheApplication() {
    QCOMPARE(_view->windowTitle(), QStringLiteral("Molvaro Institutions"));
    QCOMPARE(_view->size(), QSize(800, 600) / _view->devicePixelRatioF());
    QVERIFY(_view->findChild<QLineEdit *>());  // the sign-in form
}

void EngineTest::nextFrameCallbackComesOnce() {
    int calls = 0;
    MolvaroEngineRef engine = MolvaroViewControllerGetEngine(_controller);
    MolvaroEngineSetNextFrameCallback(engine, [](void *count) { ++*static_cast<int *>(count); }, &calls);
    MolvaroViewControllerForceRedraw(_controller);
    QTRY_COMPARE(calls, 1);
    _view->repaint();  // a later frame does not call again
    QTest::qWait(50);
    QCOMPARE(calls, 1);
}

// A host shows its window on the view's first frame; a view inside a window
// not shown yet must by then have its content polished and laid out, so the
// window appears complete.
void EngineTest::hiddenViewIsLaidOutByItsFrame() {
    MolvaroViewControllerRef controller = startEngine(MOLVARO_APP_LIBRARY);
    QVERIFY(controller);
    QWidget window;
    auto *view = static_cast<QWidget *>(MolvaroViewGetNativeWindow(MolvaroViewControllerGetView(controller)));
    view->setParent(&window);
    window.resize(view->size());

    struct Frame {
        QWidget *view;
        int calls = 0;
        QRect field;
        bool polished = false;
    } frame{view, 0, QRect(), false};
    MolvaroEngineSetNextFrameCallback(MolvaroViewControllerGetEngine(controller), [](void *data) {
        auto *seen = static_cast<Frame *>(data);
        ++seen->calls;
        if (auto *field = seen->view->findChild<QLineEdit *>(QStringLiteral("email"))) {
            seen->field = field->geometry();
            seen->polished = field->testAttribute(Qt::WA_WState_Polished);
        }
    }, &frame);
    MolvaroViewControllerForceRedraw(controller);
    QTRY_COMPARE(frame.calls, 1);
    QVERIFY(!window.isVisible());
    QVERIFY(frame.polished);
    QVERIFY2(frame.field.width() > 100 && frame.field.height() > 20, "the e-mail field has its laid-out size");
    MolvaroViewControllerDestroy(controller);
}

// A host lays the view into its own window, gives the view the focus and
// shows the window on the first frame: the first keys typed then go into
// the sign-in form's e-mail field.
void EngineTest::keysTypedAtOnceReachTheForm() {
    QWidget window;
    std::unique_ptr<MolvaroViewController_, void (*)(MolvaroViewControllerRef)> controller(
        startEngine(MOLVARO_APP_LIBRARY), MolvaroViewControllerDestroy);
    QVERIFY(controller);
    auto *view = static_cast<QWidget *>(MolvaroViewGetNativeWindow(MolvaroViewControllerGetView(controller.get())));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->setFocus();
    MolvaroEngineSetNextFrameCallback(MolvaroViewControllerGetEngine(controller.get()),
                                      [](void *shown) { static_cast<QWidget *>(shown)->show(); }, &window);
    MolvaroViewControllerForceRedraw(controller.get());
    QTRY_VERIFY(window.isVisible());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto *email = view->findChild<QLineEdit *>(QStringLiteral("email"));
    QVERIFY(email);
    for (const char key : std::string("office@school.ac")) QTest::keyClick(window.windowHandle(), key);
    QCOMPARE(email->text(), QStringLiteral("office@school.ac"));
    QCOMPARE(QApplication::focusWidget(), email);
}

void EngineTest::fileDialogPluginAnswers_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::newRow("open, chosen") << false << QStringLiteral("receipt.pdf");
    QTest::newRow("open, cancelled") << false << QString();
    QTest::newRow("save, chosen") << true << QStringLiteral("saved.pdf");
    QTest::newRow("save, cancelled") << true << QString();
}

void EngineTest::fileDialogPluginAnswers() {
    QFETCH(bool, save);
    QFETCH(QString, name);
    const QString path = _files.filePath(name.isEmpty() ? QStringLiteral("unused") : name);
    if (!save && !name.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    bool seen = false;
    answerDialog(name.isEmpty() ? QString() : path, &seen);
    const auto answer = save ? await(desktop::saveFile(_view, QStringLiteral("Save"), name, QStringLiteral("*.pdf")), 10000)
                             : await(desktop::openFile(_view, QStringLiteral("Open"), QStringLiteral("*.pdf")), 10000);
    QVERIFY(seen);
    QCOMPARE(answer, name.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

void EngineTest::saveDialogPluginReportsFilter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");  // what the user picks; empty: nothing
    QTest::addColumn<QString>("chosen");
    const QString comma = QStringLiteral("CSV, comma-separated (*.csv)");
    const QString semicolon = QStringLiteral("CSV, semicolon-separated (*.csv)");
    QTest::newRow("filter kept") << QStringLiteral("kept.csv") << QString() << semicolon;
    QTest::newRow("filter changed") << QStringLiteral("changed.csv") << comma << comma;
    QTest::newRow("cancelled") << QString() << comma << QString();
}

void EngineTest::saveDialogPluginReportsFilter() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    const QStringList filters = {QStringLiteral("CSV, comma-separated (*.csv)"),
                                 QStringLiteral("CSV, semicolon-separated (*.csv)")};
    const QString path = _files.filePath(name.isEmpty() ? QStringLiteral("unused") : name);
    bool seen = false;
    QStringList offered;
    answerDialog(name.isEmpty() ? QString() : path, &seen, filter, &offered);
    const auto answer = await(desktop::saveFileAs(_view, QStringLiteral("Save"), name, filters, filters[1]), 10000);
    QVERIFY(seen);
    // Both formats in their order, the semicolon one chosen at first.
    QCOMPARE(offered, filters + QStringList{filters[1]});
    QCOMPARE(answer, name.isEmpty() ? std::nullopt : std::optional(desktop::SaveChoice{path, chosen}));
}

void EngineTest::testHookStillAnswersFirst() {
    desktop::answerNextOpenFile(QStringLiteral("/prepared.pdf"));
    QCOMPARE(await(desktop::openFile(_view, QStringLiteral("Open"), QString())), QStringLiteral("/prepared.pdf"));
    for (QWidget *widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible() || !qobject_cast<QFileDialog *>(widget));
}

void EngineTest::urlPluginOpensInTheBrowser() {
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &receiver, "open");
    QVERIFY(desktop::openUrl(QUrl(QStringLiteral("https://molvaro.example/reset?a=1%202"))));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(receiver.opened, QList<QUrl>{QUrl(QStringLiteral("https://molvaro.example/reset?a=1%202"))});
}

void EngineTest::missingLibraryGivesNoController() {
    QVERIFY(!startEngine(_files.filePath(QStringLiteral("missing.so")).toStdString()));
}

// Fonts installed or removed while the program runs: the toolkit forgets the
// font list it read at start and reads the system's again.
void EngineTest::reloadingFontsRescansTheFontDatabase() {
    QVERIFY(!QFontDatabase::families().isEmpty());  // read once already
    QSignalSpy changed(qGuiApp, &QGuiApplication::fontDatabaseChanged);
    MolvaroEngineReloadSystemFonts(MolvaroViewControllerGetEngine(_controller));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!QFontDatabase::families().isEmpty());  // and read again
}

void EngineTest::agreedCloseClosesTheOuterWindow_data() {
    QTest::addColumn<QString>("holder");  // the window around the view: host, none, or a window of no view
    QTest::addColumn<bool>("fromField");  // asked from a field inside rather than from the view itself
    QTest::newRow("host window, from the view") << "host" << false;
    QTest::newRow("host window, from a field inside") << "host" << true;
    QTest::newRow("the view as its own window") << "none" << true;
    QTest::newRow("a window holding no view") << "plain" << true;
}

// The application refuses a close to ask first; once the user agrees, it
// closes the window holding the screen that asked. The window that closes is
// the outermost one, the host's around the view, asked again and accepting
// now (so the program ends); without a host the view closes itself, and any
// other window closes as it is.
void EngineTest::agreedCloseClosesTheOuterWindow() {
    QFETCH(QString, holder);
    QFETCH(bool, fromField);
    std::unique_ptr<MolvaroViewController_, void (*)(MolvaroViewControllerRef)> controller(
        startEngine(MOLVARO_APP_LIBRARY), MolvaroViewControllerDestroy);
    QVERIFY(controller);
    auto *view = static_cast<QWidget *>(MolvaroViewGetNativeWindow(MolvaroViewControllerGetView(controller.get())));
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QWidget *window = view;
    if (holder == u"host") {
        layout->addWidget(view);
        window = &host;
    } else if (holder == u"plain") {
        layout->addWidget(new QLineEdit(&host));
        window = &host;
    }
    QWidget *asking = fromField ? window->findChild<QLineEdit *>() : view;
    QVERIFY(asking);
    CloseRefuser refuser;
    window->installEventFilter(&refuser);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    window->close();  // refused: the user is asked
    QCOMPARE(refuser.offered, 1);
    QVERIFY(window->isVisible());
    desktop::closeWindow(asking);  // agreed
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(refuser.offered, 2);
}

QTEST_MAIN(EngineTest)
#include "tst_engine.moc"
