// The institution's contests with their questions and results, and the
// platform competitions with their participants and results.

#include "api_support.h"
#include "sandbox_api.h"

#include <algorithm>
#include <cmath>

using namespace sandbox;

namespace {

// Matched exactly and case-sensitively by _validateContest and _contestStatus, so "Draft" is
// refused. The last two are final for _contestStatus, which lets a contest in either of them move
// nowhere else.
const QStringList kStatuses = {QStringLiteral("draft"), QStringLiteral("published"), QStringLiteral("active"),
                               QStringLiteral("completed"), QStringLiteral("cancelled")};

// Only a JSON number counts. A null, a missing member or the string "90" gives 0, so ranking and
// statistics can take a row without checking it first.
double score(const Json &row) {
    return member(row, "score").is_number() ? member(row, "score").get<double>() : 0;
}

// The three figures shown above a results table.
Json resultStats(const Json &rows) {
    // Both start at 0, so an empty table reports 0 for the average and the highest score.
    double total = 0, highest = 0;
    for (const Json &row : rows) {
        const double value = score(row);
        total += value;
        highest = std::max(highest, value);
    }
    // Rounds to two decimals by scaling: scores 70, 80 and 85 give 235 / 3 = 78.333, which becomes
    // 7833 and then 78.33. The empty check keeps the division from having a zero divisor.
    const double average = rows.empty() ? 0 : std::round(total / double(rows.size()) * 100) / 100;
    return {{"total_participants", rows.size()}, {"average_score", average}, {"highest_score", highest}};
}

// Best score first; equal scores by the shorter time.
void rankByScore(std::vector<Json> &rows) {
    // The sort is stable, so rows equal in both score and time keep their recorded order. Score 80
    // in 300, 95 in 400 and 80 in 250 come out as 95, then 80 in 250, then 80 in 300.
    std::stable_sort(rows.begin(), rows.end(), [](const Json &a, const Json &b) {
        const double x = score(a), y = score(b);
        if (x != y) return x > y;
        return integer(member(a, "time_taken")).value_or(0) < integer(member(b, "time_taken")).value_or(0);
    });
}

}  // namespace

// Returns null both for a segment that is no number and for an id that is not in the list; the
// handlers turn either into a 404. The pointer leads into _contestsList itself, so writes through
// it change the stored record, and it must not be used after the list grows or shrinks.
Json *SandboxApi::_contestById(const Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    return id ? findById(_contestsList, *id) : nullptr;
}

// Works on the same terms as _contestById: null for a bad or unknown id, otherwise a pointer into
// the live list, through which _selectPlayers and _removePlayer edit the competition in place.
Json *SandboxApi::_competitionById(const Call &call) {
    const std::optional<qint64> id = identifier(call.params[0]);
    return id ? findById(_competitionsList, *id) : nullptr;
}

// ---- Contests ----

