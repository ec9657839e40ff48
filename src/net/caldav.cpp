#include "net/caldav.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

constexpr const char* ns_dav = "DAV:";
constexpr const char* ns_caldav = "urn:ietf:params:xml:ns:caldav";
constexpr const char* ns_cs = "http://calendarserver.org/ns/";

const char* const propfind_tag_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\">"
    "<d:prop><d:resourcetype/><cs:getctag/><d:sync-token/></d:prop></d:propfind>";

const char* const propfind_list_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/></d:prop></d:propfind>";

const char* const report_events_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
    "<d:prop><d:getetag/><c:calendar-data/></d:prop>"
    "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"/></c:comp-filter></c:filter>"
    "</c:calendar-query>";

// ---- URLs and hrefs ----------------------------------------------------

// "scheme://host[:port]" and the path of an http or https URL, split by
// hand after http_host_of has vouched for it.
struct origin_path_t {
    std::string origin;
    std::string path;
};

bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

int split_url(const std::string& url, origin_path_t& out)
{
    if (http_host_of(url).empty())
        return -1;
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return -1;
    const std::size_t path_start = url.find_first_of("/?#", scheme_end + 3);
    out.origin = url.substr(0, path_start);
    out.path = path_start == std::string::npos ? "/" : url.substr(path_start);
    out.path = out.path.substr(0, out.path.find_first_of("?#"));
    if (out.path.empty() || out.path[0] != '/')
        out.path.insert(0, "/");
    return 0;
}

bool same_origin(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && starts_with_nocase(a, b);
}

bool plain_href(const std::string& href)
{
    return !href.empty() && std::none_of(href.begin(), href.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '?' || c == '#';
    });
}

// The absolute path of href, which is a path, a full URL on the
// collection's server, or a name inside the collection; "" when it is none.
std::string path_of_href(const origin_path_t& collection, const std::string& href)
{
    if (starts_with_nocase(href, "http://") || starts_with_nocase(href, "https://")) {
        origin_path_t other;
        if (split_url(href, other) != 0 || !same_origin(other.origin, collection.origin))
            return {};
        return plain_href(other.path) ? other.path : std::string();
    }
    if (!plain_href(href))
        return {};
    if (href[0] == '/')
        return href;
    std::string base = collection.path;
    if (base.back() != '/')
        base += '/';
    return base + href;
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

// A path with %XX decoded and no trailing '/', only to compare two paths
// that may be encoded differently.
std::string comparable_path(const std::string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// ---- statuses ----------------------------------------------------------

void fail(caldav_error_t& error, caldav_failure kind, long status, std::string text)
{
    error.kind = kind;
    error.status = status;
    error.text = std::move(text);
}

std::string in_parens(long status)
{
    return " (" + std::to_string(status) + ").";
}

// What a status that is no success means. resource: the request was about
// one event, not the collection; must_be_new: it carried If-None-Match: *.
void fail_status(caldav_error_t& error, long status, bool resource, bool must_be_new)
{
    const std::string s = in_parens(status);
    if (status == 401)
        return fail(error, caldav_failure::unauthorized, status, "The server refused the user name or password" + s);
    if (status == 403)
        return fail(error, caldav_failure::unauthorized, status, "The server does not allow this user to do that" + s);
    if (status == 404 || status == 410)
        return fail(error, caldav_failure::not_found, status,
                    resource ? "The event is not on the server" + s : "The server has no calendar at this address" + s);
    if (status == 412)
        return fail(error, caldav_failure::precondition, status,
                    must_be_new ? "An event of this name is on the server already" + s
                                : "The event was changed on the server in the meantime" + s);
    if (status == 500)
        return fail(error, caldav_failure::server, status, "The server had an internal error" + s);
    if (status == 502 || status == 503 || status == 504)
        return fail(error, caldav_failure::server, status, "The server is not available at the moment" + s);
    if (status >= 500)
        return fail(error, caldav_failure::server, status, "The server could not carry out the request" + s);
    if (status == 405 || status == 501)
        return fail(error, caldav_failure::bad_answer, status, "The address is not a CalDAV calendar" + s);
    if (status == 507)
        return fail(error, caldav_failure::server, status, "The server has no room for the event" + s);
    if (status >= 400)
        return fail(error, caldav_failure::bad_answer, status, "The server refused the request" + s);
    fail(error, caldav_failure::bad_answer, status, "The server gave an unexpected answer" + s);
}

// ---- requests ----------------------------------------------------------

int send(const caldav_target_t& target, http_request_t request, http_answer_t& answer, caldav_error_t& error)
{
    error = {};
    http_error_t http_error;
    if (http_perform(request, target.login, answer, http_error, target.limits, target.cancel) != 0) {
        error.kind = caldav_failure::transport;
        error.cause = http_error.kind;
        error.text = std::move(http_error.text);
        return -1;
    }
    return 0;
}

// ---- multistatus -------------------------------------------------------

struct doc_deleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

void init_xml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool is(const xmlNode* n, const char* ns, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           xmlStrEqual(n->ns->href, reinterpret_cast<const xmlChar*>(ns)) &&
           xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name));
}

