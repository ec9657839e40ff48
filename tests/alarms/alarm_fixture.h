// Helpers of the timer and notice tests: a replaced clock, counted flashes
// and beeps, appointments, and a started program whose timer the test
// drives tick by tick.
#pragma once

#include <QDBusConnection>
#include <QtTest>
#include <ctime>
#include <memory>
#include <string>

#include "app/app_fixture.h"
#include "datetime/clock.h"
#include "datetime/test_env.h"
#include "dialogs/notice.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "platform/attention.h"

class fake_clock_c {
public:
    explicit fake_clock_c(std::time_t start) : t(start)
    {
        set_now_function([this] { return t; });
    }
    ~fake_clock_c() { set_now_function({}); }
    fake_clock_c(const fake_clock_c&) = delete;
    fake_clock_c& operator=(const fake_clock_c&) = delete;

    std::time_t t;
};

class attention_counter_c {
public:
    attention_counter_c()
    {
        set_attention_hook(
            [this](attention_kind kind, QWidget*) { ++(kind == attention_kind::flash ? flashes : beeps); });
    }
    ~attention_counter_c() { set_attention_hook({}); }
    attention_counter_c(const attention_counter_c&) = delete;
    attention_counter_c& operator=(const attention_counter_c&) = delete;

    int flashes = 0;
    int beeps = 0;
};

inline std::unique_ptr<one_time_appointment_c> one_time(std::time_t start, std::int32_t lead, std::int16_t priority,
                                                        std::int16_t status = STATUS_OPEN,
                                                        const std::string& summary = "Dentist")
{
    auto a = std::make_unique<one_time_appointment_c>();
    a->set_start(start);
    a->set_duration(1800);
    a->set_notice_lead(lead);
    a->set_priority(priority);
    a->set_status(status);
    a->set_summary(summary);
    return a;
}

inline void write_calendar(const QString& path, calendar_c& book)
{
    std::string error;
    QVERIFY2(write_book_file(QFile::encodeName(path).toStdString(), book, false, error) == 0, error.c_str());
}

// A program started at `start` on the replaced clock, in a folder of its
// own, its message boxes answered, its flashes and beeps counted. The
// timer's own ticks are stopped: the test calls the handler.
class alarm_env_c {
public:
    explicit alarm_env_c(std::time_t start) : clock(start) {}
    ~alarm_env_c() { app.reset(); }

    // Starts with `calendar` (a path, or none) as the calendar of the
    // settings.
    void start(const QString& calendar = QString())
    {
        if (!calendar.isEmpty())
            write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=" + QFile::encodeName(calendar) + "\n");
        app = start_app();
        QVERIFY(app);
        QVERIFY(frame()->clock_service().timer()->isActive());
        QCOMPARE(frame()->clock_service().timer()->interval(), 1000);
        frame()->clock_service().timer()->stop();
        // No bus: nothing reaches the desktop of whoever runs the tests.
        frame()->clock_service().use_buses(QDBusConnection(QStringLiteral("no bus")),
                                           QDBusConnection(QStringLiteral("no bus")));
    }

    main_window_c* frame() const { return app->main_window; }
    calendar_c* book() const { return frame()->book(); }

    void tick_at(std::time_t t)
    {
        clock.t = t;
        frame()->clock_service().timer_tick();
    }
    // Ticks every `step` seconds after the present moment through `end`.
    void run_until(std::time_t end, int step = 1)
    {
        while (clock.t < end)
            tick_at(std::min(end, clock.t + step));
    }

    // The notices on screen, oldest first.
    QList<notice_dialog_c*> notices() const
    {
        QList<notice_dialog_c*> shown;
        for (notice_dialog_c* n : notice_dialog_c::live())
            if (n->isVisible())
                shown << n;
        return shown;
    }

    temp_cwd_c cwd;
    answerer_c answers;
    attention_counter_c attention;
    fake_clock_c clock;
    std::unique_ptr<application_c> app;
};
