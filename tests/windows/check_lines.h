#pragma once
// The result lines of the Windows platform's test programs, in the form the
// Windows job reads: "PASS   : what" or "FAIL!  : what (why)", then a
// "Totals: N failed" line.

#include <QString>

#include <cstdio>

namespace checkLines {

inline int failures = 0;

inline void check(const QString &description, bool passed, const QString &detail = {}) {
    const QString why = passed || detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    std::printf("%s: %s%s\n", passed ? "PASS   " : "FAIL!  ", qPrintable(description), qPrintable(why));
    std::fflush(stdout);
    if (!passed) ++failures;
}

// A line that only informs (indented, so the job shows it as it is).
inline void note(const QString &text) {
    std::printf("        %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Prints the totals line; the number of failures is the exit code.
inline int totals() {
    std::printf("Totals: %d failed\n", failures);
    std::fflush(stdout);
    return failures;
}

}  // namespace checkLines
