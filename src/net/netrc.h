// The user's ~/.netrc, read here rather than by libcurl, which uses it
// whatever its mode and looks it up again for every host a redirect leads
// to (its `default` entry for any host at all). Here a file that others may
// read or change is refused, and a login is looked up once, for the host of
// the URL the caller gave; what a redirect leads to gets nothing from it.
//
// The file is the classic one: words apart by blanks or line breaks,
// "machine NAME" or "default" begins an entry, "login NAME", "password
// WORD" and "account WORD" belong to it, "macdef NAME" and the lines up to
// an empty one are passed over, and so is the rest of a line from a word
// that begins with '#' where a keyword may stand; a word in double quotes
// may hold blanks and the escapes \" \\ \n \r \t (a quote never closed
// ends the file).
#pragma once

#include <string>

struct netrc_login_t {
    std::string user;
    std::string password;
};

enum class netrc_lookup_result { found, none, refused };

// The netrc file in use: $HOME/.netrc, else .netrc in the home folder of
// the user's account.
std::string netrc_default_path();

// The login for machine (a host name as the URL spells it, without port)
// in the netrc file at path ("" for netrc_default_path()): with a user, the
// first entry of the machine whose login is that user or missing; without,
// the first entry of the machine. A `default` entry stands for any machine
// where it comes. found only with a password. refused, with a message in
// error that says what to do, for a file that others may read or change,
// that is no regular file or that is too large to be one; none when there
// is no such file or no entry fits.
netrc_lookup_result netrc_lookup(const std::string& path, const std::string& machine, const std::string& user,
                                 netrc_login_t& login, std::string& error);
