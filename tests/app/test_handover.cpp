// A file handed to the running window by a later start of the program,
// over the real channel: the later start is the dravix program itself, and
// each question is answered while it ends, as a user answers after it has
// gone.
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/run_window.h"
#include "app_fixture.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "platform/single_instance.h"

namespace {

// Checks how a running window takes a file that a later start passes to it over the
// single-instance channel. The test builds calendar, text and settings files in a temporary
// folder, starts one application object in this process and lets a second start name a file. One
// test runs the real program as a child process and answers the questions after it has ended; the
// other makes the second starts in process while a modal dialog is open. Results are read from the
// window's calendar and from the calendar file on disk, as sorted lists of summaries.
std::string std_path(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

void make_calendar(const QString& path, const std::string& title, const std::vector<std::string>& summaries)
{
    calendar_c book(title, false);
    std::time_t start = 796000000;
    for (const std::string& summary : summaries) {
        auto app = std::make_unique<one_time_appointment_c>();
        // The step comes before the use, so the first appointment starts at 796003600 and the next
        // at 796007200; no two share a start.
        app->set_start(start += 3600);
        app->set_summary(summary);
        book.onetime.add(std::move(app));
    }
    std::string error;
    // A failure here leaves just this helper: the caller goes on, with the test already marked as
    // failed.
    QVERIFY2(write_book_file(std_path(path), book, false, error) == 0, error.c_str());
}

// The summaries of a calendar's own one-time appointments, in the file.
QStringList summaries_in(const QString& path)
{
    calendar_c book(true);
    // An unreadable file yields a marker entry, so the caller's comparison fails with a readable
    // text and not with an empty list that could pass for an empty calendar.
    if (read_calendar_file(std_path(path), book) != 0)
        return {QStringLiteral("<unreadable>")};
    QStringList list;
    for (const auto& app : book.onetime)
        list << QString::fromUtf8(app->summary().data(), qsizetype(app->summary().size()));
    // Sorted, so that the expected lists do not depend on the order in which the container holds
    // the appointments.
    list.sort();
    return list;
}

// The same list from a calendar in memory; a null pointer gives a marker entry and is not
// followed.
QStringList summaries_of(const calendar_c* book)
{
    QStringList list;
    if (!book)
        return {QStringLiteral("<no calendar>")};
    for (const auto& app : book->onetime)
        list << QString::fromUtf8(app->summary().data(), qsizetype(app->summary().size()));
    list.sort();
    return list;
}

}  // namespace

class test_handover : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The channel of the program's own name, in a folder of this test.
        QVERIFY(runtime_.isValid());
        // The child process inherits this environment, so both starts look for the channel in the
        // same folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }

    // The last two columns differ on purpose: in_window is what the window shows after the answer,
    // in_home_file is what home.dvx holds after a final Save.
    void handed_over_file_is_taken_after_the_channel_let_go_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("in_window");
        QTest::addColumn<QStringList>("in_home_file");

