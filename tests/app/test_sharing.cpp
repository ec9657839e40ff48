// Sharing in the window, against a real radicale server and a real secret
// store: passwords kept in the store, a subscription shown read-only and
// refreshed in place, a refresh that does not stop the window, a publish
// after each save, and the Sharing part of Calendar Settings.
#include <QAccessible>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>

#include "app/commands.h"
#include "app/helper_process.h"
#include "app/sharing_service.h"
#include "app_fixture.h"
#include "datetime/clock.h"
#include "datetime/test_env.h"
#include "datetime/timeval.h"
#include "format/calfile.h"
#include "model/calendar.h"
#include "platform/secret_store.h"
#include "support/radicale_server.h"
#include "support/secret_service.h"
#include "support/shell_output.h"
#include "views/day_view.h"
#include "views/view_host.h"
#include "views/week_view.h"

namespace {

// curl as a second client of the server, with its login.
std::string curl(const std::string& args)
{
    // The arguments are pasted into a shell command line, so callers put their own quotes around
    // URLs. With -s curl prints no progress, and the text returned is only what the arguments ask
    // for.
    return shell_output(std::string("curl -s -u ") + radicale_server_t::user + ':' + radicale_server_t::password + ' ' +
                        args);
}

// The stream is a temporary, so it is flushed and closed when the statement ends, and a curl or
// helper started on the next line reads the whole text. Binary mode keeps the CRLF line ends as
// given. A relative path lands in the test's own folder, and an existing file is replaced.
void put_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing or cannot be opened gives an empty string, so a comparison with expected
// text then fails rather than stops the run.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The event is stored at collection + uid + ".ics", so the collection must end with a slash. A
// second call with the same uid replaces the event; the tests use this to play another client's
// edit, as with "dinner" moved from 18:00 to 19:00.
bool put_event(const std::string& collection, const std::string& uid, const std::string& start,
               const std::string& summary)
{
    // The start is written as given, so callers pass the iCalendar form, such as 20260105T180000Z.
    // The summary is not escaped either: a comma or semicolon in it would have to come with its
    // backslash.
    put_file("put.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second client//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
                            "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" + start +
                            "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // The body is thrown away and only the status code is printed, so the result is just the three
    // digits. A reply of 201 or 204 passes the test below, while 401 or curl's 000 for no
    // connection does not.
    const std::string code = curl(
        "-o /dev/null -w '%{http_code}' -X PUT -H 'Content-Type: text/calendar' "
        "--data-binary @put.ics '" +
        collection + uid + ".ics'");
    return code.starts_with("20");
}

// A stand-in for the helper program: a shell script in the current folder.
QString fake_helper(const QByteArray& body)
{
    // The path is absolute, so it names the same script whatever PATH holds or folder the program
    // is started from.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("helper.sh"));
    QFile f(path);
    // A null string tells the caller that the script could not be written. The body needs no
    // interpreter line of its own, as one is put in front here.
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body) < 0)
        return QString();
    // Closing comes before any start: it flushes the buffered text, and Linux refuses to execute a
    // file that is still open for writing. The execute permission is then added by name.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The hrefs of a collection's members (PROPFIND, depth 1).
QStringList members(const std::string& collection)
{
    // Only the etag is asked for, which keeps the answer small. With depth 1 the server lists the
    // collection itself as well as its members, and the pattern below sorts that one out.
    put_file("propfind.xml",
             "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>");
    const QString xml = QString::fromStdString(
        curl("-X PROPFIND -H 'Depth: 1' --data-binary @propfind.xml '" + collection + "'"));
    QStringList found;
    // The namespace prefix is optional, so both <href> and <d:href> match. From /alice/work-c/ and
    // /alice/work-c/x.ics only the second is captured, since the collection's own href does not
    // end in .ics.
    static const QRegularExpression href(QStringLiteral("<[a-zA-Z0-9]*:?href>([^<]*\\.ics)</"));
    for (auto it = href.globalMatch(xml); it.hasNext();)
        found << it.next().captured(1);
    // Sorting makes two listings comparable whatever order the server answers in; the publishing
    // test compares a whole list before a deletion and after the repair.
    found.sort();
    return found;
}

// held_proxy.py in front of a port, with its standard input to let the
// requests through.
class held_proxy_t {
public:
    // Starts the script with one pipe for its commands and one for its answers, then waits for the
    // first line it prints, the port it listens on. If a pipe, the fork or the start fails, the
    // port stays 0, so a test must check port() > 0 before it uses the proxy.
    explicit held_proxy_t(int target)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        const std::string script = std::string(DRAVIX_TEST_DATA) + "/../app/held_proxy.py";
        const std::string port = std::to_string(target);
        pid_ = fork();
        if (pid_ == 0) {
            // The two ends the child needs become its standard input and output, and then all four
            // pipe descriptors are closed. If the child kept in[1], it would hold its own input
            // open and never see its end when the parent closes it.
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), port.c_str(), static_cast<char*>(nullptr));
            // Reached only when python3 cannot be started. _exit leaves without running the exit
            // handlers and flushing the buffers that the child inherited from the test program.
            _exit(127);
        }
        // The parent gives up the child's ends, so that the end of the child also ends the output
        // pipe.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        // Reading must not block, because held() is called again and again from QTRY loops that
        // have to keep the window's events running.
        fcntl(output_, F_SETFL, O_NONBLOCK);
        // Waits at most 200 rounds of 50 ms, about 10 seconds. The port is taken only once its
        // newline has come, so a number read in two pieces, such as 40 and then 123, is not
        // mistaken for port 40.
        for (int i = 0; i < 200 && port_ == 0; ++i) {
            QTest::qWait(0);
            read_output();
            const auto nl = text_.indexOf('\n');
            if (nl > 0)
                port_ = text_.left(nl).toInt();
            else
                ::usleep(50'000);
        }
    }
    // Closes both pipes, asks the script to end and then waits for it, so that no zombie process
    // is left. The test for pid_ > 0 matters: kill with -1 would signal every process the user may
    // signal.
    ~held_proxy_t()
    {
        if (input_ >= 0)
            close(input_);
        if (output_ >= 0)
            close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    int port() const { return port_; }
    // The two commands switch the proxy back and forth. After let_through a test has to call hold
    // before the next request it wants to catch, as the test of the refresh in flight does.
    void let_through() { say("go\n"); }
    void hold() { say("hold\n"); }
    // Requests that have begun to wait.
    int held()
    {
        // The text is kept from the start, so this is a running total and does not fall when
        // requests are let through. Three requests held one after the other in a test give 1, 2
        // and 3.
        read_output();
        return int(text_.count("held\n"));
    }

private:
    void say(const char* line)
    {
        // The whole line has to go out in one write. QVERIFY here marks the test as failed but
        // returns only from say(), so the calling test runs on.
        const ssize_t n = write(input_, line, std::strlen(line));
        QVERIFY(n == ssize_t(std::strlen(line)));
    }
    void read_output()
    {
        // Takes what is there and stops when the pipe is empty or closed. Pieces are appended to
        // text_, so a line split between two reads is whole again before it is searched.
        char buf[256];
        ssize_t n;
        while ((n = read(output_, buf, sizeof buf)) > 0)
            text_.append(buf, int(n));
    }

    // The starting values mark what was never opened or started: the destructor skips a descriptor
    // or a process id that is still -1.
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, port_ = 0;
    QByteArray text_;
};

