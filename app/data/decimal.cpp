#include "data/decimal.h"

#include <QRegularExpression>

namespace {

// Beyond this many digits before the point a number no longer fits a double,
// which is what the server's own numbers are.
constexpr qint64 kMaxIntegerDigits = 309;

}  // namespace

std::optional<Decimal> Decimal::parse(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;  // "", ".", "-", "e5"

    Decimal value;
    value.negative = match.captured(1) == u"-";
    QString digits = whole + fraction;
    qint64 exponent = -fraction.size();
    if (match.hasCaptured(4)) {
        bool ok = false;
        const QString written = match.captured(4);
        const qint64 e = written.toLongLong(&ok);
        // Exponents this large make the number infinite or zero in practice.
        if (!ok || e > 100000 || e < -100000) {
            const bool allZero = QString(digits).remove(u'0').isEmpty();
            if (!allZero && !written.startsWith(u'-')) return std::nullopt;
            return Decimal{};
        }
        exponent += e;
    }
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0') ++first;
    digits = digits.mid(first);
    while (!digits.isEmpty() && digits.endsWith(u'0')) {
        digits.chop(1);
        ++exponent;
    }
    if (digits.isEmpty()) return Decimal{};
    value.digits = digits;
    value.exponent = exponent;
    if (value.digits.size() + value.exponent > kMaxIntegerDigits) return std::nullopt;  // not finite
    return value;
}

// The value × 10^places as whole digits (rounded halves away from zero) with
// the sign; empty digits for zero.
static QString roundedDigits(const Decimal &d, int places) {
    if (d.isZero()) return {};
    const qint64 shift = d.exponent + places;  // value × 10^places = digits × 10^shift
    if (shift >= 0) return d.digits + QString(shift, u'0');
    const qint64 keep = d.digits.size() + shift;  // digits left before the point
    if (keep < 0) return {};                      // far below one half
    QString kept = d.digits.left(keep);
    const bool roundUp = d.digits.at(keep).digitValue() >= 5;
    if (roundUp) {
        qsizetype i = kept.size() - 1;
        while (i >= 0 && kept[i] == u'9') kept[i--] = u'0';
        if (i < 0)
            kept.prepend(u'1');
        else
            kept[i] = QChar(u'0' + kept[i].digitValue() + 1);
    }
    qsizetype first = 0;
    while (first < kept.size() && kept[first] == u'0') ++first;
    return kept.mid(first);
}

std::optional<qint64> Decimal::scaledRound(int places) const {
    const QString digits = roundedDigits(*this, places);
    if (digits.isEmpty()) return 0;
    if (digits.size() > 19) return std::nullopt;
    bool ok = false;
    const qint64 magnitude = digits.toLongLong(&ok);  // fails above 2^63 - 1
    if (!ok) return std::nullopt;
    return negative ? -magnitude : magnitude;
}

QString Decimal::toFixed(int places) const {
    QString digits = roundedDigits(*this, places);
    const bool negativeResult = negative && !digits.isEmpty();
    if (digits.size() <= places) digits = QString(places + 1 - digits.size(), u'0') + digits;
    QString text = places > 0 ? digits.left(digits.size() - places) + u'.' + digits.right(places) : digits;
    if (negativeResult) text.prepend(u'-');
    return text;
}
