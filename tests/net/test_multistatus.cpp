// The WebDAV multistatus reader on answers as servers write them and as
// hostile ones might: what each response gives, and the answers refused
// whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/multistatus.h"

namespace {

// The part of a dav_response_t that the table tests compare. Its gone and truncated flags are left
// out here and are checked by the sync test below. The defaulted comparison lets a whole vector of
// these be compared at once, order included.
struct seen_t {
    std::string path, etag, data;
    bool operator==(const seen_t&) const = default;
};

// GoogleTest finds this by argument lookup, so it has to stand in the namespace of seen_t. Without
// it a failed comparison would print raw bytes.
void PrintTo(const seen_t& s, std::ostream* os)
{
    *os << "{" << s.path << ", " << s.etag << ", " << s.data << "}";
}

// One row of the table: body is the answer's text, result what read_multistatus must return, and
// seen what must be in the output vector afterwards. Rows with result -1 expect an empty seen.
struct multistatus_case_t {
    const char* name;
    std::string body;
    int result;
    std::vector<seen_t> seen;
};

void PrintTo(const multistatus_case_t& c, std::ostream* os)
{
    *os << c.name;
}

// The XML declaration and its line break are the first 22 characters. DeclaresEntities cuts them
// off with substr(22) to put a DOCTYPE between declaration and root, so a change to the first line
// needs a new number there.
const std::string OPEN =
    "<?xml version=\"1.0\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">";
const std::string CLOSE = "</d:multistatus>";

// Builds one response whose status belongs to the propstat, not to the response itself. The
// arguments go in unescaped, which is how "&big;" reaches the reader as an entity reference.
std::string response(const std::string& href, const std::string& etag, const std::string& status = "200 OK")
{
    // The carriage return is written as &#13; because an XML parser turns a literal CR LF into a
    // single LF. As a character reference it survives, and the data comes out with the line break
    // that DATA expects.
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag +
           "</d:getetag><c:calendar-data>BEGIN:VCALENDAR&#13;\nEND:VCALENDAR</c:calendar-data></d:prop>"
           "<d:status>HTTP/1.1 " +
           status + "</d:status></d:propstat></d:response>";
}

const std::string DATA = "BEGIN:VCALENDAR\r\nEND:VCALENDAR";

// Initialised from the strings above, which must therefore stay defined before it. The collection
// is /cal/ on dav.example, so the relative "b.ics" is expected as /cal/b.ics, while the href on
// another host gives no entry. A failed propstat still gives its path, with etag and data empty; a
// response with a failed status of its own gives nothing.
const multistatus_case_t multistatus_cases[] = {
    {"ResponsesInOrder",
     OPEN + response("/cal/a.ics", "\"1\"") + response("b.ics", "\"2\"") + CLOSE,
     0,
     {{"/cal/a.ics", "\"1\"", DATA}, {"/cal/b.ics", "\"2\"", DATA}}},
    {"FailedPropstatGivesNothing",
     OPEN + response("/cal/a.ics", "\"1\"", "404 Not Found") + CLOSE,
     0,
     {{"/cal/a.ics", "", ""}}},
    {"OwnFailureAndOtherServerLeftOut",
     OPEN + "<d:response><d:href>/cal/gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>" +
         response("https://elsewhere.example/cal/x.ics", "\"3\"") + response("/cal/c.ics", "\"4\"") + CLOSE,
     0,
     {{"/cal/c.ics", "\"4\"", DATA}}},
    // A response inside another one's property is that property's text.
    {"NestedResponseIsNoResponse",
     OPEN +
         "<d:response><d:href>/cal/a.ics</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag><x:other "
         "xmlns:x=\"urn:x\">" +
         response("/cal/inner.ics", "\"9\"") +
         "</x:other></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>" + CLOSE,
     0,
     {{"/cal/a.ics", "\"1\"", ""}}},
    {"Empty", OPEN + CLOSE, 0, {}},
    {"DeclaresEntities",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE d:multistatus [<!ENTITY big \"xxxxxxxx\">]>\n" + OPEN.substr(22) +
         response("/cal/a.ics", "&big;") + CLOSE,
     -1,
     {}},
    {"OtherRoot", "<d:prop xmlns:d=\"DAV:\">" + response("/cal/a.ics", "\"1\"") + "</d:prop>", -1, {}},
    {"RootWithoutNamespace", "<multistatus>" + response("/cal/a.ics", "\"1\"") + "</multistatus>", -1, {}},
    // Broken after its first response: nothing of it is taken.
    {"CutShort", OPEN + response("/cal/a.ics", "\"1\"") + "<d:response><d:href>/cal/b", -1, {}},
    {"TagsThatDoNotPair", OPEN + response("/cal/a.ics", "\"1\"") + "</d:response>" + CLOSE, -1, {}},
    {"NoXml", "HTTP/1.1 200 OK\r\n\r\nBEGIN:VCALENDAR", -1, {}},
    {"Nothing", "", -1, {}},
};

class Multistatus : public ::testing::TestWithParam<multistatus_case_t> {};

// Runs once for each row. Return value and output are both checked, so a refused answer must also
// leave the vector empty.
TEST_P(Multistatus, Reads)
{
    const multistatus_case_t& c = GetParam();
    dav_location_t collection;
    // The collection is what relative hrefs are resolved against and hosts compared with. Stopping
    // here keeps a bad location from showing up as a reader failure.
    ASSERT_EQ(dav_location_of("https://dav.example/cal/", collection), 0);
    std::vector<dav_response_t> out = {dav_response_t{}};  // left from before: cleared either way
    EXPECT_EQ(read_multistatus(c.body, collection, out), c.result);
    std::vector<seen_t> seen;
    for (const dav_response_t& r : out)
        seen.push_back({r.path, r.etag, r.data});
    EXPECT_EQ(seen, c.seen);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Answers, Multistatus, ::testing::ValuesIn(multistatus_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A sync-collection answer: the changed members, the removed ones (own
// status 404) marked gone, a cut answer's 507 on the collection, and the
// new token; an ordinary read of the same answer leaves the 404 out.
TEST(MultistatusSync, ChangesRemovalsAndToken)
{
    // Four responses go in and three are expected out: the one with its own status 500 is neither
    // a change nor a removal and is dropped. The blanks around the token are there to be trimmed.
    const std::string body =
        OPEN + response("/cal/a.ics", "\"2\"") +
        "<d:response><d:href>/cal/b.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
        "<d:response><d:href>/cal/</d:href><d:status>HTTP/1.1 507 Insufficient Storage</d:status></d:response>"
        "<d:response><d:href>/cal/c.ics</d:href><d:status>HTTP/1.1 500 Oops</d:status></d:response>"
        "<d:sync-token> http://radicale.org/ns/sync/7f3 </d:sync-token>" +
        CLOSE;
    dav_location_t collection;
    ASSERT_EQ(dav_location_of("https://dav.example/cal/", collection), 0);
    std::vector<dav_response_t> out;
    // Starts with a value so that the check below shows it was replaced, not just left unset.
    std::string token = "old";
    ASSERT_EQ(read_multistatus(body, collection, out, &token), 0);
    EXPECT_EQ(token, "http://radicale.org/ns/sync/7f3");
    // An assertion that stops the test, because the lines below index the vector up to 2.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].path, "/cal/a.ics");
    EXPECT_EQ(out[0].data, DATA);
    EXPECT_FALSE(out[0].gone);
    EXPECT_EQ(out[1].path, "/cal/b.ics");
    EXPECT_TRUE(out[1].gone);
    EXPECT_EQ(out[2].path, "/cal/");
    EXPECT_TRUE(out[2].truncated);

    // Without the token argument the same body gives one entry: the responses with their own 404,
    // 507 and 500 all go. The vector still holds three entries from the first call, so this also
    // shows that it is emptied first.
    ASSERT_EQ(read_multistatus(body, collection, out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, "/cal/a.ics");
}

// A sync answer cut off after its token is refused whole: neither the
// responses nor the token read before the cut are kept.
TEST(MultistatusSync, ARefusedAnswerKeepsNoToken)
{
    // The text ends inside an unfinished tag, after a complete response and a complete token, so
    // both have been seen by the time the error appears.
    const std::string body = OPEN + response("/cal/a.ics", "\"2\"") +
                             "<d:sync-token>http://radicale.org/ns/sync/1</d:sync-token>F/d:multis<d:sync-";
    dav_location_t collection;
    ASSERT_EQ(dav_location_of("https://dav.example/cal/", collection), 0);
    std::vector<dav_response_t> out;
    std::string token = "old";
    EXPECT_EQ(read_multistatus(body, collection, out, &token), -1);
    // The caller's earlier "old" is gone as well: after a refusal the token is empty, not
    // unchanged.
    EXPECT_EQ(token, "");
    EXPECT_TRUE(out.empty());
}

}  // namespace
