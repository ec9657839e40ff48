// The settings file: defaults, the view rule, writing only what changed,
// a failing write, and the font settings.
#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QLineEdit>
#include <QtTest>

#include "app_fixture.h"
#include "datetime/clock.h"
#include "datetime/timeval.h"
#include "model/calendar.h"
#include "fileio/profile.h"
#include "format/calfile.h"
#include "views/day_view.h"
#include "views/view_host.h"

namespace {

// The order here matters: keys_in_file walks this array, so the lists that tests expect follow it,
// not the order of the lines in the file. A key that is not listed here goes unnoticed when it
// turns up in the file.
const char* const all_keys[] = {"controlbar", "statusbar",    "fontname",     "fontheight", "fontweight",
                                "fontitalic", "winx",         "winy",         "winwidth",   "winheight",
                                "view",       "week-3column", "monday-first", "24-hour",    "appfile"};

// The keys present in the settings file's section.
QStringList keys_in_file()
{
    // A file that cannot be read gives one odd entry instead of an empty list, so a comparison
    // fails with a telling text and is not taken for a file without keys.
    profile_text_c text;
    std::string error;
    if (!read_profile_file("Dravix.ini", text, error))
        return {QStringLiteral("<unreadable>")};
    QStringList keys;
    for (const char* key : all_keys)
        if (text.find("Dravix", key))
            keys << QString::fromLatin1(key);
    return keys;
}

// The name is relative, so this reads the file in the test's current folder. The default
// "<missing>" tells an absent key from one whose value is empty.
std::string value_in_file(const char* key)
{
    return get_profile_string("Dravix.ini", "Dravix", key, "<missing>");
}

}  // namespace

// The families a font dialog lists (its first list: families, styles, sizes).
QStringList font_dialog_families(QFontDialog* dialog)
{
    QStringList families;
    // Relies on the family list being the first QListView among the dialog's children. If there is
    // none, the empty result makes the caller's contains() checks fail.
    const QList<QListView*> lists = dialog->findChildren<QListView*>();
    if (lists.isEmpty())
        return families;
    QAbstractItemModel* model = lists.front()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        families << model->index(r, 0).data().toString();
    return families;
}

