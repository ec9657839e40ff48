// The Appointment Editor: its controls and defaults, the fields of a selected
// appointment, Insert, Change and Delete with their questions, the repeat
// panel, the day list's range, and opening it from the main frame.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "app/app_fixture.h"
#include "app/commands.h"
#include "datetime/test_env.h"
#include "datetime/timeval.h"
#include "dialogs/appointment_editor.h"
#include "model/calendar.h"
#include "format/calfile.h"
#include "platform/dialog_units.h"
#include "platform/help_window.h"

using ed = appointment_editor_c;

namespace {

// Adds an appointment of one hour with a notice half an hour ahead, unless told otherwise. The
// book owns it; the pointer returned is for looking at it and ends with the record.
one_time_appointment_c* add_one(calendar_c& book, std::time_t start, const std::string& summary,
                                std::int32_t duration = 3600, std::int32_t lead = 1800)
{
    auto made = std::make_unique<one_time_appointment_c>(false);
    // Taken before the move below, which leaves `made` empty.
    auto* r = made.get();
    r->set_start(start);
    r->set_duration(duration);
    r->set_notice_lead(lead);
    r->set_summary(summary);
    book.onetime.add(std::move(made));
    return r;
}

// A series every `count` units from `start`. No end is set here; a test that needs one calls
// set_for on the result.
recurring_appointment_c* add_repeat(calendar_c& book, std::time_t start, const std::string& summary, std::int16_t count,
                                    std::int16_t unit)
{
    auto made = std::make_unique<recurring_appointment_c>(false);
    auto* r = made.get();
    r->set_start(start);
    r->set_duration(3600);
    r->set_notice_lead(1800);
    r->set_summary(summary);
    r->set_count(count);
    r->set_unit(unit);
    book.repeating.add(std::move(made));
    return r;
}

}  // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each data row. A slot
// ending in _data fills the rows for its namesake. Tests fill book_, call open() to put an editor
// on it, drive the real widgets through the helpers at the end, and then look at the book, at the
// rows of the day list and at the questions recorded in answers_.
class test_appointment_editor : public QObject {
    Q_OBJECT
private slots:
    // Data slots run before init, and one of them computes local moments, so the zone must be set
    // before the first test.
    void initTestCase() { set_tz("UTC"); }
    void init()
    {
        set_tz("UTC");
        // Stands in for the message boxes: it records what is asked and gives the answers a test
        // has queued, so no modal box blocks the run.
        answers_ = std::make_unique<answerer_c>();
        book_ = std::make_unique<calendar_c>("Test", false);
        clock_ = local_moment(1995, 12, 20, 8, 0);
        // Reads clock_ at the time of the call, so a test may move the clock simply by assigning
        // it.
        set_now_function([this] { return clock_; });
    }
    // The editor goes first because it works on the book. The zone is set back here and not just
    // in init, since the next data slot runs before init does.
    void cleanup()
    {
        editor_.reset();
        book_.reset();
        answers_.reset();
        set_now_function({});
        set_tz("UTC");
    }

