/*
 * Rules for contests and competitions, and the server calls behind them. The free functions read a
 * record's status, start and submission count to decide what may be changed, and the status lists
 * they give come from contestStatuses. The EventRepository methods are coroutines that mostly
 * build their address with path, send one request through _api and return the useful part of the
 * answer. Contest calls pass false to path and competition calls pass true.
 */
#include "data/event_repository.h"

#include "data/iso_date.h"

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QString statusOf(const Json &record) {
    const Json &status = member(record, "status");
    // A null status becomes an empty string, which equals none of the status names, so the callers
    // need no null check of their own.
    return status.is_null() ? QString() : jsonText(status);
}

// The start of an event, when its start_date parses.
std::optional<QDateTime> startOf(const Json &record) {
    return parseIsoDateTime(jsonText(member(record, "start_date")));
}

}  // namespace

const QStringList &contestStatuses() {
    static const QStringList statuses = {u"draft"_s, u"published"_s,
                                         u"active"_s, u"completed"_s,
                                         u"cancelled"_s};
    return statuses;
}

double numberOrZero(const Json &record, const char *key) {
    const Json &value = member(record, key);
    if (value.is_null()) return 0;
    // Null counts as zero, but a value of another type is an error, and a std::runtime_error
    // rather than an ApiException: a number sent as a string, "3", ends here.
    if (!value.is_number()) throw std::runtime_error(std::string("expected a number in ") + key);
    return value.get<double>();
}

std::optional<qint64> recordIdentifier(const Json &value) {
    // Checked before the conversion so that a fraction is never cut off into another record's
    // identifier: 3.5 gives nothing, while 3.0 goes on to toInteger.
    if (value.is_number_float() && value.get<double>() != std::trunc(value.get<double>())) return std::nullopt;
    return toInteger(value);
}

QString eventDate(const Json &value) {
    const std::optional<QDateTime> when = parseIsoDateTime(jsonText(value));
    if (!when) return u"Not scheduled"_s;
    // The year is added as a plain number, so it gets no zero padding. The time is shown in the
    // zone the parsed value carries; nothing is converted here.
    return when->toString(u"dd/MM/"_s) + QString::number(when->date().year()) +
           when->toString(u" HH:mm"_s);
}

QStringList contestStatusOptions(const Json &contest) {
    const QString status = statusOf(contest);
    if (status == u"completed" || status == u"cancelled") return {};
    // Submissions weigh as much as being active: a draft or published contest that has any can
    // only be completed or cancelled, not moved back.
    if (status == u"active" || numberOrZero(contest, "submissions_count") > 0)
        return {u"completed"_s, u"cancelled"_s};
    // A copy, so removing the present status leaves the shared list whole. A draft gets published,
    // active, completed and cancelled; an unknown status gets all five.
    QStringList options = contestStatuses();
    options.removeAll(status);
    return options;
}

bool contestEditable(const Json &contest) {
    // Comes first because submissions lock a contest whatever its status. After that a draft is
    // editable at any time, and a published contest only while its start lies ahead.
    if (numberOrZero(contest, "submissions_count") > 0) return false;
    const QString status = statusOf(contest);
    if (status == u"draft") return true;
    if (status != u"published") return false;
    const std::optional<QDateTime> start = startOf(contest);
    // A start that is missing or does not parse makes a published contest not editable. QDateTime
    // compares instants, so the zone of the start does not matter.
    return start && *start > QDateTime::currentDateTimeUtc();
}

QString eventName(const Json &event) {
    const Json &name = member(event, "name");
    // The title is read only when name is null.
    return textOr(name.is_null() ? member(event, "title") : name, QString());
}

bool selectionOpen(const Json &competition) {
    const std::optional<QDateTime> start = startOf(competition);
    // Closes at the very moment of the start, and stays closed when there is no readable start,
    // even if the status is active.
    if (!start || *start <= QDateTime::currentDateTimeUtc()) return false;
    const QString status = statusOf(competition);
    return status == u"published" || status == u"active";
}

