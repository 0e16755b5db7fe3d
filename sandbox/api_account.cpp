// The subscription with its plans and trial requests, payments with their
// receipts, and support tickets with their conversations.

#include "api_support.h"
#include "sandbox_api.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace sandbox;

namespace {

// 5,242,880 bytes; a receipt of exactly this size is still accepted.
const qsizetype kMaxReceiptBytes = 5 * 1024 * 1024;
const int kTrialDays = 14;

// Sorts its own copy, so the stored order stays as it is. Records with the same creation time are
// ordered by id, the higher first: of ids 7 and 8 created together, 8 leads. A record without a
// usable id counts as 0.
std::vector<Json> newestFirst(std::vector<Json> records) {
    std::stable_sort(records.begin(), records.end(), [](const Json &a, const Json &b) {
        const QDateTime x = dateTime(member(a, "created_at")), y = dateTime(member(b, "created_at"));
        if (x != y) return x > y;
        return integer(member(a, "id")).value_or(0) > integer(member(b, "id")).value_or(0);
    });
    return records;
}

// Months in a billing period or plan interval.
int months(const QString &period) {
    // Covers both a plan's interval and a payment's cycle, hence the two words for a year. An
    // unknown or empty word counts as one month, so the result is never zero and _submitPayment
    // can divide by it.
    if (period == u"annual" || period == u"yearly") return 12;
    if (period == u"quarterly") return 3;
    return 1;
}

// Accepts a price stored as a number or as text: "1500.50" gives 1500.5, while text that does not
// parse gives the fallback.
double number(const Json &value, double fallback) {
    if (value.is_number()) return value.get<double>();
    bool ok = false;
    const double parsed = text(value).toDouble(&ok);
    return ok ? parsed : fallback;
}

// The receipt's stored type from its part's content type or its name.
QByteArray receiptType(const QByteArray &partType, const QByteArray &fileName) {
    // Parameters after a semicolon are dropped and case is ignored, so "Image/PNG; name=x" counts
    // as image/png.
    const QByteArray type = partType.split(';').value(0).trimmed().toLower();
    if (type == "application/pdf" || type == "image/jpeg" || type == "image/png") return type;
    // Reached when the declared type is none of the three, for example application/octet-stream;
    // then "Scan.PDF" still gives application/pdf. The file's bytes are not looked at. An empty
    // result means the type is not accepted, which _submitPayment reports as an error.
    const QByteArray ending = fileName.mid(fileName.lastIndexOf('.') + 1).toLower();
    if (ending == "pdf") return "application/pdf";
    if (ending == "jpg" || ending == "jpeg") return "image/jpeg";
    if (ending == "png") return "image/png";
    return {};
}

// The fallback to pdf covers application/pdf, the only other type that gets this far:
// _submitPayment refuses an empty type before it asks for an ending.
QByteArray typeEnding(const QByteArray &type) {
    if (type == "image/jpeg") return "jpg";
    if (type == "image/png") return "png";
    return "pdf";
}

}  // namespace

// ---- Subscription and plans ----

SandboxApi::Reply SandboxApi::_subscription(Call &) {
    for (const Json &subscription : _subscriptions)
        if (member(subscription, "current") == true) return withData(_subscriptionView(subscription));
    // Having no subscription is a normal state, so it is answered with success and null data
    // instead of an error.
    return answer(200, {{"success", true}, {"message", "No active subscription."}, {"data", nullptr}});
}

SandboxApi::Reply SandboxApi::_subscriptionHistory(Call &) {
    Json history = Json::array();
    for (const Json &subscription : newestFirst(_subscriptions)) history.push_back(_subscriptionView(subscription));
    return withData({{"history", history}});
}

SandboxApi::Reply SandboxApi::_plans(Call &) {
    Json plans = Json::array();
    for (const Json &plan : _plansList) plans.push_back(plan);
    return withData(plans);
}