        const QStringList typed{QStringLiteral("Dentist"), QStringLiteral("Typed")};
        const QStringList kept{QStringLiteral("Dentist")};
        const QString import_question = QStringLiteral("Import %1 into calendar Home?");
        const QString save_question = QStringLiteral("Do you want to save the changed calendar?");
        // Home holds Dentist on disk and Typed in memory; the import adds the bank call, and the
        // report box that follows is the second question.
        QTest::newRow("import, yes")
            << "notes.txt" << int(mb_answer::yes)
            << QStringList{import_question, QStringLiteral("Added 1 appointments.\nIgnored 0 appointments.")} << "Home"
            << QStringList{QStringLiteral("Call the bank"), QStringLiteral("Dentist"), QStringLiteral("Typed")}
            << QStringList{QStringLiteral("Call the bank"), QStringLiteral("Dentist"), QStringLiteral("Typed")};
        QTest::newRow("import, no") << "notes.txt" << int(mb_answer::no) << QStringList{import_question} << "Home"
                                    << typed << typed;
        // Yes writes Typed to home.dvx before Work replaces the calendar, so the file has both
        // entries although the window shows just Meeting.
        QTest::newRow("calendar, yes") << "work.dvx" << int(mb_answer::yes) << QStringList{save_question} << "Work"
                                       << QStringList{QStringLiteral("Meeting")} << typed;
        QTest::newRow("calendar, no") << "work.dvx" << int(mb_answer::no) << QStringList{save_question} << "Work"
                                      << QStringList{QStringLiteral("Meeting")} << kept;
        // Cancel leaves Home in the window with Typed unsaved; it reaches the file by the Save at
        // the end of the test.
        QTest::newRow("calendar, cancel")
            << "work.dvx" << int(mb_answer::cancel) << QStringList{save_question} << "Home" << typed << typed;
    }
    void handed_over_file_is_taken_after_the_channel_let_go()
    {
        QFETCH(QString, file);
        QFETCH(int, answer);
        QFETCH(QStringList, questions);
        QFETCH(QString, title);
        QFETCH(QStringList, in_window);
        QFETCH(QStringList, in_home_file);

        temp_cwd_c cwd;
        const QString home = cwd.file(QStringLiteral("home.dvx"));
        make_calendar(home, "Home", {"Dentist"});
        make_calendar(cwd.file(QStringLiteral("work.dvx")), "Work", {"Meeting"});
        write_text_file(cwd.file(QStringLiteral("notes.txt")), "1995/03/23 10:00 Call the bank\n");
        write_text_file(cwd.file(QStringLiteral("Dravix.ini")), "[Dravix]\nappfile=" + QFile::encodeName(home) + "\n");

        application_c first(QStringLiteral("Dravix"), single_instance_c::default_name());
        QVERIFY(first.check_single_instance());
        QVERIFY(first.main_window->book());
        auto typed = std::make_unique<one_time_appointment_c>();
        typed->set_start(797000000);
        typed->set_summary("Typed");
        // Added in memory and not to the file, so home.dvx tells afterwards whether the calendar
        // was saved.
        first.main_window->book()->onetime.add(std::move(typed));

        QProcess later;
        // The file is passed by its bare name, which the child resolves in this folder; the
        // question is still expected to show the full path.
        later.setWorkingDirectory(cwd.path());
        later.setProcessChannelMode(QProcess::ForwardedChannels);

        // Every question is answered only once the later start has ended,
        // as a person answers; until then the window's events run, as in a
        // modal box.
        QStringList asked;
        bool first_question = true;
        set_message_answerer([&](const QString& text, mb_icon, mb_buttons buttons) {
            asked << text;
            if (later.state() != QProcess::NotRunning) {
                // The nested loop keeps the first window's events running while the answer is held
                // back, and the timer ends it after 20 seconds if the child hangs.
                QEventLoop loop;
                QTimer bound;
                bound.setSingleShot(true);
                connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
                connect(&later, &QProcess::finished, &loop, &QEventLoop::quit);
                bound.start(20000);
                loop.exec();
            }
            // The row's answer goes to the first question alone. Later ones get OK where that is
            // the sole button, else Cancel, and are still recorded in the list.
            const bool ask = first_question;
            first_question = false;
            return ask ? mb_answer(answer) : (buttons == mb_buttons::ok ? mb_answer::ok : mb_answer::cancel);
        });

        later.start(QStringLiteral(DRAVIX_PROGRAM), {file});
        QVERIFY(later.waitForStarted());
        // This wait runs the event loop, which the first window needs to receive the file; a
        // blocking wait for the child would starve it.
        QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 20000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), questions.size(), 20000);
        // The answerer refers to locals of this test, so it is taken out while they still exist.
        set_message_answerer({});

        QStringList expected;
        for (const QString& q : questions)
            expected << (q.contains(QLatin1String("%1")) ? q.arg(cwd.file(file)) : q);
        QCOMPARE(asked, expected);
        QVERIFY(first.main_window->isVisible());
        QVERIFY(first.main_window->book());
        QCOMPARE(QString::fromStdString(first.main_window->book()->title), title);
        QCOMPARE(summaries_of(first.main_window->book()), in_window);

        // What stays in the window can still be saved.
        answerer_c quiet;
        // Save acts on the calendar now in the window: where Work was opened, home.dvx stays as
        // the answer left it.
        first.main_window->dispatch(command_id::file_save);
        QCOMPARE(quiet.texts(), QStringList());
        QCOMPARE(summaries_in(home), in_home_file);
    }

    // A file handed over while a dialog is open waits until it closes: the
    // dialog may work on the calendar the file would replace.
    void handed_over_file_waits_for_an_open_dialog()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        const QString home = cwd.file(QStringLiteral("home.dvx"));
        make_calendar(home, "Home", {});
        make_calendar(cwd.file(QStringLiteral("work.dvx")), "Work", {});
        write_text_file(cwd.file(QStringLiteral("notes.txt")), "1995/03/23 10:00 Call the bank\n");
        write_text_file(cwd.file(QStringLiteral("Dravix.ini")), "[Dravix]\nappfile=" + QFile::encodeName(home) + "\n");
        application_c first(QStringLiteral("Dravix"), single_instance_c::default_name());
        QVERIFY(first.check_single_instance());

        QDialog dialog(first.main_window);
        dialog.setWindowModality(Qt::ApplicationModal);
        // Shown and not executed, so the test keeps control while the dialog counts as the active
        // modal widget.
        dialog.show();
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        for (const char* name : {"work.dvx", "notes.txt"}) {
            application_c later(QStringLiteral("Dravix"), single_instance_c::default_name());
            later.set_file_to_open(cwd.file(QString::fromLatin1(name)));
            QCOMPARE(later.run().kind, run_result_t::second_instance);
        }
        // A few rounds of events give a file that did not wait the chance to be opened; the title
        // must still be Home.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(first.main_window->book()->title, std::string("Home"));

        dialog.close();
        // Both, in their order.
        QTRY_COMPARE(answers.texts().size(), 2);
        QCOMPARE(first.main_window->book()->title, std::string("Work"));
        // The import question names Work, which proves that the calendar was opened before the
        // notes were imported. Home had no changes, so no save question comes first.
        QCOMPARE(
            answers.texts(),
            (QStringList{QStringLiteral("Import %1 into calendar Work?").arg(cwd.file(QStringLiteral("notes.txt"))),
                         QStringLiteral("Added 1 appointments.\nIgnored 0 appointments.")}));
        QCOMPARE(summaries_of(first.main_window->book()), QStringList{QStringLiteral("Call the bank")});
    }

private:
    // Lives as long as the test object, so the runs of all rows share one channel folder.
    QTemporaryDir runtime_;
};

int main(int argc, char** argv)
{
    guarded_application_c app(argc, argv);
    // Closing a window must not end the event loops these tests wait in.
    QApplication::setQuitOnLastWindowClosed(false);
    test_handover test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_handover.moc"
