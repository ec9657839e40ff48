// Helpers of the view tests: a started application with a fresh calendar,
// appointments added to it, local moments and pixels of drawn views.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QtTest>
#include <ctime>
#include <memory>
#include <string>

#include "app/app_fixture.h"
#include "datetime/clock.h"
#include "datetime/test_env.h"
#include "model/calendar.h"
#include "views/viewwin.h"

// A local moment, at noon unless an hour is given.
inline std::time_t local_time(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return local_moment(year, month, day, hour, minute, second);
}

// "1995-03-22 09:30:00" of a moment, for readable failures.
inline QByteArray iso_text(std::time_t t)
{
    return QByteArray::fromStdString(local_format(t, "%Y-%m-%d %H:%M:%S"));
}

// A running application in a folder of its own, with a new calendar titled
// "Work" open and the clock fixed.
class view_app_c {
public:
    explicit view_app_c(std::time_t today, bool with_book = true)
    {
        set_now_function([today] { return today; });
        app = start_app();
        frame = app->main_frame;
        frame->current_date = today;
        if (with_book) {
            dialogs.then([](QDialog* d) {
                d->findChild<QLineEdit*>()->setText(QStringLiteral("Work"));
                return int{QDialog::Accepted};
            });
            frame->dispatch(cm_new);
        }
    }
    ~view_app_c()
    {
        app.reset();
        set_now_function({});
    }
    view_app_c(const view_app_c&) = delete;
    view_app_c& operator=(const view_app_c&) = delete;

    app_book_c& book() { return *frame->book(); }
    viewwin_c& host() { return *frame->view_host(); }

    void show(int view)
    {
        frame->dispatch(view);
        frame->repaint_view();
    }

    app_1time_c* add(std::time_t start, const std::string& summary, std::int16_t priority = PRIORITY_MEDIUM,
                     std::int16_t status = STATUS_OPEN, std::int32_t lead = 1800)
    {
        auto* a = new app_1time_c(false);
        a->set_start(start);
        a->set_duration(3600);
        a->set_notice_lead(lead);
        a->set_summary(summary);
        a->set_priority(priority);
        a->set_status(status);
        book().onetime.add(a);
        return a;
    }

    app_repeat_c* add_daily(std::time_t start, const std::string& summary)
    {
        auto* a = new app_repeat_c(false);
        a->set_start(start);
        a->set_duration(1800);
        a->set_notice_lead(0);
        a->set_summary(summary);
        a->set_unit(UNIT_DAY);
        a->set_count(1);
        a->set_until_value(FOREVER);
        book().repeating.add(a);
        return a;
    }

    // An included calendar named "family" with one appointment.
    void include_one(std::time_t start, const std::string& summary)
    {
        auto included = std::make_unique<app_book_c>("Family", true);
        auto* a = new app_1time_c(true);
        a->set_start(start);
        a->set_duration(3600);
        a->set_summary(summary);
        included->onetime.insert_loaded(a);
        book().includes.put_front("family", std::move(included));
    }

    temp_cwd_c cwd;
    answerer_c answers;
    dialog_script_c dialogs;
    std::unique_ptr<myapp_c> app;
    framewin_c* frame = nullptr;
};

// Whether an image holds a pixel of exactly this colour inside `area`.
inline bool has_colour(const QImage& image, const QColor& colour, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    const QRgb want = colour.rgb();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                return true;
    return false;
}
