// The program's one-second clock: the clock field's text, the day change at
// midnight, the autosave every five minutes, the notice scan once a minute;
// and what is done before the computer sleeps and after it wakes up. It
// writes the calendar through the document and tells the frame the rest
// through its signals, so it runs without a frame.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <ctime>
#include <memory>

#include "app/config.h"

class QDBusConnection;
class QWidget;
class appointment_c;
class calendar_document_c;
class desktop_notifier_c;
class sleep_watcher_c;

// A day of the local calendar: the fields of a moment that name its date.
// All 0 is no day.
struct local_day_t {
    int day = 0;
    int month = 0;
    int year = 0;
    static local_day_t of(std::time_t moment);
    bool operator==(const local_day_t&) const = default;
};

class clock_service_c : public QObject {
    Q_OBJECT
public:
    // The power events: before sleeping, and the two kinds of resuming.
    enum : int { power_suspend = 1, power_resume = 2, power_resume_critical = 3 };

    // `window` parents the message boxes and is the window that flashes
    // for notices; `config` gives the clock's 12- or 24-hour form;
    // `program_name` titles the desktop's notices.
    clock_service_c(QWidget* window, calendar_document_c& document, const config_t& config,
                    const QString& program_name);
    ~clock_service_c() override;

    // Starts the timer and the watchers of sleep and of the desktop's
    // notification service; without a timer the program cannot run.
    void start();
    // One tick. The present moment comes from now() alone, so tests run
    // whole days by calling it with a replaced clock.
    void timer_tick();
    // A power event: power_suspend answers 1, anything else 0.
    int power_event(int event);
    // Replaces the buses of the sleep watcher and the desktop notices (the
    // system and the session bus from start on).
    void use_buses(const QDBusConnection& system_bus, const QDBusConnection& session_bus);

    // The clock field's text for local fields, in the 12- or 24-hour form.
    static QString clock_text(const std::tm& t, bool hour_24);

    QTimer* timer() { return &timer_; }
    sleep_watcher_c* sleep_watcher() const { return sleep_watcher_.get(); }

signals:
    // Every tick.
    void clock_text_changed(const QString& text);
    // Every tick, with the present moment (what runs on the program's clock).
    void ticked(std::time_t moment);
    // The first tick, and the first of every new day; `ended` is the day
    // of the tick before (no day at the first).
    void day_changed(std::time_t moment, const local_day_t& ended);
    // The autosave's status text, and its clearing a tick later.
    void status_text_changed(const QString& text);
    // The settings are to be written (at every autosave check).
    void settings_due();
    // One notice has come, for an appointment of the book at its notice
    // time; a receiver shows it before the scan goes on.
    void notice_due(appointment_c* appointment, std::time_t notice_time);
    // A scan gave notices: after the last of them.
    void notices_shown();
    // The computer woke up: the views go to the present moment.
    void resumed(std::time_t moment);

private:
    void autosave(std::time_t moment);
    void notice_scan(std::time_t moment);

    struct timer_state_t {
        bool in_timer = false;
        local_day_t day;  // the date of the previous tick
        bool autosave_shown = false;
        int minute = 0, hour = 0, mday = 0;  // the minute of the last scan
    };

    QWidget* window_;
    calendar_document_c& document_;
    const config_t& config_;
    QString program_name_;
    QTimer timer_;
    timer_state_t state_;
    // The autosave comes at the first tick more than five minutes after
    // this moment, the last check; the service's making at first.
    std::time_t last_autosave_;
    std::unique_ptr<sleep_watcher_c> sleep_watcher_;
    std::unique_ptr<desktop_notifier_c> desktop_notifier_;
};
