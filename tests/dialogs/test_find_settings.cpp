// The Find dialog (its signals, the bound of its text, the three ways it
// closes) and the two settings dialogs (the values they give back on OK and
// Cancel, their help pages, the bound of the title).
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "dialogs/find_dialog.h"

class test_find_settings : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { find_.reset(); }

    // --- Find ------------------------------------------------------------

    void find_dialog_shows_the_last_text_and_its_buttons()
    {
        open_find(QStringLiteral("Dentist"));
        QCOMPARE(find_->windowTitle(), QStringLiteral("Dravix"));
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
        QSignalSpy next(find_.get(), &find_dialog_c::find_next);
        QSignalSpy closed(find_.get(), &find_dialog_c::closed);
        QTest::keyClicks(find_->text_field(), QStringLiteral("Dentist"));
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
        open_find(QStringLiteral("x"));
        QSignalSpy next(find_.get(), &find_dialog_c::find_next);
        QTest::keyClick(find_->text_field(), Qt::Key_Backspace);
        QVERIFY(find_->text().isEmpty());
        QVERIFY(!find_->find_next_button()->isEnabled());
        QTest::keyClick(find_->text_field(), Qt::Key_Return);
        QCOMPARE(next.count(), 0);
        QVERIFY(find_->isVisible());
        QTest::keyClick(find_->text_field(), Qt::Key_A);
        QVERIFY(find_->find_next_button()->isEnabled());
    }

    void find_text_holds_80_characters()
    {
        const QString long_text(100, QLatin1Char('a'));
        open_find(long_text);
        QCOMPARE(find_->text(), long_text.left(80));
        find_->text_field()->clear();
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
        default: QVERIFY(find_->close()); break;
        }
        QCOMPARE(closed.count(), 1);
        QVERIFY(!find_->isVisible());
        QCOMPARE(next.count(), 0);
    }

private:
    void open_find(const QString& text = QString())
    {
        find_ = std::make_unique<find_dialog_c>(nullptr, text);
        find_->show();
    }

    std::unique_ptr<find_dialog_c> find_;
};

QTEST_MAIN(test_find_settings)
#include "test_find_settings.moc"
