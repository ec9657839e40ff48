// Import and Export in the window: the file dialogs, the five kinds of text
// file through the command, all or nothing, the backup of an export and the
// message of each failure; an iCalendar file read by the helper process,
// which may crash, hang or babble without harm to the window.
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>
#include <cerrno>
#include <string>

#include "app/helper_process.h"
#include "app/transfer_commands.h"
#include "fileio/safe_file.h"
#include "format/calfile.h"
#include "views/views_fixture.h"

namespace {

// What a file dialog showed when it ran.
struct seen_t {
    QString caption;
    QStringList filters;
    QString folder;
    QString name;  // the proposed file name
    // Import expects ExistingFile, so this start value gives away a dialog that never ran.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
};

// A step that notes what the dialog shows and chooses `file`, or cancels
// when `file` is empty.
dialog_script_c::step_t choose(const QString& file, seen_t* seen = nullptr)
{
    // The name is copied into the step, which runs long after choose has returned. The pointer is
    // copied too, so the seen_t it points to must outlive the dialog.
    return [=](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        // Another kind of dialog is cancelled and leaves seen untouched, so the comparisons of the
        // caller fail.
        if (!fd)
            return int{QDialog::Rejected};
        if (seen) {
            seen->caption = fd->windowTitle();
            seen->filters = fd->nameFilters();
            seen->folder = fd->directory().absolutePath();
            // The object name of the name field in Qt's own file dialog. The text for a missing
            // field differs from an empty one, because the test of the untitled calendar expects
            // an empty name.
            auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen->name = edit ? edit->text() : QStringLiteral("<no field>");
            seen->mode = fd->fileMode();
            seen->accept = fd->acceptMode();
        }
        // Comes after the notes are taken, so a dialog can be inspected and cancelled in one step.
        if (file.isEmpty())
            return int{QDialog::Rejected};
        fd->selectFile(file);
        return int{QDialog::Accepted};
    };
}

QString fixture(const char* name)
{
    // The macro has to be a string literal, since it is joined to the next one at compile time.
    return QStringLiteral(DRAVIX_TEST_DATA "/import/") + QLatin1String(name);
}

// A calendar file of one appointment, opened in the window.
void open_calendar(view_app_c& v, const QString& path)
{
    // Written to disk first and then opened, so that the window holds a calendar with a file name
    // and without unsaved changes. The title Work and the summary Dentist are repeated in the
    // checks of several tests.
    calendar_c book("Work", false);
    auto a = std::make_unique<one_time_appointment_c>(false);
    a->set_start(local_time(1995, 3, 20, 9));
    a->set_duration(3600);
    a->set_summary("Dentist");
    book.onetime.add(std::move(a));
    std::string error;
    // A failed check returns from this function alone; the calling test runs on, though it is
    // marked as failed.
    QCOMPARE(write_book_file(path.toStdString(), book, false, error), 0);
    v.frame->document().open_file(path.toStdString());
    QVERIFY(v.frame->book());
    QVERIFY(!v.frame->document().untitled());
}

// The event whose expansion the exclusions empty (a parser once crashed on it).
const QByteArray exrule_event =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:exrule\r\n"
    "DTSTAMP:20240101T000000Z\r\nDTSTART:20240101T000000Z\r\nRRULE:FREQ=MINUTELY\r\nEXRULE:FREQ=MINUTELY\r\n"
    "SUMMARY:Every minute, none left\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// An appointment typed into the open calendar and not saved.
void add_unsaved(view_app_c& v, const char* summary)
{
    auto a = std::make_unique<one_time_appointment_c>(false);
    // Three hours after the clock of the tests that use this, which stands at 12:00 on the same
    // day.
    a->set_start(local_time(2027, 1, 4, 15));
    a->set_duration(1800);
    a->set_summary(summary);
    v.book().onetime.add(std::move(a));
    // Without a change to lose, the later checks that the unsaved work survived would prove
    // nothing.
    QVERIFY(v.book().is_changed());
}

// The window is there with the calendar of open_calendar and add_unsaved.
void expect_unsaved_work(view_app_c& v)
{
    QVERIFY(v.frame->book());
    QVERIFY(v.book().is_changed());
    // Dentist from the file and the typed appointment, with nothing added by an import. The
    // callers must have passed "Typed, not saved" to add_unsaved, as the summaries are compared
    // below.
    QCOMPARE(v.book().onetime.size(), std::size_t{2});
    QCOMPARE(v.book().repeating.size(), std::size_t{0});
    QStringList summaries;
    // Built from pointer and length, so the text need not end in a null character.
    for (const one_time_appointment_c* a : v.book().onetime)
        summaries << QString::fromUtf8(a->summary().data(), qsizetype(a->summary().size()));
    // Sorted, so that the check does not depend on the order in which the calendar keeps its
    // appointments.
    summaries.sort();
    QCOMPARE(summaries, QStringList({QStringLiteral("Dentist"), QStringLiteral("Typed, not saved")}));
    QVERIFY(v.frame->isVisible());
}

}  // namespace

