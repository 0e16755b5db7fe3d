#pragma once
// Helpers shared by the screen tests: a scripted signed-in session on the
// test server, and finding controls the way a screen reader does.

#include "data/institution_api.h"
#include "await.h"
#include "test_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <QtTest>

#include <QCoro/QCoroTask>

namespace screens {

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

inline void click(QAbstractButton *button) {
    QVERIFY2(button, "button not found");
    QVERIFY2(button->isEnabled(), qPrintable(button->accessibleName() + " is disabled"));
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace screens
