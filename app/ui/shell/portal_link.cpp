/*
 * Works out the address of the portal's password page from the API's base address and opens it in
 * the browser, treating an exception like a refusal to open.
 */
#include "ui/shell/portal_link.h"

#include "data/institution_api.h"
#include "ui/common/desktop_services.h"
#include "ui/common/widgets.h"

#include <QPointer>
#include <QWidget>

QUrl portalAddress(const QUrl &apiBase) {
    // The base must end in a slash: "/x/api/" leads to "/x/forgot-password", but "/x/api" would
    // lose "x" too.
    return apiBase.resolved(QUrl(QStringLiteral("../")))
        .resolved(QUrl(QStringLiteral("forgot-password")));
}

void openPortal(QWidget *context, const InstitutionApi &api) {
    QPointer<QWidget> screen(context);
    bool opened = false;
    try {
        opened = desktop::openUrl(portalAddress(api.base()));
    } catch (...) {
        opened = false;
    }
    if (!opened && screen)
        showNotice(screen,
                   QObject::tr("Could not open your browser. Open the Molvaro website directly."),
                   4000);
}
