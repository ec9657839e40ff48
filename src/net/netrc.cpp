/*
 * Finds the login for one host in a netrc file. netrc_lookup has the file read with a bound,
 * refuses it when its mode gives others access, and then goes through the entries in file order
 * until one decides the result. The entries come from entries_of, which drives the tokenizer
 * words_c and decides which words are keywords and which are values. The mode is judged before a
 * word is parsed, and the lookup keeps no state between calls.
 */
#include "net/netrc.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "net/small_file.h"

namespace {

// A netrc file is a few lines; anything much larger is none.
constexpr std::size_t NETRC_MAX_BYTES = 1 << 20;

// entries_of fills this by position, so the order of the fields matters.
struct entry_t {
    bool any_machine = false;  // default
    std::string machine;
    std::string login;
    std::string password;
};

// The whole name must match, in any case: an entry for "example.org" does not serve
// "dav.example.org".
bool same_host(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Holds a view, not a copy, so the text must outlive it. at_ stands just behind the last word
// taken, which is where skip_line and skip_macro go on.
class words_c {
public:
    explicit words_c(std::string_view text) : text_(text) {}

    // The next word; false at the end.
    bool next(std::string& word)
    {
        word.clear();
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
        if (at_ >= text_.size())
            return false;
        // A quote counts just at the start of a word: ab"c is taken as it stands. The word "" is
        // empty and still returns true, so the end must be judged by the result, not by an empty
        // word.
        if (text_[at_] != '"') {
            while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])))
                word += text_[at_++];
            return true;
        }
        for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            char c = text_[at_];
            if (c == '\\' && at_ + 1 < text_.size()) {
                c = text_[++at_];
                c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            }
            word += c;
        }
        // A quote never closed ends the file: what it holds is no word.
        if (at_ >= text_.size())
            return false;
        ++at_;  // the closing quote
        return true;
    }
    // Passes over the rest of the line: a comment.
    void skip_line()
    {
        const std::size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
    }
    // Passes over the rest of a macro definition: up to an empty line.
    void skip_macro()
    {
        const std::size_t end = text_.find("\n\n", at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// A value is consumed together with its keyword, so a password that reads "machine" or begins with
// '#' is not taken for a keyword. Unknown words are passed over one at a time.
std::vector<entry_t> entries_of(std::string_view text)
{
    std::vector<entry_t> entries;
    words_c words(text);
    std::string word, value;
    while (words.next(word)) {
        if (word.starts_with('#')) {
            words.skip_line();
        } else if (word == "machine" && words.next(value)) {
            entries.push_back({false, value, {}, {}});
        } else if (word == "default") {
            entries.push_back({true, {}, {}, {}});
        } else if (word == "macdef") {
            // The name is taken first, then the body up to the empty line; without an empty line
            // the macro runs to the end of the file.
            words.next(value);
            words.skip_macro();
        } else if ((word == "login" || word == "password" || word == "account") && words.next(value)) {
            // An account's value is read and then dropped: were it left in place, an account
            // called "login" would be taken for a keyword.
            if (entries.empty())
                continue;  // outside any entry: belongs to nothing
            if (word == "login")
                entries.back().login = value;
            else if (word == "password")
                entries.back().password = value;
        }
    }
    return entries;
}

}  // namespace

std::string netrc_default_path()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.netrc";
    // Requests may run on several threads at once.
    passwd entry{};
    passwd* pw = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r can return 0 and still find no account, hence the test of pw. pw_dir points into
    // buffer, so the path is copied into a string before the buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pw) != 0 || !pw || !pw->pw_dir)
        return {};
    return std::string(pw->pw_dir) + "/.netrc";
}

netrc_lookup_result netrc_lookup(const std::string& path, const std::string& machine, const std::string& user,
                                 netrc_login_t& login, std::string& error)
{
    login = {};
    error.clear();
    const std::string file = path.empty() ? netrc_default_path() : path;
    if (file.empty())
        return netrc_lookup_result::none;
    // Messages name the default file as "~/.netrc" rather than by its full path.
    const std::string shown = path.empty() ? std::string("~/.netrc") : path;
    std::string text, system_text;
    unsigned mode = 0;
    switch (read_small_file(file, NETRC_MAX_BYTES, text, system_text, &mode)) {
    case small_file_read::missing: return netrc_lookup_result::none;
    case small_file_read::not_regular:
        error = shown + " is not a regular file, so its passwords are not used: make it a text file.";
        return netrc_lookup_result::refused;
    case small_file_read::too_large:
        error = shown + " is too large to be a netrc file, so its passwords are not used.";
        return netrc_lookup_result::refused;
    case small_file_read::failed:
        error = shown + " cannot be read (" + system_text + ").";
        return netrc_lookup_result::refused;
    case small_file_read::read: break;
    }
    // Its passwords are the user's alone: a file that others may read has
    // given them away already, one they may change can send ours elsewhere.
    if ((mode & 077) != 0) {
        error = shown +
                " can be read or changed by other users, so its passwords are not used: make it private "
                "with chmod 600 " +
                shown + ".";
        return netrc_lookup_result::refused;
    }
    for (const entry_t& e : entries_of(text)) {
        if (!e.any_machine && !same_host(e.machine, machine))
            continue;
        // An entry without a login fits any user. For user "ann", an entry with login "bob" is
        // passed over, and one with just a password is taken with "ann" as its user.
        if (!user.empty() && !e.login.empty() && e.login != user)
            continue;
        // The first entry that fits decides: without a password it ends the search, and later
        // entries, `default` included, are not tried.
        if (e.password.empty())
            return netrc_lookup_result::none;
        login.user = user.empty() ? e.login : user;
        login.password = e.password;
        return netrc_lookup_result::found;
    }
    return netrc_lookup_result::none;
}
