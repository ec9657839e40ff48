// dravix sync against a real radicale server: subscriptions to a
// collection that a second client (curl) fills, and the publish of a
// calendar, checked on the server with PROPFIND and REPORT.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileio/safe_file.h"
#include "format/ical.h"
#include "support/hostile_server.h"
#include "sync/sharing.h"
#include "sync/sharing_state.h"
#include "sync/sync_env.h"

namespace {

class SyncServer : public sync_test_c {
protected:
    void SetUp() override
    {
        sync_test_c::SetUp();
        ASSERT_TRUE(server_.running()) << radicale_server_t::program << " does not run (scripts/setup.sh installs it)";
    }
    // The methods of the requests Dravix made since the last call: what a
    // sync cost, counted at the server.
    std::vector<std::string> requests()
    {
        const std::vector<std::string> all = server_.dravix_requests();
        std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return since;
    }
    // One sync that succeeds, prints out and costs the requests named.
    void expect_sync(const std::string& out, const std::vector<std::string>& cost)
    {
        requests();
        const auto r = sync();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(requests(), cost);
    }
    radicale_server_t server_;

private:
    std::size_t seen_ = 0;
};

TEST_F(SyncServer, ASubscriptionShowsWhatAnotherClientPut)
{
    const std::string family = server_.make_calendar("family");
    ASSERT_FALSE(family.empty());
    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240305T090000Z", "Swimming"));
    ASSERT_TRUE(put_event(family + "b.ics", "b@other", "20240306T180000Z", "Choir"));
    make_calendar({{"Own meeting", local_moment(2024, 3, 4, 10)}});
    put_file("work.sharing", "[subscription family]\nurl=" + family + "\nuser=alice\n");

    auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: 2 appointments, refreshed\n");
    EXPECT_EQ(r.err, "");
    r = list();
    EXPECT_EQ(r.out,
              "2024/03/04 10:00:00\tOwn meeting\n"
              "2024/03/05 09:00:00\tSwimming\n"
              "2024/03/06 18:00:00\tChoir\n");
    calendar_c book;
    ASSERT_EQ(read_book_file("work.dvx", book), 0);
    ASSERT_NE(book.find_included("data/family"), nullptr);
    EXPECT_EQ(book.find_included("data/family")->title, "family (subscribed)");
    EXPECT_EQ(get_file("work.dv~").empty(), false) << "the calendar was written with its backup";

    // Nothing changed: one small request, and the calendar is not written.
    const std::string calendar = get_file("work.dvx"), cache = get_file("data/family.dvx");
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: unchanged\n");
    EXPECT_EQ(get_file("work.dvx"), calendar);
    EXPECT_EQ(get_file("data/family.dvx"), cache);

    // Changed and deleted on the server.
    ASSERT_TRUE(put_event(family + "b.ics", "b@other", "20240307T190000Z", "Choir moved"));
    EXPECT_TRUE(curl("-X DELETE '" + family + "a.ics'").ends_with("\n200"));
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: 1 appointment, refreshed\n");
    EXPECT_EQ(get_file("work.dvx"), calendar) << "the include list did not change";
    r = list();
    EXPECT_EQ(r.out,
              "2024/03/04 10:00:00\tOwn meeting\n"
              "2024/03/07 19:00:00\tChoir moved\n");

    // Taken out of the sharing file: the include stays, and sync says so.
    put_file("work.sharing", "[subscription other]\nurl=" + family + "\n");
    r = sync();
    EXPECT_EQ(r.out,
              "other: 1 appointment, refreshed\nfamily: no longer subscribed; the calendar still includes "
              "data/family\n");
    calendar_c again;
    ASSERT_EQ(read_book_file("work.dvx", again), 0);
    EXPECT_NE(again.find_included("data/family"), nullptr);
    EXPECT_NE(again.find_included("data/other"), nullptr);
}

// Each refresh asks only for what changed since the last (sync-collection
// with the token kept in the state) and rebuilds the cache from the texts
// kept beside it; counted at the server.
TEST_F(SyncServer, ARefreshFetchesOnlyWhatChanged)
{
    const std::string family = server_.make_calendar("family");
    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240305T090000Z", "Swimming"));
    ASSERT_TRUE(put_event(family + "b.ics", "b@other", "20240306T180000Z", "Choir"));
    ASSERT_TRUE(put_event(family + "c.ics", "c@other", "20240308T120000Z", "Lunch"));
    make_calendar({});
    put_file("work.sharing", "[subscription family]\nurl=" + family + "\nuser=alice\n");
    using methods = std::vector<std::string>;
    const struct {
        const char* what;
        std::function<void()> change;
        const char* out;
        methods requests;
        const char* listed;
    } steps[] = {
        {"first",
         [] {},
         "family: 3 appointments, refreshed\n",
         {"PROPFIND", "REPORT"},
         "2024/03/05 09:00:00\tSwimming\n2024/03/06 18:00:00\tChoir\n2024/03/08 12:00:00\tLunch\n"},
        {"unchanged",
         [] {},
         "family: unchanged\n",
         {"REPORT"},
         "2024/03/05 09:00:00\tSwimming\n2024/03/06 18:00:00\tChoir\n2024/03/08 12:00:00\tLunch\n"},
        {"one changed",
         [&] { ASSERT_TRUE(put_event(family + "b.ics", "b@other", "20240307T190000Z", "Choir moved")); },
         "family: 3 appointments, refreshed\n",
         {"REPORT"},
         "2024/03/05 09:00:00\tSwimming\n2024/03/07 19:00:00\tChoir moved\n2024/03/08 12:00:00\tLunch\n"},
        {"one added",
         [&] { ASSERT_TRUE(put_event(family + "d.ics", "d@other", "20240309T080000Z", "Run")); },
         "family: 4 appointments, refreshed\n",
         {"REPORT"},
         "2024/03/05 09:00:00\tSwimming\n2024/03/07 19:00:00\tChoir moved\n2024/03/08 12:00:00\tLunch\n"
         "2024/03/09 08:00:00\tRun\n"},
        // A task is no event: a full fetch leaves it out, and so does this.
        {"task added",
         [&] {
             put_file("task.ics",
                      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second client//EN\r\nBEGIN:VTODO\r\n"
                      "UID:t@other\r\nDTSTAMP:20240101T000000Z\r\nDUE:20240310T090000Z\r\nSUMMARY:Taxes"
                      "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
             EXPECT_TRUE(curl("-X PUT -H 'Content-Type: text/calendar' --data-binary @task.ics '" + family + "t.ics'")
                             .ends_with("\n201"));
         },
         "family: 4 appointments, refreshed\n",
         {"REPORT"},
         "2024/03/05 09:00:00\tSwimming\n2024/03/07 19:00:00\tChoir moved\n2024/03/08 12:00:00\tLunch\n"
         "2024/03/09 08:00:00\tRun\n"},
        {"one deleted",
         [&] { EXPECT_TRUE(curl("-X DELETE '" + family + "a.ics'").ends_with("\n200")); },
         "family: 3 appointments, refreshed\n",
         {"REPORT"},
         "2024/03/07 19:00:00\tChoir moved\n2024/03/08 12:00:00\tLunch\n2024/03/09 08:00:00\tRun\n"},
        // The server forgot its tokens (403 valid-sync-token): the ETags of
        // all are compared and only the changed one fetched, nothing twice.
        {"token lost",
         [&] {
             std::filesystem::remove_all(server_.folder() +
                                         "/storage/collection-root/alice/family/.Radicale.cache/sync-token");
             ASSERT_TRUE(put_event(family + "c.ics", "c@other", "20240308T130000Z", "Late lunch"));
         },
         "family: 3 appointments, refreshed\n",
         {"REPORT", "PROPFIND", "PROPFIND", "REPORT"},
         "2024/03/07 19:00:00\tChoir moved\n2024/03/08 13:00:00\tLate lunch\n2024/03/09 08:00:00\tRun\n"},
        {"unchanged after",
         [] {},
         "family: unchanged\n",
         {"REPORT"},
         "2024/03/07 19:00:00\tChoir moved\n2024/03/08 13:00:00\tLate lunch\n2024/03/09 08:00:00\tRun\n"},
        // A damaged copy counts for nothing: the collection is fetched whole.
        {"copy damaged",
         [] { put_file("data/family.server", "dravix-server-copy 1\ncollection 999\n"); },
         "family: 3 appointments, refreshed\n",
         {"PROPFIND", "REPORT"},
         "2024/03/07 19:00:00\tChoir moved\n2024/03/08 13:00:00\tLate lunch\n2024/03/09 08:00:00\tRun\n"},
        {"unchanged at last",
         [] {},
         "family: unchanged\n",
         {"REPORT"},
         "2024/03/07 19:00:00\tChoir moved\n2024/03/08 13:00:00\tLate lunch\n2024/03/09 08:00:00\tRun\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        expect_sync(step.out, step.requests);
        EXPECT_EQ(list().out, step.listed);
    }
}

// A refresh whose kept copy cannot be written fails and keeps the old
// sync-token, so the next one asks for the same changes again: a change
// the copy missed is never lost from a later rebuild.
TEST_F(SyncServer, ACopyThatCannotBeWrittenKeepsTheOldToken)
{
    const std::string family = server_.make_calendar("family");
    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240305T090000Z", "Swimming"));
    ASSERT_TRUE(put_event(family + "b.ics", "b@other", "20240306T180000Z", "Choir"));
    make_calendar({});
    put_file("work.sharing", "[subscription family]\nurl=" + family + "\nuser=alice\n");
    ASSERT_EQ(sync().out, "family: 2 appointments, refreshed\n");
    const std::string kept = get_file("data/family.server");

    ASSERT_TRUE(put_event(family + "b.ics", "b@other", "20240307T190000Z", "Choir moved"));
    std::filesystem::remove("data/family.server");
    std::filesystem::create_directory("data/family.server");
    auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "family: not refreshed\n");
    EXPECT_NE(r.err.find("data/family.server"), std::string::npos) << r.err;

    // The copy as it was before the change: the change is asked for again.
    std::filesystem::remove("data/family.server");
    put_file("data/family.server", kept);
    r = sync();
    EXPECT_EQ(r.out, "family: 2 appointments, refreshed\n") << r.err;
    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240305T100000Z", "Swimming later"));
    r = sync();
    EXPECT_EQ(r.out, "family: 2 appointments, refreshed\n") << r.err;
    EXPECT_EQ(list().out, "2024/03/05 10:00:00\tSwimming later\n2024/03/07 19:00:00\tChoir moved\n");
}

// A second client PUT "SUMMARY:Lunch, Bob" with the comma unescaped.
// radicale answers 2xx but keeps the value only up to the comma: what it
// holds is byte for byte the event it had, so its ETag and the
// collection's change tag stay and "unchanged" is the truth. The cache
// must show what the server holds, whatever that is; an escaped comma
// comes through whole.
TEST_F(SyncServer, TheCacheShowsWhatTheServerHoldsAfterAnUnescapedComma)
{
    const std::string family = server_.make_calendar("family");
    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240305T090000Z", "Lunch"));
    make_calendar({});
    put_file("work.sharing", "[subscription family]\nurl=" + family + "\nuser=alice\n");
    auto r = sync();
    ASSERT_EQ(r.out, "family: 1 appointment, refreshed\n") << r.err;
    const auto first = etags(family);

    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240305T090000Z", "Lunch, Bob"));
    const std::string held = curl("'" + family + "a.ics'");
    EXPECT_NE(held.find("SUMMARY:Lunch\r\n"), std::string::npos) << held;
    EXPECT_EQ(etags(family), first) << "the server holds what it held";
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: unchanged\n");
    EXPECT_EQ(list().out, "2024/03/05 09:00:00\tLunch\n");

    // Escaped, the comma is stored, and the refresh shows the whole value.
    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240305T090000Z", "Lunch\\, Bob"));
    EXPECT_NE(etags(family), first);
    r = sync();
    EXPECT_EQ(r.out, "family: 1 appointment, refreshed\n") << r.err;
    EXPECT_EQ(list().out, "2024/03/05 09:00:00\tLunch, Bob\n");
    // Changed otherwise too, the event is fetched, its summary cut by the
    // server as before.
    ASSERT_TRUE(put_event(family + "a.ics", "a@other", "20240306T090000Z", "Dinner, Bob"));
    r = sync();
    EXPECT_EQ(r.out, "family: 1 appointment, refreshed\n") << r.err;
    EXPECT_EQ(list().out, "2024/03/06 09:00:00\tDinner\n");

    // An event the calendar cannot hold is left out, and sync says which.
    ASSERT_TRUE(put_event(family + "old.ics", "old@other", "19690720T200000Z", "Moon landing"));
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "family: 1 appointment, refreshed, 1 event left out\n");
    const std::string path = family.substr(family.find('/', 8));
    EXPECT_EQ(r.err, "dravix: Refreshed \"family\" from 127.0.0.1:" + std::to_string(server_.port()) +
                         " without 1 event:\n  " + path +
                         "old.ics: Not imported: \"Moon landing\" at line 4: it lies "
                         "outside the years 1970 to 2037.\n");
    EXPECT_EQ(list().out, "2024/03/06 09:00:00\tDinner\n");
}

// The href of an event that dravix publishes into the collection.
std::string href_of(const std::string& collection, const std::string& uid)
{
    std::string segment;
    for (const char c : uid)
        segment += c == '@' ? std::string("%40") : std::string(1, c);
    return collection.substr(collection.find('/', 8)) + segment + ".ics";
}

std::vector<std::string> uids_of_calendar()
{
    calendar_c book;
    EXPECT_EQ(read_book_file("work.dvx", book), 0);
    std::vector<std::string> uids;
    for (const ical_object_t& o : ical_objects_of(book))
        uids.push_back(o.uid);
    return uids;
}

// Edits the calendar as the window would: the appointment of the summary
// gets new comments (its UID stays), or goes.
void edit(const std::string& summary, const char* comments)
{
    calendar_c book;
    ASSERT_EQ(read_book_file("work.dvx", book), 0);
    for (one_time_appointment_c* r : book.onetime) {
        if (r->summary() != summary)
            continue;
        if (comments)
            r->set_comments(comments);
        else
            book.onetime.remove(r);
        break;
    }
    std::string error;
    ASSERT_EQ(write_book_file("work.dvx", book, true, error), 0) << error;
}

TEST_F(SyncServer, PublishMirrorsTheOwnAppointmentsAndLeavesForeignEvents)
{
    const std::string work = server_.make_calendar("work");
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(put_event(work + "foreign.ics", "foreign@phone", "20240310T080000Z", "From the phone"));
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)},
                   {"Review", local_moment(2024, 3, 5, 14)},
                   {"Lunch", local_moment(2024, 3, 6, 12)}});
    put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
    const std::vector<std::string> uids = uids_of_calendar();
    ASSERT_EQ(uids.size(), 3u);

    auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "published: 3 put, 0 deleted, 0 unchanged\n");
    auto first = etags(work);
    ASSERT_EQ(first.size(), 4u);
    for (const std::string& uid : uids)
        EXPECT_EQ(first.count(href_of(work, uid)), 1u) << uid;
    std::string events = report(work);
    for (const char* summary : {"SUMMARY:Dentist", "SUMMARY:Review", "SUMMARY:Lunch", "SUMMARY:From the phone"})
        EXPECT_NE(events.find(summary), std::string::npos) << summary;

    // Unchanged: no request changes anything.
    r = sync();
    EXPECT_EQ(r.out, "published: 0 put, 0 deleted, 3 unchanged\n");
    EXPECT_EQ(etags(work), first);

    // Edited and deleted locally.
    edit("Review", "Bring the slides");
    edit("Lunch", nullptr);
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "published: 1 put, 1 deleted, 1 unchanged\n");
    auto second = etags(work);
    EXPECT_EQ(second.size(), 3u);
    EXPECT_EQ(second.count(href_of(work, uids[2])), 0u) << "Lunch is gone";
    EXPECT_EQ(second.at(href_of(work, uids[0])), first.at(href_of(work, uids[0]))) << "Dentist untouched";
    EXPECT_NE(second.at(href_of(work, uids[1])), first.at(href_of(work, uids[1]))) << "Review put anew";
    EXPECT_EQ(second.at(work.substr(work.find('/', 8)) + "foreign.ics"),
              first.at(work.substr(work.find('/', 8)) + "foreign.ics"));
    events = report(work);
    EXPECT_NE(events.find("DESCRIPTION:Bring the slides"), std::string::npos) << events;
    EXPECT_EQ(events.find("SUMMARY:Lunch"), std::string::npos);
    EXPECT_NE(events.find("SUMMARY:From the phone"), std::string::npos);

    // Another client changed our event behind our back: the local edit
    // still wins, put once more on the server's new ETag.
    const std::string server_url = work.substr(0, work.find('/', 8));
    ASSERT_TRUE(put_event(server_url + href_of(work, uids[0]), uids[0], "20240304T100000Z", "Changed by the phone"));
    edit("Dentist", "Ask about the bill");
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "published: 1 put, 0 deleted, 1 unchanged\n");
    events = report(work);
    EXPECT_EQ(events.find("Changed by the phone"), std::string::npos);
    EXPECT_NE(events.find("DESCRIPTION:Ask about the bill"), std::string::npos);

    // The state is lost: the events are found again by their UIDs, not put
    // twice.
    std::filesystem::remove("work.sharing-state");
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "published: 2 put, 0 deleted, 0 unchanged\n");
    EXPECT_EQ(etags(work).size(), 3u);

    // Changed on the server, deleted here: deleted there all the same.
    ASSERT_TRUE(put_event(server_url + href_of(work, uids[1]), uids[1], "20240305T140000Z", "Changed again"));
    edit("Review", nullptr);
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "published: 0 put, 1 deleted, 1 unchanged\n");
    EXPECT_EQ(etags(work).count(href_of(work, uids[1])), 0u);
    EXPECT_EQ(etags(work).size(), 2u);
}

