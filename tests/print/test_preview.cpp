// The print preview: its place over the frame's client area, its pages and
// page commands in portrait and landscape, and the return to the frame.
#include <QAction>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QtTest>

#include "platform/dialog_units.h"
#include "print/preview_window.h"
#include "views/views_fixture.h"

namespace {

QRect r(int x, int y, int w, int h)
{
    return QRect(x, y, w, h);
}

// Counts the paint events of a widget.
class paint_counter_c : public QObject {
public:
    explicit paint_counter_c(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the Preview command on a printer of the given orientation; `step`
// works the open preview, which the test then closes.
void run_preview(view_app_c& v, QPageLayout::Orientation orientation,
                 const std::function<void(preview_window_c&)>& step)
{
    QPrinter* printer = v.frame->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageOrientation(orientation);
    bool ran = false;
    v.dialogs.then([&](QDialog* d) {
        auto* preview = qobject_cast<preview_window_c*>(d);
        if (!preview)
            return int{QDialog::Rejected};
        ran = true;
        preview->show();
        step(*preview);
        preview->close();
        return preview->result();
    });
    v.frame->dispatch(command_id::file_preview);
    QVERIFY(ran);
}

bool enabled(preview_window_c& p, int id)
{
    return p.command_action(id)->isEnabled();
}

// The wheel turned by `angle` (120 a notch) with Ctrl held over the middle
// of the first page, delivered as the window system delivers it: to the
// widget under the pointer, passed on to its parents while none takes it.
void ctrl_wheel(preview_window_c& p, int angle)
{
    QWidget* page = p.page1();
    const QPoint middle = page->rect().center();
    QWidget* under = page->childAt(middle);
    QWidget* target = under ? under : page;
    const QPoint at = target->mapFrom(page, middle);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(target, &wheel);
}

// Whether a shown page has anything drawn on the paper: a pixel that is not
// white (a line, a number) in its middle, away from the paper's shadow.
bool shows_drawing(QWidget* page)
{
    const QImage image = page->grab().toImage();
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
            if (qGray(image.pixel(x, y)) < 200)
                return true;
    return false;
}

QSize scaled(const QSize& size, double factor)
{
    return QSize(qRound(size.width() * factor), qRound(size.height() * factor));
}

}  // namespace

class test_preview : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { set_now_function({}); }

    void portrait_pages_and_commands()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.add(local_time(1995, 3, 22, 10), "Review");
        v.show(command_id::view_month);
        v.frame->resize(640, 480);
        run_preview(v, QPageLayout::Portrait, [&](preview_window_c& p) {
            QCOMPARE(p.windowTitle(), QStringLiteral("Print Preview"));
            QCOMPARE(p.parentWidget(), v.frame);
            // One pixel outside the client area on every side.
            const QWidget* client = v.frame->client_window();
            QCOMPARE(p.frameGeometry(),
                     QRect(client->mapToGlobal(QPoint(0, 0)), client->size()).adjusted(-1, -1, 1, 1));

            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
            QVERIFY(!enabled(p, preview_window_c::cm_previous_page));
            QVERIFY(enabled(p, preview_window_c::cm_next_page));
            QVERIFY(enabled(p, preview_window_c::cm_two_pages));
            QVERIFY(p.command_action(preview_window_c::cm_one_page)->isChecked());
            QVERIFY(!p.page2());
            QCOMPARE(p.page1()->page(), 1);
            QTRY_COMPARE(p.page1()->pageCount(), 1);

            // Next changes no page and is then disabled.
            p.command_action(preview_window_c::cm_next_page)->trigger();
            QCOMPARE(p.page1()->page(), 1);
            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
            QVERIFY(!enabled(p, preview_window_c::cm_next_page));
            QVERIFY(!enabled(p, preview_window_c::cm_previous_page));

            // Two pages: page 1 on the left and an empty page beside it.
            p.command_action(preview_window_c::cm_two_pages)->trigger();
            QVERIFY(p.command_action(preview_window_c::cm_two_pages)->isChecked());
            QVERIFY(p.page2());
            QCOMPARE(p.page1()->page(), 1);
            QCOMPARE(p.page2()->page(), 0);
            QTRY_COMPARE(p.page2()->pageCount(), 1);
            QVERIFY(p.page2()->geometry().left() > p.page1()->geometry().right());
            QCOMPARE(p.page2()->geometry().top(), p.page1()->geometry().top());
            QCOMPARE(p.page2()->geometry().size(), p.page1()->geometry().size());
            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
            QCOMPARE(p.page_range().from_page, 1);
            QCOMPARE(p.page_range().to_page, 1);

            // Back to one page removes the second.
            p.command_action(preview_window_c::cm_one_page)->trigger();
            QVERIFY(p.command_action(preview_window_c::cm_one_page)->isChecked());
            QVERIFY(!p.page2());
            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
        });
    }

