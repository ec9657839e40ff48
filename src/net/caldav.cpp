/*
 * Talks to one calendar collection over CalDAV and fetches plain iCalendar feeds, turning answers
 * into items, tags or a caldav_error_t. Calls that read a collection go through dav_query, which
 * resolves the target URL, demands a 207 and parses it into responses; the callers then set the
 * collection's own entry apart from its members. Put, delete and the feed fetch use send directly
 * and judge the status themselves. No state stays here between calls: sync tokens, etags and feed
 * versions come from the caller and go back to it. The public calls return 0, or -1 with error
 * filled in and their item lists empty.
 */
#include "net/caldav.h"

#include "net/multistatus.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

namespace {

const char* const propfind_tag_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\">"
    "<d:prop><d:resourcetype/><cs:getctag/><d:sync-token/></d:prop></d:propfind>";

// No calendar-data is asked for, so the answer stays small and caldav_list has nothing but paths
// and etags to hand on. resourcetype is what tells a nested collection from an event.
const char* const propfind_list_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/></d:prop></d:propfind>";

// The filter names VEVENT without a time range: the server sends events of any date, and objects
// that hold just tasks or journals do not match.
const char* const report_events_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
    "<d:prop><d:getetag/><c:calendar-data/></d:prop>"
    "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"/></c:comp-filter></c:filter>"
    "</c:calendar-query>";

// Truncated sync-collection answers followed before giving up.
constexpr int SYNC_ROUNDS_MAX = 1000;
// What the answers of one call that asks in parts (sync-collection cut
// short, multiget in batches) may send together, in answers' worth: a
// server must not fill memory with the parts.
constexpr std::uint64_t ANSWERS_HELD_MAX = 8;

// Escapes what would break element text, such as the ampersand in a href with a query. Quotes pass
// unchanged, so the result must not go into an attribute value. UTF-8 passes byte for byte, as the
// three characters replaced are ASCII.
std::string xml_text(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The token goes back to the server as it came, apart from the escaping. calendar-data is asked
// for along with the etag, so changed members arrive with their contents and need no second
// request; sync-level 1 limits the answer to direct members.
std::string sync_collection_body(const std::string& token)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<d:sync-collection xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:sync-token>" +
           xml_text(token) +
           "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/><c:calendar-data/></d:prop>"
           "</d:sync-collection>";
}

// Takes a half-open range, so caldav_multiget can pass one batch of its list without copying it.
// The hrefs are escaped but not normalised; matching them with the answer's paths is done there by
// dav_path_key.
std::string multiget_body(std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end)
{
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<c:calendar-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:prop><d:getetag/><c:calendar-data/></d:prop>";
    for (auto it = begin; it != end; ++it)
        body += "<d:href>" + xml_text(*it) + "</d:href>";
    return body + "</c:calendar-multiget>";
}

bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    // The size test must come first: std::equal reads as many characters from s as prefix has. The
    // casts are needed because tolower is undefined for a negative char, which a byte above 127
    // can be.
    return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// ---- statuses ----------------------------------------------------------

void fail(caldav_error_t& error, caldav_failure kind, long status, std::string text)
{
    // error.cause is not touched: callers that blame the URL set it after this call, the others
    // rely on error having been reset before.
    error.kind = kind;
    error.status = status;
    error.text = std::move(text);
}

std::string in_parens(long status)
{
    // Brings its own leading space and final period, so the texts it is added to end without
    // either: 404 gives " (404).".
    return " (" + std::to_string(status) + ").";
}

// What a status that is no success means. resource: the request was about
// one event, not the collection; must_be_new: it carried If-None-Match: *.
void fail_status(caldav_error_t& error, long status, bool resource, bool must_be_new)
{
    // The single statuses are tested before the ranges at the end, so their order matters: 507
    // gets its own text, while 505 matches none of them and falls to the test for 500 and above.
    const std::string s = in_parens(status);
    if (status == 401)
        return fail(error, caldav_failure::unauthorized, status, "The server refused the user name or password" + s);
    if (status == 403)
        return fail(error, caldav_failure::unauthorized, status, "The server does not allow this user to do that" + s);
    if (status == 404 || status == 410)
        return fail(error, caldav_failure::not_found, status,
                    resource ? "The event is not on the server" + s : "The server has no calendar at this address" + s);
    // Both cases give the same kind and differ in the text alone. With If-None-Match the condition
    // failed because the name is taken, with If-Match because the etag no longer fits.
    if (status == 412)
        return fail(error, caldav_failure::precondition, status,
                    must_be_new ? "An event of this name is on the server already" + s
                                : "The event was changed on the server in the meantime" + s);
    if (status == 500)
        return fail(error, caldav_failure::server, status, "The server had an internal error" + s);
    if (status == 502 || status == 503 || status == 504)
        return fail(error, caldav_failure::server, status, "The server is not available at the moment" + s);
    // Must stay ahead of the test for 500 and above, which would take 501 for server trouble, when
    // it says that the method is not supported there.
    if (status == 405 || status == 501)
        return fail(error, caldav_failure::bad_answer, status, "The address is not a CalDAV calendar" + s);
    if (status == 507)
        return fail(error, caldav_failure::server, status, "The server has no room for the event" + s);
    if (status >= 500)
        return fail(error, caldav_failure::server, status, "The server could not carry out the request" + s);
    if (status >= 400)
        return fail(error, caldav_failure::bad_answer, status, "The server refused the request" + s);
    // Reached by statuses below 400 that the caller could not use, for example a 200 where
    // dav_query needs a 207.
    fail(error, caldav_failure::bad_answer, status, "The server gave an unexpected answer" + s);
}

// ---- requests ----------------------------------------------------------

int send(const caldav_target_t& target, const http_request_t& request, http_answer_t& answer, caldav_error_t& error)
{
    // Returns -1 for transport failures alone. An HTTP error status still counts as sent and gives
    // 0, so callers have to look at answer.status themselves.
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

bool is_collection_itself(const dav_response_t& r, const dav_location_t& collection)
{
    // An answer about members may list the collection beside them; without this test it would be
    // taken for an event.
    return dav_same_path(r.path, collection.path);
}

// A PROPFIND or REPORT and its multistatus; sync_token: a sync-collection
// REPORT's (see read_multistatus).
int dav_query(const caldav_target_t& target, const char* method, const char* depth, const std::string& body,
              std::vector<dav_response_t>& out, dav_location_t& collection, caldav_error_t& error,
              std::string* sync_token = nullptr)
{
    error = {};
    // collection is filled in before the request because read_multistatus needs it to read the
    // answer, and the callers need it afterwards to recognise the collection's entry.
    if (dav_location_of(target.url, collection) != 0) {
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
    if (send(target, request, answer, error) != 0)
        return -1;
    // Has to come before the general status check, which would report a 403 as a refused user. The
    // precondition's name is looked for as plain text, so the namespace prefix the server chose
    // does not matter. On invalid_token the caller can start again from a full fetch.
    if (sync_token && (answer.status == 403 || answer.status == 409) &&
        answer.body.find("valid-sync-token") != std::string::npos) {
        fail(error, caldav_failure::invalid_token, answer.status,
             "The server no longer knows the state of the calendar last fetched" + in_parens(answer.status));
        return -1;
    }
    // Other success statuses are refused too: a web page sent with 200 ends as bad_answer.
    if (answer.status != 207) {
        fail_status(error, answer.status, false, false);
        return -1;
    }
    if (read_multistatus(answer.body, collection, out, sync_token) != 0) {
        fail(error, caldav_failure::bad_answer, answer.status,
             "The server sent an answer that could not be read (no valid WebDAV multistatus).");
        return -1;
    }
    return 0;
}

int resource_url(const caldav_target_t& target, const std::string& href, std::string& url, caldav_error_t& error)
{
    dav_location_t collection;
    // A bad calendar URL and a href that yields no path both leave path empty and share the one
    // error below.
    const std::string path = dav_location_of(target.url, collection) == 0 ? dav_path_of_href(collection, href) : "";
    if (path.empty()) {
        fail(error, caldav_failure::transport, 0, "The address of the event is not valid.");
        error.cause = http_failure::bad_url;
        return -1;
    }
    // The origin is the calendar's own; href contributes the path alone.
    url = collection.origin + path;
    return 0;
}

bool looks_like_icalendar(const std::string& data)
{
    // Works on a view, so a large body is not copied. A byte order mark and then white space are
    // skipped; the mark must go first, as isspace would not get past it.
    std::string_view s = data;
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    return starts_with_nocase(s, "BEGIN:VCALENDAR");
}

// Appends the members of responses with their data to items.
int take_events(std::vector<dav_response_t>& responses, const dav_location_t& collection,
                std::vector<caldav_item_t>& items, caldav_error_t& error)
{
    // Moves the strings out of responses, which must not be read for them afterwards. On failure
    // items may already hold the events before the bad one, so the callers throw the list away.
    for (auto& r : responses) {
        if (is_collection_itself(r, collection) || r.collection)
            continue;
        // Left out, the event would vanish from a cache that says it is
        // complete.
        if (r.data.empty()) {
            fail(error, caldav_failure::bad_answer, 207, "The server sent the event " + r.path + " without its data.");
            return -1;
        }
        items.push_back({std::move(r.path), std::move(r.etag), std::move(r.data)});
    }
    return 0;
}

}  // namespace

int caldav_change_tag(const caldav_target_t& target, std::string& tag, caldav_error_t& error, std::string* sync_token)
{
    // Cleared before the request, so that a failed call leaves no old tag behind.
    tag.clear();
    if (sync_token)
        sync_token->clear();
    std::vector<dav_response_t> responses;
    dav_location_t collection;
    if (dav_query(target, "PROPFIND", "0", propfind_tag_body, responses, collection, error) != 0)
        return -1;
    // The entry is looked up by path rather than taken as the first, and it must be marked as a
    // calendar: an ordinary WebDAV folder also answers a PROPFIND with 207.
    const auto self = std::find_if(responses.begin(), responses.end(),
                                   [&](const dav_response_t& r) { return is_collection_itself(r, collection); });
    if (self == responses.end() || !self->calendar) {
        fail(error, caldav_failure::bad_answer, 207, "The address is not a CalDAV calendar collection.");
        return -1;
    }
    // The ctag wins when there is one; with no ctag and the sync-token "t7" the tag is "t7". If
    // the server offers neither, the call still succeeds with an empty tag.
    tag = !self->ctag.empty() ? self->ctag : self->sync_token;
    if (sync_token)
        *sync_token = self->sync_token;
    return 0;
}

int caldav_sync_changes(const caldav_target_t& target, const std::string& token, std::vector<caldav_item_t>& changes,
                        std::string& new_token, caldav_error_t& error)
{
    changes.clear();
    // Doubles as the token of the next request and moves on with each part. After a failure it may
    // stand at a part whose changes were dropped, so it is to be kept only when the call returned
    // 0.
    new_token = token;
    std::uint64_t held = 0;  // bytes of changes and tokens
    std::set<std::string> asked{token};
    for (int round = 0; round < SYNC_ROUNDS_MAX; ++round) {
        std::vector<dav_response_t> responses;
        dav_location_t collection;
        std::string next;
        // Passing next makes dav_query read the answer as a sync answer and recognise a refused
        // token. Depth is 0 because the scope of a sync-collection REPORT is set by its
        // sync-level.
        if (dav_query(target, "REPORT", "0", sync_collection_body(new_token), responses, collection, error, &next) !=
            0) {
            changes.clear();
            return -1;
        }
        // A cut-short answer is marked on the collection's own entry; the loop then asks again
        // with the new token for the rest.
        bool truncated = false;
        for (auto& r : responses) {
            if (is_collection_itself(r, collection) || r.collection) {
                truncated = truncated || r.truncated;
                continue;
            }
            if (!r.truncated) {
                // Counted before the moves in the next statement, which would leave the strings
                // empty.
                held += r.path.size() + r.etag.size() + r.data.size();
                changes.push_back({std::move(r.path), std::move(r.etag), std::move(r.data), r.gone});
            }
        }
        // The sum runs over all rounds: with max_answer_bytes at 1,000,000 the parts may come to
        // 8,000,000 bytes together.
        if (held > ANSWERS_HELD_MAX * target.limits.max_answer_bytes) {
            changes.clear();
            fail(error, caldav_failure::bad_answer, 207,
                 "The server sent more changes of the calendar than one refresh can hold.");
            return -1;
        }
        // A token that does not move, or comes back, would ask for the same
        // parts until the rounds run out.
        held += next.size();
        // A repeated token is an error only while more parts are due: a complete answer may well
        // return the token asked with, when nothing has changed. If A leads to B and B, truncated,
        // leads back to A, the insert fails and the loop ends here.
        if (next.empty() || (truncated && !asked.insert(next).second)) {
            changes.clear();
            fail(error, caldav_failure::bad_answer, 207,
                 "The server sent the changes of the calendar without a new sync-token.");
            return -1;
        }
        new_token = std::move(next);
        if (!truncated)
            return 0;
    }
    // Reached when the last permitted round was still truncated. The parts so far are dropped, as
    // an incomplete list would pass for the whole.
    changes.clear();
    fail(error, caldav_failure::bad_answer, 207, "The server sent the changes of the calendar in too many parts.");
    return -1;
}

int caldav_multiget(const caldav_target_t& target, const std::vector<std::string>& hrefs,
                    std::vector<caldav_item_t>& items, caldav_error_t& error)
{
    items.clear();
    error = {};
    std::uint64_t held = 0;  // bytes of items
    // One REPORT a batch. If the batch size were 100, 250 hrefs would go as 0 to 99, 100 to 199
    // and 200 to 249. An empty list sends nothing and succeeds.
    for (std::size_t at = 0; at < hrefs.size(); at += caldav_multiget_hrefs) {
        const auto begin = hrefs.begin() + static_cast<std::ptrdiff_t>(at);
        const auto end = hrefs.begin() +
                         static_cast<std::ptrdiff_t>(std::min(hrefs.size(), at + caldav_multiget_hrefs));
        std::vector<dav_response_t> responses;
        dav_location_t collection;
        // Read as a sync answer so that a member's own 404 is kept: gone.
        std::string no_token;
        if (dav_query(target, "REPORT", "1", multiget_body(begin, end), responses, collection, error, &no_token) != 0) {
            items.clear();
            return -1;
        }
        // Collects the members the server accounted for, whether as gone or with data; the check
        // at the end of the batch compares it with asked.
        std::set<std::string> answered;  // by dav_path_key
        for (const dav_response_t& r : responses)
            if (r.gone)
                answered.insert(dav_path_key(r.path));
        // Must happen before take_events, which fails on a member without data. A truncated member
        // is not entered in answered, so if it was asked for the check below reports it.
        std::erase_if(responses, [](const dav_response_t& r) { return r.gone || r.truncated; });
        std::vector<caldav_item_t> batch;
        if (take_events(responses, collection, batch, error) != 0) {
            items.clear();
            return -1;
        }
        // The pointers lead into hrefs, which does not change during the call. Two spellings with
        // the same key count once, and a href that yields no path is keyed as it stands.
        std::map<std::string, const std::string*> asked;  // each href by its dav_path_key
        for (auto it = begin; it != end; ++it) {
            const std::string path = dav_path_of_href(collection, *it);
            asked.emplace(dav_path_key(path.empty() ? *it : path), &*it);
        }
        // Members not asked for are let go at once.
        for (caldav_item_t& item : batch) {
            // The key is made first, since the href is moved away with the item below.
            std::string key = dav_path_key(item.href);
            if (!asked.contains(key))
                continue;
            held += item.href.size() + item.etag.size() + item.data.size();
            answered.insert(std::move(key));
            items.push_back(std::move(item));
        }
        if (held > ANSWERS_HELD_MAX * target.limits.max_answer_bytes) {
            items.clear();
            fail(error, caldav_failure::bad_answer, 207, "The server sent more events than one refresh can hold.");
            return -1;
        }
        // A member left out of the answer is no member removed: taken as
        // one, it would be lost until it next changes on the server.
        for (const auto& [key, href] : asked) {
            // A member reported gone passes this test but has no item. After a return of 0, a href
            // without an item is therefore one the server no longer has.
            if (!answered.contains(key)) {
                items.clear();
                fail(error, caldav_failure::bad_answer, 207,
                     "The server did not send the event " + *href + " that was asked for.");
                return -1;
            }
        }
    }
    return 0;
}

int caldav_fetch_all(const caldav_target_t& target, std::vector<caldav_item_t>& items, caldav_error_t& error)
{
    items.clear();
    std::vector<dav_response_t> responses;
    dav_location_t collection;
    // The error comes from whichever step failed, as take_events is not run after a failed query.
    // Clearing the items matters for the second step, which may have appended some.
    if (dav_query(target, "REPORT", "1", report_events_body, responses, collection, error) != 0 ||
        take_events(responses, collection, items, error) != 0) {
        items.clear();
        return -1;
    }
    return 0;
}

int caldav_list(const caldav_target_t& target, std::vector<caldav_item_t>& items, caldav_error_t& error)
{
    items.clear();
    std::vector<dav_response_t> responses;
    dav_location_t collection;
    if (dav_query(target, "PROPFIND", "1", propfind_list_body, responses, collection, error) != 0)
        return -1;
    // Unlike take_events, this accepts members without data, since none was asked for.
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
    // Checked before anything is sent, so a bad href cannot reach the server.
    if (resource_url(target, href, request.url, error) != 0)
        return -1;
    request.headers = {{"Content-Type", "text/calendar; charset=utf-8"}};
    // An empty if_match means create: the server is to refuse if the name exists. Otherwise the
    // event is replaced only if it still has that etag. Either way a conflict comes back as 412,
    // and nobody's change is overwritten unseen.
    if (if_match.empty())
        request.headers.emplace_back("If-None-Match", "*");
    else
        request.headers.emplace_back("If-Match", if_match);
    request.body = ical;
    http_answer_t answer;
    if (send(target, request, answer, error) != 0)
        return -1;
    if (answer.status / 100 != 2) {
        fail_status(error, answer.status, true, if_match.empty());
        return -1;
    }
    // Empty when the server names no etag. Passed on as if_match in a later call, an empty one
    // would ask for a creation, not a replacement.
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
    // Without an etag the deletion is unconditional and also removes a version the caller has not
    // seen.
    if (!etag.empty())
        request.headers.emplace_back("If-Match", etag);
    http_answer_t answer;
    if (send(target, request, answer, error) != 0)
        return -1;
    // An event already gone is what the caller wanted, so repeating a deletion succeeds. A 412
    // still fails: the event was changed in the meantime.
    if (answer.status / 100 == 2 || answer.status == 404 || answer.status == 410)
        return 0;
    fail_status(error, answer.status, true, false);
    return -1;
}

int feed_fetch(const caldav_target_t& target, const feed_version_t& known, bool& unchanged, std::string& data,
               feed_version_t& version, caldav_error_t& error)
{
    // known may be version itself: it is read before version is cleared.
    const feed_version_t asked = known;
    unchanged = false;
    data.clear();
    version = {};
    error = {};
    http_request_t request;
    // webcal is no protocol of its own: its nine characters, slashes included, are replaced by the
    // https prefix, in whatever case they are written.
    request.url = starts_with_nocase(target.url, "webcal://") ? "https://" + target.url.substr(9) : target.url;
    request.headers = {{"Accept", "text/calendar, */*;q=0.5"}};
    if (!asked.etag.empty())
        request.headers.emplace_back("If-None-Match", asked.etag);
    if (!asked.last_modified.empty())
        request.headers.emplace_back("If-Modified-Since", asked.last_modified);
    http_answer_t answer;
    if (send(target, request, answer, error) != 0)
        return -1;
    // data stays empty and the caller keeps its copy. A validator the server left out is carried
    // over from the last one; otherwise the next fetch could not be conditional.
    if (answer.status == 304) {
        unchanged = true;
        version.etag = answer.etag.empty() ? asked.etag : answer.etag;
        version.last_modified = answer.last_modified.empty() ? asked.last_modified : answer.last_modified;
        return 0;
    }
    if (answer.status / 100 != 2) {
        fail_status(error, answer.status, false, false);
        // fail_status speaks of a calendar collection; for a feed the text is replaced while kind
        // and status stay.
        if (error.kind == caldav_failure::not_found)
            error.text = "The server has no calendar file at this address" + in_parens(answer.status);
        return -1;
    }
    // Catches a login or error page sent with a 2xx status before it replaces the caller's data.
    // version is still empty here, so such a page's etag is not remembered.
    if (!looks_like_icalendar(answer.body)) {
        fail(error, caldav_failure::bad_answer, answer.status, "The address does not lead to an iCalendar file.");
        return -1;
    }
    data = std::move(answer.body);
    version = {std::move(answer.etag), std::move(answer.last_modified)};
    return 0;
}
