// The week and month views: their arrangements, titles, the days of their
// panes and cells, clicks and keys, and what they draw; the double-click of
// every view into the Appointment Editor.
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QtTest>

#include "dialogs/appointment_editor.h"
#include "views/day_view.h"
#include "views/month_view.h"
#include "views/view_common.h"
#include "views/week_view.h"
#include "views_fixture.h"

namespace {

// Tests the week and month views on three levels: the pure functions for layouts, titles and
// grids, the widgets under clicks and keys, and the drawing. Most tests build a view_app_c at a
// fixed date, show a view and then read the frame's current date, which all the views share, or
// the texts and colours that a pane or cell paints. Where the place of a text matters, a cell is
// drawn straight onto text_box_recorder_c, which keeps the texts instead of painting them. Panes
// and cells are numbered from 0 on a Monday; in the layouts the title comes first, so a day sits
// one further on. The zone and the replaced clock are shared state that cleanup resets.
QRect r(int x, int y, int w, int h)
{
    return QRect(x, y, w, h);
}

// The colour of both the selection frame and today's number. A test that means only one of them
// has to keep the other off the widget, by moving the date or the clock.
const QColor red(255, 0, 0);

// The view shown, drawn as onto a page of 800 x 600.
QImage page_image(const view_host_c& host)
{
    // A new QImage has undefined pixels, so it must be filled before any colour is looked for in
    // it.
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    host.paint_view(p, QRect(0, 0, 800, 600));
    // The return value is made while the painter still exists, so the painter has to let go of the
    // image first.
    p.end();
    return page;
}

// A paint device that keeps each text drawn on it with the letters' pixel
// size and the part of its box that the clip leaves visible; an image of
// the screen's resolution that draws nothing.
class text_box_recorder_c : public QImage {
public:
    // One piece of text as it reached the engine, so a wrapped line gives several. Both areas are
    // in pixels of the device, after the painter's transformation.
    struct drawn_t {
        QString text;
        int pixel_size = 0;
        QRegion visible;  // of the text's whole line box
        QRect ink;        // the letters' own outline
    };

    explicit text_box_recorder_c(QSize size) : QImage(size, QImage::Format_RGB32)
    {
        // Gives 3780 dots per metre, which is 96 dots per inch, so that fonts are measured as on a
        // screen of that resolution whatever the machine has.
        setDotsPerMeterX(qRound(96 / 0.0254));
        setDotsPerMeterY(qRound(96 / 0.0254));
    }
    // A QPainter asks its device for the engine, so handing out this one diverts all the drawing
    // away from the image's pixels.
    QPaintEngine* paintEngine() const override { return &engine_; }
    // A reference to the engine's own list: it lives as long as the device, and later painting
    // adds to it.
    const std::vector<drawn_t>& drawn() const { return engine_.drawn; }

private:
    class engine_c : public QPaintEngine {
    public:
        // With all features claimed, the painter does not emulate any itself. Positions thus
        // arrive before the transformation, and the clip has to be fetched from the painter.
        engine_c() : QPaintEngine(QPaintEngine::AllFeatures) {}
        // A false here would leave the painter inactive, and nothing would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Nothing to keep: drawTextItem asks the painter for the transformation and the clip at
        // the moment of drawing.
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QTransform t = painter()->combinedTransform();
            // The position is the left end of the baseline, so the box starts above it. At (10,
            // 20) with ascent 12, descent 3 and width 50 it covers 50 x 15 from (10, 8).
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            // Rounded outwards to whole pixels, so a box is never recorded smaller than it is.
            QRegion visible(t.mapRect(box).toAlignedRect());
            // Without clipping the painter's clip region is empty, and intersecting with it would
            // make every text invisible. The region is in the painter's own coordinates and needs
            // the same mapping as the box.
            if (painter()->hasClipping())
                visible &= t.map(painter()->clipRegion());
            // The outline is measured from the baseline's origin and so has to be moved to the
            // text's position. It leaves out the blank space that the line box has above and below
            // the letters.
            const QRectF ink = QFontMetricsF(item.font()).tightBoundingRect(item.text()).translated(at);
            drawn.push_back({item.text(), item.font().pixelSize(), visible, t.mapRect(ink).toAlignedRect()});
        }
        Type type() const override { return QPaintEngine::User; }
        std::vector<drawn_t> drawn;
    };
    // Mutable because paintEngine is const but must return an engine that can be changed.
    mutable engine_c engine_;
};

}  // namespace

