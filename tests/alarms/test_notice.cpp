// The Appointment Notice: its texts and buttons, Complete, Postpone, the
// keys that only beep, help, the cascade of several notices.
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QtTest>

#include "alarm_fixture.h"
#include "dialogs/appointment_editor.h"
#include "format/calfile.h"
#include "platform/help_window.h"
#include "platform/message_box.h"

namespace {

// Every time in these tests falls on Wednesday 22 March 1995 unless a test spells out another
// date. The result is local time, so it relies on the zone that initTestCase sets.
std::time_t on_day(int hour, int minute, int second = 0)
{
    return local_moment(1995, 3, 22, hour, minute, second);
}

// A started program with an empty calendar at 09:30 on the day.
void start_with_calendar(alarm_env_c& env)
{
    calendar_c book("Work", false);
    // The clock of the tests stands at 09:00 or later, and the notices left to the scan fall due
    // from 09:30 on, after this moment, so the scan finds them still to be given.
    book.last_notified = on_day(9, 0);
    // QDir::mkdir fails when the directory exists already, so this also demands a fresh current
    // directory for each environment. A QVERIFY that fails here leaves only this helper, not the
    // test that called it.
    QVERIFY(QDir().mkdir(QStringLiteral("data")));
    write_calendar(QDir::current().absoluteFilePath(QStringLiteral("work.dvx")), book);
    env.start(QDir::current().absoluteFilePath(QStringLiteral("work.dvx")));
    QVERIFY(env.book());
}

one_time_appointment_c* add_one_time(alarm_env_c& env, std::time_t start, std::int32_t lead)
{
    auto a = one_time(start, lead, PRIORITY_HIGH);
    // The pointer is taken before the move, because the book owns the record afterwards. It stays
    // good only as long as the record is in the book.
    one_time_appointment_c* raw = a.get();
    env.book()->onetime.add(std::move(a));
    return raw;
}

recurring_appointment_c* add_daily(alarm_env_c& env, std::time_t start, std::int32_t lead)
{
    auto a = std::make_unique<recurring_appointment_c>();
    a->set_start(start);
    a->set_notice_lead(lead);
    a->set_summary("Stand-up");
    // Unit day with count 1 repeats the appointment daily, and FOREVER leaves the series without
    // an end.
    a->set_unit(UNIT_DAY);
    a->set_count(1);
    a->set_until(FOREVER);
    recurring_appointment_c* raw = a.get();
    env.book()->repeating.add(std::move(a));
    return raw;
}

// A record of an included (so read-only) calendar.
appointment_c* add_included(alarm_env_c& env, std::time_t start, std::int32_t lead)
{
    calendar_c other("Other", false);
    other.onetime.add(one_time(start, lead, PRIORITY_HIGH, STATUS_OPEN, "Theirs"));
    write_calendar(QDir::current().absoluteFilePath(QStringLiteral("data/other.dvx")), other);
    // include_book gives 0 on success. On failure the caller gets a null pointer, which it has to
    // check before raising a notice for it.
    if (include_book(*env.book(), "data/other") != 0)
        return nullptr;
    // This is the record as read back into the including book, not the one in the local calendar
    // above, which is destroyed on return.
    return env.book()->find_included("data/other")->onetime.front();
}

// Opens a notice directly, without the scan, so a test can choose the record and the notice time
// freely. The caller has to answer the notice before it ends, or the count checked in cleanup is
// not back at 0.
notice_dialog_c* raise_notice(alarm_env_c& env, appointment_c* a, std::time_t notice_time)
{
    auto* n = new notice_dialog_c(env.frame(), a, notice_time);
    n->show();
    return n;
}

}  // namespace

// The tests reach a notice in two ways: raise_notice opens one at once, while tick_at and
// run_until move the fixture's clock and let the program raise what is due. The placement rules
// are also checked as plain calculations, with made-up screens and no windows.
class test_notice : public QObject {
    Q_OBJECT
private slots:
    // With the zone fixed, the expected texts and times are the same on every machine. It has to
    // be set before the first on_day.
    void initTestCase() { set_tz("Europe/Berlin"); }

