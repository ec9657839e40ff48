// The day view: every appointment of the day on a line of its own, an entry
// field for each hour, typed entries committed with Enter, included
// appointments that take no typing, the scrolling, and its titles.
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include "views/day_view.h"
#include "views/view_common.h"
#include "views_fixture.h"

namespace {

day_view_c* day_view(view_app_c& v)
{
    return v.host().day_view;
}

// The occurrence lines as they read: time, notice lead and the field's
// text, "R" before a read-only one.
QStringList occurrence_lines(const day_view_c& d)
{
    QStringList shown;
    for (std::size_t i = 0; i < d.lines().size(); ++i) {
        const day_view_c::line_t& line = d.lines()[i];
        if (line.entry)
            continue;
        shown << QStringLiteral("%1%2 %3 %4")
                     .arg(line.readonly ? QStringLiteral("R") : QString(), day_view_c::line_label(line, true),
                          day_view_c::notice_text(line.notice_lead), d.line_edit(i)->text());
    }
    return shown;
}

// The line whose field shows `text`.
std::size_t line_of(const day_view_c& d, const QString& text)
{
    for (std::size_t i = 0; i < d.lines().size(); ++i)
        if (!d.lines()[i].entry && d.line_edit(i)->text() == text)
            return i;
    return d.lines().size();
}

}  // namespace

