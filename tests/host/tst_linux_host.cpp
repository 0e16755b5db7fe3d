// The delivered Linux host under a virtual X server: the window appears with
// its title, size and place, the first keys typed into it land in the
// sign-in form, closing it ends the program with 0 (also when the
// application first refused the close to ask, and then agreed), and a folder
// without the application library ends it with 1 and no window.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <optional>
#include <utility>

namespace {

// Starts a private X server once, then runs the delivered host on it for each test and watches it
// from outside through one xcb connection. A test finds the host's window by title, sends it
// synthetic events over that connection, and reads the result from the exit code or the clipboard.
// The display name and the connection are set up in initTestCase and shared by the tests, so
// nothing here works before it has run. Host processes are children of the test object, which is
// how cleanup finds them between tests.
struct FoundWindow {
    xcb_window_t id;
    QRect geometry;
};

// Gives an empty array when the request fails, and also when the window lacks the property or
// holds it with another type, so callers can compare the result without a separate check.
QByteArray windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes. The first 0 leaves
    // the property on the window after reading.
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
    if (!reply) return {};
    // The bytes are copied here because they lie inside the reply, which is freed next.
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    // The 0 asks the server to create the atom if no client has named it yet, so XCB_ATOM_NONE
    // comes back only when the request itself fails.
    auto *reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                                        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// Presses and releases keys on `window` as the X server reports typing:
// each character of `text` (printable ASCII, or \t for Tab) with Shift where
// the keyboard map needs it, plus `modifiers` (an X modifier mask, e.g.
// Control).
void typeKeys(xcb_connection_t *connection, xcb_window_t window, const QByteArray &text, uint16_t modifiers = 0) {
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto *map = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr);
    QVERIFY(map);
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(map);
    const int perKey = map->keysyms_per_keycode;
    for (const char character : text) {
        // Printable ASCII characters are their own key symbols.
        const xcb_keysym_t symbol = character == '\t' ? 0xff09 /* Tab */ : xcb_keysym_t(uint8_t(character));
        std::optional<std::pair<xcb_keycode_t, bool>> key;
        for (int code = 0; code < count && !key; ++code)
            for (int level = 0; level < qMin(perKey, 2) && !key; ++level)
                if (symbols[code * perKey + level] == symbol)
                    key = std::pair(xcb_keycode_t(setup->min_keycode + code), level == 1);
        QVERIFY2(key, "a key for every character");
        for (const bool press : {true, false}) {
            xcb_key_press_event_t event{};
            event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
            event.detail = key->first;
            event.time = XCB_CURRENT_TIME;
            event.root = root;
            event.event = window;
            event.child = XCB_NONE;
            event.same_screen = 1;
            event.state = uint16_t(modifiers | (key->second ? XCB_MOD_MASK_SHIFT : 0));
            xcb_send_event(connection, 0, window, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char *>(&event));
        }
    }
    free(map);
    xcb_flush(connection);
}

// The text on the clipboard, as another program pastes it; empty when no
// program offers one.
QByteArray clipboardText(xcb_connection_t *connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t requestor = xcb_generate_id(connection);
    // A window that is never mapped. It serves only as the address to which the clipboard's owner
    // delivers the text, as a property.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    const xcb_atom_t answer = internAtom(connection, "MOLVARO_TEST_PASTE");
    // The owner is asked to store the text as UTF-8 in the `answer` property of the requestor and
    // then to send a selection notify event. When the selection has no owner, the server sends
    // that event itself, with no property.
    xcb_convert_selection(connection, requestor, internAtom(connection, "CLIPBOARD"), utf8, answer,
                          XCB_CURRENT_TIME);
    xcb_flush(connection);
    QByteArray text;
    bool answered = false;
    // An owner that never answers costs five seconds and gives an empty text, the same result as
    // an empty clipboard.
    for (QDeadlineTimer deadline(5000); !answered && !deadline.hasExpired();) {
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            QTest::qWait(10);
            continue;
        }
        // The top bit marks events sent by another client, as an owner's answer is: 159 & 0x7f =
        // 31, the selection notify code. Without the mask such an answer would not be recognised.
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
            // Each call has a new requestor, so a late answer to an earlier call that ran out of
            // time is not taken for this one.
            if (notify->requestor == requestor) {
                answered = true;
                if (notify->property != XCB_NONE) text = windowProperty(connection, requestor, answer, utf8);
            }
        }
        free(event);
    }
    xcb_destroy_window(connection, requestor);
    xcb_flush(connection);
    return text;
}

}  // namespace

class LinuxHostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void showsTheWindowAndEndsWithZeroWhenClosed();
    void firstKeysLandInTheSignInForm();
    void endsWithZeroWhenAClosePutOffIsAgreedTo();
    void endsWithOneWithoutTheApplicationLibrary();

private:
    QProcess *start(const QString &program);
    // A copy of the delivered folder in `folder`, with `library` as its
    // application library when given; returns the copied executable.
    QString copyDelivered(const QTemporaryDir &folder, const QString &library = QString());
    // The viewable top-level window titled `title`, if any.
    std::optional<FoundWindow> findWindow(const QByteArray &title = "Molvaro Institutions");
    // Asks `window` to close, as the window manager's close button does.
    void close(const FoundWindow &window);

    // Has no parent, unlike the host processes, so cleanup does not find it and the X server lives
    // through all the tests.
    QProcess _server;
    QString _display;
    xcb_connection_t *_connection = nullptr;
};

void LinuxHostTest::initTestCase() {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // Skipping in initTestCase skips the test functions too, so a machine without the server
    // reports no failures.
    if (server.isEmpty()) QSKIP("Xvfb is not installed");
    // The process id spreads test runs going on at the same time over different displays: id 12345
    // gives 40 + 45 = 85 as the first number tried. Numbers whose socket file exists are passed
    // over, up to 139.
    for (int number = 40 + int(QCoreApplication::applicationPid() % 50); number < 140; ++number) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) continue;
        _display = QStringLiteral(":%1").arg(number);
        _server.start(server, {_display, QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(_server.waitForStarted());
        break;
    }
    QVERIFY(!_display.isEmpty());
    // A started server does not accept connections at once, so connecting is retried. xcb_connect
    // returns an object even on failure; it has to be asked for its error and disconnected, and
    // the pointer is reset so that cleanupTestCase does not disconnect it again.
    QTRY_VERIFY_WITH_TIMEOUT((_connection = xcb_connect(_display.toLatin1().constData(), nullptr),
                              !xcb_connection_has_error(_connection) ||
                                  (xcb_disconnect(_connection), _connection = nullptr, false)),
                             10000);
}

void LinuxHostTest::cleanupTestCase() {
    // Still null when the tests were skipped or the server could not be reached.
    if (_connection) xcb_disconnect(_connection);
    _server.terminate();
    _server.waitForFinished();
}

void LinuxHostTest::cleanup() {
    // A host left running by a failed check would be found by the next test.
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        process->kill();
        process->waitForFinished();
        delete process;
    }
}

QProcess *LinuxHostTest::start(const QString &program) {
    // The parent is what lets cleanup find and end the process after a check has failed halfway.
    auto *process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), _display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Returns without waiting; the caller checks that the program started or finished.
    process->start(program, {});
    return process;
}

std::optional<FoundWindow> LinuxHostTest::findWindow(const QByteArray &title) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    const xcb_atom_t utf8 = internAtom(_connection, "UTF8_STRING");
    const xcb_atom_t netName = internAtom(_connection, "_NET_WM_NAME");
    auto *tree = xcb_query_tree_reply(_connection, xcb_query_tree(_connection, root), nullptr);
    if (!tree) return std::nullopt;
    std::optional<FoundWindow> found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        if (windowProperty(_connection, children[i], netName, utf8) != title) continue;
        auto *attributes = xcb_get_window_attributes_reply(
            _connection, xcb_get_window_attributes(_connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        auto *geometry = xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, children[i]), nullptr);
        if (viewable && geometry)
            found = FoundWindow{children[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height)};
        free(geometry);
    }
    free(tree);
    return found;
}

void LinuxHostTest::showsTheWindowAndEndsWithZeroWhenClosed() {
    QProcess *host = start(QStringLiteral(MOLVARO_DELIVERED_HOST));
    QVERIFY(host->waitForStarted());
    std::optional<FoundWindow> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow()).has_value(), 20000);
    QCOMPARE(window->geometry, QRect(10, 10, 1366, 864));

    close(*window);
    QVERIFY(host->waitForFinished(10000));
    QCOMPARE(host->exitStatus(), QProcess::NormalExit);
    QCOMPARE(host->exitCode(), 0);
}

