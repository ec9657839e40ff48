// What a screen reader hears of the painted parts of the views: the day
// panes, the month cells and the title strips, and the day view's rows.
#include <QAccessible>
#include <QPushButton>
#include <QtTest>

#include "views/day_selector.h"
#include "views/views_fixture.h"

namespace {

// Reads the name through Qt's accessibility layer, the route a screen reader takes. A widget
// without an interface yields a marker text, so a failed comparison shows that case apart from a
// name that is merely empty.
QString accessible_name(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

}  // namespace

// The tests share no state: each builds its own view_app_c at a fixed local time, opens a view or
// the selector by command and compares the names of its parts.
class test_accessible : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test. UTC has no clock changes, so the hours in the expected
    // names cannot shift with the zone of the machine.
    void initTestCase() { set_tz("UTC"); }

    // A busy day names its first twenty appointments and says there are more.
    void a_busy_day_is_named_in_brief()
    {
        view_app_c v(local_time(2026, 3, 18, 9));
        QStringList items;
        for (int i = 0; i < 25; ++i) {
            // The appointments start two minutes apart, from 0:00 to 0:48, so their order is
            // certain and they all stay within the day.
            v.add(local_time(2026, 3, 18, 0, i * 2), "Task " + std::to_string(i));
            // The last one expected by name is i = 19, "0:38 Task 19"; the five after it must be
            // covered by "and more". Minutes are padded to two digits, hours are not.
            if (i < 20)
                items << QStringLiteral("0:%1 Task %2").arg(i * 2, 2, 10, QLatin1Char('0')).arg(i);
        }
        v.show(command_id::view_week);
        // The week starts on Monday the 16th, so Wednesday the 18th is pane 2.
        QCOMPARE(accessible_name(v.host().week_view->day_wins[2]), QStringLiteral("Wednesday, March 18, 2026: ") +
                                                                       items.join(QStringLiteral("; ")) +
                                                                       QStringLiteral("; and more"));
    }

    void week_panes_and_title_name_their_day_and_appointments()
    {
        // Wednesday 18 March 2026.
        view_app_c v(local_time(2026, 3, 18, 9));
        // Added out of order on purpose of the check below: the pane must name 10:00 before 12:30.
        v.add(local_time(2026, 3, 18, 12, 30), "Lunch with Anna");
        v.add(local_time(2026, 3, 18, 10), "Budget review");
        v.add(local_time(2026, 3, 22, 9, 5), "Walk");
        v.show(command_id::view_week);
        week_view_c* week = v.host().week_view;
        QVERIFY(week);

        const QStringList expected = {
            "Monday, March 16, 2026: no appointments",
            "Tuesday, March 17, 2026: no appointments",
            "Wednesday, March 18, 2026: 10:00 Budget review; 12:30 Lunch with Anna",
            "Thursday, March 19, 2026: no appointments",
            "Friday, March 20, 2026: no appointments",
            "Saturday, March 21, 2026: no appointments",
            "Sunday, March 22, 2026: 9:05 Walk",
        };
        for (int i = 0; i < 7; ++i)
            QCOMPARE(accessible_name(week->day_wins[static_cast<std::size_t>(i)]), expected[i]);
        // The week number agrees with counting from the first Monday of the year: 5 January 2026
        // starts week 1, and 16 March is 70 days later, so week 11. ISO 8601 numbering would give
        // 12.
        QCOMPARE(accessible_name(week->title_win), QStringLiteral("March 2026, Work, Week 11"));
        // The view holds the focus; Down moves the selection and its name.
        QCOMPARE(accessible_name(week), expected[2]);
        QTest::keyClick(week, Qt::Key_Down);
        QCOMPARE(accessible_name(week), expected[3]);

        // The names follow the book and the date at the next refresh.
        v.add(local_time(2026, 3, 16, 15), "Call");
        // The 30th is itself a Monday, so pane 0 moves on by two weeks and the title goes from
        // week 11 to 13.
        v.frame->set_current_date(local_time(2026, 3, 30));
        v.frame->repaint_view();
        QCOMPARE(accessible_name(week->day_wins[0]), QStringLiteral("Monday, March 30, 2026: no appointments"));
        QCOMPARE(accessible_name(week->title_win), QStringLiteral("March 2026, Work, Week 13"));
        // Going back shows "Call", which was added to the book after the view had first been
        // filled.
        v.frame->set_current_date(local_time(2026, 3, 16));
        v.frame->repaint_view();
        QCOMPARE(accessible_name(week->day_wins[0]), QStringLiteral("Monday, March 16, 2026: 15:00 Call"));
    }