class test_transfer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { helper_process_c::set_program(QStringLiteral(DRAVIX_HELPER_PROGRAM)); }
    void cleanup()
    {
        set_replace_hook({});
        helper_process_c::set_program(QStringLiteral(DRAVIX_HELPER_PROGRAM));
        helper_process_c::set_bound_for_tests(0);
    }

    // --- Import ----------------------------------------------------------

    void import_reads_each_kind_data()
    {
        // Each row gives a sample file, how many appointments it holds, single and repeating
        // together, and the start of the first single one.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first_start");
        QTest::newRow("own text") << fixture("own.txt") << 4 << "1995/03/23 09:05:00";
        QTest::newRow("tabs with times") << fixture("timed.txt") << 3 << "1995/03/22 12:15:00";
        QTest::newRow("tabs, to-do") << fixture("todo.txt") << 3 << "1995/03/22 09:00:00";
        QTest::newRow("quoted") << fixture("quoted.txt") << 3 << "1995/03/22 14:30:00";
        QTest::newRow("free text") << fixture("free.txt") << 3 << "1995/03/23 10:00:00";
    }
    void import_reads_each_kind()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(QString, first_start);
        // The clock stands at noon on 22 March 1995, which the check of last_notified relies on.
        view_app_c v(local_time(1995, 3, 22, 12));
        // Made before the import, because the dialog is expected to start in it.
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
        // Set back three weeks, so that its move to the clock's time during the import can be
        // seen.
        v.book().last_notified = local_time(1995, 3, 1);
        seen_t seen;
        v.dialogs.then(choose(file, &seen));
        v.frame->dispatch(command_id::file_import);

        QCOMPARE(seen.caption, QStringLiteral("Dravix: Import"));
        QCOMPARE(seen.filters,
                 QStringList({QStringLiteral("ASCII Text Files (*.txt)"), QStringLiteral("iCalendar Files (*.ics)"),
                              QStringLiteral("All Files (*)")}));
        QCOMPARE(seen.mode, QFileDialog::ExistingFile);
        QCOMPARE(seen.accept, QFileDialog::AcceptOpen);
        // No text file used yet: the dialog starts in the folder "data".
        QCOMPARE(seen.folder, v.cwd.file(QStringLiteral("data")));
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        // The text import is finished when dispatch returns, so the message can be checked without
        // waiting, unlike the iCalendar imports below.
        QCOMPARE(v.answers.asked[0].text, QStringLiteral("Added %1 appointments.\nIgnored 0 appointments.").arg(count));
        QCOMPARE(v.answers.asked[0].icon, mb_icon::none);
        QCOMPARE(v.answers.asked[0].buttons, mb_buttons::ok);
        QCOMPARE(v.book().onetime.size() + v.book().repeating.size(), std::size_t(count));
        QCOMPARE(QString::fromStdString(local_text(v.book().onetime.front()->start())), first_start);
        // Due appointments of the file raise no notices.
        QCOMPARE(v.book().last_notified, local_time(1995, 3, 22, 12));
        QVERIFY(v.book().is_changed());

        // Again from the same folder: every appointment is there already.
        v.dialogs.then(choose(file, &seen));
        v.frame->dispatch(command_id::file_import);
        // The dialog now starts in the folder of the file used last and no longer in "data".
        QCOMPARE(seen.folder, QFileInfo(file).absolutePath());
        QCOMPARE(v.answers.asked.size(), std::size_t{2});
        // The counts change places: for the own text file, "Added 4, Ignored 0" becomes "Added 0,
        // Ignored 4". The size below must not grow.
        QCOMPARE(v.answers.asked[1].text, QStringLiteral("Added 0 appointments.\nIgnored %1 appointments.").arg(count));
        QCOMPARE(v.book().onetime.size() + v.book().repeating.size(), std::size_t(count));
        QCOMPARE(v.dialogs.unexpected, 0);
    }

    void import_is_all_or_nothing()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        v.add(local_time(1995, 3, 20, 9), "Dentist");
        v.book().last_notified = local_time(1995, 3, 1);
        // Comes after the appointment and the time are set, since the loop below expects an import
        // that fails to leave the calendar unchanged.
        v.book().clear_changed();
        // A calendar that the text includes.
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
        {
            calendar_c family("Family", false);
            std::string error;
            QCOMPARE(write_book_file(v.cwd.file(QStringLiteral("data/family.dvx")).toStdString(), family, false, error),
                     0);
        }
        // Two good records stand before the bad third line, so the import has already read
        // something that it must not keep.
        write_text_file(v.cwd.file(QStringLiteral("stops.txt")),
                        "\"3/23/95\",\"10:00 AM\",\"60\",\"Lunch\"\n\"3/24/95\",\"9:00 AM\",\"60\",\"Review\"\n"
                        "\"no date here\"\n");
        write_text_file(v.cwd.file(QStringLiteral("cut.txt")),
                        "Dravix 1.00 Appointment Calendar\n"
                        "Book title: Other\n"
                        "Last notified: Wed Mar 22 12:00:00 1995\n"
                        "\n"
                        "Included appointment books:\n"
                        "data/family\n"
                        "\n"
                        "One-time appointments:\n"
                        "1995/03/01 08:00:00\t1995/03/23 09:05:00\t3600\t1800\tCall\t\tMEDIUM\tOPEN\n"
                        "not a record\n");
        struct bad_t {
            const char* file;
            const char* reason;  // the first line names the file and why
            const char* message;
        };
        // The last name is a file that was never written, so opening it fails before anything is
        // read.
        const bad_t bads[] = {
            {"stops.txt", "cannot read line 3", "Error reading calendar at line 3"},
            {"cut.txt", "cannot read line 10", "Error reading calendar at line 10"},
            {"missing.txt", "No such file or directory", "Cannot open file."},
        };
        // The same calendar goes through all three failures, so something left behind by one would
        // also be seen in the next round.
        for (const bad_t& bad : bads) {
            v.answers.asked.clear();
            v.dialogs.then(choose(v.cwd.file(QLatin1String(bad.file))));
            v.frame->dispatch(command_id::file_import);
            QVERIFY2(v.answers.asked.size() == 1, bad.file);
            QCOMPARE(v.answers.asked[0].text, v.cwd.file(QLatin1String(bad.file)) + QStringLiteral(": ") +
                                                  QLatin1String(bad.reason) + QLatin1Char('\n') +
                                                  QLatin1String(bad.message));
            QCOMPARE(v.answers.asked[0].icon, mb_icon::warning);
            // The calendar as it was.
            QCOMPARE(v.book().onetime.size(), std::size_t{1});
            QCOMPARE(v.book().onetime.front()->summary(), std::string("Dentist"));
            QVERIFY(v.book().repeating.empty());
            QVERIFY(v.book().includes.empty());
            QCOMPARE(v.book().title, std::string("Work"));
            QCOMPARE(v.book().last_notified, local_time(1995, 3, 1));
            QVERIFY2(!v.book().is_changed(), bad.file);
        }

        // A changed calendar stays changed.
        v.add(local_time(1995, 3, 21, 9), "Call");
        v.dialogs.then(choose(v.cwd.file(QStringLiteral("stops.txt"))));
        v.frame->dispatch(command_id::file_import);
        QCOMPARE(v.book().onetime.size(), std::size_t{2});
        QVERIFY(v.book().is_changed());
    }

    void import_cancelled_keeps_the_last_file()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        v.dialogs.then(choose(fixture("free.txt")));
        v.frame->dispatch(command_id::file_import);
        // A copy, so that the comparison after the cancelled dialog is with the old name and not
        // with the current one.
        const std::string last = v.frame->document().text_dialog_data().file_name;
        QCOMPARE(QString::fromStdString(last), fixture("free.txt"));
        v.answers.asked.clear();
        v.dialogs.then(choose(QString()));
        v.frame->dispatch(command_id::file_import);
        // Cancelling is not a failure, so the user is told nothing.
        QVERIFY(v.answers.asked.empty());
        QCOMPARE(v.frame->document().text_dialog_data().file_name, last);
        QCOMPARE(v.book().onetime.size(), std::size_t{3});
    }

    // --- Export ----------------------------------------------------------

    void export_proposes_the_calendar_name_data()
    {
        // A final ".dvx" in upper, lower or mixed case gives way to ".txt"; after any other ending
        // ".txt" is appended. So "/cal/WORK.DVX" gives "/cal/WORK.txt", while "x.dvx.old", where
        // the extension is not at the end, gives "x.dvx.old.txt". The rest of the name keeps its
        // case.
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("upper case") << "/cal/WORK.DVX"
                                    << "/cal/WORK.txt";
        QTest::newRow("lower case") << "work.dvx"
                                    << "work.txt";
        QTest::newRow("mixed case") << "a/b.Dvx"
                                    << "a/b.txt";
        QTest::newRow("other extension") << "/cal/work.bak"
                                         << "/cal/work.bak.txt";
        QTest::newRow("extension inside") << "x.dvx.old"
                                          << "x.dvx.old.txt";
        QTest::newRow("none") << "notes"
                              << "notes.txt";
    }
    void export_proposes_the_calendar_name()
    {
        QFETCH(QString, calendar);
        QFETCH(QString, proposed);
        QCOMPARE(QString::fromStdString(transfer_commands_c::proposed_export_name(calendar.toStdString())), proposed);
    }

    void export_keeps_the_first_as_backup()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        QVERIFY(QDir().mkdir(QStringLiteral("cal")));
        open_calendar(v, v.cwd.file(QStringLiteral("cal/WORK.DVX")));
        const QString out = v.cwd.file(QStringLiteral("cal/WORK.txt"));
        seen_t seen;
        v.dialogs.then(choose(out, &seen));
        v.frame->dispatch(command_id::file_export);
        QCOMPARE(seen.caption, QStringLiteral("Dravix: Export"));
        QCOMPARE(seen.accept, QFileDialog::AcceptSave);
        // The proposal comes from the open calendar: its folder, and its name with the extension
        // exchanged.
        QCOMPARE(seen.folder, v.cwd.file(QStringLiteral("cal")));
        QCOMPARE(seen.name, QStringLiteral("WORK.txt"));
        // There is no file of that name yet, so there is nothing to ask.
        QVERIFY(v.answers.asked.empty());
        const QByteArray first = read_text_file(out);
        // Either line ending is accepted, so the check holds whichever one the export writes.
        QVERIFY(first.startsWith("Dravix 1.00 Appointment Calendar\r\nBook title: Work\r\n") ||
                first.startsWith("Dravix 1.00 Appointment Calendar\nBook title: Work\n"));
        QVERIFY(first.contains("Dentist"));

        // Over the first export: asked, then the first is the backup.
        v.book().set_title("Home");
        v.dialogs.then(choose(out));
        v.frame->dispatch(command_id::file_export);
        QCOMPARE(v.answers.texts(),
                 QStringList({out + QStringLiteral(" already exists.\nDo you want to replace it?")}));
        // The backup's name has its last character replaced by a tilde, so WORK.txt is kept as
        // WORK.tx~. Its content must be the first export, byte for byte.
        QCOMPARE(read_text_file(v.cwd.file(QStringLiteral("cal/WORK.tx~"))), first);
        QVERIFY(read_text_file(out).contains("Book title: Home"));

        // Answered No: nothing written.
        v.answers.answers.push_back(mb_answer::no);
        v.book().set_title("Away");
        v.dialogs.then(choose(out));
        v.frame->dispatch(command_id::file_export);
        // The file still has the title of the second export, so "Away" was not written.
        QVERIFY(read_text_file(out).contains("Book title: Home"));
        QCOMPARE(v.dialogs.unexpected, 0);
    }

    // A name ending in .ics gives an iCalendar file, which Import reads back.
    void export_as_icalendar_and_import_it()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        open_calendar(v, v.cwd.file(QStringLiteral("work.dvx")));
        const QString out = v.cwd.file(QStringLiteral("work.ics"));
        v.dialogs.then(choose(out));
        v.frame->dispatch(command_id::file_export);
        QVERIFY(v.answers.asked.empty());
        const QByteArray ics = read_text_file(out);
        QVERIFY(ics.startsWith("BEGIN:VCALENDAR"));
        QVERIFY(ics.contains("SUMMARY:Dentist"));

        // Into the same calendar: every appointment is there already.
        v.dialogs.then(choose(out));
        v.frame->dispatch(command_id::file_import);
        // An iCalendar import goes on after dispatch has returned, so its message is not there
        // yet. Polling importing() keeps the event loop running until the result is in.
        QVERIFY(v.frame->transfer_commands().importing());
        QTRY_VERIFY_WITH_TIMEOUT(!v.frame->transfer_commands().importing(), 20000);
        // The calendar holds one appointment, so the message reads "Added 0", "Ignored 1" and
        // "Expanded 0 recurring events".
        QCOMPARE(v.answers.texts(), QStringList({QStringLiteral("Added 0 appointments.\nIgnored %1 appointments.\n"
                                                                "Expanded 0 recurring events.")
                                                     .arg(v.book().onetime.size() + v.book().repeating.size())}));
    }

    // Through the helper: what it read joins the unsaved calendar, counted
    // against what the calendar holds, with the notes of what it left out.
    void an_icalendar_import_adds_what_the_helper_read()
    {
        view_app_c v(local_time(2027, 1, 4, 12));
        open_calendar(v, v.cwd.file(QStringLiteral("work.dvx")));
        add_unsaved(v, "Typed, not saved");
        const QString ics = v.cwd.file(QStringLiteral("feed.txt"));  // the content decides, not the name
        // The daily event with COUNT=3 becomes one repeating appointment, not three. With the
        // single event that makes two added; the journal entry is not an appointment and has to
        // appear among the things left out.
        write_text_file(ics,
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                        "BEGIN:VEVENT\r\nUID:a\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:20270105T090000Z\r\n"
                        "DURATION:PT1H\r\nSUMMARY:Standup\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"
                        "BEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:20270106T100000Z\r\n"
                        "DURATION:PT1H\r\nSUMMARY:Dentist again\r\nEND:VEVENT\r\n"
                        "BEGIN:VJOURNAL\r\nUID:c\r\nDTSTAMP:20270101T000000Z\r\nEND:VJOURNAL\r\n"
                        "END:VCALENDAR\r\n");
        // Calls the import directly, without the file dialog.
        v.frame->transfer_commands().import_file(ics.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!v.frame->transfer_commands().importing(), 20000);
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        QVERIFY2(v.answers.asked[0].text.startsWith(QStringLiteral("Added 2 appointments.\nIgnored 0 appointments.\n")),
                 qPrintable(v.answers.asked[0].text));
        QVERIFY2(v.answers.asked[0].text.contains(QStringLiteral("Not imported")), qPrintable(v.answers.asked[0].text));
        // Dentist, the typed appointment and the two from the file.
        QCOMPARE(v.book().onetime.size() + v.book().repeating.size(), std::size_t{4});
        QVERIFY(v.book().is_changed());
        QCOMPARE(v.book().last_notified, local_time(2027, 1, 4, 12));

        // Again: the calendar holds both already.
        v.frame->transfer_commands().import_file(ics.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!v.frame->transfer_commands().importing(), 20000);
        // The messages were not cleared, so the second import's message is at index 1.
        QVERIFY2(v.answers.asked[1].text.startsWith(QStringLiteral("Added 0 appointments.\nIgnored 2 appointments.\n")),
                 qPrintable(v.answers.asked[1].text));
        QCOMPARE(v.book().onetime.size() + v.book().repeating.size(), std::size_t{4});
    }

    // A helper that dies, hangs, babbles or is missing: the window, its
    // unsaved appointment and its calendar stay as they were, and the
    // message says what happened.
    void an_icalendar_import_survives_its_helper_data()
    {
        QTest::addColumn<QByteArray>("script");  // the helper's stand-in; "" for none at all
        QTest::addColumn<QString>("reason");
        // Only the hang meets the bound of a run; the others end by
        // themselves, and a busy machine must not make the bound come first.
        QTest::newRow("crash") << QByteArray("kill -SEGV $$\n")
                               << QStringLiteral("the helper program dravix-sync crashed");
        // exec puts sleep in the place of the shell, so stopping the helper stops the sleep as
        // well and leaves no child process behind.
        QTest::newRow("hang") << QByteArray("exec sleep 600\n")
                              << QStringLiteral(
                                     "the helper program dravix-sync did not finish within 1 second "
                                     "and was stopped");
        // The answer begins like a real one, but then has a line of another form with the byte
        // 0xff, which cannot occur in UTF-8.
        QTest::newRow("garbage") << QByteArray("printf 'added 5\\nthis is not\\xff an answer'\n")
                                 << QStringLiteral("the helper program dravix-sync gave an answer that cannot be read");
        // The lines are well formed but the closing "end" is absent, so an answer broken off
        // halfway must not be taken for a whole one.
        QTest::newRow("cut short") << QByteArray("printf 'added 5\\nignored 0\\n'\n")
                                   << QStringLiteral(
                                          "the helper program dravix-sync gave an answer that cannot be read");
        // This answer does have its "end", but the script wrote no calendar, so the failure comes
        // a step later and is worded differently.
        QTest::newRow("no calendar") << QByteArray("printf 'added 5\\nend\\n'\n")
                                     << QStringLiteral("the helper program gave a calendar that cannot be read");
        QTest::newRow("refuses") << QByteArray("exit 3\n")
                                 << QStringLiteral("the helper program dravix-sync failed (exit status 3)");
        // The %1 is filled in with the helper's path once the test knows it. What follows the
        // colon is left open, as the check compares the beginning of the message.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("the helper program %1 cannot be started: ");
    }
    void an_icalendar_import_survives_its_helper()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, reason);
        view_app_c v(local_time(2027, 1, 4, 12));
        open_calendar(v, v.cwd.file(QStringLiteral("work.dvx")));
        add_unsaved(v, "Typed, not saved");
        const QString helper = v.cwd.file(QStringLiteral("helper.sh"));
        // The path is named but no file is created there, so starting the helper fails.
        if (script.isEmpty()) {
            reason = reason.arg(helper);
        } else {
            write_text_file(helper, "#!/bin/sh\n" + script);
            // Without the execute permission the script could not be started, and each row would
            // end like the missing helper.
            QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        helper_process_c::set_program(helper);
        // The short bound lets the hang end soon; the message tells it as 1 second. The other rows
        // get a long one, so that they end by their own doing.
        helper_process_c::set_bound_for_tests(script.startsWith("exec sleep") ? 200 : 20'000);
        const QString ics = v.cwd.file(QStringLiteral("feed.ics"));
        write_text_file(ics, exrule_event);

        v.frame->transfer_commands().import_file(ics.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!v.frame->transfer_commands().importing(), 20000);
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        // The beginning and the end of the message are checked separately, because the words
        // between them may depend on the system.
        QVERIFY2(v.answers.asked[0].text.startsWith(ics + QStringLiteral(": ") + reason),
                 qPrintable(v.answers.asked[0].text));
        QVERIFY2(v.answers.asked[0].text.endsWith(QStringLiteral("\nNothing was imported.")),
                 qPrintable(v.answers.asked[0].text));
        QCOMPARE(v.answers.asked[0].icon, mb_icon::warning);
        // Whatever the helper did, the calendar still has its two appointments and still counts as
        // changed.
        expect_unsaved_work(v);
    }

    // Counts beyond any real one from a helper: the message tells the
    // largest count it can, and nothing overflows.
    void an_icalendar_import_bounds_the_helper_counts()
    {
        view_app_c v(local_time(2027, 1, 4, 12));
        const QString work = v.cwd.file(QStringLiteral("work.dvx"));
        open_calendar(v, work);
        add_unsaved(v, "Typed, not saved");
        // Its result is the window's own calendar: its one appointment is
        // there already.
        const QString helper = v.cwd.file(QStringLiteral("helper.sh"));
        // The script copies the saved calendar to its fourth argument, where the window looks for
        // the result, and then prints a complete answer. The counts of ignored and expanded are
        // the largest and the smallest value of a signed 64-bit integer, so adding to the first or
        // negating the second would overflow.
        write_text_file(helper, "#!/bin/sh\ncp '" + work.toUtf8() +
                                    "' \"$4\"\nprintf 'added 1\\nignored 9223372036854775807\\nexpanded "
                                    "-9223372036854775808\\nnot-imported-count 0\\nend\\n'\n");
        QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        helper_process_c::set_program(helper);
        const QString ics = v.cwd.file(QStringLiteral("feed.ics"));
        write_text_file(ics, exrule_event);

        v.frame->transfer_commands().import_file(ics.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!v.frame->transfer_commands().importing(), 20000);
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        // The window counts what it added itself: the helper says 1, but Dentist is there already,
        // so the message says 0. The ignored count is cut to 2147483647, the largest 32-bit int.
        QVERIFY2(v.answers.asked[0].text.startsWith(
                     QStringLiteral("Added 0 appointments.\nIgnored 2147483647 appointments.\n")),
                 qPrintable(v.answers.asked[0].text));
        expect_unsaved_work(v);
    }

    // The event that crashed the iCalendar parser, read by the real
    // helper: whatever the parser does with it, the window's work is safe.
    void a_parser_crash_takes_only_the_helper()
    {
        view_app_c v(local_time(2027, 1, 4, 12));
        open_calendar(v, v.cwd.file(QStringLiteral("work.dvx")));
        add_unsaved(v, "Typed, not saved");
        const QString ics = v.cwd.file(QStringLiteral("feed.ics"));
        write_text_file(ics, exrule_event);
        v.frame->transfer_commands().import_file(ics.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!v.frame->transfer_commands().importing(), 20000);
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
        const QString told = v.answers.asked[0].text;
        // Both outcomes are accepted, as they depend on how the parser copes with the event:
        // either the helper crashes, or it finishes and nothing is added, because the exclusions
        // leave no occurrence.
        QVERIFY2(told == ics + QStringLiteral(": the helper program dravix-sync crashed\nNothing was imported.") ||
                     told.startsWith(QStringLiteral("Added 0 appointments.")),
                 qPrintable(told));
        expect_unsaved_work(v);
    }

    // A file handed to the window goes the same way: the helper dies, the
    // window and its unsaved work stay.
    void a_handed_over_icalendar_file_is_read_by_the_helper()
    {
        view_app_c v(local_time(2027, 1, 4, 12));
        open_calendar(v, v.cwd.file(QStringLiteral("work.dvx")));
        add_unsaved(v, "Typed, not saved");
        const QString helper = v.cwd.file(QStringLiteral("helper.sh"));
        write_text_file(helper, "#!/bin/sh\nkill -SEGV $$\n");
        QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        helper_process_c::set_program(helper);
        const QString ics = v.cwd.file(QStringLiteral("feed.ics"));
        write_text_file(ics, exrule_event);
        // The way a file named at the start of the program takes, with a question before the
        // import; import_file in the tests above asks nothing.
        v.frame->open_named_file(ics.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!v.frame->transfer_commands().importing(), 20000);
        // Two messages in this order: first the question, with the title of the open calendar,
        // then the report of the crash.
        QCOMPARE(v.answers.texts(),
                 QStringList(
                     {QStringLiteral("Import %1 into calendar Work?").arg(ics),
                      QStringLiteral("%1: the helper program dravix-sync crashed\nNothing was imported.").arg(ics)}));
        expect_unsaved_work(v);
    }

    // Closing the calendar drops an import under way; the next calendar
    // gets nothing of it.
    void closing_the_calendar_drops_the_import()
    {
        view_app_c v(local_time(2027, 1, 4, 12));
        open_calendar(v, v.cwd.file(QStringLiteral("work.dvx")));
        const QString helper = v.cwd.file(QStringLiteral("helper.sh"));
        // Sleeps far longer than the test runs, so the import is certain to be under way when the
        // calendar is closed.
        write_text_file(helper, "#!/bin/sh\nexec sleep 600\n");
        QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        helper_process_c::set_program(helper);
        const QString ics = v.cwd.file(QStringLiteral("feed.ics"));
        write_text_file(ics, exrule_event);
        v.frame->transfer_commands().import_file(ics.toStdString());
        QVERIFY(v.frame->transfer_commands().importing());
        // A second import waits for the first.
        v.frame->transfer_commands().import_file(ics.toStdString());
        // The second request is turned away and not queued, so the user has to repeat it. The
        // marker %1 stands twice in the text, and one call of arg fills in both.
        QCOMPARE(v.answers.texts(), QStringList({QStringLiteral("%1 is still being imported.\nImport %1 once it has "
                                                                "been added.")
                                                     .arg(ics)}));
        // Nothing unsaved was added in this test, so closing has no question to ask.
        v.frame->dispatch(command_id::file_close);
        QCOMPARE(v.frame->book(), nullptr);
        // Checked without waiting: the import must be over by the time the command returns, not
        // when the helper would have ended.
        QVERIFY(!v.frame->transfer_commands().importing());
        // Still the one message from the second request; an import dropped by closing is not
        // reported.
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
    }

    void export_of_an_untitled_calendar_proposes_no_name()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        seen_t seen;
        // An empty choice notes what the dialog shows and then cancels, so this first round writes
        // no file.
        v.dialogs.then(choose(QString(), &seen));
        v.frame->dispatch(command_id::file_export);
        QCOMPARE(seen.name, QString());
        // An untitled calendar has no folder of its own, so the dialog starts in the current one.
        QCOMPARE(seen.folder, v.cwd.path());
        // A name without an extension gets ".txt".
        v.dialogs.then(choose(v.cwd.file(QStringLiteral("plain"))));
        v.frame->dispatch(command_id::file_export);
        QVERIFY(read_text_file(v.cwd.file(QStringLiteral("plain.txt"))).startsWith("Dravix 1.00"));
        QVERIFY(v.answers.asked.empty());
    }

    void export_failures_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<QString>("message");
        // The %1 stands for the path without its last character, so the backup of work.txt is
        // named work.tx~. "Permission denied" is the system's text for EACCES, which the hook
        // returns below.
        QTest::newRow("backup") << int(replace_point::rename_backup)
                                << "Cannot create backup file %1~.\nPermission denied";
        QTest::newRow("create") << int(replace_point::create_temp) << "Cannot open file";
        QTest::newRow("write") << int(replace_point::write_temp) << "Cannot export calendar";
        QTest::newRow("sync") << int(replace_point::sync_temp) << "Cannot export calendar";
        QTest::newRow("rename") << int(replace_point::rename_target) << "Cannot export calendar";
    }
    void export_failures()
    {
        QFETCH(int, point);
        QFETCH(QString, message);
        view_app_c v(local_time(1995, 3, 22, 12));
        const QString out = v.cwd.file(QStringLiteral("work.txt"));
        // There has to be an old file: it brings up the question about replacing, gives the export
        // something to back up, and shows at the end whether a failure harmed it.
        write_text_file(out, "old export\n");
        // The hook is asked at each step of replacing a file. A value other than 0 makes that step
        // fail with this error, while 0 lets it go on, so each row breaks exactly one step.
        set_replace_hook([point](replace_point p) { return int(p) == point ? EACCES : 0; });
        v.answers.answers = {mb_answer::yes};  // replace the file
        v.dialogs.then(choose(out));
        v.frame->dispatch(command_id::file_export);
        // The question about replacing comes first, and the failure is the second message.
        QCOMPARE(v.answers.asked.size(), std::size_t{2});
        QCOMPARE(v.answers.asked[1].text,
                 message.contains(QLatin1String("%1")) ? message.arg(out.chopped(1)) : message);
        QCOMPARE(v.answers.asked[1].icon, mb_icon::warning);
        // Holds for each row, also when the last rename fails: the old export must be there under
        // its own name, unchanged.
        QCOMPARE(read_text_file(out), QByteArray("old export\n"));
    }
};

QTEST_MAIN(test_transfer)
#include "test_transfer.moc"