// Checks a whole contest record (as stored after a create or an update).
Json SandboxApi::_validateContest(const Json &contest) const {
    // The checks don't stop at the first failure, so one reply names each field that is wrong.
    // Because the merged record is checked and not the body, an update that sends only end_date is
    // still compared with the stored start_date.
    Errors errors;
    const QString name = text(member(contest, "name"));
    if (name.isEmpty()) errors.add("name", QStringLiteral("The name field is required."));
    else if (name.size() > 255) errors.add("name", QStringLiteral("The name may not be longer than 255 characters."));
    // Null means the contest belongs to no class. Any other value must read as an integer and name
    // a class that _class finds.
    const Json &classId = member(contest, "class_id");
    if (!classId.is_null() && (!integer(classId) || !_class(*integer(classId))))
        errors.add("class_id", QStringLiteral("The selected class does not exist."));
    // An unreadable date arrives here as an invalid QDateTime. The order of the two is tested only
    // when both are valid, so a bad start date gives one message and not a second, misleading one
    // about the end date. Equal dates are refused too.
    const QDateTime start = dateTime(member(contest, "start_date"));
    const QDateTime end = dateTime(member(contest, "end_date"));
    if (!start.isValid()) errors.add("start_date", QStringLiteral("The start date must be a valid date."));
    if (!end.isValid()) errors.add("end_date", QStringLiteral("The end date must be a valid date."));
    else if (start.isValid() && end <= start)
        errors.add("end_date", QStringLiteral("The end date must be a date after the start date."));
    // A null or non-numeric value gives nullopt and is refused with the same message as one out of
    // range. Both limits are inclusive: 1 and 1440 pass, 0 and 1441 do not.
    const std::optional<qint64> duration = integer(member(contest, "duration_minutes"));
    if (!duration || *duration < 1 || *duration > 1440)
        errors.add("duration_minutes", QStringLiteral("The duration must be between 1 and 1440 minutes."));
    const std::optional<qint64> attempts = integer(member(contest, "max_attempts"));
    if (!attempts || *attempts < 1 || *attempts > 100)
        errors.add("max_attempts", QStringLiteral("The maximum attempts must be between 1 and 100."));
    // Null passes here. Besides true and false, boolean() also accepts 1, 0 and their string
    // forms.
    for (const char *key : {"show_results", "randomize_questions"})
        if (!member(contest, key).is_null() && !boolean(member(contest, key)))
            errors.add(key, QStringLiteral("The %1 field must be true or false.").arg(QString::fromLatin1(key)));
    if (!kStatuses.contains(text(member(contest, "status"))))
        errors.add("status", QStringLiteral("The selected status is invalid."));
    return errors.json();
}

SandboxApi::Reply SandboxApi::_contests(Call &) {
    Json contests = Json::array();
    for (const Json &contest : _contestsList) contests.push_back(_contestView(contest, false));
    return withData(contests);
}

namespace {

// The members a contest body may set, in the order the record keeps them.
const char *const kContestFields[] = {"name", "description", "class_id", "start_date", "end_date",
                                      "duration_minutes", "max_attempts", "show_results",
                                      "randomize_questions"};

// Shared by create and update. A key missing from the body leaves the record's value as it was,
// while an explicit null overwrites it. Members outside kContestFields, such as id, status,
// questions or submissions, are ignored, so a body can't replace them by this route.
void applyContestBody(Json &contest, const Json &body) {
    for (const char *key : kContestFields) {
        if (!body.contains(key)) continue;
        const Json &value = body[key];
        // Strings pass through text(), which trims them: a name of blanks becomes empty and then
        // fails the required check. Other JSON types are copied unchanged for _validateContest to
        // judge.
        if (value.is_string()) contest[key] = utf8(text(value));
        else contest[key] = value;
    }
    // Brings a readable date to UTC in whole seconds, so 10:00 at +02:00 is kept as 08:00Z. An
    // unreadable one stays as sent, and _validateContest reports it. A date already stored in this
    // form comes out the same, so repeated updates don't shift it.
    for (const char *key : {"start_date", "end_date"}) {
        const QDateTime moment = dateTime(member(contest, key));
        if (moment.isValid()) contest[key] = utf8(moment.toUTC().toString(Qt::ISODate));
    }
}

}  // namespace

