#pragma once
// The platform API behind the sandbox server: in-memory state seeded from
// JSON, a route table of every endpoint, and the handlers that read and change
// the state. Transport, fault switches and logging live in SandboxServer.

#include "https_server.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

class SandboxApi {
public:
    using Clock = std::function<QDateTime()>;

    // `seed` has its relative dates resolved already.
    SandboxApi(const Json &seed, int tokenLifetimeSeconds, Clock clock);

    // Answers one request whose path starts with /api/.
    HttpResponse handle(const HttpRequest &request);

    // The seed's demo accounts (email, password, role, name).
    const Json &accounts() const { return _accounts; }

    // What a handler answers: a JSON object, or a file's bytes.
    struct Reply {
        int status = 200;
        Json body;
        QByteArray contentType;  // set for a file answer
        QByteArray bytes;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    // One matched request as the handlers see it.
    struct Call {
        const HttpRequest &request;
        QStringList params;       // the {…} segments of the route, decoded, in order
        Json body{};              // the JSON body, or the text fields of a form
        QMap<QString, QString> query{};
        const Json *account = nullptr;  // the signed-in account
        QString token{};
        QByteArray fileName{};    // an uploaded file (multipart bodies only)
        QByteArray fileType{};
        QByteArray fileData{};
        bool hasFile = false;
    };

private:
    enum class Access { Public, Signed, Institution };
    using Handler = Reply (SandboxApi::*)(Call &);
    struct Route {
        QByteArray method;
        QStringList pattern;  // segments; "{…}" matches any one segment
        Access access;
        Handler handler;
    };
    struct Session {
        const Json *account;
        QDateTime expires;
    };
    struct LoginThrottle {
        int failures = 0;
        QDateTime lockedUntil;
    };
    struct Receipt {
        QByteArray contentType;
        QByteArray bytes;
    };

    static std::vector<Route> _routes();
    std::optional<Reply> _authorise(Call &call, Access access);
    std::optional<Reply> _readBody(Call &call);
    QDateTime _now() const { return _clock(); }
    QString _nowText() const;

    // Authentication and profile
    Reply _login(Call &call);
    Reply _logout(Call &call);
    Reply _profile(Call &call);
    Reply _updateProfile(Call &call);

    // Workspace: dashboard, students, membership requests, classes
    Reply _dashboard(Call &call);
    Reply _students(Call &call);
    Reply _requests(Call &call);
    Reply _acceptRequest(Call &call);
    Reply _rejectRequest(Call &call);
    Reply _assignClass(Call &call);
    Reply _classes(Call &call);
    Reply _createClass(Call &call);
    Reply _classStudents(Call &call);

    // Contests and their questions
    Reply _contests(Call &call);
    Reply _createContest(Call &call);
    Reply _contest(Call &call);
    Reply _updateContest(Call &call);
    Reply _deleteContest(Call &call);
    Reply _contestStatus(Call &call);
    Reply _contestResults(Call &call);
    Reply _createQuestion(Call &call);
    Reply _updateQuestion(Call &call);
    Reply _deleteQuestion(Call &call);

    // Competitions and their participants
    Reply _competitions(Call &call);
    Reply _competition(Call &call);
    Reply _competitionResults(Call &call);
    Reply _availablePlayers(Call &call);
    Reply _selectPlayers(Call &call);
    Reply _removePlayer(Call &call);

    // Subscription, payments and support
    Reply _subscription(Call &call);
    Reply _subscriptionHistory(Call &call);
    Reply _plans(Call &call);
    Reply _requestTrial(Call &call);
    Reply _payments(Call &call);
    Reply _payment(Call &call);
    Reply _submitPayment(Call &call);
    Reply _receipt(Call &call);
    Reply _tickets(Call &call);
    Reply _ticket(Call &call);
    Reply _createTicket(Call &call);
    Reply _replyTicket(Call &call);

    // Records as answered, with the members derived from the rest of the state
    Json _studentView(const Json &student) const;
    Json _contestView(const Json &contest, bool withQuestions) const;
    Json _competitionView(const Json &competition, bool withPlayers) const;
    Json _subscriptionView(const Json &subscription) const;
    Json _ticketView(const Json &ticket, bool withReplies) const;
    QString _computedStatus(const Json &event) const;
    bool _selectionOpen(const Json &competition) const;

    Json *_student(qint64 id);
    const Json *_class(qint64 id) const;
    Json *_contestById(const Call &call);
    Json *_competitionById(const Call &call);
    const Json *_plan(qint64 id) const;
    Json _validateContest(const Json &contest) const;
    Json _validateQuestion(const Json &body) const;
    void _seedReceipts();

    Clock _clock;
    int _tokenLifetimeSeconds;
    Json _accounts;
    Json _institution;
    std::vector<Json> _classesList;
    std::vector<Json> _studentsList;
    std::vector<Json> _requestsList;
    std::vector<Json> _contestsList;
    std::vector<Json> _competitionsList;
    std::vector<Json> _plansList;
    std::vector<Json> _subscriptions;  // oldest first; the current one is marked "current"
    std::vector<Json> _paymentsList;
    std::vector<Json> _ticketsList;
    std::map<QString, Session> _sessions;
    std::map<QString, LoginThrottle> _throttle;
    std::map<QString, Receipt> _receipts;
    std::map<std::string, qint64> _lastIds;  // highest identifier used, per kind of record
    qint64 _newId(const std::string &kind);
};
