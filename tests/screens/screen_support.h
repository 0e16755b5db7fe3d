#pragma once
// Helpers shared by the screen tests: a scripted signed-in session on the
// test server, and finding controls the way a screen reader does.

#include "data/institution_api.h"
#include "await.h"
#include "test_server.h"
#include "ui/common/page_stack.h"
#include "ui/common/session_dialog.h"
#include "ui/common/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <QCoro/QCoroTask>

namespace screens {

// A successful answer carrying `data`.
inline Json ok(const Json &data) { return {{"success", true}, {"data", data}}; }

inline Json institutionProfile(const QString &name = QStringLiteral("Mwangaza Secondary")) {
    Json profile = {{"institution_id", 7}, {"email", "office@mwangaza.example"}};
    if (!name.isNull()) profile["institution_name"] = name.toStdString();
    return profile;
}

// Answers sign-in (a new token each time), the profile and sign-out.
inline void serveSession(TestServer &server, const Json &profile = institutionProfile()) {
    auto logins = std::make_shared<int>(0);
    server.on("POST", "/api/auth/login", [logins](const HttpRequest &) {
        ++*logins;
        return jsonResponse(200, {{"success", true},
                                  {"token", "token-" + std::to_string(*logins)},
                                  {"user", {{"role", "institution"}}}});
    });
    server.on("GET", "/api/auth/institution/profile", 200, {{"success", true}, {"data", profile}});
    server.on("POST", "/api/auth/logout", 200, {{"success", true}, {"message", "Signed out"}});
}

inline void signIn(InstitutionApi &api) {
    await(api.signIn(QStringLiteral("admin@mwangaza.example"), QStringLiteral("secret")));
    QVERIFY(api.isAuthenticated());
}

// Lets the server side finish its work before a test checks that nothing
// was sent: a probe request goes through `api` (after anything the screen
// queued there) and is answered; returns the requests received apart from
// the probe. A request the screen sent by mistake is among them.
inline QList<HttpRequest> settledRequests(TestServer &server, InstitutionApi &api) {
    server.on("GET", "/api/settle-probe", 200, {{"success", true}});
    // Twice: a request queued just before the first probe may travel on a
    // connection of its own; by the end of the second round trip it has arrived.
    for (int round = 0; round < 2; ++round)
        await(api.request(QStringLiteral("GET"), QStringLiteral("settle-probe")));
    QList<HttpRequest> received;
    for (const auto &request : server.requests())
        if (request.path() != "/api/settle-probe") received << request;
    return received;
}

// The requests received for `path` (without query).
inline QList<HttpRequest> requestsTo(const TestServer &server, const QByteArray &path) {
    QList<HttpRequest> found;
    for (const auto &request : server.requests())
        if (request.path() == path) found << request;
    return found;
}

// The first widget of type T below `root` whose accessible name is `name`.
template <typename T = QWidget>
T *named(const QWidget *root, const QString &name) {
    for (T *widget : root->findChildren<T *>())
        if (widget->accessibleName() == name) return widget;
    return nullptr;
}

// Whether some visible label below `root` reads exactly `text`.
inline bool showsText(const QWidget *root, const QString &text) {
    for (auto *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root->window()) && label->text() == text) return true;
    return false;
}

// The visible label below `root` whose text starts with `start`, if any.
inline QLabel *labelStarting(const QWidget *root, const QString &start) {
    for (auto *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root->window()) && label->text().startsWith(start)) return label;
    return nullptr;
}

inline void click(QAbstractButton *button) {
    QVERIFY2(button, "button not found");
    QVERIFY2(button->isEnabled(), qPrintable(button->accessibleName() + " is disabled"));
    QTest::mouseClick(button, Qt::LeftButton);
}

// A signed-in workspace in a page stack of 1366 × 864 on the test server:
// the session, the Overview with `stats` and empty listings are answered; the
// sign-in requests are forgotten. `W` is the workspace class shown.
template <typename W>
struct SignedInWorkspace {
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    PageStack pages;
    W *workspace = nullptr;

    explicit SignedInWorkspace(const Json &stats = Json::object(), const Json &profile = institutionProfile()) {
        serveSession(server, profile);
        server.on("GET", "/api/institutions/dashboard-stats", 200, {{"success", true}, {"data", stats}});
        for (const char *path : {"/api/institutions/institutions/7/players", "/api/institutions/requests",
                                 "/api/institutions/classes", "/api/institutions/contests",
                                 "/api/institution/competitions"})
            server.on("GET", path, 200, {{"success", true}, {"data", Json::array()}});
        signIn(api);
        server.clearRequests();
        workspace = new W(&api);
        pages.setRoot(workspace);
        pages.resize(1366, 864);
        pages.show();
    }

    // The navigation entry named `label` that is shown (panel or drawer).
    QAbstractButton *navigation(const QString &label) const {
        for (auto *button : workspace->template findChildren<QAbstractButton *>())
            if (button->accessibleName() == label && button->isVisible()) return button;
        return named<QAbstractButton>(workspace, label);
    }
    // Requests received so far, once the server side has caught up.
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

// An editor or picker form in its dialog over a signed-in session on the
// test server.
struct FormFixture {
    TestServer server;
    InstitutionApi api{apiBase(server.base().toString())};
    EditorDialog *dialog = nullptr;
    // What the form handed back: nothing until it finished.
    std::optional<bool> finished;

    FormFixture() {
        serveSession(server);
        signIn(api);
        server.clearRequests();
    }
    ~FormFixture() { delete dialog; }
    FormFixture(const FormFixture &) = delete;
    FormFixture &operator=(const FormFixture &) = delete;

    void show(EditorForm *form) {
        dialog = new EditorDialog(&api, form);
        QObject::connect(form, &EditorForm::finished, form, [this](bool saved) { finished = saved; });
        dialog->show();
    }
    QPushButton *button(const QString &label) const { return named<QPushButton>(dialog, label); }
    // The dialog's default button.
    QPushButton *save() const {
        for (auto *b : dialog->findChildren<QPushButton *>())
            if (b->isDefault()) return b;
        return nullptr;
    }
    QList<HttpRequest> settled() { return settledRequests(server, api); }
};

}  // namespace screens

// The main function of a screen test: the application's real look (theme,
// style sheet, font and locale) is applied before the first test, so sizes
// are those users see.
#define MOLVARO_SCREEN_TEST_MAIN(TestClass)                                       \
    int main(int argc, char **argv) {                                             \
        QApplication application(argc, argv);                                     \
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));    \
        theme::apply(application);                                                \
        TestClass test;                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                \
        return QTest::qExec(&test, argc, argv);                                   \
    }
