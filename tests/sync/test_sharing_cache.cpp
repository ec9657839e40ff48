// The cache of a subscription: the objects of a collection, each a
// VCALENDAR, become one read-only calendar file, all or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "format/calfile.h"
#include "format/file_env.h"
#include "format/ical_cache.h"
#include "model/calendar.h"

namespace {

using SharingCache = temp_folder_test;

std::string vcalendar(const std::string& events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

std::string vevent(const std::string& uid, const std::string& start, const std::string& summary)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" + start +
           "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// The summaries of the book's one-time appointments, in its order.
std::vector<std::string> summaries(const std::string& path)
{
    calendar_c book(true);
    EXPECT_EQ(read_book_file(path, book), 0) << path;
    std::vector<std::string> v{book.title};
    for (const one_time_appointment_c* r : book.onetime)
        v.emplace_back(r->summary());
    return v;
}

TEST_F(SharingCache, EveryObjectOfTheCollectionInOneCalendar)
{
    const std::vector<ical_source_text_t> texts = {
        {"/alice/family/b.ics", "\xEF\xBB\xBF" + vcalendar(vevent("b", "20240302T100000Z", "Second"))},
        {"/alice/family/a.ics",
         vcalendar(vevent("a", "20240301T100000Z", "First") + vevent("c", "20240303T100000Z", "Third"))},
        {"/alice/family/j.ics", vcalendar("BEGIN:VJOURNAL\r\nUID:j\r\nEND:VJOURNAL\r\n")},
    };
    long count = -1;
    std::string error;
    ASSERT_FALSE(std::filesystem::exists("data"));
    ASSERT_EQ(write_cache_calendar("data/family.dvx", "family", texts, count, error), 0) << error;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(summaries("data/family.dvx"), (std::vector<std::string>{"family", "First", "Second", "Third"}));

    // An empty collection is an empty calendar.
    ASSERT_EQ(write_cache_calendar("data/family.dvx", "family", {}, count, error), 0) << error;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(summaries("data/family.dvx"), (std::vector<std::string>{"family"}));
}

// The reader keeps a summary whole whether its commas are escaped or not
// (a server that takes the unescaped comma as a list separator cuts it, as
// radicale does, but that is then what it holds).
TEST_F(SharingCache, CommasInTheSummaryStay)
{
    const struct {
        const char* in;
        const char* summary;
    } cases[] = {
        {"Lunch, Bob", "Lunch, Bob"},
        {"Lunch\\, Bob", "Lunch, Bob"},
        {"a,b,,c", "a,b,,c"},
        {"Lunch\\; Bob\\\\", "Lunch; Bob\\"},
    };
    for (const auto& c : cases) {
        long count = 0;
        std::string error;
        ASSERT_EQ(write_cache_calendar("data/family.dvx", "family",
                                       {{"a.ics", vcalendar(vevent("a", "20240301T100000Z", c.in))}}, count, error),
                  0)
            << error;
        EXPECT_EQ(summaries("data/family.dvx"), (std::vector<std::string>{"family", c.summary})) << c.in;
    }
}

TEST_F(SharingCache, ABadObjectLeavesTheOldCache)
{
    long count = 0;
    std::string error;
    ASSERT_EQ(write_cache_calendar("data/family.dvx", "family",
                                   {{"a.ics", vcalendar(vevent("a", "20240301T100000Z", "Old"))}}, count, error),
              0);
    const std::string before = get_file("data/family.dvx");

    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {vcalendar(vevent("x", "20240230T100000Z", "No such day")), "/c/x.ics: cannot be read at line 7"},
        {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", "/c/x.ics: cannot be read at line"},
        {"<html>Not found</html>", "/c/x.ics: cannot be read at line 1"},
        {vcalendar("") + "BEGIN:VEVENT\r\n", "/c/x.ics: cannot be read at line 5"},
    };
    for (const auto& c : cases) {
        const std::vector<ical_source_text_t> texts = {
            {"/c/good.ics", vcalendar(vevent("g", "20240305T100000Z", "Good"))},
            {"/c/x.ics", c.text},
        };
        EXPECT_EQ(write_cache_calendar("data/family.dvx", "family", texts, count, error), -1) << c.text;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
        EXPECT_EQ(get_file("data/family.dvx"), before) << c.text;
    }

    // "data" is a file: the folder cannot be made.
    std::filesystem::remove_all("data");
    put_file("data", "x");
    EXPECT_EQ(write_cache_calendar("data/family.dvx", "family", {}, count, error), -1);
    EXPECT_NE(error.find("data"), std::string::npos) << error;
}

// Events the calendar cannot hold are left out of the cache, but counted
// and each named, so that a refresh never seems whole without them.
TEST_F(SharingCache, EventsLeftOutAreCountedAndNamed)
{
    const std::vector<ical_source_text_t> texts = {
        {"/c/a.ics", vcalendar(vevent("a", "20240301T100000Z", "Kept"))},
        {"/c/old.ics", vcalendar(vevent("o", "19690720T200000Z", "Moon landing"))},
        {"/c/mars.ics", vcalendar("BEGIN:VEVENT\r\nUID:m\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Mars:"
                                  "20240302T100000\r\nSUMMARY:Rover\r\nEND:VEVENT\r\n")},
    };
    long count = 0;
    std::string error;
    cache_passed_over_t passed;
    ASSERT_EQ(write_cache_calendar("data/family.dvx", "family", texts, count, error, &passed), 0) << error;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(passed.count, 2);
    EXPECT_EQ(passed_over_lines(passed),
              (std::vector<std::string>{
                  "/c/old.ics: Not imported: \"Moon landing\" at line 4: it lies outside the years 1970 to 2037.",
                  "/c/mars.ics: Not imported: \"Rover\" at line 4: its time zone \"Mars\" is unknown.",
              }));
    EXPECT_EQ(summaries("data/family.dvx"), (std::vector<std::string>{"family", "Kept"}));

    ASSERT_EQ(write_cache_calendar("data/family.dvx", "family", {texts[0]}, count, error, &passed), 0) << error;
    EXPECT_EQ(passed.count, 0);
    EXPECT_EQ(passed_over_lines(passed), std::vector<std::string>{});
}

// Past twenty, the rest are counted: one feed of 23 events before 1970.
TEST_F(SharingCache, TwentyEventsLeftOutAreNamedThenCounted)
{
    std::string events;
    for (int i = 1; i <= 23; ++i)
        events += vevent("o" + std::to_string(i), "19690720T200000Z", "Old " + std::to_string(i));
    long count = 0;
    std::string error;
    cache_passed_over_t passed;
    ASSERT_EQ(write_cache_calendar("data/feed.dvx", "feed", {{"feed.ics", vcalendar(events)}}, count, error, &passed),
              0)
        << error;
    EXPECT_EQ(passed.count, 23);
    const std::vector<std::string> lines = passed_over_lines(passed);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "feed.ics: Not imported: \"Old 1\" at line 4: it lies outside the years 1970 to 2037.");
    EXPECT_EQ(lines[19], "feed.ics: Not imported: \"Old 20\" at line 137: it lies outside the years 1970 to 2037.");
    EXPECT_EQ(lines[20], "and 3 more.");
}

TEST_F(SharingCache, TooManyAppointmentsAreRefused)
{
    // Each event expands into at most ICAL_MAX_OCCURRENCES appointments; the
    // objects together pass the bound.
    std::vector<ical_source_text_t> texts;
    // (Made apart by their summaries, else the reader takes them for the
    // same appointments.)
    for (int i = 0; i <= CACHE_MAX_APPOINTMENTS / 10'000; ++i) {
        const std::string n = std::to_string(i);
        texts.push_back({"/c/" + n + ".ics",
                         vcalendar("BEGIN:VEVENT\r\nUID:r" + n + "\r\nSUMMARY:" + n +
                                   "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240101T100000Z\r\nDURATION:PT1M\r\n"
                                   "RRULE:FREQ=HOURLY;BYMINUTE=0,30;COUNT=10000\r\nEND:VEVENT\r\n")});
    }
    long count = 0;
    std::string error;
    EXPECT_EQ(write_cache_calendar("data/big.dvx", "big", texts, count, error), -1);
    EXPECT_EQ(error, "/c/10.ics: the calendar holds more than 100000 appointments.");
    EXPECT_FALSE(std::filesystem::exists("data/big.dvx"));
}

}  // namespace
