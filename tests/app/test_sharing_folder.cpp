// The window's subscriptions when its current folder is not the calendar's
// (started from the desktop's menu, the current folder is the home): the
// cache is written, included and refreshed beside the calendar.
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/helper_process.h"
#include "app/sharing_service.h"
#include "app_fixture.h"
#include "datetime/test_env.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "support/hostile_server.h"
#include "support/secret_service.h"

// Checks that a subscription's cache is placed by the calendar file's folder and not by the
// process's current folder. The keyring and the feed server live as long as the test object, while
// init builds a fresh temporary folder, message answerer and application for the test. The test
// writes a calendar and its sharing file, opens the calendar and waits until sharing is idle
// before it looks at the result.
class test_sharing_folder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A check that fails here makes Qt Test skip the test functions.
        QVERIFY2(keyring_.running(), "gnome-keyring-daemon does not serve the Secret Service on a private bus");
        QVERIFY2(feed_.running(), "the test server did not start");
        helper_process_c::set_program(QStringLiteral(DRAVIX_HELPER_PROGRAM));
    }
    void init()
    {
        cwd_ = std::make_unique<temp_cwd_c>();
        answers_ = std::make_unique<answerer_c>();
        app_ = start_app();
        QVERIFY(app_);
    }
    void cleanup()
    {
        // The reverse of init: the application goes while its answerer and folder still exist.
        app_.reset();
        answers_.reset();
        cwd_.reset();
    }

    void a_cache_lies_beside_the_calendar_whatever_the_folder()
    {
        std::filesystem::create_directory("cal");
        {
            calendar_c book("Work", false);
            std::string error;
            QVERIFY2(write_book_file("cal/work.dvx", book, false, error) == 0, error.c_str());
        }
        // The unnamed stream is flushed and closed at the end of this statement, before the window
        // opens the calendar.
        std::ofstream("cal/work.sharing") << "[subscription feed]\nurl=" << feed_.url("/feed.ics") << "\n";

        app_->main_window->open_named_file("cal/work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!app_->main_window->sharing().busy(), 20000);
        calendar_c* book = app_->main_window->book();
        QVERIFY(book);
        const calendar_c* cache = book->find_included("data/feed");
        QVERIFY2(cache, qPrintable(answers_->texts().join(QLatin1Char('|'))));
        QCOMPARE(cache->onetime.size(), std::size_t{1});
        QCOMPARE(cache->onetime.front()->summary(), std::string("Feed event"));
        QVERIFY(std::filesystem::is_regular_file("cal/data/feed.dvx"));
        // A cache path resolved against the current folder would have made "data" here, next to
        // "cal".
        QVERIFY(!std::filesystem::exists("data"));
    }

private:
    secret_service_t keyring_;
    hostile_server_t feed_;
    std::unique_ptr<temp_cwd_c> cwd_;
    std::unique_ptr<answerer_c> answers_;
    std::unique_ptr<application_c> app_;
};

QTEST_MAIN(test_sharing_folder)
#include "test_sharing_folder.moc"
