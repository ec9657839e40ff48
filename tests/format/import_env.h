// Helpers for the import tests: a private folder for files, a fixed clock
// and time zone, and the appointments of a book as comparable values.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "datetime/test_env.h"
#include "model/calendar.h"

// One appointment as the tests compare it.
struct app_view_t {
    std::string start;  // local "YYYY/MM/DD HH:MM:SS"
    std::int32_t duration;
    std::int32_t notice_lead;
    std::string summary;
    std::string comments;
    std::int16_t priority;
    std::int16_t status;

    bool operator==(const app_view_t&) const = default;
};

inline void PrintTo(const app_view_t& a, std::ostream* os)
{
    *os << "{" << a.start << ", " << a.duration << ", " << a.notice_lead << ", \"" << a.summary << "\", \""
        << a.comments << "\", " << a.priority << ", " << a.status << "}";
}

inline app_view_t view_of(const appointment_c& r)
{
    return {local_text(r.start()),     r.duration(), r.notice_lead(), std::string(r.summary()),
            std::string(r.comments()), r.priority(), r.status()};
}

inline std::vector<app_view_t> one_time_views(const calendar_c& book)
{
    std::vector<app_view_t> v;
    for (const one_time_appointment_c* r : book.onetime)
        v.push_back(view_of(*r));
    return v;
}

inline std::string fixture_path(const std::string& name)
{
    return std::string(DRAVIX_TEST_DATA) + "/import/" + name;
}

// UTC, English words, the clock at Wednesday 22 March 1995 12:00, and a
// fresh folder for the files a test writes.
class import_test_c : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_tz("UTC");
        set_nls_lang(std::nullopt);
        const std::time_t t = local_moment(1995, 3, 22, 12, 0, 0);
        set_now_function([t] { return t; });
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir_ = std::filesystem::temp_directory_path() / ("dravix-import-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        set_now_function({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write_file(const std::string& name, const std::string& bytes) const
    {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out << bytes;
        return p;
    }

    std::filesystem::path dir_;
};
