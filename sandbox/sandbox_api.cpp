/*
 * Answers API requests from records that are copied out of a JSON seed and kept in memory.
 * handle() finds the route for a path and method, checks the sign-in, reads the body and then
 * calls the route's handler; the handler's Reply is turned into the HTTP response. The view
 * methods build what is sent from a stored record: they leave out or reshape nested lists and add
 * values worked out at that moment, such as counts and the status by the clock. Times come from
 * the clock passed to the constructor, and new ids continue after the highest seeded ones.
 */
#include "sandbox_api.h"

#include "api_support.h"
#include "multipart.h"
#include "seed.h"

#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

using namespace sandbox;

namespace {

// Returns copies, so later changes to the records do not touch the seed. Entries that are not
// objects are dropped, which lets the rest of the class read and erase keys without checking each
// record's kind.
std::vector<Json> list(const Json &seed, const char *key) {
    std::vector<Json> records;
    for (const Json &record : member(seed, key))
        if (record.is_object()) records.push_back(record);
    return records;
}

// Gives 0 for an empty list or one without whole-number ids, so the first id handed out after it
// is 1.
qint64 highestId(const std::vector<Json> &records) {
    qint64 highest = 0;
    for (const Json &record : records) highest = std::max(highest, integer(member(record, "id")).value_or(0));
    return highest;
}

}  // namespace

// Copies the seed into the member lists first and then works out the id counters and receipts from
// those copies. Missing or wrongly shaped accounts and institution data become an empty array and
// an empty object.
SandboxApi::SandboxApi(const Json &seed, int tokenLifetimeSeconds, Clock clock)
    : _clock(std::move(clock)),
      _tokenLifetimeSeconds(tokenLifetimeSeconds),
      _accounts(member(seed, "accounts").is_array() ? member(seed, "accounts") : Json::array()),
      _institution(member(seed, "institution").is_object() ? member(seed, "institution") : Json::object()),
      _classesList(list(seed, "classes")),
      _studentsList(list(seed, "students")),
      _requestsList(list(seed, "join_requests")),
      _contestsList(list(seed, "contests")),
      _competitionsList(list(seed, "competitions")),
      _plansList(list(seed, "plans")),
      _subscriptions(list(seed, "subscriptions")),
      _paymentsList(list(seed, "payments")),
      _ticketsList(list(seed, "tickets")) {
    // Each counter holds the last id in use, not the next free one: seeded classes 1 and 4 store
    // 4, and the next class gets 5.
    _lastIds["classes"] = highestId(_classesList);
    _lastIds["requests"] = highestId(_requestsList);
    _lastIds["contests"] = highestId(_contestsList);
    _lastIds["competitions"] = highestId(_competitionsList);
    _lastIds["subscriptions"] = highestId(_subscriptions);
    _lastIds["payments"] = highestId(_paymentsList);
    _lastIds["tickets"] = highestId(_ticketsList);
    // Players named in join requests count as well, so a new student id cannot collide with one of
    // them. With students up to 12 and a requesting player 15, the next id is 16.
    qint64 students = highestId(_studentsList);
    for (const Json &request : _requestsList)
        students = std::max(students, integer(member(member(request, "player"), "id")).value_or(0));
    _lastIds["students"] = students;
    // Questions share one counter across all contests, so a new question's id is above every
    // seeded one, whichever contest it belongs to. Replies below are counted the same way across
    // tickets.
    for (const Json &contest : _contestsList)
        _lastIds["questions"] = std::max(_lastIds["questions"], highestId(list(contest, "questions")));
    for (const Json &ticket : _ticketsList)
        _lastIds["replies"] = std::max(_lastIds["replies"], highestId(list(ticket, "replies")));
    // Has to come after the lists are filled, because it reads the institution's name and rewrites
    // the payments.
    _seedReceipts();
}

// Increments before returning, and a kind not seen before starts from 0. The counter never goes
// down here, so the id of a deleted record is not handed out again.
qint64 SandboxApi::_newId(const std::string &kind) { return ++_lastIds[kind]; }

QString SandboxApi::_nowText() const { return isoDateTime(_now()); }