// dravix sync work.dvx in a child process that arm() prepares, for one
// that ends itself where a seam says, as a kill would: its exit status.
int killed_sync(const std::function<void()>& arm)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        arm();
        run({"sync", "work.dvx"});
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
constexpr int KILLED = 9;

// The UID of the calendar's appointment of the summary.
std::string uid_of(const std::string& summary)
{
    calendar_c book;
    EXPECT_EQ(read_book_file("work.dvx", book), 0);
    for (const ical_object_t& o : ical_objects_of(book))
        if (o.text.find("SUMMARY:" + summary + "\r\n") != std::string::npos)
            return o.uid;
    return {};
}

// A sync killed after its first PUT, before any state knew the answer: the
// event it put is known all the same, so when its appointment is deleted
// the next sync deletes it, and nothing stays on the server that no
// appointment stands for.
TEST_F(SyncServer, APublishKilledAfterItsFirstPutLeavesNothingStray)
{
    const std::string work = server_.make_calendar("work");
    ASSERT_TRUE(put_event(work + "foreign.ics", "foreign@phone", "20240310T080000Z", "From the phone"));
    const std::string foreign = work.substr(work.find('/', 8)) + "foreign.ics";
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)},
                   {"Review", local_moment(2024, 3, 5, 14)},
                   {"Lunch", local_moment(2024, 3, 6, 12)}});
    put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
    ASSERT_EQ(killed_sync([] { set_publish_hook([](const std::string&) { ::_exit(KILLED); }); }), KILLED);
    auto held = etags(work);
    ASSERT_EQ(held.size(), 2u) << "the first PUT reached the server";
    held.erase(foreign);
    std::string first;
    for (const char* summary : {"Dentist", "Review", "Lunch"})
        if (held.count(href_of(work, uid_of(summary))) > 0)
            first = summary;
    ASSERT_FALSE(first.empty());

    edit(first, nullptr);
    auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "published: 2 put, 1 deleted, 0 unchanged\n");
    std::vector<std::string> expected{foreign};
    for (const std::string& uid : uids_of_calendar())
        expected.push_back(href_of(work, uid));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> on_server;
    for (const auto& [href, etag] : etags(work))
        on_server.push_back(href);
    EXPECT_EQ(on_server, expected);
    r = sync();
    EXPECT_EQ(r.out, "published: 0 put, 0 deleted, 2 unchanged\n");
}

