// Import and Export in the window: the file dialogs, the five kinds of text
// file through the command, all or nothing, the backup of an export and the
// message of each failure.
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>
#include <cerrno>
#include <string>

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
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
};

// A step that notes what the dialog shows and chooses `file`, or cancels
// when `file` is empty.
dialog_script_c::step_t choose(const QString& file, seen_t* seen = nullptr)
{
    return [=](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        if (!fd)
            return int{QDialog::Rejected};
        if (seen) {
            seen->caption = fd->windowTitle();
            seen->filters = fd->nameFilters();
            seen->folder = fd->directory().absolutePath();
            auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen->name = edit ? edit->text() : QStringLiteral("<no field>");
            seen->mode = fd->fileMode();
            seen->accept = fd->acceptMode();
        }
        if (file.isEmpty())
            return int{QDialog::Rejected};
        fd->selectFile(file);
        return int{QDialog::Accepted};
    };
}

QString fixture(const char* name)
{
    return QStringLiteral(DRAVIX_TEST_DATA "/import/") + QLatin1String(name);
}

// A calendar file of one appointment, opened in the window.
void open_calendar(view_app_c& v, const QString& path)
{
    app_book_c book("Work", false);
    auto a = std::make_unique<app_1time_c>(false);
    a->set_start(local_time(1995, 3, 20, 9));
    a->set_duration(3600);
    a->set_summary("Dentist");
    book.onetime.add(std::move(a));
    std::string error;
    QCOMPARE(write_book_file(path.toStdString(), book, false, error), 0);
    v.frame->document().open_file(path.toStdString());
    QVERIFY(v.frame->book());
    QVERIFY(!v.frame->document().untitled());
}

}  // namespace

