/*
 * Checks how NLS_LANG selects a language, which words and names result, and how texts are compared
 * without regard to case. The language tests set the variable and then ask nls_language or
 * nls_word, which look at the environment anew, so the order of those two steps matters. The
 * fixtures unset the variable afterwards, as it is shared by the whole process. The name and
 * comparison tests need no setting.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "datetime/languages.h"
#include "datetime/test_env.h"

namespace {

struct language_case {
    // No value unsets the variable, which differs from an empty one: unset gives US English, empty
    // gives NLS_NONE.
    std::optional<std::string> value;
    language_t code;
};

class Language : public ::testing::TestWithParam<language_case> {
protected:
    void TearDown() override { set_nls_lang(std::nullopt); }
};

TEST_P(Language, IsChosenByTheExactValueOfNlsLang)
{
    set_nls_lang(GetParam().value);
    EXPECT_EQ(nls_language(), GetParam().code);
}

// The match is exact: capitals, as in "SPANISH", or a trailing space, as in "German ", give
// NLS_NONE.
INSTANTIATE_TEST_SUITE_P(Values, Language,
                         ::testing::Values(language_case{std::nullopt, NLS_US_ENGLISH},
                                           language_case{"US/English", NLS_US_ENGLISH},
                                           language_case{"UK/English", NLS_UK_ENGLISH},
                                           language_case{"German", NLS_GERMAN}, language_case{"Spanish", NLS_SPANISH},
                                           language_case{"", NLS_NONE}, language_case{"SPANISH", NLS_NONE},
                                           language_case{"German ", NLS_NONE}, language_case{"French", NLS_NONE}));

// Three settings in one process show that no earlier choice is kept between calls. The last step
// also leaves the variable unset for later tests.
TEST(Language, IsReadAgainAtEveryCall)
{
    set_nls_lang("German");
    EXPECT_STREQ(nls_word(today_words), "heute");
    set_nls_lang("Spanish");
    EXPECT_STREQ(nls_word(today_words), "hoy");
    set_nls_lang(std::nullopt);
    EXPECT_STREQ(nls_word(today_words), "today");
}

struct words_case {
    const char* lang;  // NLS_LANG value
    // In the order of `tables` below. Entries left out are null pointers, so the empty braces of
    // the unknown language expect no word from any table.
    const char* words[9];
};

// The index ties a table to its word in words_case; a change of order or length here needs the
// same change there and in the loop.
const language_word_t* const tables[9] = {date_words, today_words, tomorrow_words, yesterday_words, next_words,
                                          last_words, on_words,    at_words,       time_words};

class Words : public ::testing::TestWithParam<words_case> {
protected:
    void TearDown() override { set_nls_lang(std::nullopt); }
};

TEST_P(Words, EveryTableHasTheLanguagesWord)
{
    set_nls_lang(std::string(GetParam().lang));
    for (int i = 0; i < 9; ++i) {
        const char* expected = GetParam().words[i];
        const char* word = nls_word(tables[i]);
        if (expected == nullptr)
            EXPECT_EQ(word, nullptr) << "table " << i;
        else
            EXPECT_STREQ(word, expected) << "table " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, Words,
    ::testing::Values(
        words_case{"US/English", {"date", "today", "tomorrow", "yesterday", "next", "last", "on", "at", "time"}},
        words_case{"UK/English", {"date", "today", "tomorrow", "yesterday", "next", "last", "on", "at", "time"}},
        words_case{"German", {"datum", "heute", "morgen", "gestern", "naechster", "letzter", "am", "um", "zeit"}},
        words_case{"Spanish", {"fecha", "hoy", "manana", "ayer", "proximo", "pasado", "el", "a las", "hora"}},
        words_case{"Klingon", {}}));

// day_name counts from Monday as 0 and wday_name from Sunday as 0, like tm_wday, so index 1 is
// Tuesday in one and Monday in the other. An index just outside the range gives "UNKNOWN" and not
// a null pointer.
TEST(Names, EnglishInBothWeekdayNumberings)
{
    EXPECT_STREQ(day_name(0), "Monday");
    EXPECT_STREQ(day_name(2), "Wednesday");
    EXPECT_STREQ(day_name(6), "Sunday");
    EXPECT_STREQ(day_name(7), "UNKNOWN");
    EXPECT_STREQ(day_name(-1), "UNKNOWN");
    EXPECT_STREQ(wday_name(0), "Sunday");
    EXPECT_STREQ(wday_name(1), "Monday");
    EXPECT_STREQ(wday_name(6), "Saturday");
    EXPECT_STREQ(wday_name(7), "UNKNOWN");
    EXPECT_STREQ(wday_name(-1), "UNKNOWN");
    EXPECT_STREQ(month_name(0), "January");
    EXPECT_STREQ(month_name(8), "September");
    EXPECT_STREQ(month_name(11), "December");
    EXPECT_STREQ(month_name(12), "UNKNOWN");
    EXPECT_STREQ(month_name(-1), "UNKNOWN");
}

struct compare_case {
    const char* a;
    const char* b;
    // The most characters compared; 0 makes any two texts equal.
    std::size_t n;
    int expected;
};

class CompareNocase : public ::testing::TestWithParam<compare_case> {};

TEST_P(CompareNocase, FoldsOnlyAsciiCapitals)
{
    const auto& c = GetParam();
    EXPECT_EQ(compare_nocase_n(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b << " / " << c.n;
}

// "Z" against "a" gives 1 because it folds to z; unfolded, 90 against 97 would give -1. "[" comes
// right after Z in ASCII and must not be folded. As a signed byte 0xE9 is -23, below every ASCII
// character and even below the terminator's 0, hence the 1 in the last row.
INSTANTIATE_TEST_SUITE_P(Cases, CompareNocase,
                         ::testing::Values(compare_case{"TODAY at noon", "today", 5, 0},
                                           compare_case{"tod", "today", 5, -1}, compare_case{"today", "tod", 5, 1},
                                           compare_case{"abc", "abd", 2, 0}, compare_case{"abc", "abd", 3, -1},
                                           compare_case{"ab", "AB", 5, 0},  // both end early
                                           compare_case{"x", "y", 0, 0}, compare_case{"Z", "a", 1, 1},  // z after a
                                           compare_case{"[", "a", 1, -1},                               // not folded
                                           compare_case{"\xe9", "a", 1, -1},                            // signed 8-bit
                                           compare_case{"a", "a\xe9", 2, 1}));  // end above high bit

}  // namespace
