#pragma once
// Server operations on the institution's contests, the platform competitions
// it takes part in, their questions, participants and results, and the class
// list; plus the shared rules on event dates, contest states and selection.

#include "data/institution_api.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Day/month/year hour:minute in local time, or "Not scheduled".
QString eventDate(const Json &value);

// The identifier of a record as its paths use it: a whole JSON number (12,
// or 12.0). Nothing for anything else, text ("12"), null, a fraction (1.5),
// an object: such a record cannot be changed, and must never be taken for
// another one.
std::optional<qint64> recordIdentifier(const Json &value);

// The name an event goes by: its `name`, else its `title`, else nothing.
QString eventName(const Json &event);

// The status texts a contest may be moved to, in order.
QStringList contestStatusOptions(const Json &contest);
// Whether a contest's details and questions may still be changed.
bool contestEditable(const Json &contest);
// Whether a competition's participants may still be chosen or removed.
bool selectionOpen(const Json &competition);

// The five contest status texts, in order.
const QStringList &contestStatuses();

struct EventResults {
    Records results;
    Json stats = Json::object();
};

class EventRepository {
public:
    explicit EventRepository(InstitutionApi *api) : _api(api) {}

    // "institution/competitions/<id>" or "institutions/contests/<id>".
    static QString path(bool competition, qint64 id);

    QCoro::Task<Json> details(bool competition, qint64 id);
    QCoro::Task<EventResults> results(bool competition, qint64 id);
    // Creates a contest without an id, updates it with one; returns the saved contest.
    QCoro::Task<Json> saveContest(Json body, std::optional<qint64> contestId = {});
    QCoro::Task<> saveQuestion(qint64 contestId, Json body, std::optional<qint64> questionId = {});
    QCoro::Task<> deleteQuestion(qint64 contestId, qint64 questionId);
    QCoro::Task<> deleteContest(qint64 contestId);
    QCoro::Task<> status(qint64 contestId, QString status);
    QCoro::Task<Records> classes();
    QCoro::Task<Records> available(qint64 competitionId);
    // `ids` in the order they were chosen; an empty list is refused before sending.
    QCoro::Task<> select(qint64 competitionId, QList<qint64> ids);
    QCoro::Task<> remove(qint64 competitionId, qint64 studentId);

private:
    InstitutionApi *_api;
};

// A server number that must be a JSON number when present (null/absent count as 0).
double numberOrZero(const Json &record, const char *key);