// Debian's python3 serving the files of a folder over HTTP on a free port:
// an .ics feed as any web server hands it out.
class file_server_t {
public:
    // Starts python3 with the short program below and reads the port it prints. When the server
    // does not start, port() is 0, which the tests check before they write a feed URL.
    explicit file_server_t(const std::string& folder)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        // Port 0 lets the system choose a free port, so parallel test runs do not collide.
        // flush=True is needed because output to a pipe is buffered: without it the port would
        // stay in the child's buffer while the server runs on.
        static const char* code =
            "import functools, http.server, sys\n"
            "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
            "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
            "print(server.server_address[1], flush=True)\n"
            "server.serve_forever()\n";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "/usr/bin/python3", "-c", code, folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Without this close the parent would itself keep the pipe open, and a child that died
        // early would cost the full wait instead of ending the read at once.
        close(out[1]);
        std::string line;
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        // Reads one byte at a time up to the newline, waiting at most 10 seconds for each. A port
        // has at most five digits, so the limit of 16 only stops a child that prints something
        // else. An empty line becomes port 0.
        while (line.size() < 16 && poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~file_server_t()
    {
        if (pid_ <= 0)
            return;
        // The server runs until it is killed and has nothing to save, so SIGKILL is enough;
        // waitpid then collects the process.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // A copy would hold the same process id, and both destructors would kill and wait for it, the
    // second time perhaps for a process that is not ours.
    file_server_t(const file_server_t&) = delete;
    file_server_t& operator=(const file_server_t&) = delete;
    // The name is relative to the served folder and goes in without escaping. The address matches
    // the one the server binds to, so the feed is reachable from this computer only.
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Writes a calendar titled "Work" to the path without opening it in the window. Each pair becomes
// a one-hour appointment, and an empty list gives an empty calendar. A failed write marks the test
// as failed but returns only from here.
void make_calendar(const std::string& path, const std::vector<std::pair<std::string, std::time_t>>& appointments)
{
    calendar_c book("Work", false);
    for (const auto& [summary, start] : appointments) {
        auto r = std::make_unique<one_time_appointment_c>(false);
        // A fixed creation time, four days before the test clock starts, keeps the written file
        // the same from run to run.
        r->set_created(local_moment(2026, 1, 1, 12));
        r->set_start(start);
        r->set_duration(3600);
        r->set_summary(summary);
        book.onetime.add(std::move(r));
    }
    std::string error;
    QVERIFY2(write_book_file(path, book, false, error) == 0, error.c_str());
}

// The time the program sees. It is set once, in initTestCase, and tests only move it forward, so
// it carries over from one test to the next. A test that expects a fixed text such as "as of
// 09:00" must therefore run before those that move the clock; the others work the text out from
// fake_now.
std::time_t fake_now = 0;

}  // namespace

// The secret store and the server live for the whole run, while each test gets its own folder,
// application, box answers and dialog script. Server calendars thus outlast the test that made
// them, and each test uses its own collection name, such as both-a or both-b, so as not to meet
// another's events.
class test_sharing : public QObject {
    Q_OBJECT

private slots:
    // Both services are checked here, since a failure in initTestCase skips the tests rather than
    // letting each run into its timeout. The clock and the helper are process-wide settings, so
    // they are made before init starts the first application.
    void initTestCase()
    {
        QVERIFY2(keyring_.running(), "gnome-keyring-daemon does not serve the Secret Service on a private bus");
        QVERIFY2(server_.running(), "radicale did not start");
        fake_now = local_moment(2026, 1, 5, 9);
        set_now_function([] { return fake_now; });
        helper_process_c::set_program(QStringLiteral(DRAVIX_HELPER_PROGRAM));
    }
    void cleanupTestCase() { set_now_function({}); }

    void init()
    {
        // The folder comes first because the tests name files such as work.dvx without a path. The
        // box answers and the dialog script are in place before the application, so nothing it
        // shows while starting would wait for a person.
        cwd_ = std::make_unique<temp_cwd_c>();
        answers_ = std::make_unique<answerer_c>();
        dialogs_ = std::make_unique<dialog_script_c>();
        app_ = start_app();
        QVERIFY(app_);
    }
    // The helper program and its time bound are static and outlast the application, so they are
    // put back; otherwise the next test would run a script whose folder is gone. The objects then
    // go in the reverse order of init, the application while its folder still exists.
    void cleanup()
    {
        helper_process_c::set_program(QStringLiteral(DRAVIX_HELPER_PROGRAM));
        helper_process_c::set_bound_for_tests(0);
        app_.reset();
        dialogs_.reset();
        answers_.reset();
        cwd_.reset();
    }

    // --- The secret store ----------------------------------------------

    void secret_keys_name_user_host_and_port()
    {
        // The key is user@host, in lower case, with the port when the URL gives one. The path
        // plays no part, so all calendars of one user at one host share a password. Text that is
        // not a URL has an empty key.
        const struct {
            const char* url;
            const char* user;
            const char* key;
        } cases[] = {
            {"https://dav.example.org/alice/work/", "alice", "alice@dav.example.org"},
            {"http://127.0.0.1:5232/alice/", "alice", "alice@127.0.0.1:5232"},
            {"https://DAV.Example.org/x/", "bob", "bob@dav.example.org"},
            {"not a url", "alice", ""},
            {"", "alice", ""},
        };
        for (const auto& c : cases)
            QCOMPARE(secret_store_c::key_of(c.url, c.user), QString::fromLatin1(c.key));
    }

    void passwords_go_to_the_secret_store_and_nowhere_else()
    {
        secret_store_c& store = frame()->secrets();
        const std::string url = "https://dav.example.org/alice/work/";
        QCOMPARE(wait(store, [&](auto done) { store.store(url, "alice", "tulip-42", done); }).status,
                 secret_status::ok);
        secret_result_t r = wait(store, [&](auto done) { store.read(url, "alice", done); });
        QCOMPARE(r.status, secret_status::ok);
        QCOMPARE(r.password, std::string("tulip-42"));
        // Another user, another port: other keys.
        QCOMPARE(wait(store, [&](auto done) { store.read(url, "bob", done); }).status, secret_status::not_found);
        QCOMPARE(wait(store, [&](auto done) { store.read("https://dav.example.org:8443/", "alice", done); }).status,
                 secret_status::not_found);
        // No plain copy anywhere in the private home or the settings folder.
        const std::string found = shell_output("grep -r -l -a tulip-42 '" + keyring_.home() + "' '" +
                                               qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "' '" +
                                               cwd_->path().toStdString() + "' 2>/dev/null");
        // grep -l prints only names of files with a match, and -a searches binary files too, so an
        // empty answer means no file holds the password as plain text. The search has to run
        // before the removal below, while the store still keeps the password.
        QCOMPARE(QString::fromStdString(found), QString());
        QCOMPARE(wait(store, [&](auto done) { store.remove(url, "alice", done); }).status, secret_status::ok);
        QCOMPARE(wait(store, [&](auto done) { store.read(url, "alice", done); }).status, secret_status::not_found);
        // A URL without a key is reported as failed, not as not_found: there was no key to look
        // under.
        QCOMPARE(wait(store, [&](auto done) { store.read("no url", "alice", done); }).status, secret_status::failed);
    }

    // --- Subscriptions -------------------------------------------------

    void a_subscription_is_included_read_only_and_refreshed_in_place()
    {
        // A server of its own, to be stopped below.
        radicale_server_t server;
        QVERIFY(server.running());
        const std::string family = server.make_calendar("family-a");
        QVERIFY(!family.empty());
        QVERIFY(put_event(family, "dinner", "20260105T180000Z", "Family dinner"));
        make_calendar("work.dvx", {{"Own meeting", local_moment(2026, 1, 5, 10)}});
        // The sharing file stands beside the calendar under the same base name, work.dvx and
        // work.sharing. The name in the section heading, family, is the one under which the
        // include is later found, as data/family.
        put_file("work.sharing", "[subscription family]\nurl=" + family + "\nuser=alice\n");
        // The password must be in the store before the calendar is opened, because opening starts
        // the first refresh.
        store_password(family, radicale_server_t::password);

        frame()->open_named_file("work.dvx");
        // The QTRY macro keeps the event loop running while it waits, which the helper's answer
        // needs, and gives up after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        calendar_c* book = frame()->book();
        QVERIFY(book);
        calendar_c* cache = book->find_included("data/family");
        QVERIFY2(cache, qPrintable(answers_->texts().join(QLatin1Char('|'))));
        QVERIFY(cache->readonly);
        QCOMPARE(cache->onetime.size(), std::size_t{1});
        const appointment_c* dinner = cache->onetime.front();
        QCOMPARE(dinner->summary(), std::string("Family dinner"));
        QVERIFY(dinner->is_readonly());
        // The views show it beside the calendar's own, and it may not be edited.
        std::time_t when = 0;
        book->reset_search();
        // The search starts at 17:00, after the calendar's own meeting at 10:00, so the first
        // appointment found must be the one from the server.
        QCOMPARE(book->find_next(local_moment(2026, 1, 5, 17), when), dinner);
        // A new include changes the calendar, as Include does.
        QVERIFY(book->is_changed());
        // The time is that of the test clock, so this line holds only while no earlier test has
        // moved fake_now from 09:00.
        QCOMPARE(status_text(), QStringLiteral("Shared calendars as of 09:00"));

        frame()->dispatch(command_id::file_save);
        QVERIFY(!book->is_changed());
        QVERIFY(put_event(family, "dinner", "20260105T190000Z", "Family dinner later"));
        // Not before fifteen minutes.
        fake_now += sharing_service_c::refresh_seconds - 1;
        // The tick is given by hand so that the check falls on an exact second: 899 seconds after
        // the first refresh nothing starts, and one second later, at 900, the next refresh does.
        frame()->clock_service().timer_tick();
        QVERIFY(!frame()->sharing().busy());
        fake_now += 1;
        frame()->clock_service().timer_tick();
        QVERIFY(frame()->sharing().busy());
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // Looked up again instead of reusing the old pointer, because a refresh may put a new
        // calendar object in place of the old one. The same goes for the appointment found before.
        cache = book->find_included("data/family");
        QVERIFY(cache);
        QCOMPARE(cache->onetime.size(), std::size_t{1});
        QCOMPARE(cache->onetime.front()->summary(), std::string("Family dinner later"));
        // Still one include: the refreshed copy took the place of the old one. Unlike the first
        // include, this leaves the saved calendar unchanged.
        QCOMPARE(book->includes.size(), std::size_t{1});
        QVERIFY(!book->is_changed());
        QCOMPARE(status_text(), QStringLiteral("Shared calendars as of 09:15"));

        // Offline: the last cache stays, and the status bar says so.
        server.stop();
        fake_now += sharing_service_c::refresh_seconds;
        frame()->clock_service().timer_tick();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(book->find_included("data/family")->onetime.size(), std::size_t{1});
        // The time stays that of the last good refresh, 09:15, although the clock now reads 09:30.
        QCOMPARE(status_text(), QStringLiteral("Shared calendars as of 09:15; refresh failed"));
        const QString why = frame()->statusBar()->currentMessage();
        QVERIFY2(why.startsWith(QStringLiteral("Cannot refresh \"family\" from 127.0.0.1:%1: ").arg(server.port())),
                 qPrintable(why));
        // A failed refresh is told in the status bar only; no box may interrupt the user for it.
        QCOMPARE(answers_->asked.size(), std::size_t{0});
    }

    void the_window_goes_on_while_a_refresh_is_in_flight()
    {
        const std::string family = server_.make_calendar("family-b");
        QVERIFY(put_event(family, "picnic", "20260106T120000Z", "Picnic"));
        held_proxy_t proxy(server_.port());
        QVERIFY(proxy.port() > 0);
        // The path is that of the collection on the real server; only the port is the proxy's. The
        // password has to be stored again for this URL, since the port is part of its key.
        const std::string through = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/alice/family-b/";
        make_calendar("work.dvx", {});
        put_file("work.sharing", "[subscription family]\nurl=" + through + "\nuser=alice\n");
        store_password(through, radicale_server_t::password);

        frame()->open_named_file("work.dvx");
        // Once the proxy holds the request, the refresh cannot finish by itself, so everything
        // checked up to let_through happens while it is in flight.
        QTRY_VERIFY_WITH_TIMEOUT(proxy.held() == 1, 20000);
        // The window's thread handles its events meanwhile: a timer fires,
        // a command runs and repaints.
        bool fired = false;
        // A timer of 0 ms fires only when the event loop runs, so it would stay unfired if the
        // refresh blocked the window's thread.
        QTimer::singleShot(0, this, [&] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
        const std::time_t shown = frame()->current_date();
        frame()->dispatch(command_id::view_next);
        QVERIFY(frame()->current_date() > shown);
        QVERIFY(frame()->sharing().busy());
        QCOMPARE(frame()->book()->find_included("data/family"), nullptr);
        QCOMPARE(status_text(), QStringLiteral("Shared calendars not yet refreshed"));

        proxy.let_through();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        calendar_c* cache = frame()->book()->find_included("data/family");
        QVERIFY(cache);
        QCOMPARE(cache->onetime.front()->summary(), std::string("Picnic"));

        // Closing the calendar cancels a request in flight at once.
        proxy.hold();
        fake_now += sharing_service_c::refresh_seconds;
        frame()->clock_service().timer_tick();
        QTRY_VERIFY_WITH_TIMEOUT(proxy.held() == 2, 20000);
        // The include added by the refresh changed the calendar, so closing asks whether to save.
        // The answer has to be queued before the command, which does not return until the question
        // is answered.
        answers_->answers.push_back(mb_answer::no);
        frame()->dispatch(command_id::file_close);
        QCOMPARE(frame()->book(), nullptr);
        // Checked without waiting: the request must already be dropped when the command returns,
        // although the proxy still holds it.
        QVERIFY(!frame()->sharing().busy());
        QCOMPARE(status_text(), QString());

        // So does closing the window.
        frame()->open_named_file("work.dvx");
        // The answer No left the file without the include, and opening it starts a refresh anew.
        // The proxy is still holding, so this third request waits too. The calendar has no changes
        // now, and closing the window asks nothing.
        QTRY_VERIFY_WITH_TIMEOUT(proxy.held() == 3, 20000);
        QVERIFY(frame()->sharing().busy());
        QVERIFY(frame()->close());
        QVERIFY(!frame()->sharing().busy());
    }

    // --- The helper ----------------------------------------------------

    // The event that crashed the iCalendar parser, served as a feed (the
    // CalDAV server itself spins on it): the helper that reads it may die,
    // the window and its unsaved work stay, and the status bar tells.
    void a_feed_that_kills_the_parser_takes_only_the_helper()
    {
        // The feed gets a folder of its own, so the file server does not hand out the calendar and
        // its sharing file.
        QVERIFY(QDir().mkdir(QStringLiteral("served")));
        put_file("served/family.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second client//EN\r\nBEGIN:VEVENT\r\n"
                 "UID:exrule\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240101T000000Z\r\n"
                 "RRULE:FREQ=MINUTELY\r\nEXRULE:FREQ=MINUTELY\r\nSUMMARY:None left\r\nEND:VEVENT\r\n"
                 "END:VCALENDAR\r\n");
        file_server_t feeds(QDir::current().absoluteFilePath(QStringLiteral("served")).toStdString());
        QVERIFY(feeds.port() > 0);
        make_calendar("work.dvx", {{"Own meeting", local_moment(2026, 1, 5, 10)}});
        put_file("work.sharing", "[subscription family]\nurl=" + feeds.url("family.ics") + "\n");
        frame()->open_named_file("work.dvx");
        // Added before the event loop runs again, so the refresh started by opening is still under
        // way. This is the unsaved work that a dying helper must not take along.
        add_appointment("Typed, not saved", local_moment(2026, 1, 5, 15));
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        calendar_c* book = frame()->book();
        QVERIFY(book);
        QVERIFY(book->is_changed());
        QCOMPARE(book->onetime.size(), std::size_t{2});
        const calendar_c* cache = book->find_included("data/family");
        // Whether the helper dies depends on the parser installed on the machine. If it lived, the
        // include is there and no message is expected; if it died, the status bar must name the
        // crash. The checks on the unsaved work above hold in both cases.
        if (!cache) {
            QCOMPARE(status_text(), QStringLiteral("Shared calendars not yet refreshed; refresh failed"));
            QCOMPARE(frame()->statusBar()->currentMessage(),
                     QStringLiteral("Cannot refresh the shared calendars: the helper program dravix-sync crashed."));
        }
        QCOMPARE(answers_->asked.size(), std::size_t{0});
    }

    // Every event a refresh leaves out is named in the window's message,
    // not only the first.
    void each_event_left_out_is_named()
    {
        QVERIFY(QDir().mkdir(QStringLiteral("served")));
        // Three events: one that can be taken, one from 1969 and one in a time zone that does not
        // exist. The last two must each be named with their own reason.
        put_file("served/family.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second client//EN\r\n"
                 "BEGIN:VEVENT\r\nUID:ok\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20260105T090000Z\r\n"
                 "SUMMARY:Dinner\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:old\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:19690720T200000Z\r\n"
                 "SUMMARY:Moon landing\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:zone\r\nDTSTAMP:20240101T000000Z\r\n"
                 "DTSTART;TZID=Nowhere/Atlantis:20260106T090000\r\nSUMMARY:Sunken city\r\nEND:VEVENT\r\n"
                 "END:VCALENDAR\r\n");
        file_server_t feeds(QDir::current().absoluteFilePath(QStringLiteral("served")).toStdString());
        QVERIFY(feeds.port() > 0);
        make_calendar("work.dvx", {});
        put_file("work.sharing", "[subscription family]\nurl=" + feeds.url("family.ics") + "\n");
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        const calendar_c* cache = frame()->book()->find_included("data/family");
        QVERIFY(cache);
        QCOMPARE(cache->onetime.size(), std::size_t{1});
        const QString feed = QString::fromStdString(feeds.url("family.ics"));
        const QString host = QStringLiteral("127.0.0.1:%1").arg(feeds.port());
        QCOMPARE(frame()->statusBar()->currentMessage(),
                 QStringLiteral("Refreshed \"family\" from %1 without 2 events: "
                                "%2: Not imported: \"Moon landing\" at line 10: it lies outside the years 1970 to "
                                "2037.; %2: Not imported: \"Sunken city\" at line 16: its time zone "
                                "\"Nowhere/Atlantis\" is unknown.")
                     .arg(host, feed));
    }

    // A helper that dies, hangs or babbles: the refresh and the publish
    // fail in words, the window goes on, and the next calendar starts
    // with a clean status bar.
    void a_failing_helper_is_a_failed_refresh_and_publish_data()
    {
        // The column names and types must match the QFETCH lines of the test, which are resolved
        // by name at run time.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("bound_ms");
        QTest::addColumn<QString>("why");
        // Only the hang meets its bound; the others end by themselves, and
        // a busy machine must not make their bound come first.
        QTest::newRow("crash") << QByteArray("cat >/dev/null\nkill -SEGV $$\n") << 20'000
                               << QStringLiteral("the helper program dravix-sync crashed");
        // exec puts sleep in the place of the shell, so stopping the helper stops the sleeper as
        // well and leaves no child behind. The bound of 200 ms is told as "1 second": the message
        // speaks in whole seconds.
        QTest::newRow("hang") << QByteArray("exec sleep 600\n") << 200
                              << QStringLiteral(
                                     "the helper program dravix-sync did not finish within 1 second "
                                     "and was stopped");
        // cat first reads all of the input, so the window can finish writing its request and the
        // failure tested is that of the answer alone.
        QTest::newRow("garbage") << QByteArray("cat >/dev/null\nhead -c 100000 /dev/urandom\n") << 20'000
                                 << QStringLiteral("the helper program dravix-sync gave an answer that cannot be read");
        // The output never ends, so the answer has to be refused while it is still coming; waiting
        // for its end would run into the bound and give the message of a hang instead.
        QTest::newRow("endless") << QByteArray("cat >/dev/null\nexec yes 'message x'\n") << 20'000
                                 << QStringLiteral("the helper program dravix-sync gave an answer that cannot be read");
    }
    void a_failing_helper_is_a_failed_refresh_and_publish()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, bound_ms);
        QFETCH(QString, why);
        make_calendar("work.dvx", {{"Own meeting", local_moment(2026, 1, 5, 10)}});
        // One file asks for both a publish and a subscription, so a single script fails both ways.
        // The server is not contacted, as the script makes no requests.
        put_file("work.sharing", "[publish]\nurl=" + server_.url("/alice/w/") +
                                     "\nuser=alice\n\n[subscription family]\nurl=" + server_.url("/alice/f/") +
                                     "\nuser=alice\n");
        // Both settings have to be made before the calendar is opened, since opening starts the
        // helper at once.
        helper_process_c::set_program(fake_helper(script));
        helper_process_c::set_bound_for_tests(bound_ms);
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(status_text(), QStringLiteral("Shared calendars not yet refreshed; refresh failed"));
        QCOMPARE(frame()->statusBar()->currentMessage(),
                 QStringLiteral("Cannot refresh the shared calendars: %1.").arg(why));

        add_appointment("Typed", local_moment(2026, 1, 5, 15));
        frame()->document().write_calendar_file();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // The list holds the publish failure alone: the failed refresh before it was told only in
        // the status bar, while a failed publish of saved work gets a warning box.
        QCOMPARE(answers_->texts(), QStringList{QStringLiteral("Cannot publish the calendar: %1.").arg(why)});
        QCOMPARE(answers_->asked[0].icon, mb_icon::warning);
        QVERIFY(frame()->book());
        // The save itself succeeded: both appointments are kept, and the calendar counts as
        // unchanged although nothing reached the server.
        QCOMPARE(frame()->book()->onetime.size(), std::size_t{2});
        QVERIFY(!frame()->book()->is_changed());

        // Another calendar: the failure of this one's refresh is not shown.
        make_calendar("home.dvx", {});
        // home.dvx has no sharing file beside it, so nothing is refreshed and both parts of the
        // status bar must be empty.
        frame()->open_named_file("home.dvx");
        QCOMPARE(frame()->statusBar()->currentMessage(), QString());
        QCOMPARE(status_text(), QString());
    }

    // The password reaches the helper on its standard input only.
    void passwords_reach_the_helper_through_a_pipe()
    {
        const std::string family = server_.url("/alice/family-p/");
        make_calendar("work.dvx", {});
        put_file("work.sharing", "[subscription family]\nurl=" + family + "\nuser=alice\n");
        store_password(family, "tulip-42");
        // The script writes its arguments, environment and input to files and then gives the
        // shortest answer, "end". cat returns only when its input is closed, so the window must
        // close the pipe after the request or the helper would not finish.
        helper_process_c::set_program(
            fake_helper("printf '%s\\n' \"$@\" >args.txt\nenv >env.txt\ncat >input.txt\nprintf 'end\\n'\n"));
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // The arguments come one to a line, so this proves that there are exactly three: --window,
        // share and the calendar's file name. A password among them could be read by others in the
        // process list.
        QCOMPARE(QString::fromStdString(file_text("args.txt")),
                 QStringLiteral("--window\nshare\n%1\n")
                     .arg(QString::fromStdString(frame()->document().calendar_dialog_data().file_name)));
        QVERIFY(file_text("env.txt").find("tulip-42") == std::string::npos);
        // The whole request is compared, which fixes its order too: the time, the number of
        // refreshes, then the URL, user and password, and an end line.
        QCOMPARE(QString::fromStdString(file_text("input.txt")),
                 QStringLiteral("now %1\nrefresh 1\nurl %2\nuser alice\npassword tulip-42\nend\n")
                     .arg(fake_now)
                     .arg(QString::fromStdString(family)));
    }

    // --- Publishing ----------------------------------------------------

    void a_save_publishes_and_a_failed_publish_says_so_once()
    {
        const std::string work = server_.make_calendar("work-c");
        QVERIFY(!work.empty());
        make_calendar("work.dvx",
                      {{"Planning", local_moment(2026, 1, 6, 9)}, {"Review", local_moment(2026, 1, 7, 14)}});
        put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
        store_password(work, radicale_server_t::password);
        frame()->open_named_file("work.dvx");
        // A calendar that only publishes has nothing to fetch, so opening it starts no work, and
        // the server stays empty until the first save.
        QVERIFY(!frame()->sharing().busy());
        QCOMPARE(members(work).size(), 0);

        frame()->document().write_calendar_file();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(members(work).size(), 2);
        const std::string data = curl("'" + work + "'");
        QVERIFY(data.find("SUMMARY:Planning") != std::string::npos);
        QVERIFY(data.find("SUMMARY:Review") != std::string::npos);
        QCOMPARE(answers_->asked.size(), std::size_t{0});

        // A refused login: one box for the failure, then the status bar.
        store_password(work, "wrong");
        add_appointment("Lunch", local_moment(2026, 1, 8, 12));
        frame()->document().write_calendar_file();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // A wrong password fails the publish, and the first failure is told in a box. The local
        // save is not affected.
        QVERIFY2(answers_->asked.size() == 1, qPrintable(answers_->texts().join(QLatin1Char('|'))));
        QVERIFY2(answers_->asked[0].text.startsWith(QStringLiteral("Cannot publish to 127.0.0.1:")),
                 qPrintable(answers_->asked[0].text));
        QCOMPARE(answers_->asked[0].icon, mb_icon::warning);
        QCOMPARE(status_text(), QStringLiteral("publish failed"));
        add_appointment("Dinner", local_moment(2026, 1, 8, 19));
        frame()->document().write_calendar_file();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // Still the one box from before: a further failure goes to the status bar, so that a
        // server out of reach does not bring a box at every save.
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        QVERIFY(frame()->statusBar()->currentMessage().startsWith(QStringLiteral("Cannot publish to")));
        QCOMPARE(members(work).size(), 2);

        // Once the password is right, what waited goes out.
        store_password(work, radicale_server_t::password);
        frame()->document().write_calendar_file();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // The two from the first save plus Lunch and Dinner make four, so appointments saved while
        // the login was refused were not lost. The status text clears with the success.
        QCOMPARE(members(work).size(), 4);
        QCOMPARE(status_text(), QString());
        QCOMPARE(answers_->asked.size(), std::size_t{1});

        // Another program deleted one: the next save puts it back and says so.
        const QStringList all = members(work);
        const std::string server = work.substr(0, work.find('/', 8));
        QVERIFY(curl("-o /dev/null -w '%{http_code}' -X DELETE '" + server + all[0].toStdString() + "'") == "200");
        QCOMPARE(members(work).size(), 3);
        frame()->document().write_calendar_file();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // The same hrefs as before the deletion: the event went back under its old name, not in as
        // a new one. Nothing was edited here, so a save without changes also compares with the
        // server.
        QCOMPARE(members(work), all);
        QCOMPARE(frame()->statusBar()->currentMessage(),
                 QStringLiteral("Restored 1 event that another program changed or deleted on 127.0.0.1:%1.")
                     .arg(server_.port()));
        QCOMPARE(status_text(), QString());
        QCOMPARE(answers_->asked.size(), std::size_t{1});
    }

    // --- Calendar Settings > Sharing -----------------------------------

    void the_sharing_part_writes_the_sharing_file_or_refuses()
    {
        struct row_t {
            const char* name;
            const char* publish_url;
            const char* publish_user;
            std::vector<subscription_t> subs;
            const char* refused;  // the start of the message; "" when kept
        };
        const auto sub = [](const char* name, const char* url, const char* user = "") {
            return subscription_t{name, {url, user, ""}};
        };
        // Each refused row has a single fault, so the box can only be about that one. The expected
        // text is just the beginning of the message. The first two rows, a full setup and nothing
        // shared at all, must be accepted.
        const std::vector<row_t> rows = {
            {"good",
             "https://dav.example.org/alice/work/",
             "alice",
             {sub("family", "https://dav.example.org/alice/family/", "alice"),
              sub("holidays", "https://example.org/holidays.ics")},
             ""},
            {"nothing shared", "", "", {}, ""},
            {"not http",
             "ftp://dav.example.org/",
             "",
             {},
             "Cannot keep the sharing settings.\npublish: the URL does "
             "not begin with http:// or https://."},
            {"password in url",
             "https://alice:pw@dav.example.org/",
             "",
             {},
             "Cannot keep the sharing settings.\npublish: the URL holds a user or a password"},
            {"user without url", "", "alice", {}, "Enter the URL to publish to, or clear the user"},
            {"bad name",
             "",
             "",
             {sub("my family", "https://dav.example.org/f/")},
             "The subscription name \"my family\" may hold only letters"},
            {"no name", "", "", {sub("", "https://dav.example.org/f/")}, "Subscription 1 needs a name."},
            {"twice",
             "",
             "",
             {sub("f", "https://a.example.org/"), sub("f", "https://b.example.org/")},
             "Two subscriptions are named \"f\"."},
            {"no url", "", "", {sub("f", "")}, "Subscription \"f\" needs the URL of a calendar."},
            {"sub not http",
             "",
             "",
             {sub("f", "webcal://x.example.org/f.ics")},
             "Cannot keep the sharing settings.\nf: the URL does not begin with http:// or https://."},
        };
        make_calendar("work.dvx", {});
        frame()->open_named_file("work.dvx");
        QVERIFY(frame()->book());
        for (const row_t& row : rows) {
            // Removed for each row, so that a file found afterwards can come only from the row
            // being tried, and the recorded boxes are cleared for the same reason.
            QFile::remove(QStringLiteral("work.sharing"));
            answers_->asked.clear();
            bool stayed_open = false;
            // The step is only queued here and runs when the command below opens the dialog. It
            // may refer to local variables because dispatch returns after the dialog has ended.
            dialogs_->then([&](QDialog* d) {
                auto* dialog = qobject_cast<settings_calendar_dialog_c*>(d);
                if (!dialog)
                    return int{QDialog::Rejected};
                field(dialog, settings_calendar_dialog_c::id_publish_url)
                    ->setText(QString::fromLatin1(row.publish_url));
                field(dialog, settings_calendar_dialog_c::id_publish_user)
                    ->setText(QString::fromLatin1(row.publish_user));
                for (std::size_t i = 0; i < row.subs.size(); ++i)
                    dialog->set_subscription(int(i), row.subs[i]);
                // A refused accept() shows its box and leaves chosen() empty, which is how a
                // dialog that stayed open is recognised. The step then returns Rejected to end it,
                // so the loop can go on.
                dialog->accept();
                stayed_open = !dialog->chosen();
                return dialog->chosen() ? int{QDialog::Accepted} : int{QDialog::Rejected};
            });
            frame()->dispatch(command_id::settings_calendar);
            const QString refused = QString::fromLatin1(row.refused);
            QCOMPARE(stayed_open, !refused.isEmpty());
            if (refused.isEmpty()) {
                QCOMPARE(answers_->asked.size(), std::size_t{0});
            } else {
                QCOMPARE(answers_->asked.size(), std::size_t{1});
                QVERIFY2(answers_->asked[0].text.startsWith(refused),
                         qPrintable(row.name + (": " + answers_->asked[0].text)));
                QVERIFY(!QFile::exists(QStringLiteral("work.sharing")));
            }
        }
        // Passwords typed: to the secret store, not to the file. Two
        // different ones for one user at one host are refused.
        QFile::remove(QStringLiteral("work.sharing"));
        answers_->asked.clear();
        dialogs_->then([&](QDialog* d) {
            auto* dialog = qobject_cast<settings_calendar_dialog_c*>(d);
            field(dialog, settings_calendar_dialog_c::id_publish_url)
                ->setText(QStringLiteral("https://dav.example.org/alice/work/"));
            field(dialog, settings_calendar_dialog_c::id_publish_user)->setText(QStringLiteral("alice"));
            field(dialog, settings_calendar_dialog_c::id_publish_password)->setText(QStringLiteral("rose-7"));
            dialog->set_subscription(0, sub("family", "https://dav.example.org/alice/family/", "alice"), "lily-9");
            dialog->accept();
            if (dialog->chosen())
                return int{QDialog::Accepted};
            // The row is set again without a password, which leaves rose-7 as the only one typed,
            // and the second accept goes through.
            dialog->set_subscription(0, sub("family", "https://dav.example.org/alice/family/", "alice"));
            dialog->accept();
            return int{QDialog::Accepted};
        });
        frame()->dispatch(command_id::settings_calendar);
        QCOMPARE(answers_->texts(),
                 QStringList{QStringLiteral("Two different passwords are typed for alice@dav.example.org.")});
        answers_->asked.clear();
        QCOMPARE(QString::fromStdString(file_text("work.sharing")),
                 QStringLiteral("[publish]\nurl=https://dav.example.org/alice/work/\nuser=alice\n\n"
                                "[subscription family]\nurl=https://dav.example.org/alice/family/\nuser=alice\n"));
        secret_store_c& store = frame()->secrets();
        // The passwords are stored in the background after the dialog has closed. Reading before
        // the store's running jobs are down to 0 could come ahead of the write.
        QTRY_COMPARE_WITH_TIMEOUT(store.running(), 0, 20000);
        QCOMPARE(
            wait(store, [&](auto done) { store.read("https://dav.example.org/alice/work/", "alice", done); }).password,
            std::string("rose-7"));
        QCOMPARE(wait(store, [&](auto done) { store.read("https://dav.example.org/alice/family/", "alice", done); })
                     .password,
                 std::string("rose-7"));  // one user at one host has one password
        QCOMPARE(answers_->asked.size(), std::size_t{0});

        // The dialog shows what the file holds, and never a password.
        QStringList shown;
        dialogs_->then([&](QDialog* d) {
            auto* dialog = qobject_cast<settings_calendar_dialog_c*>(d);
            shown << field(dialog, settings_calendar_dialog_c::id_publish_url)->text()
                  << field(dialog, settings_calendar_dialog_c::id_publish_user)->text()
                  << field(dialog, settings_calendar_dialog_c::id_publish_password)->text();
            // Stops before column_password, so the list holds the name, URL and user of each row.
            // The publish password was read above and must be empty.
            for (int row = 0; row < dialog->subscriptions()->rowCount(); ++row)
                for (int column = 0; column < settings_calendar_dialog_c::column_password; ++column)
                    shown << dialog->subscriptions()->item(row, column)->text();
            return int{QDialog::Rejected};
        });
        frame()->dispatch(command_id::settings_calendar);
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("https://dav.example.org/alice/work/"), QStringLiteral("alice"), QString(),
                              QStringLiteral("family"), QStringLiteral("https://dav.example.org/alice/family/"),
                              QStringLiteral("alice")}));
    }

    void an_untitled_calendar_cannot_share_yet()
    {
        dialogs_->then([](QDialog* d) {
            auto* input = qobject_cast<QInputDialog*>(d);
            input->setTextValue(QStringLiteral("New"));
            return int{QDialog::Accepted};
        });
        frame()->dispatch(command_id::file_new);
        QVERIFY(frame()->book());
        QString note;
        // Both flags start as the opposite of what is expected, so the test fails if the step does
        // not run at all.
        bool enabled = true;
        bool title_enabled = false;
        dialogs_->then([&](QDialog* d) {
            auto* dialog = qobject_cast<settings_calendar_dialog_c*>(d);
            note = qobject_cast<QLabel*>(dialog->control(settings_calendar_dialog_c::id_sharing_note))->text();
            // One of the two controls being enabled is enough to fail, while the title must stay
            // editable: only sharing needs a saved file.
            enabled = dialog->control(settings_calendar_dialog_c::id_publish_url)->isEnabled() ||
                      dialog->control(settings_calendar_dialog_c::id_add_subscription)->isEnabled();
            title_enabled = dialog->title_field()->isEnabled();
            return int{QDialog::Rejected};
        });
        frame()->dispatch(command_id::settings_calendar);
        QCOMPARE(note, QStringLiteral("Save the calendar first to share it."));
        QVERIFY(!enabled);
        QVERIFY(title_enabled);
    }

    // --- Kept in step both ways ------------------------------------------

    void the_dialog_chooses_between_publishing_and_keeping_in_step()
    {
        make_calendar("work.dvx", {});
        frame()->open_named_file("work.dvx");
        QVERIFY(frame()->book());
        // Opens Calendar Settings, picks one of the two ways of sharing, fills in the same three
        // fields for either and accepts. The values are captured by copy because the step runs
        // later, when dispatch opens the dialog.
        const auto choose = [this](bool sync, const char* url, const char* password) {
            dialogs_->then([=](QDialog* d) {
                auto* dialog = qobject_cast<settings_calendar_dialog_c*>(d);
                auto* choice = qobject_cast<QRadioButton*>(dialog->control(
                    sync ? settings_calendar_dialog_c::id_sync_choice : settings_calendar_dialog_c::id_publish_choice));
                choice->setChecked(true);
                field(dialog, settings_calendar_dialog_c::id_publish_url)->setText(QString::fromLatin1(url));
                field(dialog, settings_calendar_dialog_c::id_publish_user)->setText(QStringLiteral("alice"));
                field(dialog, settings_calendar_dialog_c::id_publish_password)->setText(QString::fromLatin1(password));
                dialog->accept();
                return dialog->chosen() ? int{QDialog::Accepted} : int{QDialog::Rejected};
            });
            frame()->dispatch(command_id::settings_calendar);
        };
        // Opens the dialog, notes what it shows and cancels, so looking changes nothing. The list
        // holds the two choices first, publishing before keeping in step, then the label of the
        // URL field and the URL; the checks below split it with mid(2).
        const auto shown = [this] {
            QStringList seen;
            dialogs_->then([&](QDialog* d) {
                auto* dialog = qobject_cast<settings_calendar_dialog_c*>(d);
                for (int id :
                     {settings_calendar_dialog_c::id_publish_choice, settings_calendar_dialog_c::id_sync_choice})
                    seen << (qobject_cast<QRadioButton*>(dialog->control(id))->isChecked() ? "(x) " : "( ) ") +
                                qobject_cast<QRadioButton*>(dialog->control(id))->text();
                QLineEdit* url = field(dialog, settings_calendar_dialog_c::id_publish_url);
                // The label is found through its buddy, the field that its keyboard shortcut leads
                // to, so this also checks that the two are connected.
                for (QLabel* label : url->parentWidget()->findChildren<QLabel*>())
                    if (label->buddy() == url)
                        seen << label->text();
                seen << field(dialog, settings_calendar_dialog_c::id_publish_url)->text();
                return int{QDialog::Rejected};
            });
            frame()->dispatch(command_id::settings_calendar);
            return seen;
        };

        choose(true, "https://dav.example.org/alice/both/", "iris-3");
        QCOMPARE(QString::fromStdString(file_text("work.sharing")),
                 QStringLiteral("[sync]\nurl=https://dav.example.org/alice/both/\nuser=alice\n"));
        secret_store_c& store = frame()->secrets();
        QTRY_COMPARE_WITH_TIMEOUT(store.running(), 0, 20000);
        QCOMPARE(
            wait(store, [&](auto done) { store.read("https://dav.example.org/alice/both/", "alice", done); }).password,
            std::string("iris-3"));
        QCOMPARE(shown().mid(0, 2),
                 (QStringList{QStringLiteral("( ) &Publish this calendar to a server calendar"),
                              QStringLiteral("(x) &Keep this calendar in step with a server calendar")}));
        QCOMPARE(shown().mid(2),
                 (QStringList{QStringLiteral("Server &URL"), QStringLiteral("https://dav.example.org/alice/both/")}));

        // Back to publishing: [sync] gives way to [publish].
        choose(false, "https://dav.example.org/alice/both/", "");
        // The file holds one of the two sections, not both: the comparison is with the whole text,
        // so a [sync] section left behind would fail it.
        QCOMPARE(QString::fromStdString(file_text("work.sharing")),
                 QStringLiteral("[publish]\nurl=https://dav.example.org/alice/both/\nuser=alice\n"));
        QCOMPARE(shown().mid(0, 2),
                 (QStringList{QStringLiteral("(x) &Publish this calendar to a server calendar"),
                              QStringLiteral("( ) &Keep this calendar in step with a server calendar")}));
        QCOMPARE(answers_->asked.size(), std::size_t{0});
    }

    void a_synced_calendar_shows_the_servers_events_and_sends_its_saved_edits()
    {
        const std::string both = server_.make_calendar("both-a");
        make_calendar("work.dvx", {{"Own meeting", local_moment(2026, 1, 5, 10)}});
        sync_with(both);
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // The first sync, started by opening, has already sent the calendar's own meeting to the
        // empty server.
        QCOMPARE(server_texts(both).size(), 1);
        QVERIFY(server_texts(both)[0].contains(QStringLiteral("SUMMARY:Own meeting")));
        // Worked out from the test clock, since earlier tests have moved it on from 09:00.
        const std::tm opened = local_fields(fake_now);
        QCOMPARE(status_text(),
                 QString::asprintf("In step with the server as of %02d:%02d", opened.tm_hour, opened.tm_min));
        frame()->dispatch(command_id::view_week);
        QVERIFY(frame()->view_host()->week_view);

        // The phone's event comes in at the next timed sync, not before.
        QVERIFY(put_event(both, "phone-lunch", "20260106T120000Z", "Lunch from the phone"));
        fake_now += sharing_service_c::sync_seconds - 1;
        frame()->clock_service().timer_tick();
        QVERIFY(!frame()->sharing().busy());
        fake_now += 1;
        frame()->clock_service().timer_tick();
        QVERIFY(frame()->sharing().busy());
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QVERIFY2(tuesday().contains(QStringLiteral("Lunch from the phone")), qPrintable(tuesday()));
        calendar_c* book = frame()->book();
        QVERIFY(!book->is_changed());
        // Read from the file, not from the window: the sync has saved what it took, which is why
        // the calendar counts as unchanged.
        QCOMPARE(saved_summaries(),
                 (QStringList{QStringLiteral("Lunch from the phone"), QStringLiteral("Own meeting")}));
        QCOMPARE(server_texts(both).size(), 2);

        // An edit not yet saved: a timed sync leaves it alone and takes
        // nothing, however the server changed. (The autosave's tick comes
        // first, while nothing waits to be saved, so that the next sync is
        // not the autosave's.)
        fake_now += 1;
        frame()->clock_service().timer_tick();
        QVERIFY(!frame()->sharing().busy());
        one_time_appointment_c* own = nullptr;
        for (one_time_appointment_c* r : book->onetime)
            if (r->summary() == "Own meeting")
                own = r;
        QVERIFY(own);
        own->set_summary("Own meeting, moved room");
        QVERIFY(book->is_changed());
        QVERIFY(put_event(both, "phone-dentist", "20260107T080000Z", "Dentist"));
        // With the second added above this makes exactly sync_seconds since the last sync, the
        // moment at which the next one started before. That it does not start now is due to the
        // unsaved edit alone.
        fake_now += sharing_service_c::sync_seconds - 1;
        frame()->clock_service().timer_tick();
        QVERIFY(!frame()->sharing().busy());
        QVERIFY(book->is_changed());
        QCOMPARE(own->summary(), std::string("Own meeting, moved room"));
        QCOMPARE(book->onetime.size(), std::size_t{2});

        // Save: the edit goes to the server at its own href, the dentist
        // comes in, and nothing is doubled.
        frame()->dispatch(command_id::file_save);
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(saved_summaries(), (QStringList{QStringLiteral("Dentist"), QStringLiteral("Lunch from the phone"),
                                                 QStringLiteral("Own meeting, moved room")}));
        QVERIFY(!book->is_changed());
        const QStringList there = server_texts(both);
        QCOMPARE(there.size(), 3);
        // iCalendar writes a comma in a text as \, and the C++ literal needs the backslash
        // doubled. The check after it ends in the carriage return, so it matches only the old
        // summary in full and not the beginning of the new one.
        QCOMPARE(there.filter(QStringLiteral("SUMMARY:Own meeting\\, moved room")).size(), 1);
        QCOMPARE(there.filter(QStringLiteral("SUMMARY:Own meeting\r")).size(), 0);
        QCOMPARE(answers_->asked.size(), std::size_t{0});
    }

    void a_failing_sync_helper_leaves_the_calendar_as_it_was_data()
    {
        // The second script reads the request line by line as a key and a value, writes rubbish to
        // the path given with "result", and then reports one change taken from the server. The
        // answer is well formed; only the calendar file handed over is not.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("said");
        QTest::newRow("crash") << QByteArray("cat >/dev/null\nkill -SEGV $$\n")
                               << QStringLiteral(
                                      "Cannot keep the calendar in step: the helper program dravix-sync "
                                      "crashed.");
        // Claims the server's changes, and hands over what is no calendar.
        QTest::newRow("damaged result")
            << QByteArray(
                   "while read -r k v; do\n  [ \"$k\" = result ] && printf 'garbage' >\"$v\"\n"
                   "  [ \"$k\" = end ] && break\ndone\n"
                   "printf 'sync-result 0\\nsync-taken 1\\nsync-from-server 1\\nend\\n'\n")
            << QStringLiteral(
                   "Cannot keep the calendar in step: the helper program gave a calendar that cannot "
                   "be read.");
    }
    void a_failing_sync_helper_leaves_the_calendar_as_it_was()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, said);
        make_calendar("work.dvx", {{"Own meeting", local_moment(2026, 1, 5, 10)}});
        put_file("work.sharing", "[sync]\nurl=" + server_.url("/alice/s/") + "\nuser=alice\n");
        helper_process_c::set_program(fake_helper(script));
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // A failed sync is told in a box and in the status text. The calendar in the window and
        // the file on disk must both be as before, which the last checks confirm separately.
        QCOMPARE(answers_->texts(), QStringList{said});
        QCOMPARE(status_text(), QStringLiteral("sync failed"));
        QCOMPARE(frame()->book()->onetime.size(), std::size_t{1});
        QVERIFY(!frame()->book()->is_changed());
        QCOMPARE(saved_summaries(), QStringList{QStringLiteral("Own meeting")});
    }

    // A helper whose every run takes changes (the calendar itself, handed
    // back): the window stops after a few instead of saving forever.
    void changes_that_never_settle_stop_the_sync()
    {
        make_calendar("work.dvx", {{"Own meeting", local_moment(2026, 1, 5, 10)}});
        put_file("work.sharing", "[sync]\nurl=" + server_.url("/alice/s/") + "\nuser=alice\n");
        // $3 is the calendar's file name, after the arguments --window and share. The script
        // copies it to the result path, so the result is a readable calendar with no real change,
        // and yet each run reports that something was taken.
        helper_process_c::set_program(
            fake_helper("while read -r k v; do\n  [ \"$k\" = result ] && cp \"$3\" \"$v\"\n"
                        "  [ \"$k\" = end ] && break\ndone\n"
                        "printf 'sync-result 0\\nsync-taken 1\\nsync-from-server 1\\nend\\n'\n"));
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(answers_->texts(),
                 QStringList{QStringLiteral("Cannot keep the calendar in step with 127.0.0.1:%1: the server's changes "
                                            "do not stay as saved here. Nothing more is taken until the calendar is "
                                            "saved again.")
                                 .arg(server_.port())});
        QCOMPARE(saved_summaries(), QStringList{QStringLiteral("Own meeting")});
        // The timed syncs wait for that save.
        fake_now += sharing_service_c::sync_seconds;
        // The next sync would be due now, but the window keeps its word from the message and
        // starts nothing until the calendar is saved.
        frame()->clock_service().timer_tick();
        QVERIFY(!frame()->sharing().busy());
    }

    void typing_not_yet_entered_outlasts_a_sync()
    {
        const std::string both = server_.make_calendar("both-d");
        make_calendar("work.dvx", {});
        sync_with(both);
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        frame()->dispatch(command_id::view_day);
        day_view_c* day = frame()->view_host()->day_view;
        QVERIFY(day);
        QTest::keyClicks(day->entry(14), QStringLiteral("Typed here"));
        // Text in an entry is not part of the calendar until it is entered, so at this point the
        // calendar looks unchanged and the timed sync is allowed to start.
        QVERIFY(!frame()->book()->is_changed());

        QVERIFY(put_event(both, "phone-walk", "20260110T120000Z", "Walk"));
        fake_now += sharing_service_c::sync_seconds;
        frame()->clock_service().timer_tick();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        calendar_c* book = frame()->book();
        // The typed text has been entered in the meantime and made the calendar changed, so the
        // server's Walk was not taken: there is one appointment, the typed one. The save below
        // then brings both sides together.
        QVERIFY(book->is_changed());
        QCOMPARE(book->onetime.size(), std::size_t{1});
        QCOMPARE(book->onetime.front()->summary(), std::string("Typed here"));

        frame()->dispatch(command_id::file_save);
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(saved_summaries(), (QStringList{QStringLiteral("Typed here"), QStringLiteral("Walk")}));
        QCOMPARE(server_texts(both).size(), 2);
    }

    void a_sync_that_would_delete_many_asks_and_no_changes_nothing()
    {
        const std::string both = server_.make_calendar("both-b");
        std::vector<std::pair<std::string, std::time_t>> many;
        // Seven appointments at different hours, 10:00 to 16:00, are enough for their deletion at
        // once to need a question.
        for (int i = 0; i < 7; ++i)
            many.emplace_back("Meeting " + std::to_string(i), local_moment(2026, 3, 2, 10 + i));
        make_calendar("work.dvx", many);
        sync_with(both);
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        const QStringList hrefs = members(both);
        QCOMPARE(hrefs.size(), 7);
        // Another client empties the collection.
        for (const QString& href : hrefs)
            curl("-X DELETE '" + server_.url(href.toStdString()) + "'");
        QCOMPARE(members(both).size(), 0);

        // Queued before the tick, because the question comes up during the sync while the test is
        // waiting for it to end.
        answers_->answers.push_back(mb_answer::no);
        fake_now += sharing_service_c::sync_seconds;
        frame()->clock_service().timer_tick();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        // The box gives the number of deletions for each side, 7 here and 0 on the server, and the
        // full path of the state file, which stands beside the calendar under its base name.
        QCOMPARE(answers_->texts(),
                 QStringList{QStringLiteral("Keeping this calendar in step with 127.0.0.1:%1 would delete 7 "
                                            "appointments here and 0 events on the server at once.\nDelete them?"
                                            "\n\nIf an older copy of the calendar was put back or the server "
                                            "calendar was emptied, answer No, close the calendar and remove "
                                            "%2: the next sync then matches the events of both sides by their "
                                            "UIDs and deletes none.")
                                 .arg(server_.port())
                                 .arg(QDir::current().absoluteFilePath(QStringLiteral("work.sharing-state")))});
        QCOMPARE(frame()->book()->onetime.size(), std::size_t{7});
        QCOMPARE(saved_summaries().size(), 7);
        QVERIFY(!frame()->book()->is_changed());
        // The timed syncs ask no more until the next save.
        fake_now += sharing_service_c::sync_seconds;
        // Again sync_seconds have passed, but after a No the timed syncs do not repeat the
        // question, so the number of boxes stays at 1.
        frame()->clock_service().timer_tick();
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(answers_->asked.size(), std::size_t{1});

        // Asked again after Save; Yes deletes them here too.
        answers_->answers.push_back(mb_answer::yes);
        // Saving brings the question back even though nothing was edited. Yes then empties the
        // calendar in the window and in the file, and nothing is sent back to the server.
        frame()->dispatch(command_id::file_save);
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(answers_->asked.size(), std::size_t{2});
        QCOMPARE(frame()->book()->onetime.size(), std::size_t{0});
        QCOMPARE(saved_summaries(), QStringList());
        QCOMPARE(members(both).size(), 0);
    }

    void a_change_on_both_sides_keeps_ours_as_a_copy_and_says_so()
    {
        const std::string both = server_.make_calendar("both-c");
        make_calendar("work.dvx", {});
        sync_with(both);
        QVERIFY(put_event(both, "phone-call", "20260106T120000Z", "Call"));
        frame()->open_named_file("work.dvx");
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(saved_summaries(), QStringList{QStringLiteral("Call")});

        // Both sides change the same event before either has seen the other's change: the window's
        // copy is edited but not saved, and the server's is replaced under the same uid. The save
        // then starts the sync that finds the conflict.
        frame()->book()->onetime.front()->set_summary("Call the bank");
        QVERIFY(put_event(both, "phone-call", "20260106T120000Z", "Call the office"));
        frame()->dispatch(command_id::file_save);
        QTRY_VERIFY_WITH_TIMEOUT(!frame()->sharing().busy(), 20000);
        QCOMPARE(saved_summaries(), (QStringList{QStringLiteral("Call the bank"), QStringLiteral("Call the office")}));
        QCOMPARE(answers_->asked.size(), std::size_t{1});
        QCOMPARE(answers_->asked[0].icon, mb_icon::information);
        QCOMPARE(answers_->asked[0].text,
                 QStringLiteral("Changed here and on the server: \"Call the bank\" (2026-01-06 12:00). The calendar "
                                "holds the server's version; this computer's is kept beside it, marked \"Kept from "
                                "this computer: changed here while another device changed it\"."));
        QCOMPARE(frame()->statusBar()->currentMessage(),
                 QStringLiteral("Kept in step: 1 from the server, 1 conflict kept as a copy."));
        // The kept copy goes to the server as an event of its own, so the server ends up with two
        // and other devices can see both versions.
        QCOMPARE(server_texts(both).filter(QStringLiteral("Call the bank")).size(), 1);
        QCOMPARE(server_texts(both).size(), 2);
    }

