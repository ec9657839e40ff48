// Shows the day, week (two and three columns) and month views of a small
// calendar, a week with an all-day appointment, and the Day Selector, and saves a picture of the screen for each
// into the folder given as the first argument (default /tmp). Meant to run
// under a virtual X server; not a test.
#include <QApplication>
#include <QTimer>

#include "views/day_selector.h"
#include "views_fixture.h"

int main(int argc, char** argv)
{
    set_tz("Europe/Berlin");
    QApplication qapp(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");

    // Wednesday, 18 March 2026, 10:00.
    view_app_c v(local_time(2026, 3, 18, 10));
    v.frame->move(0, 0);
    v.frame->resize(1000, 740);
    v.add(local_time(2026, 3, 16, 9), "Team meeting");
    v.add(local_time(2026, 3, 16, 14, 30), "Dentist");
    v.add(local_time(2026, 3, 17, 8, 15), "Train to Hamburg", PRIORITY_HIGH);
    v.add(local_time(2026, 3, 17, 16), "Report finished", PRIORITY_MEDIUM, STATUS_CLOSED);
    v.add(local_time(2026, 3, 18, 10), "Budget review");
    v.add(local_time(2026, 3, 18, 12, 30), "Lunch with Anna");
    v.add(local_time(2026, 3, 18, 17), "Call the bank", PRIORITY_LOW);
    // An early, a late and three in one hour: each on a line of its own.
    v.add(local_time(2026, 3, 18, 5, 45), "Early train to Munich", PRIORITY_HIGH);
    v.add(local_time(2026, 3, 18, 16, 0), "Tea with the team");
    v.add(local_time(2026, 3, 18, 16, 16), "Call Bob back");
    v.add(local_time(2026, 3, 18, 16, 18), "Send the report", PRIORITY_MEDIUM, STATUS_CLOSED);
    v.add(local_time(2026, 3, 18, 22, 30), "Late film");
    v.add(local_time(2026, 3, 19, 11), "Interview");
    v.add(local_time(2026, 3, 20, 15), "Car service");
    v.add(local_time(2026, 3, 21, 10), "Market");
    v.add(local_time(2026, 3, 26, 13), "Quarterly planning", PRIORITY_HIGH);
    v.add_daily(local_time(2026, 3, 2, 7, 30), "Stand-up");
    v.include_one(local_time(2026, 3, 22, 15), "Grandma's birthday");
    v.include_one(local_time(2026, 3, 18, 19), "Choir");
    // A day fuller than its month cell: the cell shows the mark.
    for (int i = 0; i < 9; ++i)
        v.add(local_time(2026, 3, 24, 8 + i), "Workshop part " + std::to_string(i + 1));
    // Nothing is due for a notice while the pictures are taken.
    v.book().last_notified = local_time(2026, 3, 19);

    v.show(command_id::view_day);
    v.frame->show();
    // From 5:00, so that the early line is in the picture with the late one.
    day_view_c* day = v.host().day_view;
    day->scroll_bar()->setValue(day->entry(5)->geometry().top());
    save_screen_picture(dir, QStringLiteral("day_view"), v.frame);

    v.app->config.week_3column = 0;
    v.show(command_id::view_week);
    save_screen_picture(dir, QStringLiteral("week_view_2col"), v.frame);

    v.app->config.week_3column = 1;
    v.frame->repaint_view();
    save_screen_picture(dir, QStringLiteral("week_view_3col"), v.frame);

    v.show(command_id::view_month);
    save_screen_picture(dir, QStringLiteral("month_view"), v.frame);

    // Three days from Friday, beside the timed ones of those days.
    v.add_all_day(2026, 3, 20, 3, "Trade fair in Hanover");
    v.show(command_id::view_week);
    save_screen_picture(dir, QStringLiteral("week_view_all_day"), v.frame);

    v.frame->move(240, 0);
    v.frame->dispatch(command_id::view_day_selector);
    save_screen_picture(dir, QStringLiteral("day_selector"), v.frame);
    return 0;
}
