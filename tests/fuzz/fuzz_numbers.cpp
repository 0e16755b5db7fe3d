// Numbers from the server: identifiers and counts read as whole numbers, and
// prices and amounts read as exact decimals, rounded to cents and written.
#include "data/decimal.h"
#include "data/json_values.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const Json value = Json::parse(text, nullptr, false);
    if (!value.is_discarded() && value.is_primitive()) {
        (void)toInteger(value);
        (void)jsonText(value);
    }
    if (const std::optional<Decimal> number = Decimal::parse(QString::fromUtf8(text.data(), qsizetype(size)))) {
        (void)number->scaledRound(2);
        const QString fixed = number->toFixed(2);
        // What is written reads back as the same amount.
        const std::optional<Decimal> again = Decimal::parse(fixed);
        if (!again || again->toFixed(2) != fixed) __builtin_trap();
    }
    return 0;
}
