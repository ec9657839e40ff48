// The Edit and Search commands of the window: Paste from the clipboard,
// Clear All of the shown day, week or month, and Find with Find Next.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>
#include <string>
#include <vector>

#include "app/edit_commands.h"
#include "dialogs/appointment_editor.h"
#include "dialogs/find_dialog.h"
#include "views/views_fixture.h"

namespace {

// Wednesday 22 March 1995, 12:00 local time.
std::time_t reference_day()
{
    // Noon tells the two defaults of Paste apart: a text without a date starts at this present
    // moment, 12:00, while a date without a time starts at 00:00.
    return local_time(1995, 3, 22, 12);
}

// Returns null both when the frame has no editor and when it has one that is not open, so a test
// can use the result as its only check.
appointment_editor_c* open_editor_of(main_window_c* frame)
{
    // The empty name matches an editor of any object name, and only the frame's own children are
    // searched, not the widgets nested deeper.
    auto* editor = frame->findChild<appointment_editor_c*>(QString(), Qt::FindDirectChildrenOnly);
    return editor && editor->is_open() ? editor : nullptr;
}

// Turns a control of the editor into text, whatever its kind, so that a whole form can be compared
// as one list. The four widget classes do not derive from each other, so the order of the casts
// does not matter.
QString field_text(const appointment_editor_c& editor, int id)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor.control(id)))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor.control(id)))
        return text->toPlainText();
    if (auto* box = qobject_cast<QComboBox*>(editor.control(id)))
        return box->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(editor.control(id)))
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    // Reached when the id has no control, since qobject_cast of null gives null, or one of another
    // class. The id in the text then shows in the failed comparison which field it was.
    return QStringLiteral("no control %1").arg(id);
}

// What the editor shows: the selected row and the fields of an appointment.
QStringList editor_fields(const appointment_editor_c& editor)
{
    using ed = appointment_editor_c;
    // A negative row means that nothing is selected; the list is then not asked for an item.
    const int row = editor.day_list()->selected_row();
    QStringList shown{row < 0 ? QStringLiteral("no row") : editor.day_list()->item(row)->text()};
    // The order of these ids is the order of the expected lists: after the row text at index 0
    // come day and month at 1 and 2, the time at 3 and 4, the duration at 5 and 6, the notice at 7
    // and 8, then summary, comments, medium and open. A new id must be added to those lists at the
    // same place.
    for (int id :
         {ed::id_day, ed::id_month, ed::id_hour, ed::id_minute, ed::id_duration_hours, ed::id_duration_minutes,
          ed::id_notice_hours, ed::id_notice_minutes, ed::id_summary, ed::id_comments, ed::id_medium, ed::id_open})
        shown << field_text(editor, id);
    return shown;
}

// Keeps the order of the book's list and does not sort, so the tests that compare the result also
// check that order.
std::vector<std::string> one_time_starts(const calendar_c& book)
{
    std::vector<std::string> starts;
    for (const one_time_appointment_c* a : book.onetime)
        starts.push_back(local_text(a->start()));
    return starts;
}

}  // namespace

// Qt Test runs each private slot as a test, with a slot ending in _data first to fill its table.
// The window tests build their own view_app_c, so they start with a fresh frame and book; the
// clipboard and the time zone are shared by the whole process.
class test_edit : public QObject {
    Q_OBJECT
private slots:
    // Summer time in 2026 from Sunday 29 March 02:00 to Sunday 25 October
    // 03:00; 1995 has no change near the reference day.
    void initTestCase() { set_tz("Europe/Berlin"); }
    // Runs after every test and every table row. The clipboard outlives the window of a test, so a
    // text left there would be seen by the next one.
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    // --- Paste -----------------------------------------------------------

