/*
 * Builds the sign-in card and carries out the sign-in. What the screen shows follows from three
 * pieces of state, whether an attempt is running, the last error and whether the password is
 * hidden, plus the API's notice; _redraw applies them all, so it must run after each change. An
 * attempt goes from _validate to the API call in _submit and back to _redraw. A successful sign-in
 * only ends the busy state here, and the screen may be destroyed while the call is running.
 */
#include "ui/shell/sign_in_screen.h"

#include "data/institution_api.h"
#include "ui/common/form_fields.h"
#include "ui/common/theme.h"
#include "ui/common/widgets.h"
#include "ui/shell/portal_link.h"

#include <QAccessible>
#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;


namespace {

const QString kInvalidEmail = u"Enter a valid email address."_s;
const QString kNoPassword = u"Enter your password."_s;
const QString kSignInFailed = u"Unable to sign in. Please try again."_s;

// The message line under a sign-in field.
QLabel *fieldError(QWidget *parent) {
    QLabel *line = fieldMessage(parent);
    line->setContentsMargins(12, 4, 0, 0);
    return line;
}

// Names the icon a field shows in front of its text after the field, so that
// screen readers do not meet an unnamed button; the icon does nothing.
void nameIcon(QAction *icon, const QString &field) {
    icon->setText(field);
    icon->setToolTip(field);
    // The button that QLineEdit makes for an action is of a private class, so it is recognised by
    // its base class. It exists only once the action has been added to the field, which is why
    // callers pass the result of addAction.
    for (QObject *shown : icon->associatedObjects())
        if (shown->inherits("QToolButton")) static_cast<QWidget *>(shown)->setAccessibleName(field);
}

// Centres one card of at most 480 px (24 px of margin around it) and asks
// for enough height to show all of it, so a short window scrolls.
class CenteredCard : public QWidget {
public:
    explicit CenteredCard(QWidget *parent) : QWidget(parent), _card(new QFrame(this)) {
        theme::makeCard(_card);
        // The page has no layout of its own to react when the card's content changes, for example
        // when an error line appears. Watching the card's layout requests takes its place.
        _card->installEventFilter(this);
    }

    QFrame *card() const { return _card; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _place();
    }

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest) _place();
        // The event is only observed; the card still has to handle it.
        return false;
    }

private:
    void _place() {
        constexpr int margin = 24;
        // A page 600 wide gives a card of 480, one of 500 gives 452, and one narrower than the two
        // margins gives 0 rather than a negative width.
        const int width = qMax(0, qMin(480, this->width() - 2 * margin));
        QLayout *layout = _card->layout();
        // The page can be resized before the constructor of the screen has given the card its
        // layout.
        if (!layout) return;
        // Brings the layout up to date first, so that the height below counts texts that have just
        // changed.
        layout->activate();
        // The wrapped labels need more lines in a narrow card, so the height is asked for this
        // very width.
        const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : layout->totalSizeHint().height();
        // The scroll area fits the page to its viewport but not below this minimum; that is what
        // makes a short window scroll.
        setMinimumHeight(height + 2 * margin);
        // On a page 900 high, a card of 600 starts at 150. When the space runs out it stays at the
        // top margin instead of moving above the page.
        _card->setGeometry((this->width() - width) / 2, qMax(margin, (this->height() - height) / 2),
                           width, height);
    }

    QFrame *_card;
};

}  // namespace

