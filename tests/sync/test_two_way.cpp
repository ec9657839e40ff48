// dravix sync of a calendar kept in step with a collection of a real
// radicale server, both ways: curl is the other device, putting, changing
// and deleting events there; what each side did must reach the other, and
// nothing be lost or doubled. Requests are counted in the server's log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "format/ical.h"
#include "sync/sharing_state.h"
#include "sync/sync_env.h"
#include "sync/two_way.h"

namespace {

// Edits the calendar as the window would, in its list (so it keeps the
// identity it went by): the appointment of the summary gets a new summary
// and start, or goes.
void edit(const std::string& summary, const char* new_summary, std::time_t new_start = 0)
{
    calendar_c book;
    ASSERT_EQ(read_book_file("work.dvx", book), 0);
    for (one_time_appointment_c* r : book.onetime) {
        if (r->summary() != summary)
            continue;
        if (!new_summary) {
            book.onetime.remove(r);
            break;
        }
        r->set_summary(new_summary);
        if (new_start)
            r->set_start(new_start);
        break;
    }
    std::string error;
    ASSERT_EQ(write_book_file("work.dvx", book, true, error), 0) << error;
}

class TwoWay : public sync_test_c {
protected:
    void SetUp() override
    {
        sync_test_c::SetUp();
        ASSERT_TRUE(server_.running()) << radicale_server_t::program << " does not run (scripts/setup.sh installs it)";
        url_ = server_.make_calendar("both");
        ASSERT_FALSE(url_.empty());
        path_ = url_.substr(url_.find('/', 8));
        put_file("work.sharing", "[sync]\nurl=" + url_ + "\nuser=alice\n");
    }

    // The methods of Dravix's requests since the last call.
    std::vector<std::string> requests()
    {
        const std::vector<std::string> all = server_.dravix_requests();
        std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return since;
    }
    // A sync that succeeds with this line and costs these requests.
    void expect_sync(const std::string& line, const std::vector<std::string>& cost = {})
    {
        requests();
        const auto r = sync();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "synced: " + line + "\n");
        if (!cost.empty()) {
            EXPECT_EQ(requests(), cost);
        }
    }