SandboxApi::Reply SandboxApi::_requestTrial(Call &call) {
    // A missing plan and a wrong one get different messages. A value that is not an integer leaves
    // planId empty, finds no plan and is reported as one that does not exist.
    const std::optional<qint64> planId = integer(member(call.body, "plan_id"));
    if (member(call.body, "plan_id").is_null()) return invalid({{"plan_id", {"The plan field is required."}}});
    const Json *plan = planId ? _plan(*planId) : nullptr;
    if (!plan) return invalid({{"plan_id", {"The selected plan does not exist."}}});
    // The whole history is searched, not just the current subscription, so a cancelled trial still
    // uses up the plan's one trial.
    for (const Json &subscription : _subscriptions)
        if (integer(member(subscription, "plan_id")) == planId && member(subscription, "is_trial") == true)
            return invalid({{"plan_id", {"The free trial of this plan has already been used."}}});

    // Changes begin only after the checks above, so a refused request leaves the current
    // subscription alone. The flag is taken from the old records before the trial is added,
    // because _subscription returns the first record that carries it.
    for (Json &subscription : _subscriptions) {
        if (member(subscription, "current") != true) continue;
        subscription["current"] = false;
        subscription["status"] = "cancelled";
    }
    // Counted in UTC calendar days: a trial begun on 20 March ends on 3 April. The same day is
    // stored as the next billing date.
    const QString trialEnd = _now().toUTC().date().addDays(kTrialDays).toString(Qt::ISODate);
    Json trial = {{"id", _newId("subscriptions")},
                  {"plan_id", *planId},
                  {"status", "trial"},
                  {"is_trial", true},
                  {"trial_end_date", utf8(trialEnd)},
                  {"subscription_end_date", nullptr},
                  {"next_billing_date", utf8(trialEnd)},
                  {"billing_amount", 0},
                  {"billing_currency", member(*plan, "price_ksh").is_null() ? member(*plan, "currency") : Json("KES")},
                  {"created_at", utf8(_nowText())},
                  {"current", true}};
    _subscriptions.push_back(trial);
    return withData(_subscriptionView(trial), QStringLiteral("Your trial has started."), 201);
}

// ---- Payments ----

SandboxApi::Reply SandboxApi::_payments(Call &call) {
    // Sorting comes before paging, so the newest payments are on the first page and the order runs
    // on across pages.
    Page page = paginate(newestFirst(_paymentsList), call.query);
    return answer(200, {{"success", true}, {"data", page.rows}, {"pagination", page.pagination}});
}

SandboxApi::Reply SandboxApi::_payment(Call &call) {
    // An id in the path that cannot be read as a number gets the same "not found" answer as an
    // unknown one.
    const std::optional<qint64> id = identifier(call.params[0]);
    const Json *payment = id ? findById(_paymentsList, *id) : nullptr;
    if (!payment) return notFound(QStringLiteral("Payment not found."));
    return withData(*payment);
}

