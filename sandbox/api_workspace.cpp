// Sign-in, the institution profile, the dashboard, students, membership
// requests and classes.

#include "api_support.h"
#include "sandbox_api.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace sandbox;

namespace {

// Both limits apply per e-mail address. The fifth failure sets a lock of 60 seconds and returns
// the count to zero, so once the lock has run out another five failures are needed for the next
// one.
const int kFailuresBeforeLock = 5;
const int kLockSeconds = 60;

bool plausibleEmail(const QString &email) {
    const qsizetype at = email.indexOf(u'@');
    if (at <= 0 || email.count(u'@') != 1 || email.contains(u' ')) return false;
    const QString domain = email.mid(at + 1);
    const qsizetype dot = domain.indexOf(u'.');
    return dot > 0 && dot < domain.size() - 1;
}

// Newest first by created_at, then by identifier.
std::vector<Json> newestFirst(std::vector<Json> records) {
    // The identifier breaks ties between records created at the same moment, so their order does
    // not depend on how the list is stored. A record without a readable id counts as 0 and comes
    // last among equals.
    std::stable_sort(records.begin(), records.end(), [](const Json &a, const Json &b) {
        const QDateTime x = dateTime(member(a, "created_at")), y = dateTime(member(b, "created_at"));
        if (x != y) return x > y;
        return integer(member(a, "id")).value_or(0) > integer(member(b, "id")).value_or(0);
    });
    return records;
}

// Draws 24 random bytes from the system generator and returns them as 48 hex digits. The generator
// fills whole quint32 words, here six, so the byte count has to stay a multiple of four.
QString newToken() {
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

// ---- Authentication and profile ----

SandboxApi::Reply SandboxApi::_login(Call &call) {
    const QString email = text(member(call.body, "email")).toLower();
    // Kept as the raw JSON value, since text() would trim it and spaces at either end belong to
    // the password.
    const Json &password = member(call.body, "password");
    Errors errors;
    if (email.isEmpty()) errors.add("email", QStringLiteral("The email field is required."));
    // The type is tested first because get<std::string>() throws on a value of another kind.
    if (!password.is_string() || password.get<std::string>().empty())
        errors.add("password", QStringLiteral("The password field is required."));
    if (!errors.empty()) return invalid(errors.json());

    // Creates an entry on first use, whether or not an account has this address, so unknown
    // addresses are counted and locked in the same way.
    LoginThrottle &throttle = _throttle[email];
    const QDateTime now = _now();
    // Comes before the password comparison: during a lock even the right password is refused, and
    // attempts made meanwhile are not counted. With 40 seconds left, Retry-After says 40.
    if (throttle.lockedUntil.isValid() && throttle.lockedUntil > now) {
        Reply refused = failure(429, QStringLiteral("Too many sign-in attempts. Please try again later."));
        refused.headers.append({"Retry-After", QByteArray::number(now.secsTo(throttle.lockedUntil))});
        return refused;
    }

    const Json *account = nullptr;
    for (const Json &candidate : _accounts)
        if (text(member(candidate, "email")).toLower() == email &&
            member(candidate, "password") == password)
            account = &candidate;
    if (!account) {
        // The attempt that sets the lock is still answered with 422; the 429 starts with the next
        // one.
        if (++throttle.failures >= kFailuresBeforeLock) {
            throttle.failures = 0;
            throttle.lockedUntil = now.addSecs(kLockSeconds);
        }
        return failure(422, QStringLiteral("These credentials do not match our records."));
    }
    // Success wipes the count, so failures add up only between successful sign-ins. The reference
    // `throttle` is dangling from here on and must not be used below.
    _throttle.erase(email);

    const QString token = newToken();
    // The session is handed a pointer into _accounts rather than a copy of the record, so the
    // accounts should stay where they are while sessions exist.
    _sessions[token] = {account, now.addSecs(_tokenLifetimeSeconds)};
    // Copied member by member to leave the password out of the answer; any other member added to
    // an account is sent to the client.
    Json user = Json::object();
    for (const auto &[key, value] : account->items())
        if (key != "password") user[key] = value;
    return answer(200, {{"success", true},
                        {"message", "Signed in successfully."},
                        {"token", utf8(token)},
                        {"token_type", "Bearer"},
                        {"expires_in", _tokenLifetimeSeconds},
                        {"user", user}});
}

SandboxApi::Reply SandboxApi::_logout(Call &call) {
    _sessions.erase(call.token);
    return done(QStringLiteral("Signed out."));
}

SandboxApi::Reply SandboxApi::_profile(Call &) { return withData(_institution); }

// Replaces the editable fields as a whole and changes nothing until all checks have passed, so a
// refused request leaves the profile as it was.
SandboxApi::Reply SandboxApi::_updateProfile(Call &call) {
    const QString name = text(member(call.body, "institutionName"));
    const QString email = text(member(call.body, "email"));
    const QString website = text(member(call.body, "website"));
    Errors errors;
    if (name.isEmpty()) errors.add("institutionName", QStringLiteral("The institution name is required."));
    else if (name.size() > 255) errors.add("institutionName", QStringLiteral("The institution name may not be longer than 255 characters."));
    if (email.isEmpty()) errors.add("email", QStringLiteral("The email field is required."));
    else if (!plausibleEmail(email)) errors.add("email", QStringLiteral("The email must be a valid email address."));
    // The website is optional, so an empty one passes; otherwise the prefix must match in lower
    // case.
    if (!website.isEmpty() && !website.startsWith(u"http://") && !website.startsWith(u"https://"))
        errors.add("website", QStringLiteral("The website must be a valid URL."));
    if (!errors.empty()) return invalid(errors.json());

    _institution["institution_name"] = utf8(name);
    _institution["email"] = utf8(email);
    // A field the request leaves out reads as "" and is stored so: clients have to send all four
    // each time or they clear the missing ones.
    for (const char *key : {"phone", "website", "address", "description"})
        _institution[key] = utf8(text(member(call.body, key)));
    _institution["updated_at"] = utf8(_nowText());
    return withData(_institution, QStringLiteral("Institution profile updated."));
}

// ---- Dashboard ----

SandboxApi::Reply SandboxApi::_dashboard(Call &) {
    // Collected in full, since its size is the pending count reported below while just the newest
    // five are listed.
    std::vector<Json> pending;
    for (const Json &request : _requestsList)
        if (text(member(request, "status")) == u"pending") pending.push_back(request);
    qint64 activeContests = 0;
    // Uses the computed status, not a stored one, both here and in the contest list, so that the
    // count and the list agree.
    for (const Json &contest : _contestsList)
        if (_computedStatus(contest) == u"active") ++activeContests;

    Json joinRequests = Json::array(), contests = Json::array();
    for (const Json &request : newestFirst(pending)) {
        if (joinRequests.size() == 5) break;
        joinRequests.push_back({{"id", member(request, "id")},
                                {"username", member(member(request, "player"), "username")},
                                {"created_at", member(request, "created_at")}});
    }
    // newestFirst takes its argument by value, so the stored list keeps its own order.
    for (const Json &contest : newestFirst(_contestsList)) {
        if (contests.size() == 5) break;
        contests.push_back({{"id", member(contest, "id")},
                            {"name", member(contest, "name")},
                            {"status", utf8(_computedStatus(contest))},
                            {"created_at", member(contest, "created_at")}});
    }
    return withData({{"totalStudents", _studentsList.size()},
                     {"activeClasses", _classesList.size()},
                     {"pendingRequests", pending.size()},
                     {"activeContests", activeContests},
                     {"recentActivity", {{"joinRequests", joinRequests}, {"contests", contests}}}});
}

// ---- Students and membership requests ----

SandboxApi::Reply SandboxApi::_students(Call &call) {
    // The route parameter is compared as text, so the institution's id may be stored as a number
    // or as a string.
    if (call.params[0] != text(member(_institution, "institution_id")))
        return failure(403, QStringLiteral("You can only list the students of your own institution."));
    std::vector<Json> students;
    for (const Json &student : _studentsList) students.push_back(_studentView(student));
    // Sorting has to come before paging, or each page would be ordered only within itself. The
    // stable sort keeps equal names in list order, so a student does not jump between pages from
    // one call to the next.
    std::stable_sort(students.begin(), students.end(), [](const Json &a, const Json &b) {
        return text(member(a, "username")).toLower() < text(member(b, "username")).toLower();
    });
    Page page = paginate(students, call.query);
    return withData({{"players", page.rows}, {"pagination", page.pagination}});
}

// Without a status all requests are listed; a status that no request has gives an empty list, not
// an error.
SandboxApi::Reply SandboxApi::_requests(Call &call) {
    const QString status = call.query.value(QStringLiteral("status"));
    std::vector<Json> requests;
    for (const Json &request : _requestsList)
        if (status.isEmpty() || text(member(request, "status")) == status) requests.push_back(request);
    Page page = paginate(newestFirst(requests), call.query);
    // Built with answer() because the pagination stands beside `data` here, whereas _students puts
    // it inside.
    return answer(200, {{"success", true}, {"data", page.rows}, {"pagination", page.pagination}});
}

SandboxApi::Reply SandboxApi::_acceptRequest(Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    // An unreadable identifier gives null just like an unknown one, so both end in the same 404.
    Json *request = id ? findById(_requestsList, *id) : nullptr;
    if (!request) return notFound(QStringLiteral("Membership request not found."));
    // Handled requests are final. Without this check, accepting twice would add a second student
    // for the same player.
    if (text(member(*request, "status")) != u"pending")
        return failure(422, QStringLiteral("This membership request has already been handled."));

    const Json &player = member(*request, "player");
    qint64 studentId = integer(member(player, "id")).value_or(0);
    // The student takes over the player's id when that is positive and still free. If the player
    // has id 7 and student 7 exists already, or the id is missing and reads as 0, a new one is
    // drawn.
    if (studentId <= 0 || _student(studentId)) studentId = _newId("students");
    Json student = {{"id", studentId},
                    {"username", member(player, "username")},
                    {"email", member(player, "email")},
                    {"admission_number", member(*request, "admission_number")},
                    {"class_id", nullptr},
                    {"total_attempts", 0},
                    {"gold_medals", 0},
                    {"silver_medals", 0},
                    {"bronze_medals", 0},
                    {"joined_at", utf8(_nowText())}};
    // Growing _studentsList can move its records, but `request` points into another list and stays
    // valid for the two writes below.
    _studentsList.push_back(student);
    (*request)["status"] = "approved";
    (*request)["updated_at"] = utf8(_nowText());
    return withData(_studentView(student), QStringLiteral("Membership request approved."));
}

// Takes the same path as _acceptRequest but adds no student. The request stays in the list with
// its new status, so it can still be found by filtering.
SandboxApi::Reply SandboxApi::_rejectRequest(Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    Json *request = id ? findById(_requestsList, *id) : nullptr;
    if (!request) return notFound(QStringLiteral("Membership request not found."));
    if (text(member(*request, "status")) != u"pending")
        return failure(422, QStringLiteral("This membership request has already been handled."));
    (*request)["status"] = "rejected";
    (*request)["updated_at"] = utf8(_nowText());
    return done(QStringLiteral("Membership request rejected."));
}

SandboxApi::Reply SandboxApi::_assignClass(Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    Json *student = id ? _student(*id) : nullptr;
    if (!student) return notFound(QStringLiteral("Student not found."));
    const Json &classId = member(call.body, "classId");
    // Null and absent look alike here, so this call can move a student to another class but cannot
    // take them out of one.
    if (classId.is_null()) return invalid({{"classId", {"The class field is required."}}});
    const std::optional<qint64> chosen = integer(classId);
    // integer() also accepts digits sent as text, so a form's "3" works like the number 3. The
    // class must exist before its id is stored on the student.
    if (!chosen || !_class(*chosen)) return invalid({{"classId", {"The selected class does not exist."}}});
    (*student)["class_id"] = *chosen;
    return withData(_studentView(*student), QStringLiteral("Student assigned to class."));
}

// ---- Classes ----

SandboxApi::Reply SandboxApi::_classes(Call &) {
    Json classes = Json::array();
    for (const Json &schoolClass : _classesList) {
        // The count goes into a copy and is worked out afresh on each call, so the stored class
        // never carries a number that could go stale.
        Json view = schoolClass;
        // A student with a null class_id yields an empty optional, which does not equal the id of
        // a class, so unassigned students are left out.
        view["students_count"] = std::count_if(_studentsList.begin(), _studentsList.end(), [&](const Json &s) {
            return integer(member(s, "class_id")) == integer(member(schoolClass, "id"));
        });
        classes.push_back(view);
    }
    return withData(classes);
}

SandboxApi::Reply SandboxApi::_createClass(Call &call) {
    const QString name = text(member(call.body, "name"));
    const QString level = text(member(call.body, "level"));
    Errors errors;
    if (name.isEmpty()) errors.add("name", QStringLiteral("The name field is required."));
    else if (name.size() > 100) errors.add("name", QStringLiteral("The name may not be longer than 100 characters."));
    // Names are unique regardless of case: "Form 1" blocks "form 1". The name is already trimmed,
    // so spaces around it do not get past the check.
    for (const Json &existing : _classesList)
        if (!name.isEmpty() && text(member(existing, "name")).compare(name, Qt::CaseInsensitive) == 0)
            errors.add("name", QStringLiteral("A class with this name already exists."));
    if (!errors.empty()) return invalid(errors.json());

    // The new id is drawn after validation, so refused requests use none up. A missing level is
    // stored as null rather than "".
    Json created = {{"id", _newId("classes")},
                    {"name", utf8(name)},
                    {"level", level.isEmpty() ? Json() : Json(utf8(level))},
                    {"created_at", utf8(_nowText())}};
    _classesList.push_back(created);
    return withData(created, QStringLiteral("Class created."), 201);
}

SandboxApi::Reply SandboxApi::_classStudents(Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    if (!id || !_class(*id)) return notFound(QStringLiteral("Class not found."));
    Json members = Json::array();
    // `id` holds a value by now, so the empty optional of an unassigned student cannot match it.
    for (const Json &student : _studentsList)
        if (integer(member(student, "class_id")) == id)
            members.push_back({{"id", member(student, "id")},
                               {"username", member(student, "username")},
                               {"email", member(student, "email")}});
    return withData(members);
}
