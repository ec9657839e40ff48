// The clock service on its own, with a document but no frame: what it tells
// while no calendar is open, and the days it reports.
#include <QInputDialog>
#include <QtTest>
#include <vector>

#include "app/calendar_document.h"
#include "app/clock_service.h"
#include "app_fixture.h"
#include "datetime/clock.h"
#include "datetime/test_env.h"

class test_clock_service : public QObject {
    Q_OBJECT
private slots:
    void init() { cwd_ = std::make_unique<temp_cwd_c>(); }
    void cleanup()
    {
        set_now_function({});
        cwd_.reset();
    }

    void without_a_calendar_only_the_clock_and_the_day_run()
    {
        answerer_c answers;
        dialog_script_c dialogs;
        std::time_t t = local_moment(1995, 3, 22, 23, 58, 0);
        set_now_function([&] { return t; });
        QWidget window;
        config_t config;
        calendar_document_c document(&window, config, QStringLiteral("Dravix"));
        clock_service_c clock(&window, document, config, QStringLiteral("Dravix"));

        QStringList texts;
        struct day_told_t {
            std::time_t moment;
            local_day_t ended;
        };
        std::vector<day_told_t> days;
        int settings = 0;
        int status_texts = 0;
        connect(&clock, &clock_service_c::clock_text_changed, this, [&](const QString& text) { texts << text; });
        connect(&clock, &clock_service_c::day_changed, this, [&](std::time_t moment, const local_day_t& ended) {
            days.push_back({moment, ended});
        });
        connect(&clock, &clock_service_c::settings_due, this, [&] { ++settings; });
        connect(&clock, &clock_service_c::status_text_changed, this, [&] { ++status_texts; });

        // Ten minutes, over midnight, without a calendar.
        const std::time_t start = t;
        for (t = start; t <= start + 600; ++t)
            clock.timer_tick();
        QCOMPARE(texts.size(), 601);
        QCOMPARE(texts.front(), QStringLiteral("Wed  3/22 23 58 "));
        QCOMPARE(texts.back(), QStringLiteral("Thu  3/23  0 08 "));
        QCOMPARE(days.size(), std::size_t{2});
        QCOMPARE(days[0].moment, start);
        QVERIFY(days[0].ended == local_day_t{});
        QCOMPARE(days[1].moment, local_moment(1995, 3, 23));
        QVERIFY((days[1].ended == local_day_t{22, 2, 95}));
        // No calendar: nothing saved, not even the settings.
        QCOMPARE(settings, 0);
        QCOMPARE(status_texts, 0);

        // With one, the check that is more than five minutes due comes at once.
        dialogs.then([](QDialog* d) {
            qobject_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("Work"));
            return int{QDialog::Accepted};
        });
        document.cm_file_new();
        QVERIFY(document.book());
        clock.timer_tick();
        QCOMPARE(settings, 1);
        QCOMPARE(days.size(), std::size_t{2});
        QVERIFY(answers.asked.empty());
    }

private:
    std::unique_ptr<temp_cwd_c> cwd_;
};

QTEST_MAIN(test_clock_service)
#include "test_clock_service.moc"