class test_transfer : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { set_replace_hook({}); }

    // --- Import ----------------------------------------------------------

    void import_reads_each_kind_data()
    {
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
        view_app_c v(local_time(1995, 3, 22, 12));
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
        v.book().last_notified = local_time(1995, 3, 1);
        seen_t seen;
        v.dialogs.then(choose(file, &seen));
        v.frame->dispatch(cm_import);

        QCOMPARE(seen.caption, QStringLiteral("Dravix: Import"));
        QCOMPARE(seen.filters,
                 QStringList({QStringLiteral("ASCII Text Files (*.txt)"), QStringLiteral("All Files (*)")}));
        QCOMPARE(seen.mode, QFileDialog::ExistingFile);
        QCOMPARE(seen.accept, QFileDialog::AcceptOpen);
        // No text file used yet: the dialog starts in the folder "data".
        QCOMPARE(seen.folder, v.cwd.file(QStringLiteral("data")));
        QCOMPARE(v.answers.asked.size(), std::size_t{1});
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
        v.frame->dispatch(cm_import);
        QCOMPARE(seen.folder, QFileInfo(file).absolutePath());
        QCOMPARE(v.answers.asked.size(), std::size_t{2});
        QCOMPARE(v.answers.asked[1].text, QStringLiteral("Added 0 appointments.\nIgnored %1 appointments.").arg(count));
        QCOMPARE(v.book().onetime.size() + v.book().repeating.size(), std::size_t(count));
        QCOMPARE(v.dialogs.unexpected, 0);
    }

    void import_is_all_or_nothing()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        v.add(local_time(1995, 3, 20, 9), "Dentist");
        v.book().last_notified = local_time(1995, 3, 1);
        v.book().clear_changed();
        // A calendar that the text includes.
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
        {
            app_book_c family("Family", false);
            std::string error;
            QCOMPARE(write_book_file(v.cwd.file(QStringLiteral("data/family.dvx")).toStdString(), family, false, error),
                     0);
        }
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
        const bad_t bads[] = {
            {"stops.txt", "cannot read line 3", "Error reading calendar at line 3"},
            {"cut.txt", "cannot read line 10", "Error reading calendar at line 10"},
            {"missing.txt", "No such file or directory", "Cannot open file."},
        };
        for (const bad_t& bad : bads) {
            v.answers.asked.clear();
            v.dialogs.then(choose(v.cwd.file(QLatin1String(bad.file))));
            v.frame->dispatch(cm_import);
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
        v.frame->dispatch(cm_import);
        QCOMPARE(v.book().onetime.size(), std::size_t{2});
        QVERIFY(v.book().is_changed());
    }

    void import_cancelled_keeps_the_last_file()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        v.dialogs.then(choose(fixture("free.txt")));
        v.frame->dispatch(cm_import);
        const std::string last = v.frame->document().text_dialog_data().file_name;
        QCOMPARE(QString::fromStdString(last), fixture("free.txt"));
        v.answers.asked.clear();
        v.dialogs.then(choose(QString()));
        v.frame->dispatch(cm_import);
        QVERIFY(v.answers.asked.empty());
        QCOMPARE(v.frame->document().text_dialog_data().file_name, last);
        QCOMPARE(v.book().onetime.size(), std::size_t{3});
    }

    // --- Export ----------------------------------------------------------

    void export_proposes_the_calendar_name_data()
    {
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
        v.frame->dispatch(cm_export);
        QCOMPARE(seen.caption, QStringLiteral("Dravix: Export"));
        QCOMPARE(seen.accept, QFileDialog::AcceptSave);
        QCOMPARE(seen.folder, v.cwd.file(QStringLiteral("cal")));
        QCOMPARE(seen.name, QStringLiteral("WORK.txt"));
        QVERIFY(v.answers.asked.empty());
        const QByteArray first = read_text_file(out);
        QVERIFY(first.startsWith("Dravix 1.00 Appointment Calendar\r\nBook title: Work\r\n") ||
                first.startsWith("Dravix 1.00 Appointment Calendar\nBook title: Work\n"));
        QVERIFY(first.contains("Dentist"));

        // Over the first export: asked, then the first is the backup.
        v.book().set_title("Home");
        v.dialogs.then(choose(out));
        v.frame->dispatch(cm_export);
        QCOMPARE(v.answers.texts(),
                 QStringList({out + QStringLiteral(" already exists.\nDo you want to replace it?")}));
        QCOMPARE(read_text_file(v.cwd.file(QStringLiteral("cal/WORK.tx~"))), first);
        QVERIFY(read_text_file(out).contains("Book title: Home"));

        // Answered No: nothing written.
        v.answers.answers.push_back(mb_answer::no);
        v.book().set_title("Away");
        v.dialogs.then(choose(out));
        v.frame->dispatch(cm_export);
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
        v.frame->dispatch(cm_export);
        QVERIFY(v.answers.asked.empty());
        const QByteArray ics = read_text_file(out);
        QVERIFY(ics.startsWith("BEGIN:VCALENDAR"));
        QVERIFY(ics.contains("SUMMARY:Dentist"));

        // Into the same calendar: every appointment is there already.
        v.dialogs.then(choose(out));
        v.frame->dispatch(cm_import);
        QCOMPARE(v.answers.texts(), QStringList({QStringLiteral("Added 0 appointments.\nIgnored %1 appointments.\n"
                                                                "Expanded 0 recurring events.")
                                                     .arg(v.book().onetime.size() + v.book().repeating.size())}));
    }

    void export_of_an_untitled_calendar_proposes_no_name()
    {
        view_app_c v(local_time(1995, 3, 22, 12));
        seen_t seen;
        v.dialogs.then(choose(QString(), &seen));
        v.frame->dispatch(cm_export);
        QCOMPARE(seen.name, QString());
        QCOMPARE(seen.folder, v.cwd.path());
        // A name without an extension gets ".txt".
        v.dialogs.then(choose(v.cwd.file(QStringLiteral("plain"))));
        v.frame->dispatch(cm_export);
        QVERIFY(read_text_file(v.cwd.file(QStringLiteral("plain.txt"))).startsWith("Dravix 1.00"));
        QVERIFY(v.answers.asked.empty());
    }

    void export_failures_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<QString>("message");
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
        write_text_file(out, "old export\n");
        set_replace_hook([point](replace_point p) { return int(p) == point ? EACCES : 0; });
        v.answers.answers = {mb_answer::yes};  // replace the file
        v.dialogs.then(choose(out));
        v.frame->dispatch(cm_export);
        QCOMPARE(v.answers.asked.size(), std::size_t{2});
        QCOMPARE(v.answers.asked[1].text,
                 message.contains(QLatin1String("%1")) ? message.arg(out.chopped(1)) : message);
        QCOMPARE(v.answers.asked[1].icon, mb_icon::warning);
        QCOMPARE(read_text_file(out), QByteArray("old export\n"));
    }
};

QTEST_MAIN(test_transfer)
#include "test_transfer.moc"
