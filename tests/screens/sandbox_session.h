#pragma once
// The sandbox platform started in-process on a free port with its demo
// data, and a session signed in to it as the demo institution, for screen
// tests that walk through real data.

#include "sandbox_server.h"
#include "screen_support.h"

#include <memory>

namespace screens {

struct SandboxSession {
    SandboxServer sandbox{[] {
        SandboxOptions options;
        options.seedFile = QStringLiteral(MOLVARO_SANDBOX_SEED);
        options.certificateFile = QStringLiteral(MOLVARO_TEST_CERT);
        options.keyFile = QStringLiteral(MOLVARO_TEST_KEY);
        return options;
    }()};
    std::unique_ptr<InstitutionApi> api;

    SandboxSession() {
        if (!sandbox.start(0)) qFatal("sandbox: %s", qPrintable(sandbox.errorString()));
        api = std::make_unique<InstitutionApi>(apiBase(sandbox.base().toString()));
        await(api->signIn(QStringLiteral("admin@mwangaza.example"), QStringLiteral("mwangaza-demo")));
    }
};

}  // namespace screens