SandboxApi::Reply SandboxApi::_createContest(Call &call) {
    // Values for what the body leaves out. The empty name and the null dates can't pass
    // _validateContest, which makes those three mandatory, while the duration, attempts, flags and
    // status have usable defaults.
    Json contest = {{"id", 0}, {"name", ""}, {"description", ""}, {"class_id", nullptr},
                    {"start_date", nullptr}, {"end_date", nullptr}, {"duration_minutes", 30},
                    {"max_attempts", 1}, {"show_results", true}, {"randomize_questions", false},
                    {"status", "draft"}};
    applyContestBody(contest, call.body);
    // Status is not among kContestFields, so creation reads it separately. It may be any of
    // kStatuses, not just "draft".
    if (call.body.contains("status")) contest["status"] = utf8(text(call.body["status"]));
    const Json errors = _validateContest(contest);
    if (!errors.empty()) return invalid(errors);

    // The id is drawn only after validation, so a refused request uses none up and leaves the list
    // untouched.
    contest["id"] = _newId("contests");
    contest["created_at"] = utf8(_nowText());
    contest["updated_at"] = utf8(_nowText());
    // Both start as arrays so that _createQuestion can append to the first and _contestResults can
    // loop over the second.
    contest["questions"] = Json::array();
    contest["submissions"] = Json::array();
    _contestsList.push_back(contest);
    return withData(_contestView(contest, true), QStringLiteral("Contest created."), 201);
}

SandboxApi::Reply SandboxApi::_contest(Call &call) {
    const Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    return withData(_contestView(*contest, true));
}

SandboxApi::Reply SandboxApi::_updateContest(Call &call) {
    Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    // The body is merged into a copy, and the stored record is replaced only once the copy passes.
    // A refused update therefore changes nothing. A status in the body has no effect here;
    // _contestStatus is the way to change it.
    Json updated = *contest;
    applyContestBody(updated, call.body);
    const Json errors = _validateContest(updated);
    if (!errors.empty()) return invalid(errors);
    updated["updated_at"] = utf8(_nowText());
    *contest = updated;
    return withData(_contestView(*contest, true), QStringLiteral("Contest updated."));
}

SandboxApi::Reply SandboxApi::_deleteContest(Call &call) {
    const Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    // The distance from data() is the record's index: a pointer to the third record gives 2. This
    // holds because the list hasn't changed since the lookup. After the erase the pointer no
    // longer refers to this contest, so the reply carries only a message.
    _contestsList.erase(_contestsList.begin() + (contest - _contestsList.data()));
    return done(QStringLiteral("Contest deleted."));
}

SandboxApi::Reply SandboxApi::_contestStatus(Call &call) {
    Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    const QString status = text(member(call.body, "status"));
    // These hand-written errors have the shape that Errors builds, a field name with a list of
    // messages, so clients read both alike.
    if (status.isEmpty()) return invalid({{"status", {"The status field is required."}}});
    if (!kStatuses.contains(status)) return invalid({{"status", {"The selected status is invalid."}}});
    // Any move out of the other statuses is allowed, including backwards, such as "active" to
    // "draft". A completed or cancelled contest refuses even its own current status.
    const QString current = text(member(*contest, "status"));
    if (current == u"completed" || current == u"cancelled")
        return invalid({{"status", {"A completed or cancelled contest can no longer change status."}}});
    (*contest)["status"] = utf8(status);
    (*contest)["updated_at"] = utf8(_nowText());
    return withData(_contestView(*contest, false), QStringLiteral("Contest status updated."));
}

SandboxApi::Reply SandboxApi::_contestResults(Call &call) {
    const Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    std::vector<Json> rows;
    // A record without submissions gives null here, which loops zero times, so the reply has an
    // empty table and zero statistics.
    for (const Json &submission : member(*contest, "submissions")) {
        // The student is looked up anew for each request, so a current student appears with
        // today's username and class, not those at the time of submission. When none is found, the
        // view stays an empty object and the recorded values take over below.
        const std::optional<qint64> playerId = integer(member(submission, "player_id"));
        const Json *student = playerId ? findById(_studentsList, *playerId) : nullptr;
        const Json view = student ? _studentView(*student) : Json::object();
        rows.push_back({{"rank", 0},
                        {"player_id", member(submission, "player_id")},
                        // A student who has left keeps the name and class the submission
                        // recorded, if any.
                        {"player_name", student ? member(view, "username")
                                               : member(submission, "player_name").is_string() ? member(submission, "player_name")
                                                                                               : Json("Former student")},
                        {"class_name", student ? member(view, "class_name") : member(submission, "class_name")},
                        {"score", member(submission, "score")},
                        {"correct_answers", member(submission, "correct_answers")},
                        {"total_questions", member(submission, "total_questions")},
                        {"time_taken", member(submission, "time_taken")},
                        {"submitted_at", member(submission, "submitted_at")}});
    }
    // Ranks can be given only after sorting, which is why the rows carry 0 until now.
    rankByScore(rows);
    Json results = Json::array();
    for (Json &row : rows) {
        // The size is read before the row is appended, so the first row gets 0 + 1. Ranks are
        // consecutive even for ties: two rows equal in score and time get 1 and 2, not a shared 1.
        row["rank"] = results.size() + 1;
        results.push_back(row);
    }
    return withData({{"contest", _contestView(*contest, false)},
                     {"results", results},
                     {"stats", resultStats(results)}});
}

