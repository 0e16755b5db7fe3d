/*
 * Turns workspace actions into plain ApiCall values; no request goes out until send() hands such a
 * value to InstitutionApi::request. Reads are built by get(), which leaves the body empty, while
 * writes name their own method and carry JSON only when they have data beyond the path.
 * Identifiers placed in a path go through pathSegment(), and typed text goes through trimmed()
 * into the body.
 */
#include "data/workspace_requests.h"

using namespace Qt::StringLiterals;

namespace workspace {

namespace {

ApiCall get(QString path) { return {u"GET"_s, std::move(path), std::nullopt}; }

std::string trimmed(const QString &text) { return text.trimmed().toStdString(); }

}  // namespace

ApiCall dashboard() { return get(u"institutions/dashboard-stats"_s); }

ApiCall students(const Json &profile, int page) {
    // Both values go into one arg() call, which fills %1 and %2 in a single pass. With chained
    // calls, an id "a/b" encoded as "a%2Fb" would have its "%2" replaced by the page number.
    return get(u"institutions/institutions/%1/players?page=%2&limit=20"_s
                   .arg(pathSegment(member(profile, "institution_id")), QString::number(page)));
}

ApiCall membershipRequests(int page) {
    return get(u"institutions/requests?page=%1&limit=20&status=pending"_s.arg(page));
}

// The verdict is the last path segment, "accept" or "reject", so the request needs no body.
ApiCall decide(const Json &requestId, bool accept) {
    return {u"PUT"_s,
            u"institutions/join-request/%1/%2"_s
                .arg(pathSegment(requestId), accept ? u"accept"_s : u"reject"_s),
            std::nullopt};
}

// The class id goes into the body as the JSON value it came as, so a number stays a number; the
// student id becomes path text.
ApiCall assignClass(const Json &studentId, const Json &classId) {
    return {u"PUT"_s,
            u"institutions/players/%1/assign-class"_s.arg(pathSegment(studentId)),
            Json{{"classId", classId}}};
}

ApiCall classes() { return get(u"institutions/classes"_s); }

ApiCall createClass(const QString &name, const QString &level) {
    return {u"POST"_s, u"institutions/classes"_s,
            Json{{"name", trimmed(name)}, {"level", trimmed(level)}}};
}

ApiCall classStudents(const Json &classId) {
    return get(u"institutions/classes/%1/students"_s.arg(pathSegment(classId)));
}

ApiCall contests() { return get(u"institutions/contests"_s); }

ApiCall competitions() { return get(u"institution/competitions"_s); }

ApiCall profile() { return get(u"auth/institution/profile"_s); }

ApiCall updateProfile(const QString &institutionName, const QString &email, const QString &phone,
                      const QString &website, const QString &address, const QString &description) {
    // A text left blank is sent as "", not left out of the body.
    return {u"PUT"_s, u"auth/institution/profile"_s,
            Json{{"institutionName", trimmed(institutionName)},
                 {"email", trimmed(email)},
                 {"phone", trimmed(phone)},
                 {"website", trimmed(website)},
                 {"address", trimmed(address)},
                 {"description", trimmed(description)}}};
}

}  // namespace workspace

QCoro::Task<Json> send(InstitutionApi &api, ApiCall call) {
    return api.request(std::move(call.method), std::move(call.path), std::move(call.body));
}
