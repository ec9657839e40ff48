// The main frame: menu, accelerators, tool bar, status bar, hints, command
// states, views, caption, placement and the about box.
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <iterator>

#include "app/about_dialog.h"
#include "app_fixture.h"
#include "datetime/clock.h"
#include "datetime/test_env.h"
#include "dialogs/find_dialog.h"
#include "model/calendar.h"
#include "platform/help_window.h"
#include "platform/resources.h"
#include "platform/version_info.h"
#include "views/month_view.h"
#include "views/view_host.h"

namespace {

// Drives the main frame inside the test process and compares what a user would see: menus, tool
// bar, status bar, hints, command states, views, caption, placement and the about box. Tests that
// need a frame start the application in a fresh temporary folder, issue commands through dispatch,
// actions or keys, and read the result from widgets, the settings or the calendar. Dialogs are
// answered by steps queued before the command that opens them. The command router and the caption
// text are also tested without a frame. The folder and the replaceable clock are shared state,
// renewed or cleared around each test.
std::time_t local_time(int year, int month, int day, int hour = 12)
{
    return local_moment(year, month, day, hour);
}

// The ids of a menu and its popups, depth first; -1 for a separator.
void collect_ids(const QMenu* menu, std::vector<int>& ids)
{
    // An item that opens a popup contributes the ids inside it and none of its own, so the result
    // is the flat order in which a reader meets the commands. The id is read from the action's
    // data.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            ids.push_back(-1);
        else if (a->menu())
            collect_ids(a->menu(), ids);
        else
            ids.push_back(a->data().toInt());
    }
}

QStringList top_titles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    return titles;
}

// QIcon has no comparison of its own, so icons are drawn at the tool bar's size and compared as
// images.
QImage icon_image(const QIcon& icon)
{
    return icon.pixmap(QSize(tool_icon_size, tool_icon_size)).toImage();
}

}  // namespace

// The application is a local of the test that starts it, so it is destroyed when that test
// returns, before cleanup() gives up the folder it ran in.
class test_main_window : public QObject {
    Q_OBJECT
private slots:
    void init() { cwd_ = std::make_unique<temp_cwd_c>(); }
    void cleanup()
    {
        // A clock set by one test would otherwise go on into the next, and its lambda with it.
        set_now_function({});
        cwd_.reset();
    }

    // The first start's window is large enough for every view to be read:
    // in the month view the month's name and the weekday names above the
    // first column lie on lines of their own, well apart.
    void first_size_shows_the_month_title_clear()
    {
        // Released before the new one is made: a plain assignment would construct the second
        // folder object while the first still exists.
        cwd_.reset();
        // Without a settings file the program comes up as on its first start, which is what sets
        // the 800 by 600 size checked below.
        cwd_ = std::make_unique<temp_cwd_c>(settings_file_t::none);
        answerer_c answers;
        auto app = start_app();
        QVERIFY(app);
        main_window_c* frame = app->main_window;
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QCOMPARE(frame->size(), QSize(800, 600));
        frame->dispatch(command_id::view_month);
        const QImage strip = frame->view_host()->month_view->title_win->grab().toImage();
        // The runs of rows with ink in the first column's part of the
        // strip, its border left out: [first, last + 1).
        QList<std::pair<int, int>> runs;
        for (int y = 1; y < strip.height() - 1; ++y) {
            bool inked = false;
            // One dark pixel, grey below 128, is enough to count the row, so the scan along x
            // stops at the first.
            for (int x = 2; x < strip.width() / 6 && !inked; ++x)
                inked = qGray(strip.pixel(x, y)) < 128;
            // A new run starts when the last one did not end right at this row. Ink in rows 3, 4
            // and 5 gives {3, 6}; ink next in row 14 opens {14, 15}.
            if (inked && (runs.isEmpty() || runs.back().second != y))
                runs.append({y, y + 1});
            else if (inked)
                runs.back().second = y + 1;
        }
        // The month's name, then the weekday names (whose descenders may
        // come apart from them) well below it.
        QVERIFY(runs.size() >= 2);
        // The ends are exclusive, so the difference is the number of blank rows: runs {3, 15} and
        // {21, 30} leave 21 - 15 = 6, which just passes.
        QVERIFY2(runs[1].first - runs[0].second >= 6,
                 qPrintable(QStringLiteral("%1 blank rows").arg(runs[1].first - runs[0].second)));
    }