    // "SUMMARY START" of each appointment of the calendar, sorted (the
    // comments' last line after " | " when there are comments).
    static std::vector<std::string> here()
    {
        calendar_c book;
        EXPECT_EQ(read_book_file("work.dvx", book), 0);
        std::vector<std::string> found;
        for (const one_time_appointment_c* r : book.onetime) {
            std::string line = std::string(r->summary()) + " " + std::to_string(r->start());
            const std::string comments(r->comments());
            if (!comments.empty())
                line += " | " + comments.substr(comments.rfind('\n') + 1);
            found.push_back(line);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // The SUMMARY of each event on the server, sorted; one with the
    // marker line of a kept copy is told by " (kept)".
    std::vector<std::string> there() const
    {
        const std::string all = report(url_);
        std::vector<std::string> found;
        for (std::size_t at = all.find("BEGIN:VEVENT"); at != std::string::npos;
             at = all.find("BEGIN:VEVENT", at + 1)) {
            const std::string event = all.substr(at, all.find("END:VEVENT", at) - at);
            const std::size_t s = event.find("\nSUMMARY:") + 9;
            std::string summary = event.substr(s, event.find_first_of("\r\n", s) - s);
            if (event.find("Kept from this computer") != std::string::npos)
                summary += " (kept)";
            found.push_back(summary);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    bool put_there(const std::string& name, const std::string& uid, const std::string& start,
                   const std::string& summary) const
    {
        return put_event(url_ + name, uid, start, summary);
    }
    // PUT of a VCALENDAR holding component (its lines) at name in the
    // collection: the HTTP status.
    std::string put_text(const std::string& name, const std::string& component) const
    {
        put_file("put.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second client//EN\r\n" + component + "END:VCALENDAR\r\n");
        const std::string out = curl("-X PUT -H 'Content-Type: text/calendar' --data-binary @put.ics '" + url_ + name +
                                     "'");
        return out.substr(out.rfind('\n') + 1);
    }
    std::string delete_there(const std::string& href) const
    {
        const std::string out = curl("-X DELETE '" + server_.url(href) + "'");
        return out.substr(out.rfind('\n') + 1);
    }
    // The href of the one event on the server whose text holds `text`.
    std::string href_holding(const std::string& text) const
    {
        for (const auto& [href, etag] : etags(url_)) {
            const std::string body = curl("'" + server_.url(href) + "'");
            if (body.find(text) != std::string::npos)
                return href;
        }
        return {};
    }

    // "Review" synced and then edited here, "Gym" new here, and what
    // another device needs to write over both meanwhile.
    struct meanwhile_t {
        std::string review;  // href
        std::string review_uid;
        std::string gym_uid;
    };
    meanwhile_t review_and_gym_changed_here()
    {
        meanwhile_t m;
        make_calendar({{"Review", local_moment(2024, 3, 5, 14)}});
        expect_sync("1 to the server");
        m.review = href_holding("SUMMARY:Review");
        const std::string text = curl("'" + server_.url(m.review) + "'");
        const std::size_t u = text.find("UID:") + 4;
        m.review_uid = text.substr(u, text.find('\r', u) - u);
        edit("Review", "Review here");
        add_here("Gym", local_moment(2024, 3, 7, 18));
        calendar_c book;
        EXPECT_EQ(read_book_file("work.dvx", book), 0);
        for (const ical_object_t& o : ical_objects_of(book))
            if (o.text.find("SUMMARY:Gym") != std::string::npos)
                m.gym_uid = o.uid;
        return m;
    }
    // What the other device writes meanwhile.
    bool write_over(const meanwhile_t& m) const
    {
        const bool review = put_event(server_.url(m.review), m.review_uid, "20240305T150000Z", "Review on the phone");
        return put_there("other.ics", m.gym_uid, "20240307T190000Z", "Gym on the phone") && review;
    }

    // Adds a one-time appointment to work.dvx.
    static void add_here(const std::string& summary, std::time_t start)
    {
        calendar_c book;
        ASSERT_EQ(read_book_file("work.dvx", book), 0);
        add(book, summary, start);
        std::string error;
        ASSERT_EQ(write_book_file("work.dvx", book, true, error), 0) << error;
    }

    radicale_server_t server_;
    std::string url_, path_;

private:
    std::size_t seen_ = 0;
};

std::string at(int day, int hour)
{
    return std::to_string(local_moment(2024, 3, day, hour));
}

TEST_F(TwoWay, EventsMadeOnEachSideAppearOnTheOther)
{
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T140000Z", "From the phone"));

    expect_sync("1 from the server, 1 to the server");
    EXPECT_EQ(here(), (std::vector<std::string>{"Dentist " + at(4, 10), "From the phone " + at(5, 14)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist", "From the phone"}));

    // Our own PUT is known by its ETag: nothing moves, one request.
    expect_sync("unchanged", {"REPORT"});
    EXPECT_EQ(here().size(), 2u);
    EXPECT_EQ(etags(url_).size(), 2u);
}

// Two calendar files kept in step with one collection, as two computers
// would: what dravix add, change and remove do in either reaches the other.
TEST_F(TwoWay, TwoCalendarsOfOneCollectionStayEqual)
{
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
    ASSERT_EQ(run({"new", "phone.dvx"}).code, 0);
    put_file("phone.sharing", "[sync]\nurl=" + url_ + "\nuser=alice\n");
    const auto summaries = [](const std::string& file) {
        const auto r = run({"list", file, "--from", "2024/03/01", "--to", "2024/03/31"});
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    ASSERT_EQ(run({"add", "phone.dvx", "2024/03/06 09:00", "Made", "on", "the", "phone"}).code, 0);
    expect_sync("1 to the server");
    EXPECT_EQ(run({"sync", "phone.dvx"}).out, "synced: 1 from the server, 1 to the server\n");
    expect_sync("1 from the server");
    EXPECT_EQ(summaries("work.dvx"), summaries("phone.dvx"));

    ASSERT_EQ(run({"change", "phone.dvx", "2024/03/04 10:00", "Dentist", "--summary", "Dentist at 11", "--start",
                   "2024/03/04 11:00"})
                  .code,
              0);
    ASSERT_EQ(run({"remove", "work.dvx", "2024/03/06 09:00", "Made on the phone"}).code, 0);
    EXPECT_EQ(run({"sync", "phone.dvx"}).out, "synced: 1 to the server\n");
    expect_sync("1 from the server, 1 deleted on the server");
    EXPECT_EQ(run({"sync", "phone.dvx"}).out, "synced: 1 deleted here\n");
    EXPECT_EQ(summaries("work.dvx"), summaries("phone.dvx"));
    EXPECT_NE(summaries("work.dvx").find("Dentist at 11"), std::string::npos);
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist at 11"}));
}

// A change and a deletion on each side go across; a move keeps the event's
// href (a PUT with If-Match), never a delete and a new one.
TEST_F(TwoWay, ChangesAndDeletionsGoBothWays)
{
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)},
                   {"Review", local_moment(2024, 3, 5, 14)},
                   {"Lunch", local_moment(2024, 3, 6, 12)},
                   {"Gym", local_moment(2024, 3, 7, 18)}});
    expect_sync("4 to the server");
    const std::string dentist = href_holding("SUMMARY:Dentist"), gym = href_holding("SUMMARY:Gym");
    ASSERT_FALSE(dentist.empty());

    edit("Dentist", "Dentist (moved)", local_moment(2024, 3, 4, 11));
    edit("Review", nullptr);
    const std::string uid = curl("'" + server_.url(gym) + "'");
    const std::size_t u = uid.find("UID:") + 4;
    ASSERT_TRUE(put_event(server_.url(gym), uid.substr(u, uid.find('\r', u) - u), "20240307T190000Z", "Gym later"));
    ASSERT_EQ(delete_there(href_holding("SUMMARY:Lunch")), "200");

    requests();
    expect_sync("1 from the server, 1 to the server, 1 deleted here, 1 deleted on the server");
    EXPECT_EQ(here(), (std::vector<std::string>{"Dentist (moved) " + at(4, 11), "Gym later " + at(7, 19)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist (moved)", "Gym later"}));
    EXPECT_EQ(href_holding("SUMMARY:Dentist (moved)"), dentist);
    expect_sync("unchanged", {"REPORT"});
}

// Both sides changed one event: the server's version is the appointment,
// ours is kept beside it with a fresh UID and the marker line, and put on
// the server; the user is told.
TEST_F(TwoWay, AnEventChangedOnBothSidesKeepsBoth)
{
    make_calendar({{"Review", local_moment(2024, 3, 5, 14)}, {"Lunch", local_moment(2024, 3, 6, 12)}});
    expect_sync("2 to the server");
    const std::string review = href_holding("SUMMARY:Review");
    const std::string text = curl("'" + server_.url(review) + "'");
    const std::size_t u = text.find("UID:") + 4;
    const std::string uid = text.substr(u, text.find('\r', u) - u);

    edit("Review", "Review here");
    ASSERT_TRUE(put_event(server_.url(review), uid, "20240305T150000Z", "Review on the phone"));
    requests();
    const auto r = sync();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "synced: 1 from the server, 1 to the server, 1 conflict kept as a copy\n");
    EXPECT_EQ(r.err,
              "dravix: 1 event was changed here and on the server; the server's version is in the calendar, this "
              "computer's is kept beside it, marked \"Kept from this computer: changed here while another device "
              "changed it\".\n");
    EXPECT_EQ(here(), (std::vector<std::string>{"Lunch " + at(6, 12),
                                                "Review here " + at(5, 14) +
                                                    " | Kept from this computer: changed here while another device "
                                                    "changed it",
                                                "Review on the phone " + at(5, 15)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Lunch", "Review here (kept)", "Review on the phone"}));
    EXPECT_EQ(href_holding("SUMMARY:Review on the phone"), review);
    EXPECT_NE(href_holding("SUMMARY:Review here"), review);
    expect_sync("unchanged", {"REPORT"});
}

// A change on one side and a deletion on the other keep the change, in
// both directions.
TEST_F(TwoWay, AChangeAgainstADeletionKeepsTheChange)
{
    make_calendar({{"Review", local_moment(2024, 3, 5, 14)}, {"Lunch", local_moment(2024, 3, 6, 12)}});
    expect_sync("2 to the server");
    const std::string review = href_holding("SUMMARY:Review"), lunch = href_holding("SUMMARY:Lunch");
    const std::string text = curl("'" + server_.url(review) + "'");
    const std::size_t u = text.find("UID:") + 4;

    edit("Review", nullptr);
    ASSERT_TRUE(put_event(server_.url(review), text.substr(u, text.find('\r', u) - u), "20240305T150000Z",
                          "Review on the phone"));
    edit("Lunch", "Lunch here");
    ASSERT_EQ(delete_there(lunch), "200");

    expect_sync("1 from the server, 1 to the server");
    EXPECT_EQ(here(), (std::vector<std::string>{"Lunch here " + at(6, 12), "Review on the phone " + at(5, 15)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Lunch here", "Review on the phone"}));
    expect_sync("unchanged");
}

// Several changes made while offline go out in one sync, each as one
// request; a single change on the server costs the one REPORT that brings
// it (its data comes with it).
TEST_F(TwoWay, OfflineChangesGoOutAndEachChangeCostsOneRequest)
{
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)},
                   {"Review", local_moment(2024, 3, 5, 14)},
                   {"Lunch", local_moment(2024, 3, 6, 12)}});
    // The first: the collection's tag, then every event at once.
    expect_sync("3 to the server", {"PROPFIND", "REPORT", "PUT", "PUT", "PUT"});
    expect_sync("unchanged", {"REPORT"});

    edit("Dentist", "Dentist moved", local_moment(2024, 3, 4, 16));
    edit("Dentist moved", "Dentist moved again");
    edit("Review", nullptr);
    add_here("Gym", local_moment(2024, 3, 7, 18));
    expect_sync("2 to the server, 1 deleted on the server", {"REPORT", "PUT", "DELETE", "PUT"});
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist moved again", "Gym", "Lunch"}));

    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240308T090000Z", "From the phone"));
    expect_sync("1 from the server", {"REPORT"});
    edit("Lunch", "Lunch moved");
    expect_sync("1 to the server", {"REPORT", "PUT"});
    expect_sync("unchanged", {"REPORT"});
}

// Radicale answers a token it no longer knows with 403 valid-sync-token:
// the events are compared by their ETags and matched by UID, none doubled.
// So is a lost state: every event is found again by its UID.
TEST_F(TwoWay, ALostTokenOrStateReconcilesWithoutDuplicates)
{
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}, {"Review", local_moment(2024, 3, 5, 14)}});
    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T140000Z", "From the phone"));
    expect_sync("1 from the server, 2 to the server");

    ASSERT_TRUE(put_there("tablet.ics", "tablet@device", "20240306T140000Z", "From the tablet"));
    std::filesystem::remove_all(server_.folder() + "/storage/collection-root/alice/both/.Radicale.cache/sync-token");
    expect_sync("1 from the server", {"REPORT", "PROPFIND", "PROPFIND", "REPORT"});
    EXPECT_EQ(here().size(), 4u);
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist", "From the phone", "From the tablet", "Review"}));

    // Without the state no side can be told to have changed first: an
    // event that differs is kept both ways, the equal ones are matched.
    std::filesystem::remove("work.sharing-state");
    edit("Review", "Review changed");
    expect_sync("1 from the server, 1 to the server, 1 conflict kept as a copy");
    EXPECT_EQ(here(), (std::vector<std::string>{
                          "Dentist " + at(4, 10), "From the phone " + at(5, 14), "From the tablet " + at(6, 14),
                          "Review " + at(5, 14),
                          "Review changed " + at(5, 14) +
                              " | Kept from this computer: changed here while another device changed it"}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist", "From the phone", "From the tablet", "Review",
                                                 "Review changed (kept)"}));
    expect_sync("unchanged", {"REPORT"});
}

// dravix sync work.dvx in a child that ends itself, as a kill would, at
// the n-th mark of the run's seam (after meanwhile, given each mark's
// number): its exit status (KILLED when it was).
constexpr int KILLED = 9;
int sync_killed_at(int n, const std::function<void(int)>& meanwhile = {})
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int seen = 0;
        set_two_way_hook([&] {
            if (meanwhile)
                meanwhile(seen + 1);
            if (++seen == n)
                ::_exit(KILLED);
        });
        run({"sync", "work.dvx"});
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A run cut off after each step that leaves a mark (the look at the
// server, the save of the calendar, each PUT and DELETE), then run again:
// both sides end equal, nothing doubled, nothing lost.
TEST_F(TwoWay, ARunKilledAfterAnyStepIsFinishedByTheNext)
{
    const std::vector<std::string> expected_here{
        "Dentist moved " + at(4, 11),
        "From the phone " + at(8, 9),
        "Gym " + at(7, 18),
        "Lunch on the phone " + at(6, 13),
        "Review here " + at(5, 14) + " | Kept from this computer: changed here while another device changed it",
        "Review on the phone " + at(5, 15)};
    const std::vector<std::string> expected_there{"Dentist moved",      "From the phone",     "Gym",
                                                  "Lunch on the phone", "Review here (kept)", "Review on the phone"};
    // Marks of a whole run: the look, the save, 3 PUTs (Dentist, Gym, the
    // kept copy) and 1 DELETE (Old).
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE("killed at mark " + std::to_string(n));
        url_ = server_.make_calendar("killed-" + std::to_string(n));
        ASSERT_FALSE(url_.empty());
        put_file("work.sharing", "[sync]\nurl=" + url_ + "\nuser=alice\n");
        std::filesystem::remove("work.sharing-state");
        make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)},
                       {"Review", local_moment(2024, 3, 5, 14)},
                       {"Lunch", local_moment(2024, 3, 6, 12)},
                       {"Old", local_moment(2024, 3, 1, 9)}});
        expect_sync("4 to the server");
        const auto uid_at = [&](const std::string& href) {
            const std::string text = curl("'" + server_.url(href) + "'");
            const std::size_t u = text.find("UID:") + 4;
            return text.substr(u, text.find('\r', u) - u);
        };
        const std::string review = href_holding("SUMMARY:Review"), lunch = href_holding("SUMMARY:Lunch");

        edit("Dentist", "Dentist moved", local_moment(2024, 3, 4, 11));
        edit("Review", "Review here");
        edit("Old", nullptr);
        add_here("Gym", local_moment(2024, 3, 7, 18));
        ASSERT_TRUE(put_event(server_.url(review), uid_at(review), "20240305T150000Z", "Review on the phone"));
        ASSERT_TRUE(put_event(server_.url(lunch), uid_at(lunch), "20240306T130000Z", "Lunch on the phone"));
        ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240308T090000Z", "From the phone"));

        const int status = sync_killed_at(n);
        EXPECT_EQ(status, n <= 6 ? KILLED : 0);
        const auto r = sync();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(here(), expected_here);
        EXPECT_EQ(there(), expected_there);
        expect_sync("unchanged");
    }
}