// Works in three stages: it reads the fields, collects the errors of all of them so the form can
// show them together, and only then works out the amount and stores the payment with its receipt.
// Nothing is stored before the error check has passed. The new payment stays "pending"; this
// method does not touch the subscription.
SandboxApi::Reply SandboxApi::_submitPayment(Call &call) {
    const Json &body = call.body;
    const std::optional<qint64> planId = integer(member(body, "plan_id"));
    const Json *plan = planId ? _plan(*planId) : nullptr;
    const QString method = text(member(body, "paymentMethod"));
    const QString cycle = text(member(body, "billingCycle"));
    const QString reference = text(member(body, "transactionReference"));
    const QString phone = text(member(body, "phoneNumber"));
    const QString notes = text(member(body, "notes"));
    const QByteArray type = call.hasFile ? receiptType(call.fileType, call.fileName) : QByteArray();

    Errors errors;
    if (member(body, "plan_id").is_null()) errors.add("plan_id", QStringLiteral("The plan field is required."));
    else if (!plan) errors.add("plan_id", QStringLiteral("The selected plan does not exist."));
    if (!QStringList{QStringLiteral("mpesa"), QStringLiteral("bank_transfer"), QStringLiteral("manual")}.contains(method))
        errors.add("paymentMethod", QStringLiteral("The payment method must be mpesa, bank_transfer or manual."));
    if (!QStringList{QStringLiteral("monthly"), QStringLiteral("quarterly"), QStringLiteral("yearly")}.contains(cycle))
        errors.add("billingCycle", QStringLiteral("The billing cycle must be monthly, quarterly or yearly."));
    // A reference is optional when a receipt is attached, but one of the two must be there.
    // Exactly 100 characters still pass.
    if (reference.size() > 100)
        errors.add("transactionReference", QStringLiteral("The payment reference may not be longer than 100 characters."));
    else if (reference.isEmpty() && !call.hasFile)
        errors.add("transactionReference", QStringLiteral("Enter a payment reference or attach a receipt."));
    // Payments of every status count, so the reference of a failed payment cannot be used again
    // either. Empty references are left out, because several payments may carry just a receipt.
    for (const Json &payment : _paymentsList)
        if (!reference.isEmpty() && text(member(payment, "external_transaction_id")) == reference)
            errors.add("transactionReference", QStringLiteral("This payment reference has already been submitted."));
    if (call.hasFile) {
        if (type.isEmpty())
            errors.add("receiptFile", QStringLiteral("The receipt must be a PDF, JPG or PNG file."));
        if (call.fileData.isEmpty() || call.fileData.size() > kMaxReceiptBytes)
            errors.add("receiptFile", QStringLiteral("The receipt must be a non-empty file of at most 5 MB."));
    }
    // Past this point plan and planId are set, since either one missing has added an error; the
    // code below dereferences both without testing them.
    if (!errors.empty()) return invalid(errors.json());

    // The amount of the chosen period, from the plan's price for its own interval.
    const bool shillings = !text(member(*plan, "price_ksh")).isEmpty();
    // The shilling price wins when the plan has one, and the currency below follows the same
    // choice. A price that cannot be read counts as 0.
    const double price = number(member(*plan, shillings ? "price_ksh" : "price"), 0);
    const int planMonths = months(text(member(*plan, "billing_interval")));
    // Scales the price from the plan's interval to the chosen cycle and rounds to two decimals. A
    // yearly price of 10000 paid quarterly gives 10000 * 3 / 12 = 2500; a quarterly price of 1000
    // paid monthly gives 333.33.
    const double amount = std::round(price * months(cycle) / planMonths * 100) / 100;
    // Whole amounts are stored as integers, so the JSON shows 2500 and not 2500.0.
    const Json amountValue = amount == std::floor(amount) ? Json(qint64(amount)) : Json(amount);
    const QString currency = shillings ? QStringLiteral("KES") : text(member(*plan, "currency"));

    // One id serves the record, the transaction number and the receipt's name. In the transaction
    // number it is padded to six digits, so 42 becomes 000042; longer ids are not cut.
    const qint64 id = _newId("payments");
    // Both ends of the billing period come from this one UTC date. addMonths keeps to the length
    // of the target month: one month after 31 January is the last day of February.
    const QDate today = _now().toUTC().date();
    Json payment = {{"id", id},
                    {"transaction_id", utf8(QStringLiteral("MLV-%1-%2").arg(today.toString(QStringLiteral("yyyyMMdd")))
                                                .arg(id, 6, 10, QLatin1Char('0')))},
                    {"plan_id", *planId},
                    {"plan_name", member(*plan, "name")},
                    {"amount", amountValue},
                    {"currency", utf8(currency.isEmpty() ? QStringLiteral("KES") : currency)},
                    {"payment_method", utf8(method)},
                    {"payment_status", "pending"},
                    {"billing_cycle", utf8(cycle)},
                    {"external_transaction_id", reference.isEmpty() ? Json() : Json(utf8(reference))},
                    {"phone_number", phone.isEmpty() ? Json() : Json(utf8(phone))},
                    {"notes", notes.isEmpty() ? Json() : Json(utf8(notes))},
                    {"failure_reason", nullptr},
                    {"billing_period_start", utf8(today.toString(Qt::ISODate))},
                    {"billing_period_end", utf8(today.addMonths(months(cycle)).toString(Qt::ISODate))},
                    {"provider_response", nullptr},
                    {"created_at", utf8(_nowText())},
                    {"updated_at", utf8(_nowText())}};
    if (call.hasFile) {
        // The stored name is built from the id, eight random hex digits and the accepted type, for
        // example receipt-42-00001a2b.pdf. The uploaded name is kept only as information in
        // original_name, so two uploads with the same name do not collide.
        const QString stored = QStringLiteral("receipt-%1-%2.%3")
                                   .arg(id)
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                   .arg(QString::fromLatin1(typeEnding(type)));
        // The key is the bare name, while receipt_path puts "receipts/" before it; _receipt looks
        // up the bare name.
        _receipts[stored] = {type, call.fileData};
        payment["provider_response"] = {{"receipt_path", utf8("receipts/" + stored)},
                                        {"original_name", call.fileName.toStdString()},
                                        {"size", call.fileData.size()},
                                        {"mime_type", type.toStdString()}};
    }
    // The list takes a copy, so the receipt's details have to be in the record before this line.
    _paymentsList.push_back(payment);
    return withData(payment, QStringLiteral("Payment submitted for review."), 201);
}

