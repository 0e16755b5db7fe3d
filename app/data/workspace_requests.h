#pragma once
// The workspace's own requests (dashboard, listings, membership decisions,
// class assignment and creation, institution profile): each one built here
// with its exact method, path, query and body, and sent through
// InstitutionApi::request. Identifiers the server sent are inserted into
// paths as single percent-encoded segments.

#include "data/institution_api.h"

#include <QString>

struct ApiCall {
    QString method;
    QString path;
    std::optional<Json> body;
};

namespace workspace {

ApiCall dashboard();
// The students of the institution named by the profile's `institution_id`.
ApiCall students(const Json &profile, int page);
ApiCall membershipRequests(int page);
ApiCall decide(const Json &requestId, bool accept);
ApiCall assignClass(const Json &studentId, const Json &classId);
ApiCall classes();
ApiCall createClass(const QString &name, const QString &level);
ApiCall classStudents(const Json &classId);
ApiCall contests();
ApiCall competitions();
ApiCall profile();
// All six texts are sent trimmed.
ApiCall updateProfile(const QString &institutionName, const QString &email, const QString &phone,
                      const QString &website, const QString &address, const QString &description);

}  // namespace workspace

// Sends a built call.
QCoro::Task<Json> send(InstitutionApi &api, ApiCall call);
