// dravix sync when a server fails it: a wrong password, a server that is
// down, a certificate nobody vouches for (and the same server trusted
// through ca-file). Each ends in a clear message on standard error, exit
// status 1, and the calendar file and the cache byte for byte as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/hostile_server.h"
#include "sync/sync_env.h"

namespace {

class SyncFailures : public sync_test_c {
protected:
    void SetUp() override
    {
        sync_test_c::SetUp();
        // No terminal: a refused login is not asked about.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
        ASSERT_TRUE(server_.running()) << radicale_server_t::program << " does not run";
        family_ = server_.make_calendar("family");
        work_ = server_.make_calendar("work");
        ASSERT_TRUE(put_event(family_ + "a.ics", "a@other", "20240305T090000Z", "Swimming"));
        make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
        share(family_, work_);
        const auto r = sync();
        ASSERT_EQ(r.code, 0) << r.err;
        // Something waits to be published.
        calendar_c book;
        ASSERT_EQ(read_book_file("work.dvx", book), 0);
        add(book, "Review", local_moment(2024, 3, 5, 14));
        std::string error;
        ASSERT_EQ(write_book_file("work.dvx", book, false, error), 0) << error;
        calendar_ = get_file("work.dvx");
        cache_ = get_file("data/family.dvx");
    }

    // work "": nothing is published.
    static void share(const std::string& family, const std::string& work, const std::string& extra = "")
    {
        put_file("work.sharing", "[subscription family]\nurl=" + family + "\nuser=alice\n" + extra +
                                     (work.empty() ? "" : "[publish]\nurl=" + work + "\nuser=alice\n" + extra));
    }

    // A sync that fails for both the subscription and the publish: the
    // messages, after the checks that nothing local changed.
    // published "": nothing to publish.
    std::string failed_sync(const std::string& published = "0 put, 0 deleted, 1 unchanged, 1 failed")
    {
        const auto r = sync();
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "family: not refreshed\n" + (published.empty() ? "" : "published: " + published + "\n"));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), published.empty() ? 1 : 2) << "one message each:\n"
                                                                                           << r.err;
        EXPECT_EQ(get_file("work.dvx"), calendar_);
        EXPECT_EQ(get_file("data/family.dvx"), cache_);
        EXPECT_EQ(r.err.find(radicale_server_t::password), std::string::npos);
        const auto l = list();
        EXPECT_NE(l.out.find("Swimming"), std::string::npos) << "the last cache is shown";
        return r.err;
    }

    radicale_server_t server_;
    std::string family_, work_, calendar_, cache_;
};

TEST_F(SyncFailures, AWrongPassword)
{
    netrc("wrong");
    const std::string err = failed_sync();
    EXPECT_NE(err.find("refused the user name or password"), std::string::npos) << err;
    netrc(radicale_server_t::password);
    const auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: unchanged\npublished: 1 put, 0 deleted, 1 unchanged\n");
}

// Without a password anywhere, the message says where to put one, not
// that the server refused it; a ~/.netrc that others can read is not used,
// and the message says how to make it private.
TEST_F(SyncFailures, NoPasswordOrAnOpenNetrc)
{
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    const std::string where =
        ": add it to ~/.netrc as the line \"machine 127.0.0.1 login alice password "
        "PASSWORD\" and make the file private with chmod 600 ~/.netrc, or run dravix sync on "
        "a terminal to be asked for the password.";
    std::filesystem::remove(".netrc");
    EXPECT_EQ(failed_sync(), "dravix: No password for alice at " + host + where +
                                 "\ndravix: No password for alice at " + host + where +
                                 " 1 change waits for the next sync.\n");

    netrc(radicale_server_t::password);
    ::chmod(".netrc", 0644);
    const std::string open =
        "~/.netrc can be read or changed by other users, so its passwords are not used: make "
        "it private with chmod 600 ~/.netrc.";
    EXPECT_EQ(failed_sync(), "dravix: Cannot refresh \"family\" from " + host + ": " + open +
                                 "\ndravix: Cannot publish to " + host + ": " + open +
                                 " 1 change waits for the next sync.\n");
    ::chmod(".netrc", 0600);
    const auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: unchanged\npublished: 1 put, 0 deleted, 1 unchanged\n");
}

TEST_F(SyncFailures, AServerThatIsDown)
{
    server_.stop();
    const std::string err = failed_sync();
    EXPECT_NE(err.find("127.0.0.1"), std::string::npos) << err;
}

// Nothing waits to be published, but what another program did to the
// published events cannot be seen: that fails too.
TEST_F(SyncFailures, AServerThatIsDownWhenNothingWaits)
{
    ASSERT_EQ(sync().code, 0);
    server_.stop();
    const std::string err = failed_sync("0 put, 0 deleted, 2 unchanged");
    EXPECT_NE(err.find("\ndravix: Cannot publish to 127.0.0.1:" + std::to_string(server_.port()) + ": "),
              std::string::npos)
        << err;
    EXPECT_TRUE(err.ends_with(" The next sync looks again for events another program changed or deleted there.\n"))
        << err;
}

TEST_F(SyncFailures, ASelfSignedCertificateIsRefusedUnlessNamed)
{
    ASSERT_EQ(shell_output("openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null && echo made"),
              "made\n");
    const std::string folder = std::filesystem::current_path().string();
    radicale_server_t tls(folder + "/cert.pem", folder + "/key.pem");
    ASSERT_TRUE(tls.running());
    const std::string family = tls.make_calendar("family"), work = tls.make_calendar("work");
    ASSERT_FALSE(family.empty());
    ASSERT_EQ(family.substr(0, 8), "https://");
    share(family, work);
    // Another collection: what was published before counts for nothing.
    const std::string err = failed_sync("0 put, 0 deleted, 0 unchanged, 2 failed");
    EXPECT_NE(err.find("certificate"), std::string::npos) << err;

    // Trusted through ca-file, the same server serves.
    share(family, work, "ca-file=" + folder + "/cert.pem\n");
    const auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: 0 appointments, refreshed\npublished: 2 put, 0 deleted, 0 unchanged\n");
}

TEST_F(SyncFailures, HostileAnswers)
{
    hostile_server_t hostile;
    ASSERT_TRUE(hostile.running()) << hostile_server_t::interpreter << " does not run";
    const struct {
        const char* family;
        const char* work;  // "": nothing published
        const char* published;
        const char* says;
    } cases[] = {
        {"/status/500", "/status/500/", "0 put, 0 deleted, 0 unchanged, 2 failed", "500"},
        {"/status/503", "", "", "503"},
        {"/big", "", "", "large"},
        {"/big-chunked", "", "", "large"},
        {"/loop/0", "", "", "redirect"},
        {"/xml/garbage/", "", "", "could not be read"},
        {"/xml/xxe/", "", "", "could not be read"},
    };
    for (const auto& c : cases) {
        share(hostile.url(c.family), *c.work ? hostile.url(c.work) : "");
        const std::string err = failed_sync(c.published);
        EXPECT_NE(err.find(c.says), std::string::npos) << c.family << ": " << err;
        EXPECT_NE(err.find("Cannot refresh \"family\" from 127.0.0.1:" + std::to_string(hostile.port())),
                  std::string::npos)
            << err;
    }
}

}  // namespace