    void paste_reads_the_clipboard_data()
    {
        // The start is written in the form local_text() gives, and the comments with the CR LF
        // breaks they are stored with.
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("comments");
        // The four cases of the paste table, the reference day a Wednesday.
        QTest::newRow("date, time and summary") << "tomorrow 10:30 Dentist"
                                                << "1995/03/23 10:30:00"
                                                << "Dentist"
                                                << "";
        // Only what follows the date and time becomes the summary. Nothing follows "at 12" here,
        // so the summary is empty and the words in front are not taken instead.
        QTest::newRow("words before the date") << "Lunch with Bob tomorrow at 12"
                                               << "1995/03/23 12:00:00"
                                               << ""
                                               << "";
        // 3/25 is month and day, in the year of the present moment. The rest of the first line is
        // the summary, the lines below it become the comments, and the single LF between them is
        // stored as CR LF.
        QTest::newRow("three lines") << "3/25 Meeting\nRoom 4\nBring the slides"
                                     << "1995/03/25 00:00:00"
                                     << "Meeting"
                                     << "Room 4\r\nBring the slides";
        // Without a date the whole line is the summary and the appointment starts now, at 12:00
        // and not at midnight.
        QTest::newRow("no date") << "Call the office"
                                 << "1995/03/22 12:00:00"
                                 << "Call the office"
                                 << "";
        // Line breaks that are CR LF already stay single CR LFs.
        QTest::newRow("crlf lines") << "3/25 Meeting\r\nRoom 4\r\nBring\nthe slides"
                                    << "1995/03/25 00:00:00"
                                    << "Meeting"
                                    << "Room 4\r\nBring\r\nthe slides";
        // The expected text passes through fromStdString(), which reads UTF-8, so the row fails if
        // the summary is stored in another encoding.
        QTest::newRow("utf-8") << QString::fromUtf8("tomorrow Caf\xC3\xA9") << "1995/03/23 00:00:00"
                               << QString::fromUtf8("Caf\xC3\xA9") << "";
    }
    // Pastes one row of the table into an empty calendar. "tomorrow" and a missing date are both
    // measured from the moment given to the fixture.
    void paste_reads_the_clipboard()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, start);
        QFETCH(QString, summary);
        QFETCH(QString, comments);
        view_app_c v(reference_day());
        QGuiApplication::clipboard()->setText(clipboard);
        v.frame->dispatch(command_id::edit_paste);

        QCOMPARE(v.book().onetime.size(), std::size_t{1});
        const one_time_appointment_c* a = v.book().onetime.front();
        QCOMPARE(QString::fromStdString(local_text(a->start())), start);
        // Seconds: an hour of duration and a notice of 30 minutes. The clipboard texts name
        // neither, so these defaults hold for every row, as do the priority and status below.
        QCOMPARE(a->duration(), 3600);
        QCOMPARE(a->notice_lead(), 1800);
        QCOMPARE(a->priority(), std::int16_t{PRIORITY_MEDIUM});
        QCOMPARE(a->status(), std::int16_t{STATUS_OPEN});
        QCOMPARE(QString::fromStdString(std::string(a->summary())), summary);
        QCOMPARE(QString::fromStdString(std::string(a->comments())), comments);
        QVERIFY(v.book().is_changed());
        // The editor opens on the appointment's day.
        appointment_editor_c* editor = open_editor_of(v.frame);
        QVERIFY(editor);
        // Both moments are brought to the noon of their day, so that only the days are compared
        // and not the times.
        QCOMPARE(day_noon(editor->date()), day_noon(a->start()));
    }

    // The editor shows the new appointment selected, its fields filled,
    // also when it was open on another day, and not an older one of the
    // same time and text.
    void paste_shows_the_new_appointment_in_the_editor()
    {
        view_app_c v(reference_day());
        // Start, summary and comments equal what the paste below produces. Only the address tells
        // the two appointments apart, so an editor that searched by time and text could select the
        // wrong one.
        one_time_appointment_c* older = v.add(local_time(1995, 3, 23, 10, 30), "Dentist");
        older->set_comments("Room 4");
        // Opened on the 22nd, a day before the pasted appointment, so the paste has to move the
        // editor to another day.
        v.frame->open_editor(reference_day());
        appointment_editor_c* editor = open_editor_of(v.frame);
        QVERIFY(editor);
        QGuiApplication::clipboard()->setText(QStringLiteral("tomorrow 10:30 Dentist\nRoom 4"));
        v.frame->dispatch(command_id::edit_paste);

        QCOMPARE(v.book().onetime.size(), std::size_t{2});
        // An appointment with the same start as an older one is put behind it in the list, so the
        // new one is the last; the next check makes sure of that.
        const one_time_appointment_c* pasted = v.book().onetime.back();
        QVERIFY(pasted != older);
        // The paste reuses the open editor and does not make a second one.
        QCOMPARE(open_editor_of(v.frame), editor);
        QCOMPARE(editor->shown(), pasted);
        // The 3600 seconds of duration appear as "01" and "00", the 1800 seconds of notice as "00"
        // and "30". "March" is the text of a combo box, the two last entries are the states of
        // buttons.
        QCOMPARE(editor_fields(*editor), (QStringList{"10:30 - Dentist", "23", "March", "10", "30", "01", "00", "00",
                                                      "30", "Dentist", "Room 4", "checked", "checked"}));
        QVERIFY(editor->control(appointment_editor_c::id_change)->isEnabled());
        QVERIFY(editor->control(appointment_editor_c::id_delete)->isEnabled());

        // A paste without a date: the present moment, on the editor's day.
        QGuiApplication::clipboard()->setText(QStringLiteral("Call the office"));
        v.frame->dispatch(command_id::edit_paste);
        // 22 March 12:00 lies before the two appointments of 23 March 10:30, so the newest one is
        // now the first of the list.
        QCOMPARE(editor->shown(), v.book().onetime.front());
        // The first five entries are the row, day, month, hour and minute, enough to show that the
        // editor went back from the 23rd to the 22nd.
        QCOMPARE(editor_fields(*editor).mid(0, 5), (QStringList{"12:00 - Call the office", "22", "March", "12", "00"}));
    }

    // Tries an empty clipboard and one that holds only a picture. Neither may add an appointment,
    // mark the calendar as changed, open the editor or show a message.
    void paste_without_text_does_nothing()
    {
        view_app_c v(reference_day());
        QGuiApplication::clipboard()->clear();
        v.frame->dispatch(command_id::edit_paste);
        auto* picture = new QMimeData;
        picture->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
        // The clipboard takes ownership of the data object, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(picture);
        v.frame->dispatch(command_id::edit_paste);

        QVERIFY(v.book().onetime.empty());
        QVERIFY(!v.book().is_changed());
        QVERIFY(!open_editor_of(v.frame));
        QVERIFY(v.answers.asked.empty());
    }

    // Summary and comments hold at most 254 bytes. A cut at that limit may split neither a line
    // break nor a UTF-8 character, so the stored text can be shorter.
    void pasted_texts_are_bounded_as_stored()
    {
        view_app_c v(reference_day());
        // Comment lines of "abc" and a line break: stored as CR LF, the
        // 254th byte is the CR of a break, which must not stay alone.
        QString lines;
        // Each line takes five bytes once its break is CR LF, so 60 lines make 300 bytes and pass
        // the limit.
        for (int i = 0; i < 60; ++i)
            lines += QStringLiteral("abc\n");
        QGuiApplication::clipboard()->setText(QStringLiteral("tomorrow Notes\n") + lines);
        v.frame->dispatch(command_id::edit_paste);
        const std::string comments(v.book().onetime.front()->comments());
        // 50 whole lines fill 250 bytes and "abc" brings them to 253. Byte 254 would be the CR
        // without its LF, so it is dropped.
        QCOMPARE(comments.size(), std::size_t{253});
        QCOMPARE(comments.substr(comments.size() - 10), std::string("\r\nabc\r\nabc"));

        // A summary of two-byte characters is cut between characters. It
        // starts today, before the other.
        QGuiApplication::clipboard()->setText(QString(200, QChar(0xE9)));
        v.frame->dispatch(command_id::edit_paste);
        QCOMPARE(v.book().onetime.size(), std::size_t{2});
        QCOMPARE(v.book().onetime.front()->start(), reference_day());
        const std::string summary(v.book().onetime.front()->summary());
        // 200 characters of two bytes are 400 bytes; 254 / 2 = 127 of them fit.
        QCOMPARE(summary, QString(127, QChar(0xE9)).toStdString());
    }

    // Guards the running time on a huge text. There is no time limit in the test itself: a search
    // that read the rest of the text again for each word would show as a run that hardly ends.
    void paste_of_megabytes_finishes()
    {
        view_app_c v(reference_day());
        // No date anywhere: every word is tried, each once.
        QString words;
        words.reserve(2 << 20);
        // Eight characters a turn up to 2097152, which makes 262144 repeats and twice as many
        // words to try.
        while (words.size() < (2 << 20))
            words += QStringLiteral("next ab ");
        QGuiApplication::clipboard()->setText(words);
        v.frame->dispatch(command_id::edit_paste);
        QCOMPARE(v.book().onetime.size(), std::size_t{1});
        QCOMPARE(v.book().onetime.front()->start(), reference_day());
        // The words are plain ASCII, one byte a character, so the cut falls exactly on the limit.
        QCOMPARE(v.book().onetime.front()->summary().size(), std::size_t{254});
    }

    // --- Clear All -------------------------------------------------------

    void clear_ranges_are_local_days_data()
    {
        // The view travels through the table as an int and is cast back to view_kind in the test.
        QTest::addColumn<int>("view");
        QTest::addColumn<std::time_t>("date");
        QTest::addColumn<std::time_t>("first");
        QTest::addColumn<std::time_t>("last");
        const int day = static_cast<int>(view_kind::day);
        const int week = static_cast<int>(view_kind::week);
        const int month = static_cast<int>(view_kind::month);
        // The clock jumps from 02:00 to 03:00, so the last second is 82799 seconds after the first
        // and not 86399. An end found by adding a fixed day would fall into the 30th.
        QTest::newRow("day of 23 hours") << day << local_time(2026, 3, 29, 12) << local_time(2026, 3, 29, 0)
                                         << local_time(2026, 3, 29, 23, 59, 59);
        QTest::newRow("day at its first second")
            << day << local_time(2026, 3, 22, 0) << local_time(2026, 3, 22, 0) << local_time(2026, 3, 22, 23, 59, 59);
        // Weeks run from Monday to Sunday, so a Sunday belongs to the Monday six days before it.
        // This week has 167 hours.
        QTest::newRow("week to the spring change, on its Sunday")
            << week << local_time(2026, 3, 29, 12) << local_time(2026, 3, 23, 0) << local_time(2026, 3, 29, 23, 59, 59);
        // The date is the very first second of the week and must not fall back into the week
        // before. With the hour gained on 25 October the week has 169 hours.
        QTest::newRow("week to the autumn change, on its Monday")
            << week << local_time(2026, 10, 19, 0) << local_time(2026, 10, 19, 0)
            << local_time(2026, 10, 25, 23, 59, 59);
        // 1 April 2026 is a Wednesday; its Monday lies in March, so the range must not stop at the
        // start of the month.
        QTest::newRow("week across two months")
            << week << local_time(2026, 4, 1, 8) << local_time(2026, 3, 30, 0) << local_time(2026, 4, 5, 23, 59, 59);
        QTest::newRow("month with the spring change")
            << month << local_time(2026, 3, 31, 23) << local_time(2026, 3, 1, 0) << local_time(2026, 3, 31, 23, 59, 59);
        QTest::newRow("leap February") << month << local_time(2028, 2, 10) << local_time(2028, 2, 1, 0)
                                       << local_time(2028, 2, 29, 23, 59, 59);
        // The date is itself the last second of the range, and the month that follows lies in the
        // next year.
        QTest::newRow("December") << month << local_time(2026, 12, 31, 23, 59, 59) << local_time(2026, 12, 1, 0)
                                  << local_time(2026, 12, 31, 23, 59, 59);
    }
    void clear_ranges_are_local_days()
    {
        QFETCH(int, view);
        QFETCH(std::time_t, date);
        QFETCH(std::time_t, first);
        QFETCH(std::time_t, last);
        // Both ends belong to the range: last is the final second of the last day, not the first
        // second after it.
        const day_range_t r = clear_range(static_cast<view_kind>(view), date);
        // Compared as local text, so that a failure shows dates and times and not bare seconds.
        QCOMPARE(QByteArray::fromStdString(local_text(r.first)), QByteArray::fromStdString(local_text(first)));
        QCOMPARE(QByteArray::fromStdString(local_text(r.last)), QByteArray::fromStdString(local_text(last)));
    }

    void clear_all_clears_the_own_week_only()
    {
        // The Sunday on which summer time begins.
        view_app_c v(local_time(2026, 3, 29, 12));
        // Clear All takes its range from the shown view, so the week view has to be chosen first.
        v.show(command_id::view_week);
        v.add(local_time(2026, 3, 22, 23, 30), "Sunday before");
        v.add(local_time(2026, 3, 23, 0), "Monday");
        v.add(local_time(2026, 3, 25, 9), "Wednesday");
        // Equal to the line above on purpose of the check: both must go, so clearing may not stop
        // at the first of two equal appointments.
        v.add(local_time(2026, 3, 25, 9), "Wednesday");
        v.add(local_time(2026, 3, 29, 23, 30), "Sunday");
        // 23 hours after its start the week is over; 604799 seconds would
        // reach into Monday's first hour.
        v.add(local_time(2026, 3, 30, 0, 30), "Monday after");
        v.add_daily(local_time(2026, 3, 24, 10), "Every day");
        // Same time and text as two of the calendar's own, but in an included calendar, so it must
        // survive.
        v.include_one(local_time(2026, 3, 25, 9), "Wednesday");

        // No answer is queued, so the question is answered with the first button of its set, Yes.
        v.frame->dispatch(command_id::edit_clear_all);

        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        QCOMPARE(v.answers.asked[0].text,
                 QStringLiteral("Are you sure you want to clear all\nappointments from view (no undo)?"));
        QCOMPARE(v.answers.asked[0].icon, mb_icon::question);
        QCOMPARE(v.answers.asked[0].buttons, mb_buttons::yes_no);
        // Monday 23 March 00:00 plus 604799 seconds is Monday 30 March 00:59:59 in summer time. An
        // end found that way would have taken the appointment at 00:30 as well.
        QCOMPARE(one_time_starts(v.book()), (std::vector<std::string>{"2026/03/22 23:30:00", "2026/03/30 00:30:00"}));
        QCOMPARE(v.book().repeating.size(), std::size_t{1});
        QCOMPARE(v.book().includes.entries().front()->book->onetime.size(), std::size_t{1});
        QVERIFY(v.book().is_changed());
    }

    // In the day view the question says how many of the day's own one-time
    // appointments go, and exactly those go: not another day's, nor the
    // recurring or included ones it shows beside them.
    void clear_all_in_the_day_view_says_what_goes()
    {
        view_app_c v(reference_day());
        v.show(command_id::view_day);
        // One second before the day begins; "Tomorrow" below starts with the first second after
        // it. Together they test both ends of the range.
        v.add(local_time(1995, 3, 21, 23, 59, 59), "Yesterday");
        v.add(local_time(1995, 3, 22, 0, 30), "Early");
        v.add(local_time(1995, 3, 22, 16, 0), "Tea");
        v.add(local_time(1995, 3, 22, 16, 16), "Call");
        v.add(local_time(1995, 3, 22, 16, 18), "Mail");
        v.add(local_time(1995, 3, 22, 21, 0), "Late");
        v.add(local_time(1995, 3, 23, 0, 0), "Tomorrow");
        v.add_daily(local_time(1995, 3, 1, 9, 0), "Stand-up");
        v.include_one(local_time(1995, 3, 22, 10, 0), "Family");
        v.frame->repaint_view();

        v.frame->dispatch(command_id::edit_clear_all);
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        // The five are Early, Tea, Call, Mail and Late. The last sentence appears because the day
        // also shows a recurring and an included appointment, which are not counted.
        QCOMPARE(v.answers.asked[0].text,
                 QStringLiteral("Are you sure you want to clear all 5\nappointments from this day (no undo)?\n"
                                "Recurring appointments and those of included calendars stay."));
        QCOMPARE(v.answers.asked[0].icon, mb_icon::question);
        QCOMPARE(v.answers.asked[0].buttons, mb_buttons::yes_no);
        QCOMPARE(one_time_starts(v.book()), (std::vector<std::string>{"1995/03/21 23:59:59", "1995/03/23 00:00:00"}));
        QCOMPARE(v.book().repeating.size(), std::size_t{1});
        QCOMPARE(v.book().includes.entries().front()->book->onetime.size(), std::size_t{1});
        // The view shows what is left.
        const day_view_c* day = v.host().day_view;
        // The two lines left are the daily "Stand-up" and the included "Family".
        QCOMPARE(std::count_if(day->lines().begin(), day->lines().end(), [](const auto& l) { return !l.entry; }), 2);
    }

    // A changed occurrence is a one-time appointment of the day: Clear All
    // takes it, and its series keeps the occurrence left out.
    void clear_all_takes_a_changed_occurrence()
    {
        view_app_c v(reference_day());
        v.show(command_id::view_day);
        recurring_appointment_c* series = v.add_daily(local_time(1995, 3, 1, 9, 0), "Stand-up");
        // The occurrence of 9:00 is left out of the series and replaced by a one-time appointment,
        // which then moves to 11:00. The exclusion keeps the original time.
        v.book().change_occurrence(*series, local_time(1995, 3, 22, 9, 0)).set_start(local_time(1995, 3, 22, 11, 0));
        v.frame->repaint_view();

        v.frame->dispatch(command_id::edit_clear_all);
        QCOMPARE(v.answers.texts(),
                 QStringList({"Are you sure you want to clear the 1\nappointment from this day (no undo)?"}));
        QVERIFY(v.book().onetime.empty());
        // Still the original 9:00, not the 11:00 the appointment had moved to.
        QCOMPARE(series->exclusions(), std::vector<std::time_t>{local_time(1995, 3, 22, 9, 0)});
        const day_view_c* day = v.host().day_view;
        // If the exclusion had gone with the appointment, the series would show its 9:00
        // occurrence again and the count would be 1.
        QCOMPARE(std::count_if(day->lines().begin(), day->lines().end(), [](const auto& l) { return !l.entry; }), 0);
    }

    // Covers the singular wording and the two cases with nothing to clear, which get an
    // information box in place of the question. Own appointments beside others are covered by the
    // day view test above.
    void clear_all_day_question_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("others");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("one alone") << true << false
                                   << "Are you sure you want to clear the 1\nappointment from this day (no undo)?"
                                   << static_cast<int>(mb_icon::question);
        QTest::newRow("none of its own") << false << true
                                         << "There are no appointments to clear on this day.\n"
                                            "Recurring appointments and those of included calendars stay."
                                         << static_cast<int>(mb_icon::information);
        QTest::newRow("an empty day") << false << false << "There are no appointments to clear on this day."
                                      << static_cast<int>(mb_icon::information);
    }
    void clear_all_day_question()
    {
        QFETCH(bool, own);
        QFETCH(bool, others);
        QFETCH(QString, text);
        QFETCH(int, icon);
        view_app_c v(reference_day());
        v.show(command_id::view_day);
        if (own)
            v.add(local_time(1995, 3, 22, 23, 0), "Own");
        if (others)
            v.include_one(local_time(1995, 3, 22, 10, 0), "Family");
        // Setting up the calendar may mark it as changed; cleared here, the mark afterwards speaks
        // only of what Clear All did.
        v.book().clear_changed();
        v.frame->dispatch(command_id::edit_clear_all);
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        QCOMPARE(v.answers.asked[0].text, text);
        QCOMPARE(static_cast<int>(v.answers.asked[0].icon), icon);
        QVERIFY(v.book().onetime.empty());
        // Changed exactly when there was an appointment of its own to remove; a Clear All that
        // finds nothing must not lead to a needless save.
        QCOMPARE(v.book().is_changed(), own);
    }

    void clear_all_answered_no_changes_nothing()
    {
        view_app_c v(reference_day());
        v.show(command_id::view_month);
        // 10 March lies in the month shown, so it is only the answer No that keeps the
        // appointment.
        v.add(local_time(1995, 3, 10, 9), "Dentist");
        v.book().clear_changed();
        v.answers.answers.push_back(mb_answer::no);
        v.frame->dispatch(command_id::edit_clear_all);
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        QCOMPARE(v.book().onetime.size(), std::size_t{1});
        QVERIFY(!v.book().is_changed());
    }

    // The question's event loop may let the calendar go (an autosave that
    // reopens a calendar changed on disk): Clear All then touches nothing.
    void clear_all_after_the_calendar_went_meanwhile()
    {
        view_app_c v(reference_day());
        v.show(command_id::view_day);
        v.add(local_time(1995, 3, 22, 9), "Dentist");
        // Takes the place of the fixture's recording answerer. It closes the calendar while the
        // question is still open and then says Yes; any other box, such as one the close itself
        // raises, gets No. Closing may thus enter this function a second time.
        set_message_answerer([&v](const QString& text, mb_icon, mb_buttons) {
            if (text.startsWith(QStringLiteral("Are you sure")))
                v.frame->dispatch(command_id::file_close);
            return text.startsWith(QStringLiteral("Are you sure")) ? mb_answer::yes : mb_answer::no;
        });
        v.frame->dispatch(command_id::edit_clear_all);
        // Reaching this line is half of the test: after the Yes the command must look for the
        // calendar again, as one remembered from before the question is gone.
        QCOMPARE(v.frame->book(), nullptr);
    }

    // --- Find ------------------------------------------------------------

    void find_next_walks_through_the_matches()
    {
        view_app_c v(reference_day());
        v.show(command_id::view_week);
        v.add(local_time(1995, 3, 24, 9), "Dentist");
        v.add(local_time(1995, 3, 25, 9), "Lunch");
        one_time_appointment_c* call = v.add(local_time(1995, 4, 12, 14), "Call");
        // Matches only in the comments, after a line break, which shows that Find reads more than
        // the summary.
        call->set_comments("about the\r\nDentist's bill");
        v.add(local_time(1995, 4, 20, 9), "dentist");  // the search is case-sensitive

        QAction* find_next = v.frame->command_action(command_id::edit_find_next);
        QWidget* button = v.frame->router().tool_bar()->widgetForAction(find_next);
        // Find Next depends on an open Find dialog, so it starts disabled; the action and its tool
        // bar button must both follow.
        QVERIFY(!v.frame->command_enabled(command_id::edit_find_next));
        v.frame->dispatch(command_id::edit_find);
        find_dialog_c* dialog = v.frame->edit_commands().find_dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(find_next->isEnabled());
        QVERIFY(button->isEnabled());

        QTest::keyClicks(dialog->text_field(), QStringLiteral("Dentist"));
        QTest::mouseClick(dialog->find_next_button(), Qt::LeftButton);
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 3, 24, 9)));
        // F3 in the frame goes on from there.
        v.frame->activateWindow();
        // The dialog had the focus, and a window shortcut such as F3 works only in the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(v.frame));
        QTest::keyClick(v.frame, Qt::Key_F3);
        // "Lunch" on 25 March is passed over, and the match in the comments of "Call" is the
        // second one.
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 4, 12, 14)));
        // No further match: the views stay, no message.
        QTest::keyClick(v.frame, Qt::Key_F3);
        // The key and the command are both tried at the end of the matches. The search neither
        // starts over at 24 March nor stops at the lower-case "dentist" of 20 April.
        v.frame->dispatch(command_id::edit_find_next);
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 4, 12, 14)));
        QVERIFY(v.answers.asked.empty());

        // Closing the dialog disables Find Next and F3.
        QTest::mouseClick(dialog->close_button(), Qt::LeftButton);
        QVERIFY(!find_next->isEnabled());
        QVERIFY(!button->isEnabled());
        QVERIFY(!v.frame->edit_commands().find_dialog());
        // The commands let go of the dialog at once, but the object itself may go only when events
        // are processed, so the check is repeated for a while. The variable dialog must not be
        // used again until it is set anew below.
        QTRY_VERIFY(v.frame->findChildren<find_dialog_c*>().isEmpty());
        // Moves away from the last match, so that an F3 that still searched would change the date.
        v.frame->set_current_date(reference_day());
        QTest::keyClick(v.frame, Qt::Key_F3);
        QCOMPARE(v.frame->current_date(), reference_day());

        // Find again opens a new dialog with the last text, the search from
        // the start.
        v.frame->dispatch(command_id::edit_find);
        dialog = v.frame->edit_commands().find_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), QStringLiteral("Dentist"));
        QTest::mouseClick(dialog->find_next_button(), Qt::LeftButton);
        // The first match again: the new dialog took over the text but not the place the old
        // search had reached.
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 3, 24, 9)));
        // Find while the dialog is open keeps it and its search.
        v.frame->dispatch(command_id::edit_find);
        QCOMPARE(v.frame->edit_commands().find_dialog(), dialog);
        v.frame->dispatch(command_id::edit_find_next);
        // The second match, so the repeated Find did not set the search back to its start.
        QCOMPARE(iso_text(v.frame->current_date()), iso_text(local_time(1995, 4, 12, 14)));
    }

    // Find Next stays enabled as long as the dialog is open, even without a calendar, so the
    // command itself has to cope with a missing book and leave the date alone.
    void find_without_a_calendar_finds_nothing()
    {
        view_app_c v(reference_day());
        v.add(local_time(1995, 3, 24, 9), "Dentist");
        v.frame->dispatch(command_id::edit_find);
        find_dialog_c* dialog = v.frame->edit_commands().find_dialog();
        QVERIFY(dialog);
        dialog->text_field()->setText(QStringLiteral("Dentist"));
        // The dialog stays open while the calendar closes.
        v.answers.answers.push_back(mb_answer::no);
        v.frame->dispatch(command_id::file_close);
        QVERIFY(!v.frame->book());
        QVERIFY(v.frame->command_enabled(command_id::edit_find_next));
        v.frame->dispatch(command_id::edit_find_next);
        QCOMPARE(v.frame->current_date(), reference_day());
    }
};

// Makes the application object and runs the slots of the class. As the class with Q_OBJECT is
// declared in a source file, its generated .moc has to be included after it.
QTEST_MAIN(test_edit)
#include "test_edit.moc"
