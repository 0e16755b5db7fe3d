#include "ui/events/date_time_picker.h"

#include "ui/common/dialogs.h"
#include "ui/common/theme.h"
#include "ui/common/icons.h"

#include <QCalendarWidget>
#include <QToolButton>
#include <QTextCharFormat>
#include <QHBoxLayout>
#include <QKeyEvent>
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

// Digits typed into a calendar start a typed date, ended by Enter, Escape or
// a pause. Qt (6.4) keeps that entry's state apart from its widgets and loses
// it when the calendar goes before the entry has ended (a picker closed right
// after typing), so this calendar ends the entry first, as Escape would.
class DayCalendar : public QCalendarWidget {
public:
    using QCalendarWidget::QCalendarWidget;
    ~DayCalendar() override {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        for (QObject *child : children())
            if (qstrcmp(child->metaObject()->className(), "QCalendarTextNavigator") == 0)
                child->eventFilter(this, &escape);
    }
};

// The month of `selected`, from 2000-01-01 to 2100-01-01, weeks starting on
// the system's first day.
QCalendarWidget *dayCalendar(const QString &title, const QDate &selected) {
    auto *calendar = new DayCalendar;
    calendar->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    calendar->setFirstDayOfWeek(QLocale::system().firstDayOfWeek());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setSelectedDate(selected);
    calendar->setAccessibleName(title);
    calendar->setMinimumSize(320, 240);
    // The month arrows in the application's own glyphs, and weekends like
    // any other day (not in red).
    const std::pair<const char *, Glyph> arrows[] = {{"qt_calendar_prevmonth", Glyph::ChevronLeft},
                                                     {"qt_calendar_nextmonth", Glyph::ChevronRight}};
    for (const auto &[name, glyph] : arrows) {
        if (auto *arrow = calendar->findChild<QToolButton *>(QLatin1String(name))) {
            arrow->setIcon(glyphIcon(glyph, Qt::white));
            arrow->setIconSize(QSize(20, 20));
        }
    }
    QTextCharFormat weekend;
    weekend.setForeground(theme::onSurface());
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    return calendar;
}

}  // namespace

// The arguments are taken by value because the coroutine still uses them after it has been
// suspended, when a caller's temporaries may be gone.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *parent, QString dateTitle, QString timeTitle,
                                                   QDateTime current) {
    QPointer<QWidget> self(parent);
    const QDateTime local = current.toLocalTime();

    QCalendarWidget *calendar = dayCalendar(dateTitle, local.date());
    auto *days = pickerDialog(dateTitle, calendar, parent);
    // A double click or Enter on a day chooses it.
    QObject::connect(calendar, &QCalendarWidget::activated, days, &QDialog::accept);
    // The calendar may be deleted along with its dialog, so this pointer is tested before the
    // chosen day is read.
    QPointer<QCalendarWidget> dayChoice(calendar);
    const int dayResult = co_await showDialog(days);
    if (!self || !dayChoice || dayResult != QDialog::Accepted) co_return std::nullopt;
    const QDate day = dayChoice->selectedDate();

    // Seconds are dropped here and again in the result: 10:15:42 is offered as 10:15 and comes
    // back as 10:15:00.
    auto *time = new QTimeEdit(QTime(local.time().hour(), local.time().minute()));
    time->setDisplayFormat(u"HH:mm"_s);
    time->setAccessibleName(timeTitle);
    time->setMinimumWidth(180);
    time->setFont(theme::font(20));
    auto *clock = pickerDialog(timeTitle, time, parent);
    QPointer<QTimeEdit> timeChoice(time);
    const int timeResult = co_await showDialog(clock);
    // Cancelling the time also discards the day picked before.
    if (!self || !timeChoice || timeResult != QDialog::Accepted) co_return std::nullopt;
    const QTime picked = timeChoice->time();
    co_return QDateTime(day, QTime(picked.hour(), picked.minute()), Qt::LocalTime);
}
