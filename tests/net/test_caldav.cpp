// The CalDAV requests against Debian's radicale (events put by a second
// client through curl, conditional writes, a wrong password, a server that
// is down or serves a self-signed certificate) and against the misbehaving
// server (failure statuses, hostile XML, a feed and its ETag).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "net/caldav.h"
#include "net/multistatus.h"
#include "support/hostile_server.h"
#include "support/radicale_server.h"
#include "support/shell_output.h"
#include "support/self_signed_cert.h"

namespace {

std::string event_text(const std::string& uid, const std::string& summary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//second client//EN\r\n"
           "BEGIN:VEVENT\r\nUID:" +
           uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260105T090000Z\r\nDTEND:20260105T100000Z\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class CaldavTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << "could not start " << radicale_server_t::program;
        target.url = server.make_calendar("work");
        ASSERT_FALSE(target.url.empty());
        target.login.user = radicale_server_t::user;
        target.login.password = radicale_server_t::password;
    }

    // PUT by a second client: curl, from a file written out here.
    void curl_put(const std::string& name, const std::string& ical)
    {
        const std::string file = server.folder() + "/upload.ics";
        std::ofstream(file, std::ios::binary) << ical;
        const std::string code = shell_output(
            "curl -s -o /dev/null -w '%{http_code}' -u alice:secret -H "
            "'Content-Type: text/calendar' -T '" +
            file + "' '" + target.url + name + "'");
        ASSERT_TRUE(code == "201" || code == "204") << name << ": " << code;
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
    std::string path(const std::string& name) const { return "/alice/work/" + name; }

    radicale_server_t server;
    caldav_target_t target;
};

TEST_F(CaldavTest, ChangeTagChangesWithEveryChange)
{
    std::string empty_tag, tag, again;
    caldav_error_t error;
    ASSERT_EQ(caldav_change_tag(target, empty_tag, error), 0) << error.text;
    EXPECT_FALSE(empty_tag.empty());
    curl_put("a.ics", event_text("a@test", "First"));
    ASSERT_EQ(caldav_change_tag(target, tag, error), 0) << error.text;
    EXPECT_NE(tag, empty_tag);
    ASSERT_EQ(caldav_change_tag(target, again, error), 0) << error.text;
    EXPECT_EQ(again, tag);
    curl_put("a.ics", event_text("a@test", "Changed"));
    ASSERT_EQ(caldav_change_tag(target, again, error), 0) << error.text;
    EXPECT_NE(again, tag);
}

TEST_F(CaldavTest, FetchAllAndListSeeTheEventsOfASecondClient)
{
    curl_put("a.ics", event_text("a@test", "Dentist"));
    curl_put("b%20c.ics", event_text("b@test", "Choir"));
    std::vector<caldav_item_t> items;
    caldav_error_t error;
    ASSERT_EQ(caldav_fetch_all(target, items, error), 0) << error.text;
    ASSERT_EQ(items.size(), 2u);
    std::sort(items.begin(), items.end(), [](const auto& x, const auto& y) { return x.href < y.href; });
    EXPECT_EQ(items[0].href, path("a.ics"));
    EXPECT_EQ(items[1].href, path("b%20c.ics"));
    EXPECT_NE(items[0].data.find("UID:a@test"), std::string::npos) << items[0].data;
    EXPECT_NE(items[0].data.find("SUMMARY:Dentist"), std::string::npos);
    EXPECT_NE(items[1].data.find("SUMMARY:Choir"), std::string::npos);
    for (const auto& item : items) {
        ASSERT_GE(item.etag.size(), 3u);
        EXPECT_EQ(item.etag.front(), '"');
        EXPECT_EQ(item.etag.back(), '"');
    }

    std::vector<caldav_item_t> listed;
    ASSERT_EQ(caldav_list(target, listed, error), 0) << error.text;
    std::sort(listed.begin(), listed.end(), [](const auto& x, const auto& y) { return x.href < y.href; });
    ASSERT_EQ(listed.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(listed[i].href, items[i].href);
        EXPECT_EQ(listed[i].etag, items[i].etag);
        EXPECT_TRUE(listed[i].data.empty());
    }
}

TEST_F(CaldavTest, ConditionalPutAndDelete)
{
    caldav_error_t error;
    std::string etag1, etag2, unused;
    ASSERT_EQ(caldav_put(target, "ours.ics", event_text("ours@dravix", "One"), "", etag1, error), 0) << error.text;
    EXPECT_FALSE(etag1.empty());

    // New, but there already.
    EXPECT_EQ(caldav_put(target, "ours.ics", event_text("ours@dravix", "Two"), "", unused, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::precondition);
    EXPECT_EQ(error.status, 412);
    EXPECT_EQ(error.text, "An event of this name is on the server already (412).");

    ASSERT_EQ(caldav_put(target, path("ours.ics"), event_text("ours@dravix", "Two"), etag1, etag2, error), 0)
        << error.text;
    EXPECT_NE(etag2, etag1);
    std::vector<caldav_item_t> items;
    ASSERT_EQ(caldav_list(target, items, error), 0) << error.text;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].etag, etag2);