    // Places are in dialog units, not pixels. An empty text means that the caption is not checked,
    // and "&" marks the letter of the mnemonic.
    void controls_follow_the_table_data()
    {
        // Qt Test fetches a value by the exact type of its column, which is why the rows turn the
        // enumerators into int.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("place");
        QTest::newRow("day list") << int{ed::id_day_list} << "" << QRect(5, 9, 144, 42);
        QTest::newRow("day") << int{ed::id_day} << "" << QRect(24, 54, 13, 12);
        QTest::newRow("hour") << int{ed::id_hour} << "" << QRect(120, 54, 13, 12);
        QTest::newRow("alarm") << int{ed::id_alarm} << "Alarm" << QRect(79, 78, 31, 12);
        QTest::newRow("no notice") << int{ed::id_no_notice} << "No notice" << QRect(79, 91, 50, 10);
        QTest::newRow("high") << int{ed::id_high} << "Hi&gh" << QRect(17, 113, 29, 13);
        QTest::newRow("summary") << int{ed::id_summary} << "" << QRect(4, 138, 192, 12);
        QTest::newRow("comments") << int{ed::id_comments} << "" << QRect(4, 160, 192, 21);
        QTest::newRow("completed") << int{ed::id_completed} << "Completed" << QRect(44, 191, 48, 12);
        QTest::newRow("in progress") << int{ed::id_in_progress} << "In Prog&ress" << QRect(95, 191, 51, 12);
        QTest::newRow("every") << int{ed::id_every_group} << "E&very" << QRect(4, 206, 76, 25);
        QTest::newRow("for count") << int{ed::id_for_count} << "" << QRect(90, 217, 18, 12);
        QTest::newRow("insert") << int{ed::id_insert} << "&Insert" << QRect(156, 7, 40, 14);
        QTest::newRow("done") << int{ed::id_done} << "D&one" << QRect(156, 62, 40, 14);
        QTest::newRow("repeat") << int{ed::id_repeat} << "Repe&at >>" << QRect(146, 110, 50, 14);
        QTest::newRow("all day") << int{ed::id_all_day} << "All da&y" << QRect(4, 90, 40, 10);
        QTest::newRow("days") << int{ed::id_days} << "" << QRect(36, 76, 13, 12);
        QTest::newRow("on") << int{ed::id_on_group} << "On" << QRect(4, 232, 192, 25);
        QTest::newRow("on choice") << int{ed::id_on_choice} << "" << QRect(9, 242, 150, 12);
        QTest::newRow("marker") << int{ed::id_marker} << "" << QRect(200, 207, 1, 1);
    }
    // The expected rectangle is computed from the editor's own font, so the test holds whatever
    // font the platform supplies.
    void controls_follow_the_table()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QRect, place);
        open(local_moment(1995, 12, 20, 12));
        QWidget* w = editor_->control(id);
        QVERIFY(w);
        const QRect expected = du_rect(editor_->font(), place.x(), place.y(), place.width(), place.height());
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // Widened where the text needs it.
            QCOMPARE(w->pos(), expected.topLeft());
            QCOMPARE(w->height(), expected.height());
            QVERIFY(w->width() >= expected.width());
            // A widened box must still end left of the marker, whose right edge is the width of
            // the whole dialog.
            QVERIFY(w->x() + w->width() < editor_->control(ed::id_marker)->x());
        } else {
            QCOMPARE(w->geometry(), expected);
        }
        // Apart from buttons, which include check boxes and radio buttons, only group boxes may
        // have a text in the table: the cast in the last branch is used without a null check.
        if (!text.isEmpty()) {
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                QCOMPARE(b->text(), text);
            else
                QCOMPARE(qobject_cast<QGroupBox*>(w)->title(), text);
        }
    }

    // The editor is opened at 15:45 and still shows 12:00, so the default hour does not come from
    // the date given. Day and month do come from it.
    void defaults_without_selection()
    {
        open(local_moment(1995, 12, 20, 15, 45));
        QCOMPARE(editor_->windowTitle(), QStringLiteral("Dravix: Appointment Editor"));
        QCOMPARE(text(ed::id_day), QStringLiteral("20"));
        QCOMPARE(combo(ed::id_month)->currentText(), QStringLiteral("December"));
        QCOMPARE(combo(ed::id_month)->count(), 12);
        QCOMPARE(combo(ed::id_month)->itemText(0), QStringLiteral("January"));
        QCOMPARE(text(ed::id_hour), QStringLiteral("12"));
        QCOMPARE(text(ed::id_minute), QStringLiteral("00"));
        QCOMPARE(text(ed::id_duration_hours), QStringLiteral("01"));
        QCOMPARE(text(ed::id_duration_minutes), QStringLiteral("00"));
        QCOMPARE(text(ed::id_notice_hours), QStringLiteral("00"));
        QCOMPARE(text(ed::id_notice_minutes), QStringLiteral("30"));
        QCOMPARE(text(ed::id_summary), QString());
        QVERIFY(checked(ed::id_alarm));
        // The box is checked but greyed: it shows a state the user cannot change here.
        QVERIFY(!editor_->control(ed::id_alarm)->isEnabled());
        QVERIFY(checked(ed::id_medium));
        QVERIFY(checked(ed::id_open));
        QCOMPARE(text(ed::id_every_count), QStringLiteral("1"));
        QCOMPARE(text(ed::id_for_count), QString());
        for (int id : {int{ed::id_every_unit}, int{ed::id_for_unit}}) {
            QComboBox* units = combo(id);
            QStringList texts;
            for (int i = 0; i < units->count(); ++i)
                texts << units->itemText(i);
            QCOMPARE(texts, (QStringList{"minute(s)", "hour(s)", "day(s)", "week(s)", "month(s)", "year(s)"}));
            QCOMPARE(units->currentText(), QStringLiteral("year(s)"));
        }
        // The For unit cannot be picked on its own; it follows the Every unit.
        QVERIFY(!editor_->control(ed::id_for_unit)->isEnabled());
        for (int id : {int{ed::id_insert}, int{ed::id_change}, int{ed::id_delete}, int{ed::id_repeat}})
            QVERIFY(editor_->control(id)->isEnabled());
        QVERIFY(!editor_->repeat_panel_shown());
        QVERIFY(editor_->shown() == nullptr);
        QCOMPARE(editor_->day_list()->count(), 0);
    }

    // Hiding shrinks the dialog to the marker's corner and takes away every
    // control at or beyond it; showing brings back the full size.
    void repeat_panel_follows_the_marker()
    {
        open(local_moment(1995, 12, 20, 12));
        // The full size of the dialog in pixels, from its 201 by 261 dialog units.
        const QSize full = du_rect(editor_->font(), 0, 0, 201, 261).size();
        const QRect mark = editor_->control(ed::id_marker)->geometry();
        QCOMPARE(editor_->size(), QSize(mark.x() + mark.width(), mark.y() + mark.height()));
        // The marker's text keeps the full size as two numbers of five digits, so 402 by 522
        // pixels would read "00402 00522".
        QCOMPARE(qobject_cast<QLabel*>(editor_->control(ed::id_marker))->text(),
                 QString::asprintf("%05u %05u", unsigned(full.width()), unsigned(full.height())));
        const int panel[] = {ed::id_every_group, ed::id_every_count, ed::id_every_unit,
                             ed::id_for_group,   ed::id_for_count,   ed::id_for_unit};
        for (int id : panel)
            QVERIFY(!editor_->control(id)->isVisible());
        // These controls lie inside the marker's corner and must survive the shrinking.
        for (int id : {int{ed::id_status_group}, int{ed::id_cancelled}, int{ed::id_summary}, int{ed::id_comments}})
            QVERIFY(editor_->control(id)->isVisible());

        click(ed::id_repeat);
        QVERIFY(editor_->repeat_panel_shown());
        // The button opens the panel and cannot close it; showing the defaults or a one-time
        // appointment hides it again.
        QVERIFY(!editor_->control(ed::id_repeat)->isEnabled());
        QCOMPARE(editor_->size(), full);
        for (int id : panel)
            QVERIFY(editor_->control(id)->isVisible());
        QVERIFY(editor_->control(ed::id_every_count)->isEnabled());
        QVERIFY(!editor_->control(ed::id_for_unit)->isEnabled());
        QVERIFY(!editor_->control(ed::id_marker)->isVisible());

        // Picking an Every unit sets the For unit too.
        QComboBox* every = combo(ed::id_every_unit);
        // A real key press, unlike setCurrentIndex, makes the combo box report an activation, as a
        // user's pick would. The default is the last entry, year(s), so Up lands on month(s).
        every->setFocus();
        QTest::keyClick(every, Qt::Key_Up);
        QCOMPARE(every->currentText(), QStringLiteral("month(s)"));
        QCOMPARE(combo(ed::id_for_unit)->currentText(), QStringLiteral("month(s)"));
    }

    // Three records that fall on 20 December are chosen so that list order, number formats and the
    // repeat panel can be checked in one go. Row 0 is a series with an end, row 1 a one-time
    // appointment and row 2 a series without an end.
    void selecting_shows_the_fields()
    {
        const std::time_t day = local_moment(1995, 12, 20);
        // 5400 seconds must show as 01 and 30, and the lead of 900 seconds as 00 and 15.
        one_time_appointment_c* one = add_one(*book_, day + 9 * 3600 + 5 * 60, "Dentist", 5400, 900);
        // Stored line breaks are CR LF; the text field shows them as a plain line feed.
        one->set_comments("first\r\nsecond");
        one->set_priority(PRIORITY_LOW);
        one->set_status(STATUS_IN_PROGRESS);
        recurring_appointment_c* rep = add_repeat(*book_, local_moment(1995, 12, 13, 7, 30), "Run", 1, UNIT_DAY);
        // 28 days from the 13th still cover the 20th. The panel shows the length in the largest
        // unit that fits, 28 / 7 = 4 weeks.
        rep->set_for(28, UNIT_DAY);
        add_repeat(*book_, local_moment(1990, 12, 20, 18, 0), "Birthday", 1, UNIT_YEAR);
        open(day + 12 * 3600);

        // Sorted by time of day, whatever the kind of record and the year in which a series began.
        QCOMPARE(row_texts(), QStringList({"07:30 - Run", "09:05 - Dentist", "18:00 - Birthday"}));

        select_row(1);
        QVERIFY(editor_->shown() == one);
        QCOMPARE(text(ed::id_hour), QStringLiteral("09"));
        QCOMPARE(text(ed::id_minute), QStringLiteral("05"));
        QCOMPARE(text(ed::id_duration_hours), QStringLiteral("01"));
        QCOMPARE(text(ed::id_duration_minutes), QStringLiteral("30"));
        QCOMPARE(text(ed::id_notice_hours), QStringLiteral("00"));
        QCOMPARE(text(ed::id_notice_minutes), QStringLiteral("15"));
        QCOMPARE(text(ed::id_summary), QStringLiteral("Dentist"));
        QCOMPARE(comments(), QStringLiteral("first\nsecond"));
        QVERIFY(!checked(ed::id_alarm));
        QVERIFY(checked(ed::id_low));
        QVERIFY(checked(ed::id_in_progress));
        QVERIFY(!editor_->repeat_panel_shown());
        QVERIFY(editor_->control(ed::id_repeat)->isEnabled());

        select_row(0);
        QVERIFY(editor_->shown() == rep);
        // A series shows its own first start, the 13th, and not the day whose row was clicked.
        QCOMPARE(text(ed::id_day), QStringLiteral("13"));
        QVERIFY(editor_->repeat_panel_shown());
        QVERIFY(!editor_->control(ed::id_repeat)->isEnabled());
        // Counts taken from a record are padded with a space to two characters, unlike the plain
        // "1" of the defaults.
        QCOMPARE(text(ed::id_every_count), QStringLiteral(" 1"));
        QCOMPARE(combo(ed::id_every_unit)->currentText(), QStringLiteral("day(s)"));
        QCOMPARE(text(ed::id_for_count), QStringLiteral(" 4"));
        QCOMPARE(combo(ed::id_for_unit)->currentText(), QStringLiteral("week(s)"));

        select_row(2);
        // An empty For count stands for a series without an end.
        QCOMPARE(text(ed::id_for_count), QString());
        QCOMPARE(combo(ed::id_every_unit)->currentText(), QStringLiteral("year(s)"));

        // A click beside the rows selects nothing: the defaults again.
        editor_->day_list()->clearSelection();
        editor_->show_selection();
        QVERIFY(!editor_->repeat_panel_shown());
        QVERIFY(editor_->control(ed::id_repeat)->isEnabled());
        QCOMPARE(text(ed::id_hour), QStringLiteral("12"));
    }

    // An occurrence shown from outside (Paste): the editor moves to its day
    // and selects its row, not another of the same time and text; one that
    // is not on that day selects nothing.
    void show_occurrence_selects_its_row()
    {
        // This series and the one-time appointment below share time and text on the 22nd, so the
        // serial number alone can tell their rows apart.
        recurring_appointment_c* daily = add_repeat(*book_, local_moment(1995, 12, 1, 9, 0), "Stand-up", 1, UNIT_DAY);
        one_time_appointment_c* extra = add_one(*book_, local_moment(1995, 12, 22, 9, 0), "Stand-up");
        add_one(*book_, local_moment(1995, 12, 22, 8, 0), "Early");
        open(local_moment(1995, 12, 20, 12));
        const std::time_t when = local_moment(1995, 12, 22, 9, 0);

        editor_->show_occurrence({daily->serial(), when});
        // Both sides are brought to noon of their day, so the comparison is about the day and not
        // the hour.
        QCOMPARE(day_noon(editor_->date()), day_noon(when));
        QCOMPARE(row_texts(), QStringList({"08:00 - Early", "09:00 - Stand-up", "09:00 - Stand-up"}));
        // Row 0 is "Early". The order of the two equal rows is left open; what counts is which
        // record is shown.
        QVERIFY(editor_->day_list()->selected_row() > 0);
        QVERIFY(editor_->shown() == daily);
        // A series shows its first start.
        QCOMPARE(text(ed::id_day), QStringLiteral("01"));
        QCOMPARE(text(ed::id_hour), QStringLiteral("09"));
        QCOMPARE(text(ed::id_summary), QStringLiteral("Stand-up"));
        QVERIFY(editor_->repeat_panel_shown());
        editor_->show_occurrence({extra->serial(), when});
        QVERIFY(editor_->shown() == extra);
        QVERIFY(!editor_->repeat_panel_shown());

        // The series has no occurrence at 10:00, so the right serial with the wrong moment must
        // select nothing and bring back the defaults.
        editor_->show_occurrence({daily->serial(), local_moment(1995, 12, 22, 10, 0)});
        QCOMPARE(editor_->day_list()->selected_row(), -1);
        QVERIFY(!editor_->shown());
        QCOMPARE(text(ed::id_hour), QStringLiteral("12"));
    }

    // Clicking the row that is shown already must not load the record again, or unsaved typing
    // would be lost.
    void second_click_keeps_edits()
    {
        add_one(*book_, local_moment(1995, 12, 20, 10), "Meeting");
        open(local_moment(1995, 12, 20, 12));
        select_row(0);
        edit(ed::id_summary)->setText(QStringLiteral("Meeting moved"));
        edit(ed::id_hour)->setText(QStringLiteral("11"));
        select_row(0);
        QCOMPARE(text(ed::id_summary), QStringLiteral("Meeting moved"));
        QCOMPARE(text(ed::id_hour), QStringLiteral("11"));
    }

    // Typed numbers: two digits at most, digits only, so the field shows
    // what Insert reads.
    void number_fields_take_two_digits_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hour 123") << int{ed::id_hour} << "123"
                                  << "12";
        QTest::newRow("hour 930") << int{ed::id_hour} << "930"
                                  << "93";
        QTest::newRow("minute 7x5") << int{ed::id_minute} << "7x5"
                                    << "75";
        QTest::newRow("day -3") << int{ed::id_day} << "-3"
                                << "3";
        QTest::newRow("duration") << int{ed::id_duration_hours} << "100"
                                  << "10";
        QTest::newRow("notice minutes") << int{ed::id_notice_minutes} << "305"
                                        << "30";
        QTest::newRow("every") << int{ed::id_every_count} << "12 "
                               << "12";
        QTest::newRow("for") << int{ed::id_for_count} << "999"
                             << "99";
    }
    void number_fields_take_two_digits()
    {
        QFETCH(int, id);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        open(local_moment(1995, 12, 20, 12));
        // The two counts are part of the repeat panel, which is hidden until the button opens it.
        if (id == ed::id_every_count || id == ed::id_for_count)
            click(ed::id_repeat);
        // The defaults already fill most of these fields, so without clearing them the typed
        // digits would find no room.
        edit(id)->clear();
        QTest::keyClicks(edit(id), typed);
        QCOMPARE(text(id), shown);
        // A longer text from the program is cut the same way.
        set_text(id, "4567");
        QCOMPARE(text(id), QStringLiteral("45"));
    }

    // Ties the display to the stored value: what is cut off while typing must not reach the
    // appointment either.
    void number_fields_read_what_they_show()
    {
        open(local_moment(1995, 12, 20, 12));
        edit(ed::id_hour)->clear();
        QTest::keyClicks(edit(ed::id_hour), QStringLiteral("123"));
        edit(ed::id_minute)->clear();
        QTest::keyClicks(edit(ed::id_minute), QStringLiteral("75"));
        set_text(ed::id_summary, "Typed");
        click(ed::id_insert);
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        // 12 hours and 75 minutes: 13:15, as shown and normalised.
        QCOMPARE(book_->onetime.front()->start(), local_moment(1995, 12, 20, 13, 15));
    }

    // Types through key events where it can, so that the input filters of the fields take part.
    // The hours are given with one digit to show that padding is not required.
    void insert_one_time()
    {
        open(local_moment(1995, 12, 20, 12));
        set_text(ed::id_hour, "14");
        set_text(ed::id_minute, "15");
        set_text(ed::id_duration_hours, "2");
        set_text(ed::id_duration_minutes, "05");
        set_text(ed::id_notice_hours, "1");
        set_text(ed::id_notice_minutes, "0");
        QTest::keyClicks(edit(ed::id_summary), QStringLiteral("Caf"));
        // The accented letter is sent as an event that carries its text, without a key code of its
        // own.
        QTest::sendKeyEvent(QTest::Click, edit(ed::id_summary), Qt::Key_unknown, QStringLiteral("\u00e9"), {});
        QTest::keyClicks(edit(ed::id_summary), QStringLiteral(" meeting"));
        QTest::keyClicks(comments_field(), QStringLiteral("room 4"));
        QTest::keyClick(comments_field(), Qt::Key_Return);
        QTest::keyClicks(comments_field(), QStringLiteral("bring notes"));
        click(ed::id_high);
        QVERIFY(checked(ed::id_alarm));
        click(ed::id_insert);

        // A summary and the open status leave nothing to ask about.
        QVERIFY(answers_->asked.empty());
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        QVERIFY(book_->repeating.empty());
        const one_time_appointment_c* r = book_->onetime.front();
        QCOMPARE(r->start(), local_moment(1995, 12, 20, 14, 15));
        QCOMPARE(r->duration(), 2 * 3600 + 5 * 60);
        // One hour before 14:15 is 13:15, later than the clock's 08:00, so the lead is stored as
        // typed.
        QCOMPARE(r->notice_lead(), 3600);
        // Stored as UTF-8: the accented letter takes two bytes.
        QCOMPARE(r->summary(), std::string("Caf\xc3\xa9 meeting"));
        QCOMPARE(r->comments(), std::string("room 4\r\nbring notes"));
        QCOMPARE(r->priority(), std::int16_t{PRIORITY_HIGH});
        QCOMPARE(r->status(), std::int16_t{STATUS_OPEN});
        QVERIFY(book_->is_changed());
        // One notification for the whole insertion, however many fields were set.
        QCOMPARE(notified_, 1);
        // The list is filled again and shows the defaults.
        QCOMPARE(row_texts(), QStringList({QStringLiteral("14:15 - Caf\u00e9 meeting")}));
        QVERIFY(editor_->shown() == nullptr);
        QCOMPARE(text(ed::id_summary), QString());
    }

    void insert_recurring_data()
    {
        QTest::addColumn<int>("unit_row");
        QTest::addColumn<QString>("every");
        QTest::addColumn<QString>("for_count");
        QTest::addColumn<int>("count");
        // The end is the last second that belongs to the series, hence the + 1: a day series with
        // the default end spans 7 * 86400 seconds from its start.
        QTest::addColumn<qlonglong>("length");  // until - start + 1; 0 for no end
        // An empty or zero count reads as 1. An empty or zero For count gives an end that depends
        // on the unit: 24 hours for hours, 7 days for days, none for years.
        QTest::newRow("year, no end") << 5 << ""
                                      << "" << 1 << 0LL;
        QTest::newRow("day, default end") << 2 << "1"
                                          << "" << 1 << 7LL * 86400;
        QTest::newRow("week for 3") << 3 << "2"
                                    << "3" << 2 << 21LL * 86400;
        QTest::newRow("hour, default end") << 1 << "4"
                                           << "" << 4 << 24LL * 3600;
        QTest::newRow("count 0 is 1") << 2 << "0"
                                      << "" << 1 << 7LL * 86400;
        QTest::newRow("for 0 is the default end") << 2 << "1"
                                                  << "0" << 1 << 7LL * 86400;
    }
    // One series is made per row and its rule read back from the book. The start is the editor's
    // date with the hour typed.
    void insert_recurring()
    {
        QFETCH(int, unit_row);
        QFETCH(QString, every);
        QFETCH(QString, for_count);
        QFETCH(int, count);
        QFETCH(qlonglong, length);
        open(local_moment(1995, 12, 20, 12));
        click(ed::id_repeat);
        set_text(ed::id_hour, "09");
        set_text(ed::id_summary, "Series");
        set_text(ed::id_every_count, every);
        set_text(ed::id_for_count, for_count);
        // Picking the Every unit sets the For unit as well, so "3" in the week row means three
        // weeks, 21 days.
        pick(ed::id_every_unit, unit_row);
        click(ed::id_insert);

        QVERIFY(book_->onetime.empty());
        QCOMPARE(book_->repeating.size(), std::size_t{1});
        const recurring_appointment_c* r = book_->repeating.front();
        QCOMPARE(r->start(), local_moment(1995, 12, 20, 9));
        // The position in the combo box is the unit's own number, so the entries must keep the
        // order of the UNIT_ constants.
        QCOMPARE(int{r->unit()}, unit_row);
        QCOMPARE(int{r->count()}, count);
        if (length == 0)
            QCOMPARE(r->until(), FOREVER);
        else
            QCOMPARE(qlonglong(r->until() - r->start() + 1), length);
        // The list shows the new series; the panel is gone with the defaults.
        QCOMPARE(row_texts().value(0), QStringLiteral("09:00 - Series"));
        QVERIFY(!editor_->repeat_panel_shown());
    }

    // The start takes the editor date's year; a normalised date moves the
    // editor (and its list) to the appointment's day.
    void start_date_from_the_fields_data()
    {
        // The expected starts are built with Qt in UTC, independently of local_moment and of the
        // editor's own arithmetic.
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("january of the editor's year") << "05" << 0 << "08"
                                                      << "00" << QDateTime(QDate(1995, 1, 5), QTime(8, 0), Qt::UTC);
        // April has 30 days, so day 31 becomes 1 May. In the same way 32 December 1995 becomes 1
        // January 1996, and there the year moves as well.
        QTest::newRow("31 april is 1 may") << "31" << 3 << "10"
                                           << "30" << QDateTime(QDate(1995, 5, 1), QTime(10, 30), Qt::UTC);
        QTest::newRow("minute 75") << "20" << 11 << "09"
                                   << "75" << QDateTime(QDate(1995, 12, 20), QTime(10, 15), Qt::UTC);
        QTest::newRow("hour typed 123 reads 12") << "20" << 11 << "123"
                                                 << "00" << QDateTime(QDate(1995, 12, 20), QTime(12, 0), Qt::UTC);
        QTest::newRow("day 32 of december") << "32" << 11 << "12"
                                            << "00" << QDateTime(QDate(1996, 1, 1), QTime(12, 0), Qt::UTC);
    }
    void start_date_from_the_fields()
    {
        QFETCH(QString, day);
        QFETCH(int, month);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QDateTime, start);
        open(local_moment(1995, 12, 20, 12));
        set_text(ed::id_day, day);
        pick(ed::id_month, month);
        // Cleared first and then typed, so that "123" is cut by the field while it is being
        // entered.
        edit(ed::id_hour)->clear();
        QTest::keyClicks(edit(ed::id_hour), hour);
        set_text(ed::id_minute, minute);
        set_text(ed::id_summary, "Moved");
        click(ed::id_insert);

        QCOMPARE(book_->onetime.size(), std::size_t{1});
        // Both sides are cast because QCOMPARE wants one type, and time_t need not be the type of
        // Qt's seconds.
        QCOMPARE(qlonglong(book_->onetime.front()->start()), qlonglong(start.toSecsSinceEpoch()));
        const QDate d = start.date();
        // After Insert the editor's date, the day and month fields and the list must agree on the
        // normalised day, not on the one typed.
        const std::tm e = local_fields(editor_->date());
        QCOMPARE(QDate(e.tm_year + 1900, e.tm_mon + 1, e.tm_mday), d);
        QCOMPARE(text(ed::id_day), QString::asprintf("%02d", d.day()));
        QCOMPARE(combo(ed::id_month)->currentIndex(), d.month() - 1);
        // The single row proves that the list was filled for the new day: the old day would show
        // none.
        QCOMPARE(editor_->day_list()->count(), 1);
    }

    // Calls the conversion directly, with texts the fields would not let through. It looks at two
    // characters at most: "123" gives 12, "4x" stops at the letter and gives 4, and text without a
    // number gives 0. A sign counts as one of the two, so "-3" is -3.
    void number_fields_read_two_characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one digit") << "7" << 7;
        QTest::newRow("three digits") << "123" << 12;
        QTest::newRow("padded") << " 5" << 5;
        QTest::newRow("digit then letter") << "4x" << 4;
        QTest::newRow("letters") << "ab" << 0;
        QTest::newRow("minus") << "-3" << -3;
    }
    void number_fields_read_two_characters()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(appointment_editor_c::field_number(text), value);
    }

    // 99 December 2037 would carry over to 9 March 2038. The editor refuses it with a warning and
    // leaves the book untouched, including its changed flag.
    void illegal_start_is_refused()
    {
        open(local_moment(2037, 12, 20, 12));
        set_text(ed::id_day, "99");
        set_text(ed::id_summary, "Too late");
        click(ed::id_insert);
        QCOMPARE(answers_->texts(), QStringList({QStringLiteral("Illegal date or time.")}));
        QCOMPARE(answers_->asked.front().icon, mb_icon::warning);
        QVERIFY(book_->onetime.empty());
        QVERIFY(!book_->is_changed());
    }

    // While a question is open the editor may be closed (its calendar
    // went, or the included calendars were read anew): Insert and Change
    // then add and remove nothing.
    void closed_while_asking_changes_nothing()
    {
        open(local_moment(1995, 12, 20, 12));
        set_text(ed::id_summary, "Kept");
        click(ed::id_insert);
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        one_time_appointment_c* kept = book_->onetime.front();
        // The insertion above has set the flag; cleared here, it can show whether the closed
        // editor changes anything.
        book_->clear_changed();
        // Insert and Change both ask first and store afterwards, so both must notice that the
        // window has gone in between.
        for (const int button : {ed::id_insert, ed::id_change}) {
            select_row(0);
            // An empty summary is what brings up the question.
            set_text(ed::id_summary, "");
            // Closes the editor while its question is open and then answers Yes. The handler goes
            // on with permission to store but no longer has a book to store into.
            set_message_answerer([this](const QString&, mb_icon, mb_buttons) {
                editor_->close_window();
                return mb_answer::yes;
            });
            click(button);
            QVERIFY(!editor_->is_open());
            QCOMPARE(book_->onetime.size(), std::size_t{1});
            // The same object as before, neither replaced nor joined by a second one.
            QCOMPARE(book_->onetime.front(), kept);
            QVERIFY(!book_->is_changed());
            answers_ = std::make_unique<answerer_c>();
            // Closing lets go of the book, so it must be handed over again before the window opens
            // for the next button.
            editor_->set_book(book_.get());
            editor_->open_window();
        }
    }

    void no_summary_asks()
    {
        open(local_moment(1995, 12, 20, 12));
        // Queued answers are used up in order, one per question.
        answers_->answers = {mb_answer::no};
        click(ed::id_insert);
        QCOMPARE(answers_->texts(), QStringList({QStringLiteral("No summary. Do you really want to insert?.")}));
        QCOMPARE(answers_->asked.front().icon, mb_icon::warning);
        QCOMPARE(answers_->asked.front().buttons, mb_buttons::yes_no);
        QVERIFY(book_->onetime.empty());

        answers_->answers = {mb_answer::yes};
        click(ed::id_insert);
        // Yes stores the record with an empty summary; nothing is filled in for it.
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        QCOMPARE(book_->onetime.front()->summary(), std::string());

        // Change asks the same; No keeps the appointment as it was.
        one_time_appointment_c* kept = book_->onetime.front();
        select_row(0);
        set_text(ed::id_hour, "15");
        answers_->answers = {mb_answer::no};
        click(ed::id_change);
        // Questions add up over the test: two from Insert and one from Change.
        QCOMPARE(answers_->texts().size(), 3);
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        QVERIFY(book_->onetime.front() == kept);
        // The 15 typed into the hour field must not reach the record; it keeps the default noon at
        // which it was inserted.
        QCOMPARE(kept->start(), local_moment(1995, 12, 20, 12));
    }

    // The status numbers 0 to 3 are open, in progress, completed and cancelled, the order of
    // status_ids below. The question comes when the new status is completed or in progress, even
    // if a completed task merely keeps its status; open and cancelled pass without one. Yes stores
    // the task as open, No stores the status chosen.
    void open_task_question_data()
    {
        // A value of -1 adds no record beforehand and makes the test press Insert, not Change.
        QTest::addColumn<int>("old_status");  // -1: Insert
        QTest::addColumn<int>("new_status");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("stored");
        QTest::newRow("insert completed, yes") << -1 << 2 << int(mb_answer::yes) << true << 0;
        QTest::newRow("insert completed, no") << -1 << 2 << int(mb_answer::no) << true << 2;
        QTest::newRow("insert in progress") << -1 << 1 << int(mb_answer::no) << true << 1;
        QTest::newRow("insert open") << -1 << 0 << int(mb_answer::yes) << false << 0;
        QTest::newRow("completed left unchanged") << 2 << 2 << int(mb_answer::no) << true << 2;
        QTest::newRow("completed to cancelled") << 2 << 3 << int(mb_answer::yes) << false << 3;
        QTest::newRow("completed to open") << 2 << 0 << int(mb_answer::yes) << false << 0;
    }
    void open_task_question()
    {
        QFETCH(int, old_status);
        QFETCH(int, new_status);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, stored);
        if (old_status >= 0)
            add_one(*book_, local_moment(1995, 12, 20, 10), "Task")->set_status(static_cast<std::int16_t>(old_status));
        open(local_moment(1995, 12, 20, 12));
        if (old_status >= 0) {
            select_row(0);
            // The summary is altered as well, so Change has something to store even when the
            // status stays.
            set_text(ed::id_summary, "Task, renamed");
        } else {
            set_text(ed::id_summary, "Task");
        }
        const int status_ids[] = {ed::id_open, ed::id_in_progress, ed::id_completed, ed::id_cancelled};
        click(status_ids[new_status]);
        // Queued in the rows without a question too, where the answer is simply left over.
        answers_->answers = {static_cast<mb_answer>(answer)};
        click(old_status >= 0 ? ed::id_change : ed::id_insert);

        const QStringList expected = asked ? QStringList({QStringLiteral("Shouldn't this be an open task?")})
                                           : QStringList();
        QCOMPARE(answers_->texts(), expected);
        if (asked) {
            QCOMPARE(answers_->asked.front().icon, mb_icon::question);
            QCOMPARE(answers_->asked.front().buttons, mb_buttons::yes_no);
        }
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        QCOMPARE(int{book_->onetime.front()->status()}, stored);
    }

    // A notice that would be due before the present moment is brought
    // forward in five-minute steps, down to none.
    void notice_lead_is_shortened_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("lead");
        QTest::addColumn<qlonglong>("last_notified");
        // The start is 10:00 with a lead of 30 minutes, so the notice is due at 09:30. At 09:50
        // the lead drops to 5 minutes: one of 10 would be due at 09:50 itself, and a notice due at
        // the present moment already counts as too late. For the same reason 09:55 leaves no lead
        // at all.
        QTest::newRow("09:00 keeps it") << 9 << 0 << 1800 << 0LL;
        QTest::newRow("09:50") << 9 << 50 << 300 << 0LL;
        QTest::newRow("09:55 exactly") << 9 << 55 << 0 << 0LL;
        QTest::newRow("10:05") << 10 << 5 << 0 << 0LL;
        // Notices were given up to 09:40, although the clock stands at 09:00. A lead of 20 minutes
        // would be due at 09:40, before last_notified, so 15 minutes remain. The later of the two
        // moments decides.
        QTest::newRow("notified up to 09:40") << 9 << 0 << 900 << qlonglong(local_moment(1995, 12, 20, 9, 40) + 1);
    }
    void notice_lead_is_shortened()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, lead);
        QFETCH(qlonglong, last_notified);
        // Set before the editor opens, so that opening and Insert see the same present moment.
        clock_ = local_moment(1995, 12, 20, hour, minute);
        book_->last_notified = static_cast<std::time_t>(last_notified);
        open(local_moment(1995, 12, 20, 12));
        set_text(ed::id_hour, "10");
        set_text(ed::id_notice_minutes, "30");
        set_text(ed::id_summary, "Call");
        click(ed::id_insert);
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        QCOMPARE(book_->onetime.front()->notice_lead(), lead);
    }

    // Opening the repeat panel for a one-time appointment and pressing Change moves it to the list
    // of series. It leaves the one-time list, so the book holds it once.
    void change_makes_one_time_recurring()
    {
        one_time_appointment_c* old = add_one(*book_, local_moment(1995, 12, 20, 10), "Standup");
        open(local_moment(1995, 12, 20, 12));
        select_row(0);
        click(ed::id_repeat);
        // The unit constant serves as the row number of the combo box.
        pick(ed::id_every_unit, UNIT_WEEK);
        click(ed::id_change);
        QVERIFY(answers_->asked.empty());
        QVERIFY(book_->onetime.empty());
        QCOMPARE(book_->repeating.size(), std::size_t{1});
        const recurring_appointment_c* r = book_->repeating.front();
        QVERIFY(static_cast<const void*>(r) != static_cast<const void*>(old));
        QCOMPARE(r->summary(), std::string("Standup"));
        QCOMPARE(r->start(), local_moment(1995, 12, 20, 10));
        QCOMPARE(int{r->unit()}, int{UNIT_WEEK});
        // The For count was left empty, and for weeks the default end lies 30 days after the
        // start.
        QCOMPARE(qlonglong(r->until() - r->start() + 1), 30LL * 86400);
        QCOMPARE(notified_, 1);
        QCOMPARE(row_texts(), QStringList({QStringLiteral("10:00 - Standup")}));
    }

    // The fields show day and month but no year. The series began on 27 December 1995 and is
    // edited from January 1996; taking the year from the editor's date would move its start to
    // December 1996.
    void change_keeps_the_year_of_a_series_begun_earlier()
    {
        add_repeat(*book_, local_moment(1995, 12, 27, 10), "Weekly", 1, UNIT_WEEK);
        open(local_moment(1996, 1, 3, 12));
        select_row(0);
        set_text(ed::id_summary, "Weekly review");
        // The row belongs to a series, so Change first asks how much of it is meant.
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        QCOMPARE(book_->repeating.size(), std::size_t{1});
        const recurring_appointment_c* r = book_->repeating.front();
        QCOMPARE(r->summary(), std::string("Weekly review"));
        QCOMPARE(r->start(), local_moment(1995, 12, 27, 10));
    }

    // A change is the same appointment: its identity stays, and what the
    // fields do not show (weekdays, left-out occurrences) too, the left-out
    // ones moved with the start; so does a notice turned off.
    void change_keeps_the_identity_and_what_the_fields_do_not_show()
    {
        recurring_appointment_c* old = add_repeat(*book_, local_moment(1995, 12, 25, 10), "Standup", 1, UNIT_WEEK);
        // Bit 0 is Monday and bit 3 Thursday: 1 + 8 = 9.
        old->set_weekdays(0x09);  // Monday and Thursday
        // 4 January 1996 is a Thursday, so the rule does fall on the occurrence left out.
        old->set_exclusions({local_moment(1996, 1, 4, 10)});
        old->set_no_notice(true);
        // Copied before the change, so that the comparison does not depend on the old record.
        const std::string uid = old->identity();
        open(local_moment(1995, 12, 25, 12));
        select_row(0);
        set_text(ed::id_hour, "11");
        set_text(ed::id_summary, "Stand-up");
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        QCOMPARE(book_->repeating.size(), std::size_t{1});
        const recurring_appointment_c* r = book_->repeating.front();
        QCOMPARE(r->summary(), std::string("Stand-up"));
        QCOMPARE(r->identity(), uid);
        QCOMPARE(int{r->weekdays()}, 0x09);
        QVERIFY(r->no_notice());
        // The start moves from 10:00 to 11:00 and the left-out moment with it. Left at 10:00 it
        // would match no occurrence, and the 4th would appear again.
        QCOMPARE(r->exclusions(), std::vector<std::time_t>{local_moment(1996, 1, 4, 11)});

        // Another unit drops the weekdays.
        select_row(0);
        // Weekdays have a meaning for weeks only, while the identity outlives even a change of
        // unit.
        pick(ed::id_every_unit, UNIT_DAY);
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        QCOMPARE(int{book_->repeating.front()->weekdays()}, 0);
        QCOMPARE(book_->repeating.front()->identity(), uid);
    }

    // A week series shows its weekdays, the start's own checked for good;
    // they follow the start and become the rule.
    void weekdays_of_a_week_series()
    {
        add_repeat(*book_, local_moment(2027, 1, 4, 10), "Stand-up", 1, UNIT_WEEK);  // a Monday
        open(local_moment(2027, 1, 4, 12));
        select_row(0);
        QStringList names;
        for (int d = 0; d < 7; ++d)
            names << qobject_cast<QCheckBox*>(editor_->control(ed::id_monday + d))->text();
        // Two letters where the font leaves no room for three.
        QVERIFY2(names == (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) ||
                     names == (QStringList{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}),
                 qPrintable(names.join(' ')));
        QCOMPARE(weekdays_shown(), QStringLiteral("M------"));
        QVERIFY(!editor_->control(ed::id_monday)->isEnabled());
        QVERIFY(editor_->control(ed::id_monday + 3)->isEnabled());
        // The choice by day of the month belongs to month and year series and shares the group
        // with the weekday boxes, so one of the two is hidden.
        QVERIFY(!editor_->control(ed::id_on_choice)->isVisible());

        click(ed::id_monday + 3);
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        QCOMPARE(int{book_->repeating.front()->weekdays()}, 0x09);

        // Moved to Tuesday: Tuesday is the start's, Monday is free again.
        select_row(0);
        QCOMPARE(weekdays_shown(), QStringLiteral("M--T---"));
        set_text(ed::id_day, "05");
        // 5 January 2027 is a Tuesday. Monday was checked merely as the start's day and is
        // cleared; Thursday was the user's choice and stays.
        QCOMPARE(weekdays_shown(), QStringLiteral("-T-T---"));
        QVERIFY(!editor_->control(ed::id_monday + 1)->isEnabled());
        QVERIFY(editor_->control(ed::id_monday)->isEnabled());
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        QCOMPARE(book_->repeating.front()->start(), local_moment(2027, 1, 5, 10));
        // Tuesday is bit 1 and Thursday bit 3: 2 + 8 = 0x0A.
        QCOMPARE(int{book_->repeating.front()->weekdays()}, 0x0A);

        // Typed digit by digit the day passes Friday the 1st: a Friday
        // checked stays checked.
        select_row(0);
        click(ed::id_monday + 4);
        edit(ed::id_day)->clear();
        // After the first digit the field reads 1, a Friday, so that box becomes the start's own
        // for a moment. When the 12th, a Tuesday, moves the start on, the user's own check must
        // still be there.
        QTest::keyClicks(edit(ed::id_day), QStringLiteral("12"));
        QCOMPARE(weekdays_shown(), QStringLiteral("-T-TF--"));
    }

    // A month or year series offers the day of the month and the weekday's
    // place, named from the start and following it.
    void day_choice_of_a_month_series()
    {
        open(local_moment(2027, 1, 27, 12));
        set_text(ed::id_hour, "14");
        set_text(ed::id_summary, "Review");
        click(ed::id_repeat);
        QComboBox* on = combo(ed::id_on_choice);
        QVERIFY(on->isVisible() && on->isEnabled());
        QVERIFY(!editor_->control(ed::id_monday)->isVisible());
        // The default unit is the year, so the entries name the month; with months as the unit
        // they leave it out.
        QCOMPARE(combo_texts(on), (QStringList{"on day 27 of January", "on the fourth Wednesday of January",
                                               "on the last Wednesday of January"}));
        pick(ed::id_every_unit, UNIT_MONTH);
        QCOMPARE(combo_texts(on), (QStringList{"on day 27", "on the fourth Wednesday", "on the last Wednesday"}));
        QCOMPARE(on->currentText(), QStringLiteral("on day 27"));

        // The fourth is no longer the last on the 20th; the place follows.
        pick(ed::id_on_choice, 1);
        set_text(ed::id_day, "20");
        // The 27th is a Wednesday too, so the 20th is the third but not the last, and the entry
        // for the last one disappears.
        QCOMPARE(combo_texts(on), (QStringList{"on day 20", "on the third Wednesday"}));
        QCOMPARE(on->currentText(), QStringLiteral("on the third Wednesday"));
        set_text(ed::id_day, "27");
        pick(ed::id_on_choice, 2);
        // Typed digit by digit the day passes the 2nd, which has no last
        // Saturday: the last stays the choice.
        edit(ed::id_day)->clear();
        QTest::keyClicks(edit(ed::id_day), QStringLiteral("27"));
        QCOMPARE(on->currentText(), QStringLiteral("on the last Wednesday"));
        click(ed::id_insert);
        QCOMPARE(book_->repeating.size(), std::size_t{1});
        const recurring_appointment_c* r = book_->repeating.front();
        // -1 stands for the last one in the month, and weekday 2 is Wednesday, counted from Monday
        // as 0.
        QCOMPARE(int{r->nth()}, -1);
        QCOMPARE(int{r->nth_weekday()}, 2);

        select_row(0);
        QCOMPARE(on->currentText(), QStringLiteral("on the last Wednesday"));
        // Without a last one on the 20th: its place in the month.
        set_text(ed::id_day, "20");
        QCOMPARE(on->currentText(), QStringLiteral("on the third Wednesday"));

        // A day series has no choice.
        pick(ed::id_every_unit, UNIT_DAY);
        QVERIFY(on->isVisible() && !on->isEnabled());
        // The box stays in view for a day series but is empty and disabled, so no stale choice can
        // be read from it.
        QCOMPARE(on->count(), 0);
    }

    // A series made elsewhere, on days its start does not fall on, is shown
    // and kept as it is.
    void day_choice_not_on_the_start()
    {
        recurring_appointment_c* s = add_repeat(*book_, local_moment(2027, 1, 20, 14), "Review", 1, UNIT_MONTH);
        // The start, 20 January, is the third Wednesday and does not fit this rule. Weekday 1 is
        // Tuesday.
        s->set_nth_weekday(2, 1);  // the second Tuesday
        // 9 February 2027 is a second Tuesday, so the day's list has a row to select.
        open(local_moment(2027, 2, 9, 12));
        select_row(0);
        QComboBox* on = combo(ed::id_on_choice);
        // The first two entries come from the start; the third is added for the rule the record
        // already has. Without it, a change of the summary alone would have to replace the rule.
        QCOMPARE(combo_texts(on), (QStringList{"on day 20", "on the third Wednesday", "on the second Tuesday"}));
        QCOMPARE(on->currentText(), QStringLiteral("on the second Tuesday"));
        set_text(ed::id_summary, "Monthly review");
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        const recurring_appointment_c* r = book_->repeating.front();
        QCOMPARE(r->summary(), std::string("Monthly review"));
        QCOMPARE(int{r->nth()}, 2);
        QCOMPARE(int{r->nth_weekday()}, 1);
    }

    // "All day" puts the number of days where the time and the duration
    // were; turned off, they come back with what they showed.
    void all_day_appointment()
    {
        add_one(*book_, local_moment(2027, 1, 28, 9), "Breakfast");
        open(local_moment(2027, 1, 28, 12));
        set_text(ed::id_hour, "15");
        set_text(ed::id_summary, "Conference");
        QVERIFY(!editor_->control(ed::id_days)->isVisible());
        click(ed::id_all_day);
        for (int id : {int{ed::id_hour}, int{ed::id_minute}, int{ed::id_duration_hours}, int{ed::id_duration_minutes}})
            QVERIFY(!editor_->control(id)->isVisible());
        QVERIFY(editor_->control(ed::id_days)->isVisible());
        QCOMPARE(text(ed::id_days), QStringLiteral("01"));
        click(ed::id_all_day);
        QVERIFY(editor_->control(ed::id_hour)->isVisible());
        QCOMPARE(text(ed::id_hour), QStringLiteral("15"));

        click(ed::id_all_day);
        set_text(ed::id_days, "03");
        click(ed::id_insert);
        QCOMPARE(book_->onetime.size(), std::size_t{2});
        const one_time_appointment_c* r = book_->onetime.front();
        QCOMPARE(r->summary(), std::string("Conference"));
        QVERIFY(r->all_day());
        // Midnight, although the hidden hour field still holds 15.
        QCOMPARE(r->start(), local_moment(2027, 1, 28, 0));
        QCOMPARE(r->duration(), 3 * 86400);
        QCOMPARE(row_texts(), QStringList({"All day - Conference", "09:00 - Breakfast"}));

        select_row(0);
        QVERIFY(checked(ed::id_all_day));
        QCOMPARE(text(ed::id_days), QStringLiteral("03"));
        QVERIFY(!editor_->control(ed::id_hour)->isVisible());
        click(ed::id_all_day);
        // A stored all-day record has no time of day, so the fields get 09:00 and one hour, not
        // the noon of a new appointment.
        QCOMPARE(text(ed::id_hour) + ":" + text(ed::id_minute), QStringLiteral("09:00"));
        QCOMPARE(text(ed::id_duration_hours) + ":" + text(ed::id_duration_minutes), QStringLiteral("01:00"));
        click(ed::id_change);
        QCOMPARE(row_texts(), QStringList({"09:00 - Breakfast", "09:00 - Conference"}));
        // Looked up by its summary, since both records now start at nine and their order in the
        // book is not what is tested.
        const auto* timed = find_one("Conference");
        QVERIFY(timed && !timed->all_day());
        QCOMPARE(timed->start(), local_moment(2027, 1, 28, 9));
        QCOMPARE(timed->duration(), 3600);
    }

    // Changing an occurrence of a series asks whether it is meant for that
    // occurrence, which becomes one of its own, or for the whole series.
    void change_of_an_occurrence_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("only this occurrence") << int(mb_answer::only_this);
        QTest::newRow("all occurrences") << int(mb_answer::all_occurrences);
        QTest::newRow("cancel") << int(mb_answer::cancel);
    }
    // The row clicked is the second occurrence, on 11 January, while the series began on the 4th;
    // this shows which date each answer works on.
    void change_of_an_occurrence()
    {
        QFETCH(int, answer);
        recurring_appointment_c* series = add_repeat(*book_, local_moment(2027, 1, 4, 10), "Stand-up", 1, UNIT_WEEK);
        const std::string uid = series->identity();
        // Adding the series may count as a change; cleared here, the flag can prove that Cancel
        // changes nothing.
        book_->clear_changed();
        open(local_moment(2027, 1, 11, 12));
        select_row(0);
        set_text(ed::id_hour, "11");
        set_text(ed::id_summary, "Stand-up, later");
        answers_->answers = {static_cast<mb_answer>(answer)};
        click(ed::id_change);

        QCOMPARE(answers_->texts(), QStringList({"This appointment is one of a series.\n"
                                                 "Do you want to change only this occurrence or all occurrences?"}));
        QCOMPARE(answers_->asked.front().icon, mb_icon::question);
        QCOMPARE(answers_->asked.front().buttons, mb_buttons::occurrences);
        QCOMPARE(book_->repeating.size(), std::size_t{1});
        const recurring_appointment_c* r = book_->repeating.front();
        QCOMPARE(r->identity(), uid);
        switch (static_cast<mb_answer>(answer)) {
        // The series keeps its rule and leaves out the 11th at 10:00. The new one-time record
        // carries the series' uid and, in replaces(), the moment it stands in for, so the two can
        // be matched later.
        case mb_answer::only_this: {
            QCOMPARE(r->summary(), std::string("Stand-up"));
            QCOMPARE(r->start(), local_moment(2027, 1, 4, 10));
            QCOMPARE(r->exclusions(), std::vector<std::time_t>{local_moment(2027, 1, 11, 10)});
            QCOMPARE(book_->onetime.size(), std::size_t{1});
            const one_time_appointment_c* one = book_->onetime.front();
            QCOMPARE(one->start(), local_moment(2027, 1, 11, 11));
            QCOMPARE(one->summary(), std::string("Stand-up, later"));
            QCOMPARE(one->replaces(), local_moment(2027, 1, 11, 10));
            QCOMPARE(one->uid(), uid);
            QCOMPARE(row_texts(), QStringList({"11:00 - Stand-up, later"}));
            break;
        }
        // The new time goes to the series' first start: it moves to 11:00 on the 4th, not to the
        // 11th, where the row was clicked.
        case mb_answer::all_occurrences:
            QCOMPARE(r->summary(), std::string("Stand-up, later"));
            QCOMPARE(r->start(), local_moment(2027, 1, 4, 11));
            QVERIFY(book_->onetime.empty());
            QCOMPARE(row_texts(), QStringList({"11:00 - Stand-up, later"}));
            break;
        // Cancel keeps the same object, and also keeps the typed text in the fields so that the
        // user can go on.
        default:
            QVERIFY(r == series);
            QVERIFY(!book_->is_changed());
            QCOMPARE(text(ed::id_summary), QStringLiteral("Stand-up, later"));
            break;
        }
    }

    // Deleting one occurrence leaves it out; deleting all takes the series
    // with its changed occurrences.
    void delete_of_an_occurrence_data()
    {
        QTest::addColumn<int>("answer");
        // The rows expected on 11 January, the editor's day. The other two columns count the
        // series and the changed occurrences left in the book.
        QTest::addColumn<QStringList>("rows");  // of the occurrence's day afterwards
        QTest::addColumn<int>("series");
        QTest::addColumn<int>("changed");
        QTest::newRow("only this occurrence") << int(mb_answer::only_this) << QStringList() << 1 << 1;
        QTest::newRow("all occurrences") << int(mb_answer::all_occurrences) << QStringList() << 0 << 0;
        QTest::newRow("cancel") << int(mb_answer::cancel) << QStringList({"10:00 - Stand-up"}) << 1 << 1;
    }
    void delete_of_an_occurrence()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, rows);
        QFETCH(int, series);
        QFETCH(int, changed);
        recurring_appointment_c* s = add_repeat(*book_, local_moment(2027, 1, 4, 10), "Stand-up", 1, UNIT_WEEK);
        // Makes a second exception, on the 18th, to show that deleting the series takes its
        // changed occurrences too, while deleting one occurrence leaves them alone.
        book_->change_occurrence(*s, local_moment(2027, 1, 18, 10)).set_start(local_moment(2027, 1, 18, 15));
        open(local_moment(2027, 1, 11, 12));
        select_row(0);
        answers_->answers = {static_cast<mb_answer>(answer)};
        click(ed::id_delete);
        QCOMPARE(answers_->texts(), QStringList({"This appointment is one of a series.\n"
                                                 "Do you want to delete only this occurrence or all occurrences?"}));
        QCOMPARE(row_texts(), rows);
        QCOMPARE(int(book_->repeating.size()), series);
        QCOMPARE(int(book_->onetime.size()), changed);
        // A deleted and a changed occurrence are both listed as exclusions; what sets the changed
        // one apart is its own one-time record.
        if (answer == int(mb_answer::only_this))
            QCOMPARE(s->exclusions(),
                     (std::vector<std::time_t>{local_moment(2027, 1, 11, 10), local_moment(2027, 1, 18, 10)}));
    }

    // A changed occurrence is edited and deleted without a question, and
    // stays out of its series' own occurrences.
    void changed_occurrence_is_its_own()
    {
        recurring_appointment_c* s = add_repeat(*book_, local_moment(2027, 1, 4, 10), "Stand-up", 1, UNIT_WEEK);
        const std::string uid = s->identity();
        // The occurrence is taken out of the series and moved to 15:00 on the same day, so the
        // day's list shows one row and not two.
        book_->change_occurrence(*s, local_moment(2027, 1, 11, 10)).set_start(local_moment(2027, 1, 11, 15));
        open(local_moment(2027, 1, 11, 12));
        QCOMPARE(row_texts(), QStringList({"15:00 - Stand-up"}));
        select_row(0);
        QVERIFY(!editor_->repeat_panel_shown());
        // A changed occurrence stands for a single moment of its series, so it cannot be made to
        // repeat.
        QVERIFY(!editor_->control(ed::id_repeat)->isEnabled());
        set_text(ed::id_summary, "Stand-up, moved");
        click(ed::id_change);
        QVERIFY(answers_->asked.empty());
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        const one_time_appointment_c* one = book_->onetime.front();
        QCOMPARE(one->summary(), std::string("Stand-up, moved"));
        // The link to the series must survive the edit, or the record would turn into an unrelated
        // appointment.
        QCOMPARE(one->replaces(), local_moment(2027, 1, 11, 10));
        QCOMPARE(one->uid(), uid);
        QCOMPARE(row_texts(), QStringList({"15:00 - Stand-up, moved"}));

        select_row(0);
        click(ed::id_delete);
        QVERIFY(answers_->asked.empty());
        QVERIFY(book_->onetime.empty());
        // The exclusion stays after the record is deleted. Without it the series' own 10:00
        // occurrence would come back on that day.
        QCOMPARE(s->exclusions(), std::vector<std::time_t>{local_moment(2027, 1, 11, 10)});
        QCOMPARE(row_texts(), QStringList());
    }

    // A new rule that no longer falls on an exception asks, saying how
    // many go; No keeps the series as it was.
    void rule_change_asks_before_it_drops_exceptions()
    {
        recurring_appointment_c* s = add_repeat(*book_, local_moment(2027, 1, 4, 10), "Stand-up", 1, UNIT_WEEK);
        s->set_weekdays(0x09);  // Monday and Thursday
        s->exclude(local_moment(2027, 1, 7, 10));
        book_->change_occurrence(*s, local_moment(2027, 1, 11, 10)).set_start(local_moment(2027, 1, 11, 12));
        open(local_moment(2027, 1, 4, 12));
        select_row(0);
        click(ed::id_monday + 3);  // Thursday off
        // The first answer is for the question about this or all occurrences, the second for the
        // loss of exceptions.
        answers_->answers = {mb_answer::all_occurrences, mb_answer::no};
        click(ed::id_change);
        const QString one_lost = QStringLiteral(
            "The changed series no longer falls on 1 of its changed or left-out\n"
            "occurrences, which is lost (no undo). Do you want to change it?");
        QCOMPARE(answers_->texts().value(1), one_lost);
        QCOMPARE(answers_->asked.back().buttons, mb_buttons::yes_no);
        QCOMPARE(book_->repeating.size(), std::size_t{1});
        // After No the very same object is still in the book, with its old weekdays.
        QVERIFY(book_->repeating.front() == s);
        QCOMPARE(int{s->weekdays()}, 0x09);
        QVERIFY(!checked(ed::id_monday + 3));  // what was typed stays, to be changed again

        // Emptied so that index 1 again means the second question of this round.
        answers_->asked.clear();
        answers_->answers = {mb_answer::all_occurrences, mb_answer::yes};
        click(ed::id_change);
        QCOMPARE(answers_->texts().value(1), one_lost);
        const recurring_appointment_c* r = book_->repeating.front();
        // With the start's own Monday alone the rule needs no list of weekdays, which is stored as
        // 0.
        QCOMPARE(int{r->weekdays()}, 0);
        // The 7th is gone from the exclusions, while the 11th, a Monday, still fits the rule and
        // keeps its changed record.
        QCOMPARE(r->exclusions(), std::vector<std::time_t>{local_moment(2027, 1, 11, 10)});
        QCOMPARE(book_->changed_occurrences(*r).size(), std::size_t{1});

        // Monthly from the 4th: the changed Monday the 11th goes too.
        select_row(0);
        pick(ed::id_every_unit, UNIT_MONTH);
        answers_->asked.clear();
        answers_->answers = {mb_answer::all_occurrences, mb_answer::yes};
        click(ed::id_change);
        QCOMPARE(answers_->texts().value(1), one_lost);
        QVERIFY(book_->onetime.empty());
        // A monthly rule from the 4th does not fall on the 11th, so the changed record and its
        // exclusion go together.
        QVERIFY(book_->repeating.front()->exclusions().empty());
    }

    // Moving a series moves what its changed occurrences stand in for; they
    // keep their own times, but one still at the time it stands in for
    // (only its texts changed) moves with the series.
    void moving_a_series_moves_its_exceptions()
    {
        recurring_appointment_c* s = add_repeat(*book_, local_moment(2027, 1, 4, 10), "Stand-up", 1, UNIT_WEEK);
        book_->change_occurrence(*s, local_moment(2027, 1, 11, 10)).set_start(local_moment(2027, 1, 11, 15));
        s->exclude(local_moment(2027, 1, 18, 10));
        book_->change_occurrence(*s, local_moment(2027, 1, 25, 10)).set_summary("Stand-up, renamed");
        open(local_moment(2027, 1, 4, 12));
        select_row(0);
        set_text(ed::id_hour, "11");
        set_text(ed::id_day, "05");
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        const recurring_appointment_c* r = book_->repeating.front();
        QCOMPARE(r->start(), local_moment(2027, 1, 5, 11));
        // The exclusions move from the 11th, 18th and 25th at 10:00 to the 12th, 19th and 26th at
        // 11:00, the same shift as the start's.
        QCOMPARE(r->exclusions(),
                 (std::vector<std::time_t>{local_moment(2027, 1, 12, 11), local_moment(2027, 1, 19, 11),
                                           local_moment(2027, 1, 26, 11)}));
        const std::vector<one_time_appointment_c*> changed = book_->changed_occurrences(*r);
        QCOMPARE(changed.size(), std::size_t{2});
        QCOMPARE(changed[0]->replaces(), local_moment(2027, 1, 12, 11));
        // It had a time of its own, 15:00 on the 11th, and keeps it, although the moment it stands
        // in for is now on the 12th.
        QCOMPARE(changed[0]->start(), local_moment(2027, 1, 11, 15));
        QCOMPARE(changed[1]->replaces(), local_moment(2027, 1, 26, 11));
        // It stood at the very time it replaces, so it counts as not moved by the user and goes
        // along.
        QCOMPARE(changed[1]->start(), local_moment(2027, 1, 26, 11));

        // A series made all-day leaves a timed one at its time, not at
        // midnight.
        select_row(0);
        click(ed::id_all_day);
        answers_->answers = {mb_answer::all_occurrences};
        click(ed::id_change);
        const recurring_appointment_c* all_day = book_->repeating.front();
        QVERIFY(all_day->all_day());
        const std::vector<one_time_appointment_c*> kept = book_->changed_occurrences(*all_day);
        QCOMPARE(kept.size(), std::size_t{2});
        // What it stands in for is now midnight, the start of an all-day occurrence, while its own
        // start keeps 11:00.
        QCOMPARE(kept[1]->replaces(), local_moment(2027, 1, 26, 0));
        QCOMPARE(kept[1]->start(), local_moment(2027, 1, 26, 11));
    }

    // The question's own buttons, and the answer of the one pressed.
    void occurrence_question_buttons()
    {
        // Built directly and not shown, so its buttons can be looked at without blocking; the
        // pointer owns it because it has no parent.
        std::unique_ptr<QMessageBox> box(
            make_message_box(nullptr, QStringLiteral("Which?"), mb_icon::question, mb_buttons::occurrences));
        QStringList texts;
        for (const QAbstractButton* b : box->buttons())
            texts << b->text();
        // The order of the buttons in a message box depends on the platform, so the texts are
        // sorted before they are compared.
        texts.sort();
        QCOMPARE(texts, (QStringList{"All occurrences", "Cancel", "Only this occurrence"}));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Only this occurrence"));
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("Cancel"));

        answers_.reset();  // the real box
        for (const auto& [button, answer] :
             {std::pair{"All occurrences", mb_answer::all_occurrences},
              std::pair{"Only this occurrence", mb_answer::only_this}, std::pair{"Cancel", mb_answer::cancel}}) {
            // Queued before the question is asked, because that call blocks. The box runs an event
            // loop of its own, in which the timer fires, finds the visible box among the top-level
            // windows and presses the button with this text.
            QTimer::singleShot(0, [text = QString::fromLatin1(button)] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<QMessageBox*>(w); shown && shown->isVisible())
                        for (QAbstractButton* b : shown->buttons())
                            if (b->text() == text)
                                b->click();
            });
            QCOMPARE(ask_which_occurrences(nullptr, occurrence_action::remove), answer);
        }
        answers_ = std::make_unique<answerer_c>();
    }

    // The new texts have the room they need, in each form of the panel;
    // the Tab key goes from the For count on to the days of the series.
    void texts_have_room_and_tab_reaches_the_days()
    {
        add_repeat(*book_, local_moment(2027, 1, 27, 14), "Review", 1, UNIT_MONTH);
        add_repeat(*book_, local_moment(2027, 1, 27, 10), "Stand-up", 1, UNIT_WEEK);
        add_one(*book_, local_moment(2027, 1, 27, 0), "Away", 3 * 86400)->set_all_day(true);
        open(local_moment(2027, 1, 27, 12));
        const QLabel* days_unit = nullptr;
        // This label is found by its text, as the one beside the number of days.
        for (const QLabel* l : editor_->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("day(s)"))
                days_unit = l;
        QVERIFY(days_unit);
        for (int row = 0; row < 3; ++row) {
            select_row(row);
            QList<const QWidget*> shown{days_unit, editor_->control(ed::id_all_day),
                                        editor_->control(ed::id_on_choice)};
            for (int d = 0; d < 7; ++d)
                shown << editor_->control(ed::id_monday + d);
            for (const QWidget* w : shown) {
                // A control that this form does not use is hidden, and its width does not matter.
                if (!w->isVisible())
                    continue;
                const auto* c = qobject_cast<const QComboBox*>(w);
                // Labels and check boxes both have a "text" property, which saves a cast for each
                // kind.
                const QString text = c ? c->currentText() : w->property("text").toString();
                // Check marks and the drop-down arrow need room beside the text.
                const int needed = qobject_cast<const QCheckBox*>(w)
                                       ? w->sizeHint().width()
                                       : w->fontMetrics().horizontalAdvance(text) + (c ? c->height() : 0);
                QVERIFY2(w->width() >= needed, qPrintable(text));
            }
            // The weekdays do not overlap and stay inside their group.
            for (int d = 0; d + 1 < 7; ++d)
                QVERIFY(editor_->control(ed::id_monday + d)->geometry().right() <
                        editor_->control(ed::id_monday + d + 1)->x());
            QVERIFY(editor_->control(ed::id_sunday)->geometry().right() <
                    editor_->control(ed::id_on_group)->geometry().right());
        }
        select_row(1);  // the week series
        QVERIFY(editor_->control(ed::id_monday)->isVisible());
        QWidget* for_count = editor_->control(ed::id_for_count);
        for_count->setFocus();
        QTest::keyClick(for_count, Qt::Key_Tab);
        // Wednesday is the start's and stays checked: Monday comes first.
        QCOMPARE(editor_->focusWidget(), editor_->control(ed::id_monday));
    }

    // Each letter leads to one control: buttons, check boxes, radio
    // buttons, group boxes and the labels of fields.
    void mnemonics_are_distinct()
    {
        open(local_moment(1995, 12, 20, 12));
        QStringList letters;
        const auto add = [&](const QString& text) {
            // A text without "&", or with one at its very end, adds no letter.
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            if (at >= 0 && at + 1 < text.size())
                letters << text[at + 1].toLower();
        };
        for (const QAbstractButton* b : editor_->findChildren<QAbstractButton*>())
            add(b->text());
        for (const QGroupBox* g : editor_->findChildren<QGroupBox*>())
            add(g->title());
        // A label's mnemonic works through its buddy, the field it moves the focus to, so labels
        // without one are left out.
        for (const QLabel* l : editor_->findChildren<QLabel*>())
            if (l->buddy())
                add(l->text());
        letters.sort();
        QCOMPARE(letters, (QStringList{"a", "c", "d", "e", "f", "g", "h", "i", "l", "m",
                                       "n", "o", "p", "r", "s", "t", "u", "v", "w", "y"}));
    }

    // "No notice" greys the lead, which stays for when it is cleared; Insert
    // and Change store it, selecting shows it.
    void no_notice_is_set_and_shown()
    {
        add_one(*book_, local_moment(1995, 12, 20, 13), "Dentist");
        open(local_moment(1995, 12, 20, 12));
        QVERIFY(!checked(ed::id_no_notice));
        QVERIFY(edit(ed::id_notice_minutes)->isEnabled());
        set_text(ed::id_summary, "Birthday");
        // A value other than the default of 30, so that the checks can tell a kept lead from a
        // reset one.
        set_text(ed::id_notice_minutes, "10");
        click(ed::id_no_notice);
        QVERIFY(checked(ed::id_no_notice));
        QVERIFY(!edit(ed::id_notice_hours)->isEnabled());
        QVERIFY(!edit(ed::id_notice_minutes)->isEnabled());
        click(ed::id_insert);
        QCOMPARE(book_->onetime.size(), std::size_t{2});
        QCOMPARE(book_->onetime.front()->summary(), std::string("Birthday"));
        QVERIFY(book_->onetime.front()->no_notice());
        // The ten minutes are stored although the notice is off: 10 * 60 = 600.
        QCOMPARE(book_->onetime.front()->notice_lead(), 600);

        // Moving to a record that has its notice must clear the box and enable the lead again;
        // nothing may carry over from the last insertion.
        select_row(1);
        QVERIFY(!checked(ed::id_no_notice));
        QVERIFY(edit(ed::id_notice_minutes)->isEnabled());
        select_row(0);
        QVERIFY(checked(ed::id_no_notice));
        QCOMPARE(text(ed::id_notice_minutes), QStringLiteral("10"));
        QVERIFY(!edit(ed::id_notice_minutes)->isEnabled());
        click(ed::id_no_notice);
        click(ed::id_change);
        // Clearing the box brings the old lead back into use without typing it anew.
        QVERIFY(!book_->onetime.front()->no_notice());
        QCOMPARE(book_->onetime.front()->notice_lead(), 600);
    }

    void change_and_delete_need_a_selection()
    {
        add_one(*book_, local_moment(1995, 12, 20, 10), "One");
        add_one(*book_, local_moment(1995, 12, 20, 11), "Two");
        open(local_moment(1995, 12, 20, 12));
        for (int id : {int{ed::id_change}, int{ed::id_delete}}) {
            // Emptied for each button, so that the comparison sees one question and front() is the
            // one just asked.
            answers_->asked.clear();
            click(id);
            QCOMPARE(answers_->texts(), QStringList({QStringLiteral("You need to select an appointment.")}));
            QCOMPARE(answers_->asked.front().icon, mb_icon::warning);
        }
        QCOMPARE(book_->onetime.size(), std::size_t{2});

        answers_->asked.clear();
        select_row(1);
        click(ed::id_delete);
        QVERIFY(answers_->asked.empty());
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        QCOMPARE(book_->onetime.front()->summary(), std::string("One"));
        QCOMPARE(row_texts(), QStringList({QStringLiteral("10:00 - One")}));
        // The two refused presses did not notify; the one deletion did, once.
        QCOMPARE(notified_, 1);
    }

    // A row whose appointment another command destroyed is not used.
    void row_of_a_destroyed_appointment()
    {
        one_time_appointment_c* gone = add_one(*book_, local_moment(1995, 12, 20, 10), "Gone");
        add_one(*book_, local_moment(1995, 12, 20, 11), "Stays");
        open(local_moment(1995, 12, 20, 12));
        // Chosen in the list before the record goes, so that Delete meets a selected row without a
        // record.
        editor_->day_list()->setCurrentRow(0);
        QVERIFY(book_->onetime.remove(gone));  // and destroyed
        click(ed::id_delete);
        QCOMPARE(answers_->texts(), QStringList({QStringLiteral("You need to select an appointment.")}));
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        // The refusal also fills the list again, so the stale row disappears.
        QCOMPARE(row_texts(), QStringList({QStringLiteral("11:00 - Stays")}));
    }

    void included_appointments_are_read_only()
    {
        // Moves to a temporary directory, since the calendar file is written and included by
        // relative name.
        temp_cwd_c cwd;
        {
            // This calendar exists just long enough to be written; what the editor shows later
            // comes from the file.
            calendar_c other("Other", false);
            add_one(other, local_moment(1995, 12, 20, 9), "Holiday");
            std::string error;
            QVERIFY2(write_book_file("other.dvx", other, false, error) == 0, error.c_str());
        }
        // Included by name without the extension; 0 means that it was read.
        QCOMPARE(include_book(*book_, "other"), 0);
        add_one(*book_, local_moment(1995, 12, 20, 10), "Own");
        open(local_moment(1995, 12, 20, 12));
        QCOMPARE(row_texts(), QStringList({"09:00 - Holiday", "10:00 - Own"}));

        select_row(0);
        QCOMPARE(text(ed::id_summary), QStringLiteral("Holiday"));
        // The included record can be looked at but not altered, while Insert stays available.
        // Selecting an own record must enable both buttons again.
        QVERIFY(!editor_->control(ed::id_change)->isEnabled());
        QVERIFY(!editor_->control(ed::id_delete)->isEnabled());
        QVERIFY(editor_->control(ed::id_insert)->isEnabled());
        select_row(1);
        QVERIFY(editor_->control(ed::id_change)->isEnabled());
        QVERIFY(editor_->control(ed::id_delete)->isEnabled());
    }

    void texts_are_bounded()
    {
        open(local_moment(1995, 12, 20, 12));
        QTest::keyClicks(edit(ed::id_summary), QString(300, QLatin1Char('s')));
        // Typing past the limit is dropped and not reported: of 300 characters 254 stay.
        QCOMPARE(text(ed::id_summary).size(), 254);
        // Each line break takes two bytes once stored.
        QTest::keyClicks(comments_field(), QString(251, QLatin1Char('c')));
        QTest::keyClick(comments_field(), Qt::Key_Return);
        QTest::keyClick(comments_field(), Qt::Key_Return);
        QTest::keyClicks(comments_field(), QStringLiteral("xyz"));
        QCOMPARE(comments(), QString(251, QLatin1Char('c')) + QStringLiteral("\nx"));
        click(ed::id_insert);
        QCOMPARE(book_->onetime.size(), std::size_t{1});
        QCOMPARE(book_->onetime.front()->summary().size(), std::size_t{254});
        QCOMPARE(book_->onetime.front()->comments(), std::string(251, 'c') + "\r\nx");
    }

    // The list shows the local calendar day, also when the clocks change.
    void day_list_shows_the_local_day_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<QDate>("day");
        QTest::newRow("utc") << "UTC" << QDate(1995, 12, 20);
        // A rule written out in POSIX form needs no zone database: the clocks change on the last
        // Sunday of March and of October. These two days have 23 and 25 hours.
        QTest::newRow("clocks forward") << "CET-1CEST,M3.5.0,M10.5.0/3" << QDate(1995, 3, 26);
        QTest::newRow("clocks back") << "CET-1CEST,M3.5.0,M10.5.0/3" << QDate(1995, 10, 29);
    }
    void day_list_shows_the_local_day()
    {
        QFETCH(QString, tz);
        QFETCH(QDate, day);
        set_tz(tz.toLatin1().constData());
        // Neighbouring days come from the calendar and not from adding 86400 seconds, which would
        // miss midnight around a change of the clocks.
        const QDate before = day.addDays(-1);
        const QDate after = day.addDays(1);
        add_one(*book_, local_moment(before.year(), before.month(), before.day(), 23, 30), "Before");
        add_one(*book_, local_moment(day.year(), day.month(), day.day(), 0, 30), "First");
        // The day includes its last second, and midnight belongs to the next one. On the day with
        // 25 hours a window of 24 hours from midnight would end at 23:00 and lose this record.
        add_one(*book_, local_moment(day.year(), day.month(), day.day(), 23, 59, 59), "Last");
        add_one(*book_, local_moment(after.year(), after.month(), after.day(), 0, 0), "After");
        open(local_moment(day.year(), day.month(), day.day(), 12));
        QCOMPARE(row_texts(), QStringList({"00:30 - First", "23:59 - Last"}));
    }

    void help_opens_its_page()
    {
        open(local_moment(1995, 12, 20, 12));
        click(ed::id_help);
        QVERIFY(help_window());
        QCOMPARE(help_window()->browser()->source(), help_context_url(308));
        // The help window is not part of the editor, so the test closes it itself.
        close_help();
    }

    // Closing empties the list and the combo boxes and lets go of the book. The object lives on
    // and can be opened again, which must fill the boxes once and not add to old entries.
    void done_closes_and_empties_the_lists()
    {
        add_one(*book_, local_moment(1995, 12, 20, 10), "One");
        open(local_moment(1995, 12, 20, 12));
        QCOMPARE(editor_->day_list()->count(), 1);
        click(ed::id_done);
        QVERIFY(!editor_->is_open());
        QCOMPARE(editor_->day_list()->count(), 0);
        QCOMPARE(combo(ed::id_month)->count(), 0);
        QVERIFY(editor_->book() == nullptr);

        // Opened again it is set up afresh.
        editor_->set_book(book_.get());
        editor_->open_window();
        QCOMPARE(combo(ed::id_month)->count(), 12);
        QCOMPARE(combo(ed::id_every_unit)->count(), 6);
        QCOMPARE(editor_->day_list()->count(), 1);
        // Escape must end the dialog just as Done does.
        QTest::keyClick(editor_.get(), Qt::Key_Escape);
        QVERIFY(!editor_->is_open());
    }

    // The frame's editor command opens the editor on the current date; it
    // is closed before the book is replaced.
    void frame_opens_the_editor()
    {
        temp_cwd_c cwd;
        dialog_script_c dialogs;
        auto app = start_app();
        QVERIFY(app);
        main_window_c* frame = app->main_window;
        // Without a calendar there is nothing to edit, so the command is off until one is made.
        QVERIFY(!frame->command_enabled(command_id::view_editor));
        // Queued before the command, because the dialog is modal: the function fills in the name
        // and returns the result with which the dialog ends.
        dialogs.then([](QDialog* d) {
            qobject_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("Work"));
            return int{QDialog::Accepted};
        });
        frame->dispatch(command_id::file_new);
        QVERIFY(frame->book());
        add_one(*frame->book(), local_moment(1995, 12, 20, 10), "One");

        frame->set_current_date(local_moment(1995, 12, 20, 17));
        frame->dispatch(command_id::view_editor);
        // The editor is a child of the frame, which is how it can be found from outside.
        auto* editor = frame->findChild<appointment_editor_c*>();
        QVERIFY(editor);
        QVERIFY(editor->is_open());
        QVERIFY(editor->book() == frame->book());
        QCOMPARE(editor->date(), frame->current_date());
        QCOMPARE(editor->day_list()->count(), 1);

        // Open already: the date stays.
        frame->open_editor(local_moment(1995, 12, 24, 12));
        QCOMPARE(editor->date(), local_moment(1995, 12, 20, 17));

        // Done, then opened again on another date.
        QTest::mouseClick(qobject_cast<QPushButton*>(editor->control(ed::id_done)), Qt::LeftButton);
        QVERIFY(!editor->is_open());
        frame->open_editor(local_moment(1995, 12, 24, 12));
        QVERIFY(editor->is_open());
        // The second opening uses the same editor again and does not leave a closed one behind.
        QCOMPARE(frame->findChildren<appointment_editor_c*>().size(), qsizetype{1});
        QCOMPARE(text_of(editor, ed::id_day), QStringLiteral("24"));

        // New replaces the book: the editor closes first and lets go of it.
        answers_->answers = {mb_answer::no};  // do not save the changed calendar
        dialogs.then([](QDialog* d) {
            qobject_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("Home"));
            return int{QDialog::Accepted};
        });
        frame->dispatch(command_id::file_new);
        QCOMPARE(frame->book()->title, std::string("Home"));
        QVERIFY(!editor->is_open());
        QVERIFY(editor->book() == nullptr);
        QCOMPARE(editor->day_list()->count(), 0);

        // Registered again at the next opening.
        frame->dispatch(command_id::view_editor);
        QVERIFY(editor->is_open());
        QVERIFY(editor->book() == frame->book());
        frame->close_book_windows();
        QVERIFY(!editor->is_open());
        // A dialog for which no step was queued would be counted here.
        QCOMPARE(dialogs.unexpected, 0);
    }

