// The calendar file commands: New, Open, Close, Save, Save As, the save
// prompt, start-up with `appfile`, Include and Exclude, and their messages.
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <sys/stat.h>

#include "platform/gui_text.h"
#include "app_fixture.h"
#include "datetime/clock.h"
#include "dialogs/calendar_dialogs.h"
#include "model/calendar.h"
#include "format/calfile.h"

namespace {

// Writes a calendar file with a title (and included books) directly.
void make_calendar(const QString& path, const std::string& title, const std::vector<std::string>& includes = {})
{
    // QVERIFY2 leaves only the function it stands in, so a failure here marks the test failed but
    // the calling test still runs on. The helper has to return void for the same reason.
    calendar_c book(title, false);
    for (const std::string& name : includes) {
        QVERIFY2(include_book(book, name) == 0, book.error_text().c_str());
    }
    std::string error;
    QVERIFY2(write_book_file(path.toStdString(), book, false, error) == 0, error.c_str());
}

// Call this after the file has been written, since mode 0444 takes away the owner's write
// permission too. Replacing or removing the file through its folder is still possible, as the
// folder's own mode decides that.
void set_read_only(const QString& path)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
}

// Dialog steps.
dialog_script_c::step_t enter_title(const QString& title)
{
    // The title is captured by value because the step runs later, when a command opens its dialog.
    // A dialog of another type is rejected, so the test then fails on its own checks instead of
    // using a null pointer.
    return [title](QDialog* d) {
        auto* input = qobject_cast<QInputDialog*>(d);
        if (!input)
            return int{QDialog::Rejected};
        input->setTextValue(title);
        return int{QDialog::Accepted};
    };
}

// Picks `file` in a file dialog; `dir` receives the folder it started in.
dialog_script_c::step_t pick_file(const QString& file, QString* dir = nullptr, QString* title = nullptr)
{
    // The copy capture copies the two pointers, not the strings behind them. The strings must
    // therefore still exist when the command that opens the dialog is dispatched.
    return [=](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        if (!fd)
            return int{QDialog::Rejected};
        // The folder is read before selectFile, because selecting an absolute path moves the
        // dialog to that file's folder and the starting folder would be lost.
        if (dir)
            *dir = fd->directory().absolutePath();
        fd->selectFile(file);
        // This is read after the selection because the field shows the title of the selected file.
        // The "<no field>" text tells a missing field from an empty title.
        if (title) {
            auto* field = fd->findChild<QLineEdit*>(QStringLiteral("calendar_title"));
            *title = field ? field->text() : QStringLiteral("<no field>");
        }
        return int{QDialog::Accepted};
    };
}

dialog_script_c::step_t cancel_dialog(QString* dir = nullptr, QStringList* proposed = nullptr)
{
    return [=](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        if (dir && fd)
            *dir = fd->directory().absolutePath();
        // "fileNameEdit" is the object name Qt gives the name field of its own widget dialog; a
        // native dialog has no such child. Splitting an empty field gives a list with one empty
        // string, not an empty list.
        if (proposed && fd)
            *proposed = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().split(QLatin1Char(' '));
        return int{QDialog::Rejected};
    };
}

// The path is resolved against the current directory at the time of the call, and the file need
// not exist. Call it only while the test's own folder is current.
QString abs(const QString& relative)
{
    return QDir::current().absoluteFilePath(relative);
}

std::string std_abs(const QString& relative)
{
    return QFile::encodeName(abs(relative)).toStdString();
}

}  // namespace

