#pragma once
// The application's entry and the frame around every screen: the root shell
// that follows the session, the sign-in screen, and two building blocks the
// screens share (the inline error line and the session guard of dialogs).

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

class InstitutionApi;
class PageStack;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class ButtonSpinner;
class Workspace;

// Starts the application inside `window`, the host's main window: applies
// the look and the en-US locale, validates the compiled-in API address,
// creates the one InstitutionApi and fills the window with the root shell, or
// with only the address error when the address is invalid. `arguments` are
// the host's command line; the application does not use them. Needs a
// running QApplication.
void startApplication(QWidget *window, const QStringList &arguments = {});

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
class InstitutionApp : public QWidget {
    Q_OBJECT
public:
    // Borrows `api`, which must outlive the shell (createApplication makes
    // the shell its owner).
    explicit InstitutionApp(InstitutionApi *api, QWidget *parent = nullptr);

    PageStack *pages() const { return _pages; }

private:
    void _follow();

    InstitutionApi *_api;
    PageStack *_pages;
    std::shared_ptr<nlohmann::ordered_json> _profile;  // the shown workspace's session
};

// The inline error line of screens and dialogs: one text in the error colour
// with 12 px of space above and below.
class ErrorNotice : public QLabel {
    Q_OBJECT
public:
    explicit ErrorNotice(const QString &message = {}, QWidget *parent = nullptr);
    void setMessage(const QString &message);
};

// The whole content of an editor or picker dialog: shows `content` while a
// session is active, and a "Session ended" alert in its place otherwise.
// "Close" on the alert closes the dialog without a result.
class SessionDialog : public QWidget {
    Q_OBJECT
public:
    SessionDialog(InstitutionApi *api, QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return _content; }

private:
    void _follow();

    InstitutionApi *_api;
    QWidget *_content;
    QWidget *_alert;
    QStackedLayout *_stack;
};

// Collects the institution's e-mail address and password and signs in.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignInScreen(InstitutionApi *api, QWidget *parent = nullptr);

    // Shows the session notice again after the session changed.
    void refresh() { _redraw(); }

private:
    QCoro::Task<> _submit();
    bool _validate();
    void _redraw();
    void _togglePassword();

    InstitutionApi *_api;
    bool _busy = false;
    bool _passwordHidden = true;
    std::optional<QString> _error;

    QLineEdit *_email;
    QLineEdit *_password;
    QToolButton *_eye;
    QLabel *_emailError;
    QLabel *_passwordError;
    QLabel *_message;
    QPushButton *_signIn;
    ButtonSpinner *_spinner;
    QPushButton *_forgot;
};
