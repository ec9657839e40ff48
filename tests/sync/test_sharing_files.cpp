// The sharing file and the state file: what reads, what is refused and
// why, and what a write keeps of the user's own lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "format/file_env.h"
#include "sync/helper_lines.h"
#include "sync/sharing_settings.h"
#include "sync/sharing_state.h"

namespace {

using SharingFiles = temp_folder_test;

TEST(SharingNames, FilesBesideTheCalendarAndCachesInData)
{
    EXPECT_EQ(sharing_settings_path("work.dvx"), "work.sharing");
    EXPECT_EQ(sharing_settings_path("/home/a/Work.DVX"), "/home/a/Work.sharing");
    EXPECT_EQ(sharing_settings_path("dir.dvx/work"), "dir.dvx/work.sharing");
    EXPECT_EQ(sharing_settings_path(".dvx"), ".dvx.sharing");
    EXPECT_EQ(sharing_state_path("work.dvx"), "work.sharing-state");
    EXPECT_EQ(subscription_include_name("family"), "data/family");
    EXPECT_EQ(subscription_cache_path("family"), "data/family.dvx");
    EXPECT_EQ(subscription_cache_file("work.dvx", "family"), "data/family.dvx");
    EXPECT_EQ(subscription_cache_file("../cal/work.dvx", "family"), "../cal/data/family.dvx");
    EXPECT_EQ(subscription_cache_file("/home/a/work.dvx", "family"), "/home/a/data/family.dvx");
    EXPECT_EQ(subscription_cache_file("/work.dvx", "family"), "/data/family.dvx");

    const struct {
        const char* name;
        bool ok;
    } names[] = {
        {"family", true}, {"Work-2_b.x", true}, {"a", true},
        {"", false},      {".hidden", false},   {"a/b", false},
        {"..", false},    {"a b", false},       {"fam\xC3\xAF", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(is_subscription_name(n.name), n.ok) << n.name;
    EXPECT_TRUE(is_subscription_name(std::string(64, 'x')));
    EXPECT_FALSE(is_subscription_name(std::string(65, 'x')));
}

TEST_F(SharingFiles, GoodFilesRead)
{
    sharing_settings_t s;
    std::string error;
    ASSERT_EQ(read_sharing_settings("work.dvx", s, error), 0) << "a missing file is no sharing";
    EXPECT_TRUE(s.empty());

    put_file("work.sharing",
             "; my sharing\r\n"
             "[Publish]\r\n"
             "URL = \"https://dav.example.org/alice/work/\"\r\n"
             "User=alice\r\n"
             "colour=red\r\n"
             "[subscription   family]\r\n"
             "url=http://127.0.0.1:5232/alice/family/\r\n"
             "[SUBSCRIPTION feed.x]\r\n"
             "url=https://example.org/holidays.ics\r\n"
             "ca-file=/etc/ssl/ca.pem\r\n"
             "[other]\r\n"
             "url=ftp://ignored\r\n");
    ASSERT_EQ(read_sharing_settings("work.dvx", s, error), 0) << error;
    EXPECT_EQ(s.publish.url, "https://dav.example.org/alice/work/");
    ASSERT_EQ(std::filesystem::create_directory("cal"), true);
    std::filesystem::rename("work.sharing", "cal/work.sharing");
    ASSERT_EQ(read_sharing_settings("cal/work.dvx", s, error), 0) << error;
    EXPECT_EQ(s.subscriptions[0].cache_file, "cal/data/family.dvx");
    EXPECT_EQ(s.subscriptions[1].cache_file, "cal/data/feed.x.dvx");
    std::filesystem::rename("cal/work.sharing", "work.sharing");
    ASSERT_EQ(read_sharing_settings("work.dvx", s, error), 0) << error;
    EXPECT_EQ(s.publish.user, "alice");
    ASSERT_EQ(s.subscriptions.size(), 2u);
    EXPECT_EQ(s.subscriptions[0].name, "family");
    EXPECT_EQ(s.subscriptions[0].server.url, "http://127.0.0.1:5232/alice/family/");
    EXPECT_EQ(s.subscriptions[0].server.user, "");
    EXPECT_EQ(s.subscriptions[1].name, "feed.x");
    EXPECT_EQ(s.subscriptions[1].server.ca_file, "/etc/ssl/ca.pem");

    put_file("work.sharing", "[publish]\nuser=alice\n");
    ASSERT_EQ(read_sharing_settings("work.dvx", s, error), 0) << "a publish section without url publishes nothing";
    EXPECT_TRUE(s.empty());

    put_file("work.sharing", "[publish]\nurl=\n[Sync]\nurl=https://h/alice/work/\nuser=bob\nca-file=/etc/ca.pem\n");
    ASSERT_EQ(read_sharing_settings("work.dvx", s, error), 0) << error;
    EXPECT_EQ(s.sync.url, "https://h/alice/work/");
    EXPECT_EQ(s.sync.user, "bob");
    EXPECT_EQ(s.sync.ca_file, "/etc/ca.pem");
    EXPECT_EQ(s.publish.url, "");
    EXPECT_FALSE(s.empty());
}

TEST_F(SharingFiles, BadFilesAreRefusedWithFileAndLine)
{
    const struct {
        const char* bytes;
        const char* error;  // the beginning of the message
    } cases[] = {
        {"[publish]\nurl=ftp://host/x/\n", "work.sharing:2: the URL does not begin with http:// or https://"},
        {"[publish]\nurl=https://alice:secret@host/x/\n", "work.sharing:2: the URL holds a user or a password"},
        {"[publish]\nurl=https://alice@host/x/\n", "work.sharing:2: the URL holds a user or a password"},
        {"[publish]\nurl=https:///x/\n", "work.sharing:2: the URL names no host"},
        {"[publish]\nurl=https://host/a b/\n", "work.sharing:2: the URL holds a blank"},
        {"\n[subscription ../etc]\nurl=https://h/x/\n", "work.sharing:2: \"../etc\" cannot name a subscription"},
        {"[subscription]\nurl=https://h/x/\n", "work.sharing:1: \"\" cannot name a subscription"},
        {"[subscription a]\nurl=https://h/x/\n[subscription A]\nurl=https://h/y/\n",
         "work.sharing:3: a second subscription named \"A\""},
        {"[subscription a]\nuser=alice\n", "work.sharing:1: no url"},
        {"[subscription a]\nurl=\n", "work.sharing:2: no url"},
        {"[subscription a]\nurl=https://h/x/\nuser=al\rice\n", "work.sharing:3: the user holds a control character"},
        {"[publish]\nca-file=/a\tb\nurl=https://h/x/\n", "work.sharing:2: the ca-file holds a control character"},
        {"[sync]\nurl=https://h/x/\n[publish]\nurl=https://h/x/\n",
         "work.sharing:3: the calendar has both [publish] and [sync]: keep one."},
        {"[sync]\nurl=ftp://h/x/\n", "work.sharing:2: the URL does not begin with http:// or https://"},
    };
    for (const auto& c : cases) {
        put_file("work.sharing", c.bytes);
        sharing_settings_t s;
        s.publish.url = "left over";
        std::string error;
        EXPECT_EQ(read_sharing_settings("work.dvx", s, error), -1) << c.bytes;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.bytes;
        EXPECT_TRUE(s.empty()) << c.bytes;
        EXPECT_EQ(error.find("secret"), std::string::npos);
    }
    put_file("work.sharing", std::string(2 << 20, '#'));
    sharing_settings_t s;
    std::string error;
    EXPECT_EQ(read_sharing_settings("work.dvx", s, error), -1);
}

// A FIFO would make a read wait for ever, /dev/zero one that never ends:
// both are refused at once, as any file that is no regular file, for the
// sharing file (read and written) and for the state.
TEST_F(SharingFiles, FilesThatAreNoFilesAreRefusedAtOnce)
{
    for (const char* kind : {"fifo", "zero", "folder"}) {
        for (const char* name : {"work.sharing", "work.sharing-state"}) {
            if (std::string(kind) == "fifo")
                ASSERT_EQ(::mkfifo(name, 0600), 0);
            else if (std::string(kind) == "zero")
                std::filesystem::create_symlink("/dev/zero", name);
            else
                std::filesystem::create_directory(name);
        }
        sharing_settings_t s;
        std::string error;
        EXPECT_EQ(read_sharing_settings("work.dvx", s, error), -1) << kind;
        EXPECT_EQ(error, "work.sharing: not a regular file, so no sharing file") << kind;
        s.publish.url = "https://h/x/";
        EXPECT_EQ(write_sharing_settings("work.dvx", s, error), -1) << kind;
        EXPECT_EQ(error, "work.sharing: not a regular file, so no sharing file") << kind;
        sharing_state_t state;
        EXPECT_EQ(read_sharing_state("work.dvx", state), -1) << kind;
        EXPECT_EQ(state.calendar_path, "work.dvx");
        for (const char* name : {"work.sharing", "work.sharing-state"})
            std::filesystem::remove(name);
    }
}

TEST_F(SharingFiles, WriteKeepsTheUsersLinesAndDropsRemovedSubscriptions)
{
    put_file("work.sharing",
             "# mine\n"
             "[publish]\n"
             "url = https://old.example/\n"
             "note=keep me\n"
             "[subscription family]\n"
             "url=https://h/family/\n"
             "[subscription gone]\n"
             "url=https://h/gone/\n"
             "[extra]\n"
             "x=1\n");
    sharing_settings_t s;
    s.publish.url = "https://new.example/alice/";
    s.subscriptions.push_back({"family", {"https://h/family2/", "bob", ""}});
    s.subscriptions.push_back({"work", {"https://h/work.ics", "", ""}});
    std::string error;
    ASSERT_EQ(write_sharing_settings("work.dvx", s, error), 0) << error;
    EXPECT_EQ(get_file("work.sharing"),
              "# mine\n"
              "[publish]\n"
              "url = https://new.example/alice/\n"
              "note=keep me\n"
              "[subscription family]\n"
              "url=https://h/family2/\n"
              "user=bob\n"
              "[extra]\n"
              "x=1\n"
              "\n"
              "[subscription work]\n"
              "url=https://h/work.ics\n");
    sharing_settings_t back;
    ASSERT_EQ(read_sharing_settings("work.dvx", back, error), 0) << error;
    ASSERT_EQ(back.subscriptions.size(), 2u);
    EXPECT_EQ(back.subscriptions[1].server.url, "https://h/work.ics");

    const std::string written = get_file("work.sharing");
    for (const char* name : {"bad/name", "Family"}) {
        s.subscriptions.push_back({name, {"https://h/x/", "", ""}});
        EXPECT_EQ(write_sharing_settings("work.dvx", s, error), -1) << name;
        s.subscriptions.pop_back();
    }
    EXPECT_EQ(get_file("work.sharing"), written);
    s.publish.url = "https://u:p@h/";
    EXPECT_EQ(write_sharing_settings("work.dvx", s, error), -1);
    EXPECT_EQ(error.find("u:p"), std::string::npos);

    // From publishing to keeping in step: [sync] is added, the old URL
    // emptied; both at once are refused.
    s.publish.url = "https://h/alice/";
    s.sync = {"https://h/alice/", "alice", ""};
    EXPECT_EQ(write_sharing_settings("work.dvx", s, error), -1);
    EXPECT_EQ(error, "A calendar is either published or kept in step with a server, not both: keep one.");
    s.publish = {};
    ASSERT_EQ(write_sharing_settings("work.dvx", s, error), 0) << error;
    ASSERT_EQ(read_sharing_settings("work.dvx", back, error), 0) << error;
    EXPECT_EQ(back.publish.url, "");
    EXPECT_EQ(back.sync.url, "https://h/alice/");
    EXPECT_EQ(back.sync.user, "alice");
    EXPECT_NE(get_file("work.sharing").find("[sync]\nurl=https://h/alice/\nuser=alice\n"), std::string::npos);
    EXPECT_NE(get_file("work.sharing").find("[publish]\nurl = \nnote=keep me\n"), std::string::npos);

    // And back: the emptied [sync] goes, as a section that says nothing;
    // one with a comment of the user's stays, emptied.
    s.sync = {};
    s.publish = {"https://h/alice/", "alice", ""};
    ASSERT_EQ(write_sharing_settings("work.dvx", s, error), 0) << error;
    EXPECT_EQ(get_file("work.sharing").find("[sync]"), std::string::npos);
    put_file("work.sharing", "[sync]\n; the phone's calendar\nurl=https://h/alice/\n[publish]\nurl=https://h/x/\n");
    s = {};
    ASSERT_EQ(write_sharing_settings("work.dvx", s, error), 0) << error;
    EXPECT_EQ(get_file("work.sharing"), "[sync]\n; the phone's calendar\nurl=\n");
}

TEST_F(SharingFiles, StateRoundTripsAnyBytes)
{
    sharing_state_t s;
    s.publish_url = "https://h/alice/work/";
    s.publish_tag = "\"tag with blank\"";
    s.publish_sync_token = "http://radicale.org/ns/sync/99";
    s.published["19960322T093000Z-19960323T103000Z-0123abcd@dravix"] = {"/alice/work/a%40dravix.ics",
                                                                        "\"etag with blank\"", 0xFEDCBA9876543210u};
    s.published["odd uid\t%:"] = {"", "", 0};
    s.published["sent@dravix"] = {"/alice/work/sent%40dravix.ics", "", 0, true};
    s.subscriptions["family"] = {"http://radicale.org/ns/sync/1234", 1'700'000'000, ""};
    s.sync_url = "https://h/alice/both/";
    s.sync_tag = "\"ctag\"";
    s.sync_token = "http://radicale.org/ns/sync/7";
    const std::string text = "BEGIN:VCALENDAR\r\nX-ODD:50% off\t:; \r\n LOCATION:a\r\nEND:VCALENDAR\r\n";
    s.synced["/alice/both/a.ics"] = {"/alice/both/a.ics", "\"e 1\"", "a@phone", 0x0123456789ABCDEFu, true, text};
    s.synced["/alice/both/task.ics"] = {"/alice/both/task.ics", "", "task", 0, false, ""};
    s.subscriptions["feed"] = {"", 0, "Cannot refresh \"feed\" from h: no answer.\nSecond line",
                               "Wed, 01 Jan 2025 00:00:00 GMT"};
    std::string error;
    ASSERT_EQ(write_sharing_state("work.dvx", s, error), 0) << error;
    sharing_state_t back;
    ASSERT_EQ(read_sharing_state("work.dvx", back), 0);
    EXPECT_EQ(back.publish_url, s.publish_url);
    EXPECT_EQ(back.publish_tag, s.publish_tag);
    EXPECT_EQ(back.publish_sync_token, s.publish_sync_token);
    ASSERT_EQ(back.published.size(), 3u);
    EXPECT_TRUE(back.published.at("sent@dravix").pending);
    EXPECT_EQ(back.published.at("sent@dravix").href, "/alice/work/sent%40dravix.ics");
    EXPECT_FALSE(back.published.at("odd uid\t%:").pending);
    const auto& e = back.published.at("19960322T093000Z-19960323T103000Z-0123abcd@dravix");
    EXPECT_EQ(e.href, "/alice/work/a%40dravix.ics");
    EXPECT_EQ(e.etag, "\"etag with blank\"");
    EXPECT_EQ(e.digest, 0xFEDCBA9876543210u);
    EXPECT_EQ(back.published.count("odd uid\t%:"), 1u);
    EXPECT_EQ(back.subscriptions.at("family").refreshed, 1'700'000'000);
    EXPECT_EQ(back.subscriptions.at("family").tag, "http://radicale.org/ns/sync/1234");
    EXPECT_EQ(back.subscriptions.at("feed").failure, s.subscriptions["feed"].failure);
    EXPECT_EQ(back.subscriptions.at("feed").modified, "Wed, 01 Jan 2025 00:00:00 GMT");
    EXPECT_EQ(back.subscriptions.at("family").modified, "");
    EXPECT_EQ(back.sync_url, s.sync_url);
    EXPECT_EQ(back.sync_tag, s.sync_tag);
    EXPECT_EQ(back.sync_token, s.sync_token);
    ASSERT_EQ(back.synced.size(), 2u);
    const synced_resource_t& a = back.synced.at("/alice/both/a.ics");
    EXPECT_EQ(a.etag, "\"e 1\"");
    EXPECT_EQ(a.uid, "a@phone");
    EXPECT_EQ(a.digest, 0x0123456789ABCDEFu);
    EXPECT_TRUE(a.held);
    EXPECT_EQ(a.text, text);
    EXPECT_FALSE(back.synced.at("/alice/both/task.ics").held);
    EXPECT_EQ(get_file("work.sharing-state").substr(0, 23), "dravix-sharing-state 1\n");
}

// Texts of a server too large for the state to read again are left out
// (unknown), each and beyond a bound of them all; the rest is kept.
TEST_F(SharingFiles, StateLeavesOutTextsTooLargeToReadAgain)
{
    sharing_state_t s;
    s.sync_url = "https://h/c/";
    const std::string lines(6 << 20, '\n'), large(3 << 20, 'x');
    s.synced["/c/0.ics"] = {"/c/0.ics", "\"0\"", "0@x", 1, false, lines};
    for (int i = 1; i <= 6; ++i) {
        const std::string href = "/c/" + std::to_string(i) + ".ics";
        s.synced[href] = {href, "\"e\"", std::to_string(i) + "@x", 1, true, large};
    }
    s.synced["/c/7.ics"] = {"/c/7.ics", "\"e\"", "7@x", 1, true, "BEGIN:VCALENDAR\r\n"};
    std::string error;
    ASSERT_EQ(write_sharing_state("work.dvx", s, error), 0) << error;
    sharing_state_t back;
    ASSERT_EQ(read_sharing_state("work.dvx", back), 0);
    ASSERT_EQ(back.synced.size(), 8u);
    std::vector<std::size_t> sizes;
    for (const auto& [key, r] : back.synced)
        sizes.push_back(r.text.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, large.size(), large.size(), large.size(), large.size(), large.size(),
                                               0, 17}));
    EXPECT_EQ(back.synced.at("/c/0.ics").uid, "0@x");
    EXPECT_FALSE(back.synced.at("/c/0.ics").held);
}

TEST_F(SharingFiles, DamagedStateReadsEmpty)
{
#define HEAD "dravix-sharing-state 1\n"
    const char* const damaged[] = {
        "",
        "dravix-sharing-state 2\n",
        "event :u :/h.ics :\"e\" :00000000000000ff\n",  // no header
        "\n" HEAD,
        HEAD "event :u :/h.ics :\"e\" :ff\n",                // short digest
        HEAD "event :u :/h.ics :\"e\" :00000000000000fg\n",  // not hex
        HEAD "event :u :/h.ics :\"e\"\n",                    // a field missing
        HEAD "event u :/h.ics :\"e\" :00000000000000ff\n",   // no ':'
        HEAD "event :u :/h.ics :%4 :00000000000000ff\n",     // broken escape
        HEAD "event : :/h.ics :\"e\" :00000000000000ff\n",   // no UID
        HEAD "subscription :f :-5 :t :\n",                   // negative time
        HEAD "subscription :f :12x :t :\n",
        HEAD "subscription :f :99999999999999999999 :t :\n",
        HEAD "subscription :f :1 :t :\nsubscription :f :2 :t :\n",  // twice
        HEAD "mystery :x\n",
        HEAD "pending :u\n",                                                     // no href
        HEAD "pending :u :/h.ics\nevent :u :/h.ics :\"e\" :00000000000000ff\n",  // twice
        "dravix-sharing-state 1",                                                // cut short
        HEAD "sync :https://h/c/ :t :k\nsynced :/c/a.ics :\"e\" :a@x :00000000000000ff :1 :BEGIN:VCAL",
        HEAD "synced :/c/a.ics :\"e\" :a@x :00000000000000ff :2 :\n",  // held neither 0 nor 1
        HEAD "synced : :\"e\" :a@x :00000000000000ff :1 :\n",          // no href
        HEAD
        "synced :/c/a.ics :\"e\" :a@x :00000000000000ff :1 :\nsynced :/c/a.ics :\"f\" :b@x "
        ":00000000000000ff :1 :\n",  // one href twice
    };
    for (const char* d : damaged) {
        put_file("work.sharing-state", d);
        sharing_state_t s;
        s.publish_url = "left over";
        EXPECT_EQ(read_sharing_state("work.dvx", s), -1) << d;
        EXPECT_TRUE(s.published.empty() && s.subscriptions.empty() && s.publish_url.empty() && s.synced.empty() &&
                    s.sync_url.empty())
            << d;
    }
    const std::string head = HEAD;
    const std::string good_event = "event :u :/h.ics :\"e\" :00000000000000ff\n";
#undef HEAD
    put_file("work.sharing-state", head + std::string(70'000, 'x') + "\n");
    sharing_state_t s;
    EXPECT_EQ(read_sharing_state("work.dvx", s), -1) << "a line beyond the bound";

    put_file("work.sharing-state", head + "publish :https://h/\n" + good_event + "subscription :f :1 :t :\n");
    ASSERT_EQ(read_sharing_state("work.dvx", s), 0) << "a state written before tags and Last-Modified were kept";
    EXPECT_EQ(s.publish_url, "https://h/");
    EXPECT_EQ(s.publish_sync_token, "");
    EXPECT_EQ(s.published.at("u").digest, 0xFFu);
    EXPECT_EQ(s.subscriptions.at("f").tag, "t");
    std::filesystem::remove("work.sharing-state");
    EXPECT_EQ(read_sharing_state("work.dvx", s), 0) << "no state yet";
    EXPECT_TRUE(s.published.empty());
}

// The lines between the window and its helper: every value is one line,
// and what is not an escape of the protocol is refused, not guessed.
TEST(HelperLines, ValuesAreOneLineAndReadBack)
{
    EXPECT_EQ(helper_line("ical", "BEGIN:VCALENDAR\r\nX:a\\b\n"), "ical BEGIN:VCALENDAR\\r\\nX:a\\\\b\\n\n");
    EXPECT_EQ(helper_value("BEGIN:VCALENDAR\\r\\nX:a\\\\b\\n"), "BEGIN:VCALENDAR\r\nX:a\\b\n");
    EXPECT_EQ(helper_value(""), "");
    EXPECT_EQ(helper_value("ends in \\"), std::nullopt);
    EXPECT_EQ(helper_value("\\t"), std::nullopt);
    EXPECT_TRUE(is_helper_key("failed-file"));
    for (const char* key : {"", "Error", "a b", "x1"})
        EXPECT_FALSE(is_helper_key(key)) << key;
}

}  // namespace
