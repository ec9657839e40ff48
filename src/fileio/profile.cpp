/*
 * Holds an INI document as a list of lines, each with its original text and line ending beside the
 * parsed name and value, so that unedited lines go back as they came. The constructor splits the
 * bytes and parse_line classifies each line; lookups walk the list through find_section and
 * find_key, and bytes() joins it again. An edit in set changes a line's text and parses it anew,
 * which keeps both forms in step. The free functions keep no document between calls: a getter
 * reads the file each time, and write_profile_strings reads it, edits in memory and replaces it
 * once.
 */
#include "fileio/profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "fileio/safe_file.h"

namespace {

// Stored as an int in line_t::kind, whose default 0 is other_line: lines that are neither header
// nor key keep that kind, and lookups pass over them.
enum line_kind { other_line = 0, section_line = 1, key_line = 2 };

const char utf8_bom[] = "\xEF\xBB\xBF";

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Folds ASCII letters only, whatever the locale; the bytes of other UTF-8 letters must match
// exactly, so names that differ in the case of an accented letter are different names.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The minimum size of 2 keeps a lone quote character from counting as its own partner.
bool quoted(const std::string& v)
{
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

bool has_line_break(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

// The value as it must stand in the file to read back unchanged: quoted when
// reading would otherwise drop its outer blanks or a pair of quotes.
std::string encode_value(const std::string& value)
{
    if (value.empty())
        return value;
    // parse_line takes off just one outer pair, so quotes inside need no escape: 'x' is stored as
    // "'x'" and reads back as 'x'.
    if (is_blank(value.front()) || is_blank(value.back()) || quoted(value))
        return '"' + value + '"';
    return value;
}

}  // namespace

profile_text_c::profile_text_c(const std::string& bytes)
{
    std::size_t pos = 0;
    // The mark stays out of the first line's text, where it would hide a leading '[' from
    // parse_line; has_bom_ lets bytes() put it back.
    if (bytes.compare(0, 3, utf8_bom) == 0) {
        has_bom_ = true;
        pos = 3;
    }
    while (pos < bytes.size()) {
        line_t line;
        const std::size_t nl = bytes.find('\n', pos);
        if (nl == std::string::npos) {
            line.text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            std::size_t end = nl;
            // The test against pos keeps the look back within this line. For "a=1\r\n" at pos 0,
            // nl is 4 and end becomes 3, so the text is "a=1" and the next line starts at 5.
            if (end > pos && bytes[end - 1] == '\r') {
                --end;
                line.eol = "\r\n";
            } else {
                line.eol = "\n";
            }
            line.text = bytes.substr(pos, end - pos);
            pos = nl + 1;
        }
        parse_line(line);
        lines_.push_back(std::move(line));
    }
}

void profile_text_c::parse_line(line_t& line) const
{
    // Cleared first because set passes in lines that were parsed before; an early return must not
    // leave an old name or value.
    line.kind = other_line;
    line.name.clear();
    line.value.clear();
    const std::string t = trim(line.text);
    if (t.empty() || t[0] == ';' || t[0] == '#')
        return;
    if (t[0] == '[') {
        const std::size_t close = t.find(']');
        // For "[ab] x", close is 3 and two characters from index 1 give "ab"; text after the ']'
        // is ignored. Without a ']' the rest of the line is the name.
        line.name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        line.kind = section_line;
        return;
    }
    // The first '=' divides the line, so "a=b=c" is key "a" with value "b=c". This is why set
    // refuses a key that contains '='.
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos)
        return;
    line.name = trim(t.substr(0, eq));
    if (line.name.empty())
        return;
    line.value = trim(t.substr(eq + 1));
    if (quoted(line.value))
        line.value = line.value.substr(1, line.value.size() - 2);
    line.kind = key_line;
}

long profile_text_c::find_section(const std::string& section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == section_line && same_name(lines_[i].name, section))
            return static_cast<long>(i);
    return -1;
}

