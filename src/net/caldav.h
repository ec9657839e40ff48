// The few CalDAV (RFC 4791) and WebDAV requests that sharing needs, over
// http_perform, with their XML answers read through libxml2 (no network
// access, no external entities, bounded size). A "collection" is the URL of
// a calendar collection; a "feed" is a plain URL of an .ics file.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "net/http_client.h"

struct caldav_target_t {
    std::string url;  // the collection, ending in '/', or a feed's URL
    http_login_t login;
    http_limits_t limits;
    const std::atomic<bool>* cancel = nullptr;
};

// A failed request: a transport failure, or an answer whose status means
// failure (401/403: the login was refused; 404; 412: the ETag did not match;
// 5xx), or an answer that is no valid multistatus.
// invalid_token: the server no longer knows the sync-token asked about
// (403 or 409 with DAV:valid-sync-token, RFC 6578): list the collection anew.
enum class caldav_failure { none, transport, unauthorized, not_found, precondition, server, bad_answer, invalid_token };

struct caldav_error_t {
    caldav_failure kind = caldav_failure::none;
    long status = 0;                          // the HTTP status, 0 for a transport failure
    http_failure cause = http_failure::none;  // why, when kind is transport
    std::string text;                         // one sentence for the user, never the password
};

// One calendar object resource of a collection.
struct caldav_item_t {
    std::string href;   // absolute path on the server, percent-encoding as the server gave it
                        // (a full URL or a relative href is resolved against the collection)
    std::string etag;   // quotes kept
    std::string data;   // iCalendar text, when it was fetched
    bool gone = false;  // caldav_sync_changes: removed from the collection
};

// The collection's change tag (CalendarServer getctag, else DAV sync-token),
// in one PROPFIND of depth 0; "" when the server has neither. sync_token,
// when given, gets the DAV sync-token alone ("": the collection offers no
// sync-collection REPORT). Fails with bad_answer when the URL is no
// calendar collection.
int caldav_change_tag(const caldav_target_t& target, std::string& tag, caldav_error_t& error,
                      std::string* sync_token = nullptr);

// What changed in the collection since token, in sync-collection REPORTs
// (RFC 6578) that ask for each member's ETag and data: a changed member
// with its ETag and (where the server sends it) its data, a removed one
// marked gone. An answer the server cut short (507) is followed from the
// token it came with, up to eight answer limits' worth of changes in all;
// beyond that, or when a cut answer's token is one asked with before, it
// fails with bad_answer. new_token gets the collection's token
// after them.
// An empty token asks for every member. A token the server no longer knows
// fails with invalid_token.
int caldav_sync_changes(const caldav_target_t& target, const std::string& token, std::vector<caldav_item_t>& changes,
                        std::string& new_token, caldav_error_t& error);

// The ETag and data of each of hrefs, in calendar-multiget REPORTs (RFC
// 4791) of at most caldav_multiget_hrefs hrefs each (so an answer stays
// well within the answer limit for events of ordinary size). A member the
// server answers with its own 404 (removed meanwhile) is left out; one it
// sends without data, or does not answer for at all, fails the fetch
// (bad_answer, naming it). Members not asked for are left out; more than
// eight answer limits' worth in all fails with bad_answer.
inline constexpr std::size_t caldav_multiget_hrefs = 500;
int caldav_multiget(const caldav_target_t& target, const std::vector<std::string>& hrefs,
                    std::vector<caldav_item_t>& items, caldav_error_t& error);

// Every VEVENT resource with its ETag and data, in one calendar-query REPORT.
// A member with an href outside the collection's server is left out; one
// the server lists without data fails the fetch (bad_answer, naming it).
int caldav_fetch_all(const caldav_target_t& target, std::vector<caldav_item_t>& items, caldav_error_t& error);

// The href and ETag of every resource, in one PROPFIND of depth 1 (the
// collection itself and collections inside it are left out).
int caldav_list(const caldav_target_t& target, std::vector<caldav_item_t>& items, caldav_error_t& error);

// PUT of one resource at href (a path on the server, or a name relative to
// the collection). if_match: the ETag the resource must have; empty: the
// resource must not exist yet (If-None-Match: *). new_etag gets the ETag of
// the stored resource ("" when the server sends none).
int caldav_put(const caldav_target_t& target, const std::string& href, const std::string& ical,
               const std::string& if_match, std::string& new_etag, caldav_error_t& error);

// DELETE of href with If-Match: etag (none when etag is empty). A resource
// already gone (404) counts as deleted.
int caldav_delete(const caldav_target_t& target, const std::string& href, const std::string& etag,
                  caldav_error_t& error);

// What tells one version of a feed from another: its ETag (quotes kept)
// and its Last-Modified date, as the server sent them; "" for none.
struct feed_version_t {
    std::string etag;
    std::string last_modified;
};

// GET of a feed, with If-None-Match: known.etag and If-Modified-Since:
// known.last_modified (each left out when empty), so that a server that
// sends only one of them (a plain static file server: Last-Modified) can
// still answer 304. unchanged is set when it did; otherwise data and
// version are the feed's. A webcal:// URL is fetched as https://. An
// answer that is no iCalendar text (a web page, say) fails with
// bad_answer.
int feed_fetch(const caldav_target_t& target, const feed_version_t& known, bool& unchanged, std::string& data,
               feed_version_t& version, caldav_error_t& error);
