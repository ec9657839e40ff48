// The window's printout: Print with its dialog onto a PDF printer, the page
// read back as text (the views' own drawing, as vectors), for each view and
// for portrait and landscape pages; Print Setup on the same printer.
#include <QPageSetupDialog>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QtTest>

#include "pdf_reader.h"
#include "print/printout.h"
#include "views/view_common.h"
#include "views/views_fixture.h"

namespace {

// A calendar of March 1995 seen on Wednesday the 22nd.
class print_app_c : public view_app_c {
public:
    print_app_c() : view_app_c(local_time(1995, 3, 22, 9))
    {
        add(local_time(1995, 3, 22, 10), "Review");
        add(local_time(1995, 3, 9, 8), "Dentist", PRIORITY_HIGH);
        add(local_time(1995, 3, 24, 15, 30), "Closed", PRIORITY_MEDIUM, STATUS_CLOSED);
        add_daily(local_time(1995, 3, 20, 7), "Standup");
    }

    // Print through the command and its dialog onto a PDF file; the dialog
    // is checked and accepted.
    bool print(const QString& name, QPageLayout::Orientation orientation, pdf_t& pdf, QString& why)
    {
        QPrinter* printer = frame->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(cwd.file(name));
        printer->setPageOrientation(orientation);
        bool dialog_ok = false;
        dialogs.then([&](QDialog* d) {
            auto* dialog = qobject_cast<QPrintDialog*>(d);
            dialog_ok = dialog && dialog->printer() == printer && dialog->parentWidget() == frame &&
                        !dialog->testOption(QAbstractPrintDialog::PrintPageRange);
            return int{QDialog::Accepted};
        });
        frame->dispatch(command_id::file_print);
        if (!dialog_ok) {
            why = QStringLiteral("no print dialog without a page range on the frame's printer");
            return false;
        }
        return read_pdf(cwd.file(name), pdf, why);
    }
};

// Where a word lies on the printable area, as fractions of its width and
// height.
QPointF place_on(const QPrinter& printer, const pdf_word_t& word)
{
    const QRectF area = printer.pageLayout().paintRectPoints();
    return QPointF((word.box.center().x() - area.left()) / area.width(),
                   (word.box.center().y() - area.top()) / area.height());
}

}  // namespace