    void month_cells_and_title_name_their_day()
    {
        view_app_c v(local_time(2026, 3, 18, 9));
        v.add(local_time(2026, 3, 1, 8), "Brunch");
        // The last minute of the month must still count for the 31st.
        v.add(local_time(2026, 3, 31, 23, 59), "Late");
        v.show(command_id::view_month);
        month_view_c* month = v.host().month_view;
        QVERIFY(month);
        // March 2026 begins on a Sunday: cell 6 is the 1st, cell 36 the 31st.
        const struct {
            // The cell of a day is 6 + day - 1, so the 18th is 6 + 17 = 23. Cells 5 and 37 lie
            // just outside the month and must have an empty name, not "no appointments".
            int cell;
            const char* name;
        } cases[] = {
            {0, ""},
            {5, ""},
            {6, "Sunday, March 1, 2026: 8:00 Brunch"},
            {7, "Monday, March 2, 2026: no appointments"},
            {23, "Wednesday, March 18, 2026: no appointments"},
            {36, "Tuesday, March 31, 2026: 23:59 Late"},
            {37, ""},
        };
        for (const auto& c : cases)
            QCOMPARE(accessible_name(month->day_wins[static_cast<std::size_t>(c.cell)]), QString::fromLatin1(c.name));
        // Unlike the week view's title, this one carries no week number.
        QCOMPARE(accessible_name(month->title_win), QStringLiteral("March 2026, Work"));
    }

    void without_a_calendar_the_date_alone()
    {
        // The second argument leaves the frame without a book. The names must then not claim "no
        // appointments", and the title loses both "Work" and the week.
        view_app_c v(local_time(2026, 3, 18, 9), false);
        v.show(command_id::view_week);
        week_view_c* week = v.host().week_view;
        QCOMPARE(accessible_name(week->day_wins[2]), QStringLiteral("Wednesday, March 18, 2026"));
        QCOMPARE(accessible_name(week->title_win), QStringLiteral("March 2026"));
    }

    void day_rows_are_named_by_their_hour()
    {
        view_app_c v(local_time(2026, 3, 18, 9));
        v.show(command_id::view_day);
        day_view_c* day = v.host().day_view;
        QVERIFY(day);
        // The fields are found by object name. findChild gives null for a missing one, hence the
        // check before their names are read.
        auto* first = day->findChild<QLineEdit*>(QStringLiteral("entry_7"));
        auto* last = day->findChild<QLineEdit*>(QStringLiteral("entry_19"));
        QVERIFY(first && last);
        // The name has no leading blank, though the visible hour labels are padded to line up.
        QCOMPARE(accessible_name(first), QStringLiteral("7:00"));
        QCOMPARE(accessible_name(last), QStringLiteral("19:00"));
    }

    void day_selector_buttons_name_their_date()
    {
        view_app_c v(local_time(2026, 3, 18, 9));
        v.frame->dispatch(command_id::view_day_selector);
        day_selector_c* selector = v.frame->day_selector();
        QVERIFY(selector);
        // Monday first by default: March 2026 begins on a Sunday, position 6.
        QCOMPARE(accessible_name(selector->day_button(5)), QString());
        // Positions count as the month cells do: 6 + day - 1, which puts the 31st at 36. Position
        // 5, just before the 1st, has no date to name.
        QCOMPARE(accessible_name(selector->day_button(6)), QStringLiteral("Sunday, March 1, 2026"));
        QCOMPARE(accessible_name(selector->day_button(36)), QStringLiteral("Tuesday, March 31, 2026"));
    }
};

// The test class is declared in this source file, so its moc output is included below it; Qt Test
// finds the slots through that meta-object.
QTEST_MAIN(test_accessible)
#include "test_accessible.moc"
