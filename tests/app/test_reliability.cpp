// The window as one of several writers of a calendar: the lock it holds
// while a calendar is open.
#include <QFileDialog>
#include <QInputDialog>
#include <QProcess>
#include <QtTest>
#include <chrono>
#include <utime.h>

#include "app_fixture.h"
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
    app_book_c book(title, false);
    for (const std::string& name : includes) {
        QVERIFY2(include_book(book, name) == 0, book.error_text().c_str());
    }
    std::string error;
    QVERIFY2(write_book_file(std_path(path), book, false, error) == 0, error.c_str());
}

// The title of the calendar in a file, or "<unreadable>".
std::string title_in(const QString& path)
{
    app_book_c book(true);
    return read_calendar_file(std_path(path), book) == 0 ? book.title : std::string("<unreadable>");
}

// Whether another holder could take the calendar's lock now (it is let go
// again at once).
bool lock_is_free(const QString& path)
{
    lock_failure_t failure;
    return calendar_lock_c::acquire(std_path(path), std::chrono::milliseconds{0}, failure) != nullptr;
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
        frame()->dispatch(cm_save);
        QVERIFY(answers_->asked.empty());
        QCOMPARE(title_in(work), std::string("Window"));

        // Closed, the calendar is free for the import; opened again, the
        // window has both.
        frame()->dispatch(cm_close);
        const run_t added = run_dravix({QStringLiteral("import"), work, QStringLiteral("in.txt")});
        QCOMPARE(added.code, 0);
        QCOMPARE(added.out, QByteArray("Added 1 appointments.\nIgnored 0 appointments.\n"));
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(work)));
        frame()->dispatch(cm_open);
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
        frame()->dispatch(cm_save_as);
        QVERIFY(lock_is_free(work));
        QVERIFY(!lock_is_free(copy));

        // Close lets it go; a new calendar has no file to lock.
        dialogs_->then([](QDialog* d) {
            qobject_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("Fresh"));
            return int{QDialog::Accepted};
        });
        frame()->dispatch(cm_new);
        QVERIFY(book());
        QVERIFY(lock_is_free(copy));

        // A damaged calendar opens as a partial, untitled copy: it holds no lock.
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(QStringLiteral("data/bad.dvx"))));
        frame()->dispatch(cm_open);
        QVERIFY(book());
        QVERIFY(frame()->document().untitled());
        QVERIFY(lock_is_free(QStringLiteral("data/bad.dvx")));

        // Opening the open calendar again keeps its own lock.
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(copy)));
        frame()->dispatch(cm_open);
        QCOMPARE(answers_->asked.size(), std::size_t{1});  // the damaged file's message
        dialogs_->then(pick_file(QDir::current().absoluteFilePath(copy)));
        frame()->dispatch(cm_open);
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
        frame()->dispatch(cm_open);
        const QString cannot_open = QStringLiteral("Cannot open calendar %1.").arg(busy);
        QCOMPARE(answers_->texts(), QStringList({QStringLiteral("Do you want to save the changed calendar?"),
                                                 in_use(busy, cannot_open)}));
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
        frame()->dispatch(cm_save_as);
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
        frame()->dispatch(cm_open);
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
        frame()->dispatch(cm_save);
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(own));
        const QStringList left{QStringLiteral("work.dvx"), QStringLiteral("work.dvx.backup"),
                               QStringLiteral("work.dv~")};
        QCOMPARE(QDir(QStringLiteral("data")).entryList(QDir::Files), left);
    }

private:
    void start_with(const QString& calendar)
    {
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=" + QFile::encodeName(calendar) + "\n");
        app_ = start_app();
        QVERIFY(app_);
    }
    framewin_c* frame() const { return app_->main_frame; }
    app_book_c* book() const { return app_->main_frame->book(); }

    QTemporaryDir runtime_;
    std::unique_ptr<temp_cwd_c> cwd_;
    std::unique_ptr<answerer_c> answers_;
    std::unique_ptr<dialog_script_c> dialogs_;
    std::unique_ptr<myapp_c> app_;
};

QTEST_MAIN(test_reliability)
#include "test_reliability.moc"
