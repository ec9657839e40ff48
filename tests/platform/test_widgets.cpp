/*
 * Checks message boxes, the conversion of dialog units to pixels, and the help window. Questions
 * are answered by a function installed with set_message_answerer, so no box waits for a click; the
 * look of a real box is tested on one that is built but not run. The unit tests use fixed cell
 * sizes first and then cells measured from a font. The help tests share one window reached through
 * help_window(), and cleanup() removes both the answerer and that window between tests.
 */
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "platform/dialog_units.h"
#include "platform/help_window.h"
#include "platform/message_box.h"

// The test tables keep their columns in QVariant, so the enums are declared as metatypes, which
// has to happen outside any namespace or class.
Q_DECLARE_METATYPE(mb_icon)
Q_DECLARE_METATYPE(mb_buttons)
Q_DECLARE_METATYPE(mb_answer)

class test_widgets : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each row. The answerer installed below captures locals by
    // reference, so it must not outlive its test, and a closed help window gives the next test a
    // fresh start.
    void cleanup()
    {
        set_message_answerer({});
        close_help();
    }

    // --- message box -----------------------------------------------------

    void answerer_receives_the_question_and_gives_the_answer_data()
    {
        QTest::addColumn<mb_icon>("icon");
        QTest::addColumn<mb_buttons>("buttons");
        QTest::addColumn<mb_answer>("answer");
        QTest::newRow("save question") << mb_icon::question << mb_buttons::yes_no_cancel << mb_answer::cancel;
        QTest::newRow("failure") << mb_icon::warning << mb_buttons::ok << mb_answer::ok;
        QTest::newRow("run again") << mb_icon::stop << mb_buttons::yes_no << mb_answer::no;
        QTest::newRow("retry") << mb_icon::information << mb_buttons::retry_cancel << mb_answer::retry;
    }
    void answerer_receives_the_question_and_gives_the_answer()
    {
        QFETCH(mb_icon, icon);
        QFETCH(mb_buttons, buttons);
        QFETCH(mb_answer, answer);
        QStringList texts;
        QList<mb_icon> icons;
        QList<mb_buttons> sets;
        set_message_answerer([&](const QString& t, mb_icon i, mb_buttons b) {
            texts << t;
            icons << i;
            sets << b;
            return answer;
        });
        const QString text = QStringLiteral("Do you want to save the changed calendar?");
        QCOMPARE(message_box(nullptr, text, icon, buttons), answer);
        // Comparing whole lists also catches an answerer that is called twice for one question.
        QCOMPARE(texts, QStringList{text});
        QCOMPARE(icons, QList<mb_icon>{icon});
        QCOMPARE(sets, QList<mb_buttons>{buttons});
    }

    void box_has_caption_icon_and_buttons_data()
    {
        QTest::addColumn<mb_icon>("icon");
        QTest::addColumn<mb_buttons>("buttons");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("qicon");
        QTest::addColumn<int>("qbuttons");
        QTest::addColumn<int>("qdefault");
        QTest::newRow("question") << mb_icon::question << mb_buttons::yes_no_cancel << QString()
                                  << int(QMessageBox::Question)
                                  << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                  << int(QMessageBox::Yes);
        QTest::newRow("warning") << mb_icon::warning << mb_buttons::ok << QString() << int(QMessageBox::Warning)
                                 << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        QTest::newRow("information") << mb_icon::information << mb_buttons::ok_cancel << QString()
                                     << int(QMessageBox::Information) << int(QMessageBox::Ok | QMessageBox::Cancel)
                                     << int(QMessageBox::Ok);
        QTest::newRow("stop, own caption")
            << mb_icon::stop << mb_buttons::yes_no << QStringLiteral("Abnormal Termination")
            << int(QMessageBox::Critical) << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes);
        QTest::newRow("retry") << mb_icon::warning << mb_buttons::retry_cancel << QString() << int(QMessageBox::Warning)
                               << int(QMessageBox::Retry | QMessageBox::Cancel) << int(QMessageBox::Retry);
    }
    void box_has_caption_icon_and_buttons()
    {
        QFETCH(mb_icon, icon);
        QFETCH(mb_buttons, buttons);
        QFETCH(QString, caption);
        QFETCH(int, qicon);
        QFETCH(int, qbuttons);
        QFETCH(int, qdefault);
        // The box has no parent, so the test has to delete it. The text holds a bold tag on
        // purpose: shown as plain text it must stay visible as typed instead of changing the
        // style.
        std::unique_ptr<QMessageBox> box(
            make_message_box(nullptr, QStringLiteral("Cannot save settings.\n<b>x</b>"), icon, buttons, caption));
        QCOMPARE(box->windowTitle(), caption.isEmpty() ? QStringLiteral("Dravix") : caption);
        QCOMPARE(box->text(), QStringLiteral("Cannot save settings.\n<b>x</b>"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(int(box->icon()), qicon);
        QCOMPARE(int(box->standardButtons()), qbuttons);
        // A box without a default button returns null here, so this is checked before the button
        // is looked up.
        QVERIFY(box->defaultButton());
        QCOMPARE(int(box->standardButton(box->defaultButton())), qdefault);
    }

    void clicked_button_gives_its_answer_data()
    {
        QTest::addColumn<int>("button");  // 0: closed without a button
        QTest::addColumn<mb_buttons>("buttons");
        QTest::addColumn<mb_answer>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes) << mb_buttons::yes_no_cancel << mb_answer::yes;
        QTest::newRow("no") << int(QMessageBox::No) << mb_buttons::yes_no << mb_answer::no;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << mb_buttons::ok_cancel << mb_answer::cancel;
        QTest::newRow("ignore") << int(QMessageBox::Ignore) << mb_buttons::abort_retry_ignore << mb_answer::ignore;
        // A box closed without a button gives cancel if the set offers it, no for yes and no, and
        // ok where that is the sole choice.
        QTest::newRow("closed: cancel") << 0 << mb_buttons::yes_no_cancel << mb_answer::cancel;
        QTest::newRow("closed: no") << 0 << mb_buttons::yes_no << mb_answer::no;
        QTest::newRow("closed: ok") << 0 << mb_buttons::ok << mb_answer::ok;
        // Yes is not offered by this set, so it is treated like closing the box and gives cancel.
        QTest::newRow("button not of the set")
            << int(QMessageBox::Yes) << mb_buttons::retry_cancel << mb_answer::cancel;
    }
    void clicked_button_gives_its_answer()
    {
        QFETCH(int, button);
        QFETCH(mb_buttons, buttons);
        QFETCH(mb_answer, answer);
        QCOMPARE(answer_for_button(button, buttons), answer);
    }

    // --- dialog units ----------------------------------------------------

    void dialog_units_to_pixels_data()
    {
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<QRect>("du");
        QTest::addColumn<QRect>("px");
        // A unit is a quarter of the cell's width across and an eighth of its height down, so 4 by
        // 8 units make one cell.
        QTest::newRow("one character cell") << 6 << 13 << QRect(4, 8, 4, 8) << QRect(6, 13, 6, 13);
        // 5 * 6 / 4 = 7.5 becomes 8 and 3 * 13 / 8 = 4.875 becomes 5. Width and height are
        // converted on their own, not from rounded edges: 50 * 6 / 4 = 75 and 14 * 13 / 8 = 22.75,
        // which gives 23.
        QTest::newRow("rounded to nearest") << 6 << 13 << QRect(5, 3, 50, 14) << QRect(8, 5, 75, 23);
        QTest::newRow("editor list") << 7 << 16 << QRect(5, 9, 144, 42) << QRect(9, 18, 252, 84);
        QTest::newRow("zero") << 6 << 13 << QRect(0, 0, 0, 0) << QRect(0, 0, 0, 0);
        // Halves go away from zero: -3 * 6 / 4 = -4.5 gives -5, where adding a half and rounding
        // down would give -4. The other place, -5 * 13 / 8 = -8.125, gives -8.
        QTest::newRow("negative place") << 6 << 13 << QRect(-3, -5, 2, 2) << QRect(-5, -8, 3, 3);
    }
    void dialog_units_to_pixels()
    {
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(QRect, du);
        QFETCH(QRect, px);
        QCOMPARE(dialog_units_c(cx, cy).rect(du.x(), du.y(), du.width(), du.height()), px);
    }

    void dialog_units_follow_the_font()
    {
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPixelSize(11);
        QFont large = small;
        large.setPixelSize(22);
        const dialog_units_c s(small);
        const dialog_units_c l(large);
        // DejaVu Sans at 11 px: letters average about 6 pixels, lines 13.
        QVERIFY2(s.cx() >= 5 && s.cx() <= 7, qPrintable(QString::number(s.cx())));
        QVERIFY2(s.cy() >= 12 && s.cy() <= 14, qPrintable(QString::number(s.cy())));
        // Twice the font size gives about twice the cell; the slack of 1 and 2 pixels allows for
        // the rounding of each measure.
        QVERIFY(l.cx() >= 2 * s.cx() - 1 && l.cy() >= 2 * s.cy() - 2);
        // 4 and 8 units are exactly one cell and 200 / 4 = 50 cells, so nothing is rounded and the
        // result can be compared exactly.
        QCOMPARE(du_rect(small, 4, 8, 200, 8), QRect(s.cx(), s.cy(), 50 * s.cx(), s.cy()));
    }

    // --- help window -----------------------------------------------------

    void help_context_opens_its_page_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("heading");
        QTest::newRow("editor") << 308 << "qrc:/help/editor.html"
                                << "The Appointment Editor";
        QTest::newRow("notice") << 2101 << "qrc:/help/notice.html"
                                << "Appointment Notices";
        QTest::newRow("program settings") << 401 << "qrc:/help/program_settings.html"
                                          << "Program Settings";
        QTest::newRow("calendar settings") << 402 << "qrc:/help/calendar_settings.html"
                                           << "Calendar Settings";
    }
    void help_context_opens_its_page()
    {
        QFETCH(int, context);
        QFETCH(QString, page);
        QFETCH(QString, heading);
        QVERIFY(show_help_context(context));
        help_window_c* w = help_window();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->browser()->source(), QUrl(page));
        QVERIFY(w->browser()->toPlainText().startsWith(heading));
        QCOMPARE(w->windowTitle(), QStringLiteral("Dravix Help: ") + heading);
    }

    void contents_and_using_help_share_one_window()
    {
        show_help_contents();
        help_window_c* w = help_window();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->browser()->source(), QUrl(QStringLiteral("qrc:/help/contents.html")));
        QCOMPARE(w->windowTitle(), QStringLiteral("Dravix Help: Contents"));
        show_help_on_help();
        // The same pointer shows that the window is reused and not replaced by a second one.
        QCOMPARE(help_window(), w);
        QCOMPARE(w->browser()->source(), QUrl(QStringLiteral("qrc:/help/using_help.html")));
        QVERIFY(w->browser()->toPlainText().startsWith(QStringLiteral("Using Help")));

        // An unknown context falls back to the contents.
        QVERIFY(!show_help_context(9999));
        QCOMPARE(help_window(), w);
        QCOMPARE(w->browser()->source(), QUrl(QStringLiteral("qrc:/help/contents.html")));

        close_help();
        QVERIFY(!help_window());
    }

    void every_link_of_the_help_leads_to_a_page()
    {
        show_help_contents();
        QTextBrowser* b = help_window()->browser();
        // Walks the pages breadth first: pending holds the addresses still to visit, seen those
        // already handled. Without seen, two pages that link to each other would keep the loop
        // going for good.
        QStringList pending{QStringLiteral("qrc:/help/contents.html")};
        QSet<QString> seen;
        // The capture stops at a hash sign, so a link to a place in another page counts as that
        // page. A link that begins with the hash sign stays on its own page and is not matched.
        static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)"));
        while (!pending.isEmpty()) {
            const QUrl url(pending.takeFirst());
            if (seen.contains(url.toString()))
                continue;
            seen.insert(url.toString());
            // QFile wants a colon in front of a resource path: qrc:/help/contents.html is opened
            // as :/help/contents.html.
            QFile file(QLatin1Char(':') + url.path());
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(url.toString()));
            const QString html = QString::fromUtf8(file.readAll());
            b->setSource(url);
            QVERIFY2(!b->documentTitle().isEmpty(), qPrintable(url.toString()));
            // Links are resolved against the current page, so editor.html found in
            // qrc:/help/contents.html becomes qrc:/help/editor.html. The loop needs no step of its
            // own, as next() moves the iterator on.
            for (auto it = href.globalMatch(html); it.hasNext();)
                pending << url.resolved(QUrl(it.next().captured(1))).toString();
        }
        // If the pattern matched nothing, the walk would end after the contents page with no
        // failure; the minimum of ten pages catches that.
        QVERIFY(seen.size() >= 10);
    }
};

// Widgets and fonts need the full application object that this main creates before the slots run.
QTEST_MAIN(test_widgets)
#include "test_widgets.moc"