private:
    main_window_c* frame() const { return app_->main_window; }

    // A label that is missing or hidden gives an empty string, so a comparison with QString() in
    // the tests means that nothing about sharing is shown.
    QString status_text() const
    {
        QLabel* gadget = app_->main_window->status_bar().sharing_gadget();
        return gadget && gadget->isVisible() ? gadget->text() : QString();
    }

    // Gives null when the control is not a line edit. Callers use the result directly, so the id
    // must be that of a text field.
    static QLineEdit* field(settings_calendar_dialog_c* dialog, int id)
    {
        return qobject_cast<QLineEdit*>(dialog->control(id));
    }

    // Runs a job of the store and waits for its callback (bounded).
    template <class Start>
    static secret_result_t wait(secret_store_c&, Start start)
    {
        // The job gets a callback that fills in the result, and the loop runs events until it has
        // come, for at most 2000 rounds of 10 ms, about 20 seconds. Each caller's job names the
        // store itself, so the first parameter is not used.
        secret_result_t result;
        bool done = false;
        start([&](const secret_result_t& r) {
            result = r;
            done = true;
        });
        for (int i = 0; i < 2000 && !done; ++i)
            QTest::qWait(10);
        if (!done)
            result.error = QStringLiteral("no answer");
        return result;
    }

    void store_password(const std::string& url, const std::string& password)
    {
        // The user is fixed to alice, the name the tests write in their sharing files; another
        // user there would look under another key. A failure here marks the test as failed but
        // returns only from this helper.
        secret_store_c& store = frame()->secrets();
        QCOMPARE(wait(store, [&](auto done) { store.store(url, "alice", password, done); }).status, secret_status::ok);
    }

    void sync_with(const std::string& collection)
    {
        // Must be called before work.dvx is opened, and fits only a calendar of that name, since
        // the sharing file is found by the calendar's base name.
        put_file("work.sharing", "[sync]\nurl=" + collection + "\nuser=alice\n");
        store_password(collection, radicale_server_t::password);
    }

    // The texts the server holds, in the order of their hrefs.
    QStringList server_texts(const std::string& collection) const
    {
        // Fetches each member with a request of its own, so one entry in the list is one event's
        // file and the size of the list is the number of events on the server.
        QStringList texts;
        for (const QString& href : members(collection))
            texts << QString::fromStdString(curl("'" + server_.url(href.toStdString()) + "'"));
        return texts;
    }

    // The summaries of the calendar file as saved, sorted.
    static QStringList saved_summaries()
    {
        // Reads the file into a separate calendar, so the result shows what was written and not
        // what the window holds. An unreadable file gives a text that matches no expected list and
        // shows up in the failure message.
        calendar_c saved(false);
        if (read_book_file("work.dvx", saved) != 0)
            return {QStringLiteral("(cannot be read)")};
        QStringList found;
        for (const appointment_c* r : saved.onetime)
            found << QString::fromStdString(std::string(r->summary()));
        found.sort();
        return found;
    }

    // What the week view's Tuesday pane tells.
    QString tuesday() const
    {
        // Index 1 is Tuesday in a week that starts on Monday; 6 January 2026, the day of the
        // phone's lunch, is one. The accessible name gives the content of the pane as text,
        // without comparing pictures.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(
            frame()->view_host()->week_view->day_wins[1]);
        return iface ? iface->text(QAccessible::Name) : QString();
    }

    void add_appointment(const std::string& summary, std::time_t start)
    {
        // Unlike make_calendar this adds to the calendar open in the window and does not save, so
        // the calendar then has unsaved changes. The list takes over ownership of the appointment.
        auto r = std::make_unique<one_time_appointment_c>(false);
        r->set_created(fake_now);
        r->set_start(start);
        r->set_duration(1800);
        r->set_summary(summary);
        frame()->book()->onetime.add(std::move(r));
    }

    // Made first: the server's and the window's processes find HOME and
    // the bus set.
    secret_service_t keyring_;
    // Members are built in the order they are declared and destroyed in reverse, so the server
    // starts after the keyring has set up the environment and ends before it goes.
    radicale_server_t server_;
    std::unique_ptr<temp_cwd_c> cwd_;
    std::unique_ptr<answerer_c> answers_;
    std::unique_ptr<dialog_script_c> dialogs_;
    std::unique_ptr<application_c> app_;
};

QTEST_MAIN(test_sharing)
#include "test_sharing.moc"
