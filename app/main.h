#pragma once
// The application's entry and the root shell that follows the session: the
// sign-in screen while signed out, the workspace while signed in.

#include <QStringList>
#include <QWidget>

#include <memory>

#include <nlohmann/json.hpp>

class ConnectionMonitor;
class InstitutionApi;
class OfflineBar;
class PageStack;

// Starts the application inside `window`, the host's main window: applies
// the look and the en-US locale, validates the compiled-in API address,
// creates the one InstitutionApi and fills the window with the root shell, or
// with only the address error when the address is invalid. Focus given to
// `window` goes on to the shown screen (the sign-in form's e-mail field at
// first), and the window takes it at once. `arguments` are the host's
// command line; the application does not use them. Needs a running
// QApplication.
void startApplication(QWidget *window, const QStringList &arguments = {});
// As startApplication, against the API at `address` instead of the
// compiled-in one (for tools that run the program against a local server).
void startApplicationAt(QWidget *window, const QString &address);

// Puts `content` into `window` as all it shows. Focus given to `window` goes
// on to `content`, and the window takes it at once (so it is the window's
// focus when it is shown or activated).
void fillWindow(QWidget *window, QWidget *content);

// The library's entry points for the host's engine (plain C, found by name
// when the engine loads this library). `molvaro_app_main` starts the
// application in `window` (a QWidget); the arguments are the host's command
// line as UTF-8 texts, which the application does not use.
// `molvaro_app_provide_service` takes a native service of the host's
// plug-ins ("open_url", "file_dialog", "save_dialog"); false for an unknown one.
extern "C" {
void molvaro_app_main(void *window, int argumentCount, const char *const *arguments);
bool molvaro_app_provide_service(const char *service, void *function);
}

// The window content for the API address `address`: the root shell with its
// own InstitutionApi, or the failure page when the address is refused.
QWidget *createApplication(const QString &address);

// Shown instead of the application when the API address is invalid: only
// the message, centred.
class AddressFailure : public QWidget {
    Q_OBJECT
public:
    explicit AddressFailure(const QString &message, QWidget *parent = nullptr);
};

// The root shell: the sign-in screen while no session is active, the
// workspace while one is. A new session (a new profile record) gets a fresh
// workspace. Pages pushed over the workspace stay until they are closed.
// Focus given to the shell goes to the page it shows.
// While the program is offline, the page shown has the offline bar under its
// application bar and loads again as the connection monitor asks; once the
// connection is back, the bar goes.
class InstitutionApp : public QWidget {
    Q_OBJECT
public:
    // Borrows `api`, which must outlive the shell (createApplication makes
    // the shell its owner).
    explicit InstitutionApp(InstitutionApi *api, QWidget *parent = nullptr);

    PageStack *pages() const { return _pages; }
    ConnectionMonitor *connection() const { return _connection; }

private:
    void _follow();
    void _replaceRoot(QWidget *page);
    void _showConnection();
    void _retry();

    InstitutionApi *_api;
    PageStack *_pages;
    ConnectionMonitor *_connection;
    OfflineBar *_offline;
    bool _probing = false;  // a request is finding out whether the server can be reached
    std::shared_ptr<nlohmann::ordered_json> _profile;  // the shown workspace's session
};
