// The Find dialog (its signals, the bound of its text, the three ways it
// closes) and the two settings dialogs (their controls, the values they
// give back on OK and Cancel, their help pages, the bound of the title).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>
#include <memory>
#include <string>

#include "dialogs/calendar_dialogs.h"
#include "dialogs/find_dialog.h"
#include "dialogs/settings_dialogs.h"
#include "platform/dialog_units.h"
#include "platform/help_window.h"

using program_dlg = settings_program_dialog_c;
using calendar_dlg = settings_calendar_dialog_c;

// Lets program_settings_t be a column of a QtTest data table: addColumn and QFETCH carry values
// through Qt's meta-type system. The macro has to stand in the global namespace, ahead of the
// first use of the type there.
Q_DECLARE_METATYPE(program_settings_t)

namespace {

// The letters of a dialog's mnemonics, in lower case, as often as they are
// used: a button's own, and a label's for its buddy.
QStringList mnemonics(const QWidget* dialog)
{
    QStringList letters;
    const auto add = [&](const QString& text) {
        // The bound is i + 1 because an ampersand marks the character after it; one at the very
        // end marks nothing, and an empty text is not entered at all.
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            // A doubled ampersand shows as one plain character and is no mnemonic.
            if (text[i + 1] != QLatin1Char('&'))
                letters << text[i + 1].toLower();
            // Steps over the marked character too, so the second half of a pair is not taken for a
            // mark. In "A&&B" the pair is met at 1, i goes to 2 here and to 3 in the loop; without
            // this step the ampersand at 2 would add "b".
            ++i;
        }
    };
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        add(b->text());
    // A label's ampersand makes a shortcut only when the label has a buddy to hand the focus to,
    // so labels without one are left out.
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        if (l->buddy())
            add(l->text());
    for (const QGroupBox* g : dialog->findChildren<QGroupBox*>())
        add(g->title());
    // Sorted, so the result does not depend on the order in which the dialog made its children. A
    // letter used twice stays in the list twice, which is how a comparison with a list of distinct
    // letters finds a clash.
    letters.sort();
    return letters;
}

// Dialog units scale with the font, so the pixels are worked out from the dialog's own font. The
// expected places then follow the font the test happens to run with.
QRect du_rect_of(const QWidget* dialog, int x, int y, int w, int h)
{
    return dialog_units_c(dialog->font()).rect(x, y, w, h);
}

// Presses a button of either settings dialog by its control id. Any other widget leaves w null and
// ends at the first check. A failed check marks the test as failed but returns from this helper
// only; the calling test runs on.
void click(QWidget* dialog, int id)
{
    QWidget* w = nullptr;
    if (auto* p = qobject_cast<program_dlg*>(dialog))
        w = p->control(id);
    else if (auto* c = qobject_cast<calendar_dlg*>(dialog))
        w = c->control(id);
    auto* b = qobject_cast<QAbstractButton*>(w);
    QVERIFY2(b, "no button of that id");
    QVERIFY(b->isVisible() && b->isEnabled());
    // A radio button or check box reacts over its indicator and text, not over the empty room to
    // their right, and the dialog may make a control wider than its text. The point is therefore
    // near the left edge at half height, not in the centre, which mouseClick takes by default.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
}

