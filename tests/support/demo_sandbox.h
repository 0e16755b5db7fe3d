#pragma once
// The sandbox platform's options for its demo data and the test certificate,
// for tests and tools that start it in-process (they link sandbox_core).

#include "sandbox_server.h"

#include <functional>

// `adjust` may change the others (latency, request log).
inline SandboxOptions sandboxOptions(const std::function<void(SandboxOptions &)> &adjust = {}) {
    SandboxOptions options;
    options.seedFile = QStringLiteral(MOLVARO_SANDBOX_SEED);
    options.certificateFile = QStringLiteral(MOLVARO_TEST_CERT);
    options.keyFile = QStringLiteral(MOLVARO_TEST_KEY);
    if (adjust) adjust(options);
    return options;
}
