// Body of the account sections, which are not built yet: it shows what the
// section is and that it will come.

#include "ui/workspace.h"

#include <QWidget>

QWidget *Workspace::_account(int) {
    return _placeholder(tr("%1 will be available in a coming version.")
                            .arg(workspaceSections()[_section].label));
}