// Types text key by key, letters beyond ASCII too.
void type(QWidget* w, const QString& text)
{
    // The line edit inserts the text an event carries, so the key code may stay unknown. One event
    // is sent for each UTF-16 unit, which lets a length bound act between two letters; a character
    // made of two units would arrive in halves.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

// QtTest runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name without it, which then runs once per row. The tests build their dialogs
// with the open_ helpers at the end, which keep them in the members, and then drive them with real
// mouse and key events.
class test_find_settings : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test and each row of a table, also when a check failed and the
    // test returned early. The help window belongs to no member here, so it is closed separately;
    // otherwise the page one row opened would still be showing in the next.
    void cleanup()
    {
        find_.reset();
        program_.reset();
        calendar_.reset();
        close_help();
    }

    // --- Find ------------------------------------------------------------

    void find_dialog_shows_the_last_text_and_its_buttons()
    {
        open_find(QStringLiteral("Dentist"));
        QCOMPARE(find_->windowTitle(), QStringLiteral("Find"));
        QVERIFY(!find_->isModal());
        QCOMPARE(find_->text(), QStringLiteral("Dentist"));
        QCOMPARE(find_->find_next_button()->text(), QStringLiteral("&Find Next"));
        QVERIFY(find_->find_next_button()->isDefault());
        QVERIFY(find_->find_next_button()->isEnabled());
        QCOMPARE(find_->close_button()->text(), QStringLiteral("Close"));
        QVERIFY(!find_->findChild<QCheckBox*>());
        QVERIFY(!find_->findChild<QRadioButton*>());
    }

    void find_next_tells_the_text_and_stays_open()
    {
        open_find();
        // The spies record from the moment they are made, so they have to stand before the first
        // click or key.
        QSignalSpy next(find_.get(), &find_dialog_c::find_next);
        QSignalSpy closed(find_.get(), &find_dialog_c::closed);
        QTest::keyClicks(find_->text_field(), QStringLiteral("Dentist"));
        // Three requests follow: the click sends "Dentist", then Backspace shortens the text, and
        // Return and the keypad's Enter send "Dentis" one after the other. The edit in between
        // shows that the signal carries the text of the moment, not the one the dialog was opened
        // with.
        QTest::mouseClick(find_->find_next_button(), Qt::LeftButton);
        QTest::keyClick(find_->text_field(), Qt::Key_Backspace);
        QTest::keyClick(find_->text_field(), Qt::Key_Return);
        QTest::keyClick(find_->text_field(), Qt::Key_Enter);
        QCOMPARE(next.count(), 3);
        QCOMPARE(next.at(0).at(0).toString(), QStringLiteral("Dentist"));
        QCOMPARE(next.at(1).at(0).toString(), QStringLiteral("Dentis"));
        QCOMPARE(next.at(2).at(0).toString(), QStringLiteral("Dentis"));
        QVERIFY(find_->isVisible());
        QCOMPARE(closed.count(), 0);
    }

    void find_next_needs_a_text()
    {
        // Starts with one letter and deletes it, so the button has to change its state while the
        // dialog is open and not just when it is built.
        open_find(QStringLiteral("x"));
        QSignalSpy next(find_.get(), &find_dialog_c::find_next);
        QTest::keyClick(find_->text_field(), Qt::Key_Backspace);
        QVERIFY(find_->text().isEmpty());
        QVERIFY(!find_->find_next_button()->isEnabled());
        // With the default button disabled, Return must neither send the signal nor close the
        // dialog.
        QTest::keyClick(find_->text_field(), Qt::Key_Return);
        QCOMPARE(next.count(), 0);
        QVERIFY(find_->isVisible());
        QTest::keyClick(find_->text_field(), Qt::Key_A);
        QVERIFY(find_->find_next_button()->isEnabled());
    }

    void find_text_holds_80_characters()
    {
        // The bound is checked on both ways in: a text of 100 letters given at the start is cut to
        // its first 80, and typing stops there as well.
        const QString long_text(100, QLatin1Char('a'));
        open_find(long_text);
        QCOMPARE(find_->text(), long_text.left(80));
        find_->text_field()->clear();
        // After 79 letters "c" is the 80th and fits; "d", "e" and "f" are dropped and push nothing
        // out.
        QTest::keyClicks(find_->text_field(), QString(79, QLatin1Char('b')) + QStringLiteral("cdef"));
        QCOMPARE(find_->text(), QString(79, QLatin1Char('b')) + QLatin1Char('c'));
    }

    void find_dialog_closes_three_ways_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Close") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close button of the frame") << 2;
    }
    void find_dialog_closes_three_ways()
    {
        QFETCH(int, way);
        open_find(QStringLiteral("Dentist"));
        QSignalSpy next(find_.get(), &find_dialog_c::find_next);
        QSignalSpy closed(find_.get(), &find_dialog_c::closed);
        switch (way) {
        case 0: QTest::mouseClick(find_->close_button(), Qt::LeftButton); break;
        case 1: QTest::keyClick(find_->text_field(), Qt::Key_Escape); break;
        // QWidget::close() sends the dialog the same close event as the button of the window's
        // frame, and returns false if the dialog refuses it.
        default: QVERIFY(find_->close()); break;
        }
        // The count must be exactly one, so a way of closing that passes through two handlers may
        // not report itself twice.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!find_->isVisible());
        QCOMPARE(next.count(), 0);
    }

    // --- Program Settings ------------------------------------------------

    void program_settings_controls_follow_the_table_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("place");  // dialog units
        QTest::newRow("weekday group") << 300 << "First weekday" << QRect(8, 8, 93, 22);
        QTest::newRow("Monday") << 301 << "&Monday" << QRect(14, 17, 38, 12);
        QTest::newRow("Sunday") << 302 << "&Sunday" << QRect(58, 17, 38, 12);
        QTest::newRow("week group") << 501 << "Week view" << QRect(8, 37, 93, 22);
        QTest::newRow("2-column") << 502 << "&2-column" << QRect(14, 46, 41, 12);
        QTest::newRow("3-column") << 503 << "&3-column" << QRect(57, 46, 40, 12);
        QTest::newRow("hour group") << 401 << "Hour Display" << QRect(8, 65, 93, 23);
        QTest::newRow("24-hour") << 403 << "24-hour" << QRect(14, 75, 38, 12);
        QTest::newRow("12-hour") << 402 << "12-hour" << QRect(57, 75, 38, 12);
        QTest::newRow("decorations") << 201 << "Decorations" << QRect(113, 65, 54, 38);
        QTest::newRow("Tool Bar") << 202 << "&Tool Bar" << QRect(116, 77, 41, 12);
        QTest::newRow("Status Bar") << 203 << "Status &Bar" << QRect(116, 89, 47, 12);
        QTest::newRow("OK") << 1 << "OK" << QRect(116, 6, 50, 14);
        QTest::newRow("Cancel") << 2 << "Cancel" << QRect(116, 24, 50, 14);
        QTest::newRow("Help") << 998 << "Help" << QRect(116, 42, 50, 14);
    }
    void program_settings_controls_follow_the_table()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QRect, place);
        open_program({});
        QCOMPARE(program_->windowTitle(), QStringLiteral("Dravix: Program Settings"));
        // The height must match the table exactly, but the width is a lower bound, since controls
        // that grow for their text may push the right edge out.
        const QSize size = dialog_units_c(program_->font()).size(177, 117);
        QCOMPARE(program_->height(), size.height());
        QVERIFY(program_->width() >= size.width());
        QWidget* w = program_->control(id);
        QVERIFY(w);
        // A group box is no QAbstractButton and keeps its caption as a title, so it is read apart
        // from the other controls.
        if (auto* g = qobject_cast<QGroupBox*>(w))
            QCOMPARE(g->title(), text);
        else
            QCOMPARE(qobject_cast<QAbstractButton*>(w)->text(), text);
        // A text that needs more room than the table gives widens its
        // control and moves what lies right of it further right, never
        // up or down; the left column stays.
        const QRect expected = du_rect_of(program_.get(), place.x(), place.y(), place.width(), place.height());
        QCOMPARE(w->y(), expected.y());
        QCOMPARE(w->height(), expected.height());
        QVERIFY(w->width() >= expected.width());
        // The left column is what starts at 8 or 14 units: the three groups and the first button
        // in each. What starts at 57 or beyond may be moved right.
        if (place.x() <= 14)
            QCOMPARE(w->x(), expected.x());
        else
            QVERIFY(w->x() >= expected.x());
        QCOMPARE(qobject_cast<QPushButton*>(program_->control(1))->isDefault(), true);
    }

    // Every text of the dialog shows whole: each control is as wide as its
    // text asks, inside its group and the dialog, clear of its neighbours.
    void program_settings_texts_are_not_clipped()
    {
        open_program({});
        const int ids[] = {301, 302, 502, 503, 402, 403, 202, 203};
        for (int id : ids) {
            QWidget* w = program_->control(id);
            QVERIFY(w);
            const QString name = qobject_cast<QAbstractButton*>(w)->text();
            QVERIFY2(w->sizeHint().width() <= w->width(),
                     qPrintable(QStringLiteral("%1: %2 > %3").arg(name).arg(w->sizeHint().width()).arg(w->width())));
            // These checks compare geometry() values, which count from the corner of the parent.
            // They hold only while the controls and the group boxes are all direct children of the
            // dialog; a control placed inside its group box would be measured from another corner.
            QVERIFY2(program_->rect().contains(w->geometry()), qPrintable(name));
            // A control's group is the one its centre falls in. That finds it even when the
            // control sticks out at the side, and the sticking out is then what fails.
            for (QGroupBox* g : program_->findChildren<QGroupBox*>())
                if (g->geometry().contains(w->geometry().center()))
                    QVERIFY2(g->geometry().contains(w->geometry()), qPrintable(name));
            for (int other : ids)
                if (other != id)
                    QVERIFY2(!w->geometry().intersects(program_->control(other)->geometry()), qPrintable(name));
        }
    }

    // The Include dialog says which calendars it lists, in full.
    void include_dialog_says_what_it_lists()
    {
        include_dialog_c dialog(nullptr);
        // Found by its object name, which the dialog has to keep. The dialog is never shown here,
        // so the note must have its place and size once the constructor is done.
        auto* note = dialog.findChild<QLabel*>(QStringLiteral("list_note"));
        QVERIFY(note);
        QCOMPARE(note->text(), QStringLiteral("Only the write-protected calendars of the folder data are listed: "
                                              "make a calendar read-only to include it."));
        QVERIFY(dialog.rect().contains(note->geometry()));
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // were it more than the label has, the last line would be cut off.
        QVERIFY(note->heightForWidth(note->width()) <= note->height());
    }

    // Alt and a letter reaches one control of a dialog only.
    void mnemonics_are_distinct()
    {
        open_program({});
        QCOMPARE(mnemonics(program_.get()), (QStringList{"2", "3", "b", "m", "s", "t"}));
        open_calendar("Work");
        QCOMPARE(mnemonics(calendar_.get()), (QStringList{"a", "b", "c", "e", "k", "p", "r", "u", "w"}));
        open_find();
        QCOMPARE(mnemonics(find_.get()), (QStringList{"f", "n"}));
    }

    void ok_gives_the_shown_values_back_data()
    {
        QTest::addColumn<program_settings_t>("given");
        QTest::addColumn<QList<int>>("checked");
        // The values stand in the order of the struct. The first picks 301 if true and 302 if not,
        // the second 503 or 502, the third 403 or 402; the last two are the check boxes 202 and
        // 203. So true, false, true, true, true checks 301, 502, 403, 202 and 203.
        QTest::newRow("defaults") << program_settings_t{true, false, true, true, true}
                                  << QList<int>{301, 502, 403, 202, 203};
        QTest::newRow("all the others") << program_settings_t{false, true, false, false, false}
                                        << QList<int>{302, 503, 402};
        QTest::newRow("mixed") << program_settings_t{true, true, false, false, true} << QList<int>{301, 503, 402, 203};
    }
    void ok_gives_the_shown_values_back()
    {
        QFETCH(program_settings_t, given);
        QFETCH(QList<int>, checked);
        open_program(given);
        for (int id : {301, 302, 502, 503, 402, 403, 202, 203})
            QCOMPARE(qobject_cast<QAbstractButton*>(program_->control(id))->isChecked(), checked.contains(id));
        // There is no result before a decision. Even an untouched dialog gives its values back
        // only through OK.
        QVERIFY(!program_->chosen());
        click(program_.get(), program_dlg::id_ok);
        QCOMPARE(program_->result(), int(QDialog::Accepted));
        QVERIFY(!program_->isVisible());
        QVERIFY(program_->chosen());
        QCOMPARE(*program_->chosen(), given);
    }

    void ok_gives_the_edited_values()
    {
        open_program(program_settings_t{true, false, true, true, true});
        // Clicking 302, 503 and 402 turns the first three values over, and 202 switches the tool
        // bar off. The status bar is not clicked, so the last value stays true.
        for (int id : {302, 503, 402, 202})
            click(program_.get(), id);
        click(program_.get(), program_dlg::id_ok);
        QVERIFY(program_->chosen());
        QCOMPARE(*program_->chosen(), (program_settings_t{false, true, false, false, true}));

        // Each pair is a choice of its own: a click in one leaves the others.
        open_program(program_settings_t{false, true, false, false, false});
        // 301 makes the first value true and 203 the last. The week view and the hour display must
        // keep the 3-column and 12-hour choices they were opened with.
        for (int id : {301, 203})
            click(program_.get(), id);
        click(program_.get(), program_dlg::id_ok);
        QVERIFY(program_->chosen());
        QCOMPARE(*program_->chosen(), (program_settings_t{true, true, false, false, true}));
    }

    void cancel_and_escape_give_nothing_back_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancel_and_escape_give_nothing_back()
    {
        QFETCH(bool, escape);
        open_program({});
        // A change is made first, so that there is something to throw away; the title below is
        // edited for the same reason.
        click(program_.get(), program_dlg::id_sunday);
        if (escape)
            QTest::keyClick(program_.get(), Qt::Key_Escape);
        else
            click(program_.get(), program_dlg::id_cancel);
        QCOMPARE(program_->result(), int(QDialog::Rejected));
        QVERIFY(!program_->isVisible());
        QVERIFY(!program_->chosen());

        open_calendar({"Work"});
        QTest::keyClicks(calendar_->title_field(), QStringLiteral(" and home"));
        if (escape)
            QTest::keyClick(calendar_->title_field(), Qt::Key_Escape);
        else
            click(calendar_.get(), calendar_dlg::id_cancel);
        QCOMPARE(calendar_->result(), int(QDialog::Rejected));
        QVERIFY(!calendar_->chosen());
    }

    void help_opens_the_page_of_the_dialog_data()
    {
        QTest::addColumn<bool>("program");
        QTest::addColumn<QString>("page");
        QTest::newRow("Program Settings") << true << "qrc:/help/program_settings.html";
        QTest::newRow("Calendar Settings") << false << "qrc:/help/calendar_settings.html";
    }
    void help_opens_the_page_of_the_dialog()
    {
        QFETCH(bool, program);
        QFETCH(QString, page);
        QDialog* dialog = nullptr;
        if (program) {
            open_program({});
            dialog = program_.get();
        } else {
            open_calendar({"Work"});
            dialog = calendar_.get();
        }
        // The constant of one dialog serves both, so the Help buttons of the two dialogs must
        // share one id, which is 998 in both tables of controls.
        click(dialog, program_dlg::id_help);
        QVERIFY(help_window() && help_window()->isVisible());
        QCOMPARE(help_window()->browser()->source(), QUrl(page));
        // Help leaves the dialog open and undecided.
        QVERIFY(dialog->isVisible());
        // Only the dialog of this row exists, since cleanup() has reset both pointers; the
        // conditional reads just that one. The conversion to bool brings the two result types to a
        // common one.
        QCOMPARE(program ? bool(program_->chosen()) : bool(calendar_->chosen()), false);
    }

    // --- Calendar Settings -----------------------------------------------

    void calendar_settings_controls_follow_the_table()
    {
        open_calendar({"Work"});
        QCOMPARE(calendar_->windowTitle(), QStringLiteral("Dravix: Calendar Settings"));
        // Widened for the sharing part below the title's.
        QCOMPARE(calendar_->size(), dialog_units_c(calendar_->font()).size(300, 226));
        // Unlike in Program Settings, places and sizes are compared exactly here: none of these
        // controls may widen for its text.
        QCOMPARE(calendar_->title_field()->geometry(), du_rect_of(calendar_.get(), 5, 23, 101, 12));
        QCOMPARE(calendar_->control(calendar_dlg::id_title), calendar_->title_field());
        // Without a name findChild returns the first label it meets, so the title's label has to
        // come before any other label of the dialog.
        auto* label = calendar_->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("&Calendar title"));
        QCOMPARE(label->buddy(), calendar_->title_field());
        QCOMPARE(label->geometry(), du_rect_of(calendar_.get(), 6, 11, 60, 8));
        // The three buttons share their x, width and height, so the table holds just the y, in
        // dialog units.
        const struct {
            int id;
            const char* text;
            int y;
        } buttons[] = {{1, "OK", 6}, {2, "Cancel", 24}, {998, "Help", 42}};
        for (const auto& b : buttons) {
            auto* button = qobject_cast<QPushButton*>(calendar_->control(b.id));
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromLatin1(b.text));
            QCOMPARE(button->geometry(), du_rect_of(calendar_.get(), 116, b.y, 50, 14));
        }
        QVERIFY(qobject_cast<QPushButton*>(calendar_->control(1))->isDefault());
    }

    void ok_gives_the_title_back_data()
    {
        // Titles are held as bytes and not as QString, because a row may hold bytes that are not
        // UTF-8 and the test must see whether they come back unchanged.
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("chosen");
        QTest::newRow("untouched") << QByteArray("Work") << false << "" << QByteArray("Work");
        QTest::newRow("typed on") << QByteArray("Work") << false << " and home" << QByteArray("Work and home");
        QTest::newRow("cleared") << QByteArray("Work") << true << "" << QByteArray("");
        QTest::newRow("new title") << QByteArray("Work") << true << "Ferien" << QByteArray("Ferien");
        QTest::newRow("typed as UTF-8") << QByteArray("") << false << QString::fromUtf8("Caf\xC3\xA9")
                                        << QByteArray("Caf\xC3\xA9");
        // An older calendar's title that is not UTF-8 keeps its bytes when
        // it is not edited, and is stored as UTF-8 once it is.
        QTest::newRow("old bytes untouched") << QByteArray("Caf\xE9") << false << "" << QByteArray("Caf\xE9");
        QTest::newRow("old bytes edited") << QByteArray("Caf\xE9") << false << "s" << QByteArray("Caf\xC3\xA9s");
    }
    void ok_gives_the_title_back()
    {
        QFETCH(QByteArray, given);
        QFETCH(bool, clear);
        QFETCH(QString, typed);
        QFETCH(QByteArray, chosen);
        open_calendar(given.toStdString());
        // end(false) puts the cursor behind the title and drops any selection, so the typed text
        // is added rather than replacing what was selected. It does not edit the text, which the
        // rows for untouched titles depend on.
        if (clear)
            calendar_->title_field()->clear();
        else
            calendar_->title_field()->end(false);
        // An empty text sends no key at all, so in those rows the field stays as the dialog or
        // clear() left it.
        type(calendar_->title_field(), typed);
        click(calendar_.get(), calendar_dlg::id_ok);
        QCOMPARE(calendar_->result(), int(QDialog::Accepted));
        QVERIFY(calendar_->chosen());
        QCOMPARE(QByteArray::fromStdString(calendar_->chosen()->title), chosen);
    }

    // The title is held in 254 bytes of UTF-8: typing stops there, and a
    // longer title given is cut when OK is pressed.
    void title_holds_254_bytes()
    {
        open_calendar(std::string(250, 'x'));
        calendar_->title_field()->end(false);
        // From 250 bytes "a" and "b" lead to 252 and the first two-byte letter to 254. The second
        // such letter and the "c" find no room. The "c" is a literal of its own because it is a
        // hexadecimal digit and would otherwise be read as part of the escape before it.
        type(calendar_->title_field(), QStringLiteral("ab") + QString::fromUtf8("\xC3\xA9\xC3\xA9") + "c");
        QCOMPARE(calendar_->title_field()->text().toUtf8(), QByteArray(250, 'x') + "ab" + QByteArray("\xC3\xA9"));
        click(calendar_.get(), calendar_dlg::id_ok);
        QVERIFY(calendar_->chosen());
        QCOMPARE(calendar_->chosen()->title.size(), std::size_t{254});

        // 256 bytes are given: 253 letters, one letter of two bytes, and "z". A cut at 254 would
        // split the two-byte letter, so it goes whole and 253 bytes are left; "z" does not move up
        // into the free byte.
        open_calendar(std::string(253, 'x') + "\xC3\xA9z");
        click(calendar_.get(), calendar_dlg::id_ok);
        QVERIFY(calendar_->chosen());
        QCOMPARE(calendar_->chosen()->title, std::string(253, 'x'));
    }

private:
    // Uses show() and not exec(), which would wait for the user and never let the test act. A
    // second call in one test replaces the earlier dialog, and its result goes with it.
    void open_program(const program_settings_t& values)
    {
        program_ = std::make_unique<program_dlg>(nullptr, values);
        program_->show();
    }
    void open_calendar(const std::string& title)
    {
        // The fields after the title are left empty, as these tests look at the title alone. The
        // values are given by position, so they have to follow the order of the struct.
        calendar_ = std::make_unique<calendar_dlg>(nullptr, calendar_settings_t{title, std::nullopt, {}, {}});
        calendar_->show();
    }

    void open_find(const QString& text = QString())
    {
        find_ = std::make_unique<find_dialog_c>(nullptr, text);
        find_->show();
    }

    // The dialogs are made without a parent, so these pointers are their sole owners.
    std::unique_ptr<find_dialog_c> find_;
    std::unique_ptr<program_dlg> program_;
    std::unique_ptr<calendar_dlg> calendar_;
};

// Supplies main() with the application object that widgets need. The class with Q_OBJECT is
// defined in a source file, so the moc output has to be included below it.
QTEST_MAIN(test_find_settings)
#include "test_find_settings.moc"