// Another client deletes one published event and edits another: each
// publish looks at the collection (one request when nothing changed) and
// puts them back as Dravix has them; its own writes are no change of
// another's in the next run. Counted at the server.
TEST_F(SyncServer, PublishRestoresWhatAnotherClientDeletedOrChanged)
{
    const std::string work = server_.make_calendar("work");
    ASSERT_TRUE(put_event(work + "foreign.ics", "foreign@phone", "20240310T080000Z", "From the phone"));
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)},
                   {"Review", local_moment(2024, 3, 5, 14)},
                   {"Lunch", local_moment(2024, 3, 6, 12)}});
    put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
    const std::string server_url = work.substr(0, work.find('/', 8));
    const std::string dentist = server_url + href_of(work, uid_of("Dentist"));
    const std::string review = server_url + href_of(work, uid_of("Review"));
    using methods = std::vector<std::string>;
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    const struct {
        const char* what;
        std::function<void()> change;
        const char* out;
        methods requests;
        std::size_t members;  // on the server, the phone's own included
    } steps[] = {
        {"first",
         [] {},
         "published: 3 put, 0 deleted, 0 unchanged\n",
         {"PROPFIND", "PROPFIND", "PUT", "PUT", "PUT"},
         4},
        {"unchanged", [] {}, "published: 0 put, 0 deleted, 3 unchanged\n", {"REPORT"}, 4},
        {"deleted and changed there",
         [&] {
             EXPECT_TRUE(curl("-X DELETE '" + dentist + "'").ends_with("\n200"));
             ASSERT_TRUE(put_event(review, uid_of("Review"), "20240305T150000Z", "Changed by the phone"));
             ASSERT_TRUE(put_event(work + "added.ics", "added@phone", "20240311T080000Z", "Added by the phone"));
         },
         "published: 0 put, 0 deleted, 1 unchanged, 2 restored\n",
         {"REPORT", "PUT", "PUT"},
         5},
        {"after the restore", [] {}, "published: 0 put, 0 deleted, 3 unchanged\n", {"REPORT"}, 5},
        // The server forgot its tokens (403 valid-sync-token): the ETags of
        // all members are compared instead.
        {"token lost",
         [&] {
             std::filesystem::remove_all(server_.folder() +
                                         "/storage/collection-root/alice/work/.Radicale.cache/sync-token");
             EXPECT_TRUE(curl("-X DELETE '" + review + "'").ends_with("\n200"));
         },
         "published: 0 put, 0 deleted, 2 unchanged, 1 restored\n",
         {"REPORT", "PROPFIND", "PROPFIND", "PUT"},
         5},
        {"unchanged at last", [] {}, "published: 0 put, 0 deleted, 3 unchanged\n", {"REPORT"}, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        expect_sync(step.out, step.requests);
        const std::string events = report(work);
        for (const char* summary :
             {"SUMMARY:Dentist\r\n", "SUMMARY:Review\r\n", "SUMMARY:Lunch\r\n", "SUMMARY:From the phone\r\n"})
            EXPECT_NE(events.find(summary), std::string::npos) << summary;
        EXPECT_EQ(events.find("Changed by the phone"), std::string::npos);
        EXPECT_EQ(etags(work).size(), step.members) << "the phone's own events stay";
    }
}

