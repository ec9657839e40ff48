// The window as one of several writers of a calendar: the lock it holds
// while a calendar is open, a calendar file replaced on disk behind its
// back, and includes that would lead back to the calendar.
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QProcess>
#include <QtTest>
#include <chrono>
#include <sys/stat.h>
#include <utime.h>

#include "app/clock_service.h"
#include "app_fixture.h"
#include "datetime/clock.h"
#include "dialogs/calendar_dialogs.h"
#include "fileio/calendar_lock.h"
#include "format/calfile.h"
#include "model/calendar.h"

namespace {

std::string std_path(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

void make_calendar(const QString& path, const std::string& title, const std::vector<std::string>& includes = {})
{
    calendar_c book(title, false);
    for (const std::string& name : includes) {
        QVERIFY2(include_book(book, name) == 0, book.error_text().c_str());
    }
    std::string error;
    QVERIFY2(write_book_file(std_path(path), book, false, error) == 0, error.c_str());
}

// The title of the calendar in a file, or "<unreadable>".
std::string title_in(const QString& path)
{
    calendar_c book(true);
    return read_calendar_file(std_path(path), book) == 0 ? book.title : std::string("<unreadable>");
}

// Whether another holder could take the calendar's lock now (it is let go
// again at once).
bool lock_is_free(const QString& path)
{
    lock_failure_t failure;
    return calendar_lock_c::acquire(std_path(path), std::chrono::milliseconds{0}, failure) != nullptr;
}

// What another program does to the calendar: a new file renamed over it,
// or the old file written anew in place.
void replace_on_disk(const QString& path, const std::string& title, bool in_place)
{
    calendar_c other(title, false);
    if (in_place) {
        write_text_file(path, QByteArray::fromStdString(encode_book(other)));
        return;
    }
    std::string error;
    QVERIFY2(write_book_file(std_path(path), other, false, error) == 0, error.c_str());
}

dialog_script_c::step_t pick_file(const QString& file)
{
    return [file](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        if (!fd)
            return int{QDialog::Rejected};
        fd->selectFile(file);
        return int{QDialog::Accepted};
    };
}

dialog_script_c::step_t include_item(const QString& name)
{
    return [name](QDialog* d) {
        auto* dialog = qobject_cast<include_dialog_c*>(d);
        if (!dialog)
            return int{QDialog::Rejected};
        const auto found = dialog->file_list()->findItems(name, Qt::MatchExactly);
        if (found.isEmpty())
            return int{QDialog::Rejected};
        dialog->file_list()->setCurrentItem(found.front());
        dialog->accept();
        return dialog->result();
    };
}

struct run_t {
    int code;
    QByteArray out;
    QByteArray err;
};

// The dravix program with a subcommand, in the current folder.
run_t run_dravix(const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(QDir::currentPath());
    p.start(QStringLiteral(DRAVIX_PROGRAM), args);
    if (!p.waitForFinished(30000))
        return {-1, {}, "did not finish: " + p.errorString().toUtf8()};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

const QString work = QStringLiteral("data/work.dvx");

// The message about a calendar that another Dravix holds.
QString in_use(const QString& file, const QString& then)
{
    return file + QStringLiteral(": is in use by another Dravix process\n") + then;
}

// The questions about a calendar replaced on disk, for data/work.dvx.
const QString replaced_question = QStringLiteral(
    "Calendar data/work.dvx was changed by another program since it was read or saved.\n"
    "Do you want to save over it?\n"
    "(No reopens it as it is now; Cancel leaves both as they are.)");
const QString reopen_question = QStringLiteral(
    "Do you want to reopen calendar data/work.dvx?\n"
    "The changes made since it was read or saved will be lost.");

}  // namespace

class test_reliability : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The locks of these tests in a runtime folder of their own.
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void init()
    {
        cwd_ = std::make_unique<temp_cwd_c>();
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
        answers_ = std::make_unique<answerer_c>();
        dialogs_ = std::make_unique<dialog_script_c>();
    }
    void cleanup()
    {
        set_now_function({});
        QCOMPARE(dialogs_->unexpected, 0);
        QVERIFY(dialogs_->steps.empty());
        app_.reset();
        dialogs_.reset();
        answers_.reset();
        cwd_.reset();
    }

    void an_import_waits_until_the_window_lets_the_calendar_go()
    {
        make_calendar(work, "Work");
        write_text_file(QStringLiteral("in.txt"), "tomorrow 10:00 Dentist\n");
        start_with(work);
        QVERIFY(book());
        const QByteArray before = read_text_file(work);

        const run_t refused = run_dravix({QStringLiteral("import"), work, QStringLiteral("in.txt")});
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.out, QByteArray());
        QCOMPARE(refused.err, QByteArray("dravix: data/work.dvx: is in use by another Dravix process\n"));
        QCOMPARE(read_text_file(work), before);

        // The window's save writes its changes without a question: nothing
        // was written behind its back.
        book()->set_title("Window");
        frame()->dispatch(command_id::file_save);
        QVERIFY(answers_->asked.empty());
        QCOMPARE(title_in(work), std::string("Window"));

        // Closed, the calendar is free for the import; opened again, the
        // window has both.
        frame()->dispatch(command_id::file_close);
        const run_t added = run_dravix({QStringLiteral("import"), work, QStringLiteral("in.txt")});
        QCOMPARE(added.code, 0);
        QCOMPARE(added.out, QByteArray("Added 1 appointments.\nIgnored 0 appointments.\n"));
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(work)));
        frame()->dispatch(command_id::file_open);
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Window"));
        QCOMPARE(book()->onetime.size(), std::size_t{1});
        QVERIFY(answers_->asked.empty());
    }

    void the_lock_follows_the_calendar()
    {
        make_calendar(work, "Work");
        write_text_file(QStringLiteral("data/bad.dvx"), "Hello, world\n");
        start_with(work);
        QVERIFY(!lock_is_free(work));

        // Save As: the new name is taken, the old one let go.
        const QString copy = QStringLiteral("data/copy.dvx");
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(copy)));
        frame()->dispatch(command_id::file_save_as);
        QVERIFY(lock_is_free(work));
        QVERIFY(!lock_is_free(copy));

        // Close lets it go; a new calendar has no file to lock.
        dialogs_->then([](QDialog* d) {
            qobject_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("Fresh"));
            return int{QDialog::Accepted};
        });
        frame()->dispatch(command_id::file_new);
        QVERIFY(book());
        QVERIFY(lock_is_free(copy));

        // A damaged calendar opens as a partial, untitled copy: it holds no lock.
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(QStringLiteral("data/bad.dvx"))));
        frame()->dispatch(command_id::file_open);
        QVERIFY(book());
        QVERIFY(frame()->document().untitled());
        QVERIFY(lock_is_free(QStringLiteral("data/bad.dvx")));

        // Opening the open calendar again keeps its own lock.
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(copy)));
        frame()->dispatch(command_id::file_open);
        QCOMPARE(answers_->asked.size(), std::size_t{1});  // the damaged file's message
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(copy)));
        frame()->dispatch(command_id::file_open);
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        QVERIFY(book());
        QVERIFY(!lock_is_free(copy));
        app_.reset();
        QVERIFY(lock_is_free(copy));
    }

    void a_calendar_in_use_elsewhere_is_not_opened_or_saved_over()
    {
        make_calendar(work, "Work");
        make_calendar(QStringLiteral("data/busy.dvx"), "Busy");
        const QString busy = QDir::current().absoluteFilePath(QStringLiteral("data/busy.dvx"));
        lock_failure_t failure;
        auto held = calendar_lock_c::acquire(std_path(busy), std::chrono::milliseconds{0}, failure);
        QVERIFY(held);
        const QByteArray busy_before = read_text_file(busy);

        // Open: refused before the open calendar goes.
        start_with(work);
        book()->set_title("Changed");
        answers_->answers = {mb_answer::no};  // the save prompt
        dialogs_->then(pick_file(busy));
        frame()->dispatch(command_id::file_open);
        const QString cannot_open = QStringLiteral("Cannot open calendar %1.").arg(busy);
        QCOMPARE(answers_->texts(),
                 QStringList({QStringLiteral("Do you want to save the changed calendar?"), in_use(busy, cannot_open)}));
        QCOMPARE(answers_->asked.back().icon, mb_icon::warning);
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Changed"));
        QVERIFY(book()->is_changed());
        QCOMPARE(frame()->document().calendar_dialog_data().file_name, std::string("data/work.dvx"));
        QCOMPARE(app_->config.appfile, std::string("data/work.dvx"));
        QVERIFY(!lock_is_free(work));

        // Save As over it: nothing written, the calendar keeps its name.
        answers_->asked.clear();
        answers_->answers = {mb_answer::yes};  // replace the existing file
        dialogs_->then(pick_file(busy));
        frame()->dispatch(command_id::file_save_as);
        QCOMPARE(answers_->texts(), QStringList({busy + QStringLiteral(" already exists.\nDo you want to replace it?"),
                                                 in_use(busy, QStringLiteral("Cannot save calendar."))}));
        QCOMPARE(read_text_file(busy), busy_before);
        QCOMPARE(frame()->document().calendar_dialog_data().file_name, std::string("data/work.dvx"));
        QVERIFY(book()->is_changed());

        // At start-up: no calendar, and the message.
        answers_->asked.clear();
        app_.reset();
        start_with(busy);
        QVERIFY(!book());
        QCOMPARE(answers_->texts(), QStringList({in_use(busy, cannot_open)}));

        // Let go there, it opens.
        held.reset();
        dialogs_->then(pick_file(busy));
        frame()->dispatch(command_id::file_open);
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Busy"));
    }

    void a_save_removes_what_stopped_saves_left()
    {
        make_calendar(work, "Work");
        // Left by a save that was killed an hour ago, and a user's own copy.
        const QString stale = QStringLiteral("data/work.dvx.~a1B2c3");
        const QString own = QStringLiteral("data/work.dvx.backup");
        write_text_file(stale, "half a calendar");
        write_text_file(own, "a copy");
        const utimbuf hour_ago{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
        QCOMPARE(::utime(QFile::encodeName(stale).constData(), &hour_ago), 0);
        QCOMPARE(::utime(QFile::encodeName(own).constData(), &hour_ago), 0);
        start_with(work);
        QVERIFY(QFile::exists(stale));
        book()->set_title("Saved");
        frame()->dispatch(command_id::file_save);
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(own));
        const QStringList left{QStringLiteral("work.dvx"), QStringLiteral("work.dvx.backup"),
                               QStringLiteral("work.dv~")};
        QCOMPARE(QDir(QStringLiteral("data")).entryList(QDir::Files), left);
    }

    // Save, with each answer to the question; the file replaced by a new
    // file, or written anew in place.
    void save_over_a_replaced_calendar_data()
    {
        QTest::addColumn<bool>("in_place");
        QTest::addColumn<QList<mb_answer>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("file_title");
        QTest::addColumn<QString>("book_title");
        const QList<mb_answer> yes{mb_answer::yes};
        QTest::newRow("save over it") << false << yes << QStringList{replaced_question} << "Window"
                                      << "Window";
        QTest::newRow("save over it, rewritten in place") << true << yes << QStringList{replaced_question} << "Window"
                                                          << "Window";
        QTest::newRow("reopen it") << false << QList<mb_answer>{mb_answer::no, mb_answer::yes}
                                   << QStringList{replaced_question, reopen_question} << "Other program"
                                   << "Other program";
        QTest::newRow("reopen declined") << true << QList<mb_answer>{mb_answer::no, mb_answer::no}
                                         << QStringList{replaced_question, reopen_question} << "Other program"
                                         << "Window";
        QTest::newRow("cancel") << false << QList<mb_answer>{mb_answer::cancel} << QStringList{replaced_question}
                                << "Other program"
                                << "Window";
    }
    void save_over_a_replaced_calendar()
    {
        QFETCH(bool, in_place);
        QFETCH(QList<mb_answer>, answers);
        QFETCH(QStringList, asked);
        QFETCH(QString, file_title);
        QFETCH(QString, book_title);
        make_calendar(work, "Work");
        start_with(work);
        book()->set_title("Window");
        replace_on_disk(work, "Other program", in_place);

        answers_->answers.assign(answers.begin(), answers.end());
        frame()->dispatch(command_id::file_save);
        QCOMPARE(answers_->texts(), asked);
        QCOMPARE(answers_->asked.front().icon, mb_icon::warning);
        QCOMPARE(answers_->asked.front().buttons, mb_buttons::yes_no_cancel);
        QCOMPARE(QString::fromStdString(title_in(work)), file_title);
        QVERIFY(book());
        QCOMPARE(QString::fromStdString(book()->title), book_title);
        // Saved or reopened, the window and the file agree again.
        QCOMPARE(book()->is_changed(), file_title != book_title);
        if (file_title == QLatin1String("Window"))
            QCOMPARE(title_in(QStringLiteral("data/work.dv~")), std::string("Other program"));

        // The next Save asks only while the two still differ.
        answers_->asked.clear();
        answers_->answers = {mb_answer::cancel};
        frame()->dispatch(command_id::file_save);
        QCOMPARE(answers_->texts(), file_title == book_title ? QStringList() : QStringList{replaced_question});
    }

    void the_save_prompt_and_the_sleep_save_ask_first()
    {
        make_calendar(work, "Work");
        start_with(work);
        book()->set_title("Window");
        replace_on_disk(work, "Other program", false);

        // Before sleep nobody answers: nothing written, nothing asked.
        QCOMPARE(frame()->clock_service().power_event(clock_service_c::power_suspend), 1);
        QVERIFY(answers_->asked.empty());
        QCOMPARE(title_in(work), std::string("Other program"));

        // Yes on the save prompt, then Cancel: Close stops, all is kept.
        answers_->answers = {mb_answer::yes, mb_answer::cancel};
        frame()->dispatch(command_id::file_close);
        QCOMPARE(answers_->texts(),
                 QStringList({QStringLiteral("Do you want to save the changed calendar?"), replaced_question}));
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Window"));
        QCOMPARE(title_in(work), std::string("Other program"));

        // Yes to both: saved over it, then closed.
        answers_->answers = {mb_answer::yes, mb_answer::yes};
        frame()->dispatch(command_id::file_close);
        QVERIFY(!book());
        QCOMPARE(title_in(work), std::string("Window"));
    }

    // The autosave asks once for each replaced file, and each answer does
    // what it says.
    void autosave_over_a_replaced_calendar_data()
    {
        QTest::addColumn<QList<mb_answer>>("answers");
        QTest::addColumn<QString>("file_title");
        QTest::addColumn<QString>("book_title");
        QTest::newRow("save over it") << QList<mb_answer>{mb_answer::yes} << "Window"
                                      << "Window";
        QTest::newRow("reopen it") << QList<mb_answer>{mb_answer::no, mb_answer::yes} << "Other program"
                                   << "Other program";
        QTest::newRow("cancel") << QList<mb_answer>{mb_answer::cancel} << "Other program"
                                << "Window";
    }
    void autosave_over_a_replaced_calendar()
    {
        QFETCH(QList<mb_answer>, answers);
        QFETCH(QString, file_title);
        QFETCH(QString, book_title);
        make_calendar(work, "Work");
        std::time_t t = 800'000'000;
        set_now_function([&t] { return t; });
        start_with(work);
        frame()->clock_service().timer()->stop();
        frame()->clock_service().timer_tick();
        book()->set_title("Window");
        replace_on_disk(work, "Other program", false);

        answers_->answers.assign(answers.begin(), answers.end());
        t += 301;
        frame()->clock_service().timer_tick();
        QCOMPARE(answers_->asked.front().text, replaced_question);
        QCOMPARE(answers_->asked.size(), std::size_t(answers.size()));
        QCOMPARE(QString::fromStdString(title_in(work)), file_title);
        QCOMPARE(QString::fromStdString(book()->title), book_title);

        // Five minutes on: no question again about the same file.
        answers_->asked.clear();
        t += 301;
        frame()->clock_service().timer_tick();
        QVERIFY(answers_->asked.empty());
        QCOMPARE(QString::fromStdString(title_in(work)), file_title);
        if (file_title == book_title)
            return;

        // Save asks again; a file replaced once more makes the autosave ask again.
        answers_->answers = {mb_answer::cancel};
        frame()->dispatch(command_id::file_save);
        QCOMPARE(answers_->texts(), QStringList{replaced_question});
        replace_on_disk(work, "Third", false);
        answers_->answers = {mb_answer::yes};
        t += 301;
        frame()->clock_service().timer_tick();
        QCOMPARE(answers_->texts(), QStringList({replaced_question, replaced_question}));
        QCOMPARE(title_in(work), std::string("Window"));
        QCOMPARE(title_in(QStringLiteral("data/work.dv~")), std::string("Third"));
    }

    // Under an open dialog the autosave does not ask about a replaced file:
    // a reopen would take the calendar from under the dialog. It asks once
    // the dialog is closed.
    void autosave_asks_only_without_a_dialog()
    {
        make_calendar(work, "Work");
        std::time_t t = 800'000'000;
        set_now_function([&t] { return t; });
        start_with(work);
        frame()->clock_service().timer()->stop();
        frame()->clock_service().timer_tick();
        book()->set_title("Window");
        replace_on_disk(work, "Other program", false);
        const calendar_c* before = book();

        QDialog dialog(frame());
        dialog.setModal(true);
        dialog.show();
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        answers_->answers = {mb_answer::no, mb_answer::yes};
        t += 301;
        frame()->clock_service().timer_tick();
        QCOMPARE(answers_->texts(), QStringList());
        QCOMPARE(book(), before);
        QCOMPARE(book()->title, std::string("Window"));

        dialog.hide();
        t += 301;
        frame()->clock_service().timer_tick();
        QCOMPARE(answers_->texts(), QStringList({replaced_question, reopen_question}));
        QCOMPARE(book()->title, std::string("Other program"));
    }

    // A reopen that finds no calendar leaves the window without one, and
    // the clock goes on.
    void autosave_reopen_that_fails()
    {
        make_calendar(work, "Work");
        std::time_t t = 800'000'000;
        set_now_function([&t] { return t; });
        start_with(work);
        frame()->clock_service().timer()->stop();
        frame()->clock_service().timer_tick();
        book()->set_title("Window");
        QVERIFY(QFile::remove(work));
        QVERIFY(QDir().mkdir(work));

        answers_->answers = {mb_answer::no, mb_answer::yes};
        t += 301;
        frame()->clock_service().timer_tick();
        QCOMPARE(answers_->texts(),
                 QStringList({replaced_question, reopen_question,
                              QStringLiteral("data/work.dvx: Is a directory\n"
                                             "Cannot open calendar data/work.dvx.\nIs a directory")}));
        QVERIFY(!book());
        t += 60;
        frame()->clock_service().timer_tick();
        QVERIFY(lock_is_free(work));
    }

    // Including the calendar itself, or a calendar that includes it, would
    // make a calendar that its next read refuses.
    void include_that_leads_back_is_refused()
    {
        make_calendar(work, "Work");
        make_calendar(QStringLiteral("data/loop.dvx"), "Loop", {"data/work"});
        QVERIFY(::chmod("data/loop.dvx", 0444) == 0);
        start_with(work);
        QVERIFY(book());
        dialogs_->then(include_item(QStringLiteral("loop.dvx")));
        frame()->dispatch(command_id::file_include);
        QCOMPARE(answers_->texts(),
                 QStringList({QStringLiteral("Cannot include calendar data/loop.dvx.\nCalendar includes itself.")}));
        QCOMPARE(answers_->asked.front().icon, mb_icon::warning);
        QVERIFY(book()->includes.empty());
        QVERIFY(!book()->is_changed());

        // A read-only calendar, the only kind the dialog offers, and itself.
        app_.reset();
        QVERIFY(::chmod("data/work.dvx", 0444) == 0);
        answers_->asked.clear();
        start_with(work);
        QVERIFY(book()->readonly);
        dialogs_->then(include_item(QStringLiteral("work.dvx")));
        frame()->dispatch(command_id::file_include);
        QCOMPARE(answers_->texts(),
                 QStringList({QStringLiteral("Cannot include calendar data/work.dvx.\nCalendar includes itself.")}));
        QVERIFY(book()->includes.empty());
        QCOMPARE(title_in(work), std::string("Work"));
    }

private:
    void start_with(const QString& calendar)
    {
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=" + QFile::encodeName(calendar) + "\n");
        app_ = start_app();
        QVERIFY(app_);
    }
    main_window_c* frame() const { return app_->main_window; }
    calendar_c* book() const { return app_->main_window->book(); }

    QTemporaryDir runtime_;
    std::unique_ptr<temp_cwd_c> cwd_;
    std::unique_ptr<answerer_c> answers_;
    std::unique_ptr<dialog_script_c> dialogs_;
    std::unique_ptr<application_c> app_;
};

QTEST_MAIN(test_reliability)
#include "test_reliability.moc"
