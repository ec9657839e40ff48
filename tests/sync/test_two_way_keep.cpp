// dravix sync both ways against a real radicale server, for what an edit
// made here must keep of the server's text, and for events both sides
// changed in different components (the series, each changed occurrence).
// curl and a second calendar file on the same collection are the other
// devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "datetime/clock.h"
#include "sync/sync_env.h"

namespace {

// Drives the dravix sync command against a running radicale server and checks the result from
// three sides: the printed count line, the calendar files and the text the server then holds. The
// fixture gives two calendar files one shared collection, so a change synced from work.dvx reaches
// phone.dvx only through the server. Tests put an event on the server, take it into one or both
// files, edit the files through the calendar classes and sync in a chosen order. That order
// decides the expected counts, because whichever file syncs second is the one that meets the
// other's change and has to join it or keep a copy.
class TwoWayKeep : public sync_test_c {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown.
        sync_test_c::SetUp();
        ASSERT_TRUE(server_.running()) << radicale_server_t::program << " does not run (scripts/setup.sh installs it)";
        url_ = server_.make_calendar("both");
        ASSERT_FALSE(url_.empty());
        // Both files name the same collection. The sync command is passed just a .dvx name, so the
        // address has to come from the sharing file beside it.
        put_file("work.sharing", "[sync]\nurl=" + url_ + "\nuser=alice\n");
        put_file("phone.sharing", "[sync]\nurl=" + url_ + "\nuser=alice\n");
        // A fixed clock makes the DTSTAMP written by a sync foreseeable: 11:00 on 1 March becomes
        // 20240301T110000Z in the first test. That match, and 9:00 local matching 090000Z, hold
        // only while local time is UTC.
        set_now_function([] { return local_moment(2024, 3, 1, 11); });
    }
    void TearDown() override
    {
        // The clock function is set outside the fixture object, so it would outlive this test if
        // it were not cleared.
        set_now_function({});
        sync_test_c::TearDown();
    }

    // PUT of a VCALENDAR holding component (its lines) at name in the
    // collection: whether the server took it.
    bool put_text(const std::string& name, const std::string& component) const
    {
        // END:VCALENDAR is appended directly, so component must end with its own CRLF.
        put_file("put.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second client//EN\r\n" + component + "END:VCALENDAR\r\n");
        const std::string out = curl("-X PUT -H 'Content-Type: text/calendar' --data-binary @put.ics '" + url_ + name +
                                     "'");
        // The status code is the last line of curl's output. Comparing just "20" accepts 200, 201
        // and 204, so creating and replacing both count as taken.
        return out.substr(out.rfind('\n') + 1).starts_with("20");
    }
    // The VEVENTs of the server's text at url, unfolded, with LF line ends.
    static std::string events_at(const std::string& url)
    {
        std::string text = curl("'" + url + "'");
        // Cuts off the status line that follows the body.
        text = text.substr(0, text.rfind('\n'));
        std::string lines;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A CRLF followed by a space is a folded line. Adding 2 here and 1 in the loop header
            // skips all three characters, so "Roo", CRLF, " m 4" becomes "Room 4". Other carriage
            // returns are dropped and their LF stays.
            if (text.compare(i, 3, "\r\n ") == 0)
                i += 2;
            else if (text[i] != '\r')
                lines += text[i];
        }
        // From the first BEGIN to the last END, so a series comes back together with its changed
        // occurrences. The 10 is the length of "END:VEVENT". Text without an event is returned
        // whole, which lets a failed check show what the server answered.
        const std::size_t begin = lines.find("BEGIN:VEVENT"), end = lines.rfind("END:VEVENT");
        return begin == std::string::npos ? lines : lines.substr(begin, end + 10 - begin);
    }

    // Reads the file, applies change and writes it back without syncing, so the edit stays local
    // until synced() runs. It returns void because the ASSERT macros need that; helpers that
    // return a value use EXPECT.
    static void edit(const std::string& file, const std::function<void(calendar_c&)>& change)
    {
        calendar_c book;
        ASSERT_EQ(read_book_file(file, book), 0);
        change(book);
        std::string error;
        ASSERT_EQ(write_book_file(file, book, true, error), 0) << error;
    }
    // Exit code 0 is expected even when a conflict was kept as a copy, so tests tell the outcomes
    // apart by the returned line.
    static std::string synced(const std::string& file)
    {
        const auto r = run({"sync", file});
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }
    // "SUMMARY" of each series, "SUMMARY START (changed)" of each changed
    // occurrence and one-time appointment of a calendar file, sorted.
    static std::vector<std::string> held(const std::string& file)
    {
        calendar_c book;
        EXPECT_EQ(read_book_file(file, book), 0);
        std::vector<std::string> found;
        for (const recurring_appointment_c* r : book.repeating)
            found.push_back(std::string(r->summary()));
        for (const one_time_appointment_c* r : book.onetime)
            found.push_back(std::string(r->summary()) + " " + std::to_string(r->start()) +
                            (r->replaces() != 0 ? " (changed)" : ""));
        // Makes the result independent of the order in the file. Expected lists must be in byte
        // order too: "Standup on the phone" comes before "Team standup".
        std::sort(found.begin(), found.end());
        return found;
    }

    // A weekly series put there and taken into work.dvx and phone.dvx.
    void both_hold_a_series()
    {
        // The series falls on 4, 11, 18 and 25 March and 1 and 8 April, so days 11 and 18 used by
        // the tests are real occurrences.
        ASSERT_TRUE(put_text("standup.ics",
                             "BEGIN:VEVENT\r\nUID:standup@phone\r\nDTSTAMP:20240101T000000Z\r\n"
                             "DTSTART:20240304T090000Z\r\nDURATION:PT1H\r\n"
                             "RRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n"));
        for (const char* file : {"work.dvx", "phone.dvx"}) {
            ASSERT_EQ(run({"new", file}).code, 0);
            // Syncing both files now gives them the same starting state, against which later edits
            // count as changes.
            ASSERT_EQ(synced(file), "synced: 1 from the server\n");
        }
    }
    // day is a day of March 2024 and must be one on which the series occurs, since the occurrence
    // is looked up by its 9:00 start.
    static void change_occurrence(const std::string& file, int day, const std::string& summary)
    {
        edit(file, [&](calendar_c& book) {
            ASSERT_EQ(book.repeating.size(), 1u);
            book.change_occurrence(*book.repeating.front(), local_moment(2024, 3, day, 9)).set_summary(summary);
        });
    }

    radicale_server_t server_;
    // Ends in a slash, as resource names are appended to it directly.
    std::string url_;
};