class test_day_view : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        set_now_function({});
        set_tz("UTC");
    }

    // The whole day, each appointment on its own line under its hour's
    // entry field, and nothing of the days around it.
    void every_appointment_of_the_day()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.app->config.hour_24 = 1;
        v.add(local_time(1995, 1, 1, 23, 59, 59), "Yesterday");
        v.add(local_time(1995, 1, 2, 0, 0), "Midnight");
        v.add(local_time(1995, 1, 2, 0, 30), "Early", PRIORITY_HIGH);
        v.add(local_time(1995, 1, 2, 16, 0), "Tea");
        v.add(local_time(1995, 1, 2, 16, 16), "Call", PRIORITY_MEDIUM, STATUS_CLOSED, 600);
        v.add(local_time(1995, 1, 2, 16, 18), "Mail", PRIORITY_MEDIUM, STATUS_OPEN, 5400);
        v.add(local_time(1995, 1, 2, 21, 0), "Late");
        v.add(local_time(1995, 1, 2, 23, 59, 59), "Last second");
        v.add(local_time(1995, 1, 3, 0, 0), "Tomorrow");
        v.include_one(local_time(1995, 1, 2, 16, 16), "Family call");
        v.show(command_id::view_day);
        day_view_c* d = day_view(v);
        QVERIFY(d);

        QCOMPARE(occurrence_lines(*d),
                 (QStringList{" 0:00 (-00:30) Midnight", " 0:30 (-00:30) Early", "16:00 (-00:30) Tea",
                              "R16:16 (-00:00) Family call", "16:16 (-00:10) Call", "16:18 (-01:30) Mail",
                              "21:00 (-00:30) Late", "23:59 (-00:30) Last second"}));
        // Each hour's entry field comes first, then that hour's lines; each
        // line has a field of its own, one below the other.
        QCOMPARE(std::count_if(d->lines().begin(), d->lines().end(), [](const auto& l) { return l.entry; }), 24);
        int hour = -1;
        int previous_top = -1;
        for (std::size_t i = 0; i < d->lines().size(); ++i) {
            const day_view_c::line_t& line = d->lines()[i];
            if (line.entry) {
                QCOMPARE(line.hour, hour + 1);
                QCOMPARE(d->line_edit(i), d->entry(line.hour));
                QVERIFY(d->entry(line.hour)->text().isEmpty());
                hour = line.hour;
            }
            QCOMPARE(line.hour, hour);
            QVERIFY(d->line_edit(i)->isVisibleTo(d));
            QVERIFY(d->line_edit(i)->geometry().top() > previous_top);
            previous_top = d->line_edit(i)->geometry().top();
        }
        // Their times and leads are painted beside the fields.
        const QStringList painted = painted_texts(*d->findChild<QWidget*>(QStringLiteral("day_rows")));
        for (const char* text : {"16:16", "16:18", "(-01:30)", " 0:30", "21:00"})
            QVERIFY2(painted.contains(QLatin1String(text)), text);
        const std::size_t early = line_of(*d, QStringLiteral("Early"));
        const std::size_t call = line_of(*d, QStringLiteral("Call"));
        QCOMPARE(d->lines()[early].icon, 1002);
        QCOMPARE(d->lines()[call].icon, 1001);
    }

    // The hour the clocks skip has no entry field; the hour they repeat
    // lists both of its halves, in the order of time.
    void days_the_clocks_change()
    {
        set_tz("Europe/Berlin");
        view_app_c v(local_time(2026, 3, 29, 12));
        v.app->config.hour_24 = 1;
        v.add(local_time(2026, 3, 29, 3, 30), "After the change");
        const std::time_t autumn_first = local_time(2026, 10, 25, 2, 30);  // summer time
        v.add(autumn_first, "First half past two");
        v.add(autumn_first + 3600, "Second half past two");
        v.show(command_id::view_day);
        day_view_c* d = day_view(v);
        const auto entries = [d] {
            QList<int> hours;
            for (const auto& line : d->lines())
                if (line.entry)
                    hours << line.hour;
            return hours;
        };
        QCOMPARE(entries().size(), 23);
        QVERIFY(!entries().contains(2));
        QVERIFY(!d->entry(2)->isVisibleTo(d));
        QCOMPARE(occurrence_lines(*d), QStringList{" 3:30 (-00:30) After the change"});
        QCOMPARE(iso_text(d->lines()[static_cast<std::size_t>(entries().indexOf(3))].when),
                 QByteArray("2026-03-29 03:00:00"));

        v.frame->set_current_date(local_time(2026, 10, 25, 12));
        v.frame->repaint_view();
        QCOMPARE(entries().size(), 24);
        QVERIFY(d->entry(2)->isVisibleTo(d));
        QCOMPARE(occurrence_lines(*d),
                 (QStringList{" 2:30 (-00:30) First half past two", " 2:30 (-00:30) Second half past two"}));
    }

    // On paper: a row for each working hour holding its first appointment,
    // every other appointment of the day on a row with its time.
    void paper_rows()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.app->config.hour_24 = 1;
        v.add(local_time(1995, 1, 2, 0, 30), "Early");
        v.add(local_time(1995, 1, 2, 16, 0), "Tea");
        v.add(local_time(1995, 1, 2, 16, 16), "Call");
        v.add(local_time(1995, 1, 2, 21, 0), "Late");
        v.show(command_id::view_day);
        text_recorder_c page(QSize(800, 1200));
        QPainter p(&page);
        day_view(v)->paint(p, QRect(0, 0, 800, 1200), true);
        p.end();
        const QStringList rows = page.texts().mid(0, page.texts().indexOf(QStringLiteral("Monday, January 2, 1995")));
        QCOMPARE(rows,
                 (QStringList{" 0:30",    "(-00:30)", "Early", " 7:00", " 8:00", " 9:00",    "10:00",    "11:00",
                              "12:00",    "13:00",    "14:00", "15:00", "16:00", "(-00:30)", "Tea",      "16:16",
                              "(-00:30)", "Call",     "17:00", "18:00", "19:00", "21:00",    "(-00:30)", "Late"}));
    }

    // All-day appointments at the top, without a time or a lead, above the
    // hours' fields, which still add at their hours; here on the day the
    // clocks skip 02:00.
    void all_day_lines_at_the_top()
    {
        set_tz("Europe/Berlin");
        view_app_c v(local_time(2026, 3, 29, 8));
        v.app->config.hour_24 = 1;
        v.add(local_time(2026, 3, 29, 0, 0), "Midnight");
        v.add(local_time(2026, 3, 29, 10, 0), "Review");
        v.add_all_day(2026, 3, 27, 3, "Fair");
        v.add_all_day(2026, 3, 29, 1, "Sunday");
        v.add_all_day(2026, 3, 30, 1, "Monday");
        v.show(command_id::view_day);
        v.frame->show();
        QVERIFY(QTest::qWaitForWindowActive(v.frame));
        day_view_c* d = day_view(v);
        QCOMPARE(occurrence_lines(*d), (QStringList{"All day (-00:00) Fair", "All day (-00:00) Sunday",
                                                    " 0:00 (-00:30) Midnight", "10:00 (-00:30) Review"}));
        QVERIFY(!d->lines()[0].entry && !d->lines()[1].entry);
        QVERIFY(d->lines()[2].entry && d->lines()[2].hour == 0);
        QCOMPARE(std::count_if(d->lines().begin(), d->lines().end(), [](const auto& l) { return l.entry; }), 23);
        QVERIFY(d->line_edit(0)->geometry().top() < d->entry(0)->geometry().top());
        QCOMPARE(d->line_edit(0)->accessibleName(), QStringLiteral("All day"));

        const QStringList painted = painted_texts(*d->findChild<QWidget*>(QStringLiteral("day_rows")));
        QCOMPARE(painted.count(QStringLiteral("All day")), 2);
        QVERIFY(!painted.contains(QStringLiteral("(-00:00)")));

        text_recorder_c page(QSize(800, 1200));
        QPainter p(&page);
        d->paint(p, QRect(0, 0, 800, 1200), true);
        p.end();
        QCOMPARE(page.texts().mid(0, 6), (QStringList{"All day", "Fair", "All day", "Sunday", " 0:00", "(-00:30)"}));

        d->entry(9)->setFocus();
        QTest::keyClicks(d->entry(9), QStringLiteral("Dentist"));
        QTest::keyClick(d->entry(9), Qt::Key_Return);
        QCOMPARE(occurrence_lines(*d).at(3), QStringLiteral(" 9:00 (-00:30) Dentist"));
    }

    void daily_recurring_appointment_every_day()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.add_daily(local_time(1994, 12, 1, 9, 30), "Stand-up");
        v.show(command_id::view_day);
        for (int day = 0; day < 3; ++day) {
            day_view_c* d = day_view(v);
            QCOMPARE(occurrence_lines(*d), QStringList{" 9:30 (-00:00) Stand-up"});
            QCOMPARE(d->lines()[line_of(*d, QStringLiteral("Stand-up"))].icon, 1003);
            v.frame->dispatch(command_id::view_next);
        }
    }

    // A summary of an older calendar (Windows-1252) that grows beyond 254
    // bytes in UTF-8 is shown cut, so the line can still be edited.
    void long_old_summary_stays_editable()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.add(local_time(1995, 1, 2, 9, 0), std::string(200, '\xE9'));
        v.show(command_id::view_day);
        day_view_c* d = day_view(v);
        std::size_t i = 0;
        while (d->lines()[i].entry)
            ++i;
        QLineEdit* line = d->line_edit(i);
        QVERIFY(!line->text().isEmpty());
        QVERIFY(line->text().toUtf8().size() <= 254);
        const QString before = line->text();
        line->setFocus();
        line->end(false);
        QTest::keyClick(line, Qt::Key_Backspace);
        QCOMPARE(line->text(), before.chopped(1));
    }

    void hour_labels_data()
    {
        QTest::addColumn<bool>("hour_24");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("12-hour") << false << QStringList{" 0:00a", " 1:00a", " 2:00a", " 3:00a", " 4:00a", " 5:00a",
                                                         " 6:00a", " 7:00a", " 8:00a", " 9:00a", "10:00a", "11:00a",
                                                         "12:00p", " 1:00p", " 2:00p", " 3:00p", " 4:00p", " 5:00p",
                                                         " 6:00p", " 7:00p", " 8:00p", " 9:00p", "10:00p", "11:00p"};
        QTest::newRow("24-hour") << true
                                 << QStringList{" 0:00", " 1:00", " 2:00", " 3:00", " 4:00", " 5:00", " 6:00", " 7:00",
                                                " 8:00", " 9:00", "10:00", "11:00", "12:00", "13:00", "14:00", "15:00",
                                                "16:00", "17:00", "18:00", "19:00", "20:00", "21:00", "22:00", "23:00"};
    }

    void hour_labels()
    {
        QFETCH(bool, hour_24);
        QFETCH(QStringList, labels);
        view_app_c v(local_time(1995, 1, 2, 8), false);
        v.app->config.hour_24 = hour_24 ? 1 : 0;
        v.show(command_id::view_day);
        QStringList shown;
        for (int h = 0; h < day_view_c::hour_count; ++h)
            shown << day_view(v)->hour_label(h)->text();
        QCOMPARE(shown, labels);
        QCOMPARE(day_view_c::time_text(local_time(1995, 1, 2, 16, 16), hour_24),
                 hour_24 ? QStringLiteral("16:16") : QStringLiteral(" 4:16p"));
        QCOMPARE(day_view_c::time_text(local_time(1995, 1, 2, 0, 5), hour_24),
                 hour_24 ? QStringLiteral(" 0:05") : QStringLiteral(" 0:05a"));
    }

    // Enter adds a one-hour appointment at the full hour of each entry field
    // typed into; the new one gets its own line and the field is free again.
    void typed_entry_becomes_an_appointment()
    {
        view_app_c v(local_time(1995, 1, 2, 8, 20));
        v.add(local_time(1995, 1, 2, 9, 0), "Existing");
        v.show(command_id::view_day);
        v.frame->show();
        QVERIFY(QTest::qWaitForWindowActive(v.frame));
        day_view_c* d = day_view(v);
        d->entry(14)->setFocus();
        QTest::keyClicks(d->entry(14), QStringLiteral("Dentist"));
        QTest::keyClicks(d->entry(22), QStringLiteral("Late call"));
        QTest::keyClick(d->entry(14), Qt::Key_Return);

        QCOMPARE(v.book().onetime.size(), std::size_t{3});
        const one_time_appointment_c* added = v.book().onetime.at(1);
        QCOMPARE(added->summary(), std::string("Dentist"));
        QCOMPARE(iso_text(added->start()), QByteArray("1995-01-02 14:00:00"));
        QCOMPARE(added->duration(), 3600);
        QCOMPARE(added->notice_lead(), 1800);
        QVERIFY(!added->is_readonly());
        QCOMPARE(iso_text(v.book().onetime.back()->start()), QByteArray("1995-01-02 22:00:00"));
        QVERIFY(v.book().is_changed());
        QCOMPARE(v.book().onetime.front()->summary(), std::string("Existing"));
        QCOMPARE(occurrence_lines(*d),
                 (QStringList{" 9:00 (-00:30) Existing", "14:00 (-00:30) Dentist", "22:00 (-00:30) Late call"}));
        QVERIFY(d->entry(14)->text().isEmpty());
        QVERIFY(d->entry(14)->hasFocus());

        // An emptied entry, or Enter again, adds nothing.
        QTest::keyClicks(d->entry(15), QStringLiteral("x"));
        QTest::keyClick(d->entry(15), Qt::Key_Backspace);
        QTest::keyClick(d->entry(15), Qt::Key_Return);
        QTest::keyClick(d->entry(14), Qt::Key_Return);
        QCOMPARE(v.book().onetime.size(), std::size_t{3});
    }

    // Typing on an own appointment's line and Enter adds a new appointment
    // at that line's full hour; the shown one stays as it was, and an
    // emptied line adds and deletes nothing.
    void typing_on_an_own_line_adds_at_its_hour()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        one_time_appointment_c* meeting = v.add(local_time(1995, 1, 2, 9, 15), "Meeting");
        one_time_appointment_c* lunch = v.add(local_time(1995, 1, 2, 12, 0), "Lunch");
        v.show(command_id::view_day);
        day_view_c* d = day_view(v);
        QLineEdit* line = d->line_edit(line_of(*d, QStringLiteral("Meeting")));
        line->setFocus();
        line->end(false);
        QTest::keyClicks(line, QStringLiteral(" in room 4"));
        QLineEdit* emptied = d->line_edit(line_of(*d, QStringLiteral("Lunch")));
        emptied->clear();
        emptied->setModified(true);
        QTest::keyClick(line, Qt::Key_Return);

        QCOMPARE(v.book().onetime.size(), std::size_t{3});
        QCOMPARE(meeting->summary(), std::string("Meeting"));
        QCOMPARE(iso_text(meeting->start()), QByteArray("1995-01-02 09:15:00"));
        QCOMPARE(lunch->summary(), std::string("Lunch"));
        QCOMPARE(occurrence_lines(*d),
                 (QStringList{" 9:00 (-00:30) Meeting in room 4", " 9:15 (-00:30) Meeting", "12:00 (-00:30) Lunch"}));
    }

    // An included calendar's appointment is grey and takes no typing; the
    // entry field of its hour still adds an own appointment.
    void included_lines_take_no_typing()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.include_one(local_time(1995, 1, 2, 10, 0), "Family dinner");
        v.show(command_id::view_day);
        v.book().clear_changed();
        day_view_c* d = day_view(v);
        QLineEdit* line = d->line_edit(line_of(*d, QStringLiteral("Family dinner")));
        QVERIFY(line);
        QVERIFY(line->isReadOnly());
        QCOMPARE(line->palette().color(QPalette::Text), grey_text_colour());
        QTest::mouseClick(line, Qt::LeftButton);
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral(" typed"));
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClick(line, Qt::Key_Return);

        QCOMPARE(line->text(), QStringLiteral("Family dinner"));
        QVERIFY(v.book().onetime.empty());
        QVERIFY(!v.book().is_changed());
        const calendar_c& family = *v.book().includes.entries().front()->book;
        QCOMPARE(family.onetime.front()->summary(), std::string("Family dinner"));

        QTest::keyClicks(d->entry(10), QStringLiteral("Own"));
        QTest::keyClick(d->entry(10), Qt::Key_Return);
        QCOMPARE(v.book().onetime.size(), std::size_t{1});
        QCOMPARE(occurrence_lines(*d), (QStringList{"R10:00 (-00:00) Family dinner", "10:00 (-00:30) Own"}));
        // Only the included line is read-only after the lines were refilled.
        QVERIFY(d->line_edit(line_of(*d, QStringLiteral("Family dinner")))->isReadOnly());
        QVERIFY(!d->line_edit(line_of(*d, QStringLiteral("Own")))->isReadOnly());
    }

    // A new day opens on its working hours; the early and late hours are
    // scrolled to, by the focus or the scroll bar.
    void working_hours_first_the_rest_by_scrolling()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.frame->resize(600, 320);
        v.add(local_time(1995, 1, 2, 23, 0), "Late");
        v.show(command_id::view_day);
        v.frame->show();
        QVERIFY(QTest::qWaitForWindowActive(v.frame));
        day_view_c* d = day_view(v);
        QCOMPARE(d->lines_in_sight().top(), d->entry(7)->geometry().top());
        QVERIFY(!d->lines_in_sight().intersects(d->entry(0)->geometry()));
        QVERIFY(!d->lines_in_sight().contains(d->line_edit(line_of(*d, QStringLiteral("Late")))->geometry()));

        d->entry(23)->setFocus();
        QVERIFY(d->lines_in_sight().contains(d->entry(23)->geometry()));
        // The same day refilled stays where it is; another day opens on 7.
        v.frame->repaint_view();
        QVERIFY(d->lines_in_sight().contains(d->entry(23)->geometry()));
        d->scroll_bar()->setValue(0);
        QVERIFY(d->lines_in_sight().contains(d->entry(0)->geometry()));
        // The wheel scrolls the lines (a wheel over a field comes up to the
        // view; a synthesized one is not passed on, so it goes there).
        const QPoint at = d->entry(1)->geometry().center();
        QWheelEvent wheel(at, d->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(d, &wheel);
        QVERIFY(d->scroll_bar()->value() > 0);
        v.frame->dispatch(command_id::view_next);
        QCOMPARE(d->lines_in_sight().top(), d->entry(7)->geometry().top());
    }

    // Up and Down move between the lines, keeping what was typed as Enter
    // does; they stop at the first and the last line. Tab goes round.
    void arrow_keys_move_between_the_lines()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.add(local_time(1995, 1, 2, 9, 30), "Meeting");
        v.show(command_id::view_day);
        v.frame->show();
        QVERIFY(QTest::qWaitForWindowActive(v.frame));
        day_view_c* d = day_view(v);
        // A new day gives the focus to its first working hour.
        QVERIFY(d->entry(7)->hasFocus());
        QTest::keyClick(d->entry(7), Qt::Key_Down);
        QVERIFY(d->entry(8)->hasFocus());
        QTest::keyClicks(d->entry(8), QStringLiteral("Dentist"));
        QTest::keyClick(d->entry(8), Qt::Key_Down);

        QCOMPARE(occurrence_lines(*d), (QStringList{" 8:00 (-00:30) Dentist", " 9:30 (-00:30) Meeting"}));
        QCOMPARE(v.book().onetime.size(), std::size_t{2});
        // The new appointment's line comes right below its hour's field.
        const int dentist = static_cast<int>(line_of(*d, QStringLiteral("Dentist")));
        QCOMPARE(d->focused_line(), dentist);
        QTest::keyClick(d->line_edit(static_cast<std::size_t>(dentist)), Qt::Key_Down);
        QVERIFY(d->entry(9)->hasFocus());
        QTest::keyClick(d->entry(9), Qt::Key_Down);
        QLineEdit* meeting = d->line_edit(line_of(*d, QStringLiteral("Meeting")));
        QVERIFY(meeting->hasFocus());
        meeting->end(false);
        QTest::keyClicks(meeting, QStringLiteral(" moved"));
        QTest::keyClick(meeting, Qt::Key_Up);
        QVERIFY(d->entry(9)->hasFocus());
        QCOMPARE(v.book().onetime.size(), std::size_t{3});
        QCOMPARE(v.book().onetime.back()->summary(), std::string("Meeting"));
        QCOMPARE(v.book().onetime.at(1)->summary(), std::string("Meeting moved"));

        d->entry(0)->setFocus();
        QTest::keyClick(d->entry(0), Qt::Key_Up);
        QVERIFY(d->entry(0)->hasFocus());
        QVERIFY(d->lines_in_sight().contains(d->entry(0)->geometry()));
        d->entry(23)->setFocus();
        QTest::keyClick(d->entry(23), Qt::Key_Down);
        QVERIFY(d->entry(23)->hasFocus());
        QTest::keyClick(d->entry(23), Qt::Key_Tab);
        QVERIFY(d->entry(0)->hasFocus());
        QTest::keyClick(d->entry(0), Qt::Key_Backtab);
        QVERIFY(d->entry(23)->hasFocus());
    }

    // Typing not yet entered is never lost: a refill of the same day (a
    // notice, the editor) leaves it in its field, and moving to another day
    // adds it to the day it was typed on, as Enter would.
    void refill_keeps_typing_not_yet_entered()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.show(command_id::view_day);
        day_view_c* d = day_view(v);
        QTest::keyClicks(d->entry(11), QStringLiteral("Haircut"));
        d->repaint();
        QCOMPARE(d->entry(11)->text(), QStringLiteral("Haircut"));
        v.frame->repaint_view();
        QCOMPARE(d->entry(11)->text(), QStringLiteral("Haircut"));
        QVERIFY(d->entry(11)->isModified());
        QCOMPARE(v.frame->book()->onetime.size(), std::size_t{0});

        v.frame->set_current_date(local_time(1995, 1, 3, 8));
        v.frame->repaint_view();
        QVERIFY(d->entry(11)->text().isEmpty());
        QCOMPARE(v.frame->book()->onetime.size(), std::size_t{1});
        const one_time_appointment_c* kept = v.frame->book()->onetime.front();
        QCOMPARE(kept->start(), local_time(1995, 1, 2, 11));
        QCOMPARE(kept->summary(), std::string("Haircut"));
        // Entered once: going back shows it, and adds nothing again.
        v.frame->set_current_date(local_time(1995, 1, 2, 8));
        v.frame->repaint_view();
        QCOMPARE(v.frame->book()->onetime.size(), std::size_t{1});
        QVERIFY(d->entry(11)->text().isEmpty());
    }

    void without_a_book()
    {
        view_app_c v(local_time(1995, 1, 2, 8), false);
        v.show(command_id::view_day);
        day_view_c* d = day_view(v);
        QTest::keyClicks(d->entry(7), QStringLiteral("Nowhere"));
        QTest::keyClick(d->entry(7), Qt::Key_Return);
        QTest::mouseDClick(d, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!v.frame->book());
        QVERIFY(d->isVisible());
        const QImage image = d->grab().toImage();
        QVERIFY(!image.isNull());
    }

    void date_title()
    {
        QCOMPARE(day_view_c::date_title(local_time(1995, 1, 2, 8)), QStringLiteral("Monday, January 2, 1995"));
        QCOMPARE(day_view_c::date_title(local_time(2000, 12, 31, 23)), QStringLiteral("Sunday, December 31, 2000"));
    }

    // The fields end 20 pixels before the right edge of the lines' area,
    // which the scroll bar leaves.
    void fields_follow_the_width()
    {
        view_app_c v(local_time(1995, 1, 2, 8), false);
        v.show(command_id::view_day);
        v.frame->resize(800, 500);
        QCoreApplication::processEvents();
        day_view_c* d = day_view(v);
        const int right = d->scroll_bar()->geometry().left();
        QVERIFY(right > d->width() - 40);
        for (int h = 0; h < day_view_c::hour_count; ++h)
            QCOMPARE(d->entry(h)->geometry().right() + 1, right - 20);
    }
};

QTEST_MAIN(test_day_view)
#include "test_day_view.moc"