    // Runs after each test and after each data row. The help window and the count of open notices
    // outlive a single environment, so a leftover would disturb the next test, for instance by
    // taking the centre place.
    void cleanup()
    {
        close_help();
        QCOMPARE(notice_dialog_c::open_count(), 0);
    }

    void texts_caption_and_window()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        one_time_appointment_c* a = add_one_time(env, on_day(10, 0), 1800);
        // The line break is stored as a carriage return and a line feed; the edit below must show
        // it as a single line break, with the summary as the first line and the comments after it.
        a->set_comments("Bring the card\r\nAsk about the bill");
        notice_dialog_c* n = raise_notice(env, a, on_day(9, 30));

        QCOMPARE(n->windowTitle(), QStringLiteral("Dravix: Appointment Notice"));
        QCOMPARE(n->when_label()->text(), QStringLiteral("Wed Mar 22 10:00:00 1995"));
        QCOMPARE(n->what_edit()->toPlainText(), QStringLiteral("Dentist\nBring the card\nAsk about the bill"));
        QVERIFY(n->what_edit()->isReadOnly());
        // Day, hour, minute and second are padded to two digits, as 5 March 09:05:03 shows. With
        // true as the second argument the time of day is left out.
        QCOMPARE(notice_dialog_c::when_text(local_moment(1995, 3, 5, 9, 5, 3)),
                 QStringLiteral("Sun Mar 05 09:05:03 1995"));
        QCOMPARE(notice_dialog_c::when_text(local_moment(1995, 3, 5, 0, 0, 0), true),
                 QStringLiteral("Sun Mar 05 1995"));