TEST_F(TwoWayKeep, AnEditHereKeepsWhatTheCalendarDoesNotHold)
{
    // Longer than the comments can be.
    std::string agenda = "Agenda:";
    for (int i = 1; i <= 40; ++i)
        agenda += " item " + std::to_string(i);
    ASSERT_TRUE(put_text("planning.ics",
                         "BEGIN:VEVENT\r\nUID:planning@phone\r\nDTSTAMP:20240201T000000Z\r\nSEQUENCE:2\r\n"
                         "DTSTART:20240305T140000Z\r\nDTEND:20240305T150000Z\r\nSUMMARY:Planning\r\n"
                         "DESCRIPTION:" +
                             agenda +
                             "\r\nLOCATION:Room 4\r\nATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.com\r\n"
                             "X-PHONE-COLOR:green\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\n"
                             "DESCRIPTION:Planning soon\r\nEND:VALARM\r\nEND:VEVENT\r\n"));
    ASSERT_EQ(run({"new", "work.dvx"}).code, 0);
    ASSERT_EQ(synced("work.dvx"), "synced: 1 from the server\n");
    edit("work.dvx", [](calendar_c& book) {
        ASSERT_EQ(book.onetime.size(), 1u);
        one_time_appointment_c& r = *book.onetime.front();
        r.set_summary("Planning moved");
        // Two hours later: 14:00 becomes 16:00. The end is not touched here, yet DTEND must move
        // from 15:00 to 17:00, so the length is kept.
        r.set_start(r.start() + 7200);
    });
    EXPECT_EQ(synced("work.dvx"), "synced: 1 to the server\n");
    // In the server's own order of properties.
    EXPECT_EQ(events_at(url_ + "planning.ics"),
              "BEGIN:VEVENT\n"
              "UID:planning@phone\n"
              "DTSTART:20240305T160000Z\n"
              "DTEND:20240305T170000Z\n"
              "ATTENDEE;CN=Bob;PARTSTAT=ACCEPTED:mailto:bob@example.com\n"
              "DESCRIPTION:" +
                  agenda +
                  "\n"
                  "DTSTAMP:20240301T110000Z\n"
                  "LOCATION:Room 4\n"
                  "SEQUENCE:3\n"
                  "SUMMARY:Planning moved\n"
                  "BEGIN:VALARM\n"
                  "ACTION:DISPLAY\n"
                  "DESCRIPTION:Planning soon\n"
                  "TRIGGER:-PT10M\n"
                  "END:VALARM\n"
                  "X-PHONE-COLOR:green\n"
                  "END:VEVENT");
    // The file's own upload must not come back as a change from the server.
    EXPECT_EQ(synced("work.dvx"), "synced: unchanged\n");
}