// Qt Test runs each private slot as a test, once per row where a slot of the same name with _data
// fills a table. Every test works in its own temp_cwd_c, declared before the application so that
// the application is destroyed first and the folder last. Tests either start the whole program,
// drive it with dispatch and read the files it leaves, or build an application_c and call
// load_settings and save_settings directly. Queued answers and dialog handlers must be set before
// the command that opens the prompt or dialog.
class test_settings : public QObject {
    Q_OBJECT
private slots:
    // The first start: the settings go to the user's configuration folder,
    // and the window opens a calendar of the user's own, made for it, so
    // that what is typed first is kept.
    void first_start_without_a_file()
    {
        // No settings file in the current folder, which is what makes this a first start.
        temp_cwd_c cwd(settings_file_t::none);
        answerer_c answers;
        // The clock is pinned only across the start, so that last_notified can be compared with an
        // exact number. It is released before the first QVERIFY, because a failing QVERIFY returns
        // at once and would leave later tests with the pinned time.
        set_now_function([] { return std::time_t{1'800'000'000}; });
        auto app = start_app();
        set_now_function({});
        QVERIFY(app);
        main_window_c* frame = app->main_window;
        const config_t& c = app->config;
        QCOMPARE(c.controlbar, 1);
        QCOMPARE(c.statusbar, 1);
        QVERIFY(frame->router().tool_bar() != nullptr);
        // The clock gadget stands for the status bar setting: it exists here with statusbar=1 and
        // is null in the test that starts with statusbar=0.
        QVERIFY(frame->status_bar().clock_gadget() != nullptr);
        QCOMPARE(c.fontname, std::string());
        QCOMPARE(c.fontheight, 12);
        QCOMPARE(c.fontweight, 0);
        QCOMPARE(c.view, 0);
        QCOMPARE(command_of_view(frame->view_host()->current_view()), command_id::view_day);
        QCOMPARE(c.monday_first, 1);
        QCOMPARE(c.hour_24, 1);
        const QString calendar = cwd.file(QStringLiteral("data-home/dravix/calendar.dvx"));
        QVERIFY(frame->book());
        QCOMPARE(frame->book()->title, std::string("Calendar"));
        // Nothing was missed before the calendar existed: what is typed for
        // earlier today raises no notice.
        QCOMPARE(frame->book()->last_notified, std::time_t{1'800'000'000});
        QVERIFY(!frame->document().untitled());
        // The full path is stored, not a relative one, so the calendar is found again whatever
        // folder the next start runs in.
        QCOMPARE(c.appfile, calendar.toStdString());
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QCOMPARE(frame->pos(), QPoint(0, 0));
        QCOMPARE(frame->size(), QSize(800, 600));
        // The window's size has reached the config without any resize, so Exit has a winwidth and
        // winheight to write below.
        QCOMPARE(c.winwidth, 800);
        QCOMPARE(c.winheight, 600);

        // One appointment makes the book differ from its file. Without it Exit would have nothing
        // to ask about, and the next start nothing to find.
        auto typed = std::make_unique<one_time_appointment_c>();
        typed->set_summary("First");
        frame->book()->onetime.add(std::move(typed));
        answers.answers = {mb_answer::yes};
        frame->dispatch(command_id::file_exit);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Do you want to save the changed calendar?")});
        // The settings must go to the configuration folder only; a file left here would be picked
        // up by the next start instead.
        QVERIFY(!QFile::exists(QStringLiteral("Dravix.ini")));
        const std::string settings = cwd.file(QStringLiteral("config/dravix/Dravix.ini")).toStdString();
        QCOMPARE(get_profile_string(settings, "Dravix", "winwidth", "<missing>"), std::string("800"));
        QCOMPARE(get_profile_string(settings, "Dravix", "winheight", "<missing>"), std::string("600"));
        QCOMPARE(get_profile_string(settings, "Dravix", "appfile", "<missing>"), calendar.toStdString());
        // The first application ends before the second starts. The reference c points into it and
        // must not be used from here on.
        app.reset();

        // The next start follows those settings to the same calendar.
        auto again = start_app();
        QVERIFY(again && again->main_window->book());
        QCOMPARE(again->main_window->book()->title, std::string("Calendar"));
        QCOMPARE(again->main_window->book()->onetime.size(), std::size_t{1});
        // The count still stands at the one question from Exit: the second start asked nothing.
        QCOMPARE(answers.texts().size(), 1);
    }

    // Where the settings and the calendar come from: a Dravix.ini in the
    // current folder is used as it is; without one, the file of the user's
    // configuration folder; a first start makes and opens the user's
    // calendar unless it is given a file.
    // What was typed into the day view and not yet entered is part of the
    // question on closing, and saved with Yes.
    void closing_keeps_typing_not_yet_entered()
    {
        // As in the first start, the program makes the user's calendar itself, so there is a book
        // to type into.
        temp_cwd_c cwd(settings_file_t::none);
        answerer_c answers;
        auto app = start_app();
        QVERIFY(app && app->main_window->book());
        main_window_c* frame = app->main_window;
        day_view_c* day = frame->view_host()->day_view;
        QVERIFY(day);
        // Only the letters are sent, no Enter and no change of focus, so the text is still in the
        // entry field and not yet an appointment when Exit runs.
        QTest::keyClicks(day->entry(10), QStringLiteral("Dentist"));
        answers.answers = {mb_answer::yes};
        frame->dispatch(command_id::file_exit);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Do you want to save the changed calendar?")});
        app.reset();

        auto again = start_app();
        QVERIFY(again && again->main_window->book());
        const calendar_c& book = *again->main_window->book();
        QCOMPARE(book.onetime.size(), std::size_t{1});
        QCOMPARE(book.onetime.front()->summary(), std::string("Dentist"));
        // entry(10) is the line for ten o'clock: the saved appointment starts at local hour 10.
        QCOMPARE(local_fields(book.onetime.front()->start()).tm_hour, 10);
    }

    // Each row sets up which files exist and names what must follow. In the first two columns "-"
    // means that no file is written, which differs from a file with little in it.
    void settings_and_calendar_places_data()
    {
        QTest::addColumn<QByteArray>("here");     // ./Dravix.ini, or "-" for none
        QTest::addColumn<QByteArray>("config");   // config/dravix/Dravix.ini, or "-"
        QTest::addColumn<QString>("named");       // a file on the command line
        QTest::addColumn<QString>("title");       // of the calendar opened, "-" for none
        QTest::addColumn<QString>("written");     // the settings file written by Exit
        QTest::addColumn<bool>("calendar_made");  // data-home/dravix/calendar.dvx

        // A settings file that names no calendar still counts as settings: this is no first start,
        // so no calendar is made.
        QTest::newRow("here, no calendar") << QByteArray("[Dravix]\n") << QByteArray("-") << QString() << "-"
                                           << "Dravix.ini" << false;
        // The two files name different calendars, so the title shows which one was followed. The
        // one in the current folder wins.
        QTest::newRow("here, beside one in config") << QByteArray("[Dravix]\nappfile=home.dvx\n")
                                                    << QByteArray("[Dravix]\nappfile=work.dvx\n") << QString() << "Home"
                                                    << "Dravix.ini" << false;
        QTest::newRow("config only") << QByteArray("-") << QByteArray("[Dravix]\nappfile=work.dvx\n") << QString()
                                     << "Work"
                                     << "config/dravix/Dravix.ini" << false;
        QTest::newRow("config, closed calendar")
            << QByteArray("-") << QByteArray("[Dravix]\nappfile=\n") << QString() << "-"
            << "config/dravix/Dravix.ini" << false;
        QTest::newRow("none") << QByteArray("-") << QByteArray("-") << QString() << "Calendar"
                              << "config/dravix/Dravix.ini" << true;
        // A file on the command line takes the place of the calendar a first start would make, yet
        // the settings still go to the configuration folder.
        QTest::newRow("none, a file named") << QByteArray("-") << QByteArray("-") << "work.dvx"
                                            << "Work"
                                            << "config/dravix/Dravix.ini" << false;
    }
    void settings_and_calendar_places()
    {
        QFETCH(QByteArray, here);
        QFETCH(QByteArray, config);
        QFETCH(QString, named);
        QFETCH(QString, title);
        QFETCH(QString, written);
        QFETCH(bool, calendar_made);
        temp_cwd_c cwd(settings_file_t::none);
        answerer_c answers;
        // Writes home.dvx and work.dvx, titled Home and Work, so that the title of the open book
        // tells which file was read. write_book_file returns 0 on success.
        for (const char* name : {"Home", "Work"}) {
            calendar_c book(name, false);
            std::string error;
            QVERIFY(write_book_file(cwd.file(QString::fromLatin1(name).toLower() + ".dvx").toStdString(), book, false,
                                    error) == 0);
        }
        if (here != "-")
            write_text_file(QStringLiteral("Dravix.ini"), here);
        if (config != "-") {
            // The folder has to exist before the file can be written into it.
            QVERIFY(QDir().mkpath(QStringLiteral("config/dravix")));
            write_text_file(QStringLiteral("config/dravix/Dravix.ini"), config);
        }
        application_c app(QStringLiteral("Dravix"), test_instance_name());
        // The file must be set before check_single_instance, since the calendar is already open
        // when that call returns.
        if (!named.isEmpty())
            app.set_file_to_open(cwd.file(named));
        QVERIFY(app.check_single_instance());
        main_window_c* frame = app.main_window;
        // The table's "-" stands for a window without a book.
        QCOMPARE(frame->book() ? QString::fromStdString(frame->book()->title) : QStringLiteral("-"), title);
        QCOMPARE(QFile::exists(QStringLiteral("data-home/dravix/calendar.dvx")), calendar_made);
        QVERIFY(answers.asked.empty());

        // A new size gives Exit something to save; the 640 then shows which of the two files was
        // written.
        frame->resize(640, 480);
        frame->dispatch(command_id::file_exit);
        QCOMPARE(get_profile_string(cwd.file(written).toStdString(), "Dravix", "winwidth", "<missing>"),
                 std::string("640"));
        // The other file, if any, is left as it was.
        if (written != QLatin1String("Dravix.ini") && here == "-")
            QVERIFY(!QFile::exists(QStringLiteral("Dravix.ini")));
        // Where there was no file in the configuration folder, read_text_file is expected to give
        // an empty array, so this also checks that none with content was made.
        if (written == QLatin1String("Dravix.ini"))
            QCOMPARE(read_text_file(QStringLiteral("config/dravix/Dravix.ini")), config == "-" ? QByteArray() : config);
    }

    void view_setting_data()
    {
        // Two fallbacks differ: a value that is missing or not a number reads as 0 and so gives
        // the day view, while a number outside 0 to 2 gives the week view.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<command_id>("view");
        QTest::newRow("0 day") << QByteArray("view=0") << command_id::view_day;
        QTest::newRow("1 week") << QByteArray("view=1") << command_id::view_week;
        QTest::newRow("2 month") << QByteArray("view=2") << command_id::view_month;
        QTest::newRow("5 keeps week") << QByteArray("view=5") << command_id::view_week;
        QTest::newRow("-1 keeps week") << QByteArray("view=-1") << command_id::view_week;
        QTest::newRow("text reads 0") << QByteArray("view=month") << command_id::view_day;
        QTest::newRow("missing reads 0") << QByteArray("other=1") << command_id::view_day;
        QTest::newRow("key case") << QByteArray("VIEW=2") << command_id::view_month;
    }
    void view_setting()
    {
        QFETCH(QByteArray, line);
        QFETCH(command_id, view);
        temp_cwd_c cwd;
        // The section is written in lower case here, while other tests use "[Dravix]", so every
        // row also needs section names to match in any case.
        write_text_file(QStringLiteral("Dravix.ini"), "[dravix]\n" + line + "\n");
        auto app = start_app();
        QVERIFY(app);
        QCOMPARE(command_of_view(app->main_window->view_host()->current_view()), view);
        // The shown view is disabled, the other two enabled.
        for (command_id id : {command_id::view_day, command_id::view_week, command_id::view_month})
            QCOMPARE(app->main_window->command_enabled(id), id != view);
    }

    void nothing_written_when_nothing_changed()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        // All fifteen keys are present, with a comment line and CRLF line ends, so a rewrite that
        // normalised anything would show in the byte comparison at the end.
        const QByteArray file =
            "; my settings\r\n[Dravix]\r\ncontrolbar=1\r\nstatusbar=0\r\nfontname=Mono\r\nfontheight=-13\r\n"
            "fontweight=700\r\nfontitalic=1\r\nwinx=10\r\nwiny=20\r\nwinwidth=500\r\nwinheight=300\r\nview=2\r\n"
            "week-3column=1\r\nmonday-first=0\r\n24-hour=0\r\nappfile=\r\n";
        write_text_file(QStringLiteral("Dravix.ini"), file);
        auto app = start_app();
        QVERIFY(app);
        // Wait until the window is shown, so that its position and size have settled before they
        // are checked and before Exit compares them with the saved ones.
        QVERIFY(QTest::qWaitForWindowExposed(app->main_window));
        QCOMPARE(app->config.fontweight, 700);
        QCOMPARE(app->config.hour_24, 0);
        QCOMPARE(app->main_window->pos(), QPoint(10, 20));
        QCOMPARE(app->main_window->size(), QSize(500, 300));
        QVERIFY(app->main_window->status_bar().clock_gadget() == nullptr);

        // A change taken back before the save is no change.
        app->config.fontheight = 20;
        // Changes are judged by comparing values at the time of the save, not by noting
        // assignments.
        app->config.fontheight = -13;
        app->main_window->dispatch(command_id::file_exit);
        QCOMPARE(read_text_file(QStringLiteral("Dravix.ini")), file);
        // A save that writes leaves a backup under this name, so its absence shows that no write
        // took place, not even one with the same content.
        QVERIFY(!QFile::exists(QStringLiteral("Dravix.in~")));
    }

    void only_changed_keys_are_written()
    {
        temp_cwd_c cwd;
        // Three keys are there from the start. Of these only winx is changed below, and the other
        // two must survive the save.
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nwinx=5\nwinwidth=640\nwinheight=480\n");
        application_c app(QStringLiteral("Dravix"), test_instance_name());
        // No window is opened, so the three assignments that follow are the only changes the save
        // can find.
        app.load_settings();
        app.config.fontname = "Fixed";
        app.config.fontitalic = 7;  // any nonzero value is set
        app.config.winx = -3;
        app.save_settings();
        QCOMPARE(keys_in_file(),
                 QStringList({QStringLiteral("fontname"), QStringLiteral("fontitalic"), QStringLiteral("winx"),
                              QStringLiteral("winwidth"), QStringLiteral("winheight")}));
        // The config held 7, but the file gets 1: any nonzero value is written as a plain flag.
        QCOMPARE(value_in_file("fontitalic"), std::string("1"));
        QCOMPARE(value_in_file("winx"), std::string("-3"));
        // After the save the two configs compare equal, so a second save would find nothing to
        // write.
        QVERIFY(app.saved_config == app.config);
    }

    void backup_is_the_previous_file()
    {
        temp_cwd_c cwd;
        // The expected results are whole files, so the order of lines counts as well as the
        // values.
        const QByteArray before = "[Dravix]\nwinx=5\nwinwidth=640\nwinheight=480\n";
        write_text_file(QStringLiteral("Dravix.ini"), before);
        application_c app(QStringLiteral("Dravix"), test_instance_name());
        app.load_settings();
        app.config.winwidth = 800;
        app.config.winheight = 600;
        app.config.view = 2;
        app.save_settings();
        // The backup holds the bytes from before the whole save, not a state between two of its
        // three changed keys.
        QCOMPARE(read_text_file(QStringLiteral("Dravix.in~")), before);
        // Changed keys keep their lines: winwidth goes from 640 to 800 in place, the untouched
        // winx stays first, and view, which had no line, is added at the end of the section.
        QCOMPARE(read_text_file(QStringLiteral("Dravix.ini")),
                 QByteArray("[Dravix]\nwinx=5\nwinwidth=800\nwinheight=600\nview=2\n"));
    }

    // The window manager's close takes Exit's path: the save prompt first,
    // then the settings; a close refused at the prompt keeps the window.
    void window_manager_close_saves_the_settings()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        dialog_script_c dialogs;
        auto app = start_app();
        QVERIFY(app);
        main_window_c* frame = app->main_window;
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // The handler is queued first because file_new opens its dialog inside dispatch, which
        // returns only after the dialog has closed.
        dialogs.then([](QDialog* d) {
            d->findChild<QLineEdit*>()->setText(QStringLiteral("Work"));
            return int{QDialog::Accepted};
        });
        frame->dispatch(command_id::file_new);
        // An empty appointment is enough to make the new calendar count as changed, so closing
        // must ask.
        frame->book()->onetime.add(std::make_unique<one_time_appointment_c>());
        frame->resize(700, 500);

        answers.answers = {mb_answer::cancel};
        QVERIFY(!frame->close());
        QVERIFY(frame->isVisible());
        QCOMPARE(answers.texts().size(), 1);
        // Cancel stops before the settings are saved, so the new width of 700 is not in the file
        // yet.
        QCOMPARE(value_in_file("winwidth"), std::string("<missing>"));

        // No gives up the calendar's changes but not the settings: the window closes and its size
        // is still written.
        answers.answers = {mb_answer::no};
        QVERIFY(frame->close());
        // texts() keeps the earlier question, so 2 means that the second close asked exactly once
        // more.
        QCOMPARE(answers.texts().size(), 2);
        QCOMPARE(value_in_file("winwidth"), std::string("700"));
        QCOMPARE(value_in_file("winheight"), std::string("500"));
    }

    void failed_write_is_reported_once()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        // A folder where the file should be: every write fails, also as root.
        QVERIFY(QFile::remove(QStringLiteral("Dravix.ini")));
        // mkdir needs the name to be free, which is why the file temp_cwd_c put there is removed
        // first.
        QVERIFY(QDir().mkdir(QStringLiteral("Dravix.ini")));
        application_c app(QStringLiteral("Dravix"), test_instance_name());
        app.load_settings();
        // Loading from something that cannot be read leaves the defaults, here the font height of
        // 12.
        QCOMPARE(app.config.fontheight, 12);
        // Three keys change, so three values fail to reach the file; there must still be one
        // message and not three.
        app.config.fontname = "Fixed";
        app.config.fontheight = -14;
        app.config.winx = 30;
        app.save_settings();
        QCOMPARE(answers.texts(), QStringList({QStringLiteral("Cannot save settings.")}));
        QCOMPARE(answers.asked[0].icon, mb_icon::warning);
        QCOMPARE(answers.asked[0].buttons, mb_buttons::ok);
        // The values count as saved although the write failed. That is what keeps every later save
        // from warning again about the same keys.
        QVERIFY(app.saved_config == app.config);

        // The failed keys are not written again until they change.
        QVERIFY(QDir().rmdir(QStringLiteral("Dravix.ini")));
        // Now a write can succeed, into an empty file where any key that is written will show.
        write_text_file(QStringLiteral("Dravix.ini"), "");
        app.config.winy = 40;
        app.save_settings();
        // Only winy was changed since the failure; fontname, fontheight and winx stay out even
        // though the file never received them.
        QCOMPARE(keys_in_file(), QStringList({QStringLiteral("winy")}));
        QCOMPARE(answers.asked.size(), std::size_t{1});
    }

    void long_texts_are_bounded()
    {
        temp_cwd_c cwd;
        // Both texts are longer than the limits, fontname_max and appfile_max.
        const QByteArray name(300, 'n');
        const QByteArray path(3000, 'p');
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\nfontname=" + name + "\nappfile=" + path + "\n");
        application_c app(QStringLiteral("Dravix"), test_instance_name());
        app.load_settings();
        // The sizes must equal the limits exactly: a long text is cut on loading, neither dropped
        // nor refused.
        QCOMPARE(app.config.fontname.size(), fontname_max);
        QCOMPARE(app.config.appfile.size(), appfile_max);
    }

    void font_command_stores_the_chosen_font()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        dialog_script_c dialogs;
        auto app = start_app();
        QVERIFY(app);
        main_window_c* frame = app->main_window;
        // A real family (the "monospace" alias has no bold style in the dialog).
        QFont chosen(QStringLiteral("DejaVu Sans Mono"), 10);
        chosen.setBold(true);
        // Filled by the handler while the dialog is open and checked after dispatch, so it lives
        // outside the lambda. If the handler rejects early the list stays empty and the contains()
        // check fails.
        QStringList families;
        dialogs.then([&](QDialog* d) {
            auto* fd = qobject_cast<QFontDialog*>(d);
            if (!fd)
                return int{QDialog::Rejected};
            if (!fd->testOption(QFontDialog::MonospacedFonts))
                return int{QDialog::Rejected};
            // The family list offers fixed-pitch families only.
            families = font_dialog_families(fd);
            fd->setCurrentFont(chosen);
            return int{QDialog::Accepted};
        });
        // QFontInfo gives the family really drawn with, which can differ from the one asked for.
        // It is taken before the command, which changes the view font.
        const QString in_use = QFontInfo(frame->view_font()).family();
        frame->dispatch(command_id::settings_fonts);
        QCOMPARE(dialogs.runs, 1);
        QVERIFY(families.contains(QStringLiteral("DejaVu Sans Mono")));
        // Fixed-pitch families, and the one in use whatever it is.
        QVERIFY(families.contains(in_use));
        for (const QString& f : families)
            QVERIFY2(f == in_use || QFontDatabase::isFixedPitch(f), qPrintable(f));
        // A proportional family of the same make must not be offered, which shows that the filter
        // works and does not merely happen to list fixed fonts.
        QVERIFY(!families.contains(QStringLiteral("DejaVu Sans")));
        const config_t& c = app->config;
        // The dialog works in points, the settings in pixels, stored as a negative height. At 96
        // dots per inch, 10 points are 10 * 96 / 72 = 13.3, rounded to 13 and stored as -13.
        const int pixels = qRound(10.0 * frame->logicalDpiY() / 72.0);
        QCOMPARE(int{c.fontheight}, -pixels);
        QCOMPARE(c.fontweight, 700);
        QCOMPARE(c.fontitalic, 0);
        QVERIFY(!c.fontname.empty());
        // The sign belongs to the stored form only; the font itself has the positive pixel size.
        QCOMPARE(frame->view_font().pixelSize(), pixels);
        frame->dispatch(command_id::file_exit);

        // The next start makes the same font from the settings.
        auto again = start_app();
        QVERIFY(again);
        const QFont font = again->main_window->view_font();
        // c refers to the config of the first application, which is therefore kept alive until the
        // end of this test.
        QCOMPARE(font.family(), QString::fromStdString(c.fontname));
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.weight(), QFont::Bold);
        QVERIFY(font.fixedPitch());
    }