// More than a few deletions at once on either side are refused until the
// user says they are meant.
TEST_F(TwoWay, ManyDeletionsAtOnceWaitForTheUsersWord)
{
    std::vector<std::pair<std::string, std::time_t>> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.emplace_back("Event " + std::to_string(i), local_moment(2024, 3, i, 9));
    make_calendar(twelve);
    expect_sync("12 to the server");

    for (int i = 1; i <= 6; ++i)
        ASSERT_EQ(delete_there(href_holding("SUMMARY:Event " + std::to_string(i) + "\r")), "200");
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    const std::string refused =
        " at once, so nothing was changed. If that is meant, run: dravix sync "
        "--allow-deletes work.dvx\nIf not (an older copy of the calendar was put back, or "
        "the calendar on " +
        host +
        " was emptied), remove work.sharing-state and run dravix sync work.dvx again: the "
        "events of both sides are then matched by their UIDs, and none is deleted.\n";
    auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "synced: not synced\n");
    EXPECT_EQ(r.err, "dravix: The sync would delete 6 appointments here and 0 events on " + host + refused);
    EXPECT_EQ(here().size(), 12u);
    r = run({"sync", "work.dvx", "--allow-deletes"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "synced: 6 deleted here\n");
    EXPECT_EQ(here().size(), 6u);

    for (int i = 7; i <= 12; ++i)
        edit("Event " + std::to_string(i), nullptr);
    r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix: The sync would delete 0 appointments here and 6 events on " + host + refused);
    EXPECT_EQ(etags(url_).size(), 6u);
    r = run({"sync", "--allow-deletes", "work.dvx"});
    EXPECT_EQ(r.out, "synced: 6 deleted on the server\n");
    EXPECT_EQ(etags(url_).size(), 0u);

    // So are as many events changed there into what the calendar cannot
    // hold: they would leave the calendar.
    make_calendar({});
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(put_there(std::to_string(i) + ".ics", std::to_string(i) + "@phone",
                              "2024030" + std::to_string(i) + "T090000Z", "Event " + std::to_string(i)));
    expect_sync("6 from the server");
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(put_there(std::to_string(i) + ".ics", std::to_string(i) + "@phone", "19600305T090000Z",
                              "Event " + std::to_string(i)));
    r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravix: The sync would delete 6 appointments here and 0 events on " + host + refused);
    EXPECT_EQ(here().size(), 6u);
}