// Seeded payments name their receipt only by the file name the institution
// uploaded; each gets a generated PDF stored like an uploaded one.
void SandboxApi::_seedReceipts() {
    // Taken by reference because the stored payment itself is changed.
    for (Json &payment : _paymentsList) {
        // The name has to be read before the key is erased. Payments without a receipt name also
        // lose the key, but get no file and no provider_response.
        const QString original = text(member(payment, "receipt"));
        payment.erase("receipt");
        if (original.isEmpty()) continue;
        // The stored name is built from the payment's id, so two payments whose uploads had the
        // same name keep separate files: payment 7 gets receipt-7.pdf.
        const QString stored = QStringLiteral("receipt-%1.pdf").arg(integer(member(payment, "id")).value_or(0));
        _receipts[stored] = {"application/pdf",
                             receiptPdf({QStringLiteral("Payment receipt"),
                                         QStringLiteral("Reference: %1").arg(text(member(payment, "external_transaction_id"))),
                                         QStringLiteral("Amount: %1 %2").arg(text(member(payment, "currency")),
                                                                             text(member(payment, "amount"))),
                                         QStringLiteral("Paid by: %1").arg(text(member(_institution, "institution_name")))})};
        // The path carries a receipts/ prefix that the key in _receipts lacks; a lookup has to use
        // the bare file name. The uploaded name is kept for display only under original_name.
        payment["provider_response"] = {{"receipt_path", utf8("receipts/" + stored)},
                                        {"original_name", utf8(original)}};
    }
}

// Patterns are split at the slashes so handle() can compare them piece by piece. A piece in braces
// accepts any text; the word inside is only a label, since captures are passed by position. For
// institutions/contests/4/questions/9 the handler gets 4 and then 9, so the order of placeholders
// has to fit what the handler reads. The first matching entry wins.
std::vector<SandboxApi::Route> SandboxApi::_routes() {
    const auto route = [](const char *method, const char *pattern, Access access, Handler handler) {
        return Route{method, QString::fromLatin1(pattern).split(u'/'), access, handler};
    };
    // The trailing underscore is needed because signed is a C++ keyword.
    const Access open = Access::Public, signed_ = Access::Signed, inst = Access::Institution;
    using A = SandboxApi;
    return {
        route("POST", "auth/login", open, &A::_login),
        route("POST", "auth/logout", signed_, &A::_logout),
        route("GET", "auth/institution/profile", inst, &A::_profile),
        route("PUT", "auth/institution/profile", inst, &A::_updateProfile),

        route("GET", "institutions/dashboard-stats", inst, &A::_dashboard),
        route("GET", "institutions/institutions/{institution}/players", inst, &A::_students),
        route("GET", "institutions/requests", inst, &A::_requests),
        route("PUT", "institutions/join-request/{id}/accept", inst, &A::_acceptRequest),
        route("PUT", "institutions/join-request/{id}/reject", inst, &A::_rejectRequest),
        route("PUT", "institutions/players/{id}/assign-class", inst, &A::_assignClass),
        route("GET", "institutions/classes", inst, &A::_classes),
        route("POST", "institutions/classes", inst, &A::_createClass),
        route("GET", "institutions/classes/{id}/students", inst, &A::_classStudents),

        route("GET", "institutions/contests", inst, &A::_contests),
        route("POST", "institutions/contests", inst, &A::_createContest),
        route("GET", "institutions/contests/{id}", inst, &A::_contest),
        route("PUT", "institutions/contests/{id}", inst, &A::_updateContest),
        route("DELETE", "institutions/contests/{id}", inst, &A::_deleteContest),
        route("PUT", "institutions/contests/{id}/status", inst, &A::_contestStatus),
        route("GET", "institutions/contests/{id}/results", inst, &A::_contestResults),
        route("POST", "institutions/contests/{id}/questions", inst, &A::_createQuestion),
        route("PUT", "institutions/contests/{id}/questions/{question}", inst, &A::_updateQuestion),
        route("DELETE", "institutions/contests/{id}/questions/{question}", inst, &A::_deleteQuestion),

        route("GET", "institution/competitions", inst, &A::_competitions),
        route("GET", "institution/competitions/{id}", inst, &A::_competition),
        route("GET", "institution/competitions/{id}/results", inst, &A::_competitionResults),
        route("GET", "institution/competitions/{id}/available-players", inst, &A::_availablePlayers),
        route("POST", "institution/competitions/{id}/select-players", inst, &A::_selectPlayers),
        route("DELETE", "institution/competitions/{id}/players/{player}", inst, &A::_removePlayer),

        route("GET", "subscriptions/my-subscription", inst, &A::_subscription),
        route("GET", "subscriptions/my-history", inst, &A::_subscriptionHistory),
        route("GET", "subscriptions/plans", inst, &A::_plans),
        route("POST", "subscriptions", inst, &A::_requestTrial),
        route("GET", "payments/transactions", inst, &A::_payments),
        route("GET", "payments/transactions/{id}", inst, &A::_payment),
        route("POST", "payments", inst, &A::_submitPayment),
        route("GET", "payments/receipts/{name}", inst, &A::_receipt),
        route("GET", "support/tickets", inst, &A::_tickets),
        route("GET", "support/tickets/{id}", inst, &A::_ticket),
        route("POST", "support/tickets", inst, &A::_createTicket),
        route("POST", "support/tickets/{id}/reply", inst, &A::_replyTicket),
    };
}

