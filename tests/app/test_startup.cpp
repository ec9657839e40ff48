// Start of the program: the window, the single-instance rule and the run
// loop with its question after an abnormal end.
#include <QLineEdit>
#include <QScreen>
#include <QtTest>
#include <stdexcept>

#include "app/run_window.h"
#include "app_fixture.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "platform/message_box.h"
#include "datetime/clock.h"

// Exercises application_c from start to end, and run_loop on its own with made-up results.
// Applications that share a channel name find each other, so one process can play both the running
// program and a later start; tests that need no second start take a name of their own. Messages
// are caught by an answerer, which lets a test check what was asked and choose the reply. The
// declaration below lets run_result_t be a column of test data.
Q_DECLARE_METATYPE(run_result_t)

class test_startup : public QObject {
    Q_OBJECT
private slots:
    void window_opens_captioned_dravix()
    {
        temp_cwd_c cwd;
        auto app = start_app();
        QVERIFY(app);
        // Waits until the window system shows the window, which happens some time after start_app
        // returns.
        QVERIFY(QTest::qWaitForWindowExposed(app->main_window));
        QVERIFY(app->main_window->windowTitle().startsWith(QStringLiteral("Dravix")));
        QVERIFY(!app->main_window->windowIcon().isNull());
    }

    // A message at start-up finds the window placed already, so the frame,
    // not the client area, goes to the saved position.
    void placed_before_a_start_up_message()
    {
        temp_cwd_c cwd;
        // Written before the start, because the settings are read while the application starts.
        // The calendar named here does not exist, and that is what brings up the message.
        write_text_file(QStringLiteral("Dravix.ini"),
                        "[Dravix]\nappfile=missing.dvx\nwinx=100\nwiny=50\nwinwidth=500\nwinheight=300\n");
        QString asked;
        // A start value that differs from the saved position, so a question that never came cannot
        // pass.
        QPoint at_question(-1, -1);
        // An answerer of its own, since the position has to be read at the moment of the question.
        // start_app has not returned by then, so the window is looked up among the top-level
        // widgets.
        set_message_answerer([&](const QString& text, mb_icon, mb_buttons) {
            asked = text;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* frame = qobject_cast<main_window_c*>(w))
                    at_question = frame->pos();
            return mb_answer::ok;
        });
        auto app = start_app();
        // The answerer refers to locals of this test, so it is taken away as soon as the start is
        // over.
        set_message_answerer({});
        QVERIFY(app);
        QVERIFY2(asked.startsWith(
                     QStringLiteral("missing.dvx: No such file or directory\nCannot open calendar missing.dvx.")),
                 qPrintable(asked));
        QCOMPARE(at_question, QPoint(100, 50));
        QVERIFY(QTest::qWaitForWindowExposed(app->main_window));
        QCOMPARE(app->main_window->pos(), QPoint(100, 50));
    }

    // A saved position whose caption lies off every screen comes back.
    void caption_stays_in_reach_data()
    {
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<bool>("kept");
        QTest::newRow("top left") << QPoint(0, 0) << true;
        QTest::newRow("inside") << QPoint(300, 200) << true;
        // Forty pixels above the origin the caption is out of reach even though most of the window
        // may still show.
        QTest::newRow("above") << QPoint(100, -40) << false;
        QTest::newRow("left") << QPoint(-3000, 100) << false;
        QTest::newRow("far right") << QPoint(30000, 100) << false;
        QTest::newRow("below") << QPoint(100, 30000) << false;
    }
    void caption_stays_in_reach()
    {
        QFETCH(QPoint, saved);
        QFETCH(bool, kept);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A position that is refused is replaced as a whole: (-3000, 100) becomes the top left
        // corner of the primary screen's available area, and the usable 100 is not kept.
        QCOMPARE(main_window_c::reachable_position(saved), kept ? saved : screen.topLeft());
    }

    void second_instance_raises_the_first_and_ends_with_1()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        const QString channel = test_instance_name();
        auto first = start_app(channel);
        QVERIFY(first);
        // Minimised first, so that being raised is a change the test can see.
        first->main_window->showMinimized();
        QTRY_VERIFY(first->main_window->isMinimized());

        application_c second(QStringLiteral("Dravix"), channel);
        // Runs in this same thread and returns at once, because the channel is taken; no message
        // loop is entered.
        const run_result_t result = second.run();
        QCOMPARE(result.kind, run_result_t::second_instance);
        QCOMPARE(result.code, 1);
        QVERIFY(second.main_window == nullptr);
        // The request reaches the first application through the event loop, which QTRY_VERIFY
        // keeps running while it waits.
        QTRY_VERIFY(!first->main_window->isMinimized());
        QVERIFY(first->main_window->isVisible());

        // The run loop ends at once with the exit code, without a question.
        application_c third(QStringLiteral("Dravix"), channel);
        QCOMPARE(run_loop([&] { return third.run(); }), 1);
        QVERIFY(answers.asked.empty());
    }

    // dravix FILE: the first start opens FILE instead of the calendar of
    // the settings; a later one hands FILE to the running window, which
    // asks about its changes first and then opens it.
    void a_file_named_at_start_is_opened()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        for (const char* title : {"Home", "Work"}) {
            calendar_c book(title, false);
            std::string error;
            // The file takes the title in lower case, so "Home" is written to home.dvx. The path
            // is absolute, as are the two handed over below.
            const std::string path =
                QDir::current().absoluteFilePath(QString::fromLatin1(title).toLower() + ".dvx").toStdString();
            QVERIFY2(write_book_file(path, book, false, error) == 0, error.c_str());
        }
        const QString home = QDir::current().absoluteFilePath(QStringLiteral("home.dvx"));
        const QString work = QDir::current().absoluteFilePath(QStringLiteral("work.dvx"));
        const QString channel = test_instance_name();

        application_c first(QStringLiteral("Dravix"), channel);
        first.set_file_to_open(home);
        // True means that this is the first instance. The call also builds the window and opens
        // the file, so the test needs no message loop of run.
        QVERIFY(first.check_single_instance());
        QVERIFY(first.main_window->book());
        QCOMPARE(first.main_window->book()->title, std::string("Home"));
        // Changes the calendar, so that opening another one has something to ask about.
        first.main_window->book()->onetime.add(std::make_unique<one_time_appointment_c>());

        // No to the question about the changes: they are dropped and the other file is opened.
        answers.answers = {mb_answer::no};
        application_c second(QStringLiteral("Dravix"), channel);
        second.set_file_to_open(work);
        QCOMPARE(second.run().kind, run_result_t::second_instance);
        QTRY_COMPARE(first.main_window->book()->title, std::string("Work"));
        QCOMPARE(answers.texts().size(), 1);
        // The settings follow the calendar opened last, even when another start handed it over.
        QCOMPARE(first.config.appfile, work.toStdString());
    }

    // dravix NOTES.txt: imported into the open calendar after asking; with
    // no calendar open the user is told what to do.
    void a_text_file_named_at_start_is_imported()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        write_text_file(QStringLiteral("notes.txt"), "1995/03/23 10:00 Call the bank\n");
        const QString notes = QDir::current().absoluteFilePath(QStringLiteral("notes.txt"));
        const QString channel = test_instance_name();

        application_c first(QStringLiteral("Dravix"), channel);
        first.set_file_to_open(notes);
        QVERIFY(first.check_single_instance());
        QVERIFY(!first.main_window->book());
        // The start itself succeeds; the text file leads to this advice and the window stays
        // without a calendar.
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("No calendar is open to import %1 into.\nOpen or "
                                                             "create a calendar, then use Transfer > Import.")
                                                  .arg(notes)});
        // A text file must not be remembered as the calendar to open next time.
        QVERIFY(first.config.appfile.empty());

        dialog_script_c dialogs;
        // Answers the dialog of the New command, whose first line edit takes the title. The title
        // Home comes back in the import question below.
        dialogs.then([](QDialog* d) {
            d->findChild<QLineEdit*>()->setText(QStringLiteral("Home"));
            return int{QDialog::Accepted};
        });
        first.main_window->dispatch(command_id::file_new);
        // Forgets the advice from the first start, so that the final comparison holds the messages
        // of the hand-over alone.
        answers.asked.clear();
        answers.answers = {mb_answer::yes};
        application_c second(QStringLiteral("Dravix"), channel);
        second.set_file_to_open(notes);
        QCOMPARE(second.run().kind, run_result_t::second_instance);
        QTRY_COMPARE(first.main_window->book()->onetime.size(), std::size_t{1});
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma in the list would otherwise split the macro's arguments.
        QCOMPARE(answers.texts(), (QStringList{QStringLiteral("Import %1 into calendar Home?").arg(notes),
                                               QStringLiteral("Added 1 appointments.\nIgnored 0 appointments.")}));
    }

    void abnormal_question_data()
    {
        QTest::addColumn<run_result_t>("result");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // Status 0 gives an empty caption and an empty text, which stand for no question.
        QTest::newRow("normal end") << run_result_t{run_result_t::status, 0, {}} << QString() << QString();
        QTest::newRow("status") << run_result_t{run_result_t::status, 3, {}} << QStringLiteral("Abnormal Termination")
                                << QStringLiteral("Run returned 3\nRun Again?");
        // Any status other than 0 counts as abnormal, the negative ones too.
        QTest::newRow("negative status") << run_result_t{run_result_t::status, -2, {}}
                                         << QStringLiteral("Abnormal Termination")
                                         << QStringLiteral("Run returned -2\nRun Again?");
        QTest::newRow("message") << run_result_t{run_result_t::exception, -1, "Disk on fire"}
                                 << QStringLiteral("Abnormal Termination, uncaught xmsg")
                                 << QStringLiteral("Disk on fire\nRun Again?");
        // An exception with an empty message is worded like one of unknown type, so the user does
        // not see a bare "Run Again?".
        QTest::newRow("empty message") << run_result_t{run_result_t::exception, -1, ""}
                                       << QStringLiteral("Abnormal Termination, uncaught ...")
                                       << QStringLiteral("Unknown Exception\nRun Again?");
        QTest::newRow("no message") << run_result_t{run_result_t::unknown_exception, -1, {}}
                                    << QStringLiteral("Abnormal Termination, uncaught ...")
                                    << QStringLiteral("Unknown Exception\nRun Again?");
    }
    void abnormal_question()
    {
        QFETCH(run_result_t, result);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        // The leading :: is needed, because inside this class the plain name means the test
        // method.
        const abnormal_question_t q = ::abnormal_question(result);
        QCOMPARE(q.caption, caption);
        QCOMPARE(q.text, text);
    }

    void run_loop_runs_again_on_yes()
    {
        answerer_c answers;
        // Two answers serve three runs: the last result has status 0 and ends the loop without a
        // question.
        answers.answers = {mb_answer::yes, mb_answer::yes};
        std::vector<run_result_t> results = {
            {run_result_t::status, 3, {}},
            {run_result_t::exception, -1, "boom"},
            {run_result_t::status, 0, {}},
        };
        std::size_t runs = 0;
        // Each run takes the next result, and the loop returns the code of the last one. The
        // counter then shows that the loop stopped after the third run.
        QCOMPARE(run_loop([&] { return results[runs++]; }), 0);
        QCOMPARE(runs, std::size_t{3});
        QCOMPARE(answers.texts(),
                 QStringList({QStringLiteral("Run returned 3\nRun Again?"), QStringLiteral("boom\nRun Again?")}));
        QCOMPARE(answers.asked[0].icon, mb_icon::stop);
        QCOMPARE(answers.asked[0].buttons, mb_buttons::yes_no);
    }

    void run_loop_ends_on_no()
    {
        answerer_c answers;
        answers.answers = {mb_answer::no, mb_answer::no, mb_answer::no};
        // After No the loop returns the status as it was, here 7; a run that ended by an exception
        // gives -1.
        QCOMPARE(run_loop([] { return run_result_t{run_result_t::status, 7, {}}; }), 7);
        // The return type has to be spelled out, since a lambda that only throws would be taken to
        // return void. The text of the question comes from what().
        QCOMPARE(run_loop([]() -> run_result_t { throw std::runtime_error("bad"); }), -1);
        // A thrown int carries no message, so the question says "Unknown Exception".
        QCOMPARE(run_loop([]() -> run_result_t { throw 42; }), -1);
        QCOMPARE(answers.texts(),
                 QStringList({QStringLiteral("Run returned 7\nRun Again?"), QStringLiteral("bad\nRun Again?"),
                              QStringLiteral("Unknown Exception\nRun Again?")}));
    }

    // An exception thrown while an event is handled ends the message loop
    // and comes back as the run's result.
    void exception_in_event_ends_the_run()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        application_c app(QStringLiteral("Dravix"), test_instance_name());
        // Set before run, the timer fires once the message loop is turning, so the exception comes
        // out of an event and not out of the start-up.
        QTimer::singleShot(0, [] { throw std::runtime_error("event failed"); });
        const run_result_t result = app.run();
        QCOMPARE(result.kind, run_result_t::exception);
        QCOMPARE(QString::fromStdString(result.message), QStringLiteral("event failed"));
    }

    // Exit ends the message loop with status 0.
    void exit_ends_the_run_with_0()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        application_c app(QStringLiteral("Dravix"), test_instance_name());
        // main_window is read when the timer fires, not here, where run has not yet built the
        // window.
        QTimer::singleShot(0, [&] { app.main_window->dispatch(command_id::file_exit); });
        const run_result_t result = app.run();
        QCOMPARE(result.kind, run_result_t::status);
        QCOMPARE(result.code, 0);
        QVERIFY(answers.asked.empty());
    }
};

// Written out instead of QTEST_MAIN, because the tests need guarded_application_c as the
// application object.
int main(int argc, char** argv)
{
    guarded_application_c app(argc, argv);
    // The tests close their windows as they go. By default Qt quits the application when the last
    // window closes, which could end the event loop of a later test.
    QApplication::setQuitOnLastWindowClosed(false);
    test_startup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
