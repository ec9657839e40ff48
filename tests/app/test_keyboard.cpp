// The window without a mouse: every control of every dialog has a name for
// a screen reader and is reached by Tab, and the typical use (a new
// calendar, an appointment inserted in the editor, its notice completed,
// saved, exit) goes by keys alone.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>
#include <QtTest>

#include "alarms/alarm_fixture.h"
#include "app/edit_commands.h"
#include "dialogs/appointment_editor.h"
#include "dialogs/find_dialog.h"
#include "dialogs/notice.h"
#include "views/day_selector.h"
#include "views/views_fixture.h"

namespace {

QString accessible_name(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString describe(QWidget* w)
{
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        what += QLatin1Char(' ') + w->objectName();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        what += QStringLiteral(" \"%1\"").arg(b->text());
    return what;
}

// What a user works with; the parts inside a combined control (a box's
// field, a list's viewport) belong to it.
bool is_control(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QAbstractItemView*>(p))
            return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w);
}

QList<QWidget*> controls_of(QWidget* window)
{
    QList<QWidget*> found;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() && is_control(w))
            found << w;
    return found;
}

// A radio button of an exclusive group is reached with the group: Tab
// lands on the checked one, the arrows move between them.
bool reached_with_group(QWidget* w, const QSet<QWidget*>& reached)
{
    auto* radio = qobject_cast<QAbstractButton*>(w);
    if (!radio || !radio->autoExclusive() || !radio->inherits("QRadioButton"))
        return false;
    for (QObject* sibling : radio->parent()->children()) {
        auto* other = qobject_cast<QAbstractButton*>(sibling);
        if (other && other->inherits("QRadioButton") && other->autoExclusive() && reached.contains(other))
            return true;
    }
    return false;
}

// Shows `window`, presses Tab round its focus chain and lists the controls
// without a name or out of reach.
QStringList keyboard_problems(QWidget* window)
{
    QStringList problems;
    window->show();
    window->activateWindow();
    // A window closed just before may hand the activation back late.
    if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
        return {QStringLiteral("%1 does not become active").arg(describe(window))};
    QSet<QWidget*> reached;
    QWidget* first = QApplication::focusWidget();
    if (!first)
        return {QStringLiteral("%1 has no focus").arg(describe(window))};
    for (int i = 0; i < 400; ++i) {
        QWidget* now = QApplication::focusWidget();
        reached.insert(now);
        QTest::keyClick(now, Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            break;
    }
    for (QWidget* w : controls_of(window)) {
        if (accessible_name(w).trimmed().isEmpty())
            problems << QStringLiteral("no name: ") + describe(w);
        if (!reached.contains(w) && !reached_with_group(w, reached))
            problems << QStringLiteral("not reached by Tab: ") + describe(w);
    }
    if (controls_of(window).isEmpty())
        problems << QStringLiteral("no controls in ") + describe(window);
    return problems;
}

// A dialog step that checks the dialog and cancels it.
dialog_script_c::step_t check_and_cancel(QStringList* problems, QString* caption)
{
    return [problems, caption](QDialog* d) {
        *caption = d->windowTitle();
        *problems = keyboard_problems(d);
        d->hide();
        return int{QDialog::Rejected};
    };
}

// Key presses go where the keyboard's would: to an open menu, else to the
// focus widget, else to the active window.
QWidget* key_target()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* to = key_target();
    if (!to)
        QFAIL("no window takes the keys");
    QTest::keyClick(to, key, modifiers);
}

void type(const QString& text)
{
    QWidget* to = key_target();
    if (!to)
        QFAIL("no window takes the keys");
    QTest::keyClicks(to, text);
}

bool becomes_active(QWidget* window)
{
    return window && QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// A modal dialog answered by typing `text` into its focus field and Enter.
dialog_script_c::step_t type_and_enter(const QString& text)
{
    return [text](QDialog* d) {
        d->show();
        if (!becomes_active(d))
            return int{QDialog::Rejected};
        type(text);
        press(Qt::Key_Return);
        if (d->isVisible())
            return int{QDialog::Rejected};
        // What the window system does when a modal dialog ends; the offscreen
        // platform activates nothing by itself.
        if (QWidget* parent = d->parentWidget())
            parent->window()->activateWindow();
        return d->result();
    };
}

}  // namespace

