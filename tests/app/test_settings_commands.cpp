// The Settings commands Program and Calendar in the window: what each dialog
// is given, what OK and Cancel do, the bars that follow at once, the views
// on their next paint, and the settings file written by the usual rules.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>
#include <functional>

#include "app/settings_commands.h"
#include "views/views_fixture.h"

namespace {

using program_dlg = settings_program_dialog_c;
using calendar_dlg = settings_calendar_dialog_c;

bool checked(program_dlg* d, int id)
{
    auto* b = qobject_cast<QAbstractButton*>(d->control(id));
    return b && b->isChecked();
}

void set_checked(program_dlg* d, int id, bool on)
{
    if (auto* b = qobject_cast<QAbstractButton*>(d->control(id)))
        b->setChecked(on);
}

// A step that sees the Program Settings dialog, changes it and ends it
// with OK (accept) or Cancel.
dialog_script_c::step_t program_step(const std::function<void(program_dlg*)>& edit, bool ok)
{
    return [=](QDialog* d) {
        auto* p = qobject_cast<program_dlg*>(d);
        if (!p)
            return int{QDialog::Rejected};
        edit(p);
        if (!ok) {
            p->reject();
            return int{QDialog::Rejected};
        }
        p->accept();
        return int{QDialog::Accepted};
    };
}

dialog_script_c::step_t calendar_step(const QString& title, bool ok, QString* shown = nullptr)
{
    return [=](QDialog* d) {
        auto* c = qobject_cast<calendar_dlg*>(d);
        if (!c)
            return int{QDialog::Rejected};
        if (shown)
            *shown = c->title_field()->text();
        c->title_field()->setText(title);
        if (!ok) {
            c->reject();
            return int{QDialog::Rejected};
        }
        c->accept();
        return int{QDialog::Accepted};
    };
}

QByteArray settings_bytes()
{
    return read_text_file(QString::fromStdString(application_c::settings_file()));
}

}  // namespace

class test_settings_commands : public QObject {
    Q_OBJECT
private slots:
    void program_settings_shows_the_settings()
    {
        view_app_c v(local_time(1995, 3, 22));
        config_t& c = v.app->config;
        c.monday_first = 0;
        c.week_3column = 1;
        c.hour_24 = 7;  // any nonzero value is set
        c.statusbar = 0;
        v.frame->update_decorations();
        bool seen = false;
        v.dialogs.then(program_step(
            [&](program_dlg* d) {
                seen = true;
                QVERIFY(checked(d, program_dlg::id_sunday));
                QVERIFY(checked(d, program_dlg::id_3_column));
                QVERIFY(checked(d, program_dlg::id_24_hour));
                QVERIFY(checked(d, program_dlg::id_tool_bar));
                QVERIFY(!checked(d, program_dlg::id_status_bar));
            },
            true));
        v.frame->dispatch(command_id::settings_program);
        QVERIFY(seen);
        // OK without a change writes the same values back, each 0 or 1.
        QCOMPARE(c.monday_first, 0);
        QCOMPARE(c.week_3column, 1);
        QCOMPARE(c.hour_24, 1);
        QCOMPARE(c.controlbar, 1);
        QCOMPARE(c.statusbar, 0);
    }

    void program_settings_ok_and_cancel()
    {
        view_app_c v(local_time(1995, 3, 22));
        v.show(command_id::view_day);
        QVERIFY(QTest::qWaitForWindowExposed(v.frame));
        const config_t before = v.app->config;
        const auto change_all = [](program_dlg* d) {
            set_checked(d, program_dlg::id_sunday, true);
            set_checked(d, program_dlg::id_3_column, true);
            set_checked(d, program_dlg::id_12_hour, true);
            set_checked(d, program_dlg::id_tool_bar, false);
            set_checked(d, program_dlg::id_status_bar, false);
        };

        v.dialogs.then(program_step(change_all, false));
        v.frame->dispatch(command_id::settings_program);
        QVERIFY(v.app->config == before);
        QVERIFY(v.frame->router().tool_bar());

        // The day view's hours follow on its next paint.
        v.dialogs.then(program_step([](program_dlg* d) { set_checked(d, program_dlg::id_12_hour, true); }, true));
        v.frame->dispatch(command_id::settings_program);
        QVERIFY(day_view_c::hour_label_text(0, false) != day_view_c::hour_label_text(0, true));
        QTRY_COMPARE(v.host().day_view->hour_label(0)->text(), day_view_c::hour_label_text(0, false));
        QVERIFY(v.frame->router().tool_bar());

        v.dialogs.then(program_step(change_all, true));
        v.frame->dispatch(command_id::settings_program);
        const config_t& c = v.app->config;
        QCOMPARE(c.monday_first, 0);
        QCOMPARE(c.week_3column, 1);
        QCOMPARE(c.hour_24, 0);
        QCOMPARE(c.controlbar, 0);
        QCOMPARE(c.statusbar, 0);
        // The bars go at once.
        QVERIFY(!v.frame->router().tool_bar());
        QVERIFY(v.frame->findChildren<QToolBar*>().isEmpty());
        QVERIFY(v.frame->findChildren<QStatusBar*>().isEmpty());

        // The settings file gets them when the settings are saved.
        v.app->save_settings();
        const QByteArray saved = settings_bytes();
        for (const char* line : {"controlbar=0", "statusbar=0", "week-3column=1", "monday-first=0", "24-hour=0"})
            QVERIFY2(saved.contains(line), line);

        // Turned on again, the tool bar comes back.
        v.dialogs.then(program_step([](program_dlg* d) { set_checked(d, program_dlg::id_tool_bar, true); }, true));
        v.frame->dispatch(command_id::settings_program);
        QVERIFY(v.frame->router().tool_bar());
        QCOMPARE(v.dialogs.unexpected, 0);
    }

    void calendar_settings_sets_the_title()
    {
        view_app_c v(local_time(1995, 3, 22));
        v.book().clear_changed();
        QString shown;
        v.dialogs.then(calendar_step(QStringLiteral("Home"), false, &shown));
        v.frame->dispatch(command_id::settings_calendar);
        QCOMPARE(shown, QStringLiteral("Work"));
        QCOMPARE(v.book().title, std::string("Work"));
        QVERIFY(!v.book().is_changed());

        v.dialogs.then(calendar_step(QString::fromUtf8("Caf\xC3\xA9"), true));
        v.frame->dispatch(command_id::settings_calendar);
        QCOMPARE(v.book().title, std::string("Caf\xC3\xA9"));
        QVERIFY(v.book().is_changed());

        // An empty title is a title too, and marks the calendar changed.
        v.book().clear_changed();
        v.dialogs.then(calendar_step(QString(), true));
        v.frame->dispatch(command_id::settings_calendar);
        QCOMPARE(v.book().title, std::string());
        QVERIFY(v.book().is_changed());
        QCOMPARE(v.dialogs.unexpected, 0);
    }
};

QTEST_MAIN(test_settings_commands)
#include "test_settings_commands.moc"