// Each side changed another occurrence of one series: both changes reach
// both sides, and nothing is kept as a copy.
TEST_F(TwoWayKeep, ChangesToDifferentOccurrencesJoin)
{
    both_hold_a_series();
    change_occurrence("work.dvx", 11, "Standup at work");
    change_occurrence("phone.dvx", 18, "Standup on the phone");
    EXPECT_EQ(synced("work.dvx"), "synced: 1 to the server\n");
    // The phone meets work's change to the 11th and adds its own for the 18th, so one event counts
    // in both directions. Work then needs another sync to get the 18th.
    EXPECT_EQ(synced("phone.dvx"), "synced: 1 from the server, 1 to the server\n");
    EXPECT_EQ(synced("work.dvx"), "synced: 1 from the server\n");
    const std::vector<std::string> both = {
        "Standup", "Standup at work " + std::to_string(local_moment(2024, 3, 11, 9)) + " (changed)",
        "Standup on the phone " + std::to_string(local_moment(2024, 3, 18, 9)) + " (changed)"};
    EXPECT_EQ(held("work.dvx"), both);
    EXPECT_EQ(held("phone.dvx"), both);
    const std::string there = events_at(url_ + "standup.ics");
    EXPECT_NE(there.find("RECURRENCE-ID:20240311T090000Z"), std::string::npos) << there;
    EXPECT_NE(there.find("RECURRENCE-ID:20240318T090000Z"), std::string::npos) << there;
    EXPECT_EQ(report(url_).find("Kept from this computer"), std::string::npos);
    // Both changed occurrences live in the series' one resource; a kept copy would be a second.
    EXPECT_EQ(etags(url_).size(), 1u);
    EXPECT_EQ(synced("phone.dvx"), "synced: unchanged\n");
}

// The series' summary here, one occurrence there: they join too.
TEST_F(TwoWayKeep, TheSeriesHereAndAnOccurrenceThereJoin)
{
    both_hold_a_series();
    change_occurrence("phone.dvx", 18, "Standup on the phone");
    EXPECT_EQ(synced("phone.dvx"), "synced: 1 to the server\n");
    edit("work.dvx", [](calendar_c& book) { book.repeating.front()->set_summary("Team standup"); });
    // Here work syncs second, so it does the joining: it takes in the changed 18th and sends the
    // new series summary.
    EXPECT_EQ(synced("work.dvx"), "synced: 1 from the server, 1 to the server\n");
    EXPECT_EQ(synced("phone.dvx"), "synced: 1 from the server\n");
    const std::vector<std::string> both = {"Standup on the phone " + std::to_string(local_moment(2024, 3, 18, 9)) +
                                               " (changed)",
                                           "Team standup"};
    EXPECT_EQ(held("work.dvx"), both);
    EXPECT_EQ(held("phone.dvx"), both);
    EXPECT_EQ(report(url_).find("Kept from this computer"), std::string::npos);
}

// Both sides changed the same occurrence: the server's version stays, ours
// is kept as a copy.
TEST_F(TwoWayKeep, ChangesToOneOccurrenceOnBothSidesKeepACopy)
{
    both_hold_a_series();
    change_occurrence("work.dvx", 11, "Standup at work");
    change_occurrence("phone.dvx", 11, "Standup on the phone");
    EXPECT_EQ(synced("work.dvx"), "synced: 1 to the server\n");
    // Work synced first, so its version is the server's. The phone takes that in and uploads its
    // own as a separate event, which gives the count in each direction.
    EXPECT_EQ(synced("phone.dvx"), "synced: 1 from the server, 1 to the server, 1 conflict kept as a copy\n");
    const std::map<std::string, std::string> hrefs = etags(url_);
    ASSERT_EQ(hrefs.size(), 2u);
    // The map is sorted by path, and "kept-" sorts before "standup.ics" in the same collection, so
    // the copy is the first entry.
    EXPECT_NE(hrefs.begin()->first.find("/kept-"), std::string::npos);
    EXPECT_NE(events_at(server_.url(hrefs.begin()->first)).find("SUMMARY:Standup on the phone"), std::string::npos);
    EXPECT_NE(events_at(url_ + "standup.ics").find("SUMMARY:Standup at work"), std::string::npos);
}

}  // namespace
