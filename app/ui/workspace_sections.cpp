// Bodies of the sections that are not built yet: the listings, the profile
// view and the account sections show what they are and that they will come.

#include "ui/workspace.h"

#include <QWidget>

QWidget *Workspace::_listing(const Json &) {
    return _placeholder(tr("%1 will be available in a coming version.")
                            .arg(workspaceSections()[_section].label));
}

QWidget *Workspace::_profileView(const Json &) {
    return _placeholder(tr("%1 will be available in a coming version.")
                            .arg(workspaceSections()[_section].label));
}

QWidget *Workspace::_account(int) {
    return _placeholder(tr("%1 will be available in a coming version.")
                            .arg(workspaceSections()[_section].label));
}
