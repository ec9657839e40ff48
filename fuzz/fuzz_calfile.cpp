// The calendar file reader on arbitrary bytes: whole reads and title-only
// reads; a file that reads back writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <zlib.h>

#include "fuzz_env.h"
#include "model/calendar.h"
#include "format/calfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_setup();
    return 0;
}

namespace {

std::uint32_t word_at(std::string_view bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The bytes with the extension's checksum made right, or "" without an
// extension frame: nearly every mutation of an entry breaks the checksum,
// which the reader checks before it looks at a field.
std::string with_checksum_mended(std::string_view bytes)
{
    const std::size_t at = bytes.rfind("DVX+");
    if (at == std::string_view::npos || bytes.size() - at < 12)
        return {};
    const std::size_t framed = 12 + std::size_t{word_at(bytes, at + 8)};
    if (bytes.size() - at < framed + 4)
        return {};
    std::string mended(bytes);
    auto crc = crc32(0L, reinterpret_cast<const Bytef*>(mended.data() + at), static_cast<uInt>(framed));
    for (std::size_t i = 0; i < 4; ++i, crc >>= 8)
        mended[at + framed + i] = static_cast<char>(crc & 0xFF);
    return mended;
}

void check_reads(std::string_view bytes)
{
    calendar_c title(false);
    title.title_only = true;
    if (read_book_bytes(bytes, title) == 0 && (title.title_only || !title.onetime.empty() || !title.includes.empty()))
        __builtin_trap();  // a title read reads nothing but the title

    calendar_c book(false);
    calfile_report_t report;
    if (read_book_bytes(bytes, book, &report) != 0 || !book.includes.empty())
        return;
    if (book.is_changed())
        __builtin_trap();
    const std::string written = encode_book(book);
    calendar_c again(false);
    if (read_book_bytes(written, again) != 0 || encode_book(again) != written)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_reads(bytes);
    if (const std::string mended = with_checksum_mended(bytes); !mended.empty() && mended != bytes)
        check_reads(mended);
    return 0;
}