// `api` must not be null: the _redraw that ends the constructor already asks it for its notice.
SignInScreen::SignInScreen(InstitutionApi *api, QWidget *parent) : QWidget(parent), _api(api) {
    setObjectName(u"signInScreen"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The card narrows with the window, so scrolling is only vertical.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);

    auto *page = new CenteredCard(scroll);
    auto *card = page->card();
    card->setObjectName(u"signInCard"_s);
    scroll->setWidget(page);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);

    auto *logo = logoLabel(88, card);
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    column->addSpacing(20);

    auto *headline = new QLabel(tr("Your institution workspace"), card);
    QFont headlineFont = theme::headline();
    headlineFont.setBold(true);
    headline->setFont(headlineFont);
    headline->setAlignment(Qt::AlignCenter);
    headline->setWordWrap(true);
    column->addWidget(headline);
    column->addSpacing(8);
    auto *lead = new QLabel(tr("Manage students, classes and chemistry learning in one place."), card);
    lead->setAlignment(Qt::AlignCenter);
    lead->setWordWrap(true);
    theme::setTextRole(lead, theme::TextRole::Muted);
    column->addWidget(lead);
    column->addSpacing(28);

    // E-mail.
    auto *emailLabel = new QLabel(tr("Institution email"), card);
    column->addWidget(emailLabel);
    column->addSpacing(6);
    _email = new QLineEdit(card);
    _email->setObjectName(u"email"_s);
    _email->setAccessibleName(emailLabel->text());
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    nameIcon(_email->addAction(glyphIcon(Glyph::At, theme::muted), QLineEdit::LeadingPosition),
             emailLabel->text());
    emailLabel->setBuddy(_email);
    column->addWidget(_email);
    _emailError = fieldError(card);
    column->addWidget(_emailError);
    column->addSpacing(16);

    // Password, with the eye button that shows or hides it.
    auto *passwordLabel = new QLabel(tr("Password"), card);
    column->addWidget(passwordLabel);
    column->addSpacing(6);
    // The eye button lies over the end of the field but is not part of it,
    // so it stays usable while the field is disabled.
    auto *passwordBox = new QWidget(card);
    auto *passwordGrid = new QGridLayout(passwordBox);
    passwordGrid->setContentsMargins(0, 0, 0, 0);
    _password = new QLineEdit(passwordBox);
    _password->setObjectName(u"password"_s);
    _password->setAccessibleName(passwordLabel->text());
    _password->setEchoMode(QLineEdit::Password);
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                   Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase);
    nameIcon(_password->addAction(glyphIcon(Glyph::Lock, theme::muted), QLineEdit::LeadingPosition),
             passwordLabel->text());
    passwordLabel->setBuddy(_password);
    // Keeps long passwords from running under the eye button.
    _password->setTextMargins(0, 0, 34, 0);
    _eye = new QToolButton(passwordBox);
    _eye->setObjectName(u"passwordVisibility"_s);
    _eye->setIconSize(QSize(20, 20));
    _eye->setCursor(Qt::PointingHandCursor);
    connect(_eye, &QToolButton::clicked, this, &SignInScreen::_togglePassword);
    passwordGrid->addWidget(_password, 0, 0);
    // Field and button share one cell and so overlap. The button was created later and therefore
    // lies on top, where it receives the clicks.
    passwordGrid->addWidget(_eye, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(passwordBox);
    _passwordError = fieldError(card);
    column->addWidget(_passwordError);

    // The message line: the failure of the last attempt, else why the last
    // session ended.
    _message = new QLabel(card);
    _message->setObjectName(u"signInMessage"_s);
    _message->setWordWrap(true);
    _message->setTextFormat(Qt::PlainText);
    theme::setTextRole(_message, theme::TextRole::SignInMessage);
    column->addWidget(_message);
    // Stands in for the message line while that is hidden, so the button keeps its distance from
    // the fields. _redraw finds it by this name, so the two must match.
    auto *gap = new QWidget(card);
    gap->setObjectName(u"messageGap"_s);
    gap->setFixedHeight(24);
    column->addWidget(gap);

    _signIn = new QPushButton(card);
    _signIn->setObjectName(u"signIn"_s);
    _signIn->setCursor(Qt::PointingHandCursor);
    _signIn->setIconSize(QSize(18, 18));
    _signIn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _spinner = new ButtonSpinner(_signIn, 18);
    // The task is dropped and runs on by itself; a second call during an attempt returns at once.
    connect(_signIn, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(_signIn);
    column->addSpacing(8);

    _forgot = new QPushButton(tr("Forgot password?"), card);
    _forgot->setObjectName(u"forgotPassword"_s);
    _forgot->setProperty("variant", u"text"_s);
    _forgot->setAccessibleName(_forgot->text());
    _forgot->setCursor(Qt::PointingHandCursor);
    connect(_forgot, &QPushButton::clicked, this, [this] { openPortal(this, *_api); });
    column->addWidget(_forgot, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto *note = new QLabel(tr("Institution accounts only. Contact your administrator for access or "
                               "password recovery. You will sign in again when the application "
                               "restarts."),
                            card);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setFont(theme::small());
    theme::setTextRole(note, theme::TextRole::Muted);
    column->addWidget(note);

    // Enter in the first field moves on instead of submitting a form whose password is probably
    // still empty.
    connect(_email, &QLineEdit::returnPressed, this, [this] { _password->setFocus(); });
    connect(_password, &QLineEdit::returnPressed, this, [this] { _submit(); });
    setTabOrder(_email, _password);
    setTabOrder(_password, _eye);
    setTabOrder(_eye, _signIn);
    setTabOrder(_signIn, _forgot);
    // Giving focus to the screen puts the cursor in the e-mail field.
    setFocusProxy(_email);

    // The sign-in and eye buttons have had no text or icon until now; this first call supplies
    // them and shows a waiting notice.
    _redraw();
}

void SignInScreen::_togglePassword() {
    _passwordHidden = !_passwordHidden;
    _redraw();
}

bool SignInScreen::_validate() {
    static const QRegularExpression pattern(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString email = _email->text().trimmed();
    const bool emailValid = pattern.match(email).hasMatch();
    // The password is not trimmed, since spaces can be part of it.
    const bool passwordValid = !_password->text().isEmpty();
    // Both messages are set on each attempt, so a corrected field loses its old one even while the
    // other is still wrong.
    setFieldMessage(_email, _emailError, emailValid ? QString() : kInvalidEmail);
    setFieldMessage(_password, _passwordError, passwordValid ? QString() : kNoPassword);
    // With both fields wrong, focus goes to the upper one.
    if (!emailValid)
        _email->setFocus(Qt::OtherFocusReason);
    else if (!passwordValid)
        _password->setFocus(Qt::OtherFocusReason);
    return emailValid && passwordValid;
}

QCoro::Task<> SignInScreen::_submit() {
    if (_busy) co_return;
    if (!_validate()) co_return;
    QPointer<SignInScreen> self(this);
    // Set before the call, so that a second click or Enter is turned away and the next _redraw
    // shows the busy state.
    _busy = true;
    // The previous failure must go first, as it would otherwise hide the notice and still be shown
    // after this attempt.
    _error.reset();
    try {
        // Starting the sign-in clears the last session's notice, so the
        // message line is drawn once it has begun.
        auto signingIn = _api->signIn(_email->text(), _password->text());
        // A QCoro task starts running when it is called, so signIn has already got as far as its
        // first wait here.
        if (self) _redraw();
        co_await std::move(signingIn);
    } catch (const ApiException &failure) {
        // The API's own message is shown as it is; any other exception gets the general text
        // below. The check is needed because the screen may have gone during the wait.
        if (self) _error = failure.message();
    } catch (...) {
        if (self) _error = kSignInFailed;
    }
    if (!self) co_return;
    _busy = false;
    // Has to come before the focus and the alert: a disabled field cannot take focus, and the
    // alert refers to a label whose text is set here.
    _redraw();
    if (_error) {
        _password->setFocus(Qt::OtherFocusReason);
        // Screen readers announce the failure as they do any alert.
        QAccessibleEvent alert(_message, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void SignInScreen::_redraw() {
    // The eye button is not among the controls switched off, so the password can still be checked
    // during an attempt.
    _email->setEnabled(!_busy);
    _password->setEnabled(!_busy);
    _forgot->setEnabled(!_busy);
    _signIn->setEnabled(!_busy);
    _signIn->setText(_busy ? tr("Signing in…") : tr("Sign in to institution"));
    _signIn->setAccessibleName(_signIn->text());
    _spinner->setActive(_busy, glyphIcon(Glyph::Login, Qt::white));

    // Changing the echo mode affects only the display; the typed text stays.
    _password->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    _eye->setIcon(glyphIcon(_passwordHidden ? Glyph::Eye : Glyph::EyeOff, theme::muted));
    _eye->setToolTip(_passwordHidden ? tr("Show password") : tr("Hide password"));
    _eye->setAccessibleName(_eye->toolTip());

    // The error of the last attempt wins over the notice, which appears only when there is no
    // error.
    std::optional<QString> message = _error;
    if (!message) message = _api->notice();
    // An empty text counts as no message, so that the line does not take up room for nothing.
    const bool shown = message.has_value() && !message->isEmpty();
    _message->setText(message.value_or(QString()));
    _message->setAccessibleName(_message->text());
    _message->setVisible(shown);
    // Gap and message take turns, so exactly one of them separates the fields from the button.
    if (auto *gap = findChild<QWidget *>(u"messageGap"_s)) gap->setVisible(!shown);
}