class test_printout : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { set_now_function({}); }

    // One page of the month, its texts as text and no picture but the
    // status icons; the job is named as the Print command names it.
    void month_page()
    {
        print_app_c v;
        v.show(command_id::view_month);
        pdf_t pdf;
        QString why;
        QVERIFY2(v.print(QStringLiteral("month.pdf"), QPageLayout::Portrait, pdf, why), qPrintable(why));
        QCOMPARE(pdf.pages, 1);
        QCOMPARE(pdf.title, QStringLiteral("Work"));
        const pdf_page_t& page = pdf.text.at(0);
        for (const char* word :
             {"March", "1995", "Work", "Monday", "Friday", "Sat/Sun", "Review", "Dentist", "Standup"})
            QVERIFY2(page.has(QLatin1String(word)), word);
        for (int day = 1; day <= 31; ++day)
            QVERIFY2(page.has(QString::number(day)), qPrintable(QString::number(day)));
        QVERIFY2(pdf.bytes > 0 && pdf.bytes < 256 * 1024, qPrintable(QString::number(pdf.bytes)));
        // Pictures are the status icons (a high priority, a series): no
        // picture of the page.
        QVERIFY(!pdf.images.isEmpty());
        for (const QSize& image : pdf.images)
            QVERIFY2(image.width() <= 64 && image.height() <= 64,
                     qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
    }

    // The calendar's name on the document and the job, from which the
    // print dialog makes the default file name.
    void document_title_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("printed");
        QTest::newRow("the calendar's title") << "Team calendar"
                                              << "data/team.dvx"
                                              << "Team calendar";
        QTest::newRow("without a title: its file") << ""
                                                   << "data/home.dvx"
                                                   << "home.dvx";
        QTest::newRow("blank title, a file of another language")
            << "  " << QString::fromUtf8("data/Zeitplan M\u00fcller.dvx")
            << QString::fromUtf8("Zeitplan M\u00fcller.dvx");
        QTest::newRow("neither") << ""
                                 << ""
                                 << "Dravix";
    }

    void document_title()
    {
        QFETCH(QString, title);
        QFETCH(QString, file);
        QFETCH(QString, printed);
        print_app_c v;
        v.book().title = title.toStdString();
        v.frame->document().calendar_dialog_data().file_name = file.isEmpty() ? std::string()
                                                                              : v.cwd.file(file).toStdString();
        v.show(command_id::view_month);
        pdf_t pdf;
        QString why;
        QVERIFY2(v.print(QStringLiteral("titled.pdf"), QPageLayout::Portrait, pdf, why), qPrintable(why));
        QCOMPARE(pdf.title, printed);
        QCOMPARE(v.frame->printer()->docName(), printed);
    }

    void week_page()
    {
        print_app_c v;
        v.show(command_id::view_week);
        pdf_t pdf;
        QString why;
        QVERIFY2(v.print(QStringLiteral("week.pdf"), QPageLayout::Portrait, pdf, why), qPrintable(why));
        QCOMPARE(pdf.pages, 1);
        const pdf_page_t& page = pdf.text.at(0);
        const QStringList words = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
                                   "20",     "21",      "22",        "23",       "24",     "25",       "26",
                                   "Week",   "12",      "Review",    "Closed",   "Work"};
        for (const QString& word : words)
            QVERIFY2(page.has(word), qPrintable(word));
        QCOMPARE(static_cast<int>(page.all(QStringLiteral("Standup")).size()), 7);
        QVERIFY(!page.has(QStringLiteral("Dentist")));
    }

    // An all-day appointment of three days is printed on each of its days,
    // without a time, at the top of the day.
    void week_page_with_an_all_day_appointment()
    {
        print_app_c v;
        v.add_all_day(1995, 3, 23, 3, "Fair");
        v.show(command_id::view_week);
        pdf_t pdf;
        QString why;
        QVERIFY2(v.print(QStringLiteral("week.pdf"), QPageLayout::Portrait, pdf, why), qPrintable(why));
        const pdf_page_t& page = pdf.text.at(0);
        const auto fairs = page.all(QStringLiteral("Fair"));
        QCOMPARE(static_cast<int>(fairs.size()), 3);
        QCOMPARE(static_cast<int>(page.all(QStringLiteral("day")).size()), 3);
        QVERIFY(!page.has(QStringLiteral("0:00")));
        // On Friday the 24th above the 15:30 line.
        const auto closed = page.first(QStringLiteral("Closed"));
        QVERIFY(closed);
        QVERIFY(std::any_of(fairs.begin(), fairs.end(), [&](const pdf_word_t& w) {
            return std::abs(w.box.left() - closed->box.left()) < closed->box.width() * 4 &&
                   w.box.top() < closed->box.top();
        }));
    }

    // The rows of the day, each summary on the line of its hour, though on
    // the screen the rows are edit fields.
    void day_page()
    {
        print_app_c v;
        v.add(local_time(1995, 3, 22, 18, 15), "Dinner");
        v.show(command_id::view_day);
        pdf_t pdf;
        QString why;
        QVERIFY2(v.print(QStringLiteral("day.pdf"), QPageLayout::Portrait, pdf, why), qPrintable(why));
        QCOMPARE(pdf.pages, 1);
        const pdf_page_t& page = pdf.text.at(0);
        for (const char* word : {"Wednesday,", "March", "22,", "1995", "Work"})
            QVERIFY2(page.has(QLatin1String(word)), word);
        const QStringList hours = {"7:00",  "8:00",  "9:00",  "10:00", "11:00", "12:00", "13:00",
                                   "14:00", "15:00", "16:00", "17:00", "18:00", "19:00"};
        double previous = 0;
        for (const QString& hour : hours) {
            const auto label = page.first(hour);
            QVERIFY2(label, qPrintable(hour));
            QVERIFY2(label->box.top() > previous, qPrintable(hour));
            previous = label->box.top();
        }
        const struct {
            const char* summary;
            const char* hour;
        } rows[] = {{"Standup", "7:00"}, {"Review", "10:00"}, {"Dinner", "18:00"}};
        for (const auto& row : rows) {
            const auto summary = page.first(QLatin1String(row.summary));
            const auto hour = page.first(QLatin1String(row.hour));
            QVERIFY2(summary && hour, row.summary);
            QVERIFY2(std::abs(summary->box.center().y() - hour->box.center().y()) < hour->box.height() / 2,
                     row.summary);
        }
    }

    // On paper the day view's fields reach as far to the right as they
    // would in a view of the page's width, not of the window's.
    void day_fields_follow_the_page()
    {
        print_app_c v;
        v.frame->resize(500, 400);
        v.show(command_id::view_day);
        QImage page(1000, 700, QImage::Format_RGB32);
        page.setDotsPerMeterX(qRound(96 / 0.0254));
        page.setDotsPerMeterY(qRound(96 / 0.0254));
        page.fill(Qt::white);
        QPainter p(&page);
        printout_c printout(QStringLiteral("Title"), v.host());
        printout.begin_printing();
        printout.print_page(p, 1);
        p.end();
        // The right border of the fields, 20 pixels inside the page's edge.
        const QRect rows(0, 40, 1000, 200);
        QVERIFY(has_colour(page, border_colour(), rows & QRect(979, 0, 1, 700)));
        QVERIFY(!has_colour(page, border_colour(), rows & QRect(985, 0, 15, 700)));
    }

    // The page's shape decides the layout, whatever the window's: the grid
    // keeps its fractions of the printable area and the letters their
    // shape, on a portrait page and on a landscape one, from a wide window
    // and from a tall one.
    void portrait_and_landscape_keep_the_proportions()
    {
        const struct {
            const char* name;
            QPageLayout::Orientation orientation;
            QSize window;
        } cases[] = {
            {"portrait from a wide window", QPageLayout::Portrait, QSize(900, 300)},
            {"portrait from a tall window", QPageLayout::Portrait, QSize(300, 900)},
            {"landscape from a tall window", QPageLayout::Landscape, QSize(300, 900)},
            {"landscape from a wide window", QPageLayout::Landscape, QSize(900, 300)},
        };
        QList<double> shapes;
        for (const auto& c : cases) {
            print_app_c v;
            v.frame->resize(c.window);
            v.show(command_id::view_month);
            pdf_t pdf;
            QString why;
            QVERIFY2(v.print(QStringLiteral("shape.pdf"), c.orientation, pdf, why), qPrintable(why));
            const pdf_page_t& page = pdf.text.at(0);
            QCOMPARE(page.size.width() > page.size.height(), c.orientation == QPageLayout::Landscape);
            const QPrinter& printer = *v.frame->printer();

            // The day names are centred in sixths of the title strip, which
            // is the top tenth of the view.
            const auto names = page.first(QStringLiteral("Sat/Sun"));
            QVERIFY2(names, c.name);
            const QPointF at = place_on(printer, *names);
            QVERIFY2(std::abs(at.x() - 11.0 / 12) < 0.01, c.name);
            QVERIFY2(at.y() > 0.07 && at.y() < 0.10, c.name);
            // The 31st in the bottom right corner of the Friday cell (68 to
            // 85 % of the width) of the last of five rows (82 to 100 % of
            // the height).
            const auto last = page.first(QStringLiteral("31"));
            QVERIFY2(last, c.name);
            const QPointF day = place_on(printer, *last);
            QVERIFY2(day.x() > 0.80 && day.x() < 0.85, c.name);
            QVERIFY2(day.y() > 0.95 && day.y() < 1.0, c.name);
            shapes << names->box.width() / names->box.height();
        }
        // The letters are not stretched: a word keeps its width to height on
        // every page.
        for (double shape : shapes)
            QVERIFY2(std::abs(shape / shapes.front() - 1) < 0.03,
                     qPrintable(QStringLiteral("%1 against %2").arg(shape).arg(shapes.front())));
    }

    // Any paged device: the view takes the printable size at the screen's
    // resolution.
    void page_view_size_data()
    {
        QTest::addColumn<int>("page_dpi");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QSize>("screen_dpi");
        QTest::addColumn<QSize>("view");
        QTest::newRow("1200 dpi, 96 dpi screen") << 1200 << QSize(9921, 14031) << QSize(96, 96) << QSize(794, 1122);
        QTest::newRow("600 dpi, 120 x 96 screen") << 600 << QSize(4800, 3600) << QSize(120, 96) << QSize(960, 576);
        QTest::newRow("same resolution") << 96 << QSize(700, 500) << QSize(96, 96) << QSize(700, 500);
        QTest::newRow("rounded to nearest") << 300 << QSize(1001, 1003) << QSize(96, 96) << QSize(320, 321);
    }

    void page_view_size()
    {
        QFETCH(int, page_dpi);
        QFETCH(QSize, page);
        QFETCH(QSize, screen_dpi);
        QFETCH(QSize, view);
        QImage device(page, QImage::Format_Mono);
        device.setDotsPerMeterX(qRound(page_dpi / 0.0254));
        device.setDotsPerMeterY(qRound(page_dpi / 0.0254));
        QCOMPARE(::page_view_size(device, screen_dpi.width(), screen_dpi.height()), view);
    }

    // The printout's page numbers: none offered in the dialog, one page.
    void one_page()
    {
        print_app_c v;
        int numbers[4] = {-1, -1, -1, -1};
        printout_c::get_dialog_info(numbers[0], numbers[1], numbers[2], numbers[3]);
        QCOMPARE(QList<int>(std::begin(numbers), std::end(numbers)), QList<int>({0, 0, 0, 0}));
        printout_c printout(QStringLiteral("Title"), v.host());
        printout.begin_printing();
        QCOMPARE(printout.page_range().min_page, 1);
        QCOMPARE(printout.page_range().max_page, 1);
        QVERIFY(!printout.has_page(0));
        QVERIFY(printout.has_page(1));
        QVERIFY(!printout.has_page(2));
    }

    // Print Setup edits the frame's one printer; a rejected print dialog
    // prints nothing.
    void setup_and_cancel()
    {
        print_app_c v;
        v.show(command_id::view_month);
        QPrinter* printer = v.frame->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(v.cwd.file(QStringLiteral("none.pdf")));
        bool was_setup = false;
        v.dialogs.then([&](QDialog* d) {
            auto* dialog = qobject_cast<QPageSetupDialog*>(d);
            was_setup = dialog && dialog->printer() == printer && dialog->parentWidget() == v.frame;
            return int{QDialog::Accepted};
        });
        v.frame->dispatch(command_id::file_print_setup);
        QVERIFY(was_setup);
        QCOMPARE(v.frame->printer(), printer);

        v.dialogs.then([](QDialog*) { return int{QDialog::Rejected}; });
        v.frame->dispatch(command_id::file_print);
        QCOMPARE(v.dialogs.unexpected, 0);
        QVERIFY(!QFile::exists(v.cwd.file(QStringLiteral("none.pdf"))));
        QVERIFY(v.answers.asked.empty());
    }
};

QTEST_MAIN(test_printout)
#include "test_printout.moc"