// A restore the server refuses (the other client moved the event: its UID
// lies at another href now) is tried again by the next run, which asks for
// the collection's changes since the same token.
TEST_F(SyncServer, ARestoreThatFailedIsTriedAgain)
{
    const std::string work = server_.make_calendar("work");
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
    put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
    ASSERT_EQ(sync().code, 0);
    const std::string uid = uid_of("Dentist");
    const std::string ours = work.substr(0, work.find('/', 8)) + href_of(work, uid);
    EXPECT_TRUE(curl("-X DELETE '" + ours + "'").ends_with("\n200"));
    ASSERT_TRUE(put_event(work + "moved.ics", uid, "20240304T110000Z", "Moved by the phone"));

    auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "published: 0 put, 0 deleted, 0 unchanged, 1 failed\n");
    EXPECT_NE(r.err.find("Cannot publish to"), std::string::npos) << r.err;
    EXPECT_TRUE(curl("-X DELETE '" + work + "moved.ics'").ends_with("\n200"));
    expect_sync("published: 0 put, 0 deleted, 0 unchanged, 1 restored\n", {"REPORT", "PUT"});
    EXPECT_EQ(etags(work).count(href_of(work, uid)), 1u);
    expect_sync("published: 0 put, 0 deleted, 1 unchanged\n", {"REPORT"});
}

