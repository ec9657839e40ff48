// The frame's timer: notices by priority and status, missed notices, the
// recurring ones, the autosave, the day change, sleep and resume, the clock.
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QtTest>

#include "alarm_fixture.h"
#include "datetime/timeval.h"

namespace {

// The cursor shown over the whole window.
Qt::CursorShape shown_cursor()
{
    // Qt returns a null pointer when no override cursor is set, and that case counts as the plain
    // arrow. The autosave cases rely on it to see that the wait cursor has been taken back.
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
}

// Wednesday 22 March 1995, the day of most cases.
std::time_t on_day(int hour, int minute, int second = 0)
{
    // The time is local, so it depends on the zone that initTestCase sets. The hour may pass 23:
    // on_day(72, 0) is the midnight that ends 24 March.
    return local_moment(1995, 3, 22, hour, minute, second);
}

// The path is built from the current folder at each call. The alarm_env_c has to exist first,
// because its cwd member sets up the folder of the case.
QString calendar_path()
{
    return QDir::current().absoluteFilePath(QStringLiteral("work.dvx"));
}

// A calendar file with the appointments; notices given up to `notified`.
void make_calendar(std::time_t notified, std::vector<std::unique_ptr<one_time_appointment_c>> records,
                   std::vector<std::unique_ptr<recurring_appointment_c>> series = {})
{
    calendar_c book("Work", false);
    // This mark is where the first scan begins. Notice times after it and up to the moment of the
    // tick are due; a notice time equal to it counts as already given.
    book.last_notified = notified;
    for (auto& r : records)
        book.onetime.add(std::move(r));
    for (auto& r : series)
        book.repeating.add(std::move(r));
    write_calendar(calendar_path(), book);
}

// A braced list would have to copy its elements, and a unique_ptr can't be copied, so the single
// record is moved in by hand.
std::vector<std::unique_ptr<one_time_appointment_c>> records_of(std::unique_ptr<one_time_appointment_c> a)
{
    std::vector<std::unique_ptr<one_time_appointment_c>> v;
    v.push_back(std::move(a));
    return v;
}

// An empty string means that no message is showing, which is how the cases check that the autosave
// text has gone.
QString status_text(main_window_c* frame)
{
    return frame->status_bar().bar()->currentMessage();
}

}  // namespace

