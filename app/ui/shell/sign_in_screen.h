#pragma once
// The sign-in screen: the institution's e-mail address and password.

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class ButtonSpinner;
class InstitutionApi;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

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
