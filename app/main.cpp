#include "main.h"

#include "data/connection_monitor.h"
#include "data/institution_api.h"
#include "data/workspace_requests.h"
#include "ui/common/accessibility.h"
#include "ui/common/desktop_services.h"
#include "ui/common/load_state.h"
#include "ui/common/offline_bar.h"
#include "ui/common/page_stack.h"
#include "ui/common/theme.h"
#include "ui/shell/sign_in_screen.h"
#include "ui/workspace/workspace.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QLocale>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- entry

namespace {

QWidget *buildApplication(const std::function<QUrl()> &validatedBase) {
    try {
        const QUrl base = validatedBase();
        // The shell owns the one client for the whole run; nothing disposes it.
        return new InstitutionApp(new InstitutionApi(base));
    } catch (const ApiException &error) {
        return new AddressFailure(error.message());
    }
}

}  // namespace

QWidget *createApplication(const QString &address) {
    return buildApplication([&address] { return apiBase(address); });
}

namespace {

void start(QWidget *window, const std::function<QUrl()> &validatedBase) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        theme::apply(*application);
    QGuiApplication::setApplicationDisplayName(QObject::tr("Molvaro Institutions"));
    installAccessibleInterfaces();

    fillWindow(window, buildApplication(validatedBase));
    window->setWindowTitle(QObject::tr("Molvaro Institutions"));
}

}  // namespace

void startApplication(QWidget *window, const QStringList &arguments) {
    Q_UNUSED(arguments);  // the application takes no arguments
    start(window, [] { return apiBase(); });
}

void startApplicationAt(QWidget *window, const QString &address) {
    start(window, [&address] { return apiBase(address); });
}

void fillWindow(QWidget *window, QWidget *content) {
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The window's keyboard focus is the content's: whoever focuses the
    // window (a host before showing it, or the system when it activates it)
    // reaches the shown screen's first field, so typing starts there. Taken
    // now as well, for a host that gives the window no focus of its own.
    window->setFocusProxy(content);
    window->setFocus(Qt::OtherFocusReason);
}

extern "C" void molvaro_app_main(void *window, int argumentCount, const char *const *arguments) {
    QStringList texts;
    for (int i = 0; i < argumentCount && arguments; ++i) texts.append(QString::fromUtf8(arguments[i]));
    startApplication(static_cast<QWidget *>(window), texts);
}

extern "C" bool molvaro_app_provide_service(const char *service, void *function) {
    const QByteArray name(service ? service : "");
    if (name == "open_url") {
        desktop::provideUrlOpener(reinterpret_cast<desktop::SystemUrlOpener>(function));
        return true;
    }
    if (name == "file_dialog") {
        desktop::provideFileDialog(reinterpret_cast<desktop::SystemFileDialog>(function));
        return true;
    }
    if (name == "save_dialog") {
        desktop::provideSaveDialog(reinterpret_cast<desktop::SystemSaveDialog>(function));
        return true;
    }
    if (name == "close_window") {
        desktop::provideWindowCloser(reinterpret_cast<desktop::SystemWindowCloser>(function));
        return true;
    }
    return false;
}

AddressFailure::AddressFailure(const QString &message, QWidget *parent) : QWidget(parent) {
    setObjectName(u"addressFailure"_s);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(message, this);
    label->setObjectName(u"addressFailureMessage"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
}

// ---------------------------------------------------------------- root shell

InstitutionApp::InstitutionApp(InstitutionApi *api, QWidget *parent)
    : QWidget(parent), _api(api), _pages(new PageStack(this)), _connection(new ConnectionMonitor(api, this)),
      _offline(new OfflineBar(this)) {
    if (!_api->parent()) _api->setParent(this);
    setObjectName(u"institutionApp"_s);
    setWindowTitle(tr("Molvaro Institutions"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);
    // Focus given to the shell goes to the page it shows (and on to that
    // page's own focus target), so it never rests on the shell itself.
    connect(_pages, &QStackedWidget::currentChanged, this, [this] {
        setFocusProxy(_pages->currentWidget());
        _showConnection();
    });
    connect(_api, &InstitutionApi::sessionChanged, this, &InstitutionApp::_follow);
    connect(_connection, &ConnectionMonitor::offlineChanged, this, [this](bool offline) {
        _showConnection();
        // Back online: a page that was not retried (under a dialog, or with
        // nothing of its own to load) loads now. (The load whose answer
        // ended the offline state is still finishing: it is not repeated.)
        if (!offline && !QApplication::activeModalWidget()) LoadState::retryShown(_pages->currentWidget());
    });
    connect(_connection, &ConnectionMonitor::retryDue, this, &InstitutionApp::_retry);
    _follow();
}

void InstitutionApp::_retry() {
    // The page shown loads again; an answer shows itself, and ends the
    // offline state. Only reads are repeated: a change is never sent again.
    // Nothing is rebuilt under an open dialog, whose flow may rely on what it
    // was opened from.
    if (!QApplication::activeModalWidget() && LoadState::retryShown(_pages->currentWidget()) > 0) return;
    if (!_api->isAuthenticated() || _probing) return;
    // Otherwise the session's profile tells whether the server can be
    // reached; the page loads again once it can.
    _probing = true;
    [](QPointer<InstitutionApp> self, InstitutionApi *api) -> QCoro::Task<> {
        try {
            co_await send(*api, workspace::profile());
        } catch (...) {
        }
        if (self) self->_probing = false;
    }(this, _api);
}

void InstitutionApp::_showConnection() { _offline->follow(_connection->offline(), _pages->currentWidget(), this); }

void InstitutionApp::_follow() {
    if (_api->isAuthenticated()) {
        // The same profile record keeps its workspace; a new one (a new
        // session) gets a fresh workspace.
        if (qobject_cast<Workspace *>(_pages->root()) && _profile == _api->profile()) return;
        _profile = _api->profile();
        _replaceRoot(new Workspace(_api));
        return;
    }
    _profile.reset();
    if (auto *signIn = qobject_cast<SignInScreen *>(_pages->root())) {
        signIn->refresh();
        return;
    }
    _replaceRoot(new SignInScreen(_api));
}

void InstitutionApp::_replaceRoot(QWidget *page) {
    // The offline bar may be on the old root page, which goes now.
    _offline->follow(false, nullptr, this);
    _pages->setRoot(page);
    _showConnection();
}