class test_keyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { set_tz("UTC"); }

    void every_dialog_control_is_named_and_reached_by_tab_data()
    {
        QTest::addColumn<command_id>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("open") << command_id::file_open << "Dravix: Open";
        QTest::newRow("include") << command_id::file_include << "Dravix: Include";
        QTest::newRow("exclude") << command_id::file_exclude << "Dravix: Exclude";
        QTest::newRow("program settings") << command_id::settings_program << "Dravix: Program Settings";
        QTest::newRow("calendar settings") << command_id::settings_calendar << "Dravix: Calendar Settings";
        QTest::newRow("about") << command_id::help_about << "About Dravix";
    }
    void every_dialog_control_is_named_and_reached_by_tab()
    {
        QFETCH(command_id, command);
        QFETCH(QString, caption);
        view_app_c v(local_time(2026, 3, 18, 9));
        QVERIFY(QDir().mkpath(QStringLiteral("data")));
        write_text_file(QStringLiteral("data/home.dvx"), QByteArray());
        v.include_one(local_time(2026, 3, 18, 10), "Party");
        QStringList problems;
        QString shown;
        v.dialogs.then(check_and_cancel(&problems, &shown));
        v.frame->dispatch(command);
        QCOMPARE(v.dialogs.unexpected, 0);
        QVERIFY(v.dialogs.steps.empty());
        QCOMPARE(shown, caption);
        QCOMPARE(problems.join(QLatin1Char('\n')), QString());
    }

    void modeless_windows_are_named_and_reached_by_tab()
    {
        view_app_c v(local_time(2026, 3, 18, 9));
        one_time_appointment_c* a = v.add(local_time(2026, 3, 18, 10), "Budget review");

        v.frame->dispatch(command_id::view_editor);
        auto* editor = v.frame->findChild<appointment_editor_c*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(editor);
        QCOMPARE(keyboard_problems(editor).join(QLatin1Char('\n')), QString());
        // With the repeat panel open: Alt+A presses Repeat (a moment later,
        // as a click does).
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(editor->findChild<QWidget*>(QStringLiteral("every_count"))->isVisible());
        QCOMPARE(keyboard_problems(editor).join(QLatin1Char('\n')), QString());
        editor->close();

        v.frame->dispatch(command_id::view_day_selector);
        QVERIFY(v.frame->day_selector());
        QCOMPARE(keyboard_problems(v.frame->day_selector()).join(QLatin1Char('\n')), QString());
        v.frame->dispatch(command_id::view_day_selector);

        v.frame->dispatch(command_id::edit_find);
        QVERIFY(v.frame->edit_commands().find_dialog());
        QCOMPARE(keyboard_problems(v.frame->edit_commands().find_dialog()).join(QLatin1Char('\n')), QString());

        auto* notice = new notice_dialog_c(v.frame, a, local_time(2026, 3, 18, 9, 30));
        QCOMPARE(keyboard_problems(notice).join(QLatin1Char('\n')), QString());
        notice->dismiss();
    }

    void typical_use_by_keys_alone()
    {
        // Wednesday 18 March 2026, 9:00.
        alarm_env_c env(local_time(2026, 3, 18, 9));
        dialog_script_c dialogs;
        QVERIFY(QDir().mkdir(QStringLiteral("data")));
        env.start();
        main_window_c* frame = env.frame();
        frame->activateWindow();
        QVERIFY(becomes_active(frame));

        // New, with its title.
        dialogs.then(type_and_enter(QStringLiteral("Work")));
        press(Qt::Key_N, Qt::ControlModifier);
        QVERIFY(env.book());
        QCOMPARE(QString::fromStdString(env.book()->title), QStringLiteral("Work"));
        QVERIFY(becomes_active(frame));

        // View > Appointment Editor; the summary and the time by their
        // labels' mnemonics, Insert, Done.
        press(Qt::Key_V, Qt::AltModifier);
        press(Qt::Key_A);
        auto* editor = frame->findChild<appointment_editor_c*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(becomes_active(editor));
        press(Qt::Key_S, Qt::AltModifier);
        type(QStringLiteral("Budget review"));
        press(Qt::Key_T, Qt::AltModifier);
        type(QStringLiteral("10"));
        press(Qt::Key_Tab);
        type(QStringLiteral("30"));
        // A mnemonic presses its button as a click does, a moment later.
        press(Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(env.book()->onetime.size(), std::size_t{1});
        one_time_appointment_c* made = *env.book()->onetime.begin();
        QCOMPARE(iso_text(made->start()), QByteArray("2026-03-18 10:30:00"));
        QCOMPARE(made->summary(), std::string("Budget review"));
        press(Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(!editor->is_open());

        // View > Week: the Wednesday pane tells of it. A window manager gives
        // the frame back the keys when the editor closes; offscreen, the test.
        frame->activateWindow();
        QVERIFY(becomes_active(frame));
        press(Qt::Key_V, Qt::AltModifier);
        press(Qt::Key_W);
        QVERIFY(frame->view_host()->week_view);
        QCOMPARE(accessible_name(frame->view_host()->week_view->day_wins[2]),
                 QStringLiteral("Wednesday, March 18, 2026: 10:30 Budget review"));

        // Its notice half an hour before; Complete.
        env.tick_at(local_time(2026, 3, 18, 10));
        QCOMPARE(env.notices().size(), 1);
        QVERIFY(becomes_active(env.notices().front()));
        press(Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(env.notices().isEmpty());
        QCOMPARE(made->status(), std::int16_t{STATUS_CLOSED});

        // Save: a new calendar asks for its name.
        QVERIFY(becomes_active(frame));
        dialogs.then(type_and_enter(QStringLiteral("work")));
        press(Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(QStringLiteral("data/work.dvx")));
        QVERIFY(becomes_active(frame));
        calendar_c saved(false);
        QCOMPARE(read_book_file("data/work.dvx", saved), 0);
        QCOMPARE(saved.onetime.size(), std::size_t{1});
        QCOMPARE((*saved.onetime.begin())->summary(), std::string("Budget review"));
        QCOMPARE((*saved.onetime.begin())->status(), std::int16_t{STATUS_CLOSED});

        // File > Exit.
        press(Qt::Key_F, Qt::AltModifier);
        press(Qt::Key_X);
        QVERIFY(!frame->isVisible());
        QCOMPARE(dialogs.unexpected, 0);
        QVERIFY(dialogs.steps.empty());
        QCOMPARE(env.answers.texts(), QStringList());
    }
};

QTEST_MAIN(test_keyboard)
#include "test_keyboard.moc"
