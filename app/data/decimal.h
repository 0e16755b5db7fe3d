#pragma once
// Exact reading of decimal numbers from server texts, for prices and amounts.
// Working on the decimal digits (not on binary floating point) keeps rounding
// exact: 1.005 rounds to 1.01 as a person would expect.

#include <QString>

#include <cstdint>
#include <optional>

struct Decimal {
    bool negative = false;
    QString digits;     // significant decimal digits, no leading zeros ("" for zero)
    qint64 exponent = 0;  // value = digits × 10^exponent

    // Parses an integer or a number with a fraction and/or exponent, white
    // space around it allowed ("12", " -1.5 ", "2e3", ".5"). Nothing for
    // anything else, including "inf", "nan" and numbers too large for a
    // double (which count as infinite).
    static std::optional<Decimal> parse(const QString &text);

    bool isZero() const { return digits.isEmpty(); }
    // The value × 10^places rounded to an integer, halves away from zero;
    // nothing when it does not fit in 64 bits.
    std::optional<qint64> scaledRound(int places) const;
    // The value written with exactly `places` decimals, rounded halves away
    // from zero, no thousands separators, "-" only when the rounded value is
    // not zero.
    QString toFixed(int places) const;
};