class test_week_month_views : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test and every data row, so that neither Berlin time nor a replaced clock
    // reaches the next one.
    void cleanup()
    {
        set_tz("UTC");
        set_now_function({});
    }

    // -----------------------------------------------------------------
    // Week view

    void week_layout_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QRect>>("rects");
        // A view of 1000 x 600: the title strip takes 60 rows.
        QTest::newRow("two columns") << 2
                                     << QList<QRect>{r(0, 0, 1000, 60),    r(0, 60, 500, 180),   r(0, 240, 500, 180),
                                                     r(0, 420, 500, 180),  r(500, 60, 500, 180), r(500, 240, 500, 180),
                                                     r(500, 420, 500, 90), r(500, 510, 500, 90)};
        // The first two columns get 330 pixels and the last takes the remaining 340. Below the
        // title 540 rows make two of 270, and the last field is shared by Saturday and Sunday: 330
        // + 138 = 468, and 468 + 132 = 600, so no row is lost.
        QTest::newRow("three columns") << 3 << QList<QRect>{r(0, 0, 1000, 60),     r(0, 60, 330, 270),
                                                            r(330, 60, 330, 270),  r(660, 60, 340, 270),
                                                            r(0, 330, 330, 270),   r(330, 330, 330, 270),
                                                            r(660, 330, 340, 138), r(660, 468, 340, 132)};
    }

    void week_layout()
    {
        QFETCH(int, columns);
        QFETCH(QList<QRect>, rects);
        const auto got = week_view_c::layout(columns, QSize(1000, 600));
        // Index 0 is the title and 1 to 7 are Monday to Sunday.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(got[static_cast<std::size_t>(i)], rects[i]);
    }

    // The setting takes effect at the view's next repaint, also after the
    // view was away.
    void week_arrangement_follows_the_setting()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.show(command_id::view_week);
        week_view_c* w = v.host().week_view;
        QCOMPARE(int{w->columns}, 2);
        // Saturday is pane 5 but rectangle 6, since the title holds rectangle 0.
        QCOMPARE(w->day_wins[5]->geometry(), week_view_c::layout(2, w->size())[6]);
        v.show(command_id::view_month);
        v.app->config.week_3column = 1;
        v.show(command_id::view_week);
        QCOMPARE(int{w->columns}, 3);
        const auto want = week_view_c::layout(3, w->size());
        QCOMPARE(w->title_win->geometry(), want[0]);
        for (std::size_t i = 0; i < 7; ++i)
            QCOMPARE(w->day_wins[i]->geometry(), want[i + 1]);
        // Changed while shown: the next paint re-arranges.
        v.app->config.week_3column = 0;
        w->repaint();
        // The macro keeps the event loop running until the value fits or time runs out, so the
        // arrangement need not have changed by the time repaint returns.
        QTRY_COMPARE(int{w->columns}, 2);
    }

    void week_titles_data()
    {
        QTest::addColumn<qint64>("date");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("week");
        // The title follows the Monday of the week, here 30 December 1996, and not the Sunday
        // given. That year began on a Monday, so 52 weeks after week 1 this is week 53, where ISO
        // 8601 would count week 1 of 1997.
        QTest::newRow("week 53 of 1996") << qint64(local_time(1997, 1, 5, 9)) << "December 1996"
                                         << "Week 53";
        QTest::newRow("Monday 1 January") << qint64(local_time(1996, 1, 3)) << "January 1996"
                                          << "Week 1";
        // 1 January 1995 is a Sunday and belongs to the week before; week 1 begins with the year's
        // first Monday.
        QTest::newRow("Monday 2 January") << qint64(local_time(1995, 1, 4)) << "January 1995"
                                          << "Week 1";
        // The Sunday at 23:00 still belongs to the Monday of the 8th, the second one of the year.
        QTest::newRow("Monday 8 January") << qint64(local_time(1996, 1, 14, 23)) << "January 1996"
                                          << "Week 2";
    }

    void week_titles()
    {
        QFETCH(qint64, date);
        QFETCH(QString, month);
        QFETCH(QString, week);
        QCOMPARE(week_title_c::month_text(date), month);
        QCOMPARE(week_title_c::week_text(date), week);
    }

    // On a Sunday the panes show the week from the Monday before, and the
    // Sunday pane is selected.
    void week_of_a_sunday()
    {
        view_app_c v(local_time(1997, 1, 5, 15));
        // The selection is worked out from the frame's date alone, so it can be asked before the
        // week view is shown.
        QVERIFY(week_column_c::is_selected(*v.frame, 6));
        QVERIFY(!week_column_c::is_selected(*v.frame, 0));
        QCOMPARE(iso_text(pane_noon(v.frame->current_date(), 0)), QByteArray("1996-12-30 12:00:00"));
        v.show(command_id::view_week);
        const QImage sunday = v.host().week_view->day_wins[6]->grab().toImage();
        const QImage monday = v.host().week_view->day_wins[0]->grab().toImage();
        QVERIFY(has_colour(sunday, red));  // frame and today's number
        QVERIFY(!has_colour(monday, red));
    }

    void week_click_and_keys()
    {
        set_now_function([] { return local_time(2001, 1, 1); });
        view_app_c v(local_time(1995, 3, 20, 8, 45));  // a Monday
        v.show(command_id::view_week);
        week_view_c* w = v.host().week_view;
        // Pane 3 is Thursday the 23rd. A click sets noon and drops the 8:45, whereas the arrow
        // keys below keep the time.
        QTest::mouseClick(w->day_wins[3], Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1995-03-23 12:00:00"));
        QVERIFY(week_column_c::is_selected(*v.frame, 3));
        // In a window that is not active no widget has the focus, but the window remembers which
        // one would get it. Any of the three answers will do, so the test does not depend on the
        // desktop.
        QVERIFY(w->hasFocus() || QApplication::focusWidget() == w || w->window()->focusWidget() == w);

        v.frame->set_current_date(local_time(1995, 3, 26, 18));  // Sunday
        QTest::keyClick(w, Qt::Key_Down);
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1995-03-27 18:00:00"));
        // Stepping from Sunday to Monday turned the page: the first pane is now the 27th itself.
        QCOMPARE(iso_text(pane_noon(v.frame->current_date(), 0)), QByteArray("1995-03-27 12:00:00"));
        QTest::keyClick(w, Qt::Key_Up);
        QTest::keyClick(w, Qt::Key_Up);
        // Two steps up from Monday the 27th give Saturday the 25th, back over the same edge of the
        // week.
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1995-03-25 18:00:00"));

        // Double click: the day of the pane.
        QTest::mouseDClick(w->day_wins[1], Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1995-03-21 12:00:00"));

        // The keys stop at the end of 2037.
        v.frame->set_current_date(local_time(2037, 12, 31, 10));
        // The next day would be 1 January 2038, outside the allowed years, so the date stays with
        // its time.
        QTest::keyClick(w, Qt::Key_Down);
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("2037-12-31 10:00:00"));
    }

    // An occurrence at 23:59:59 belongs to its day, one at 00:00:00 to the next.
    void week_pane_days()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.add(local_time(1995, 3, 21, 23, 59, 59), "Tuesday late");
        v.add(local_time(1995, 3, 22, 0, 0, 0), "Wednesday early");
        // The pane's noon names the day, and day_lines searches from that day's midnight to its
        // last second. The two appointments are one second apart, so an edge shifted by a single
        // second would put both on one day.
        const auto tuesday = day_lines(v.book(), pane_noon(v.frame->current_date(), 1), true, 10);
        const auto wednesday = day_lines(v.book(), pane_noon(v.frame->current_date(), 2), true, 10);
        QCOMPARE(tuesday.size(), std::size_t{1});
        QCOMPARE(tuesday[0].text, QStringLiteral("23:59 Tuesday late"));
        QCOMPARE(wednesday.size(), std::size_t{1});
        QCOMPARE(wednesday[0].text, QStringLiteral(" 0:00 Wednesday early"));
    }

    // -----------------------------------------------------------------
    // Month view

    void month_grid_data()
    {
        QTest::addColumn<qint64>("date");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("rows");
        // The column "first" is the cell of the 1st, counted from Monday as 0. These 28 days would
        // fill four rows exactly, but the grid never has fewer than five here.
        QTest::newRow("February 1999 from a Monday") << qint64(local_time(1999, 2, 14)) << 0 << 28 << 5;
        // 5 empty cells and 30 days make 35, which just fit into five rows; the next row's 31 days
        // make 36 and need a sixth.
        QTest::newRow("30 days from a Saturday") << qint64(local_time(2025, 11, 30)) << 5 << 30 << 5;
        QTest::newRow("31 days from a Saturday") << qint64(local_time(2000, 1, 1)) << 5 << 31 << 6;
        QTest::newRow("30 days from a Sunday") << qint64(local_time(2025, 6, 10)) << 6 << 30 << 6;
        QTest::newRow("31 days from a Sunday") << qint64(local_time(1995, 1, 31, 23)) << 6 << 31 << 6;
    }

    void month_grid()
    {
        QFETCH(qint64, date);
        QFETCH(int, first);
        QFETCH(int, days);
        QFETCH(int, rows);
        // The :: reaches the free function, which this test method of the same name would
        // otherwise hide.
        const month_grid_t grid = ::month_grid(date);
        QCOMPARE(grid.rows, rows);
        for (int p = 0; p < 42; ++p) {
            const std::time_t d = grid.dates[static_cast<std::size_t>(p)];
            // Cells before the 1st and after the last day hold 0, the mark for no day. Code that
            // uses a cell's date has to test for it, or it would work with 1 January 1970.
            if (p < first || p >= first + days) {
                QCOMPARE(d, std::time_t{0});
            } else {
                std::tm f{};
                localtime_r(&d, &f);
                QCOMPARE(f.tm_mday, p - first + 1);
                // Noon stays within the right day even where the clocks change at night.
                QCOMPARE(f.tm_hour, 12);
            }
        }
    }

    void month_layout_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<QRect>>("first_row");
        QTest::addColumn<QRect>("last_monday");
        // 1000 x 600: cells of 170 pixels, the weekend column of 150.
        QTest::newRow("five rows") << 5
                                   << QList<QRect>{r(0, 60, 170, 108), r(170, 60, 170, 108), r(680, 60, 170, 108),
                                                   r(850, 60, 150, 54), r(850, 114, 150, 54)}
                                   << r(0, 492, 170, 108);
        // 540 rows below the title make six of 90, and the halves of the weekend column get 45
        // each. The last Monday starts at 60 + 5 * 90 = 510; with five rows of 108 it is 60 + 4 *
        // 108 = 492.
        QTest::newRow("six rows") << 6
                                  << QList<QRect>{r(0, 60, 170, 90), r(170, 60, 170, 90), r(680, 60, 170, 90),
                                                  r(850, 60, 150, 45), r(850, 105, 150, 45)}
                                  << r(0, 510, 170, 90);
    }

    void month_layout()
    {
        QFETCH(int, rows);
        QFETCH(QList<QRect>, first_row);
        QFETCH(QRect, last_monday);
        const auto got = month_view_c::layout(rows, QSize(1000, 600));
        QCOMPARE(got[0], r(0, 0, 1000, 60));
        QCOMPARE(got[1], first_row[0]);
        QCOMPARE(got[2], first_row[1]);
        // Rectangles 1 to 5 are Monday to Friday, and 6 and 7 are the upper and lower half of the
        // weekend column.
        QCOMPARE(got[5], first_row[2]);
        QCOMPARE(got[6], first_row[3]);
        QCOMPARE(got[7], first_row[4]);
        // Seven rectangles per row after the title: with five rows the last Monday is number 29,
        // with six it is 36.
        QCOMPARE(got[static_cast<std::size_t>(7 * (rows - 1) + 1)], last_monday);
        // The layout has places for 42 days in any month. With five rows the last seven, 36 to 42,
        // must be empty, not left over from a longer month.
        if (rows == 5)
            for (std::size_t i = 36; i <= 42; ++i)
                QVERIFY(got[i].isEmpty());
    }

    void month_cells_and_clicks()
    {
        set_now_function([] { return local_time(2001, 1, 1); });
        view_app_c v(local_time(1999, 2, 10, 9));
        v.show(command_id::view_month);
        month_view_c* m = v.host().month_view;
        // February 1999 begins on a Monday, so a cell's index is the day less one: cell 27 is the
        // 28th, cells from 28 on are empty, and those from 35 on belong to the hidden sixth row.
        QCOMPARE(m->rows(), 5);
        QVERIFY(m->day_wins[27]->isVisible());
        QVERIFY(!m->day_wins[35]->isVisible());
        QCOMPARE(m->day_wins[28]->cell_date, std::time_t{0});
        // The pointer tells where a click has an effect: the plain arrow over an empty cell, a
        // picture over a day.
        QCOMPARE(m->day_wins[28]->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(m->day_wins[3]->cursor().shape(), Qt::BitmapCursor);

        // An empty cell does nothing.
        QTest::mouseClick(m->day_wins[30], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseDClick(m->day_wins[30], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1999-02-10 09:00:00"));
        QTest::mouseClick(m->day_wins[17], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1999-02-18 12:00:00"));
        // The cell is found by its date here, where a week pane is found by its index.
        QVERIFY(month_cell_c::is_selected(*v.frame, m->day_wins[17]->cell_date));
        QVERIFY(has_colour(m->day_wins[17]->grab().toImage(), red));
        QVERIFY(!has_colour(m->day_wins[16]->grab().toImage(), red));
        QTest::mouseDClick(m->day_wins[20], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1999-02-21 12:00:00"));
    }

    // The arrows move the selected day, into the next or previous week or
    // month; with a modifier they do nothing.
    void arrow_keys_move_the_day_data()
    {
        QTest::addColumn<command_id>("view");
        QTest::addColumn<std::time_t>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("to");
        const auto sunday = local_time(1995, 3, 26, 18);
        const auto march_31 = local_time(1995, 3, 31, 9);
        const auto march_3 = local_time(1995, 3, 3, 12);
        // The enumerators are stored as int, in the type of their columns, and turned back into
        // Qt's types when the key is sent.
        const int none = Qt::NoModifier;
        QTest::newRow("week Right into the next week")
            << command_id::view_week << sunday << int{Qt::Key_Right} << none << QByteArray("1995-03-27 18:00:00");
        QTest::newRow("week Left") << command_id::view_week << sunday << int{Qt::Key_Left} << none
                                   << QByteArray("1995-03-25 18:00:00");
        QTest::newRow("week Left into the previous week")
            << command_id::view_week << local_time(1995, 3, 20, 8) << int{Qt::Key_Left} << none
            << QByteArray("1995-03-19 08:00:00");
        QTest::newRow("month Right into April")
            << command_id::view_month << march_31 << int{Qt::Key_Right} << none << QByteArray("1995-04-01 09:00:00");
        QTest::newRow("month Left") << command_id::view_month << march_31 << int{Qt::Key_Left} << none
                                    << QByteArray("1995-03-30 09:00:00");
        // Down adds seven days: 31 March plus 7 is 7 April, at the same time of day.
        QTest::newRow("month Down into April")
            << command_id::view_month << march_31 << int{Qt::Key_Down} << none << QByteArray("1995-04-07 09:00:00");
        // 3 March less seven days is 24 February, as February 1995 has 28 days.
        QTest::newRow("month Up into February")
            << command_id::view_month << march_3 << int{Qt::Key_Up} << none << QByteArray("1995-02-24 12:00:00");
        QTest::newRow("month Down in the month")
            << command_id::view_month << march_3 << int{Qt::Key_Down} << none << QByteArray("1995-03-10 12:00:00");
        // Some platforms, macOS among them, report this flag with ordinary arrow keys, so it must
        // not count as a modifier.
        QTest::newRow("keypad arrow") << command_id::view_month << march_3 << int{Qt::Key_Right}
                                      << int{Qt::KeypadModifier} << QByteArray("1995-03-04 12:00:00");
        // The date is expected unchanged, so the view has to leave arrows with Ctrl alone.
        QTest::newRow("with Ctrl") << command_id::view_month << march_3 << int{Qt::Key_Down} << int{Qt::ControlModifier}
                                   << QByteArray("1995-03-03 12:00:00");
    }
    void arrow_keys_move_the_day()
    {
        QFETCH(command_id, view);
        QFETCH(std::time_t, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, to);
        view_app_c v(from);
        v.show(view);
        QWidget* shown = v.view_widget(view);
        // Showing a view must also give it the focus, or the user's arrow keys would go elsewhere.
        // keyClick sends to the widget directly and would not notice.
        QCOMPARE(shown->window()->focusWidget(), shown);
        QTest::keyClick(shown, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
        QCOMPARE(iso_text(v.frame->current_date()), to);
        // The page shown is the one of the new day.
        if (view == command_id::view_month) {
            const month_view_c* m = v.host().month_view;
            // Empty cells are left out first, since their 0 is not a date to compare.
            const auto selected = std::count_if(m->day_wins.begin(), m->day_wins.end(), [&](const month_cell_c* c) {
                return c->cell_date != 0 && month_cell_c::is_selected(*v.frame, c->cell_date);
            });
            QCOMPARE(selected, 1);
            // The date's own month must be on the page: after 31 March and Right, a grid still
            // filled with March would fail here.
            QCOMPARE(local_fields(m->shown_month).tm_mon, local_fields(v.frame->current_date()).tm_mon);
        } else {
            // The selection of a pane is asked by index, so the lambda counts the panes itself. It
            // relies on being called from the first to the last, and must be mutable to count.
            const auto selected = std::count_if(v.host().week_view->day_wins.begin(),
                                                v.host().week_view->day_wins.end(),
                                                [&, i = 0](const week_column_c*) mutable {
                                                    return week_column_c::is_selected(*v.frame, i++);
                                                });
            QCOMPARE(selected, 1);
        }
    }

    // The grid is kept while the date stays in its month and refilled when
    // it leaves; the frame follows the day of the month.
    void month_grid_follows_the_month()
    {
        view_app_c v(local_time(1995, 1, 31, 9));
        v.show(command_id::view_month);
        month_view_c* m = v.host().month_view;
        QCOMPARE(iso_text(m->day_wins[6]->cell_date), QByteArray("1995-01-01 12:00:00"));
        // January 1995 begins on a Sunday: 6 empty cells and 31 days make 37, so six rows are
        // needed.
        QCOMPARE(m->rows(), 6);
        const std::time_t filled = m->shown_month;
        v.frame->set_current_date(local_time(1995, 1, 3, 9));
        v.frame->repaint_view();
        // The same value as before, although the date went from the 31st to the 3rd: a day within
        // the month does not touch the grid.
        QCOMPARE(m->shown_month, filled);

        v.frame->set_current_date(local_time(1995, 1, 31, 9));
        v.frame->dispatch(command_id::view_next);
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1995-02-28 12:00:00"));
        // February 1995 begins on a Wednesday: 2 + 28 = 30 cells, so five rows are enough and the
        // sixth goes away.
        QCOMPARE(m->rows(), 5);
        QCOMPARE(iso_text(m->day_wins[2]->cell_date), QByteArray("1995-02-01 12:00:00"));
        // The 28th is in cell 2 + 27 = 29.
        QVERIFY(month_cell_c::is_selected(*v.frame, m->day_wins[29]->cell_date));

        // Moved by another view: refilled when the month view is shown again.
        v.show(command_id::view_day);
        // Moves from 28 February to 1 March while the month view is hidden.
        v.frame->dispatch(command_id::view_next);
        v.show(command_id::view_month);
        // February has four full weeks, so 1 March falls in cell 2 again. Only the date in the
        // cell shows that the grid was refilled.
        QCOMPARE(iso_text(m->day_wins[2]->cell_date), QByteArray("1995-03-01 12:00:00"));
    }

    // -----------------------------------------------------------------
    // Both views, on the day the clocks go back

    void first_hour_of_the_autumn_change()
    {
        // The zone has to be set before the first local_time, which works in the zone in force.
        set_tz("Europe/Berlin");
        view_app_c v(local_time(2026, 10, 22, 9));
        // On this day of 25 hours, noon less twelve hours is 01:00. A search that found the day's
        // start that way would miss 00:30, so the appointment lies in just the hour that would be
        // lost.
        v.add(local_time(2026, 10, 25, 0, 30), "Night shift");
        const std::time_t sunday = pane_noon(v.frame->current_date(), 6);
        const auto week = day_lines(v.book(), sunday, true, 10);
        QCOMPARE(week.size(), std::size_t{1});
        QCOMPARE(week[0].text, QStringLiteral(" 0:30 Night shift"));
        // Saturday must not have it either, as it would if its range ran an hour too long.
        QCOMPARE(day_lines(v.book(), pane_noon(v.frame->current_date(), 5), true, 10).size(), std::size_t{0});

        const month_grid_t grid = ::month_grid(v.frame->current_date());
        const std::time_t cell = grid.dates[static_cast<std::size_t>(3 + 24)];  // October 2026 begins on a Thursday
        QCOMPARE(iso_text(cell), QByteArray("2026-10-25 12:00:00"));
        QCOMPARE(day_lines(v.book(), cell, true, 10).size(), std::size_t{1});
        // Cell 26 is the 24th, the Saturday again, this time reached through the month's grid.
        QCOMPARE(day_lines(v.book(), grid.dates[3 + 23], true, 10).size(), std::size_t{0});

        // And as the shown pane and cell paint themselves.
        v.show(command_id::view_week);
        week_view_c* w = v.host().week_view;
        // The earlier checks gave the dates to day_lines themselves. These make sure that the
        // widgets use the same dates and limits when they paint.
        QVERIFY(painted_texts(*w->day_wins[6]).contains(QStringLiteral(" 0:30 Night shift")));
        QVERIFY(!paints(*w->day_wins[5], QStringLiteral("Night shift")));
        v.show(command_id::view_month);
        month_view_c* m = v.host().month_view;
        QCOMPARE(m->day_wins[27]->cell_date, cell);
        QVERIFY(painted_texts(*m->day_wins[27]).contains(QStringLiteral(" 0:30 Night shift")));
        QVERIFY(!paints(*m->day_wins[26], QStringLiteral("Night shift")));
    }

    // -----------------------------------------------------------------
    // All-day appointments

    // Each day an all-day appointment covers shows it first and without a
    // time, also one begun before the page and over the change of clocks
    // (Sunday 29 March 2026 has 23 hours in Berlin).
    void all_day_appointments_on_each_day_they_cover()
    {
        set_tz("Europe/Berlin");
        view_app_c v(local_time(2026, 3, 25, 9));  // the week of Monday 23 March
        v.app->config.hour_24 = 1;
        // Five days from the 21st end on Wednesday the 25th, so the trip begins before the page
        // and covers its first three panes.
        v.add_all_day(2026, 3, 21, 5, "Trip");  // Saturday to Wednesday
        v.add(local_time(2026, 3, 27, 0, 0), "Early");
        v.add(local_time(2026, 3, 27, 10, 0), "Review");
        v.add_all_day(2026, 3, 27, 3, "Fair");  // Friday to Sunday
        v.add(local_time(2026, 3, 28, 10, 0), "Review");

        const auto texts = [&](std::time_t noon) {
            QStringList out;
            for (const appointment_line_t& line : day_lines(v.book(), noon, true, 10))
                out << line.text;
            return out;
        };
        const std::time_t date = v.frame->current_date();
        // On Friday "Early" begins at midnight just as the fair's day does, so sorting by time
        // alone would not fix the order: the all-day line has to come first by rule.
        const QStringList expected[7] = {{"All day Trip"},
                                         {"All day Trip"},
                                         {"All day Trip"},
                                         {},
                                         {"All day Fair", " 0:00 Early", "10:00 Review"},
                                         {"All day Fair", "10:00 Review"},
                                         {"All day Fair"}};
        for (int day = 0; day < 7; ++day)
            QCOMPARE(texts(pane_noon(date, day)), expected[day]);
        // The fair's three days last only 71 hours. Counted as 72 hours they would run to 01:00 on
        // Monday, and the fair would show up here.
        QCOMPARE(texts(local_time(2026, 3, 30)), QStringList{});
        // The limit on lines keeps the all-day ones first.
        QCOMPARE(day_lines(v.book(), pane_noon(date, 4), true, 1).at(0).text, QStringLiteral("All day Fair"));
        // A change of the book shows at once.
        one_time_appointment_c* trip = v.book().onetime.at(0);
        trip->set_all_day(false);
        // Without the flag the trip no longer reaches Monday, two days after its start.
        QCOMPARE(texts(pane_noon(date, 0)), QStringList{});
        trip->set_all_day(true);
        v.add_all_day(2026, 3, 19, 5, "Leave");
        // Leave runs from the 19th to the 23rd, so Monday is its last day; having begun earlier,
        // it stands before Trip. The extra parentheses keep the macro from splitting its arguments
        // at the comma.
        QCOMPARE(texts(pane_noon(date, 0)), (QStringList{"All day Leave", "All day Trip"}));
        // Leave now holds place 0, since it begins before Trip; the checks below still expect
        // Trip.
        v.book().onetime.remove(v.book().onetime.at(0));

        v.show(command_id::view_week);
        week_view_c* w = v.host().week_view;
        // Comparing the whole filtered list also shows that the line is painted only once and in
        // one piece.
        QCOMPARE(painted_texts(*w->day_wins[0]).filter(QStringLiteral("Trip")), QStringList{"All day Trip"});
        QCOMPARE(painted_texts(*w->day_wins[6]).filter(QStringLiteral("Fair")), QStringList{"All day Fair"});
        QVERIFY(!paints(*w->day_wins[3], QStringLiteral("All day")));

        // And in the month's cells (March 2026 begins on a Sunday).
        v.show(command_id::view_month);
        month_view_c* m = v.host().month_view;
        QCOMPARE(iso_text(m->day_wins[6]->cell_date), QByteArray("2026-03-01 12:00:00"));
        // The 1st is in cell 6, so a day is in cell 6 plus the day less one.
        QVERIFY(painted_texts(*m->day_wins[6 + 21]).contains(QStringLiteral("All day Trip")));  // the 22nd
        QVERIFY(painted_texts(*m->day_wins[6 + 26]).contains(QStringLiteral("All day Fair")));  // the 27th
        QVERIFY(painted_texts(*m->day_wins[6 + 28]).contains(QStringLiteral("All day Fair")));  // the 29th
        // The 30th, the day after the fair, checked in the month because a wrong length of the
        // short Sunday would show here.
        QVERIFY(!paints(*m->day_wins[6 + 29], QStringLiteral("Fair")));
    }

    // On paper an all-day line wraps after "All day " as a timed one
    // after its time: the rest under the summary, every word shown.
    void all_day_lines_on_paper()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.add_all_day(1995, 3, 20, 7, "Conference of the regional planning offices");
        text_box_recorder_c device(QSize(150, 96));
        QPainter p(&device);
        // The cell is drawn by a static function that needs only a painter, a size, the frame and
        // a date, so no month view has to be shown.
        month_cell_c::draw(p, QSize(150, 96), *v.frame, local_time(1995, 3, 22), surface_t::paper);
        p.end();
        QStringList rows;
        for (const auto& d : device.drawn())
            if (d.pixel_size != 24)  // not the day's number
                rows << d.text;
        // The summary must really be too long for 150 pixels, or the test would say nothing about
        // wrapping.
        QVERIFY2(rows.size() > 1, qPrintable(rows.join('|')));
        QVERIFY2(rows[0].startsWith(QLatin1String("All day Conference")), qPrintable(rows[0]));
        // Joined with single spaces the rows give the whole text again, so no word was cut, lost
        // or repeated at a break.
        QCOMPARE(rows.join(' '), QStringLiteral("All day Conference of the regional planning offices"));
    }

    // A pane or cell whose appointments do not all fit says so; one whose
    // appointments fit shows no mark.
    void overfull_panes_and_cells_are_marked()
    {
        view_app_c v(local_time(1999, 2, 10, 9));
        // Forty lines, from 8:00 to 8:39, are far more than a pane or cell has rows for.
        for (int i = 0; i < 40; ++i)
            v.add(local_time(1999, 2, 10, 8, i), "Busy " + std::to_string(i));
        v.add(local_time(1999, 2, 11, 9), "Quiet");
        const QString mark = QStringLiteral("\u2026");

        v.show(command_id::view_week);
        week_view_c* w = v.host().week_view;
        // The list is searched for a text equal to the mark, so the mark has to be drawn on its
        // own and not at the end of a line.
        QVERIFY(painted_texts(*w->day_wins[2]).contains(mark));   // Wednesday the 10th
        QVERIFY(!painted_texts(*w->day_wins[3]).contains(mark));  // Thursday: one line
        QVERIFY(painted_texts(*w->day_wins[3]).contains(QStringLiteral(" 9:00 Quiet")));
        QVERIFY(!painted_texts(*w->day_wins[4]).contains(mark));  // Friday: none

        v.show(command_id::view_month);
        month_view_c* m = v.host().month_view;
        QCOMPARE(iso_text(m->day_wins[9]->cell_date), QByteArray("1999-02-10 12:00:00"));
        QVERIFY(painted_texts(*m->day_wins[9]).contains(mark));
        // A single line and an empty day must stay without a mark, or it would no longer tell the
        // user that something is missing.
        QVERIFY(!painted_texts(*m->day_wins[10]).contains(mark));
        QVERIFY(!painted_texts(*m->day_wins[11]).contains(mark));
    }

    // -----------------------------------------------------------------
    // Double-clicks into the Appointment Editor

    void double_click_opens_the_editor_data()
    {
        QTest::addColumn<command_id>("view");
        QTest::addColumn<bool>("with_book");
        QTest::addColumn<int>("target");         // pane or cell; -1 for the day view's own surface
        QTest::addColumn<QByteArray>("opened");  // the editor date; empty when nothing opens
        // From Wednesday 22 March 1995, 09:00; March 1995 begins on a Wednesday.
        QTest::newRow("week pane") << command_id::view_week << true << 4 << QByteArray("1995-03-24 12:00:00");
        // The 1st is in cell 2, so cell 20 is the 19th; for the same reason cell 0 in the next row
        // is empty.
        QTest::newRow("month cell") << command_id::view_month << true << 20 << QByteArray("1995-03-19 12:00:00");
        QTest::newRow("month empty cell") << command_id::view_month << true << 0 << QByteArray();
        // The day view's surface stands for the current date itself, so its 9:00 is kept.
        QTest::newRow("day view") << command_id::view_day << true << -1 << QByteArray("1995-03-22 09:00:00");
        QTest::newRow("week without a book") << command_id::view_week << false << 4 << QByteArray();
        QTest::newRow("month without a book") << command_id::view_month << false << 20 << QByteArray();
        QTest::newRow("day without a book") << command_id::view_day << false << -1 << QByteArray();
    }

    void double_click_opens_the_editor()
    {
        QFETCH(command_id, view);
        QFETCH(bool, with_book);
        QFETCH(int, target);
        QFETCH(QByteArray, opened);
        view_app_c v(local_time(1995, 3, 22, 9), with_book);
        v.show(view);
        QWidget* clicked = v.view_widget(view);
        if (view == command_id::view_week)
            clicked = v.host().week_view->day_wins[static_cast<std::size_t>(target)];
        else if (view == command_id::view_month)
            clicked = v.host().month_view->day_wins[static_cast<std::size_t>(target)];
        const QPoint at(5, 5);
        QVERIFY(!clicked->childAt(at));  // the view's own surface, not a row's field
        QTest::mouseDClick(clicked, Qt::LeftButton, Qt::NoModifier, at);

        auto* editor = v.frame->findChild<appointment_editor_c*>();
        if (opened.isEmpty()) {
            // Both are allowed when nothing opens: no editor made yet, or one that exists but is
            // closed.
            QVERIFY(!editor || !editor->is_open());
            return;
        }
        QVERIFY(editor);
        QVERIFY(editor->is_open());
        // The same book object, so what is entered in the editor goes into the book the views
        // show.
        QVERIFY(editor->book() == v.frame->book());
        QCOMPARE(iso_text(editor->date()), opened);
        // The frame moves to the clicked day as well, so the view and the editor stand on the same
        // date.
        QCOMPARE(iso_text(v.frame->current_date()), opened);
    }

    // Without a book: numbers and names, no frame, no lines.
    void views_without_a_book()
    {
        view_app_c v(local_time(1995, 3, 22, 9), false);
        // Moves today to 2001, so that red could only come from a selection frame. Pane 2 is the
        // current Wednesday, which would have the frame if there were a book.
        set_now_function([] { return local_time(2001, 1, 1); });
        v.show(command_id::view_week);
        QVERIFY(!has_colour(v.host().week_view->day_wins[2]->grab().toImage(), red));
        v.show(command_id::view_month);
        QTest::mouseDClick(v.host().month_view->day_wins[10], Qt::LeftButton);
        // Cell 10 is 9 March. The date follows the double-click even though there is no book to
        // open an editor on.
        QCOMPARE(iso_text(v.frame->current_date()), QByteArray("1995-03-09 12:00:00"));
    }

    // The large day number sits in a corner that the appointment lines keep
    // clear of, on the screen and on paper: a line at the top of a Saturday
    // half-cell, three lines of a small cell, and a full day whose lines
    // reach down beside the number.
    void month_day_number_and_lines_do_not_overlap_data()
    {
        QTest::addColumn<int>("surface");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("beside");  // lines surely reach down beside the number
        // Kept as plain int in the table and turned back into surface_t when the cell is drawn.
        const int screen = static_cast<int>(surface_t::screen);
        const int paper = static_cast<int>(surface_t::paper);
        QTest::newRow("screen: one line in a Saturday half-cell") << screen << QSize(150, 34) << 1 << true;
        QTest::newRow("screen: three lines in a small cell") << screen << QSize(100, 73) << 3 << false;
        // Twelve lines are more than 96 pixels can hold, so some surely lie at the height of the
        // number, where an overlap would happen.
        QTest::newRow("screen: a full day") << screen << QSize(168, 96) << 12 << true;
        QTest::newRow("paper: one line in a Saturday half-cell") << paper << QSize(150, 34) << 1 << true;
        QTest::newRow("paper: three wrapped lines in a small cell") << paper << QSize(100, 73) << 3 << false;
        QTest::newRow("paper: a full day") << paper << QSize(168, 96) << 12 << true;
    }

    void month_day_number_and_lines_do_not_overlap()
    {
        QFETCH(int, surface);
        QFETCH(QSize, client);
        QFETCH(int, count);
        QFETCH(bool, beside);
        view_app_c v(local_time(1995, 3, 25, 9));
        // One appointment an hour from 8:00; even twelve of them end at 19:00 and stay on the same
        // day.
        for (int i = 0; i < count; ++i)
            v.add(local_time(1995, 3, 25, 8 + i), "Dentist appointment number " + std::to_string(i + 1));
        text_box_recorder_c device(client);
        QPainter p(&device);
        month_cell_c::draw(p, client, *v.frame, local_time(1995, 3, 25), static_cast<surface_t>(surface));
        p.end();

        const auto& drawn = device.drawn();
        const auto number = std::find_if(drawn.begin(), drawn.end(), [](const auto& d) { return d.pixel_size == 24; });
        QVERIFY(number != drawn.end());
        QCOMPARE(number->text, QStringLiteral("25"));
        // The letters' outline and not the line box, whose blank margins would report overlaps
        // that nobody can see.
        const QRect box = number->ink;
        // A number pushed partly out of the cell would avoid the lines as well, so it has to lie
        // fully inside.
        QVERIFY2(QRect(QPoint(0, 0), client).contains(box),
                 qPrintable(
                     QStringLiteral("%1, %2 %3 x %4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        bool first_on_top = false;
        bool beside_number = false;
        for (const auto& d : drawn) {
            // Leaves out the number itself, found by its address, and texts the clip hides
            // completely. The other texts count only with the part that is visible.
            if (&d == &*number || d.visible.isEmpty())
                continue;
            QVERIFY2(!d.visible.intersects(box), qPrintable(d.text));
            // The first line has to start within the top three pixels. Moving all the lines below
            // the number would avoid overlaps too, but waste the space.
            first_on_top = first_on_top ||
                           (d.text.startsWith(QLatin1String(" 8:00")) && d.visible.boundingRect().top() <= 2);
            // Remembers whether a line reaches below the upper edge of the number. If none did,
            // the check for overlaps would pass without testing anything.
            beside_number = beside_number || d.visible.boundingRect().bottom() > box.top();
        }
        QVERIFY(first_on_top);
        if (beside)
            QVERIFY(beside_number);
    }

    // On paper a day that does not fit in the view font gets smaller
    // letters before any line is left out: a cell with room for its lines
    // only in three quarters of the font's height, whatever font the
    // system has.
    void paper_shrinks_a_full_day_before_it_leaves_lines_out()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        // pixelSize is meaningful only for a font whose size is set in pixels; for one set in
        // points Qt gives -1, and the calculation below would fail.
        const QFont font = pixel_font(v.frame->view_font());
        QFont small = font;
        // Whole numbers, rounded down: 16 pixels become 12, and 13 become 9.
        small.setPixelSize(font.pixelSize() * 3 / 4);
        const int count = 6;
        // Room for the six rows in the small letters, not in the large.
        const QSize client(400, 1 + count * line_step(small));
        // Makes sure that the large letters do not fit even if the cell allowed two pixels more.
        // Otherwise the test could pass without any shrinking.
        QVERIFY(1 + count * line_step(font) - 2 > client.height());
        for (int i = 0; i < count; ++i)
            v.add(local_time(1995, 3, 22, 8 + i), "Call " + std::to_string(i + 1));
        text_box_recorder_c device(client);
        QPainter p(&device);
        month_cell_c::draw(p, client, *v.frame, local_time(1995, 3, 22), surface_t::paper);
        p.end();
        QStringList lines;
        for (const auto& d : device.drawn())
            if (d.pixel_size != 24) {
                lines << d.text;
                // All lines have to be smaller, not just the last ones.
                QVERIFY2(d.pixel_size < font.pixelSize(), qPrintable(d.text));
            }
        // Comparing the complete list shows both that no appointment is missing and that no mark
        // for left-out lines was added.
        QCOMPARE(lines, QStringList({" 8:00 Call 1", " 9:00 Call 2", "10:00 Call 3", "11:00 Call 4", "12:00 Call 5",
                                     "13:00 Call 6"}));
    }

    // Paper has nothing selected: the red frame of the current day is on
    // the screen alone. Today lies elsewhere, so no red number is drawn.
    void paper_has_no_selection_frame()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.add(local_time(1995, 3, 22, 10), "Review");
        set_now_function([] { return local_time(2001, 1, 1); });
        // The lambdas capture nothing and so can be kept as plain function pointers. They find the
        // widget only when called, after its view was shown. The 22nd is pane 2 in its week and
        // cell 2 + 21 = 23 in March 1995.
        const struct {
            command_id view;
            QWidget* (*selected)(view_host_c&);
        } views[] = {
            {command_id::view_week, [](view_host_c& h) -> QWidget* { return h.week_view->day_wins[2]; }},
            {command_id::view_month, [](view_host_c& h) -> QWidget* { return h.month_view->day_wins[23]; }},
        };
        for (const auto& view : views) {
            v.show(view.view);
            // The screen must show the frame first, or its absence on paper would prove nothing.
            QVERIFY(has_colour(view.selected(v.host())->grab().toImage(), red));
            const QImage page = page_image(v.host());
            // An empty page has no red either, so the black letters show that something was drawn.
            QVERIFY(has_colour(page, Qt::black));
            QVERIFY(!has_colour(page, red));
        }
    }

    // The views draw the same into any rectangle (a printed page).
    void paint_functions_draw_into_an_image()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.add(local_time(1995, 3, 22, 10), "Review");
        for (command_id view : {command_id::view_day, command_id::view_week, command_id::view_month}) {
            v.show(view);
            const QImage image = page_image(v.host());
            QVERIFY(has_colour(image, Qt::black));
            // The red here is today's number, as today is the 22nd and paper has no selection
            // frame. The day view is asked only for black.
            if (view != command_id::view_day)
                QVERIFY(has_colour(image, red));
        }
    }
};

// Provides the main function and, with the moc file included after it, the meta-object code for
// the class declared in this source file.
QTEST_MAIN(test_week_month_views)
#include "test_week_month_views.moc"