    // Help sits in a second menu bar placed in the corner of the first, so its title and ids are
    // fetched separately and appended last.
    void menu_follows_the_table()
    {
        auto app = start_app();
        main_window_c* frame = app->main_window;
        QCOMPARE(top_titles(frame->menuBar()),
                 QStringList({QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Search"),
                              QStringLiteral("Se&ttings"), QStringLiteral("&View")}));
        auto* right = qobject_cast<QMenuBar*>(frame->menuBar()->cornerWidget(Qt::TopRightCorner));
        QVERIFY(right);
        QCOMPARE(top_titles(right), QStringList({QStringLiteral("&Help")}));

        std::vector<int> ids;
        for (QAction* a : frame->menuBar()->actions())
            collect_ids(a->menu(), ids);
        collect_ids(right->actions().front()->menu(), ids);
        // The numbers are command ids in menu order and -1 is a separator. The popups inside File
        // leave no mark here: 203 to 206 come from Transfer, and 208, 24337 and 24338 from Print.
        const std::vector<int> expected = {24331, 24332, 24339, 24333, 24334, -1,  203,   204,   205,   206, 208,
                                           24337, 24338, -1,    211,   24321, -1,  24322, 24323, 24324, -1,  24326,
                                           24325, 24351, 24352, 24353, 401,   402, 403,   301,   302,   309, -1,
                                           303,   304,   306,   -1,    307,   308, 501,   503,   -1,    504};
        QCOMPARE(ids, expected);

        const QMenu* file = frame->menuBar()->actions().front()->menu();
        // Five commands and a separator take the positions 0 to 5, so the two popups follow at 6
        // and 7.
        QCOMPARE(file->actions()[6]->text(), QStringLiteral("&Transfer"));
        QCOMPARE(file->actions()[7]->text(), QStringLiteral("&Print"));
    }

