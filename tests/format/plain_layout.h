// A deliberately simple reader of the calendar file's record layout as it
// was before the extension, and nothing more: it stops at the object's
// closing "]" and never looks past it, as the programs that know only that
// layout do. The tests open files with it to see what those programs show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct plain_record_t {
    std::int32_t created = 0, start = 0, duration = 0, notice_lead = 0;
    std::string summary, comments;
    std::int32_t priority = 0, status = 0;
    bool series = false;
    std::int32_t until = 0, count = 0, unit = 0;
    bool operator==(const plain_record_t&) const = default;
};

struct plain_book_t {
    std::string title;
    bool exportable = false;
    std::int32_t last_notified = 0;
    std::vector<std::string> includes;
    std::vector<plain_record_t> records;  // one-time ones, then the series
    std::size_t end = 0;                  // the position after the object's "]"
};

class plain_layout_reader {
public:
    explicit plain_layout_reader(std::string_view bytes) : b_(bytes) {}

    std::optional<plain_book_t> read()
    {
        plain_book_t book;
        if (byte() != ':' || word() != 256 || byte() != '[' || text() != "app_book_c" || word() != 1)
            return std::nullopt;
        book.exportable = word() != 0;
        book.title = text();
        book.last_notified = static_cast<std::int32_t>(word());
        for (std::uint32_t n = word(), i = 0; ok_ && i < n; ++i)
            book.includes.push_back(text());
        for (int list = 0; list < 2; ++list) {
            for (std::uint32_t n = word(), i = 0; ok_ && i < n; ++i) {
                plain_record_t r;
                r.created = static_cast<std::int32_t>(word());
                r.start = static_cast<std::int32_t>(word());
                r.duration = static_cast<std::int32_t>(word());
                r.notice_lead = static_cast<std::int32_t>(word());
                r.summary = text();
                r.comments = text();
                r.priority = static_cast<std::int32_t>(word());
                r.status = static_cast<std::int32_t>(word());
                r.series = list == 1;
                if (r.series) {
                    r.until = static_cast<std::int32_t>(word());
                    r.count = static_cast<std::int32_t>(word());
                    r.unit = static_cast<std::int32_t>(word());
                }
                book.records.push_back(r);
            }
        }
        if (byte() != ']' || !ok_)
            return std::nullopt;
        book.end = pos_;
        return book;
    }

    // The title alone, as the title-only read finds it: the title, and the
    // file's last byte taken as the object's end.
    static std::optional<std::string> title(std::string_view bytes)
    {
        plain_layout_reader in(bytes);
        if (in.byte() != ':' || in.word() != 256 || in.byte() != '[' || in.text() != "app_book_c" || in.word() != 1)
            return std::nullopt;
        in.word();
        std::string t = in.text();
        if (!in.ok_ || bytes.empty() || bytes.back() != ']')
            return std::nullopt;
        return t;
    }

private:
    int byte()
    {
        if (pos_ >= b_.size()) {
            ok_ = false;
            return -1;
        }
        return static_cast<unsigned char>(b_[pos_++]);
    }
    std::uint32_t word()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(byte() & 0xFF) << (8 * i);
        return v;
    }
    std::string text()
    {
        const int n = byte();
        if (n < 0 || n == 255)
            return {};
        if (pos_ + static_cast<std::size_t>(n) > b_.size()) {
            ok_ = false;
            return {};
        }
        std::string s(b_.substr(pos_, static_cast<std::size_t>(n)));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }

    std::string_view b_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};
