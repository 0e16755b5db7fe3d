// The delivered Linux host under a virtual X server: the window appears with
// its title, size and place, closing it ends the program with 0, and a
// folder without the application library ends it with 1 and no window.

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

namespace {

struct FoundWindow {
    xcb_window_t id;
    QRect geometry;
};

QByteArray windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
    if (!reply) return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    auto *reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                                        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

}  // namespace

class LinuxHostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsTheWindowAndEndsWithZeroWhenClosed();
    void endsWithOneWithoutTheApplicationLibrary();

private:
    QProcess *start(const QString &program);
    // The viewable top-level window titled "Molvaro Institutions", if any.
    std::optional<FoundWindow> findWindow();

    QProcess _server;
    QString _display;
    xcb_connection_t *_connection = nullptr;
};

void LinuxHostTest::initTestCase() {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty()) QSKIP("Xvfb is not installed");
    for (int number = 40 + int(QCoreApplication::applicationPid() % 50); number < 140; ++number) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) continue;
        _display = QStringLiteral(":%1").arg(number);
        _server.start(server, {_display, QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(_server.waitForStarted());
        break;
    }
    QVERIFY(!_display.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT((_connection = xcb_connect(_display.toLatin1().constData(), nullptr),
                              !xcb_connection_has_error(_connection) ||
                                  (xcb_disconnect(_connection), _connection = nullptr, false)),
                             10000);
}

void LinuxHostTest::cleanupTestCase() {
    if (_connection) xcb_disconnect(_connection);
    _server.terminate();
    _server.waitForFinished();
}

QProcess *LinuxHostTest::start(const QString &program) {
    auto *process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), _display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, {});
    return process;
}

std::optional<FoundWindow> LinuxHostTest::findWindow() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    const xcb_atom_t utf8 = internAtom(_connection, "UTF8_STRING");
    const xcb_atom_t netName = internAtom(_connection, "_NET_WM_NAME");
    auto *tree = xcb_query_tree_reply(_connection, xcb_query_tree(_connection, root), nullptr);
    if (!tree) return std::nullopt;
    std::optional<FoundWindow> found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        if (windowProperty(_connection, children[i], netName, utf8) != "Molvaro Institutions") continue;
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

    // Closing the window the way a window manager does.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window->id;
    close.type = internAtom(_connection, "WM_PROTOCOLS");
    close.data.data32[0] = internAtom(_connection, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(_connection, 0, window->id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&close));
    xcb_flush(_connection);
    QVERIFY(host->waitForFinished(10000));
    QCOMPARE(host->exitStatus(), QProcess::NormalExit);
    QCOMPARE(host->exitCode(), 0);
}

void LinuxHostTest::endsWithOneWithoutTheApplicationLibrary() {
    // The delivered executable, engine and plug-ins, but no `data` folder.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir delivered = QFileInfo(QStringLiteral(MOLVARO_DELIVERED_HOST)).dir();
    for (const QString &name : delivered.entryList(QDir::Files))
        QVERIFY(QFile::copy(delivered.filePath(name), folder.filePath(name)));
    QProcess *host = start(folder.filePath(QFileInfo(QStringLiteral(MOLVARO_DELIVERED_HOST)).fileName()));
    QVERIFY(host->waitForFinished(20000));
    QCOMPARE(host->exitStatus(), QProcess::NormalExit);
    QCOMPARE(host->exitCode(), 1);
    QVERIFY(!findWindow());
}

QTEST_GUILESS_MAIN(LinuxHostTest)
#include "tst_linux_host.moc"
