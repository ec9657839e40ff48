// dravix sync of a calendar kept in step with a collection of a real
// radicale server, both ways: curl is the other device, putting, changing
// and deleting events there; what each side did must reach the other, and
// nothing be lost or doubled. Requests are counted in the server's log.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "format/ical.h"
#include "sync/sync_env.h"
#include "sync/two_way.h"

namespace {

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

    radicale_server_t server_;
    std::string url_, path_;

private:
    std::size_t seen_ = 0;
};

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

}  // namespace
