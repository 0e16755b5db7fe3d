// Dates and date-times from the server, in a zone with summer time so that
// skipped and repeated local times are reached.
#include "data/iso_date.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("TZ", "America/Santiago", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QDateTime> when = parseIsoDateTime(text)) {
        if (!when->isValid()) __builtin_trap();
        (void)when->toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    return 0;
}