private:
    // Builds a fresh editor on book_; an earlier one is destroyed by the assignment. The book must
    // be set before the window opens, as opening fills the list from it. The check at the end
    // leaves this helper alone, not the test that called it.
    void open(std::time_t date)
    {
        editor_ = std::make_unique<appointment_editor_c>(nullptr, date);
        editor_->set_book(book_.get());
        // Reset here, so the counter holds the notifications of the current editor.
        notified_ = 0;
        editor_->set_change_notifier([this] { ++notified_; });
        editor_->open_window();
        QVERIFY(editor_->is_open());
    }
    // Gives null for an id of another kind of control, so callers must pass the id of a one-line
    // field.
    QLineEdit* edit(int id) const { return qobject_cast<QLineEdit*>(editor_->control(id)); }
    QComboBox* combo(int id) const { return qobject_cast<QComboBox*>(editor_->control(id)); }
    QPlainTextEdit* comments_field() const { return qobject_cast<QPlainTextEdit*>(editor_->control(ed::id_comments)); }
    QString text(int id) const { return edit(id)->text(); }
    // For an editor that is not editor_, such as the one the frame owns.
    static QString text_of(appointment_editor_c* e, int id) { return qobject_cast<QLineEdit*>(e->control(id))->text(); }
    QString comments() const { return comments_field()->toPlainText(); }
    bool checked(int id) const { return qobject_cast<QAbstractButton*>(editor_->control(id))->isChecked(); }
    // Sets the text by program and not by keys; the field's length limit still applies.
    void set_text(int id, const QString& t) { edit(id)->setText(t); }
    void set_text(int id, const char* t) { set_text(id, QString::fromLatin1(t)); }
    // A real mouse press on a control the user could reach: hidden or disabled buttons fail here
    // and are not pressed.
    void click(int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(editor_->control(id));
        QVERIFY(b);
        QVERIFY(b->isVisible() && b->isEnabled());
        // Near the left edge, where a check box or radio button has its mark. These boxes can be
        // wider than their text, and a click in the empty part would not count.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    }
    // As the user picks an entry: the combo box tells who listens.
    void pick(int id, int row)
    {
        QComboBox* c = combo(id);
        c->setCurrentIndex(row);
        // setCurrentIndex does not emit activated, which Qt keeps for the user's own picks, so it
        // is emitted by hand.
        emit c->activated(row);
    }
    void select_row(int row)
    {
        editor_day_list_c* list = editor_->day_list();
        QListWidgetItem* item = list->item(row);
        QVERIFY(item);
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QCOMPARE(list->selected_row(), row);
    }
    // The weekday boxes checked, "M--T---" for Monday and Thursday.
    QString weekdays_shown() const
    {
        QString shown;
        for (int d = 0; d < 7; ++d)
            shown += checked(ed::id_monday + d) ? QLatin1Char("MTWTFSS"[d]) : QLatin1Char('-');
        return shown;
    }
    static QStringList combo_texts(const QComboBox* c)
    {
        QStringList texts;
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
        return texts;
    }
    // Returns the first match, or null if there is none.
    const one_time_appointment_c* find_one(const std::string& summary) const
    {
        for (const one_time_appointment_c* r : book_->onetime)
            if (r->summary() == summary)
                return r;
        return nullptr;
    }
    QStringList row_texts() const
    {
        QStringList texts;
        for (int i = 0; i < editor_->day_list()->count(); ++i)
            texts << editor_->day_list()->item(i)->text();
        return texts;
    }

    std::unique_ptr<answerer_c> answers_;
    // Declared before editor_: members are destroyed in reverse order, so the editor goes first
    // even when cleanup has not run.
    std::unique_ptr<calendar_c> book_;
    std::unique_ptr<appointment_editor_c> editor_;
    // The present moment seen by the code under test; init sets it to 08:00 on 20 December 1995.
    std::time_t clock_ = 0;
    // Counts calls of the change notifier, so a test can tell one notification from several.
    int notified_ = 0;
};

// Supplies main with a QApplication, which the widgets need.
QTEST_MAIN(test_appointment_editor)
#include "test_appointment_editor.moc"