long profile_text_c::find_key(const std::string& section, const std::string& key) const
{
    const long s = find_section(section);
    if (s < 0)
        return -1;
    // The search ends at the next header, so keys under a later section of the same name are not
    // found.
    for (std::size_t i = static_cast<std::size_t>(s) + 1; i < lines_.size(); ++i) {
        if (lines_[i].kind == section_line)
            break;
        if (lines_[i].kind == key_line && same_name(lines_[i].name, key))
            return static_cast<long>(i);
    }
    return -1;
}

const std::string* profile_text_c::find(const std::string& section, const std::string& key) const
{
    const long i = find_key(section, key);
    // The pointer leads into lines_, so it must not be used after the document is edited or
    // destroyed.
    return i < 0 ? nullptr : &lines_[static_cast<std::size_t>(i)].value;
}

int profile_text_c::line_of(const std::string& section, const std::string& key) const
{
    const long i = find_key(section, key);
    return i < 0 ? 0 : static_cast<int>(i + 1);
}

std::vector<profile_text_c::section_t> profile_text_c::sections() const
{
    std::vector<section_t> out;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == section_line)
            out.push_back({lines_[i].name, static_cast<int>(i + 1)});
    return out;
}

bool profile_text_c::remove_section(const std::string& section)
{
    const long s = find_section(section);
    if (s < 0)
        return false;
    auto end = lines_.begin() + s + 1;
    while (end != lines_.end() && end->kind != section_line)
        ++end;
    // A later section of the same name stays and becomes the one that lookups find.
    lines_.erase(lines_.begin() + s, end);
    return true;
}

bool profile_text_c::section_is_empty(const std::string& section) const
{
    const long s = find_section(section);
    if (s < 0)
        return false;
    for (auto l = lines_.begin() + s + 1; l != lines_.end() && l->kind != section_line; ++l) {
        // The parsed value counts, so a key written as key="" is empty too.
        if (l->kind == key_line ? !l->value.empty() : !trim(l->text).empty())
            return false;
    }
    return true;
}

// In a file with mixed endings the first one found decides.
std::string profile_text_c::new_line_ending() const
{
    for (const auto& l : lines_)
        if (!l.eol.empty())
            return l.eol;
    return "\n";
}

bool profile_text_c::set(const std::string& section, const std::string& key, const std::string& value)
{
    // All checks come before the first edit. A name with outer blanks is refused because parsing
    // would trim it, and a later lookup would not match it.
    if (section.empty() || section != trim(section) || has_line_break(section) ||
        section.find(']') != std::string::npos)
        return false;
    if (key.empty() || key != trim(key) || has_line_break(key) || key.find('=') != std::string::npos || key[0] == '[' ||
        key[0] == ';' || key[0] == '#')
        return false;
    if (has_line_break(value))
        return false;

    const std::string encoded = encode_value(value);
    const std::string eol = new_line_ending();
    const long s = find_section(section);
    if (s >= 0) {
        std::size_t last = static_cast<std::size_t>(s);  // last non-blank line of the section
        std::size_t i = last + 1;
        for (; i < lines_.size() && lines_[i].kind != section_line; ++i) {
            line_t& l = lines_[i];
            if (l.kind == key_line && same_name(l.name, key)) {
                // Keep the key's own spelling and the blanks around '='.
                std::size_t cut = l.text.find('=') + 1;
                while (cut < l.text.size() && is_blank(l.text[cut]))
                    ++cut;
                // For "Name = old" cut ends at 7, so "Name = " is kept and the rest, including
                // trailing blanks, is replaced.
                l.text = l.text.substr(0, cut) + encoded;
                parse_line(l);
                return true;
            }
            // Blank lines at the section's end stay below a new key: with the header at 0, a key
            // at 1 and a blank at 2, last is 1 and the key goes in at 2.
            if (!trim(l.text).empty())
                last = i;
        }
        // Only a file's last line can lack an ending; without this the new key would run on in the
        // same line.
        if (lines_[last].eol.empty())
            lines_[last].eol = eol;
        line_t added;
        added.text = key + "=" + encoded;
        added.eol = eol;
        parse_line(added);
        lines_.insert(lines_.begin() + static_cast<long>(last) + 1, std::move(added));
        return true;
    }

    if (!lines_.empty()) {
        if (lines_.back().eol.empty())
            lines_.back().eol = eol;
        // Sets the new section off with one blank line, unless the document already ends in one.
        if (!trim(lines_.back().text).empty())
            lines_.push_back(line_t{"", eol, other_line, "", ""});
    }
    line_t header;
    header.text = "[" + section + "]";
    header.eol = eol;
    parse_line(header);
    lines_.push_back(std::move(header));
    line_t added;
    added.text = key + "=" + encoded;
    added.eol = eol;
    parse_line(added);
    lines_.push_back(std::move(added));
    return true;
}