// An older copy of the calendar put back: the events made since are not
// deleted there; the way the refusal names keeps both sides whole, and
// the event changed since is kept in both versions.
TEST_F(TwoWay, AnOlderCopyPutBackLosesNothingTheWayTheRefusalSays)
{
    std::vector<std::pair<std::string, std::time_t>> two;
    for (int i = 1; i <= 2; ++i)
        two.emplace_back("Event " + std::to_string(i), local_moment(2024, 3, i, 9));
    make_calendar(two);
    expect_sync("2 to the server");
    std::filesystem::copy_file("work.dvx", "older.dvx");
    for (int i = 3; i <= 8; ++i)
        add_here("Event " + std::to_string(i), local_moment(2024, 3, i, 9));
    edit("Event 1", "Event 1 moved", local_moment(2024, 3, 1, 11));
    expect_sync("7 to the server");

    std::filesystem::copy_file("older.dvx", "work.dvx", std::filesystem::copy_options::overwrite_existing);
    auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("delete 0 appointments here and 6 events on "), std::string::npos) << r.err;
    EXPECT_EQ(etags(url_).size(), 8u);

    std::filesystem::remove("work.sharing-state");
    expect_sync("7 from the server, 1 to the server, 1 conflict kept as a copy");
    std::vector<std::string> all = {"Event 1 " + at(1, 9) +
                                        " | Kept from this computer: changed here while another device changed it",
                                    "Event 1 moved " + at(1, 11)};
    for (int i = 2; i <= 8; ++i)
        all.push_back("Event " + std::to_string(i) + " " + at(i, 9));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(here(), all);
    EXPECT_EQ(etags(url_).size(), 9u);
    expect_sync("unchanged", {"REPORT"});
}

