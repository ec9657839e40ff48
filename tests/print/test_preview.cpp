// The print preview: its place over the frame's client area, its pages and
// page commands in portrait and landscape, and the return to the frame.
#include <QAction>
#include <QPrinter>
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
void run_preview(view_app_c& v, QPageLayout::Orientation orientation, const std::function<void(PreviewWindow&)>& step)
{
    QPrinter* printer = v.frame->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageOrientation(orientation);
    bool ran = false;
    v.dialogs.then([&](QDialog* d) {
        auto* preview = qobject_cast<PreviewWindow*>(d);
        if (!preview)
            return int{QDialog::Rejected};
        ran = true;
        preview->show();
        step(*preview);
        preview->close();
        return preview->result();
    });
    v.frame->dispatch(cm_preview);
    QVERIFY(ran);
}

bool enabled(PreviewWindow& p, int id)
{
    return p.command_action(id)->isEnabled();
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
        v.show(cm_month);
        v.frame->resize(640, 480);
        run_preview(v, QPageLayout::Portrait, [&](PreviewWindow& p) {
            QCOMPARE(p.windowTitle(), QStringLiteral("Print Preview"));
            QCOMPARE(p.parentWidget(), v.frame);
            // One pixel outside the client area on every side.
            const QWidget* client = v.frame->client_window();
            QCOMPARE(p.frameGeometry(),
                     QRect(client->mapToGlobal(QPoint(0, 0)), client->size()).adjusted(-1, -1, 1, 1));

            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
            QVERIFY(!enabled(p, PreviewWindow::cm_previous_page));
            QVERIFY(enabled(p, PreviewWindow::cm_next_page));
            QVERIFY(enabled(p, PreviewWindow::cm_two_pages));
            QVERIFY(p.command_action(PreviewWindow::cm_one_page)->isChecked());
            QVERIFY(!p.page2());
            QCOMPARE(p.page1()->page(), 1);
            QTRY_COMPARE(p.page1()->pageCount(), 1);

            // Next changes no page and is then disabled.
            p.command_action(PreviewWindow::cm_next_page)->trigger();
            QCOMPARE(p.page1()->page(), 1);
            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
            QVERIFY(!enabled(p, PreviewWindow::cm_next_page));
            QVERIFY(!enabled(p, PreviewWindow::cm_previous_page));

            // Two pages: page 1 on the left and an empty page beside it.
            p.command_action(PreviewWindow::cm_two_pages)->trigger();
            QVERIFY(p.command_action(PreviewWindow::cm_two_pages)->isChecked());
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
            p.command_action(PreviewWindow::cm_one_page)->trigger();
            QVERIFY(p.command_action(PreviewWindow::cm_one_page)->isChecked());
            QVERIFY(!p.page2());
            QCOMPARE(p.page_text(), QStringLiteral("Page 1"));
        });
    }

    void landscape_has_one_page_only()
    {
        view_app_c v(local_time(1995, 3, 22, 9));
        v.show(cm_week);
        run_preview(v, QPageLayout::Landscape, [&](PreviewWindow& p) {
            QVERIFY(!enabled(p, PreviewWindow::cm_two_pages));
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
        v.show(cm_day);
        v.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.frame));
        paint_counter_c counter(v.host().day_view);
        run_preview(v, QPageLayout::Portrait, [](PreviewWindow&) {});
        QVERIFY(v.frame->findChildren<PreviewWindow*>().isEmpty());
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
        const auto got = PreviewWindow::layout(QSize(1000, 500), extent, dialog_units_c(4, 8));
        QCOMPARE(got.page1, page1);
        QCOMPARE(got.page2, page2);
    }
};

QTEST_MAIN(test_preview)
#include "test_preview.moc"