// A server that sends no ETag for a PUT: the ETag the next look finds at
// our href is taken as ours while the event is unchanged here, so our own
// writes are not restored run after run, and a later change by another
// client still is.
TEST_F(SyncServer, WithoutAnEtagForAPutTheNextLookTellsOurs)
{
    const std::string work = server_.make_calendar("work");
    // A server that answers each PUT without its ETag.
    proxy_c proxy("etagless_proxy.py " + std::to_string(server_.port()));
    ASSERT_NE(proxy.port(), 0);
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}, {"Review", local_moment(2024, 3, 5, 14)}});
    const std::string path = work.substr(work.find('/', 8));
    put_file("work.sharing",
             "[publish]\nurl=http://127.0.0.1:" + std::to_string(proxy.port()) + path + "\nuser=alice\n");
    const auto stored_etags = [] {
        sharing_state_t state;
        EXPECT_EQ(read_sharing_state("work.dvx", state), 0);
        std::map<std::string, std::string> found;
        for (const auto& [uid, e] : state.published)
            found[e.href] = e.etag;
        return found;
    };

    expect_sync("published: 2 put, 0 deleted, 0 unchanged\n", {"PROPFIND", "PROPFIND", "PUT", "PUT"});
    const std::map<std::string, std::string> none{{href_of(work, uid_of("Dentist")), ""},
                                                  {href_of(work, uid_of("Review")), ""}};
    EXPECT_EQ(stored_etags(), none) << "the PUTs came without ETags";
    expect_sync("published: 0 put, 0 deleted, 2 unchanged\n", {"REPORT"});
    EXPECT_EQ(stored_etags(), etags(work));
    expect_sync("published: 0 put, 0 deleted, 2 unchanged\n", {"REPORT"});

    const std::string review = work.substr(0, work.find('/', 8)) + href_of(work, uid_of("Review"));
    ASSERT_TRUE(put_event(review, uid_of("Review"), "20240305T150000Z", "Changed by the phone"));
    expect_sync("published: 0 put, 0 deleted, 1 unchanged, 1 restored\n", {"REPORT", "PUT"});
    expect_sync("published: 0 put, 0 deleted, 2 unchanged\n", {"REPORT"});
    const std::string events = report(work);
    EXPECT_NE(events.find("SUMMARY:Review\r\n"), std::string::npos) << events;
    EXPECT_EQ(events.find("Changed by the phone"), std::string::npos) << events;
}

