// The day view: its rows filled from the calendar, the hour labels, typed
// entries committed with Enter, and its titles.
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "views/dayview.h"
#include "views_fixture.h"

namespace {

// Asks the host at each call, so that a test which dispatches a command in between gets the view
// the host holds then.
dayview_dialog_c* day_view(view_app_c& v)
{
    return v.host().day_view;
}

}  // namespace

class test_dayview : public QObject {
    Q_OBJECT
private slots:
    // Clears the clock function after each test, so that the fixed time of one can't leak into the
    // next.
    void cleanup() { set_now_function({}); }

    // The rows hold the appointments from 07:00:00 through 19:00:00.
    void rows_from_the_book()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        // One second before the first row's hour, as "Too late" is one second after the last
        // row's; both bounds themselves still belong to the view.
        v.add(local_time(1995, 1, 2, 6, 59, 59), "Too early");
        v.add(local_time(1995, 1, 2, 7, 0), "First", PRIORITY_HIGH);
        v.add(local_time(1995, 1, 2, 10, 0), "Ten", PRIORITY_MEDIUM, STATUS_CLOSED, 600);
        // The row is the hour less 7, so 10:00 and 10:45 share row 3. The 5400 seconds given here
        // appear in the notice label as (-01:30); the 600 of "Ten" are not shown, since its text
        // gives way too.
        v.add(local_time(1995, 1, 2, 10, 45), "Quarter to eleven", PRIORITY_HIGH, STATUS_OPEN, 5400);
        v.add(local_time(1995, 1, 2, 19, 0), "Last");
        v.add(local_time(1995, 1, 2, 19, 0, 1), "Too late");
        v.show(cm_day);
        dayview_dialog_c* d = day_view(v);
        QVERIFY(d);

