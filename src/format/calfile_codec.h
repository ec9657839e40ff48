// The byte codec of the calendar file: little-endian numbers, strings with
// a length byte, and the buffers a file is read through. For the reader
// and the writer only.
#pragma once

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "format/calfile.h"

namespace calfile_internal {

// The little-endian 32-bit word at p: one load where the machine's own
// order is the file's.
inline std::uint32_t word32_at(const char* p)
{
    std::uint32_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return v;
}

// The one type the stream knows, and the versions it writes.
constexpr std::string_view BOOK_TYPE = "app_book_c";
constexpr std::uint32_t STREAM_VERSION = 256;
constexpr std::uint32_t BOOK_VERSION = 1;
constexpr std::size_t MAX_TYPE_NAME = 127;
constexpr unsigned char NULL_STRING = 255;

// ---------------------------------------------------------------------------
// Encoding primitives: little-endian numbers, strings with a length byte.

class out_bytes {
public:
    explicit out_bytes(std::string& buffer) : buf_(buffer) {}

    void byte(unsigned char b) { buf_.push_back(static_cast<char>(b)); }
    void word32(std::uint32_t v)
    {
        const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        buf_.append(b, 4);
    }
    // A 16-bit field, sign-extended.
    void word16(std::int16_t v) { word32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }
    // A 32-bit signed field; time values keep their low 32 bits.
    void int32(std::int64_t v) { word32(static_cast<std::uint32_t>(v)); }
    void count(std::size_t n) { word32(static_cast<std::uint32_t>(n)); }
    void raw(std::string_view bytes) { buf_.append(bytes); }
    void string(std::string_view text)
    {
        const std::string_view s = text.size() > MAX_STORED_TEXT ? text.substr(0, cut_text(std::string(text)).size())
                                                                 : text;
        byte(static_cast<unsigned char>(s.size()));
        buf_.append(s);
    }

private:
    std::string& buf_;
};

// The rest of an open file, read in blocks into one buffer; the part not
// yet taken is moved to its front before the next block.
class file_source_t {
public:
    // At most max bytes: past them the read counts as too long.
    // size is the file's size when opened (unread() goes by it).
    file_source_t(int fd, std::uint64_t max, std::uint64_t size)
        : buffer_(std::make_unique_for_overwrite<char[]>(BUFFER)), fd_(fd), max_(max), size_(size)
    {
    }

    // Reads more after the kept bytes at the buffer's front; the new end
    // of the bytes held. False at the end of the file or on an error.
    bool fill(std::size_t kept, std::size_t& end)
    {
        end = kept;
        if (done_)
            return false;
        const ssize_t n = read_some(buffer_.get() + kept, BUFFER - kept);
        if (n < 0)
            error_ = errno;
        if (n <= 0) {
            done_ = true;
            return false;
        }
        total_ += static_cast<std::uint64_t>(n);
        if (total_ > max_) {
            too_long_ = true;
            done_ = true;
            return false;
        }
        end = kept + static_cast<std::size_t>(n);
        return true;
    }

