// Moving the shown date: Previous, Next and Today in each view, the days of
// a week, the bounds of a day, and the texts and pictures of appointment
// lines.
#include <QtTest>

#include "views/view_common.h"
#include "views_fixture.h"

// Checks how the shown date moves and how a day's appointments become lines, mostly through
// tables: each function ending in _data fills the rows that the test of the same name then runs
// one by one. The free functions are called directly with times and compared with expected times,
// while the command tests build a view_app_c and go through its frame, so that the date, the view
// and the painted texts are seen together. The time zone and the replaced clock are state shared
// between all tests. Rows therefore carry their zone with them, and cleanup puts both back after
// each run.
class test_navigation : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each run of a test, once per data row, and also after a failed one.
    // Without it a row in Berlin time would leave its zone to the next test, whose times would
    // then be computed an hour or two off.
    void cleanup()
    {
        set_tz("UTC");
        set_now_function({});
    }

    // -----------------------------------------------------------------
    void step_page_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<command_id>("view");
        QTest::addColumn<int>("direction");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("expected");

        // The times come as functions because local_time depends on the zone in force. Plain
        // values would be computed before the body runs, still in the zone of the previous row:
        // 23:30 on 28 March 2026 is 22:30 UTC in Berlin, but 23:30 UTC in the other rows.
        auto row = [](const char* name, const char* tz, command_id view, int direction, auto from, auto to) {
            set_tz(tz);
            QTest::newRow(name) << QByteArray(tz) << view << direction << qint64(from()) << qint64(to());
        };
        row(
            "day next keeps the time", "UTC", command_id::view_day, 1, [] { return local_time(1995, 3, 22, 9, 30); },
            [] { return local_time(1995, 3, 23, 9, 30); });
        // 1995 is no leap year, so the day before 1 March is 28 February; the 9:30 stays.
        row(
            "day previous over a month", "UTC", command_id::view_day, -1, [] { return local_time(1995, 3, 1, 9, 30); },
            [] { return local_time(1995, 2, 28, 9, 30); });
        row(
            "week previous Wednesday 10:30", "UTC", command_id::view_week, -1,
            [] { return local_time(1995, 3, 22, 10, 30); }, [] { return local_time(1995, 3, 15, 10, 30); });
        row(
            "week next", "UTC", command_id::view_week, 1, [] { return local_time(1995, 12, 28, 8); },
            [] { return local_time(1996, 1, 4, 8); });
        // February 1995 has no 31st, so the day is cut to the 28th. A month step also lands at
        // noon, whereas day and week steps keep the time.
        row(
            "month previous from 31 March", "UTC", command_id::view_month, -1,
            [] { return local_time(1995, 3, 31, 9); }, [] { return local_time(1995, 2, 28, 12); });
        row(
            "month next from 31 January", "UTC", command_id::view_month, 1,
            [] { return local_time(1995, 1, 31, 18, 5); }, [] { return local_time(1995, 2, 28, 12); });
        // With no view there is no step: even the 18:05 stays, which a month step would have
        // turned into noon.
        row(
            "no view", "UTC", command_id::none, 1, [] { return local_time(1995, 1, 31, 18, 5); },
            [] { return local_time(1995, 1, 31, 18, 5); });
        // Calendar days across the changes of the clocks.
        row(
            "day next from 23:30 before spring", "Europe/Berlin", command_id::view_day, 1,
            [] { return local_time(2026, 3, 28, 23, 30); }, [] { return local_time(2026, 3, 29, 23, 30); });
        // Sunday 25 October has 25 hours. Taking 24 hours from Monday 00:30 would give Sunday
        // 01:30, so the step has to count calendar days and keep the clock time.
        row(
            "day previous from 00:30 after autumn", "Europe/Berlin", command_id::view_day, -1,
            [] { return local_time(2026, 10, 26, 0, 30); }, [] { return local_time(2026, 10, 25, 0, 30); });
        // These seven days last 167 hours. Adding 168 would arrive at 01:15 instead of 00:15.
        row(
            "week next over spring", "Europe/Berlin", command_id::view_week, 1,
            [] { return local_time(2026, 3, 23, 0, 15); }, [] { return local_time(2026, 3, 30, 0, 15); });
        // Here the seven days last 169 hours. Going back 168 would end at 00:45 on Tuesday the
        // 20th, a day off.
        row(
            "week previous over autumn", "Europe/Berlin", command_id::view_week, -1,
            [] { return local_time(2026, 10, 26, 23, 45); }, [] { return local_time(2026, 10, 19, 23, 45); });
        // The ends of 1970 to 2037 stop the steps.
        row(
            "day before 1970", "UTC", command_id::view_day, -1, [] { return local_time(1970, 1, 1, 10); },
            [] { return local_time(1970, 1, 1, 10); });
        row(
            "day after 2037", "UTC", command_id::view_day, 1, [] { return local_time(2037, 12, 31, 10); },
            [] { return local_time(2037, 12, 31, 10); });
        // 26 December plus seven days is 2 January 2038. The step is refused as a whole and not
        // cut to 31 December.
        row(
            "week after 2037", "UTC", command_id::view_week, 1, [] { return local_time(2037, 12, 26, 10); },
            [] { return local_time(2037, 12, 26, 10); });
        // Seven days before 6 January 1970 is 30 December 1969, so the date stays where it is.
        row(
            "week before 1970", "Europe/Berlin", command_id::view_week, -1, [] { return local_time(1970, 1, 6, 10); },
            [] { return local_time(1970, 1, 6, 10); });
        // The counterpart of the refused week: 24 plus 7 is 31 December, the last day still
        // allowed.
        row(
            "last week of 2037", "UTC", command_id::view_week, 1, [] { return local_time(2037, 12, 24, 10); },
            [] { return local_time(2037, 12, 31, 10); });
        // A refused month step returns the date untouched, with its 10:00 and not the noon of a
        // successful one.
        row(
            "month after 2037", "UTC", command_id::view_month, 1, [] { return local_time(2037, 12, 5, 10); },
            [] { return local_time(2037, 12, 5, 10); });
        set_tz("UTC");
    }

    void step_page()
    {
        QFETCH(QByteArray, tz);
        QFETCH(command_id, view);
        QFETCH(int, direction);
        QFETCH(qint64, from);
        QFETCH(qint64, expected);
        // All rows are built before the first one runs, so the zone must be set again here for the
        // step and for iso_text.
        set_tz(tz.constData());
        // The leading :: is needed because this test method has the same name and would hide the
        // free function.
        const std::time_t got = ::step_page(view_of_command(view), from, direction);
        // The texts come first so that a failure shows readable dates. The seconds are compared as
        // well, because in the hour repeated in autumn two different moments have the same text.
        QCOMPARE(iso_text(got), iso_text(expected));
        QCOMPARE(qint64(got), expected);
    }

    // The frame's commands step by the view shown.
    void previous_next_commands()
    {
        const std::time_t today = local_time(1995, 3, 22, 9, 15);
        view_app_c v(today);
        v.show(command_id::view_week);
        v.frame->set_current_date(local_time(1995, 3, 22, 10, 30));
        v.frame->dispatch(command_id::view_previous);
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 3, 15, 10, 30)));

        v.show(command_id::view_day);
        // The date belongs to the frame and not to a view: the day view steps on from the 15th
        // that the week view left behind, to the 16th, still at 10:30.
        v.frame->dispatch(command_id::view_next);
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 3, 16, 10, 30)));

        v.show(command_id::view_month);
        v.frame->set_current_date(local_time(1995, 3, 31, 9));
        v.frame->dispatch(command_id::view_previous);
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 2, 28, 12)));
        // Page Down is the Next key.
        v.frame->activateWindow();
        // A window becomes active only some time after the request, and keyboard focus and
        // shortcuts depend on it, so the key has to wait.
        QVERIFY(QTest::qWaitForWindowActive(v.frame));
        QTest::keyClick(v.frame, Qt::Key_PageDown);
        // The step starts from 28 February and gives 28 March; the 31st chosen earlier is not
        // remembered.
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 3, 28, 12)));
    }

    // Today brings the present moment into the view shown and keeps that
    // view; the view then shows today's appointment.
    void today_command_data()
    {
        QTest::addColumn<command_id>("view");
        QTest::newRow("day") << command_id::view_day;
        QTest::newRow("week") << command_id::view_week;
        QTest::newRow("month") << command_id::view_month;
    }

    void today_command()
    {
        QFETCH(command_id, view);
        const std::time_t today = local_time(1995, 3, 22, 9, 15);
        view_app_c v(today);
        v.add(local_time(1995, 3, 22, 10), "Standup");
        v.show(view);
        // A date years away, so that no view has the appointment on its page before the command.
        v.frame->set_current_date(local_time(2031, 7, 1, 8));
        v.frame->repaint_view();
        QWidget& shown = *v.view_widget(view);
        // Without this check the last one would also pass if the view had never left today's page.
        QVERIFY(!paints(shown, QStringLiteral("Standup")));
        v.frame->dispatch(command_id::view_today);
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(today));
        QCOMPARE(command_of_view(v.host().current_view()), view);
        QVERIFY(paints(shown, QStringLiteral("Standup")));
    }

    // -----------------------------------------------------------------
    void pane_noon_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<qint64>("date");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("expected");
        // As in the table of steps, the zone is set before the two functions compute their times.
        auto row = [](const char* name, const char* tz, auto date, int index, auto expected) {
            set_tz(tz);
            QTest::newRow(name) << QByteArray(tz) << qint64(date()) << index << qint64(expected());
        };
        // The index counts from Monday as 0 to Sunday as 6. Wednesday the 22nd is two days after
        // its Monday, hence the 20th. The expected times name no hour, which local_time takes as
        // noon.
        row(
            "Wednesday to Monday", "UTC", [] { return local_time(1995, 3, 22, 10, 30); }, 0,
            [] { return local_time(1995, 3, 20); });
        row(
            "Wednesday to Sunday", "UTC", [] { return local_time(1995, 3, 22, 23, 59, 59); }, 6,
            [] { return local_time(1995, 3, 26); });
        // The C library numbers Sunday 0, so a plain subtraction would find Monday the 27th; the
        // pane must go back six days instead.
        row(
            "Sunday belongs to the week before", "UTC", [] { return local_time(1995, 3, 26, 0, 0, 1); }, 0,
            [] { return local_time(1995, 3, 20); });
        row(
            "Sunday to itself", "UTC", [] { return local_time(1995, 3, 26, 7); }, 6,
            [] { return local_time(1995, 3, 26); });
        row(
            "spring Sunday", "Europe/Berlin", [] { return local_time(2026, 3, 25, 1, 30); }, 6,
            [] { return local_time(2026, 3, 29); });
        // From 00:30 to noon the clock moves 11.5 hours but 12.5 hours pass, so noon cannot be
        // reached by adding seconds.
        row(
            "autumn Sunday from its first hour", "Europe/Berlin", [] { return local_time(2026, 10, 25, 0, 30); }, 6,
            [] { return local_time(2026, 10, 25); });
        // Sunday the 25th still ends the week of Monday the 19th. Going back the six days crosses
        // the change of the clocks.
        row(
            "Monday after autumn", "Europe/Berlin", [] { return local_time(2026, 10, 25, 23, 30); }, 0,
            [] { return local_time(2026, 10, 19); });
        set_tz("UTC");
    }

    void pane_noon()
    {
        QFETCH(QByteArray, tz);
        QFETCH(qint64, date);
        QFETCH(int, index);
        QFETCH(qint64, expected);
        set_tz(tz.constData());
        QCOMPARE(iso_text(::pane_noon(date, index)), iso_text(expected));
    }

    // A day runs from its local midnight to the last second before the next,
    // 23 or 25 hours on the days the clocks change.
    void day_range_is_the_local_day()
    {
        set_tz("Europe/Berlin");
        const day_range_t autumn = day_range(local_time(2026, 10, 25));
        QCOMPARE(iso_text(autumn.first), QByteArray("2026-10-25 00:00:00"));
        QCOMPARE(iso_text(autumn.last), QByteArray("2026-10-25 23:59:59"));
        // The last second belongs to the range, so the length needs the 1: 23:59:59 less 00:00:00
        // is one second short of the 25 hours.
        QCOMPARE(autumn.last - autumn.first + 1, std::time_t{25 * 3600});
        // 3:30 is half an hour after the clocks jump from 2:00 to 3:00; the range must still begin
        // at midnight, before the jump.
        const day_range_t spring = day_range(local_time(2026, 3, 29, 3, 30));
        QCOMPARE(spring.last - spring.first + 1, std::time_t{23 * 3600});
    }

    // -----------------------------------------------------------------
    void line_text_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<bool>("hour_24");
        QTest::addColumn<QString>("text");
        // On the 12-hour clock 12 stays 12 and 13 becomes 1, both with a p, while the hour after
        // midnight stays 0 and does not become 12. Hours of one digit get a space in front, so
        // that the times line up.
        QTest::newRow("noon 12h") << 12 << 5 << false << "12:05p Lunch";
        QTest::newRow("afternoon 12h") << 13 << 5 << false << " 1:05p Lunch";
        QTest::newRow("after midnight 12h") << 0 << 5 << false << " 0:05a Lunch";
        QTest::newRow("morning 12h") << 9 << 30 << false << " 9:30a Lunch";
        QTest::newRow("afternoon 24h") << 13 << 5 << true << "13:05 Lunch";
        QTest::newRow("morning 24h") << 7 << 0 << true << " 7:00 Lunch";
    }

    void line_text()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(bool, hour_24);
        QFETCH(QString, text);
        QCOMPARE(appointment_line_text(local_time(1996, 5, 6, hour, minute), "Lunch", hour_24), text);
    }

    void status_icon_rule_data()
    {
        QTest::addColumn<bool>("recurring");
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("icon");
        // The rows fix the order of the icons: completed (1001) wins over high priority (1002),
        // which wins over recurring (1003); anything else gives 0. The braces turn the constants
        // into int, since a value's type must match its column's.
        QTest::newRow("completed and high") << false << int{PRIORITY_HIGH} << int{STATUS_CLOSED} << 1001;
        QTest::newRow("completed recurring") << true << int{PRIORITY_LOW} << int{STATUS_CLOSED} << 1001;
        QTest::newRow("high recurring") << true << int{PRIORITY_HIGH} << int{STATUS_IN_PROGRESS} << 1002;
        QTest::newRow("recurring") << true << int{PRIORITY_MEDIUM} << int{STATUS_OPEN} << 1003;
        QTest::newRow("cancelled one-time") << false << int{PRIORITY_MEDIUM} << int{STATUS_CANCELLED} << 0;
    }

    void status_icon_rule()
    {
        QFETCH(bool, recurring);
        QFETCH(int, priority);
        QFETCH(int, status);
        QFETCH(int, icon);
        std::unique_ptr<appointment_c> r;
        if (recurring)
            r = std::make_unique<recurring_appointment_c>(false);
        else
            r = std::make_unique<one_time_appointment_c>(false);
        r->set_priority(static_cast<std::int16_t>(priority));
        r->set_status(static_cast<std::int16_t>(status));
        QCOMPARE(status_icon_id(*r), icon);
    }

    // The lines of a day: in the search's order, the included book's grey,
    // cut at the number asked for.
    void day_lines_of_a_book()
    {
        view_app_c v(local_time(1996, 5, 6, 8));
        v.add(local_time(1996, 5, 7, 9), "Own");
        // Added after "Own" for the same minute, yet expected before it, so the order of adding
        // does not decide.
        v.include_one(local_time(1996, 5, 7, 9), "Family's");
        v.add(local_time(1996, 5, 7, 23, 59, 59), "Late");
        // Midnight already belongs to the 8th, one second after "Late"; three of the four
        // appointments remain.
        v.add(local_time(1996, 5, 8, 0, 0, 0), "Next day");
        const auto lines = day_lines(v.book(), local_time(1996, 5, 7), true, 10);
        QCOMPARE(lines.size(), std::size_t{3});
        QCOMPARE(lines[0].text, QStringLiteral(" 9:00 Family's"));
        QVERIFY(lines[0].readonly);
        QCOMPARE(lines[1].text, QStringLiteral(" 9:00 Own"));
        QVERIFY(!lines[1].readonly);
        QCOMPARE(lines[2].text, QStringLiteral("23:59 Late"));
        QCOMPARE(day_lines(v.book(), local_time(1996, 5, 7), true, 1).size(), std::size_t{1});
    }
};

// Makes the main function that runs the private slots. The moc output has to be included because a
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(test_navigation)
#include "test_navigation.moc"