        QCOMPARE(d->edit(0)->text(), QStringLiteral("First"));
        QCOMPARE(d->notice_label(0)->text(), QStringLiteral("(-00:30)"));
        // The later of two appointments in one hour fills the row.
        QCOMPARE(d->edit(3)->text(), QStringLiteral("Quarter to eleven"));
        QCOMPARE(d->notice_label(3)->text(), QStringLiteral("(-01:30)"));
        QCOMPARE(d->edit(12)->text(), QStringLiteral("Last"));
        // The rows in between must stay empty in both columns, which also shows that the two
        // appointments outside the hours were not moved into a neighbouring row.
        for (int r : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) {
            QVERIFY2(d->edit(r)->text().isEmpty(), qPrintable(QString::number(r)));
            QVERIFY(d->notice_label(r)->text().isEmpty());
        }
        // Both icons of the 10:00 row are drawn, the first one's too.
        QCOMPARE(d->row_icons().size(), std::size_t{3});
        // The icons come in the order of the rows and, within row 3, of the start times. Here 1002
        // goes with high priority and 1001 with the closed status; "Last", with neither, has none.
        QCOMPARE(d->row_icons()[0].row, 0);
        QCOMPARE(d->row_icons()[0].icon, 1002);
        QCOMPARE(d->row_icons()[1].row, 3);
        QCOMPARE(d->row_icons()[1].icon, 1001);
        QCOMPARE(d->row_icons()[2].row, 3);
        QCOMPARE(d->row_icons()[2].icon, 1002);
    }

    void daily_recurring_appointment_every_day()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.add_daily(local_time(1994, 12, 1, 9, 30), "Stand-up");
        v.show(cm_day);
        // The series began a month earlier, and each cm_next moves one day on: January 2, 3 and 4.
        // Its 9:30 start falls in the row of 9:00, and 1003 is the icon of a recurring
        // appointment.
        for (int day = 0; day < 3; ++day) {
            dayview_dialog_c* d = day_view(v);
            QCOMPARE(d->edit(2)->text(), QStringLiteral("Stand-up"));
            QCOMPARE(d->notice_label(2)->text(), QStringLiteral("(-00:00)"));
            QCOMPARE(d->row_icons().size(), std::size_t{1});
            QCOMPARE(d->row_icons()[0].icon, 1003);
            v.frame->dispatch(cm_next);
        }
    }

    // A summary of an older calendar (Windows-1252) that grows beyond 254
    // bytes in UTF-8 is shown cut, so the row can still be edited.
    void long_old_summary_stays_editable()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        // Byte E9 is é in Windows-1252 and takes two bytes in UTF-8, so 200 letters become 400
        // bytes. At most 127 of them fit into 254.
        v.add(local_time(1995, 1, 2, 9, 0), std::string(200, '\xE9'));
        v.show(cm_day);
        QLineEdit* row = day_view(v)->edit(2);
        QVERIFY(!row->text().isEmpty());
        QVERIFY(row->text().toUtf8().size() <= 254);
        const QString before = row->text();
        row->setFocus();
        // Puts the cursor at the end without selecting, so that Backspace takes off one character
        // and not the whole text.
        row->end(false);
        QTest::keyClick(row, Qt::Key_Backspace);
        QCOMPARE(row->text(), before.chopped(1));
    }

    void hour_labels_data()
    {
        QTest::addColumn<bool>("hour_24");
        QTest::addColumn<QStringList>("labels");
        // Hours of one digit have a leading space, which gives all labels of a set the same
        // length. Noon is 12:00p, and the count starts again at 1:00p.
        QTest::newRow("12-hour") << false
                                 << QStringList{" 7:00a", " 8:00a", " 9:00a", "10:00a", "11:00a", "12:00p", " 1:00p",
                                                " 2:00p", " 3:00p", " 4:00p", " 5:00p", " 6:00p", " 7:00p"};
        QTest::newRow("24-hour") << true << QStringList{" 7:00", " 8:00", " 9:00", "10:00", "11:00", "12:00", "13:00",
                                                        "14:00", "15:00", "16:00", "17:00", "18:00", "19:00"};
    }

    void hour_labels()
    {
        QFETCH(bool, hour_24);
        QFETCH(QStringList, labels);
        // The labels depend on the setting and not on appointments, so no calendar is needed.
        view_app_c v(local_time(1995, 1, 2, 8), false);
        v.app->config.hour_24 = hour_24 ? 1 : 0;
        v.show(cm_day);
        QStringList shown;
        for (int r = 0; r < dayview_dialog_c::row_count; ++r)
            shown << day_view(v)->hour_label(r)->text();
        QCOMPARE(shown, labels);
    }

    // Enter adds a one-hour appointment at the full hour of each edited row.
    void typed_entry_becomes_an_appointment()
    {
        // The clock stands at 8:20, so a start taken from the current time could not be mistaken
        // for the row's full hour.
        view_app_c v(local_time(1995, 1, 2, 8, 20));
        v.add(local_time(1995, 1, 2, 9, 0), "Existing");
        v.show(cm_day);
        dayview_dialog_c* d = day_view(v);
        QTest::keyClicks(d->edit(7), QStringLiteral("Dentist"));
        // A row the user emptied adds nothing.
        d->edit(2)->selectAll();
        // Row 2 showed "Existing" at 9:00. Emptying it is an edit, but it neither adds an
        // appointment nor removes the one in the book.
        QTest::keyClick(d->edit(2), Qt::Key_Delete);
        // Enter in one row commits every edited row, so the emptied row 2 is handled by this key
        // press too.
        QTest::keyClick(d->edit(7), Qt::Key_Return);

        QCOMPARE(v.book().onetime.size(), std::size_t{2});
        // The new appointment is at the end of the list. Row 7 stands for 14:00, and the entry
        // gets a duration of 3600 seconds and a notice of 1800, half an hour before.
        const app_1time_c* added = v.book().onetime.back();
        QCOMPARE(added->summary(), std::string("Dentist"));
        QCOMPARE(iso_text(added->start()), QByteArray("1995-01-02 14:00:00"));
        QCOMPARE(added->duration(), 3600);
        QCOMPARE(added->notice_lead(), 1800);
        QVERIFY(!added->is_readonly());
        QVERIFY(v.book().is_changed());
        // The old 09:00 appointment stays; the rows keep their texts.
        QCOMPARE(v.book().onetime.front()->summary(), std::string("Existing"));
        QCOMPARE(d->edit(7)->text(), QStringLiteral("Dentist"));
        QVERIFY(d->edit(2)->text().isEmpty());

        // A second Enter does not add the same row again.
        QTest::keyClick(d->edit(7), Qt::Key_Return);
        // The row keeps its text after the commit but no longer counts as edited; otherwise each
        // further Enter would add a duplicate.
        QCOMPARE(v.book().onetime.size(), std::size_t{2});
    }

    // The frame's repaint refills the rows; a mere redraw keeps the typing.
    void refill_discards_uncommitted_typing()
    {
        view_app_c v(local_time(1995, 1, 2, 8));
        v.show(cm_day);
        dayview_dialog_c* d = day_view(v);
        QTest::keyClicks(d->edit(4), QStringLiteral("Haircut"));
        // A paint event leaves the fields alone, while repaint_view fills them again from the
        // book, which has nothing at 11:00.
        d->repaint();
        QCOMPARE(d->edit(4)->text(), QStringLiteral("Haircut"));
        v.frame->repaint_view();
        QVERIFY(d->edit(4)->text().isEmpty());
        // The modified mark must go with the text, or the next Enter could take the refilled row
        // for a typed one.
        QVERIFY(!d->edit(4)->isModified());
    }

    void without_a_book()
    {
        view_app_c v(local_time(1995, 1, 2, 8), false);
        v.show(cm_day);
        dayview_dialog_c* d = day_view(v);
        // Typing, Enter, a double click and Escape must all pass without a calendar: none is
        // created and the view stays open.
        QTest::keyClicks(d->edit(0), QStringLiteral("Nowhere"));
        QTest::keyClick(d->edit(0), Qt::Key_Return);
        QTest::mouseDClick(d, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!v.frame->book());
        QVERIFY(d->isVisible());
        // Grabbing renders the view, so its drawing code also runs once without a calendar.
        const QImage image = d->grab().toImage();
        QVERIFY(!image.isNull());
    }

    void date_title()
    {
        // The title is made from the time alone, without a view. The late hour of the second case
        // must not push the date into the next year.
        QCOMPARE(dayview_dialog_c::date_title(local_time(1995, 1, 2, 8)), QStringLiteral("Monday, January 2, 1995"));
        QCOMPARE(dayview_dialog_c::date_title(local_time(2000, 12, 31, 23)),
                 QStringLiteral("Sunday, December 31, 2000"));
    }

    // The fields end 20 pixels before the right edge of the view.
    void fields_follow_the_width()
    {
        view_app_c v(local_time(1995, 1, 2, 8), false);
        v.show(cm_day);
        v.frame->resize(800, 500);
        // Lets the pending resize and layout events arrive before the geometry is read.
        QCoreApplication::processEvents();
        dayview_dialog_c* d = day_view(v);
        // QRect::right() is left + width - 1, hence the + 1. In a view 800 pixels wide, right()
        // would be 779 and the field's edge 780.
        for (int r = 0; r < dayview_dialog_c::row_count; ++r)
            QCOMPARE(d->edit(r)->geometry().right() + 1, d->width() - 20);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The .moc include follows because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(test_dayview)
#include "test_dayview.moc"
