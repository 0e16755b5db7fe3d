#pragma once
// The sandbox platform, started in-process on a free port with its demo
// data, signed in as the demo institution, for screen tests that need real
// data and a server that keeps state (a decision changes what the next load
// shows).

#include "demo_account.h"
#include "demo_sandbox.h"
#include "sandbox_server.h"
#include "screen_support.h"
#include "ui/workspace/navigation.h"
#include "ui/workspace/workspace.h"

#include <QApplication>
#include <QDialog>

#include <functional>
#include <memory>

namespace screens {

inline const QString &kAdmin = kDemoAdmin;
inline const QString &kAdminPassword = kDemoPassword;

// The dialog shown now, if any.
inline QDialog *shownDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// The shown button below `root` named `name`.
inline QAbstractButton *shownButton(const QWidget *root, const QString &name) {
    for (auto *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name && button->isVisibleTo(root->window())) return button;
    return nullptr;
}

// The sandbox platform started in-process on a free port with its demo
// data, and a session signed in to it as the demo institution.
struct SandboxSession {
    SandboxServer sandbox;
    std::unique_ptr<InstitutionApi> api;

    explicit SandboxSession(SandboxOptions options = sandboxOptions()) : sandbox(std::move(options)) {
        if (!sandbox.start(0)) qFatal("sandbox: %s", qPrintable(sandbox.errorString()));
        api = std::make_unique<InstitutionApi>(apiBase(sandbox.base().toString()));
        await(api->signIn(kAdmin, kAdminPassword));
    }
};

// The signed-in workspace on the sandbox platform with its demo data.
struct SandboxWorkspace : SandboxSession {
    PageStack pages;
    Workspace *workspace = nullptr;

    explicit SandboxWorkspace(SandboxOptions options = sandboxOptions()) : SandboxSession(std::move(options)) {
        workspace = new Workspace(api.get());
        pages.setRoot(workspace);
        pages.resize(1366, 864);
        pages.show();
    }
    // Opens a section and waits until its body is settled.
    bool open(Section section) {
        QAbstractButton *entry = shownButton(workspace, sectionInfo(section).label);
        if (!entry) return false;
        entry->click();
        return settled();
    }
    // Whether the shown page or section has finished loading: no large
    // progress indicator is shown (the application bar's small one may
    // turn), and no load failed.
    bool settled() {
        const auto loading = [&] {
            for (auto *widget : pages.findChildren<QWidget *>())
                if (widget->isVisibleTo(&pages) && widget->inherits("BusyIndicator") && widget->sizeHint().width() >= 40)
                    return true;
            return false;
        };
        if (!QTest::qWaitFor([&] { return !loading(); }, 10000)) return false;
        QTest::qWait(200);
        for (auto *failed : pages.findChildren<QWidget *>(QStringLiteral("loadError")))
            if (failed->isVisibleTo(&pages)) return false;
        return !loading();
    }
};

}  // namespace screens