    // The zoom grows and shrinks the shown page by steps, from the tool
    // bar, the keys and Ctrl with the wheel; fit to width fills the width;
    // the zoom stays while paging and in two-page mode.
    void zoom_changes_the_shown_page()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.show(command_id::view_month);
        v.frame->resize(640, 480);
        run_preview(v, QPageLayout::Portrait, [&](preview_window_c& p) {
            auto* scroll = p.findChild<QScrollArea*>();
            QVERIFY(scroll);
            const QSize whole = p.page1()->size();
            QVERIFY(whole.height() > 100);
            QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);

            p.command_action(preview_window_c::cm_zoom_in)->trigger();
            QCOMPARE(p.page1()->size(), scaled(whole, 1.25));
            p.command_action(preview_window_c::cm_zoom_in)->trigger();
            QCOMPARE(p.page1()->size(), scaled(whole, 1.5625));
            // The larger page scrolls.
            QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
            p.command_action(preview_window_c::cm_zoom_out)->trigger();
            p.command_action(preview_window_c::cm_zoom_out)->trigger();
            QCOMPARE(p.page1()->size(), whole);

            p.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&p));
            QTest::keyClick(&p, Qt::Key_Plus, Qt::ControlModifier);
            QCOMPARE(p.page1()->size(), scaled(whole, 1.25));
            QTest::keyClick(&p, Qt::Key_Equal, Qt::ControlModifier);
            QCOMPARE(p.page1()->size(), scaled(whole, 1.5625));
            QTest::keyClick(&p, Qt::Key_Minus, Qt::ControlModifier);
            QCOMPARE(p.page1()->size(), scaled(whole, 1.25));
            QTest::keyClick(&p, Qt::Key_0, Qt::ControlModifier);
            QCOMPARE(p.page1()->size(), whole);

            ctrl_wheel(p, 120);
            QCOMPARE(p.page1()->size(), scaled(whole, 1.25));
            // A touch pad's turn in parts: one step when they make a notch.
            ctrl_wheel(p, -60);
            QCOMPARE(p.page1()->size(), scaled(whole, 1.25));
            ctrl_wheel(p, -60);
            QCOMPARE(p.page1()->size(), whole);
            ctrl_wheel(p, -120);
            QCOMPARE(p.page1()->size(), scaled(whole, 0.8));

            // As wide as the window leaves beside the vertical scroll bar,
            // 15 units on each side.
            p.command_action(preview_window_c::cm_fit_width)->trigger();
            const dialog_units_c du(p.font());
            QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
            QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
            QVERIFY(std::abs(p.page1()->x() + p.page1()->width() + du.x(15) - scroll->viewport()->width()) <= 1);
            const QSize fitted = p.page1()->size();
            QVERIFY(fitted.width() > whole.width());

            // Kept while paging and with two pages, which share the width.
            p.command_action(preview_window_c::cm_next_page)->trigger();
            QCOMPARE(p.page1()->size(), fitted);
            p.command_action(preview_window_c::cm_two_pages)->trigger();
            QCOMPARE(p.page1()->size(), fitted);
            QCOMPARE(p.page2()->size(), fitted);
            // The first page, drawn again beside the empty second, still
            // shows the month.
            QTRY_VERIFY(shows_drawing(p.page1()));
            QVERIFY(!shows_drawing(p.page2()));
            p.command_action(preview_window_c::cm_previous_page)->trigger();
            QCOMPARE(p.page2()->size(), fitted);
            p.command_action(preview_window_c::cm_fit_width)->trigger();
            QVERIFY(std::abs(p.page2()->x() + p.page2()->width() + du.x(15) - scroll->viewport()->width()) <= 1);
            p.command_action(preview_window_c::cm_one_page)->trigger();
            // The first page, drawn again once the second is gone, zoomed.
            p.command_action(preview_window_c::cm_zoom_in)->trigger();
            QTRY_VERIFY(shows_drawing(p.page1()));

            // Within its bounds: half the whole page at the least.
            for (int i = 0; i < 10; ++i)
                p.command_action(preview_window_c::cm_zoom_out)->trigger();
            QCOMPARE(p.zoom(), preview_window_c::min_zoom);
            QVERIFY(!enabled(p, preview_window_c::cm_zoom_out));
            QVERIFY(enabled(p, preview_window_c::cm_zoom_in));
        });
    }

    void landscape_has_one_page_only()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.show(command_id::view_week);
        run_preview(v, QPageLayout::Landscape, [&](preview_window_c& p) {
            QVERIFY(!enabled(p, preview_window_c::cm_two_pages));
            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
            // As wide as the client leaves, 15 units on each side.
            const dialog_units_c du(p.font());
            const QWidget* client = p.page1()->parentWidget();
            QCOMPARE(p.page1()->geometry().left(), du.x(15));
            QCOMPARE(p.page1()->geometry().width(), client->width() - 2 * du.x(15));
            QVERIFY(p.page1()->geometry().height() < p.page1()->geometry().width());
        });
    }

    // Closing returns to the frame, which draws its view again.
    void closing_returns_to_the_frame()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.show(command_id::view_day);
        v.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.frame));
        paint_counter_c counter(v.host().day_view);
        run_preview(v, QPageLayout::Portrait, [](preview_window_c&) {});
        QVERIFY(v.frame->findChildren<preview_window_c*>().isEmpty());
        QVERIFY(v.frame->isEnabled());
        counter.paints = 0;
        QTRY_VERIFY(counter.paints > 0);
        QCOMPARE(v.dialogs.unexpected, 0);
    }

    // Where the pages go, in a client of 1000 x 500 with units of one pixel.
    void pages_layout_data()
    {
        QTest::addColumn<QSize>("extent");
        QTest::addColumn<QRect>("page1");
        QTest::addColumn<QRect>("page2");
        // Portrait: 470 high, 470 * (600 * 95 / 800 = 71) / 100 wide.
        QTest::newRow("portrait") << QSize(600, 800) << r(15, 15, 333, 470) << r(378, 15, 333, 470);
        // Landscape: 970 wide, 970 * (600 * 100 / 800 = 75) / 100 high.
        QTest::newRow("landscape") << QSize(800, 600) << r(15, 15, 970, 727) << r(1015, 15, 970, 727);
        // A4 at 1200 dpi, less the margins.
        QTest::newRow("A4") << QSize(9448, 13087) << r(15, 15, 319, 470) << r(364, 15, 319, 470);
        QTest::newRow("no page") << QSize(0, 0) << QRect() << QRect();
    }

    void pages_layout()
    {
        QFETCH(QSize, extent);
        QFETCH(QRect, page1);
        QFETCH(QRect, page2);
        const auto got = preview_window_c::layout(QSize(1000, 500), extent, dialog_units_c(4, 8));
        QCOMPARE(got.page1, page1);
        QCOMPARE(got.page2, page2);
    }
};

QTEST_MAIN(test_preview)
#include "test_preview.moc"