// A window manager gives the new window the input focus; the keys typed at
// once go into the e-mail field (copied from there, they reach the
// clipboard).
void LinuxHostTest::firstKeysLandInTheSignInForm() {
    QProcess *host = start(QStringLiteral(MOLVARO_DELIVERED_HOST));
    QVERIFY(host->waitForStarted());
    std::optional<FoundWindow> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow()).has_value(), 20000);
    // The server refuses the focus to a window that is not viewable, which findWindow has already
    // ruled out.
    xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window->id, XCB_CURRENT_TIME);
    typeKeys(_connection, window->id, "probe@school.ac");
    typeKeys(_connection, window->id, "ac", XCB_MOD_MASK_CONTROL);  // select all, copy
    // The host handles the keys in its own time, so the clipboard is asked again until the copied
    // text shows up.
    QTRY_COMPARE_WITH_TIMEOUT(clipboardText(_connection), QByteArray("probe@school.ac"), 10000);

    close(*window);
    QVERIFY(host->waitForFinished(10000));
    QCOMPARE(host->exitCode(), 0);
}

void LinuxHostTest::close(const FoundWindow &window) {
    // The way a window manager does.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window.id;
    close.type = internAtom(_connection, "WM_PROTOCOLS");
    close.data.data32[0] = internAtom(_connection, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected. The host then closes by itself and can return
    // its own exit code.
    xcb_send_event(_connection, 0, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&close));
    xcb_flush(_connection);
}

QString LinuxHostTest::copyDelivered(const QTemporaryDir &folder, const QString &library) {
    const QDir delivered = QFileInfo(QStringLiteral(MOLVARO_DELIVERED_HOST)).dir();
    for (const QString &name : delivered.entryList(QDir::Files))
        if (!QFile::copy(delivered.filePath(name), folder.filePath(name))) return QString();
    if (!library.isEmpty() &&
        (!QDir(folder.path()).mkdir(QStringLiteral("data")) ||
         !QFile::copy(library, folder.filePath(QStringLiteral("data/app.so")))))
        return QString();
    return folder.filePath(QFileInfo(QStringLiteral(MOLVARO_DELIVERED_HOST)).fileName());
}

// The application keeps the window open at the close button to ask about a
// reply typed; "Keep editing" keeps it, and "Discard", chosen by keyboard the
// next time, ends the program with 0 at once.
void LinuxHostTest::endsWithZeroWhenAClosePutOffIsAgreedTo() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = copyDelivered(folder, QStringLiteral(MOLVARO_CLOSING_APP));
    QVERIFY(!program.isEmpty());
    QProcess *host = start(program);
    QVERIFY(host->waitForStarted());
    std::optional<FoundWindow> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow()).has_value(), 20000);
    xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window->id, XCB_CURRENT_TIME);
    typeKeys(_connection, window->id, "Half a reply");

    std::optional<FoundWindow> question;
    for (const char *answer : {" ", "\t "}) {  // Keep editing, then Discard
        close(*window);
        QTRY_VERIFY_WITH_TIMEOUT((question = findWindow("Discard your reply?")).has_value(), 10000);
        QVERIFY(findWindow());
        QCOMPARE(host->state(), QProcess::Running);
        xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, question->id, XCB_CURRENT_TIME);
        typeKeys(_connection, question->id, answer);
        QTRY_VERIFY_WITH_TIMEOUT(!findWindow("Discard your reply?"), 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(host->state(), QProcess::NotRunning, 5000);  // it may have ended already
    QCOMPARE(host->exitStatus(), QProcess::NormalExit);
    QCOMPARE(host->exitCode(), 0);
}

void LinuxHostTest::endsWithOneWithoutTheApplicationLibrary() {
    // The delivered executable, engine and plug-ins, but no `data` folder.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = copyDelivered(folder);
    QVERIFY(!program.isEmpty());
    QProcess *host = start(program);
    QVERIFY(host->waitForFinished(20000));
    QCOMPARE(host->exitStatus(), QProcess::NormalExit);
    QCOMPARE(host->exitCode(), 1);
    QVERIFY(!findWindow());
}

// The test itself needs no display, since the one it uses comes up only in initTestCase.
QTEST_GUILESS_MAIN(LinuxHostTest)
#include "tst_linux_host.moc"
