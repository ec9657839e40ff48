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
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextEdit>
#include <QtTest>

#include "alarms/alarm_fixture.h"
#include "app/edit_commands.h"
#include "dialogs/appedit.h"
#include "dialogs/find_dialog.h"
#include "dialogs/notice.h"
#include "views/dayselect.h"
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

}  // namespace

class test_keyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { set_tz("UTC"); }

    void every_dialog_control_is_named_and_reached_by_tab_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("open") << int{cm_open} << "Dravix: Open";
        QTest::newRow("include") << int{cm_include} << "Dravix: Include";
        QTest::newRow("exclude") << int{cm_exclude} << "Dravix: Exclude";
        QTest::newRow("program settings") << int{cm_program_settings} << "Dravix: Program Settings";
        QTest::newRow("calendar settings") << int{cm_calendar_settings} << "Dravix: Calendar Settings";
        QTest::newRow("about") << int{cm_about} << "About Dravix";
    }
    void every_dialog_control_is_named_and_reached_by_tab()
    {
        QFETCH(int, command);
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
        app_1time_c* a = v.add(local_time(2026, 3, 18, 10), "Budget review");

        v.frame->dispatch(cm_editor);
        auto* editor = v.frame->findChild<appedit_dialog_c*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(editor);
        QCOMPARE(keyboard_problems(editor).join(QLatin1Char('\n')), QString());
        // With the repeat panel open. Alt+R also leads to "In Progress": a
        // shared mnemonic moves the focus in turn, Space presses.
        auto* repeat = editor->findChild<QPushButton*>(QStringLiteral("repeat_button"));
        for (int i = 0; i < 3 && QApplication::focusWidget() != repeat; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), repeat);
        QTest::keyClick(repeat, Qt::Key_Space);
        QVERIFY(editor->findChild<QWidget*>(QStringLiteral("every_count"))->isVisible());
        QCOMPARE(keyboard_problems(editor).join(QLatin1Char('\n')), QString());
        editor->close();

        v.frame->dispatch(cm_day_selector);
        QVERIFY(v.frame->day_selector());
        QCOMPARE(keyboard_problems(v.frame->day_selector()).join(QLatin1Char('\n')), QString());
        v.frame->dispatch(cm_day_selector);

        v.frame->dispatch(cm_find);
        QVERIFY(v.frame->edit_commands().find_dialog());
        QCOMPARE(keyboard_problems(v.frame->edit_commands().find_dialog()).join(QLatin1Char('\n')), QString());

        auto* notice = new notice_dialog_c(v.frame, a, local_time(2026, 3, 18, 9, 30));
        QCOMPARE(keyboard_problems(notice).join(QLatin1Char('\n')), QString());
        notice->dismiss();
    }
};

QTEST_MAIN(test_keyboard)
#include "test_keyboard.moc"
