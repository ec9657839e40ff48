// Helpers for the tests of the calendar file and the text format: a private
// temporary folder that is also the current directory (included calendars
// are named relative to it), and bytes written and read in one call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "model/calendar.h"
#include "format/calfile.h"

class temp_folder_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        old_dir_ = fs::current_path();
        std::string name = "dravix-" + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '-';  // parameterised tests
        dir_ = fs::temp_directory_path() / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    static void put_file(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }
    static std::string get_file(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Writes book as name + ".dvx".
    static void save(const std::string& name, const calendar_c& book) { put_file(name + ".dvx", encode_book(book)); }

    std::filesystem::path dir_;

private:
    std::filesystem::path old_dir_;
};

// Little-endian bytes of a 32-bit value, and a stored string.
inline std::string le32(std::uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string str(const std::string& text)
{
    return static_cast<char>(text.size()) + text;
}

// The fixed head of every calendar file written by the program.
inline std::string file_head()
{
    return std::string(":") + le32(256) + "[" + str("app_book_c") + le32(1);
}