        // The notice offers no way out except its own buttons: no close button and no system menu.
        // It stays on top but is not modal, so work in the other windows can go on.
        const Qt::WindowFlags flags = n->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QVERIFY(!n->isModal());
        QCOMPARE(notice_dialog_c::open_count(), 1);
        n->cm_complete();
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("lead");
        QTest::addColumn<std::time_t>("start");
        QTest::addColumn<QString>("complete");
        QTest::addColumn<bool>("postpone");
        // Postpone needs all of these at once: a one-time appointment of the calendar itself, a
        // lead above 0 and a start still ahead of the clock at 09:30. Each later row breaks one of
        // them. The last two rows also turn Complete into Ok, since neither a series nor an
        // included record can be completed from its notice.
        QTest::newRow("ahead with a lead") << "one-time" << 1800 << on_day(10, 0) << "&Complete" << true;
        QTest::newRow("lead 0") << "one-time" << 0 << on_day(10, 0) << "&Complete" << false;
        QTest::newRow("start passed") << "one-time" << 1800 << on_day(9, 15) << "&Complete" << false;
        QTest::newRow("recurring") << "recurring" << 1800 << on_day(10, 0) << "Ok" << false;
        QTest::newRow("read-only") << "included" << 1800 << on_day(10, 0) << "Ok" << false;
    }
    void buttons()
    {
        QFETCH(QString, kind);
        QFETCH(int, lead);
        QFETCH(std::time_t, start);
        QFETCH(QString, complete);
        QFETCH(bool, postpone);
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        appointment_c* a = nullptr;
        if (kind == QLatin1String("recurring"))
            a = add_daily(env, start, lead);
        else if (kind == QLatin1String("included"))
            a = add_included(env, start, lead);
        else
            a = add_one_time(env, start, lead);
        QVERIFY(a);
        // The notice time is the start less the lead: 10:00 less 1800 seconds is 09:30, and in the
        // row whose start has passed it is 08:45.
        notice_dialog_c* n = raise_notice(env, a, start - lead);
        QCOMPARE(n->complete_button()->text(), complete);
        QCOMPARE(n->postpone_button()->isEnabled(), postpone);
        QCOMPARE(n->help_button()->text(), QStringLiteral("Help"));

        // Ok closes and changes nothing; Complete completes.
        env.book()->clear_changed();
        QTest::mouseClick(n->complete_button(), Qt::LeftButton);
        QVERIFY(!n->isVisible());
        QCOMPARE(a->status(), complete == QLatin1String("Ok") ? STATUS_OPEN : STATUS_CLOSED);
        // The flag was cleared just before the click, so it tells what the click alone did to the
        // book.
        QCOMPARE(env.book()->is_changed(), complete != QLatin1String("Ok"));
    }

    void postpone_in_steps_of_five_minutes_data()
    {
        QTest::addColumn<std::time_t>("pressed");
        QTest::addColumn<int>("lead");
        // The notice time goes on from 09:30 in steps of five minutes to the first one after the
        // press. Pressed at 09:31 it becomes 09:35, which is 25 minutes before 10:00; pressed at
        // 09:41 it becomes 09:45, a lead of 15 minutes.
        QTest::newRow("09:31") << on_day(9, 31) << 25 * 60;
        QTest::newRow("09:41") << on_day(9, 41) << 15 * 60;
        // The new time must lie after the press, not at it: pressed at exactly 09:30 the notice
        // moves to 09:35.
        QTest::newRow("at the notice time") << on_day(9, 30) << 25 * 60;
        // The step reaches the start itself, 10:00, so the lead becomes 0 and the notice comes
        // once more at the start.
        QTest::newRow("a second before the start") << on_day(9, 59, 59) << 0;
    }
    void postpone_in_steps_of_five_minutes()
    {
        QFETCH(std::time_t, pressed);
        QFETCH(int, lead);
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        add_one_time(env, on_day(10, 0), 1800);
        // The scan raises this notice, not raise_notice, because the end of the test depends on
        // the scan giving the same appointment a second time.
        env.tick_at(on_day(9, 30));
        QCOMPARE(env.notices().size(), 1);
        notice_dialog_c* n = env.notices().front();
        QVERIFY(n->postpone_button()->isEnabled());

        // Only the clock is moved; no scan runs between this and the press.
        env.clock.t = pressed;
        env.book()->clear_changed();
        QTest::mouseClick(n->postpone_button(), Qt::LeftButton);
        QVERIFY(!n->isVisible());
        QCOMPARE(notice_dialog_c::open_count(), 0);
        one_time_appointment_c* a = env.book()->onetime.front();
        QCOMPARE(a->notice_lead(), lead);
        QVERIFY(a->is_changed());
        QCOMPARE(a->status(), STATUS_OPEN);
        QVERIFY(env.answers.asked.empty());

        // The timer raises it again at the new notice time.
        const std::time_t again = on_day(10, 0) - lead;
        // One second before the new notice time nothing may come. In the last row that second is
        // 09:59:59, the very moment of the press.
        env.run_until(again - 1);
        QCOMPARE(env.notices().size(), 0);
        env.run_until(again);
        QCOMPARE(env.notices().size(), 1);
        env.notices().front()->cm_complete();
    }

    void postpone_after_the_start_has_expired()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        one_time_appointment_c* a = add_one_time(env, on_day(10, 0), 1800);
        env.tick_at(on_day(9, 30));
        notice_dialog_c* n = env.notices().front();
        // The button was enabled when the notice opened at 09:30, half an hour before the start.
        // One second past the start the press itself has to find out that it is too late: the
        // notice closes, a warning is shown and the lead stays as it was.
        env.clock.t = on_day(10, 0, 1);
        QTest::mouseClick(n->postpone_button(), Qt::LeftButton);
        QVERIFY(!n->isVisible());
        QCOMPARE(env.answers.texts(), QStringList{QStringLiteral("Appointment has expired, you need to reschedule.")});
        QCOMPARE(env.answers.asked.front().icon, mb_icon::warning);
        QCOMPARE(env.answers.asked.front().buttons, mb_buttons::ok);
        QCOMPARE(a->notice_lead(), 1800);
    }

    void enter_escape_and_closing_only_beep()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        one_time_appointment_c* a = add_one_time(env, on_day(10, 0), 1800);
        notice_dialog_c* n = raise_notice(env, a, on_day(9, 30));
        QTest::keyClick(n, Qt::Key_Return);
        QTest::keyClick(n, Qt::Key_Escape);
        // The keys are also sent to the buttons and the text field, since a key goes first to the
        // widget with the focus, and Qt lets Return press an auto-default button.
        QTest::keyClick(n->complete_button(), Qt::Key_Return);
        QTest::keyClick(n->postpone_button(), Qt::Key_Enter);
        QTest::keyClick(n->what_edit(), Qt::Key_Escape);
        QVERIFY(!n->close());
        // Five keys and one refused close() make six beeps.
        QCOMPARE(env.attention.beeps, 6);
        QVERIFY(n->isVisible());
        QCOMPARE(a->status(), STATUS_OPEN);
        QCOMPARE(a->notice_lead(), 1800);
        n->cm_complete();
    }

    void help_shows_the_notice_page()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        notice_dialog_c* n = raise_notice(env, add_one_time(env, on_day(10, 0), 1800), on_day(9, 30));
        QTest::mouseClick(n->help_button(), Qt::LeftButton);
        QVERIFY(help_window());
        QCOMPARE(help_window()->browser()->source(), help_context_url(2101));
        // Help is no answer: the notice stays open until it is completed.
        QVERIFY(n->isVisible());
        n->cm_complete();
    }

    void focus_goes_back_on_closing()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        auto* field = new QLineEdit(env.frame());
        field->show();
        env.frame()->activateWindow();
        // A widget has the focus in Qt's sense only while its window is the active one, so the
        // frame is made active before the check of hasFocus, and the notice likewise further down.
        QApplication::setActiveWindow(env.frame());
        field->setFocus();
        QVERIFY(field->hasFocus());
        notice_dialog_c* n = raise_notice(env, add_one_time(env, on_day(10, 0), 1800), on_day(9, 30));
        n->activateWindow();
        QApplication::setActiveWindow(n);
        n->complete_button()->setFocus();
        QVERIFY(!field->hasFocus());
        n->cm_complete();
        // The window change may need a turn of the event loop, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(field->hasFocus());
    }

    void a_deleted_appointment_is_not_touched()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        one_time_appointment_c* a = add_one_time(env, on_day(10, 0), 1800);
        // Two notices share the record, so that both Complete and Postpone can be tried after it
        // is gone.
        notice_dialog_c* first = raise_notice(env, a, on_day(9, 30));
        notice_dialog_c* second = raise_notice(env, a, on_day(9, 30));
        // The editor takes the record out and destroys it.
        QVERIFY(env.book()->onetime.remove(a));
        QVERIFY(!first->appointment());
        // A new record, perhaps at the old one's address, is not taken for it.
        add_one_time(env, on_day(10, 0), 1800);
        // Removing and adding records are changes of their own. They are cleared here so that the
        // check below sees only what the two buttons did.
        env.book()->clear_changed();
        QTest::mouseClick(first->complete_button(), Qt::LeftButton);
        QTest::mouseClick(second->postpone_button(), Qt::LeftButton);
        QVERIFY(!first->isVisible());
        QVERIFY(!second->isVisible());
        QVERIFY(!env.book()->is_changed());
        // The front record is now the new one, alike in start and lead. Its status and lead show
        // that neither button reached it through the old pointer.
        QCOMPARE(env.book()->onetime.front()->status(), STATUS_OPEN);
        QCOMPARE(env.book()->onetime.front()->notice_lead(), 1800);
        QVERIFY(env.answers.asked.empty());
    }

    // A notice that comes due while the editor asks its question opens
    // beside the question, is answered, and leaves the question open.
    void a_notice_is_answered_while_a_question_is_open()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        one_time_appointment_c* a = add_one_time(env, on_day(10, 0), 1800);
        env.frame()->show();
        env.frame()->open_editor(on_day(12, 0));
        auto* editor = env.frame()->findChild<appointment_editor_c*>();
        QVERIFY(editor);
        // An empty summary makes Insert ask its question, which is what opens the message box.
        qobject_cast<QLineEdit*>(editor->control(appointment_editor_c::id_summary))->clear();
        set_message_answerer({});  // the real question

        bool answered = false;
        // The click on Insert at the end does not return while the question is open. The timer
        // fires inside the question's own event loop, which is the only place where the test can
        // act meanwhile.
        QTimer::singleShot(0, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(question && question->isVisible());
            QCOMPARE(question->text(), QStringLiteral("No summary. Do you really want to insert?."));
            // Where the first notice would open: the centre of the screen.
            const QRect screen = env.frame()->screen()->availableGeometry();
            // The question is moved to the spot the notice would take, so the notice has to give
            // way for the check of the two frames to hold.
            question->move(screen.center() - QPoint(question->width() / 2, question->height() / 2));
            env.run_until(on_day(9, 32));
            QCOMPARE(env.notices().size(), 1);
            notice_dialog_c* n = env.notices().front();
            QVERIFY(!n->frameGeometry().intersects(question->frameGeometry()));
            // Through the window system, which drops input to blocked windows.
            QPushButton* complete = n->complete_button();
            // The click goes to the window handle, not to the button, so that modality applies to
            // it. The button's centre is therefore mapped to the coordinates of the notice.
            QTest::mouseClick(n->windowHandle(), Qt::LeftButton, {}, complete->mapTo(n, complete->rect().center()));
            QCOMPARE(a->status(), STATUS_CLOSED);
            QVERIFY(env.notices().isEmpty());
            QVERIFY(question->isVisible());
            QCOMPARE(QApplication::activeModalWidget(), question);
            // This ends the question's event loop and lets the click on Insert return.
            question->button(QMessageBox::No)->click();
            answered = true;
        });
        QTest::mouseClick(editor->control(appointment_editor_c::id_insert), Qt::LeftButton);
        // A QVERIFY that fails in the lambda leaves only the lambda, so this flag, set as its last
        // step, shows that it ran to the end.
        QVERIFY(answered);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A question asked while a notice is shown is not hidden by it, and is
    // modal to its own window only.
    void a_question_asked_over_a_notice_stays_above_it()
    {
        alarm_env_c env(on_day(9, 30));
        start_with_calendar(env);
        env.frame()->show();
        // Each call builds a new box that is destroyed at the end of the statement, so its flags
        // reflect whether a notice is open at that moment.
        auto ask = [&] {
            return std::unique_ptr<QMessageBox>(
                make_message_box(env.frame(), QStringLiteral("Sure?"), mb_icon::question, mb_buttons::yes_no));
        };
        QVERIFY(!ask()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(ask()->windowModality(), Qt::WindowModal);
        notice_dialog_c* n = raise_notice(env, add_one_time(env, on_day(10, 0), 1800), on_day(9, 30));
        QVERIFY(ask()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        n->cm_complete();
        QVERIFY(!ask()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // Where a notice goes that would cover an open question.
    void beside_an_open_question_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRect>("question");
        QTest::addColumn<QPoint>("placed");
        // The screen is 1024 x 768, the notice 300 x 200.
        QTest::newRow("apart") << QPoint(10, 10) << QRect(500, 400, 200, 100) << QPoint(10, 10);
        // A gap of 8 is kept from the question. Its right edge is 312 + 400 = 712, so the notice
        // goes to 720, level with the question's top. The starting point is the centre place of a
        // 300 x 200 notice.
        QTest::newRow("right") << QPoint(362, 284) << QRect(312, 334, 400, 100) << QPoint(720, 334);
        // To the right the notice would start at 1008 and run off the screen, so it goes left: 500
        // - 300 - 8 = 192.
        QTest::newRow("left") << QPoint(600, 300) << QRect(500, 300, 500, 100) << QPoint(192, 300);
        // The question fills the whole width, so neither side has room. Below it the notice starts
        // at 100 + 200 + 8 = 308, at the question's left edge.
        QTest::newRow("below") << QPoint(100, 100) << QRect(0, 100, 1024, 200) << QPoint(0, 308);
        // Below would be 450 + 318 + 8 = 776, off the screen; above is 450 - 200 - 8 = 242.
        QTest::newRow("above") << QPoint(100, 500) << QRect(0, 450, 1024, 318) << QPoint(0, 242);
        // With no free side the notice keeps its place and covers the question.
        QTest::newRow("no room") << QPoint(100, 100) << QRect(0, 0, 1024, 768) << QPoint(100, 100);
    }
    void beside_an_open_question()
    {
        QFETCH(QPoint, at);
        QFETCH(QRect, question);
        QFETCH(QPoint, placed);
        QCOMPARE(notice_dialog_c::beside(at, QSize(300, 200), question, QRect(0, 0, 1024, 768)), placed);
    }

    // Notices due at once lie side by side, none over another, the first
    // in the centre; a place given up is taken by the next notice.
    void notices_due_at_once_do_not_overlap()
    {
        alarm_env_c env(on_day(9, 0));
        start_with_calendar(env);
        for (int i = 0; i < 3; ++i)
            add_one_time(env, on_day(10, 0), 1800);
        // All three have the same notice time, 09:30, and are raised on the way there.
        env.run_until(on_day(9, 30));
        const QList<notice_dialog_c*> shown = env.notices();
        QCOMPARE(shown.size(), 3);
        const QRect area = env.frame()->screen()->availableGeometry();
        // Placed before it is shown, when the window's frame is not known yet.
        const QSize size = shown.front()->size();
        const QPoint centre = area.topLeft() +
                              QPoint(area.width() / 2 - size.width() / 2, area.height() / 2 - size.height() / 2);
        QCOMPARE(shown[0]->pos(), centre);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(area.contains(shown[i]->frameGeometry()));
            for (int j = i + 1; j < 3; ++j)
                QVERIFY2(!shown[i]->frameGeometry().intersects(shown[j]->frameGeometry()),
                         qPrintable(QStringLiteral("notices %1 and %2").arg(i).arg(j)));
        }
        const QPoint second = shown[1]->pos();
        shown[1]->cm_complete();
        // The place freed in the middle is taken before any new one. With a lead of 0 the notice
        // time is the start itself.
        notice_dialog_c* next = raise_notice(env, add_one_time(env, on_day(11, 0), 0), on_day(11, 0));
        QCOMPARE(next->pos(), second);

        // Once all are closed the next one is centred again.
        for (notice_dialog_c* n : {shown[0], shown[2], next})
            n->cm_complete();
        QCOMPARE(notice_dialog_c::open_count(), 0);
        next = raise_notice(env, add_one_time(env, on_day(11, 0), 0), on_day(11, 0));
        QCOMPARE(next->pos(), centre);
        next->cm_complete();
    }

    // From the centre to the right, row by row, on from the top once the
    // rows reach the bottom, every place inside the area; with every place
    // taken, a step off the centre.
    void places_wrap_within_the_screen()
    {
        // The centre place is 100 + 500 - 100 = 500 across and 50 + 250 - 50 = 250 down. With a
        // gap of 8 the columns are 208 apart and the rows 108, which leaves room for columns 292,
        // 500 and 708 and rows 142, 250 and 358: nine places. The tenth finds them all taken and
        // lies 10 right of and 10 below the centre.
        const QRect area(100, 50, 1000, 500);
        const QSize size(200, 100);
        const QList<QPoint> expected = {{500, 250}, {708, 250}, {292, 358}, {500, 358}, {708, 358},
                                        {292, 142}, {500, 142}, {708, 142}, {292, 250}, {510, 260}};
        QList<QRect> taken;
        for (const QPoint& place : expected) {
            QCOMPARE(notice_dialog_c::next_position(area, size, taken), place);
            taken << QRect(place, size);
        }
        // A place given up is the next one's.
        taken.removeLast();
        // The tenth, overlapping place is dropped first; then index 4, the place at 708, 358, is
        // freed. It is the first free one in the order of the search, so it is given out again.
        taken.removeAt(4);
        QCOMPARE(notice_dialog_c::next_position(area, size, taken), QPoint(708, 358));
        // Larger than the area: its top left corner.
        QCOMPARE(notice_dialog_c::next_position(QRect(0, 0, 100, 100), QSize(150, 150), {}), QPoint(0, 0));
    }
};

QTEST_MAIN(test_notice)
#include "test_notice.moc"