SandboxApi::Reply SandboxApi::_receipt(Call &call) {
    const auto receipt = _receipts.find(call.params[0]);
    if (receipt == _receipts.end()) return notFound(QStringLiteral("Receipt not found."));
    // Built by hand because the body is the file's raw bytes and not JSON; the content type is the
    // one settled at upload.
    Reply reply;
    reply.contentType = receipt->second.contentType;
    reply.bytes = receipt->second.bytes;
    return reply;
}

// ---- Support tickets ----

SandboxApi::Reply SandboxApi::_tickets(Call &call) {
    std::vector<Json> tickets;
    // Views are made for all tickets before paging, with false where the single-ticket answers
    // pass true.
    for (const Json &ticket : newestFirst(_ticketsList)) tickets.push_back(_ticketView(ticket, false));
    Page page = paginate(tickets, call.query);
    return answer(200, {{"success", true}, {"data", page.rows}, {"pagination", page.pagination}});
}

SandboxApi::Reply SandboxApi::_ticket(Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    const Json *ticket = id ? findById(_ticketsList, *id) : nullptr;
    if (!ticket) return notFound(QStringLiteral("Ticket not found."));
    return withData(_ticketView(*ticket, true));
}

SandboxApi::Reply SandboxApi::_createTicket(Call &call) {
    const QString subject = text(member(call.body, "subject"));
    const QString message = text(member(call.body, "message"));
    const QString category = text(member(call.body, "category"));
    const QString priority = text(member(call.body, "priority"));
    Errors errors;
    // Lengths are counted in UTF-16 code units, so an emoji outside the basic plane takes two of
    // the 255.
    if (subject.isEmpty()) errors.add("subject", QStringLiteral("The subject field is required."));
    else if (subject.size() > 255) errors.add("subject", QStringLiteral("The subject may not be longer than 255 characters."));
    if (message.isEmpty()) errors.add("message", QStringLiteral("The message field is required."));
    else if (message.size() > 5000) errors.add("message", QStringLiteral("The message may not be longer than 5000 characters."));
    if (!QStringList{QStringLiteral("general"), QStringLiteral("billing"), QStringLiteral("technical"), QStringLiteral("feature_request"), QStringLiteral("bug_report")}
             .contains(category))
        errors.add("category", QStringLiteral("The selected category is invalid."));
    if (!QStringList{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("urgent")}.contains(priority))
        errors.add("priority", QStringLiteral("The selected priority is invalid."));
    if (!errors.empty()) return invalid(errors.json());

    // The opening message belongs to the ticket itself. The replies start as an empty array, ready
    // for _replyTicket to append to.
    Json ticket = {{"id", _newId("tickets")},
                   {"subject", utf8(subject)},
                   {"message", utf8(message)},
                   {"category", utf8(category)},
                   {"priority", utf8(priority)},
                   {"status", "open"},
                   {"created_at", utf8(_nowText())},
                   {"updated_at", utf8(_nowText())},
                   {"replies", Json::array()}};
    _ticketsList.push_back(ticket);
    return withData(_ticketView(ticket, true), QStringLiteral("Ticket created."), 201);
}

SandboxApi::Reply SandboxApi::_replyTicket(Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    // This points at the stored ticket, so the changes below need no writing back. Nothing may be
    // added to the list while the pointer is in use.
    Json *ticket = id ? findById(_ticketsList, *id) : nullptr;
    if (!ticket) return notFound(QStringLiteral("Ticket not found."));
    const QString status = text(member(*ticket, "status"));
    // Checked before the message, so a closed ticket gives this answer even when the text is
    // empty.
    if (status == u"closed" || status == u"resolved")
        return failure(422, QStringLiteral("This ticket is closed and no longer takes replies."));
    const QString message = text(member(call.body, "message"));
    if (message.isEmpty()) return invalid({{"message", {"The message field is required."}}});
    if (message.size() > 5000) return invalid({{"message", {"The message may not be longer than 5000 characters."}}});

    // Replies made here come from the account's user, so is_admin is false. call.account must be
    // set, as it is dereferenced without a test.
    const Json reply = {{"id", _newId("replies")},
                        {"message", utf8(message)},
                        {"is_admin", false},
                        {"user", {{"name", member(*call.account, "name")}}},
                        {"created_at", utf8(_nowText())}};
    (*ticket)["replies"].push_back(reply);
    (*ticket)["updated_at"] = utf8(_nowText());
    // Only the new reply goes back, not the ticket. The reply renews updated_at, but the ticket
    // keeps its place in the list, which is sorted by created_at.
    return withData(reply, QStringLiteral("Reply sent."), 201);
}
