// The Day Selector: its month grid both ways round, paging, picking a day,
// and the ways it closes with the frame's check mark.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "views/day_selector.h"
#include "views/month_view.h"
#include "views_fixture.h"

namespace {

// The command is a toggle: sent while the selector is open, it closes it and this returns null.
// Call it only with the selector closed.
day_selector_c* open_selector(view_app_c& v)
{
    v.frame->dispatch(command_id::view_day_selector);
    return v.frame->day_selector();
}

// Positions whose buttons are enabled.
QList<int> enabled_positions(const day_selector_c* s)
{
    // Positions are gathered in ascending order, so the result can be compared directly with
    // range(), and a gap within the month would show up as well.
    QList<int> list;
    for (int p = 0; p < day_selector_c::positions; ++p)
        if (s->day_button(p)->isEnabled())
            list << p;
    return list;
}

// Both ends are included: range(6, 36) holds 31 positions. It is empty when last is below first.
QList<int> range(int first, int last)
{
    QList<int> list;
    for (int p = first; p <= last; ++p)
        list << p;
    return list;
}

void flush_deletions()
{
    // processEvents() alone does not deliver deferred deletions posted outside a running event
    // loop, so they are sent explicitly, for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// Qt Test calls each slot ending in _data before the test of that name and then runs the test once
// per row.
class test_day_selector : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and each data row, so that a clock set for one case does not carry over
    // into the next.
    void cleanup() { set_now_function({}); }

    void january_1995_data()
    {
        QTest::addColumn<bool>("monday_first");
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("six_rows");
        QTest::addColumn<QString>("letters");
        // 1 January 1995 was a Sunday: the last column of a Monday-first week, the first of a
        // Sunday-first one. Starting at 6, the 31 days reach position 36 and need a sixth row;
        // starting at 0 they end at 30 and fit in five.
        QTest::newRow("Monday first") << true << 6 << true << "MTWTFSS";
        QTest::newRow("Sunday first") << false << 0 << false << "SMTWTFS";
    }

    void january_1995()
    {
        QFETCH(bool, monday_first);
        QFETCH(int, first);
        QFETCH(bool, six_rows);
        QFETCH(QString, letters);
        view_app_c v(local_time(1995, 1, 17, 9), false);
        // Set before the selector opens, since nothing here refreshes it afterwards.
        v.app->config.monday_first = monday_first ? 1 : 0;
        day_selector_c* s = open_selector(v);
        QVERIFY(s);
        QVERIFY(s->isVisible());
        QCOMPARE(s->windowTitle(), QStringLiteral("Dravix: Day Selector"));
        QCOMPARE(s->month_box()->title(), QStringLiteral("January 1995"));
        QString shown;
        for (int c = 0; c < 7; ++c)
            shown += s->weekday_label(c)->text();
        QCOMPARE(shown, letters);
        QCOMPARE(int{s->first_offset}, first);
        QCOMPARE(s->day_button(first)->text(), QStringLiteral("1"));
        QCOMPARE(enabled_positions(s), range(first, first + 30));
        // The 17th sits 16 places after the 1st, at 22 or 16. The dialog's own focusWidget() is
        // asked, which does not need the window to be active.
        QCOMPARE(s->focusWidget(), s->day_button(first + 16));
        // With five rows the dialog and its month box each lose exactly one row's height, while
        // the width stays the same.
        const int shrink = six_rows ? 0 : s->row_height();
        QCOMPARE(s->height(), s->full_dialog_rect.height() - shrink);
        QCOMPARE(s->width(), s->full_dialog_rect.width());
        QCOMPARE(s->month_box()->height(), s->full_group_rect.height() - shrink);
        // Positions 35 to 41 form the sixth row, shown or hidden as a whole. With Monday first, 37
        // to 41 stay visible though they hold no day and are disabled.
        for (int p = 35; p < 42; ++p)
            QCOMPARE(s->day_button(p)->isVisible(), six_rows);
        QVERIFY(v.frame->command_action(command_id::view_day_selector)->isChecked());
    }

    // Paging changes the selector's month only; a day goes to the frame.
    void paging_and_picking()
    {
        const std::time_t today = local_time(1999, 5, 12, 9);
        view_app_c v(today, false);
        // The frame's date differs from today, so the Today button can be told apart from a return
        // to the frame's month. The 31st is a day February lacks.
        v.frame->set_current_date(local_time(1999, 1, 31, 16));
        day_selector_c* s = open_selector(v);

        s->findChild<QPushButton*>(QStringLiteral("next_button"))->click();
        QCOMPARE(s->month_box()->title(), QStringLiteral("February 1999"));
        // February 1999 starts on a Monday and has 28 days, so it fills positions 0 to 27. The
        // selected 31st becomes the 28th, which is why the focus is expected on 27.
        QCOMPARE(enabled_positions(s), range(0, 27));
        QCOMPARE(s->day_button(28)->text(), QString());
        QVERIFY(!s->day_button(35)->isVisible());
        QCOMPARE(s->focusWidget(), s->day_button(27));
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1999-01-31 16:00:00"));

        // Two steps back from February pass January and cross into the previous year.
        s->findChild<QPushButton*>(QStringLiteral("prev_button"))->click();
        s->findChild<QPushButton*>(QStringLiteral("prev_button"))->click();
        QCOMPARE(s->month_box()->title(), QStringLiteral("December 1998"));
        s->findChild<QPushButton*>(QStringLiteral("today_button"))->click();
        QCOMPARE(s->month_box()->title(), QStringLiteral("May 1999"));
        // May 1999 begins on a Saturday.
        QCOMPARE(s->focusWidget(), s->day_button(5 + 11));
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1999-01-31 16:00:00"));

        QTest::mouseClick(s->day_button(5 + 19), Qt::LeftButton);
        // A picked day reaches the frame at noon; neither the frame's former 16:00 nor the current
        // 9:00 is kept. The selector stays open, so another day can be picked.
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1999-05-20 12:00:00"));
        QCOMPARE(v.frame->day_selector(), s);
        QVERIFY(s->isVisible());
    }

    void texts_fit_and_focus_stays_on_the_day()
    {
        const std::time_t today = local_time(1999, 5, 12, 9);
        view_app_c v(today, false);
        v.frame->dispatch(command_id::view_week);
        day_selector_c* s = open_selector(v);
        // QApplication::focusWidget(), used below, gives a widget only while one of the
        // application's windows is active, so the test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(s));

        // Every button shows its whole text, and the caption has room.
        for (const char* name : {"prev_button", "today_button", "next_button", "done_button"}) {
            auto* b = s->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(b->width() >= b->sizeHint().width(), name);
            // right() is the last pixel inside the rectangle, so a button that ends flush with the
            // dialog still passes.
            QVERIFY2(b->geometry().right() < s->width(), name);
        }
        QVERIFY(s->width() >= s->fontMetrics().horizontalAdvance(s->windowTitle()) + day_selector_c::caption_reserve);
        QVERIFY(s->month_box()->geometry().right() < s->width());

        // It opens with the keyboard focus on the selected day: Escape closes it.
        QCOMPARE(QApplication::focusWidget(), s->day_button(5 + 11));
        // Changing the frame's view while the selector is open must leave the selector's focus on
        // the day.
        v.frame->dispatch(command_id::view_day);
        QCOMPARE(s->focusWidget(), s->day_button(5 + 11));
        // The key goes to the day button, not to the dialog, so this also checks that the button
        // lets Escape through.
        QTest::keyClick(s->focusWidget(), Qt::Key_Escape);
        QVERIFY(!s->isVisible());
    }

    void closing_data()
    {
        // The text picks the branch in closing(); a value that matches none of the named ones
        // there falls through to sending the command again.
        QTest::addColumn<QString>("how");
        QTest::newRow("Done") << "done";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close request") << "close";
        QTest::newRow("command again") << "command";
    }

    // Every way of closing ends the selector and clears the check mark.
    void closing()
    {
        QFETCH(QString, how);
        view_app_c v(local_time(1995, 1, 17, 9), false);
        // A QPointer turns null when its object is deleted, which lets the end of the test prove
        // that the selector is really gone.
        QPointer<day_selector_c> s = open_selector(v);
        QVERIFY(s);
        QSignalSpy closings(s.data(), &day_selector_c::closing);
        if (how == QLatin1String("done"))
            s->findChild<QPushButton*>(QStringLiteral("done_button"))->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(s->day_button(20), Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            QVERIFY(s->close());
        else
            v.frame->dispatch(command_id::view_day_selector);
        // The signal reports a closing that starts in the selector itself. When the command closes
        // it, no signal is expected.
        QCOMPARE(closings.count(), how == QLatin1String("command") ? 0 : 1);
        QVERIFY(!v.frame->day_selector());
        // The check mark is read after the states have been worked out anew.
        v.frame->update_command_states();
        QVERIFY(!v.frame->command_action(command_id::view_day_selector)->isChecked());
        // The frame has already let go of the selector, but the object may still be waiting for
        // its deferred deletion.
        flush_deletions();
        QVERIFY(s.isNull());

        // And it opens again.
        QVERIFY(open_selector(v));
        // After reopening, the mark is set without a call to update_command_states().
        QVERIFY(v.frame->command_action(command_id::view_day_selector)->isChecked());
    }

    // Picking a day moves the month view's frame and refills its grid.
    void picked_day_reaches_the_month_view()
    {
        view_app_c v(local_time(1995, 1, 17, 9));
        v.show(command_id::view_month);
        day_selector_c* s = open_selector(v);
        s->next_month();
        // first_offset is read after next_month() because it changes with the month: January 1995
        // starts at 6, February, a Wednesday, at 2 with Monday first. Adding 9 gives the 10th.
        s->select_day(s->first_offset + 9);
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1995-02-10 12:00:00"));
        // No repaint_view() is called here, so picking the day must by itself bring the month view
        // up to date.
        QCOMPARE(iso_text(v.host().month_view->shown_month), QByteArray("1995-02-10 12:00:00"));
    }
};

QTEST_MAIN(test_day_selector)
#include "test_day_selector.moc"
