#include "app/clock_service.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdlib>
#include <vector>

#include "app/calendar_document.h"
#include "datetime/clock.h"
#include "datetime/languages.h"
#include "datetime/timeval.h"
#include "dialogs/missed_notices.h"
#include "dialogs/notice.h"
#include "model/calendar.h"
#include "platform/attention.h"
#include "platform/desktop_notice.h"
#include "platform/gui_text.h"
#include "platform/message_box.h"
#include "platform/sleep_watcher.h"
#include "platform/view_context.h"

namespace {

constexpr int timer_period_ms = 1000;
// The autosave comes at the first tick more than this after the last check.
constexpr std::time_t autosave_seconds = 300;

}  // namespace

local_day_t local_day_t::of(std::time_t moment)
{
    const std::tm t = local_fields(moment);
    return {t.tm_mday, t.tm_mon, t.tm_year};
}

clock_service_c::clock_service_c(QWidget* window, calendar_document_c& document, const config_t& config,
                                 const QString& program_name)
    : window_(window), document_(document), config_(config), program_name_(program_name), last_autosave_(now())
{
    // A save stores the notices not yet answered as not given, so that they
    // come again after a restart: those listed beside the windows as well.
    document_.set_earliest_open_notice([] { return notice_dialog_c::earliest_unanswered(); });
    timer_.setObjectName(QStringLiteral("clock_timer"));
    timer_.setInterval(timer_period_ms);
    connect(&timer_, &QTimer::timeout, this, &clock_service_c::timer_tick);
}

clock_service_c::~clock_service_c()
{
    if (state_.autosave_shown)
        QApplication::restoreOverrideCursor();
}

void clock_service_c::start()
{
    timer_.start();
    if (!timer_.isActive()) {
        message_box(window_, QStringLiteral("Internal Error:\nNo Timers Left"), mb_icon::warning, mb_buttons::ok);
        std::exit(1);
    }
    use_buses(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

void clock_service_c::use_buses(const QDBusConnection& system_bus, const QDBusConnection& session_bus)
{
    // The old watcher lets go of its lock before the new one asks for one.
    sleep_watcher_.reset();
    sleep_watcher_ = std::make_unique<sleep_watcher_c>(system_bus);
    connect(sleep_watcher_.get(), &sleep_watcher_c::about_to_sleep, this, [this] { power_event(power_suspend); });
    connect(sleep_watcher_.get(), &sleep_watcher_c::resumed, this, [this] { power_event(power_resume); });
    desktop_notifier_.reset();
    desktop_notifier_ = std::make_unique<desktop_notifier_c>(session_bus);
}

QString clock_service_c::clock_text(const std::tm& t, bool hour_24)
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

void clock_service_c::timer_tick()
{
    timer_state_t& s = state_;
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

    emit clock_text_changed(clock_text(t, config_.hour_24 != 0));
    emit ticked(moment);

    const local_day_t today{t.tm_mday, t.tm_mon, t.tm_year};
    if (today != s.day) {
        const local_day_t ended = s.day;
        s.day = today;
        emit day_changed(moment, ended);
    }

    // Cleared before the book is asked for: a calendar closed during the
    // second after an autosave must not leave the text and cursor behind.
    if (s.autosave_shown) {
        s.autosave_shown = false;
        emit status_text_changed(QString());
        QApplication::restoreOverrideCursor();
    }

    if (!document_.book())
        return;

    if (moment - last_autosave_ > autosave_seconds)
        autosave(moment);
    // The autosave may have reopened the calendar, and that may have failed.
    if (!document_.book())
        return;

    if (t.tm_min != s.minute || t.tm_hour != s.hour || t.tm_mday != s.mday) {
        s.minute = t.tm_min;
        s.hour = t.tm_hour;
        s.mday = t.tm_mday;
        notice_scan(moment);
    }
}

void clock_service_c::autosave(std::time_t moment)
{
    last_autosave_ = moment;
    if (document_.can_save_silently() && document_.book()->is_changed()) {
        // Over every child as well, whose own cursors would hide the frame's.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        emit status_text_changed(QStringLiteral("Autosaving calendar..."));
        // The text and the cursor stay until the next tick.
        state_.autosave_shown = true;
        if (!document_.book()->readonly)
            document_.write_calendar_file(save_reason::autosave);
    }
    emit settings_due();
}

void clock_service_c::notice_scan(std::time_t moment)
{
    calendar_c* book = document_.book();
    int notices = 0;
    int beeps = 0;
    // Beyond the few windows the frame shows, one window lists the rest.
    auto* frame = dynamic_cast<view_context_c*>(window_);
    std::vector<missed_notice_t> listed;
    std::time_t t = book->last_notified + 1;
    book->reset_search();
    std::time_t when = 0;
    appointment_c* a = book->find_next(t, when, true);
    while (a && when <= moment) {
        t = when;
        const std::int16_t status = a->status();
        if (status != STATUS_CLOSED && status != STATUS_CANCELLED && a->priority() != PRIORITY_LOW) {
            book->set_last_notified(moment);
            if (frame && notice_dialog_c::open_count() >= notice_dialog_c::max_open) {
                listed.push_back({a, when});
            } else {
                emit notice_due(a, when);
                // The desktop's notice names the occurrence, as the window does.
                if (desktop_notifier_)
                    desktop_notifier_->notify(program_name_, from_model_text(std::string(a->summary())),
                                              notice_dialog_c::when_text(occurrence_of_notice(*a, when), a->all_day()));
            }
            ++notices;
            if (a->priority() != PRIORITY_MEDIUM)
                ++beeps;
        }
        a = book->find_next(t, when, true);
    }
    if (!listed.empty()) {
        missed_notices_dialog_c::add(frame, listed);
        if (desktop_notifier_)
            desktop_notifier_->notify(program_name_,
                                      listed.size() == 1 ? QStringLiteral("One more notice is due")
                                                         : QStringLiteral("%1 more notices are due").arg(listed.size()),
                                      QStringLiteral("They are listed in a window of their own."));
    }
    if (notices > 0) {
        emit notices_shown();
        flash_window(window_);
    }
    if (beeps > 0)
        warning_beep();
}

int clock_service_c::power_event(int event)
{
    switch (event) {
    case power_suspend:
        // Written also when unchanged, so the file is sure to be whole
        // before the machine sleeps.
        if (document_.can_save_silently() && !document_.book()->readonly)
            document_.write_calendar_file(save_reason::sleep);
        return 1;
    case power_resume:
    case power_resume_critical: emit resumed(now()); return 0;
    default: return 0;
    }
}
