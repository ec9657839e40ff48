// The calendar file (".dvx"): one book written as a persistent-object stream,
// with its appointments and the names of the books it includes. Included
// books live in their own files and are read by name, recursively.
//
// Layout. Numbers are little-endian 32-bit words (16-bit fields are stored
// sign-extended in 32 bits, times as their low 32 bits); a text is a length
// byte and its bytes (255 for a null text, at most MAX_STORED_TEXT bytes).
//   ':' stream version (256), '[', text "app_book_c", book version (1),
//   exportable (all bits set or none), title, last notified,
//   include count and the names, one-time count and records, series count
//   and records, ']'
// A record: created, start, duration, notice lead, summary, comments,
// priority, status; a series then until, count, unit.
//
// The extension. What that layout cannot hold follows the object's "]", so
// that a reader of the layout alone (which stops at that "]") still opens
// the file and shows each appointment's plain part, and the title-only read
// (which takes the file's last byte as the object's end) still finds a "]":
//   tag "DVX+", version (1), length L, L bytes of entries,
//   checksum (CRC-32 of the bytes from the tag to the entries' end), ']'
// and nothing after. An entry adds to one record:
//   list (one byte: 0 one-time, 1 series), index in that list as stored,
//   the record's created and start (a check: an entry whose record does not
//   match fails the read), size S, S bytes of fields
// and a field is a tag byte, a size N and N bytes, each tag at most once
// in an entry:
//   1  UID: the identity, where it is not the one derived from the record
//      (derived_uid)
//   2  exclusions (a series only): the start moments of the occurrences
//      left out, 32 bits each, strictly ascending (N / 4 of them)
//   3  weekdays (a week series only): one byte, bit 0 Monday ... bit 6
//      Sunday, not 0
//   4  nth weekday (a month or year series only): two bytes, the nth (1 to
//      5, or -1 for the last) and the weekday (0 Monday to 6)
//   5  plain part of (a series only, and its only field): the index of the
//      series with weekdays that this record shows a weekday of
//   6  no notice: no bytes; the appointment raises no notice (its record
//      keeps the lead, which a reader of the layout alone notices by)
//   7  replaces (a one-time record only, with a UID field): the record is a
//      changed occurrence; eight bytes, the original start of the series
//      occurrence it stands in for (not 0) and the index of that series in
//      the series list, which must go by the identity the UID field names
//   8  all day: no bytes; the record lies on whole local days, as many as
//      its duration holds (a whole number of days, at least one)
//   9  ends after (a series only): 32 bits, the number of occurrences
//      (above 0) that the series ends after; the record's until is the
//      last of them
// A calendar that needs no field writes no extension: its bytes are those
// of the layout alone. The plain part of an appointment is its record, so a
// reader of the layout alone shows a series with its excluded occurrences,
// and a series on the nth weekday as a series on the day of the month of
// its start. A series of several weekdays is its record (weekly on its
// start's weekday) and, after the book's series, one weekly record for each
// other weekday, from the series' first occurrence on it, with the series'
// other fields; the reader here takes those parts out of the list again.
// A reader fails on a field it does not know or that does not fit its
// record, an entry that matches no record or a record twice, a wrong
// checksum or length, bytes after the final "]", and on a version above
// its own ("Calendar was written by a newer version of the program."): the
// fields go to the records only once all of the extension is read and
// checked.
// A changed occurrence is a one-time record of its own, so a reader of the
// layout alone shows it at its own moment, and the series without its
// original; one whose series the book no longer holds is written without
// field 7, as the one-time appointment it has become (the reader refuses a
// field 7 whose series is not there). An all-day record's plain part is
// its start (local midnight) and the days' length: its duration is
// written as whole days. A series that ends by count shows as one until
// its last occurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>
#include <string_view>

#include "fileio/safe_file.h"

class calendar_c;

// The longest text a calendar file holds (its length is one byte, and 255
// marks a null string).
constexpr std::size_t MAX_STORED_TEXT = 254;

// Included calendars are read at most this deep, and at most this many of
// them for one calendar read with everything it includes.
constexpr int MAX_INCLUDE_DEPTH = 32;
constexpr int MAX_INCLUDED_READS = 1024;

// What one read may hold in all, in bytes: the file bytes being read and the
// books, records and texts made from them, of the calendar and of every
// calendar it includes. A read that would hold more fails: an included
// calendar with "Calendar includes too many calendars.", the calendar itself
// with "Calendar is too large to read.". A record counts as what it takes in
// memory (several times its bytes in the file), so that a small file that
// includes a large one many times is refused before it takes much time or
// memory.
constexpr std::uint64_t MAX_INCLUDED_BYTES = std::uint64_t{256} << 20;