    // The key shown after the tab in the text and the shortcut bound to the action are separate
    // columns, because they can differ.
    void item_texts_keys_and_hints_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("hint");
        // The label names Alt+F4 but the action binds no key, hence the empty shortcut.
        QTest::newRow("exit") << 211 << "E&xit\tAlt+F4"
                              << ""
                              << "Exits the application.";
        QTest::newRow("undo") << 24321 << "&Undo\tAlt+BkSp"
                              << "Alt+Backspace"
                              << "Reverses the last operation.";
        QTest::newRow("cut") << 24322 << "Cu&t\tShift+Del"
                             << "Shift+Del"
                             << "Cuts the selected appointment and puts it on the Clipboard.";
        QTest::newRow("copy") << 24323 << "&Copy\tCtrl+Ins"
                              << "Ctrl+Ins"
                              << "Copies the selected appointment and puts it on the Clipboard.";
        QTest::newRow("paste") << 24324 << "&Paste\tShift+Ins"
                               << "Shift+Ins"
                               << "Inserts the Clipboard text as a new appointment.";
        QTest::newRow("clear") << 24326 << "Clear &All\tCtrl+Del"
                               << "Ctrl+Del"
                               << "Clears the appointments in the calendar view.";
        // Here too the label shows a key that the action itself does not bind.
        QTest::newRow("delete") << 24325 << "&Delete\tDel"
                                << ""
                                << "Deletes the selected appointment.";
        QTest::newRow("find next") << 24353 << "&Next\tF3"
                                   << "F3"
                                   << "Finds the next match.";
        QTest::newRow("previous") << 301 << "&Previous\tPgUp"
                                  << "PgUp"
                                  << "Displays the previous page.";
        // The label writes PgDn, while Qt's name for the key is PgDown; the shortcut column needs
        // the form QKeySequence can parse.
        QTest::newRow("next") << 302 << "&Next\tPgDn"
                              << "PgDown"
                              << "Displays the next page.";
        QTest::newRow("new") << 24331 << "&New\tCtrl+N"
                             << "Ctrl+N"
                             << "Creates a new calendar.";
        QTest::newRow("open") << 24332 << "&Open\tCtrl+O"
                              << "Ctrl+O"
                              << "Opens an existing calendar.";
        QTest::newRow("save") << 24333 << "&Save\tCtrl+S"
                              << "Ctrl+S"
                              << "Saves the calendar.";
        QTest::newRow("save as") << 24334 << "Save &As\tCtrl+Shift+S"
                                 << "Ctrl+Shift+S"
                                 << "Saves the calendar with a new name.";
        QTest::newRow("setup") << 24338 << "&Setup..."
                               << ""
                               << "Setup print characteristics.";
        QTest::newRow("day selector") << 307 << "Day &Selector..."
                                      << ""
                                      << "Pops up the Day Selector.";
        QTest::newRow("using help") << 503 << "Using &help"
                                    << ""
                                    << "How to use online help.";
        QTest::newRow("about") << 504 << "&About..."
                               << ""
                               << "Displays application information.";
        // A command without a hint must give an empty status tip and not some other text.
        QTest::newRow("exclude") << 204 << "&Exclude..."
                                 << ""
                                 << "";
    }
    void item_texts_keys_and_hints()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(QString, hint);
        auto app = start_app();
        QAction* a = app->main_window->command_action(static_cast<command_id>(id));
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        // Compared as key sequences and not as strings; an empty text makes an empty sequence,
        // which matches an action without a shortcut.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
        QCOMPARE(a->statusTip(), hint);
    }

    void tool_bar_order_and_pictures()
    {
        auto app = start_app();
        main_window_c* frame = app->main_window;
        QToolBar* bar = frame->router().tool_bar();
        QVERIFY(bar);
        QCOMPARE(frame->toolBarArea(bar), Qt::TopToolBarArea);
        // Each button as its command id and tool tip; "|" a separator.
        QStringList buttons;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) {
                buttons << QStringLiteral("|");
                continue;
            }
            // Id and tool tip go into one string, so a mismatch names the button and the list also
            // fixes the order and the separators.
            buttons << QStringLiteral("%1 %2").arg(a->data().toInt()).arg(a->toolTip());
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
        }
        const QStringList expected = {
            "211 Exit",   "24333 Save",   "24337 Print",      "|",
            "24321 Undo", "24322 Cut",    "24323 Copy",       "24324 Paste",
            "|",          "24351 Find",   "24353 Next",       "|",
            "303 Day",    "304 Week",     "306 Month",        "301 Previous",
            "302 Next",   "309 Today",    "307 Day Selector", "308 Appointment Editor",
            "|",          "501 Contents",
        };
        QCOMPARE(buttons, expected);

        // Week in two columns; the picture is chosen when the bar is made.
        QAction* week = frame->command_action(command_id::view_week);
        QCOMPARE(icon_image(week->icon()), icon_image(tool_icon(week_2column_picture)));
        // Changing the setting while the bar exists must leave the picture as it was; the new one
        // appears once the bar has been switched off and on again below.
        app->config.week_3column = 1;
        frame->update_decorations();
        QCOMPARE(icon_image(week->icon()), icon_image(tool_icon(week_2column_picture)));

        app->config.controlbar = 0;
        frame->update_decorations();
        QVERIFY(frame->router().tool_bar() == nullptr);
        // The search covers hidden children too, so the bar has to be gone and not merely out of
        // sight.
        QVERIFY(frame->findChildren<QToolBar*>().isEmpty());
        app->config.controlbar = 1;
        frame->update_decorations();
        QVERIFY(frame->router().tool_bar());
        // With three columns set, the rebuilt bar takes the picture filed under the command's own
        // id in place of the special two-column one.
        QCOMPARE(icon_image(week->icon()), icon_image(tool_icon(static_cast<int>(command_id::view_week))));
    }

    void status_bar_fields()
    {
        auto app = start_app();
        main_window_c* frame = app->main_window;
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QLabel* clock = frame->status_bar().clock_gadget();
        QVERIFY(clock);
        QCOMPARE(clock->frameShadow(), QFrame::Sunken);
        QVERIFY(clock->alignment() & Qt::AlignLeft);
        // Room for at least ten average characters, whatever font the platform supplies.
        QVERIFY(clock->minimumWidth() >= 10 * clock->fontMetrics().averageCharWidth());
        QVERIFY(frame->statusBar()->findChild<QLabel*>(QStringLiteral("caps_indicator")));
        QVERIFY(frame->statusBar()->findChild<QLabel*>(QStringLiteral("num_indicator")));
        auto* ovr = frame->statusBar()->findChild<QLabel*>(QStringLiteral("ovr_indicator"));
        QVERIFY(ovr);
        QCOMPARE(ovr->text(), QString());
        // A key press that passes up from the focused widget to its parents
        // toggles the indicator once.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
        // Were the key handled once by the child and once more by its parent, the two toggles
        // would cancel out and the field would still be empty.
        QTest::keyClick(focused, Qt::Key_Insert);
        QCOMPARE(ovr->text(), QStringLiteral("OVR"));
        QTest::keyClick(focused, Qt::Key_Insert);
        QCOMPARE(ovr->text(), QString());

        frame->set_status_text(QStringLiteral("Autosaving calendar..."));
        QCOMPARE(frame->statusBar()->currentMessage(), QStringLiteral("Autosaving calendar..."));

        app->config.statusbar = 0;
        frame->update_decorations();
        QVERIFY(frame->status_bar().clock_gadget() == nullptr);
        // QMainWindow::statusBar() creates a bar when there is none, so absence has to be checked
        // by searching the children; calling it here would make the very thing that must be
        // missing.
        QVERIFY(frame->findChildren<QStatusBar*>().isEmpty());
        // Without a status bar a text goes nowhere: it makes no bar of its own.
        frame->set_status_text(QStringLiteral("nowhere"));
        QVERIFY(frame->findChildren<QStatusBar*>().isEmpty());
        // The overtype mode follows the key while the bar is away.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_Insert);
        app->config.statusbar = 1;
        frame->update_decorations();
        QVERIFY(frame->status_bar().clock_gadget());
        // The text set while no bar existed must not turn up in the new one.
        QCOMPARE(frame->statusBar()->currentMessage(), QString());
        // The earlier label belonged to the bar that was removed, so the pointer has to be fetched
        // again before use.
        ovr = frame->statusBar()->findChild<QLabel*>(QStringLiteral("ovr_indicator"));
        QVERIFY(ovr);
        // One press of Insert came while the bar was away, so the mode is on and the new label
        // must start with it.
        QCOMPARE(ovr->text(), QStringLiteral("OVR"));
    }

    void hints_follow_the_pointer()
    {
        auto app = start_app();
        main_window_c* frame = app->main_window;
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        auto* save = qobject_cast<QToolButton*>(
            frame->router().tool_bar()->widgetForAction(frame->command_action(command_id::file_save)));
        QVERIFY(save);
        QEvent enter(QEvent::Enter);
        // The event is sent straight to the button, so the result does not depend on where the
        // real pointer is.
        QApplication::sendEvent(save, &enter);
        QCOMPARE(frame->statusBar()->currentMessage(), QStringLiteral("Saves the calendar."));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(save, &leave);
        QCOMPARE(frame->statusBar()->currentMessage(), QString());

        // A highlighted menu item shows its hint; closing the menu clears it.
        QMenu* view = frame->menuBar()->actions()[4]->menu();
        // popup() returns at once, unlike exec(), so the test can go on and highlight an item
        // while the menu is open.
        view->popup(frame->mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->setActiveAction(frame->command_action(command_id::view_today));
        QCOMPARE(frame->statusBar()->currentMessage(), QStringLiteral("Today."));
        view->close();
        // The hint may be cleared a little after the menu closes, so this comparison is retried
        // while events run.
        QTRY_COMPARE(frame->statusBar()->currentMessage(), QString());
    }

    void command_states()
    {
        answerer_c answers;
        dialog_script_c dialogs;
        auto app = start_app();
        main_window_c* frame = app->main_window;
        // A PDF printer has settings without fault whatever is installed.
        frame->printer()->setOutputFormat(QPrinter::PdfFormat);

        // Enabled with no calendar, with a calendar, and with a calendar
        // that is read-only and not exportable; the day view is shown.
        struct row_t {
            // The three flags are the expected states in the three situations, and check() picks
            // one of them by a pointer to member.
            int id;
            const char* name;
            bool none, book, locked;
        };
        // Save reads 0, 1, 0: off without a calendar, on with one, off when it is read-only.
        // Export follows exportable in the same way, while Save As stays on for a locked calendar.
        // Day is off throughout because it is the view on show.
        const row_t rows[] = {
            {24331, "New", 1, 1, 1},       {24332, "Open", 1, 1, 1},       {24339, "Close", 0, 1, 1},
            {24333, "Save", 0, 1, 0},      {24334, "Save As", 0, 1, 1},    {203, "Include", 0, 1, 1},
            {204, "Exclude", 1, 1, 1},     {205, "Import", 0, 1, 1},       {206, "Export", 0, 1, 0},
            {208, "Preview", 0, 1, 1},     {24337, "Print", 0, 1, 1},      {24338, "Print Setup", 1, 1, 1},
            {211, "Exit", 1, 1, 1},        {24321, "Undo", 0, 0, 0},       {24322, "Cut", 0, 0, 0},
            {24323, "Copy", 0, 0, 0},      {24324, "Paste", 0, 1, 1},      {24326, "Clear All", 0, 1, 1},
            {24325, "Delete", 0, 0, 0},    {24351, "Find", 0, 1, 1},       {24352, "Replace", 0, 0, 0},
            {24353, "Find Next", 0, 0, 0}, {401, "Program", 1, 1, 1},      {402, "Calendar", 0, 1, 1},
            {403, "Fonts", 1, 1, 1},       {301, "Previous", 1, 1, 1},     {302, "Next", 1, 1, 1},
            {309, "Today", 1, 1, 1},       {303, "Day", 0, 0, 0},          {304, "Week", 1, 1, 1},
            {306, "Month", 1, 1, 1},       {307, "Day Selector", 1, 1, 1}, {308, "Editor", 0, 1, 1},
            {501, "Contents", 1, 1, 1},    {503, "Using help", 1, 1, 1},   {504, "About", 1, 1, 1},
        };
        // Guards the table itself: a command added to the menu without a row here fails the test,
        // so the table cannot fall behind.
        for (const menu_item_t& item : menu_items()) {
            if (item.kind == menu_item_t::item)
                QVERIFY2(std::any_of(std::begin(rows), std::end(rows),
                                     [&](const row_t& r) { return r.id == static_cast<int>(item.id); }),
                         item.text);
        }
        // The router's answer and the action's enabled flag are compared separately, because the
        // user sees the one and dispatch goes by the other.
        auto check = [&](const char* situation, bool row_t::*expected) {
            frame->update_command_states();
            for (const row_t& r : rows) {
                const QString where = QStringLiteral("%1, %2").arg(QLatin1String(r.name), QLatin1String(situation));
                QVERIFY2(frame->command_enabled(static_cast<command_id>(r.id)) == r.*expected, qPrintable(where));
                QVERIFY2(frame->command_action(static_cast<command_id>(r.id))->isEnabled() == r.*expected,
                         qPrintable(where));
            }
        };

        check("no calendar", &row_t::none);
        // QVERIFY2 inside the lambda returns from the lambda alone, so the test has to look for a
        // failure itself and stop.
        if (QTest::currentTestFailed())
            return;
        // Queued before the command, because the dialog runs inside dispatch and the step must be
        // there when it opens.
        dialogs.then([](QDialog* d) {
            d->findChild<QLineEdit*>()->setText(QStringLiteral("Work"));
            return int{QDialog::Accepted};
        });
        frame->dispatch(command_id::file_new);
        QVERIFY(frame->book());
        check("calendar", &row_t::book);
        if (QTest::currentTestFailed())
            return;
        // Set directly on the calendar, so the command states do not follow until check()
        // refreshes them.
        frame->book()->readonly = true;
        frame->book()->exportable = false;
        check("read-only calendar", &row_t::locked);
        if (QTest::currentTestFailed())
            return;
        frame->book()->readonly = false;

        // The never-enabled commands stay so on the tool bar too, and their
        // keys do nothing.
        for (int number : {24321, 24322, 24323, 24325, 24352}) {
            const auto id = static_cast<command_id>(number);
            QVERIFY(!frame->command_enabled(id));
            // Delete and Replace have no button on the tool bar; for them widgetForAction gives
            // null and the check is skipped.
            if (QWidget* button = frame->router().tool_bar()->widgetForAction(frame->command_action(id)))
                QVERIFY(!button->isEnabled());
        }
        // Shift+Del and Alt+Backspace are the keys of Cut and Undo, both disabled here; the
        // calendar must survive and no dialog may open.
        QTest::keyClick(frame, Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyClick(frame, Qt::Key_Backspace, Qt::AltModifier);
        QVERIFY(frame->book());
        QCOMPARE(dialogs.unexpected, 0);
    }

    void every_enabled_command_has_a_handler()
    {
        answerer_c answers;
        dialog_script_c dialogs;
        auto app = start_app();
        main_window_c* frame = app->main_window;
        command_router_c& router = frame->router();
        // Not built yet: enabled without an action. Each leaves this list as
        // it gets its handler.
        const std::vector<command_id> to_build = {};
        // Keeps the list honest: an entry whose command has since got a handler fails until it is
        // removed.
        for (command_id id : to_build)
            QVERIFY2(!router.has_handler(id),
                     qPrintable(QStringLiteral("%1 has a handler now").arg(static_cast<int>(id))));

        auto check = [&] {
            frame->update_command_states();
            for (const menu_item_t& item : menu_items()) {
                if (item.kind != menu_item_t::item || !frame->command_enabled(item.id))
                    continue;
                // With the list empty, an enabled command without a handler fails at once.
                const bool listed = std::find(to_build.begin(), to_build.end(), item.id) != to_build.end();
                QVERIFY2(router.has_handler(item.id) || listed, item.text);
            }
        };
        // Run once without and once with a calendar, because a calendar enables further commands
        // that also need handlers.
        check();
        dialogs.then([](QDialog*) { return int{QDialog::Accepted}; });
        frame->dispatch(command_id::file_new);
        QVERIFY(frame->book());
        check();
    }

    // Every enabled command of the menu does something the user sees, with
    // no calendar, a calendar and a read-only calendar: a dialog, a
    // question, a window, or a change of the date, the view, the calendar
    // or the settings. Dialogs are cancelled and questions answered with
    // their first button; each command starts from the state afresh.
    void every_enabled_command_does_something()
    {
        answerer_c answers;
        dialog_script_c dialogs;
        const std::time_t today = local_time(1995, 3, 22, 12);
        // The clock stands ten days after the date shown, so Today has somewhere to go. The value
        // is captured by copy, because the function stays set until cleanup(), when this local is
        // gone.
        set_now_function([today] { return today + 10 * 86400; });
        auto app = start_app();
        main_window_c* frame = app->main_window;
        frame->printer()->setOutputFormat(QPrinter::PdfFormat);
        // Enabled always by its rule, and nothing to do without a calendar.
        const std::pair<const char*, command_id> no_ops[] = {{"no calendar", command_id::file_exclude}};

        // A snapshot of what a user could notice. The defaulted comparison takes in each member,
        // so a change in a single one is enough to show that the command did something.
        struct seen_t {
            int dialogs;
            std::size_t asked;
            QWidgetList windows;
            std::time_t date;
            command_id view;
            const calendar_c* book;
            std::size_t records;
            std::string title;
            bool changed;
            config_t config;
            bool operator==(const seen_t&) const = default;
        };
        const auto look = [&] {
            QWidgetList windows;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    windows << w;
            // Qt promises no order for the top-level widgets; sorting keeps the same set of
            // windows from looking like a change.
            std::sort(windows.begin(), windows.end());
            const calendar_c* b = frame->book();
            // Without a calendar the counts, title and changed flag take neutral values, so two
            // looks at an empty window compare equal.
            return seen_t{dialogs.runs,
                          answers.asked.size(),
                          windows,
                          frame->current_date(),
                          command_of_view(frame->view_host()->current_view()),
                          b,
                          b ? b->onetime.size() + b->repeating.size() + b->includes.size() : 0,
                          b ? b->title : std::string(),
                          b && b->is_changed(),
                          app->config};
        };
        const auto close_find_dialog = [&] {
            if (find_dialog_c* find = frame->edit_commands().find_dialog())
                find->close_button()->click();
            // Deferred deletes normally wait for an event loop, and none runs here; sending them
            // now makes sure the dialog is gone before the next state begins.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };

        struct state_t {
            const char* name;
            bool book;
            bool locked;
        };
        for (const state_t state : {state_t{"no calendar", false, false}, state_t{"calendar", true, false},
                                    state_t{"read-only calendar", true, true}}) {
            // Each state begins without the Find dialog, so that Find Next can become enabled only
            // through the Find command of the same round.
            close_find_dialog();
            std::vector<command_id> walked;
            for (const menu_item_t& item : menu_items()) {
                if (item.kind != menu_item_t::item)
                    continue;
                const QString where = QStringLiteral("%1, %2").arg(QLatin1String(item.text), QLatin1String(state.name));
                // The state afresh: its calendar with one appointment, the
                // date ten days before the present, text on the clipboard.
                frame->document().discard();
                if (state.book) {
                    dialogs.then([](QDialog* d) {
                        d->findChild<QLineEdit*>()->setText(QStringLiteral("Work"));
                        return int{QDialog::Accepted};
                    });
                    frame->dispatch(command_id::file_new);
                    auto a = std::make_unique<one_time_appointment_c>(false);
                    // Two days after the date shown, 24 March 1995, so the appointment is not on
                    // the day the view starts from.
                    a->set_start(today + 2 * 86400);
                    a->set_summary("Dentist");
                    frame->book()->onetime.add(std::move(a));
                    // The lock is applied last, once the calendar has its appointment.
                    frame->book()->readonly = state.locked;
                    frame->book()->exportable = !state.locked;
                }
                frame->set_current_date(today);
                frame->repaint_view();
                // The dialog stays open across the commands of one state, so its search text is
                // set again to a word the appointment contains.
                if (find_dialog_c* find = frame->edit_commands().find_dialog())
                    find->text_field()->setText(QStringLiteral("Dentist"));
                QGuiApplication::clipboard()->setText(QStringLiteral("tomorrow 10:30 Dentist"));
                // The flags and the calendar were changed behind the router's back, so the states
                // must be worked out anew before asking which commands are enabled.
                frame->update_command_states();
                if (!frame->command_enabled(item.id))
                    continue;

                const seen_t before = look();
                frame->dispatch(item.id);
                // Windows the command scheduled for deletion are removed first, so the second look
                // sees the settled state.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const bool no_op = std::any_of(std::begin(no_ops), std::end(no_ops), [&](const auto& n) {
                    return n.second == item.id && QLatin1String(n.first) == QLatin1String(state.name);
                });
                // Works both ways: an ordinary command must change the snapshot, and a listed
                // exception must leave it alone, so an exception that starts to act fails too.
                QVERIFY2((look() == before) == no_op,
                         qPrintable(where + (no_op ? " does something" : " does nothing")));
                walked.push_back(item.id);

                // Windows the command opened close again, but the Find
                // dialog, which Find Next needs; Exit's window comes back.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && !before.windows.contains(w) && w != frame->edit_commands().find_dialog())
                        w->close();
                // Closes the help as well, so that a later help command opens it afresh and shows
                // as a change.
                close_help();
                if (!frame->isVisible())
                    frame->show();
            }
            // Find Next was walked once the Find dialog was open.
            const bool find_next_walked = std::find(walked.begin(), walked.end(), command_id::edit_find_next) !=
                                          walked.end();
            // Find comes before Find Next in the menu and leaves its dialog open. With a calendar
            // Find Next must therefore have been reached, and without one Find is disabled and it
            // must not.
            QVERIFY2(find_next_walked == state.book, state.name);
        }
        close_find_dialog();
        frame->document().discard();
    }

    // The router is given three functions to ask for its facts: the open calendar, whether the
    // printer is usable and whether the day selector is open. They read locals by reference, so
    // each row sets up its situation by plain assignment.
    void router_alone()
    {
        // A window of its own and facts the test sets.
        QMainWindow window;
        calendar_c book("Work", false);
        const calendar_c* open = nullptr;
        bool printer_usable = false;
        bool selector_open = false;
        command_router_c router(window,
                                {[&] { return open; }, [&] { return printer_usable; }, [&] { return selector_open; }});
        // The argument is the number of the current view, 2 for the month, which is why view_month
        // is disabled in the rows below.
        router.add_command_records(2);
        command_id ran = command_id::none;
        // view_day_selector is left out on purpose, to try a command that is enabled but has no
        // handler.
        for (command_id id : {command_id::file_new, command_id::edit_undo, command_id::view_month,
                              command_id::file_save, command_id::file_print_setup})
            router.set_handler(id, [&ran, id] { ran = id; });

        struct row_t {
            const char* situation;
            bool book, printer, selector;
            command_id id;
            bool enabled;
        };
        // A record, where a command has one, decides over the rule: Undo stays off although a
        // calendar is open. Save has no record and follows the calendar, Print Setup follows the
        // printer, and a command with neither is enabled.
        const row_t rows[] = {
            {"no printer", false, false, false, command_id::file_print_setup, false},
            {"printer", false, true, false, command_id::file_print_setup, true},
            {"record over the rule", true, true, false, command_id::view_month, false},
            {"record over the rule", true, true, false, command_id::edit_undo, false},
            {"record", false, false, false, command_id::file_new, true},
            {"rule without a book", false, false, false, command_id::file_save, false},
            {"rule with a book", true, false, false, command_id::file_save, true},
            {"no rule", false, false, true, command_id::view_day_selector, true},
        };
        for (const row_t& r : rows) {
            open = r.book ? &book : nullptr;
            printer_usable = r.printer;
            selector_open = r.selector;
            // The router does not watch the facts; they take effect on this call.
            router.update_command_states();
            const QString where =
                QStringLiteral("%1 in %2").arg(static_cast<int>(r.id)).arg(QLatin1String(r.situation));
            QVERIFY2(router.command_enabled(r.id) == r.enabled, qPrintable(where));
            QVERIFY2(router.command_action(r.id)->isEnabled() == r.enabled, qPrintable(where));
            // Checked in each row, so the tick is seen both to appear with the selector and to
            // stay away without it.
            QCOMPARE(router.command_action(command_id::view_day_selector)->isChecked(), r.selector);
            // Only an enabled command reaches its handler.
            ran = command_id::none;
            router.dispatch(r.id);
            // The expected value is the command itself when it is enabled and has a handler, else
            // none; the reset before dispatch keeps an earlier row's result from counting.
            QVERIFY2(ran == (r.enabled && router.has_handler(r.id) ? r.id : command_id::none), qPrintable(where));
        }

        // A record's state changes; a command without a handler does nothing.
        router.set_command_state(command_id::view_month, true);
        // No refresh comes in between, so the state just set on the record has to count at once.
        router.dispatch(command_id::view_month);
        QCOMPARE(ran, command_id::view_month);
        QVERIFY(!router.has_handler(command_id::view_day_selector));
    }

    void view_commands_and_caption()
    {
        // A fixed clock makes the date in the caption predictable.
        set_now_function([] { return local_time(1995, 3, 22, 9); });
        auto app = start_app();
        main_window_c* frame = app->main_window;
        QCOMPARE(frame->windowTitle(), QStringLiteral("Dravix: Day View 3/22/95"));
        QVERIFY(!frame->command_enabled(command_id::view_day));
        QVERIFY(frame->command_enabled(command_id::view_week));
        QVERIFY(frame->command_enabled(command_id::view_month));

        // Triggering the action takes the path of a menu click, while the week view below is
        // reached by dispatch; both must lead to the same result.
        frame->command_action(command_id::view_month)->trigger();
        QCOMPARE(command_of_view(frame->view_host()->current_view()), command_id::view_month);
        // The setting stores the view as a small number, 1 for week and 2 for month, and follows
        // the command at once.
        QCOMPARE(app->config.view, 2);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Dravix: Month View 3/22/95"));
        QVERIFY(frame->command_enabled(command_id::view_day));
        QVERIFY(frame->command_enabled(command_id::view_week));
        QVERIFY(!frame->command_enabled(command_id::view_month));
        // The view on show cannot be chosen again, and the menu item must agree with the router on
        // that.
        QVERIFY(!frame->command_action(command_id::view_month)->isEnabled());

        frame->dispatch(command_id::view_week);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Dravix: Week View 3/22/95"));
        QCOMPARE(app->config.view, 1);
        // A view kept its window from before.
        QVERIFY(frame->view_host()->view_window(view_kind::month) != nullptr);
    }

    // The view travels as a command id, 303, 304 or 306 for day, week and month, and 0 where no
    // view is shown.
    void caption_text_data()
    {
        QTest::addColumn<std::time_t>("when");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("caption");
        QTest::newRow("day 1995") << local_time(1995, 3, 22) << 303 << false << "Dravix: Day View 3/22/95";
        QTest::newRow("week 2026") << local_time(2026, 12, 23) << 304 << false << "Dravix: Week View 12/23/26";
        // The year is its last two digits as a number, without a leading zero: 2000 gives 0, as
        // 1995 gives 95.
        QTest::newRow("month 2000") << local_time(2000, 1, 1) << 306 << false << "Dravix: Month View 1/1/0";
        // Minimised, the caption drops the view's name and the colon and keeps the program name
        // and date.
        QTest::newRow("minimised") << local_time(2026, 12, 23) << 304 << true << "Dravix 12/23/26";
        QTest::newRow("no view") << local_time(2037, 7, 4) << 0 << false << "Dravix 7/4/37";
    }
    void caption_text()
    {
        QFETCH(std::time_t, when);
        QFETCH(int, view);
        QFETCH(bool, minimized);
        QFETCH(QString, caption);
        // A static function, so the caption can be tested for any date and view without starting
        // the application.
        QCOMPARE(main_window_c::caption_text(QStringLiteral("Dravix"), when, static_cast<command_id>(view), minimized),
                 caption);
    }

    void minimising_keeps_the_placement()
    {
        set_now_function([] { return local_time(2026, 12, 23, 10); });
        auto app = start_app();
        main_window_c* frame = app->main_window;
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        frame->move(40, 50);
        frame->resize(700, 500);
        // The settings follow the window's own move and resize events, which may arrive later, so
        // the first comparison waits for them.
        QTRY_COMPARE(app->config.winwidth, 700);
        QCOMPARE(app->config.winx, 40);
        QCOMPARE(app->config.winy, 50);
        QCOMPARE(app->config.winheight, 500);

        frame->showMinimized();
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("Dravix 12/23/26"));
        // A size and position given while the window is minimised must not reach the settings, or
        // the next start would open at 300 by 200.
        frame->resize(300, 200);
        frame->move(5, 5);
        QCOMPARE(app->config.winx, 40);
        QCOMPARE(app->config.winwidth, 700);

        frame->showNormal();
        QTRY_COMPARE(frame->windowTitle(), QStringLiteral("Dravix: Day View 12/23/26"));
    }

    void previous_next_today_step_the_date()
    {
        auto app = start_app();
        main_window_c* frame = app->main_window;
        const std::time_t wed = local_time(1995, 3, 29, 10);
        frame->set_current_date(wed);
        frame->dispatch(command_id::view_week);
        frame->dispatch(command_id::view_previous);
        // The week view steps back by 7 * 86400 seconds, from 29 to 22 March, and keeps the time
        // of day.
        QCOMPARE(frame->current_date(), wed - 7 * 86400);
        frame->dispatch(command_id::view_month);
        frame->set_current_date(local_time(1995, 3, 31, 8));
        frame->dispatch(command_id::view_previous);
        // February 1995 has no 31st, so the step ends on its last day, the 28th, and the time
        // becomes noon where it was 8:00.
        QCOMPARE(frame->current_date(), local_time(1995, 2, 28, 12));
        set_now_function([] { return local_time(2026, 1, 2, 3); });
        frame->dispatch(command_id::view_today);
        // Today takes the clock's full time, 3:00 included, and leaves the month view in place.
        QCOMPARE(frame->current_date(), local_time(2026, 1, 2, 3));
        QCOMPARE(command_of_view(frame->view_host()->current_view()), command_id::view_month);
    }

    void about_box()
    {
        about_dialog_c about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About Dravix"));
        QCOMPARE(about.version_text()->text(), QStringLiteral("Dravix Version " DRAVIX_PRODUCT_VERSION));
        QCOMPARE(about.copyright_text()->text(), version_info(QStringLiteral("LegalCopyright")));
        QCOMPARE(about.copyright_text()->text().count(QLatin1Char('\n')), 1);
        // The field exists even when there is nothing to show, so its place and alignment can
        // still be checked.
        QCOMPARE(about.special_build_text()->text(), QString());
        QVERIFY(about.special_build_text()->alignment() & Qt::AlignRight);
        QVERIFY(about.findChild<QLabel*>(QStringLiteral("title_text")));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("title_text"))->text(),
                 QStringLiteral("Dravix Appointment Calendar"));

        dialog_script_c dialogs;
        auto app = start_app();
        QString shown;
        // Reads the text while the command's own dialog is open. Any other kind of dialog would
        // leave the string empty and fail the comparison below.
        dialogs.then([&](QDialog* d) {
            if (auto* box = qobject_cast<about_dialog_c*>(d))
                shown = box->version_text()->text();
            return int{QDialog::Accepted};
        });
        app->main_window->dispatch(command_id::help_about);
        QCOMPARE(shown, QStringLiteral("Dravix Version " DRAVIX_PRODUCT_VERSION));
    }

    void book_windows_close_with_the_book()
    {
        answerer_c answers;
        dialog_script_c dialogs;
        auto app = start_app();
        main_window_c* frame = app->main_window;
        auto accept_new = [](QDialog*) { return int{QDialog::Accepted}; };
        dialogs.then(accept_new);
        frame->dispatch(command_id::file_new);
        // A window of its own on screen, but a child of the frame, which therefore deletes it.
        auto* editor = new QWidget(frame, Qt::Window);
        editor->show();
        int custom = 0;
        frame->register_book_window(editor);
        // The same window is registered twice, once with the default closing and once with a
        // callback; opening the next calendar must carry out both.
        frame->register_book_window(editor, [&] { ++custom; });
        dialogs.then(accept_new);
        frame->dispatch(command_id::file_new);
        QVERIFY(!editor->isVisible());
        QCOMPARE(custom, 1);
        // Registrations end with the book they were made for.
        frame->dispatch(command_id::file_close);
        // The second calendar had nothing registered, so closing it must not run the first one's
        // callback again.
        QCOMPARE(custom, 1);
    }

    // Exit takes the window off the screen first; what it waits for after
    // that (the book's windows, a sharing request's cancel) happens with
    // the window gone.
    void exit_hides_the_window_before_it_waits()
    {
        answerer_c answers;
        auto app = start_app();
        main_window_c* frame = app->main_window;
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        auto* editor = new QWidget(frame, Qt::Window);
        editor->show();
        // Three outcomes can be told apart: -1 if the callback never ran, 1 if the frame was still
        // visible then, 0 if it was already hidden.
        int shown_then = -1;
        frame->register_book_window(editor, [&] {
            shown_then = frame->isVisible() ? 1 : 0;
            // A registered callback stands in place of the default closing here, so it closes the
            // window itself.
            editor->close();
        });
        frame->dispatch(command_id::file_exit);
        QCOMPARE(shown_then, 0);
        QVERIFY(!frame->isVisible());
    }

private:
    // Held by pointer so that a test can swap it for a folder set up differently, as the
    // first-size test does.
    std::unique_ptr<temp_cwd_c> cwd_;
};

QTEST_MAIN(test_main_window)
#include "test_main_window.moc"