    // OK in the font dialog without a change keeps the font exactly: the
    // dialog opens on the family, style and size in use.
    void font_dialog_ok_keeps_the_font_data()
    {
        // Each row holds the lines to go below the section header; keys left out take their
        // defaults, as all of them do in the first row.
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("first start") << QByteArray();
        QTest::newRow("book") << QByteArray("fontname=DejaVu Sans Mono\nfontheight=-13\nfontweight=400\n");
        QTest::newRow("bold") << QByteArray("fontname=DejaVu Sans Mono\nfontheight=-16\nfontweight=700\n");
        QTest::newRow("oblique") << QByteArray("fontname=DejaVu Sans Mono\nfontheight=-12\nfontitalic=1\n");
        QTest::newRow("bold oblique") << QByteArray(
            "fontname=DejaVu Sans Mono\nfontheight=-20\nfontweight=700\nfontitalic=1\n");
    }
    void font_dialog_ok_keeps_the_font()
    {
        QFETCH(QByteArray, settings);
        temp_cwd_c cwd;
        answerer_c answers;
        dialog_script_c dialogs;
        write_text_file(QStringLiteral("Dravix.ini"), "[Dravix]\n" + settings);
        auto app = start_app();
        QVERIFY(app);
        main_window_c* frame = app->main_window;
        // A copy, since the command may replace the window's font.
        const QFont before = frame->view_font();
        QString style;
        dialogs.then([&](QDialog* d) {
            auto* fd = qobject_cast<QFontDialog*>(d);
            if (!fd)
                return int{QDialog::Rejected};
            // The style is read as the dialog opened, and the handler changes nothing before
            // accepting, so any difference afterwards comes from the round trip through the
            // dialog.
            style = fd->currentFont().styleName();
            return int{QDialog::Accepted};
        });
        frame->dispatch(command_id::settings_fonts);
        QCOMPARE(dialogs.runs, 1);
        const QFont after = frame->view_font();
        // The dialog hands back the resolved font, so family and pixel size are compared with what
        // QFontInfo says was in use, not with what was asked for.
        QCOMPARE(after.family(), QFontInfo(before).family());
        QCOMPARE(after.pixelSize(), QFontInfo(before).pixelSize());
        QCOMPARE(after.italic(), before.italic());
        QCOMPARE(after.bold(), before.bold());
        QCOMPARE(QFontInfo(after).style(), QFontInfo(before).style());
        QCOMPARE(app->config.fontitalic, std::int16_t(before.italic() ? 1 : 0));
        // DejaVu Sans Mono calls its slanted styles Oblique, so the name tells whether the dialog
        // opened on a slanted style exactly when the settings asked for one.
        QCOMPARE(style.contains(QLatin1String("Oblique")), before.italic());
    }
};

// Makes a main() that creates the application object and runs the slots. The include after it is
// needed because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(test_settings)
#include "test_settings.moc"
