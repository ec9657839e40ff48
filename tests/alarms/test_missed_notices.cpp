// Many notices due at once: a few notice windows, the rest in one list that
// completes or postpones them together, and nothing raised twice.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "alarm_fixture.h"
#include "dialogs/missed_notices.h"

namespace {

std::time_t on_day(int hour, int minute)
{
    return local_moment(1995, 3, 22, hour, minute, 0);
}

// A calendar whose last notice was long ago, with `missed` one-time
// appointments "Missed N" due before 09:30, one a minute from 1994 on.
void start_with_missed(alarm_env_c& env, int missed, calendar_c& book)
{
    book.title = "Work";
    book.last_notified = local_moment(1994, 1, 1, 0, 0, 0);
    const std::time_t first = local_moment(1994, 1, 3, 8, 0, 0);
    for (int i = 0; i < missed; ++i)
        book.onetime.add(one_time(first + 60 * i, 0, PRIORITY_MEDIUM, STATUS_OPEN, "Missed " + std::to_string(i)));
    QVERIFY(QDir().mkdir(QStringLiteral("data")));
    write_calendar(QDir::current().absoluteFilePath(QStringLiteral("work.dvx")), book);
    env.start(QDir::current().absoluteFilePath(QStringLiteral("work.dvx")));
    QVERIFY(env.book());
}

int visible_windows()
{
    int n = 0;
    for (const QWidget* w : QApplication::topLevelWidgets())
        n += w->isVisible() ? 1 : 0;
    return n;
}

int status_count(const calendar_c& book, std::int16_t status)
{
    int n = 0;
    for (const one_time_appointment_c* r : book.onetime)
        n += r->status() == status ? 1 : 0;
    return n;
}

void close_notices(alarm_env_c& env)
{
    for (notice_dialog_c* n : env.notices())
        n->cm_complete();
}

}  // namespace

