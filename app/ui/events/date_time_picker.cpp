#include "ui/events/date_time_picker.h"

#include "ui/common/dialogs.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

using namespace Qt::StringLiterals;

namespace {

// A picker dialog: `content` over "Cancel" and "Choose". Enter anywhere but
// on "Cancel" chooses; Escape and a click outside cancel.
TitledDialog *pickerDialog(const QString &title, QWidget *content, QWidget *parent) {
    auto *dialog = new TitledDialog(title, content, parent);
    dialog->setObjectName(u"pickerDialog"_s);
    auto *cancel = dialogButton(QObject::tr("Cancel"), DialogButton::Dismiss, dialog);
    auto *choose = dialogButton(QObject::tr("Choose"), DialogButton::Accept, dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(choose, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->buttons()->addWidget(cancel);
    dialog->buttons()->addWidget(choose);
    content->setFocus(Qt::OtherFocusReason);
    return dialog;
}

}  // namespace

QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *parent, QString dateTitle, QString timeTitle,
                                                   QDateTime current) {
    QPointer<QWidget> self(parent);
    const QDateTime local = current.toLocalTime();

    auto *calendar = new QCalendarWidget;
    calendar->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    calendar->setFirstDayOfWeek(QLocale::system().firstDayOfWeek());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setSelectedDate(local.date());
    calendar->setAccessibleName(dateTitle);
    calendar->setMinimumSize(320, 240);
    auto *days = pickerDialog(dateTitle, calendar, parent);
    // A double click or Enter on a day chooses it.
    QObject::connect(calendar, &QCalendarWidget::activated, days, &QDialog::accept);
    QPointer<QCalendarWidget> dayChoice(calendar);
    const int dayResult = co_await showDialog(days);
    if (!self || !dayChoice || dayResult != QDialog::Accepted) co_return std::nullopt;
    const QDate day = dayChoice->selectedDate();

    auto *time = new QTimeEdit(QTime(local.time().hour(), local.time().minute()));
    time->setDisplayFormat(u"HH:mm"_s);
    time->setAccessibleName(timeTitle);
    time->setMinimumWidth(160);
    auto *clock = pickerDialog(timeTitle, time, parent);
    QPointer<QTimeEdit> timeChoice(time);
    const int timeResult = co_await showDialog(clock);
    if (!self || !timeChoice || timeResult != QDialog::Accepted) co_return std::nullopt;
    const QTime picked = timeChoice->time();
    co_return QDateTime(day, QTime(picked.hour(), picked.minute()), Qt::LocalTime);
}