// Events of other programs in the forms they write come in once and then
// stay agreed: the calendar's file keeps all the export compares, so no
// sync puts them back. Also the appointments of this computer in every
// form the editor makes, after a lost state (compared by their texts).
TEST_F(TwoWay, WhatCameInIsNotSentBack)
{
    const char* events[] = {
        "UID:a@phone\r\nDTSTART;VALUE=DATE:20240305\r\nDTEND;VALUE=DATE:20240307\r\nSUMMARY:Two days\r\n",
        "UID:b@phone\r\nDTSTART;TZID=Europe/Berlin:20240305T090000\r\nDTEND;TZID=Europe/Berlin:20240305T100000\r\n"
        "SUMMARY:In Berlin\r\nDESCRIPTION:First line\\nSecond line, with a comma\r\nPRIORITY:1\r\n"
        "STATUS:CONFIRMED\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:x\r\nEND:VALARM\r\n",
        "UID:c@phone\r\nDTSTART:20240306T120000\r\nDURATION:PT2H\r\nSUMMARY:Floating\r\nLOCATION:Room 1\r\n"
        "X-PHONE-COLOUR:red\r\n",
        "UID:d@phone\r\nDTSTART:20240307T080000Z\r\nSUMMARY:No end\r\nX-DRAVIX-STATUS:IN-PROGRESS\r\n",
    };
    int i = 0;
    for (const char* e : events)
        ASSERT_EQ(put_text(std::to_string(i++) + ".ics",
                           std::string("BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\n") + e + "END:VEVENT\r\n"),
                  "201");
    {
        calendar_c book("Work", false);
        auto day = std::make_unique<one_time_appointment_c>(false);
        day->set_created(local_moment(2024, 1, 1, 12));
        day->set_start(local_moment(2024, 3, 8, 0));
        day->set_all_day(true);
        day->set_texts("Holiday", "Line one\r\nLine two; with, marks");
        day->set_priority(PRIORITY_HIGH);
        day->set_notice_lead(600);
        book.onetime.add(std::move(day));
        auto weekly = std::make_unique<recurring_appointment_c>(false);
        weekly->set_created(local_moment(2024, 1, 1, 12));
        weekly->set_start(local_moment(2024, 3, 4, 9));
        weekly->set_duration(1800);
        weekly->set_summary("Standup");
        weekly->set_unit(UNIT_WEEK);
        weekly->set_count(1);
        weekly->set_until(local_moment(2024, 4, 30, 9));
        weekly->set_exclusions({local_moment(2024, 3, 11, 9)});
        recurring_appointment_c& series = *weekly;
        book.repeating.add(std::move(weekly));
        one_time_appointment_c& moved = book.change_occurrence(series, local_moment(2024, 3, 18, 9));
        moved.set_start(local_moment(2024, 3, 18, 11));
        moved.set_summary("Standup, later");
        std::string error;
        ASSERT_EQ(write_book_file("work.dvx", book, false, error), 0) << error;
    }
    expect_sync("4 from the server, 2 to the server");
    expect_sync("unchanged", {"REPORT"});
    const auto etags_before = etags(url_);

    std::filesystem::remove("work.sharing-state");
    expect_sync("unchanged");
    EXPECT_EQ(etags(url_), etags_before);
    EXPECT_EQ(here().size(), 6u);
}

