/*
 * Prices and money texts for plans, plus the account section's server calls. Plan prices go
 * through cents, which turns a decimal text into whole cents, and stay qint64 from there on, with
 * overflow checked in the sums of planCents and estimateCents; Decimal does the writing in money
 * and centsMoney. The repository methods are coroutines that send a request through _api and
 * unwrap the part of the answer the caller needs. Gather lets subscription wait for three requests
 * at once instead of one after another.
 */
#include "data/account_repository.h"

#include <QtNumeric>

#include "data/decimal.h"

#include <array>
#include <coroutine>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Shared by each check on a price, so a malformed, negative or overflowing amount gives the user
// the same text.
const QString kInvalidPrice = u"This plan has an invalid price. Contact support."_s;
constexpr qint64 kShillingsPerDollar = 130;

// A price in whole cents: a non-negative decimal number, rounded halves away from zero.
qint64 cents(const Json &value) {
    const std::optional<Decimal> price = Decimal::parse(jsonText(value));
    // A negative price is refused even when it would round to zero, such as -0.001. A text like
    // "-0.00" passes, because Decimal::parse returns zero without a sign.
    if (!price || (price->negative && !price->isZero())) throw ApiException(kInvalidPrice);
    // Two places turn shillings into cents: "10.005" has the digits 10005 and exponent -3, so it
    // becomes 1000.5 and rounds to 1001.
    const std::optional<qint64> result = price->scaledRound(2);
    if (!result) throw ApiException(kInvalidPrice);  // too large to hold
    return *result;
}

// Signed overflow is undefined in C++, so the product is tested by qMulOverflow and an amount that
// does not fit in 64 bits ends as an invalid price.
qint64 checkedMultiply(qint64 a, qint64 b) {
    qint64 product = 0;
    if (qMulOverflow(a, b, &product)) throw ApiException(kInvalidPrice);
    return product;
}

// Waits for several answers sent together: finishes when all have arrived,
// or at the first failure to arrive, which it then raises.
class Gather {
public:
    explicit Gather(int count) : _state(std::make_shared<State>()) {
        _state->values.resize(count);
        _state->pending = count;
    }

    // The task _collect returns is dropped on purpose: a QCoro task starts at once and runs on to
    // its end without its handle. The shared state is passed by value, so it outlives this object
    // if need be.
    void add(int index, QCoro::Task<Json> task) { _collect(_state, index, std::move(task)); }

    auto operator co_await() {
        struct Awaiter {
            std::shared_ptr<State> state;
            // True when the tasks ended before the co_await was reached; the waiter then goes on
            // without suspending, as nothing would resume it later.
            bool await_ready() const noexcept { return state->finished; }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
            std::vector<Json> await_resume() {
                // The error goes first: after a failure some values may never have been filled in.
                if (state->error) std::rethrow_exception(state->error);
                return std::move(state->values);
            }
        };
        return Awaiter{_state};
    }

private:
    struct State {
        std::vector<Json> values;
        int pending = 0;
        std::exception_ptr error;
        bool finished = false;
        std::coroutine_handle<> waiter;
    };

    static QCoro::Task<> _collect(std::shared_ptr<State> state, int index, QCoro::Task<Json> task) {
        try {
            Json value = co_await std::move(task);
            if (state->finished) co_return;  // an earlier failure already ended the wait
            // Stored by index, not by arrival, so the caller finds each answer where it put the
            // request.
            state->values[index] = std::move(value);
            --state->pending;
        } catch (...) {
            // Just the first failure is kept; one that arrives after the end is dropped, since the
            // waiter has already gone on.
            if (state->finished) co_return;
            state->error = std::current_exception();
        }
        // Goes on only for the last success or the first failure. With three tasks, pending falls
        // 3, 2, 1, 0, and the third success passes here.
        if (state->pending > 0 && !state->error) co_return;
        state->finished = true;
        // finished is set before resuming and the handle is cleared first, because the waiter runs
        // inside this call and may finish before it returns.
        if (state->waiter) std::exchange(state->waiter, {}).resume();
    }

    std::shared_ptr<State> _state;
};

}  // namespace

// Never returns 0, which estimateCents relies on when it divides. Null and unknown words count as
// one month.
int periodMonths(const Json &period) {
    const QString text = period.is_null() ? QString() : jsonText(period);
    if (text == u"annual" || text == u"yearly") return 12;
    if (text == u"quarterly") return 3;
    return 1;
}

qint64 planCents(const Json &plan) {
    const Json &ksh = member(plan, "price_ksh");
    // A filled price_ksh wins over price and is taken as shillings, whatever the currency member
    // says.
    if (!ksh.is_null() && !jsonText(ksh).isEmpty()) return cents(ksh);
    const Json &price = member(plan, "price");
    const qint64 base = price.is_null() ? 0 : cents(price);
    const Json &currency = member(plan, "currency");
    // The rate applies to cents that are already rounded: a price of 10 in "USD" is 1000 cents,
    // times 130 is 130000, or KES 1300.00. Another currency, or none, leaves the number as it is.
    return currency.is_string() && currency == "USD" ? checkedMultiply(base, kShillingsPerDollar) : base;
}

