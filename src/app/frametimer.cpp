// The frame's one-second timer: the clock in the status bar, the day change
// at midnight, the autosave every five minutes, the notice scan once a
// minute; and what the frame does before the computer sleeps and after it
// wakes up.
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QTimer>
#include <cstdlib>

#include "app/framewin.h"
#include "platform/gui_text.h"
#include "app/myapp.h"
#include "datetime/clock.h"
#include "datetime/nls.h"
#include "datetime/timeval.h"
#include "dialogs/notice.h"
#include "model/calendar.h"
#include "platform/attention.h"
#include "platform/desktop_notice.h"
#include "platform/message_box.h"
#include "platform/sleep_watcher.h"
#include "views/viewwin.h"

namespace {

constexpr int timer_period_ms = 1000;
// The autosave comes at the first tick more than this after the last check.
constexpr std::time_t autosave_seconds = 300;

enum : int { power_suspend = 1, power_resume = 2, power_resume_critical = 3 };

}  // namespace

void framewin_c::start_timer()
{
    clock_timer_ = new QTimer(this);
    clock_timer_->setObjectName(QStringLiteral("clock_timer"));
    clock_timer_->setInterval(timer_period_ms);
    connect(clock_timer_, &QTimer::timeout, this, &framewin_c::timer_tick);
    clock_timer_->start();
    if (!clock_timer_->isActive()) {
        message_box(this, QStringLiteral("Internal Error:\nNo Timers Left"), mb_icon::warning, mb_buttons::ok);
        std::exit(1);
    }
    use_buses(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

void framewin_c::use_buses(const QDBusConnection& system_bus, const QDBusConnection& session_bus)
{
    delete sleep_watcher_;
    sleep_watcher_ = new sleep_watcher_c(system_bus, this);
    connect(sleep_watcher_, &sleep_watcher_c::about_to_sleep, this, [this] { power_event(power_suspend); });
    connect(sleep_watcher_, &sleep_watcher_c::resumed, this, [this] { power_event(power_resume); });
    delete desktop_notifier_;
    desktop_notifier_ = new desktop_notifier_c(session_bus, this);
}

QString framewin_c::clock_text(const std::tm& t, bool hour_24)
{
    const QString day = QString::fromLatin1(day_name(monday_index(t.tm_wday))).left(3);
    int hour = t.tm_hour;
    if (!hour_24 && hour > 12)
        hour -= 12;
    const char separator = t.tm_sec % 2 != 0 ? ':' : ' ';
    const char suffix = hour_24 ? ' ' : (t.tm_hour >= 12 ? 'p' : 'a');
    return QString::asprintf("%s %2d/%d %2d%c%02d%c", day.toLatin1().constData(), t.tm_mon + 1, t.tm_mday, hour,
                             separator, t.tm_min, suffix);
}

void framewin_c::timer_tick()
{
    timer_state_t& s = timer_state_;
    // Ticks that come through a message box opened below are dropped.
    if (s.in_timer)
        return;
    struct in_timer_t {
        bool& flag;
        explicit in_timer_t(bool& f) : flag(f) { flag = true; }
        ~in_timer_t() { flag = false; }
    } running(s.in_timer);

    const std::time_t moment = now();
    const std::tm t = local_fields(moment);

    if (clock_gadget_)
        clock_gadget_->setText(clock_text(t, config().hour_24 != 0));

    if (t.tm_mday != s.day || t.tm_mon != s.month || t.tm_year != s.year) {
        update_caption();
        // The views follow only when they showed the day that has ended.
        const std::tm shown = local_fields(current_date());
        if (shown.tm_mday == s.day && shown.tm_mon == s.month && shown.tm_year == s.year) {
            set_current_date(moment);
            repaint_view();
        }
        s.day = t.tm_mday;
        s.month = t.tm_mon;
        s.year = t.tm_year;
    }

    // Cleared before the book is asked for: a calendar closed during the
    // second after an autosave must not leave the text and cursor behind.
    if (s.autosave_shown) {
        s.autosave_shown = false;
        set_status_text(QString());
        QApplication::restoreOverrideCursor();
    }

    if (!book())
        return;

    if (moment - last_autosave > autosave_seconds)
        autosave(moment);

    if (t.tm_min != s.minute || t.tm_hour != s.hour || t.tm_mday != s.mday) {
        s.minute = t.tm_min;
        s.hour = t.tm_hour;
        s.mday = t.tm_mday;
        notice_scan(moment);
    }
}

void framewin_c::autosave(std::time_t moment)
{
    timer_state_t& s = timer_state_;
    last_autosave = moment;
    if (document_->can_save_silently() && book()->is_changed()) {
        // Over every child as well, whose own cursors would hide the frame's.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        set_status_text(QStringLiteral("Autosaving calendar..."));
        // The text and the cursor stay until the next tick.
        s.autosave_shown = true;
        if (!book()->readonly)
            document_->write_calendar_file();
    }
    app_.save_settings();
}

void framewin_c::notice_scan(std::time_t moment)
{
    app_book_c* book = this->book();
    int notices = 0;
    int beeps = 0;
    std::time_t t = book->last_notified + 1;
    book->reset_search();
    std::time_t when = 0;
    app_base_c* a = book->find_next(t, when, true);
    while (a && when <= moment) {
        t = when;
        const std::int16_t status = a->status();
        if (status != STATUS_CLOSED && status != STATUS_CANCELLED && a->priority() != PRIORITY_LOW) {
            book->set_last_notified(moment);
            auto* notice = new notice_dialog_c(this, a, when);
            notice->show();
            if (desktop_notifier_)
                desktop_notifier_->notify(app_.name(), from_model_text(a->summary()),
                                          notice_dialog_c::when_text(notice->occurrence_start()));
            ++notices;
            if (a->priority() != PRIORITY_MEDIUM)
                ++beeps;
        }
        a = book->find_next(t, when, true);
    }
    if (notices > 0) {
        update_caption();
        flash_window(this);
    }
    if (beeps > 0)
        warning_beep();
}

int framewin_c::power_event(int event)
{
    switch (event) {
    case power_suspend:
        // Written also when unchanged, so the file is sure to be whole
        // before the machine sleeps.
        if (document_->can_save_silently() && !book()->readonly)
            document_->write_calendar_file();
        return 1;
    case power_resume:
    case power_resume_critical:
        set_current_date(now());
        repaint_view();
        return 0;
    default:
        return 0;
    }
}