    // Changed behind our back: a stale ETag.
    EXPECT_EQ(caldav_put(target, "ours.ics", event_text("ours@dravix", "Three"), etag1, unused, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::precondition);
    EXPECT_EQ(error.text, "The event was changed on the server in the meantime (412).");
    EXPECT_EQ(caldav_delete(target, "ours.ics", etag1, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::precondition);

    ASSERT_EQ(caldav_delete(target, "ours.ics", etag2, error), 0) << error.text;
    ASSERT_EQ(caldav_list(target, items, error), 0) << error.text;
    EXPECT_TRUE(items.empty());
    // Already gone counts as deleted.
    EXPECT_EQ(caldav_delete(target, "ours.ics", etag2, error), 0) << error.text;
}

TEST_F(CaldavTest, WrongPasswordIsRefusedWithoutShowingIt)
{
    target.login.password = "not-the-Secret-42";
    std::string tag;
    caldav_error_t error;
    ASSERT_EQ(caldav_change_tag(target, tag, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::unauthorized);
    EXPECT_EQ(error.status, 401);
    EXPECT_EQ(error.text, "The server refused the user name or password (401).");
    EXPECT_EQ(error.text.find("not-the-Secret-42"), std::string::npos);
}

TEST_F(CaldavTest, PasswordFromNetrc)
{
    const std::string netrc = server.folder() + "/netrc";
    std::ofstream(netrc) << "machine 127.0.0.1\n  login alice\n  password secret\n";
    std::filesystem::permissions(netrc, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    target.login.password.clear();
    target.login.netrc_file = netrc;
    std::string tag;
    caldav_error_t error;
    EXPECT_EQ(caldav_change_tag(target, tag, error), 0) << error.text;
    target.login.user.clear();
    EXPECT_EQ(caldav_change_tag(target, tag, error), 0) << error.text;
}

TEST_F(CaldavTest, ServerDown)
{
    server.stop();
    std::vector<caldav_item_t> items;
    caldav_error_t error;
    ASSERT_EQ(caldav_fetch_all(target, items, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::transport);
    EXPECT_EQ(error.cause, http_failure::connect);
    EXPECT_EQ(error.text, "The server " + host() + " could not be reached: it may be down, or the network is missing.");
}

TEST_F(CaldavTest, NoCalendarHere)
{
    std::string tag;
    caldav_error_t error;
    target.url = server.url("/alice/");  // the user's home, a collection of calendars
    EXPECT_EQ(caldav_change_tag(target, tag, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::bad_answer);
    EXPECT_EQ(error.text, "The address is not a CalDAV calendar collection.");
}

// A feed from the CalDAV server: one resource of the collection by GET.
TEST_F(CaldavTest, FeedOfOneResource)
{
    curl_put("a.ics", event_text("a@test", "Dentist"));
    caldav_target_t feed = target;
    feed.url = target.url + "a.ics";
    bool unchanged = true;
    std::string data;
    feed_version_t version;
    caldav_error_t error;
    ASSERT_EQ(feed_fetch(feed, {}, unchanged, data, version, error), 0) << error.text;
    EXPECT_FALSE(unchanged);
    EXPECT_NE(data.find("SUMMARY:Dentist"), std::string::npos);
    EXPECT_FALSE(version.etag.empty());
}

// Where an href points, from a collection on 127.0.0.1:5232.
TEST(DavHref, ResolvedAgainstTheCollection)
{
    dav_location_t collection;
    ASSERT_EQ(dav_location_of("http://127.0.0.1:5232/alice/work/?x=1", collection), 0);
    EXPECT_EQ(collection.origin, "http://127.0.0.1:5232");
    EXPECT_EQ(collection.path, "/alice/work/");
    const struct {
        const char* href;
        const char* path;  // "" for refused
    } cases[] = {
        {"/alice/work/a.ics", "/alice/work/a.ics"},
        {"a%40b.ics", "/alice/work/a%40b.ics"},
        {"uid@host.ics", "/alice/work/uid@host.ics"},
        {"http://127.0.0.1:5232/alice/work/b.ics", "/alice/work/b.ics"},
        {"HTTP://127.0.0.1:5232/alice/work/b.ics", "/alice/work/b.ics"},
        {"https://127.0.0.1:5232/alice/work/b.ics", ""},  // another scheme is another server
        {"http://127.0.0.1:5233/alice/work/b.ics", ""},
        {"http://evil.example/alice/work/b.ics", ""},
        {"/alice/work/a b.ics", ""},
        {"/alice/work/a.ics?x", ""},
        {"/alice/work/a\r\n.ics", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dav_path_of_href(collection, c.href), c.path) << c.href;

    // The scheme's own port named or left out is one server.
    const struct {
        const char* collection;
        const char* href;
        const char* path;
    } ports[] = {
        {"https://dav.example/alice/", "https://dav.example:443/alice/b.ics", "/alice/b.ics"},
        {"https://DAV.example:443/alice/", "https://dav.example/alice/b.ics", "/alice/b.ics"},
        {"http://dav.example:80/alice/", "http://dav.example/alice/b.ics", "/alice/b.ics"},
        {"http://dav.example/alice/", "http://dav.example:443/alice/b.ics", ""},
        {"https://dav.example/alice/", "https://dav.example:80/alice/b.ics", ""},
        {"http://dav.example:8/alice/", "http://dav.example:80/alice/b.ics", ""},
    };
    for (const auto& c : ports) {
        ASSERT_EQ(dav_location_of(c.collection, collection), 0) << c.collection;
        EXPECT_EQ(dav_path_of_href(collection, c.href), c.path) << c.collection << " " << c.href;
    }

    EXPECT_TRUE(dav_same_path("/alice/work/", "/alice/work"));
    EXPECT_TRUE(dav_same_path("/alice/my%20work/", "/alice/my work/"));
    EXPECT_TRUE(dav_same_path("/%61lice/", "/alice/"));
    EXPECT_FALSE(dav_same_path("/alice/work/", "/alice/work2/"));
    EXPECT_EQ(dav_location_of("ftp://127.0.0.1/x", collection), -1);
}

// ---- TLS -----------------------------------------------------------------

TEST(CaldavTls, SelfSignedIsRefusedUnlessNamedAsCaFile)
{
    const self_signed_cert_t cert;
    ASSERT_TRUE(cert.made()) << cert.output();
    radicale_server_t server(cert.cert(), cert.key());
    ASSERT_TRUE(server.running());
    caldav_target_t target;
    target.url = server.make_calendar("work");
    ASSERT_EQ(target.url.substr(0, 8), "https://");
    target.login = {radicale_server_t::user, radicale_server_t::password, "", ""};

    std::string tag;
    caldav_error_t error;
    ASSERT_EQ(caldav_change_tag(target, tag, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::transport);
    EXPECT_EQ(error.cause, http_failure::tls_untrusted);
    EXPECT_EQ(error.text, "The server 127.0.0.1:" + std::to_string(server.port()) +
                              " sent a certificate that is not trusted (self-signed or from an unknown authority)."
                              " If you trust this server, name its certificate or its authority as the CA file for "
                              "it.");

    target.login.ca_file = cert.cert();
    EXPECT_EQ(caldav_change_tag(target, tag, error), 0) << error.text;
    EXPECT_FALSE(tag.empty());

    // The right certificate for another name.
    target.url.replace(target.url.find("127.0.0.1"), 9, "localhost");
    ASSERT_EQ(caldav_change_tag(target, tag, error), -1);
    EXPECT_EQ(error.cause, http_failure::tls_untrusted);
    EXPECT_EQ(error.text, "The server localhost:" + std::to_string(server.port()) +
                              " sent a certificate made out for another name.");
}

// ---- the misbehaving server ----------------------------------------------

class CaldavHostileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()); }
    caldav_target_t at(const std::string& path) const
    {
        caldav_target_t t;
        t.url = server.url(path);
        return t;
    }
    hostile_server_t server;
};

TEST_F(CaldavHostileTest, FailureStatuses)
{
    const struct {
        long status;
        caldav_failure kind;
        const char* text;
    } cases[] = {
        {500, caldav_failure::server, "The server had an internal error (500)."},
        {503, caldav_failure::server, "The server is not available at the moment (503)."},
        {401, caldav_failure::unauthorized, "The server refused the user name or password (401)."},
        {403, caldav_failure::unauthorized, "The server does not allow this user to do that (403)."},
        {404, caldav_failure::not_found, "The server has no calendar at this address (404)."},
        {405, caldav_failure::bad_answer, "The address is not a CalDAV calendar (405)."},
        {501, caldav_failure::bad_answer, "The address is not a CalDAV calendar (501)."},
        {507, caldav_failure::server, "The server has no room for the event (507)."},
        {599, caldav_failure::server, "The server could not carry out the request (599)."},
        {410, caldav_failure::not_found, "The server has no calendar at this address (410)."},
        {400, caldav_failure::bad_answer, "The server refused the request (400)."},
        {200, caldav_failure::bad_answer, "The server gave an unexpected answer (200)."},
    };
    for (const auto& c : cases) {
        std::string tag;
        caldav_error_t error;
        EXPECT_EQ(caldav_change_tag(at("/status/" + std::to_string(c.status) + "/"), tag, error), -1);
        EXPECT_EQ(error.kind, c.kind) << c.status;
        EXPECT_EQ(error.status, c.status);
        EXPECT_EQ(error.text, c.text);
    }
    std::string etag;
    caldav_error_t error;
    EXPECT_EQ(caldav_put(at("/status/500/"), "x.ics", "BEGIN:VCALENDAR\r\n", "", etag, error), -1);
    EXPECT_EQ(error.text, "The server had an internal error (500).");
    EXPECT_EQ(caldav_delete(at("/status/404/"), "x.ics", "\"e\"", error), 0) << error.text;
    EXPECT_EQ(caldav_delete(at("/status/500/"), "x.ics", "\"e\"", error), -1);
    EXPECT_EQ(error.kind, caldav_failure::server);
}

TEST_F(CaldavHostileTest, HugeAnswerIsTooLarge)
{
    std::vector<caldav_item_t> items;
    caldav_error_t error;
    EXPECT_EQ(caldav_fetch_all(at("/big-chunked"), items, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::transport);
    EXPECT_EQ(error.cause, http_failure::too_large);
}

// Answers that are no multistatus, or one meant to make the reader read a
// local file, expand entities without end or recurse deep.
TEST_F(CaldavHostileTest, HostileXmlIsRefused)
{
    for (const char* name : {"garbage", "html", "xxe", "laughs", "deep"}) {
        std::vector<caldav_item_t> items;
        caldav_error_t error;
        EXPECT_EQ(caldav_fetch_all(at(std::string("/xml/") + name + "/"), items, error), -1) << name;
        EXPECT_EQ(error.kind, caldav_failure::bad_answer) << name;
        EXPECT_EQ(error.text, "The server sent an answer that could not be read (no valid WebDAV multistatus).");
        EXPECT_TRUE(items.empty());
    }
}

TEST_F(CaldavHostileTest, HrefsResolvedAgainstTheCollection)
{
    std::vector<caldav_item_t> items;
    caldav_error_t error;
    ASSERT_EQ(caldav_list(at("/xml/hrefs/"), items, error), 0) << error.text;
    // The collection itself and the member on another server are left out.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/xml/hrefs/a%20b.ics", "\"e1\""},
        {"/xml/hrefs/d.ics", "\"e3\""},
        {"/xml/hrefs/gone.ics", ""},
    };
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].href, expected[i].first);
        EXPECT_EQ(items[i].etag, expected[i].second);
    }

    // Listed without their data, the members would drop out of a fetch
    // that says it is whole.
    EXPECT_EQ(caldav_fetch_all(at("/xml/hrefs/"), items, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::bad_answer);
    EXPECT_EQ(error.text, "The server sent the event /xml/hrefs/a%20b.ics without its data.");
    EXPECT_TRUE(items.empty());

    std::string tag;
    EXPECT_EQ(caldav_change_tag(at("/xml/hrefs/"), tag, error), 0) << error.text;
    EXPECT_EQ(tag, "");  // a calendar without ctag or sync-token
    EXPECT_EQ(caldav_change_tag(at("/xml/plain/"), tag, error), -1);
    EXPECT_EQ(error.text, "The address is not a CalDAV calendar collection.");
}

TEST_F(CaldavHostileTest, MultigetAnswersForEveryHrefAsked)
{
    std::vector<caldav_item_t> items;
    caldav_error_t error;
    // A member answered with its own 404 is gone; one not answered at all
    // fails the fetch, or it would pass for removed.
    ASSERT_EQ(caldav_multiget(at("/xml/multiget/"), {"a.ics", "/xml/multiget/c.ics"}, items, error), 0) << error.text;
    // x.ics, not asked for, is not kept.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].href, "/xml/multiget/%61.ics");
    EXPECT_EQ(items[0].etag, "\"a1\"");

    EXPECT_EQ(caldav_multiget(at("/xml/multiget/"), {"a.ics", "b.ics"}, items, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::bad_answer);
    EXPECT_EQ(error.text, "The server did not send the event b.ics that was asked for.");
    EXPECT_TRUE(items.empty());

    // Each batch within the answer limit, but all of them together beyond
    // what one refresh may hold.
    caldav_target_t target = at("/multiget/");
    target.limits.max_answer_bytes = 256 << 10;
    std::vector<std::string> hrefs;
    for (int i = 0; i < 20000; ++i)
        hrefs.push_back("/multiget/" + std::to_string(i) + ".ics");
    EXPECT_EQ(caldav_multiget(target, hrefs, items, error), -1);
    EXPECT_EQ(error.text, "The server sent more events than one refresh can hold.");
    EXPECT_TRUE(items.empty());
    hrefs.resize(1000);
    ASSERT_EQ(caldav_multiget(target, hrefs, items, error), 0) << error.text;
    EXPECT_EQ(items.size(), 1000u);
}

TEST_F(CaldavHostileTest, SyncChangesCutShortForeverStayBounded)
{
    // Each part is within the answer limit, but their sum would grow until
    // the rounds run out.
    caldav_target_t target = at("/cut-short/");
    target.limits.max_answer_bytes = 64 << 10;
    std::vector<caldav_item_t> changes;
    std::string token;
    caldav_error_t error;
    EXPECT_EQ(caldav_sync_changes(target, "t-0", changes, token, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::bad_answer);
    EXPECT_EQ(error.text, "The server sent more changes of the calendar than one refresh can hold.");
    EXPECT_TRUE(changes.empty());

    // Two tokens in turn never move on either.
    EXPECT_EQ(caldav_sync_changes(at("/cut-short-cycle/"), "t-0", changes, token, error), -1);
    EXPECT_EQ(error.text, "The server sent the changes of the calendar without a new sync-token.");
}

TEST_F(CaldavHostileTest, FeedAndItsEtag)
{
    bool unchanged = true;
    std::string data;
    feed_version_t version;
    caldav_error_t error;
    ASSERT_EQ(feed_fetch(at("/feed.ics"), {}, unchanged, data, version, error), 0) << error.text;
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(data.substr(0, 17), "BEGIN:VCALENDAR\r\n");
    EXPECT_NE(data.find("SUMMARY:Feed event"), std::string::npos);
    EXPECT_EQ(version.etag, "\"feed-1\"");
    EXPECT_EQ(version.last_modified, "");

    ASSERT_EQ(feed_fetch(at("/feed.ics"), {"\"feed-1\"", ""}, unchanged, data, version, error), 0) << error.text;
    EXPECT_TRUE(unchanged);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(version.etag, "\"feed-1\"");

    ASSERT_EQ(feed_fetch(at("/feed.ics"), {"\"feed-0\"", ""}, unchanged, data, version, error), 0) << error.text;
    EXPECT_FALSE(unchanged);

    // A static file server's feed: a Last-Modified date, no ETag.
    ASSERT_EQ(feed_fetch(at("/static.ics"), {}, unchanged, data, version, error), 0) << error.text;
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(version.etag, "");
    EXPECT_EQ(version.last_modified, "Wed, 01 Jan 2025 00:00:00 GMT");
    ASSERT_EQ(feed_fetch(at("/static.ics"), version, unchanged, data, version, error), 0) << error.text;
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(version.last_modified, "Wed, 01 Jan 2025 00:00:00 GMT");

    EXPECT_EQ(feed_fetch(at("/echo"), {}, unchanged, data, version, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::bad_answer);
    EXPECT_EQ(error.text, "The address does not lead to an iCalendar file.");
    EXPECT_EQ(feed_fetch(at("/status/404"), {}, unchanged, data, version, error), -1);
    EXPECT_EQ(error.kind, caldav_failure::not_found);
    EXPECT_EQ(error.text, "The server has no calendar file at this address (404).");
}

}  // namespace