std::string profile_text_c::bytes() const
{
    std::string out = has_bom_ ? utf8_bom : "";
    for (const auto& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

bool read_profile_file(const std::string& file, profile_text_c& text, std::string& error)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        // A missing folder on the way counts as a missing file. Other failures leave text
        // untouched.
        if (errno == ENOENT || errno == ENOTDIR) {
            text = profile_text_c();
            return true;
        }
        error = "Cannot read " + file + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    // fread returns 0 both at the end and on an error, so ferror tells them apart; errno is saved
    // before fclose can change it.
    const bool failed = std::ferror(f) != 0;
    const int saved_errno = errno;
    std::fclose(f);
    if (failed) {
        error = "Cannot read " + file + ": " + std::strerror(saved_errno);
        return false;
    }
    text = profile_text_c(bytes);
    return true;
}

int write_profile_file(const std::string& file, const profile_text_c& text, std::string& error)
{
    // Replacing the file by rename would bypass its own permission bits.
    if (is_write_protected(file)) {
        error = file + " is write-protected";
        return -1;
    }
    const std::string bytes = text.bytes();
    return replace_file(
        file,
        [&](std::ostream& os) {
            os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // A false result makes replace_file give up before it creates a temporary file.
            return static_cast<bool>(os);
        },
        true, error);
}

std::string get_profile_string(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& def)
{
    profile_text_c text;
    std::string error;
    if (!read_profile_file(file, text, error))
        return def;
    const std::string* v = text.find(section, key);
    // A key with an empty value gives "", not def, unlike get_profile_int.
    return v ? *v : def;
}

int get_profile_int(const std::string& file, const std::string& section, const std::string& key, int def)
{
    profile_text_c text;
    std::string error;
    if (!read_profile_file(file, text, error))
        return def;
    const std::string* v = text.find(section, key);
    if (!v || v->empty())
        return def;

    // atoi, without its undefined behaviour on overflow.
    std::size_t i = 0;
    // strchr also finds the terminating NUL of its set, so a NUL in the value needs its own test.
    while (i < v->size() && std::strchr(" \t\n\v\f\r", (*v)[i]) && (*v)[i] != '\0')
        ++i;
    bool negative = false;
    if (i < v->size() && ((*v)[i] == '+' || (*v)[i] == '-'))
        negative = (*v)[i++] == '-';
    long long n = 0;
    for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i) {
        n = n * 10 + ((*v)[i] - '0');
        // Capping at 2147483648 keeps n from overflowing however many digits follow, and still
        // lets a minus sign reach INT_MIN; a positive result is cut to INT_MAX below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int>(n);
}

int write_profile_string(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& value, std::string& error)
{
    return write_profile_strings(file, section, {{key, value}}, error);
}

int write_profile_strings(const std::string& file, const std::string& section,
                          const std::vector<profile_entry_t>& entries, std::string& error)
{
    if (entries.empty())
        return 0;
    profile_text_c text;
    // Going on after a failed read would replace an existing file with one that holds just the new
    // entries.
    if (!read_profile_file(file, text, error))
        return -1;
    for (const profile_entry_t& e : entries) {
        // The edits are in memory, so a refused entry also drops those before it and the file is
        // not touched. When a key is given twice, the later value wins.
        if (!text.set(section, e.key, e.value)) {
            error = "Cannot store the value of " + e.key + " in " + file + ".";
            return -1;
        }
    }
    return write_profile_file(file, text, error);
}
