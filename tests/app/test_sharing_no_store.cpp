// Sharing in the window where no secret store runs (no session bus at
// all): the password typed is not stored, the message says what to do,
// and publishing uses it until the window closes.
#include <QLineEdit>
#include <QtTest>
#include <cstdlib>
#include <fstream>

#include "app/commands.h"
#include "app/helper_process.h"
#include "app/sharing_service.h"
#include "app_fixture.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "platform/secret_store.h"
#include "support/radicale_server.h"
#include "support/shell_output.h"

namespace {

// Checks what happens to a typed password when it cannot be stored, first on secret_store_c alone
// and then through the settings dialog of the window. The store answers through callbacks, which
// wait turns into a plain return value, and the window's work is awaited by polling until it is
// idle. Both tests compare with this one text, and both need initTestCase to have removed the bus
// address and replaced HOME first.
const QString no_store = QStringLiteral(
    "No secret store is running on this desktop. Start the desktop's keyring (such as GNOME Keyring or "
    "KWallet) to keep passwords, or put the password in ~/.netrc for `dravix sync`.\nUntil this window "
    "closes, Dravix uses the password typed.");

// Runs a job of the store and waits for its callback (bounded).
template <class Start>
secret_result_t wait(Start start)
{
    secret_result_t result;
    bool done = false;
    start([&](const secret_result_t& r) {
        result = r;
        done = true;
    });
    // Up to 2000 rounds of 10 ms, so about 20 seconds. qWait runs the event loop, which lets an
    // answer arrive, and a callback made inside start costs no round at all.
    for (int i = 0; i < 2000 && !done; ++i)
        QTest::qWait(10);
    if (!done)
        result.error = QStringLiteral("no answer");
    return result;
}

}  // namespace

class test_sharing_no_store : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No bus: the store cannot even be looked for. A private HOME: no
        // ~/.netrc of the user's answers for the server.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toLocal8Bit());
        QVERIFY2(server_.running(), "radicale did not start");
        helper_process_c::set_program(QStringLiteral(DRAVIX_HELPER_PROGRAM));
    }

    void a_password_no_store_takes_is_kept_for_the_session()
    {
        secret_store_c store;
        const std::string url = "https://dav.example.org/alice/work/";
        // The store reports failure and still keeps the password: the read below, with the same
        // address and user, succeeds from this object alone.
        secret_result_t r = wait([&](auto done) { store.store(url, "alice", "tulip-42", done); });
        QCOMPARE(r.status, secret_status::failed);
        QCOMPARE(r.error, no_store);
        r = wait([&](auto done) { store.read(url, "alice", done); });
        QCOMPARE(r.status, secret_status::ok);
        QCOMPARE(r.password, std::string("tulip-42"));
        // Only for the key it was typed for, and only in this store's life.
        QVERIFY(wait([&](auto done) { store.read(url, "bob", done); }).status != secret_status::ok);
        secret_store_c next;
        QVERIFY(wait([&](auto done) { next.read(url, "alice", done); }).status != secret_status::ok);
        // Removed, it is gone.
        wait([&](auto done) { store.remove(url, "alice", done); });
        QVERIFY(wait([&](auto done) { store.read(url, "alice", done); }).status != secret_status::ok);
    }

    void the_window_publishes_with_the_password_typed()
    {
        temp_cwd_c cwd;
        answerer_c answers;
        dialog_script_c dialogs;
        const auto app = start_app();
        QVERIFY(app);
        main_window_c* frame = app->main_window;
        // The address of the new calendar, empty on failure. It is typed into the dialog and later
        // given to curl.
        const std::string work = server_.make_calendar("work-n");
        QVERIFY(!work.empty());
        {
            calendar_c book("Work", false);
            std::string error;
            QVERIFY2(write_book_file("work.dvx", book, false, error) == 0, error.c_str());
        }
        frame->open_named_file("work.dvx");
        QVERIFY(frame->book());

        // Queued before the command is dispatched, so that the step is there when the dialog
        // opens.
        dialogs.then([&](QDialog* d) {
            auto* dialog = qobject_cast<settings_calendar_dialog_c*>(d);
            // A dialog of another kind is cancelled; the settings then stay unset and the checks
            // below fail instead of the step using a null pointer.
            if (!dialog)
                return int{QDialog::Rejected};
            const auto field = [dialog](int id) { return qobject_cast<QLineEdit*>(dialog->control(id)); };
            field(settings_calendar_dialog_c::id_publish_url)->setText(QString::fromStdString(work));
            field(settings_calendar_dialog_c::id_publish_user)->setText(QStringLiteral("alice"));
            field(settings_calendar_dialog_c::id_publish_password)
                ->setText(QString::fromLatin1(radicale_server_t::password));
            dialog->accept();
            return int{QDialog::Accepted};
        });
        frame->dispatch(command_id::settings_calendar);
        // The store must have answered before the message about the password can be compared.
        QTRY_COMPARE_WITH_TIMEOUT(frame->secrets().running(), 0, 20000);
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("The password was not stored.\n") + no_store});
        // Lets the work started by the new settings end, so that the wait after the save covers
        // the save alone.
        QTRY_VERIFY_WITH_TIMEOUT(!frame->sharing().busy(), 20000);

        auto r = std::make_unique<one_time_appointment_c>(false);
        // One day ahead (86400 seconds), for one hour.
        r->set_start(std::time(nullptr) + 86400);
        r->set_duration(3600);
        r->set_summary("Planning");
        frame->book()->onetime.add(std::move(r));
        frame->document().write_calendar_file();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->sharing().busy(), 20000);
        // No 401: the server has the appointment.
        QCOMPARE(answers.asked.size(), std::size_t{1});
        // Asks the server directly, without the window. The single quotes keep the shell from
        // reading characters of the address as its own, and -s keeps progress output out of the
        // data.
        const std::string data = shell_output(std::string("curl -s -u ") + radicale_server_t::user + ':' +
                                              radicale_server_t::password + " '" + work + "'");
        QVERIFY2(data.find("SUMMARY:Planning") != std::string::npos, data.c_str());
    }

private:
    // Members are built before initTestCase runs, so the server is created while the environment
    // is still the inherited one.
    QTemporaryDir home_;
    radicale_server_t server_;
};

QTEST_MAIN(test_sharing_no_store)
#include "test_sharing_no_store.moc"