// Always produces a response: 404 when no path fits, 405 when only the method is wrong, and 500
// when the handler throws.
HttpResponse SandboxApi::handle(const HttpRequest &request) {
    // Built once, on the first call, and shared by all objects of the class. That works because
    // the entries hold member function pointers and no object state, and since the table never
    // changes, the pointer to the matched route stays valid.
    static const std::vector<Route> routes = _routes();
    Reply reply = notFound(QStringLiteral("The requested endpoint does not exist."));

    const QByteArray path = request.path();
    if (path.startsWith("/api/")) {
        // The path is split before it is decoded, so an encoded slash (%2F) stays inside its
        // segment. A trailing slash adds an empty segment: /api/auth/login/ has three and does not
        // match the login route.
        QStringList segments;
        for (const QByteArray &segment : path.mid(5).split('/'))
            segments.append(QUrl::fromPercentEncoding(segment));

        const Route *matched = nullptr;
        QStringList params;
        // Remembers that the path fitted some route even though the method did not, which
        // separates 405 from 404. The search goes on after such a match, because the same path may
        // be listed again with another method.
        bool pathKnown = false;
        for (const Route &route : routes) {
            if (route.pattern.size() != segments.size()) continue;
            QStringList captured;
            bool same = true;
            for (qsizetype i = 0; i < segments.size() && same; ++i) {
                if (route.pattern[i].startsWith(u'{')) captured.append(segments[i]);
                else same = route.pattern[i] == segments[i];
            }
            if (!same) continue;
            pathKnown = true;
            if (route.method == request.method) {
                matched = &route;
                params = captured;
                break;
            }
        }

        if (matched) {
            Call call{request, params};
            for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(request.query()))
                                                .queryItems(QUrl::FullyDecoded))
                call.query.insert(key, value);
            // The sign-in is checked before the body is read, so a request without a valid token
            // gets 401 even if its body is broken too. The handler runs only if neither step
            // returned a refusal.
            std::optional<Reply> refused = _authorise(call, matched->access);
            if (!refused) refused = _readBody(call);
            try {
                // The parentheses around ->* are required because a function call binds more
                // tightly than that operator.
                reply = refused ? *refused : (this->*(matched->handler))(call);
            } catch (const std::exception &error) {
                // A seed record of an unexpected shape; answer like a failing server would.
                std::fprintf(stderr, "%s %s failed: %s\n", matched->method.constData(),
                             qPrintable(matched->pattern.join(u'/')), error.what());
                reply = failure(500, QStringLiteral("Internal server error."));
            }
        } else if (pathKnown) {
            reply = failure(405, QStringLiteral("This method is not allowed for this endpoint."));
        }
    }

    HttpResponse response;
    // A reply with a content type carries raw bytes, such as a file; one without is sent as JSON.
    if (!reply.contentType.isEmpty()) {
        response = HttpResponse::bytes(reply.status, reply.contentType, reply.bytes);
    } else {
        // The replace handler writes a substitution character for invalid UTF-8. By default dump()
        // throws on such text, which can get into a record from a form field, and this call is
        // outside the try block above.
        response = HttpResponse::json(
            reply.status, QByteArray::fromStdString(reply.body.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    for (const auto &[name, value] : reply.headers) response.withHeader(name, value);
    return response;
}

// An empty result means the call may go on. For routes that are not public it also fills in the
// account and the token, which handlers can rely on; on public routes both are left unset.
std::optional<SandboxApi::Reply> SandboxApi::_authorise(Call &call, Access access) {
    if (access == Access::Public) return std::nullopt;
    const QByteArray header = call.request.header("Authorization");
    const Reply refused = failure(401, QStringLiteral("Unauthenticated."));
    // Both accepted spellings are 7 characters long with the space, which is the length cut off
    // below.
    if (!header.startsWith("Bearer ") && !header.startsWith("bearer ")) return refused;
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    const auto session = _sessions.find(token);
    if (session == _sessions.end()) return refused;
    // A session is already over at the exact moment of its expiry. It is removed when its token is
    // next presented, not by a timer.
    if (session->second.expires <= _now()) {
        _sessions.erase(session);
        return refused;
    }
    call.account = session->second.account;
    call.token = token;
    // The role is checked after the token, so 401 means not signed in, while 403 means signed in
    // with the wrong kind of account.
    if (access == Access::Institution && text(member(*call.account, "role")) != u"institution")
        return failure(403, QStringLiteral("This area is for institution accounts only."));
    return std::nullopt;
}

// On success the body is an object in every case, empty if nothing was sent, so handlers can look
// up keys without checking for that first.
std::optional<SandboxApi::Reply> SandboxApi::_readBody(Call &call) {
    call.body = Json::object();
    // The lower-case copy is used only to recognise the type. The parser gets the header as it was
    // sent, because the boundary is case-sensitive.
    const QByteArray type = call.request.header("Content-Type").toLower();
    if (type.startsWith("multipart/")) {
        const auto parts = parseMultipart(call.request.header("Content-Type"), call.request.body);
        if (!parts) return failure(400, QStringLiteral("The form data could not be read."));
        for (const FormPart &part : *parts) {
            // There is room for one file per call; if a form has several, the last one is kept.
            if (part.isFile) {
                call.hasFile = true;
                call.fileName = part.fileName;
                call.fileType = part.contentType;
                call.fileData = part.data;
            } else {
                // Form fields always arrive as strings, even numbers, whereas a JSON body keeps
                // its types; handlers that accept both have to allow for that. A repeated field
                // keeps its last value.
                call.body[part.name.toStdString()] = part.data.toStdString();
            }
        }
        return std::nullopt;
    }
    if (call.request.body.trimmed().isEmpty()) return std::nullopt;
    // The final argument turns exceptions off, so a syntax error gives a discarded value and a 400
    // answer. Any body that is not multipart is read as JSON, whatever its content type says.
    call.body = Json::parse(call.request.body.toStdString(), nullptr, false);
    if (call.body.is_discarded() || !call.body.is_object())
        return failure(400, QStringLiteral("The request body must be a JSON object."));
    return std::nullopt;
}

// ---- Records as answered ----

Json *SandboxApi::_student(qint64 id) { return findById(_studentsList, id); }

const Json *SandboxApi::_class(qint64 id) const { return findById(_classesList, id); }

const Json *SandboxApi::_plan(qint64 id) const { return findById(_plansList, id); }

// The class is looked up anew for each answer. A student whose class_id names no existing class is
// shown with null for both class_id and class_name, so the two always agree.
Json SandboxApi::_studentView(const Json &student) const {
    const std::optional<qint64> classId = integer(member(student, "class_id"));
    const Json *schoolClass = classId ? _class(*classId) : nullptr;
    Json view = {{"id", member(student, "id")},
                 {"username", member(student, "username")},
                 {"email", member(student, "email")},
                 {"admission_number", member(student, "admission_number")},
                 {"class_id", schoolClass ? member(*schoolClass, "id") : Json()},
                 {"class_name", schoolClass ? member(*schoolClass, "name") : Json()}};
    // Counts that are missing or not whole numbers are answered as 0, so these fields are always
    // numbers.
    for (const char *key : {"total_attempts", "gold_medals", "silver_medals", "bronze_medals"})
        view[key] = integer(member(student, key)).value_or(0);
    view["joined_at"] = member(student, "joined_at");
    return view;
}

// Only published and active events follow the clock; any other status is returned as stored. A
// published event from 10:00 to 11:00 is published at 9:59, active from 10:00 and completed from
// 11:00. One stored as active before its start stays active.
QString SandboxApi::_computedStatus(const Json &event) const {
    const QString status = text(member(event, "status"));
    if (status != u"published" && status != u"active") return status;
    const QDateTime start = dateTime(member(event, "start_date"));
    const QDateTime end = dateTime(member(event, "end_date"));
    const QDateTime now = _now();
    // The end is tested first, because a finished event has passed its start as well and would
    // otherwise count as active.
    if (end.isValid() && end <= now) return QStringLiteral("completed");
    if (start.isValid() && start <= now) return QStringLiteral("active");
    return status;
}

// Copies every stored key except the two lists, which are replaced by their counts. Questions are
// added only on request; submissions are never sent from here.
Json SandboxApi::_contestView(const Json &contest, bool withQuestions) const {
    Json view = Json::object();
    for (const auto &[key, value] : contest.items()) {
        if (key == "questions" || key == "submissions") continue;
        view[key] = value;
        // class_model holds the full class record next to its id, or null if the class is not set
        // or not found. Contests without a class_id key get no class_model.
        if (key == "class_id") {
            const std::optional<qint64> classId = integer(value);
            const Json *schoolClass = classId ? _class(*classId) : nullptr;
            view["class_model"] = schoolClass ? *schoolClass : Json();
        }
    }
    view["computed_status"] = utf8(_computedStatus(contest));
    view["questions_count"] = member(contest, "questions").size();
    view["submissions_count"] = member(contest, "submissions").size();
    if (withQuestions)
        view["questions"] = member(contest, "questions").is_array() ? member(contest, "questions") : Json::array();
    return view;
}

// Players can be chosen only strictly before the start. At the start moment itself selection
// closes, the same moment at which _computedStatus switches to active. Without a valid start date
// it counts as closed.
bool SandboxApi::_selectionOpen(const Json &competition) const {
    const QString status = text(member(competition, "status"));
    const QDateTime start = dateTime(member(competition, "start_date"));
    return (status == u"published" || status == u"active") && start.isValid() && start > _now();
}

// Leaves out the stored selected and results lists and describes the selection through computed
// fields instead.
Json SandboxApi::_competitionView(const Json &competition, bool withPlayers) const {
    Json view = Json::object();
    for (const auto &[key, value] : competition.items())
        if (key != "selected" && key != "results") view[key] = value;
    view["computed_status"] = utf8(_computedStatus(competition));
    const Json &selected = member(competition, "selected");
    const qint64 places = integer(member(competition, "max_participants")).value_or(0);
    if (withPlayers) {
        Json players = Json::array();
        for (const Json &entry : selected) {
            const std::optional<qint64> id = integer(member(entry, "player_id"));
            // Names and addresses come from the current student list, as the selection stores only
            // ids. If the student is no longer there the entry stays, with null as its player.
            const Json *student = id ? findById(_studentsList, *id) : nullptr;
            players.push_back({{"player_id", member(entry, "player_id")},
                               {"selected_at", member(entry, "selected_at")},
                               {"player", student ? Json{{"id", member(*student, "id")},
                                                         {"username", member(*student, "username")},
                                                         {"email", member(*student, "email")}}
                                                  : Json()}});
        }
        view["selected_players"] = players;
    } else {
        // The same key has two kinds of value: an array of players in the detailed view, and just
        // their number here.
        view["selected_players"] = selected.size();
    }
    // The size is unsigned, so it is cast before subtracting; otherwise more selected players than
    // places would wrap to a huge number. With 5 places and 7 players the result is -2, which is
    // raised to 0.
    view["remaining_slots"] = std::max<qint64>(0, places - qint64(selected.size()));
    view["selection_open"] = _selectionOpen(competition);
    return view;
}

// Replaces the stored plan_id by a short form of the plan, or by null if no such plan exists.
Json SandboxApi::_subscriptionView(const Json &subscription) const {
    const std::optional<qint64> planId = integer(member(subscription, "plan_id"));
    const Json *plan = planId ? _plan(*planId) : nullptr;
    Json view = {{"id", member(subscription, "id")},
                 {"plan", plan ? Json{{"id", member(*plan, "id")},
                                      {"name", member(*plan, "name")},
                                      {"billing_interval", member(*plan, "billing_interval")},
                                      {"max_students", member(*plan, "max_students")}}
                               : Json()}};
    for (const char *key : {"status", "trial_end_date", "subscription_end_date", "next_billing_date",
                            "billing_amount", "billing_currency", "created_at"})
        view[key] = member(subscription, key);
    // The number of students at this moment, taken from the list and not from the subscription
    // record, so it is the same for older subscriptions too.
    view["current_student_count"] = _studentsList.size();
    return view;
}

// The number of replies is always sent, the replies themselves only on request. A ticket without a
// reply list then gets an empty array, so clients can loop over it without a check.
Json SandboxApi::_ticketView(const Json &ticket, bool withReplies) const {
    Json view = Json::object();
    for (const auto &[key, value] : ticket.items())
        if (key != "replies") view[key] = value;
    const Json &replies = member(ticket, "replies");
    view["replies_count"] = replies.size();
    if (withReplies) view["replies"] = replies.is_array() ? replies : Json::array();
    return view;
}
