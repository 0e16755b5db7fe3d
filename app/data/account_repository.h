#pragma once
// Server operations of the account section (subscription, plans, trials,
// payments with receipts, support tickets) and its money and wording rules.

#include "data/event_repository.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Price of a plan in whole cents of Kenyan shillings (USD × 130).
// Throws ApiException("This plan has an invalid price. Contact support.").
qint64 planCents(const Json &plan);
// The plan's price scaled from its own billing interval to `period`
// ("monthly", "quarterly", "annual"/"yearly"), rounded to the nearest cent.
qint64 estimateCents(const Json &plan, const QString &period);
// Months of a billing period: 12 for "annual"/"yearly", 3 for "quarterly", else 1.
int periodMonths(const Json &period);
// "KES 1500.00": currency, a space, the amount with two decimals; "Not supplied"
// when the value is not a number.
QString money(const Json &value, const QString &currency = QStringLiteral("KES"));
QString centsMoney(qint64 cents);
// Server words made readable: underscores become spaces.
QString friendly(const QString &text);
// Whether a support ticket still takes replies.
bool canReply(const Json &ticket);

struct SubscriptionOverview {
    Json current;  // may be null
    Json history;  // the history member of the history answer's data; may be null
    Json plans;    // the plans answer's data
};

class AccountRepository {
public:
    explicit AccountRepository(InstitutionApi *api) : _api(api) {}

    // The three subscription requests, sent at once.
    QCoro::Task<SubscriptionOverview> subscription();
    QCoro::Task<Records> plans();
    QCoro::Task<> trial(qint64 planId);
    QCoro::Task<Json> payments(int page);  // the whole answer object
    QCoro::Task<Json> payment(qint64 paymentId);
    // JSON submission without bytes, multipart upload with them (followed
    // and stoppable through `control`); returns the recorded payment.
    QCoro::Task<Json> submit(Json body, std::optional<QString> fileName = {},
                             std::optional<QByteArray> bytes = {}, QPointer<TransferControl> control = {});
    QCoro::Task<Json> tickets(int page);  // the whole answer object
    QCoro::Task<Json> ticket(qint64 ticketId);
    QCoro::Task<Json> createTicket(Json body);
    QCoro::Task<> reply(qint64 ticketId, QString text);

private:
    InstitutionApi *_api;
};