qint64 estimateCents(const Json &plan, const QString &period) {
    const qint64 price = planCents(plan);
    const qint64 months = periodMonths(Json(period.toStdString()));
    const qint64 planMonths = periodMonths(member(plan, "billing_interval"));
    qint64 scaled = checkedMultiply(price, months);
    // Adding half the divisor makes the integer division round to nearest, which holds because
    // prices are never negative here. A yearly price of 10000 cents seen monthly is (10000 × 1 +
    // 6) / 12 = 833. Multiplying before dividing keeps the fraction until the end.
    if (qAddOverflow(scaled, planMonths / 2, &scaled)) throw ApiException(kInvalidPrice);
    return scaled / planMonths;
}

QString money(const Json &value, const QString &currency) {
    const std::optional<Decimal> amount = Decimal::parse(jsonText(value));
    // Also reached for numbers beyond the range of a double, such as 1e400, which parse turns
    // down.
    if (!amount) return u"Not supplied"_s;
    return currency + u' ' + amount->toFixed(2);
}

QString centsMoney(qint64 cents) {
    // The dereference holds because the text of a qint64 always parses. 150000 becomes the digits
    // 15 with exponent 4; taking 2 off the exponent gives 1500.00 without any division.
    Decimal amount = *Decimal::parse(QString::number(cents));
    amount.exponent -= 2;  // hundredths
    return u"KES "_s + amount.toFixed(2);
}

QString friendly(const QString &text) { return QString(text).replace(u'_', u' '); }

bool canReply(const Json &ticket) {
    const Json &status = member(ticket, "status");
    // A status that is absent or not a string leaves the ticket open to replies; the two words
    // must match exactly, case included.
    return !(status.is_string() && (status == "closed" || status == "resolved"));
}

QCoro::Task<SubscriptionOverview> AccountRepository::subscription() {
    Gather answers(3);
    answers.add(0, _api->request(u"GET"_s, u"subscriptions/my-subscription"_s));
    answers.add(1, _api->request(u"GET"_s, u"subscriptions/my-history"_s));
    answers.add(2, _api->request(u"GET"_s, u"subscriptions/plans"_s));
    // Resumes when all three answers are in; if one request fails, its exception is raised here
    // and no overview is made.
    const std::vector<Json> values = co_await answers;
    co_return SubscriptionOverview{member(values[0], "data"), member(dataObject(values[1]), "history"),
                                   member(values[2], "data")};
}

QCoro::Task<Records> AccountRepository::plans() {
    const Json answer = co_await _api->request(u"GET"_s, u"subscriptions/plans"_s);
    co_return records(member(answer, "data"));
}

QCoro::Task<> AccountRepository::trial(qint64 planId) {
    Json body = Json::object();
    body["plan_id"] = planId;
    co_await _api->request(u"POST"_s, u"subscriptions"_s, std::move(body));
}

QCoro::Task<Json> AccountRepository::payments(int page) {
    co_return co_await _api->request(u"GET"_s,
                                     u"payments/transactions?page=%1&limit=20"_s.arg(page));
}

QCoro::Task<Json> AccountRepository::payment(qint64 paymentId) {
    const Json answer = co_await _api->request(u"GET"_s,
                                               u"payments/transactions/%1"_s.arg(paymentId));
    co_return dataObject(answer);
}

QCoro::Task<Json> AccountRepository::submit(Json body, std::optional<QString> fileName,
                                            std::optional<QByteArray> bytes, QPointer<TransferControl> control) {
    Json answer;  // one co_await per statement (see EventRepository::saveContest)
    // The presence of bytes decides, not their size: an empty array still goes out as an upload,
    // with an empty name when none was given.
    if (bytes)
        answer = co_await _api->uploadPayment(std::move(body), *bytes, fileName.value_or(QString()),
                                              std::move(control));
    else
        answer = co_await _api->request(u"POST"_s, u"payments"_s, std::move(body));
    co_return dataObject(answer);
}

QCoro::Task<Json> AccountRepository::tickets(int page) {
    co_return co_await _api->request(u"GET"_s,
                                     u"support/tickets?page=%1&limit=20"_s.arg(page));
}

QCoro::Task<Json> AccountRepository::ticket(qint64 ticketId) {
    const Json answer =
        co_await _api->request(u"GET"_s, u"support/tickets/%1"_s.arg(ticketId));
    co_return dataObject(answer);
}

QCoro::Task<Json> AccountRepository::createTicket(Json body) {
    const Json answer =
        co_await _api->request(u"POST"_s, u"support/tickets"_s, std::move(body));
    co_return dataObject(answer);
}

QCoro::Task<> AccountRepository::reply(qint64 ticketId, QString text) {
    Json body = Json::object();
    // Trimmed at both ends only; line breaks inside the reply are kept.
    body["message"] = text.trimmed().toStdString();
    co_await _api->request(u"POST"_s, u"support/tickets/%1/reply"_s.arg(ticketId), std::move(body));
}