QString EventRepository::path(bool competition, qint64 id) {
    // The two prefixes differ in more than the last word: "institution" for competitions,
    // "institutions" for contests. path(true, 7) gives institution/competitions/7.
    return (competition ? u"institution/competitions/"_s : u"institutions/contests/"_s) +
           QString::number(id);
}

QCoro::Task<Json> EventRepository::details(bool competition, qint64 id) {
    const Json answer = co_await _api->request(u"GET"_s, path(competition, id));
    co_return dataObject(answer);
}

QCoro::Task<EventResults> EventRepository::results(bool competition, qint64 id) {
    const Json answer = co_await _api->request(u"GET"_s, path(competition, id) + u"/results"_s);
    // Contest results come inside data; competition results at the top level.
    const Json holder = competition ? answer : dataObject(answer);
    EventResults results{records(member(holder, "results")), member(holder, "stats")};
    // Callers get an object to look members up in, even when the answer has no stats.
    if (results.stats.is_null()) results.stats = Json::object();
    co_return results;
}

QCoro::Task<Json> EventRepository::saveContest(Json body, std::optional<qint64> contestId) {
    // (Each co_await stands in a statement of its own: GCC 12 miscompiles
    // co_await inside a conditional expression.)
    Json answer;
    // An identifier means changing that contest with PUT; without one a new contest is made with
    // POST. saveQuestion chooses in the same way.
    if (contestId)
        answer = co_await _api->request(u"PUT"_s, path(false, *contestId), std::move(body));
    else
        answer = co_await _api->request(u"POST"_s, u"institutions/contests"_s, std::move(body));
    co_return dataObject(answer);
}

QCoro::Task<> EventRepository::saveQuestion(qint64 contestId, Json body, std::optional<qint64> questionId) {
    // Questions live below their contest, so the contest's identifier is needed for changing and
    // deleting one too.
    const QString questions = path(false, contestId) + u"/questions"_s;
    if (questionId)
        co_await _api->request(u"PUT"_s, questions + u'/' + QString::number(*questionId),
                               std::move(body));
    else
        co_await _api->request(u"POST"_s, questions, std::move(body));
}

QCoro::Task<> EventRepository::deleteQuestion(qint64 contestId, qint64 questionId) {
    co_await _api->request(u"DELETE"_s,
                           path(false, contestId) + u"/questions/"_s + QString::number(questionId));
}

QCoro::Task<> EventRepository::deleteContest(qint64 contestId) {
    co_await _api->request(u"DELETE"_s, path(false, contestId));
}

// The status has an address of its own, apart from the contest body that saveContest sends.
QCoro::Task<> EventRepository::status(qint64 contestId, QString status) {
    Json body = Json::object();
    body["status"] = status.toStdString();
    co_await _api->request(u"PUT"_s, path(false, contestId) + u"/status"_s, std::move(body));
}

QCoro::Task<Records> EventRepository::classes() {
    const Json answer = co_await _api->request(u"GET"_s, u"institutions/classes"_s);
    co_return records(member(answer, "data"));
}

QCoro::Task<Records> EventRepository::available(qint64 competitionId) {
    const Json answer =
        co_await _api->request(u"GET"_s, path(true, competitionId) + u"/available-players"_s);
    co_return records(member(answer, "data"));
}

QCoro::Task<> EventRepository::select(qint64 competitionId, QList<qint64> ids) {
    // As this is a coroutine, the exception reaches the caller when the task is awaited, not at
    // the call itself. No request is sent.
    if (ids.isEmpty()) throw ApiException(u"Select at least one student."_s);
    Json playerIds = Json::array();
    // An identifier is kept only at its first position: 4, 9, 4 becomes 4, 9. The search restarts
    // for each one, so the cost grows with the square of the list's length.
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (ids.indexOf(ids[i]) == i) playerIds.push_back(ids[i]);  // each student once, in order
    Json body = Json::object();
    body["playerIds"] = std::move(playerIds);
    co_await _api->request(u"POST"_s, path(true, competitionId) + u"/select-players"_s, std::move(body));
}

QCoro::Task<> EventRepository::remove(qint64 competitionId, qint64 studentId) {
    co_await _api->request(u"DELETE"_s,
                           path(true, competitionId) + u"/players/"_s + QString::number(studentId));
}
