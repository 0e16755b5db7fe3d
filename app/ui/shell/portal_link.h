#pragma once
// The link from the sign-in screen to the web portal's password page.

#include <QUrl>

class InstitutionApi;
class QWidget;

// The password page of the web portal: "forgot-password" at the server's
// root, one level above the API's base address (…/api/ gives …/forgot-password).
QUrl portalAddress(const QUrl &apiBase);

// Opens the password page in the system browser. When nothing was opened,
// shows a transient notice on `context` (if it still exists). Never throws.
void openPortal(QWidget *context, const InstitutionApi &api);
