// Server answers: decoding (character sets, JSON, nesting), the success rule
// and the error-message mapping, then what callers do with an answer (copy,
// print, read records).
#include "data/answers.h"

#include <cstddef>
#include <cstdint>

namespace {

const QByteArray kTypes[] = {"application/json", "application/json; charset=utf-8",
                             "application/json; charset=\"utf-16le\"", "text/plain",
                             "application/json; charset=ISO-8859-1", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    // First byte: the status; second: the content type; the rest: the body.
    static const int statuses[] = {200, 201, 204, 302, 400, 401, 404, 409, 422, 429, 500, 503};
    const int status = statuses[data[0] % std::size(statuses)];
    const QByteArray &type = kTypes[data[1] % std::size(kTypes)];
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    try {
        const Json answer = readAnswer(status, body, type);
        const Json copy = answer;
        (void)jsonText(copy);
        (void)toInteger(member(copy, "id"));
        try {
            (void)records(member(copy, "data"));
            (void)dataObject(copy);
        } catch (const std::runtime_error &) {
        }
    } catch (const ApiException &error) {
        if (error.message().isNull()) __builtin_trap();
    }
    return 0;
}
