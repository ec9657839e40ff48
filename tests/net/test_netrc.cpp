// The netrc file as Dravix reads it: which entry gives the login for a
// host and user, the words that quote or pass over text, and the files
// that are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/netrc.h"

namespace {

namespace fs = std::filesystem;

// Gives each test one netrc path and removes the file before and after it, so no test sees another
// one's entries.
class Netrc : public ::testing::Test {
protected:
    void SetUp() override { fs::remove(path_); }
    void TearDown() override { fs::remove(path_); }

    // The stream is a temporary that closes at the end of its statement, so the text is written
    // out before the mode is set. Setting the mode explicitly makes it independent of the umask;
    // the default is owner read and write only.
    void write(const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write)
    {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        fs::permissions(path_, mode);
    }
    std::string path() const { return path_.string(); }

private:
    // The process id in the name keeps test processes that run at the same time from sharing a
    // file.
    fs::path path_ = fs::temp_directory_path() / ("dravix-netrc-" + std::to_string(::getpid()));
};

TEST_F(Netrc, TheEntryOfTheHostAndUser)
{
    // Two entries share a host in different spelling, one entry runs over several lines, and one
    // password is quoted with escaped quotes inside. The empty line ends the macro, so the entries
    // after it count again, as the lookups that reach eve show.
    write(
        "# a comment, machine notme.org login x password y\n"
        "machine example.org login bob password bobs\n"
        "machine Example.ORG login alice password \"two words \\\"quoted\\\"\"\n"
        "machine other.org\n"
        "  login carol\n"
        "  account x\n"
        "  password carols\n"
        "macdef init\n"
        "machine example.org login mallory password never\n"
        "\n"
        "machine nopass.org login dave\n"
        "default login eve password eves\n");
    // Without a user the first entry of the host wins, so example.org gives bob; with alice, bob's
    // entry is passed over. The default entry serves unknown hosts but must match a given user
    // too: zoe gets nothing because it is eve's.
    const struct {
        const char* machine;
        const char* user;
        netrc_lookup_result result;
        const char* login;
        const char* password;
    } cases[] = {
        {"example.org", "", netrc_lookup_result::found, "bob", "bobs"},
        {"example.org", "bob", netrc_lookup_result::found, "bob", "bobs"},
        {"EXAMPLE.org", "alice", netrc_lookup_result::found, "alice", "two words \"quoted\""},
        {"other.org", "", netrc_lookup_result::found, "carol", "carols"},
        {"other.org", "carol", netrc_lookup_result::found, "carol", "carols"},
        // The macro's text is passed over: mallory is no entry, and the
        // default entry is eve's.
        {"example.org", "mallory", netrc_lookup_result::none, "", ""},
        {"notme.org", "", netrc_lookup_result::found, "eve", "eves"},
        // The first entry of the host says no password: none.
        {"nopass.org", "dave", netrc_lookup_result::none, "", ""},
        {"unknown.org", "", netrc_lookup_result::found, "eve", "eves"},
        {"unknown.org", "zoe", netrc_lookup_result::none, "", ""},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so the empty login and password expected with none cannot be left
        // over from the case before.
        netrc_login_t login;
        std::string error;
        EXPECT_EQ(netrc_lookup(path(), c.machine, c.user, login, error), c.result) << c.machine << " " << c.user;
        EXPECT_EQ(login.user, c.login) << c.machine << " " << c.user;
        EXPECT_EQ(login.password, c.password) << c.machine << " " << c.user;
        // Finding no entry is no error, so the message stays empty for none as well as for found.
        EXPECT_EQ(error, "");
    }
}

TEST_F(Netrc, MissingDamagedAndOpenFiles)
{
    netrc_login_t login;
    std::string error;
    EXPECT_EQ(netrc_lookup(path(), "h", "", login, error), netrc_lookup_result::none) << "no file";
    // Each text breaks off early or, like "login x password y", has no machine to belong to. These
    // count as files without a matching entry and give none, not refused.
    for (const char* text :
         {"", "machine", "machine h login", "machine h password \"never closed", "login x password y\n", "macdef"}) {
        write(text);
        EXPECT_EQ(netrc_lookup(path(), "h", "", login, error), netrc_lookup_result::none) << text;
        EXPECT_EQ(login.password, "") << text;
    }
    // Group write alone is enough for a refusal, even though the group cannot read the file.
    write("machine h login a password p\n", fs::perms::owner_read | fs::perms::group_write);
    EXPECT_EQ(netrc_lookup(path(), "h", "", login, error), netrc_lookup_result::refused);
    EXPECT_EQ(error, path() +
                         " can be read or changed by other users, so its passwords are not used: make it "
                         "private with chmod 600 " +
                         path() + ".");
    // The entry matches host h, so the empty password shows that a refused file hands nothing
    // over.
    EXPECT_EQ(login.password, "");
    write(std::string(2 << 20, ' '));
    EXPECT_EQ(netrc_lookup(path(), "h", "", login, error), netrc_lookup_result::refused);
    EXPECT_EQ(error, path() + " is too large to be a netrc file, so its passwords are not used.");
}

}  // namespace
