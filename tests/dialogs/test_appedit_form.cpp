// The Appointment Editor without widgets: finding a row's appointment by its
// serial number.
#include <gtest/gtest.h>

#include <memory>

#include "dialogs/appedit_form.h"
#include "model/model_env.h"

namespace {

// Fixes the time zone for the whole group. Dates are written as local wall-clock text and compared
// with lengths in plain seconds, so a zone with daylight saving could shift starts and make a day
// something other than 86400 seconds.
class AppeditForm : public ::testing::Test {
protected:
    void SetUp() override { set_tz("UTC"); }
};

// Records of both lists, of an included book and of a book that one
// includes; a destroyed record's number finds nothing.
TEST_F(AppeditForm, FindRecordSearchesTheBookAndWhatItIncludes)
{
    app_book_c book(false);
    auto* own = one_time("1996/01/03 09:00", "own");
    auto* rep = series("1996/01/03 10:00", UNIT_DAY, 1, "series");
    auto* gone = one_time("1996/01/03 11:00", "gone");
    book.onetime.add(own);
    book.repeating.add(rep);
    book.onetime.add(gone);

    auto inner = std::make_unique<app_book_c>(true);
    auto* deep = series("1996/01/03 12:00", UNIT_WEEK, 1, "deep");
    inner->repeating.add(deep);
    auto outer = std::make_unique<app_book_c>(true);
    auto* included = one_time("1996/01/03 13:00", "included");
    outer->onetime.add(included);
    outer->includes.put_front("inner", std::move(inner));
    book.includes.put_front("outer", std::move(outer));

    const std::uint64_t gone_serial = gone->serial();
    ASSERT_TRUE(book.onetime.remove(gone));
    delete gone;

    const struct {
        const char* what;
        std::uint64_t serial;
        const app_base_c* found;
    } cases[] = {
        {"one-time", own->serial(), own},
        {"recurring", rep->serial(), rep},
        {"included", included->serial(), included},
        {"included by an included book", deep->serial(), deep},
        {"destroyed", gone_serial, nullptr},
        {"no record", 0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_record(book, c.serial), c.found) << c.what;
}

}  // namespace