// ---- Questions ----

Json SandboxApi::_validateQuestion(const Json &body) const {
    // Takes the body alone, with nothing merged from a stored question, so an update must send the
    // complete question just as a create does.
    Errors errors;
    const QString question = text(member(body, "question_text"));
    if (question.isEmpty()) errors.add("question_text", QStringLiteral("The question text field is required."));
    // Only the message swaps the underscore for a space, as in "option a"; the error key stays
    // option_a so that it matches the member sent.
    for (const char *key : {"option_a", "option_b", "option_c", "option_d"})
        if (text(member(body, key)).isEmpty())
            errors.add(key, QStringLiteral("The %1 field is required.").arg(QString::fromLatin1(key).replace(u'_', u' ')));
    const std::optional<qint64> points = integer(member(body, "points"));
    if (!points || *points < 1 || *points > 100)
        errors.add("points", QStringLiteral("The points must be between 1 and 100."));
    // The letter is compared exactly after trimming, so a lower-case "a" is refused.
    const QString correct = text(member(body, "correct_answer"));
    if (correct != u"A" && correct != u"B" && correct != u"C" && correct != u"D")
        errors.add("correct_answer", QStringLiteral("The correct answer must be A, B, C or D."));
    return errors.json();
}

namespace {

// Dereferences the points without a check, so the body must have passed _validateQuestion first.
// Members not named here are dropped, and id and contest_id come from the caller, so values for
// them in the body have no influence.
Json questionRecord(qint64 id, qint64 contestId, const Json &body) {
    return {{"id", id},
            {"contest_id", contestId},
            {"question_text", utf8(text(member(body, "question_text")))},
            {"option_a", utf8(text(member(body, "option_a")))},
            {"option_b", utf8(text(member(body, "option_b")))},
            {"option_c", utf8(text(member(body, "option_c")))},
            {"option_d", utf8(text(member(body, "option_d")))},
            {"correct_answer", utf8(text(member(body, "correct_answer")))},
            {"points", *integer(member(body, "points"))}};
}

}  // namespace

SandboxApi::Reply SandboxApi::_createQuestion(Call &call) {
    Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    const Json errors = _validateQuestion(call.body);
    if (!errors.empty()) return invalid(errors);
    const Json question = questionRecord(_newId("questions"), *integer(member(*contest, "id")), call.body);
    (*contest)["questions"].push_back(question);
    return withData(question, QStringLiteral("Question added."), 201);
}

SandboxApi::Reply SandboxApi::_updateQuestion(Call &call) {
    Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    const std::optional<qint64> id = identifier(call.params[1]);
    // Only this contest's questions are searched, so the id of a question in another contest gives
    // a 404. The body is checked after the match, which means an unknown question answers 404 even
    // when the body is invalid too.
    for (Json &question : (*contest)["questions"]) {
        if (integer(member(question, "id")) != id) continue;
        const Json errors = _validateQuestion(call.body);
        if (!errors.empty()) return invalid(errors);
        // Replaces the whole question inside the contest while keeping its id and its place in the
        // list.
        question = questionRecord(*id, *integer(member(*contest, "id")), call.body);
        return withData(question, QStringLiteral("Question updated."));
    }
    return notFound(QStringLiteral("Question not found."));
}

