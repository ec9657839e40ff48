// dravix print as a user runs it, without a display: the pages of a month,
// a week range and a day range read back from the PDF, the landscape page,
// the safe replacement of an older PDF, and failures that write nothing.
// Also the pages of a period, computed in this process.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>

#include "datetime/clock.h"
#include "datetime/test_env.h"
#include "datetime/timeval.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "pdf_reader.h"
#include "print/print_command.h"

namespace {

// The code stays -1 unless the program ran to a normal end, so a run that never started, timed out
// or crashed matches none of the expected codes 0, 1 and 2.
struct run_t {
    int code = -1;
    QString err;
};

// dravix with `args` in `folder`, without a display or a platform chosen
// for it, as from a terminal without a desktop.
run_t run_dravix(const QString& folder, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These are taken out of the copied environment, so the result does not depend on the desktop
    // of whoever runs the tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // The child gets the same zone that init() sets in this process; otherwise the dates worked
    // out here and those on the pages could differ by a day.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(DRAVIX_PROGRAM), args);
    run_t result;
    // Ten seconds to start and a minute to finish. Leaving early returns the untouched result, and
    // the QProcess destructor kills a child that is still running.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return result;
    // After a crash exitCode() means nothing, so it is replaced by -1.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Midday keeps a test date clear of both ends of its day.
std::time_t noon(int year, int month, int day)
{
    return local_moment(year, month, day, 12);
}

// The appointment is handed to the book with std::move, so `a` must not be used after the last
// line.
void add(calendar_c& book, std::time_t start, const std::string& summary)
{
    auto a = std::make_unique<one_time_appointment_c>(false);
    a->set_start(start);
    a->set_duration(3600);
    a->set_summary(summary);
    book.onetime.add(std::move(a));
}

// "work.dvx" titled "Work" with appointments in March and April 1995.
bool write_calendar(const QString& path)
{
    // The tests count on where these dates fall: March 22 and 24 lie in the week of March 20 to
    // 26, March 28 and April 2 in the week of March 27 to April 2. Moving one changes the words
    // expected in pages_of_a_period_data().
    calendar_c book("Work", false);
    add(book, local_moment(1995, 3, 9, 8), "Dentist");
    add(book, local_moment(1995, 3, 22, 10), "Review");
    add(book, local_moment(1995, 3, 24, 15), "Concert");
    add(book, local_moment(1995, 3, 28, 9), "Audit");
    add(book, local_moment(1995, 4, 2, 11), "Brunch");
    std::string error;
    // Zero means success. The error text is dropped, so a failure shows only as false.
    return write_book_file(path.toStdString(), book, false, error) == 0;
}

// Hidden files are listed too, so that a leftover temporary file with a leading dot would fail the
// exact comparisons. The order is by name, and the expected lists must be written in that order.
QStringList files_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What the page of `today` shows: the day's long date, the week's day
// numbers, the month's name and year.
QStringList words_of_today(const QString& view, std::time_t today)
{
    // Splitting at spaces alone leaves the commas on the words, as they are read from the page:
    // "Wednesday, March 22, 1995" gives "Wednesday,", "March", "22," and "1995". The %-d drops the
    // leading zero of a day below 10.
    if (view == QLatin1String("day"))
        return QString::fromStdString(local_format(today, "%A, %B %-d, %Y")).split(QLatin1Char(' '));
    if (view == QLatin1String("week")) {
        QStringList days;
        for (int i = 0; i < 7; ++i)
            days << QString::number(local_fields(pane_noon(today, i)).tm_mday);
        return days;
    }
    return QString::fromStdString(local_format(today, "%B %Y")).split(QLatin1Char(' '));
}

// "Week %d" of the week of `today`: the number.
QString week_number(std::time_t today)
{
    // Whole sevens of the zero-based day of the year, counted at the first day of the week. For
    // March 20, 1995 that day is 78, and 78 / 7 + 1 = 12; a week later 85 / 7 + 1 = 13.
    return QString::number(local_fields(pane_noon(today, 0)).tm_yday / 7 + 1);
}

// The word that follows the first `word` of a page.
QString word_after(const pdf_page_t& page, const QString& word)
{
    // Written as i + 1 < size() because size() - 1 would wrap around on a page without words. If
    // `word` is missing or stands last, the result is an empty string, which equals no week
    // number.
    for (std::size_t i = 0; i + 1 < page.words.size(); ++i)
        if (page.words[i].text == word)
            return page.words[i + 1].text;
    return QString();
}

QString day_text(std::time_t t)
{
    return QString::fromStdString(local_format(t, "%Y-%m-%d"));
}

}  // namespace

// Most tests run the real program in a temporary folder and look at what it leaves there;
// page_dates() calls the page computation directly. QtTest runs init() and cleanup() around each
// data row, so each row starts with work.dvx as the only file, which the exact folder listings
// rely on.
class test_print_command : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The zone comes first, since write_calendar() turns local dates into moments. A check
        // that fails here makes QtTest skip the test itself.
        set_tz("UTC");
        QVERIFY(dir_.isValid());
        QVERIFY(write_calendar(dir_.filePath(QStringLiteral("work.dvx"))));
    }

    void cleanup()
    {
        // Cleared here and not at the end of page_dates(), because a failed QCOMPARE returns from
        // the test at once and would leave the fixed clock to the tests after it.
        set_now_function({});
        for (const QString& name : files_in(dir_.path()))
            QFile::remove(dir_.filePath(name));
    }

    // Pages and what each holds, for the three views.
    void pages_of_a_period_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("orientation");
        // Words that every page holds in its turn: page number, words.
        QTest::addColumn<QList<QStringList>>("words");
        QTest::newRow("a month") << QStringList{"--from", "1995/03/01"} << 1 << "portrait"
                                 << QList<QStringList>{{"March", "1995", "Work", "1", "15", "31", "Dentist", "Review",
                                                        "Concert", "Audit"}};
        // The period starts and ends inside a month, yet each month it touches gets a page:
        // February, March and April.
        QTest::newRow("months of a range")
            << QStringList{"--view", "month", "--from", "1995/02/20", "--to", "1995/04/02"} << 3 << "portrait"
            << QList<QStringList>{{"February", "28"}, {"March", "31", "Audit"}, {"April", "30", "Brunch"}};
        // Wednesday to Sunday of the following week: the first page still begins on Monday the
        // 20th, before the period does.
        QTest::newRow("a week range, landscape")
            << QStringList{"--view", "week", "--from", "1995/03/22", "--to", "1995/04/02", "--landscape"} << 2
            << "landscape"
            << QList<QStringList>{{"Week", "12", "Monday", "Sunday", "20", "26", "Review", "Concert"},
                                  {"Week", "13", "27", "2", "Audit", "Brunch"}};
        // Thursday has no appointment but keeps its page, recognised by its date and hour labels.
        QTest::newRow("a day range") << QStringList{"--view", "day", "--from", "1995/03/22", "--to", "1995/03/24"} << 3
                                     << "portrait"
                                     << QList<QStringList>{{"Wednesday,", "22,", "7:00", "19:00", "Review"},
                                                           {"Thursday,", "23,", "7:00", "19:00"},
                                                           {"Friday,", "24,", "15:00", "Concert"}};
    }

    void pages_of_a_period()
    {
        QFETCH(QStringList, args);
        QFETCH(int, pages);
        QFETCH(QString, orientation);
        QFETCH(QList<QStringList>, words);
        // The bare file names work because the program runs with the test folder as its working
        // directory.
        const run_t run = run_dravix(dir_.path(), QStringList{"print", "work.dvx", "out.pdf"} + args);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.err, QString());
        pdf_t pdf;
        QString why;
        QVERIFY2(read_pdf(dir_.filePath(QStringLiteral("out.pdf")), pdf, why), qPrintable(why));
        QCOMPARE(pdf.pages, pages);
        QCOMPARE(pdf.title, QStringLiteral("Work"));
        // This must hold before the loop, which indexes pdf.text by page number; on failure
        // QCOMPARE leaves the test. Each row must likewise give `words` one list per page.
        QCOMPARE(static_cast<int>(pdf.text.size()), pages);
        for (int i = 0; i < pages; ++i) {
            const pdf_page_t& page = pdf.text[static_cast<std::size_t>(i)];
            QCOMPARE(page.size.width() > page.size.height() ? QStringLiteral("landscape") : QStringLiteral("portrait"),
                     orientation);
            for (const QString& word : words[i])
                QVERIFY2(page.has(word), qPrintable(QStringLiteral("page %1: %2").arg(i + 1).arg(word)));
        }
        // The page of another period shows none of the appointments of
        // another: the day pages hold their own day alone.
        if (args.contains(QStringLiteral("day")))
            QVERIFY(!pdf.text[1].has(QStringLiteral("Review")));
        // Nothing besides the calendar and the PDF: no temporary file, and no backup, as there was
        // no older out.pdf.
        QCOMPARE(files_in(dir_.path()), QStringList({"out.pdf", "work.dvx"}));
    }

    // Without a period: the one page that holds today, in each view.
    void the_page_of_today_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("day") << "day";
        QTest::newRow("week") << "week";
        QTest::newRow("month") << "month";
    }

    void the_page_of_today()
    {
        QFETCH(QString, view);
        // The program reads the clock in its own process, where set_now_function() has no effect,
        // so the real time is taken on both sides of the run.
        const std::time_t before = now();
        const run_t run = run_dravix(dir_.path(), {"print", "work.dvx", "today.pdf", "--view", view});
        const std::time_t after = now();
        QCOMPARE(run.code, 0);
        pdf_t pdf;
        QString why;
        QVERIFY2(read_pdf(dir_.filePath(QStringLiteral("today.pdf")), pdf, why), qPrintable(why));
        QCOMPARE(pdf.pages, 1);
        // Run across midnight, the page may be that of either day.
        QString missing;
        // One matching day is enough: the loop stops with `missing` empty. If neither matches, the
        // message lists what the page lacks for `after`, the last one tried.
        for (const std::time_t today : {before, after}) {
            missing.clear();
            for (const QString& word : words_of_today(view, today))
                if (!pdf.text[0].has(word))
                    missing += word + QLatin1Char(' ');
            // Looking for the number anywhere on the page would prove little, since week 12 could
            // be mistaken for a day numbered 12. So the word right after "Week" is compared.
            if (view == QLatin1String("week") && word_after(pdf.text[0], QStringLiteral("Week")) != week_number(today))
                missing += QStringLiteral("Week ") + week_number(today);
            if (missing.isEmpty())
                break;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // A portrait month's narrow cells wrap the lines, and shrink them where
    // a word would have to be broken, so that every summary is read whole
    // inside its cell.
    void month_cells_show_whole_summaries()
    {
        // Where each cell lies, in fractions of the printable area (March
        // 1995 begins on a Wednesday): the cell's left, top, right, bottom.
        const struct {
            const char* name;
            int day;
            // The columns are 17 % wide and the five rows 18 % high, below a title strip of 10 %.
            // Wednesday is the third column, from 2 * 0.17 = 0.34 to 0.51, and the 22nd is in the
            // fourth row, from 0.10 + 3 * 0.18 = 0.64 to 0.82. Saturday has only the upper half of
            // its cell, down to 0.73.
            QRectF cell;
            QStringList summaries;
        } days[] = {
            {"two long lines on a Wednesday",
             22,
             QRectF(QPointF(0.34, 0.64), QPointF(0.51, 0.82)),
             {"Parents evening at the primary school", "Quarterly budget review with finance"}},
            {"a word as wide as a Saturday", 25, QRectF(QPointF(0.85, 0.64), QPointF(1.0, 0.73)), {"Football"}},
        };
        calendar_c book("Busy", false);
        // Summaries of the same day start three hours apart, at 9:15 and 12:15.
        for (const auto& day : days)
            for (int i = 0; i < day.summaries.size(); ++i)
                add(book, local_moment(1995, 3, day.day, 9 + 3 * i, 15), day.summaries[i].toStdString());
        std::string error;
        QVERIFY(write_book_file(dir_.filePath(QStringLiteral("busy.dvx")).toStdString(), book, false, error) == 0);
        QCOMPARE(run_dravix(dir_.path(), {"print", "busy.dvx", "busy.pdf", "--from", "1995/03/01"}).code, 0);
        pdf_t pdf;
        QString why;
        QVERIFY2(read_pdf(dir_.filePath(QStringLiteral("busy.pdf")), pdf, why), qPrintable(why));
        const pdf_page_t& page = pdf.text.at(0);
        QVERIFY(page.size.height() > page.size.width());
        // The printable area lies 10 mm inside the paper's edges; the cells
        // are whole pixels, give or take.
        const double margin = 10 / 25.4 * 72;
        // The margin is 10 mm in points, about 28.35, and is taken off on both sides, so width and
        // height each lose about 56.7.
        const QSizeF area = page.size - QSizeF(2 * margin, 2 * margin);
        for (const auto& day : days) {
            // The boxes of the words are measured from the paper's edge, so the margin is added
            // after scaling. On a page 595 points wide the left side 0.34 becomes 28.35 + 0.34 *
            // 538.3, about 211.4; two points of slack are then given on each side.
            const QRectF cell =
                QRectF(QPointF(margin + day.cell.left() * area.width(), margin + day.cell.top() * area.height()),
                       QPointF(margin + day.cell.right() * area.width(), margin + day.cell.bottom() * area.height()))
                    .adjusted(-2, -2, 2, 2);
            for (const QString& summary : day.summaries) {
                for (const QString& word : summary.split(QLatin1Char(' '))) {
                    // Only one match is examined, so a word must not occur twice among the
                    // summaries, or the second one would go unchecked.
                    const auto found = page.first(word);
                    QVERIFY2(found, qPrintable(QStringLiteral("%1: %2").arg(day.name, word)));
                    QVERIFY2(cell.contains(found->box), qPrintable(QStringLiteral("%1: %2 at %3, %4 - %5, %6")
                                                                       .arg(day.name, word)
                                                                       .arg(found->box.left())
                                                                       .arg(found->box.top())
                                                                       .arg(found->box.right())
                                                                       .arg(found->box.bottom())));
                }
            }
        }
        QVERIFY(!page.has(QStringLiteral("\u2026")));
    }

    // An older PDF is replaced safely: it becomes the backup.
    void replaces_an_older_pdf()
    {
        QFile old(dir_.filePath(QStringLiteral("out.pdf")));
        // The old content is deliberately no PDF: that read_pdf() succeeds at the end shows the
        // file was really replaced.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        // Closing writes the bytes to disk before the program looks at the file.
        old.close();
        QCOMPARE(run_dravix(dir_.path(), {"print", "work.dvx", "out.pdf", "--from", "1995/03/01"}).code, 0);
        // The backup's name has a tilde in place of the last letter, and it sorts after out.pdf
        // because "~" comes after "f".
        QCOMPARE(files_in(dir_.path()), QStringList({"out.pdf", "out.pd~", "work.dvx"}));
        QFile backup(dir_.filePath(QStringLiteral("out.pd~")));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), QByteArray("older"));
        pdf_t pdf;
        QString why;
        QVERIFY2(read_pdf(old.fileName(), pdf, why), qPrintable(why));
        QCOMPARE(pdf.pages, 1);
    }

    // Failures: exit code and message, and nothing written.
    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        // The rows expect 1 when a file cannot be read or written and 2 when the arguments are
        // wrong.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing calendar") << QStringList{"print", "missing.dvx", "out.pdf"} << 1
                                          << "dravix: missing.dvx: No such file or directory\n"
                                             "Cannot open calendar missing.dvx.\nNo such file or directory\n";
        QTest::newRow("output in a missing folder")
            << QStringList{"print", "work.dvx", "none/out.pdf"} << 1
            << "dravix: none/out.pdf: No such file or directory\nCannot open file\nNo such file or directory\n";
        // The path leads through work.dvx, which is a file, hence "Not a directory" and not "No
        // such file".
        QTest::newRow("output inside a file") << QStringList{"print", "work.dvx", "work.dvx/out.pdf"} << 1
                                              << "dravix: work.dvx/out.pdf: Not a directory\n";
        QTest::newRow("output is a folder") << QStringList{"print", "work.dvx", "."} << 1
                                            << "dravix: .: Is a directory\nCannot open file\nIs a directory\n";
        QTest::newRow("no output") << QStringList{"print", "work.dvx"} << 2
                                   << "Usage: dravix print FILE OUT [--view day|week|month] [--from WHEN] [--to WHEN] "
                                      "[--landscape]\n";
        QTest::newRow("unknown view") << QStringList{"print", "work.dvx", "out.pdf", "--view", "year"} << 2
                                      << "dravix print: unknown view 'year'\n";
        QTest::newRow("unreadable date") << QStringList{"print", "work.dvx", "out.pdf", "--to", "someday"} << 2
                                         << "dravix print: cannot read the date 'someday'\n";
        // The day view puts these two dates on different pages; in the month view both would
        // belong to March.
        QTest::newRow("period backwards") << QStringList{"print",  "work.dvx",   "out.pdf", "--view",    "day",
                                                         "--from", "1995/03/05", "--to",    "1995/03/01"}
                                          << 2 << "dravix print: the period ends before it begins\n";
    }

    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const run_t run = run_dravix(dir_.path(), args);
        QCOMPARE(run.code, code);
        // Only the beginning is compared, so the program may print more after the expected
        // message.
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
        // The calendar alone remains: neither an output file nor a partial one was left behind.
        QCOMPARE(files_in(dir_.path()), QStringList({"work.dvx"}));
    }

    // The pages of a period and the date each shows.
    void page_dates_data()
    {
        // The view and the moments travel as int and qint64, types that QtTest columns take
        // without registration; page_dates() casts them back.
        QTest::addColumn<int>("view");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("today");
        QTest::addColumn<QStringList>("dates");
        const int day = int(view_kind::day);
        const int week = int(view_kind::week);
        const int month = int(view_kind::month);
        // A today outside all the periods below, for the rows in which it must not influence a
        // date.
        const qint64 far = noon(2001, 6, 1);
        // A month's page is dated the first, even when the period starts on the 15th.
        QTest::newRow("months across a new year") << month << qint64(noon(1994, 12, 15)) << qint64(noon(1995, 2, 1))
                                                  << far << QStringList{"1994-12-01", "1995-01-01", "1995-02-01"};
        // January holds today, so its page is dated the 20th; its neighbours keep the first.
        QTest::newRow("the month of today shows today")
            << month << qint64(noon(1994, 12, 15)) << qint64(noon(1995, 2, 1)) << qint64(noon(1995, 1, 20))
            << QStringList{"1994-12-01", "1995-01-20", "1995-02-01"};
        // Two successive days, but two pages: the Sunday closes the week of March 20 and the
        // Monday opens the next.
        QTest::newRow("a Sunday and the Monday after") << week << qint64(noon(1995, 3, 26)) << qint64(noon(1995, 3, 27))
                                                       << far << QStringList{"1995-03-20", "1995-03-27"};
        // December 31, 1996 is a Tuesday and January 5, 1997 the Sunday after, so one page dated
        // Monday, December 30 covers both.
        QTest::newRow("a week across a new year")
            << week << qint64(noon(1996, 12, 31)) << qint64(noon(1997, 1, 5)) << far << QStringList{"1996-12-30"};
        // The end lies almost a day before the beginning by the clock, yet both are on March 24:
        // the order is judged by days, not by moments.
        QTest::newRow("one day, late and early")
            << day << qint64(local_moment(1995, 3, 24, 23, 59)) << qint64(local_moment(1995, 3, 24, 0, 0)) << far
            << QStringList{"1995-03-24"};
        QTest::newRow("a leap day") << day << qint64(noon(1996, 2, 28)) << qint64(noon(1996, 3, 1)) << far
                                    << QStringList{"1996-02-28", "1996-02-29", "1996-03-01"};
        // From the function, a reversed period yields an empty list; the message and exit code 2
        // are checked in failures().
        QTest::newRow("backwards") << day << qint64(noon(1995, 3, 25)) << qint64(noon(1995, 3, 24)) << far
                                   << QStringList{};
        QTest::newRow("the last month that can be stored")
            << month << qint64(noon(2037, 11, 5)) << qint64(noon(2037, 12, 31)) << far
            << QStringList{"2037-11-01", "2037-12-01"};
    }

    void page_dates()
    {
        QFETCH(int, view);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, today);
        QFETCH(QStringList, dates);
        // `today` is captured by value, since the function outlives this call until cleanup()
        // clears it.
        set_now_function([today] { return static_cast<std::time_t>(today); });
        QStringList got;
        for (std::time_t t : print_page_dates(static_cast<view_kind>(view), from, to)) {
            // Each page's moment must be at noon, whatever the hour of `from`.
            QCOMPARE(local_fields(t).tm_hour, 12);
            got << day_text(t);
        }
        QCOMPARE(got, dates);
    }

private:
    // One folder for the whole run, emptied by cleanup() between rows; its destructor removes it.
    QTemporaryDir dir_;
};

// Supplies main() and runs the private slots. The .moc file must be included after the class,
// because Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(test_print_command)
#include "test_print_command.moc"