    char* buffer() const { return buffer_.get(); }
    std::size_t capacity() const { return BUFFER; }
    bool done() const { return done_; }
    static constexpr std::size_t BUFFER = std::size_t{1} << 18;
    // The errno of a failed read, or 0.
    int error() const { return error_; }
    bool too_long() const { return too_long_; }
    // The bytes of the file, as large as it was when opened, not read yet.
    std::uint64_t unread() const { return size_ > total_ ? size_ - total_ : 0; }

private:
    // What one read gives at the file's next byte; -1 with errno.
    ssize_t read_some(char* to, std::size_t n) const
    {
        for (;;) {
            const ssize_t got = ::pread(fd_, to, n, static_cast<off_t>(total_));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    std::unique_ptr<char[]> buffer_;
    int fd_;
    std::uint64_t max_;
    std::uint64_t size_;
    std::uint64_t total_ = 0;
    bool done_ = false;
    int error_ = 0;
    bool too_long_ = false;
};

// The most bytes one stored record takes: four 32-bit fields, two texts,
// two 16-bit fields stored in 32 bits, and a series' three more.
constexpr std::size_t MAX_RECORD_BYTES = 4 * 4 + 2 * (1 + MAX_STORED_TEXT) + 2 * 4 + 3 * 4;

// Reads from a byte range, or from a file (file_source_t) as far as it has
// come; once a read runs past the end the stream is failed and every
// further read yields nothing. The views that text gives stay valid until
// the next read of the file: in_place(n) reads as far as n bytes ahead,
// and once it finds fewer the file is at its end.
class in_bytes {
public:
    explicit in_bytes(std::string_view data) : data_(data) {}
    explicit in_bytes(file_source_t& source) : source_(&source) {}

    bool good() const { return !failed_; }
    void fail() { failed_ = true; }

    int peek()
    {
        if (failed_ || !available(1))
            return -1;
        return static_cast<unsigned char>(data_[pos_]);
    }
    int byte()
    {
        const int b = peek();
        if (b < 0)
            fail();
        else
            ++pos_;
        return b;
    }
    std::uint32_t word32()
    {
        if (failed_ || !available(4)) {
            fail();
            return 0;
        }
        const std::uint32_t v = word32_at(data_.data() + pos_);
        pos_ += 4;
        return v;
    }
    std::int16_t word16() { return static_cast<std::int16_t>(word32() & 0xFFFF); }
    std::int32_t int32() { return static_cast<std::int32_t>(word32()); }
    // A string of at most max bytes; a null string reads as "".
    bool string(std::string& text, std::size_t max = MAX_STORED_TEXT)
    {
        std::string_view view;
        if (!this->text(view, max))
            return false;
        text.assign(view);
        return true;
    }
    // The same as a view into the data.
    bool text(std::string_view& text, std::size_t max = MAX_STORED_TEXT)
    {
        const int n = byte();
        if (n < 0)
            return false;
        if (n == NULL_STRING) {
            text = {};
            return true;
        }
        const auto len = static_cast<std::size_t>(n);
        if (len > max || !available(len)) {
            fail();
            return false;
        }
        text = data_.substr(pos_, len);
        pos_ += len;
        return true;
    }
    // The next n bytes appended to out, taken a buffer at a time where the
    // file holds more; false when fewer are left.
    bool append(std::string& out, std::size_t n)
    {
        while (n > 0) {
            if (failed_ || !available(1)) {
                fail();
                return false;
            }
            const std::size_t k = std::min(n, data_.size() - pos_);
            out.append(data_.data() + pos_, k);
            pos_ += k;
            n -= k;
        }
        return true;
    }
    // The next n bytes in place, or none when fewer are left (or the stream
    // failed); skip(k) then takes k of them.
    const char* in_place(std::size_t n)
    {
        if (failed_ || !available(n))
            return nullptr;
        return data_.data() + pos_;
    }
    void skip(std::size_t k) { pos_ += k; }
    // The bytes held from the read position on, without reading further.
    std::string_view held() const { return failed_ ? std::string_view() : data_.substr(pos_); }
    // About how many bytes are left: those held and those of the file not
    // read yet, as large as it was when opened (it may have changed since).
    std::uint64_t bytes_left() const
    {
        const std::uint64_t buffered = data_.size() - pos_;
        return source_ ? buffered + source_->unread() : buffered;
    }
    // Moves to the last byte.
    void seek_last()
    {
        if (failed_)
            return;
        pos_ = data_.size();
        while (refill())
            pos_ = data_.size();
        if (data_.empty())
            fail();
        else
            pos_ = data_.size() - 1;
    }

private:
    bool available(std::size_t n)
    {
        while (data_.size() - pos_ < n) {
            if (!refill())
                return false;
        }
        return true;
    }

    // Moves what is not taken yet, with the byte before it (seek_last goes
    // back to it), to the front of the buffer and reads more after it.
    bool refill()
    {
        if (source_ == nullptr || source_->done())
            return false;
        const std::size_t keep_from = pos_ > 0 ? pos_ - 1 : 0;
        const std::size_t kept = data_.size() - keep_from;
        if (kept >= source_->capacity())
            return false;  // no read needs that much at once
        char* buffer = source_->buffer();
        if (kept > 0 && data_.data() + keep_from != buffer)
            std::memmove(buffer, data_.data() + keep_from, kept);
        std::size_t end = 0;
        const bool more = source_->fill(kept, end);
        data_ = std::string_view(buffer, end);
        pos_ -= keep_from;
        return more;
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    file_source_t* source_ = nullptr;
};

}  // namespace calfile_internal