// Each test first puts its files in place, then calls start(), queues dialog steps and message
// answers, and dispatches commands. Steps and answers must be queued before the dispatch, because
// the command uses them before it returns. A function named with the ending _data supplies the
// rows for the test of the same name, and init and cleanup run around every row.
class test_files : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The folder comes first, so that the "data" folder made next lands inside it. The
        // answerer and the dialog script are set up before any test calls start(), because
        // start-up itself can raise messages.
        cwd_ = std::make_unique<temp_cwd_c>();
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
        answers_ = std::make_unique<answerer_c>();
        dialogs_ = std::make_unique<dialog_script_c>();
    }
    void cleanup()
    {
        // A dialog that no step was queued for fails the test here, and so does a queued step that
        // no dialog used. Tests rely on this to show that a command stopped before its next
        // dialog.
        QCOMPARE(dialogs_->unexpected, 0);
        QVERIFY(dialogs_->steps.empty());
        // The application goes first, while the objects that answer its dialogs and messages still
        // exist and its folder is still current. The folder goes last.
        app_.reset();
        dialogs_.reset();
        answers_.reset();
        cwd_.reset();
    }

    void new_save_as_and_save_keep_a_backup()
    {
        start();
        dialogs_->then(enter_title(QStringLiteral("Work")));
        // The clock is replaced only around New, so that last_notified can be compared with an
        // exact value.
        set_now_function([] { return std::time_t{1'000'000'000}; });
        frame()->dispatch(command_id::file_new);
        set_now_function({});
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Work"));
        QVERIFY(frame()->document().untitled());
        // A new calendar has missed no notices, and it is not changed yet.
        QCOMPARE(book()->last_notified, std::time_t{1'000'000'000});
        QVERIFY(!book()->is_changed());

        // Save of a new calendar is a Save As, started in "data" without a name.
        QString dir;
        // The name is picked without an extension, and the file must appear as data/work.dvx.
        dialogs_->then(pick_file(abs(QStringLiteral("data/work")), &dir));
        frame()->dispatch(command_id::file_save);
        QCOMPARE(dir, abs(QStringLiteral("data")));
        QVERIFY(QFile::exists(QStringLiteral("data/work.dvx")));
        // There was no earlier file, so the first save has nothing to keep as a backup.
        QVERIFY(!QFile::exists(QStringLiteral("data/work.dv~")));
        QVERIFY(!frame()->document().untitled());
        QVERIFY(!book()->is_changed());
        QCOMPARE(app_->config.appfile, std_abs(QStringLiteral("data/work.dvx")));
        // These bytes are kept because the next save must move exactly them to data/work.dv~.
        const QByteArray first = read_text_file(QStringLiteral("data/work.dvx"));

        // Saving again keeps the previous file as the backup, also over a
        // read-only backup.
        book()->set_title("Work 2");
        frame()->dispatch(command_id::file_save);
        QCOMPARE(read_text_file(QStringLiteral("data/work.dv~")), first);
        const QByteArray second = read_text_file(QStringLiteral("data/work.dvx"));
        // The two versions must differ, or the backup check below could not tell the previous file
        // from the one before it.
        QVERIFY(second != first);
        set_read_only(QStringLiteral("data/work.dv~"));
        book()->set_title("Work 3");
        frame()->dispatch(command_id::file_save);
        QCOMPARE(read_text_file(QStringLiteral("data/work.dv~")), second);
        // Saving over the calendar's own file, unlike Save As onto another existing file, must not
        // ask whether to replace it.
        QVERIFY(answers_->asked.empty());
    }

    void open_close_and_start_up()
    {
        make_calendar(QStringLiteral("data/home.dvx"), "Home");
        start();
        QString dir;
        QString preview;
        dialogs_->then(pick_file(abs(QStringLiteral("data/home.dvx")), &dir, &preview));
        frame()->dispatch(command_id::file_open);
        QCOMPARE(dir, abs(QStringLiteral("data")));
        QCOMPARE(preview, QStringLiteral("Home"));
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Home"));
        QVERIFY(!book()->readonly);
        QVERIFY(!frame()->document().untitled());
        QCOMPARE(app_->config.appfile, std_abs(QStringLiteral("data/home.dvx")));
        QVERIFY(frame()->command_enabled(command_id::file_save));

        // The next start opens it again.
        frame()->dispatch(command_id::file_exit);
        start();
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Home"));

        // Open starts in the folder of the calendar; cancelling keeps its name.
        dialogs_->then(cancel_dialog(&dir));
        frame()->dispatch(command_id::file_open);
        QCOMPARE(dir, abs(QStringLiteral("data")));
        QCOMPARE(frame()->document().calendar_dialog_data().file_name, std_abs(QStringLiteral("data/home.dvx")));
        QCOMPARE(book()->title, std::string("Home"));

        frame()->dispatch(command_id::file_close);
        QVERIFY(!book());
        // A name left in config.appfile would bring the closed calendar back at the next start, as
        // the restart above does with a calendar that was open.
        QCOMPARE(app_->config.appfile, std::string());
        QCOMPARE(frame()->document().calendar_dialog_data().file_name, std::string());
        QVERIFY(answers_->asked.empty());
    }

    void save_prompt_answers()
    {
        make_calendar(QStringLiteral("data/home.dvx"), "Home");
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=data/home.dvx\n");
        start();
        QVERIFY(book());
        // Taken before any change, so that the No answer can be checked against the file byte for
        // byte.
        const QByteArray stored = read_text_file(QStringLiteral("data/home.dvx"));
        const QString question = QStringLiteral("Do you want to save the changed calendar?");

        // Cancel: the command stops, the calendar stays; New shows no title dialog.
        book()->set_title("Changed");
        // One answer for each of the two commands, used in order. The calendar is still changed
        // after the first Cancel, so New has to ask again.
        answers_->answers = {mb_answer::cancel, mb_answer::cancel};
        frame()->dispatch(command_id::file_close);
        frame()->dispatch(command_id::file_new);
        // No dialog ran, so New asks about the changes before it asks for a title. The question
        // itself goes to the answerer and is not counted here.
        QCOMPARE(dialogs_->runs, 0);
        QVERIFY(book());
        QCOMPARE(answers_->texts(), QStringList({question, question}));
        QCOMPARE(answers_->asked[0].icon, mb_icon::question);
        QCOMPARE(answers_->asked[0].buttons, mb_buttons::yes_no_cancel);

        // No: the changes are dropped.
        answers_->answers = {mb_answer::no};
        frame()->dispatch(command_id::file_close);
        QVERIFY(!book());
        QCOMPARE(read_text_file(QStringLiteral("data/home.dvx")), stored);

        // Yes: saved to its file, then closed.
        dialogs_->then(pick_file(abs(QStringLiteral("data/home.dvx"))));
        frame()->dispatch(command_id::file_open);
        book()->set_title("Saved");
        answers_->answers = {mb_answer::yes};
        frame()->dispatch(command_id::file_close);
        QVERIFY(!book());
        std::string title;
        // The title is read back from the disk, because there is no open book left to ask after
        // the close.
        QVERIFY(read_calendar_title("data/home.dvx", title));
        QCOMPARE(title, std::string("Saved"));
        QVERIFY(QFile::exists(QStringLiteral("data/home.dv~")));

        // Yes on a new calendar asks for a name; cancelling that keeps the
        // changed calendar open and the command stops.
        dialogs_->then(enter_title(QStringLiteral("Fresh")));
        frame()->dispatch(command_id::file_new);
        // A new calendar starts unchanged, so without this edit Open would not ask at all.
        book()->set_title("Fresh, changed");
        answers_->answers = {mb_answer::yes};
        // Only one dialog is queued, for the Save As that follows the Yes. If Open went on after
        // the cancel, its own dialog would be counted as unexpected and fail in cleanup.
        dialogs_->then(cancel_dialog());
        frame()->dispatch(command_id::file_open);
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Fresh, changed"));
        QVERIFY(book()->is_changed());
        // The cancelled save must leave no new file behind. The list is sorted by name, and
        // "home.dvx" comes before "home.dv~" because x (0x78) sorts before ~ (0x7E).
        QStringList files = QDir(QStringLiteral("data")).entryList(QDir::Files);
        QCOMPARE(files, QStringList({QStringLiteral("home.dvx"), QStringLiteral("home.dv~")}));

        // Yes with a save that fails keeps the changes too.
        dialogs_->then(pick_file(abs(QStringLiteral("data/home.dvx"))));
        // This answers the question about "Fresh, changed", which is still open. It comes before
        // the file dialog, and No lets the Open continue.
        answers_->answers = {mb_answer::no};
        frame()->dispatch(command_id::file_open);
        QCOMPARE(book()->title, std::string("Saved"));
        book()->set_title("Unsaved");
        // The calendar is already loaded, so removing its folder leaves the book intact and makes
        // only the save fail.
        QVERIFY(QDir(QStringLiteral("data")).removeRecursively());
        answers_->answers = {mb_answer::yes};
        frame()->dispatch(command_id::file_close);
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Unsaved"));
        QVERIFY(QDir().mkdir(QStringLiteral("data")));

        // Exit with changes asks too; Cancel keeps the window.
        book()->set_title("Again");
        answers_->answers = {mb_answer::cancel};
        frame()->dispatch(command_id::file_exit);
        // A window that is still visible shows that the exit stopped at the question.
        QVERIFY(frame()->isVisible());
    }

    void save_as_starts_from_the_file()
    {
        make_calendar(QStringLiteral("data/home.dvx"), "Home");
        QVERIFY(QDir().mkdir(QStringLiteral("other")));
        // The name is given as a relative path on purpose. After the cancelled Save As it must
        // still read "data/home.dvx", while a name picked in a dialog is kept as an absolute path.
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=data/home.dvx\n");
        start();
        QString dir;
        QStringList proposed;
        dialogs_->then(cancel_dialog(&dir, &proposed));
        frame()->dispatch(command_id::file_save_as);
        QCOMPARE(dir, abs(QStringLiteral("data")));
        QCOMPARE(frame()->document().calendar_dialog_data().file_name, std::string("data/home.dvx"));

        // A name with its own extension keeps it.
        dialogs_->then(pick_file(abs(QStringLiteral("other/copy.cal"))));
        frame()->dispatch(command_id::file_save_as);
        QVERIFY(QFile::exists(QStringLiteral("other/copy.cal")));
        QCOMPARE(app_->config.appfile, std_abs(QStringLiteral("other/copy.cal")));

        // An existing file is replaced only when the user agrees.
        answers_->answers = {mb_answer::no};
        // "data/home" does not exist as such; data/home.dvx does. The question therefore has to be
        // about the name after the extension is added, or the file would be replaced without
        // asking.
        dialogs_->then(pick_file(abs(QStringLiteral("data/home"))));
        frame()->dispatch(command_id::file_save_as);
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        QVERIFY(answers_->asked[0].text.endsWith(QStringLiteral("already exists.\nDo you want to replace it?")));
        QCOMPARE(app_->config.appfile, std_abs(QStringLiteral("other/copy.cal")));
        // No backup means that nothing was written. The calendar also stays with copy.cal, and the
        // dialog is not shown a second time, as only one step was queued.
        QVERIFY(!QFile::exists(QStringLiteral("data/home.dv~")));

        // A dialog that cannot be shown.
        dialogs_->then([](QDialog*) { return -3; });
        frame()->dispatch(command_id::file_save_as);
        QCOMPARE(answers_->asked.back().text, QStringLiteral("Internal Error:\nCannot display dialog box: -3"));
        QCOMPARE(answers_->asked.back().icon, mb_icon::stop);
        // A failed dialog must leave the document's name as it was, just as a cancelled one does.
        QCOMPARE(frame()->document().calendar_dialog_data().file_name, std_abs(QStringLiteral("other/copy.cal")));
    }

    void open_failures_data()
    {
        // Three values are markers, not file content: "cut", "fifo" and "folder" tell the test
        // what to create at data/gone.dvx. Other text that is not empty is written to the file as
        // it stands.
        QTest::addColumn<QByteArray>("content");  // empty: no file
        QTest::addColumn<QString>("message");
        // Tells two kinds of failure apart. When the file cannot be opened there is no book; when
        // it opens but reads badly, a book is left open without a file name.
        QTest::addColumn<bool>("book_open");
        // The first line names the file and why, as the command line does.
        QTest::newRow("missing") << QByteArray()
                                 << "data/gone.dvx: No such file or directory\n"
                                    "Cannot open calendar data/gone.dvx.\nNo such file or directory"
                                 << false;
        QTest::newRow("not a calendar") << QByteArray("Hello, world\n")
                                        << "data/gone.dvx: not a calendar file\nCannot read calendar" << true;
        QTest::newRow("cut short") << QByteArray("cut") << "data/gone.dvx: damaged calendar file\nCannot read calendar"
                                   << true;
        QTest::newRow("a pipe") << QByteArray("fifo")
                                << "data/gone.dvx: not a regular file\n"
                                   "Cannot open calendar data/gone.dvx.\nNot a regular file."
                                << false;
        QTest::newRow("a folder") << QByteArray("folder")
                                  << "data/gone.dvx: Is a directory\n"
                                     "Cannot open calendar data/gone.dvx.\nIs a directory"
                                  << false;
    }
    void open_failures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(bool, book_open);
        if (content == "fifo") {
            // A plain blocking open of a pipe for reading waits until someone opens it for
            // writing. Nobody does here, so code that opens the file before checking its type
            // could hang this row instead of failing it.
            QCOMPARE(::mkfifo("data/gone.dvx", 0644), 0);
        } else if (content == "folder") {
            QVERIFY(QDir().mkdir(QStringLiteral("data/gone.dvx")));
        } else if (content == "cut") {
            // Dropping the last three bytes keeps the start of the file, so it is recognised as a
            // calendar and reported as damaged. The "not a calendar" row fails earlier, at the
            // start of the content.
            const std::string whole = encode_book(calendar_c("Gone", false));
            write_text_file(QStringLiteral("data/gone.dvx"),
                            QByteArray::fromStdString(whole.substr(0, whole.size() - 3)));
        } else if (!content.isEmpty()) {
            write_text_file(QStringLiteral("data/gone.dvx"), content);
        }
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=data/gone.dvx\n");
        start();
        // The reason and the message for the user come in one box, so exactly one message is
        // expected.
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        QCOMPARE(answers_->asked[0].text, message);
        QCOMPARE(answers_->asked[0].icon, mb_icon::warning);
        QCOMPARE(book() != nullptr, book_open);
        // A partly read calendar is not saved over its damaged file.
        if (book_open)
            QVERIFY(frame()->document().untitled());
    }

    void missing_include_is_reported()
    {
        make_calendar(QStringLiteral("data/part.dvx"), "Part");
        // The part has to exist while the main calendar is made, because make_calendar checks that
        // including it works. It is removed only afterwards, so that the missing file is met when
        // the calendar is opened. The include name carries no extension.
        make_calendar(QStringLiteral("data/main.dvx"), "Main", {"data/part"});
        QVERIFY(QFile::remove(QStringLiteral("data/part.dvx")));
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=data/main.dvx\n");
        start();
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        const QString text = answers_->asked[0].text;
        // Named: the included calendar that failed.
        QCOMPARE(text, QStringLiteral("data/part.dvx: No such file or directory\n"
                                      "Cannot read included book \"data/part\"\n"
                                      "Calendar will be excluded on save."));
        QVERIFY(book());
        QCOMPARE(book()->title, std::string("Main"));
        QVERIFY(book()->includes.empty());
        // The rest of it read well: it keeps its name, so saving (and the
        // autosave) writes it without the missing include.
        QVERIFY(!frame()->document().untitled());
    }

    void read_only_calendar()
    {
        make_calendar(QStringLiteral("data/locked.dvx"), "Locked");
        set_read_only(QStringLiteral("data/locked.dvx"));
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=data/locked.dvx\n");
        start();
        QVERIFY(book());
        QVERIFY(book()->readonly);
        // The action's state is refreshed before it is read, so that the command query and the
        // action can both be checked for the same state.
        frame()->update_command_states();
        QVERIFY(!frame()->command_enabled(command_id::file_save));
        QVERIFY(!frame()->command_action(command_id::file_save)->isEnabled());
        for (command_id id : {command_id::file_save_as, command_id::file_print, command_id::file_close,
                              command_id::file_include, command_id::view_editor})
            QVERIFY(frame()->command_enabled(id));
        // Never asked about: it cannot be saved.
        book()->set_title("Changed");
        // The title has changed, yet Close must go through without a question and drop the change.
        frame()->dispatch(command_id::file_close);
        QVERIFY(!book());
        QVERIFY(answers_->asked.empty());
    }

    void failed_saves_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        // The %1 is replaced with the backup's name in the test. The other message has no %1, so
        // arg() returns it unchanged.
        QTest::newRow("backup blocked") << "backup"
                                        << "Cannot create backup calendar %1.\n";
        QTest::newRow("folder gone") << "folder"
                                     << "Cannot open calendar file for writing.";
    }
    void failed_saves()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        make_calendar(QStringLiteral("data/work.dvx"), "Work");
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=data/work.dvx\n");
        start();
        QVERIFY(book());
        // Read before the damage is done, as one of the two cases deletes the folder with the file
        // in it.
        const QByteArray before = read_text_file(QStringLiteral("data/work.dvx"));
        if (damage == QLatin1String("backup")) {
            // A folder with content where the backup goes: it cannot be replaced.
            QVERIFY(QDir().mkpath(QStringLiteral("data/work.dv~/keep")));
        } else {
            QVERIFY(QDir(QStringLiteral("data")).removeRecursively());
        }
        book()->set_title("Changed");
        frame()->dispatch(command_id::file_save);
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        // Only the start of the message is compared; what follows it is left open.
        QVERIFY2(answers_->asked[0].text.startsWith(message.arg(QStringLiteral("data/work.dv~"))),
                 qPrintable(answers_->asked[0].text));
        QCOMPARE(answers_->asked[0].icon, mb_icon::warning);
        // Nothing lost: the file as it was, the book still changed.
        if (damage == QLatin1String("backup"))
            QCOMPARE(read_text_file(QStringLiteral("data/work.dvx")), before);
        // A failed save must not clear the changed mark, or a later Close would drop the changes
        // without asking.
        QVERIFY(book()->is_changed());
    }

    void include_dialog_lists_read_only_calendars()
    {
        make_calendar(QStringLiteral("data/alpha.dvx"), "Alpha");
        make_calendar(QStringLiteral("data/beta.dvx"), "Beta");
        write_text_file(QStringLiteral("data/junk.dvx"), "no calendar");
        write_text_file(QStringLiteral("data/notes.txt"), "text");
        // Each file tests one rule of the list. Beta is missing because it can be written, and
        // notes.txt because of its extension. Junk is listed although it is no calendar, since the
        // content counts only once a row is selected.
        set_read_only(QStringLiteral("data/alpha.dvx"));
        set_read_only(QStringLiteral("data/junk.dvx"));
        set_read_only(QStringLiteral("data/notes.txt"));

        include_dialog_c dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dravix: Include"));
        QListWidget* list = dialog.file_list();
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        QCOMPARE(names, QStringList({QStringLiteral("alpha.dvx"), QStringLiteral("junk.dvx")}));

        list->setCurrentRow(0);
        QCOMPARE(dialog.calendar_field()->text(), QStringLiteral("Alpha"));
        // The field still shows "Alpha" from the row before, so an empty field afterwards proves
        // that a failed load clears it.
        list->setCurrentRow(1);
        QCOMPARE(answers_->texts(), QStringList({QStringLiteral("Cannot load calendar data/junk.dvx")}));
        QCOMPARE(dialog.calendar_field()->text(), QString());

        // After it is made read-only the other one is offered too.
        set_read_only(QStringLiteral("data/beta.dvx"));
        // A freshly built dialog is used to see the new file mode. Its list must hold alpha, beta
        // and junk, which makes three.
        include_dialog_c again(nullptr);
        QCOMPARE(again.file_list()->count(), 3);
        again.file_list()->clearSelection();
        // Accepting with no file selected must not count as a choice, so the result stays
        // Rejected.
        again.accept();
        QCOMPARE(again.result(), int{QDialog::Rejected});
    }

    // Include reads the chosen name as the calendar's next opening will:
    // beside the calendar first, so the window shows now what it shows
    // after a reopen.
    void include_reads_as_the_next_opening_does()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("cal/data")));
        make_calendar(QStringLiteral("cal/work.dvx"), "Work");
        make_calendar(QStringLiteral("cal/data/team.dvx"), "Team beside");
        make_calendar(QStringLiteral("data/team.dvx"), "Team here");
        // Only the copy in the current folder is read-only, so the dialog offers that one, titled
        // "Team here". The name "data/team" taken from it is then looked up beside cal/work.dvx
        // first, which finds cal/data/team.dvx, titled "Team beside".
        set_read_only(QStringLiteral("data/team.dvx"));
        start();
        frame()->open_named_file("cal/work.dvx");
        QVERIFY(book());
        dialogs_->then([](QDialog* d) {
            auto* dialog = qobject_cast<include_dialog_c*>(d);
            // Written as int{...} because dialog->result() below is an int, and a lambda without a
            // declared return type needs the same type in every return.
            if (!dialog)
                return int{QDialog::Rejected};
            const auto found = dialog->file_list()->findItems(QStringLiteral("team.dvx"), Qt::MatchExactly);
            if (found.isEmpty())
                return int{QDialog::Rejected};
            dialog->file_list()->setCurrentItem(found.front());
            // The dialog's own accept() decides whether the choice stands, so the step returns its
            // result and not a fixed Accepted.
            dialog->accept();
            return dialog->result();
        });
        frame()->dispatch(command_id::file_include);
        const calendar_c* team = book()->find_included("data/team");
        QVERIFY(team);
        QCOMPARE(team->title, std::string("Team beside"));
    }

    void include_and_exclude_commands()
    {
        make_calendar(QStringLiteral("data/zeta.dvx"), "Zeta");
        make_calendar(QStringLiteral("data/alpha.dvx"), "Alpha");
        set_read_only(QStringLiteral("data/zeta.dvx"));
        set_read_only(QStringLiteral("data/alpha.dvx"));
        start();
        dialogs_->then(enter_title(QStringLiteral("Main")));
        frame()->dispatch(command_id::file_new);

        // Makes a step that picks the named file. The name is copied into the inner lambda, which
        // runs after this call has returned.
        auto include = [](const QString& name) {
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
        };
        dialogs_->then(include(QStringLiteral("zeta.dvx")));
        frame()->dispatch(command_id::file_include);
        dialogs_->then(include(QStringLiteral("alpha.dvx")));
        frame()->dispatch(command_id::file_include);
        QVERIFY(book()->find_included("data/zeta"));
        QVERIFY(book()->find_included("data/alpha"));
        QVERIFY(book()->is_changed());

        // The same file a second time must be refused. The list of messages then holds just this
        // one, so the first two includes went through without a message.
        dialogs_->then(include(QStringLiteral("alpha.dvx")));
        frame()->dispatch(command_id::file_include);
        QCOMPARE(answers_->texts(), QStringList({QStringLiteral("Cannot include calendar data/alpha.dvx.\n"
                                                                "Appointment book is already included.")}));

        // Sorted by title, the first row goes by the button, the next by Enter.
        int repaints = 0;
        QStringList rows;
        // Capturing by reference is fine here, because the step runs inside the dispatch below,
        // while the local variables still exist.
        dialogs_->then([&](QDialog* d) {
            auto* dialog = qobject_cast<exclude_dialog_c*>(d);
            if (!dialog)
                return int{QDialog::Rejected};
            QListWidget* list = dialog->book_list();
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
            list->setCurrentRow(0);
            dialog->exclude_selected();
            ++repaints;
            // Row 0 again, because the list closes up after the first exclusion and "Zeta" has
            // moved to the top.
            list->setCurrentRow(0);
            // The dialog is shown around the key press, since QDialog passes Enter only to a
            // default button that is visible.
            dialog->show();
            QTest::keyClick(list, Qt::Key_Return);  // Enter is Exclude
            dialog->hide();
            rows << QString::number(list->count());
            // The dialog ends as rejected, yet the includes are empty afterwards. Each exclusion
            // takes effect at once and is not undone by leaving the dialog this way.
            return int{QDialog::Rejected};
        });
        frame()->dispatch(command_id::file_exclude);
        QCOMPARE(rows, QStringList({QStringLiteral("Alpha"), QStringLiteral("Zeta"), QStringLiteral("0")}));
        QVERIFY(book()->includes.empty());
    }

    void exclude_dialog_sorts_and_reports()
    {
        make_calendar(QStringLiteral("data/b.dvx"), "Beta");
        make_calendar(QStringLiteral("data/a.dvx"), "Alpha");
        make_calendar(QStringLiteral("data/c.dvx"), "Gamma");
        calendar_c book("Main", false);
        // Included as Alpha, Gamma, Beta, so the order checked below can come only from sorting.
        for (const char* name : {"data/a", "data/c", "data/b"})
            QCOMPARE(include_book(book, name), 0);
        int before = 0;
        int after = 0;
        // The first callback is meant to run before an exclusion and the second after it. The
        // counts at the end are 1 and 1, so neither the empty selection nor the refused attempt
        // may call them.
        exclude_dialog_c dialog(
            nullptr, book, [&] { ++before; }, [&] { ++after; });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dravix: Exclude"));
        QListWidget* list = dialog.book_list();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Alpha"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Beta"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("Gamma"));

        dialog.exclude_selected();  // nothing selected: nothing happens
        QCOMPARE(book.includes.size(), std::size_t{3});

        // A book taken away behind the dialog's back.
        QCOMPARE(book.exclude_book("data/b"), 0);
        // Row 1 is still "Beta", whose book has just gone from the model. The dialog must report
        // the refusal and keep all three rows.
        list->setCurrentRow(1);
        dialog.exclude_selected();
        QCOMPARE(answers_->texts(), QStringList({QStringLiteral("Cannot exclude calendar.\nBook is not included.")}));
        QCOMPARE(list->count(), 3);
        QCOMPARE(after, 0);

        list->setCurrentRow(0);
        dialog.exclude_selected();
        QCOMPARE(list->count(), 2);
        QVERIFY(!book.find_included("data/a"));
        QCOMPARE(before, 1);
        QCOMPARE(after, 1);
    }

    void open_dialog_preview()
    {
        make_calendar(QStringLiteral("data/home.dvx"), "Home \xC3\xA9t\xC3\xA9");
        write_text_file(QStringLiteral("data/text.dvx"), "just some text\n");
        file_dialog_data_t data;
        data.initial_dir = "data";
        data.filter = QStringLiteral("Dravix Calendars (*.dvx)");
        open_dialog_c dialog(nullptr, data, QStringLiteral("Dravix: Open"));
        QCOMPARE(dialog.directory().absolutePath(), abs(QStringLiteral("data")));
        // The preview follows the selection, so the dialog need not be run. The title is stored as
        // UTF-8 bytes and must appear as accented letters.
        dialog.selectFile(abs(QStringLiteral("data/home.dvx")));
        QCOMPARE(dialog.calendar_field()->text(), QString::fromUtf8("Home \xC3\xA9t\xC3\xA9"));
        // A file that is no calendar clears the field without a message, while the Include dialog
        // reports such a file. Selecting the good file first makes sure that there is something to
        // clear.
        dialog.selectFile(abs(QStringLiteral("data/text.dvx")));
        QCOMPARE(dialog.calendar_field()->text(), QString());
        QVERIFY(answers_->asked.empty());
    }

    void new_title_is_bounded()
    {
        start();
        int accepted_length = -1;
        dialogs_->then([&](QDialog* d) {
            auto* edit = d->findChild<QLineEdit*>();
            for (int i = 0; i < 300; ++i) {  // two bytes each in UTF-8
                // The line edit inserts the text carried by the key event, so the key code does
                // not matter. sendEvent returns after the key is handled, so the length can be
                // read straight after the loop.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xE9)));
                QApplication::sendEvent(edit, &key);
            }
            accepted_length = int(edit->text().toUtf8().size());
            return int{QDialog::Accepted};
        });
        frame()->dispatch(command_id::file_new);
        // 300 letters of two bytes would make 600 bytes. The field stops at 254, which is 127
        // whole letters, and the stored title has the same size, so nothing more is cut off later.
        QCOMPARE(accepted_length, 254);
        QCOMPARE(book()->title.size(), std::size_t{254});
    }

    void prepare_initial_dir_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        // With a folder part, the folder becomes the starting folder and the name is emptied. A
        // bare name is kept and gives an empty folder, and only an empty name falls back to
        // "data".
        QTest::newRow("no file") << ""
                                 << "data"
                                 << "";
        QTest::newRow("in a folder") << "/home/me/cal/work.dvx"
                                     << "/home/me/cal"
                                     << "";
        QTest::newRow("relative folder") << "other/work.dvx"
                                         << "other"
                                         << "";
        // The root has to stay "/"; cutting the path just before its last slash would leave an
        // empty folder.
        QTest::newRow("at the root") << "/work.dvx"
                                     << "/"
                                     << "";
        QTest::newRow("bare name") << "work.dvx"
                                   << ""
                                   << "work.dvx";
    }
    void prepare_initial_dir()
    {
        QFETCH(QString, file);
        QFETCH(QString, dir);
        QFETCH(QString, name);
        file_dialog_data_t data;
        data.file_name = file.toStdString();
        // A value that no row expects, so a row fails if the folder is left untouched, including
        // the one that expects it to be empty.
        data.initial_dir = "stale";
        calendar_document_c::prepare_initial_dir(data);
        QCOMPARE(QString::fromStdString(data.initial_dir), dir);
        QCOMPARE(QString::fromStdString(data.file_name), name);
    }

    void model_texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("Work") << QStringLiteral("Work");
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC")
                               << QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC");
        // Bytes that are not valid UTF-8 are read as Windows-1252, one character for each byte:
        // 0xE9 gives é, 0x80 the euro sign, and 0x93 and 0x94 the curly quotes.
        QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x80 \x93q\x94")
                                      << QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D");
        // 0xC0 0xAF is an overlong form that UTF-8 forbids, so it becomes two characters and not a
        // slash.
        QTest::newRow("overlong is not utf-8") << QByteArray("\xC0\xAF") << QString::fromUtf8("\xC3\x80\xC2\xAF");
        // 0xC3 starts a two-byte character, but the second byte is missing. The text then falls
        // back as a whole, and the byte becomes Ã.
        QTest::newRow("cut character") << QByteArray("ab\xC3") << QString::fromUtf8("ab\xC3\x83");
    }
    void model_texts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(from_model_text(bytes.toStdString()), shown);
        // Only the "utf-8" row begins this way, and its bytes must come back unchanged. The
        // "windows-1252" row could not be compared like this, as 0xE9 is not how UTF-8 writes é.
        if (bytes.startsWith("caf\xC3"))
            QCOMPARE(QByteArray::fromStdString(to_model_text(shown)), bytes);
    }

    // A calendar outside "data": Open and Save As start in its folder.
    void dialogs_start_in_the_calendar_folder()
    {
        QVERIFY(QDir().mkdir(QStringLiteral("other")));
        make_calendar(QStringLiteral("other/away.dvx"), "Away");
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nappfile=other/away.dvx\n");
        start();
        QString open_dir;
        QString save_dir;
        dialogs_->then(cancel_dialog(&open_dir));
        frame()->dispatch(command_id::file_open);
        dialogs_->then(cancel_dialog(&save_dir));
        frame()->dispatch(command_id::file_save_as);
        QCOMPARE(open_dir, abs(QStringLiteral("other")));
        QCOMPARE(save_dir, abs(QStringLiteral("other")));
        // Save still writes to the calendar's file.
        book()->set_title("Away 2");
        // Both cancelled dialogs must have left the file name alone. Save needs no dialog here,
        // and the backup shows that the existing file was replaced.
        frame()->dispatch(command_id::file_save);
        QVERIFY(QFile::exists(QStringLiteral("other/away.dv~")));
        QVERIFY(answers_->asked.empty());
    }

private:
    // Call this only after the files and Dravix.ini are in place, since start-up reads them. The
    // old application is reset first; a plain assignment would build the new one while the old one
    // still existed.
    void start()
    {
        app_.reset();
        app_ = start_app();
        QVERIFY(app_);
    }
    main_window_c* frame() const { return app_->main_window; }
    // Null when no calendar is open. Ask for it again after each command, as New, Open and Close
    // can replace or remove the book.
    calendar_c* book() const { return app_->main_window->book(); }

    // Members are destroyed in reverse order, so app_ goes first and cwd_ last, the same order as
    // in cleanup.
    std::unique_ptr<temp_cwd_c> cwd_;
    std::unique_ptr<answerer_c> answers_;
    std::unique_ptr<dialog_script_c> dialogs_;
    std::unique_ptr<application_c> app_;
};

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(test_files)
#include "test_files.moc"