SandboxApi::Reply SandboxApi::_deleteQuestion(Call &call) {
    Json *contest = _contestById(call);
    if (!contest) return notFound(QStringLiteral("Contest not found."));
    const std::optional<qint64> id = identifier(call.params[1]);
    Json &questions = (*contest)["questions"];
    for (auto it = questions.begin(); it != questions.end(); ++it) {
        if (integer(member(*it, "id")) != id) continue;
        // Erasing invalidates the iterator, so the loop must end here and not go on to the
        // increment.
        questions.erase(it);
        return done(QStringLiteral("Question deleted."));
    }
    return notFound(QStringLiteral("Question not found."));
}

// ---- Competitions ----

SandboxApi::Reply SandboxApi::_competitions(Call &) {
    Json competitions = Json::array();
    for (const Json &competition : _competitionsList) competitions.push_back(_competitionView(competition, false));
    return withData(competitions);
}

SandboxApi::Reply SandboxApi::_competition(Call &call) {
    const Json *competition = _competitionById(call);
    if (!competition) return notFound(QStringLiteral("Competition not found."));
    return withData(_competitionView(*competition, true));
}

SandboxApi::Reply SandboxApi::_competitionResults(Call &call) {
    const Json *competition = _competitionById(call);
    if (!competition) return notFound(QStringLiteral("Competition not found."));
    std::vector<Json> rows;
    for (const Json &result : member(*competition, "results")) {
        const std::optional<qint64> playerId = integer(member(result, "player_id"));
        const Json *student = playerId ? findById(_studentsList, *playerId) : nullptr;
        const Json view = student ? _studentView(*student) : Json::object();
        // Unlike in a contest, a student no longer in the list has no recorded name to fall back
        // on: the row says "Former student" and class_name is null, because the view is empty.
        rows.push_back({{"institution_rank", 0},
                        {"overall_rank", member(result, "overall_rank")},
                        {"player_id", member(result, "player_id")},
                        {"player_name", student ? member(view, "username") : Json("Former student")},
                        {"class_name", member(view, "class_name")},
                        {"score", member(result, "score")},
                        {"correct_answers", member(result, "correct_answers")},
                        {"total_questions", member(result, "total_questions")},
                        {"time_taken", member(result, "time_taken")},
                        {"submitted_at", member(result, "submitted_at")}});
    }
    rankByScore(rows);
    Json results = Json::array();
    for (Json &row : rows) {
        // Ranks only the rows listed here, while overall_rank is passed on as recorded: students
        // placed 4th and 9th overall, in that score order, get 1 and 2.
        row["institution_rank"] = results.size() + 1;
        results.push_back(row);
    }
    // Competition results stand at the top level of the answer.
    return answer(200, {{"success", true},
                        {"competition", _competitionView(*competition, false)},
                        {"results", results},
                        {"stats", resultStats(results)}});
}

// The list doesn't depend on whether selection is open; that is tested only when players are added
// or removed.
SandboxApi::Reply SandboxApi::_availablePlayers(Call &call) {
    const Json *competition = _competitionById(call);
    if (!competition) return notFound(QStringLiteral("Competition not found."));
    Json available = Json::array();
    for (const Json &student : _studentsList) {
        const Json &selected = member(*competition, "selected");
        const bool taken = std::any_of(selected.begin(), selected.end(), [&](const Json &entry) {
            return integer(member(entry, "player_id")) == integer(member(student, "id"));
        });
        if (!taken) {
            // The view is const, and [] on a const JSON object requires the key to exist, so
            // _studentView must supply all four members.
            const Json view = _studentView(student);
            available.push_back({{"id", view["id"]}, {"username", view["username"]},
                                 {"email", view["email"]}, {"class_name", view["class_name"]}});
        }
    }
    return withData(available);
}