TEST_F(SyncServer, AnEventOfAnotherAtOurPlaceIsLeftAlone)
{
    const std::string work = server_.make_calendar("work");
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}, {"Review", local_moment(2024, 3, 5, 14)}});
    put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
    const std::vector<std::string> uids = uids_of_calendar();
    const std::string server_url = work.substr(0, work.find('/', 8));
    ASSERT_TRUE(put_event(server_url + href_of(work, uids[0]), "someone-else@phone", "20240301T080000Z", "Theirs"));

    auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "published: 1 put, 0 deleted, 0 unchanged, 1 failed\n");
    EXPECT_NE(r.err.find("another event"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message";
    const std::string events = report(work);
    EXPECT_NE(events.find("SUMMARY:Theirs"), std::string::npos);
    EXPECT_EQ(events.find("SUMMARY:Dentist"), std::string::npos);
    EXPECT_NE(events.find("SUMMARY:Review"), std::string::npos);

    // Never taken over, however often sync runs.
    r = sync();
    EXPECT_EQ(r.out, "published: 0 put, 0 deleted, 1 unchanged, 1 failed\n");
    EXPECT_NE(report(work).find("SUMMARY:Theirs"), std::string::npos);
}

// The state file is text a user may edit: an entry that points one of our
// UIDs at another href never leads to a foreign event being deleted or
// written over.
TEST_F(SyncServer, AStateEntryAtAForeignHrefIsNotFollowed)
{
    const std::string work = server_.make_calendar("work");
    ASSERT_TRUE(put_event(work + "foreign.ics", "foreign@phone", "20240310T080000Z", "From the phone"));
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}, {"Review", local_moment(2024, 3, 5, 14)}});
    put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
    ASSERT_EQ(sync().code, 0);
    const std::vector<std::string> uids = uids_of_calendar();
    const std::string foreign = work.substr(work.find('/', 8)) + "foreign.ics";
    sharing_state_t state;
    ASSERT_EQ(read_sharing_state("work.dvx", state), 0);
    for (const std::string& uid : uids)
        state.published.at(uid).href = foreign;
    std::string error;
    ASSERT_EQ(write_sharing_state("work.dvx", state, error), 0) << error;

    edit("Dentist", nullptr);
    edit("Review", "Changed");
    const auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "published: 1 put, 0 deleted, 0 unchanged\n");
    const std::string events = report(work);
    EXPECT_NE(events.find("SUMMARY:From the phone"), std::string::npos) << events;
    EXPECT_NE(events.find("DESCRIPTION:Changed"), std::string::npos) << events;
    EXPECT_EQ(etags(work).count(href_of(work, uids[1])), 1u);
}

// A subscription to a plain .ics address: fetched again only when its
// ETag changed (the server answers 304 to the ETag of the last fetch).
using SyncFeed = sync_test_c;

