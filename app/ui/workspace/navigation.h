#pragma once
// The navigation of the workspace: its ten sections and the list of their
// entries shown in the side panel and in the drawer.

#include "ui/common/icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>

// The sections of the workspace, in navigation order (the value is the
// entry's index). From Subscription on, the sections belong to the account.
enum class Section {
    Overview,
    Students,
    MembershipRequests,
    Classes,
    Contests,
    Competitions,
    InstitutionProfile,
    Subscription,
    Billing,
    Support,
};

// Whether `section` belongs to the account (it loads nothing itself).
constexpr bool isAccountSection(Section section) { return section >= Section::Subscription; }

struct WorkspaceSection {
    QString label;
    Glyph icon;
    QColor accent;
};

// The ten sections, in navigation order.
const QList<WorkspaceSection> &workspaceSections();
// The keys that choose the section at `index`: Ctrl+1 … Ctrl+9, Ctrl+0.
QKeySequence sectionKeys(int index);
// The label, icon and accent of one section.
const WorkspaceSection &sectionInfo(Section section);

class NavigationEntry;

// The logo, one entry per section and the version lines.
class NavigationList : public QWidget {
    Q_OBJECT
public:
    explicit NavigationList(QWidget *parent);

    void setCurrent(int index);
    void setBusy(bool busy);
    QAbstractButton *entry(int index) const;
    // Whether `entry` is the current section's entry.
    bool isCurrent(const QAbstractButton *entry) const;

signals:
    void chosen(int index);

private:
    QList<NavigationEntry *> _entries;
    int _current = 0;
};