const xmlNode* child(const xmlNode* n, const char* ns, const char* name)
{
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (is(c, ns, name))
            return c;
    return nullptr;
}

// The text of n's own text and CDATA children; entity references are not
// followed (their declarations come from the server).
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

// One <response> of a multistatus, from its propstats with status 2xx.
struct dav_response_t {
    std::string path;
    bool collection = false, calendar = false;
    std::string etag, data, ctag, sync_token;
};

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

// The responses of a 207 answer, hrefs resolved against the collection;
// responses whose href lies elsewhere, or whose own status is a failure,
// are left out.
int read_multistatus(const std::string& body, const origin_path_t& collection, std::vector<dav_response_t>& out,
                     caldav_error_t& error)
{
    init_xml();
    const char* unreadable = "The server sent an answer that could not be read (no valid WebDAV multistatus).";
    if (body.size() > static_cast<std::size_t>(INT_MAX)) {
        fail(error, caldav_failure::bad_answer, 207, unreadable);
        return -1;
    }
    // No network, no external DTD, entities left unexpanded, libxml2's
    // limits on depth and entity growth kept, nothing written to stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const std::unique_ptr<xmlDoc, doc_deleter> doc(
        xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, options));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A multistatus has no business declaring entities.
    if (!is(root, ns_dav, "multistatus") || doc->intSubset) {
        fail(error, caldav_failure::bad_answer, 207, unreadable);
        return -1;
    }
    for (const xmlNode* r = root->children; r; r = r->next) {
        if (!is(r, ns_dav, "response"))
            continue;
        dav_response_t item;
        item.path = path_of_href(collection, trimmed(text_of(child(r, ns_dav, "href"))));
        const xmlNode* own_status = child(r, ns_dav, "status");
        if (item.path.empty() || (own_status && status_code(text_of(own_status)) / 100 != 2))
            continue;
        for (const xmlNode* ps = r->children; ps; ps = ps->next) {
            if (!is(ps, ns_dav, "propstat") || status_code(text_of(child(ps, ns_dav, "status"))) / 100 != 2)
                continue;
            if (const xmlNode* prop = child(ps, ns_dav, "prop"))
                read_prop(prop, item);
        }
        out.push_back(std::move(item));
    }
    return 0;
}

bool is_collection_itself(const dav_response_t& r, const origin_path_t& collection)
{
    return comparable_path(r.path) == comparable_path(collection.path);
}

// A PROPFIND or REPORT and its multistatus.
int dav_query(const caldav_target_t& target, const char* method, const char* depth, const char* body,
              std::vector<dav_response_t>& out, origin_path_t& collection, caldav_error_t& error)
{
    error = {};
    if (split_url(target.url, collection) != 0) {
        fail(error, caldav_failure::transport, 0, "The calendar address is not a valid http or https URL.");
        error.cause = http_failure::bad_url;
        return -1;
    }
    http_request_t request;
    request.method = method;
    request.url = target.url;
    request.headers = {{"Depth", depth}, {"Content-Type", "application/xml; charset=utf-8"}};
    request.body = body;
    http_answer_t answer;
    if (send(target, std::move(request), answer, error) != 0)
        return -1;
    if (answer.status != 207) {
        fail_status(error, answer.status, false, false);
        return -1;
    }
    return read_multistatus(answer.body, collection, out, error);
}

int resource_url(const caldav_target_t& target, const std::string& href, std::string& url, caldav_error_t& error)
{
    origin_path_t collection;
    const std::string path = split_url(target.url, collection) == 0 ? path_of_href(collection, href) : "";
    if (path.empty()) {
        fail(error, caldav_failure::transport, 0, "The address of the event is not valid.");
        error.cause = http_failure::bad_url;
        return -1;
    }
    url = collection.origin + path;
    return 0;
}

bool looks_like_icalendar(const std::string& data)
{
    std::string_view s = data;
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    return starts_with_nocase(s, "BEGIN:VCALENDAR");
}

}  // namespace