TEST_F(SyncFeed, AFeedIsFetchedAgainOnlyWhenItChanged)
{
    hostile_server_t feed;
    ASSERT_TRUE(feed.running()) << hostile_server_t::interpreter << " does not run";
    make_calendar({{"Own meeting", local_moment(2026, 1, 5, 8)}});
    put_file("work.sharing", "[subscription feed]\nurl=" + feed.url("/feed.ics") + "\n");

    // A calendar of the user's by the cache's name is never written over.
    std::filesystem::create_directory("data");
    put_file("data/feed.dvx", get_file("work.dvx"));
    auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "feed: not refreshed\n");
    EXPECT_NE(r.err.find("data/feed.dvx is a calendar that this subscription did not make"), std::string::npos)
        << r.err;
    EXPECT_EQ(get_file("data/feed.dvx"), get_file("work.dvx"));
    std::filesystem::remove("data/feed.dvx");

    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");
    r = run({"list", "work.dvx", "--from", "2026/01/05", "--to", "2026/01/06"});
    EXPECT_EQ(r.out, "2026/01/05 08:00:00\tOwn meeting\n2026/01/05 09:00:00\tFeed event\n");
    r = sync();
    EXPECT_EQ(r.out, "feed: unchanged\n");

    // Without its cache the feed is fetched whole again.
    std::filesystem::remove("data/feed.dvx");
    r = sync();
    EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");
}

// A feed from a plain file server, which sends Last-Modified and no ETag:
// fetched whole once, then answered 304 ("unchanged") as long as its date
// stays.
TEST_F(SyncFeed, AFeedWithoutEtagIsAskedIfModifiedSince)
{
    hostile_server_t feed;
    ASSERT_TRUE(feed.running()) << hostile_server_t::interpreter << " does not run";
    make_calendar({});
    put_file("work.sharing", "[subscription feed]\nurl=" + feed.url("/static.ics") + "\n");
    auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");
    const std::string cache = get_file("data/feed.dvx");
    for (int i = 0; i < 2; ++i) {
        r = sync();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "feed: unchanged\n");
    }
    EXPECT_EQ(get_file("data/feed.dvx"), cache);
    EXPECT_EQ(curl("'" + feed.url("/static-count") + "'"), "200 1, 304 2\n200");
}

// A feed whose ETag is longer than any real one: the tag is not kept, so
// the state file stays one that reads (with what it knows of publishing),
// and the feed is fetched whole each time.
TEST_F(SyncFeed, AnOverlongEtagIsNotKeptInTheState)
{
    hostile_server_t feed;
    ASSERT_TRUE(feed.running()) << hostile_server_t::interpreter << " does not run";
    make_calendar({});
    put_file("work.sharing", "[subscription feed]\nurl=" + feed.url("/long-etag.ics") + "\n");
    for (int i = 0; i < 2; ++i) {
        const auto r = sync();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");
        sharing_state_t state;
        ASSERT_EQ(read_sharing_state("work.dvx", state), 0) << "the state written must read";
        EXPECT_EQ(state.subscriptions["feed"].tag, "");
        EXPECT_NE(state.subscriptions["feed"].refreshed, 0);
    }
}

// A failure that quotes what a server sent (here an href of 80 000 bytes):
// the message is cut, and the state still reads.
TEST_F(SyncFeed, AFailureQuotingAnOverlongHrefIsCut)
{
    hostile_server_t server;
    ASSERT_TRUE(server.running()) << hostile_server_t::interpreter << " does not run";
    make_calendar({});
    put_file("work.sharing", "[subscription odd]\nurl=" + server.url("/xml/longhref/") + "\n");
    const auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Cannot refresh \"odd\" from 127.0.0.1:"), std::string::npos) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 4000u);
    sharing_state_t state;
    ASSERT_EQ(read_sharing_state("work.dvx", state), 0) << "the state written must read";
    EXPECT_TRUE(state.subscriptions["odd"].failure.starts_with("Cannot refresh \"odd\" from 127.0.0.1:"));
    EXPECT_LE(state.subscriptions["odd"].failure.size(), 2048u);
}

