// Private profile (INI) files with the classic rules: sections and keys are
// found without regard to case, a missing key gives the caller's default, and
// a write changes only the line of its key; every other line, comment and
// blank line stays as it was, byte for byte.
//
// Plain standard C++; the file is replaced atomically (with a backup) through
// replace_file of fileio/safe_file.h.
#pragma once

#include <string>
#include <vector>

// One INI document held in memory as its lines. Reading finds the first
// section of a name and, in it, the first line of a key.
class profile_text_c {
public:
    profile_text_c() = default;
    explicit profile_text_c(const std::string& bytes);

    // The value of `key` in `section`, or nullptr when either is missing.
    // Blanks around the value are dropped, and one pair of matching quotes
    // ("..." or '...') around it.
    const std::string* find(const std::string& section, const std::string& key) const;

    // Sets `key` to `value`: its first line is replaced (the text up to the
    // '=' is kept as it stands), a new key goes after the last line of its
    // section, a new section at the end. Returns false, changing nothing,
    // when the names or the value cannot be stored in a line (line breaks,
    // '=' in a key, ']' in a section name, empty key).
    bool set(const std::string& section, const std::string& key, const std::string& value);

    // Takes out the first section of the name: its header and every line
    // up to the next section. False when there is none.
    bool remove_section(const std::string& section);
    // Whether the first section of the name says nothing: each of its
    // lines is blank or a key with an empty value (no comment, no other
    // text). False when there is none.
    bool section_is_empty(const std::string& section) const;

    // The sections in the order of the file, with the number of each header
    // line (the first line is 1), for readers that look for sections whose
    // names they do not know beforehand.
    struct section_t {
        std::string name;
        int line = 0;
    };
    std::vector<section_t> sections() const;
    // The number of the line that find() reads for the key; 0 when none.
    int line_of(const std::string& section, const std::string& key) const;

    // The whole document as bytes.
    std::string bytes() const;

private:
    struct line_t {
        std::string text;   // the line without its line ending
        std::string eol;    // "\n", "\r\n" or "" for a last line without one
        int kind = 0;       // see profile.cpp
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed and unquoted
    };
    void parse_line(line_t& line) const;
    // Index of the first header line of `section`, or -1.
    long find_section(const std::string& section) const;
    // Index of the line of `key` in `section`, or -1.
    long find_key(const std::string& section, const std::string& key) const;
    std::string new_line_ending() const;

    std::vector<line_t> lines_;
    bool has_bom_ = false;
};

// Reads `key` of `section` in `file`; `def` when the file, the section or the
// key is missing.
std::string get_profile_string(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& def);

// Reads `key` as an integer the way atoi reads it (blanks, a sign, digits;
// text that is not a number reads as 0; clamped to the range of int). `def`
// when the key is missing or its value is empty.
int get_profile_int(const std::string& file, const std::string& section, const std::string& key, int def);

// Writes `key` = `value` into `section` of `file`, creating the file or the
// section when missing. The file is replaced atomically; the previous file
// becomes the backup (last character of the name replaced by '~').
// Returns 0, or -1 with the reason in `error` (the file is then unchanged).
int write_profile_string(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& value, std::string& error);

// Writes several keys of one section with one replacement of the file, so
// that its backup is the file as it was before them all. Nothing is written
// when a key cannot be stored (-1, the reason in `error`); no keys: 0.
struct profile_entry_t {
    std::string key;
    std::string value;
};
int write_profile_strings(const std::string& file, const std::string& section,
                          const std::vector<profile_entry_t>& entries, std::string& error);

// Reads a whole profile file; a missing file gives an empty document.
// Returns false with the reason in `error` when an existing file cannot be read.
bool read_profile_file(const std::string& file, profile_text_c& text, std::string& error);

// Replaces `file` with `text` (atomically, with a backup). Returns 0 or -1
// with the reason in `error`.
int write_profile_file(const std::string& file, const profile_text_c& text, std::string& error);