// The bound in force (MAX_INCLUDED_BYTES unless a test lowers it).
std::uint64_t included_bytes_limit();
void set_included_bytes_limit(std::uint64_t limit);

// The identity (device, inode) of a calendar file, to tell the same file
// under other spellings.
struct calendar_file_id_t {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const calendar_file_id_t&) const = default;
};
// Where the calendar an include names is read: name + ".dvx", a relative
// name looked up beside the calendar that includes it first, then in the
// current folder (where calendars were always looked up, so that every
// calendar written so far still reads). The including calendar is the
// innermost calendar file being read, else the one of the innermost
// include_base_t alive; with neither, the current folder alone. The name
// stored in the calendar stays as it is.
std::string included_file_path(const std::string& name);

// While one lives, relative include names on this thread are looked up
// beside the calendar at calendar_path, for the includes made or read
// outside the read of that calendar's file (a book open in the window, the
// include a sync adds).
class include_base_t {
public:
    explicit include_base_t(const std::string& calendar_path);
    ~include_base_t();
    include_base_t(const include_base_t&) = delete;
    include_base_t& operator=(const include_base_t&) = delete;
};

// The identity of the calendar file an include names (included_file_path);
// false when it cannot be found.
bool included_file_id(const std::string& name, calendar_file_id_t& id);
// The identity of the calendar file at path; false when it cannot be found.
bool calendar_file_id(const std::string& path, calendar_file_id_t& id);

// While one lives, the included books read (read_included_book) count as
// those of one outermost read against the bounds above: for a reader of
// another form that names included calendars (the text reader, the import).
// Nested in another scope or in a calendar file's read it changes nothing
// but adds its calendar.
//
// `calendar`, when given, is the file of the book that the read goes into
// (the calendar an import adds to): it counts as being read, so an include
// that leads back to it, directly or through other calendars, fails with
// "Calendar includes itself." instead of making a calendar that its next
// read refuses.
class include_scope_t {
public:
    explicit include_scope_t(const calendar_file_id_t* calendar = nullptr);
    ~include_scope_t();
    include_scope_t(const include_scope_t&) = delete;
    include_scope_t& operator=(const include_scope_t&) = delete;

    // Whether an include of the read led back to the calendar of a scope.
    bool led_back() const;
    // The first file that the read failed on and why (see calfile_report_t);
    // empty while nothing failed.
    const std::string& failed_file() const;
    const std::string& failed_reason() const;

private:
    bool pushed_;
};

// The period that a reader of a calendar searches, and whether it searches
// notice times.
struct read_range_t {
    std::time_t from = 0;
    std::time_t to = 0;
    bool notice = false;
};

// While one lives, the reads of calendar files on this thread (the
// calendars they include too) keep only the appointments that the book's
// search from `from` on can return up to `to`: of the one-time ones those
// whose start, or with notice whose notice time (start less notice lead),
// lies between from and to, both included; of the series those whose start
// (with notice: start less notice lead) is not after to and whose end is
// not before from. Everything else is read as always, and every record
// read counts against the bounds above, kept or not, so a read succeeds or
// fails as without the scope. For a reader that searches one period only:
// a small part of a large calendar is all it holds.
class read_range_scope_t {
public:
    read_range_scope_t(std::time_t from, std::time_t to, bool notice);
    ~read_range_scope_t();
    read_range_scope_t(const read_range_scope_t&) = delete;
    read_range_scope_t& operator=(const read_range_scope_t&) = delete;

private:
    read_range_t range_;
    const read_range_t* outer_;
};

// text cut to at most max bytes without splitting a UTF-8 character or the
// CR LF of a line break (text that is not UTF-8 is cut at max).
std::string cut_text(const std::string& text, std::size_t max = MAX_STORED_TEXT);

// ---------------------------------------------------------------------------
// Writing

// The bytes of book as a calendar file. Texts longer than MAX_STORED_TEXT are
// cut (cut_text).
std::string encode_book(const calendar_c& book);

// Writes the calendar file stream of book to out. 0 when out is good
// afterwards, -1 otherwise. The change marks are left alone: the caller
// clears them once the file is safely in place.
int write_book(std::ostream& out, const calendar_c& book);

// Replaces the file at path with book through the safe replacement
// (replace_file, with the backup when make_backup is set). On success the
// book, its lists and records are unchanged and the result is 0; on failure
// -1 with the message in error, and the marks stay.
// failure, when given, tells the step that failed (replace_file).
int write_book_file(const std::string& path, calendar_c& book, bool make_backup, std::string& error,
                    replace_failure_t* failure = nullptr);

