// The file that keeps a collection's texts beside its cache: what is
// written reads back byte for byte, and anything else reads as no copy.
#include <gtest/gtest.h>

#include <string>

#include "format/file_env.h"
#include "sync/server_copy.h"

namespace {

using ServerCopy = temp_folder_test;

// Reads the copy into a fresh object, so a field lost in writing or in reading shows up as a
// difference. The next test gives the reader bytes written by hand, which also pins the format: a
// round trip alone would still pass if writer and reader changed together.
TEST_F(ServerCopy, ReadsBackWhatWasWritten)
{
    EXPECT_EQ(server_copy_path("/home/a/data/family.dvx"), "/home/a/data/family.server");
    server_copy_t copy;
    copy.url = "https://dav.example/cal/";
    // Texts with the file's own separators in them, an empty ETag, and two
    // spellings of one href, which name one member.
    copy.resources["/cal/a b.ics"] = {"/cal/a%20b.ics", "\"1\"", "BEGIN:VCALENDAR\r\nresource 1 2 3\n\nEND"};
    copy.resources["/cal/e.ics"] = {"/cal/e.ics", "", ""};
    std::string error;
    ASSERT_EQ(write_server_copy("c.server", copy, error), 0) << error;
    server_copy_t back;
    ASSERT_EQ(read_server_copy("c.server", back), 0);
    EXPECT_EQ(back.url, copy.url);
    // Fatal on a mismatch, because at() below throws for a missing key.
    ASSERT_EQ(back.resources.size(), 2u);
    // The key is the decoded path, while href keeps the server's %20.
    EXPECT_EQ(back.resources.at("/cal/a b.ics").href, "/cal/a%20b.ics");
    EXPECT_EQ(back.resources.at("/cal/a b.ics").etag, "\"1\"");
    EXPECT_EQ(back.resources.at("/cal/a b.ics").text, "BEGIN:VCALENDAR\r\nresource 1 2 3\n\nEND");
    EXPECT_EQ(back.resources.at("/cal/e.ics").text, "");
}

TEST_F(ServerCopy, AnythingElseReadsAsNoCopy)
{
    // A record gives the byte lengths of href, ETag and text, then their bytes unseparated:
    // "resource 2 1 1" over "/a1x" means "/a", "1" and "x".
    const std::string head = "dravix-server-copy 1\ncollection 4\nhttp\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another header", "dravix-server-copy 2\ncollection 4\nhttp\n"},
        {"no collection", "dravix-server-copy 1\n"},
        {"length past the end", head + "resource 3 1 99\n/a1x\n"},
        {"huge length", head + "resource 99999999999999999999 0 0\n\n"},
        {"no newline after", head + "resource 2 1 1\n/a1xy"},
        {"too few lengths", head + "resource 2 1\n/a1\n"},
        {"empty href", head + "resource 0 1 1\n1x\n"},
        {"twice", head + "resource 2 1 1\n/a1x\nresource 4 1 1\n/%612y\n"},
        {"another record", head + "member 2 1 1\n/a1x\n"},
    };
    // In "twice", %61 decodes to 'a', so "/%61" repeats the member "/a".
    for (const auto& c : cases) {
        put_file("c.server", c.bytes);
        server_copy_t copy;
        // Filled beforehand so that the check below proves a failed read empties the object.
        copy.url = "left from before";
        EXPECT_EQ(read_server_copy("c.server", copy), -1) << c.name;
        EXPECT_TRUE(copy.url.empty() && copy.resources.empty()) << c.name;
    }
    server_copy_t copy;
    EXPECT_EQ(read_server_copy("missing.server", copy), -1);
    // The same head with one well-formed record is accepted, so the record cases above fail by
    // their records.
    put_file("c.server", head + "resource 2 1 1\n/a1x\n");
    ASSERT_EQ(read_server_copy("c.server", copy), 0);
    EXPECT_EQ(copy.resources.at("/a").text, "x");
}

}  // namespace
