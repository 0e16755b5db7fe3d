#pragma once
// The main screen of a signed-in institution: an application bar, the
// navigation of ten sections (a fixed panel on wide windows, a drawer on
// narrow ones) and the body of the current section, loaded from the server.
// The sections use its current load and its one-action-at-a-time runner
// (both shared parts of every screen), transient notices, confirmation,
// titled panels, the date format and opening an event page.

#include "data/institution_api.h"
#include "ui/common/dialogs.h"
#include "ui/common/focus_keeper.h"
#include "ui/common/icons.h"
#include "ui/workspace/navigation.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActionRunner;
class BatchProgress;
class BusyIndicator;
class ElidedLabel;
class LoadState;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class NavigationList;
class ListingModel;
struct ListingCell;

// One field of the profile editor.
struct EditField {
    QString key;    // the key its text is sent under
    QString label;
    int limit = 255;
    bool multiline = false;  // one to three lines, growing with the text
};

class Workspace : public QWidget {
    Q_OBJECT
public:
    // Navigation is a fixed panel from this width on, a drawer below it.
    static constexpr int kWideLayout = 900;
    static constexpr int kPanelWidth = 248;

    // Borrows `api`, which outlives every workspace.
    explicit Workspace(InstitutionApi *api, QWidget *parent = nullptr);
    ~Workspace() override;

    int section() const { return int(_section); }
    int page() const { return _page; }
    bool busy() const;
    // The session profile this workspace was created for.
    const std::shared_ptr<Json> &profile() const { return _session; }
    // Where keyboard focus given to the workspace goes: the current section's
    // navigation entry, or the menu button while the navigation is a drawer.
    QWidget *focusTarget() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Loading: the request of the current section (an empty object at once
    // for the account sections).
    QCoro::Task<Json> _load();
    // Starts a load and makes it the current one; its answer is shown only
    // if no newer load was started meanwhile.
    void _fetch();
    // Loads the current section and page again, if still on screen.
    void _reload();
    // Switches to `index` on page 1 (also when it is shown already); ignored while busy.
    void _select(int index);
    // Shows `page` of the current section (pagination of the listings).
    void _setPage(int page);

    // Runs one user action: ignored while busy; sets busy for its duration;
    // a failure becomes a notice, and nothing is reloaded after one.
    QCoro::Task<> _action(std::function<QCoro::Task<>()> operation);
    // A transient notice at the bottom of the window, if still on screen.
    void _message(const QString &text);
    // Asks the user; true only for "Confirm".
    QCoro::Task<bool> _confirm(QString title, QString message, Confirmation kind = Confirmation::Reversible);
    // A card with `title` in the title style and `content` below it.
    QWidget *_panel(const QString &title, QWidget *content);
    // A server time stamp as day/month/year in local time, or "—".
    static QString _date(const Json &value);
    // Pushes the event page for a contest or competition record and reloads
    // the section once that page has closed.
    QCoro::Task<> _openEvent(Json record);
    // Registers a control that starts an action: disabled while busy.
    void _busyControl(QWidget *control);

    // Section bodies, built from a finished load.
    QWidget *_overview(const Json &stats);
    QWidget *_listing(const Json &response);
    QWidget *_profileView(const Json &profile);
    QWidget *_account(Section section);

    // Listings of sections 1 to 5: the cells of one row of the current
    // section in column order (`dates` holds the dates already shown, by
    // their server text), and the two-line identity cell.
    QList<ListingCell> _cells(const Json &row, QHash<QString, QString> &dates) const;
    static ListingCell _identity(const QString &first, const QString &second);
    // The create buttons of the Classes and Contests listings.
    QCoro::Task<> _createContest();
    QCoro::Task<> _createClass();
    // Row actions: approve or reject a membership request, assign a student
    // to a class, show the students of a class.
    QCoro::Task<> _resolve(Json request, bool approve);
    QCoro::Task<> _assign(Json student);
    // The class chosen in the class choice dialog titled `title`, from the
    // classes loaded now; nothing when there is none or it was cancelled.
    QCoro::Task<std::optional<Json>> _chooseClass(QString title);
    // Decisions on the rows chosen in a listing, sent one by one in order
    // as one action, shown on `progress`; the listing is loaded again after,
    // with the batch's outcome above it and the rows not decided chosen.
    enum class Bulk { Approve, Reject, Assign };
    QCoro::Task<> _bulk(Bulk kind, QList<Json> records, QPointer<BatchProgress> progress);
    // The row of a listing that chooses rows and decides on them.
    QWidget *_bulkBar(ListingModel *model, QList<Json> rows, QWidget *parent);
    QCoro::Task<> _classStudents(Json schoolClass);
    // Institution profile: edits it in a dialog, saves it and merges the
    // answer into the session's profile record.
    QCoro::Task<> _profile(Json profile);
    // The profile's edit dialog: the trimmed text of every field by key, or
    // nothing when it was closed without saving.
    QCoro::Task<std::optional<QMap<QString, QString>>> _edit(QList<EditField> fields, Json initial,
                                                            QStringList required);

private:
    void _redraw();
    void _showBody();
    void _applyBusy();
    void _holdFocus();
    void _restoreFocus();
    void _layoutForWidth();
    void _openDrawer();
    void _closeDrawer(std::function<void()> then = {});

    InstitutionApi *_api;
    std::shared_ptr<Json> _session;  // the session profile this workspace belongs to
    Section _section = Section::Overview;
    int _page = 1;
    LoadState *_loads;
    ActionRunner *_runner;
    std::optional<bool> _wide;
    // The outcome of the last batch, shown above its section's listing until
    // the next action, and the records it left undecided (by id), which stay
    // chosen as long as it is shown.
    struct BatchOutcome {
        Section section;
        QString text;
        QSet<QByteArray> chosen;
    };
    std::optional<BatchOutcome> _outcome;

    QToolButton *_menu;
    BusyIndicator *_progress;
    QToolButton *_signOut;
    NavigationList *_panelNav;
    QWidget *_panelBox;
    QWidget *_drawer;
    QWidget *_scrim;
    NavigationList *_drawerNav;
    QWidget *_bodyArea;
    QVBoxLayout *_bodyLayout;
    QLabel *_title;
    ElidedLabel *_institution;
    QToolButton *_refresh;
    QWidget *_body = nullptr;
    int _shownLoad = 0;  // sequence number of the load the body was built from
    int _shownState = -1;
    std::optional<Section> _bodySection;
    FocusKeeper _focus;
};