// dravix sync from another folder: the cache, the state and the include
// it adds are the calendar's, beside it; nothing lands in the current
// folder.
TEST_F(SyncFeed, SyncFromAnotherFolderKeepsItAllBesideTheCalendar)
{
    hostile_server_t feed;
    ASSERT_TRUE(feed.running()) << hostile_server_t::interpreter << " does not run";
    make_calendar({{"Own meeting", local_moment(2026, 1, 5, 8)}});
    std::filesystem::create_directories("cal");
    std::filesystem::create_directories("elsewhere");
    std::filesystem::rename("work.dvx", "cal/w.dvx");
    put_file("cal/w.sharing", "[subscription feed]\nurl=" + feed.url("/feed.ics") + "\n");
    const std::string listed = "2026/01/05 08:00:00\tOwn meeting\n2026/01/05 09:00:00\tFeed event\n";

    std::filesystem::current_path("elsewhere");
    auto r = run({"sync", "../cal/w.dvx"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");
    EXPECT_TRUE(std::filesystem::is_regular_file("../cal/data/feed.dvx"));
    EXPECT_TRUE(std::filesystem::is_regular_file("../cal/w.sharing-state"));
    EXPECT_TRUE(std::filesystem::is_empty(".")) << "nothing in the current folder";
    EXPECT_EQ(run({"list", "../cal/w.dvx", "--from", "2026/01/05", "--to", "2026/01/06"}).out, listed);
    r = run({"sync", "../cal/w.dvx"});
    EXPECT_EQ(r.out, "feed: unchanged\n") << r.err;
    std::filesystem::current_path("..");

    calendar_c book;
    ASSERT_EQ(read_book_file("cal/w.dvx", book), 0) << book.error_text();
    EXPECT_NE(book.find_included("data/feed"), nullptr) << "the name stays relative";
    EXPECT_EQ(run({"list", "cal/w.dvx", "--from", "2026/01/05", "--to", "2026/01/06"}).out, listed);
}

// A first refresh killed once its cache is in place, before the state says
// so, or whose state write failed, or whose state is lost: the cache says
// whose it is, and the next sync takes it up.
TEST_F(SyncFeed, ACutFirstRefreshIsFinishedByTheNext)
{
    hostile_server_t feed;
    ASSERT_TRUE(feed.running()) << hostile_server_t::interpreter << " does not run";
    make_calendar({{"Own meeting", local_moment(2026, 1, 5, 8)}});
    put_file("work.sharing", "[subscription feed]\nurl=" + feed.url("/feed.ics") + "\n");
    const std::string listed = "2026/01/05 08:00:00\tOwn meeting\n2026/01/05 09:00:00\tFeed event\n";
    // A first refresh writes the cache, then the calendar (its include),
    // then the state.
    const auto on_write = [](int nth, int answer) {
        auto writes = std::make_shared<int>(0);
        set_replace_hook([=](replace_point p) {
            if (p != replace_point::create_temp || ++*writes != nth)
                return 0;
            if (answer == KILLED)
                ::_exit(KILLED);
            return answer;
        });
    };

    ASSERT_EQ(killed_sync([&] { on_write(2, KILLED); }), KILLED);
    ASSERT_TRUE(std::filesystem::exists("data/feed.dvx"));
    ASSERT_FALSE(std::filesystem::exists("work.sharing-state"));
    auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(run({"list", "work.dvx", "--from", "2026/01/05", "--to", "2026/01/06"}).out, listed);

    make_calendar({{"Own meeting", local_moment(2026, 1, 5, 8)}});
    std::filesystem::remove_all("data");
    std::filesystem::remove("work.sharing-state");
    on_write(3, EIO);
    r = sync();
    set_replace_hook({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("work.sharing-state"), std::string::npos) << r.err;
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");

    std::filesystem::remove("work.sharing-state");
    r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "feed: 1 appointment, refreshed\n");
    EXPECT_EQ(run({"list", "work.dvx", "--from", "2026/01/05", "--to", "2026/01/06"}).out, listed);
}

// The temporary files that killed writes of the sharing file, the state and
// the caches left are swept as the calendar's own are: those older than
// the sync's lock, and no file that only looks like one.
TEST_F(SyncFeed, StaleTemporariesOfSharingAreSwept)
{
    hostile_server_t feed;
    ASSERT_TRUE(feed.running()) << hostile_server_t::interpreter << " does not run";
    make_calendar({});
    put_file("work.sharing", "[subscription feed]\nurl=" + feed.url("/feed.ics") + "\n");
    ASSERT_EQ(sync().code, 0);
    const std::vector<std::string> stale = {"work.sharing-state.~a1B2c3", "work.sharing.~x9y8z7",
                                            "data/feed.dvx.~Qw3rty", "data/feed.server.~Zx81ab"};
    const std::vector<std::string> kept = {"work.sharing-state.backup", "data/feed.dvx.~fresh1",
                                           "data/other.dvx.~a1B2c3"};
    for (const std::string& name : stale)
        put_file(name, "left by a killed write");
    for (const std::string& name : kept)
        put_file(name, "not ours to remove");
    const utimbuf long_ago{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    for (const std::string& name : stale)
        ASSERT_EQ(::utime(name.c_str(), &long_ago), 0);
    for (const char* name : {"work.sharing-state.backup", "data/other.dvx.~a1B2c3"})
        ASSERT_EQ(::utime(name, &long_ago), 0);

    const auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

// On a terminal, a refused login is asked about once, without echo, and
// the request made again with the password typed.
TEST_F(SyncServer, ARefusedLoginIsAskedAboutOnTheTerminal)
{
    const std::string work = server_.make_calendar("work");
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
    put_file("work.sharing", "[publish]\nurl=" + work + "\nuser=alice\n");
    std::filesystem::remove(".netrc");
    const std::string terminal = std::string(DRAVIX_TEST_DATA) + "/../sync/terminal.py";
    const std::string prompt = "Password for alice at 127.0.0.1:" + std::to_string(server_.port()) + ": ";
    EXPECT_EQ(shell_output("/usr/bin/python3 " + terminal + " secret " DRAVIX_PROGRAM " sync work.dvx"),
              prompt + "\npublished: 1 put, 0 deleted, 0 unchanged\nexit 0\n");
    EXPECT_EQ(etags(work).size(), 1u);

    // A wrong one is asked once only.
    edit("Dentist", "Moved");
    EXPECT_EQ(shell_output("/usr/bin/python3 " + terminal + " guess " DRAVIX_PROGRAM " sync work.dvx"),
              prompt + "\npublished: 0 put, 0 deleted, 0 unchanged, 1 failed\ndravix: Cannot publish to 127.0.0.1:" +
                  std::to_string(server_.port()) +
                  ": The server refused the user name or password (401). 1 change waits for the next sync.\nexit 1\n");
}

}  // namespace