// Qt Test runs each private slot as a case, once per row where a slot of the same name ending in
// _data supplies rows. A case creates its alarm_env_c first, then writes the calendar file, then
// calls start(), which opens that file through the settings. The ticks come from the test alone,
// so a case takes no real waiting time.
class test_alarms : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the cases, so that the local times in the files, titles and clock texts are
    // the same on every machine.
    void initTestCase() { set_tz("Europe/Berlin"); }

    // Runs after each case and each data row, when the case's alarm_env_c is already destroyed. A
    // notice still counted here has outlived its program.
    void cleanup() { QCOMPARE(notice_dialog_c::open_count(), 0); }

    void notice_by_priority_and_status_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("notices");
        QTest::addColumn<int>("beeps");
        // The braces turn the constants into int, because Qt Test requires the type of a value to
        // match the type of its column.
        QTest::newRow("high") << int{PRIORITY_HIGH} << int{STATUS_OPEN} << 1 << 1;
        QTest::newRow("high in progress") << int{PRIORITY_HIGH} << int{STATUS_IN_PROGRESS} << 1 << 1;
        QTest::newRow("medium, silent") << int{PRIORITY_MEDIUM} << int{STATUS_OPEN} << 1 << 0;
        QTest::newRow("low") << int{PRIORITY_LOW} << int{STATUS_OPEN} << 0 << 0;
        // High priority alone is not enough: the status is checked too, so a completed appointment
        // gives neither a window nor a beep.
        QTest::newRow("completed") << int{PRIORITY_HIGH} << int{STATUS_CLOSED} << 0 << 0;
        QTest::newRow("cancelled") << int{PRIORITY_MEDIUM} << int{STATUS_CANCELLED} << 0 << 0;
    }
    void notice_by_priority_and_status()
    {
        QFETCH(int, priority);
        QFETCH(int, status);
        QFETCH(int, notices);
        QFETCH(int, beeps);
        alarm_env_c env(on_day(9, 0));
        // A start at 10:00 with a lead of 1800 seconds puts the notice time at 09:30:00.
        make_calendar(on_day(9, 0),
                      records_of(one_time(on_day(10, 0), 1800, std::int16_t(priority), std::int16_t(status))));
        env.start(calendar_path());
        QVERIFY(env.book());

        // Ticks every second through 09:29:59, the last second before the notice time, to show
        // that nothing comes early.
        env.run_until(on_day(9, 29, 59));
        QCOMPARE(env.notices().size(), 0);
        env.tick_at(on_day(9, 30, 0));
        QCOMPARE(env.notices().size(), notices);
        QCOMPARE(env.attention.beeps, beeps);
        // The flash goes with a notice of either priority, the beep with high priority only. The
        // medium row therefore expects one flash and no beep.
        QCOMPARE(env.attention.flashes, notices);
        // The mark moves to the moment of the scan when a notice was given. In the rows without a
        // notice it stays at the 09:00 from the file.
        QCOMPARE(env.book()->last_notified, notices ? on_day(9, 30, 0) : on_day(9, 0));
        // Given once: the following minutes raise nothing more.
        env.run_until(on_day(10, 30));
        QCOMPARE(env.notices().size(), notices);
        QCOMPARE(env.attention.beeps, beeps);
        if (notices) {
            notice_dialog_c* n = env.notices().front();
            // The notice carries the start of the appointment, 10:00, and not the 09:30 at which
            // it appeared.
            QCOMPARE(n->occurrence_start(), on_day(10, 0));
            QCOMPARE(n->when_label()->text(), QStringLiteral("Wed Mar 22 10:00:00 1995"));
            // A window of its own, outside the frame's hierarchy, so that
            // no question of the frame blocks it.
            QVERIFY(n->isWindow());
            QCOMPARE(n->parentWidget(), nullptr);
        }
    }

    // Both records fall due at 09:30:00, so one scan finds them. Each gets its own window, but the
    // sound and the flash belong to the scan.
    void two_notices_in_one_scan_beep_and_flash_once()
    {
        alarm_env_c env(on_day(9, 0));
        std::vector<std::unique_ptr<one_time_appointment_c>> records;
        records.push_back(one_time(on_day(10, 0), 1800, PRIORITY_HIGH, STATUS_OPEN, "Dentist"));
        records.push_back(one_time(on_day(10, 0), 1800, PRIORITY_HIGH, STATUS_OPEN, "Dentist's bill"));
        make_calendar(on_day(9, 0), std::move(records));
        env.start(calendar_path());
        env.run_until(on_day(9, 31));
        QCOMPARE(env.notices().size(), 2);
        QCOMPARE(env.attention.beeps, 1);
        QCOMPARE(env.attention.flashes, 1);
        QStringList what;
        for (notice_dialog_c* n : env.notices())
            what << n->what_edit()->toPlainText();
        // Sorted so that the case doesn't depend on which of two notices due at the same second
        // opens first.
        what.sort();
        // The text ends with a line break after the summary. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(what, (QStringList{QStringLiteral("Dentist\n"), QStringLiteral("Dentist's bill\n")}));
    }

    void missed_notices_come_at_the_first_tick()
    {
        // The program starts at 11:00 while the file says notices were given up to 08:00, as if it
        // had not been running for three hours.
        alarm_env_c env(on_day(11, 0));
        std::vector<std::unique_ptr<one_time_appointment_c>> records;
        // Notice times around the span from 08:00:01 to 11:00:00.
        records.push_back(one_time(on_day(8, 30), 1800, PRIORITY_HIGH, STATUS_OPEN, "at 08:00:00"));
        // 08:30:01 less 1800 seconds is 08:00:01, the first second inside the span. The record
        // above it lands exactly on the mark and must stay out.
        records.push_back(one_time(on_day(8, 30, 1), 1800, PRIORITY_MEDIUM, STATUS_OPEN, "at 08:00:01"));
        records.push_back(one_time(on_day(9, 0), 0, PRIORITY_HIGH, STATUS_OPEN, "at 09:00"));
        records.push_back(one_time(on_day(9, 30), 0, PRIORITY_LOW, STATUS_OPEN, "low"));
        records.push_back(one_time(on_day(9, 40), 0, PRIORITY_HIGH, STATUS_CLOSED, "completed"));
        records.push_back(one_time(on_day(11, 30), 1800, PRIORITY_MEDIUM, STATUS_OPEN, "at 11:00:00"));
        // Due one second after the first tick, so it must wait for a later scan.
        records.push_back(one_time(on_day(11, 30, 1), 1800, PRIORITY_HIGH, STATUS_OPEN, "at 11:00:01"));
        make_calendar(on_day(8, 0), std::move(records));
        env.start(calendar_path());
        // Opening the file gives no notices and changes nothing; that is left to the first tick.
        QVERIFY(!env.book()->is_changed());

        env.tick_at(on_day(11, 0));
        QStringList given;
        for (notice_dialog_c* n : env.notices())
            given << n->what_edit()->toPlainText().section(QLatin1Char('\n'), 0, 0);
        // Of the seven records three remain: one lies on the mark, one is of low priority, one is
        // completed and one is not yet due.
        QCOMPARE(given, (QStringList{QStringLiteral("at 08:00:01"), QStringLiteral("at 09:00"),
                                     QStringLiteral("at 11:00:00")}));
        QCOMPARE(env.book()->last_notified, on_day(11, 0));
        // The moved mark is part of what the file stores, so giving notices alone makes the
        // calendar count as changed.
        QVERIFY(env.book()->is_changed());
        // Three notices in one scan, one of them of high priority, make a single beep.
        QCOMPARE(env.attention.beeps, 1);
        QCOMPARE(env.attention.flashes, 1);

        env.tick_at(on_day(11, 0, 1));
        QCOMPARE(env.notices().size(), 3);  // the same minute: no scan
        // The next minute brings the next scan, and the notice due at 11:00:01 comes only now. A
        // notice can thus appear up to 59 seconds late.
        env.tick_at(on_day(11, 1));
        QCOMPARE(env.notices().size(), 4);
        QCOMPARE(env.attention.beeps, 2);
    }

    // A notice closed because its calendar closed comes back, as a missed
    // one, when the calendar opens again; an answered one does not.
    void a_notice_closed_with_its_calendar_comes_back()
    {
        alarm_env_c env(on_day(9, 0));
        std::vector<std::unique_ptr<one_time_appointment_c>> records;
        records.push_back(one_time(on_day(10, 0), 1800, PRIORITY_HIGH, STATUS_OPEN, "Dentist"));
        records.push_back(one_time(on_day(10, 5), 1800, PRIORITY_HIGH, STATUS_OPEN, "Answered"));
        make_calendar(on_day(9, 0), std::move(records));
        env.start(calendar_path());
        // One tick a minute is enough for the scan. The notices come at 09:30 and 09:35, and the
        // first is left open.
        env.run_until(on_day(9, 40), 60);
        QCOMPARE(env.notices().size(), 2);
        // The list runs from oldest to newest, so the last one is the notice of 09:35.
        env.notices().back()->cm_complete();  // "Answered", at 09:35
        const std::time_t notified = env.book()->last_notified;
        QVERIFY(notified >= on_day(9, 35));

        // Saved while the first is open: in memory the scan goes on.
        env.frame()->dispatch(command_id::file_save);
        QCOMPARE(env.book()->last_notified, notified);
        // A new minute is scanned after the save. A mark set back in memory would give the open
        // notice a second time here.
        env.tick_at(on_day(9, 41));
        QCOMPARE(env.notices().size(), 1);

        env.answers.answers = {mb_answer::yes};
        env.frame()->dispatch(command_id::file_close);
        QVERIFY(!env.book());
        QVERIFY(env.notices().isEmpty());

        // The clock is set without a tick, so no scan runs until the calendar is open again.
        env.clock.t = on_day(9, 50);
        // The file name is put straight into the dialog's data, and the open call below takes it
        // from there.
        env.frame()->document().calendar_dialog_data().file_name = calendar_path().toStdString();
        env.frame()->document().open_calendar_file();
        QVERIFY(env.book());
        // The file holds the second before the oldest unanswered notice, 09:29:59, because a scan
        // leaves out the mark itself. With 09:30:00 the notice would be lost.
        QCOMPARE(env.book()->last_notified, on_day(9, 30) - 1);
        env.tick_at(on_day(9, 51));
        QStringList given;
        for (notice_dialog_c* n : env.notices())
            given << n->what_edit()->toPlainText().section(QLatin1Char('\n'), 0, 0);
        // The span now also covers 09:35 again, but that appointment was completed through its
        // notice and is passed over.
        QCOMPARE(given, QStringList{QStringLiteral("Dentist")});
    }

    void recurring_appointment_gives_one_notice_per_occurrence()
    {
        // Starts at midnight so that the run covers three whole days, each with one occurrence at
        // 10:00.
        alarm_env_c env(on_day(0, 0));
        auto daily = std::make_unique<recurring_appointment_c>();
        daily->set_start(on_day(10, 0));
        daily->set_duration(3600);
        daily->set_notice_lead(1800);
        daily->set_priority(PRIORITY_MEDIUM);
        daily->set_summary("Stand-up");
        daily->set_unit(UNIT_DAY);
        daily->set_count(1);
        daily->set_until(FOREVER);
        std::vector<std::unique_ptr<recurring_appointment_c>> series;
        series.push_back(std::move(daily));
        make_calendar(on_day(0, 0), {}, std::move(series));
        env.start(calendar_path());
        // Three days, a tick every ten seconds (the scan needs one a minute).
        env.run_until(on_day(24 * 3, 0), 10);
        const QList<notice_dialog_c*> shown = env.notices();
        // The run ends at the midnight after 24 March, before the notice time of the fourth
        // occurrence.
        QCOMPARE(shown.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(shown[i]->occurrence_start(), local_moment(1995, 3, 22 + i, 10, 0));
        QCOMPARE(env.attention.beeps, 0);
        // The three notices come from three separate scans, so each has its own flash.
        QCOMPARE(env.attention.flashes, 3);
    }

    void autosave_at_the_first_tick_after_five_minutes()
    {
        alarm_env_c env(on_day(12, 0));
        make_calendar(on_day(12, 0), {});
        env.start(calendar_path());
        const QByteArray before = read_text_file(calendar_path());
        env.book()->set_title("Renamed");
        env.frame()->config().hour_24 = 0;  // a changed setting goes with it

        // At 12:05:00 exactly 300 seconds have passed since the start. The autosave needs more
        // than 300, so the file must still be untouched.
        env.run_until(on_day(12, 5, 0));
        QCOMPARE(read_text_file(calendar_path()), before);
        QCOMPARE(status_text(env.frame()), QString());

        // 301 seconds after the start, the first tick at which the autosave may run.
        env.tick_at(on_day(12, 5, 1));
        QCOMPARE(status_text(env.frame()), QStringLiteral("Autosaving calendar..."));
        QCOMPARE(shown_cursor(), Qt::WaitCursor);
        QVERIFY(!env.book()->is_changed());
        // The file is read into a second calendar, to prove that the new title reached the disk
        // and not just the memory.
        calendar_c saved;
        QCOMPARE(read_calendar_file(QFile::encodeName(calendar_path()).toStdString(), saved), 0);
        QCOMPARE(saved.title, std::string("Renamed"));
        QVERIFY(QFile::exists(QStringLiteral("work.dv~")));
        QVERIFY(read_text_file(QStringLiteral("Dravix.ini")).contains("24-hour=0"));

        // For one tick only.
        env.tick_at(on_day(12, 5, 2));
        QCOMPARE(status_text(env.frame()), QString());
        QCOMPARE(shown_cursor(), Qt::ArrowCursor);

        // The next check comes more than 300 seconds after this one.
        env.book()->set_title("Again");
        // The last check ran at 12:05:01. 12:10:01 is exactly 300 seconds later and still too
        // early; 12:10:02 is the first tick past it.
        env.run_until(on_day(12, 10, 1));
        QVERIFY(env.book()->is_changed());
        env.tick_at(on_day(12, 10, 2));
        QVERIFY(!env.book()->is_changed());
        QVERIFY(env.answers.asked.empty());
    }

    void ticks_during_a_message_box_are_dropped()
    {
        alarm_env_c env(on_day(12, 0));
        make_calendar(on_day(12, 0), {});
        env.start(calendar_path());
        // The backup's place is taken by a folder: the autosave fails.
        QVERIFY(QDir().mkpath(QStringLiteral("work.dv~/in the way")));
        env.book()->set_title("Renamed");
        // Exactly 300 seconds after the start, so no autosave is tried yet. The next second's tick
        // is the one that fails.
        env.tick_at(on_day(12, 5, 0));
        QString clock_inside;
        // Takes the place of the message box and runs inside the timer handler. The ticks it makes
        // are therefore nested calls, like those that reach the handler from a real box's event
        // loop.
        set_message_answerer([&](const QString& text, mb_icon icon, mb_buttons buttons) {
            env.answers.asked.push_back({text, icon, buttons});
            // The ticks that arrive while the box is open.
            for (int i = 1; i <= 400; ++i)
                env.tick_at(on_day(12, 5, 1) + i);
            clock_inside = env.frame()->status_bar().clock_gadget()->text();
            return mb_answer::ok;
        });
        env.tick_at(on_day(12, 5, 1));
        // The nested ticks run to 12:11:41, well past the next check. Without the guard in the
        // handler they would try the save again and open more boxes.
        QCOMPARE(env.answers.texts().size(), 1);
        QVERIFY2(env.answers.texts().front().startsWith(QStringLiteral("Cannot create backup calendar")),
                 qPrintable(env.answers.texts().front()));
        // The clock still shows the minute and second of the tick that opened the box, so the
        // dropped ticks don't even redraw it.
        QCOMPARE(clock_inside, clock_service_c::clock_text(local_fields(on_day(12, 5, 1)), true));
        // A failed save must leave the changes marked, or the user would not be asked about them
        // on closing.
        QVERIFY(env.book()->is_changed());
        // Afterwards the handler runs again; the next check is 300 seconds
        // after the failed one.
        env.tick_at(on_day(12, 10, 1));
        QCOMPARE(env.frame()->status_bar().clock_gadget()->text(),
                 clock_service_c::clock_text(local_fields(on_day(12, 10, 1)), true));
        QCOMPARE(env.answers.texts().size(), 1);
        // 301 seconds after the failure at 12:05:01 the save is tried again, and the folder still
        // in its way brings the second box.
        env.tick_at(on_day(12, 10, 2));
        QCOMPARE(env.answers.texts().size(), 2);
    }

    void autosave_leaves_unchanged_read_only_and_new_calendars_alone()
    {
        {
            // Unchanged: no text, no write, but the settings are saved.
            alarm_env_c env(on_day(12, 0));
            // Each block has its own alarm_env_c, so the next one begins with a new folder, clock
            // and program.
            make_calendar(on_day(12, 0), {});
            env.start(calendar_path());
            env.frame()->config().hour_24 = 0;
            env.run_until(on_day(12, 5, 1));
            QCOMPARE(status_text(env.frame()), QString());
            QVERIFY(!QFile::exists(QStringLiteral("work.dv~")));
            QVERIFY(read_text_file(QStringLiteral("Dravix.ini")).contains("24-hour=0"));
        }
        {
            // Read-only: the text and the cursor show, nothing is written.
            alarm_env_c env(on_day(12, 0));
            make_calendar(on_day(12, 0), {});
            // The rights are taken away before the start, so that the calendar is already
            // read-only when it is opened.
            QVERIFY(QFile::setPermissions(calendar_path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            const QByteArray before = read_text_file(calendar_path());
            env.start(calendar_path());
            QVERIFY(env.book()->readonly);
            env.book()->set_title("Renamed");
            env.run_until(on_day(12, 5, 1));
            QCOMPARE(status_text(env.frame()), QStringLiteral("Autosaving calendar..."));
            QCOMPARE(shown_cursor(), Qt::WaitCursor);
            QCOMPARE(read_text_file(calendar_path()), before);
            QVERIFY(!QFile::exists(QStringLiteral("work.dv~")));
            // The changes stay marked as unsaved, although the autosave text was shown.
            QVERIFY(env.book()->is_changed());
            QVERIFY(env.answers.asked.empty());
        }
        {
            // New, without a file: never written, nothing asked.
            alarm_env_c env(on_day(12, 0));
            env.start();
            dialog_script_c dialogs;
            // Types a name into the input dialog. A dialog of another kind would be rejected, and
            // the count of runs at the end would give it away.
            dialogs.then([](QDialog* d) {
                auto* input = qobject_cast<QInputDialog*>(d);
                if (input)
                    input->setTextValue(QStringLiteral("New one"));
                return int{input ? QDialog::Accepted : QDialog::Rejected};
            });
            env.frame()->dispatch(command_id::file_new);
            QVERIFY(env.book());
            env.book()->set_title("Changed");
            env.run_until(on_day(12, 5, 1));
            QCOMPARE(status_text(env.frame()), QString());
            // The pattern matches the calendar file as well as its backup, so an empty list rules
            // out both.
            QCOMPARE(QDir::current().entryList(QStringList{QStringLiteral("*.dv*")}), QStringList());
            QVERIFY(env.answers.asked.empty());
            QCOMPARE(dialogs.runs, 1);
        }
    }

    void autosave_text_goes_when_the_calendar_is_closed()
    {
        alarm_env_c env(on_day(12, 0));
        make_calendar(on_day(12, 0), {});
        env.start(calendar_path());
        env.book()->set_title("Renamed");
        env.run_until(on_day(12, 5, 1));
        QCOMPARE(status_text(env.frame()), QStringLiteral("Autosaving calendar..."));
        // Closed between the autosave and the tick that clears its traces. That tick must restore
        // the text and the cursor without a calendar to work on.
        env.frame()->dispatch(command_id::file_close);
        QVERIFY(!env.book());
        env.tick_at(on_day(12, 5, 2));
        QCOMPARE(status_text(env.frame()), QString());
        QCOMPARE(shown_cursor(), Qt::ArrowCursor);
    }

    void midnight_moves_the_views_that_showed_the_day_data()
    {
        QTest::addColumn<bool>("on_that_day");
        QTest::newRow("views on the day that ends") << true;
        QTest::newRow("views moved to another day") << false;
    }
    void midnight_moves_the_views_that_showed_the_day()
    {
        QFETCH(bool, on_that_day);
        alarm_env_c env(on_day(23, 59, 58));
        make_calendar(on_day(23, 0), {});
        env.start(calendar_path());
        const std::time_t elsewhere = local_moment(1995, 3, 19, 12, 0);
        // In the second row the views are moved to Sunday 19 March, a day that midnight must leave
        // alone.
        if (!on_that_day)
            env.frame()->set_current_date(elsewhere);
        env.tick_at(on_day(23, 59, 58));
        env.tick_at(on_day(23, 59, 59));
        // The title follows the clock's date and not the date of the views, so it reads the same
        // in both rows.
        QVERIFY(env.frame()->windowTitle().endsWith(QStringLiteral(" 3/22/95")));
        const std::time_t midnight = local_moment(1995, 3, 23, 0, 0, 0);
        env.tick_at(midnight);
        QVERIFY(env.frame()->windowTitle().endsWith(QStringLiteral(" 3/23/95")));
        // Views on the day that ends go to the new day's midnight; the others keep their own date.
        QCOMPARE(env.frame()->current_date(), on_that_day ? midnight : elsewhere);
        // The tick after the change must not move the views again.
        env.tick_at(midnight + 1);
        QCOMPARE(env.frame()->current_date(), on_that_day ? midnight : elsewhere);
    }

    void sleep_saves_changes_and_resume_moves_the_views()
    {
        alarm_env_c env(on_day(12, 0));
        make_calendar(on_day(12, 0), {});
        env.start(calendar_path());
        main_window_c* frame = env.frame();

        // Written with its backup, changed or not.
        QCOMPARE(frame->clock_service().power_event(1), 1);
        QVERIFY(QFile::exists(QStringLiteral("work.dv~")));

        env.book()->set_title("Before sleep");
        QCOMPARE(frame->clock_service().power_event(1), 1);
        QVERIFY(!env.book()->is_changed());
        calendar_c saved;
        QCOMPARE(read_calendar_file(QFile::encodeName(calendar_path()).toStdString(), saved), 0);
        QCOMPARE(saved.title, std::string("Before sleep"));

        // Both resume events are tried. The views are sent back to January before each one, and
        // the clock differs by a second, so the second pass can't succeed on what the first left
        // behind.
        for (int event : {2, 3}) {
            frame->set_current_date(local_moment(1995, 1, 1, 12, 0));
            env.clock.t = on_day(13, 0) + event;
            QCOMPARE(frame->clock_service().power_event(event), 0);
            QCOMPARE(frame->current_date(), on_day(13, 0) + event);
        }
        frame->set_current_date(local_moment(1995, 1, 1, 12, 0));
        // An event the handler doesn't know returns 0 and leaves the views where they are.
        QCOMPARE(frame->clock_service().power_event(7), 0);
        QCOMPARE(frame->current_date(), local_moment(1995, 1, 1, 12, 0));
        QVERIFY(env.answers.asked.empty());
    }

    void sleep_writes_no_read_only_or_new_calendar()
    {
        alarm_env_c env(on_day(12, 0));
        make_calendar(on_day(12, 0), {});
        QVERIFY(QFile::setPermissions(calendar_path(), QFile::ReadOwner));
        const QByteArray before = read_text_file(calendar_path());
        env.start(calendar_path());
        QVERIFY(env.book()->readonly);
        env.book()->set_title("Changed");
        // The answer is 1 even though nothing can be written: a read-only calendar doesn't hold up
        // the sleep.
        QCOMPARE(env.frame()->clock_service().power_event(1), 1);
        QCOMPARE(read_text_file(calendar_path()), before);

        dialog_script_c dialogs;
        dialogs.then([](QDialog* d) {
            if (auto* input = qobject_cast<QInputDialog*>(d))
                input->setTextValue(QStringLiteral("New"));
            return int{QDialog::Accepted};
        });
        env.frame()->dispatch(command_id::file_new);
        env.book()->set_title("Changed too");
        QCOMPARE(env.frame()->clock_service().power_event(1), 1);
        // The new calendar has no file, so it stays unsaved and marked as changed.
        QVERIFY(env.book()->is_changed());
        QCOMPARE(dialogs.runs, 1);  // no Save As
        QVERIFY(env.answers.asked.empty());
    }

    void a_damaged_calendar_is_never_written_unasked()
    {
        alarm_env_c env(on_day(12, 0));
        write_text_file(calendar_path(), "Hello, world\n");
        // Queued before the start, because the message about the unreadable file comes while the
        // program opens it.
        env.answers.answers.push_back(mb_answer::ok);
        env.start(calendar_path());
        QVERIFY(env.book());  // what could be read
        QCOMPARE(env.answers.asked.size(), std::size_t{1});
        env.book()->set_title("Changed");
        env.run_until(on_day(12, 5, 1));
        // After the autosave the sleep is tried as well, as both write without asking and either
        // could overwrite the damaged file.
        QCOMPARE(env.frame()->clock_service().power_event(1), 1);
        QCOMPARE(read_text_file(calendar_path()), QByteArray("Hello, world\n"));
        QVERIFY(!QFile::exists(QStringLiteral("work.dv~")));
        // Still the one message from the opening: neither the autosave nor the sleep added
        // another.
        QCOMPARE(env.answers.asked.size(), std::size_t{1});
    }

    void clock_text_data()
    {
        QTest::addColumn<std::time_t>("moment");
        QTest::addColumn<bool>("hour_24");
        QTest::addColumn<QString>("text");
        // The colon blinks with the seconds. Second 7 is odd and shows it; second 8 in the next
        // row is even and shows a blank.
        QTest::newRow("afternoon, 12-hour") << on_day(14, 5, 7) << false << QStringLiteral("Wed  3/22  2:05p");
        QTest::newRow("even second, 12-hour") << on_day(14, 5, 8) << false << QStringLiteral("Wed  3/22  2 05p");
        // The 24-hour text ends in a blank where the other form has its a or p, so both have the
        // same width.
        QTest::newRow("afternoon, 24-hour") << on_day(14, 5, 7) << true << QStringLiteral("Wed  3/22 14:05 ");
        // The 12-hour form shows the hour after midnight as 0, not 12, while noon in the next row
        // is 12.
        QTest::newRow("after midnight") << on_day(0, 30, 1) << false << QStringLiteral("Wed  3/22  0:30a");
        QTest::newRow("noon") << on_day(12, 0, 59) << false << QStringLiteral("Wed  3/22 12:00p");
        QTest::newRow("Sunday in December")
            << local_moment(1995, 12, 31, 23, 59, 1) << true << QStringLiteral("Sun 12/31 23:59 ");
    }
    void clock_text()
    {
        QFETCH(std::time_t, moment);
        QFETCH(bool, hour_24);
        QFETCH(QString, text);
        QCOMPARE(clock_service_c::clock_text(local_fields(moment), hour_24), text);

        // The same in the status bar, with or without a calendar.
        alarm_env_c env(moment);
        env.start();
        // Set after the start and before the tick, since it is the tick that draws the clock from
        // the current setting.
        env.frame()->config().hour_24 = hour_24 ? 1 : 0;
        env.tick_at(moment);
        QVERIFY(env.frame()->status_bar().clock_gadget());
        QCOMPARE(env.frame()->status_bar().clock_gadget()->text(), text);
    }

    void notices_close_before_their_calendar_goes()
    {
        alarm_env_c env(on_day(9, 0));
        make_calendar(on_day(9, 0), records_of(one_time(on_day(10, 0), 1800, PRIORITY_HIGH)));
        env.start(calendar_path());
        env.run_until(on_day(9, 30));
        QCOMPARE(env.notices().size(), 1);
        // Giving the notice moved the mark and so changed the calendar. Closing asks whether to
        // save, and the answer here is no.
        env.answers.answers.push_back(mb_answer::no);  // the changed last_notified
        env.frame()->dispatch(command_id::file_close);
        QVERIFY(!env.book());
        QCOMPARE(env.notices().size(), 0);
        // notices() leaves out windows that are merely hidden, so the count of open notices is
        // checked as well.
        QCOMPARE(notice_dialog_c::open_count(), 0);
    }
};

// Supplies a main function with the application object that the windows need. The moc include
// after it is required because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(test_alarms)
#include "test_alarms.moc"