// ---------------------------------------------------------------------------
// Reading
//
// Every reader fills a freshly constructed book (reading adds to what it
// holds). On failure the book keeps what was read before it; its error_text
// and the report's includes_read_ok say why:
//   - header, "[", type name, "]", appointment lists: error_text unchanged;
//   - "Cannot read exportable flag", "Cannot read description", "Cannot
//     read last notified";
//   - "Cannot read count", "Cannot read bookname" (includes_read_ok false,
//     the lists are not read);
//   - "Cannot read appointment details" (a damaged extension), "Calendar
//     was written by a newer version of the program." (the lists are read,
//     without what the extension adds);
//   - an included book that failed: its own message + "\nCannot read
//     included book \"NAME\"", includes_read_ok false; the book is complete
//     without it, but the read counts as failed.
// With the book's title_only flag set only `exportable` and `title` are read;
// the read succeeds when the data end with "]", and clears title_only.

// What a read reports besides the book's own fields.
struct calfile_report_t {
    // "Attempt to stream unregistered type 'NAME'" when the object's type
    // name is not the book's; error_text is left alone then.
    std::string raised;
    // The file could not be opened (read_calendar_file only): the reason.
    int open_errno = 0;
    // The read failed only because included books could not be read: the
    // book is complete without them.
    bool only_includes_failed = false;
    // False when the include list could not be read, or an included book
    // failed.
    bool includes_read_ok = true;
    // The file could not be read to its end (read_calendar_file only): the
    // reason.
    int read_errno = 0;
    // The first file that the read failed on, for a message that names it:
    // the calendar itself (empty for a read of bytes) or an included calendar
    // (its name + ".dvx"); and why: the system's text for the error, or one
    // of "not a calendar file", "damaged calendar file", "too large to
    // read", "calendar includes itself", "calendar includes are nested too
    // deeply", "includes too many calendars", "not a calendar name",
    // "written by a newer version".
    // Both empty after a read that succeeded.
    std::string failed_file;
    std::string failed_reason;
    // The file read (read_calendar_file only): what the window compares
    // before it saves over it (file_stamp_of).
    file_stamp_t stamp;
};

// Reads the calendar file held in bytes. 0 or -1.
int read_book_bytes(std::string_view bytes, calendar_c& book, calfile_report_t* report = nullptr);

// Reads the rest of in as a calendar file; on failure in's failbit is set.
// 0 or -1.
int read_book(std::istream& in, calendar_c& book, calfile_report_t* report = nullptr);

// Reads the calendar file at path (a regular file; anything else counts as a
// file that cannot be opened, error_text unchanged). A file that is being
// read already further out (a calendar that includes itself) fails with
// error_text "Calendar includes itself.". An include that names a file the
// book includes already under another spelling (a second path, a hard
// link) is left out: the file is read once.
int read_calendar_file(const std::string& path, calendar_c& book, calfile_report_t* report = nullptr);

// read_calendar_file without the report.
int read_book_file(const std::string& path, calendar_c& book);

// Reads name + ".dvx" as a read-only book and puts it at the front of
// book's includes (calendar_c::add_included). The calendar is read as it
// will be when the book's file is read again, one level down and against
// the same bounds. `calendar` is the file of book, when it has one (the
// window's open calendar): an include that leads back to it is refused.
// 0, or -1 with book's error_text set: "Appointment book is already
// included." (also for the same file under another name), "Calendar
// includes itself.", "Error reading file.", "Out of memory.".
int include_book(calendar_c& book, const std::string& name, const calendar_file_id_t* calendar = nullptr);

// Reads the calendar that an include names: included_file_path(name).
// A name with a NUL byte or longer than MAX_INCLUDE_NAME bytes fails like a
// file that cannot be opened. Counts against the bounds above; a calendar
// beyond them fails with "Calendar includes too many calendars.".
constexpr std::size_t MAX_INCLUDE_NAME = 1023;
int read_included_book(const std::string& name, calendar_c& book);

// What the window and the command line show after a failed read of a
// calendar: the book's error_text (the raised message when there is one), a
// line break, then "Calendar will be excluded on save." when only included
// books failed, else "Cannot read calendar".
std::string read_failure_text(const calendar_c& book, const calfile_report_t& report);

// Reads the calendar file at path for a reader that shows the failure as one
// text: 0, or -1 with message "Cannot open calendar PATH.\nREASON" when the
// file cannot be opened, else read_failure_text. report, when given, gets
// what read_calendar_file reports.
int load_calendar(const std::string& path, calendar_c& book, std::string& message, calfile_report_t* report = nullptr);
