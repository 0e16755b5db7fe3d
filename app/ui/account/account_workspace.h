#pragma once
// The body of the workspace's account sections: the subscription with its
// packages and history (0), the payments submitted for review (1) and the
// support tickets (2). From here payments are submitted and looked at, trials
// requested and tickets opened.
//
// The frame, the loads and the busy state are in account_workspace.cpp; the
// subscription sub-section is in account_subscription.cpp, and the payment
// and ticket listings in account_listing.cpp.

#include "data/account_repository.h"
#include "ui/common/focus_keeper.h"
#include "ui/common/icons.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ActionRunner;
class ErrorNotice;
class LoadState;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The notice shown after a payment was recorded: its reference, amount and
// review status.
QString paymentNotice(const Json &payment);

// A pressable card of a list: an icon, a title over a subtitle and a chevron.
class EntryCard : public QAbstractButton {
    Q_OBJECT
public:
    EntryCard(Glyph glyph, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    const QString &title() const { return _title; }
    const QString &subtitle() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Glyph _glyph;
    QString _title;
    QString _subtitle;
};

class AccountWorkspace : public QWidget {
    Q_OBJECT
public:
    enum SubSection { Subscription = 0, Billing = 1, Support = 2 };

    // Borrows `api`; the first load starts at once.
    AccountWorkspace(InstitutionApi *api, int subSection, QWidget *parent = nullptr);
    ~AccountWorkspace() override;

    int page() const { return _page; }
    bool busy() const;

    // The account screens' date: day/month/year in local time, or "Not supplied".
    static QString _date(const Json &value);

private:
    QCoro::Task<Json> _fetch();
    void _reload();
    QCoro::Task<> _run(std::function<QCoro::Task<>()> operation);

    // account_listing.cpp
    QWidget *_listing(const Json &response);
    QCoro::Task<> _details(Json row);
    QCoro::Task<> _openTicket(Json ticket);
    QCoro::Task<> _newTicket();
    // account_subscription.cpp
    QWidget *_subscriptions(const Json &response);
    QCoro::Task<> _payment(std::optional<qint64> planId, std::optional<Records> plans);
    QCoro::Task<> _trial(Json plan);

    void _redraw();
    void _showBody();
    void _followBusy(bool busy);
    void _restoreFocus();
    // A button of the body that rests while an action runs.
    void _rest(QAbstractButton *button);

    InstitutionApi *_api;
    AccountRepository _repository;
    int _subSection;
    int _page = 1;
    std::optional<QString> _error;
    std::optional<QString> _notice;
    LoadState *_loads;
    ActionRunner *_runner;

    QWidget *_content;
    QLabel *_ended;
    QToolButton *_refresh;
    QLabel *_working;
    ErrorNotice *_errorLine;
    QLabel *_noticeLine;
    QVBoxLayout *_bodyLayout;
    QWidget *_body = nullptr;
    // Keeps the focus on "the same" control while the body is rebuilt or busy.
    FocusKeeper _focus;
    int _shownLoad = -1;
    QList<QPointer<QAbstractButton>> _resting;
    std::function<void(bool)> _bodyBusy;
};
