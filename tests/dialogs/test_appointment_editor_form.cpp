// The Appointment Editor without widgets: reading number fields, the fields
// of an appointment and the defaults, the appointment built from the fields
// (start, texts, priority and status with their questions, the repeat
// panel), notices brought forward, and finding a row's appointment.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "dialogs/appointment_editor_form.h"
#include "model/model_env.h"

namespace {

// All fields in one line, so a table row states them at a glance.
std::string describe(const editor_fields_t& f)
{
    // The flags print as 0 or 1. The fields weekdays, nth, nth_weekday, all_day and days are not
    // part of this line, so a table row that compares it says nothing about them; the tests on
    // series days and all-day appointments check those fields directly.
    std::ostringstream o;
    o << "day=" << f.day << " month=" << f.month << " time=" << f.hour << ":" << f.minute
      << " duration=" << f.duration_hours << ":" << f.duration_minutes << " notice=" << f.notice_hours << ":"
      << f.notice_minutes << " alarm=" << f.alarm << " priority=" << f.priority << " status=" << f.status
      << " summary=[" << f.summary << "] comments=[" << f.comments << "] editable=" << f.editable
      << " recurring=" << f.recurring << " repeat=" << f.repeat_enabled << " every=[" << f.every_count << "]/"
      << f.every_unit << " for=[" << f.for_count << "]/" << f.for_unit << " year=";
    // The year is optional and counts from 1900, so 1995 prints as 95. An editor with no
    // appointment shown prints none, which a row must tell apart from a real year, because the
    // start is then read in the year of the editor date.
    if (f.year)
        o << *f.year;
    else
        o << "none";
    return o.str();
}

// Serves as the text reader for records whose texts are already UTF-8, so the fields show the
// stored bytes unconverted.
std::string same_bytes(const std::string& stored)
{
    return stored;
}

// Bytes as Latin-1, like an older calendar's texts.
std::string latin1_as_utf8(const std::string& stored)
{
    // A byte from 0x80 up becomes two bytes, so the text can double in length. 0xE9 gives 0xC0 | 3
    // = 0xC3 and 0x80 | 0x29 = 0xA9, which is the pair the expected texts contain.
    std::string out;
    for (char ch : stored) {
        // Plain char may be signed. Without the cast 0xE9 could be negative, pass the test below
        // 0x80 and be copied as a lone byte that is not valid UTF-8.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The fields of an editor just opened on `date`: units on year, as set up.
editor_fields_t opened_on(const char* date)
{
    // The units are set first because fields_without_selection keeps the units and the date it is
    // given and resets the rest. A test that wants other values must therefore assign them after
    // this call, as the tables below do.
    editor_fields_t f;
    f.every_unit = UNIT_YEAR;
    f.for_unit = UNIT_YEAR;
    return fields_without_selection(fields_of_date(f, at(date)));
}

// Pads to at least two digits, the form in which the fields show numbers: 3 gives "03". A larger
// number is not cut to two digits, so 120 gives "120".
std::string two(int v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v);
    return text;
}

// Checks that the build was not refused and hands out its record. The reference points into what
// the argument owns, so the build must be kept in a named variable for as long as the record is
// used. The checks are EXPECT because the fatal ASSERT forms need a function that returns void.
const appointment_c& built_record(const editor_build_t& built)
{
    EXPECT_EQ(built.refusal, editor_refusal::none);
    EXPECT_NE(built.record(), nullptr);
    return *built.record();
}

// SetUp runs before each test, so a test that switches to a zone with summer time does not leave
// it to the next one. Tests that need another zone call set_tz again as their first step.
class EditorForm : public ::testing::Test {
protected:
    void SetUp() override { set_tz("UTC"); }
};

TEST_F(EditorForm, NumberFieldsReadTwoCharactersLikeAtoi)
{
    // Two bytes are read, not two letters: "123" gives 12, and the two bytes of an accented letter
    // use up the whole allowance. That literal is written in two pieces because a hex escape takes
    // in all hex digits that follow, and the 5 would become part of it.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"7", 7},
        {"123", 12},
        {" 5", 5},
        {"4x", 4},
        {"ab", 0},
        {"-3", -3},
        {"+7", 7},
        {"-", 0},
        {"09", 9},
        {"\xc3\xa9"
         "5",
         0},  // a letter beyond ASCII first
        {"5\xc3\xa9", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field_number(c.text), c.value) << "[" << c.text << "]";
}

// The defaults replace what a shown series left, except the date and the
// units; the panel closes and Repeat >> opens it again.
TEST_F(EditorForm, DefaultsWithoutSelection)
{
    // Every 3 days for 2 weeks, so that count, units, date, priority, status and comments all
    // differ from the defaults and a value that wrongly survives the reset shows up.
    std::unique_ptr<recurring_appointment_c> rep = series("1995/12/13 07:30", UNIT_DAY, 3, "Run", 2, UNIT_WEEK);
    rep->set_priority(PRIORITY_LOW);
    rep->set_status(STATUS_CANCELLED);
    rep->set_comments("x");
    // Showing the series moves the day from the 20th of the editor date to the 13th of the series'
    // start and fills in its year. The reset that follows must keep that 13th but drop the year.
    const editor_fields_t shown = fields_of_record(opened_on("1995/12/20 12:00"), *rep, same_bytes);
    // The units 2 and 3, day and week, stay from the series, while its count of 3 goes back to 1
    // and the For count is emptied. The day is still 13, and year=none sends the next start back
    // to the year of the editor date.
    EXPECT_EQ(describe(fields_without_selection(shown)),
              "day=13 month=11 time=12:00 duration=01:00 notice=00:30 alarm=1 priority=1 status=0 summary=[] "
              "comments=[] editable=1 recurring=0 repeat=1 every=[1]/2 for=[]/3 year=none");

    // The time of the date passed in is not used: 17:45 still gives a start of 12:00. Months count
    // from 0, so February prints as 1.
    EXPECT_EQ(describe(opened_on("1996/02/29 17:45")),
              "day=29 month=1 time=12:00 duration=01:00 notice=00:30 alarm=1 priority=1 status=0 summary=[] "
              "comments=[] editable=1 recurring=0 repeat=1 every=[1]/5 for=[]/5 year=none");
}

TEST_F(EditorForm, FieldsOfRecords)
{
    // The two numbers are seconds, first the notice lead and then the duration: 900 shows as 00:15
    // and 5400 as 01:30.
    std::unique_ptr<one_time_appointment_c> dentist = one_time("1995/12/20 09:05", "Dentist", 900, 5400);
    dentist->set_comments("first\r\nsecond");
    dentist->set_priority(PRIORITY_LOW);
    dentist->set_status(STATUS_IN_PROGRESS);
    // An end 28 days on is shown in the largest unit that fits here: the fields say 4 with unit 3,
    // weeks, although the series was made with 28 days.
    std::unique_ptr<recurring_appointment_c> run = series("1995/12/13 07:30", UNIT_DAY, 1, "Run", 28, UNIT_DAY);
    std::unique_ptr<recurring_appointment_c> birthday = series("1990/12/20 18:00", UNIT_YEAR, 1, "Birthday");
    birthday->set_priority(PRIORITY_HIGH);
    // The constructor's true makes the record one that the fields show as editable=0; the other
    // records here give editable=1.
    const auto holiday_record = std::make_unique<one_time_appointment_c>(true);
    one_time_appointment_c& holiday = *holiday_record;
    holiday.set_start(at("1995/12/20 00:00"));
    // 24 hours, 2 hours and 59 minutes. The hours field is not reduced to a day, so it shows 26:59
    // and not 02:59.
    holiday.set_duration(86400 + 2 * 3600 + 59 * 60);
    holiday.set_summary("Holiday");
    // Shown as stored: 254 bytes once in UTF-8, the line break counted as
    // CR LF and kept whole.
    std::unique_ptr<one_time_appointment_c> old = one_time("1995/12/20 10:00", std::string(200, '\xe9'));
    // 252 letters and the CR LF make exactly 254 bytes, so the break is kept and the y after it is
    // cut. The break then shows as a single line feed.
    old->set_comments(std::string(252, 'x') + "\r\ny");
    // The accented letter takes two bytes in UTF-8, so 253 + 2 = 255 passes the bound and the
    // whole letter is dropped. The comments set next do the same with a CR LF pair: 253 letters
    // stay and no half of the break is left behind.
    std::unique_ptr<one_time_appointment_c> split = one_time("1995/12/20 11:00", std::string(253, 'a') + "\xe9");
    split->set_comments(std::string(253, 'c') + "\r\n");

    // What the form showed before: a series' panel values, which a one-time
    // appointment leaves alone.
    editor_fields_t before = opened_on("1995/12/20 12:00");
    // For the one-time rows these values must come through unchanged, as every=[ 2]/3 for=[ 3]/5;
    // the 5 is the year unit set by opened_on. The series rows must overwrite them, and the series
    // without end has to empty the For count.
    before.every_count = " 2";
    before.every_unit = UNIT_WEEK;
    before.for_count = " 3";

    const struct {
        const char* what;
        // Not owned: the records live in the pointers declared above, which must outlast the
        // table.
        const appointment_c* record;
        text_reader_t read;
        // A std::string and not a literal, because two rows put their expected text together at
        // run time from repeated pieces.
        std::string fields;
    } cases[] = {
        {"one-time", dentist.get(), same_bytes,
         "day=20 month=11 time=09:05 duration=01:30 notice=00:15 alarm=0 priority=2 status=1 summary=[Dentist] "
         "comments=[first\nsecond] editable=1 recurring=0 repeat=1 every=[ 2]/3 for=[ 3]/5 year=95"},
        {"series for 28 days: four weeks", run.get(), same_bytes,
         "day=13 month=11 time=07:30 duration=01:00 notice=00:00 alarm=1 priority=1 status=0 summary=[Run] "
         "comments=[] editable=1 recurring=1 repeat=0 every=[ 1]/2 for=[ 4]/3 year=95"},
        {"series without end", birthday.get(), same_bytes,
         "day=20 month=11 time=18:00 duration=01:00 notice=00:00 alarm=1 priority=0 status=0 summary=[Birthday] "
         "comments=[] editable=1 recurring=1 repeat=0 every=[ 1]/5 for=[]/5 year=90"},
        {"read-only, longer than a day", &holiday, same_bytes,
         "day=20 month=11 time=00:00 duration=26:59 notice=00:00 alarm=1 priority=1 status=0 summary=[Holiday] "
         "comments=[] editable=0 recurring=0 repeat=1 every=[ 2]/3 for=[ 3]/5 year=95"},
        {"older texts grow in UTF-8", old.get(), latin1_as_utf8,
         ("day=20 month=11 time=10:00 duration=01:00 notice=00:00 alarm=1 priority=1 status=0 summary=[" +
          [] {
              // 200 accented letters would take 400 bytes in UTF-8. The bound of 254 leaves 254 /
              // 2 = 127 of them.
              std::string s;
              for (int i = 0; i < 127; ++i)
                  s += "\xc3\xa9";
              return s;
          }() +
          "] comments=[" + std::string(252, 'x') +
          "\n] editable=1 recurring=0 repeat=1 every=[ 2]/3 for=[ 3]/5 year=95")},
        {"no character or line break split", split.get(), latin1_as_utf8,
         ("day=20 month=11 time=11:00 duration=01:00 notice=00:00 alarm=1 priority=1 status=0 summary=[" +
          std::string(253, 'a') + "] comments=[" + std::string(253, 'c') +
          "] editable=1 recurring=0 repeat=1 every=[ 2]/3 for=[ 3]/5 year=95")},
    };
    // Each row starts from the same earlier fields and not from the result of the row before, so
    // the order of the rows does not matter.
    for (const auto& c : cases)
        EXPECT_EQ(describe(fields_of_record(before, *c.record, c.read)), c.fields) << c.what;
}

// The start: day, month, hour and minute in the year of the shown
// appointment or the editor date, normalised by mktime; the editor date
// follows a start on another day of the month or in another month.
TEST_F(EditorForm, StartFromTheFields)
{
    const struct {
        const char* what;
        const char* date;
        // Counted from 1900, as in std::tm. An empty value stands for an editor without a shown
        // appointment, where the year comes from the editor date: 5 January typed on 1995/12/20 is
        // 1995/01/05, not the coming January.
        std::optional<int> year;
        const char* day;
        // Counts from 0, so 11 is December; -1 means that no month is selected.
        int month;
        const char* hour;
        const char* minute;
        // Fields out of range carry over before the limits are checked. Minute 75 after 9 is 10:15
        // and day 32 of December is 1 January. Day 99 of December 2037 becomes 9 March 2038 and
        // day 0 of January 1970 becomes 31 December 1969, and both of these are refused.
        const char* start;  // nullptr: refused
        // Only day and month decide whether the editor date moves. A start on 1994/01/03 leaves
        // the date 1996/01/03 alone, year and noon included. Where the date does move it takes the
        // start's time as well, as in 1995/01/05 08:00.
        const char* date_after;
    } cases[] = {
        {"the editor date's day",
         "1995/12/20 12:00",
         {},
         "20",
         11,
         "14",
         "15",
         "1995/12/20 14:15:00",
         "1995/12/20 12:00:00"},
        {"january of the editor's year",
         "1995/12/20 12:00",
         {},
         "05",
         0,
         "08",
         "00",
         "1995/01/05 08:00:00",
         "1995/01/05 08:00:00"},
        {"31 april is 1 may",
         "1995/12/20 12:00",
         {},
         "31",
         3,
         "10",
         "30",
         "1995/05/01 10:30:00",
         "1995/05/01 10:30:00"},
        {"another month, the same day",
         "1995/12/20 12:00",
         {},
         "20",
         10,
         "12",
         "00",
         "1995/11/20 12:00:00",
         "1995/11/20 12:00:00"},
        {"minute 75", "1995/12/20 12:00", {}, "20", 11, "09", "75", "1995/12/20 10:15:00", "1995/12/20 12:00:00"},
        {"hour typed 123 reads 12",
         "1995/12/20 12:00",
         {},
         "20",
         11,
         "123",
         "00",
         "1995/12/20 12:00:00",
         "1995/12/20 12:00:00"},
        {"day 32 of december",
         "1995/12/20 12:00",
         {},
         "32",
         11,
         "12",
         "00",
         "1996/01/01 12:00:00",
         "1996/01/01 12:00:00"},
        {"empty fields read 0", "1995/12/20 12:00", {}, "20", 11, "", "", "1995/12/20 00:00:00", "1995/12/20 12:00:00"},
        {"no month selected: the editor date's",
         "1995/12/20 12:00",
         {},
         "05",
         -1,
         "08",
         "00",
         "1995/12/05 08:00:00",
         "1995/12/05 08:00:00"},
        {"a series begun the year before", "1996/01/03 12:00", 95, "27", 11, "10", "00", "1995/12/27 10:00:00",
         "1995/12/27 10:00:00"},
        {"another year, same day and month: the date stays", "1996/01/03 12:00", 94, "03", 0, "10", "00",
         "1994/01/03 10:00:00", "1996/01/03 12:00:00"},
        {"the last day a file holds",
         "2037/12/20 12:00",
         {},
         "31",
         11,
         "23",
         "59",
         "2037/12/31 23:59:00",
         "2037/12/31 23:59:00"},
        {"beyond 2037", "2037/12/20 12:00", {}, "99", 11, "12", "00", nullptr, "2037/12/20 12:00:00"},
        {"before 1970", "1970/01/01 12:00", {}, "00", 0, "12", "00", nullptr, "1970/01/01 12:00:00"},
    };
    for (const auto& c : cases) {
        editor_fields_t f = opened_on(c.date);
        f.year = c.year;
        f.day = c.day;
        f.month = c.month;
        f.hour = c.hour;
        f.minute = c.minute;
        f.summary = "Moved";
        const editor_build_t built = record_from_fields(f, at(c.date), nullptr);
        // Checked ahead of the refusal branch, so the refused rows also prove that a start out of
        // range leaves the editor date where it was.
        EXPECT_EQ(text_of(built.date), c.date_after) << c.what;
        if (!c.start) {
            EXPECT_EQ(built.refusal, editor_refusal::illegal_start) << c.what;
            EXPECT_EQ(built.record(), nullptr) << c.what;
            // A refused build has no record, so the checks on the start do not apply to it.
            continue;
        }
        // This check and the next are fatal because the start is read through one_time below. A
        // failure here ends the whole test, not just the row.
        ASSERT_EQ(built.refusal, editor_refusal::none) << c.what;
        ASSERT_TRUE(built.one_time) << c.what;
        // The fields of opened_on have recurring unset, so the result must be in one_time; the two
        // members are alternatives.
        EXPECT_FALSE(built.series) << c.what;
        EXPECT_EQ(text_of(built.one_time->start()), c.start) << c.what;
    }
}

// "YYYY/MM/DD HH:MM:SS" of a moment in UTC, so a stored start is checked
// apart from the zone that converted it.
std::string utc_text(std::time_t t)
{
    // gmtime_r ignores the zone set by set_tz, unlike a conversion to local time, which would
    // apply the same offset again and could hide an error in it.
    std::tm f{};
    gmtime_r(&t, &f);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &f);
    return text;
}

// In a zone with summer time a time typed is read in the offset of its own
// day, not the editor date's: in Berlin 12:00 in June is 10:00 UTC. On the
// day the clocks go forward a time in the missing hour is read in the
// offset before the change (02:30 is 03:30); on the day they go back, a
// time that occurs twice is its first moment whatever was converted before
// (the editor date, 12:00 that day, is already in winter time).
TEST_F(EditorForm, StartInAZoneWithSummerTime)
{
    // Berlin is one hour ahead of UTC in winter and two in summer. In 2027 the clocks go forward
    // on 28 March at 02:00 and back on 31 October at 03:00.
    set_tz("Europe/Berlin");
    const struct {
        const char* what;
        const char* date;
        int month;
        const char* day;
        const char* hour;
        const char* minute;
        // Typed 02:30 and typed 03:30 on 28 March give the same moment: 02:30 less one hour and
        // 03:30 less two are both 01:30 UTC. On 31 October 02:30 must be 00:30 UTC, its summer
        // reading, and not 01:30 UTC, the second time the clock shows it.
        const char* stored;  // UTC
        // Differs from the typed time in one row: the missing 02:30 comes back as 03:30, since
        // that is how its stored moment reads on the local clock.
        const char* shown;   // the fields of the record built, hour:minute
    } cases[] = {
        {"noon in june", "2027/06/15 12:00", 5, "15", "12", "00", "2027/06/15 10:00:00", "12:00"},
        {"june typed on a january date", "2027/01/15 12:00", 5, "15", "12", "00", "2027/06/15 10:00:00", "12:00"},
        {"january typed on a june date", "2027/06/15 12:00", 0, "15", "12", "00", "2027/01/15 11:00:00", "12:00"},
        {"clocks forward: before the change", "2027/03/28 12:00", 2, "28", "01", "30", "2027/03/28 00:30:00", "01:30"},
        {"clocks forward: in the missing hour", "2027/03/28 12:00", 2, "28", "02", "30", "2027/03/28 01:30:00",
         "03:30"},
        {"clocks forward: after the change", "2027/03/28 12:00", 2, "28", "03", "30", "2027/03/28 01:30:00", "03:30"},
        {"clocks forward: noon", "2027/03/28 12:00", 2, "28", "12", "00", "2027/03/28 10:00:00", "12:00"},
        {"clocks back: before the change", "2027/10/31 12:00", 9, "31", "01", "30", "2027/10/30 23:30:00", "01:30"},
        {"clocks back: the hour that occurs twice", "2027/10/31 12:00", 9, "31", "02", "30", "2027/10/31 00:30:00",
         "02:30"},
        {"clocks back: after the change", "2027/10/31 12:00", 9, "31", "03", "30", "2027/10/31 02:30:00", "03:30"},
        {"clocks back: noon", "2027/10/31 12:00", 9, "31", "12", "00", "2027/10/31 11:00:00", "12:00"},
    };
    for (const auto& c : cases) {
        editor_fields_t f = opened_on(c.date);
        f.day = c.day;
        f.month = c.month;
        f.hour = c.hour;
        f.minute = c.minute;
        f.summary = "Typed";
        const editor_build_t built = record_from_fields(f, at(c.date), nullptr);
        ASSERT_EQ(built.refusal, editor_refusal::none) << c.what;
        ASSERT_TRUE(built.one_time) << c.what;
        EXPECT_EQ(utc_text(built.one_time->start()), c.stored) << c.what;
        // Read back into freshly opened fields, so that hour, minute and day come from the stored
        // moment and not from what was typed above.
        const editor_fields_t shown = fields_of_record(opened_on(c.date), *built.one_time, same_bytes);
        EXPECT_EQ(shown.hour + ":" + shown.minute, c.shown) << c.what;
        // The local day must hold even where the stored one differs: 01:30 on 31 October is still
        // 30 October in UTC.
        EXPECT_EQ(shown.day, c.day) << c.what;
    }
}

// Durations and leads in hours and minutes; texts bounded at 254 bytes with
// line breaks stored as CR LF; an empty summary asks first.
TEST_F(EditorForm, DurationLeadAndTexts)
{
    // One set of fields serves the whole test. The table further down replaces the two texts and
    // leaves the duration and lead entered here.
    editor_fields_t f = opened_on("1995/12/20 12:00");
    f.duration_hours = "2";
    f.duration_minutes = "05";
    f.notice_hours = "1";
    f.notice_minutes = "0";
    f.summary = "Caf\xc3\xa9 meeting";
    f.comments = "room 4\nbring notes";
    editor_build_t built = record_from_fields(f, at("1995/12/20 12:00"), nullptr);
    // Refers to the record inside built. The loop below assigns a new build to that variable,
    // which replaces the record, so this reference must not be used from there on.
    const appointment_c& r = built_record(built);
    // 2 hours and "05" minutes are 7500 seconds; the leading zero does not make the number octal.
    EXPECT_EQ(r.duration(), 2 * 3600 + 5 * 60);
    EXPECT_EQ(r.notice_lead(), 3600);
    EXPECT_EQ(r.summary(), "Caf\xc3\xa9 meeting");
    EXPECT_EQ(r.comments(), "room 4\r\nbring notes");
    EXPECT_FALSE(built.ask_no_summary);

    // The bound counts bytes after the line break has grown to CR LF. 252 letters and a break are
    // 254, so the break fits and the x after it goes. 253 letters and a break, or 253 and a
    // two-byte letter, are 255, so the last item is dropped whole and 253 bytes are stored.
    const struct {
        const char* what;
        std::string summary;
        std::string comments;
        std::string stored_summary;
        std::string stored_comments;
        bool asked;
    } cases[] = {
        {"empty summary", "", "", "", "", true},
        {"300 bytes", std::string(300, 's'), std::string(300, 'c'), std::string(254, 's'), std::string(254, 'c'),
         false},
        {"a character on the bound", std::string(253, 'a') + "\xc3\xa9", std::string(253, 'c') + "\xc3\xa9",
         std::string(253, 'a'), std::string(253, 'c'), false},
        {"a line break up to the bound", "s", std::string(252, 'c') + "\nx", "s", std::string(252, 'c') + "\r\n",
         false},
        {"a line break across the bound", "s", std::string(253, 'c') + "\nx", "s", std::string(253, 'c'), false},
    };
    for (const auto& c : cases) {
        f.summary = c.summary;
        f.comments = c.comments;
        built = record_from_fields(f, at("1995/12/20 12:00"), nullptr);
        EXPECT_EQ(built_record(built).summary(), c.stored_summary) << c.what;
        EXPECT_EQ(built_record(built).comments(), c.stored_comments) << c.what;
        // The question is a flag beside a finished record and not a refusal: built_record has just
        // accepted the same build with an empty summary.
        EXPECT_EQ(built.ask_no_summary, c.asked) << c.what;
    }
}

// Priority and status come from the buttons, or from the old appointment
// when none is checked; a status other than Open that the user did not
// change calls for the question.
TEST_F(EditorForm, PriorityStatusAndTheOpenTaskQuestion)
{
    // The question depends on the status finally stored, compared with the old one. Closed changed
    // to cancelled is a choice just made and is not asked about. With no button checked the old
    // cancelled status is taken over, which counts as unchanged and is asked. An insert has no old
    // status, so anything but Open is asked.
    const struct {
        const char* what;
        int old_priority;  // -1: Insert
        int old_status;
        int priority;  // -1: no button checked
        int status;
        int stored_priority;
        int stored_status;
        bool asked;
    } cases[] = {
        {"insert completed", -1, -1, PRIORITY_HIGH, STATUS_CLOSED, PRIORITY_HIGH, STATUS_CLOSED, true},
        {"insert in progress", -1, -1, PRIORITY_LOW, STATUS_IN_PROGRESS, PRIORITY_LOW, STATUS_IN_PROGRESS, true},
        {"insert open", -1, -1, PRIORITY_MEDIUM, STATUS_OPEN, PRIORITY_MEDIUM, STATUS_OPEN, false},
        {"insert, none checked", -1, -1, -1, -1, PRIORITY_MEDIUM, STATUS_OPEN, false},
        {"completed left unchanged", PRIORITY_LOW, STATUS_CLOSED, PRIORITY_LOW, STATUS_CLOSED, PRIORITY_LOW,
         STATUS_CLOSED, true},
        {"completed to cancelled", PRIORITY_LOW, STATUS_CLOSED, PRIORITY_LOW, STATUS_CANCELLED, PRIORITY_LOW,
         STATUS_CANCELLED, false},
        {"completed to open", PRIORITY_LOW, STATUS_CLOSED, PRIORITY_HIGH, STATUS_OPEN, PRIORITY_HIGH, STATUS_OPEN,
         false},
        {"none checked: the old ones", PRIORITY_LOW, STATUS_CANCELLED, -1, -1, PRIORITY_LOW, STATUS_CANCELLED, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<one_time_appointment_c> old;
        // Zero is a real priority, PRIORITY_HIGH, so the test is for not negative. For the rows
        // with -1 the pointer stays null, which is how record_from_fields is told that there is no
        // old appointment.
        if (c.old_priority >= 0) {
            old = one_time("1995/12/20 10:00", "Task");
            old->set_priority(static_cast<std::int16_t>(c.old_priority));
            old->set_status(static_cast<std::int16_t>(c.old_status));
        }
        editor_fields_t f = opened_on("1995/12/20 12:00");
        f.summary = "Task";
        f.priority = c.priority;
        f.status = c.status;
        const editor_build_t built = record_from_fields(f, at("1995/12/20 12:00"), old.get());
        EXPECT_EQ(built_record(built).priority(), c.stored_priority) << c.what;
        EXPECT_EQ(built_record(built).status(), c.stored_status) << c.what;
        EXPECT_EQ(built.ask_open_task, c.asked) << c.what;
    }
}

// With the panel shown the fields make a series: Every below 1 is 1, For
// below 1 or empty is the unit's default end.
TEST_F(EditorForm, RepeatPanelMakesASeries)
{
    // Length in seconds of the default ends: an hourly series runs one day and a daily one seven
    // days, while a yearly one has no end.
    constexpr long day = 86400;
    const struct {
        const char* what;
        const char* every;
        int unit;
        const char* for_count;
        int for_unit;
        int count;
        int stored_unit;
        // The end is the last second that still belongs to the series, hence the + 1. Three weeks
        // from 09:00 end at 08:59:59 on the 21st day after, and the difference plus one is 21 *
        // 86400.
        long length;  // until - start + 1; 0 for no end
    } cases[] = {
        {"year, no end", "", UNIT_YEAR, "", UNIT_YEAR, 1, UNIT_YEAR, 0},
        {"day, default end", "1", UNIT_DAY, "", UNIT_DAY, 1, UNIT_DAY, 7 * day},
        {"week for 3", "2", UNIT_WEEK, "3", UNIT_WEEK, 2, UNIT_WEEK, 21 * day},
        {"hour, default end", "4", UNIT_HOUR, "", UNIT_HOUR, 4, UNIT_HOUR, day},
        {"every 0 is 1", "0", UNIT_DAY, "", UNIT_DAY, 1, UNIT_DAY, 7 * day},
        {"every -5 is 1", "-5", UNIT_DAY, "", UNIT_DAY, 1, UNIT_DAY, 7 * day},
        {"every 123 reads 12", "123", UNIT_DAY, "", UNIT_DAY, 12, UNIT_DAY, 7 * day},
        {"for 0 is the default end", "1", UNIT_DAY, "0", UNIT_DAY, 1, UNIT_DAY, 7 * day},
        {"for -2 is the default end", "1", UNIT_DAY, "-2", UNIT_DAY, 1, UNIT_DAY, 7 * day},
        {"for in another unit", "1", UNIT_DAY, "2", UNIT_WEEK, 1, UNIT_DAY, 14 * day},
        {"no for unit: the every unit", "1", UNIT_DAY, "2", -1, 1, UNIT_DAY, 2 * day},
        {"no every unit: year", "1", -1, "", -1, 1, UNIT_YEAR, 0},
    };
    for (const auto& c : cases) {
        // Opened afresh for each row, with both units on year, so a row's values cannot leak into
        // the next one.
        editor_fields_t f = opened_on("1995/12/20 12:00");
        // This flag alone moves the result from one_time to series; without it the Every and For
        // fields set below would have no effect on the kind of record.
        f.recurring = true;
        f.hour = "09";
        f.summary = "Series";
        f.every_count = c.every;
        f.every_unit = c.unit;
        f.for_count = c.for_count;
        f.for_unit = c.for_unit;
        const editor_build_t built = record_from_fields(f, at("1995/12/20 12:00"), nullptr);
        ASSERT_TRUE(built.series) << c.what;
        EXPECT_FALSE(built.one_time) << c.what;
        const recurring_appointment_c& r = *built.series;
        EXPECT_EQ(text_of(r.start()), "1995/12/20 09:00:00") << c.what;
        EXPECT_EQ(r.count(), c.count) << c.what;
        EXPECT_EQ(r.unit(), c.stored_unit) << c.what;
        // FOREVER stands for no end and is not a moment to measure from the start, so it is
        // compared by itself.
        if (c.length == 0)
            EXPECT_EQ(r.until(), FOREVER) << c.what;
        else
            EXPECT_EQ(r.until() - r.start() + 1, c.length) << c.what;
    }
}

// Shown and built again, an appointment comes back as it was, also a series
// begun in the year before the editor date.
TEST_F(EditorForm, ShownAndBuiltAgainIsTheSame)
{
    // Each record goes through the fields and back, and no field is touched in between. Whatever
    // the fields cannot carry exactly has to be taken from the old appointment, which the loop
    // passes in as well.
    std::unique_ptr<one_time_appointment_c> one = one_time("1995/12/20 09:05", "Dentist", 900, 5400);
    one->set_comments("first\r\nsecond");
    one->set_priority(PRIORITY_HIGH);
    // The last argument is the notice lead in seconds, here ten minutes.
    std::unique_ptr<recurring_appointment_c> run = series("1995/12/13 07:30", UNIT_DAY, 2, "Run", 28, UNIT_DAY, 600);
    // Opened on 1996/01/03, this series must come back with its start in 1995. That works because
    // showing the record puts 95 into the year field, which then goes before the year of the
    // editor date.
    std::unique_ptr<recurring_appointment_c> weekly = series("1995/12/27 10:00", UNIT_WEEK, 1, "Review", 3, UNIT_WEEK);
    std::unique_ptr<recurring_appointment_c> yearly = series("1990/12/20 18:00", UNIT_YEAR, 1, "Birthday");
    // Lengths that the two-digit fields cannot show.
    std::unique_ptr<one_time_appointment_c> fair = one_time("1996/01/08 09:00", "Fair", 0, 104 * 3600);
    std::unique_ptr<one_time_appointment_c> term = one_time("1996/01/08 00:00", "Term", 0, 120 * 86400);
    term->set_all_day(true);
    // 90 seconds is no whole number of minutes, so hours and minutes alone would bring it back as
    // another length.
    std::unique_ptr<one_time_appointment_c> call = one_time("1995/12/20 09:00", "Call", 0, 90);
    // A lead of 168 hours and 30 seconds fails the fields twice: the hours need three digits and
    // the seconds have no field.
    std::unique_ptr<one_time_appointment_c> renewal = one_time("1996/01/08 09:00", "Renewal", 7 * 86400 + 30, 3600);
    const struct {
        const char* what;
        const appointment_c* record;
        const char* date;
    } cases[] = {
        {"one-time", one.get(), "1995/12/20 12:00"},
        {"104 hours", fair.get(), "1996/01/08 12:00"},
        {"120 days all day", term.get(), "1996/01/08 12:00"},
        {"90 seconds", call.get(), "1995/12/20 12:00"},
        {"noticed a week and 30 seconds ahead", renewal.get(), "1996/01/08 12:00"},
        {"daily series with an end", run.get(), "1995/12/20 12:00"},
        {"weekly series from the year before", weekly.get(), "1996/01/03 12:00"},
        {"yearly series without end", yearly.get(), "1995/12/20 12:00"},
    };
    for (const auto& c : cases) {
        const editor_fields_t f = fields_of_record(opened_on(c.date), *c.record, same_bytes);
        const editor_build_t built = record_from_fields(f, at(c.date), c.record);
        const appointment_c& r = built_record(built);
        // The build must be a new record. The old one stays as it was, so the caller can still
        // drop the result or compare the two.
        EXPECT_NE(&r, c.record) << c.what;
        EXPECT_EQ(text_of(r.start()), text_of(c.record->start())) << c.what;
        EXPECT_EQ(r.duration(), c.record->duration()) << c.what;
        EXPECT_EQ(r.notice_lead(), c.record->notice_lead()) << c.what;
        EXPECT_EQ(r.summary(), c.record->summary()) << c.what;
        EXPECT_EQ(r.comments(), c.record->comments()) << c.what;
        EXPECT_EQ(r.priority(), c.record->priority()) << c.what;
        EXPECT_EQ(r.status(), c.record->status()) << c.what;
        EXPECT_EQ(r.is_recurring(), c.record->is_recurring()) << c.what;
        // An unchanged open appointment with a summary must pass without questions; both flags are
        // checked at once.
        EXPECT_FALSE(built.ask_no_summary || built.ask_open_task) << c.what;
        if (c.record->is_recurring()) {
            // The base class offers neither count, unit nor until, so both sides are cast. The
            // casts are unchecked and rest on is_recurring() having agreed just above.
            const auto& a = static_cast<const recurring_appointment_c&>(r);
            const auto& b = static_cast<const recurring_appointment_c&>(*c.record);
            EXPECT_EQ(a.count(), b.count()) << c.what;
            EXPECT_EQ(a.unit(), b.unit()) << c.what;
            EXPECT_EQ(text_of(a.until()), text_of(b.until())) << c.what;
        }
    }
}

// What a month or year series can fall on, named from its start: the
// day, the weekday's place in the month, and "last" where no such weekday
// follows in the month.
TEST_F(EditorForm, MonthChoicesFollowTheStart)
{
    // The place in the month comes from the day alone: the 27th is in the fourth group of seven
    // days. "Last" is offered when seven days later is another month: 27 January plus 7 is
    // February, so both choices appear, while 24 May plus 7 is 31 May and there is no "last".
    const struct {
        const char* start;
        bool yearly;
        std::vector<std::string> texts;
    } cases[] = {
        {"2027/01/20 14:00", false, {"on day 20", "on the third Wednesday"}},
        {"2027/01/01 09:00", false, {"on day 1", "on the first Friday"}},
        {"2027/01/27 14:00", false, {"on day 27", "on the fourth Wednesday", "on the last Wednesday"}},
        {"2027/03/31 14:00", false, {"on day 31", "on the fifth Wednesday", "on the last Wednesday"}},
        {"2027/02/22 08:00", false, {"on day 22", "on the fourth Monday", "on the last Monday"}},
        {"2028/02/29 08:00", false, {"on day 29", "on the fifth Tuesday", "on the last Tuesday"}},
        {"2027/05/31 10:00", true, {"on day 31 of May", "on the fifth Monday of May", "on the last Monday of May"}},
        {"2027/05/24 10:00", true, {"on day 24 of May", "on the fourth Monday of May"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        // The texts are collected and compared as a whole, so a missing, extra or misplaced choice
        // fails too.
        for (const editor_month_choice_t& m : month_choices(at(c.start), c.yearly))
            texts.push_back(m.text);
        EXPECT_EQ(texts, c.texts) << c.start;
    }
    // The texts above are what the user reads; these are the numbers that a choice stands for. An
    // nth of 0 is the plain day of the month, 4 the fourth such weekday and -1 the last. Weekdays
    // count from Monday as 0, so Wednesday is 2.
    const std::vector<editor_month_choice_t> last = month_choices(at("2027/01/27 14:00"), false);
    // Fatal, because the three entries are indexed next.
    ASSERT_EQ(last.size(), std::size_t{3});
    EXPECT_EQ(last[0].nth, 0);
    EXPECT_EQ(last[1].nth, 4);
    EXPECT_EQ(last[1].weekday, 2);
    EXPECT_EQ(last[2].nth, -1);
    EXPECT_EQ(last[2].weekday, 2);
}

// The checked weekdays and the choice of day become the series' rule; the
// start's weekday alone, or the day of the month, is the plain series.
TEST_F(EditorForm, DaysOfTheSeriesFromThePanel)
{
    // Weekdays are bits with Monday as 0x01, so 0x09 is Monday and Thursday. Thursday alone, 0x08,
    // gains the bit of the Monday start and is stored as 0x09. Monday alone adds nothing to a
    // plain weekly series and is stored as 0. A unit keeps what applies to it: month and year drop
    // the weekdays, week has no nth, and day drops both.
    const struct {
        const char* what;
        int unit;
        std::uint8_t weekdays;
        int nth;
        int nth_weekday;
        int stored_weekdays;
        int stored_nth;
        int stored_nth_weekday;
    } cases[] = {
        {"monday and thursday", UNIT_WEEK, 0x09, 0, 0, 0x09, 0, 0},
        {"thursday: the start's monday too", UNIT_WEEK, 0x08, 0, 0, 0x09, 0, 0},
        {"the start's weekday alone", UNIT_WEEK, 0x01, 0, 0, 0, 0, 0},
        {"no weekday checked", UNIT_WEEK, 0x00, 0, 0, 0, 0, 0},
        {"the second monday", UNIT_MONTH, 0x09, 2, 0, 0, 2, 0},
        {"the last monday of the year's month", UNIT_YEAR, 0, -1, 0, 0, -1, 0},
        {"on the day of the month", UNIT_MONTH, 0, 0, 0, 0, 0, 0},
        {"weekdays of a daily series", UNIT_DAY, 0x09, 2, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        editor_fields_t f = opened_on("2027/01/11 12:00");  // a Monday
        f.recurring = true;
        f.summary = "Series";
        f.every_unit = c.unit;
        f.for_unit = c.unit;
        f.weekdays = c.weekdays;
        f.nth = c.nth;
        f.nth_weekday = c.nth_weekday;
        const editor_build_t built = record_from_fields(f, at("2027/01/11 12:00"), nullptr);
        ASSERT_TRUE(built.series) << c.what;
        EXPECT_EQ(built.series->weekdays(), c.stored_weekdays) << c.what;
        EXPECT_EQ(built.series->nth(), c.stored_nth) << c.what;
        EXPECT_EQ(built.series->nth_weekday(), c.stored_nth_weekday) << c.what;

        // Shown again, the panel says the same.
        const editor_fields_t shown = fields_of_record(opened_on("2027/01/11 12:00"), *built.series, same_bytes);
        // The panel cannot repeat the stored 0 of a plain series: it shows the start's weekday
        // checked, hence the 0x01 for units other than week. For the weekly rows it is what was
        // checked plus Monday: 0x08 | 0x01 = 0x09.
        EXPECT_EQ(shown.weekdays, c.unit == UNIT_WEEK ? (c.weekdays | 0x01) : 0x01) << c.what;
        EXPECT_EQ(shown.nth, c.stored_nth) << c.what;
    }
}

// An all-day appointment starts at local midnight and lasts whole days,
// also on the day the clocks change; shown again it turns back into an
// hour at nine.
TEST_F(EditorForm, AllDay)
{
    // The zone is spelled out as a rule: one hour ahead of UTC, with summer time from the last
    // Sunday in March to the last Sunday in October. In 2027 the first of these is 28 March, the
    // date of the second row.
    set_tz("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        const char* what;
        const char* date;
        const char* days;
        const char* start;
        // Whole days of 86400 seconds, also on 28 March 2027, when the local day has just 23
        // hours. A length measured from midnight to midnight would be 82800 there.
        std::int32_t duration;
    } cases[] = {
        {"three days", "2027/01/28 12:00", "03", "2027/01/28 00:00:00", 3 * 86400},
        {"the day the clocks go forward", "2027/03/28 12:00", "1", "2027/03/28 00:00:00", 86400},
        {"no days is one", "2027/01/28 12:00", "0", "2027/01/28 00:00:00", 86400},
        {"empty is one", "2027/01/28 12:00", "", "2027/01/28 00:00:00", 86400},
    };
    for (const auto& c : cases) {
        editor_fields_t f = opened_on(c.date);
        f.summary = "Away";
        f.all_day = true;
        f.days = c.days;
        // A time that must not count: with all_day set the start has to be midnight, not 15:45.
        f.hour = "15";
        f.minute = "45";
        const editor_build_t built = record_from_fields(f, at(c.date), nullptr);
        const appointment_c& r = built_record(built);
        EXPECT_TRUE(r.all_day()) << c.what;
        EXPECT_EQ(text_of(r.start()), c.start) << c.what;
        EXPECT_EQ(r.duration(), c.duration) << c.what;

        const editor_fields_t shown = fields_of_record(opened_on(c.date), r, same_bytes);
        EXPECT_TRUE(shown.all_day) << c.what;
        EXPECT_EQ(shown.days, two(c.duration / 86400)) << c.what;
        // The time fields do not show the midnight start and the length of whole days. They hold a
        // usable hour, so that switching all-day off does not leave an appointment of 24 hours or
        // more at midnight.
        EXPECT_EQ(shown.hour + ":" + shown.minute, "09:00") << c.what;
        EXPECT_EQ(shown.duration_hours + ":" + shown.duration_minutes, "01:00") << c.what;
        editor_fields_t timed = shown;
        // Only this flag changes. The build gets the all-day record as its old appointment and
        // must still take start and duration from the time fields, not keep the old length.
        timed.all_day = false;
        // Kept in its own variable because back refers to the record inside it; a temporary would
        // be gone by the next statement.
        const editor_build_t timed_built = record_from_fields(timed, at(c.date), &r);
        const appointment_c& back = built_record(timed_built);
        EXPECT_FALSE(back.all_day()) << c.what;
        // The first 11 characters are the date and the space after it, so the expected text is the
        // same day at nine.
        EXPECT_EQ(text_of(back.start()), std::string(c.start).substr(0, 11) + "09:00:00") << c.what;
        EXPECT_EQ(back.duration(), 3600) << c.what;
    }
}

// An end after a number of occurrences stays while the For fields say
// what they said; another end there replaces it.
TEST_F(EditorForm, ChangeKeepsAnEndByCountWhileForIsUnchanged)
{
    // Five occurrences, set as a count by set_ends_after. An ends_after of 0 in the table means
    // that the end is no longer held as a count.
    std::unique_ptr<recurring_appointment_c> weekly = series("2027/01/04 10:00", UNIT_WEEK, 1, "Stand-up", 5);
    weekly->set_ends_after(5);
    const struct {
        const char* what;
        const char* for_count;  // nullptr: as shown
        int ends_after;
    } cases[] = {
        {"unchanged", nullptr, 5},
        {"another end", "9", 0},
        {"no end", "", 0},
    };
    for (const auto& c : cases) {
        editor_fields_t f = fields_of_record(opened_on("2027/01/04 12:00"), *weekly, same_bytes);
        // The pointer is tested and not the text, since an empty For field is a real entry that
        // asks for no end.
        if (c.for_count)
            f.for_count = c.for_count;
        // Moves the start by an hour in all rows, so the count has to survive a change elsewhere
        // in the form and not just an untouched one.
        f.hour = "11";
        const editor_build_t built = record_from_fields(f, at("2027/01/04 12:00"), weekly.get());
        ASSERT_TRUE(built.series) << c.what;
        EXPECT_EQ(built.series->ends_after(), c.ends_after) << c.what;
    }
}

// An end the For fields cannot show (none at all, one on the last
// occurrence as calendars write it, one beyond two digits) stays, moved
// with the start, while the For fields say what they said; an end they do
// show is made from them as before.
TEST_F(EditorForm, ChangeKeepsAnEndTheForFieldsCannotShow)
{
    // An end at 09:59:59 on 25 January is exactly three weeks from the start and can be shown as
    // 3. One second later, at 10:00:00, the length is no whole number of weeks, and 156 weeks need
    // three digits. Unchanged ends move with the start from 10:00 to 11:00, while typing 2 makes a
    // new end two weeks from 11:00, at 10:59:59 on 18 January.
    const struct {
        const char* what;
        const char* until;      // of the weekly series from 2027/01/04 10:00
        const char* for_count;  // nullptr: as shown
        const char* until_after;
    } cases[] = {
        {"no end", nullptr, nullptr, nullptr},
        {"on its last occurrence", "2027/01/25 10:00:00", nullptr, "2027/01/25 11:00:00"},
        {"156 weeks on", "2029/12/31 09:59:59", nullptr, "2029/12/31 10:59:59"},
        {"for 3 weeks as the editor writes it", "2027/01/25 09:59:59", nullptr, "2027/01/25 10:59:59"},
        {"For changed", "2027/01/25 10:00:00", "2", "2027/01/18 10:59:59"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<recurring_appointment_c> weekly = series("2027/01/04 10:00", UNIT_WEEK, 1, "Stand-up");
        // Without an end in the row the series keeps the one it was made with, which is none.
        if (c.until)
            weekly->set_until_value(at(c.until));
        editor_fields_t f = fields_of_record(opened_on("2027/01/04 12:00"), *weekly, same_bytes);
        if (c.for_count)
            f.for_count = c.for_count;
        f.hour = "11";
        f.summary = "Stand-up, later";
        const editor_build_t built = record_from_fields(f, at("2027/01/04 12:00"), weekly.get());
        ASSERT_TRUE(built.series) << c.what;
        // No expected text means that the series must still run without end; moving the start must
        // not turn FOREVER into some later moment.
        if (c.until_after)
            EXPECT_EQ(text_of(built.series->until()), c.until_after) << c.what;
        else
            EXPECT_EQ(built.series->until(), FOREVER) << c.what;
    }
}

// A changed occurrence goes where the fields, which show its series, move
// the series' start: as many days on, at the time typed.
TEST_F(EditorForm, OccurrenceStartFollowsTheFields)
{
    set_tz("CET-1CEST,M3.5.0,M10.5.0/3");
    std::unique_ptr<recurring_appointment_c> weekly = series("2027/03/01 10:00", UNIT_WEEK, 1, "Stand-up");
    // The shift is counted in calendar days from the series' start on 1 March, and the time is
    // taken from the fields. 28 February 09:00 is one day back, so the occurrence of 29 March goes
    // to 28 March at 09:00. On the same day at 11:30 it stays on 29 March, on local time although
    // summer time has begun since the series' start.
    const struct {
        const char* what;
        const char* fields_start;
        bool all_day;
        const char* occurrence;
        const char* expected;
    } cases[] = {
        {"same day, later", "2027/03/01 11:30", false, "2027/03/29 10:00", "2027/03/29 11:30:00"},
        {"a day on, across the change", "2027/03/02 10:00", false, "2027/03/22 10:00", "2027/03/23 10:00:00"},
        {"a day back", "2027/02/28 09:00", false, "2027/03/29 10:00", "2027/03/28 09:00:00"},
        {"all day", "2027/03/01 00:00", true, "2027/03/29 10:00", "2027/03/29 00:00:00"},
    };
    for (const auto& c : cases) {
        // Stands in for the record built from the fields; here just its start and the all-day flag
        // are set. The series gives the day to count from, and the last argument is the occurrence
        // being moved.
        one_time_appointment_c made(false);
        made.set_start(at(c.fields_start));
        made.set_all_day(c.all_day);
        EXPECT_EQ(text_of(occurrence_start(made, *weekly, at(c.occurrence))), c.expected) << c.what;
    }
}

// A notice that would be due before the present is brought forward in
// five-minute steps, down to none.
TEST_F(EditorForm, NoticeLeadIsShortened)
{
    // The call is at 10:00 with 30 minutes' notice. At 09:50 the leads of 25, 20, 15 and 10
    // minutes fall at or before the present, and 5 minutes, due 09:55, is the first that is later.
    // At exactly 09:55 that one is not later either, so nothing is left but 0. The moment last
    // notified counts the same way: after 09:40:01, 20 minutes is too early and 15 stays.
    const struct {
        const char* what;
        const char* present;
        const char* last_notified;
        int lead;
    } cases[] = {
        {"09:00 keeps it", "1995/12/20 09:00", "1970/01/01 00:00", 1800},
        {"09:50", "1995/12/20 09:50", "1970/01/01 00:00", 300},
        {"09:55 exactly", "1995/12/20 09:55", "1970/01/01 00:00", 0},
        {"10:05", "1995/12/20 10:05", "1970/01/01 00:00", 0},
        {"notified up to 09:40", "1995/12/20 09:00", "1995/12/20 09:40:01", 900},
    };
    for (const auto& c : cases) {
        // Made anew for each row because bring_notice_forward changes the record it is given.
        std::unique_ptr<one_time_appointment_c> call = one_time("1995/12/20 10:00", "Call", 1800);
        bring_notice_forward(*call, at(c.last_notified), at(c.present));
        EXPECT_EQ(call->notice_lead(), c.lead) << c.what;
    }
}

// Records of both lists, of an included book and of a book that one
// includes; a destroyed record's number finds nothing.
TEST_F(EditorForm, FindRecordSearchesTheBookAndWhatItIncludes)
{
    calendar_c book(false);
    auto own_record = one_time("1996/01/03 09:00", "own");
    auto rep_record = series("1996/01/03 10:00", UNIT_DAY, 1, "series");
    auto gone_record = one_time("1996/01/03 11:00", "gone");
    // The plain pointers are taken before the records are moved into the lists, as the unique_ptrs
    // are empty afterwards. They serve to compare identity with what find_record returns.
    auto* own = own_record.get();
    auto* rep = rep_record.get();
    auto* gone = gone_record.get();
    book.onetime.add(std::move(own_record));
    book.repeating.add(std::move(rep_record));
    book.onetime.add(std::move(gone_record));

    // Built from the inside out, since including a book moves it away: inner is filled and handed
    // to outer, then outer is filled and handed to book. The series in inner is thus two levels
    // below the book that is searched.
    auto inner = std::make_unique<calendar_c>(true);
    auto deep_record = series("1996/01/03 12:00", UNIT_WEEK, 1, "deep");
    auto* deep = deep_record.get();
    inner->repeating.add(std::move(deep_record));
    auto outer = std::make_unique<calendar_c>(true);
    auto included_record = one_time("1996/01/03 13:00", "included");
    auto* included = included_record.get();
    outer->onetime.add(std::move(included_record));
    outer->includes.put_front("inner", std::move(inner));
    book.includes.put_front("outer", std::move(outer));

    // Read while the record still exists. After the removal below the pointer must not be
    // followed, and the number is all that is left to search for.
    const std::uint64_t gone_serial = gone->serial();
    // Fatal, because the row for the destroyed record means nothing unless the removal took place.
    ASSERT_TRUE(book.onetime.remove(gone));

    const struct {
        const char* what;
        std::uint64_t serial;
        const appointment_c* found;
    } cases[] = {
        {"one-time", own->serial(), own},           {"recurring", rep->serial(), rep},
        {"included", included->serial(), included}, {"included by an included book", deep->serial(), deep},
        {"destroyed", gone_serial, nullptr},        {"no record", 0, nullptr},
    };
    // Pointers are compared, so a different record with equal contents would not pass. The two
    // rows that expect nullptr cover a number whose record is gone and 0, which belongs to no
    // record.
    for (const auto& c : cases)
        EXPECT_EQ(find_record(book, c.serial), c.found) << c.what;
}

}  // namespace