int caldav_change_tag(const caldav_target_t& target, std::string& tag, caldav_error_t& error)
{
    tag.clear();
    std::vector<dav_response_t> responses;
    origin_path_t collection;
    if (dav_query(target, "PROPFIND", "0", propfind_tag_body, responses, collection, error) != 0)
        return -1;
    const auto self = std::find_if(responses.begin(), responses.end(),
                                   [&](const dav_response_t& r) { return is_collection_itself(r, collection); });
    if (self == responses.end() || !self->calendar) {
        fail(error, caldav_failure::bad_answer, 207, "The address is not a CalDAV calendar collection.");
        return -1;
    }
    tag = !self->ctag.empty() ? self->ctag : self->sync_token;
    return 0;
}

int caldav_fetch_all(const caldav_target_t& target, std::vector<caldav_item_t>& items, caldav_error_t& error)
{
    items.clear();
    std::vector<dav_response_t> responses;
    origin_path_t collection;
    if (dav_query(target, "REPORT", "1", report_events_body, responses, collection, error) != 0)
        return -1;
    for (auto& r : responses)
        if (!is_collection_itself(r, collection) && !r.collection && !r.data.empty())
            items.push_back({std::move(r.path), std::move(r.etag), std::move(r.data)});
    return 0;
}

int caldav_list(const caldav_target_t& target, std::vector<caldav_item_t>& items, caldav_error_t& error)
{
    items.clear();
    std::vector<dav_response_t> responses;
    origin_path_t collection;
    if (dav_query(target, "PROPFIND", "1", propfind_list_body, responses, collection, error) != 0)
        return -1;
    for (auto& r : responses)
        if (!is_collection_itself(r, collection) && !r.collection)
            items.push_back({std::move(r.path), std::move(r.etag), {}});
    return 0;
}

int caldav_put(const caldav_target_t& target, const std::string& href, const std::string& ical,
               const std::string& if_match, std::string& new_etag, caldav_error_t& error)
{
    new_etag.clear();
    error = {};
    http_request_t request;
    request.method = "PUT";
    if (resource_url(target, href, request.url, error) != 0)
        return -1;
    request.headers = {{"Content-Type", "text/calendar; charset=utf-8"}};
    if (if_match.empty())
        request.headers.emplace_back("If-None-Match", "*");
    else
        request.headers.emplace_back("If-Match", if_match);
    request.body = ical;
    http_answer_t answer;
    if (send(target, std::move(request), answer, error) != 0)
        return -1;
    if (answer.status / 100 != 2) {
        fail_status(error, answer.status, true, if_match.empty());
        return -1;
    }
    new_etag = answer.etag;
    return 0;
}

int caldav_delete(const caldav_target_t& target, const std::string& href, const std::string& etag,
                  caldav_error_t& error)
{
    error = {};
    http_request_t request;
    request.method = "DELETE";
    if (resource_url(target, href, request.url, error) != 0)
        return -1;
    if (!etag.empty())
        request.headers.emplace_back("If-Match", etag);
    http_answer_t answer;
    if (send(target, std::move(request), answer, error) != 0)
        return -1;
    if (answer.status / 100 == 2 || answer.status == 404 || answer.status == 410)
        return 0;
    fail_status(error, answer.status, true, false);
    return -1;
}

int feed_fetch(const caldav_target_t& target, const std::string& known_etag, bool& unchanged, std::string& data,
               std::string& etag, caldav_error_t& error)
{
    unchanged = false;
    data.clear();
    etag.clear();
    error = {};
    http_request_t request;
    request.url = starts_with_nocase(target.url, "webcal://") ? "https://" + target.url.substr(9) : target.url;
    request.headers = {{"Accept", "text/calendar, */*;q=0.5"}};
    if (!known_etag.empty())
        request.headers.emplace_back("If-None-Match", known_etag);
    http_answer_t answer;
    if (send(target, std::move(request), answer, error) != 0)
        return -1;
    if (answer.status == 304) {
        unchanged = true;
        etag = answer.etag.empty() ? known_etag : answer.etag;
        return 0;
    }
    if (answer.status / 100 != 2) {
        fail_status(error, answer.status, false, false);
        if (error.kind == caldav_failure::not_found)
            error.text = "The server has no calendar file at this address" + in_parens(answer.status);
        return -1;
    }
    if (!looks_like_icalendar(answer.body)) {
        fail(error, caldav_failure::bad_answer, answer.status, "The address does not lead to an iCalendar file.");
        return -1;
    }
    data = std::move(answer.body);
    etag = std::move(answer.etag);
    return 0;
}
