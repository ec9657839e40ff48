// Helpers for the model tests: moments from text, records built in one line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "datetime/test_env.h"
#include "model/calendar.h"

// "YYYY/MM/DD HH:MM[:SS]" in the current time zone.
inline std::time_t at(const char* text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const int n = std::sscanf(text, "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    EXPECT_GE(n, 5) << text;
    return local_moment(y, mo, d, h, mi, s);
}

// The local text of a moment, "none" for 0.
inline std::string text_of(std::time_t t)
{
    return t == 0 ? std::string("none") : local_text(t);
}

inline std::unique_ptr<one_time_appointment_c> one_time(const char* start, const std::string& summary = "",
                                                        std::int32_t lead = 0, std::int32_t duration = 3600)
{
    auto r = std::make_unique<one_time_appointment_c>(false);
    r->set_start(at(start));
    r->set_duration(duration);
    r->set_notice_lead(lead);
    r->set_summary(summary);
    return r;
}

// A series without end unless for_n is given.
inline std::unique_ptr<recurring_appointment_c> series(const char* start, std::int16_t unit, std::int16_t count = 1,
                                                       const std::string& summary = "", int for_n = -1,
                                                       int for_unit = -1, std::int32_t lead = 0)
{
    auto r = std::make_unique<recurring_appointment_c>(false);
    r->set_start(at(start));
    r->set_duration(3600);
    r->set_notice_lead(lead);
    r->set_summary(summary);
    r->set_count(count);
    r->set_unit(unit);
    if (for_n >= 0)
        r->set_for(for_n, for_unit < 0 ? unit : for_unit);
    else
        r->set_until_value(FOREVER);
    return r;
}

// Adds r to list; the record as the list holds it, for a test to look at.
template <class L, class T>
T* added(L& list, std::unique_ptr<T> r)
{
    T* held = r.get();
    EXPECT_TRUE(list.add(std::move(r)));
    return held;
}