// A run that cannot reach the server or save the calendar changes
// nothing and says what to do; the next one takes it all up.
TEST_F(TwoWay, AFailedRunChangesNothingAndIsTakenUpAgain)
{
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
    expect_sync("1 to the server");
    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T140000Z", "From the phone"));
    edit("Dentist", "Dentist moved");
    const std::string calendar = get_file("work.dvx"), state = get_file("work.sharing-state");

    put_file("work.sharing", "[sync]\nurl=http://127.0.0.1:1/alice/both/\nuser=alice\n");
    auto r = sync();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "synced: not synced\n");
    EXPECT_EQ(r.err.substr(0, 35), "dravix: Cannot sync with 127.0.0.1:");
    put_file("work.sharing", "[sync]\nurl=" + url_ + "\nuser=alice\n");

    ::chmod("work.dvx", 0444);
    r = sync();
    ::chmod("work.dvx", 0644);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "synced: not synced\n");
    EXPECT_EQ(r.err, "dravix: work.dvx: is write-protected\nNothing was sent to 127.0.0.1:" +
                         std::to_string(server_.port()) + ".\n");
    EXPECT_EQ(get_file("work.dvx"), calendar);
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist", "From the phone"}));

    expect_sync("1 from the server, 1 to the server");
    EXPECT_EQ(here(), (std::vector<std::string>{"Dentist moved " + at(4, 10), "From the phone " + at(5, 14)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Dentist moved", "From the phone"}));
}

// A series is one event with its changed occurrences: it comes in as one
// recurring appointment and its changed occurrences, an occurrence changed
// here goes out in the same resource, a change there replaces them all,
// and it goes as one DELETE.
TEST_F(TwoWay, ASeriesGoesAcrossAsOneEvent)
{
    const auto series = [](const std::string& summary, int count) {
        return "BEGIN:VEVENT\r\nUID:series@phone\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240304T090000Z\r\n"
               "DURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=" +
               std::to_string(count) + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
    };
    const std::string later =
        "BEGIN:VEVENT\r\nUID:series@phone\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID:"
        "20240311T090000Z\r\nDTSTART:20240311T100000Z\r\nDURATION:PT1H\r\nSUMMARY:Standup "
        "later\r\nEND:VEVENT\r\n";
    ASSERT_EQ(put_text("series.ics", series("Standup", 4) + later), "201");
    make_calendar({});
    // "SUMMARY UID" of each series, "SUMMARY START (changed)" of each changed occurrence.
    const auto held = [] {
        calendar_c book;
        EXPECT_EQ(read_book_file("work.dvx", book), 0);
        std::vector<std::string> found;
        for (const recurring_appointment_c* r : book.repeating)
            found.push_back(std::string(r->summary()) + " " + std::string(r->uid()));
        for (const one_time_appointment_c* r : book.onetime)
            found.push_back(std::string(r->summary()) + " " + std::to_string(r->start()) +
                            (r->replaces() != 0 ? " (changed)" : ""));
        return found;
    };
    expect_sync("1 from the server");
    EXPECT_EQ(held(), (std::vector<std::string>{"Standup series@phone", "Standup later " + at(11, 10) + " (changed)"}));

    {
        calendar_c book;
        ASSERT_EQ(read_book_file("work.dvx", book), 0);
        ASSERT_EQ(book.repeating.size(), 1u);
        book.change_occurrence(*book.repeating.front(), local_moment(2024, 3, 18, 9)).set_summary("Standup off");
        std::string error;
        ASSERT_EQ(write_book_file("work.dvx", book, true, error), 0) << error;
    }
    expect_sync("1 to the server", {"REPORT", "PUT"});
    const std::string all = report(url_);
    EXPECT_NE(all.find("RECURRENCE-ID:20240311T090000Z"), std::string::npos);
    EXPECT_NE(all.find("RECURRENCE-ID:20240318T090000Z"), std::string::npos);
    EXPECT_EQ(etags(url_).size(), 1u);

    ASSERT_EQ(put_text("series.ics", series("Standup moved", 6)).substr(0, 2), "20");
    expect_sync("1 from the server");
    EXPECT_EQ(held(), (std::vector<std::string>{"Standup moved series@phone"}));
    expect_sync("unchanged");

    calendar_c book;
    ASSERT_EQ(read_book_file("work.dvx", book), 0);
    ASSERT_EQ(book.repeating.size(), 1u);
    book.remove_series(book.repeating.front());
    std::string error;
    ASSERT_EQ(write_book_file("work.dvx", book, true, error), 0) << error;
    expect_sync("1 deleted on the server");
    EXPECT_TRUE(etags(url_).empty());
}

// Events the calendar cannot hold stay on the server as they are, listed
// in the state, and are never deleted there: that they are not in the
// calendar is no deletion.
TEST_F(TwoWay, EventsTheCalendarCannotHoldAreLeftAlone)
{
    ASSERT_EQ(put_text("task.ics",
                       "BEGIN:VTODO\r\nUID:task@phone\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:"
                       "20240305T090000Z\r\nDUE:20240305T100000Z\r\nSUMMARY:Task\r\nEND:VTODO\r\n"),
              "201");
    ASSERT_EQ(put_text("old.ics",
                       "BEGIN:VEVENT\r\nUID:old@phone\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:"
                       "19600305T090000Z\r\nSUMMARY:Long ago\r\nEND:VEVENT\r\n"),
              "201");
    ASSERT_EQ(put_text("zone.ics",
                       "BEGIN:VEVENT\r\nUID:zone@phone\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID="
                       "Nowhere/Atlantis:20240305T090000\r\nSUMMARY:Atlantis\r\nEND:VEVENT\r\n"),
              "201");
    const auto before = etags(url_);
    make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
    expect_sync("1 to the server");
    EXPECT_EQ(here(), (std::vector<std::string>{"Dentist " + at(4, 10)}));
    sharing_state_t state;
    ASSERT_EQ(read_sharing_state("work.dvx", state), 0);
    // The first look asks for events only: the task is never fetched.
    std::vector<std::string> left;
    for (const auto& [key, r] : state.synced)
        if (!r.held)
            left.push_back(key + " " + r.uid);
    EXPECT_EQ(left, (std::vector<std::string>{path_ + "old.ics old@phone", path_ + "zone.ics zone@phone"}));

    edit("Dentist", nullptr);
    expect_sync("1 deleted on the server");
    EXPECT_EQ(etags(url_), before);
    expect_sync("unchanged", {"REPORT"});

    // An event of ours changed there into one the calendar cannot hold
    // leaves the calendar and stays there; changed back, it comes back.
    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T140000Z", "From the phone"));
    expect_sync("1 from the server");
    ASSERT_EQ(put_text("phone.ics",
                       "BEGIN:VEVENT\r\nUID:phone@device\r\nDTSTAMP:20240101T000000Z\r\n"
                       "DTSTART:19600305T140000Z\r\nSUMMARY:From the phone, long ago\r\nEND:VEVENT\r\n")
                  .substr(0, 2),
              "20");
    expect_sync("1 from the server");
    EXPECT_TRUE(here().empty());
    const std::string etag = etags(url_).at(path_ + "phone.ics");
    expect_sync("unchanged");
    EXPECT_EQ(etags(url_).at(path_ + "phone.ics"), etag);
    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T150000Z", "From the phone again"));
    expect_sync("1 from the server");
    EXPECT_EQ(here(), (std::vector<std::string>{"From the phone again " + at(5, 15)}));
}

// A UID at two hrefs (written into the server's folder, as a server that
// does not check would keep it): the first is the event, the second is
// left alone; once the first goes, the second is the event, which stays.
TEST_F(TwoWay, AUidAtTwoHrefsKeepsTheAppointmentWhenOneGoes)
{
    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T140000Z", "From the phone"));
    make_calendar({});
    expect_sync("1 from the server");
    const std::string folder = server_.folder() + "/storage/collection-root/alice/both/";
    std::filesystem::copy_file(folder + "phone.ics", folder + "zz-copy.ics");
    expect_sync("unchanged");
    ASSERT_EQ(delete_there(path_ + "phone.ics"), "200");
    expect_sync("unchanged");
    EXPECT_EQ(here(), (std::vector<std::string>{"From the phone " + at(5, 14)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"From the phone"}));
}

// A server that sends our event's text broken, or with a second event in
// it: the appointment stays as agreed, nothing is sent for it, and an edit
// of it goes over that text.
TEST_F(TwoWay, AnEventWhoseTextBreaksThereStaysHere)
{
    proxy_c proxy("rewriting_proxy.py " + std::to_string(server_.port()) + " rule");
    ASSERT_NE(proxy.port(), 0);
    put_file("work.sharing", "[sync]\nurl=http://127.0.0.1:" + std::to_string(proxy.port()) + path_ + "\nuser=alice\n");
    const struct {
        const char* name;
        std::string to;
    } broken[] = {
        {"not iCalendar", "BEGIN:NOTHING"},
        {"two events",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:other@device\nDTSTAMP:20240101T000000Z\nDTSTART:"
         "20240306T140000Z\nSUMMARY:Other\nEND:VEVENT"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        std::filesystem::remove("rule");
        std::filesystem::remove("work.sharing-state");
        for (const auto& [href, etag] : etags(url_))
            ASSERT_EQ(delete_there(href), "200");
        make_calendar({});
        ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T140000Z", "From the phone"));
        expect_sync("1 from the server");
        ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T150000Z", "Changed there"));
        put_file("rule", "BEGIN:VCALENDAR" + std::string(1, '\0') + b.to);
        expect_sync("unchanged");
        expect_sync("unchanged");
        EXPECT_EQ(here(), (std::vector<std::string>{"From the phone " + at(5, 14)}));

        edit("From the phone", "Changed here");
        expect_sync("1 to the server");
        std::filesystem::remove("rule");
        expect_sync("unchanged");
        EXPECT_EQ(here(), (std::vector<std::string>{"Changed here " + at(5, 14)}));
        EXPECT_EQ(there(), (std::vector<std::string>{"Changed here"}));
    }
}

// A server that lists a resource of another collection as a member: it
// is not taken in, so nothing is ever written there.
TEST_F(TwoWay, AResourceOutsideTheCollectionIsNoMember)
{
    const std::string other = server_.make_calendar("other");
    ASSERT_TRUE(put_event(other + "phone.ics", "victim@device", "20240305T140000Z", "Of another calendar"));
    const auto before = etags(other);
    ASSERT_TRUE(put_there("phone.ics", "phone@device", "20240305T140000Z", "From the phone"));
    proxy_c proxy("rewriting_proxy.py " + std::to_string(server_.port()) + " rule");
    ASSERT_NE(proxy.port(), 0);
    put_file("work.sharing", "[sync]\nurl=http://127.0.0.1:" + std::to_string(proxy.port()) + path_ + "\nuser=alice\n");
    for (const char* outside : {"/alice/other/phone.ics", "/alice/both/../other/phone.ics"}) {
        SCOPED_TRACE(outside);
        put_file("rule", path_ + "phone.ics" + std::string(1, '\0') + outside);
        std::filesystem::remove("work.sharing-state");
        make_calendar({{"Dentist", local_moment(2024, 3, 4, 10)}});
        expect_sync("1 to the server");
        EXPECT_EQ(here(), (std::vector<std::string>{"Dentist " + at(4, 10)}));
        edit("Dentist", nullptr);
        expect_sync("1 deleted on the server");
        EXPECT_EQ(etags(other), before);
    }
}

// Ours deleted there and another event put at its href, while ours
// changed here: both stay, ours put again at another href.
TEST_F(TwoWay, AnEventWhoseHrefHoldsAnotherNowGoesElsewhere)
{
    make_calendar({{"Review", local_moment(2024, 3, 5, 14)}});
    expect_sync("1 to the server");
    const std::string review = href_holding("SUMMARY:Review");
    ASSERT_EQ(delete_there(review), "200");
    ASSERT_TRUE(put_event(server_.url(review), "other@phone", "20240306T100000Z", "Other at its href"));
    edit("Review", "Review here");
    expect_sync("1 from the server, 1 to the server");
    EXPECT_EQ(here(), (std::vector<std::string>{"Other at its href " + at(6, 10), "Review here " + at(5, 14)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Other at its href", "Review here"}));
    expect_sync("unchanged", {"REPORT"});
}

// Another device writes between our look and our writes: the event we
// change (412) becomes a conflict, and the UID of our new one put at
// another href (409) is adopted there; nothing doubled.
TEST_F(TwoWay, WritesOfAnotherDeviceMeanwhileAreSettledInTheSameRun)
{
    const meanwhile_t m = review_and_gym_changed_here();
    int marks = 0;
    set_two_way_hook([&] {
        if (++marks == 1) {
            EXPECT_TRUE(write_over(m));
        }
    });
    const auto r = sync();
    set_two_way_hook({});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "synced: 2 from the server, 2 to the server, 2 conflicts kept as copies\n");
    const std::string kept = " | Kept from this computer: changed here while another device changed it";
    EXPECT_EQ(here(),
              (std::vector<std::string>{"Gym " + at(7, 18) + kept, "Gym on the phone " + at(7, 19),
                                        "Review here " + at(5, 14) + kept, "Review on the phone " + at(5, 15)}));
    EXPECT_EQ(there(), (std::vector<std::string>{"Gym (kept)", "Gym on the phone", "Review here (kept)",
                                                 "Review on the phone"}));
    EXPECT_EQ(href_holding("SUMMARY:Gym on the phone"), path_ + "other.ics");
    expect_sync("unchanged", {"REPORT"});
}

// The same run cut off after each of its marks (the look, the 412, the
// 409, the second look, the save, the two kept copies), then run again.
TEST_F(TwoWay, ARunKilledWhileSettlingWritesMeanwhileIsFinishedByTheNext)
{
    const std::string kept = " | Kept from this computer: changed here while another device changed it";
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("killed at mark " + std::to_string(n));
        url_ = server_.make_calendar("meanwhile-" + std::to_string(n));
        ASSERT_FALSE(url_.empty());
        put_file("work.sharing", "[sync]\nurl=" + url_ + "\nuser=alice\n");
        std::filesystem::remove("work.sharing-state");
        const meanwhile_t m = review_and_gym_changed_here();
        const int status = sync_killed_at(n, [&](int mark) {
            if (mark == 1)
                write_over(m);
        });
        EXPECT_EQ(status, n <= 7 ? KILLED : 0);
        const auto r = sync();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(here(),
                  (std::vector<std::string>{"Gym " + at(7, 18) + kept, "Gym on the phone " + at(7, 19),
                                            "Review here " + at(5, 14) + kept, "Review on the phone " + at(5, 15)}));
        EXPECT_EQ(there(), (std::vector<std::string>{"Gym (kept)", "Gym on the phone", "Review here (kept)",
                                                     "Review on the phone"}));
        expect_sync("unchanged");
    }
}

}  // namespace