class test_missed_notices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { set_tz("Europe/Berlin"); }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(notice_dialog_c::open_count(), 0);
        QVERIFY(!missed_notices_dialog_c::open_list());
    }

    void twenty_thousand_missed_notices_open_few_windows()
    {
        alarm_env_c env(on_day(9, 30));
        calendar_c written(false);
        start_with_missed(env, 20000, written);
        const int before = visible_windows();
        env.tick_at(on_day(9, 30));

        QCOMPARE(env.notices().size(), notice_dialog_c::max_open);
        missed_notices_dialog_c* list = missed_notices_dialog_c::open_list();
        QVERIFY(list);
        QVERIFY(list->isVisible());
        QCOMPARE(visible_windows(), before + notice_dialog_c::max_open + 1);
        QCOMPARE(env.notices().front()->what_edit()->toPlainText(), QStringLiteral("Missed 0\n"));
        // The rest, in order of time, with when and what.
        QCOMPARE(list->count(), 20000 - notice_dialog_c::max_open);
        QCOMPARE(list->heading()->text(), QStringLiteral("19995 more notices are due:"));
        QCOMPARE(list->when_text(0), QStringLiteral("Mon Jan 03 08:05:00 1994"));
        QCOMPARE(list->what_text(0), QStringLiteral("Missed 5"));
        QCOMPARE(list->what_text(19994), QStringLiteral("Missed 19999"));
        QCOMPARE(env.attention.flashes, 1);
        // A save keeps them all as not given until answered.
        QCOMPARE(notice_dialog_c::earliest_unanswered(), local_moment(1994, 1, 3, 8, 0, 0));

        // The next scans raise none of them again, also with the windows closed.
        env.tick_at(on_day(9, 31));
        close_notices(env);
        env.tick_at(on_day(9, 32));
        QCOMPARE(env.notices().size(), 0);
        QCOMPARE(missed_notices_dialog_c::open_list(), list);
        QCOMPARE(list->count(), 19995);
        QCOMPARE(env.attention.flashes, 1);
        QCOMPARE(notice_dialog_c::earliest_unanswered(), local_moment(1994, 1, 3, 8, 5, 0));

        list->cm_complete_all();
        QVERIFY(!missed_notices_dialog_c::open_list());
        QCOMPARE(status_count(*env.book(), STATUS_CLOSED), 20000);
        QCOMPARE(notice_dialog_c::earliest_unanswered(), std::time_t{0});
    }

    // Complete All answers each as its notice would: a one-time appointment
    // of the calendar is completed, a series' occurrence and an included
    // appointment are only acknowledged; an appointment deleted meanwhile
    // is not touched.
    void complete_all_answers_each_as_its_notice_would()
    {
        alarm_env_c env(on_day(9, 30));
        calendar_c written(false);
        start_with_missed(env, notice_dialog_c::max_open + 3, written);
        auto series = std::make_unique<recurring_appointment_c>();
        series->set_start(local_moment(1995, 3, 20, 9, 0, 0));
        series->set_summary("Stand-up");
        series->set_unit(UNIT_DAY);
        series->set_count(1);
        series->set_until(FOREVER);
        recurring_appointment_c* stand_up = series.get();
        env.book()->repeating.add(std::move(series));
        calendar_c other("Other", false);
        other.onetime.add(one_time(on_day(9, 0), 0, PRIORITY_MEDIUM, STATUS_OPEN, "Theirs"));
        write_calendar(QDir::current().absoluteFilePath(QStringLiteral("data/other.dvx")), other);
        QCOMPARE(include_book(*env.book(), "data/other"), 0);
        appointment_c* theirs = env.book()->find_included("data/other")->onetime.front();

        env.tick_at(on_day(9, 30));
        missed_notices_dialog_c* list = missed_notices_dialog_c::open_list();
        QVERIFY(list);
        // 8 own, 3 of the series (20, 21 and 22 March), 1 included.
        QCOMPARE(list->count(), 8 + 3 + 1 - notice_dialog_c::max_open);
        QStringList whats;
        for (int row = 0; row < list->count(); ++row)
            whats << list->what_text(row);
        QCOMPARE(whats,
                 (QStringList{"Missed 5", "Missed 6", "Missed 7", "Stand-up", "Stand-up", "Theirs", "Stand-up"}));
        QVERIFY(!list->postpone_button()->isEnabled());  // all have begun

        // One of them deleted while listed.
        one_time_appointment_c* deleted = env.book()->onetime.at(7);
        QCOMPARE(deleted->summary(), std::string_view("Missed 7"));
        env.book()->onetime.remove(deleted);
        const std::int16_t series_status = stand_up->status();
        list->cm_complete_all();
        QVERIFY(!missed_notices_dialog_c::open_list());
        QCOMPARE(status_count(*env.book(), STATUS_CLOSED), 2);  // Missed 5 and 6
        QCOMPARE(stand_up->status(), series_status);
        QCOMPARE(theirs->status(), std::int16_t{STATUS_OPEN});
        close_notices(env);
        env.tick_at(on_day(9, 31));
        QCOMPARE(env.notices().size(), 0);
        QVERIFY(!missed_notices_dialog_c::open_list());
    }

    // Postpone All postpones each notice its window could postpone (a
    // one-time appointment ahead with a lead) and keeps the rest listed;
    // the postponed ones come again when their new notice time comes.
    void postpone_all_postpones_what_can_be_postponed()
    {
        alarm_env_c env(on_day(9, 30));
        calendar_c written(false);
        start_with_missed(env, notice_dialog_c::max_open + 1, written);
        // Two ahead at 10:00 with 40 minutes' lead: due since 09:20.
        one_time_appointment_c* ahead[2];
        for (one_time_appointment_c*& a : ahead) {
            auto r = one_time(on_day(10, 0), 2400, PRIORITY_MEDIUM, STATUS_OPEN, "Ahead");
            a = r.get();
            env.book()->onetime.add(std::move(r));
        }
        env.tick_at(on_day(9, 30));
        missed_notices_dialog_c* list = missed_notices_dialog_c::open_list();
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        QVERIFY(list->postpone_button()->isEnabled());

        list->cm_postpone_all();
        // 09:20 moved on in steps of five minutes: 09:35, a lead of 25 minutes.
        for (const one_time_appointment_c* a : ahead)
            QCOMPARE(a->notice_lead(), 1500);
        QCOMPARE(missed_notices_dialog_c::open_list(), list);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->what_text(0), QStringLiteral("Missed 5"));
        QVERIFY(!list->postpone_button()->isEnabled());

        close_notices(env);
        env.tick_at(on_day(9, 34));
        QCOMPARE(env.notices().size(), 0);
        env.tick_at(on_day(9, 35));
        QCOMPARE(env.notices().size(), 2);
        QCOMPARE(list->count(), 1);
        close_notices(env);
        list->cm_complete_all();
    }

    // A calendar closed takes its list with it; saved, the listed notices
    // count as not given, and come again when it is opened.
    void the_list_goes_with_its_calendar_and_comes_back()
    {
        alarm_env_c env(on_day(9, 30));
        calendar_c written(false);
        start_with_missed(env, notice_dialog_c::max_open + 2, written);
        env.tick_at(on_day(9, 30));
        QVERIFY(missed_notices_dialog_c::open_list());
        close_notices(env);
        env.answers.answers = {mb_answer::yes};  // save the changed calendar
        env.frame()->dispatch(command_id::file_close);
        QVERIFY(!env.book());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!missed_notices_dialog_c::open_list());

        env.frame()->document().calendar_dialog_data().file_name =
            QDir::current().absoluteFilePath(QStringLiteral("work.dvx")).toStdString();
        env.frame()->document().open_calendar_file();
        QVERIFY(env.book());
        QCOMPARE(env.book()->last_notified, local_moment(1994, 1, 3, 8, 5, 0) - 1);
        env.tick_at(on_day(9, 40));
        QStringList given;
        for (notice_dialog_c* n : env.notices())
            given << n->what_edit()->toPlainText().section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(given, (QStringList{"Missed 5", "Missed 6"}));
        QVERIFY(!missed_notices_dialog_c::open_list());
        close_notices(env);
    }
};

QTEST_MAIN(test_missed_notices)
#include "test_missed_notices.moc"