// Adds all the requested students or none: ids are first gathered in chosen, and the competition
// gains entries only after each check has passed. A closed selection is refused before the body is
// looked at.
SandboxApi::Reply SandboxApi::_selectPlayers(Call &call) {
    Json *competition = _competitionById(call);
    if (!competition) return notFound(QStringLiteral("Competition not found."));
    if (!_selectionOpen(*competition))
        return failure(422, QStringLiteral("Participant selection is closed for this competition."));

    const Json &ids = member(call.body, "playerIds");
    if (!ids.is_array() || ids.empty())
        return invalid({{"playerIds", {"Select at least one student."}}});
    // [] creates a null member when the competition has none yet; turning it into an array lets
    // the loops and the appends below treat it like any other.
    Json &selected = (*competition)["selected"];
    if (!selected.is_array()) selected = Json::array();
    std::vector<qint64> chosen;
    Errors errors;
    for (const Json &value : ids) {
        // Stricter than integer() alone: the string "7" or the number 7.0 is refused, although
        // integer() would read both as 7.
        const std::optional<qint64> id = value.is_number_integer() ? integer(value) : std::nullopt;
        if (!id || !_student(*id)) {
            errors.add("playerIds", QStringLiteral("%1 is not a student of this institution.").arg(text(value)));
            continue;
        }
        // Catches students selected earlier, and the search in chosen catches repeats within the
        // request: [5, 5] reports the second 5 as already selected and refuses the whole request.
        const bool already = std::any_of(selected.begin(), selected.end(), [&](const Json &entry) {
            return integer(member(entry, "player_id")) == id;
        });
        if (already || std::find(chosen.begin(), chosen.end(), *id) != chosen.end())
            errors.add("playerIds", QStringLiteral("%1 is already selected.").arg(text(member(*_student(*id), "username"))));
        else
            chosen.push_back(*id);
    }
    if (!errors.empty()) return invalid(errors.json());
    // With max_participants 10 and 8 selected, 2 places remain: three new students are refused,
    // two are accepted and the reply gives remaining_slots 0. A missing maximum counts as 0, which
    // leaves no places.
    const qint64 remaining =
        integer(member(*competition, "max_participants")).value_or(0) - qint64(selected.size());
    if (qint64(chosen.size()) > remaining)
        return invalid({{"playerIds", {utf8(remaining > 0
            ? QStringLiteral("Only %1 places remain in this competition.").arg(remaining)
            : QStringLiteral("This competition has no places left."))}}});

    for (const qint64 id : chosen) selected.push_back({{"player_id", id}, {"selected_at", utf8(_nowText())}});
    return withData({{"selected", chosen.size()}, {"remaining_slots", remaining - qint64(chosen.size())}},
                    chosen.size() == 1 ? QStringLiteral("1 student selected.")
                                       : QStringLiteral("%1 students selected.").arg(chosen.size()));
}

SandboxApi::Reply SandboxApi::_removePlayer(Call &call) {
    Json *competition = _competitionById(call);
    if (!competition) return notFound(QStringLiteral("Competition not found."));
    if (!_selectionOpen(*competition))
        return failure(422, QStringLiteral("Participant selection is closed for this competition."));
    // Matches on the recorded player_id and doesn't look the student up, so an entry can be
    // removed even when its student is no longer in the list. A segment that is no number matches
    // no entry with a player_id and ends in the 404.
    const std::optional<qint64> id = identifier(call.params[1]);
    Json &selected = (*competition)["selected"];
    for (auto it = selected.begin(); it != selected.end(); ++it) {
        if (integer(member(*it, "player_id")) != id) continue;
        selected.erase(it);
        return done(QStringLiteral("Participant removed."));
    }
    return notFound(QStringLiteral("This student is not selected for the competition."));
}
