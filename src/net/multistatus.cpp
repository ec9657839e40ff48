/*
 * Turns a WebDAV answer into plain records and settles which paths on the server its links mean.
 * read_multistatus walks the XML with a streaming reader and expands one child of the root at a
 * time. Each response element goes to read_response, which resolves the href, judges the status
 * codes and lets read_prop copy the properties. The records hold their own strings, so nothing in
 * them points into the XML once the reader moves on. Hrefs are resolved by dav_path_of_href, which
 * compares origins first; two paths are compared in the decoded form that comparable_path gives.
 */
#include "net/multistatus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>
#include <mutex>
#include <string_view>

#include "net/http_client.h"

namespace {

// Elements are matched by these URIs, not by prefix, so an answer may bind them to whatever
// prefixes it likes.
constexpr const char* ns_dav = "DAV:";
constexpr const char* ns_caldav = "urn:ietf:params:xml:ns:caldav";
constexpr const char* ns_cs = "http://calendarserver.org/ns/";

// The length test must come first, since std::equal reads as many characters of s as prefix has.
// The casts keep bytes above 0x7f from reaching tolower as negative values, which is undefined.
bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The unsigned cast lets UTF-8 bytes through: as signed chars they would be negative and count as
// control characters. Refusing an empty href here is what lets dav_path_of_href look at href[0]
// afterwards.
bool plain_href(const std::string& href)
{
    return !href.empty() && std::none_of(href.begin(), href.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '?' || c == '#';
    });
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A path with %XX decoded and no trailing '/'.
std::string comparable_path(const std::string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Decodes in one pass without looking at its own output again: "%41" gives 4 * 16 + 1 =
        // 65, 'A', but "%2541" gives "%41". A '%' without two hex digits after it stays as it is.
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    // "/cal/" becomes "/cal", while the root "/" keeps its slash.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// An origin as it compares: lower case, without the scheme's own port
// (https://dav.example:443 is https://dav.example).
std::string origin_key(const std::string& origin)
{
    std::string out = origin;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view port = out.starts_with("https:") ? ":443" : ":80";
    if (std::string_view(out).ends_with(port))
        out.resize(out.size() - port.size());
    return out;
}

struct reader_deleter {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

void ignore_error(void*, const char*, ...) {}

int fail(std::vector<dav_response_t>& out)
{
    out.clear();
    return -1;
}

// Parsing may start on several threads at once; call_once makes the others wait until the library
// is set up.
void init_xml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Takes null, text nodes and elements without a namespace, and answers false for them, so loops
// over children need no checks of their own.
bool is(const xmlNode* n, const char* ns, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           xmlStrEqual(n->ns->href, reinterpret_cast<const xmlChar*>(ns)) &&
           xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

bool reader_is(xmlTextReader* r, const char* ns, const char* name)
{
    const xmlChar* uri = xmlTextReaderConstNamespaceUri(r);
    const xmlChar* local = xmlTextReaderConstLocalName(r);
    return uri && local && xmlStrEqual(uri, reinterpret_cast<const xmlChar*>(ns)) &&
           xmlStrEqual(local, reinterpret_cast<const xmlChar*>(name));
}

// Null in gives null out, and text_of reads null as "", so the two chain without checks: a missing
// element ends up as an empty text.
const xmlNode* child(const xmlNode* n, const char* ns, const char* name)
{
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (is(c, ns, name))
            return c;
    return nullptr;
}

// The text of n's own text and CDATA children.
std::string text_of(const xmlNode* n)
{
    std::string s;
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            s += reinterpret_cast<const char*>(c->content);
    return s;
}

std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The code of "HTTP/1.1 200 OK"; 0 when the text is none.
long status_code(const std::string& line)
{
    // In "HTTP/1.1 200 OK" the blank is at 8, so the digits at 9 to 11 are read: 2, 20, 200.
    // "HTTP/1.1 20" has 11 characters where 12 are needed, and gives 0.
    const std::size_t sp = line.find(' ');
    if (sp == std::string::npos || sp + 4 > line.size())
        return 0;
    long code = 0;
    for (std::size_t i = sp + 1; i < sp + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// May run several times on one record, once for each successful propstat, so a property absent
// here keeps what an earlier one set. Tags and tokens lose the blanks around them, which may be
// mere indentation; calendar data is kept untrimmed.
void read_prop(const xmlNode* prop, dav_response_t& r)
{
    for (const xmlNode* p = prop->children; p; p = p->next) {
        if (is(p, ns_dav, "resourcetype")) {
            r.collection = child(p, ns_dav, "collection") != nullptr;
            r.calendar = child(p, ns_caldav, "calendar") != nullptr;
        } else if (is(p, ns_dav, "getetag")) {
            r.etag = trimmed(text_of(p));
        } else if (is(p, ns_caldav, "calendar-data")) {
            r.data = text_of(p);
        } else if (is(p, ns_cs, "getctag")) {
            r.ctag = trimmed(text_of(p));
        } else if (is(p, ns_dav, "sync-token")) {
            r.sync_token = trimmed(text_of(p));
        }
    }
}

// keep_gone: a response whose own status is 404 or 507 is kept, marked.
void read_response(const xmlNode* r, const dav_location_t& collection, bool keep_gone, std::vector<dav_response_t>& out)
{
    dav_response_t item;
    item.path = dav_path_of_href(collection, trimmed(text_of(child(r, ns_dav, "href"))));
    const xmlNode* own_status = child(r, ns_dav, "status");
    // A response without a status of its own is judged by its propstats, so it counts as 200 here.
    // A status that cannot be read gives 0 and drops the response below.
    const long own = own_status ? status_code(text_of(own_status)) : 200;
    if (!item.path.empty() && keep_gone && (own == 404 || own == 507)) {
        item.gone = own == 404;
        item.truncated = own == 507;
        out.push_back(std::move(item));
        return;
    }
    if (item.path.empty() || own / 100 != 2)
        return;
    for (const xmlNode* ps = r->children; ps; ps = ps->next) {
        // Division keeps the class of the code: 207 / 100 is 2, 404 / 100 is 4. A propstat with no
        // readable status gives 0 and is passed over too.
        if (!is(ps, ns_dav, "propstat") || status_code(text_of(child(ps, ns_dav, "status"))) / 100 != 2)
            continue;
        if (const xmlNode* prop = child(ps, ns_dav, "prop"))
            read_prop(prop, item);
    }
    // Added even when no propstat succeeded: the path is known, the properties are just empty.
    out.push_back(std::move(item));
}

}  // namespace

int dav_location_of(const std::string& url, dav_location_t& out)
{
    if (http_host_of(url).empty())
        return -1;
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return -1;
    const std::size_t path_start = url.find_first_of("/?#", scheme_end + 3);
    out.origin = url.substr(0, path_start);
    std::string path = path_start == std::string::npos ? std::string() : url.substr(path_start);
    path = path.substr(0, path.find_first_of("?#"));
    out.path = path.empty() || path[0] != '/' ? "/" + path : path;
    return 0;
}

std::string dav_path_of_href(const dav_location_t& collection, const std::string& href)
{
    if (starts_with_nocase(href, "http://") || starts_with_nocase(href, "https://")) {
        dav_location_t other;
        if (dav_location_of(href, other) != 0 || origin_key(other.origin) != origin_key(collection.origin))
            return {};
        return plain_href(other.path) ? other.path : std::string();
    }
    if (!plain_href(href))
        return {};
    if (href[0] == '/')
        return href;
    // The collection's path is taken as a folder even without its trailing slash: "/cal/home" and
    // "a.ics" give "/cal/home/a.ics", not "/cal/a.ics".
    std::string base = collection.path;
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + href;
}

bool dav_same_path(const std::string& a, const std::string& b)
{
    return comparable_path(a) == comparable_path(b);
}

// The key is decoded, so it serves for comparing and not as a path to request: "/cal/a%20b/" gives
// "/cal/a b", which plain_href would refuse for its blank.
std::string dav_path_key(const std::string& path)
{
    return comparable_path(path);
}

int read_multistatus(const std::string& body, const dav_location_t& collection, std::vector<dav_response_t>& out,
                     std::string* sync_token)
{
    out.clear();
    if (sync_token)
        sync_token->clear();
    // A refused answer keeps nothing: no responses, no token.
    const auto refuse = [&] {
        if (sync_token)
            sync_token->clear();
        return fail(out);
    };
    init_xml();
    // The reader takes the length as an int, so a larger size would not survive the cast below.
    if (body.size() > static_cast<std::size_t>(INT_MAX))
        return -1;
    // No network, entities left unexpanded, libxml2's limits on depth and
    // entity growth kept (no XML_PARSE_HUGE), nothing written to stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // libxml2 reports an input it cannot convert (a declared encoding the
    // bytes do not follow) through this thread's generic handler, whatever
    // the options say: nothing of a server's answer goes to stderr.
    xmlSetGenericErrorFunc(nullptr, ignore_error);
    // Read a response at a time: the reader lets go of each once it is
    // passed, so a large answer never stands in memory as one tree.
    const std::unique_ptr<xmlTextReader, reader_deleter> reader(
        xmlReaderForMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, options));
    if (!reader)
        return -1;
    bool in_root = false;
    // 1 means that a node was read, 0 the regular end and a negative value a parse error; the last
    // two both leave the loop and are told apart after it.
    int step = xmlTextReaderRead(reader.get());
    while (step == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const int depth = xmlTextReaderDepth(reader.get());
        // A multistatus has no business declaring entities.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE)
            return refuse();
        if (type != XML_READER_TYPE_ELEMENT || depth > 1) {
            step = xmlTextReaderRead(reader.get());
            continue;
        }
        if (depth == 0) {
            // Only its start: expanding it would read the whole answer.
            if (!reader_is(reader.get(), ns_dav, "multistatus"))
                return refuse();
            in_root = true;
            step = xmlTextReaderRead(reader.get());
            continue;
        }
        // The expanded node belongs to the reader and holds good until it moves on, so everything
        // needed is copied out before xmlTextReaderNext.
        const xmlNode* node = xmlTextReaderExpand(reader.get());
        if (!node)
            return refuse();
        // Asking for a sync token also makes read_response keep the 404 and 507 responses, which a
        // plain listing drops.
        if (is(node, ns_dav, "response"))
            read_response(node, collection, sync_token != nullptr, out);
        else if (sync_token && is(node, ns_dav, "sync-token"))
            *sync_token = trimmed(text_of(node));
        // Next rather than Read: it passes over the whole subtree just handled instead of stepping
        // into it.
        step = xmlTextReaderNext(reader.get());
    }
    // A document that breaks off halfway ends here with a negative step, and the responses already
    // collected are dropped, so a caller never takes part of a listing for the whole.
    if (step != 0 || !in_root)
        return refuse();
    return 0;
}
